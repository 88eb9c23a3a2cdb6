// Processes: command-line splitting, CreateProcessW's arguments, folders, environment
// and exit codes, TerminateProcess, OpenProcess, and ShellExecute/FindExecutable
// against stand-in xdg-open and xdg-mime programs.
#include <win32/process.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>
#include <win32/error.h>
#include <win32/gdi.h>
#include <win32/icon.h>
#include <win32/shellapi.h>
#include <win32/sysmetrics.h>
#include <win32/file.h>
#include <win32/kernel.h>
#include <win32/heap.h>
#include <win32/sync.h>
#include <win32/systime.h>
#include <win32/wstring.h>

#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// The argument array and its strings are one block, given back by a single LocalFree. A null
// result becomes an empty list, which differs from each list expected here.
std::vector<std::u16string> Split(const char16_t *line) {
  int count = -1;
  LPWSTR *argv = CommandLineToArgvW(line, &count);
  std::vector<std::u16string> args;
  if (!argv) return args;
  for (int i = 0; i < count; ++i) args.emplace_back(argv[i]);
  EXPECT_EQ(argv[count], nullptr);
  EXPECT_EQ(LocalFree(argv), nullptr);
  return args;
}

// A missing file reads as "", the same as an empty one.
std::string Read(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteScript(const fs::path &path, const std::string &text) {
  // The temporary stream ends with the statement, so the script is written out and closed before
  // it is made executable and run.
  std::ofstream(path) << "#!/bin/sh\n" << text << "\n";
  fs::permissions(path, fs::perms::owner_all);
}

// Runs a command line; returns the exit code (or 0xdead when it would not start or end).
DWORD RunLine(std::u16string line, DWORD flags = 0, void *environment = nullptr, const char16_t *folder = nullptr) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // CreateProcessW may write into the command line, so it gets the function's own copy and not a
  // literal. With no application name given, the program is the line's first word.
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, flags, environment, folder, &startup, &info)) {
    return 0xdead;
  }
  DWORD code = 0xdead;
  // After 20 seconds without an end the code is still 0xdead, so a hanging child fails the
  // comparison.
  if (WaitForSingleObject(info.hProcess, 20000) == WAIT_OBJECT_0) GetExitCodeProcess(info.hProcess, &code);
  EXPECT_EQ(WaitForSingleObject(info.hThread, 0), WAIT_OBJECT_0);  // the main thread ended with it
  CloseHandle(info.hProcess);
  CloseHandle(info.hThread);
  return code;
}

std::u16string Wide(const std::string &text) { return qv::FromUtf8(text); }

// Backslashes count only in front of a quote: 2n of them give n and the quote keeps its role, 2n+1
// give n and a literal quote. In the "trailing" row four backslashes before the closing quote come
// out as two. The first word follows simpler rules, with backslashes kept even before a quote.
TEST(CommandLines, SplitAsTheRunTimeDoes) {
  struct Case {
    const char16_t *line;
    std::vector<std::u16string> args;
  } cases[] = {
      {u"prog a b", {u"prog", u"a", u"b"}},
      {u"prog  \t a\t\tb  ", {u"prog", u"a", u"b"}},
      {u"\"C:\\Program Files\\x.exe\" y", {u"C:\\Program Files\\x.exe", u"y"}},
      {u"C:\\dir\\\"quoted\" z", {u"C:\\dir\\quoted", u"z"}},  // argv[0]: backslashes literal
      {u"p \"a b\" c", {u"p", u"a b", u"c"}},
      {u"p \"\" x \"\"", {u"p", u"", u"x", u""}},
      {u"p a\\\\b", {u"p", u"a\\\\b"}},                // backslashes before no quote
      {u"p a\\\"b", {u"p", u"a\"b"}},                  // 2n+1: literal quote
      {u"p \"a\\\\\" b", {u"p", u"a\\", u"b"}},        // 2n: n backslashes, quote ends
      {u"p \"trailing\\\\\\\\\"", {u"p", u"trailing\\\\"}},
      {u"p \"a\"\"b\" c", {u"p", u"a\"b", u"c"}},      // "" inside quotes
      {u"p a\"b c\"d", {u"p", u"ab cd"}},
      {u"p \"unterminated arg", {u"p", u"unterminated arg"}},
  };
  for (auto &c : cases) EXPECT_EQ(Split(c.line), c.args) << qv::ToUtf8(c.line);

  auto self = Split(u"");
  // An empty line stands for the program itself and gives its path, read here from the /proc link.
  ASSERT_EQ(self.size(), 1u);
  EXPECT_EQ(self[0], Wide(fs::read_symlink("/proc/self/exe").string()));
}

