// The desktop's data folders and desktop entries.
#include "process/xdg.h"

#include <cstdlib>
#include <fstream>
#include <win32/wstring.h>

#include "process/spawn.h"

namespace qv::process {

// Lists the folders that hold desktop data and works out which program a desktop entry starts.
// DesktopEntryProgram drives the second task: DesktopEntryValue finds the Exec line and undoes the
// format's escapes through UnescapeValue, ExecArguments splits the result, and the first argument
// goes to FindProgram. Unescaping has to come before splitting, because the splitter applies its
// own backslash rules inside quotes. No state is kept between calls; the environment and the entry
// file are read afresh each time.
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

std::string UnescapeValue(const std::string &v) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    // A backslash that ends the text has nothing to escape, so it is kept as it stands.
    if (v[i] != '\\' || i + 1 == v.size()) {
      out += v[i];
      continue;
    }
    switch (v[++i]) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      default: out += '\\', out += v[i]; break;
    }
  }
  return out;
}

std::vector<std::string> ExecArguments(const std::string &exec) {
  static const std::string kEscaped = "\"`$\\";
  std::vector<std::string> out;
  std::string cur;
  bool inQuotes = false, any = false;
  for (size_t i = 0; i < exec.size(); ++i) {
    char c = exec[i];
    if (inQuotes && c == '\\' && i + 1 < exec.size() && kEscaped.find(exec[i + 1]) != std::string::npos) {
      cur += exec[++i];
    } else if (c == '"') {
      inQuotes = !inQuotes;
      // Marks an argument even when nothing stands between the quotes, so "" yields an empty
      // argument instead of none.
      any = true;
    } else if (c == '%' && i + 1 < exec.size()) {
      // A skipped code does not set `any`: `app %f` yields just `app`, while `--in=%f` yields
      // `--in=`.
      if (exec[++i] == '%') cur += '%', any = true;  // else a field code such as %f: left out
    } else if (c == ' ' && !inQuotes) {
      if (any) out.push_back(cur);
      cur.clear();
      any = false;
    } else {
      cur += c;
      any = true;
    }
  }
  if (any) out.push_back(cur);
  return out;
}

std::optional<std::string> DesktopEntryValue(const std::string &file, const std::string &key) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  std::string line, prefix = key + "=";
  bool entry = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Every group header switches the match on or off, so a key of the same name in another group
    // is not taken.
    if (!line.empty() && line[0] == '[') entry = line == "[Desktop Entry]";
    if (entry && line.rfind(prefix, 0) == 0) return UnescapeValue(line.substr(prefix.size()));
  }
  return std::nullopt;
}

std::optional<std::string> DesktopEntryProgram(const std::string &file) {
  auto exec = DesktopEntryValue(file, "Exec");
  if (!exec) return std::nullopt;
  std::vector<std::string> args = ExecArguments(*exec);
  if (args.empty() || args[0].empty()) return std::nullopt;
  return FindProgram(qv::FromUtf8(args[0]));
}

}  // namespace qv::process
