// The plain number validator over the locale table (through a language made from the
// table and through the language module), its edge cases and its written values.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "support.h"

using namespace numtest;

namespace {

struct SAMPLE {
  std::u16string text;
  std::string expected;  // "start+length marks value ev", or "none"
};

// The separator, grouping, digit and sign strings serve twice: one test builds a language from
// them, the other expects the language module to answer exactly these strings.
struct LOCALE_ROW {
  std::string name;
  LCID lcid = 0;
  std::u16string decimal, group, grouping, native, negative;
  std::vector<SAMPLE> samples;
};

// Keeps empty cells, so column numbers stay fixed: "a\t\tb" gives three parts, and an empty text
// gives one empty part. The separator must not be empty, because the search would then never move
// forward.
std::vector<std::string> Split(const std::string &text, const std::string &by) {
  std::vector<std::string> out;
  size_t at = 0;
  for (;;) {
    size_t next = text.find(by, at);
    out.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
    if (next == std::string::npos) return out;
    at = next + by.size();
  }
}

// A file that can't be opened is not reported here: the loop simply doesn't run and the result is
// empty. The caller that needs the rows must check their count.
std::vector<LOCALE_ROW> LocaleRows() {
  std::ifstream in(QV_TEST_DATA "/PruefPlugins/numbers/locales.tsv");
  std::vector<LOCALE_ROW> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cells = Split(line, "\t");
    // ADD_FAILURE is used because the fatal ASSERT macros only work in functions that return void.
    // The row is reported and then skipped, since cells[7] is read below.
    if (cells.size() < 8) ADD_FAILURE() << "bad row: " << line;
    if (cells.size() < 8) continue;
    LOCALE_ROW row;
    row.name = cells[0];
    // The cell is read as hexadecimal, so 0407 becomes 1031. A cell that doesn't start with a
    // number makes stoul throw.
    row.lcid = static_cast<LCID>(std::stoul(cells[1], nullptr, 16));
    row.decimal = Widen(cells[2]);
    row.group = Widen(cells[3]);
    row.grouping = Widen(cells[4]);
    row.native = Widen(cells[5]);
    row.negative = Widen(cells[6]);
    // The last cell holds all samples of the row, as in "12 => 0+2 ___ 12 10 | x => none", which
    // gives two samples. A piece that doesn't split into exactly two parts is left out without a
    // failure.
    for (const std::string &sample : Split(cells[7], " | ")) {
      std::vector<std::string> parts = Split(sample, " => ");
      if (parts.size() == 2) row.samples.push_back({Widen(parts[0]), parts[1]});
    }
    rows.push_back(row);
  }
  return rows;
}

// A missing mark is written as '_' so that each mark keeps its place in the string: ",__" has only
// a decimal mark, "_,_" only a group mark.
std::string Mark(WORD c) { return c ? checktest::Narrow(std::u16string(1, static_cast<char16_t>(c))) : "_"; }

// Twelve significant digits are set because the stream's default of six would write 1234.567 as
// 1234.57 and hide a difference in the value.
std::string Number(double v) {
  std::ostringstream s;
  s.precision(12);
  s << v;
  return s.str();
}

// What the validator reads in the sample, in the form of the table.
std::string Reading(const std::vector<FOUND> &found) {
  // Only the first number found is put into the string. Further finds in the same text don't
  // change the result, so a sample can't express them.
  if (found.empty()) return "none";
  const FOUND &f = found[0];
  // The third place shows marks[2], or marks[3] when marks[2] is zero. A number in parentheses
  // such as "(12)" therefore reads "__(".
  std::string out = std::to_string(f.match.start) + "+" + std::to_string(f.match.length) + " " + Mark(f.match.marks[0]) +
                    Mark(f.match.marks[1]) + Mark(f.match.marks[2] ? f.match.marks[2] : f.match.marks[3]);
  // When the evaluation failed, value and code are left out, as the result can't be relied on. The
  // position and marks still show what was matched.
  if (f.evaluated != S_OK) return out + " unevaluated";
  return out + " " + Number(f.result.value.real) + " " + std::to_string(f.result.ev);
}