TEST(CommandLines, OwnCommandLineSplitsBackToArgv) {
  std::string raw = Read("/proc/self/cmdline");
  std::vector<std::u16string> argv;
  // Each argument in /proc ends with a zero byte. One that is empty has end equal to start and is
  // still added, as the split must give it back too.
  for (size_t start = 0; start < raw.size();) {
    size_t end = raw.find('\0', start);
    argv.push_back(Wide(raw.substr(start, end - start)));
    start = end + 1;
  }
  // GetCommandLineW quotes the arguments into one line; splitting it must undo that exactly.
  EXPECT_EQ(Split(GetCommandLineW()), argv);
}

TEST(Processes, ArgumentsReachTheProgram) {
  fs::path out = fs::path(qvtest::Home()) / "args.txt";
  struct Case {
    const char *tail;
    const char *expected;
  } cases[] = {
      {"a b", "[a][b]"},
      {"\"a b\" c", "[a b][c]"},
      {"\"\" x \"\"", "[][x][]"},
      {"a\\\\b", "[a\\\\b]"},
      {"\"a\\\\\" b", "[a\\][b]"},
      {"a\\\"b", "[a\"b]"},
      {"\"trailing\\\\\\\\\"", "[trailing\\\\]"},
      {"\"it\"\"s\"", "[it\"s]"},
  };
  // The child sh takes the word after the script as $0 and the tail as "$@", and printf repeats
  // its format for each argument, so "a b" c is recorded as [a b][c]. The backslashed quotes in
  // the script are themselves undone by the splitting before sh sees them.
  for (auto &c : cases) {
    // sh.exe: a bare name found in PATH, the ".exe" dropped.
    std::string line = "sh.exe -c \"printf '[%s]' \\\"$@\\\" > " + out.string() + "\" sh " + c.tail;
    ASSERT_EQ(RunLine(Wide(line)), 0u) << c.tail;
    EXPECT_EQ(Read(out), c.expected) << c.tail;
  }
}

