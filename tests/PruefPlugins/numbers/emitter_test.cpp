// What the findings carry: the default value texts by kind, and the finder of a
// single-segment check (link codes, kept copies, the number lists of the record).
#include <gtest/gtest.h>

#include "engine.h"
#include "../../platform/support/errorlistbase.h"
#include "objects/alloc.h"
#include "plugin.h"
#include "support.h"

using namespace numtest;

namespace {

// A date or time with a field out of range gives a message with the offending number instead of a
// formatted value: month 13 gives "wrong month 13" and hour 24 "wrong hours 24". The year 1899 is
// refused in the same way.
TEST(NumbersValueTexts, DefaultFormsByKind) {
  BindTexts();
  auto date = [](int kind, WORD y, WORD mo, WORD d, WORD h, WORD mi, WORD s) {
    NUMBER_VALUE v;
    v.kind = kind;
    // The fields stand in the order of SYSTEMTIME, where the third is the day of the week. It is
    // fixed at 3 and shows up in none of the expected texts.
    WORD fields[8] = {y, mo, 3, d, h, mi, s, 0};
    std::copy(fields, fields + 8, v.date);
    return v;
  };
  NUMBER_VALUE real, integer, ip4, ip6, text, pair, named, none;
  real.kind = NK_REAL;
  real.real = 1.5;
  integer.kind = NK_INTEGER;
  integer.integer = -42;
  ip4.kind = NK_IP4;
  const BYTE address[4] = {192, 168, 0, 1};
  std::copy(address, address + 4, ip4.ip4);
  ip6.kind = NK_IP6;
  const WORD groups[8] = {0x2001, 0xdb8, 0, 0, 0, 0, 0xff00, 0x42};
  std::copy(groups, groups + 8, ip6.ip6);
  text.kind = NK_TEXT;
  text.text = u"ISO 9001";
  pair.kind = NK_PAIR;
  // The pair is written as its second number, 7, while the named value below is written as its
  // text, "twelve", and not as 12.
  pair.tv = {211, 7, u"", nullptr, nullptr};
  named.kind = NK_TEXTVALUE;
  named.tv = {12, 0, u"twelve", nullptr, nullptr};
  struct {
    NUMBER_VALUE value;
    std::string expected;
  } cases[] = {
      {real, "1.5"},
      {integer, "-42"},
      {date(NK_DATE, 2008, 5, 12, 0, 0, 0), "12.05.2008"},
      {date(NK_TIME, 2008, 5, 12, 22, 30, 5), "22:30:05"},
      {date(NK_DATETIME, 2008, 5, 12, 22, 30, 5), "12.05.2008 22:30:05"},
      {date(NK_DATE, 2008, 13, 12, 0, 0, 0), "wrong month 13"},
      {date(NK_DATE, 2008, 5, 0, 0, 0, 0), "wrong day of month 0"},
      {date(NK_DATE, 1899, 5, 12, 0, 0, 0), "wrong year 1899"},
      {date(NK_TIME, 2008, 5, 12, 24, 0, 0), "wrong hours 24"},
      {ip4, "192.168.0.1"},
      {ip6, "2001:0DB8:0000:0000:0000:0000:FF00:0042"},
      {text, "ISO 9001"},
      {pair, "7"},
      {named, "twelve"},
      {none, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(checktest::Narrow(DefaultValueText(c.value)), c.expected);
  }
}

// Runs one segment (English to German) with the finder looking for a link code.
struct CFind {
  iQVFiguresPlugIn *plugin = new iQVFiguresPlugIn;
  CTableLanguage *en = MakeLanguage(u".", u",", u"3;0");
  CTableLanguage *de = MakeLanguage(u",", u".", u"3;0");
  CFind() {
    plugin->SetOptions(0x20);
    plugin->SetLanguages(en, de);
  }
  ~CFind() {
    plugin->EndRun(nullptr);
    plugin->Release();
    en->Release();
    de->Release();
  }
  // Each side's classes come from its own flags, because English and German give '.' and ','
  // opposite roles. The segment holds raw pointers into the texts and the local class arrays, so
  // it is of use only during this call.
  void Run(const std::u16string &source, const std::u16string &target, CEmitErrorProcessSegment &finder) {
    std::vector<DWORD> sc = Classes(source, *plugin->SourceFlags()), tc = Classes(target, *plugin->TargetFlags());
    SEGMENT_DATA segment{};
    segment.size = sizeof(SEGMENT_DATA);
    segment.source = source.c_str();
    segment.sourceClasses = sc.data();
    segment.sourceLength = static_cast<uint32_t>(source.size());
    segment.target = target.c_str();
    segment.targetClasses = tc.data();
    segment.targetLength = static_cast<uint32_t>(target.size());
    plugin->RunSegment(segment, finder);
  }
};

// param carries the link code and counts only while ERRINFO_PARAM is set. A smaller size stands
// for a record that ends before its later fields.
ERROR_INFO Record(int link, uint32_t size = sizeof(ERROR_INFO)) {
  ERROR_INFO info{};
  info.size = size;
  info.flags = ERRINFO_PARAM;
  info.param = link;
  return info;
}

// A link code is 16 times the index of the pair plus the kind of finding. For "3 and 5" against "3
// und 6", 16 * 1 + 3 = 19 asks for the second pair and finds 5 against 6, while 16 * 0 + 3 = 3
// asks for the first, which is equal, so the kind stays 0.
TEST(NumbersFinder, RecognisesTheFindingByItsLinkCode) {
  BindTexts();
  struct {
    const char16_t *source, *target;
    int link;
    int kind;
    double sourceValue, targetValue;  // -1: no value of that side is kept
  } cases[] = {
      {u"3 and 5", u"3 und 6", 16 * 1 + 3, 3, 5, 6},  // the second pair differs
      {u"3 and 5", u"3 und 6", 16 * 0 + 3, 0, -1, -1},  // the first pair is equal: nothing
      {u"5 items", u"Teile", 7, 7, 5, -1},
      {u"items", u"Teile 6", 6, 6, -1, 6},
      {u"1,234.5", u"1,234.5", 10, 10, 1234.5, 1.2345},
      {u"version 2.0", u"Version 2.0", 5, 5, -1, 2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(checktest::Narrow(c.source) + " / " + checktest::Narrow(c.target));
    CFind run;
    ERROR_INFO record = Record(c.link);
    CEmitErrorProcessSegment finder(&record);
    EXPECT_EQ(finder.WantedLink(), c.link);
    // The literals become temporary strings that end with this statement, so the items checked
    // below must rest on the finder's own copies.
    run.Run(c.source, c.target, finder);
    EXPECT_EQ(finder.FoundKind(), c.kind);
    for (int side = 0; side < 2; ++side) {
      double expected = side == 0 ? c.sourceValue : c.targetValue;
      // Side 0 is the source and side 1 the target. A negative number can stand for "no value"
      // because no row expects a negative amount.
      if (expected < 0) {
        EXPECT_EQ(finder.Value(side).kind, NK_NONE);
        continue;
      }
      EXPECT_EQ(finder.Value(side).kind, NK_REAL);
      EXPECT_DOUBLE_EQ(finder.Value(side).real, expected);
      ASSERT_NE(finder.Item(side).validator, nullptr);
      // The kept item has its own text, valid after the segment's buffers are gone.
      const _NUMBER_ITEM &item = finder.Item(side);
      EXPECT_EQ(std::u16string(item.text, item.textLength), side == 0 ? c.source : c.target);
    }
  }
}

// Each record fails in its own way: one has the flag but too small a size, one has the code 3 but
// no flag, and one is null. The segment does hold a differing pair, 3 against 4, so kind 0 is due
// to the record and not to a lack of findings.
TEST(NumbersFinder, ARecordTooSmallOrWithoutLinkCodeFindsNothing) {
  BindTexts();
  ERROR_INFO small = Record(3, ERRINFO_SIZE_MATCHFLAGS);
  ERROR_INFO noLink = Record(3);
  noLink.flags = 0;
  for (ERROR_INFO *record : {&small, &noLink, static_cast<ERROR_INFO *>(nullptr)}) {
    CFind run;
    CEmitErrorProcessSegment finder(record);
    EXPECT_EQ(finder.WantedLink(), -1);
    run.Run(u"3 items", u"4 Teile", finder);
    EXPECT_EQ(finder.FoundKind(), 0);
  }
}

// The mark array comes from the allocator in the record, so the flag and the heap are set before
// the finder runs, and the test frees the array with the same heap. The source numbers are listed
// even though the target has none to pair them with.
TEST(NumbersFinder, WritesTheNumbersOfBothSidesIntoTheRecord) {
  BindTexts();
  auto *heap = new iMallocHeap;
  ERROR_INFO record = Record(3);
  record.flags |= ERRINFO_ALLOCATOR;
  record.allocator = heap;
  {
    // The inner block ends the finder and the plug-in before the checks, so the marks have to
    // outlive both.
    CFind run;
    CEmitErrorProcessSegment finder(&record);
    run.Run(u"From 12 to 1,500", u"Keine", finder);
  }
  ASSERT_TRUE(record.flags & ERRINFO_SOURCEMARKS);
  EXPECT_FALSE(record.flags & ERRINFO_TARGETMARKS);
  ASSERT_EQ(record.sourceMarkCount, 2u);
  EXPECT_EQ(record.sourceMarks[0].offset, 5);
  EXPECT_EQ(record.sourceMarks[0].length, 2);
  EXPECT_EQ(record.sourceMarks[1].offset, 11);
  EXPECT_EQ(record.sourceMarks[1].length, 5);
  EXPECT_EQ(record.targetMarks, nullptr);
  EXPECT_EQ(record.targetMarkCount, 0u);
  heap->Free(record.sourceMarks);
  heap->Release();
}

}  // namespace

namespace {

// Every field of the findings and corrections the emitter hands over.
class CFieldList final : public qvtest::CErrorListBase {
 public:
  std::vector<std::string> lines;
  // Writes a finding as one line: ID, message, value, weight after "w", display value and link
  // code after "l", then state and ranges. The ID, display value, state and ranges are read only
  // where their flag is set.
  HRESULT AddError(const ERROR_INFO *info) override {
    auto text = [](const WCHAR *t) { return checktest::Narrow(t ? t : u""); };
    std::string line = text((info->flags & ERRINFO_ERRORID) ? info->errorId : nullptr) + "|" + text(info->message) +
                       "|" + text(info->value) + "|w" + std::to_string(info->weight) + "|" +
                       text((info->flags & ERRINFO_DISPLAYVALUE) ? info->displayValue : nullptr) + "|l" +
                       std::to_string(info->param);
    if (info->flags & ERRINFO_STATE) line += "|state" + std::to_string(info->state);
    if (info->flags & ERRINFO_SOURCERANGE)
      line += "|s" + std::to_string(info->sourceStart) + "-" + std::to_string(info->sourceEnd);
    if (info->flags & ERRINFO_TARGETRANGE)
      line += "|t" + std::to_string(info->targetStart) + "-" + std::to_string(info->targetEnd);
    // With a pointer set, both sides are the same GUID, so only a null plugIn adds the mark.
    if (!IsEqualGuid(info->plugIn ? CLSID_QVNumbers : GUID_NULL, CLSID_QVNumbers)) line += "|no plug-in";
    lines.push_back(line);
    return S_OK;
  }
  // key1 and key2 are the target range to replace. key3 repeats the link code of the finding,
  // which ties the correction to it.
  HRESULT AddReplacement(const REPLACEMENT *r) override {
    lines.push_back("correction " + std::to_string(r->key1) + "-" + std::to_string(r->key2) + " \"" +
                    checktest::Narrow(r->text ? r->text : u"") + "\" l" + std::to_string(r->key3) +
                    (IsEqualGuid(r->keyId, CLSID_QVNumbers) ? " own" : " other"));
    return S_OK;
  }
};

// The run's emitter with its truncated mode forced on.
class CTruncated final : public CEmitErrorProcess {
 public:
  using CEmitErrorProcess::CEmitErrorProcess;
  // Ignores the caller's flag, so even a segment with a single pair takes the truncated path; the
  // pairs and their count go through unchanged.
  int SetTooMany(bool, const _NUMBER_PAIR *pairs, unsigned count) override {
    return CEmitErrorProcess::SetTooMany(true, pairs, count);
  }
};

// Runs one segment through an emitter and returns what reached the list, in order of arrival. An
// empty sourceClasses means the classes are computed from the text; a given array is used as it is
// and must cover the whole source.
std::vector<std::string> Emitted(const std::u16string &source, const std::u16string &target, DWORD options,
                                 bool corrections, bool truncated = false, std::vector<DWORD> sourceClasses = {}) {
  CFind run;
  run.plugin->SetOptions(options);
  run.plugin->BeginRun(nullptr, nullptr);
  run.plugin->SetLanguages(run.en, run.de);
  auto *list = new CFieldList;
  INumValidate *sources[NV_COUNT], *targets[NV_COUNT];
  for (int i = 0; i < NV_COUNT; ++i) {
    sources[i] = run.plugin->SourceValidator(i);
    targets[i] = run.plugin->TargetValidator(i);
  }
  IUnknown *plugIn = static_cast<IPlugIn *>(run.plugin);
  IUnknown *host = static_cast<IErrorList *>(list);
  CEmitErrorProcess *emitter =
      truncated ? new CTruncated(plugIn, host, sources, NV_COUNT, run.plugin->SourceFlags(), targets, NV_COUNT,
                                 run.plugin->TargetFlags(), corrections)
                : new CEmitErrorProcess(plugIn, host, sources, NV_COUNT, run.plugin->SourceFlags(), targets, NV_COUNT,
                                        run.plugin->TargetFlags(), corrections);
  std::vector<DWORD> sc = sourceClasses.empty() ? Classes(source, *run.plugin->SourceFlags()) : sourceClasses;
  std::vector<DWORD> tc = Classes(target, *run.plugin->TargetFlags());
  SEGMENT_DATA segment{};
  segment.size = sizeof(SEGMENT_DATA);
  segment.index = 4;
  segment.source = source.c_str();
  segment.sourceClasses = sc.data();
  segment.sourceLength = static_cast<uint32_t>(source.size());
  segment.target = target.c_str();
  segment.targetClasses = tc.data();
  segment.targetLength = static_cast<uint32_t>(target.size());
  run.plugin->RunSegment(segment, *emitter);
  // The emitter goes before the lines are read, so the list is complete, and while the plug-in
  // that supplied its validators is still held. The lines are copied out before the list is
  // released.
  delete emitter;
  std::vector<std::string> lines = list->lines;
  list->Release();
  return lines;
}

using Lines = std::vector<std::string>;

// Ranges exclude their end: "1.5" in "Take 1.5 kg" is 5-8. A correction writes the source's value
// in the target's notation, here "1,5" over 5-6. In the last case the pair 2 and 8 comes first and
// gets code 16 * 0 + 3 = 3, then 1 and 7 gets 16 * 1 + 3 = 19.
TEST(NumbersEmitter, FindingsPerOperation) {
  BindTexts();
  struct {
    const char16_t *source, *target;
    DWORD options;
    Lines expected;
  } cases[] = {
      {u"Take 1.5 kg", u"Nimm 2 kg", 0x21,
       {"1.2.1.1|Unmatched number|1.5 \xE2\x89\xA0 2 [number]|w100|1.5|l3|s5-8|t5-6",
        "correction 5-6 \"1,5\" l3 own"}},
      {u"5 items", u"Teile", 0x21, {"1.2.1.2|Missing number|[number] 5|w100|5|l7|s0-1"}},
      {u"items", u"Teile 6", 0x21, {"1.2.2.3|Source missing number|[number] 6|w80|6|l6|t6-7"}},
      {u"1,234.5", u"1,234.5", 0x21,
       {"1.2.1.10|Unmatched number and expected format|1,234.5 \xE2\x89\xA0 1,2345 [number]|w100|1,234.5|l10|s0-7|"
        "t0-7",
        "correction 0-7 \"1.234,5\" l10 own"}},
      // A version number after the same name is kept as written; a decimal number after a
      // translated word is asked in the target's form.
      {u"OpenOffice 2.0", u"OpenOffice 2.0", 0x21, {}},
      {u"Weight 2.0 kg", u"Gewicht 2.0 kg", 0x21,
       {"1.2.1.9|Expected target number format not found|[number] 2,0|w100|2,0|l5|t8-11",
        "correction 8-11 \"2,0\" l5 own"}},
      {u"3 items", u"3 Teile", 0x22, {"|Number|3 \xE2\x89\xA1 3 [number]|w0||l1|state2|s0-1|t0-1"}},
      {u"1 and 2", u"7 und 8", 0x20,
       // Equal candidates: the later one is paired first.
       {"1.2.1.1|Unmatched number|2 \xE2\x89\xA0 8 [number]|w100|2|l3|s6-7|t6-7",
        "1.2.1.1|Unmatched number|1 \xE2\x89\xA0 7 [number]|w100|1|l19|s0-1|t0-1"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(checktest::Narrow(c.source) + " / " + checktest::Narrow(c.target));
    // Bit 0x1 of the options also decides whether corrections are asked for, so the rows with 0x20
    // and 0x22 list none.
    EXPECT_EQ(Emitted(c.source, c.target, c.options, c.options & 1), c.expected);
  }
}

TEST(NumbersEmitter, RangesMapBackToTheTextAsReceived) {
  BindTexts();
  // "x <b>1.5": the tag characters are left out of the search ("Ignore numbers in tags"),
  // so the number stands at 2 of the filtered text and at 5 of the text as received.
  std::u16string source = u"x <b>1.5";
  std::vector<DWORD> classes = {0x04, 0, 0x20000, 0x20000, 0x20000, 0x100, 0, 0x100, 0};
  // The three characters of "<b>" are added back to the filtered range: the start 2 + 3 = 5 and
  // the end 5 + 3 = 8.
  EXPECT_EQ(Emitted(source, u"x 2", 0x28, false, false, classes),
            Lines{"1.2.1.1|Unmatched number|1.5 \xE2\x89\xA0 2 [number]|w100|1.5|l3|s5-8|t2-3"});
}

// Only the message and the last part of the ID, now 11, differ from the normal mode. The link code
// still names the original kind, 3 for the differing pair and 7 for the missing number.
TEST(NumbersEmitter, TruncatedModeTurnsEveryFindingIntoTooManyNumbers) {
  BindTexts();
  EXPECT_EQ(Emitted(u"Take 1.5 kg", u"Nimm 2 kg", 0x20, false, true),
            Lines{"1.2.1.11|Too many numbers|1.5 \xE2\x89\xA0 2 [number]|w100|1.5|l3|s5-8|t5-6"});
  EXPECT_EQ(Emitted(u"5 items", u"Teile", 0x20, false, true),
            Lines{"1.2.1.11|Too many numbers|[number] 5|w100|5|l7|s0-1"});
}

}  // namespace
