// Segment chopping of memory segments: the byte form, the pieces of text and code the reader's
// emissions cut, hidden and field-result content, escapes and their source lengths, the code
// page of a \lang group, and the review writer's output with corrections inside and outside a
// text piece.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "chop.h"
#include "rtfout.h"

using namespace rtfkit;
using namespace rtfkit::segment;

namespace {

std::u16string W(const char *s) { return std::u16string(s, s + std::char_traits<char>::length(s)); }

// "T:<text>" for a text piece, "C<length>" for a code piece.
std::string Describe(const CChopRTF &chop, const std::string &bytes) {
  std::string out;
  for (size_t p = 0; p < chop.Pieces().size(); ++p) {
    const SASF &piece = chop.Pieces()[p];
    if (!out.empty()) out += ' ';
    if (piece.kind == kPieceText) {
      out += "T:";
      for (char16_t c : chop.Texts()[static_cast<size_t>(chop.TextIndex()[p])])
        out += c < 128 ? static_cast<char>(c) : '#';
    } else {
      out += "C" + std::to_string(piece.length);
    }
    (void)bytes;
  }
  return out;
}

struct ChopCase {
  const char *name;
  const char *segment;  // RTF-coded segment text (ASCII)
  const char *pieces;
};
void PrintTo(const ChopCase &c, std::ostream *os) { *os << c.name; }

class Chop : public testing::TestWithParam<ChopCase> {};

TEST_P(Chop, Pieces) {
  const ChopCase &c = GetParam();
  std::u16string text = W(c.segment);
  std::string bytes;
  CRTFTextReader reader;
  CChopRTF chop;
  ChopSegment(reader, chop, text.data(), text.size(), bytes);
  EXPECT_EQ(Describe(chop, bytes), c.pieces);
  // The pieces cover the bytes without gaps.
  uint32_t at = 0;
  for (const SASF &piece : chop.Pieces()) {
    EXPECT_EQ(piece.start, at);
    at += piece.length;
  }
  EXPECT_EQ(at, bytes.size());
}

const ChopCase kChopCases[] = {
    {"WordTagWord", "Hallo {\\cs6\\v\\f1 <b>}Welt", "T:Hallo  C15 T:Welt"},
    {"ParInsideText", "eins\\par zwei", "T:eins\r\nzwei"},
    {"PictHiddenUntilGroupEnds", "a{\\pict 0102ff}b", "T:a C14 T:b"},
    {"FieldResultShowsHiddenText", "{\\field{\\*\\fldinst X}{\\fldrslt {\\v sichtbar}}}",
     "C35 T:sichtbar C3"},
    {"FieldResultKeepsPictureHidden", "{\\fldrslt {\\pict 00}}x", "C21 T:x"},
    {"SymbolWithoutMeaningIsTwoBytesOfCode", "a\\:b", "T:a C2 T:b"},
    {"UnicodeEscapeWithFallbackIsOneCharacter", "a\\u8364?b", "T:a#b"},
    // The fallback is what \ucN says (1 by default, restored with the group), an escape or a
    // control word one of it; the delimiter belongs to the escape.
    {"UnicodeFallbackAsHexEscape", "a\\u252\\'fcb", "T:a#b"},
    {"UnicodeDelimiterBeforeTheFallback", "a\\u252 ?b", "T:a#b"},
    {"UnicodeUc2TakesTwo", "a\\uc2\\u26412\\'96\\'7bb", "T:a C4 T:#b"},
    {"UnicodeUc0TakesNone", "\\uc0\\u252 b", "C4 T:#b"},
    {"UnicodeGroupRestoresUc", "{\\uc2 a}\\u252?b", "C6 T:a C1 T:#b"},
    {"UnicodeFallbackEndsAtABrace", "{\\uc3\\u252?}b", "C5 T:# C1 T:b"},
    {"EscapedBraces", "\\{x\\}", "T:{x}"},
    {"HexAtTheEndReadsNothingPast", "ab\\'", "T:ab C2"},
    {"HexWithOneDigitAtTheEnd", "ab\\'4", "T:ab C2 T:4"},
    {"BackslashAtTheEnd", "ab\\", "T:ab C1"},
    {"LineEndsAreCode", "a\r\nb", "T:a C2 T:b"},
    {"CodeWordEatsOneSpace", "{\\b fett} x", "C4 T:fett C1 T: x"},
    {"EmptySegment", "", "C0"},
};
INSTANTIATE_TEST_SUITE_P(Segments, Chop, testing::ValuesIn(kChopCases),
                         [](const testing::TestParamInfo<ChopCase> &i) { return std::string(i.param.name); });

TEST(SegmentBytes, EscapesAboveAscii) {
  std::u16string text = u"a\u00e4\u20ac{";
  std::string bytes;
  EXPECT_EQ(MakeSegmentBytes(text.data(), text.size(), bytes), 13u);
  EXPECT_EQ(bytes, "a\\'e4\\u8364?{");
}

TEST(SegmentBytes, ReadBackGivesTheText) {
  std::u16string text = u"x\u00e9\u4e2dy";
  std::string bytes;
  MakeSegmentBytes(text.data(), text.size(), bytes);
  CRTFTextReader reader;
  CEmitText collect;
  EXPECT_EQ(reader.Read(reinterpret_cast<const BYTE *>(bytes.data()), bytes.size(), collect), 4u);
  EXPECT_EQ(collect.text, text);
}

TEST(TextReader, LangGroupUsesTheLocalesAnsiCodePage) {
  // Russian: code page 1251, where E0 is the Cyrillic a; outside the group the default.
  const std::string rtf = "{\\lang1049 \\'e0}\\'e0";
  CRTFTextReader reader;
  CEmitText collect;
  reader.Read(reinterpret_cast<const BYTE *>(rtf.data()), rtf.size(), collect);
  ASSERT_EQ(collect.text.size(), 2u);
  EXPECT_EQ(collect.text[0], u'\u0430');
  EXPECT_EQ(collect.text[1], u'\u00e0');
}

TEST(TextReader, WordFormattingComesBackAsPlainTextAndHiddenTextIsDropped) {
  const std::string rtf = "ein {\\b fettes} Wort{\\v versteckt}";
  CRTFTextReader reader;
  CEmitText collect;
  reader.Read(reinterpret_cast<const BYTE *>(rtf.data()), rtf.size(), collect);
  EXPECT_EQ(collect.text, u"ein fettes Wort");
}

// ---- with the review writer ----

REPLACEMENT Fix(int segment, int side, int start, int end, const char16_t *text) {
  REPLACEMENT r{};
  r.size = sizeof r;
  r.segment = segment;
  r.kind = side;
  r.key1 = start;
  r.key2 = end;
  r.text = text;
  return r;
}

std::string Written(const char *segment, bool showCode, std::vector<REPLACEMENT> records = {}) {
  CRTFOut out;
  CRTFTextReader reader;
  CChopRTF chop;
  std::string bytes;
  std::u16string text = W(segment);
  WriteTargetSegment(out, reader, chop, text.data(), text.size(), 3, bytes, showCode, records.data(), records.size());
  return out.Body();
}

TEST(ChopWriter, WordTagWordGivesOneTagField) {
  EXPECT_EQ(Written("Hallo {\\v <b>}Welt", false),
            "Hallo \\cf1{\\field{\\*\\fldinst QUOTE \\'d7 {\\v 0x00030001}}{\\fldrslt \\'d7}}\\cf0 Welt");
}

TEST(ChopWriter, ShownCodeHasItsBackslashesDoubled) {
  EXPECT_EQ(Written("a{\\v x}b", true),
            "a\\cf1{\\field{\\*\\fldinst QUOTE \\{\\\\\\\\v x\\} {\\v 0x00030001}}{\\fldrslt \\{\\\\v x\\}}}\\cf0 b");
}

TEST(ChopWriter, CorrectionInsideAPieceReplacesOnlyThatPart) {
  // Plain text "Hallo Welt": positions 7 to 9 lie in the second text piece.
  EXPECT_EQ(Written("Hallo {\\v <b>}Welt", false, {Fix(3, 2, 7, 9, u"AL")}),
            "Hallo \\cf1{\\field{\\*\\fldinst QUOTE \\'d7 {\\v 0x00030001}}{\\fldrslt \\'d7}}\\cf0 WALt");
}

TEST(ChopWriter, CorrectionOfAnotherSideOrSegmentLeavesTheText) {
  EXPECT_EQ(Written("abcdefg", false, {Fix(3, 1, 2, 5, u"XY"), Fix(4, 2, 0, 1, u"Z")}), "abcdefg");
  EXPECT_EQ(Written("abcdefg", false, {Fix(3, 2, 2, 5, u"XY")}), "abXYfg");
}

TEST(ChopWriter, EveryCorrectionOfTheSideIsApplied) {
  EXPECT_EQ(Written("abcdefg", false, {Fix(3, 2, 0, 1, u"A"), Fix(3, 2, 5, 7, u"FG")}), "AbcdeFG");
}

}  // namespace
