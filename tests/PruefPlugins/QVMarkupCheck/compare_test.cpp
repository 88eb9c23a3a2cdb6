// The tag comparison on small segments: collecting, pairing, classifying and the
// findings with their identifiers, values and ranges.
#include <gtest/gtest.h>

#include <filesystem>

#include "support.h"
#include "support/test_names.h"

using namespace tagtest;

namespace {

// Runs the tag check over single segments and compares its findings as one string, with entries of
// the form id|value|s:range|t:range joined by semicolons. The table cases pair a setup function
// with a source, a target and the expected string; two further tests cover the exclusion list,
// filled by hand and read from a file. Each run goes through BeginFile, ProcessSegment and EndFile
// before the recording list is read.
typedef void (*PFN_SETUP)(TAG_SETTINGS &s);

// Options are assigned, not added, so other option bits such as TAGOPT_USE_INI go off here.
void AllOn(TAG_SETTINGS &s) {
  s.checkOrder = s.checkMatch = s.checkMissing = s.checkNames = 1;
  s.utOnly = 0;
  s.options = TAGOPT_SHOW_MATCHES;
}
void AllOnUtOnly(TAG_SETTINGS &s) {
  AllOn(s);
  s.utOnly = 1;
}
// Overwrites one character of each delimiter; the terminators of the default one-character strings
// stay in place.
void Hashes(TAG_SETTINGS &s) {
  AllOn(s);
  s.tagBegin[0] = s.tagEnd[0] = u'#';
}
void EmptyBegin(TAG_SETTINGS &s) {
  AllOn(s);
  s.tagBegin[0] = 0;
}
void EmptyEnd(TAG_SETTINGS &s) {
  AllOn(s);
  s.tagEnd[0] = 0;
}
// The end delimiter begins the start delimiter.
void Overlapping(TAG_SETTINGS &s) {
  AllOn(s);
  std::u16string begin = u"{{", end = u"{";
  // The copied range holds no terminator, so it is written separately; without it the rest of an
  // older, longer delimiter would stay.
  std::copy(begin.begin(), begin.end(), s.tagBegin), s.tagBegin[begin.size()] = 0;
  std::copy(end.begin(), end.end(), s.tagEnd), s.tagEnd[end.size()] = 0;
}
// Leaves the check switches as a new object has them, which is off, so a matching pair must yield
// nothing.
void Quiet(TAG_SETTINGS &s) { s.utOnly = 0; }

// The marks hold one character for each text position, with x where the text counts as inline
// code. An empty findings string means that no finding may appear.
struct CompareCase {
  const char *name;
  PFN_SETUP setup;
  std::u16string source, target;
  std::string sourceMarks, targetMarks;
  const char *findings;
};

// Ranges exclude their end: in "a <b>x</b>" the first tag fills positions 2 to 4 and reads 2-5. Id
// 1.8 alone is a match; the endings are .1 for a tag only in the target, .2 for order, .3 for
// missing and .4 for a differing name. In the overlapping case the end delimiter is looked for
// behind the start delimiter, so "{{a{" closes at 4 and not at 1.
const CompareCase kCases[] = {
    {"SameOrderDefaultsReportNothing", Quiet, u"a <b>x</b>", u"c <b>y</b>", "", "", ""},
    {"SameOrderShowsMatches", AllOn, u"a <b>x</b>", u"c <b>y</b>", "", "",
     "1.8|<b>|s:2-5|t:2-5;1.8|</b>|s:6-10|t:6-10"},
    {"ReversedOrder", AllOn, u"<b>x</b>", u"</b>x<b>", "", "",
     "1.8.1.2|<b>|s:0-3|t:5-8;1.8.1.2|</b>|s:4-8|t:0-4"},
    {"MissingInTarget", AllOn, u"<b>x</b>", u"x", "", "", "1.8.1.3|<b>|s:0-3;1.8.1.3|</b>|s:4-8"},
    {"ExtraInTarget", AllOn, u"x", u"x<br>", "", "", "1.8.1.1|<br>|t:1-5"},
    {"NamesDiffer", AllOn, u"<b>x</b>", u"<i>x</i>", "", "", "1.8.1.4|<b>|s:0-3|t:0-3;1.8.1.4|</b>|s:4-8|t:4-8"},
    {"TwoAgainstThree", AllOn, u"<a><b>", u"<b><a><c>", "", "",
     "1.8.1.2|<a>|s:0-3|t:3-6;1.8.1.2|<b>|s:3-6|t:0-3;1.8.1.1|<c>|t:6-9"},
    {"UtOnlyIgnoresDelimitersInPlainText", AllOnUtOnly, u"a<b <x> c", u"<x> a<b c", "....xxx..", "xxx......",
     "1.8|<x>|s:4-7|t:0-3"},
    {"UtOnlyMapsPositionsToTheWholeText", AllOnUtOnly, u"<y> and <x>", u"<x> and", "........xxx", "xxx....",
     "1.8|<x>|s:8-11|t:0-3"},
    {"EqualDelimitersEnd", Hashes, u"#a# and #b#", u"#a#", "", "", "1.8|#a#|s:0-3|t:0-3;1.8.1.3|# and #|s:2-9;1.8.1.3|#b#|s:8-11"},
    {"EmptyStartDelimiterCollectsNothing", EmptyBegin, u"<b>", u"x", "", "", ""},
    {"EmptyEndDelimiterCollectsNothing", EmptyEnd, u"<b>", u"x", "", "", ""},
    {"OverlappingDelimitersEnd", Overlapping, u"{{a{ b", u"", "", "", "1.8.1.3|{{a{|s:0-4"},
    {"UnclosedTagIsNoTag", AllOn, u"<b x", u"<b x", "", "", ""},
};

class Compare : public ::testing::TestWithParam<CompareCase> {};

TEST_P(Compare, ReportsExactlyTheFindings) {
  const CompareCase &c = GetParam();
  iQVPlugIn *check = NewCheck();
  c.setup(check->Settings());
  // Quiet keeps a new object's options, where the ini switch is on. BeginFile gets no document
  // here for an ini file to decide about, so the switch is cleared for all cases.
  check->Settings().options &= ~DWORD(TAGOPT_USE_INI);
  auto *list = new qvtest::CRecordingList;
  ASSERT_EQ(check->BeginFile(list, nullptr), S_OK);
  CSegment segment(c.source, c.target, c.sourceMarks, c.targetMarks);
  EXPECT_EQ(check->ProcessSegment(&segment.data), S_OK);
  check->EndFile(nullptr);
  EXPECT_EQ(Findings(*list), c.findings);
  for (const auto &e : list->entries) {
    EXPECT_EQ(e.type, u"Tag");
    // The mask includes 0x80 while the expected value lacks it, so a finding with that bit set
    // fails. Bits outside the mask are not looked at.
    EXPECT_EQ(e.flags & 0x81F8, 0x8178u) << "type, message, value, code, reporter and id; no weight";
  }
  list->Release();
  check->Release();
}

INSTANTIATE_TEST_SUITE_P(Cases, Compare, ::testing::ValuesIn(kCases), qvtest::ByName);

TEST(Compare, ExcludedTagIsIgnoredOnBothSidesOnlyWhileTheOptionIsOn) {
  CHost *host = new CHost;
  iQVPlugIn *check = NewCheck();
  check->SetHost(static_cast<IClassFactory *>(host));
  // The table comes from the host's factory, so SetHost has to come first; without a factory the
  // answer is null.
  ITableEdit *table = check->ExclusionTable();
  ASSERT_TRUE(table);
  AllOn(check->Settings());
  check->Settings().options = 0;
  int row = 0;
  table->AddRow(&row);
  table->SetText(0, row, u"<br/>");
  // BeginRun, which indexes the table, is not called in this test, so the table is sorted here
  // before the lookups.
  table->SortByColumn(0);
  for (int exclude : {1, 0}) {
    check->Settings().exclude = exclude;
    auto *list = new qvtest::CRecordingList;
    ASSERT_EQ(check->BeginFile(list, nullptr), S_OK);
    CSegment segment(u"a<br/>b<BR/>", u"<b>a b<br/>");
    check->ProcessSegment(&segment.data);
    check->EndFile(nullptr);
    // With the option on, <br/> drops out of both texts. <BR/> stays because the comparison minds
    // case, and it then meets <b> as a name mismatch.
    EXPECT_EQ(Findings(*list), exclude ? "1.8.1.4|<BR/>|s:7-12|t:0-3"
                                       : "1.8.1.2|<br/>|s:1-6|t:6-11;1.8.1.1|<b>|t:0-3;1.8.1.2|<BR/>|s:7-12")
        << exclude;
    list->Release();
  }
  check->SetHost(nullptr);
  check->Release();
  host->Release();
}

// The table is made on first need: a run with the option on reads the list file although
// nothing asked for the table before the run.
TEST(Compare, RunWithTheOptionOnReadsTheListFileWithoutTheTableAskedForBefore) {
  CHost *host = new CHost;
  const std::filesystem::path folder = qvtest::HomeFolder("markup") / "lazy_table";
  std::filesystem::create_directories(folder);
  const std::string narrow = (folder / "tags.csv").string();
  const std::u16string path(narrow.begin(), narrow.end());
  // A separate object writes the list and is released, so the file is the only thing that carries
  // the entry to the second object.
  iQVPlugIn *writer = NewCheck();
  writer->SetHost(static_cast<IClassFactory *>(host));
  ITableEdit *written = writer->ExclusionTable();
  ASSERT_TRUE(written);
  written->SetText(0, 0, u"<br/>");
  ASSERT_TRUE(iQVPlugIn::SaveExclusionList(written, path.c_str()));
  writer->SetHost(nullptr);
  writer->Release();

  iQVPlugIn *check = NewCheck();
  check->SetHost(static_cast<IClassFactory *>(host));
  AllOn(check->Settings());
  check->Settings().options = 0;
  check->Settings().exclude = 1;
  // The path goes into a fixed array of the settings and must fit there with its terminator.
  std::copy(path.begin(), path.end(), check->Settings().excludeFile);
  check->Settings().excludeFile[path.size()] = 0;
  // BeginRun has to load the list by itself, as this object was never asked for its table.
  ASSERT_EQ(check->BeginRun(nullptr, nullptr), S_OK);
  auto *list = new qvtest::CRecordingList;
  ASSERT_EQ(check->BeginFile(list, nullptr), S_OK);
  CSegment segment(u"a<br/>b<BR/>", u"<b>a b<br/>");
  check->ProcessSegment(&segment.data);
  check->EndFile(nullptr);
  EXPECT_EQ(Findings(*list), "1.8.1.4|<BR/>|s:7-12|t:0-3");
  list->Release();
  check->SetHost(nullptr);
  check->Release();
  host->Release();
}
}  // namespace
