// The language-extension table and the partner search in a folder.
#include <gtest/gtest.h>

#include <string>
#include "langext.h"
#include "support.h"

using namespace nxttest;

namespace {

// Checks how a file name's extension leads to a language and how a folder is searched for files in
// other languages. The parameterised cases run single codes through LanguageFromExtension with 77
// as the fallback, and the table test then walks the whole table behind it. The partner tests
// write small files into a fresh folder and compare the names that FindPartnerFile gives for
// rising indexes.
struct ExtensionCase {
  const char *name;
  const char16_t *extension;
  LCID expected;
};

class NxtLanguageFromExtension : public ::testing::TestWithParam<ExtensionCase> {};

TEST_P(NxtLanguageFromExtension, MapsThreeLetterCodes) {
  EXPECT_EQ(LanguageFromExtension(GetParam().extension, 77), GetParam().expected);
}

// An expected 77 is the fallback passed in by the test, so it means that the code gave no
// language. EN1 and FR1 end there just like unknown codes and codes that are not three letters
// long.
INSTANTIATE_TEST_SUITE_P(Cases, NxtLanguageFromExtension,
                         ::testing::Values(ExtensionCase{"UpperCase", u"DEU", 1031},
                                           ExtensionCase{"LowerCase", u"deu", 1031},
                                           ExtensionCase{"MixedCase", u"eNu", 1033},
                                           ExtensionCase{"KnownWithoutLanguageEN1", u"EN1", 77},
                                           ExtensionCase{"KnownWithoutLanguageFR1", u"FR1", 77},
                                           ExtensionCase{"FirstRow", u"AFK", 1078},
                                           ExtensionCase{"LastRow", u"ZUL", 1077},
                                           ExtensionCase{"MiddleRow", u"FRA", 1036},
                                           ExtensionCase{"BeforeFirstRow", u"AAA", 77},
                                           ExtensionCase{"AfterLastRow", u"ZZZ", 77},
                                           ExtensionCase{"Unknown", u"bak", 77},
                                           ExtensionCase{"TwoLetters", u"DE", 77},
                                           ExtensionCase{"FourLetters", u"DEUT", 77},
                                           ExtensionCase{"Empty", u"", 77}),
                         [](const ::testing::TestParamInfo<ExtensionCase> &info) {
                           // GoogleTest makes this part of the test's name, so each case name must
                           // be unique and hold only letters, digits and underscores.
                           return std::string(info.param.name);
                         });

TEST(NxtLanguageTable, HasItsRowsSortedAndUnique) {
  ULONG count = 0;
  const NXT_LANGUAGE *table = LanguageExtensionTable(&count);
  ASSERT_EQ(count, 175u);
  // The strict comparison fails for a repeated code as well as for a wrong order.
  for (ULONG i = 1; i < count; ++i)
    EXPECT_LT(std::u16string_view(table[i - 1].code, 3), std::u16string_view(table[i].code, 3)) << i;
  // A row whose lcid is 0 must answer with the fallback, here 0xFFFF.
  for (ULONG i = 0; i < count; ++i)
    EXPECT_EQ(LanguageFromExtension(table[i].code, 0xFFFF), table[i].lcid ? table[i].lcid : 0xFFFF) << i;
  EXPECT_EQ(LanguageFromExtension(nullptr, 5), 5u);
  // The dot in the folder name does not count as the start of an extension. With several dots in
  // the file name the last one decides, so Manual.v2.DEU gives DEU.
  EXPECT_EQ(FileExtension(u"a.b/Manual"), nullptr);
  EXPECT_EQ(std::u16string(FileExtension(u"x/Manual.v2.DEU")), u"DEU");
}

// The partners of `path` (a name in the folder) in the order FindPartnerFile gives them.
std::vector<std::u16string> Partners(const std::filesystem::path &folder, const std::u16string &name) {
  std::vector<std::u16string> out;
  std::u16string base = Wide(folder) + u"/";
  for (ULONG n = 0;; ++n) {
    std::u16string partner;
    if (FindPartnerFile(n, (base + name).c_str(), partner) != S_OK) break;
    // Partners come back as full paths, so the folder is checked and then cut off.
    EXPECT_EQ(partner.substr(0, base.size()), base);
    out.push_back(partner.substr(base.size()));
  }
  return out;
}

TEST(NxtPartnerSearch, ListsOtherLanguageFilesInNameOrder) {
  auto folder = FreshFolder("partners");
  // From Doc.DEU only three names remain. doc.NLD counts although its case differs, while Doc.EN1
  // has no language, bak, txt and old are no language codes, and Docs and Other are different
  // names.
  for (const char *name : {"Doc.FRA", "Doc.DEU", "Doc.bak", "Doc.EN1", "Doc.ENU", "Doc.txt", "Doc.DEU.old",
                           "Docs.ENG", "Other.ITA", "doc.NLD"})
    WriteFile(folder / name, "x");
  // A folder is no partner, even when its name fits.
  std::filesystem::create_directory(folder / "Doc.ITA");
  EXPECT_EQ(Partners(folder, u"Doc.DEU"),
            (std::vector<std::u16string>{u"Doc.ENU", u"Doc.FRA", u"doc.NLD"}));
  EXPECT_EQ(Partners(folder, u"Doc.ENU"),
            (std::vector<std::u16string>{u"Doc.DEU", u"Doc.FRA", u"doc.NLD"}));
}

TEST(NxtPartnerSearch, TakesWildcardsInNamesLiterally) {
  auto folder = FreshFolder("wildcards");
  // Read as a pattern, a*.DEU would also bring in ab.ENU and a?.FRA.
  for (const char *name : {"a*.DEU", "ab.ENU", "a?.FRA", "a*.ITA"}) WriteFile(folder / name, "x");
  EXPECT_EQ(Partners(folder, u"a*.DEU"), (std::vector<std::u16string>{u"a*.ITA"}));
  EXPECT_EQ(Partners(folder, u"a?.FRA"), (std::vector<std::u16string>{}));
}

TEST(NxtPartnerSearch, NameWithoutDotHasNoPartner) {
  auto folder = FreshFolder("nodot");
  for (const char *name : {"Manual", "Manual.DEU", "x.ENU"}) WriteFile(folder / name, "x");
  std::u16string partner;
  EXPECT_EQ(FindPartnerFile(0, (Wide(folder) + u"/Manual").c_str(), partner), E_INVALIDARG);
  // Here only the folder part has a dot, which must not be taken for the file's extension.
  EXPECT_EQ(FindPartnerFile(0, (Wide(folder) + u".d/Manual").c_str(), partner), E_INVALIDARG);
  EXPECT_TRUE(partner.empty());
}

}  // namespace
