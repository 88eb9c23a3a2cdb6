// The numbers check's object: identity, settings with the user-mode fix-ups, error
// identifiers, and the segment procedure with a recording emitter (pairing, reporting,
// too many numbers).
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include <interfaces/importfilter.h>
#include "exclude.h"
#include "number.h"
#include "plugin.h"
#include "support.h"

using namespace numtest;
using qvtest::Ptr;

namespace {

iQVFiguresPlugIn *Loaded(const std::string &xml, DWORD userMode) {
  auto *plugin = new iQVFiguresPlugIn;
  plugin->SetUserModeForTest(userMode);
  Ptr<IQVXmlDocument> document;
  Ptr<IQVXmlNode> node;
  EXPECT_EQ(checktest::SettingsNode(xml, &document, &node), S_OK);
  plugin->LoadSettings(document, node);
  return plugin;
}

TEST(FiguresPlugIn, IdentityAndErrorIdentifiers) {
  BindTexts();
  auto *plugin = new iQVFiguresPlugIn;
  LONG order = 0;
  EXPECT_EQ(plugin->GetOrder(&order), S_OK);
  EXPECT_EQ(order, 811);
  CLSID clsid{};
  EXPECT_EQ(plugin->GetClassID(&clsid), S_OK);
  EXPECT_TRUE(IsEqualGuid(clsid, CLSID_QVNumbers));
  WCHAR buffer[64];
  ULONG size = 64;
  ASSERT_EQ(plugin->GetErrorId(1, buffer, &size), S_OK);
  EXPECT_EQ(std::u16string(buffer, size), u"1.2.1.10");
  size = 64;
  EXPECT_EQ(plugin->GetErrorId(13, buffer, &size), E_INVALIDARG);
  size = 64;
  ASSERT_EQ(plugin->GetErrorText(u"1.2.2.3", buffer, &size), S_OK);
  EXPECT_EQ(std::u16string(buffer, size), u"Source missing number");
  size = 64;
  EXPECT_EQ(plugin->GetErrorText(u"1.2.9", buffer, &size), E_INVALIDARG);
  int enabled = -1;
  plugin->SetExecuteChecks(2);
  ASSERT_EQ(plugin->IsErrorEnabled(u"1.2.1.3", &enabled), S_OK);
  EXPECT_EQ(enabled, 0);
  plugin->SetExecuteChecks(3);
  plugin->IsErrorEnabled(u"1.2.1.3", &enabled);
  EXPECT_EQ(enabled, 1);
  plugin->SetExecuteChecks(0);
  plugin->IsErrorEnabled(u"1.2.1.5", &enabled);
  EXPECT_EQ(enabled, 1);
  plugin->IsErrorEnabled(u"1.2.1.6", &enabled);
  EXPECT_EQ(enabled, 0);
  EXPECT_EQ(plugin->IsErrorEnabled(u"1.2.7", &enabled), E_INVALIDARG);
  plugin->Release();
}

// Texts and identifiers end with a zero right after the characters counted, also when
// the room cuts them: readers that stop at the zero see no stale memory.
TEST(FiguresPlugIn, ErrorTextsAndIdsAreTerminated) {
  BindTexts();
  auto *plugin = new iQVFiguresPlugIn;
  struct {
    const char *name;
    bool text;  // GetErrorText, else GetErrorId
    ULONG room;
    const char16_t *expected;
  } cases[] = {
      {"text in full", true, 64, u"Source missing number"},
      {"text cut", true, 7, u"Source"},
      {"id in full", false, 64, u"1.2.1.10"},
      {"id cut", false, 4, u"1.2"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    WCHAR buffer[64];
    std::fill(std::begin(buffer), std::end(buffer), u'\uFFFF');
    ULONG size = c.room;
    ASSERT_EQ(c.text ? plugin->GetErrorText(u"1.2.2.3", buffer, &size) : plugin->GetErrorId(1, buffer, &size), S_OK);
    ASSERT_LT(size, c.room);
    EXPECT_EQ(std::u16string(buffer, size), c.expected);
    EXPECT_EQ(buffer[size], 0);
  }
  plugin->Release();
}

TEST(FiguresPlugIn, SettingsDefaultsAndUserModeFixUps) {
  BindTexts();
  struct {
    const char *xml;
    DWORD mode;
    DWORD checks, options;
  } cases[] = {
      // Plain numbers, written numbers, dates and times and amounts by default.
      {"<figures/>", 0, 29, 56},
      {"<figures><val Name=\"executechecks\">0</val></figures>", 0, 0x1000, 56},
      {"<figures><val Name=\"executechecks\">1</val></figures>", 0, 1, 56},
      {"<figures><val Name=\"executechecks\">1</val></figures>", 3, 0x801, 56},
      {"<figures><val Name=\"executechecks\">2049</val></figures>", 1, 1, 56},
      {"<figures><val Name=\"executechecks\">2049</val></figures>", 4, 0x801, 56},
      {"<figures><val Name=\"options\">255</val></figures>", 2, 29, 0x7D},
      {"<figures><val Name=\"options\">255</val></figures>", 4, 29, 0xFF},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.xml) + " mode " + std::to_string(c.mode));
    iQVFiguresPlugIn *plugin = Loaded(c.xml, c.mode);
    EXPECT_EQ(plugin->ExecuteChecks(), c.checks);
    EXPECT_EQ(plugin->Options(), c.options);
    EXPECT_EQ(plugin->ShowExecPage(), -1);
    EXPECT_EQ(plugin->LineSeparators(), u",.");
    plugin->Release();
  }
}

