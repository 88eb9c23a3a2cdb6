// Finding programs and starting them with posix_spawn.
#include "process/spawn.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>
#include <win32/error.h>
#include <win32/wstring.h>

extern char **environ;

namespace qv::process {
namespace {

bool Runnable(const std::string &path) {
  struct stat st;
  // Folders usually carry the execute bit too, hence the test for a regular file. stat follows
  // links, so a link to a program counts.
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// "Tool.EXE" gives "Tool.EXE" and then "Tool", so a file with the full name is preferred. A bare
// ".exe" is not cut, since that would leave an empty name.
std::vector<std::string> Candidates(std::string name) {
  std::vector<std::string> names{name};
  if (name.size() > 4) {
    std::string tail = name.substr(name.size() - 4);
    for (auto &c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (tail == ".exe") names.push_back(name.substr(0, name.size() - 4));
  }
  return names;
}

std::string ProgramFolder() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  // readlink writes no terminating null, so the length has to come from its result.
  std::string exe(path, static_cast<size_t>(n));
  // "/opt/app/main" gives "/opt/app". A program directly under the root gives an empty string,
  // which SearchFolders skips.
  return exe.substr(0, exe.rfind('/'));
}

std::optional<std::string> SearchFolders(const std::vector<std::string> &folders, const std::string &name) {
  for (auto &folder : folders) {
    if (folder.empty()) continue;  // an empty PATH entry would mean the current folder
    // Both spellings are tried in one folder before the next, so "x" in an earlier folder wins
    // over "x.exe" in a later one.
    for (auto &candidate : Candidates(name)) {
      std::string path = folder + "/" + candidate;
      if (Runnable(path)) return path;
    }
  }
  return std::nullopt;
}

std::vector<std::string> PathFolders() {
  std::vector<std::string> folders;
  const char *path = std::getenv("PATH");
  std::string list = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  for (;;) {
    size_t end = list.find(':', start);
    // In the last round end is npos, and the huge count is cut to the rest of the list by substr.
    std::string folder = list.substr(start, end - start);
    // Relative entries are dropped, so the result does not depend on the current folder:
    // "/usr/bin::bin:/bin" gives "/usr/bin" and "/bin".
    if (!folder.empty() && folder[0] == '/') folders.push_back(folder);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return folders;
}

// Takes the error as an argument because posix_spawn returns it instead of setting errno.
DWORD FromErrno(int error) {
  switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case ENOEXEC: return ERROR_BAD_EXE_FORMAT;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_INVALID_PARAMETER;
  }
}

// The pointers borrow from the strings, which must stay alive and unchanged until the spawn is
// done. The null at the end is what exec expects after the last entry.
std::vector<char *> Pointers(const std::vector<std::string> &strings) {
  std::vector<char *> pointers;
  for (auto &s : strings) pointers.push_back(const_cast<char *>(s.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// posix_spawn's file actions and attributes as owned holders.
struct Actions {
  posix_spawn_file_actions_t value;
  Actions() { posix_spawn_file_actions_init(&value); }
  ~Actions() { posix_spawn_file_actions_destroy(&value); }
};
struct Attributes {
  posix_spawnattr_t value;
  Attributes() { posix_spawnattr_init(&value); }
  ~Attributes() { posix_spawnattr_destroy(&value); }
};

}  // namespace

std::optional<std::string> FindProgram(std::u16string_view program) {
  std::string name = qv::ToUtf8(program);
  for (auto &c : name) {
    if (c == '\\') c = '/';
  }
  if (name.empty()) return std::nullopt;
  // A name with a folder is never searched for: it exists as given, with or without ".exe", or the
  // search fails.
  if (name.find('/') != std::string::npos) {
    for (auto &candidate : Candidates(name)) {
      if (Runnable(candidate)) return candidate;
    }
    return std::nullopt;
  }
  // The calling program's own folder goes first, so a program beside it hides one of the same name
  // in PATH.
  std::vector<std::string> folders{ProgramFolder()};
  for (auto &folder : PathFolders()) folders.push_back(folder);
  return SearchFolders(folders, name);
}

std::optional<std::string> FindInPath(const std::string &name) { return SearchFolders(PathFolders(), name); }

DWORD Spawn(const SpawnRequest &request, pid_t *pid) {
  Actions actions;
  Attributes attributes;
  for (int i = 0; i < 3; ++i) {
    if (request.stdio[i] >= 0) posix_spawn_file_actions_adddup2(&actions.value, request.stdio[i], i);
  }
  // Must follow the dup2 actions, because the actions run in order and the source descriptors may
  // themselves be 3 or higher.
  posix_spawn_file_actions_addclosefrom_np(&actions.value, 3);
  if (!request.directory.empty()) posix_spawn_file_actions_addchdir_np(&actions.value, request.directory.c_str());
  // The child starts with no blocked signals and default handlers.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // An ignored signal and the blocked mask would otherwise pass through exec into the child.
  posix_spawnattr_setsigmask(&attributes.value, &none);
  posix_spawnattr_setsigdefault(&attributes.value, &all);
  // Without these flags the mask and the defaults set above have no effect.
  posix_spawnattr_setflags(&attributes.value, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  auto argv = Pointers(request.argv);
  std::vector<char *> envp;
  // Stays empty when the caller gave no environment; the call below then passes our own environ.
  if (request.environment) envp = Pointers(*request.environment);
  int rc = posix_spawn(pid, request.program.c_str(), &actions.value, &attributes.value, argv.data(),
                       request.environment ? envp.data() : environ);
  return rc == 0 ? ERROR_SUCCESS : FromErrno(rc);
}

}  // namespace qv::process
