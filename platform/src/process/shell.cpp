// ShellExecuteW/ShellExecuteExW and FindExecutableW: programs start directly,
// everything else goes to the desktop's opener (xdg-open) as one argument.
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <fstream>
#include <new>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <win32/error.h>
#include <win32/process.h>
#include <win32/qvtest.h>
#include <win32/wstring.h>

#include "process/cmdline.h"
#include "process/spawn.h"
#include "process/xdg.h"

namespace qv::process {
namespace {

// Callers of ShellExecuteW take a value above 32 as success; the SE_ERR codes lie at or below it.
constexpr INT_PTR kSucceeded = 42;

// Tests keep the calls instead of starting anything.
std::mutex gRecordLock;
bool gRecording = false;
std::vector<qvtest::ui::ShellCall> gRecorded;

// False means that nothing is being recorded and the caller must go on with the real launch. Null
// strings are kept as empty ones, and the parameters are also split by the rule for arguments
// after the program name, as a real start would do.
bool Recorded(LPCWSTR verb, LPCWSTR file, LPCWSTR parameters) {
  std::lock_guard lock(gRecordLock);
  if (!gRecording) return false;
  qvtest::ui::ShellCall call;
  call.verb = verb ? verb : u"";
  call.file = file ? file : u"";
  call.parameters = parameters ? parameters : u"";
  if (parameters) call.arguments = SplitCommandLine(parameters, false);
  gRecorded.push_back(std::move(call));
  return true;
}

bool IsUrl(std::u16string_view file) {
  // scheme ":" with at least two characters (one would be a drive letter).
  size_t colon = file.find(u':');
  // "C:\a.txt" has its colon at 1 and stays a path, while "mailto:x" has it at 6 and is a URL.
  if (colon == std::u16string_view::npos || colon < 2) return false;
  for (size_t i = 0; i < colon; ++i) {
    char16_t c = file[i];
    bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
              (i > 0 && ((c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.'));
    if (!ok) return false;
  }
  return true;
}

// A null or empty verb means the default action. Only ASCII letters are folded, so "Open" matches
// "open"; verbs outside the three below are refused by Execute.
bool KnownVerb(LPCWSTR verb) {
  if (!verb || !*verb) return true;
  std::u16string v(verb);
  for (auto &c : v) c = (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
  return v == u"open" || v == u"edit" || v == u"explore";
}

// An absolute path for `file`, relative ones taken from `directory` or the current folder.
std::string Absolute(std::u16string_view file, LPCWSTR directory) {
  std::string path = qv::ToUtf8(file);
  for (auto &c : path) {
    if (c == '\\') c = '/';
  }
  // Tested after the backslashes were turned, so "\tmp\a" also counts as absolute.
  if (!path.empty() && path[0] == '/') return path;
  std::string base;
  if (directory && *directory) {
    // With the file "docs\a.txt" and the directory "/home/u" the result is "/home/u/docs/a.txt". A
    // relative directory "sub" is itself placed under the current folder further down.
    base = qv::ToUtf8(directory);
  } else if (char *cwd = getcwd(nullptr, 0)) {
    base = cwd;
    // Given a null buffer, getcwd allocates the result with malloc, so it has to be freed here.
    free(cwd);
  }
  if (!base.empty() && base[0] != '/') {
    if (char *cwd = getcwd(nullptr, 0)) {
      base = std::string(cwd) + "/" + base;
      free(cwd);
    }
  }
  return base + "/" + path;
}

bool Runnable(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

struct Launch {
  INT_PTR result = kSucceeded;
  std::shared_ptr<ProcessObject> process;
};

Launch Start(SpawnRequest request) {
  Launch launch;
  pid_t pid;
  DWORD status = Spawn(request, &pid);
  if (status != ERROR_SUCCESS) {
    SetLastError(status);
    // The result knows only two kinds of failure, while the last error keeps the exact one.
    launch.result = status == ERROR_ACCESS_DENIED ? SE_ERR_ACCESSDENIED : SE_ERR_FNF;
    return launch;
  }
  // Made even when no caller wants a handle: when the object goes, its destructor queues the
  // running child for reaping, so it does not stay a zombie.
  launch.process = std::make_shared<ProcessObject>(pid, true);
  return launch;
}

Launch Opener(const std::string &target, LPCWSTR directory) {
  auto opener = FindInPath("xdg-open");
  if (!opener) {
    SetLastError(ERROR_NO_ASSOCIATION);
    return {SE_ERR_NOASSOC, nullptr};
  }
  SpawnRequest request;
  request.program = *opener;
  // No shell is involved, so blanks and quotes in the target need no escaping.
  request.argv = {"xdg-open", target};
  if (directory && *directory) request.directory = qv::ToUtf8(directory);
  return Start(std::move(request));
}

Launch Execute(LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory) {
  // Comes before all checks, so while recording even an empty file name or an unknown verb is kept
  // and reported as started, with no process.
  if (Recorded(verb, file, parameters)) return {};
  if (!file || !*file) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return {SE_ERR_FNF, nullptr};
  }
  if (!KnownVerb(verb)) {
    SetLastError(ERROR_NO_ASSOCIATION);
    return {SE_ERR_NOASSOC, nullptr};
  }
  // URLs are sorted out before Absolute, which would put a folder in front of them and turn their
  // backslashes.
  if (IsUrl(file)) return Opener(qv::ToUtf8(file), directory);
  std::string path = Absolute(file, directory);
  struct stat st;
  std::optional<std::string> program;
  if (stat(path.c_str(), &st) == 0) {
    if (!Runnable(path)) return Opener(path, directory);  // a document or a folder
    program = path;
  } else {
    std::u16string_view name(file);
    // Only a bare name is searched for, and only when the directory has no entry of that name. A
    // missing "sub/tool" fails instead of being looked up elsewhere.
    if (name.find_first_of(u"/\\") == std::u16string_view::npos) program = FindProgram(name);
  }
  if (!program) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return {SE_ERR_FNF, nullptr};
  }
  SpawnRequest request;
  request.program = *program;
  // argv[0] is the path that was found, not the name the caller gave.
  request.argv.push_back(*program);
  if (parameters) {
    for (auto &arg : SplitCommandLine(parameters, false)) request.argv.push_back(qv::ToUtf8(arg));
  }
  if (directory && *directory) request.directory = qv::ToUtf8(directory);
  return Start(std::move(request));
}

// Runs a helper program and returns its first line of output (empty on failure).
std::string FirstLine(const std::string &program, const std::vector<std::string> &argv) {
  int fds[2];
  // Close-on-exec keeps both ends out of other programs started meanwhile; the dup2 onto
  // descriptor 1 gives the helper a copy without that flag.
  if (pipe2(fds, O_CLOEXEC) != 0) return {};
  kernel::UniqueFd readEnd(fds[0]), writeEnd(fds[1]);
  SpawnRequest request;
  request.program = program;
  request.argv = argv;
  request.stdio[1] = writeEnd.Get();
  pid_t pid;
  if (Spawn(request, &pid) != ERROR_SUCCESS) return {};
  // Our copy of the write end must go before reading, or the pipe would never report its end.
  writeEnd.Reset();
  std::string out;
  char buffer[512];
  pollfd p{readEnd.Get(), POLLIN, 0};
  // The 5 seconds apply to each wait for data, not to the whole run. The size is tested before a
  // read, so the output may pass 4096 by up to 511 bytes.
  while (out.size() < 4096 && poll(&p, 1, 5000) == 1) {
    ssize_t n = read(readEnd.Get(), buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  // Closed before the wait, so a helper still writing gets an error instead of blocking on a full
  // pipe while we wait for it.
  readEnd.Reset();
  int status;
  waitpid(pid, &status, 0);
  // Without a line break find gives npos and the whole output is returned.
  return out.substr(0, out.find('\n'));
}

// The program of the desktop entry named by its id (as xdg-mime names it).
std::optional<std::string> DesktopProgram(const std::string &desktopId) {
  // An id with a slash could lead out of the applications folder.
  if (desktopId.empty() || desktopId.find('/') != std::string::npos) return std::nullopt;
  for (auto &folder : DataFolders()) {
    std::string file = folder + "/applications/" + desktopId;
    // The first folder that has the entry decides; later ones are not tried even if this entry
    // names no program.
    if (std::ifstream(file)) return DesktopEntryProgram(file);
  }
  return std::nullopt;
}

}  // namespace
}  // namespace qv::process

using namespace qv::process;

HINSTANCE ShellExecuteW(HWND, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, INT) {
  try {
    return reinterpret_cast<HINSTANCE>(Execute(operation, file, parameters, directory).result);
  } catch (const std::bad_alloc &) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(SE_ERR_OOM));
  }
}

BOOL ShellExecuteExW(SHELLEXECUTEINFOW *info) {
  // The size tells that the caller's structure has the layout read here.
  if (!info || info->cbSize != sizeof(SHELLEXECUTEINFOW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  try {
    auto launch = Execute(info->lpVerb, info->lpFile, info->lpParameters, info->lpDirectory);
    info->hInstApp = reinterpret_cast<HINSTANCE>(launch.result);
    info->hProcess = nullptr;
    // Execute has already set the last error, and hInstApp carries the code.
    if (launch.result <= 32) return FALSE;
    if (launch.process) {
      launch.process->showWindow = static_cast<WORD>(info->nShow);
      // Without this flag the caller gets no handle, and the process object goes at the end of
      // this block.
      if (info->fMask & SEE_MASK_NOCLOSEPROCESS) info->hProcess = qv::kernel::Insert(launch.process);
    }
    return TRUE;
  } catch (const std::bad_alloc &) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}

HINSTANCE FindExecutableW(LPCWSTR file, LPCWSTR directory, LPWSTR result) {
  // Empties the buffer on each failure, so the caller never reads an old path.
  auto fail = [&](INT_PTR code) {
    if (result) *result = 0;
    return reinterpret_cast<HINSTANCE>(code);
  };
  if (!file || !*file || !result) return fail(SE_ERR_FNF);
  try {
    std::string path = Absolute(file, directory);
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return fail(SE_ERR_FNF);
    std::optional<std::string> program;
    if (Runnable(path)) {
      program = path;
    } else if (auto mime = FindInPath("xdg-mime")) {
      std::string type = FirstLine(*mime, {"xdg-mime", "query", "filetype", path});
      // Two queries are needed: the first gives the file's type, the second the id of the desktop
      // entry that opens this type.
      if (!type.empty()) program = DesktopProgram(FirstLine(*mime, {"xdg-mime", "query", "default", type}));
    }
    if (!program) return fail(SE_ERR_NOASSOC);
    std::u16string wide = qv::FromUtf8(*program);
    // The caller's buffer must hold MAX_PATH characters. With 260, a path of 259 still fits
    // together with its null, which the copy below includes.
    if (wide.size() >= MAX_PATH) return fail(SE_ERR_NOASSOC);
    std::char_traits<char16_t>::copy(result, wide.c_str(), wide.size() + 1);
    return reinterpret_cast<HINSTANCE>(kSucceeded);
  } catch (const std::bad_alloc &) {
    return fail(SE_ERR_OOM);
  }
}

void qvtest::ui::RecordShellCalls(bool on) {
  std::lock_guard lock(gRecordLock);
  gRecording = on;
  // Switching off drops calls that were not taken; switching on keeps those already there.
  if (!on) gRecorded.clear();
}

std::vector<qvtest::ui::ShellCall> qvtest::ui::TakeShellCalls() {
  std::lock_guard lock(gRecordLock);
  std::vector<qvtest::ui::ShellCall> calls;
  // Empties the list but leaves recording as it was, so later calls collect afresh.
  calls.swap(gRecorded);
  return calls;
}