TEST(FiguresPlugIn, ValidatorSettingsByClassIdOnBothSides) {
  BindTexts();
  iQVFiguresPlugIn *plugin =
      Loaded("<figures><NumTyp CLSID=\"{424070C3-D46F-4F1A-8968-47526049A66E}\"><options>9</options></NumTyp>"
             "<NumTyp CLSID=\"{00000000-D46F-4F1A-8968-47526049A66E}\"><options>3</options></NumTyp></figures>",
             0);
  EXPECT_EQ(static_cast<iNVnumber *>(plugin->SourceValidator(NV_NUMBER))->Options(), 9u);
  EXPECT_EQ(static_cast<iNVnumber *>(plugin->TargetValidator(NV_NUMBER))->Options(), 9u);
  // Saved and loaded again into a fresh object: both sides keep the value.
  static_cast<iNVnumber *>(plugin->SourceValidator(NV_NUMBER))->SetOptions(17);
  Ptr<IQVXmlDocument> document;
  Ptr<IQVXmlNode> node;
  ASSERT_EQ(checktest::SettingsNode("<figures/>", &document, &node), S_OK);
  plugin->SaveSettings(document, node);
  EXPECT_EQ(static_cast<iNVnumber *>(plugin->TargetValidator(NV_NUMBER))->Options(), 17u);
  auto *again = new iQVFiguresPlugIn;
  again->LoadSettings(document, node);
  EXPECT_EQ(static_cast<iNVnumber *>(again->SourceValidator(NV_NUMBER))->Options(), 17u);
  EXPECT_EQ(static_cast<iNVnumber *>(again->TargetValidator(NV_NUMBER))->Options(), 17u);
  EXPECT_EQ(again->ExecuteChecks(), 29u);
  again->Release();
  plugin->Release();
}

// Records which report operation each entry gets.
class CRecorder : public vEmitError {
 public:
  std::string calls;
  bool tooMany = false;
  unsigned sourceCount = 0, targetCount = 0;
  int SetPositionMaps(const CFilteredText *, const CFilteredText *) override { return 1; }
  int Note(const char *what, int index) {
    calls += std::string(what) + std::to_string(index) + " ";
    return 1;
  }
  int ReportMatch(int i, const SEGMENT_DATA &, const _NUMBER_PAIR &) override { return Note("match", i); }
  int ReportApproximate(int i, const SEGMENT_DATA &, const _NUMBER_PAIR &) override { return Note("approx", i); }
  int ReportMismatch(int i, const SEGMENT_DATA &, const _NUMBER_PAIR &) override { return Note("mismatch", i); }
  int ReportTargetFormat(int i, const SEGMENT_DATA &, const _NUMBER_PAIR &) override { return Note("format", i); }
  int ReportTargetFormatAlt(int i, const SEGMENT_DATA &, const _NUMBER_PAIR &) override { return Note("format", i); }
  int ReportSourceFormat(int i, const SEGMENT_DATA &, const _NUMBER_PAIR &) override { return Note("srcformat", i); }
  int ReportTargetFormatNote(int i, const SEGMENT_DATA &, const _NUMBER_PAIR &) override { return Note("note", i); }
  int ReportSourceMissing(int i, const SEGMENT_DATA &, const _NUMBER_PAIR &) override { return Note("nosource", i); }
  int ReportTargetMissing(int i, const SEGMENT_DATA &, const _NUMBER_PAIR &) override { return Note("notarget", i); }
  int ReportExpectedFormat(int i, const SEGMENT_DATA &, const _NUMBER_PAIR &) override { return Note("expected", i); }
  int ReportMismatchAndFormat(int i, const SEGMENT_DATA &, const _NUMBER_PAIR &) override {
    return Note("mismatchformat", i);
  }
  int ItemsFound(const _NUMBER_ITEM *, unsigned s, const _NUMBER_ITEM *, unsigned t) override {
    sourceCount = s;
    targetCount = t;
    return 1;
  }
  int SetTooMany(bool truncated, const _NUMBER_PAIR *, unsigned) override {
    tooMany = truncated;
    return 1;
  }
};