TEST(Processes, FolderEnvironmentAndExitCodes) {
  fs::path out = fs::path(qvtest::Home()) / "env.txt";
  std::u16string home = Wide(qvtest::Home());
  EXPECT_EQ(RunLine(Wide("sh -c \"pwd > " + out.string() + "\""), 0, nullptr, home.c_str()), 0u);
  EXPECT_EQ(Read(out), fs::canonical(qvtest::Home()).string() + "\n");

  // The s suffix keeps the zeros inside the literal, which would otherwise end the string at the
  // first entry. Each entry ends with a zero and the one added below ends the block. An entry may
  // start with "=", as the drive folder one does, and must not upset those around it.
  std::u16string block = u"QV_VALUE=caf\u00e9\0=C:=C:\\\0PATH=/usr/bin:/bin\0"s;
  block += u'\0';
  std::u16string line = Wide("sh -c \"printf %s \\\"$QV_VALUE\\\" > " + out.string() + "\"");
  // The flag says the block is UTF-16, and the child gets the value as UTF-8, with the accented
  // letter as C3 A9. The narrow block below goes without the flag and is read as bytes.
  EXPECT_EQ(RunLine(line, CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, block.data()), 0u);
  EXPECT_EQ(Read(out), "caf\xc3\xa9");
  std::string narrow = std::string("QV_VALUE=narrow") + '\0' + "PATH=/bin:/usr/bin" + '\0' + '\0';
  EXPECT_EQ(RunLine(line, 0, narrow.data()), 0u);
  EXPECT_EQ(Read(out), "narrow");

  EXPECT_EQ(RunLine(u"sh -c \"exit 7\""), 7u);
  // A child ended by a signal reports 128 plus its number: SIGTERM is 15, so 143.
  EXPECT_EQ(RunLine(u"sh -c \"kill -TERM $$\""), 128u + 15);

  struct Failure {
    const char16_t *line;
    const char16_t *folder;
    DWORD error;
  } failures[] = {
      {u"qv-no-such-program-here", nullptr, ERROR_FILE_NOT_FOUND},
      {u"./qv-no-such-program", nullptr, ERROR_FILE_NOT_FOUND},
      {u"sh -c true", u"/qv/no/such/folder", ERROR_DIRECTORY},
  };
  for (auto &f : failures) {
    std::u16string copy = f.line;
    STARTUPINFOW startup{};
    PROCESS_INFORMATION info{};
    // Cleared first, so that the error read below can't be one left by the case before.
    SetLastError(0);
    EXPECT_FALSE(CreateProcessW(nullptr, copy.data(), nullptr, nullptr, FALSE, 0, nullptr, f.folder, &startup, &info));
    EXPECT_EQ(GetLastError(), f.error) << qv::ToUtf8(f.line);
  }
}

