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

// The characters an affix file counts into words besides letters, as it names them (in its
// encoding).
TEST(Hunspell, GivesTheAffixFilesWordCharacters) {
  std::filesystem::path folder = qvtest::FreshFolder("hunspell_wordchars");
  std::ofstream(folder / "none.aff") << "SET UTF-8\n";
  std::ofstream(folder / "none.dic") << "1\nHaus\n";
  const struct {
    const char *name;
    std::u16string affix, words;
    std::string characters;
  } cases[] = {
      {"German: sharp s, hyphen and full stop", u"/usr/share/hunspell/de_DE.aff", u"/usr/share/hunspell/de_DE.dic",
       "\xC3\x9F-."},
      {"English: digits and the apostrophe", u"/usr/share/hunspell/en_US.aff", u"/usr/share/hunspell/en_US.dic",
       "0123456789\xE2\x80\x99"},
      {"none named", Wide(folder / "none.aff"), Wide(folder / "none.dic"), ""},
  };
  for (const auto &c : cases) {
    auto speller = qvspell::Hunspell::Open(c.affix.c_str(), c.words.c_str());
    ASSERT_NE(speller, nullptr) << c.name;
    EXPECT_EQ(speller->WordCharacters(), c.characters) << c.name;
  }
}

// One speller per two files as they are: asked again, the same one; it takes no word list or
// word of its own (so no caller changes another's answers); the files changed, a new one.
TEST(Hunspell, SharedSpellerIsOneForTheFilesAsTheyAre) {
  std::filesystem::path folder = qvtest::FreshFolder("shared hunspell");
  std::ofstream(folder / "l.aff") << "SET UTF-8\n";
  std::ofstream(folder / "l.dic") << "2\nhouse\ntree\n";
  std::ofstream(folder / "extra.dic") << "1\nQuorvix\n";
  const std::u16string aff = Wide(folder / "l.aff"), dic = Wide(folder / "l.dic");
  std::shared_ptr<qvspell::Hunspell> first = qvspell::Hunspell::OpenShared(aff.c_str(), dic.c_str());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(qvspell::Hunspell::OpenShared(aff.c_str(), dic.c_str()), first);
  EXPECT_EQ(qvspell::Hunspell::OpenShared(aff.c_str(), Wide(folder / "missing.dic").c_str()), nullptr);
  EXPECT_TRUE(first->Spell("house"));
  EXPECT_FALSE(first->Spell("cars"));
  EXPECT_NE(first->Add("Qvspell"), 0);
  EXPECT_NE(first->AddDictionary(Wide(folder / "extra.dic").c_str()), 0);
  EXPECT_FALSE(first->Spell("Qvspell"));
  EXPECT_FALSE(first->Spell("Quorvix"));
  // The same size, other words.
  std::ofstream(folder / "l.dic", std::ios::trunc) << "2\nhouse\ncars\n";
  std::shared_ptr<qvspell::Hunspell> changed = qvspell::Hunspell::OpenShared(aff.c_str(), dic.c_str());
  ASSERT_NE(changed, nullptr);
  EXPECT_NE(changed, first);
  EXPECT_TRUE(changed->Spell("cars"));
  EXPECT_FALSE(first->Spell("cars"));
  // A speller of its own stays apart from the shared one.
  auto own = qvspell::Hunspell::Open(aff.c_str(), dic.c_str());
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->Add("Qvspell"), 0);
  EXPECT_TRUE(own->Spell("Qvspell"));
  EXPECT_FALSE(changed->Spell("Qvspell"));
}

// The shared speller outlives its last caller: a new run of the same files finds it open,
// not read again.
TEST(Hunspell, SharedSpellerStaysOpenWhenEveryCallerLetsGo) {
  std::filesystem::path folder = qvtest::FreshFolder("kept hunspell");
  std::ofstream(folder / "k.aff") << "SET UTF-8\n";
  std::ofstream(folder / "k.dic") << "1\nhouse\n";
  const std::u16string aff = Wide(folder / "k.aff"), dic = Wide(folder / "k.dic");
  std::weak_ptr<qvspell::Hunspell> seen = qvspell::Hunspell::OpenShared(aff.c_str(), dic.c_str());
  ASSERT_FALSE(seen.expired());
  std::shared_ptr<qvspell::Hunspell> again = qvspell::Hunspell::OpenShared(aff.c_str(), dic.c_str());
  EXPECT_EQ(again, seen.lock());
  EXPECT_TRUE(again->Spell("house"));
}

}  // namespace
