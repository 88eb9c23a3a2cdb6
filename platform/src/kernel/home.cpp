// The per-user folder and the platform's diagnostic log.
#include "kernel/home.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::platform {
namespace {

// Picks the per-user folder from the environment, creates it and appends diagnostics to a log
// below it. LogMessage builds on HomeSubdir and that on HomeDir, so each call looks at the
// environment again and creates missing folders. MakeDirs makes every prefix in turn, "/a" and
// then "/a/b", and ignores mkdir's result, as existing folders fail too.
void MakeDirs(const std::string &path) {
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') mkdir(path.substr(0, i).c_str(), 0700);
  }
}

// An empty HOME counts as unset; the password entry comes next.
std::string UserHome() {
  if (const char *home = std::getenv("HOME"); home && *home) return home;
  if (const passwd *pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/tmp";
}

}  // namespace

std::string HomeDir() {
  // Read each time: tests point QUORVIX_HOME at a temporary folder.
  std::string dir;
  if (const char *set = std::getenv("QUORVIX_HOME"); set && *set) {
    dir = set;
  } else if (const char *xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
    dir = std::string(xdg) + "/quorvix";
  } else {
    dir = UserHome() + "/.config/quorvix";
  }
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  MakeDirs(dir);
  return dir;
}

std::string HomeSubdir(const char *name) {
  std::string dir = HomeDir() + "/" + name;
  MakeDirs(dir);
  return dir;
}

void LogMessage(const char *area, const std::string &message) {
  char stamp[32];
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
  std::string line = std::string(stamp) + " [" + area + "] " + message + "\n";
  // Goes to stderr first, so the message shows even when the log can't be opened.
  std::fputs(("quorvix: " + line).c_str(), stderr);
  std::string path = HomeSubdir("logs") + "/platform.log";
  // O_APPEND puts each write at the current end, so processes sharing the log don't overwrite each
  // other.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  [[maybe_unused]] ssize_t written = write(fd, line.data(), line.size());
  close(fd);
}

}  // namespace qv::platform
