// The RTF reader: text, hidden text, escapes, fallbacks, code pages, byte accounting, and the
// conversion of character counts into byte offsets and lengths.
#include <gtest/gtest.h>

#include <string>
#include "scanner.h"
#include "support.h"

using namespace rtfkit;
using namespace rtftest;

namespace {

// Records the text and checks that every byte scanned is accounted for once.
class CRecord final : public vEmitText {
 public:
  // Holds the closing NUL as well, since the scanner emits it like any other character.
  std::u16string text;
  std::vector<DWORD> attributes;
  // The sum of the byte counts from EmitChar, EmitRun and Skip. A byte reported twice or not at
  // all makes it differ from the scanned range.
  UINT bytes = 0;
  int EmitChar(WCHAR unit, DWORD attribute, UINT n) override {
    text += unit;
    attributes.push_back(attribute);
    bytes += n;
    return 1;
  }
  // The run's byte count covers all its characters together, so each one is recorded with 0 bytes
  // and n is added once. Passing n on to EmitChar would count it once per character.
  int EmitRun(const WCHAR *units, DWORD attribute, UINT count, UINT n) override {
    for (UINT i = 0; i < count; ++i) EmitChar(units[i], attribute, 0);
    bytes += n;
    return 1;
  }
  int Skip(UINT n) override {
    bytes += n;
    return 1;
  }
  DWORD GetResult() override { return static_cast<DWORD>(text.size()); }
  // Lets the scan run to the end of its range; stopping early would leave bytes unaccounted for.
  bool Continue() override { return true; }
  void SetLanguage(DWORD) override {}
  void GroupOpen() override {}
  void GroupClose() override {}
  void ControlWord(const BYTE *, UINT, RTF_SCANSTATE &) override {}
};

struct ScanCase {
  const char *name;
  std::string rtf;
  UINT codePage;
  bool showHidden;
  const char *text;  // UTF-8, without the closing NUL
  UINT range = 0;    // bytes scanned; 0: all
};
void PrintTo(const ScanCase &c, std::ostream *os) { *os << c.name; }

class Scan : public testing::TestWithParam<ScanCase> {};

TEST_P(Scan, GivesTextAndAccountsForEveryByte) {
  const ScanCase &c = GetParam();
  CRTFScanner scanner;
  scanner.SetShowHidden(c.showHidden);
  CRecord record;
  // A case with a range scans fewer bytes than its text has, so the control sequence is cut while
  // its remaining bytes still lie in memory behind the range.
  UINT range = c.range ? c.range : Size(c.rtf);
  scanner.Scan(Bytes(c.rtf), range, record, c.codePage, 0);
  // back() on an empty string is undefined, so the test has to stop here if nothing was emitted.
  ASSERT_FALSE(record.text.empty());
  EXPECT_EQ(record.text.back(), 0);  // the closing NUL
  EXPECT_EQ(record.attributes.back(), 1u);
  EXPECT_EQ(Utf8(record.text.substr(0, record.text.size() - 1)), c.text);
  // Holds for hidden text, skipped fallbacks and cut sequences too: bytes that give no text must
  // still be reported through Skip.
  EXPECT_EQ(record.bytes, range);
}

INSTANTIATE_TEST_SUITE_P(
    Reader, Scan,
    testing::Values(
        ScanCase{"HiddenGroup", "{\\v hidden}word", 1252, false, "word"},
        ScanCase{"HiddenGroupShown", "{\\v hidden}word", 1252, true, "hiddenword"},
        ScanCase{"HiddenInFieldResult", "{\\field{\\*\\fldinst PAGE}{\\fldrslt {\\v 12}}}", 1252, false, "12"},
        ScanCase{"ParAndNoBreakSpaceInHiddenText", "{\\v a\\par b\\~c}", 1252, false, "\r\n\u00A0"},
        ScanCase{"UnicodeSkipsOneFallback", "\\u8364?x", 1252, false, "\u20ACx"},
        ScanCase{"UnicodeAfterUc2SkipsTwoEscapes", "{\\uc2\\u8364\\'e4\\'f6x}", 1252, false, "\u20ACx"},
        ScanCase{"UnicodeAfterUc0SkipsNothing", "{\\uc0\\u8364 a}", 1252, false, "\u20ACa"},
        ScanCase{"NegativeUnicodeWraps", "\\u-3913?", 1252, false, "\uF0B7"},
        ScanCase{"DelimiterOnlyAfterTheLastWord", "\\b\\i  word", 1252, false, " word"},
        ScanCase{"TabAfterParIsTheDelimiter", "\\par\tx", 1252, false, "\r\nx"},
        ScanCase{"HexEscapeIn1252", "\\'e4", 1252, false, "\u00E4"},
        ScanCase{"DoubleByteCharacterIn932", "\\'82\\'a0", 932, false, "\u3042"},
        ScanCase{"EscapedLiterals", "a\\\\b\\{c\\}", 1252, false, "a\\b{c}"},
        ScanCase{"TopLevelCloseResetsFlagsAndCodePage", "\\v x}\\'82\\'a0", 932, false, "\u201A\u00A0"},
        ScanCase{"ControlWordWithoutKeyword", "\\linex0 y", 1252, false, "y"},
        ScanCase{"IgnorableDestination", "{\\*\\generator Word;}z", 1252, false, "z"},
        // A control sequence cut by the end of the range reads nothing past it.
        ScanCase{"CutHexEscape", "x\\'e4", 1252, false, "x", 3},
        ScanCase{"CutControlSymbol", "a\\~", 1252, false, "a", 2}),
    [](const testing::TestParamInfo<ScanCase> &info) { return std::string(info.param.name); });

struct PosCase {
  const char *name;
  std::string rtf;
  CEmitGetPos::Mode mode;
  // An index of a character, counted from 0, for kPosition; a number of characters for kLength.
  UINT target;
  UINT expected;
};
void PrintTo(const PosCase &c, std::ostream *os) { *os << c.name; }

class Position : public testing::TestWithParam<PosCase> {};

TEST_P(Position, GivesByteOffsetOrLength) {
  const PosCase &c = GetParam();
  CRTFScanner scanner;
  // The mode only picks the function to call; both take the text, its size and the target in the
  // same order.
  UINT got = c.mode == CEmitGetPos::kPosition ? scanner.CharToByteOffset(Bytes(c.rtf), Size(c.rtf), c.target)
                                               : scanner.CharCountToByteLength(Bytes(c.rtf), Size(c.rtf), c.target);
  EXPECT_EQ(got, c.expected);
}

// In ab\b c the character with index 2 is c, at byte 5 behind the control word and its space. A
// position past the text gives the text's size. A length takes in the closing brace of a group
// opened within it, so {\i x} counts 6 bytes for one character, but it ends before control words
// that follow the last character. In ab}cd{e} four characters are asked for, and the brace at byte
// 2 ends the range after two.
INSTANTIATE_TEST_SUITE_P(
    Reader, Position,
    testing::Values(PosCase{"PositionAfterControlWord", "ab\\b c", CEmitGetPos::kPosition, 2, 5},
                    PosCase{"PositionPastTheText", "ab", CEmitGetPos::kPosition, 5, 2},
                    PosCase{"LengthStopsBeforeBrace", "x}", CEmitGetPos::kLength, 1, 1},
                    PosCase{"LengthTakesTheWholeGroup", "{\\i x}y", CEmitGetPos::kLength, 1, 6},
                    PosCase{"LengthLeavesLaterControlWordsOut", "\\'e4\\b y", CEmitGetPos::kLength, 1, 4},
                    // A brace that closes a group opened before the range ends the range.
                    PosCase{"LengthStopsAtCloseOfOuterGroup", "ab}cd{e}", CEmitGetPos::kLength, 4, 2},
                    PosCase{"LengthOfNothing", "abc", CEmitGetPos::kLength, 0, 0}),
    [](const testing::TestParamInfo<PosCase> &info) { return std::string(info.param.name); });

TEST(ExtractText, StyleFlagsMarkListedStylesOnly) {
  CRTFScanner scanner;
  // A map of one style, 20. Style 3 lies below it and is therefore known as unlisted, while 99
  // lies beyond it; the two are handled differently, as the checks on the attributes show.
  UINT styles[] = {20};
  scanner.SetStyleFlags(styles, 1, 0x20000);
  std::string rtf = "a{\\cs20 t}{\\cs3 u}{\\cs99 v}";
  std::vector<WCHAR> units(rtf.size() + 1);
  std::vector<DWORD> attributes(rtf.size() + 1);
  UINT n = scanner.ExtractText(Bytes(rtf), Size(rtf), units.data(), attributes.data(), Size(rtf) + 1, 1252, 0);
  // Four letters and the closing NUL, which the count includes.
  ASSERT_EQ(n, 5u);
  EXPECT_EQ(Utf8(std::u16string(units.data(), 4)), "atuv");
  EXPECT_EQ(attributes[0], 0u);
  EXPECT_EQ(attributes[1], 0x20000u);
  EXPECT_EQ(attributes[2], 0u);  // an unlisted style within the map clears the flag
  EXPECT_EQ(attributes[3], 0u);  // past the map: the previous attribute stays (0 here)
}

// The emitter never writes past its capacity, the closing NUL included.
TEST(ExtractText, KeepsToTheCapacity) {
  CRTFScanner scanner;
  std::string rtf = "abcdef";
  // Both arrays are larger than the capacity of 3 passed below, and filled with marks, so that a
  // write to entry 3 would show instead of landing outside the arrays.
  std::vector<WCHAR> units(8, u'#');
  std::vector<DWORD> attributes(8, 7);
  UINT n = scanner.ExtractText(Bytes(rtf), Size(rtf), units.data(), attributes.data(), 3, 1252, 0);
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(units[3], u'#');
  EXPECT_EQ(attributes[3], 7u);
}

}  // namespace
