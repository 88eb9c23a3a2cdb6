// The RTF segment converter: control words, escapes, groups, hidden text and the UT style
// words with their format bits.
#include <gtest/gtest.h>

#include <vector>
#include "rtfparser.h"
#include "support.h"

using namespace tmxtest;

namespace {

// These tests check that the RTF converter rewrites a buffer in place, turning coded text into
// plain characters while a parallel array of format words moves along with them. The table-driven
// test builds a fresh parser for each row, registers cs6 where the row asks for it, and compares
// the text, the terminators and, where given, the tag bits. Two further tests cover tag bits
// already in the input and how control words are registered.
struct ConvertCase {
  const char *name;
  const char *input;     // UTF-8
  const char *output;    // UTF-8
  const char *tagMask;   // per output character: 't' with 0x20000, '.' without; null: not checked
  bool withCs6;          // cs6 is a UT style word
};
// googletest finds this function by the argument's type and prints the case's name instead of the
// struct's raw bytes.
void PrintTo(const ConvertCase &c, std::ostream *os) { *os << c.name; }

class Convert : public testing::TestWithParam<ConvertCase> {};

TEST_P(Convert, GivesTextAndFormatWords) {
  rtfkit::CRTFParser parser;
  if (GetParam().withCs6) parser.AddControlWord("cs6", 0x20000);
  std::u16string text = Wide(GetParam().input);
  std::vector<DWORD> formats(text.size() + 4, 0);
  // One extra element makes room for the terminator when nothing is removed. The length passed to
  // Convert leaves it out.
  text.resize(text.size() + 1);
  uint32_t n = parser.Convert(text.data(), static_cast<uint32_t>(text.size() - 1), formats.data());
  EXPECT_EQ(Narrow(std::u16string(text.data(), n)), GetParam().output);
  // Both arrays must end in zero at the returned length, not at the old one.
  EXPECT_EQ(text[n], 0);
  EXPECT_EQ(formats[n], 0u);
  if (GetParam().tagMask) {
    std::string mask;
    // The & binds tighter than the ?:, so the bit is tested first and then turned into a letter.
    for (uint32_t i = 0; i < n; ++i) mask += formats[i] & 0x20000 ? 't' : '.';
    EXPECT_EQ(mask, GetParam().tagMask);
  }
}

const ConvertCase kCases[] = {
    {"HexEscapeBetweenLetters", "K\\'e4se", "K\xC3\xA4se", nullptr, false},
    {"DoubledBackslash", "a\\\\b", "a\\b", nullptr, false},
    {"EscapedBraces", "\\{x\\}", "{x}", nullptr, false},
    {"BracesAroundNumberGo", "{0}", "0", nullptr, false},
    {"ParBetweenWords", "one\\par two", "one\r\ntwo", nullptr, false},
    {"PardAndSectdBreakLines", "a\\pard b\\sectd c", "a\r\nb\r\nc", nullptr, false},
    // A Unicode escape gives its character; its fallback (\ucN characters, 1 by default) goes.
    {"UnicodeEscapeGivesItsCharacter", "x\\u8364?y", "x\xE2\x82\xACy", nullptr, false},
    {"UnicodeEscapesOfAWord", "Gr\\u252?\\u223?e", "Gr\xC3\xBC\xC3\x9F" "e", nullptr, false},
    {"UnicodeDelimiterIsNoFallback", "\\u252 ?x", "\xC3\xBCx", nullptr, false},
    {"UnicodeFallbackAsHexEscape", "\\u252\\'fcx", "\xC3\xBCx", nullptr, false},
    {"UnicodeNegativeNumber", "\\u-3913?", "\xEF\x82\xB7", nullptr, false},
    {"UnicodeUc2SkipsTwo", "\\uc2\\u26412\\'96\\'7bx", "\xE6\x9C\xACx", nullptr, false},
    {"UnicodeUc0SkipsNothing", "\\uc0\\u252 x", "\xC3\xBCx", nullptr, false},
    {"UnicodeGroupRestoresUc", "\\uc2 {\\uc1\\u252?}\\u223??x", "\xC3\xBC\xC3\x9Fx", nullptr, false},
    {"UnicodeFallbackEndsAtABrace", "\\uc3\\u252?{b}", "\xC3\xBC" "b", nullptr, false},
    {"UnicodeFallbackControlWordCountsOne", "\\u8220\\ldblquote x", "\xE2\x80\x9Cx", nullptr, false},
    {"UnicodeWordOnlyWithANumber", "\\ul a\\ulnone b", "ab", nullptr, false},
    {"HiddenGroup", "a{\\v hidden}b", "ab", nullptr, false},
    {"Cs6GroupIsTagText", "{\\cs6\\f1 <b>}text", "<b>text", "ttt....", true},
    {"Cs6UnknownIsPlain", "{\\cs6\\f1 <b>}text", "<b>text", ".......", false},
    {"DestinationGroupSkipped", "a\\f1{\\*\\bkmkstart x}b", "ab", nullptr, false},
    {"SymbolsHyphenAndSpaces", "a\\-b\\_c\\~d", "a\xC2\xAD" "b\xE2\x80\x91" "c\xC2\xA0" "d", nullptr, false},
    {"QuotesAndDashes", "\\ldblquote x\\rdblquote\\emdash", "\xE2\x80\x9Cx\xE2\x80\x9D\xE2\x80\x94", nullptr, false},
    {"SurplusCloseBraceResets", "{\\v a}}b", "b", nullptr, false},
    {"HexEscapeAtTheEndReadsNothingPast", "ab\\'e", "ab", nullptr, false},
    {"HexEscapeCutAfterQuote", "ab\\'", "ab", nullptr, false},
    {"BackslashAtTheEnd", "ab\\", "ab", nullptr, false},
};
// The name becomes part of the test's name, so it must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Segments, Convert, testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The "b" stands at index 2 of the input and index 1 of the output, and its bit moves with it. The
// "c" moves from 4 to 2 with its zero, although index 2 held a set bit before.
TEST(Convert, TagBitsOfTheInputTravelWithKeptCharacters) {
  rtfkit::CRTFParser parser;
  std::u16string text = u"a{b}c";
  std::vector<DWORD> formats = {0, 0x20000, 0x20000, 0x20000, 0, 0, 0, 0, 0};
  text.resize(text.size() + 1);
  uint32_t n = parser.Convert(text.data(), 5, formats.data());
  EXPECT_EQ(Narrow(std::u16string(text.data(), n)), "abc");
  EXPECT_EQ(formats[0], 0u);
  EXPECT_EQ(formats[1], 0x20000u);
  EXPECT_EQ(formats[2], 0u);
}

TEST(ControlWords, AnEntryThatIsAPrefixTakesTheNewBits) {
  rtfkit::CRTFParser parser;
  parser.AddControlWord("cs6", 1);
  // "cs6" is a prefix of "cs61", so no second entry is made and the count stays at 1. "cs7"
  // matches no entry and is added.
  parser.AddControlWord("cs61", 2);
  EXPECT_EQ(parser.ControlWordCount(), 1u);
  parser.AddControlWord("cs7", 2);
  EXPECT_EQ(parser.ControlWordCount(), 2u);
  parser.ClearControlWords();
  EXPECT_EQ(parser.ControlWordCount(), 0u);
}

}  // namespace
