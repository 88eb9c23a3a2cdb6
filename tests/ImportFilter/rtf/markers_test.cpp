// Trados segment markers: segments and match values, split and stray brackets, markers out
// of place, marker-style text inside a side, the segment filter, code pages and UT styles;
// the formatting tables of a side.
#include <gtest/gtest.h>

#include <interfaces/errorlist.h>
#include "docs.h"

using namespace rtftest;
using rtfreader::CTradosReader;

namespace {

struct MarkerCase {
  const char *name;
  std::string body;
  int threshold;
  // Expected segments as "source|target|match", or empty with a tag error.
  std::vector<std::string> segments;
  int errorSegment;  // segments completed before the error; -1: no error
};
// GoogleTest prints a parameter through this function, so a failure shows the case name instead of
// the raw bytes of the struct.
void PrintTo(const MarkerCase &c, std::ostream *os) { *os << c.name; }

// An empty segment list alone does not mean an error. It is errorSegment that decides which set of
// expectations applies.
class Markers : public testing::TestWithParam<MarkerCase> {};

TEST_P(Markers, GiveSegmentsOrOneTagError) {
  const MarkerCase &c = GetParam();
  CTradosReader reader;
  CFindingLog log;
  // The log and the threshold have to be set before Parse, since segments are filtered and tag
  // errors reported while the document is read.
  reader.SetFindings(&log);
  reader.SetThreshold(c.threshold);
  // Parsing returns S_OK for the tag error cases too. Such an error shows only in the log, in
  // TagError and in the missing segments.
  ASSERT_EQ(Parse(reader, Doc(c.body)), S_OK);
  std::vector<std::string> got;
  for (UINT i = 0; i < reader.SegmentCount(); ++i) {
    SIDES s = Sides(reader, i);
    EXPECT_EQ(s.hr, S_OK);
    got.push_back(Utf8(s.source) + "|" + Utf8(s.target) + "|" +
                  std::to_string(reader.Segments()[i].matchValue & 0xFFFF));
  }
  EXPECT_EQ(got, c.segments);
  if (c.errorSegment < 0) {
    EXPECT_TRUE(log.findings.empty());
    EXPECT_FALSE(reader.TagError().pending);
  } else {
    ASSERT_EQ(log.findings.size(), 1u);
    // The id is turned into a string first, so that the characters are compared and not the
    // pointers.
    EXPECT_TRUE(std::u16string(log.findings[0].errorId) == u"2.2.2.2");
    EXPECT_EQ(log.findings[0].segment, c.errorSegment);
    EXPECT_EQ(log.findings[0].weight, 100);
    EXPECT_EQ(log.findings[0].typeText, rtfreader::kTextImportError);
    EXPECT_EQ(log.findings[0].messageText, rtfreader::kTextTagError);
    EXPECT_TRUE(reader.TagError().pending);
    // A tag error also discards the segments completed before it. In StrayBracketInTheLastRun the
    // segment A|B was complete, hence errorSegment 1, and still none is left.
    EXPECT_EQ(reader.SegmentCount(), 0u);
  }
}

// A bracket left open in one marker run waits for later runs: "{0" and ">" join into an opening
// marker, and "x<y" is absorbed by the following "<}7{>", while a lone "<" with nothing after it
// is an error. A nested "{0>" up to its "<}" drops out with its text, so A, B, C leaves "AC".
// Threshold 95 drops matches of 95 and above (95, 100, 101), keeps 50 and 94, and closes the gaps
// in numbering. In the last case \f1 has charset 128, Shift-JIS, where bytes 82 A0 are U+3042.
INSTANTIATE_TEST_SUITE_P(
    Reader, Markers,
    testing::Values(
        MarkerCase{"MatchValueOfTheMiddleMarker", Segment("Text", "Texte", 100), 1000, {"Text|Texte|100"}, -1},
        MarkerCase{"OpeningMarkerSplitOverTwoRuns",
                   Mark("{0") + Mark(">") + "Src" + Mark("<}0{>") + "Tgt" + Mark("<0}"), 1000, {"Src|Tgt|0"}, -1},
        MarkerCase{"StrayBracketJoinedToALaterMarker",
                   Mark("{0>") + "A" + Mark("x<y") + Mark("<}7{>") + "T" + Mark("<0}"), 1000, {"A|T|7"}, -1},
        MarkerCase{"StrayBracketInTheLastRun", Segment("A", "B") + "C" + Mark("<"), 1000, {}, 1},
        MarkerCase{"MiddleMarkerOutsideASide", Segment("A", "B") + Mark("<}0{>") + Segment("C", "D"), 1000, {}, 1},
        MarkerCase{"MarkerStyleTextInASource",
                   Mark("{0>") + "A" + Mark("ref") + "B" + Mark("<}0{>") + "T" + Mark("<0}"), 1000, {"AB|T|0"}, -1},
        MarkerCase{"NestedMarkerRun",
                   Mark("{0>") + "A" + Mark("{0>") + "B" + Mark("<}") + "C" + Mark("<}0{>") + "T" + Mark("<0}"), 1000,
                   {"AC|T|0"}, -1},
        MarkerCase{"UnclosedSegmentIsLeftOut", Segment("A", "B") + Mark("{0>") + "C", 1000, {"A|B|0"}, -1},
        MarkerCase{"ThresholdDropsAndRenumbers",
                   Segment("a", "1", 95) + Segment("b", "2", 50) + Segment("c", "3", 100) + Segment("d", "4", 94) +
                       Segment("e", "5", 101),
                   95, {"b|2|50", "d|4|94"}, -1},
        MarkerCase{"CodePageOfTheFontAtTheSourceStart", "{\\f1 " + Segment("\\'82\\'a0", "x") + "}", 1000,
                   {"\u3042|x|0"}, -1}),
    [](const testing::TestParamInfo<MarkerCase> &info) { return std::string(info.param.name); });

TEST(Markers, DocumentWithoutTheMarkerStyleFails) {
  CTradosReader reader;
  // This document is well-formed RTF and fails only because its style sheet defines no tw4winMark.
  EXPECT_EQ(Parse(reader, "{\\rtf1{\\stylesheet{\\ql Normal;}}\\pard x\\par}"), E_FAIL);
  EXPECT_EQ(Parse(reader, "not rtf"), E_FAIL);
  iMallocHeap heap;
  WCHAR *s = nullptr, *t = nullptr;
  // The failed loads leave no segment 0, so GetSegment fails as well. The null arguments are the
  // attribute arrays, which are not asked for here.
  EXPECT_EQ(reader.GetSegment(0, &heap, &s, nullptr, &t, nullptr), E_FAIL);
}

// A second document that fails to load leaves no segments of the first behind.
TEST(Markers, FailedLoadForgetsTheEarlierSegments) {
  CTradosReader reader;
  ASSERT_EQ(Parse(reader, Doc(Segment("A", "B"))), S_OK);
  // The count of 1 has to be established first; otherwise the 0 after the failed load would prove
  // nothing.
  ASSERT_EQ(reader.SegmentCount(), 1u);
  EXPECT_EQ(Parse(reader, "{\\rtf1 x}"), E_FAIL);
  EXPECT_EQ(reader.SegmentCount(), 0u);
  EXPECT_EQ(Sides(reader, 0).hr, E_FAIL);
}

TEST(Markers, UtStyleTextCarriesTheTagBit) {
  CTradosReader reader;
  // Both \cs20 and \cs21 are character styles, but only \cs20 is named tw4winInternal. In "A<b>CD"
  // the bit therefore covers characters 1 to 3, the "<b>", and not the D in the Emphasis style.
  ASSERT_EQ(Parse(reader, Doc(Segment("A{\\cs20 <b>}C{\\cs21 D}", "x"))), S_OK);
  SIDES s = Sides(reader, 0);
  ASSERT_EQ(Utf8(s.source), "A<b>CD");
  std::string bits;
  for (DWORD a : s.sourceAttributes) bits += (a & 0x20000) ? 't' : '.';
  EXPECT_EQ(bits, ".ttt..");
}

TEST(Markers, FindingRecordOfTheTagError) {
  // The last three numbers are segment 3, weight 250 and byte offset 77. The weight lies above 100
  // on purpose, to show the clamping.
  rtfreader::TRADOS_FINDING f{rtfreader::kTextImportError, rtfreader::kTextTagError, u"2.2.2.2", u"<", 3, 250, 77};
  ERROR_INFO info;
  rtfreader::FillFindingInfo(info, u"Import error", u"TRADOS tag error", f, u"a.rtf");
  EXPECT_EQ(info.size, 192u);
  EXPECT_EQ(info.flags, 0x1u | 0x8 | 0x10 | 0x20 | 0x40 | 0x80 | 0x400 | 0x8000);
  EXPECT_EQ(info.segment, 3);
  EXPECT_EQ(info.param, 100);  // the weight, clamped, at offset 56
  EXPECT_EQ(info.weight, 77);  // the byte offset, at offset 60
  // Segment, value, message text and file name are now all absent, and the four flags 0x1, 0x10,
  // 0x20 and 0x400 go with them. The other four stay set.
  f.segment = -1;
  f.value = u"";
  rtfreader::FillFindingInfo(info, u"Import error", u"", f, nullptr);
  EXPECT_EQ(info.flags, 0x8u | 0x40 | 0x80 | 0x8000);
}

// ---- formatting tables ----

struct TABLES {
  rtfreader::FORMATRUNS *source = nullptr, *target = nullptr;
  iMallocHeap heap;
  // The destructor body runs before the members are destroyed, so heap is still alive when the two
  // tables are given back to it.
  ~TABLES() {
    heap.Free(source);
    heap.Free(target);
  }
};

TEST(FormatRuns, BoldHelloWorld) {
  CTradosReader reader;
  // The space after \b ends the control word, so the text is "Hello world" with 11 characters: 0
  // to 4 are bold, and the space at 5 already lies outside the group.
  ASSERT_EQ(Parse(reader, Doc(Segment("{\\b Hello} world", "x"))), S_OK);
  TABLES t;
  ASSERT_EQ(reader.GetFormatRuns(0, &t.heap, &t.source, &t.target), S_OK);
  ASSERT_EQ(t.source->count, 11u);
  for (UINT i = 0; i < 11; ++i) {
    EXPECT_EQ(t.source->flags[i] & 1, i < 5 ? 1 : 0) << i;
    EXPECT_EQ(t.source->marks[i], 3u) << i;
  }
  EXPECT_EQ(t.target->count, 1u);

  const WCHAR ignore[] = {u' ', u'\u00A0'};
  // The ignored characters are applied when the tables are built, so a second GetFormatRuns sees
  // them without parsing again.
  reader.SetIgnoreCharacters(ignore, 2);
  // A second TABLES is needed because reusing t would overwrite the pointers of the first tables
  // before they are freed.
  TABLES u;
  ASSERT_EQ(reader.GetFormatRuns(0, &u.heap, &u.source, &u.target), S_OK);
  // The ignored space loses bit 1 but keeps bit 2: it is left out of the comparison and still
  // counts as a position, so the offsets of later characters do not shift.
  EXPECT_EQ(u.source->marks[5], 2u);
  EXPECT_EQ(u.source->marks[4], 3u);
}

TEST(FormatRuns, MarkerStyleRunInsideASideHasMarkZero) {
  CTradosReader reader;
  ASSERT_EQ(Parse(reader, Doc(Mark("{0>") + "ab" + Mark("R") + "cd" + Mark("<}0{>") + "x" + Mark("<0}"))), S_OK);
  TABLES t;
  ASSERT_EQ(reader.GetFormatRuns(0, &t.heap, &t.source, &t.target), S_OK);
  std::string marks;
  for (UINT i = 0; i < t.source->count; ++i) marks += static_cast<char>('0' + t.source->marks[i]);
  // The marker-style R keeps its place in the table as index 2 with mark 0, although it is not
  // part of the side's text "abcd". Table indexes and text positions differ from there on.
  EXPECT_EQ(marks, "33033");
}

TEST(FormatRuns, BadArgumentsAndNames) {
  CTradosReader reader;
  ASSERT_EQ(Parse(reader, Doc(Segment("a", "b"))), S_OK);
  TABLES t;
  // Index 1 is the first one past the only segment.
  EXPECT_EQ(reader.GetFormatRuns(1, &t.heap, &t.source, &t.target), E_INVALIDARG);
  EXPECT_EQ(reader.GetFormatRuns(0, nullptr, &t.source, &t.target), E_INVALIDARG);
  WCHAR name[64];
  // The buffer must hold at least 32 characters however short the name is: 31 fails for "Arial",
  // and 32 succeeds below.
  EXPECT_EQ(reader.GetFontName(2, name, 31), E_FAIL);
  EXPECT_EQ(reader.GetFontName(2, nullptr, 64), E_POINTER);
  ASSERT_EQ(reader.GetFontName(2, name, 32), S_OK);
  EXPECT_EQ(Utf8(name), "Arial");
  ASSERT_EQ(reader.GetStyleName(20, name, 64), S_OK);
  EXPECT_EQ(Utf8(name), "tw4winInternal");
  // A font number that the font table does not define is no error; it gives an empty name.
  ASSERT_EQ(reader.GetFontName(9, name, 64), S_OK);
  EXPECT_EQ(Utf8(name), "");
  EXPECT_EQ(reader.CompareFonts(0, 0), 0);
  // Doc defines fonts 0 to 2 only, so neither number is known here, and the result is the
  // difference 3 - 5.
  EXPECT_EQ(reader.CompareFonts(3, 5), -2);
}

}  // namespace
