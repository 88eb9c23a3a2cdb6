// The currency validator: amounts in the layouts of the language as one table, the source
// language's symbol in a target, symbols longer than three characters, the number parser's
// reading of separators, and the written form.
#include <gtest/gtest.h>

#include <sstream>
#include "sides.h"

using namespace numtest;

namespace {

CTableLanguage *MoneyLanguage(const std::u16string &symbol, bool english, const std::u16string &positive,
                              const std::u16string &negative) {
  CTableLanguage *l = english ? MakeLanguage(u".", u",", u"3;0") : MakeLanguage(u",", u".", u"3;0");
  l->values[LOCALE_SCURRENCY] = symbol;
  l->values[LOCALE_ICURRENCY] = positive;
  l->values[LOCALE_INEGCURR] = negative;
  l->values[LOCALE_ICURRDIGITS] = u"2";
  l->values[LOCALE_SMONDECIMALSEP] = english ? u"." : u",";
  l->values[LOCALE_SMONTHOUSANDSEP] = english ? u"," : u".";
  return l;
}


TEST(Currency, AmountsInTheLayoutsOfTheLanguage) {
  BindTexts();
  CTableLanguage *de = MoneyLanguage(u"\u20AC", false, u"3", u"8");
  CTableLanguage *en = MoneyLanguage(u"$", true, u"0", u"0");
  struct {
    IParseTable *language;
    const char16_t *text;
    std::string expected;
  } cases[] = {
      {de, u"kostet 1.234,56 \u20AC heute", "7+10 1234.56 10 100 \u20AC"},
      {de, u"kostet \u20AC1.234,56", "7+9 1234.56 101 0 \u20AC"},  // the symbol in front is not the German layout
      {de, u"nur -5 \u20AC", "4+4 -5 10 100 \u20AC"},
      {de, u"nur 1.5 \u20AC", "4+5 1.5 10 100 \u20AC"},  // a lone group separator before one digit
      {de, u"nur 1.234 \u20AC", "4+7 1234 10 100 \u20AC"},
      {de, u"nur 5 \u20ACuro", "none"},
      {de, u"nur 5 \u20AC\u00FCber", "none"},  // a letter beyond ASCII after the symbol
      {de, u"nur 12 Euro", "none"},  // no symbol
      {de, u"(5 \u20AC)", "0+5 -5 101 0 \u20AC"},
      {en, u"costs US$ 5", "none"},  // a letter before the symbol
      {en, u"costs ($ 5) less", "6+5 -5 101 0 $"},
      {en, u"costs $1,234.56", "6+9 1234.56 10 100 $"},
      {en, u"costs ($5)", "6+4 -5 10 100 $"},  // negative layout 0
      {en, u"1.1 $-", "0+5 1.1 101 0 $"},       // the sign after a spaced symbol is not taken in
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(checktest::Narrow(c.text));
    CMoneySide side(c.language);
    EXPECT_EQ(side.Read(c.text), c.expected);
  }
  // A German target: an amount with the English symbol may keep the English layout or
  // take the German one; the euro only the German one.
  {
    CMoneySide target(de, en);
    EXPECT_EQ(target.Read(u"kostet $1.234,56"), "7+9 1234.56 10 100 $");
    EXPECT_EQ(target.Read(u"kostet 1.234,56 $"), "7+10 1234.56 10 100 $");
    EXPECT_EQ(target.Read(u"kostet $ 1.234,56"), "7+10 1234.56 101 0 $");
    EXPECT_EQ(target.Read(u"kostet 1.234,56 \u20AC"), "7+10 1234.56 10 100 \u20AC");
    EXPECT_EQ(target.Read(u"kostet \u20AC1.234,56"), "7+9 1234.56 101 0 \u20AC");
  }
  de->Release();
  en->Release();
}

TEST(Currency, SymbolsLongerThanThreeCharacters) {
  BindTexts();
  // Before, the symbol was read into 4 characters: "ر.س." never matched and the
  // language fell back to U+FF80.
  CTableLanguage *ar = MoneyLanguage(u"\u0631.\u0633.", true, u"3", u"8");
  CTableLanguage *ru = MoneyLanguage(u"\u0440\u0443\u0431.", false, u"3", u"8");
  {
    CMoneySide side(ar);
    EXPECT_EQ(checktest::Narrow(side.money->Symbol()), "\u0631.\u0633.");
    EXPECT_EQ(side.Read(u"5 \u0631.\u0633."), "0+6 5 10 100 \u0631.\u0633.");
  }
  {
    CMoneySide target(ru, ar);  // the source's long symbol in a target
    EXPECT_EQ(checktest::Narrow(target.money->SourceSymbol()), "\u0631.\u0633.");
    EXPECT_EQ(target.Read(u"12 \u0440\u0443\u0431."), "0+7 12 10 100 \u0440\u0443\u0431.");
  }
  CTableLanguage *none = MakeLanguage(u".", u",", u"3;0");
  CMoneySide plain(none);
  EXPECT_EQ(plain.money->Symbol(), std::u16string(1, u'\uFF80'));
  EXPECT_EQ(plain.money->PositiveLayout(), 3);
  EXPECT_EQ(plain.money->NegativeLayout(), 8);
  for (CTableLanguage *l : {ar, ru, none}) l->Release();
}

TEST(Currency, LayoutTableAndWrittenForm) {
  BindTexts();
  EXPECT_EQ(iNVcurrency::LayoutOf(u"1.1 $"), 3);
  EXPECT_EQ(iNVcurrency::LayoutOf(u"-1.1 $"), -1 - 8);
  EXPECT_EQ(iNVcurrency::LayoutOf(u"($1.1)"), -1 - 0);
  EXPECT_EQ(iNVcurrency::LayoutOf(u"1.1 $$"), 0);  // not in the table
  CTableLanguage *de = MoneyLanguage(u"\u20AC", false, u"3", u"8");
  CTableLanguage *en = MoneyLanguage(u"$", true, u"0", u"0");
  struct {
    IParseTable *language, *source;
    double value;
    const char16_t *unit;
    std::string expected;
  } cases[] = {
      {de, nullptr, -1234.5, nullptr, "-1234,50 \u20AC"},
      {de, nullptr, 5, nullptr, "5,00 \u20AC"},
      {en, nullptr, -5, nullptr, "($5.00)"},
      {de, en, 1234.56, u"$", "1234,56 $"},  // a source amount in the target's layout, its own currency kept
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.expected);
    CMoneySide side(c.language, c.source);
    _RESULT_NUMBER value;
    value.value.kind = NK_REAL;
    value.value.real = c.value;
    if (c.unit) {
      value.formatFlags = NFF_UNIT;
      value.unitText = c.unit;
    }
    WCHAR buffer[32];
    int length = 32;
    ASSERT_EQ(side.money->FormatValue(&value, buffer, &length), S_OK);
    EXPECT_EQ(checktest::Narrow(std::u16string(buffer, length)), c.expected);
  }
  CMoneySide side(de);
  _RESULT_NUMBER date;
  date.value.kind = NK_DATE;
  WCHAR buffer[8];
  int length = 8;
  EXPECT_EQ(side.money->FormatValue(&date, buffer, &length), E_INVALIDARG);
  EXPECT_EQ(side.money->GetTypeId(), 205);
  length = 8;
  EXPECT_EQ(side.money->GetErrorText(99, buffer, &length), E_INVALIDARG);
  de->Release();
  en->Release();
}

}  // namespace
