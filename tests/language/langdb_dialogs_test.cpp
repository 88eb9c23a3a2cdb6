// Choosing the language list's file through the system's save and open dialogs, answered
// by queued answers or driven through their controls: where they open, what they propose
// and filter, what a choice, a cancel or a refused overwrite does, and what is remembered.
#include <gtest/gtest.h>

#include <filesystem>
#include <win32/dlgs.h>
#include <win32/qvtest.h>
#include <win32/wstring.h>
#include "broker.h"
#include "langdb.h"
#include "support.h"
#include "support/dialogdriver.h"
#include "support/fakeprofile.h"
#include "support/test_env.h"

using langtest::Ptr;
using qvtest::DialogDriver;
using qvtest::FakeProfile;

namespace {
namespace fs = std::filesystem;

struct ListDialogs : ::testing::Test {
  void SetUp() override {
    static int n = 0;
    folder = qvtest::Home() + "/dialogs" + std::to_string(++n);
    for (const char *sub : {"settings", "other", "recent"}) fs::create_directories(folder + "/" + sub);
    fs::copy_file(QV_TEST_DATA "/language/languages.csv", folder + "/languages.csv");
    fs::copy_file(QV_TEST_DATA "/language/short_header.csv", folder + "/other/list.csv");
    ASSERT_EQ(S_OK, ModuleQueryInterface(IID_IQVXmlDocument, reinterpret_cast<void **>(&document)));
    profile.p = new FakeProfile(document);
    profile->paths[u"LanguageSettings"] = Path("settings");
  }
  void TearDown() override {
    qvtest::ui::ClearCommonDialogAnswers();
    qvtest::ui::ClearMessageBoxAnswers();
  }

  std::u16string Path(const char *name) const { return qv::FromUtf8(*name ? folder + "/" + name : folder); }
  bool Exists(const char *name) const { return fs::exists(folder + "/" + name); }
  void RememberFolders() { profile->values[QVPROF_APPOPTIONS] = QVOPT_REMEMBERFOLDERS; }

