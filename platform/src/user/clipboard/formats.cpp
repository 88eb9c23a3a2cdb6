// Registered clipboard formats: numbered with the registered window messages, so every
// process of the user agrees; names as this process registered them, else as the table keeps them.
#include <map>
#include <mutex>
#include <string>

#include "user/message/registered.h"
#include <win32/clipboard.h>
#include <win32/error.h>
#include <win32/user.h>

namespace {

std::mutex &NamesLock() {
  static std::mutex lock;
  return lock;
}
std::map<UINT, std::u16string> &Names() {
  static auto *names = new std::map<UINT, std::u16string>;
  return *names;
}

}  // namespace

UINT RegisterClipboardFormatW(LPCWSTR name) {
  UINT number = RegisterWindowMessageW(name);
  if (!number) return 0;
  try {
    std::lock_guard g(NamesLock());
    Names().emplace(number, name);
  } catch (const std::bad_alloc &) {
  }
  return number;
}

int GetClipboardFormatNameW(UINT format, LPWSTR name, int count) {
  if (!name || count <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  try {
    std::u16string text;
    {
      std::lock_guard g(NamesLock());
      if (auto it = Names().find(format); it != Names().end()) text = it->second;
    }
    if (text.empty()) text = qv::user::RegisteredName(format);
    if (text.empty()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    size_t n = std::min(text.size(), static_cast<size_t>(count - 1));
    text.copy(name, n);
    name[n] = 0;
    return static_cast<int>(n);
  } catch (const std::bad_alloc &) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
}
