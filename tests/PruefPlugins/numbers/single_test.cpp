// One side of a segment looked at alone (Validate), one segment checked again for one
// finding (CheckSegment) and the page it hands back with its suggestion.
#include <gtest/gtest.h>

#include <interfaces/logfile.h>
#include "plugin.h"
#include "quickopts.h"
#include "support.h"
#include "support/errorlistbase.h"

using namespace numtest;
using qvtest::Ptr;

namespace {

// The host of the tests: a log that admits level 100 or not, and an error list that
// records the identifiers of its findings and answers one stored correction.
class CHost final : public qvtest::CErrorListBase, public ILogFile {
 public:
  // The host has two interface bases. A request for ILogFile is answered here with that base's
  // pointer and a counted reference, and each other identifier goes on to the error list base.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_ILogFile)) {
      *ppv = static_cast<ILogFile *>(this);
      AddRef();
      return S_OK;
    }
    return CErrorListBase::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT Write(DWORD level, const WCHAR *text, LONG count) override {
    // A level equal to logLevel is still admitted. A refused text is not recorded, so log stays
    // empty, and S_FALSE is no failure code.
    if (level > logLevel) return S_FALSE;
    log += checktest::Narrow(std::u16string(text, static_cast<size_t>(count)));
    return S_OK;
  }
  HRESULT AddError(const ERROR_INFO *info) override {
    findings += checktest::Narrow(info->errorId ? info->errorId : u"") + " ";
    return S_OK;
  }
  // Answers from the one stored correction, and only if size, kind, segment, the three keys and
  // the key identifier all agree. With no stored text each query gets S_FALSE, and the caller's
  // record is then left as it was. On a match the text pointer is copied but not the characters,
  // so they still belong to the test.
  HRESULT FindReplacement(REPLACEMENT *r) override {
    ++asked;
    if (!stored.text || r->size != sizeof(REPLACEMENT) || r->kind != stored.kind || r->segment != stored.segment ||
        r->key1 != stored.key1 || r->key2 != stored.key2 || r->key3 != stored.key3 ||
        !IsEqualGuid(r->keyId, stored.keyId))
      return S_FALSE;
    *r = stored;
    return S_OK;
  }
  DWORD logLevel = 100;
  std::string log, findings;
  REPLACEMENT stored{};
  int asked = 0;
};

// One segment with the character classes of both sides. The record data points into the strings
// and vectors of the same object, so the object must outlive each call that gets the record, and a
// copy would still point into the original's buffers.
struct CSegment {
  std::u16string source, target;
  std::vector<DWORD> sc, tc;
  SEGMENT_DATA data{};
  CSegment(iQVFiguresPlugIn *plugin, const std::u16string &s, const std::u16string &t) : source(s), target(t) {
    // The classes depend on the plug-in's number flags for that side, so the languages are set
    // before a segment is built; CCheck does this in its constructor.
    sc = Classes(source, *plugin->SourceFlags());
    tc = Classes(target, *plugin->TargetFlags());
    data.size = sizeof(SEGMENT_DATA);
    // The same segment number stands in Finding and in the stored correction; a correction for
    // another number would not match in FindReplacement.
    data.index = 4;
    data.source = source.c_str();
    data.sourceClasses = sc.data();
    data.sourceLength = static_cast<uint32_t>(source.size());
    data.target = target.c_str();
    data.targetClasses = tc.data();
    data.targetLength = static_cast<uint32_t>(target.size());
  }
};