// All samples of a row run through the same side, so flags and validator are set up once per row
// and stay in use from one sample to the next.
void CheckRow(const LOCALE_ROW &row, IParseTable *language, const std::vector<DWORD> *(*)(void) = nullptr) {
  CSide side(language);
  for (const SAMPLE &sample : row.samples) {
    SCOPED_TRACE(row.name + ": " + checktest::Narrow(sample.text));
    std::vector<DWORD> classes;
    DWORD *words = nullptr;
    ULONG count = 0;
    // The classes of the language itself are preferred. The helper that works from the number
    // flags steps in when the call fails or succeeds without handing back an array.
    if (language->ClassifyText(sample.text.c_str(), static_cast<int>(sample.text.size()), nullptr, &words, &count) ==
            S_OK &&
        words) {
      // The array is expected to have two entries more than the text has characters. They are
      // copied along, so "12" gives four entries.
      classes.assign(words, words + sample.text.size() + 2);
      // The array belongs to the caller and comes from the COM task allocator. It can be freed
      // here because the vector already holds a copy.
      CoTaskMemFree(words);
    } else {
      classes = Classes(sample.text, *side.flags);
    }
    EXPECT_EQ(Reading(Scan(side.number, side.flags, sample.text, classes)), sample.expected);
  }
}

TEST(PlainNumbers, LocaleRowsThroughATableLanguage) {
  BindTexts();
  std::vector<LOCALE_ROW> rows = LocaleRows();
  // Without this check a missing data file or a rejected row would go unnoticed, as the loop would
  // then test fewer rows or none. Adding a row to the table means raising this count.
  ASSERT_EQ(rows.size(), 6u);
  for (const LOCALE_ROW &row : rows) {
    CTableLanguage *language = MakeLanguage(row.decimal, row.group, row.grouping, row.native, row.negative);
    CheckRow(row, language);
    language->Release();
  }
}

// First compares the locale strings of the module with the table, then runs the same samples as
// the test above. A difference in the strings thus shows up apart from a difference in the
// reading.
TEST(PlainNumbers, LocaleRowsThroughTheLanguageModule) {
  BindTexts();
  for (const LOCALE_ROW &row : LocaleRows()) {
    SCOPED_TRACE(row.name);
    checktest::CLanguage language(row.lcid);
    ASSERT_TRUE(language.language);
    WCHAR text[32];
    struct {
      DWORD lctype;
      const std::u16string &expected;
    } values[] = {{LOCALE_SDECIMAL, row.decimal},       {LOCALE_STHOUSAND, row.group},
                  {LOCALE_SGROUPING, row.grouping},     {LOCALE_SNATIVEDIGITS, row.native},
                  {LOCALE_INEGNUMBER, row.negative}};
    for (const auto &v : values) {
      // The size is set anew for each value, since the call replaces the room offered with the
      // length of the text. 31 of the 32 characters are offered.
      ULONG size = 31;
      ASSERT_EQ(language.language->GetLocaleInfo(v.lctype, text, &size), S_OK) << v.lctype;
      EXPECT_EQ(checktest::Narrow(std::u16string(text, size)), checktest::Narrow(v.expected)) << v.lctype;
    }
    CheckRow(row, language.language);
  }
}

