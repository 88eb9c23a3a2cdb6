// Environment variables with Windows names (compared without case) and %NAME% expansion.
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <unistd.h>
#include <win32/error.h>
#include <win32/systime.h>
#include <win32/wstring.h>

#include "file/guard.h"
#include "file/names.h"

// POSIX leaves it to the program to declare this variable.
extern char **environ;

namespace qv::time {
namespace {

std::mutex g_env_lock;  // our own reads and writes of the environment, one at a time

// The variable's name as the environment spells it: exact, else without case.
std::optional<std::string> ActualName(const std::string &name) {
  // An exact match goes first, so where both Path and PATH exist each can be reached by its own
  // spelling. Otherwise the first entry that matches without case wins.
  if (std::getenv(name.c_str())) return name;
  for (char **entry = environ; entry && *entry; ++entry) {
    std::string_view text(*entry);
    size_t equals = text.find('=');
    if (equals != std::string_view::npos && file::SameNameNoCase(text.substr(0, equals), name)) {
      return std::string(text.substr(0, equals));
    }
  }
  return std::nullopt;
}

std::optional<std::u16string> Lookup(std::u16string_view name) {
  // Held until the value has been converted, because getenv returns a pointer into the environment
  // that a setenv may invalidate.
  std::lock_guard guard(g_env_lock);
  auto actual = ActualName(ToUtf8(name));
  if (!actual) return std::nullopt;
  const char *value = std::getenv(actual->c_str());
  if (!value) return std::nullopt;
  return FromUtf8(value);
}

DWORD GetVariable(LPCWSTR name, LPWSTR buffer, DWORD size) {
  if (!name) return file::Fail(ERROR_INVALID_PARAMETER);
  auto value = Lookup(name);
  if (!value) return file::Fail(ERROR_ENVVAR_NOT_FOUND);
  // An empty value returns 0, just as a failure does; the cleared error lets the caller tell them
  // apart.
  SetLastError(ERROR_SUCCESS);
  // If the value does not fit, the result is the size needed with the terminator and nothing is
  // written; on success it is the length without it. For "abc", a size of 3 returns 4 and a size
  // of 4 returns 3.
  if (!buffer || value->size() >= size) return static_cast<DWORD>(value->size() + 1);
  value->copy(buffer, value->size());
  buffer[value->size()] = 0;
  return static_cast<DWORD>(value->size());
}

BOOL SetVariable(LPCWSTR name, LPCWSTR value) {
  // An '=' in the name would make the entry split in the wrong place when it is read back.
  if (!name || !*name || std::u16string_view(name).find(u'=') != std::u16string_view::npos) {
    return file::Fail(ERROR_INVALID_PARAMETER);
  }
  std::string utf8 = ToUtf8(name);
  std::lock_guard guard(g_env_lock);
  // Keeps the spelling already in use: setting "path" while PATH exists changes PATH and adds no
  // second variable.
  std::string actual = ActualName(utf8).value_or(utf8);
  // A null value removes the variable. Removing one that does not exist succeeds as well.
  int result = value ? setenv(actual.c_str(), ToUtf8(value).c_str(), 1) : unsetenv(actual.c_str());
  return result == 0 ? TRUE : file::FailErrno();
}

// Copies text up to each '%' pair and replaces the pair if it names a variable. With USER set to
// bob and NO not set, "%NO%USER%" becomes "%NObob": the '%' after NO is left to open USER.
std::u16string Expand(std::u16string_view source) {
  std::u16string out;
  size_t pos = 0;
  while (pos < source.size()) {
    size_t open = source.find(u'%', pos);
    if (open == std::u16string_view::npos) break;
    size_t close = source.find(u'%', open + 1);
    if (close == std::u16string_view::npos) break;
    out.append(source.substr(pos, open - pos));
    std::u16string_view name = source.substr(open + 1, close - open - 1);
    // An empty name, as in "%%", is not looked up and goes the way of an unknown one.
    auto value = name.empty() ? std::nullopt : Lookup(name);
    if (value) {
      // The value goes straight to the output and is not scanned again, so a '%' inside it is not
      // expanded.
      out += *value;
      pos = close + 1;
    } else {
      // Not a variable: the first '%' stays and the second may open a name.
      out += u'%';
      pos = open + 1;
      out.append(source.substr(pos, close - pos));
      pos = close;
    }
  }
  // Adds what is left after the last pair, including a '%' that has no partner.
  out.append(source.substr(pos));
  return out;
}

}  // namespace
}  // namespace qv::time

using qv::file::Guarded;

DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size) {
  return Guarded(DWORD{0}, [&] { return qv::time::GetVariable(name, buffer, size); });
}

BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value) {
  return Guarded(FALSE, [&] { return qv::time::SetVariable(name, value); });
}

DWORD ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR buffer, DWORD size) {
  return Guarded(DWORD{0}, [&]() -> DWORD {
    if (!source) return qv::file::Fail(ERROR_INVALID_PARAMETER);
    std::u16string expanded = qv::time::Expand(source);
    DWORD needed = static_cast<DWORD>(expanded.size() + 1);
    // A buffer that is missing or too small is left untouched. In either case the result is the
    // size needed, counting the terminator.
    if (buffer && size >= needed) {
      expanded.copy(buffer, expanded.size());
      buffer[expanded.size()] = 0;
    }
    return needed;
  });
}
