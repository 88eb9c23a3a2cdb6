// Locale data: the built-in table, identifiers and names, and the default locale.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <win32/error.h>
#include <win32/nls.h>

namespace {

std::u16string Info(LCID lcid, LCTYPE type) {
  char16_t buf[128];
  const int n = GetLocaleInfoW(lcid, type, buf, 128);
  return n ? std::u16string(buf) : u"<error>";
}

DWORD InfoNumber(LCID lcid, LCTYPE type) {
  DWORD value = 0;
  EXPECT_EQ(GetLocaleInfoW(lcid, type | LOCALE_RETURN_NUMBER, reinterpret_cast<LPWSTR>(&value), 2), 2);
  return value;
}

TEST(Locale, SpotChecksOfTheTable) {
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
    SCOPED_TRACE(testing::Message() << std::hex << "lcid 0x" << c.lcid << " type 0x" << c.type);
    EXPECT_EQ(Info(c.lcid, c.type), c.value);
  }
}

TEST(Locale, NumbersAndFlags) {
  EXPECT_EQ(InfoNumber(0x0407, LOCALE_IDEFAULTANSICODEPAGE), 1252u);
  EXPECT_EQ(InfoNumber(0x0407, LOCALE_ICOUNTRY), 49u);
  EXPECT_EQ(InfoNumber(0x0407, LOCALE_ILANGUAGE), 0x0407u);
  EXPECT_EQ(InfoNumber(0x0407, LOCALE_IFIRSTDAYOFWEEK | LOCALE_NOUSEROVERRIDE), 0u);
  EXPECT_EQ(InfoNumber(0x0409, LOCALE_IFIRSTDAYOFWEEK), 6u);
  EXPECT_EQ(Info(0x0407, LOCALE_SDECIMAL | LOCALE_NOUSEROVERRIDE), u",");
  char16_t buf[8];
  EXPECT_EQ(GetLocaleInfoW(0x0407, LOCALE_SDECIMAL | LOCALE_RETURN_NUMBER, buf, 8), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
  EXPECT_EQ(GetLocaleInfoW(0x0407, LOCALE_SDAYNAME1 | LOCALE_RETURN_GENITIVE_NAMES, buf, 8), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
}

TEST(Locale, BufferRulesAndInvalidIdentifiers) {
  EXPECT_EQ(GetLocaleInfoW(0x0407, LOCALE_SNAME, nullptr, 0), 6);
  char16_t buf[6];
  EXPECT_EQ(GetLocaleInfoW(0x0407, LOCALE_SNAME, buf, 6), 6);
  SetLastError(0);
  EXPECT_EQ(GetLocaleInfoW(0x0407, LOCALE_SNAME, buf, 5), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  for (LCID bad : {0x1234u, 0x0000FFFFu, 0x7F000409u, static_cast<LCID>(LOCALE_CUSTOM_UNSPECIFIED)}) {
    SetLastError(0);
    EXPECT_EQ(GetLocaleInfoW(bad, LOCALE_SNAME, buf, 6), 0) << std::hex << bad;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(IsValidLocale(bad, LCID_SUPPORTED));
  }
  EXPECT_EQ(GetLocaleInfoW(0x0407, 0x7777, buf, 6), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
}

TEST(Locale, DefaultsAndThreadLocale) {
  const LCID user = GetUserDefaultLCID();
  EXPECT_TRUE(IsValidLocale(user, LCID_INSTALLED));
  EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_SNAME), Info(user, LOCALE_SNAME));
  EXPECT_EQ(Info(LOCALE_SYSTEM_DEFAULT, LOCALE_SNAME), Info(user, LOCALE_SNAME));
  EXPECT_EQ(GetUserDefaultLangID(), LANGIDFROMLCID(user));
  EXPECT_EQ(GetThreadLocale(), user);
  ASSERT_TRUE(SetThreadLocale(0x040C));
  EXPECT_EQ(GetThreadLocale(), 0x040Cu);
  EXPECT_FALSE(SetThreadLocale(0x1234));
}

TEST(Locale, IdentifierMacros) {
  EXPECT_EQ(MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), 0x0407);
  EXPECT_EQ(MAKELANGID(LANG_SPANISH, SUBLANG_SPANISH_MODERN), 0x0C0A);
  EXPECT_EQ(MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED), 0x0804);
  EXPECT_EQ(PRIMARYLANGID(0x0C0A), LANG_SPANISH);
  EXPECT_EQ(SUBLANGID(0x0C0A), SUBLANG_SPANISH_MODERN);
  EXPECT_EQ(MAKELCID(0x0407, SORT_GERMAN_PHONE_BOOK), 0x00010407u);
  EXPECT_EQ(LANGIDFROMLCID(0x00010407), 0x0407);
  EXPECT_EQ(SORTIDFROMLCID(0x00010407), 1);
  EXPECT_EQ(LOCALE_USER_DEFAULT, 0x0400u);
  EXPECT_EQ(LOCALE_SYSTEM_DEFAULT, 0x0800u);
  EXPECT_EQ(LOCALE_INVARIANT, 0x007Fu);
  EXPECT_EQ(Info(MAKELCID(0x0407, SORT_GERMAN_PHONE_BOOK), LOCALE_SNAME), u"de-DE");
}

TEST(Locale, NamesAndIdentifiers) {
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

std::vector<std::u16string> g_enumerated;

BOOL CALLBACK Collect(LPWSTR text) {
  g_enumerated.emplace_back(text);
  return TRUE;
}

TEST(Locale, EnumerationCoversEveryLanguage) {
  ASSERT_TRUE(EnumSystemLocalesW(Collect, LCID_SUPPORTED));
  EXPECT_GT(g_enumerated.size(), 200u);
  EXPECT_NE(std::find(g_enumerated.begin(), g_enumerated.end(), u"00000407"), g_enumerated.end());
  // Every enumerated identifier answers, and every language has a name.
  for (const std::u16string &text : g_enumerated) {
    const LCID lcid = static_cast<LCID>(std::stoul(std::string(text.begin(), text.end()), nullptr, 16));
    EXPECT_TRUE(IsValidLocale(lcid, LCID_INSTALLED)) << std::hex << lcid;
    EXPECT_NE(Info(lcid, LOCALE_SLANGUAGE), u"<error>");
    EXPECT_NE(Info(lcid, LOCALE_SSHORTDATE), u"");
  }
}

}  // namespace