// Text of the Swiss and Liechtenstein locales groups with the apostrophe in either form,
// text in Arabic-Indic digits separates with the Arabic decimal and thousands separators:
// each sample is one number through the language module.
TEST(PlainNumbers, SeparatorsTheLocalesFamiliesWriteWith) {
  BindTexts();
  const struct {
    const char *name;
    LCID lcid;
    std::vector<SAMPLE> samples;
  } cases[] = {
      {"de-CH", 0x0807, {{u"CHF 1'234.50", "4+8 .'_ 1234.5 10"}, {u"CHF 1\u2019234.50", "4+8 .\u2019_ 1234.5 10"}}},
      {"de-LI", 0x1407, {{u"CHF 1'234.50", "4+8 .'_ 1234.5 10"}}},
      {"it-CH", 0x0810, {{u"CHF 1'234.50", "4+8 .'_ 1234.5 10"}}},
      {"fr-CH", 0x100C, {{u"1'234,5", "0+7 ,'_ 1234.5 10"}}},
      {"fa-IR", 0x0429, {{u"\u06F1\u06F2\u06F3\u066B\u06F5", "0+5 \u066B__ 123.5 10"},
                         {u"\u06F1\u066C\u06F2\u06F3\u06F4", "0+5 _\u066C_ 1234 10"}}},
      {"ur-PK", 0x0420, {{u"\u06F1\u06F2\u06F3\u066B\u06F5", "0+5 \u066B__ 123.5 10"}}},
      {"ar-SA", 0x0401, {{u"\u0661\u0662\u0663\u066B\u0665", "0+5 \u066B__ 123.5 10"}}},
      {"ar-EG", 0x0C01, {{u"\u0661\u066C\u0662\u0663\u0664\u066B\u0665", "0+7 \u066B\u066C_ 1234.5 10"}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    checktest::CLanguage language(c.lcid);
    ASSERT_TRUE(language.language);
    // Only name and samples matter to CheckRow. The separator strings stay empty because the
    // language module supplies its own here.
    LOCALE_ROW row;
    row.name = c.name;
    row.lcid = c.lcid;
    row.samples = c.samples;
    CheckRow(row, language.language);
  }
}

// A text in English format, the option bits set on the validator before the scan, and the reading
// in the same form as in SAMPLE.
struct EDGE {
  const char16_t *text;
  DWORD options;
  std::string expected;
};

// The cases start from 19, which is 0x01 + 0x02 + 0x10, and switch single bits: without 0x10 "3.5"
// is no number, without 0x02 the 4 in "A4" is one, and with 0x04 a letter right after the digits
// rules the number out.
TEST(PlainNumbers, EdgeCasesInEnglish) {
  BindTexts();
  CTableLanguage *en = MakeLanguage(u".", u",", u"3;0");
  // The last argument is the value for LOCALE_INEGNUMBER, where "0" stands for negative numbers in
  // parentheses. With it "(12)" is one number of four characters with the value -12.
  CTableLanguage *parenthesis = MakeLanguage(u".", u",", u"3;0", u"0123456789", u"0");
  const EDGE cases[] = {
      {u"x 1,234.5 y", 19, "2+7 .,_ 1234.5 10"},
      {u"3.5 l", 19 & ~0x10u, "none"},      // decimal separators off: a digit follows '.'
      {u"the 5th", 19 | 0x04, "none"},      // letter at the end
      {u"A4", 19 & ~0x02u, "1+1 ___ 4 10"},  // letter before allowed
      {u"12e at", 19, "0+2 ___ 12 10"},
      {u"12e", 19 | 0x04, "none"},  // the trailing exponent mark is a letter after the number
      {u"1,234;5,67", 19, "0+5 _,_ 1234 10"},
      {u"1,234'567", 19, "0+5 _,_ 1234 10"},
  };
  for (const EDGE &c : cases) {
    SCOPED_TRACE(checktest::Narrow(c.text));
    // A new side for each case, so the options of one case can't reach the next.
    CSide side(en);
    side.number->SetOptions(c.options);
    std::u16string text = c.text;
    EXPECT_EQ(Reading(Scan(side.number, side.flags, text, Classes(text, *side.flags))), c.expected);
  }
  CSide negative(parenthesis);
  std::u16string text = u"(12) units";
  EXPECT_EQ(Reading(Scan(negative.number, negative.flags, text, Classes(text, *negative.flags))), "0+4 __( -12 10");
  en->Release();
  parenthesis->Release();
}

// The target is German, but is also given the English language and the flags built from it. A text
// that the German separators don't explain can then still be read the English way, marked by its
// code.
TEST(PlainNumbers, GermanTargetReadsEnglishSeparatorsWhenAllowed) {
  BindTexts();
  CTableLanguage *en = MakeLanguage(u".", u",", u"3;0");
  CTableLanguage *de = MakeLanguage(u",", u".", u"3;0");
  iNumberFlags *source = new iNumberFlags;
  source->BuildFromLanguage(en);
  {
    // The inner block ends the life of the target side before the source flags and both languages
    // are released below.
    CSide target(de, en, source);
    std::u16string clean = u"1.234,5", english = u"1,234.5";
    EXPECT_EQ(Reading(Scan(target.number, target.flags, clean, Classes(clean, *target.flags))), "0+7 ,._ 1234.5 10");
    // The German reading wins as long as it covers the text: ',' is the decimal mark and '.' a
    // group mark in the wrong place. The value is therefore 1.2345, not 1234.5, and code 101
    // reports the separator error.
    EXPECT_EQ(Reading(Scan(target.number, target.flags, english, Classes(english, *target.flags))),
              "0+7 ,._ 1.2345 101");
    // No grouping of the target reads these; the source's decimal separator does: they
    // keep the value they have in the source with code 103, and a correction writes them
    // in the target's form.
    struct {
      std::u16string text, reading, corrected;
    } kept[] = {{u"OpenOffice 2.0", u"11+3 _._ 2 103", u"2,0"},
                {u"xulrunner 1.8 o", u"10+3 _._ 1.8 103", u"1,8"},
                {u"1.23 m", u"0+4 _._ 1.23 103", u"1,23"},
                {u"1.2345", u"0+6 _._ 1.2345 103", u"1,2345"},
                {u"1.234.56", u"0+8 _._ 123456 103", u"123456"}};  // two group marks: no decimal
    for (const auto &k : kept) {
      SCOPED_TRACE(checktest::Narrow(k.text));
      std::vector<FOUND> found = Scan(target.number, target.flags, k.text, Classes(k.text, *target.flags));
      // This has to be an ASSERT: with nothing found the reading is "none", and the test must stop
      // before found[0] is used below.
      ASSERT_EQ(Reading(found), checktest::Narrow(k.reading));
      WCHAR buffer[32];
      int length = 32;
      // The result of the scan goes straight into the formatting. The value 1.8 read from "1.8"
      // comes out as "1,8", and 123456 from "1.234.56" without any separator.
      ASSERT_EQ(target.number->FormatValue(&found[0].result, buffer, &length), S_OK);
      EXPECT_EQ(checktest::Narrow(std::u16string(buffer, length)), checktest::Narrow(k.corrected));
    }
  }
  source->Release();
  en->Release();
  de->Release();
}

// The integer count is a minimum: 7 with three places gives "007", but 1234.5 with one place keeps
// all its digits. The fraction count pads, so 1.5 with two places gives "1,50". Bit 0x08 adds the
// group marks: 0x0D writes "1.234,5", 0x05 writes "1234.5".
TEST(PlainNumbers, FormatValueWritesTheLanguagesForm) {
  BindTexts();
  CTableLanguage *en = MakeLanguage(u".", u",", u"3;0");
  CTableLanguage *de = MakeLanguage(u",", u".", u"3;0");
  // The grouping "3;2;0" takes three digits first and then repeats groups of two, so 1234567 is
  // written 12,34,567.
  CTableLanguage *in = MakeLanguage(u".", u",", u"3;2;0");
  CTableLanguage *ar = MakeLanguage(u".", u",", u"3;0", u"\u0660\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668\u0669");
  struct {
    IParseTable *language;
    double value;
    DWORD integers, fractions, format;
    std::u16string expected;
  } cases[] = {
      {en, 7.0, 3, 0, 0x01, u"007"},
      {de, 1.5, 1, 2, 0x05, u"1,50"},
      {de, 1234.5, 1, 1, 0x0D, u"1.234,5"},
      {en, 1234.5, 4, 1, 0x05, u"1234.5"},
      {in, 1234567.89, 7, 2, 0x0D, u"12,34,567.89"},
      {ar, 12.5, 2, 1, 0x05, u"\u0661\u0662.\u0665"},
      {en, -2.0, 1, 0, 0x801, u"-2"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(checktest::Narrow(c.expected));
    CSide side(c.language);
    _RESULT_NUMBER value;
    value.value.kind = NK_REAL;
    value.value.real = c.value;
    value.detail32[0] = c.integers;
    value.detail32[1] = c.fractions;
    value.formatFlags = c.format;
    WCHAR buffer[64];
    int length = 64;
    // The length goes in as the room in the buffer and comes back as the number of characters
    // written. The comparison below depends on that.
    ASSERT_EQ(side.number->FormatValue(&value, buffer, &length), S_OK);
    EXPECT_EQ(checktest::Narrow(std::u16string(buffer, length)), checktest::Narrow(c.expected));
  }
  CSide side(en);
  _RESULT_NUMBER value;
  value.value.kind = NK_REAL;
  value.value.real = 1234.5;
  WCHAR small[4];
  int length = 4;
  // "1234.5" needs six characters and the buffer has four. The call must fail and set the length
  // to -1 instead of delivering a shortened number.
  EXPECT_EQ(side.number->FormatValue(&value, small, &length), E_FAIL);
  EXPECT_EQ(length, -1);
  value.value.kind = NK_DATE;
  // The failed call above left -1 in the length, so the room has to be stated again. A value of
  // the wrong kind has its own error code, different from the one for a short buffer.
  length = 4;
  EXPECT_EQ(side.number->FormatValue(&value, small, &length), E_INVALIDARG);
  for (CTableLanguage *l : {en, de, in, ar}) l->Release();
}

TEST(PlainNumbers, NoLanguageNoNumberAndSettingsKeepTheOptions) {
  BindTexts();
  iNVnumber *number = new iNVnumber;
  std::u16string text = u"12";
  // Written by hand because there are no flags to derive classes from: one entry for each of the
  // two digits and two closing entries.
  std::vector<DWORD> classes = {0x100, 0x100, 0, 0};
  CLIP_NUMBER clip;
  clip.text = text.c_str();
  clip.classes = classes.data();
  clip.length = 2;
  unsigned readings = 1;
  // The text and its classes are in order. The call fails because the validator was given neither
  // a language nor number flags.
  EXPECT_EQ(number->ParseAt(&clip, 0, &readings), E_FAIL);
  EXPECT_EQ(number->GetTypeId(), 201);
  WCHAR name[64];
  int length = 64;
  ASSERT_EQ(number->GetName(name, &length), S_OK);
  EXPECT_EQ(std::u16string(name, length), u"Number");
  length = 64;
  ASSERT_EQ(number->GetErrorText(101, name, &length), S_OK);
  // The two spaces before "error" are part of the expected text.
  EXPECT_EQ(std::u16string(name, length), u"thousands separator  error");
  EXPECT_EQ(number->GetErrorText(99, name, &length), E_INVALIDARG);

  qvtest::Ptr<IQVXmlDocument> document;
  qvtest::Ptr<IQVXmlNode> node;
  ASSERT_EQ(checktest::SettingsNode("<NumTyp><options>9</options></NumTyp>", &document, &node), S_OK);
  number->LoadSettings(document, node);
  EXPECT_EQ(number->Options(), 9u);
  number->SetOptions(5);
  number->SaveSettings(document, node);
  // Setting 0 between saving and loading makes sure that the 5 checked below comes from the
  // document and not from the validator's own memory.
  number->SetOptions(0);
  number->LoadSettings(document, node);
  EXPECT_EQ(number->Options(), 5u);
  qvtest::Ptr<IQVXmlNode> empty;
  qvtest::Ptr<IQVXmlDocument> other;
  ASSERT_EQ(checktest::SettingsNode("<NumTyp/>", &other, &empty), S_OK);
  number->LoadSettings(other, empty);
  // Settings without an options element don't keep the former 5 but set the options to 19.
  EXPECT_EQ(number->Options(), 19u);
  number->Release();
}

// The tolerance is relative: 0.5 in a million is a share of 0.0000005 and counts as equal, while
// 0.01 in 1 doesn't. Real numbers and dates are compared without a validator, hence the null
// arguments.
TEST(PlainNumbers, ValuesCompareWithinAMillionth) {
  NUMBER_VALUE a, b;
  a.kind = b.kind = NK_REAL;
  a.real = 1000000.0;
  b.real = 1000000.5;
  EXPECT_EQ(CompareResults(a, b, nullptr, nullptr), 0);
  a.real = 1.0;
  b.real = 1.01;
  EXPECT_EQ(CompareResults(a, b, nullptr, nullptr), -1);
  NUMBER_VALUE d1, d2;
  d1.kind = d2.kind = NK_DATE;
  // The fields are in the order of SYSTEMTIME: year, month, day of the week, day. Index 2 can
  // therefore differ while the date stays the same, and the comparison has to ignore it.
  WORD date[8] = {2024, 5, 1, 17, 0, 0, 0, 0};
  std::copy(date, date + 8, d1.date);
  std::copy(date, date + 8, d2.date);
  d2.date[2] = 4;  // another day of the week
  EXPECT_EQ(CompareResults(d1, d2, nullptr, nullptr), 0);
}

}  // namespace