TEST(Processes, TerminateOpenAndTheCurrentProcess) {
  // exec puts sleep in the shell's place, so TerminateProcess ends the sleeping process itself and
  // leaves no child behind.
  std::u16string line = u"sh -c \"exec sleep 30\"";
  STARTUPINFOW startup{};
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
  EXPECT_EQ(GetProcessId(info.hProcess), info.dwProcessId);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForInputIdle(info.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));  // no message loop
  // A second handle, opened by id: it must show the process running now and ended later, whatever
  // is done through the first.
  HANDLE opened = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, info.dwProcessId);
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(WaitForSingleObject(opened, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  ASSERT_TRUE(TerminateProcess(info.hProcess, 5));
  HANDLE both[] = {info.hProcess, info.hThread};
  // Waits for process and thread together, since both exit codes are read next and both must be
  // the 5 given to TerminateProcess.
  ASSERT_EQ(WaitForMultipleObjects(2, both, TRUE, 20000), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(code, 5u);
  ASSERT_TRUE(GetExitCodeThread(info.hThread, &code));
  EXPECT_EQ(code, 5u);
  EXPECT_EQ(WaitForSingleObject(opened, 20000), WAIT_OBJECT_0);
  CloseHandle(opened);
  CloseHandle(info.hProcess);
  CloseHandle(info.hThread);

  // -1 is the pseudo handle, which stands for the calling process and isn't closed.
  EXPECT_EQ(GetCurrentProcess(), reinterpret_cast<HANDLE>(-1));
  EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
  EXPECT_EQ(GetProcessId(GetCurrentProcess()), static_cast<DWORD>(getpid()));
  EXPECT_EQ(WaitForSingleObject(GetCurrentProcess(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(OpenProcess(SYNCHRONIZE, FALSE, 0), nullptr);
}

// The command line of another process comes from its arguments, quoted as ours is.
TEST(Processes, CommandLineOfAnotherProcess) {
  // The sleep leaves our output alone: a reader of it would wait for its end otherwise.
  std::u16string line = u"sh -c \"sleep 30 >/dev/null 2>&1; exit 0\" \"x y\" plain";
  STARTUPINFOW startup{};
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
  // The comparison starts after the program name, which may come back in another form than the
  // plain "sh" given; that it holds "sh" is tested on its own.
  const std::u16string tail = u" -c \"sleep 30 >/dev/null 2>&1; exit 0\" \"x y\" plain";
  std::u16string seen;
  for (int i = 0; i < 200; ++i) {  // until the child runs its program
    WCHAR text[512];
    DWORD size = 512;
    if (GetProcessCommandLineW(info.hProcess, text, &size)) seen.assign(text, size);
    if (seen.size() > tail.size() && seen.compare(seen.size() - tail.size(), tail.size(), tail) == 0) break;
    Sleep(10);
  }
  ASSERT_GT(seen.size(), tail.size());
  EXPECT_EQ(seen.substr(seen.size() - tail.size()), tail);
  EXPECT_NE(seen.find(u"sh"), std::u16string::npos);
  DWORD size = 3;
  WCHAR small[3];
  EXPECT_FALSE(GetProcessCommandLineW(info.hProcess, small, &size));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // On a short buffer size becomes the room needed, the terminating zero included; on success it
  // is the length without it.
  EXPECT_EQ(size, seen.size() + 1);
  HANDLE opened = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, info.dwProcessId);
  ASSERT_NE(opened, nullptr);
  WCHAR again[512];
  size = 512;
  ASSERT_TRUE(GetProcessCommandLineW(opened, again, &size));
  EXPECT_EQ(std::u16string(again, size), seen);
  CloseHandle(opened);
  TerminateProcess(info.hProcess, 1);
  WaitForSingleObject(info.hProcess, 20000);
  CloseHandle(info.hProcess);
  CloseHandle(info.hThread);
  size = 512;
  EXPECT_TRUE(GetProcessCommandLineW(GetCurrentProcess(), again, &size));
  EXPECT_EQ(std::u16string(again, size), std::u16string(GetCommandLineW()));
  size = 512;
  EXPECT_FALSE(GetProcessCommandLineW(nullptr, again, &size));
}

TEST(Processes, StandardHandlesOnlyWhenInherited) {
  std::u16string path = Wide(qvtest::Home() + "/stdout.txt");
  // The file handle is inheritable in both rounds, so the inheritHandles argument alone decides
  // whether the child writes to it.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  for (BOOL inheritHandles : {TRUE, FALSE}) {
    // CREATE_ALWAYS empties the file, so the second round can't see the first one's output.
    HANDLE out = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    startup.hStdOutput = startup.hStdError = out;
    std::u16string line = u"sh -c \"echo to-stdout\"";
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, inheritHandles, CREATE_NO_WINDOW, nullptr,
                               nullptr, &startup, &info));
    EXPECT_EQ(WaitForSingleObject(info.hProcess, 20000), WAIT_OBJECT_0);
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
    CloseHandle(out);
    EXPECT_EQ(Read(qv::ToUtf8(path)), inheritHandles ? "to-stdout\n" : "") << inheritHandles;
  }
}

// A PATH with stand-in xdg-open/xdg-mime that record what they were given.
class Shell : public ::testing::Test {
 protected:
  void SetUp() override {
    bin_ = fs::path(qvtest::Home()) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(bin_);
    log_ = fs::path(qvtest::Home()) / "opened.txt";
    // Kept as a copy, because setenv may overwrite or move what getenv pointed to; TearDown puts
    // it back, as the environment belongs to the whole process.
    oldPath_ = std::getenv("PATH");
    // The test's folder comes first, so its xdg-open is taken before one installed in /usr/bin.
    setenv("PATH", (bin_.string() + ":/usr/bin:/bin").c_str(), 1);
  }
  void TearDown() override { setenv("PATH", oldPath_.c_str(), 1); }

  // Puts brackets around each argument, so a name split at a space would show as two pairs.
  void FakeOpener() { WriteScript(bin_ / "xdg-open", "printf '[%s]' \"$@\" > '" + log_.string() + "'"); }

  // Runs ShellExecuteExW and waits for what it started.
  DWORD Execute(const std::u16string &file, const char16_t *parameters = nullptr, const char16_t *verb = nullptr) {
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // Without this flag hProcess isn't filled in, and there would be nothing to wait for.
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpVerb = verb;
    info.lpFile = file.c_str();
    info.lpParameters = parameters;
    info.nShow = SW_SHOWNORMAL;
    // On failure hInstApp holds an error code of 32 or less. Started programs give 1000 or more,
    // so the two can't be mixed up: exit code 3 is 1003.
    if (!ShellExecuteExW(&info)) return static_cast<DWORD>(reinterpret_cast<INT_PTR>(info.hInstApp));
    EXPECT_GT(reinterpret_cast<INT_PTR>(info.hInstApp), 32);
    DWORD code = 0xdead;
    if (WaitForSingleObject(info.hProcess, 20000) == WAIT_OBJECT_0) GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hProcess);
    return code + 1000;  // started: 1000 + its exit code
  }

  fs::path bin_, log_;
  std::string oldPath_;
};