// English to German, the host set.
struct CCheck {
  // The object keeps the references from creating the plug-in, both languages and the host until
  // its destructor, so a test can set the languages again or read the host's log and findings
  // after the plug-in's calls.
  iQVFiguresPlugIn *plugin = new iQVFiguresPlugIn;
  CTableLanguage *en = MakeLanguage(u".", u",", u"3;0");
  CTableLanguage *de = MakeLanguage(u",", u".", u"3;0");
  CHost *host = new CHost;
  explicit CCheck(DWORD options = 0x20, DWORD checks = 25) {
    plugin->SetOptions(options);
    plugin->SetExecuteChecks(checks);
    // CHost has more than one interface base, so the cast names the one whose pointer is handed
    // over.
    static_cast<IHostDepends *>(plugin)->SetHost(static_cast<IErrorList *>(host));
    plugin->SetLanguages(en, de);
  }
  ~CCheck() {
    // Closes the run for the tests that began one, and is also called when none was begun. The
    // host is detached afterwards, while it is still alive, and this object's own references go
    // last.
    plugin->EndRun(nullptr);
    static_cast<IHostDepends *>(plugin)->SetHost(nullptr);
    plugin->Release();
    en->Release();
    de->Release();
    host->Release();
  }
  // Fills only the side asked for and leaves the other empty. The value starts at -1, which no
  // case expects, so a call that succeeds without writing the result is noticed.
  LONG Validate(const std::u16string &text, bool sourceSide) {
    CSegment segment(plugin, sourceSide ? text : u"", sourceSide ? u"" : text);
    LONG value = -1;
    EXPECT_EQ(plugin->Validate(&segment.data, sourceSide ? 1 : 0, &value), S_OK);
    return value;
  }
};

// Offers at each digit run the whole run (format bit 0x1) and its first digit (0x3); a
// run starting with 9 evaluates with the error code 101.
class CReadings : public iNumValidate {
 public:
  int GetTypeId() override { return 201; }
  HRESULT GetName(WCHAR *buffer, int *length) override { return CopyName(u"probe", buffer, length); }
  // Reading 0 is the whole digit run, and only there is the number of readings raised to 2. For
  // "77" at position 0 this gives the lengths 2 and then 1. A single digit leaves the count as the
  // caller set it, because its second reading would be the same span.
  HRESULT ParseAt(CLIP_NUMBER *clip, unsigned reading, unsigned *readings) override {
    int end = clip->position;
    while (end < clip->length && clip->text[end] >= u'0' && clip->text[end] <= u'9') ++end;
    if (end == clip->position) return S_FALSE;
    if (reading == 0 && end - clip->position > 1) *readings = 2;
    clip->match.start = clip->position;
    clip->match.length = reading == 1 ? 1 : end - clip->position;
    return S_OK;
  }
  HRESULT Evaluate(NUMBER_SPAN *span, _RESULT_NUMBER *result, _NUMBER_ITEM *) override {
    ResetResult(result);
    result->value.kind = NK_INTEGER;
    result->value.integer = 0;
    for (int i = span->match.start; i < span->match.End(); ++i)
      result->value.integer = 10 * result->value.integer + (span->text[i] - u'0');
    // The bits follow from the length of the span and not from the reading, so a lone "7" gets 0x3
    // just like the first digit of "77", while "77" itself gets 0x1.
    result->formatFlags = span->match.length == 1 ? 0x3 : 0x1;
    result->typeName = u"probe";
    // The first digit of the span decides. For "97" both readings, "97" and "9", therefore carry
    // the code 101.
    result->ev = span->text[span->match.start] == u'9' ? 101 : kValidValue;
    return S_OK;
  }
  HRESULT FormatValue(_RESULT_NUMBER *value, WCHAR *buffer, int *length) override {
    std::u16string text = Widen(std::to_string(value->value.integer));
    std::copy(text.begin(), text.end(), buffer);
    *length = static_cast<int>(text.size());
    return S_OK;
  }
  // Only 101 has a text, which the debug lines show as ev='lowercase'. The valid reading of "5" is
  // expected there as the bare ev=10.
  HRESULT GetErrorText(unsigned code, WCHAR *buffer, int *length) override {
    return code == 101 ? CopyName(u"lowercase", buffer, length) : E_FAIL;
  }
};

