// Formatted text to RTF: byte fixtures of the writer, format runs, fonts that follow the
// default font, and the transform that shows special characters.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "windows/rtf.h"

namespace {

// "~" stands for CR LF in the fixtures.
std::string Lines(std::string text) {
  // The search starts from the front each time and ends because the replacement holds no "~". A
  // literal tilde therefore cannot appear in an expected text: "a~b" becomes a, CR, LF, b.
  for (size_t at; (at = text.find('~')) != std::string::npos;) text.replace(at, 1, "\r\n");
  return text;
}

// The record starts zeroed, so strike-out, underline and the underline kind are off unless a test
// sets them. The copy counts the terminating NUL and does not check the length, so a face passed
// here must fit lfFaceName with its NUL. The heads below expect \fswiss for the default
// pitchAndFamily.
RTFFONT Font(const char16_t *face, LONG height, BYTE pitchAndFamily = 0x22) {
  RTFFONT f{};
  std::memcpy(f.font.lfFaceName, face, (std::char_traits<char16_t>::length(face) + 1) * sizeof(WCHAR));
  f.font.lfHeight = height;
  f.font.lfWeight = FW_NORMAL;
  f.font.lfPitchAndFamily = pitchAndFamily;
  return f;
}

// Formatter with Arial 13 pixels as its default font and the text; emitted through a
// transform (specials shown or not) into RTF bytes.
struct Rtf {
  // A negative lfHeight is a character height in pixels, while RTF's \fs counts half-points. At 96
  // pixels per inch 13 pixels are 9.75 points or 19.5 half-points, which agrees with the \fs20 in
  // the expected bodies.
  explicit Rtf(const std::u16string &text) {
    formatter.SetDefaultFont(Font(u"Arial", -13));
    formatter.SetText(text.data(), static_cast<UINT>(text.size()));
  }
  // The formatter drives the transform, the transform passes its output to the emitter, and the
  // emitter appends to the byte array. Length() leaves out the closing NUL, so the array must hold
  // more than n items and item n must be 0. The result is built from pointer and length, so a
  // stray NUL inside the RTF would show up in the comparison and not cut it short.
  std::string Emit(bool specials) {
    tArr<char> bytes;
    CRTFEmitter emitter(&bytes);
    CRTFTransform transform(&emitter, specials);
    formatter.Emit(&transform);
    int n = emitter.Length();
    EXPECT_GT(static_cast<int>(bytes.Count()), n);
    EXPECT_EQ(bytes[static_cast<UINT>(n)], 0) << "the RTF is NUL-ended";
    return std::string(bytes.Items(), static_cast<size_t>(n));
  }
  CTextFormatter formatter;
};

// Fonts are numbered from \f1 although font records count from 0, while colours count from 0:
// black is \cf0 and white is \highlight1. The bodies below rely on these numbers.
const char kHead[] = "{\\rtf1\\ansi ~{\\fonttbl~{\\f1 \\fswiss\\fcharset0 Arial;}}~"
                     "{\\colortbl \\red0\\green0\\blue0;\\red255\\green255\\blue255;}~";
// Showing special characters adds a Symbol font and a grey behind the existing entries. With one
// font and two colours in use they become \f2 and \cf2, the pair that surrounds each shown
// character in the bodies.
const char kHeadSymbol[] = "{\\rtf1\\ansi ~{\\fonttbl~{\\f1 \\fswiss\\fcharset0 Arial;}{\\f2 \\fnil\\fcharset2 Symbol;}}~"
                           "{\\colortbl \\red0\\green0\\blue0;\\red255\\green255\\blue255;\\red128\\green128\\blue128;}~";

// The text is a u16string and not a pointer, so that a case can hold an embedded NUL. Head and
// body are joined before the tildes are replaced, so both may use them.
struct FixtureCase {
  const char *name;
  std::u16string text;
  bool specials;
  std::string head;
  std::string body;
};

// gtest accepts only letters, digits and underscores in a parameter name, and each name must be
// unique within the suite.
std::string CaseName(const ::testing::TestParamInfo<FixtureCase> &info) { return info.param.name; }

class RtfFixture : public ::testing::TestWithParam<FixtureCase> {};

// The whole output is compared, so a change in the header, the font table or the colour table
// fails these cases too, not just one in the text.
TEST_P(RtfFixture, WritesTheBytes) {
  const FixtureCase &c = GetParam();
  Rtf rtf(c.text);
  EXPECT_EQ(rtf.Emit(c.specials), Lines(c.head + c.body));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RtfFixture,
    ::testing::Values(
        FixtureCase{"EmptyText", u"", false, kHead, "\\f1\\fs20\\cf0\\highlight1}"},
        FixtureCase{"CarriageReturnDroppedLineFeedPar", u"a\r\nb", false, kHead, "\\f1\\fs20\\cf0\\highlight1 a\\par b}"},
        FixtureCase{"TabByte", u"a\tb", false, kHead, "\\f1\\fs20\\cf0\\highlight1 a\tb}"},
        FixtureCase{"TabArrowGlyph", u"a\tb", true, kHeadSymbol,
                    "\\f1\\fs20\\cf0\\highlight1 a\\cf2\\f2 \\'ae\\f1\\cf0 b}"},
        FixtureCase{"EscapedCharacters", u"\u00e9\u0100{}\\", false, kHead,
                    "\\f1\\fs20\\cf0\\highlight1 \\'e9\\u256?\\{\\}\\\\}"},
        FixtureCase{"SpaceAfterControlWordNotAfterTab", u"\n\tx", false, kHead,
                    "\\f1\\fs20\\cf0\\highlight1\\par\tx}"},
        FixtureCase{"TwoSpacesAsBullets", u"a  b", true, kHeadSymbol,
                    "\\f1\\fs20\\cf0\\highlight1 a\\cf2\\f2 \\'b7\\'b7\\f1\\cf0 b}"},
        FixtureCase{"ControlCharactersEscaped", std::u16string(u"a\0b\x01", 4), false, kHead,
                    "\\f1\\fs20\\cf0\\highlight1 a\\'00b\\'01}"},
        FixtureCase{"ControlCharacterAsDot", u"a\x01", true, kHeadSymbol,
                    "\\f1\\fs20\\cf0\\highlight1 a\\cf2\\f2 \\'d7\\f1\\cf0}"}),
    CaseName);

TEST(RtfFormatter, ColourWithoutRangeOnlyJoinsTheTable) {
  Rtf rtf(u"ab");
  // The range 1 to 1 is empty, so no run is made, but red is still registered as the third colour.
  // The emitted table lists it although no \cf2 follows.
  rtf.formatter.SetColor(RGB(255, 0, 0), 1, 1);
  EXPECT_EQ(rtf.formatter.RunCount(), 0u);
  EXPECT_EQ(rtf.formatter.GetColorCount(), 3u);
  EXPECT_EQ(rtf.Emit(false),
            Lines("{\\rtf1\\ansi ~{\\fonttbl~{\\f1 \\fswiss\\fcharset0 Arial;}}~"
                  "{\\colortbl \\red0\\green0\\blue0;\\red255\\green255\\blue255;\\red255\\green0\\blue0;}~"
                  "\\f1\\fs20\\cf0\\highlight1 ab}"));
}

TEST(RtfFormatter, AdjacentEqualRangesLeaveNoBoundary) {
  Rtf rtf(u"abcdefgh");
  rtf.formatter.SetColor(RGB(255, 0, 0), 0, 3);
  // The second range starts where the first ends. Without merging there would be runs at 0, 3 and
  // 6; the one at 3 repeats red and has to go, which leaves the start at 0 and the return to the
  // default at 6.
  rtf.formatter.SetColor(RGB(255, 0, 0), 3, 6);
  ASSERT_EQ(rtf.formatter.RunCount(), 2u);
  EXPECT_EQ(rtf.formatter.Run(0).position, 0u);
  EXPECT_EQ(rtf.formatter.Run(1).position, 6u);
  EXPECT_EQ(rtf.formatter.Run(1).color, 0u);
  std::string out = rtf.Emit(false);
  // Red is colour 2, after black and white. Between "c" and "d" there must be no control word, so
  // the six letters have to stand together.
  EXPECT_NE(out.find("\\cf2\\highlight1 abcdef\\cf0 gh}"), std::string::npos) << out;
}

TEST(RtfFormatter, UnderlinedVariantsFollowTheDefaultFont) {
  Rtf rtf(u"wavy");
  // Underlining adds a second font record that refers to record 0 as its base. The new default
  // font must then pass its face and height on to that record, while the underline, its kind and
  // its colour stay the variant's own.
  rtf.formatter.SetUnderline(1, RGB(255, 0, 0), 0, 2);
  ASSERT_EQ(rtf.formatter.GetFontCount(), 2u);
  rtf.formatter.SetDefaultFont(Font(u"Courier New", -16, 0x31));
  LOGFONTX variant = rtf.formatter.GetFontRecord(1);
  EXPECT_EQ(std::u16string(variant.font.lfFaceName), u"Courier New");
  EXPECT_EQ(variant.font.lfHeight, -16);
  EXPECT_EQ(variant.font.lfUnderline, 1);
  EXPECT_EQ(variant.underlineKind, 1u);
  EXPECT_EQ(variant.underlineColor, RGB(255, 0, 0));
  EXPECT_EQ(variant.base, 0u);
  EXPECT_EQ(rtf.formatter.GetFontRecord(0).font.lfUnderline, 0);
  EXPECT_EQ(rtf.formatter.GetFontRecord(7).font.lfHeight, 0) << "out of range: a zeroed record";
}

TEST(RtfWriter, FaceNamesCannotEndTheTable) {
  CTextFormatter formatter;
  // In a font table a semicolon ends an entry and a brace ends a group, so both must be escaped
  // inside a name. The semicolon becomes \'3b, the braces and the backslash get a backslash in
  // front, and U+4E00 is written as decimal 19968. The emitter is used here without a transform,
  // so the escaping has to be its own work.
  formatter.SetDefaultFont(Font(u"Evil}{\\par;\u00e9\u4e00", -13));
  tArr<char> bytes;
  CRTFEmitter emitter(&bytes);
  formatter.Emit(&emitter);
  std::string out(bytes.Items(), static_cast<size_t>(emitter.Length()));
  EXPECT_NE(out.find("{\\f1 \\fswiss\\fcharset0 Evil\\}\\{\\\\par\\'3b\\'e9\\u19968?;}}"), std::string::npos) << out;
}

// The error list's segment: a highlighted, a red and a wavy-underlined range, tabs, two
// spaces, "é" and braces, with the special characters shown.
TEST(RtfWriter, SegmentWithRangesAndSpecials) {
  // Counted from 0, "Check" is 0 to 4, the first tab 5, the two spaces 9 and 10, "café" 11 to 14
  // and the braces with the backslash 16 to 18. The ends passed below are exclusive: 5, 15 and 19.
  // Changing the text means recounting them.
  Rtf rtf(u"Check\tthe  caf\u00e9 {\\} now\tend");
  rtf.formatter.SetHighlight(RGB(255, 255, 0), 0, 5);
  rtf.formatter.SetColor(RGB(255, 0, 0), 11, 15);
  rtf.formatter.SetUnderline(1, RGB(0, 0, 255), 16, 19);
  EXPECT_EQ(rtf.Emit(true),
            Lines("{\\rtf1\\ansi ~{\\fonttbl~{\\f1 \\fswiss\\fcharset0 Arial;}{\\f2 \\fswiss\\fcharset0 Arial;}"
                  "{\\f3 \\fnil\\fcharset2 Symbol;}}~"
                  "{\\colortbl \\red0\\green0\\blue0;\\red255\\green255\\blue255;\\red255\\green255\\blue0;"
                  "\\red255\\green0\\blue0;\\red0\\green0\\blue255;\\red128\\green128\\blue128;}~"
                  "\\f1\\fs20\\cf0\\highlight2 Check\\highlight1\\cf5\\f3 \\'ae\\f1\\cf0 the\\cf5\\f3 \\'b7\\'b7\\f1\\cf0"
                  "\\cf3 caf\\'e9\\cf0\\cf5\\f3 \\'b7\\f1\\cf0\\ulwave\\ulc4 \\{\\\\\\}\\ulnone\\cf5\\f3 \\'b7\\f1\\cf0 now"
                  "\\cf5\\f3 \\'ae\\f1\\cf0 end}"));
}

}  // namespace

