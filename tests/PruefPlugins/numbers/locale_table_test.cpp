// The date, time, currency and phone columns of the locale table: the conventions the
// language module gives for each row, and the samples each row's dates, times and amounts
// must give, through a language made from the row and through the language module.
#include <gtest/gtest.h>

#include <fstream>
#include "phone.h"
#include "sides.h"

using namespace numtest;

namespace {

// One table row. In dates and amounts, first is the text to read and second the reading expected
// from CDateSide or CMoneySide.
struct ROW {
  std::string name;
  LCID lcid = 0;
  std::u16string decimal, group, grouping, native, negative;
  std::u16string shortDate, timeFormat, am, pm, symbol, positive, negativeLayout, country;
  std::vector<std::pair<std::u16string, std::string>> dates, amounts;
};

// Keeps empty parts, so column numbers stay right: "a;;b" cut by ";" gives "a", "" and "b", and an
// empty text gives one empty part. The separator must not be empty, or the position would never
// move on.
std::vector<std::string> Cut(const std::string &text, const std::string &by) {
  std::vector<std::string> out;
  for (size_t at = 0;;) {
    size_t next = text.find(by, at);
    out.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
    if (next == std::string::npos) return out;
    at = next + by.size();
  }
}

// A cell holds "text => reading" pairs joined by " | ". A piece that does not split into exactly
// two parts is passed over without a failure, so an empty cell simply gives no samples.
std::vector<std::pair<std::u16string, std::string>> Samples(const std::string &cell) {
  std::vector<std::pair<std::u16string, std::string>> out;
  for (const std::string &sample : Cut(cell, " | ")) {
    std::vector<std::string> parts = Cut(sample, " => ");
    if (parts.size() == 2) out.emplace_back(Widen(parts[0]), parts[1]);
  }
  return out;
}

std::vector<ROW> Rows() {
  // If the file cannot be opened, the result is an empty vector; the row count in the first test
  // catches that.
  std::ifstream in(QV_TEST_DATA "/PruefPlugins/numbers/locales.tsv");
  std::vector<ROW> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> c = Cut(line, "\t");
    // A wrong column count fails the test but does not stop the reading; the row is then left out,
    // because the code below indexes up to c[15].
    if (c.size() != 16) ADD_FAILURE() << "row without the date, time, currency and phone columns: " << line;
    if (c.size() != 16) continue;
    ROW r;
    r.name = c[0];
    // The language id is written in hex in the table. Column 7 is not read here.
    r.lcid = static_cast<LCID>(std::stoul(c[1], nullptr, 16));
    r.decimal = Widen(c[2]);
    r.group = Widen(c[3]);
    r.grouping = Widen(c[4]);
    r.native = Widen(c[5]);
    r.negative = Widen(c[6]);
    r.shortDate = Widen(c[8]);
    r.timeFormat = Widen(c[9]);
    // A "-" stands for no designators and leaves both empty. "AM/PM" gives both; a cell without a
    // slash gives only the first.
    if (c[10] != "-") {
      std::vector<std::string> designators = Cut(c[10], "/");
      r.am = Widen(designators[0]);
      r.pm = designators.size() > 1 ? Widen(designators[1]) : u"";
    }
    r.symbol = Widen(c[11]);
    std::vector<std::string> layouts = Cut(c[12], ";");
    r.positive = Widen(layouts[0]);
    r.negativeLayout = layouts.size() > 1 ? Widen(layouts[1]) : u"";
    r.country = Widen(c[13]);
    r.dates = Samples(c[14]);
    r.amounts = Samples(c[15]);
    rows.push_back(r);
  }
  return rows;
}