// The expected value is 3 when one number covers the whole side, 1 when there are numbers but also
// other text, and 0 when there is none. The checks 25 and 24 differ only in bit 0x1; without it
// even "42" gives 0.
TEST(NumbersValidate, WhatOneSideHolds) {
  BindTexts();
  struct {
    const char *name;
    const char16_t *text;
    bool sourceSide;
    DWORD checks;
    LONG value;
  } cases[] = {
      {"exactly one number", u"42", true, 25, 3},
      {"one number in the target", u"42", false, 25, 3},
      {"a number in the target", u"Seite 42", false, 25, 1},
      {"a number with its separators", u"1,234.5", true, 25, 3},
      {"a number with text around it", u"Page 42 of 50", true, 25, 1},
      {"no number", u"No numbers here", true, 25, 0},
      {"an empty side", u"", true, 25, 0},
      {"without the master bit", u"42", true, 24, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    CCheck check(0x20, c.checks);
    EXPECT_EQ(check.Validate(c.text, c.sourceSide), c.value);
  }
}

// Findings are expected per place and not per reading: "97 x 95" yields four readings with the
// code 101 but only two reports.
TEST(NumbersValidate, OverlappingReadingsAndReportsInsideARun) {
  BindTexts();
  struct {
    const char *name;
    const char16_t *text;
    bool inRun, sourceSide;
    LONG value;
    std::string findings;
  } cases[] = {
      // "77" and its "7" overlap: the reading with more format bits ("7") is chosen, and
      // it does not cover the side.
      {"two readings, the shorter has more format bits", u"77", true, true, 1, ""},
      {"a single digit covers the side", u"7", true, true, 3, ""},
      {"an error code inside a run: one report for the two readings", u"97", true, true, 1, "1.2.1.9 "},
      {"an error code outside a run: no report", u"97", false, true, 1, ""},
      {"two places with error codes", u"97 x 95", true, true, 1, "1.2.1.9 1.2.1.9 "},
      // The report carries a source range: the target side reports nothing.
      {"an error code in the target", u"97", true, false, 1, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    CCheck check;
    auto *source = new CReadings, *target = new CReadings;
    // The test gives up its own references right after this call, so from then on the probes live
    // only through the plug-in.
    check.plugin->SetValidator(NV_NUMBER, source, target);
    source->Release();
    target->Release();
    // CCheck set the languages before the probes were installed, so they are set again now that
    // the validators have changed.
    check.plugin->SetLanguages(check.en, check.de);
    if (c.inRun) {
      // The run comes first, then the file, which names the error list that collects the findings.
      // The file is closed below and the run by the destructor of CCheck.
      check.plugin->BeginRun(nullptr, nullptr);
      check.plugin->BeginFile(static_cast<IErrorList *>(check.host), nullptr);
    }
    EXPECT_EQ(check.Validate(c.text, c.sourceSide), c.value);
    EXPECT_EQ(check.host->findings, c.findings);
    if (c.inRun) check.plugin->EndFile(nullptr);
  }
}

// Each reading writes its own line, the whole run before its first digit, and the exact comparison
// fixes that order too. No run is begun, so the lines do not depend on one.
TEST(NumbersValidate, DebugLinesOnlyWhenTheLogAdmitsThem) {
  BindTexts();
  struct {
    DWORD level;
    const char16_t *text;
    std::string log;
  } cases[] = {
      {100, u"97", "\r\nFigures-Debug: 97 [probe] -> ev='lowercase'\r\nFigures-Debug: 9 [probe] -> ev='lowercase'\r\n"},
      {100, u"5", "\r\nFigures-Debug: 5 [probe] -> ev=10\r\n"},
      {30, u"97", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.log);
    CCheck check;
    check.host->logLevel = c.level;
    auto *source = new CReadings, *target = new CReadings;
    check.plugin->SetValidator(NV_NUMBER, source, target);
    source->Release();
    target->Release();
    check.plugin->SetLanguages(check.en, check.de);
    check.Validate(c.text, true);
    EXPECT_EQ(check.host->log, c.log);
  }
}

// Builds the record of a finding in segment 4, with the link in param and a target range that is
// empty unless given. The flags mark both the parameter and the range as filled.
ERROR_INFO Finding(int link, int targetStart = 0, int targetEnd = 0) {
  ERROR_INFO info{};
  info.size = sizeof(ERROR_INFO);
  info.flags = ERRINFO_PARAM | ERRINFO_TARGETRANGE;
  info.segment = 4;
  info.param = link;
  info.targetStart = targetStart;
  info.targetEnd = targetEnd;
  return info;
}

// Returns the first suggestion, or "-" if the page delivers none, so an empty suggestion stays
// distinct from a missing one. The results for the count and for a second item go back to the
// caller to be checked.
std::string SuggestionOf(IUnknown *page, HRESULT *count, HRESULT *second) {
  Ptr<IEnumSuggest> suggest;
  EXPECT_EQ(page->QueryInterface(IID_IEnumSuggest, reinterpret_cast<void **>(&suggest.p)), S_OK);
  ULONG n = 0;
  *count = suggest->GetCount(&n);
  auto *heap = new iMallocHeap;
  WCHAR *text = nullptr;
  std::string out = "-";
  // The page allocates the text from the heap passed in, so it is freed through that same heap,
  // before the heap is released.
  if (suggest->GetSuggestion(0, heap, &text) == S_OK && text) out = checktest::Narrow(text);
  if (text) heap->Free(text);
  text = nullptr;
  *second = suggest->GetSuggestion(1, heap, &text);
  // The pointer was cleared before the second request, so this shows that asking past the end
  // hands out no text that would need freeing.
  EXPECT_EQ(text, nullptr);
  heap->Release();
  return out;
}

TEST(NumbersCheckSegment, FindingKindsGivePagesAndSuggestions) {
  BindTexts();
  struct {
    const char *name;
    const char16_t *source, *target;
    DWORD options;
    int link;
    HRESULT hr;
    int pageKind;
    HRESULT count;
    std::string suggestion;
  } cases[] = {
      {"a value mismatch", u"1.5 items", u"2 Teile", 0x20, 3, S_OK, 102, S_OK, "1,5"},
      {"the second pair differs", u"3 and 5", u"3 und 6", 0x20, 16 + 3, S_OK, 102, S_OK, "5"},
      {"identical, shown as a match", u"3 items", u"3 Teile", 0x22, 1, S_OK, 101, E_FAIL, "-"},
      {"a missing number", u"5 items", u"Teile", 0x20, 7, S_OK, 106, S_OK, "5"},
      {"a number only in the target", u"items", u"Teile 6", 0x20, 6, S_OK, 105, E_FAIL, "-"},
      {"the target's format", u"version 2.0", u"Version 2.0", 0x20, 5, S_OK, 104, S_OK, "2,0"},
      {"a mismatch and format: no page", u"1,234.5", u"1,234.5", 0x20, 10, E_INVALIDARG, 0, S_OK, ""},
      {"a finding the segment no longer gives", u"3 items", u"3 Teile", 0x20, 3, E_INVALIDARG, 0, S_OK, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    CCheck check(c.options);
    CSegment segment(check.plugin, c.source, c.target);
    ERROR_INFO record = Finding(c.link);
    // Starts as a pointer that is neither null nor usable, so the check below shows that a refused
    // finding sets it to null.
    IUnknown *page = reinterpret_cast<IUnknown *>(1);
    // The finding travels through a parameter of interface type, but it is a plain ERROR_INFO on
    // the stack and no interface method may be called on it.
    EXPECT_EQ(check.plugin->CheckSegment(&segment.data, reinterpret_cast<IUnknown *>(&record), &page), c.hr);
    // Rows that expect a failure end here; their page kind, count and suggestion are only fillers.
    if (c.hr != S_OK) {
      EXPECT_EQ(page, nullptr);
      continue;
    }
    ASSERT_NE(page, nullptr);
    ASSERT_NE(check.plugin->QuickOptions(), nullptr);
    EXPECT_EQ(check.plugin->QuickOptions()->PageKind(), c.pageKind);
    HRESULT count = E_UNEXPECTED, second = E_UNEXPECTED;
    EXPECT_EQ(SuggestionOf(page, &count, &second), c.suggestion);
    EXPECT_EQ(count, c.count);
    // No page has an item at index 1, not even one whose count fails with E_FAIL.
    EXPECT_EQ(second, QV_S_NOMOREITEMS);
    page->Release();
  }
}

TEST(NumbersCheckSegment, ArgumentsAndTheKeptPage) {
  BindTexts();
  CCheck check;
  CSegment segment(check.plugin, u"1.5 items", u"2 Teile");
  ERROR_INFO record = Finding(3);
  EXPECT_EQ(check.plugin->CheckSegment(&segment.data, reinterpret_cast<IUnknown *>(&record), nullptr), E_POINTER);
  IUnknown *first = nullptr, *second = nullptr, *third = nullptr;
  // Without a finding there is nothing to check again: the call fails and the page pointer stays
  // null.
  EXPECT_EQ(check.plugin->CheckSegment(&segment.data, nullptr, &first), E_INVALIDARG);
  EXPECT_EQ(first, nullptr);
  ASSERT_EQ(check.plugin->CheckSegment(&segment.data, reinterpret_cast<IUnknown *>(&record), &first), S_OK);
  // The caller still holds the first page: the second check makes another one.
  ASSERT_EQ(check.plugin->CheckSegment(&segment.data, reinterpret_cast<IUnknown *>(&record), &second), S_OK);
  EXPECT_NE(first, second);
  first->Release();
  second->Release();
  // Nobody else holds the kept page: it is handed out again.
  ASSERT_EQ(check.plugin->CheckSegment(&segment.data, reinterpret_cast<IUnknown *>(&record), &third), S_OK);
  // The test has given up its reference to the second page, but the plug-in still holds one, so
  // the address is valid to compare.
  EXPECT_EQ(third, second);
  third->Release();
}

TEST(NumbersCheckSegment, TheStoredCorrectionIsCopied) {
  BindTexts();
  CCheck check;
  CSegment segment(check.plugin, u"1.5 items", u"2 Teile");
  std::u16string stored = u"1,5";
  check.host->stored.size = sizeof(REPLACEMENT);
  check.host->stored.kind = REPLACE_TARGET;
  check.host->stored.segment = 4;
  // The first two keys are the target range of the finding and the third is its link: 0, 1 and 3
  // match Finding(3, 0, 1), the stretch "2" of "2 Teile".
  check.host->stored.key1 = 0;
  check.host->stored.key2 = 1;
  check.host->stored.key3 = 3;
  check.host->stored.keyId = CLSID_QVNumbers;
  check.host->stored.text = stored.c_str();
  ERROR_INFO record = Finding(3, 0, 1);
  IUnknown *page = nullptr;
  ASSERT_EQ(check.plugin->CheckSegment(&segment.data, reinterpret_cast<IUnknown *>(&record), &page), S_OK);
  stored = u"xyz";  // the page keeps its own copy
  EXPECT_EQ(check.plugin->QuickOptions()->CorrectionText(), u"1,5");
  EXPECT_EQ(check.plugin->QuickOptions()->Correction().key3, 3);
  page->Release();
  // Another stretch of the target: no correction, the record zeroed.
  record = Finding(3, 0, 2);
  // The range now ends at 2 while the stored key is 1, so the host answers S_FALSE. The earlier
  // page was released and may be handed out again, so nothing of the old correction may remain on
  // it.
  ASSERT_EQ(check.plugin->CheckSegment(&segment.data, reinterpret_cast<IUnknown *>(&record), &page), S_OK);
  EXPECT_EQ(check.plugin->QuickOptions()->CorrectionText(), u"");
  EXPECT_EQ(check.plugin->QuickOptions()->Correction().size, 0u);
  page->Release();
}

// The finding still gets its page of kind 106 and the count succeeds, but the first item is an
// empty text. With a validator on both sides the same segment suggests "5".
TEST(NumbersCheckSegment, ASourceKindWithoutATargetValidatorSuggestsNothing) {
  BindTexts();
  CCheck check;
  auto *source = new CReadings;
  check.plugin->SetValidator(NV_NUMBER, source, nullptr);
  source->Release();
  check.plugin->SetLanguages(check.en, check.de);
  CSegment segment(check.plugin, u"5 items", u"Teile");
  ERROR_INFO record = Finding(7);
  IUnknown *page = nullptr;
  ASSERT_EQ(check.plugin->CheckSegment(&segment.data, reinterpret_cast<IUnknown *>(&record), &page), S_OK);
  EXPECT_EQ(check.plugin->QuickOptions()->PageKind(), 106);
  HRESULT count = E_UNEXPECTED, second = E_UNEXPECTED;
  EXPECT_EQ(SuggestionOf(page, &count, &second), "");
  EXPECT_EQ(count, S_OK);
  page->Release();
}

}  // namespace