struct CRun {
  iQVFiguresPlugIn *plugin = new iQVFiguresPlugIn;
  CTableLanguage *en = MakeLanguage(u".", u",", u"3;0");
  CTableLanguage *de = MakeLanguage(u",", u".", u"3;0");
  CRun(DWORD options) {
    plugin->SetOptions(options);
    plugin->SetLanguages(en, de);
  }
  ~CRun() {
    plugin->EndRun(nullptr);
    plugin->Release();
    en->Release();
    de->Release();
  }
  std::string Check(const std::u16string &source, const std::u16string &target, CRecorder &recorder) {
    std::vector<DWORD> sc = Classes(source, *plugin->SourceFlags()), tc = Classes(target, *plugin->TargetFlags());
    SEGMENT_DATA segment{};
    segment.size = sizeof(SEGMENT_DATA);
    segment.source = source.c_str();
    segment.sourceClasses = sc.data();
    segment.sourceLength = static_cast<uint32_t>(source.size());
    segment.target = target.c_str();
    segment.targetClasses = tc.data();
    segment.targetLength = static_cast<uint32_t>(target.size());
    plugin->RunSegment(segment, recorder);
    return recorder.calls;
  }
};

TEST(FiguresPlugIn, PairingAndReportingPerSegment) {
  BindTexts();
  struct {
    const char16_t *source, *target;
    DWORD options;
    std::string calls;
  } cases[] = {
      {u"3 items", u"3 Teile", 0x20, ""},
      {u"3 items", u"3 Teile", 0x22, "match0 "},
      {u"3 items", u"4 Teile", 0x20, "mismatch0 "},
      {u"3 and 4", u"4 und 3", 0x20, ""},  // 4 with 4, 3 with 3
      {u"5 items", u"Teile", 0x20, "notarget0 "},
      {u"items", u"Teile 6", 0x20, "nosource0 "},
      {u"1 and 2", u"7 und 8", 0x20, "mismatch0 mismatch1 "},
      {u"1 and 2", u"7 und 8", 0x00, "mismatch0 "},  // only the first without "all errors"
      {u"1,234.5", u"1.234,5", 0x20, ""},
      {u"1,234.5", u"1,234.5", 0x20, "mismatchformat0 "},
      // Kept in the source's form, which no grouping of the target reads: after the same
      // name a version number, no finding; after a translated word the target's format,
      // not a missing number on both sides.
      {u"OpenOffice 2.0 Files", u"Dateien von OpenOffice 2.0", 0x20, ""},
      {u"xulrunner 1.8 or better", u"xulrunner 1.8 oder neuer", 0x00, ""},
      {u"xulrunner 1.8 or better", u"xulrunner 1.9 oder neuer", 0x00, "mismatch0 "},
      {u"It costs 2.5 euros.", u"Es kostet 2.5 Euro.", 0x20, "note0 "},
      {u"No numbers", u"Keine Zahlen", 0x20, ""},
      // A hyphen between a word and its digits joins them: no minus sign.
      {u"Call tier-2 support.", u"Rufen Sie den Support der Stufe 2 an.", 0x20, ""},
      {u"Call tier-2 support.", u"Rufen Sie den Support der Stufe 3 an.", 0x20, "mismatch0 "},
      {u"Set it to -2.", u"Setzen Sie ihn auf 2.", 0x20, "mismatch0 "},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(checktest::Narrow(c.source) + " / " + checktest::Narrow(c.target));
    CRun run(c.options);
    CRecorder recorder;
    EXPECT_EQ(run.Check(c.source, c.target, recorder), c.calls);
    EXPECT_FALSE(recorder.tooMany);
  }
}

