// Locale data: the built-in table, identifiers and names, and the default locale.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <win32/error.h>
#include <win32/nls.h>

namespace {

// Compares the locale functions with known facts about languages and countries, first the stored
// data and identifiers, then the formatting of dates, times, numbers and money. Small helpers such
// as Info and Date turn each buffer call into a string and answer "<error>" when the call returns
// 0, so a table row can expect a failure like any other value, and an empty value stays distinct
// from it. The last error is read right after the failing call, before another call can replace
// it. Tables name the locale by number, which keeps them independent of the machine's own
// settings.
std::u16string Info(LCID lcid, LCTYPE type) {
  char16_t buf[128];
  const int n = GetLocaleInfoW(lcid, type, buf, 128);
  return n ? std::u16string(buf) : u"<error>";
}

// LOCALE_RETURN_NUMBER makes the function write a DWORD into the text buffer. Sizes still count
// 16-bit characters, so the DWORD is 2, both as the size passed and as the result.
DWORD InfoNumber(LCID lcid, LCTYPE type) {
  DWORD value = 0;
  EXPECT_EQ(GetLocaleInfoW(lcid, type | LOCALE_RETURN_NUMBER, reinterpret_cast<LPWSTR>(&value), 2), 2);
  return value;
}

TEST(Locale, SpotChecksOfTheTable) {
  // Rows are picked where locales are easily confused. 0x0C0A and 0x040A are both Spanish, with
  // modern and traditional sorting, and differ in their abbreviations. Grouping "3;2;0" means one
  // group of three and then groups of two, as in 12,34,567. The thirteenth month is empty but no
  // error, and Russian month names have a second form for use beside a day number.
  struct Case {
    LCID lcid;
    LCTYPE type;
    std::u16string value;
  } cases[] = {
      {0x0407, LOCALE_SLANGUAGE, u"German (Germany)"},
      {0x0407, LOCALE_SENGLISHLANGUAGENAME, u"German"},
      {0x0407, LOCALE_SNATIVELANGNAME, u"Deutsch"},
      {0x0407, LOCALE_SNATIVECTRYNAME, u"Deutschland"},
      {0x0407, LOCALE_SABBREVLANGNAME, u"DEU"},
      {0x0407, LOCALE_SABBREVCTRYNAME, u"DEU"},
      {0x0407, LOCALE_IDEFAULTANSICODEPAGE, u"1252"},
      {0x0407, LOCALE_IDEFAULTCODEPAGE, u"850"},
      {0x0407, LOCALE_ICOUNTRY, u"49"},
      {0x0407, LOCALE_ILANGUAGE, u"0407"},
      {0x0407, LOCALE_SNAME, u"de-DE"},
      {0x0407, LOCALE_SISO639LANGNAME, u"de"},
      {0x0407, LOCALE_SISO639LANGNAME2, u"deu"},
      {0x0407, LOCALE_SISO3166CTRYNAME, u"DE"},
      {0x0407, LOCALE_SDECIMAL, u","},
      {0x0407, LOCALE_STHOUSAND, u"."},
      {0x040C, LOCALE_STHOUSAND, u"\u202F"},
      {0x080C, LOCALE_STHOUSAND, u"\u202F"},
      {0x040C, LOCALE_SMONTHOUSANDSEP, u"\u202F"},
      {0x0407, LOCALE_SLIST, u";"},
      {0x0407, LOCALE_SSHORTDATE, u"dd.MM.yyyy"},
      {0x0407, LOCALE_SLONGDATE, u"dddd, d. MMMM yyyy"},
      {0x0407, LOCALE_STIMEFORMAT, u"HH:mm:ss"},
      {0x0407, LOCALE_SCURRENCY, u"\u20AC"},
      {0x0407, LOCALE_SINTLSYMBOL, u"EUR"},
      {0x0407, LOCALE_SDAYNAME1, u"Montag"},
      {0x0407, LOCALE_SMONTHNAME3, u"M\u00E4rz"},
      {0x0407, LOCALE_SMONTHNAME13, u""},
      {0x0409, LOCALE_SABBREVLANGNAME, u"ENU"},
      {0x0409, LOCALE_SABBREVCTRYNAME, u"USA"},
      {0x0409, LOCALE_IDEFAULTCODEPAGE, u"437"},
      {0x0409, LOCALE_SSHORTDATE, u"M/d/yyyy"},
      {0x0409, LOCALE_STIMEFORMAT, u"h:mm:ss tt"},
      {0x0409, LOCALE_S1159, u"AM"},
      {0x0409, LOCALE_SSHORTESTDAYNAME7, u"Su"},
      {0x0409, LOCALE_SGROUPING, u"3;0"},
      {0x0409, LOCALE_IMEASURE, u"1"},
      {0x0411, LOCALE_IDEFAULTANSICODEPAGE, u"932"},
      {0x0411, LOCALE_SABBREVLANGNAME, u"JPN"},
      {0x0411, LOCALE_SSHORTDATE, u"yyyy/MM/dd"},
      {0x0804, LOCALE_SNAME, u"zh-CN"},
      {0x0804, LOCALE_IDEFAULTANSICODEPAGE, u"936"},
      {0x0804, LOCALE_SABBREVLANGNAME, u"CHS"},
      {0x0804, LOCALE_ICOUNTRY, u"86"},
      {0x0C0A, LOCALE_SNAME, u"es-ES"},
      {0x0C0A, LOCALE_SABBREVLANGNAME, u"ESN"},
      {0x040A, LOCALE_SABBREVLANGNAME, u"ESP"},
      {0x040C, LOCALE_SLANGUAGE, u"French (France)"},
      {0x040C, LOCALE_SABBREVLANGNAME, u"FRA"},
      {0x040C, LOCALE_ICOUNTRY, u"33"},
      {0x0419, LOCALE_SENGLISHLANGUAGENAME, u"Russian"},
      {0x0419, LOCALE_IDEFAULTANSICODEPAGE, u"1251"},
      {0x0419, LOCALE_IDEFAULTCODEPAGE, u"866"},
      {0x0419, LOCALE_SMONTHNAME1, u"\u044F\u043D\u0432\u0430\u0440\u044C"},
      {0x0419, LOCALE_SMONTHNAME1 | LOCALE_RETURN_GENITIVE_NAMES, u"\u044F\u043D\u0432\u0430\u0440\u044F"},
      {0x0439, LOCALE_SGROUPING, u"3;2;0"},
      {0x0439, LOCALE_SNATIVEDIGITS, u"\u0966\u0967\u0968\u0969\u096A\u096B\u096C\u096D\u096E\u096F"},
      {0x0007, LOCALE_SNAME, u"de-DE"},  // neutral: its default sublanguage
      {LOCALE_INVARIANT, LOCALE_SABBREVLANGNAME, u"IVL"},
      {LOCALE_INVARIANT, LOCALE_SNAME, u""},
  };
  for (const Case &c : cases) {
    // The identifiers go into the trace in hexadecimal, since the compared strings alone would not
    // tell which row failed.
    SCOPED_TRACE(testing::Message() << std::hex << "lcid 0x" << c.lcid << " type 0x" << c.type);
    EXPECT_EQ(Info(c.lcid, c.type), c.value);
  }
}

// The date orders are facts of each locale: 0 month-day-year, 1 day-month-year,
// 2 year-month-day; a long picture's day of the week ("dddd") and its quoted text are no
// day field.
TEST(Locale, DateOrders) {
  struct Case {
    LCID lcid;
    // Kept apart because the short and the long picture are separate entries, and each order has
    // to agree with its own picture.
    DWORD shortOrder, longOrder;
  } cases[] = {
      {0x0409, 0, 0},  // en-US: M/d/yyyy, dddd, MMMM d, yyyy
      {0x0809, 1, 1},  // en-GB
      {0x0407, 1, 1},  // de-DE
      {0x040C, 1, 1},  // fr-FR
      {0x0410, 1, 1},  // it-IT
      {0x0C0A, 1, 1},  // es-ES
      {0x0419, 1, 1},  // ru-RU
      {0x0411, 2, 2},  // ja-JP
      {0x0804, 2, 2},  // zh-CN
      {0x0412, 2, 2},  // ko-KR
      {0x040E, 2, 2},  // hu-HU
  };
  for (const Case &c : cases) {
    // Shows the long picture as well, so that a wrong order can be checked against the text it
    // belongs to.
    SCOPED_TRACE(testing::Message() << std::hex << "lcid 0x" << c.lcid << " long picture "
                                    << testing::PrintToString(Info(c.lcid, LOCALE_SLONGDATE)));
    EXPECT_EQ(InfoNumber(c.lcid, LOCALE_IDATE), c.shortOrder);
    EXPECT_EQ(InfoNumber(c.lcid, LOCALE_ILDATE), c.longOrder);
  }
}

TEST(Locale, NumbersAndFlags) {
  EXPECT_EQ(InfoNumber(0x0407, LOCALE_IDEFAULTANSICODEPAGE), 1252u);
  EXPECT_EQ(InfoNumber(0x0407, LOCALE_ICOUNTRY), 49u);
  // The text form "0407" is hexadecimal, so the number is 0x0407 and not 407; the code page and
  // country code above are decimal.
  EXPECT_EQ(InfoNumber(0x0407, LOCALE_ILANGUAGE), 0x0407u);
  // Days count from Monday as 0, so Sunday is 6. The override flag must be separated from the type
  // before the lookup.
  EXPECT_EQ(InfoNumber(0x0407, LOCALE_IFIRSTDAYOFWEEK | LOCALE_NOUSEROVERRIDE), 0u);
  EXPECT_EQ(InfoNumber(0x0409, LOCALE_IFIRSTDAYOFWEEK), 6u);
  EXPECT_EQ(Info(0x0407, LOCALE_SDECIMAL | LOCALE_NOUSEROVERRIDE), u",");
  char16_t buf[8];
  // A text entry has no numeric form, so asking for one is an error of flags and not of the
  // locale.
  EXPECT_EQ(GetLocaleInfoW(0x0407, LOCALE_SDECIMAL | LOCALE_RETURN_NUMBER, buf, 8), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
  // Genitive forms go with month names; on a day name the flag is refused.
  EXPECT_EQ(GetLocaleInfoW(0x0407, LOCALE_SDAYNAME1 | LOCALE_RETURN_GENITIVE_NAMES, buf, 8), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
}

TEST(Locale, BufferRulesAndInvalidIdentifiers) {
  // "de-DE" and its terminator make 6. A size of 0 asks for this number without writing.
  EXPECT_EQ(GetLocaleInfoW(0x0407, LOCALE_SNAME, nullptr, 0), 6);
  char16_t buf[6];
  EXPECT_EQ(GetLocaleInfoW(0x0407, LOCALE_SNAME, buf, 6), 6);
  // Cleared so that an error left over from an earlier call cannot satisfy the check.
  SetLastError(0);
  // One character short fails outright: unlike the INI functions, this one does not cut the text.
  EXPECT_EQ(GetLocaleInfoW(0x0407, LOCALE_SNAME, buf, 5), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // An unknown language, an all-ones language, a known language with reserved high bits set, and a
  // placeholder that stands for no particular locale.
  for (LCID bad : {0x1234u, 0x0000FFFFu, 0x7F000409u, static_cast<LCID>(LOCALE_CUSTOM_UNSPECIFIED)}) {
    SetLastError(0);
    EXPECT_EQ(GetLocaleInfoW(bad, LOCALE_SNAME, buf, 6), 0) << std::hex << bad;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(IsValidLocale(bad, LCID_SUPPORTED));
  }
  // With a valid locale but an unknown type the error is about flags, which tells the two mistakes
  // apart.
  EXPECT_EQ(GetLocaleInfoW(0x0407, 0x7777, buf, 6), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
}

TEST(Locale, DefaultsAndThreadLocale) {
  // Taken from the system and not written as a number, so the test holds under whatever locale the
  // run has.
  const LCID user = GetUserDefaultLCID();
  EXPECT_TRUE(IsValidLocale(user, LCID_INSTALLED));
  // The two default identifiers are placeholders: each must resolve to the actual locale before
  // its data is looked up.
  EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_SNAME), Info(user, LOCALE_SNAME));
  EXPECT_EQ(Info(LOCALE_SYSTEM_DEFAULT, LOCALE_SNAME), Info(user, LOCALE_SNAME));
  EXPECT_EQ(GetUserDefaultLangID(), LANGIDFROMLCID(user));
  EXPECT_EQ(GetThreadLocale(), user);
  ASSERT_TRUE(SetThreadLocale(0x040C));
  EXPECT_EQ(GetThreadLocale(), 0x040Cu);
  // An unknown identifier is refused.
  EXPECT_FALSE(SetThreadLocale(0x1234));
}

TEST(Locale, IdentifierMacros) {
  // A language identifier is the sublanguage shifted left by 10 bits plus the primary language: 3
  // << 10 | 0x0A is 0x0C0A.
  EXPECT_EQ(MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), 0x0407);
  EXPECT_EQ(MAKELANGID(LANG_SPANISH, SUBLANG_SPANISH_MODERN), 0x0C0A);
  EXPECT_EQ(MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED), 0x0804);
  EXPECT_EQ(PRIMARYLANGID(0x0C0A), LANG_SPANISH);
  EXPECT_EQ(SUBLANGID(0x0C0A), SUBLANG_SPANISH_MODERN);
  // The sort order sits above the 16 bits of the language: 1 << 16 | 0x0407 is 0x00010407.
  EXPECT_EQ(MAKELCID(0x0407, SORT_GERMAN_PHONE_BOOK), 0x00010407u);
  EXPECT_EQ(LANGIDFROMLCID(0x00010407), 0x0407);
  EXPECT_EQ(SORTIDFROMLCID(0x00010407), 1);
  EXPECT_EQ(LOCALE_USER_DEFAULT, 0x0400u);
  EXPECT_EQ(LOCALE_SYSTEM_DEFAULT, 0x0800u);
  EXPECT_EQ(LOCALE_INVARIANT, 0x007Fu);
  // A different sort order does not change the locale's name.
  EXPECT_EQ(Info(MAKELCID(0x0407, SORT_GERMAN_PHONE_BOOK), LOCALE_SNAME), u"de-DE");
}

TEST(Locale, NamesAndIdentifiers) {
  // Names match without regard to case. "de" alone resolves to its default country, 0x0407, unless
  // the flag allows neutral names; then it stays 0x0007.
  struct Case {
    const char16_t *name;
    DWORD flags;
    LCID lcid;
  } cases[] = {
      {u"de-DE", 0, 0x0407},         {u"DE-de", 0, 0x0407},        {u"en-US", 0, 0x0409},
      {u"es-ES", 0, 0x0C0A},         {u"es-ES_tradnl", 0, 0x040A}, {u"sr-Latn-RS", 0, 0x241A},
      {u"de", 0, 0x0407},            {u"de", LOCALE_ALLOW_NEUTRAL_NAMES, 0x0007},
      {u"", 0, LOCALE_INVARIANT},    {u"zh-Hans", 0, 0x0804},
  };
  for (const Case &c : cases) EXPECT_EQ(LocaleNameToLCID(c.name, c.flags), c.lcid) << std::u16string(c.name).size();
  EXPECT_EQ(LocaleNameToLCID(u"xx-YY", 0), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  char16_t name[LOCALE_NAME_MAX_LENGTH];
  // Counts include the terminator: "ja-JP" gives 6 and "de" gives 3, as does the size query with a
  // null buffer.
  EXPECT_EQ(LCIDToLocaleName(0x0411, name, LOCALE_NAME_MAX_LENGTH, 0), 6);
  EXPECT_EQ(std::u16string(name), u"ja-JP");
  EXPECT_EQ(LCIDToLocaleName(0x0007, name, LOCALE_NAME_MAX_LENGTH, LOCALE_ALLOW_NEUTRAL_NAMES), 3);
  EXPECT_EQ(std::u16string(name), u"de");
  EXPECT_EQ(LCIDToLocaleName(0x0411, nullptr, 0, 0), 6);
  EXPECT_EQ(LCIDToLocaleName(0x1234, name, LOCALE_NAME_MAX_LENGTH, 0), 0);

  EXPECT_EQ(GetLocaleInfoEx(u"fr-FR", LOCALE_SABBREVLANGNAME, name, LOCALE_NAME_MAX_LENGTH), 4);
  EXPECT_EQ(std::u16string(name), u"FRA");
  EXPECT_EQ(GetLocaleInfoEx(u"xx", LOCALE_SNAME, name, LOCALE_NAME_MAX_LENGTH), 0);
}

// The enumeration callback receives just the text and no pointer of the caller's, so the results
// have to be collected in a global.
std::vector<std::u16string> g_enumerated;

// Copies the text, since the buffer is lent for the length of the call. TRUE asks for the next
// locale.
BOOL CALLBACK Collect(LPWSTR text) {
  g_enumerated.emplace_back(text);
  return TRUE;
}

TEST(Locale, EnumerationCoversEveryLanguage) {
  ASSERT_TRUE(EnumSystemLocalesW(Collect, LCID_SUPPORTED));
  EXPECT_GT(g_enumerated.size(), 200u);
  // Identifiers arrive as eight hexadecimal digits with leading zeros.
  EXPECT_NE(std::find(g_enumerated.begin(), g_enumerated.end(), u"00000407"), g_enumerated.end());
  // Every enumerated identifier answers, and every language has a name.
  for (const std::u16string &text : g_enumerated) {
    // std::stoul takes no char16_t string; the digits are ASCII, so copying them unit by unit into
    // a narrow string loses nothing.
    const LCID lcid = static_cast<LCID>(std::stoul(std::string(text.begin(), text.end()), nullptr, 16));
    EXPECT_TRUE(IsValidLocale(lcid, LCID_INSTALLED)) << std::hex << lcid;
    EXPECT_NE(Info(lcid, LOCALE_SLANGUAGE), u"<error>");
    EXPECT_NE(Info(lcid, LOCALE_SSHORTDATE), u"");
  }
}

}  // namespace

namespace {

// A null format means the locale's own picture, chosen by the flags; a format of the caller's
// replaces it.
std::u16string Date(LCID lcid, DWORD flags, const SYSTEMTIME &st, const char16_t *format = nullptr) {
  char16_t buf[128];
  return GetDateFormatW(lcid, flags, &st, format, buf, 128) ? std::u16string(buf) : u"<error>";
}

std::u16string Time(LCID lcid, DWORD flags, const SYSTEMTIME &st, const char16_t *format = nullptr) {
  char16_t buf[128];
  return GetTimeFormatW(lcid, flags, &st, format, buf, 128) ? std::u16string(buf) : u"<error>";
}

TEST(LocaleFormat, Dates) {
  // The day-of-week field says 0, Sunday, on purpose: the expected "Tuesday" shows that the
  // weekday is worked out from the date and the field ignored.
  const SYSTEMTIME st = {2024, 3, 0, 5, 14, 7, 9, 0};  // a Tuesday
  // In a picture, text in single quotes is literal and a doubled quote stands for one quote: 'd:
  // 'd gives "d: 5", where just the second d is the day. A single y gives the year without its
  // century, 24.
  struct Case {
    LCID lcid;
    DWORD flags;
    const char16_t *format;
    std::u16string out;
  } cases[] = {
      {0x0409, DATE_SHORTDATE, nullptr, u"3/5/2024"},
      {0x0409, DATE_LONGDATE, nullptr, u"Tuesday, March 5, 2024"},
      {0x0409, DATE_YEARMONTH, nullptr, u"March 2024"},
      {0x0407, 0, nullptr, u"05.03.2024"},
      {0x0407, DATE_LONGDATE, nullptr, u"Dienstag, 5. M\u00E4rz 2024"},
      {0x0411, DATE_SHORTDATE, nullptr, u"2024/03/05"},
      // Russian: the genitive month name when a day number is in the picture.
      {0x0419, 0, u"d MMMM yyyy", u"5 \u043C\u0430\u0440\u0442\u0430 2024"},
      {0x0419, 0, u"MMMM yyyy", u"\u043C\u0430\u0440\u0442 2024"},
      {0x0409, 0, u"dd'-'MMM'-'yy ''x'' ddd", u"05-Mar-24 'x' Tue"},
      {0x0409, 0, u"'d: 'd, y g", u"d: 5, 24 A.D."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.lcid << " flags " << c.flags);
    EXPECT_EQ(Date(c.lcid, c.flags, st, c.format), c.out);
  }
  // 29 February does not exist in 2023, so the date is refused and not carried over into March.
  const SYSTEMTIME bad = {2023, 2, 0, 29, 0, 0, 0, 0};
  EXPECT_EQ(Date(0x0409, 0, bad), u"<error>");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // A style flag and a picture both choose the layout, so giving the two together is an error.
  EXPECT_EQ(Date(0x0409, DATE_SHORTDATE, st, u"yyyy"), u"<error>");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
  // "3/5/2024" has 8 characters, and the terminator makes 9.
  EXPECT_EQ(GetDateFormatW(0x0409, DATE_SHORTDATE, &st, nullptr, nullptr, 0), 9);
}

TEST(LocaleFormat, Times) {
  const SYSTEMTIME st = {2024, 3, 2, 5, 14, 7, 9, 0};
  // The flags remove a part together with its separator: without seconds, "2:07:09 PM" becomes
  // "2:07 PM". Lower-case h counts to 12 and H to 24, a doubled letter pads with a zero, and a
  // single t gives just the first letter of the marker.
  struct Case {
    LCID lcid;
    DWORD flags;
    const char16_t *format;
    std::u16string out;
  } cases[] = {
      {0x0409, 0, nullptr, u"2:07:09 PM"},
      {0x0409, TIME_NOSECONDS, nullptr, u"2:07 PM"},
      {0x0409, TIME_NOTIMEMARKER, nullptr, u"2:07:09"},
      {0x0409, TIME_FORCE24HOURFORMAT, nullptr, u"14:07:09"},
      {0x0407, 0, nullptr, u"14:07:09"},
      {0x0407, TIME_NOMINUTESORSECONDS, nullptr, u"14"},
      {0x0409, 0, u"hh'h'mm tt", u"02h07 PM"},
      {0x0409, 0, u"H:m:s t", u"14:7:9 P"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.lcid << " flags " << c.flags);
    EXPECT_EQ(Time(c.lcid, c.flags, st, c.format), c.out);
  }
  SYSTEMTIME bad = st;
  // Hours run from 0 to 23; 24 is not taken as midnight.
  bad.wHour = 24;
  EXPECT_EQ(Time(0x0409, 0, bad), u"<error>");
}

// Without a format the locale supplies decimals, separators and grouping. The flags are fixed at
// 0, which a format of the caller's requires.
std::u16string Number(LCID lcid, const char16_t *value, const NUMBERFMTW *format = nullptr) {
  char16_t buf[64];
  return GetNumberFormatW(lcid, 0, value, format, buf, 64) ? std::u16string(buf) : u"<error>";
}

std::u16string Money(LCID lcid, const char16_t *value, const CURRENCYFMTW *format = nullptr) {
  char16_t buf[64];
  return GetCurrencyFormatW(lcid, 0, value, format, buf, 64) ? std::u16string(buf) : u"<error>";
}

TEST(LocaleFormat, Numbers) {
  // The format structures take pointers to writable text and do not own it, so these arrays must
  // live as long as the formats are used.
  char16_t dot[] = u".", space[] = u" ";
  // Three decimals, no zero before the point, groups of three and then twos, and negatives in
  // parentheses: -1234567.5 becomes (12 34 567.500).
  NUMBERFMTW indic = {3, 0, 32, dot, space, 0};
  // Grouping 30 splits off a single group of three and leaves the rest whole: 1234567 becomes 1234
  // 567.
  NUMBERFMTW once = {0, 1, 30, dot, space, 1};
  // Rounding works on the decimal text and can carry into a new group: 999.995 becomes 1,000.00. A
  // value that rounds to zero loses its sign. Input may hold a leading minus, digits and one
  // point; a blank, a letter, a second point or a lone minus is an error.
  struct Case {
    LCID lcid;
    const char16_t *value;
    const NUMBERFMTW *format;
    std::u16string out;
  } cases[] = {
      {0x0409, u"1234567.891", nullptr, u"1,234,567.89"},
      {0x0409, u"-1234.5", nullptr, u"-1,234.50"},
      {0x0409, u"0.125", nullptr, u"0.13"},  // half away from zero
      {0x0409, u"-0.125", nullptr, u"-0.13"},
      {0x0409, u"999.995", nullptr, u"1,000.00"},
      {0x0409, u"-0.001", nullptr, u"0.00"},
      {0x0409, u".5", nullptr, u"0.50"},
      {0x0407, u"1234567.891", nullptr, u"1.234.567,89"},
      {0x0439, u"1234567.891", nullptr, u"12,34,567.89"},
      {0x0409, u"-1234567.5", &indic, u"(12 34 567.500)"},
      {0x0409, u"0.5", &indic, u".500"},
      {0x0409, u"1234567", &once, u"1234 567"},
      {0x0409, u"12a", nullptr, u"<error>"},
      {0x0409, u"1.2.3", nullptr, u"<error>"},
      {0x0409, u" 1", nullptr, u"<error>"},
      {0x0409, u"-", nullptr, u"<error>"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.lcid << " " << std::u16string(c.value).size());
    EXPECT_EQ(Number(c.lcid, c.value, c.format), c.out);
  }
  char16_t buf[4];
  // "1,234.00" needs 9 characters with its terminator, so 4 are too few.
  EXPECT_EQ(GetNumberFormatW(0x0409, 0, u"1234", nullptr, buf, 4), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // The flag conflicts with a format of the caller's. This is reported ahead of the size, although
  // "1.000" would not fit into 4 characters either.
  EXPECT_EQ(GetNumberFormatW(0x0409, LOCALE_NOUSEROVERRIDE, u"1", &indic, buf, 4), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
}

TEST(LocaleFormat, Currency) {
  char16_t comma[] = u",", dot[] = u".", eur[] = u"EUR";
  // Comma for decimals, point for groups; negative order 8 and positive order 3 both put the
  // symbol behind the number after a blank.
  CURRENCYFMTW custom = {2, 1, 3, comma, dot, 8, 3, eur};
  // The symbol's place and the negative form come from the locale: parentheses for US dollars, a
  // leading minus and a trailing symbol for German. Yen have no decimals, so 1234.5 rounds to
  // 1,235.
  struct Case {
    LCID lcid;
    const char16_t *value;
    const CURRENCYFMTW *format;
    std::u16string out;
  } cases[] = {
      {0x0409, u"1234.5", nullptr, u"$1,234.50"},
      {0x0409, u"-1234.5", nullptr, u"($1,234.50)"},
      {0x0407, u"-1234.5", nullptr, u"-1.234,50 \u20AC"},
      {0x0407, u"1234.5", nullptr, u"1.234,50 \u20AC"},
      {0x0411, u"1234.5", nullptr, u"\u00A51,235"},
      {0x0409, u"1234.5", &custom, u"1.234,50 EUR"},
      {0x0409, u"-1234.5", &custom, u"-1.234,50 EUR"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.lcid);
    EXPECT_EQ(Money(c.lcid, c.value, c.format), c.out);
  }
}

}  // namespace