namespace {

// The field start is an index into runs, not a text position. The list in kept is what the first n
// entries must hold afterwards; entries behind them are not looked at.
struct RunsCase {
  const char *name;
  std::vector<FORMAT_INDEX> runs;
  UINT start;
  std::vector<FORMAT_INDEX> kept;
};

// Only position and font vary between the runs. The rest is the default format, colour 0 on
// highlight 1, so two runs with the same font have equal formats.
FORMAT_INDEX RunOf(DWORD position, DWORD font) { return FORMAT_INDEX{position, font, 0, 1, 0, 0}; }

class NormalizeRunsTable : public ::testing::TestWithParam<RunsCase> {};

TEST_P(NormalizeRunsTable, KeepsTheRuns) {
  // The case is copied because NormalizeRuns works in place on the array and the table is const.
  // The count is asserted before the loop so that kept is not read past its end.
  RunsCase c = GetParam();
  UINT n = NormalizeRuns(nullptr, c.start, c.runs.data(), UINT(c.runs.size()));
  ASSERT_EQ(n, c.kept.size());
  for (UINT i = 0; i < n; ++i) {
    EXPECT_EQ(c.runs[i].position, c.kept[i].position) << i;
    EXPECT_EQ(CompareRunFormat(&c.runs[i], &c.kept[i]), 0) << i;
  }
}

// Of two runs at the same position the later one wins, and a run that repeats the format before it
// is dropped. In the last case start is 1, so the equal runs at indexes 0 and 1 both stay, while
// the run at position 6 repeats font 2 of the run at 4 and goes.
const RunsCase kRuns[] = {
    {"same_format_dropped", {RunOf(0, 1), RunOf(5, 1), RunOf(9, 2)}, 0, {RunOf(0, 1), RunOf(9, 2)}},
    {"same_start_replaced", {RunOf(0, 1), RunOf(5, 2), RunOf(5, 3)}, 0, {RunOf(0, 1), RunOf(5, 3)}},
    {"all_fine", {RunOf(0, 1), RunOf(5, 2), RunOf(7, 1)}, 0, {RunOf(0, 1), RunOf(5, 2), RunOf(7, 1)}},
    {"before_start_untouched", {RunOf(0, 1), RunOf(0, 1), RunOf(4, 2), RunOf(6, 2)}, 1, {RunOf(0, 1), RunOf(0, 1), RunOf(4, 2)}},
};

INSTANTIATE_TEST_SUITE_P(Table, NormalizeRunsTable, ::testing::ValuesIn(kRuns),
                         [](const ::testing::TestParamInfo<RunsCase> &info) { return std::string(info.param.name); });

TEST(RunFormat, FirstDifferenceInOrder) {
  FORMAT_INDEX a{0, 1, 5, 0, 0, 0}, b{9, 1, 2, 7, 0, 0};
  // The fonts are equal, so the first difference is the colour, 5 - 2 = 3. The result is the
  // difference itself, not just its sign.
  EXPECT_EQ(CompareRunFormat(&a, &b), 3);  // colour decides before highlight
  b.color = 5;
  // With equal colours the highlight decides: 0 - 7 = -7.
  EXPECT_EQ(CompareRunFormat(&a, &b), -7);
  b.highlight = 0;
  EXPECT_EQ(CompareRunFormat(&a, &b), 0);  // the position is no format value
}

}  // namespace

