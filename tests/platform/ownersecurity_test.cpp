// The owner-only security descriptor: files and folders made with it are the owner's alone,
// other descriptors and existing files keep what they have; the protocol handlers every
// desktop has are there on first need; shell calls kept for tests start nothing.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

#include <win32/file.h>
#include <win32/process.h>
#include <win32/qvtest.h>
#include <win32/registry.h>
#include <win32/wstring.h>

#include "support/test_env.h"

namespace {
namespace fs = std::filesystem;

// A failed stat gives 01000, a value outside the 0777 mask, so a missing file can't equal an
// expected mode.
unsigned Mode(const fs::path &path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 01000;
}

// QvSaveFileSafelyEx calls it with the path to write to; the tests then look at the mode of the
// file under its final name.
HRESULT WriteSome(LPCWSTR temp, void *) {
  HANDLE f = CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return E_FAIL;
  DWORD n = 0;
  WriteFile(f, "x", 1, &n, nullptr);
  CloseHandle(f);
  return S_OK;
}

struct ModeCase {
  const char *name;
  bool ownerOnly;
  // 0666 less 022 is 0644 for files and 0777 less 022 is 0755 for folders; 0600 and 0700 have no
  // bits that the umask would clear.
  unsigned file;    // mode of a new file, less the umask 022 of the tests
  unsigned folder;
};

TEST(OwnerOnlySecurity, NewFilesAndFolders) {
  umask(022);
  fs::path base = fs::path(qvtest::Home()) / "owneronly";
  fs::create_directories(base);
  const ModeCase cases[] = {{"owner only", true, 0600, 0700}, {"no attributes", false, 0644, 0755}};
  for (const ModeCase &c : cases) {
    SECURITY_ATTRIBUTES security;
    ASSERT_TRUE(QvOwnerOnlySecurity(&security));
    SECURITY_ATTRIBUTES *given = c.ownerOnly ? &security : nullptr;
    fs::path file = base / (std::string(c.name) + ".txt");
    fs::path saved = base / (std::string(c.name) + ".saved");
    fs::path folder = base / (std::string(c.name) + " folder");
    // CREATE_NEW fails on a file left from before, whose old mode would otherwise be the one
    // measured.
    HANDLE h = CreateFileW(qv::FromUtf8(file.string()).c_str(), GENERIC_WRITE, 0, given, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << c.name;
    CloseHandle(h);
    EXPECT_EQ(Mode(file), c.file) << c.name;
    ASSERT_TRUE(CreateDirectoryW(qv::FromUtf8(folder.string()).c_str(), given)) << c.name;
    EXPECT_EQ(Mode(folder), c.folder) << c.name;
    EXPECT_EQ(QvSaveFileSafelyEx(qv::FromUtf8(saved.string()).c_str(), WriteSome, nullptr, given), S_OK) << c.name;
    EXPECT_EQ(Mode(saved), c.file) << c.name;
  }
  // An existing file keeps its permissions when saved again.
  fs::path kept = base / "kept.txt";
  std::ofstream(kept) << "old";
  // 0640 is neither the owner-only 0600 nor the default 0644, so finding it after the save shows
  // that the old mode was kept.
  fs::permissions(kept, fs::perms(0640));
  SECURITY_ATTRIBUTES security;
  QvOwnerOnlySecurity(&security);
  EXPECT_EQ(QvSaveFileSafelyEx(qv::FromUtf8(kept.string()).c_str(), WriteSome, nullptr, &security), S_OK);
  EXPECT_EQ(Mode(kept), 0640u);
  // Another descriptor is not the owner-only one.
  static char other = 0;
  // Has a descriptor pointer, but not the one QvOwnerOnlySecurity fills in, so the folder gets the
  // plain 0755.
  SECURITY_ATTRIBUTES foreign{sizeof(SECURITY_ATTRIBUTES), &other, FALSE};
  fs::path plain = base / "foreign";
  ASSERT_TRUE(CreateDirectoryW(qv::FromUtf8(plain.string()).c_str(), &foreign));
  EXPECT_EQ(Mode(plain), 0755u);
  EXPECT_FALSE(QvOwnerOnlySecurity(nullptr));
}

TEST(ProtocolHandlers, TheCommonSchemesAreThereOnFirstNeed) {
  for (const WCHAR *scheme : {u"PROTOCOLS\\Handler\\http", u"PROTOCOLS\\Handler\\https", u"PROTOCOLS\\Handler\\file",
                              u"protocols\\handler\\mailto"}) {
    HKEY key = nullptr;
    // The last scheme's path is in lower case: registry key names are compared without regard to
    // case.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, scheme, 0, KEY_READ, &key), ERROR_SUCCESS) << qv::ToUtf8(scheme);
    if (key) RegCloseKey(key);
  }
  HKEY key = nullptr;
  // A scheme not among the common ones must still be reported as missing.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"PROTOCOLS\\Handler\\gopher", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

TEST(ShellCalls, KeptCallsStartNothing) {
  qvtest::ui::RecordShellCalls(true);
  HINSTANCE result = ShellExecuteW(nullptr, u"open", u"/no/such/program", u"--page \"a b\" c\\\"d", u"", SW_SHOW);
  // ShellExecuteW reports success by a value above 32. The program doesn't exist, so success here
  // means the call was kept and not carried out.
  EXPECT_GT(reinterpret_cast<INT_PTR>(result), 32);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  info.lpFile = u"https://example.org";
  EXPECT_TRUE(ShellExecuteExW(&info));
  auto calls = qvtest::ui::TakeShellCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].verb, u"open");
  EXPECT_EQ(calls[0].file, u"/no/such/program");
  // The one parameter string is kept split: the quoted pair is one argument and \" gives a plain
  // quote, so c\"d becomes c"d.
  EXPECT_EQ(calls[0].arguments, (std::vector<std::u16string>{u"--page", u"a b", u"c\"d"}));
  EXPECT_EQ(calls[1].verb, u"");
  EXPECT_EQ(calls[1].file, u"https://example.org");
  // Taking the calls empties the list, so a second take finds none.
  EXPECT_TRUE(qvtest::ui::TakeShellCalls().empty());
  qvtest::ui::RecordShellCalls(false);
  // Off again: a program that does not exist is not found.
  result = ShellExecuteW(nullptr, u"open", u"/no/such/program", nullptr, nullptr, SW_SHOW);
  EXPECT_LE(reinterpret_cast<INT_PTR>(result), 32);
}

}  // namespace
