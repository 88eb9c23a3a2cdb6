// Export and import of project packages through the application's commands, with the
// dialogs answered as a user would: the round trip into an empty folder, the states of
// the two commands, and what stops an export or an import.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <win32/qvtest.h>
#include <win32/wstring.h>
#include "application.h"
#include "automation/dispcall.h"
#include "cmdstate.h"
#include "coretexts.h"
#include "package/package.h"
#include "support/fakeprofile.h"
#include "support/test_env.h"

namespace {
namespace fs = std::filesystem;

std::string ReadAll(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::u16string U(const fs::path &path) { return qv::FromUtf8(path.string()); }

class PackageCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    base =
        qvtest::HomeFolder("packcmd-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(base);
    fs::create_directories(base / "source");
    fs::create_directories(base / "target");
    ASSERT_EQ(CreateApplication(nullptr, IID_IFrameClient, reinterpret_cast<void **>(&client)), S_OK);
    profile = new qvtest::FakeProfile;
    app()->UseProfile(profile);
    qvtest::ui::ClearMessageBoxAnswers();
    qvtest::ui::ClearCommonDialogAnswers();
  }
  void TearDown() override {
    client->Release();
    profile->Release();
    qvtest::ui::ClearMessageBoxAnswers();
    qvtest::ui::ClearCommonDialogAnswers();
  }
  iApplication *app() { return static_cast<iApplication *>(client); }
  IDispatch *project() { return app()->ProjectDispatch(); }

  // A saved and opened project in source/ with one document.
  std::u16string OpenProject() {
    std::ofstream(base / "source" / "doc.xlf") << "<xliff version=\"1.2\"/>";
    CDispCall add(project(), u"AddFile");
    add.AddString(U(base / "source" / "doc.xlf").c_str()).AddInt(1031).AddInt(1033);
    EXPECT_EQ(add.Call(), S_OK);
    std::u16string path = U(base / "source" / "proj.qvproject");
    CDispCall save(project(), u"Save");
    save.AddString(path.c_str());
    EXPECT_EQ(save.Call(), S_OK);
    EXPECT_EQ(app()->LoadProject(nullptr, path.c_str(), false, true), S_OK);
    return path;
  }
  std::u16string Document(INT i) {
    CDispCall file(project(), u"ImportFiles");
    file.AddInt(i);
    String text;
    file.CallString(text);
    return text.Text();
  }
  std::pair<bool, std::u16string> State(UINT id) {
    iCmdStateHere *state = new iCmdStateHere;
    client->GetCommandState(nullptr, id, state);
    std::pair<bool, std::u16string> out{(state->Flags() & iCmdStateHere::kEnabled) != 0, state->Text()};
    state->Release();
    return out;
  }
  // Command 113 answered with this package path and file type (1 stored, 2 compressed).
  HRESULT Export(const fs::path &package, int type) {
    qvtest::ui::QueueFileDialogAnswer(U(package), IDOK, type);
    return client->OnCommand(nullptr, 113);
  }
  static ULONG Method(const fs::path &package) {
    std::string b = ReadAll(package);
    return b.size() < 36 ? ~0u : static_cast<unsigned char>(b[32]) | static_cast<unsigned char>(b[33]) << 8;
  }

  fs::path base;
  IFrameClient *client = nullptr;
  qvtest::FakeProfile *profile = nullptr;
};

TEST_F(PackageCommands, ExportIsEnabledOnlyForASavedProject) {
  EXPECT_EQ(State(113), std::make_pair(false, std::u16string(CoreTexts().GetString(1553))));
  EXPECT_EQ(State(114), std::make_pair(true, std::u16string(CoreTexts().GetString(1554))));
  OpenProject();
  EXPECT_TRUE(State(113).first);
}

TEST_F(PackageCommands, ExportCompressedAndImportIntoAnEmptyFolderOpensTheProjectThere) {
  OpenProject();
  fs::path package = base / "proj.qvpackage";
  ASSERT_EQ(Export(package, 2), S_OK);
  EXPECT_EQ(Method(package), 2u);

  CDispCall fresh(project(), u"New");
  ASSERT_EQ(fresh.Call(), S_OK);
  qvtest::ui::QueueFileDialogAnswer(U(package));                             // the package to import
  qvtest::ui::QueueFileDialogAnswer(U(base / "target" / "proj.qvproject"));  // where the project goes
  ASSERT_EQ(client->OnCommand(nullptr, 114), S_OK);
  EXPECT_EQ(app()->ProjectName(), U(base / "target" / "proj.qvproject"));
  EXPECT_EQ(app()->ImportFilesCount(), 1);
  EXPECT_EQ(Document(0), U(base / "target" / "doc.xlf"));
  EXPECT_EQ(ReadAll(base / "target" / "doc.xlf"), ReadAll(base / "source" / "doc.xlf"));
  // The re-pointed project was saved: read again, it names the unpacked document.
  CDispCall reload(project(), u"Load");
  reload.AddString(U(base / "target" / "proj.qvproject").c_str());
  ASSERT_EQ(reload.Call(), S_OK);
  EXPECT_EQ(Document(0), U(base / "target" / "doc.xlf"));
  EXPECT_EQ(app()->Recent().GetFirst(), U(base / "target" / "proj.qvproject"));
}

TEST_F(PackageCommands, TheFirstFileTypeWritesAStoredPackage) {
  OpenProject();
  ASSERT_EQ(Export(base / "stored.qvpackage", 1), S_OK);
  EXPECT_EQ(Method(base / "stored.qvpackage"), 0u);
  std::string bytes = ReadAll(base / "stored.qvpackage");
  EXPECT_NE(bytes.find("<xliff version=\"1.2\"/>"), std::string::npos);
  CProjectPackage package;  // the project first, then its document
  ASSERT_EQ(package.Open(U(base / "stored.qvpackage").c_str()), 1);
  ASSERT_EQ(package.EntryCount(), 2u);
  EXPECT_EQ(std::u16string(package.EntryName(0)), U(base / "source" / "proj.qvproject"));
  EXPECT_EQ(std::u16string(package.EntryName(1)), U(base / "source" / "doc.xlf"));
}

TEST_F(PackageCommands, AProjectThatDoesNotLoadIsNeitherOpenedNorSaved) {
  std::u16string opened = OpenProject();
  std::ofstream(base / "source" / "broken.qvproject") << "no project";
  CProjectPackage package;
  ASSERT_EQ(package.Create(U(base / "broken.qvpackage").c_str()), 1);
  package.AddFile(U(base / "source" / "broken.qvproject").c_str());
  ASSERT_EQ(package.Write(CProjectPackage::kStored), 1);
  qvtest::ui::QueueFileDialogAnswer(U(base / "target" / "broken.qvproject"));
  EXPECT_EQ(app()->OpenPackage(nullptr, U(base / "broken.qvpackage").c_str()), S_FALSE);
  EXPECT_EQ(app()->ProjectName(), opened);
  EXPECT_EQ(ReadAll(base / "target" / "broken.qvproject"), "no project");
}

TEST_F(PackageCommands, AMissingDocumentStopsTheExportWithAWarning) {
  OpenProject();
  fs::remove(base / "source" / "doc.xlf");
  qvtest::ui::QueueMessageBoxAnswer(IDOK);
  EXPECT_EQ(Export(base / "none.qvpackage", 2), S_FALSE);
  EXPECT_FALSE(fs::exists(base / "none.qvpackage"));
}

TEST_F(PackageCommands, ACancelledExportWritesNothing) {
  OpenProject();
  qvtest::ui::QueueFileDialogAnswer(u"", IDCANCEL);
  EXPECT_EQ(client->OnCommand(nullptr, 113), S_FALSE);
  EXPECT_FALSE(fs::exists(base / "source" / "proj.qvpackage"));
}

TEST_F(PackageCommands, AnExistingFileRefusesTheImport) {
  std::u16string opened = OpenProject();
  fs::path package = base / "proj.qvpackage";
  ASSERT_EQ(Export(package, 2), S_OK);
  std::ofstream(base / "target" / "doc.xlf") << "keep me";
  qvtest::ui::QueueMessageBoxAnswer(IDOK);  // the warning that lists the file
  qvtest::ui::QueueFileDialogAnswer(U(base / "target" / "proj.qvproject"));
  EXPECT_EQ(app()->OpenPackage(nullptr, U(package).c_str()), E_FAIL);
  EXPECT_EQ(ReadAll(base / "target" / "doc.xlf"), "keep me");
  EXPECT_FALSE(fs::exists(base / "target" / "proj.qvproject"));
  EXPECT_EQ(app()->ProjectName(), opened);
}

TEST_F(PackageCommands, AFileThatIsNoPackageIsRefused) {
  std::ofstream(base / "bad.qvpackage") << "not a package at all, no";
  qvtest::ui::QueueMessageBoxAnswer(IDOK);
  EXPECT_EQ(app()->OpenPackage(nullptr, U(base / "bad.qvpackage").c_str()), S_FALSE);
}

TEST_F(PackageCommands, ACancelledFolderChoiceUnpacksNothing) {
  OpenProject();
  ASSERT_EQ(Export(base / "p.qvpackage", 2), S_OK);
  qvtest::ui::QueueFileDialogAnswer(u"", IDCANCEL);
  EXPECT_EQ(app()->OpenPackage(nullptr, U(base / "p.qvpackage").c_str()), S_FALSE);
  EXPECT_TRUE(fs::is_empty(base / "target"));
}

TEST_F(PackageCommands, ACancelledAskSaveOpensAndSavesNothing) {
  std::u16string opened = OpenProject();
  ASSERT_EQ(Export(base / "p.qvpackage", 2), S_OK);
  std::string packedProject = ReadAll(base / "source" / "proj.qvproject");
  CDispCall add(project(), u"AddFile");
  add.AddString(U(base / "source" / "more.xlf").c_str()).AddInt(1031).AddInt(1033);
  ASSERT_EQ(add.Call(), S_OK);  // the open project has changes now
  qvtest::ui::QueueFileDialogAnswer(U(base / "target" / "proj.qvproject"));
  qvtest::ui::QueueMessageBoxAnswer(IDCANCEL);  // "save the changes?" cancelled
  EXPECT_EQ(app()->OpenPackage(nullptr, U(base / "p.qvpackage").c_str()), S_FALSE);
  EXPECT_EQ(app()->ProjectName(), opened);
  EXPECT_EQ(app()->ImportFilesCount(), 2);
  EXPECT_EQ(ReadAll(base / "target" / "proj.qvproject"), packedProject);  // unpacked, not re-saved
}
}  // namespace