namespace {

// ---- range changes of the formatter ----

struct RangeRun {
  DWORD position;
  bool coloured;  // the run's text colour is the one the case set
};

// The formatters below get this text with the length -1, so the literal's closing NUL has to mark
// its end.
const WCHAR kTen[] = u"0123456789";

TEST(TextFormatterRanges, ColourRunsAsTable) {
  const COLORREF red = RGB(255, 0, 0);
  struct Case {
    const char *name;
    std::vector<std::pair<DWORD, DWORD>> ranges;
    // A range runs from its first position up to but not including its second. Colouring 2 to 5
    // thus gives a red run at 2 and a run at 5 that returns to the default. Positions are not
    // clipped to the ten characters: 20 to 25 still makes two runs.
    std::vector<RangeRun> runs;
  } cases[] = {
      {"one_range", {{2, 5}}, {{2, true}, {5, false}}},
      {"touching_ranges_merge", {{2, 5}, {5, 8}}, {{2, true}, {8, false}}},
      {"overlapping_ranges_merge", {{2, 6}, {4, 8}}, {{2, true}, {8, false}}},
      {"inner_range_changes_nothing", {{2, 8}, {3, 5}}, {{2, true}, {8, false}}},
      {"empty_range", {{5, 5}}, {}},
      {"reversed_range", {{6, 2}}, {}},
      {"past_the_runs", {{2, 3}, {20, 25}}, {{2, true}, {3, false}, {20, true}, {25, false}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CTextFormatter formatter;
    formatter.SetText(kTen, -1);
    for (const auto &range : c.ranges) formatter.SetTextColor(red, range.first, range.second);
    // Asked for after the ranges, so that red keeps the index its runs already use; the comparison
    // below depends on AddColor finding the existing entry.
    const UINT redIndex = formatter.AddColor(red);
    ASSERT_EQ(formatter.RunCount(), c.runs.size());
    for (UINT i = 0; i < formatter.RunCount(); ++i) {
      EXPECT_EQ(formatter.Run(i).position, c.runs[i].position) << i;
      EXPECT_EQ(formatter.Run(i).color == redIndex, c.runs[i].coloured) << i;
    }
  }
}

TEST(TextFormatterRanges, AlignmentsAndFontChanges) {
  CTextFormatter formatter;
  formatter.SetText(kTen, -1);
  formatter.SetVertAlign(5, 2, 4);
  EXPECT_EQ(formatter.RunCount(), 0u);  // refused
  formatter.SetVertAlign(1, 2, 4);
  ASSERT_EQ(formatter.RunCount(), 2u);
  EXPECT_EQ(formatter.Run(0).script, 1u);
  // An accepted value would need new boundaries at 0 and 10, so the unchanged count of 2 shows
  // that alignment 4 is refused.
  formatter.SetAlign(4, 0, 10);
  EXPECT_EQ(formatter.RunCount(), 2u);
  formatter.SetAlign(3, 0, 10);
  EXPECT_EQ(formatter.Run(0).align, 3u);  // justified
  // Strike-out is no part of a font's identity: the run keeps its font.
  const DWORD before = formatter.Run(0).font;
  formatter.SetStrikeOut(1, 0, 10);
  EXPECT_EQ(formatter.Run(0).font, before);
  // Bold, then the default font: the bold range keeps its weight and takes the new face,
  // unless its face was changed on its own.
  CTextFormatter fonts;
  fonts.SetText(kTen, -1);
  LOGFONTW arial{};
  arial.lfHeight = -13;
  arial.lfWeight = 400;
  // The sizes are in bytes and include the NUL: "Arial" has 6 characters of 2 bytes, "DejaVu Sans"
  // further down has 12.
  std::memcpy(arial.lfFaceName, u"Arial", 12);
  fonts.SetDefaultFont(arial);
  fonts.SetWeight(700, 0, 4);
  fonts.SetFaceName(u"Courier New", 6, 8);
  fonts.SetWeight(700, 6, 8);
  LOGFONTW dejavu = arial;
  std::memcpy(dejavu.lfFaceName, u"DejaVu Sans", 24);
  fonts.SetDefaultFont(dejavu);
  RTFFONT bold{}, own{};
  ASSERT_EQ(fonts.Run(0).position, 0u);
  ASSERT_TRUE(fonts.GetFont(fonts.Run(0).font, &bold));
  EXPECT_EQ(bold.font.lfWeight, 700);
  EXPECT_EQ(std::u16string(bold.font.lfFaceName), u"DejaVu Sans");
  // The run is found by its position because its index depends on how many boundaries the earlier
  // changes left.
  UINT at = 0;
  while (at < fonts.RunCount() && fonts.Run(at).position != 6) ++at;
  ASSERT_LT(at, fonts.RunCount());
  ASSERT_TRUE(fonts.GetFont(fonts.Run(at).font, &own));
  EXPECT_EQ(std::u16string(own.font.lfFaceName), u"Courier New");
  EXPECT_EQ(own.font.lfWeight, 700);
  // A face name is kept to 31 characters.
  fonts.SetFaceName(u"A face name far longer than thirty-one characters", 1, 2);
  RTFFONT longName{};
  at = 0;
  while (at < fonts.RunCount() && fonts.Run(at).position != 1) ++at;
  ASSERT_TRUE(fonts.GetFont(fonts.Run(at).font, &longName));
  // lfFaceName holds 32 characters, one of which is the NUL.
  EXPECT_EQ(std::u16string(longName.font.lfFaceName).size(), 31u);
}

// Random range changes keep the runs' invariants: positions strictly increase and no run
// repeats the values of the run before it.
TEST(TextFormatterRanges, RandomChangesKeepTheInvariants) {
  // A fixed seed gives the same sequence in every execution, so the round and step in a failure
  // message are enough to find the change that caused it.
  unsigned seed = 12345;
  auto next = [&](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short periods, so the number is taken from the
    // upper half.
    return (seed >> 16) % n;
  };
  for (int round = 0; round < 200; ++round) {
    CTextFormatter formatter;
    formatter.SetText(u"abcdefghijklmnopqrstuvwxyz", -1);
    for (int step = 0; step < 24; ++step) {
      // Both ends lie between 0 and 29 and are drawn independently, so empty and reversed ranges
      // and ranges past the 26 letters all come up.
      const DWORD from = next(30), to = next(30);
      switch (next(7)) {
        case 0: formatter.SetTextColor(RGB(next(3) * 100, 0, 0), from, to); break;
        case 1: formatter.SetHighlight(RGB(0, next(3) * 100, 0), from, to); break;
        case 2: formatter.SetWeight(next(2) ? 700 : 400, from, to); break;
        case 3: formatter.SetItalic(next(2), from, to); break;
        // The values 0 to 4 include 4, which the formatter refuses; a refused change must leave
        // the runs in order too.
        case 4: formatter.SetAlign(next(5), from, to); break;
        case 5: formatter.SetVertAlign(next(4), from, to); break;
        default: formatter.SetHeight(-LONG(10 + next(3)), from, to); break;
      }
      for (UINT i = 0; i < formatter.RunCount(); ++i) {
        const FORMAT_INDEX &run = formatter.Run(i);
        const FORMAT_INDEX &before = i ? formatter.Run(i - 1) : formatter.DefaultRun();
        // The first run has no run before it. The default run above only gives the reference
        // something to bind to and is not compared.
        if (i == 0) continue;
        ASSERT_LT(before.position, run.position) << round << "/" << step;
        ASSERT_NE(CompareRunFormat(&before, &run), 0) << round << "/" << step;
      }
    }
  }
}

}  // namespace
