// The formatting check over documents read by the Word/RTF filter: run pairing of bold,
// italic and underline, character styles, font sizes and faces, ignored characters, and
// files of other filters.
#include <gtest/gtest.h>

#include "formatcheck.h"
#include "support.h"

namespace {

using namespace rtffiltertest;
using rtftest::Doc;
using rtftest::Segment;

// The document with one more font: Arial Narrow as \f3.
std::string DocWithNarrow(const std::string &body) {
  std::string doc = Doc(body);
  const std::string arial = "{\\f2\\fswiss\\fcharset0 Arial;}";
  // The new entry goes directly behind the Arial one, still inside the font table group. The
  // search text must match the entry in Doc exactly, or the insertion point is wrong.
  doc.insert(doc.find(arial) + arial.size(), "{\\f3\\fswiss\\fcharset0 Arial Narrow;}");
  return doc;
}

// Runs the check over every segment of the document as the check run does.
std::vector<std::string> Check(const std::string &rtf, DWORD options = rtffilter::iFormatPlugin::kDefaultOptions) {
  auto path = WriteBytes(qvtest::FreshFolder("rtffilter/format") / "f.rtf", rtf);
  FilterHolder filter;
  EXPECT_EQ(filter.Import()->Open(PathText(path).c_str(), nullptr), S_OK);
  rtffilter::iFormatPlugin *check = filter->FormatCheck();
  // The options have to be in place before BeginFile and the segments, as the check is run only
  // once per call.
  check->options = options;
  auto *list = new CFindingList;
  // The check reaches the document through the list's import filter. With a foreign object there
  // it reports nothing, as FileOfAnotherFilterGivesNoFindings shows.
  list->importFilter = filter.Import();
  EXPECT_EQ(check->BeginFile(static_cast<IErrorList *>(list), nullptr), S_OK);
  // Starting from zero means that the loop is skipped if no count is delivered.
  ULONG count = 0;
  filter.Import()->GetSegmentCount(&count);
  for (ULONG i = 0; i < count; ++i) {
    // The record carries only its size and the segment index. The texts and formatting have to
    // come from the filter that opened the file.
    SEGMENT_DATA data{};
    data.size = sizeof(data);
    data.index = i;
    EXPECT_EQ(check->ProcessSegment(&data), S_OK);
  }
  check->EndFile(nullptr);
  // The entries are copied before Release, since the list may be destroyed by it.
  std::vector<std::string> out = list->entries;
  list->Release();
  return out;
}

// An expected finding reads id|type|message|value|segment|side:start-end, with s for source and t
// for target. The end is exclusive: s:2-3 is the single character at 2. Ids starting 1.3.1 belong
// to source runs without a partner, those starting 1.3.2 to target runs.
struct FormatCase {
  const char *name;
  std::string rtf;
  std::vector<std::string> findings;
  DWORD options = rtffilter::iFormatPlugin::kDefaultOptions;
};
// Spaces compared: a run then ends at the space after it.
constexpr DWORD kSpacesCompared = rtffilter::iFormatPlugin::kDefaultOptions & ~rtffilter::iFormatPlugin::kIgnoreSpaces;
void PrintTo(const FormatCase &c, std::ostream *os) { *os << c.name; }
class Formatting : public testing::TestWithParam<FormatCase> {};

TEST_P(Formatting, ReportsTheRunsOneSideLacks) {
  EXPECT_EQ(Check(GetParam().rtf, GetParam().options), GetParam().findings);
}

// Runs are paired by order and not by position: of the bold runs "one" and "three", the first
// pairs with "zwei" and the second, at 8-13, is left over. With spaces ignored, the bold B at 2
// does not end at the space behind it, so its run reaches 4. A differing size or face leaves both
// sides unpaired and gives two findings. \fs counts half points, so \fs24 is reported as 12 and
// \fs20 as 10.
INSTANTIATE_TEST_SUITE_P(
    Cases, Formatting,
    testing::Values(
        FormatCase{"BoldWordMissingInTheTarget", Doc(Segment("A {\\b B} C", "A B C")),
                   {"1.3.1.1|Format|Bold incorrect|-|0|s:2-3"}, kSpacesCompared},
        FormatCase{"BoldRunGoesOnOverAnIgnoredSpace", Doc(Segment("A {\\b B} C", "A B C")),
                   {"1.3.1.1|Format|Bold incorrect|-|0|s:2-4"}},
        FormatCase{"BoldWordOnlyInTheTarget", Doc(Segment("A B C", "A {\\b B} C")),
                   {"1.3.2.1|Format|Bold in target segment|-|0|t:2-3"}, kSpacesCompared},
        FormatCase{"SecondBoldRunOfTheSourceUnpaired", Doc(Segment("{\\b one} two {\\b three}", "eins {\\b zwei} drei")),
                   {"1.3.1.1|Format|Bold incorrect|-|0|s:8-13"}},
        FormatCase{"RunsPairedWhereverTheyLie", Doc(Segment("{\\i one} two", "eins {\\i zwei}")), {}},
        FormatCase{"UnderlineMissing", Doc(Segment("{\\ul under}", "unter")),
                   {"1.3.1.3|Format|Underline error|-|0|s:0-5"}},
        FormatCase{"TargetStyleTheSourceNeverUses", Doc(Segment("A word", "Ein {\\cs21 Wort}")),
                   {"1.3.2.4|Format|Format template error in target segment|Emphasis|0|t:4-8"}},
        FormatCase{"TwelveAndTenPoints", Doc(Segment("{\\fs24 Text}", "{\\fs20 Texte}")),
                   {"1.3.1.5|Format|Font size incorrect|12|0|s:0-4",
                    "1.3.2.5|Format|Font size error in target segment|10|0|t:0-5"}},
        FormatCase{"ArialAndArialNarrowAreOneFace", DocWithNarrow(Segment("{\\f2 Text}", "{\\f3 Texte}")), {}},
        FormatCase{"ArialAndTimesDiffer", Doc(Segment("{\\f2 Text}", "{\\f0 Texte}")),
                   {"1.3.1.6|Format|Font face incorrect|Arial|0|s:0-4",
                    "1.3.2.6|Format|Font face error in target segment|Times New Roman|0|t:0-5"}},
        FormatCase{"BoldSpaceIgnored", Doc(Segment("A B", "A{\\b  }B")), {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(FormatCheck, BoldSpaceCountsWithoutIgnoredSpaces) {
  // In "{\b  }" the first space ends the control word and the second is text, so a bold space
  // stands at 1-2 of the target. The same segment gives no finding in BoldSpaceIgnored, where the
  // default options apply.
  EXPECT_EQ(Check(Doc(Segment("A B", "A{\\b  }B")), kSpacesCompared),
            std::vector<std::string>{"1.3.2.1|Format|Bold in target segment|-|0|t:1-2"});
}

TEST(FormatCheck, SwitchedOffKindsAreNotCompared) {
  // The options hold nothing but kItalic, so the missing bold that the first case reports goes
  // unnoticed.
  EXPECT_EQ(Check(Doc(Segment("A {\\b B} C", "A B C")), rtffilter::iFormatPlugin::kItalic),
            std::vector<std::string>{});
}

TEST(FormatCheck, FileOfAnotherFilterGivesNoFindings) {
  // This segment does give a bold finding when its own filter is in the list, so an empty result
  // here comes from the foreign object alone.
  auto path = WriteBytes(qvtest::FreshFolder("rtffilter/foreign") / "f.rtf", Doc(Segment("A {\\b B} C", "A B C")));
  FilterHolder filter;
  ASSERT_EQ(filter.Import()->Open(PathText(path).c_str(), nullptr), S_OK);
  auto *list = new CFindingList;
  auto *other = new CFindingList;  // an object that is no Word/RTF filter
  list->importFilter = static_cast<IErrorList *>(other);
  rtffilter::iFormatPlugin *check = filter->FormatCheck();
  ASSERT_EQ(check->BeginFile(static_cast<IErrorList *>(list), nullptr), S_OK);
  SEGMENT_DATA data{};
  data.size = sizeof(data);
  // A foreign file is no failure: the segment is accepted and simply yields nothing. A null record
  // is still refused.
  EXPECT_EQ(check->ProcessSegment(&data), S_OK);
  EXPECT_EQ(check->ProcessSegment(nullptr), E_INVALIDARG);
  check->EndFile(nullptr);
  EXPECT_TRUE(list->entries.empty());
  list->Release();
  other->Release();
}

TEST(FormatCheck, ErrorIdsFollowTheOptions) {
  FilterHolder filter;
  rtffilter::iFormatPlugin *check = filter->FormatCheck();
  check->options = rtffilter::iFormatPlugin::kBold | rtffilter::iFormatPlugin::kFace;
  struct Row {
    const char16_t *id;
    int enabled;
  };
  // The last number of the id names the kind, and the one before it the side. Bold is 1 and face
  // is 6, so switching a kind on enables it for source and target alike.
  for (Row row : {Row{u"1.3.1.1", 1}, Row{u"1.3.2.6", 1}, Row{u"1.3.1.2", 0}, Row{u"1.3.2.7", 0}}) {
    // Starting from -1 makes a call that leaves the value untouched fail for both expected
    // results.
    int enabled = -1;
    EXPECT_EQ(check->IsErrorEnabled(row.id, &enabled), S_OK);
    EXPECT_EQ(enabled, row.enabled) << Utf8(row.id);
  }
  int enabled = 0;
  // An id outside the format check is an invalid argument, not a disabled error.
  EXPECT_EQ(check->IsErrorEnabled(u"2.2.2.2", &enabled), E_INVALIDARG);
  WCHAR id[16];
  ULONG size = 16;
  ASSERT_EQ(check->GetErrorId(0, id, &size), S_OK);
  EXPECT_EQ(Utf8(id), "1.3.1.1");
  // The size is passed by pointer, so it is set anew to match the larger buffer.
  size = 64;
  WCHAR text[64];
  // The text is available although the options hold only bold and face.
  ASSERT_EQ(check->GetErrorText(u"1.3.1.4", text, &size), S_OK);
  EXPECT_EQ(Utf8(text), "Format template error");
  LONG order = 0;
  check->GetOrder(&order);
  EXPECT_EQ(order, 851);
}

}  // namespace