TEST(FiguresPlugIn, MoreThan4096CombinationsPairLineItemsOnly) {
  BindTexts();
  auto numbers = [](int n) {
    std::u16string text;
    for (int i = 1; i <= n; ++i) {
      for (char c : std::to_string(i)) text += static_cast<char16_t>(c);
      text += u' ';
    }
    return text;
  };
  {
    CRun run(0x20);
    CRecorder recorder;
    run.Check(numbers(64), numbers(63) + u"99", recorder);
    EXPECT_EQ(recorder.sourceCount, 64u);
    EXPECT_EQ(recorder.targetCount, 64u);
    EXPECT_FALSE(recorder.tooMany);
    EXPECT_EQ(recorder.calls, "mismatch63 ");  // 64 against 99, after the 63 equal pairs
  }
  {
    CRun run(0x20);
    CRecorder recorder;
    run.Check(numbers(65), numbers(64), recorder);
    EXPECT_EQ(recorder.sourceCount, 65u);
    EXPECT_TRUE(recorder.tooMany);
    EXPECT_EQ(recorder.calls, "");  // no numbered-line items: nothing to pair
  }
}

TEST(FiguresPlugIn, WithoutTheMasterBitOnlyTheLineKindRuns) {
  BindTexts();
  CRun run(0x20);
  run.plugin->SetExecuteChecks(0x2000);  // line kind only
  run.plugin->SetLanguages(run.en, run.de);
  CRecorder recorder;
  run.Check(u"3 items", u"4 Teile", recorder);
  EXPECT_EQ(recorder.calls, "mismatch0 ");
  EXPECT_EQ(recorder.sourceCount, 1u);
}

}  // namespace

namespace {

// A validator of one kind that finds single digits and remembers what it was given.
class CProbe : public iNumValidate {
 public:
  int type;
  explicit CProbe(int type) : type(type) {}
  std::string calls;
  std::vector<DWORD> formatsSeen;
  int GetTypeId() override { return 201 + type; }
  HRESULT GetName(WCHAR *buffer, int *length) override { return CopyName(u"probe", buffer, length); }
  HRESULT ParseAt(CLIP_NUMBER *clip, unsigned, unsigned *) override {
    WCHAR c = clip->text[clip->position];
    if (c < u'0' || c > u'9') return S_FALSE;
    clip->match.start = clip->position;
    clip->match.length = 1;
    return S_OK;
  }
  HRESULT Evaluate(NUMBER_SPAN *span, _RESULT_NUMBER *result, _NUMBER_ITEM *) override {
    ResetResult(result);
    formatsSeen.push_back(span->formats ? span->formats[span->match.start] : 0xFFFFFFFF);
    result->value.kind = NK_INTEGER;
    result->value.integer = span->text[span->match.start] - u'0';
    return S_OK;
  }
  HRESULT AddExclusions(IUnknown *list, BOOL enabled) override {
    calls += std::string("add(") + (list ? "list" : "null") + "," + std::to_string(enabled) + ") ";
    return S_OK;
  }
  HRESULT RemoveAddedExclusions() override {
    calls += "remove ";
    return S_OK;
  }
};

// An import filter that gives formatting words: word i is 0x100 + i for the source,
// 0x200 + i for the target.
class CFormatFilter : public bUnk, public IImportFilterFormat {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IImportFilterFormat)) {
      *ppv = static_cast<IImportFilterFormat *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  ULONG length = 0;
  HRESULT Words(IMalloc *allocator, DWORD base, DWORD **words, ULONG *count) {
    *words = static_cast<DWORD *>(allocator->Alloc((length + 1) * sizeof(DWORD)));
    for (ULONG i = 0; i <= length; ++i) (*words)[i] = base + i;
    *count = length + 1;
    return S_OK;
  }
  HRESULT GetSourceFormat(IMalloc *allocator, ULONG, DWORD **words, ULONG *count) override {
    return Words(allocator, 0x100, words, count);
  }
  HRESULT GetTargetFormat(IMalloc *allocator, ULONG, DWORD **words, ULONG *count) override {
    return Words(allocator, 0x200, words, count);
  }
  HRESULT Reserved1() override { return E_NOTIMPL; }
};

