// The date and time validator: recognition and values as one table (German and English
// conventions, a target with the source's separator), names, options, the written form,
// and the conventions the language module gives.
#include <gtest/gtest.h>

#include <sstream>
#include "sides.h"

using namespace numtest;

namespace {

// A language with the date and time conventions of a row.
CTableLanguage *DateLanguage(bool english) {
  CTableLanguage *l = english ? MakeLanguage(u".", u",", u"3;0") : MakeLanguage(u",", u".", u"3;0");
  l->values[LOCALE_SDATE] = english ? u"/" : u".";
  l->values[LOCALE_STIME] = u":";
  l->values[LOCALE_IDATE] = english ? u"0" : u"1";
  l->values[LOCALE_ILDATE] = english ? u"0" : u"1";
  l->values[LOCALE_ITIME] = english ? u"0" : u"1";
  l->values[LOCALE_SSHORTDATE] = english ? u"M/d/yyyy" : u"dd.MM.yyyy";
  l->values[LOCALE_SLONGDATE] = english ? u"dddd, MMMM d, yyyy" : u"dddd, d. MMMM yyyy";
  l->values[LOCALE_STIMEFORMAT] = english ? u"h:mm:ss tt" : u"HH:mm:ss";
  if (english) {
    l->values[LOCALE_S1159] = u"AM";
    l->values[LOCALE_S2359] = u"PM";
  }
  const char16_t *days[2][7] = {{u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday", u"Sunday"},
                                {u"Montag", u"Dienstag", u"Mittwoch", u"Donnerstag", u"Freitag", u"Samstag", u"Sonntag"}};
  const char16_t *months[2][12] = {
      {u"January", u"February", u"March", u"April", u"May", u"June", u"July", u"August", u"September", u"October",
       u"November", u"December"},
      {u"Januar", u"Februar", u"M\u00e4rz", u"April", u"Mai", u"Juni", u"Juli", u"August", u"September", u"Oktober",
       u"November", u"Dezember"}};
  const int side = english ? 0 : 1;
  for (int i = 0; i < 7; ++i) {
    l->values[LOCALE_SDAYNAME1 + i] = days[side][i];
    l->values[LOCALE_SABBREVDAYNAME1 + i] = std::u16string(days[side][i]).substr(0, english ? 3 : 2);
  }
  for (int i = 0; i < 12; ++i) {
    l->values[LOCALE_SMONTHNAME1 + i] = months[side][i];
    l->values[LOCALE_SABBREVMONTHNAME1 + i] = std::u16string(months[side][i]).substr(0, 3);
  }
  return l;
}


TEST(DatesAndTimes, RecognitionAndValues) {
  BindTexts();
  CTableLanguage *de = DateLanguage(false), *en = DateLanguage(true);
  constexpr DWORD kDefault = iNVdateandtime::kDefaultOptions;
  struct {
    bool english;
    DWORD options;
    const char16_t *text;
    std::string expected;
  } cases[] = {
      {false, kDefault, u"am 12.05.2008 um", "3+10 date 2008-5-12 0:0:0 10 100"},
      {false, kDefault, u"31.02.2008", "none"},  // no order finds a February 31
      {false, kDefault, u"29.02.2007", "0+10 date 2007-2-29 0:0:0 10 100"},  // February always allows 29
      {false, kDefault, u"bis 12.05. fertig", "none"},
      {false, kDefault | iNVdateandtime::kWithoutYear, u"bis 12.05. fertig", "4+6 date 0-5-12 0:0:0 10 100"},
      {false, kDefault, u"Stand 12.05.2008.", "6+10 date 2008-5-12 0:0:0 10 100"},  // before the last '.'
      {false, kDefault, u"12. Mai", "none"},
      {true, kDefault, u"on May 12, 2008 we", "3+12 date 2008-5-12 0:0:0 101 100"},  // ',' is no date separator
      {true, kDefault, u"on 12 May 2008", "none"},  // a space before any separator
      {true, kDefault, u"at 10:30 PM", "3+8 time 0-0-0 22:30:0 10 100"},
      {true, kDefault, u"at 12:15 AM", "3+8 time 0-0-0 0:15:0 10 100"},
      {true, kDefault, u"at 10:30PM", "none"},  // digits before the designator are dropped: one part left
      {false, kDefault, u"um 24:00", "none"},
      {false, kDefault, u"um 22:30:05 Uhr", "3+8 time 0-0-0 22:30:5 10 100"},
      {false, kDefault, u"12.05.99", "0+8 date 1999-5-12 0:0:0 10 100"},
      {false, kDefault, u"12.05.49", "0+8 date 2049-5-12 0:0:0 10 100"},
      {false, kDefault | iNVdateandtime::kKeepTwoDigitYears, u"12.05.99", "0+8 date 99-5-12 0:0:0 10 100"},
      {false, kDefault, u"12.05.20081", "none"},  // a date part of five digits
      {false, kDefault, u"um 10:305", "none"},    // a time part of three digits
      {false, kDefault, u"a12.05.2008", "none"},  // after a letter
      {true, kDefault, u"at 10:30", "3+5 time 0-0-0 10:30:0 102 100"},  // no designator: not the English form
      // The designators with points, in small letters and with a blank.
      {true, kDefault, u"at 4:00 p.m.", "3+9 time 0-0-0 16:0:0 10 100"},
      {true, kDefault, u"at 4:00 P.M. sharp", "3+9 time 0-0-0 16:0:0 10 100"},
      {true, kDefault, u"at 9:30 a. m.", "3+10 time 0-0-0 9:30:0 10 100"},
      {true, kDefault, u"at 12:15 a.m.", "3+10 time 0-0-0 0:15:0 10 100"},
      {true, kDefault, u"at 4:00 pm", "3+7 time 0-0-0 16:0:0 10 100"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(checktest::Narrow(c.text));
    CDateSide side(c.english ? en : de, nullptr, c.options);
    EXPECT_EQ(side.Read(c.text), c.expected);
  }
  // The long picture decides the long order: its day of the week ("dddd") and quoted text
  // are no day field, so a wrong LOCALE_ILDATE does not turn May 12 into 5 December.
  {
    CTableLanguage *wrong = DateLanguage(true);
    wrong->values[LOCALE_ILDATE] = u"1";
    CDateSide side(wrong);
    EXPECT_EQ(side.dates->LongOrder(), 0);
    EXPECT_EQ(side.Read(u"on May 12, 2008 we"), "3+12 date 2008-5-12 0:0:0 101 100");
    wrong->values[LOCALE_SLONGDATE] = u"'d''e ' dddd d MMMM yyyy";
    CDateSide quoted(wrong);
    EXPECT_EQ(quoted.dates->LongOrder(), 1);
    wrong->Release();
  }
  // A German target with the English separator: read in the English long order, and not
  // the German form.
  {
    CDateSide target(de, en);
    EXPECT_EQ(target.Read(u"am 5/12/2008"), "3+9 date 2008-5-12 0:0:0 101 100");
    EXPECT_EQ(target.Read(u"am 12.05.2008"), "3+10 date 2008-5-12 0:0:0 10 100");
  }
  // An hour without its leading zero is the language's form where its short time format
  // writes the hour so, and the time format's width is asked otherwise.
  {
    CTableLanguage *shortHour = DateLanguage(false);
    shortHour->values[LOCALE_SSHORTTIME] = u"H:mm";
    CDateSide single(shortHour, nullptr, kDefault);
    EXPECT_EQ(single.Read(u"um 9:00 Uhr"), "3+4 time 0-0-0 9:0:0 10 100");
    shortHour->values[LOCALE_SSHORTTIME] = u"HH:mm";
    CDateSide twoDigits(shortHour, nullptr, kDefault);
    EXPECT_EQ(twoDigits.Read(u"um 9:00 Uhr"), "3+4 time 0-0-0 9:0:0 102 100");
    shortHour->Release();
  }
  de->Release();
  en->Release();
}

TEST(DatesAndTimes, NamesTheLongestFirstAndStartCharacters) {
  BindTexts();
  CTableLanguage *de = DateLanguage(false);
  CDateSide side(de);
  int length = 0;
  EXPECT_EQ(side.dates->LookupName(u"M\u00e4rz 2008", 9, &length), 0x203);
  EXPECT_EQ(length, 4);  // "März", not "Mär"
  EXPECT_EQ(side.dates->LookupName(u"M\u00e4r.", 4, &length), 0x203);
  EXPECT_EQ(length, 3);
  EXPECT_EQ(side.dates->LookupName(u"Montag,", 7, &length), 0x101);
  EXPECT_EQ(side.dates->LookupName(u"Mist", 4, &length), 0x103);  // "Mi", Wednesday
  EXPECT_EQ(side.dates->LookupName(u"Xaver", 5, &length), 0);
  auto *heap = new iMallocHeap;
  WCHAR *chars = nullptr;
  unsigned count = 0;
  ASSERT_EQ(side.dates->GetStartChars(heap, &chars, &count), S_OK);
  EXPECT_EQ(count, 7u * 2 + 12u * 2);  // German: no designators, no shortest names
  EXPECT_EQ(std::u16string(chars).find(u'M') != std::u16string::npos, true);
  heap->Free(chars);
  heap->Release();
  de->Release();
}

TEST(DatesAndTimes, FormatValueWritesShortDateAndTime) {
  BindTexts();
  CTableLanguage *de = DateLanguage(false), *en = DateLanguage(true);
  struct {
    IParseTable *language;
    int kind;
    WORD fields[8];
    std::string expected;
  } cases[] = {
      {de, NK_DATETIME, {2008, 5, 1, 12, 22, 30, 0, 0}, "12.05.2008 22:30:00"},
      {de, NK_DATE, {2008, 5, 1, 2, 0, 0, 0, 0}, "02.05.2008"},
      {en, NK_DATE, {2008, 5, 1, 12, 0, 0, 0, 0}, "5/12/2008"},
      {en, NK_TIME, {0, 0, 0, 0, 22, 30, 5, 0}, "10:30:05 PM"},
      {en, NK_TIME, {0, 0, 0, 0, 0, 15, 0, 0}, "12:15:00 AM"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.expected);
    CDateSide side(c.language);
    _RESULT_NUMBER value;
    value.value.kind = c.kind;
    std::copy(c.fields, c.fields + 8, value.value.date);
    WCHAR buffer[64];
    int length = 64;
    ASSERT_EQ(side.dates->FormatValue(&value, buffer, &length), S_OK);
    EXPECT_EQ(checktest::Narrow(std::u16string(buffer, length)), c.expected);
  }
  CDateSide side(de);
  _RESULT_NUMBER real;
  real.value.kind = NK_REAL;
  WCHAR buffer[8];
  int length = 8;
  EXPECT_EQ(side.dates->FormatValue(&real, buffer, &length), E_INVALIDARG);
  EXPECT_EQ(side.dates->FormatValue(nullptr, buffer, &length), E_INVALIDARG);
  de->Release();
  en->Release();
}

TEST(DatesAndTimes, ADateAloneKeepsItsDayEastOfUniversalTime) {
  BindTexts();
  // Berlin in winter: local = UTC + 1 hour (bias -60). The date alone names its own day;
  // a date with a time moves to universal time.
  CTableLanguage *de = DateLanguage(false);
  de->values[0x1001D] = u"-60";
  CDateSide side(de);
  EXPECT_EQ(side.dates->Bias(), -60);
  EXPECT_EQ(side.Read(u"am 12.05.2008"), "3+10 date 2008-5-12 0:0:0 10 100");
  EXPECT_EQ(side.Read(u"am 12.05.2008 00:30"), "3+16 time and date 2008-5-11 23:30:0 10 100");
  de->Release();
}

TEST(DatesAndTimes, SettingsAndIdentity) {
  BindTexts();
  auto *dates = new iNVdateandtime;
  EXPECT_EQ(dates->GetTypeId(), 204);
  WCHAR name[64];
  int length = 64;
  ASSERT_EQ(dates->GetName(name, &length), S_OK);
  EXPECT_EQ(std::u16string(name, length), u"Date and time");
  length = 64;
  ASSERT_EQ(dates->GetErrorText(101, name, &length), S_OK);
  EXPECT_EQ(std::u16string(name, length), u"date format");
  EXPECT_EQ(dates->GetErrorText(5, name, &length), E_INVALIDARG);
  CLSID clsid{};
  ASSERT_EQ(dates->GetClassID(&clsid), S_OK);
  EXPECT_TRUE(IsEqualGuid(clsid, CLSID_iNVdateandtime));
  qvtest::Ptr<IQVXmlDocument> document;
  qvtest::Ptr<IQVXmlNode> node;
  ASSERT_EQ(checktest::SettingsNode("<NumTyp><options>7</options><ApproxYear>1980</ApproxYear></NumTyp>", &document,
                                    &node),
            S_OK);
  dates->LoadSettings(document, node);
  EXPECT_EQ(dates->Options(), 7u);
  dates->SetOptions(13);
  dates->SaveSettings(document, node);
  dates->SetOptions(0);
  dates->LoadSettings(document, node);
  EXPECT_EQ(dates->Options(), 13u);
  qvtest::Ptr<IQVXmlDocument> other;
  qvtest::Ptr<IQVXmlNode> empty;
  ASSERT_EQ(checktest::SettingsNode("<NumTyp/>", &other, &empty), S_OK);
  dates->LoadSettings(other, empty);
  EXPECT_EQ(dates->Options(), 5u);
  dates->Release();
}

TEST(DatesAndTimes, ConventionsOfTheLanguageModule) {
  BindTexts();
  struct {
    LCID lcid;
    int shortOrder, longOrder;
    bool hour24;
    std::string sample, expected;
  } rows[] = {
      {0x0407, 1, 1, true, "am 12.05.2008", "3+10 date 2008-5-12 0:0:0 10 100"},
      {0x0409, 0, 0, false, "on 5/12/2008", "3+9 date 2008-5-12 0:0:0 10 100"},
      {0x0409, 0, 0, false, "on May 12, 2008", "3+12 date 2008-5-12 0:0:0 101 100"},  // month, day, year
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.lcid);
    checktest::CLanguage language(row.lcid);
    ASSERT_TRUE(language.language);
    CDateSide side(language.language);
    EXPECT_EQ(side.dates->ShortOrder(), row.shortOrder);
    EXPECT_EQ(side.dates->LongOrder(), row.longOrder);
    EXPECT_EQ(side.dates->Hour24(), row.hour24);
    EXPECT_EQ(side.Read(Widen(row.sample)), row.expected);
  }
}

}  // namespace
