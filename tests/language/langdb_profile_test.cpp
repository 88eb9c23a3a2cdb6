// The language list through the user profile: its language folder, the list file named
// in the profile's settings document, the host's and a parse context's profile, saving.
#include <gtest/gtest.h>

#include <filesystem>
#include <win32/nls.h>
#include <win32/wstring.h>
#include "broker.h"
#include "langdb.h"
#include "support.h"
#include "support/fakeprofile.h"
#include "support/test_env.h"
#include "xmlnode.h"

using langtest::Ptr;
using qvtest::FakeProfile;

namespace {
namespace fs = std::filesystem;

struct LanguageProfile : ::testing::Test {
  void SetUp() override {
    static int n = 0;
    folder = qvtest::Home() + "/profile" + std::to_string(++n);
    fs::create_directories(folder + "/other");
    fs::copy_file(QV_TEST_DATA "/language/languages.csv", folder + "/languages.csv");
    fs::copy_file(QV_TEST_DATA "/language/short_header.csv", folder + "/other/list.csv");
    fs::copy_file(QV_SOURCE_DIR "/language/data/1031.langdef", folder + "/1031.langdef");
    ASSERT_EQ(S_OK, ModuleQueryInterface(IID_IQVXmlDocument, reinterpret_cast<void **>(&document)));
    profile.p = new FakeProfile(document);
    profile->paths[u"LanguageSettings"] = Path("");
  }

  std::u16string Path(const char *name) const {
    return qv::FromUtf8(*name ? folder + "/" + name : folder);
  }
  // The text of config/Common/LangDB in the profile's document, "(none)" when missing.
  std::u16string Configured() {
    std::u16string path;
    return CLangDB::ReadListPath(profile, path) ? path : u"(none)";
  }