TEST(FiguresPlugIn, FormattingWordsFollowTheirCharactersIntoTheFilteredText) {
  BindTexts();
  CRun run(0x28);  // numbers in tags ignored
  auto *source = new CProbe(0), *target = new CProbe(0);
  run.plugin->SetValidator(NV_NUMBER, source, target);
  run.plugin->BeginRun(nullptr, nullptr);
  run.plugin->SetLanguages(run.en, run.de);
  // Source "a<7>5": the tag characters 1 to 3 are left out, so the digit 5 (word 4)
  // stands at 1 of the filtered text; the target has no tag.
  std::u16string sourceText = u"a<7>5", targetText = u"b5";
  std::vector<DWORD> sc = {0x04, 0x20000, 0x20000 | 0x100, 0x20000, 0x100, 0}, tc = {0x04, 0x100, 0};
  auto *filter = new CFormatFilter;
  SEGMENT_DATA segment{};
  segment.size = sizeof(SEGMENT_DATA);
  segment.source = sourceText.c_str();
  segment.sourceClasses = sc.data();
  segment.sourceLength = 5;
  segment.target = targetText.c_str();
  segment.targetClasses = tc.data();
  segment.targetLength = 2;
  segment.filter = static_cast<IImportFilterFormat *>(filter);
  filter->length = 5;
  CRecorder recorder;
  run.plugin->RunSegment(segment, recorder);
  EXPECT_EQ(source->formatsSeen, std::vector<DWORD>{0x104});
  EXPECT_EQ(target->formatsSeen, std::vector<DWORD>{0x201});
  EXPECT_EQ(recorder.calls, "");
  // A filter whose list is shorter than the text gives no words.
  filter->length = 1;
  source->formatsSeen.clear();
  run.plugin->RunSegment(segment, recorder);
  EXPECT_EQ(source->formatsSeen, std::vector<DWORD>{0xFFFFFFFF});
  filter->Release();
  source->Release();
  target->Release();
}

TEST(FiguresPlugIn, CommonExclusionsAreInjectedForTheRunAndTakenBack) {
  BindTexts();
  struct {
    DWORD checks;
    std::string calls;
  } cases[] = {
      {25, "add(list,0) remove "},           // exclusions not chosen: own entries off
      {25 | 0x400, "add(list,1) remove "},   // chosen with the master switch
      {24 | 0x400, "add(list,0) remove "},   // chosen, master switch off
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.checks);
    CRun run(0x20);
    run.plugin->EndRun(nullptr);  // the check's own common list, injected by SetLanguages, taken back
    auto *common = new CProbe(NV_EXCLUDE), *source = new CProbe(NV_EXCLUDE), *target = new CProbe(NV_EXCLUDE);
    run.plugin->SetValidator(NV_EXCLUDE, source, target);
    run.plugin->SetCommonExclusions(common);
    run.plugin->SetExecuteChecks(c.checks);
    ASSERT_EQ(run.plugin->BeginRun(nullptr, nullptr), S_OK);
    EXPECT_EQ(run.plugin->ExecuteChecks() & 0x400, 0x400u);
    EXPECT_EQ(run.plugin->ExclusionState(), 0x400u);
    run.plugin->SetLanguages(run.en, run.de);  // once per run only
    ASSERT_EQ(run.plugin->EndRun(nullptr), S_OK);
    EXPECT_EQ(run.plugin->ExecuteChecks(), c.checks);
    EXPECT_EQ(run.plugin->ExclusionState(), 0u);
    EXPECT_EQ(source->calls, c.calls);
    EXPECT_EQ(target->calls, c.calls);
    common->Release();
    source->Release();
    target->Release();
  }
  // Without a common exclusion list nothing is injected.
  CRun run(0x20);
  run.plugin->EndRun(nullptr);
  run.plugin->SetCommonExclusions(nullptr);
  run.plugin->BeginRun(nullptr, nullptr);
  EXPECT_EQ(run.plugin->ExecuteChecks(), 29u);
  EXPECT_EQ(run.plugin->ExclusionState(), 0u);
}

}  // namespace

