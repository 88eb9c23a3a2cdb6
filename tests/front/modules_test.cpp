// The module holder, the module search by name and the restart shortcut.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include "objects/guid.h"
#include "support/test_env.h"
#include "toolkit/modules.h"
#include <interfaces/drawframe.h>

namespace fs = std::filesystem;

namespace {

// Each byte becomes one UTF-16 unit with no decoding, so the result is right only for ASCII text
// and paths.
std::u16string Wide(const std::string &text) { return std::u16string(text.begin(), text.end()); }
std::u16string Bin(const char *name) { return Wide(std::string(QV_BIN_DIR) + "/" + name); }

TEST(InterfaceProvider, LoadsAModuleAndItsObject) {
  CInterfaceProvider look(Bin("QVLook.dll").c_str(), IID_IDrawFrame);
  // Zero means loaded here and E_FAIL means not, so the answer must not be read as a boolean.
  EXPECT_EQ(look.IsLoaded(), 0);
  IDrawFrame *second = nullptr;
  EXPECT_EQ(look.CreateObject(IID_IDrawFrame, reinterpret_cast<void **>(&second)), 0);
  ASSERT_NE(second, nullptr);
  // The object's code lives in the module, so it is released before the module is unloaded; a
  // later Release would call into unmapped code.
  second->Release();
  EXPECT_EQ(look.ForceUnload(), 0);
  EXPECT_EQ(look.IsLoaded(), E_FAIL);
}

TEST(InterfaceProvider, AModuleWithoutTheEntryStaysLoadedUntilUnload) {
  CInterfaceProvider texts;
  // The interface-text module exports no DllGetClassObject.
  EXPECT_EQ(texts.Load(Bin("QVUiText.dll").c_str(), IID_IUnknown), E_NOINTERFACE);
  // Load has failed, yet the module handle is kept. Module tells whether a file is mapped,
  // IsLoaded whether it gave the wanted object, and only Unload clears the handle.
  EXPECT_NE(texts.Module(), nullptr);
  EXPECT_EQ(texts.IsLoaded(), E_FAIL);
  EXPECT_EQ(texts.Unload(0), 0);
  EXPECT_EQ(texts.Module(), nullptr);
  CInterfaceProvider missing;
  // A file that does not exist gives the same code as a module without the entry.
  EXPECT_EQ(missing.Load(u"/nowhere/QVMissing.dll", IID_IUnknown), E_NOINTERFACE);
}

TEST(ModuleByName, FilesOfTheFolderAreReadAsDataNeverRun) {
  fs::path folder = qvtest::FreshFolder("modules-by-name");
  // The copy gets another file name, so the search for "QVUiText" can succeed only by what the
  // file itself holds.
  fs::copy_file(fs::path(QV_BIN_DIR) / "QVUiText.dll", folder / "texts.dll");
  // The text file and the subfolder must neither be returned nor end the search.
  std::ofstream(folder / "notes.txt") << "not a module";
  fs::create_directory(folder / "sub");
  WCHAR path[600];
  // 99 is neither expected answer, so both the 0x409 of the hit and the 0 of the miss prove that
  // the search wrote the value.
  DWORD language = 99;
  HMODULE module = nullptr;
  std::u16string where = Wide(folder.string());
  ASSERT_GT(FindModuleByName(u"QVUiText", &language, where.c_str(), path, 600, &module), 0);
  EXPECT_EQ(std::u16string(path), Wide((folder / "texts.dll").string()));
  EXPECT_EQ(language, 0x409u);
  ASSERT_NE(module, nullptr);
  // Mapped as data: none of its code is there to call.
  EXPECT_EQ(GetProcAddress(module, "QVTranslateW"), nullptr);
  // The handle handed out by the search is the caller's to free.
  FreeLibrary(module);
  // The module pointer may be null when the caller wants no handle.
  EXPECT_EQ(FindModuleByName(u"QVNothing", &language, where.c_str(), path, 600, nullptr), 0);
  EXPECT_EQ(language, 0u);
}

TEST(StartupLink, ItsNameFollowsTheProgramAndTheArguments) {
  // The link is named after the last part of the target, then "_" and the last part of the
  // arguments if there are any. In the third case nothing is given, so the stored path supplies
  // "stored.qvproject".
  const struct {
    const char16_t *target, *stored, *given, *file;
  } cases[] = {
      {u"C:\\Apps\\QVFront.exe", nullptr, nullptr, u"QVFront.exe.lnk"},
      {u"/opt/q/QVFront", u"", u"/work/jobs/job.txt", u"QVFront_job.txt.lnk"},
      {u"/opt/q/QVFront", u"C:\\x\\stored.qvproject", nullptr, u"QVFront_stored.qvproject.lnk"},
  };
  for (const auto &c : cases) {
    CStartupLink link(c.target, c.stored);
    WCHAR path[CStartupLink::kFolderRoom];
    ASSERT_GT(link.LinkPath(c.given, path, CStartupLink::kFolderRoom, true), 0);
    std::u16string written = path;
    EXPECT_EQ(written.substr(written.rfind(u'/') + 1), c.file);
    // Under the test's home, never the user's own autostart folder.
    EXPECT_EQ(written.find(Wide(qvtest::Home())), 0u);
  }
}

TEST(StartupLink, RemoveDeletesOnlyTheOneThatMatches) {
  std::u16string target = Bin("QVFront");  // a shortcut is resolved: its program exists
  CStartupLink program(target.c_str(), nullptr);
  // Same program, different arguments: the links are QVFront.lnk and QVFront_job.txt.lnk, so
  // Remove must not go by the program alone.
  CStartupLink withArguments(target.c_str(), u"job.txt");
  ASSERT_EQ(program.Create(nullptr, nullptr), 1);
  ASSERT_EQ(withArguments.Create(nullptr, nullptr), 1);
  WCHAR plain[CStartupLink::kFolderRoom], other[CStartupLink::kFolderRoom];
  program.LinkPath(nullptr, plain, CStartupLink::kFolderRoom);
  withArguments.LinkPath(nullptr, other, CStartupLink::kFolderRoom);
  EXPECT_NE(GetFileAttributesW(plain), INVALID_FILE_ATTRIBUTES);
  program.Remove(nullptr);
  EXPECT_EQ(GetFileAttributesW(plain), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(GetFileAttributesW(other), INVALID_FILE_ATTRIBUTES);
  withArguments.Remove(nullptr);
  EXPECT_EQ(GetFileAttributesW(other), INVALID_FILE_ATTRIBUTES);
}

TEST(ResourceReader, AModuleWithoutTheResourceIsFreedAgain) {
  vResFile reader;
  EXPECT_EQ(reader.Open(nullptr, MAKEINTRESOURCEW(1), RT_VERSION), 0);
  // The module itself can be loaded but has no such resource; the failed open must not keep it.
  EXPECT_EQ(reader.OpenFromFile(Bin("QVUiText.dll").c_str(), u"HISTORY.HTM", RT_HTML), 0);
  EXPECT_EQ(reader.FileModule(), nullptr);
  // The same reader and file again, now with a resource that exists: a failed open leaves the
  // reader usable.
  EXPECT_EQ(reader.OpenFromFile(Bin("QVUiText.dll").c_str(), MAKEINTRESOURCEW(1), RT_VERSION), 1);
  EXPECT_GT(reader.Size(), 0u);
  reader.Close();
  EXPECT_EQ(reader.Data(), nullptr);
}

}  // namespace