  std::string folder;
  Ptr<IQVXmlDocument> document;
  Ptr<FakeProfile> profile;
};

TEST_F(ListDialogs, SaveAsWritesTheChosenFile) {
  CLangDB list;
  ASSERT_EQ(S_OK, list.LoadFile(Path("languages.csv").c_str()));
  list.AddLanguage(1049);
  // A bare name lands in the language folder and takes the list's extension.
  qvtest::ui::QueueFileDialogAnswer(u"mine");
  ASSERT_TRUE(list.SaveAs(profile, nullptr));
  EXPECT_EQ(Path("settings/mine.csv"), list.ListPath());
  CLangDB again;
  ASSERT_EQ(S_OK, again.LoadFile(Path("settings/mine.csv").c_str()));
  EXPECT_EQ(list.Rows(), again.Rows());
  // Cancelled: nothing written, the list stays where it was.
  qvtest::ui::QueueFileDialogAnswer(u"other.csv", IDCANCEL);
  EXPECT_FALSE(list.SaveAs(profile, nullptr));
  EXPECT_FALSE(Exists("settings/other.csv"));
  EXPECT_EQ(Path("settings/mine.csv"), list.ListPath());
}

TEST_F(ListDialogs, OverwriteRefusedKeepsTheOldFile) {
  std::string before = langtest::ReadFile(folder + "/other/list.csv");
  CLangDB list;
  ASSERT_EQ(S_OK, list.LoadFile(Path("languages.csv").c_str()));
  qvtest::ui::QueueFileDialogAnswer(Path("other/list.csv"));
  qvtest::ui::QueueMessageBoxAnswer(IDNO);
  EXPECT_FALSE(list.SaveAs(profile, nullptr));
  EXPECT_EQ(before, langtest::ReadFile(folder + "/other/list.csv"));
  EXPECT_EQ(Path("languages.csv"), list.ListPath());
  // Yes to the same question writes over it.
  qvtest::ui::QueueFileDialogAnswer(Path("other/list.csv"));
  qvtest::ui::QueueMessageBoxAnswer(IDYES);
  ASSERT_TRUE(list.SaveAs(profile, nullptr));
  EXPECT_NE(before, langtest::ReadFile(folder + "/other/list.csv"));
}

TEST_F(ListDialogs, OpenLoadsTheChosenList) {
  CLangDB expected;
  ASSERT_EQ(S_OK, expected.LoadFile(Path("other/list.csv").c_str()));
  CLangDB list;
  ASSERT_EQ(S_OK, list.LoadFile(Path("languages.csv").c_str()));
  qvtest::ui::QueueFileDialogAnswer(Path("other/list.csv"), IDCANCEL);
  EXPECT_FALSE(list.Open(profile, nullptr));
  EXPECT_EQ(Path("languages.csv"), list.ListPath());
  qvtest::ui::QueueFileDialogAnswer(Path("other/list.csv"));
  ASSERT_TRUE(list.Open(profile, nullptr));
  EXPECT_EQ(Path("other/list.csv"), list.ListPath());
  EXPECT_EQ(expected.Rows(), list.Rows());
  EXPECT_EQ(std::u16string(u"de-DE"), list.CellText(0, u"ShortLang"));
}

TEST_F(ListDialogs, SaveWithoutAFileAsksForOneAndNamesItInTheProfile) {
  CLangDB list;
  list.AddLanguage(1031);
  qvtest::ui::QueueFileDialogAnswer(u"new.csv");
  EXPECT_EQ(1, list.Save(profile, nullptr));
  EXPECT_EQ(Path("settings/new.csv"), list.ListPath());
  std::u16string configured;
  ASSERT_TRUE(CLangDB::ReadListPath(profile, configured));
  EXPECT_EQ(Path("settings/new.csv"), configured);
  // Cancelled: nothing written, the profile still names the first list.
  CLangDB unsaved;
  qvtest::ui::QueueFileDialogAnswer(u"never.csv", IDCANCEL);
  EXPECT_EQ(1, unsaved.Save(profile, nullptr));
  EXPECT_FALSE(Exists("settings/never.csv"));
  EXPECT_TRUE(unsaved.ListPath().empty());
  ASSERT_TRUE(CLangDB::ReadListPath(profile, configured));
  EXPECT_EQ(Path("settings/new.csv"), configured);
}

// Both dialogs remember the folder of an OK under the common "Path" entry while the
// profile asks for it; a cancel leaves it.
TEST_F(ListDialogs, FolderOfAChoiceIsRemembered) {
  RememberFolders();
  CLangDB list;
  ASSERT_EQ(S_OK, list.LoadFile(Path("languages.csv").c_str()));
  qvtest::ui::QueueFileDialogAnswer(Path("recent/kept.csv"));
  ASSERT_TRUE(list.SaveAs(profile, nullptr));
  EXPECT_EQ(Path("recent"), profile->String(u"RecentPath", u"Path"));
  qvtest::ui::QueueFileDialogAnswer(Path("other/list.csv"), IDCANCEL);
  EXPECT_FALSE(list.Open(profile, nullptr));
  EXPECT_EQ(Path("recent"), profile->String(u"RecentPath", u"Path"));
  qvtest::ui::QueueFileDialogAnswer(Path("other/list.csv"));
  ASSERT_TRUE(list.Open(profile, nullptr));
  EXPECT_EQ(Path("other"), profile->String(u"RecentPath", u"Path"));
}

// The real save dialog looked at before OK is pressed on what it proposes: it opens in
// the language folder, else the remembered one, else the list's own; it proposes the
// list's name and offers the list filter first.
TEST_F(ListDialogs, SaveDialogProposesNameFolderAndFilter) {
  const struct {
    bool languageFolder, remembered;
    const char *opensIn;
  } cases[] = {{true, true, "settings"}, {false, true, "recent"}, {false, false, "other"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.opensIn);
    RememberFolders();
    profile->strings.clear();
    if (c.remembered) profile->strings[{u"RecentPath", u"Path"}] = Path("recent");
    profile->paths.erase(u"LanguageSettings");
    if (c.languageFolder) profile->paths[u"LanguageSettings"] = Path("settings");
    CLangDB list;
    ASSERT_EQ(S_OK, list.LoadFile(Path("other/list.csv").c_str()));
    DialogDriver driver;
    std::u16string proposed;
    std::vector<std::u16string> types;
    LRESULT type = -1;
    driver.Then([&](HWND dialog) {
      proposed = DialogDriver::Text(dialog, edt1);
      types = DialogDriver::ComboEntries(dialog, cmb1);
      type = SendDlgItemMessageW(dialog, cmb1, CB_GETCURSEL, 0, 0);
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    qvtest::ui::QueueMessageBoxAnswer(IDYES);  // the list's own folder holds the file
    ASSERT_TRUE(list.SaveAs(profile, driver.Owner()));
    EXPECT_EQ(1u, driver.StepsRun());
    EXPECT_EQ(u"list.csv", proposed);
    EXPECT_EQ((std::vector<std::u16string>{u"Language lists (*.csv)", u"All files (*.*)"}), types);
    EXPECT_EQ(0, type);
    EXPECT_EQ(Path((std::string(c.opensIn) + "/list.csv").c_str()), list.ListPath());
  }
}

}  // namespace