namespace {

// Finds runs of up to four digits and notes every position it is tried at; with two
// readings it offers the run and its first digit alone.
class CRunProbe : public CProbe {
 public:
  using CProbe::CProbe;
  bool twoReadings = false;
  int longest = 4;
  std::vector<int> tried;
  HRESULT ParseAt(CLIP_NUMBER *clip, unsigned reading, unsigned *readings) override {
    tried.push_back(clip->position);
    int end = clip->position;
    while (end < clip->length && end - clip->position < longest && clip->text[end] >= u'0' && clip->text[end] <= u'9')
      ++end;
    if (end == clip->position) return S_FALSE;
    if (twoReadings && reading == 0) *readings = 2;
    clip->match.start = clip->position;
    clip->match.length = reading == 1 ? 1 : end - clip->position;
    return S_OK;
  }
};

TEST(NumbersExtraction, NotTriedInsideItsOwnMatchAndTwoReadings) {
  BindTexts();
  std::u16string text = u"ab 1234 56";
  iNumberFlags *flags = new iNumberFlags;
  std::vector<DWORD> classes = Classes(text, *flags);
  NUMBER_SPAN context;
  context.text = text.c_str();
  context.classes = classes.data();
  context.length = static_cast<int>(text.size());
  auto *first = new CRunProbe(NV_NUMBER), *second = new CRunProbe(NV_ROMAN), *third = new CRunProbe(NV_NAMED);
  second->twoReadings = true;
  third->longest = 1;
  INumValidate *validators[NV_COUNT] = {first, second, third};
  std::vector<_NUMBER_ITEM> items;
  ExtractItems(context, flags, validators, nullptr, 0x7, items);
  // 1234 at 3: the kinds whose matches cover 4 to 6 are not asked there again; the kind of
  // single digits is.
  EXPECT_EQ(first->tried, (std::vector<int>{3, 8}));
  EXPECT_EQ(second->tried, (std::vector<int>{3, 3, 8, 8}));
  EXPECT_EQ(third->tried, (std::vector<int>{3, 4, 5, 6, 8, 9}));
  std::string found;
  for (const _NUMBER_ITEM &item : items)
    found += std::to_string(item.typeBit) + ":" + std::to_string(item.match.start) + "+" +
             std::to_string(item.match.length) + " ";
  // In order of discovery: by position, then by kind and reading; the two readings of the
  // second kind are two overlapping items.
  EXPECT_EQ(found, "1:3+4 2:3+4 2:3+1 4:3+1 4:4+1 4:5+1 4:6+1 1:8+2 2:8+2 2:8+1 4:8+1 4:9+1 ");
  third->Release();
  first->Release();
  second->Release();
  flags->Release();
}

// A probe that finds nothing and says where it refuses: the extraction does not ask it
// there.
class CRuledProbe : public CRunProbe {
 public:
  CRuledProbe(int type, START_RULE rule) : CRunProbe(type), rule(rule) { longest = 0; }
  START_RULE rule;
  START_RULE StartRule() const override { return rule; }
};

TEST(NumbersExtraction, StartRulesKeepParseAtFromThePositionsTheyRefuse) {
  BindTexts();
  // Digits at 3, 4, 6, 7 and 10; letters at 0, 1 and 9; blanks at 2, 5 and 8.
  std::u16string text = u"ab 12 34 x5";
  iNumberFlags *flags = new iNumberFlags;
  std::vector<DWORD> classes = Classes(text, *flags);
  NUMBER_SPAN context;
  context.text = text.c_str();
  context.classes = classes.data();
  context.length = static_cast<int>(text.size());
  auto rule = [](DWORD before, bool above, DWORD at, bool space) {
    START_RULE r;
    r.before = before;
    r.beforeAboveBound = above;
    r.at = at;
    r.spaceBefore = space;
    return r;
  };
  struct {
    const char *name;
    START_RULE rule;
    std::vector<int> tried;
  } cases[] = {
      {"no rule", START_RULE{}, {3, 4, 6, 7, 10}},
      {"after a digit", rule(0x100, false, 0, false), {3, 6, 10}},
      {"after a digit above the bound", rule(0x100, true, 0, false), {3, 6, 10}},
      {"after a letter", rule(0x04, false, 0, false), {3, 4, 6, 7}},
      {"only at a letter", rule(0, false, 0x04, false), {}},
      {"only after a space", rule(0, false, 0, true), {3, 6}},
      {"classes outside the groups: no rule", rule(0x20000, false, 0, false), {3, 4, 6, 7, 10}},
      {"after an ASCII digit", [] {
         START_RULE r;
         r.afterAsciiDigit = true;
         return r;
       }(), {3, 6, 10}},
      {"after a letter but a sign", [] {
         START_RULE r;
         r.beforeUnlessSign = 0x04;
         return r;
       }(), {3, 4, 6, 7}},
      {"at a character of a table", [] {
         static bool table[256] = {};
         table[u'2'] = table[u'5'] = true;
         START_RULE r;
         r.atTable = table;
         return r;
       }(), {4, 10}},
      {"at a 3 or after an x", [] {
         START_RULE r;
         r.atChar = u'3';
         r.beforeChar = u'x';
         return r;
       }(), {6, 10}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto *probe = new CRuledProbe(NV_NUMBER, c.rule);
    INumValidate *validators[NV_COUNT] = {probe};
    START_RULE rules[NV_COUNT] = {probe->StartRule()};
    START_MASKS masks;
    MakeStartMasks(rules, masks);
    std::vector<_NUMBER_ITEM> items;
    ExtractItems(context, flags, validators, nullptr, 0x1, items, &masks);
    EXPECT_EQ(probe->tried, c.tried);
    probe->Release();
  }
  // Above the lower bound only: right after a kind's own item it is asked again.
  auto *digits = new CRuledProbe(NV_NUMBER, rule(0x100, true, 0, false));
  digits->longest = 1;
  INumValidate *validators[NV_COUNT] = {digits};
  START_RULE rules[NV_COUNT] = {digits->StartRule()};
  START_MASKS masks;
  MakeStartMasks(rules, masks);
  std::vector<_NUMBER_ITEM> items;
  ExtractItems(context, flags, validators, nullptr, 0x1, items, &masks);
  EXPECT_EQ(digits->tried, (std::vector<int>{3, 4, 6, 7, 10}));
  EXPECT_EQ(items.size(), 5u);
  digits->Release();
  flags->Release();
}

// The start rules are kept from segment to segment while the validators' settings stay:
// a setting changed between two segments gives its new rule to the next one (numbers after
// a letter, refused by the default options, then read).
TEST(NumbersExtraction, StartRulesFollowSettingsChangedBetweenSegments) {
  BindTexts();
  CRun run(0x22);
  run.plugin->SetExecuteChecks(0x3);
  CRecorder before;
  EXPECT_EQ(run.Check(u"x5 items", u"x6 Teile", before), "");
  for (INumValidate *v : {run.plugin->SourceValidator(NV_NUMBER), run.plugin->TargetValidator(NV_NUMBER)}) {
    auto *number = static_cast<iNVnumber *>(v);
    number->SetOptions(number->Options() & ~iNVnumber::kIgnoreAfterLetter);
  }
  CRecorder after;
  EXPECT_EQ(run.Check(u"x5 items", u"x6 Teile", after), "mismatch0 ");
}

// Where a validator of the check says its ParseAt refuses, it does refuse: every position
// of texts with numbers of every kind, at lower bounds 0 and the position itself.
TEST(NumbersExtraction, TheValidatorsRefuseWhereTheirStartRulesSay) {
  BindTexts();
  CRun run(0x20);
  run.plugin->SetExecuteChecks(0x3FFF);
  // Exclusions with their start characters made, as a scan makes them.
  for (INumValidate *validator : {run.plugin->SourceValidator(NV_EXCLUDE), run.plugin->TargetValidator(NV_EXCLUDE)}) {
    auto *list = static_cast<iNVexclude *>(validator);
    list->Add(u"ISO 9001", u"ISO 9001", 0);
    list->Add(u"A4", u"A4", 0);
    list->Add(u"[A-Z]{2}0-[0-9]+", u"[A-Z]{2}0-[0-9]+", iNVexclude::kRegex);
    list->BeginScan();
  }
  const std::u16string texts[] = {
      u"1,234.56 km on 12.03.2024 at 12:30, +49 30 1234567 or (030) 123-456, IV and xiv, 0x1F",
      u"192.168.1.20 five Twenty-one 1.2.3 Chapter 1.2 $5 -3 (4) ab12 x-5 3rd 1.5e3 7\u00A0000",
      u"Tabelle 3.1 und 5 000,50 \u20AC am 3. M\u00E4rz 2024, Kapitel 2, 45 %, 1-2, 12a, A4, ISO 9001",
  };
  auto refuses = [](const START_RULE &rule, const std::u16string &text, const std::vector<DWORD> &classes,
                    const iNumberFlags *flags, int p, int bound) {
    const bool space = p > 0 && flags && (flags->Flags(text[p - 1]) & NF_SPACE);
    if (rule.spaceBefore && p > bound && !space) return true;
    if (rule.before && p > 0 && (!rule.beforeAboveBound || p > bound) && (classes[p - 1] & rule.before)) return true;
    if (rule.afterAsciiDigit && p > 0 && !space && text[p - 1] >= u'0' && text[p - 1] <= u'9' &&
        (classes[p - 1] & 0x100))
      return true;
    if (rule.atChar && text[p] != rule.atChar && (p == 0 || text[p - 1] != rule.beforeChar)) return true;
    if (rule.atTable && !rule.atTable[text[p] & 0xFF]) return true;
    if (rule.beforeUnlessSign && p > 0 && (classes[p - 1] & rule.beforeUnlessSign) &&
        !(flags && (flags->Flags(text[p - 1]) & NF_SIGN)))
      return true;
    return rule.at && !(classes[p] & rule.at);
  };
  int refusals = 0;
  for (int side = 0; side < 2; ++side)
    for (int type = 0; type < NV_COUNT; ++type) {
      INumValidate *validator = side ? run.plugin->TargetValidator(type) : run.plugin->SourceValidator(type);
      auto *own = dynamic_cast<iNumValidate *>(validator);
      if (!own || !own->StartRule().Any()) continue;
      iNumberFlags *flags = side ? run.plugin->TargetFlags() : run.plugin->SourceFlags();
      // The class words of the tests, and as the language module gives them (digits are
      // word characters too).
      for (int digitsInWords = 0; digitsInWords < 2; ++digitsInWords)
      for (const std::u16string &text : texts) {
        std::vector<DWORD> classes = Classes(text, *flags);
        if (digitsInWords)
          for (DWORD &c : classes)
            if (c & 0x100) c |= 0x04;
        for (int p = 0; p < static_cast<int>(text.size()); ++p)
          for (int bound : {0, p}) {
            if (!refuses(own->StartRule(), text, classes, flags, p, bound)) continue;
            ++refusals;
            CLIP_NUMBER clip;
            clip.text = text.c_str();
            clip.classes = classes.data();
            clip.length = static_cast<int>(text.size());
            clip.numberFlags = flags;
            clip.lowerBound = bound;
            clip.position = p;
            unsigned readings = 1;
            EXPECT_NE(validator->ParseAt(&clip, 0, &readings), S_OK)
                << "type " << type << " side " << side << " at " << p << " bound " << bound << " of "
                << checktest::Narrow(text);
          }
      }
    }
  EXPECT_GT(refusals, 1000);
}

}  // namespace

namespace {

// The pairing evaluates the items of the line-number kind (213) only when they reach the
// lowest level: a validator of that kind whose value is of another kind is paired as if
// every item had been evaluated first.
TEST(NumbersPairing, AValueEvaluatedLateOfAnotherKindPairsAsEvaluatedFirst) {
  BindTexts();
  std::u16string sourceText = u"7", targetText = u"7";
  auto *late = new CProbe(12), *plain = new CProbe(0);
  ASSERT_EQ(late->GetTypeId(), 213);
  auto side = [](const std::u16string &text, INumValidate *validator, NUMBER_SPAN &span) {
    span.text = text.c_str();
    span.length = static_cast<int>(text.size());
    _NUMBER_ITEM item;
    item.text = span.text;
    item.textLength = span.length;
    item.typeBit = 1;
    item.validator = validator;
    item.match.start = 0;
    item.match.length = 1;
    return std::vector<_NUMBER_ITEM>{item};
  };
  NUMBER_SPAN sourceSpan, targetSpan;
  std::vector<_NUMBER_ITEM> source = side(sourceText, late, sourceSpan), target = side(targetText, plain, targetSpan);
  std::vector<_NUMBER_PAIR> pairs;
  PAIR_SCRATCH scratch;
  PairItems(source, sourceSpan, target, targetSpan, pairs, &scratch);
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_TRUE(pairs[0].source && pairs[0].target);
  EXPECT_EQ(pairs[0].flags, NP_PAIR | NP_EQUAL);
  FreePairs(pairs);
  late->Release();
  plain->Release();
}

}  // namespace
