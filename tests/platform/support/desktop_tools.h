// Helpers of the desktop tests: a private set of desktop folders (so that the desktop's tools
// never touch the real user), the desktop's tools run by argument vector, and a reader of
// desktop entries that follows the Desktop Entry format on its own.
#pragma once
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>
#include <win32/registry.h>

extern char **environ;

namespace qvtest {

// HOME, XDG_DATA_HOME, XDG_CONFIG_HOME (and XDG_CURRENT_DESKTOP, XDG_DATA_DIRS kept as they are)
// pointed below a folder of the test; Restore (or the end of the object) puts them back.
class DesktopEnvironment {
 public:
  DesktopEnvironment() {
    for (const char *name : kNames) {
      const char *value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  ~DesktopEnvironment() { Restore(); }
  void Set(const std::filesystem::path &root) {
    std::filesystem::create_directories(root / "home");
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  }
  void Restore() {
    for (const auto &[name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }

 private:
  static constexpr const char *kNames[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"};
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

inline bool ToolInstalled(const std::string &tool) {
  const char *path = std::getenv("PATH");
  std::string list = path ? path : "/usr/bin:/bin";
  for (size_t start = 0; start <= list.size();) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    std::string file = list.substr(start, end - start) + "/" + tool;
    if (end > start && access(file.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

struct ToolRun {
  int status = -1;     // the exit code; -1 when it did not end normally
  std::string output;  // standard output and error together
};

// Runs the tool with our environment; none (with a note) when it is not installed.
inline std::optional<ToolRun> RunTool(const std::vector<std::string> &argv) {
  if (argv.empty() || !ToolInstalled(argv[0])) {
    std::cout << "[   NOTE   ] " << (argv.empty() ? "" : argv[0]) << " is not installed: that check is skipped\n";
    return std::nullopt;
  }
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<char *> args;
  for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  ToolRun run;
  char buffer[512];
  for (ssize_t n; spawned == 0 && (n = read(fds[0], buffer, sizeof buffer)) > 0;) run.output.append(buffer, n);
  close(fds[0]);
  if (spawned != 0) return std::nullopt;
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  return run;
}

// Whether HKEY_CLASSES_ROOT holds an extension key other than the given ones (tests of one
// process share their registry: another test may have left a type of its own).
inline bool OtherExtensionKeys(const std::vector<std::u16string> &ours) {
  for (DWORD index = 0;; ++index) {
    char16_t name[256];
    DWORD length = 256;
    LSTATUS status = RegEnumKeyExW(HKEY_CLASSES_ROOT, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_MORE_DATA) continue;
    if (status != ERROR_SUCCESS) return false;
    std::u16string key(name, length);
    if (key.size() > 1 && key[0] == u'.' && std::find(ours.begin(), ours.end(), key) == ours.end()) return true;
  }
}

// A checking tool (desktop-file-validate, xmllint) accepts the file; nothing to check without it.
inline void ExpectAccepted(const std::vector<std::string> &argv) {
  if (auto run = RunTool(argv); run && run->status != 0) ADD_FAILURE() << argv[0] << " refused it:\n" << run->output;
}

// The value of a key in the [Desktop Entry] group, as written (escapes not undone).
inline std::optional<std::string> EntryValue(const std::string &text, const std::string &key) {
  bool inGroup = false;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line[0] == '[') inGroup = line == "[Desktop Entry]";
    else if (inGroup && line.starts_with(key + "=")) return line.substr(key.size() + 1);
  }
  return std::nullopt;
}

// An Exec value back into its arguments: the value's escapes first, then the quoting inside
// double quotes (a backslash before '"', '`', '$' or a backslash), then "%%" as '%'; field
// codes such as %f stay as they are.
inline std::vector<std::string> ParseExec(const std::string &value) {
  std::string line;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      line += value[i];
      continue;
    }
    char c = value[++i];
    line += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c == '\\' ? '\\' : c;
  }
  std::vector<std::string> args;
  std::string current;
  bool quoted = false, any = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quoted) {
      if (c == '\\' && i + 1 < line.size() && std::string("\"`$\\").find(line[i + 1]) != std::string::npos) current += line[++i];
      else if (c == '"') quoted = false;
      else current += c;
    } else if (c == '"') {
      quoted = any = true;
    } else if (c == ' ') {
      if (any) args.push_back(current);
      current.clear();
      any = false;
    } else {
      current += c, any = true;
    }
  }
  if (any) args.push_back(current);
  for (std::string &arg : args) {
    std::string out;
    for (size_t i = 0; i < arg.size(); ++i) {
      out += arg[i];
      if (arg[i] == '%' && i + 1 < arg.size() && arg[i + 1] == '%') ++i;
    }
    arg = out;
  }
  return args;
}

}  // namespace qvtest
