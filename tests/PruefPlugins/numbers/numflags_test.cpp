// The number flags: fixed classes, numeric values, native digits and the separators of a
// source and a target language registered into both tables.
#include <gtest/gtest.h>

#include "support.h"

using namespace numtest;

namespace {

// Exercises iNumberFlags, a table that gives a character its class bits and numeric value. A fresh
// table already knows the fixed classes; BuildFromLanguage then takes grouping, native digits and
// the negative pattern from a language, and RegisterLanguageSeparators enters that language's
// separators, optionally marking a second table too. The two-table test follows the path a source
// and a target language take, where the order of the calls matters because the target collects
// marks from both. The languages come from MakeLanguage and are released by the test that made
// them.
TEST(NumberFlags, FixedClassesAndNumericValues) {
  iNumberFlags flags;
  struct {
    char16_t c;
    DWORD set, unset;
    double value;
  } cases[] = {
      {u'7', NF_NUMERIC | NF_DIGIT, 0, 7.0},
      {u'\u00BD', NF_NUMERIC | NF_DIGIT, 0, 0.5},         // one half
      {u'\u0F33', NF_NUMERIC | NF_DIGIT, 0, -0.5},        // Tibetan half zero
      {u'\u137C', NF_NUMERIC | NF_DIGIT, 0, 10000.0},     // Ethiopic ten thousand
      {u'\u0663', NF_NUMERIC | NF_DIGIT, 0, 3.0},         // Arabic-Indic three
      {u'%', NF_FACTOR, NF_NUMERIC | NF_DIGIT, 0.0},
      {u'\u2030', NF_FACTOR, NF_NUMERIC | NF_DIGIT, 0.0},
      {u'-', NF_SIGN | NF_MINUS | NF_OPERATOR, 0, 0.0},
      {u'\u2212', NF_SIGN | NF_MINUS, 0, 0.0},
      {u'+', NF_SIGN, NF_MINUS, 0.0},
      {u'E', NF_EXPONENT | NF_HEX | NF_HEXUPPER, 0, 0.0},
      {u'\u202F', NF_SPACE, 0, 0.0},
      {u'x', 0, NF_NUMERIC | NF_HEX, 0.0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(static_cast<int>(c.c));
    // Bits named in neither column are left unchecked, so a row states just what matters for it. A
    // set of 0, as for 'x', makes this line pass trivially and leaves the work to the unset check.
    EXPECT_EQ(flags.Flags(c.c) & c.set, c.set);
    EXPECT_EQ(flags.Flags(c.c) & c.unset, 0u);
    EXPECT_DOUBLE_EQ(flags.NumericValue(c.c), c.value);
  }
  EXPECT_GT(kNumericValueCount, 600u);
  // Strictly ascending order also rules out duplicate characters. The loop starts at 1 because it
  // compares with the entry before.
  for (unsigned i = 1; i < kNumericValueCount; ++i) ASSERT_LT(kNumericValues[i - 1].character, kNumericValues[i].character);
}

TEST(NumberFlags, EnglishSourceAndGermanTarget) {
  CTableLanguage *en = MakeLanguage(u".", u",", u"3;0");
  CTableLanguage *de = MakeLanguage(u",", u".", u"3;0");
  iNumberFlags source, target;
  source.BuildFromLanguage(en);
  // The English separators go into the target table before that table is built from German. The
  // expectations below therefore also need BuildFromLanguage to keep these marks: '.' ends up as
  // the German group separator and the source's decimal separator at once.
  RegisterLanguageSeparators(en, &source, &target);
  target.BuildFromLanguage(de);
  RegisterLanguageSeparators(de, &target, nullptr);
  EXPECT_EQ(target.Flags(u',') & (NF_DECIMAL | NF_ALTGROUP | NF_GROUP), NF_DECIMAL | NF_ALTGROUP);
  EXPECT_EQ(target.Flags(u'.') & (NF_GROUP | NF_SRCDECIMAL | NF_DECIMAL), NF_GROUP | NF_SRCDECIMAL);
  EXPECT_EQ(source.Flags(u',') & (NF_SRCDECIMAL | NF_ALTGROUP | NF_DECIMAL), 0u);
  EXPECT_EQ(source.Flags(u'.') & (NF_SRCDECIMAL | NF_ALTGROUP | NF_GROUP), 0u);
  EXPECT_EQ(std::u16string(target.DecimalSeparators()), u",");
  EXPECT_EQ(std::u16string(target.GroupSeparators()), u".");
  en->Release();
  de->Release();
}

TEST(NumberFlags, ConventionsOfTheLanguage) {
  CTableLanguage *ar = MakeLanguage(u".", u",", u"3;2;0", u"\u0660\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668\u0669", u"3");
  iNumberFlags flags;
  flags.BuildFromLanguage(ar);
  // "3;2;0" yields the two sizes 3 and 2; the closing 0 is not counted as a size.
  EXPECT_EQ(flags.GroupCount(), 2);
  EXPECT_EQ(flags.GroupSize(1), 2);
  EXPECT_EQ(std::u16string(flags.NegativePattern()), u"1-");
  EXPECT_EQ(flags.NativeToAscii(u'\u0665'), u'5');
  EXPECT_EQ(flags.AsciiToNative(u'5'), u'\u0665');
  ar->Release();

  CTableLanguage *plain = MakeLanguage(u".", u",", u"", u"0123456789");
  iNumberFlags latin;
  latin.BuildFromLanguage(plain);
  EXPECT_EQ(latin.GroupCount(), 1);  // no grouping given: one size of 3
  EXPECT_EQ(latin.GroupSize(0), 3);
  EXPECT_EQ(latin.NativeToAscii(u'\u0665'), u'\u0665');  // "0123456789": no mapping
  EXPECT_EQ(latin.AsciiToNative(u'5'), u'5');
  plain->Release();

  // Sizes far beyond any grouping (found by the fuzz target) stop growing instead of
  // overflowing.
  CTableLanguage *huge = MakeLanguage(u".", u",", u"312345678901;2;0");
  iNumberFlags big;
  big.BuildFromLanguage(huge);
  EXPECT_EQ(big.GroupCount(), 2);
  // The first size has twelve digits. The test asks for a result of four digits and leaves the
  // exact stopping point open; the size after it must still be read as 2.
  EXPECT_GE(big.GroupSize(0), 1000);
  EXPECT_LT(big.GroupSize(0), 10000);
  EXPECT_EQ(big.GroupSize(1), 2);
  huge->Release();
  CTableLanguage *longPattern = MakeLanguage(u".", u",", u"3;0", u"0123456789", u"12345678901");
  iNumberFlags pattern;
  pattern.BuildFromLanguage(longPattern);
  EXPECT_EQ(std::u16string(pattern.NegativePattern()), u"-1");  // no pattern of that number
  longPattern->Release();
}

TEST(NumberFlags, FrenchGroupSeparatorsAcceptAllThreeSpaces) {
  CTableLanguage *fr = MakeLanguage(u",", u"\u202F", u"3;0");
  iNumberFlags flags;
  // BuildFromLanguage is not called here, so the group separators come from the registration
  // alone.
  RegisterLanguageSeparators(fr, &flags, nullptr);
  for (char16_t c : {u'\u202F', u'\u00A0', u' '}) EXPECT_TRUE(flags.Flags(c) & NF_GROUP) << static_cast<int>(c);
  EXPECT_EQ(flags.GroupSeparators()[0], u'\u202F');
  fr->Release();
}

TEST(NumberFlags, IntegerGroupsCountFromTheDecimalSeparator) {
  CTableLanguage *in = MakeLanguage(u".", u",", u"3;2;0");
  iNumberFlags flags;
  flags.BuildFromLanguage(in);
  // Groups are listed from left to right, so the last one touches the decimal separator and must
  // be 3, and those before it 2. The leftmost may be shorter: {2, 3} passes, {1, 3, 3} fails on
  // its middle group and {3, 2, 3} on its first. A single run such as {7} counts as ungrouped.
  struct {
    std::vector<int> groups;
    bool valid;
  } cases[] = {{{2, 2, 3}, true}, {{2, 3}, true}, {{1, 2, 2}, false}, {{1, 3, 3}, false}, {{3, 2, 3}, false}, {{7}, true}};
  for (const auto &c : cases)
    EXPECT_EQ(flags.IntegerGroupsValid(c.groups.data(), static_cast<int>(c.groups.size())), c.valid);
  in->Release();
}

}  // namespace