TEST_F(Shell, DocumentsFoldersAndUrlsGoToTheOpenerAsOneArgument) {
  FakeOpener();
  // The name has a space, a semicolon and $(x), which a shell would split or run; it must arrive
  // as written.
  fs::path doc = fs::path(qvtest::Home()) / "a doc; $(x).txt";
  std::ofstream(doc) << "text";
  struct Case {
    std::u16string file;
    std::string opened;
  } cases[] = {
      {u"https://example.org/a b?c;d&e", "[https://example.org/a b?c;d&e]"},
      {Wide(doc.string()), "[" + doc.string() + "]"},
      {Wide(qvtest::Home()), "[" + qvtest::Home() + "]"},
  };
  for (auto &c : cases) {
    // Otherwise the record of the case before could pass for this one.
    fs::remove(log_);
    EXPECT_EQ(Execute(c.file), 1000u) << c.opened;
    EXPECT_EQ(Read(log_), c.opened);
  }
  EXPECT_EQ(Execute(Wide(doc.string()), nullptr, u"print"), static_cast<DWORD>(SE_ERR_NOASSOC));
}

TEST_F(Shell, ProgramsStartDirectlyAndFailuresHaveWindowsCodes) {
  EXPECT_EQ(Execute(u"sh", u"-c \"exit 3\""), 1003u);
  EXPECT_EQ(Execute(Wide(qvtest::Home() + "/no-such-file.txt")), static_cast<DWORD>(SE_ERR_FNF));
  setenv("PATH", bin_.c_str(), 1);  // no opener anywhere
  EXPECT_EQ(Execute(u"https://example.org"), static_cast<DWORD>(SE_ERR_NOASSOC));
  setenv("PATH", (bin_.string() + ":/usr/bin:/bin").c_str(), 1);
  HINSTANCE result = ShellExecuteW(nullptr, u"open", u"sh", u"-c true", nullptr, SW_HIDE);
  EXPECT_GT(reinterpret_cast<INT_PTR>(result), 32);
}

TEST_F(Shell, FindExecutableFromTheMimeAssociations) {
  // Answers the two questions in turn: for "filetype" the type of the file, otherwise the desktop
  // entry, but only when asked about that same type. The lookup thus goes from file to type to
  // entry to the program in Exec.
  WriteScript(bin_ / "xdg-mime",
              "if [ \"$2\" = filetype ]; then echo text/x-qvtest; else [ \"$3\" = text/x-qvtest ] && "
              "echo qvtest-viewer.desktop; fi");
  fs::path data = fs::path(qvtest::Home()) / "data";
  fs::create_directories(data / "applications");
  // The Exec of the second group must not be taken; the program is the one in [Desktop Entry].
  std::ofstream(data / "applications" / "qvtest-viewer.desktop")
      << "[Desktop Entry]\nName=Viewer\nExec=sh -c \"cat %f\"\n[Desktop Action x]\nExec=other\n";
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  fs::path doc = fs::path(qvtest::Home()) / "doc.qvtest";
  std::ofstream(doc) << "x";

  WCHAR result[MAX_PATH] = u"junk";
  EXPECT_EQ(reinterpret_cast<INT_PTR>(FindExecutableW(Wide(doc.string()).c_str(), nullptr, result)), 42);
  // sh is found through PATH, so its folder depends on the machine and only the name is compared.
  EXPECT_EQ(fs::path(qv::ToUtf8(result)).filename(), "sh");
  EXPECT_EQ(reinterpret_cast<INT_PTR>(FindExecutableW(u"doc.qvtest", Wide(qvtest::Home()).c_str(), result)), 42);
  EXPECT_EQ(reinterpret_cast<INT_PTR>(FindExecutableW(u"/qv/none.txt", nullptr, result)), SE_ERR_FNF);
  // result held the path from the call before, so the failed call must have emptied it.
  EXPECT_EQ(result[0], 0);

  WriteScript(bin_ / "xdg-mime", "echo");  // no association
  EXPECT_EQ(reinterpret_cast<INT_PTR>(FindExecutableW(Wide(doc.string()).c_str(), nullptr, result)), SE_ERR_NOASSOC);
  unsetenv("XDG_DATA_HOME");
}

