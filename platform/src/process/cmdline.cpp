// Command lines: the C run-time's splitting rules, Windows quoting,
// CommandLineToArgvW and GetCommandLineW.
#include "process/cmdline.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <win32/error.h>
#include <win32/heap.h>
#include <win32/process.h>
#include <win32/wstring.h>

namespace qv::process {
namespace {

// Splits Windows command lines into arguments and builds them from arguments. SplitCommandLine
// reads the first word with ParseProgram and the others with ParseArgument, as the program name
// follows simpler rules; CommandLineToArgvW packs the result into one block. In the other
// direction JoinArguments quotes the entries of a /proc cmdline file for GetCommandLineW and
// GetProcessCommandLineW. QuoteArgument is the counterpart of ParseArgument, so the two must
// change together.
bool Blank(char16_t c) { return c == u' ' || c == u'\t'; }

// Backslashes are ordinary characters here and quotes only switch quoting on and off, so a quoted
// folder ending in a backslash keeps its closing quote. Returns the index of the blank that ends
// the name, or the line's length.
size_t ParseProgram(std::u16string_view line, std::u16string *out) {
  size_t i = 0;
  bool quoted = false;
  for (; i < line.size(); ++i) {
    char16_t c = line[i];
    if (c == u'"') {
      quoted = !quoted;
    } else if (Blank(c) && !quoted) {
      break;
    } else {
      *out += c;
    }
  }
  return i;
}

size_t ParseArgument(std::u16string_view line, size_t i, std::u16string *out) {
  bool quoted = false;
  while (i < line.size()) {
    char16_t c = line[i];
    if (Blank(c) && !quoted) break;
    if (c == u'\\') {
      size_t n = 0;
      while (i < line.size() && line[i] == u'\\') ++n, ++i;
      if (i < line.size() && line[i] == u'"') {
        // Backslashes are special only before a quote, where each pair stands for one. Three and a
        // quote give one backslash and a literal quote; two and a quote give one backslash, and
        // the quote is left for the next round to switch quoting.
        out->append(n / 2, u'\\');
        if (n % 2) {
          *out += u'"';
          ++i;
        }
      } else {
        out->append(n, u'\\');
      }
      continue;
    }
    if (c == u'"') {
      // Inside quotes a doubled quote is one literal quote and quoting goes on: "a""b" gives a"b.
      if (quoted && i + 1 < line.size() && line[i + 1] == u'"') {
        *out += u'"';
        i += 2;
        continue;
      }
      quoted = !quoted;
      ++i;
      continue;
    }
    *out += c;
    ++i;
  }
  return i;
}

}  // namespace

std::vector<std::u16string> SplitCommandLine(std::u16string_view line, bool firstIsProgram) {
  std::vector<std::u16string> args;
  size_t i = 0;
  if (firstIsProgram) {
    // The program's entry is added even when empty: a line starting with a blank gives an empty
    // first argument.
    args.emplace_back();
    i = ParseProgram(line, &args.back());
  }
  for (;;) {
    while (i < line.size() && Blank(line[i])) ++i;
    if (i >= line.size()) break;
    // Added before parsing, so a pair of quotes with nothing between them yields an empty
    // argument.
    args.emplace_back();
    i = ParseArgument(line, i, &args.back());
  }
  return args;
}

std::u16string QuoteArgument(std::u16string_view argument) {
  // An empty argument must be quoted too, or it would vanish when the line is split.
  if (!argument.empty() && argument.find_first_of(u" \t\n\v\"") == std::u16string_view::npos) {
    return std::u16string(argument);
  }
  std::u16string out = u"\"";
  size_t backslashes = 0;
  for (char16_t c : argument) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped.
    out.append(c == u'"' ? backslashes * 2 + 1 : backslashes, u'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, u'\\');  // before the closing quote
  out += u'"';
  return out;
}

// Nothing is escaped, because ParseProgram takes backslashes literally.
std::u16string QuoteProgram(std::u16string_view program) {
  if (program.find_first_of(u" \t") == std::u16string_view::npos && !program.empty()) return std::u16string(program);
  return u"\"" + std::u16string(program) + u"\"";
}

}  // namespace qv::process

using namespace qv::process;

LPWSTR *CommandLineToArgvW(LPCWSTR commandLine, int *numArgs) {
  if (!numArgs) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  try {
    std::vector<std::u16string> args;
    if (!commandLine || !*commandLine) {
      char path[4096];
      // readlink writes no terminator, so the length comes from its result. If it fails, the
      // single argument is empty.
      ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
      args.push_back(qv::FromUtf8(std::string_view(path, n > 0 ? static_cast<size_t>(n) : 0)));
    } else {
      args = SplitCommandLine(commandLine);
    }
    // One block: the pointer array (with a closing NULL), then the strings.
    size_t bytes = (args.size() + 1) * sizeof(LPWSTR);
    for (auto &arg : args) bytes += (arg.size() + 1) * sizeof(WCHAR);
    // Being one block, pointers and strings are freed together by a single LocalFree.
    auto **argv = static_cast<LPWSTR *>(LocalAlloc(LMEM_FIXED, bytes));
    if (!argv) return nullptr;
    // The pointers come first because they need the stricter alignment; the strings can follow
    // directly.
    auto *text = reinterpret_cast<WCHAR *>(argv + args.size() + 1);
    for (size_t i = 0; i < args.size(); ++i) {
      argv[i] = text;
      std::memcpy(text, args[i].c_str(), (args[i].size() + 1) * sizeof(WCHAR));
      text += args[i].size() + 1;
    }
    argv[args.size()] = nullptr;
    *numArgs = static_cast<int>(args.size());
    return argv;
  } catch (const std::bad_alloc &) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

namespace {

// The arguments of /proc/<pid>/cmdline (NUL-separated) as one Windows command line.
std::u16string JoinArguments(const std::string &raw) {
  std::u16string built;
  size_t start = 0;
  // The counter only tells the program from the arguments. Empty arguments between two NULs are
  // kept, and the NUL at the end adds none, since `start` then equals the size.
  for (size_t i = 0; start < raw.size(); ++i) {
    size_t end = raw.find('\0', start);
    if (end == std::string::npos) end = raw.size();
    auto arg = qv::FromUtf8(std::string_view(raw).substr(start, end - start));
    if (i > 0) built += u' ';
    built += i == 0 ? qv::process::QuoteProgram(arg) : qv::process::QuoteArgument(arg);
    start = end + 1;
  }
  return built;
}

// `ok` tells whether the file could be opened; an empty file still counts as read.
std::string ReadAll(const std::string &path, bool *ok) {
  std::ifstream in(path, std::ios::binary);
  *ok = static_cast<bool>(in);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

LPWSTR GetCommandLineW(void) {
  // Built on the first call and never freed, so the pointer stays valid until the process ends.
  // All callers share this one buffer.
  static std::u16string *line = [] {
    bool ok = false;
    return new std::u16string(JoinArguments(ReadAll("/proc/self/cmdline", &ok)));
  }();
  return line->data();
}

BOOL GetProcessCommandLineW(HANDLE process, LPWSTR buffer, LPDWORD size) {
  // A null buffer is allowed with a size of 0, which is how a caller asks for the length.
  if (!size || (!buffer && *size)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The pseudo handle of the own process is answered directly; for others GetProcessId gives 0 on
  // failure.
  DWORD pid = process == GetCurrentProcess() ? GetCurrentProcessId() : GetProcessId(process);
  if (pid == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  try {
    std::string folder = "/proc/" + std::to_string(pid);
    struct stat st;
    if (stat(folder.c_str(), &st) != 0) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    if (st.st_uid != geteuid()) {  // the id may have been given to another user's process since
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    bool ok = false;
    std::u16string line = JoinArguments(ReadAll(folder + "/cmdline", &ok));
    // The process may have ended between the stat and the read.
    if (!ok) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    // The size counts the terminator on input and on this failure, but not on success. For a line
    // of two characters a size of 2 fails and is set to 3; a size of 3 succeeds and is set to 2.
    if (*size < line.size() + 1) {
      *size = static_cast<DWORD>(line.size() + 1);
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    std::memcpy(buffer, line.c_str(), (line.size() + 1) * sizeof(WCHAR));
    *size = static_cast<DWORD>(line.size());
    return TRUE;
  } catch (const std::bad_alloc &) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}
