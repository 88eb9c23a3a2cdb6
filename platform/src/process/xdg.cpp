// The desktop's data folders and desktop entries.
#include "process/xdg.h"

#include <cstdlib>
#include <fstream>
#include <win32/wstring.h>

#include "process/cmdline.h"
#include "process/spawn.h"

namespace qv::process {

std::vector<std::string> DataFolders() {
  std::vector<std::string> folders;
  const char *dataHome = std::getenv("XDG_DATA_HOME");
  const char *home = std::getenv("HOME");
  if (dataHome && *dataHome) {
    folders.push_back(dataHome);
  } else if (home && *home) {
    folders.push_back(std::string(home) + "/.local/share");
  }
  const char *dirs = std::getenv("XDG_DATA_DIRS");
  std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
  for (size_t start = 0;;) {
    size_t end = list.find(':', start);
    if (end > start) folders.push_back(list.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return folders;
}

std::optional<std::string> DesktopEntryValue(const std::string &file, const std::string &key) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  std::string line, prefix = key + "=";
  bool entry = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '[') entry = line == "[Desktop Entry]";
    if (entry && line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
  }
  return std::nullopt;
}

std::optional<std::string> DesktopEntryProgram(const std::string &file) {
  auto exec = DesktopEntryValue(file, "Exec");
  if (!exec) return std::nullopt;
  auto args = SplitCommandLine(qv::FromUtf8(*exec), false);
  if (args.empty()) return std::nullopt;
  return FindProgram(args[0]);
}

}  // namespace qv::process
