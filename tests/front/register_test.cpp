// The file types on the desktop with the real program: "-register" ends with 0 and no window
// and leaves a desktop entry and MIME types that the desktop's own tools accept and find;
// "-unregister" takes every file of ours away; another program's extension stays.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <win32/qvtest.h>
#include <win32/win32.h>
#include <win32/registry.h>
#include <win32/userinput.h>
#include <win32/wstring.h>
#include "startup.h"
#include "support/desktop_tools.h"
#include "support/test_env.h"

namespace fs = std::filesystem;

namespace {

// The program and its bin folder in a folder of the test: its own program path, so that no
// other test's start of bin/QVFront (one instance per program path) meets this one. Hard
// links where the file system allows them, else symbolic links (the program itself copied,
// since its path is what it reads back).
std::string ProgramIn(const fs::path &folder) {
  fs::path bin = folder / "bin";
  fs::create_directories(bin);
  for (const auto &item : fs::directory_iterator(fs::path(QV_BIN_DIR))) {
    fs::path target = bin / item.path().filename();
    std::error_code ec;
    if (item.is_directory()) {
      fs::create_directory_symlink(item.path(), target, ec);
      continue;
    }
    fs::create_hard_link(item.path(), target, ec);
    if (!ec) continue;
    if (item.path().filename() == "QVFront") fs::copy_file(item.path(), target, ec);
    else fs::create_symlink(item.path(), target, ec);
  }
  return (bin / "QVFront").string();
}

std::string Slurp(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs the program (quoted, so that any path does) and waits; its exit code, -2 when it did not end.
long RunProgram(const std::string &program, const std::string &arguments) {
  std::u16string line = u"\"" + qv::FromUtf8(program) + u"\" " + qv::FromUtf8(arguments);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::u16string file = qv::FromUtf8(program);  // named apart: a quote in its path cannot be quoted on the line
  if (!CreateProcessW(file.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return -3;
  long code = -2;
  if (WaitForSingleObject(pi.hProcess, 120000) == WAIT_OBJECT_0) {
    DWORD exit = 0;
    GetExitCodeProcess(pi.hProcess, &exit);
    code = static_cast<long>(exit);
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return code;
}

const char16_t *const kKeys[] = {u".qvproject", u"Quorvix.Project", u".langdef", u"Quorvix.Language", u".qvconfig",
                                 u"Quorvix.Config", u".qvpackage", u"Quorvix.Package", u"Other.Project"};

void ClearKeys() {
  for (const char16_t *key : kKeys) RegDeleteTreeW(HKEY_CLASSES_ROOT, key), RegDeleteKeyW(HKEY_CLASSES_ROOT, key);
}

void SetText(const std::u16string &key, const std::u16string &text) {
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
  RegCloseKey(k);
}

std::u16string DefaultText(const std::u16string &key) {
  char16_t text[260] = {};
  DWORD size = sizeof text;
  if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS)
    return u"(none)";
  return text;
}

// Every file below the folder whose name or content mentions us; the MIME package too unless
// it is left for types of other tests of this process.
std::vector<std::string> FilesOfOurs(const fs::path &folder) {
  std::vector<std::string> found;
  if (!fs::exists(folder)) return found;
  bool othersLeft = qvtest::OtherExtensionKeys({});
  for (const auto &item : fs::recursive_directory_iterator(folder)) {
    if (!item.is_regular_file()) continue;
    std::string name = item.path().string(), text = Slurp(item.path());
    bool package = item.path().filename() == "quorvix.xml" && !othersLeft;
    if (package || name.find("quorvix-") != std::string::npos || text.find("quorvix-") != std::string::npos)
      found.push_back(name);
  }
  return found;
}

class ProgramRegistration : public ::testing::Test {
 protected:
  void SetUp() override {
    root = qvtest::FreshFolder("register");
    data = root / "data";
    env.Set(root);
    ClearKeys();
    program = ProgramIn(root / "app");
  }
  void TearDown() override {
    ClearKeys();
    env.Restore();
  }
  fs::path Entry() const { return data / "applications/quorvix-qvfront.desktop"; }
  fs::path Package() const { return data / "mime/packages/quorvix.xml"; }

  // The first line a desktop tool prints, run the way a GNOME session runs it (xdg-mime then
  // asks gio, which reads the MIME database below $XDG_DATA_HOME).
  std::optional<std::string> Ask(const std::vector<std::string> &argv) {
    setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
    auto run = qvtest::RunTool(argv);
    unsetenv("XDG_CURRENT_DESKTOP");
    if (!run) return std::nullopt;
    return run->output.substr(0, run->output.find('\n'));
  }

  fs::path root, data;
  std::string program;
  qvtest::DesktopEnvironment env;
};

TEST_F(ProgramRegistration, RegisterWritesWhatTheDesktopsToolsAcceptAndFind) {
  ASSERT_EQ(RunProgram(program, "-register"), 0);
  std::string entry = Slurp(Entry());
  ASSERT_FALSE(entry.empty());
  EXPECT_EQ(qvtest::EntryValue(entry, "Name"), "Quorvix");  // from the version resource
  EXPECT_EQ(qvtest::ParseExec(qvtest::EntryValue(entry, "Exec").value_or("")),
            (std::vector<std::string>{program, "%f"}));
  EXPECT_EQ(qvtest::EntryValue(entry, "MimeType"), "application/x-quorvix-package;application/x-quorvix-project;");
  EXPECT_EQ(qvtest::EntryValue(entry, "StartupWMClass"), "Quorvix");
  EXPECT_EQ(qvtest::EntryValue(entry, "Icon"), "quorvix-qvfront");
  std::string png = Slurp(data / "icons/hicolor/32x32/apps/quorvix-qvfront.png");
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");

  std::string package = Slurp(Package());
  for (const char *type : {"application/x-quorvix-project", "application/x-quorvix-language",
                           "application/x-quorvix-config", "application/x-quorvix-package"})
    EXPECT_NE(package.find(std::string("<mime-type type=\"") + type + "\">"), std::string::npos) << type;

  qvtest::ExpectAccepted({"desktop-file-validate", Entry().string()});
  if (!qvtest::ToolInstalled("update-mime-database") || !qvtest::ToolInstalled("update-desktop-database") ||
      !qvtest::ToolInstalled("xdg-mime") || !qvtest::ToolInstalled("gio"))
    GTEST_SKIP() << "shared-mime-info, desktop-file-utils, xdg-utils or gio is not installed: the desktop's own "
                    "look-up is not checked";
  EXPECT_TRUE(fs::exists(data / "mime/mime.cache"));  // the program ran update-mime-database
  fs::path project = root / "sample.qvproject";
  std::ofstream(project) << "<?xml version=\"1.0\"?>\n<project/>\n";
  EXPECT_EQ(Ask({"xdg-mime", "query", "filetype", project.string()}), "application/x-quorvix-project");
  EXPECT_EQ(Ask({"xdg-mime", "query", "default", "application/x-quorvix-project"}), "quorvix-qvfront.desktop");
}

TEST_F(ProgramRegistration, UnregisterLeavesNoFileBehind) {
  ASSERT_EQ(RunProgram(program, "-register"), 0);
  ASSERT_TRUE(fs::exists(Entry()));
  ASSERT_EQ(RunProgram(program, "-unregister"), 0);
  EXPECT_EQ(FilesOfOurs(data), std::vector<std::string>{});
  EXPECT_EQ(DefaultText(u".qvproject"), u"(none)");
}

TEST_F(ProgramRegistration, AnotherProgramsExtensionStays) {
  SetText(u".qvproject", u"Other.Project");
  SetText(u"Other.Project", u"Other project");
  SetText(u"Other.Project\\shell\\open\\command", u"\"/opt/other/Tool\" \"%1\"");
  ASSERT_EQ(RunProgram(program, "-register"), 0);
  EXPECT_EQ(DefaultText(u".qvproject"), u"Other.Project");
  EXPECT_EQ(qvtest::EntryValue(Slurp(Entry()), "MimeType"), "application/x-quorvix-package;");
  // The extension's row is not ours: no type of ours claims it.
  EXPECT_EQ(Slurp(Package()).find("application/x-quorvix-project"), std::string::npos);
  EXPECT_NE(Slurp(Package()).find("application/x-other-project"), std::string::npos);

  ASSERT_EQ(RunProgram(program, "-unregister"), 0);
  EXPECT_EQ(DefaultText(u".qvproject"), u"Other.Project");
  EXPECT_FALSE(fs::exists(Entry()));
  // The other program's type is still the user's: it stays on the desktop.
  EXPECT_TRUE(fs::exists(data / "applications/quorvix-tool.desktop"));
  EXPECT_NE(Slurp(Package()).find("application/x-other-project"), std::string::npos);
  EXPECT_EQ(Slurp(Package()).find("application/x-quorvix-"), std::string::npos);
}

TEST_F(ProgramRegistration, AProgramFolderWithBlanksQuotesAndDollarReadsBack) {
  // The program and its bin folder linked into an awkward folder: it runs from there.
  std::string odd = ProgramIn(root / "it's \"odd\" $HOME `x` 100%");
  ASSERT_EQ(RunProgram(odd, "-register"), 0);
  std::string entry = Slurp(Entry());
  EXPECT_EQ(qvtest::ParseExec(qvtest::EntryValue(entry, "Exec").value_or("")), (std::vector<std::string>{odd, "%f"}))
      << entry;
  qvtest::ExpectAccepted({"desktop-file-validate", Entry().string()});
  ASSERT_EQ(RunProgram(odd, "-unregister"), 0);
  EXPECT_FALSE(fs::exists(Entry()));
}

// In process: the main routine with "-register" shows no window (the core's hidden helper
// windows aside): none is created visible and none is activated.
int gShown = 0;
LRESULT CALLBACK CountShown(int code, WPARAM w, LPARAM l) {
  if (code == HCBT_ACTIVATE) ++gShown;
  if (code == HCBT_CREATEWND) {
    auto *create = reinterpret_cast<CBT_CREATEWNDW *>(l);
    if (create && create->lpcs && (create->lpcs->style & WS_VISIBLE) && !(create->lpcs->style & WS_CHILD)) ++gShown;
  }
  return CallNextHookEx(nullptr, code, w, l);
}

TEST_F(ProgramRegistration, RegisterShowsNoWindow) {
  HHOOK hook = SetWindowsHookExW(WH_CBT, CountShown, nullptr, GetCurrentThreadId());
  ASSERT_TRUE(hook);
  gShown = 0;
  EXPECT_EQ(FrontMain(GetModuleHandleW(nullptr), u"-register", SW_SHOWNORMAL), 0);
  EXPECT_EQ(gShown, 0);
  EXPECT_NE(DefaultText(u".qvproject"), u"(none)");
  EXPECT_EQ(FrontMain(GetModuleHandleW(nullptr), u"-unregister", SW_SHOWNORMAL), 0);
  EXPECT_EQ(gShown, 0);
  EXPECT_EQ(DefaultText(u".qvproject"), u"(none)");
  // The hook does see a window that is shown.
  HWND probe = CreateWindowExW(0, u"STATIC", u"probe", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ShowWindow(probe, SW_SHOWNORMAL);
  EXPECT_GE(gShown, 1);
  DestroyWindow(probe);
  UnhookWindowsHookEx(hook);
}

}  // namespace
