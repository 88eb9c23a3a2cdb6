// The settings store of the language pages: values written into their Locale elements and
// the value cache, binary values, the short code, the language list's state and values of
// any length.
#include <string>
#include <gtest/gtest.h>
#include <win32/nls.h>
#include <win32/wstring.h>

#include "pagetest.h"
#include "tabledata.h"

namespace {

using pagetest::LanguageFixture;
using langtest::Ptr;

// The search resumes one character after each hit, so overlapping occurrences count too: "aa" is
// found twice in "aaa".
size_t Count(const std::string &text, const std::string &part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

using Store = LanguageFixture;

// The second write of a key has to replace the text in its element. The count over the saved
// settings would show a second element, which reading the value back through the cache could not.
TEST_F(Store, KeyWrittenTwiceKeepsOneElementAndTheNewText) {
  iParseTable *language = Blank(1031);
  // A length of -1 means the text ends at its terminator; the next write passes the exact count
  // instead, 5 for IVXLC. Both forms must store the same way.
  ASSERT_EQ(S_OK, language->SetValueText(QVLT_ROMANLETTERS, u"IVX", -1));
  ASSERT_EQ(S_OK, language->SetValueText(QVLT_ROMANLETTERS, u"IVXLC", 5));
  std::string saved = SavedSettings(language);
  EXPECT_EQ(Count(saved, "LCType=\"0x00010002\""), 1u) << saved;
  EXPECT_EQ(langtest::LocaleText(language, QVLT_ROMANLETTERS), u"IVXLC");
  std::u16string text;
  ASSERT_TRUE(ElementText(language, QVLT_ROMANLETTERS, &text));
  EXPECT_EQ(text, u"IVXLC");
  // Keys below and above keep the cache sorted: each reads its own text.
  ASSERT_EQ(S_OK, language->SetValueText(LOCALE_SDECIMAL, u",", -1));
  ASSERT_EQ(S_OK, language->SetValueText(QVLT_MOSTWORDS, u"der,die", -1));
  EXPECT_EQ(langtest::LocaleText(language, LOCALE_SDECIMAL), u",");
  EXPECT_EQ(langtest::LocaleText(language, QVLT_MOSTWORDS), u"der,die");
  EXPECT_EQ(langtest::LocaleText(language, QVLT_ROMANLETTERS), u"IVXLC");
}

// The short name is held by the language object and read with ShortName(). It must appear neither
// among the elements nor, under its key 0x00020004, in the saved settings.
TEST_F(Store, ShortNameIsNeverAnElement) {
  iParseTable *language = Blank(1031);
  ASSERT_EQ(S_OK, language->SetValueText(QVLT_SHORTNAME, u"pt-BR", -1));
  EXPECT_EQ(std::u16string(language->ShortName()), u"pt-BR");
  EXPECT_FALSE(ElementText(language, QVLT_SHORTNAME));
  EXPECT_EQ(SavedSettings(language).find("0x00020004"), std::string::npos);
}

// The bytes are stored as two hexadecimal digits each, with a leading zero where needed: 0x01
// becomes 01 and 0x0c becomes 0C. HoldsValue must stay false, because only text values go into the
// cache here.
TEST_F(Store, BinaryValuesAsUpperCaseHexadecimalOutsideTheCache) {
  iParseTable *language = Blank(1031);
  const BYTE bytes[] = {0xAB, 0x01, 0xFF, 0x0c};
  ASSERT_EQ(S_OK, language->SetValueBinary(QVLT_FONT, bytes, sizeof bytes));
  std::u16string text;
  ASSERT_TRUE(ElementText(language, QVLT_FONT, &text));
  EXPECT_EQ(text, u"AB01FF0C");
  EXPECT_FALSE(language->HoldsValue(QVLT_FONT));
  BYTE back[8] = {};
  // The size goes in as the capacity of the buffer, 8, and comes back as the number of bytes
  // decoded, 4.
  ULONG size = sizeof back;
  ASSERT_EQ(S_OK, language->GetTableBlob(QVLT_FONT, back, &size));
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(back[3], 0x0C);
}

// The cases follow the three sources of a short code: a stored short name, unchanged in case; the
// cached abbreviations, cut to two letters each, so DEU and CHE give DE-CH; and the platform's
// data for the LCID.
TEST_F(Store, ShortCodes) {
  struct Case {
    const char *name;
    const WCHAR *shortName;      // set as the language's short name unless null
    const WCHAR *language, *country;  // abbreviations given as stored values unless null
    LCID lcid;
    const WCHAR *expected;
  } cases[] = {
      {"StoredShortNameKeptAsItIs", u"pt-BR", nullptr, nullptr, 1046, u"pt-BR"},
      {"FromTheAbbreviations", nullptr, u"DEU", u"CHE", 1031, u"DE-CH"},
      {"FromThePlatformsLocaleData", nullptr, nullptr, nullptr, 1031, u"DE-DE"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    iParseTable *language = Blank(c.lcid);
    if (c.shortName) language->SetValueText(QVLT_SHORTNAME, c.shortName, -1);
    if (c.language) language->CacheValue(LOCALE_SABBREVLANGNAME, c.language, -1);
    if (c.country) language->CacheValue(LOCALE_SABBREVCTRYNAME, c.country, -1);
    WCHAR code[16] = {};
    int n = language->GetShortCode(code, 16);
    EXPECT_EQ(std::u16string(code), c.expected);
    // The result is the length without the terminator, so 5 for "pt-BR".
    EXPECT_EQ(n, static_cast<int>(std::u16string(c.expected).size()));
  }
}

TEST_F(Store, LanguageListStateFollowsTheLoad) {
  iParseTable *german = German();
  const std::u16string list = qv::FromUtf8(folder + "/languages.csv");
  ASSERT_EQ(S_OK, german->LoadLanguageDatabase(list.c_str()));
  EXPECT_TRUE(db->State() & iLangDB::kLoadedFromFile);
  // The order matters: the load before this one set the flag, so the check after it shows that a
  // failed load clears the flag again.
  EXPECT_TRUE(FAILED(german->LoadLanguageDatabase(qv::FromUtf8(folder + "/missing.csv").c_str())));
  EXPECT_FALSE(db->State() & iLangDB::kLoadedFromFile);
  EXPECT_EQ(E_POINTER, german->LoadLanguageDatabase(nullptr));
  EXPECT_EQ(E_FAIL, Blank(1031)->LoadLanguageDatabase(list.c_str())) << "no database";
}

TEST_F(Store, ValuesOfAnyLength) {
  iParseTable *language = Blank(1031);
  // 70000 characters are more than a 16-bit length can count, and the different last character
  // shows that the end of the text arrives as well.
  std::u16string longList(70000, u'a');
  longList.back() = u'z';
  ASSERT_EQ(S_OK, language->SetValueText(QVLT_VALIDCHARS, longList.c_str(), -1));
  std::u16string text;
  ASSERT_EQ(S_OK, language->GetValueText(QVLT_VALIDCHARS, text));
  EXPECT_EQ(text.size(), longList.size());
  EXPECT_EQ(text.back(), u'z');
  // The string still holds the 70000 characters from the read before, so finding it empty proves
  // that the call cleared it.
  ASSERT_EQ(S_OK, language->GetValueText(QVLT_MOSTWORDS, text));
  EXPECT_TRUE(text.empty()) << "an own key without a value reads empty";
  EXPECT_TRUE(FAILED(language->GetValueText(0x10070, text)));
}

TEST_F(Store, SettingTableLoadsFromItsElement) {
  iParseTable *german = German();
  Ptr<iParseTable_TableData> table(new iParseTable_TableData());
  EXPECT_EQ(E_POINTER, german->LoadSettingTable(QVLT_TYPO2, nullptr));
  EXPECT_TRUE(SUCCEEDED(german->LoadSettingTable(QVLT_TYPO2, table)));
  EXPECT_TRUE(ElementText(german, QVLT_TYPO2)) << "the element is made when missing";
}

// The character classes come from the cached values: a separator written through the
// store marks its character once the table is built again.
TEST_F(Store, WrittenSeparatorMarksItsCharacter) {
  iParseTable *german = German();
  // The apostrophe must not be a separator beforehand, or the check at the end would pass without
  // the write having had an effect.
  EXPECT_FALSE(german->CharTable().ClassOf(u'\'') & QVCLS_NUMSEP);
  ASSERT_EQ(S_OK, german->SetValueText(LOCALE_STHOUSAND, u"'", 1));
  german->BuildCharTable();
  EXPECT_TRUE(german->CharTable().ClassOf(u'\'') & QVCLS_NUMSEP);
}

}  // namespace
