// Desktop entry text: the [Desktop Entry] group with Type, Name, Exec or URL, Path, Comment
// and Icon, plus X-Quorvix-* keys holding the shortcut's fields as given. Values use the
// format's escapes (\s \n \t \r \\); Exec quotes each argument as the format asks.
#include "shell/desktop_entry.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <win32/wstring.h>

#include "process/xdg.h"

namespace qv::shell {
namespace {

// Just the first space needs \s, since ReadEntry strips plain spaces after '=': " a b" becomes
// "\sa b". Backslashes are doubled so that a literal \n in a value isn't read back as a line
// break.
std::string Escape(const std::string &v) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    char c = v[i];
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '\r') out += "\\r";
    else if (c == ' ' && i == 0) out += "\\s";
    else out += c;
  }
  return out;
}

// One argument of Exec: quoted when it holds a reserved character; '%' doubled.
std::string QuoteArgument(const std::string &arg) {
  static const std::string kReserved = " \t\n\"'\\><~|&;$*?#()`";
  std::string body;
  // An empty argument is written as a pair of quotes because it would otherwise vanish between the
  // blanks.
  bool quote = arg.empty();
  for (char c : arg) {
    if (kReserved.find(c) != std::string::npos) quote = true;
    // These four need a backslash even inside quotes; the other reserved characters need just the
    // quotes. So a$b becomes "a\$b", while 50% becomes 50%% with no quotes.
    if (c == '"' || c == '`' || c == '$' || c == '\\') body += '\\';
    body += c == '%' ? std::string("%%") : std::string(1, c);
  }
  return quote ? "\"" + body + "\"" : body;
}

