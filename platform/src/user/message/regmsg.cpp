// Registered window messages, numbered through a per-user table file so that every
// process of the user gives the same text the same number; and the process's atom table.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "kernel/fd.h"
#include "kernel/home.h"
#include "user/core/state.h"
#include "user/message/registered.h"
#include <win32/error.h>
#include <win32/wstring.h>

namespace qv::user {
namespace {

// Gives names numbers from 0xC000 to 0xFFFF in two separate ways. Registered messages go through
// Register, which looks in a per-process cache, then in the table file under an exclusive file
// lock, and appends a line when the name is new. RegisteredName reads the same file backwards,
// from number to name. Atoms live only in this process's memory, counted by name and guarded by
// Lock.
constexpr UINT kFirst = 0xC000, kLast = 0xFFFF;

std::u16string Fold(LPCWSTR text) {
  std::u16string s(text);
  // Only the letters a to z change, so names that differ in the case of other letters stay
  // distinct.
  for (char16_t &c : s)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return s;
}

// The table file, opened and locked against the user's other processes while it is read and extended.
kernel::UniqueFd OpenLocked(const std::string &path) {
  kernel::UniqueFd fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  // Without the lock two processes could hand out the same number, so a failed lock counts as a
  // failed open.
  if (fd && flock(fd.Get(), LOCK_EX) != 0) fd.Reset();
  return fd;  // closing releases the lock
}

std::string ReadAll(int fd) {
  std::string data;
  char buffer[4096];
  lseek(fd, 0, SEEK_SET);
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    data.append(buffer, static_cast<size_t>(n));
  }
  return data;
}

// Lines "number<TAB>UTF-8 text in upper case"; damaged lines are skipped.
void Parse(const std::string &data, std::map<std::string, UINT> &out, UINT &highest) {
  size_t at = 0;
  while (at < data.size()) {
    size_t end = data.find('\n', at);
    if (end == std::string::npos) break;  // an unfinished last line is ignored
    std::string line = data.substr(at, end - at);
    at = end + 1;
    size_t tab = line.find('\t');
    if (tab == std::string::npos || tab == 0) continue;
    char *stop = nullptr;
    unsigned long number = std::strtoul(line.c_str(), &stop, 16);
    // The hexadecimal number must end exactly at the tab: "C001" passes, while "C0x1" stops early
    // and the line is skipped.
    if (stop != line.c_str() + tab || number < kFirst || number > kLast) continue;
    // A repeated name keeps its first number, yet the highest number still counts every valid
    // line, so numbers are not given out twice.
    out.emplace(line.substr(tab + 1), static_cast<UINT>(number));
    if (number > highest) highest = static_cast<UINT>(number);
  }
}

UINT Register(const std::string &key) {
  static std::mutex lock;
  static std::map<std::string, UINT> known;
  std::lock_guard g(lock);
  if (auto it = known.find(key); it != known.end()) return it->second;
  kernel::UniqueFd file = OpenLocked(platform::HomeSubdir("user") + "/messages.table");
  if (!file) return 0;
  UINT highest = kFirst - 1;
  Parse(ReadAll(file.Get()), known, highest);
  // Looked up again because another process may have added the name since this one last read the
  // file.
  if (auto it = known.find(key); it != known.end()) return it->second;
  if (highest >= kLast) return 0;
  // An empty table leaves highest at 0xBFFF, so the first name gets 0xC000.
  UINT number = highest + 1;
  char head[16];
  std::snprintf(head, sizeof head, "%04X\t", number);
  std::string line = head + key + "\n";
  lseek(file.Get(), 0, SEEK_END);
  if (write(file.Get(), line.data(), line.size()) != static_cast<ssize_t>(line.size())) return 0;
  // Cached only after the whole line was written, so a number is not handed out that other
  // processes cannot find.
  known.emplace(key, number);
  return number;
}

}  // namespace

std::u16string RegisteredName(UINT number) {
  if (number < kFirst || number > kLast) return {};
  kernel::UniqueFd file = OpenLocked(platform::HomeSubdir("user") + "/messages.table");
  if (!file) return {};
  std::map<std::string, UINT> all;
  UINT highest = 0;
  // The file is read anew on each call, as other processes may have added names since.
  Parse(ReadAll(file.Get()), all, highest);
  for (const auto &[text, value] : all)
    if (value == number) return qv::FromUtf8(text);
  return {};
}

namespace {

// Names are looked up folded, each with its atom and use count; byAtom keeps the spelling of the
// first add.
struct Atoms {
  std::map<std::u16string, std::pair<ATOM, int>> byName;
  std::map<ATOM, std::u16string> byAtom;
  ATOM next = kFirst;
};
Atoms &TheAtoms() {
  static auto *atoms = new Atoms;
  return *atoms;
}

}  // namespace
}  // namespace qv::user

using namespace qv::user;

UINT RegisterWindowMessageW(LPCWSTR text) {
  if (!text || !*text) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string folded = Fold(text);
  // Tab and newline separate the fields and lines of the table file, so a name holding either
  // would break it.
  for (char16_t c : folded)
    if (c == u'\n' || c == u'\t') {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
  UINT number = Register(qv::ToUtf8(folded));
  if (!number) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return number;
}

ATOM GlobalAddAtomW(LPCWSTR name) {
  if (!name) return 0;
  if (IS_INTRESOURCE(name)) return static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
  Guard g(Lock());
  auto &a = TheAtoms();
  std::u16string key = Fold(name);
  if (auto it = a.byName.find(key); it != a.byName.end()) {
    ++it->second.second;
    return it->second.first;
  }
  // The counter is 16 bits wide and wraps to 0 after 0xFFFF is given out, which marks the table as
  // full. Deleted atoms are not used again.
  if (a.next == 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  ATOM atom = a.next++;
  a.byName.emplace(key, std::make_pair(atom, 1));
  a.byAtom.emplace(atom, name);
  return atom;
}

ATOM GlobalFindAtomW(LPCWSTR name) {
  if (!name) return 0;
  if (IS_INTRESOURCE(name)) return static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
  Guard g(Lock());
  auto &a = TheAtoms();
  auto it = a.byName.find(Fold(name));
  if (it == a.byName.end()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  return it->second.first;
}

ATOM GlobalDeleteAtom(ATOM atom) {
  Guard g(Lock());
  auto &a = TheAtoms();
  auto it = a.byAtom.find(atom);
  if (it == a.byAtom.end()) return 0;
  auto named = a.byName.find(Fold(it->second.c_str()));
  // An atom added twice survives the first delete and goes with the second. The stored spelling is
  // folded again to find its entry in byName.
  if (named != a.byName.end() && --named->second.second == 0) {
    a.byName.erase(named);
    a.byAtom.erase(it);
  }
  return 0;
}

UINT GlobalGetAtomNameW(ATOM atom, LPWSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  Guard g(Lock());
  auto &a = TheAtoms();
  auto it = a.byAtom.find(atom);
  std::u16string text;
  if (it != a.byAtom.end()) {
    text = it->second;
  } else if (atom < kFirst && atom) {
    text = NameText(MAKEINTATOM(atom));
  } else {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  // One place is kept for the terminator: "HELLO" with size 4 gives "HEL" and returns 3.
  size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, text.data(), n * sizeof(WCHAR));
  buffer[n] = 0;
  return static_cast<UINT>(n);
}