// A language that answers what the row gives.
CTableLanguage *RowLanguage(const ROW &r) {
  CTableLanguage *l = MakeLanguage(r.decimal, r.group, r.grouping, r.native, r.negative);
  l->values[LOCALE_SSHORTDATE] = r.shortDate;
  l->values[LOCALE_STIMEFORMAT] = r.timeFormat;
  // A 't' in the time format is the place of the designator, so its presence means the 12-hour
  // clock, "0", and its absence the 24-hour clock, "1".
  l->values[LOCALE_ITIME] = r.timeFormat.find(u't') == std::u16string::npos ? u"1" : u"0";
  // The first character that is no day, month or year letter becomes the date separator: '.' for
  // "dd.MM.yyyy".
  for (char16_t c : r.shortDate)
    if (c != u'd' && c != u'M' && c != u'y') {
      l->values[LOCALE_SDATE] = std::u16string(1, c);
      break;
    }
  l->values[LOCALE_STIME] = u":";
  if (!r.am.empty()) l->values[LOCALE_S1159] = r.am;
  if (!r.pm.empty()) l->values[LOCALE_S2359] = r.pm;
  l->values[LOCALE_SCURRENCY] = r.symbol;
  l->values[LOCALE_ICURRENCY] = r.positive;
  l->values[LOCALE_INEGCURR] = r.negativeLayout;
  // Two decimals for every row; this value is not in the table. The money separators below are the
  // row's ordinary number separators.
  l->values[LOCALE_ICURRDIGITS] = u"2";
  l->values[LOCALE_SMONDECIMALSEP] = r.decimal;
  l->values[LOCALE_SMONTHOUSANDSEP] = r.group;
  l->values[LOCALE_ICOUNTRY] = r.country;
  return l;
}

// Both tests come through here, so a row's samples must read the same from the table language and
// from the language module. One date side and one money side serve all samples of the row.
void CheckSamples(const ROW &row, IParseTable *language) {
  CDateSide dates(language);
  for (const auto &s : row.dates) {
    SCOPED_TRACE(row.name + ": " + checktest::Narrow(s.first));
    EXPECT_EQ(dates.Read(s.first), s.second);
  }
  CMoneySide money(language);
  for (const auto &s : row.amounts) {
    SCOPED_TRACE(row.name + ": " + checktest::Narrow(s.first));
    EXPECT_EQ(money.Read(s.first), s.second);
  }
}

TEST(LocaleTable, DatesTimesAndAmountsThroughATableLanguage) {
  BindTexts();
  std::vector<ROW> rows = Rows();
  // A row added to the table or taken out needs this count changed too.
  ASSERT_EQ(rows.size(), 6u);
  for (const ROW &row : rows) {
    CTableLanguage *language = RowLanguage(row);
    CheckSamples(row, language);
    // Released only after CheckSamples has returned, when the date and money sides made from the
    // language are gone.
    language->Release();
  }
}

TEST(LocaleTable, DatesTimesAndAmountsThroughTheLanguageModule) {
  BindTexts();
  for (const ROW &row : Rows()) {
    SCOPED_TRACE(row.name);
    checktest::CLanguage language(row.lcid);
    ASSERT_TRUE(language.language);
    // The expected texts are references into the row, which lives as long as the loop.
    struct {
      DWORD type;
      const std::u16string &expected;
    } values[] = {{LOCALE_SSHORTDATE, row.shortDate}, {LOCALE_STIMEFORMAT, row.timeFormat},
                  {LOCALE_SCURRENCY, row.symbol},      {LOCALE_ICURRENCY, row.positive},
                  {LOCALE_INEGCURR, row.negativeLayout}, {LOCALE_ICOUNTRY, row.country}};
    for (const auto &v : values) {
      WCHAR text[64];
      // Size goes in as 63, one below the buffer's 64, and comes back as the length of the text,
      // which is then used to build the string.
      ULONG size = 63;
      ASSERT_EQ(language.language->GetLocaleInfo(v.type, text, &size), S_OK) << v.type;
      EXPECT_EQ(checktest::Narrow(std::u16string(text, size)), checktest::Narrow(v.expected)) << v.type;
    }
    CheckSamples(row, language.language);
    // The phone validator takes the row's country code.
    auto *phone = new iNVphone;
    iNumberFlags *flags = new iNumberFlags;
    // The flags are set before the language, in the same order as for the other validators, and
    // the phone validator is released before them.
    phone->SetNumberFlags(static_cast<IUnknown *>(flags));
    EXPECT_EQ(phone->SetLanguage(language.language, TRUE), S_OK);
    EXPECT_EQ(checktest::Narrow(phone->CountryCode()), checktest::Narrow(row.country));
    phone->Release();
    flags->Release();
  }
}

}  // namespace