  std::string folder;
  Ptr<IQVXmlDocument> document;
  Ptr<FakeProfile> profile;
};

TEST_F(LanguageProfile, ListComesFromTheLanguageFolderOrTheConfiguredFile) {
  CLangDB list;
  ASSERT_TRUE(list.LoadFromProfile(profile));
  EXPECT_EQ(Path("languages.csv"), list.ListPath());
  EXPECT_EQ(5u, list.Rows());
  // The profile's document names another list: that one wins, with its folder.
  ASSERT_TRUE(CLangDB::WriteListPath(profile, Path("other/list.csv")));
  EXPECT_EQ(Path("other/list.csv"), Configured());
  ASSERT_TRUE(list.LoadFromProfile(profile));
  EXPECT_EQ(Path("other/list.csv"), list.ListPath());
  EXPECT_EQ(Path("other"), list.LanguageFolder());
  // The same file again is not reloaded.
  list.AddLanguage(1049);
  UINT rows = list.Rows();
  ASSERT_TRUE(list.LoadFromProfile(profile));
  EXPECT_EQ(rows, list.Rows());
}

TEST_F(LanguageProfile, ConfiguredFileThatIsGoneIsPassedOver) {
  ASSERT_TRUE(CLangDB::WriteListPath(profile, Path("gone.csv")));
  EXPECT_EQ(u"(none)", Configured());
  CLangDB list;
  ASSERT_TRUE(list.LoadFromProfile(profile));
  EXPECT_EQ(Path("languages.csv"), list.ListPath());
}

TEST_F(LanguageProfile, ListLoadedFromElsewhereIsKept) {
  CLangDB list;
  ASSERT_EQ(S_OK, list.LoadFile(Path("other/list.csv").c_str()));
  EXPECT_FALSE(list.LoadFromProfile(profile));
  EXPECT_EQ(Path("other/list.csv"), list.ListPath());
  // A profile whose folder holds no list loads nothing.
  CLangDB empty;
  profile->paths[u"LanguageSettings"] = Path("other");
  EXPECT_FALSE(empty.LoadFromProfile(profile));
  EXPECT_EQ(0u, empty.Rows());
}

TEST_F(LanguageProfile, HostWithAProfileBringsTheList) {
  Ptr<iLangDB> db(new iLangDB(profile));
  EXPECT_TRUE(db->LoadedThroughProfile());
  EXPECT_EQ(Path("languages.csv"), db->List().ListPath());
  // A host without a profile leaves the database with the default list.
  Ptr<iLangDB> plain(new iLangDB(nullptr));
  EXPECT_FALSE(plain->LoadedThroughProfile());
  plain->SetHost(profile);
  EXPECT_TRUE(plain->LoadedThroughProfile());
  EXPECT_EQ(Path("languages.csv"), plain->List().ListPath());
}

TEST_F(LanguageProfile, ParserContextReachesAProfile) {
  Ptr<iLangDB> db(new iLangDB(nullptr));
  ASSERT_EQ(S_OK, db->List().LoadFile(Path("other/list.csv").c_str()));
  // The context's host chain leads to the profile; the list already in place is kept
  // until the profile names one.
  Ptr<iParseTable> context(new iParseTable(nullptr, profile));
  Ptr<IParseTable> parser;
  ASSERT_EQ(S_OK, db->CreateParser(1031, static_cast<IParseTable *>(context.p), &parser));
  EXPECT_FALSE(db->LoadedThroughProfile());
  ASSERT_TRUE(CLangDB::WriteListPath(profile, Path("languages.csv")));
  Ptr<IParseTable> second;
  ASSERT_EQ(S_OK, db->CreateParser(1031, static_cast<IParseTable *>(context.p), &second));
  EXPECT_TRUE(db->LoadedThroughProfile());
  EXPECT_EQ(Path("languages.csv"), db->List().ListPath());
  EXPECT_EQ(u"Montag", langtest::LocaleText(second, LOCALE_SDAYNAME1));
}

TEST_F(LanguageProfile, ParserWithoutContextProfileTriesTheHosts) {
  Ptr<iLangDB> db(new iLangDB(nullptr));
  Ptr<iParseTable> context(new iParseTable(nullptr, nullptr));
  bHostDepends &depends = *db;
  depends.bHostDepends::SetHost(profile);  // the host only, without loading now
  ASSERT_FALSE(db->LoadedThroughProfile());
  Ptr<IParseTable> parser;
  ASSERT_EQ(S_OK, db->CreateParser(1031, static_cast<IParseTable *>(context.p), &parser));
  EXPECT_TRUE(db->LoadedThroughProfile());
  EXPECT_EQ(u"Montag", langtest::LocaleText(parser, LOCALE_SDAYNAME1));
}

TEST_F(LanguageProfile, SaveWritesTheListAndNamesItInTheProfile) {
  CLangDB list;
  ASSERT_EQ(S_OK, list.LoadFile(Path("other/list.csv").c_str()));
  list.AddLanguage(1049);
  EXPECT_EQ(1, list.Save(profile, nullptr));
  EXPECT_EQ(Path("other/list.csv"), Configured());
  CLangDB again;
  ASSERT_EQ(S_OK, again.LoadFile(Path("other/list.csv").c_str()));
  EXPECT_EQ(list.Rows(), again.Rows());
  // A profile without a settings document stores nothing.
  Ptr<FakeProfile> bare(new FakeProfile);
  EXPECT_FALSE(CLangDB::WriteListPath(bare, Path("languages.csv")));
  std::u16string path;
  EXPECT_FALSE(CLangDB::ReadListPath(bare, path));
  EXPECT_EQ(1, list.Save(bare, nullptr));
}

// The program's own list and definitions (its language folder) are read while the user has
// no copy of them, and never written: saves go to the profile's language folder.
struct ProgramAndUserFolders : LanguageProfile {
  void SetUp() override {
    LanguageProfile::SetUp();
    fs::create_directories(folder + "/program");
    fs::create_directories(folder + "/user");
    fs::copy_file(QV_TEST_DATA "/language/languages.csv", folder + "/program/languages.csv");
    fs::copy_file(QV_SOURCE_DIR "/language/data/1031.langdef", folder + "/program/1031.langdef");
    profile->paths[u"LanguageSettings"] = Path("user");
    list.SetShippedFolder(Path("program"));
    ASSERT_EQ(S_OK, list.LoadFile(Path("program/languages.csv").c_str()));
  }
  std::string Bytes(const char *name) { return langtest::ReadFile(folder + "/" + name); }
  CLangDB list;
};

TEST_F(ProgramAndUserFolders, SavingTheProgramsListWritesTheUsersCopy) {
  const std::string shipped = Bytes("program/languages.csv");
  list.AddLanguage(1049);
  EXPECT_EQ(1, list.Save(profile, nullptr));
  EXPECT_EQ(shipped, Bytes("program/languages.csv"));
  EXPECT_EQ(Path("user/languages.csv"), list.ListPath());
  CLangDB again;
  ASSERT_EQ(S_OK, again.LoadFile(Path("user/languages.csv").c_str()));
  EXPECT_EQ(list.Rows(), again.Rows());
  // Definitions: the program's read until the user saves one, which goes to the user's folder.
  int german = list.RowOfLcid(1031);
  ASSERT_GE(german, 0);
  std::u16string read, written;
  ASSERT_TRUE(list.GetLanguageFilePath(static_cast<UINT>(german), read));
  EXPECT_EQ(Path("program/1031.langdef"), read);
  ASSERT_TRUE(list.GetLanguageSavePath(static_cast<UINT>(german), written));
  EXPECT_EQ(Path("user/1031.langdef"), written);
}

TEST_F(ProgramAndUserFolders, TheUsersCopyIsReadBeforeTheProgramsList) {
  fs::copy_file(QV_TEST_DATA "/language/short_header.csv", folder + "/user/languages.csv");
  EXPECT_TRUE(list.LoadFromProfile(profile));
  EXPECT_EQ(Path("user/languages.csv"), list.ListPath());
  // A definition the user has no copy of is the program's.
  std::u16string read;
  ASSERT_TRUE(list.GetLanguageFilePath(0, read));
  EXPECT_EQ(Path("program/1031.langdef"), read);
  // Without a copy of their own the program's list stays.
  CLangDB plain;
  plain.SetShippedFolder(Path("program"));
  ASSERT_EQ(S_OK, plain.LoadFile(Path("program/languages.csv").c_str()));
  profile->paths[u"LanguageSettings"] = Path("other");
  EXPECT_FALSE(plain.LoadFromProfile(profile));
  EXPECT_EQ(Path("program/languages.csv"), plain.ListPath());
}

TEST_F(ProgramAndUserFolders, AWriteThatFailsIsNoSave) {
  fs::copy_file(folder + "/program/languages.csv", folder + "/user/languages.csv");
  fs::permissions(folder + "/user/languages.csv", fs::perms::owner_read);
  ASSERT_TRUE(list.LoadFromProfile(profile));
  const std::string before = Bytes("user/languages.csv");
  list.AddLanguage(1049);
  EXPECT_EQ(0, list.Save(profile, nullptr));
  EXPECT_EQ(before, Bytes("user/languages.csv"));
  fs::permissions(folder + "/user/languages.csv", fs::perms::owner_write, fs::perm_options::add);
}

}  // namespace
