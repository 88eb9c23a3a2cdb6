// The platform's speller over libhunspell: opening by affix and word-list paths as the file
// functions take them, further word lists, spelling, suggestions, run-time words and the
// encoding and version of the affix file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <speller/hunspell.h>
#include <win32/wstring.h>
#include "support/test_env.h"

namespace {

std::u16string Wide(const std::filesystem::path &path) { return qv::FromUtf8(path.string()); }

TEST(Hunspell, OpensOnlyAReadableWordList) {
  EXPECT_EQ(qvspell::Hunspell::Open(u"/nonexistent/x.aff", u"/nonexistent/x.dic"), nullptr);
  EXPECT_EQ(qvspell::Hunspell::Open(nullptr, u"/usr/share/hunspell/en_US.dic"), nullptr);
  EXPECT_EQ(qvspell::Hunspell::Open(u"/usr/share/hunspell/en_US.aff", nullptr), nullptr);
  EXPECT_EQ(qvspell::Hunspell::Open(u"/usr/share/hunspell/en_US.aff", u""), nullptr);
}

TEST(Hunspell, SpellsSuggestsAndTakesFurtherWords) {
  std::filesystem::path folder = qvtest::FreshFolder("hunspell \u00e4 folder");
  std::filesystem::create_symlink("/usr/share/hunspell/en_US.dic", folder / "en_US.dic");
  std::filesystem::create_symlink("/usr/share/hunspell/en_US.aff", folder / "en_US.aff");
  std::ofstream(folder / "extra.dic") << "1\nQuorvix\n";
  // A folder name outside ASCII, '\' separators and a name differing in case.
  std::u16string base = Wide(folder);
  for (char16_t &c : base)
    if (c == u'/') c = u'\\';
  auto speller = qvspell::Hunspell::Open((base + u"\\EN_us.aff").c_str(), (base + u"\\EN_us.dic").c_str());
  ASSERT_NE(speller, nullptr);
  EXPECT_EQ(speller->Encoding(), "UTF-8");
  EXPECT_EQ(speller->Version(), "");
  EXPECT_TRUE(speller->Spell("house"));
  EXPECT_FALSE(speller->Spell("recieve"));
  std::vector<std::string> suggestions = speller->Suggest("recieve");
  ASSERT_FALSE(suggestions.empty());
  EXPECT_EQ(suggestions[0], "receive");
  EXPECT_FALSE(speller->Spell("Quorvix"));
  EXPECT_NE(speller->AddDictionary(Wide(folder / "missing.dic").c_str()), 0);
  EXPECT_EQ(speller->AddDictionary(Wide(folder / "extra.dic").c_str()), 0);
  EXPECT_TRUE(speller->Spell("Quorvix"));
  EXPECT_FALSE(speller->Spell("Qvspell"));
  EXPECT_EQ(speller->Add("Qvspell"), 0);
  EXPECT_TRUE(speller->Spell("Qvspell"));
}

}  // namespace
