/*
 * Converts a document by running an outside office program on a copy of it inside a temporary
 * folder. Convert and ConvertToBytes both go through Run, which reads the settings, finds the
 * program, spawns it, waits up to the time limit and checks the result file. Run then hands that
 * file's path to the caller's `take` function, which copies or reads it before the folder is
 * deleted. Errors come back as text for the user, and an empty text means success.
 */
#include "office/common/converter.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <win32/registry.h>
#include <win32/wstring.h>

// POSIX leaves this declaration to the program; posix_spawn below passes it on, so the converter
// inherits the caller's environment.
extern char **environ;

namespace qv::office {
namespace {

namespace fs = std::filesystem;

// The program's absolute path: an absolute name as it is, a bare name from PATH's absolute
// entries; anything else (a relative path) is not accepted.
std::string FindProgram(const std::string &program) {
  if (program.empty()) return {};
  if (program.front() == '/') return access(program.c_str(), X_OK) == 0 ? program : std::string();
  // A name such as "bin/soffice" would depend on the current folder.
  if (program.find('/') != std::string::npos) return {};
  const char *path = std::getenv("PATH");
  std::string rest = path ? path : "";
  // Takes one entry per turn: "/usr/bin::/opt/x" gives "/usr/bin", an empty entry and "/opt/x". An
  // empty entry means the current folder by POSIX rules, so it is skipped like a relative one.
  while (!rest.empty()) {
    size_t colon = rest.find(':');
    std::string dir = rest.substr(0, colon);
    rest = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
    if (dir.empty() || dir.front() != '/') continue;
    std::string candidate = dir + "/" + program;
    // Folders can pass the X_OK test too, since there it means searchable; hence the check for a
    // regular file.
    struct stat st{};
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return {};
}

// A private folder (0700) that is removed with everything in it when this goes.
struct PrivateFolder {
  PrivateFolder() {
    const char *tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp == '/' ? tmp : "/tmp";
    std::string pattern = base + "/qvoffice-XXXXXX";
    // mkdtemp writes the chosen name over the X characters, so it needs a writable, terminated
    // buffer. On failure `path` stays empty, which Run checks.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data())) path = buffer.data();
  }
  ~PrivateFolder() {
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
  std::string path;
};

}  // namespace

ConverterSettings ReadConverterSettings() {
  ConverterSettings settings;
  settings.program = "soffice";
  char16_t buffer[1024];
  // In bytes: 2048 for 1024 units. If the read fails, the default "soffice" stays, while a stored
  // empty text replaces it and so turns conversion off.
  DWORD size = sizeof(buffer);
  if (RegGetValueW(HKEY_CURRENT_USER, u"Software\\Quorvix\\Office", u"Converter", RRF_RT_REG_SZ, nullptr, buffer,
                   &size) == ERROR_SUCCESS)
    settings.program = qv::ToUtf8(buffer);
  DWORD timeout = 0;
  // The size is both input and output, so it must be set again before the second read. A stored 0
  // is ignored and the default limit stays.
  size = sizeof(timeout);
  if (RegGetValueW(HKEY_CURRENT_USER, u"Software\\Quorvix\\Office", u"ConvertTimeout", RRF_RT_REG_DWORD, nullptr,
                   &timeout, &size) == ERROR_SUCCESS && timeout > 0)
    settings.timeoutMs = timeout;
  return settings;
}

bool ConverterAvailable() { return !FindProgram(ReadConverterSettings().program).empty(); }

namespace {

// Runs the converter; `take` receives the result file's path while the private folder exists.
std::u16string Run(const std::string &source, const std::string &format, const std::string &filter,
                   const std::function<std::u16string(const std::string &)> &take) {
  ConverterSettings settings = ReadConverterSettings();
  if (settings.program.empty()) return u"No converter is set up.";
  std::string program = FindProgram(settings.program);
  if (program.empty()) return u"The converter program cannot be found.";
  // fs::absolute does not look for the file; a missing source shows up at copy_file below.
  std::error_code ec;
  std::string absolute = fs::absolute(source, ec).string();
  if (ec || absolute.empty()) return u"The file to convert cannot be found.";
  // From here on, each return deletes the folder through the destructor, so nothing may keep a
  // path into it.
  PrivateFolder folder;
  if (folder.path.empty()) return u"No private folder for the converter.";
  // With a profile of its own, the run does not hand its work to an office instance that is
  // already open on the user's profile.
  std::string profile = folder.path + "/profile";
  std::string out = folder.path + "/out";
  if (mkdir(profile.c_str(), 0700) != 0 || mkdir(out.c_str(), 0700) != 0)
    return u"No private folder for the converter.";
  // The source goes in under a plain name, so that the result's name is known.
  std::string input = folder.path + "/in" + fs::path(absolute).extension().string();
  fs::copy_file(absolute, input, fs::copy_options::overwrite_existing, ec);
  if (ec) return u"The file to convert cannot be read.";
  // "xls" with the filter "MS Excel 97" gives "xls:MS Excel 97". It stays one argument, so the
  // spaces need no quoting.
  std::string target = format + (filter.empty() ? "" : ":" + filter);
  std::vector<std::string> argv = {program, "--headless", "--norestore", "--nologo", "--nolockcheck",
                                   "-env:UserInstallation=file://" + profile, "--convert-to", target,
                                   "--outdir", out, input};
  // These pointers borrow the text in `argv`, which must not change until the spawn has returned.
  std::vector<char *> raw;
  for (auto &a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Without input and with output discarded, the child can neither wait for a key nor stall on a
  // reader.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // A blocked or ignored signal would be inherited through the spawn, so the child gets an empty
  // mask and default handling.
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  // Group 0 makes the child the leader of a new group numbered like its pid, which is what lets
  // kill(-pid) reach its helpers. The three settings count just because their flags are set in the
  // next call.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, raw.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return u"The converter cannot be started.";

  // The steady clock keeps the limit right when the system time is changed.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(settings.timeoutMs);
  int status = 0;
  bool ended = false;
  while (!ended) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      ended = true;
      break;
    }
    // If the child can no longer be waited for, `ended` stays false and the run is reported as
    // failed.
    if (done < 0 && errno != EINTR) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      // Collects the killed child, so that no zombie remains and the folder is not deleted under a
      // running process.
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return u"The converter took too long and was stopped.";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(-pid, SIGKILL);  // helpers it left behind in its group
  if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return u"The converter failed.";
  // The input was named "in" plus its extension, so format "xlsx" yields "in.xlsx". An exit code
  // of 0 alone does not prove that a file was written.
  std::string result = out + "/in." + format;
  struct stat st{};
  if (stat(result.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0)
    return u"The converter wrote no file.";
  return take(result);
}

}  // namespace

std::u16string Convert(const std::string &source, const std::string &format, const std::string &filter,
                       const std::string &destination) {
  return Run(source, format, filter, [&](const std::string &result) -> std::u16string {
    std::error_code ec;
    // A copy also works when the destination is on another file system, where a rename would fail.
    fs::copy_file(result, destination, fs::copy_options::overwrite_existing, ec);
    if (ec) return u"The converted file cannot be stored.";
    return {};
  });
}

std::u16string ConvertToBytes(const std::string &source, const std::string &format, const std::string &filter,
                              std::string *bytes, size_t limit) {
  return Run(source, format, filter, [&](const std::string &result) -> std::u16string {
    std::error_code ec;
    // The size is checked before reading, so a result over the limit is not loaded into memory.
    auto size = fs::file_size(result, ec);
    if (ec) return u"The converted file cannot be read.";
    if (size > limit) return u"The converted file is too large.";
    std::ifstream in(result, std::ios::binary);
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Comparing the sizes also catches a file that could not be opened: it reads as empty, while
    // Run has already refused empty results.
    if (in.bad() || bytes->size() != size) return u"The converted file cannot be read.";
    return {};
  });
}

}  // namespace qv::office