// The program a document opens with comes from its desktop entry's Exec line read by that
// format's rules: the value's escapes first, then quoted arguments with their escaped
// characters, and "%%" for a percent sign.
TEST_F(Shell, FindExecutableReadsTheExecLineAsTheFormatWritesIt) {
  WriteScript(bin_ / "xdg-mime",
              "if [ \"$2\" = filetype ]; then echo text/x-qvtest; else echo qvtest-viewer.desktop; fi");
  fs::path data = bin_ / "data";
  fs::create_directories(data / "applications");
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  fs::path doc = bin_ / "doc.qvtest";
  std::ofstream(doc) << "x";
  struct Case {
    const char *name;
    std::string folder;  // of the program "run", under the test's folder
    std::string exec;    // the Exec value as written in the file; {} stands for the program's folder
  } cases[] = {
      {"a quoted path with a space", "My Editor", "\"{}/run\" %f"},
      {"an escaped dollar sign", "cost $5", "\"{}/run\" --new %f"},
      {"escaped quotes", "say \"hi\"", "\"{}/run\""},
      {"an escaped back quote", "a `b`", "\"{}/run\" %U"},
      {"a doubled percent sign", "100%", "{}/run %f"},
      {"a tab written as an escape", "a\tb", "\"{}/run\""},
      {"a leading space written as an escape", "plain", "\\s{}/run"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fs::path folder = bin_ / c.folder;
    fs::create_directories(folder);
    WriteScript(folder / "run", "exit 0");
    // The folder as it stands in the value: quoted, or unquoted with '%' doubled.
    std::string written;
    bool quoted = c.exec[0] == '"';
    // The whole path goes through this, the test's own folder included. "100%" is written "100%%"
    // and a tab as a backslash and t, and the lookup must turn both back.
    for (char ch : folder.string()) {
      if (quoted && (ch == '"' || ch == '`' || ch == '$')) written += "\\";
      if (ch == '\t') written += "\\t";
      else written += ch == '%' ? std::string("%%") : std::string(1, ch);
    }
    std::string exec = c.exec;
    // Each exec value needs a {}: without one, find gives npos and replace throws.
    exec.replace(exec.find("{}"), 2, written);
    // Written anew under the same name for each case, so each lookup must read the entry as it now
    // stands.
    std::ofstream(data / "applications" / "qvtest-viewer.desktop")
        << "[Desktop Entry]\nType=Application\nExec=" << exec << "\n";
    WCHAR result[MAX_PATH] = u"";
    EXPECT_EQ(reinterpret_cast<INT_PTR>(FindExecutableW(Wide(doc.string()).c_str(), nullptr, result)), 42) << exec;
    EXPECT_EQ(qv::ToUtf8(result), (folder / "run").string()) << exec;
  }
  unsetenv("XDG_DATA_HOME");
}

// A 4 x 4 opaque PNG.
const unsigned char kTinyPng[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
    0x04, 0x00, 0x00, 0x00, 0x04, 0x08, 0x06, 0x00, 0x00, 0x00, 0xA9, 0xF1, 0x9E, 0x7E, 0x00, 0x00, 0x00, 0x12, 0x49,
    0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x38, 0x20, 0xA0, 0xF0, 0x1F, 0x19, 0x33, 0x90, 0x2E, 0x00, 0x00, 0x15, 0xF8,
    0x1E, 0xF1, 0x21, 0xEF, 0x9C, 0x28, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

int IconWidth(HICON icon) {
  ICONINFO info{};
  if (!icon || !GetIconInfo(icon, &info)) return 0;
  BITMAP bitmap{};
  // GetIconInfo hands over copies of the bitmaps, which are deleted below. An icon without a
  // colour bitmap is measured by its mask.
  GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  return bitmap.bmWidth;
}

TEST_F(Shell, ProgramIconsComeFromTheirDesktopEntryAndTheIconTheme) {
  fs::path data = fs::path(qvtest::Home()) / "icondata";
  fs::create_directories(data / "applications");
  fs::create_directories(data / "icons" / "hicolor" / "48x48" / "apps");
  WriteScript(bin_ / "qvtest-editor", "exit 0");
  WriteScript(bin_ / "qvtest-plain", "exit 0");
  std::ofstream(data / "applications" / "qvtest-editor.desktop")
      << "[Desktop Entry]\nName=Editor\nExec=qvtest-editor %f\nIcon=qvtest-editor\n";
  std::ofstream(data / "applications" / "qvtest-plain.desktop") << "[Desktop Entry]\nName=Plain\nExec=qvtest-plain\n";
  std::ofstream(data / "icons" / "hicolor" / "48x48" / "apps" / "qvtest-editor.png", std::ios::binary)
      .write(reinterpret_cast<const char *>(kTinyPng), sizeof kTinyPng);
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  // Set as well, so that entries and icons installed on the machine don't take part.
  setenv("XDG_DATA_DIRS", data.c_str(), 1);

  std::u16string editor = Wide((bin_ / "qvtest-editor").string());
  // Index -1 with no arrays asks for the number of icons.
  EXPECT_EQ(ExtractIconExW(editor.c_str(), -1, nullptr, nullptr, 0), 1u);
  HICON large = nullptr, small = nullptr;
  ASSERT_EQ(ExtractIconExW(editor.c_str(), 0, &large, &small, 1), 1u);
  EXPECT_EQ(IconWidth(large), GetSystemMetrics(SM_CXICON)) << "scaled to the large size";
  EXPECT_EQ(IconWidth(small), GetSystemMetrics(SM_CXSMICON)) << "scaled to the small size";
  DestroyIcon(large);
  DestroyIcon(small);

  struct Case {
    const char *name;
    std::u16string file;
    UINT icons;
  } cases[] = {
      {"an entry without an icon", Wide((bin_ / "qvtest-plain").string()), 0},
      {"a program without an entry", Wide((bin_ / "xdg-open").string()), 0},
      {"a PNG file shows itself", Wide((data / "icons" / "hicolor" / "48x48" / "apps" / "qvtest-editor.png").string()), 1},
      {"the desktop entry itself", Wide((data / "applications" / "qvtest-editor.desktop").string()), 1},
      {"a missing file", u"/qv/none/program", 0},
  };
  // Makes the row for a program without an entry test a file that exists, unlike the missing one.
  WriteScript(bin_ / "xdg-open", "exit 0");
  for (const auto &c : cases) {
    // Starts as a value that isn't null, so a null afterwards was written by the call.
    small = reinterpret_cast<HICON>(1);
    EXPECT_EQ(ExtractIconExW(c.file.c_str(), 0, nullptr, &small, 1), c.icons) << c.name;
    EXPECT_EQ(small != nullptr, c.icons == 1) << c.name;
    if (small) DestroyIcon(small);
  }
  EXPECT_EQ(ExtractIconExW(editor.c_str(), 1, nullptr, &small, 1), 0u) << "one icon per file";
  unsetenv("XDG_DATA_HOME");
  unsetenv("XDG_DATA_DIRS");
}

}  // namespace