// A command line split as programs split theirs: blanks separate, double quotes group.
std::vector<std::string> SplitArguments(const std::string &line) {
  std::vector<std::string> out;
  std::string cur;
  // any tells an argument that is empty but quoted from no argument at all: a "" "b c" gives
  // three, the second one empty, while a run of blanks adds none.
  bool inQuotes = false, any = false;
  for (char c : line) {
    if (c == '"') {
      inQuotes = !inQuotes;
      any = true;
    } else if ((c == ' ' || c == '\t') && !inQuotes) {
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

std::string FileUrl(const std::string &path) {
  std::string out = "file://";
  // unsigned char keeps bytes above 0x7F positive, which isalnum requires and which holds %02X to
  // two digits; the UTF-8 bytes C3 A9 come out as %C3%A9.
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool PathOfUrl(const std::string &url, std::string &path) {
  if (url.rfind("file://", 0) != 0) return false;
  path.clear();
  for (size_t i = 7; i < url.size(); ++i) {
    int hi, lo;
    if (url[i] == '%' && i + 2 < url.size() && (hi = Hex(url[i + 1])) >= 0 && (lo = Hex(url[i + 2])) >= 0) {
      path += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      path += url[i];
    }
  }
  return !path.empty();
}

void Line(std::string &out, const char *key, const std::string &value) {
  out += key;
  out += '=';
  // Escaping line breaks keeps a value from spilling into another line, where it could be read as
  // a key.
  out += Escape(value);
  out += '\n';
}

int Number(const std::string &v, int fallback) {
  char *end = nullptr;
  long n = std::strtol(v.c_str(), &end, 10);
  // The whole string must be a number in int range: "12x" stops at 'x' and gives the fallback.
  // Empty text needs its own test, since strtol then leaves end at the terminating zero.
  return end && *end == 0 && !v.empty() && n >= INT32_MIN && n <= INT32_MAX ? static_cast<int>(n) : fallback;
}

}  // namespace

std::string EscapeValue(const std::string &value) { return Escape(value); }

std::string ExecArgument(const std::string &argument) { return QuoteArgument(argument); }

std::string WriteEntry(const Shortcut &s, const std::u16string &name, bool folder) {
  std::string target = ToUtf8(s.target), out = "[Desktop Entry]\n";
  out += folder ? "Type=Link\n" : "Type=Application\n";
  Line(out, "Name", ToUtf8(name));
  if (folder) {
    Line(out, "URL", FileUrl(target));
  } else {
    std::string exec = QuoteArgument(target);
    for (const std::string &arg : SplitArguments(ToUtf8(s.arguments))) exec += " " + QuoteArgument(arg);
    // Two layers, in this order: QuoteArgument for the command line, then Escape for the file
    // format. A target a$b is first "a\$b" and lands in the file as "a\\$b"; ReadEntry undoes the
    // layers in reverse.
    out += "Exec=" + Escape(exec) + "\n";
  }
  if (!s.workingDir.empty()) Line(out, "Path", ToUtf8(s.workingDir));
  if (!s.description.empty()) Line(out, "Comment", ToUtf8(s.description));
  if (!s.iconPath.empty()) Line(out, "Icon", ToUtf8(s.iconPath));
  // These keys carry what the standard ones lose: Exec drops the original spacing and quoting of
  // the arguments. ReadEntry prefers them for that reason.
  Line(out, "X-Quorvix-Target", target);
  Line(out, "X-Quorvix-Arguments", ToUtf8(s.arguments));
  Line(out, "X-Quorvix-IconIndex", std::to_string(s.iconIndex));
  Line(out, "X-Quorvix-ShowCmd", std::to_string(s.showCmd));
  Line(out, "X-Quorvix-Hotkey", std::to_string(s.hotkey));
  if (!s.relativePath.empty()) Line(out, "X-Quorvix-RelativePath", ToUtf8(s.relativePath));
  return out;
}

bool ReadEntry(const std::string &text, Shortcut &out) {
  out = Shortcut{};
  bool inGroup = false, sawGroup = false, haveTarget = false, haveArguments = false;
  std::string exec, url;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      // Another group's header turns reading off, so its Exec or Path isn't taken for the entry's
      // own.
      inGroup = line == "[Desktop Entry]";
      sawGroup = sawGroup || inGroup;
      continue;
    }
    size_t eq = line.find('=');
    if (!inGroup || eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    // Unescaping after the trim keeps a leading space that was written as \s.
    value = process::UnescapeValue(value);
    if (key == "X-Quorvix-Target") out.target = FromUtf8(value), haveTarget = true;
    else if (key == "X-Quorvix-Arguments") out.arguments = FromUtf8(value), haveArguments = true;
    else if (key == "X-Quorvix-IconIndex") out.iconIndex = Number(value, 0);
    else if (key == "X-Quorvix-ShowCmd") out.showCmd = Number(value, 1);
    else if (key == "X-Quorvix-RelativePath") out.relativePath = FromUtf8(value);
    else if (key == "X-Quorvix-Hotkey") out.hotkey = static_cast<unsigned short>(Number(value, 0));
    else if (key == "Exec") exec = value;
    else if (key == "URL") url = value;
    else if (key == "Path") out.workingDir = FromUtf8(value);
    else if (key == "Comment") out.description = FromUtf8(value);
    else if (key == "Icon") out.iconPath = FromUtf8(value);
  }
  if (!sawGroup) return false;
  // Entries written elsewhere: the target from the URL or Exec's first word.
  std::vector<std::string> words = process::ExecArguments(exec);
  std::string path;
  // Preference runs from our own key to the URL to Exec's first word; haveTarget stops the later
  // ones.
  if (!haveTarget && PathOfUrl(url, path)) out.target = FromUtf8(path), haveTarget = true;
  if (!haveTarget && !words.empty()) out.target = FromUtf8(words[0]), haveTarget = true;
  if (!haveArguments && words.size() > 1) {
    std::string args;
    for (size_t i = 1; i < words.size(); ++i) {
      if (!args.empty()) args += ' ';
      // The words come without their quotes, so one with a space in it gets them back: after the
      // program, the words a b and c give "a b" c.
      args += words[i].find(' ') != std::string::npos ? "\"" + words[i] + "\"" : words[i];
    }
    out.arguments = FromUtf8(args);
  }
  return haveTarget;
}

}  // namespace qv::shell
