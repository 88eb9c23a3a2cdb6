// The splitting of a text into pairs and the escape notation of the separator settings.
#include <gtest/gtest.h>

#include "textsplit.h"
#include "support.h"

using namespace plaintext;
using texttest::Narrow;

namespace {

// One call of SplitTextPairs with the pairs expected from it, in the notation that Split produces.
// Because pairs is the last member, a case has to spell out the settings before it even where they
// equal the defaults.
struct SplitCase {
  const char *name;
  std::u16string text;
  std::u16string field = u"\t", record = u"\r\n", sourceRight = u"", targetRight = u"";
  bool multiple = false;
  const char *pairs;  // "source|target" joined by ";"
};
// googletest calls this to show a parameter; the name is enough to find the case.
void PrintTo(const SplitCase &c, std::ostream *os) { *os << c.name; }

// SplitTextPairs returns positions and lengths in the text, which are cut out here for comparison.
// No pairs give "", while a single pair of two empty texts would give "|".
std::string Split(const SplitCase &c) {
  SPLIT_SETTINGS s;
  s.field = c.field;
  s.record = c.record;
  s.sourceRight = c.sourceRight;
  s.targetRight = c.targetRight;
  s.multiple = c.multiple;
  std::string out;
  for (const SPLIT_PAIR &p : SplitTextPairs(c.text.data(), static_cast<uint32_t>(c.text.size()), s)) {
    if (!out.empty()) out += ';';
    out += Narrow(c.text.substr(p.sourceStart, p.sourceLength)) + "|" +
           Narrow(c.text.substr(p.targetStart, p.targetLength));
  }
  return out;
}

class Splitting : public testing::TestWithParam<SplitCase> {};

TEST_P(Splitting, GivesThePairs) { EXPECT_EQ(Split(GetParam()), GetParam().pairs); }

// A source runs on to the next field separator, even across a line end, so "x\r\nc\td" has the
// source "x\r\nc". With multiple set, a middle separator splits the record: the second of two in
// "a\tb\tc", and the second of three in "a\tb\tc\td". Matches may overlap: "a--b---c" has them at
// 1, 4 and 5, and the one at 4 leaves "-c" as the target. With CR as field separator, the CR LF in
// "a\rb\r\nc" no longer ends the record.
INSTANTIATE_TEST_SUITE_P(
    Cases, Splitting,
    testing::Values(
        SplitCase{"TwoRecords", u"a\tb\r\nc\td\r\n", u"\t", u"\r\n", u"", u"", false, "a|b;c|d"},
        SplitCase{"LastRecordWithoutSeparator", u"a\tb", u"\t", u"\r\n", u"", u"", false, "a|b"},
        SplitCase{"LastRecordWithoutTab", u"a\tb\r\nx", u"\t", u"\r\n", u"", u"", false, "a|b;x|"},
        SplitCase{"LineWithoutTabJoinsTheNext", u"x\r\nc\td\r\n", u"\t", u"\r\n", u"", u"", false, "x\r\nc|d"},
        SplitCase{"LeadingTabGivesAnEmptySource", u"\tb\r\n", u"\t", u"\r\n", u"", u"", false, "|b"},
        SplitCase{"TrailingZerosAreIgnored", std::u16string(u"a\tb\r\n\0\0", 7), u"\t", u"\r\n", u"", u"", false,
                  "a|b"},
        SplitCase{"SecondTabStaysInTheTarget", u"a\tb\tc\r\n", u"\t", u"\r\n", u"", u"", false, "a|b\tc"},
        SplitCase{"MultipleSeparatorsSplitInTheMiddle", u"a\tb\tc\r\n", u"\t", u"\r\n", u"", u"", true, "a\tb|c"},
        SplitCase{"MultipleSeparatorsOfFourFields", u"a\tb\tc\td\r\n", u"\t", u"\r\n", u"", u"", true,
                  "a\tb|c\td"},
        SplitCase{"TargetParenthesisSkipsTheRest", u"a\tb]junk\r\nc\td]\r\n", u"\t", u"\r\n", u"", u"]", false,
                  "a|b;c|d"},
        SplitCase{"SourceParenthesis", u"a|x\tb\r\n", u"\t", u"\r\n", u"|", u"", false, "a|b"},
        SplitCase{"FieldSeparatorWinsOverTheRecordSeparator", u"a\rb\r\nc", u"\r", u"\r\n", u"", u"", false,
                  "a|b\r\nc"},
        SplitCase{"OverlappingSeparatorsAreCounted", u"a--b---c\r\n", u"--", u"\r\n", u"", u"", true, "a--b|-c"},
        SplitCase{"EmptyText", u"", u"\t", u"\r\n", u"", u"", false, ""},
        SplitCase{"OnlyZeros", std::u16string(u"\0\0\0", 3), u"\t", u"\r\n", u"", u"", false, ""},
        SplitCase{"SeparatorRunningIntoTheRecordEnd", u"xabab", u"ab", u"b", u"", u"", true, "xab|"},
        // The line end as record separator: CR LF, LF or CR, as the text has it.
        SplitCase{"LineFeedsEndRecords", u"a\tb\nc\td\n", u"\t", u"\r\n", u"", u"", false, "a|b;c|d"},
        SplitCase{"CarriageReturnsEndRecords", u"a\tb\rc\td", u"\t", u"\r\n", u"", u"", false, "a|b;c|d"},
        SplitCase{"MixedLineEnds", u"a\tb\r\nc\td\ne\tf\rg\th", u"\t", u"\r\n", u"", u"", false,
                  "a|b;c|d;e|f;g|h"},
        SplitCase{"LineFeedAfterTheTargetParenthesis", u"a\tb]x\nc\td]\n", u"\t", u"\r\n", u"", u"]", false,
                  "a|b;c|d"},
        SplitCase{"OtherRecordSeparatorIsExact", u"a\tb\nc\td;", u"\t", u";", u"", u"", false, "a|b\nc\td"}),
    [](const auto &info) { return std::string(info.param.name); });

// The setting is what a user types, so u"\\t" in a case is two characters, a backslash and a t.
struct EscapeCase {
  const char *name;
  std::u16string setting, decoded;
};
void PrintTo(const EscapeCase &c, std::ostream *os) { *os << c.name; }
class Escapes : public testing::TestWithParam<EscapeCase> {};

TEST_P(Escapes, Decode) { EXPECT_EQ(UnescapeSeparator(GetParam().setting), GetParam().decoded); }

// A single \n already stands for CR LF, so \r\n gives the same two characters and no second CR,
// and \n\n gives one CR LF. A doubled backslash gives one backslash and leaves the t behind it
// plain. An unknown escape disappears together with its letter: a\xb gives "ab". A backslash at
// the very end has nothing to escape and is kept.
INSTANTIATE_TEST_SUITE_P(Cases, Escapes,
                         testing::Values(EscapeCase{"Tab", u"\\t", u"\t"},
                                         EscapeCase{"CrLf", u"\\r\\n", u"\r\n"},
                                         EscapeCase{"NewLine", u"\\n", u"\r\n"},
                                         EscapeCase{"TwoNewLinesGiveOne", u"\\n\\n", u"\r\n"},
                                         EscapeCase{"DoubledBackslashBeforeT", u"\\\\t", u"\\t"},
                                         EscapeCase{"UnknownEscapeGivesNothing", u"a\\xb", u"ab"},
                                         EscapeCase{"LastBackslashStays", u";\\", u";\\"},
                                         EscapeCase{"PlainText", u";", u";"}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
