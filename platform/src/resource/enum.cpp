// EnumResourceTypesW / NamesW / LanguagesW.
#include <win32/error.h>
#include <win32/resource.h>
#include "resource/modules.h"

using namespace qv::resource;

namespace {

// The argument form of a key for a callback; `holder` keeps a string name alive.
LPWSTR KeyArg(const Key &key, std::u16string *holder) {
  // A number travels inside the pointer itself and leaves the holder unused. A name's pointer
  // leads into the holder, so it is good only while the holder lives unchanged.
  if (!key.isName) return MAKEINTRESOURCEW(key.id);
  *holder = key.name;
  return holder->data();
}

BOOL Stopped() {
  // This error lets the caller tell an enumeration its callback ended from one that failed.
  SetLastError(ERROR_RESOURCE_ENUM_USER_STOP);
  return FALSE;
}

// The entries of the directory one level below a key, or false with the last error.
bool Below(const Directory &dir, uint32_t offset, const Key &key, DWORD notFound, uint32_t *target) {
  if (dir.Lookup(offset, key, target)) return true;
  SetLastError(notFound);
  return false;
}

// Keeps exceptions, such as a failed vector allocation, from leaving the API functions. The
// callbacks run inside the body too, so what they throw ends up here as well.
template <class Body>
BOOL Guarded(Body body) {
  try {
    return body();
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}

}  // namespace

BOOL EnumResourceTypesW(HMODULE module, ENUMRESTYPEPROCW proc, LONG_PTR param) {
  return Guarded([&]() -> BOOL {
    Directory dir;
    std::vector<Directory::Entry> types;
    if (!proc) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
    // DirectoryOf has set the last error on failure. It lets go of its lock before returning, so
    // the callbacks may call resource functions themselves.
    if (!DirectoryOf(module, &dir)) return FALSE;
    // The whole node is decoded before the first callback, so a damaged one fails without a
    // partial enumeration.
    if (!dir.ReadDir(dir.Root(), &types)) return SetLastError(ERROR_BAD_FORMAT), FALSE;
    for (const auto &t : types) {
      std::u16string holder;
      if (!proc(module, KeyArg(t.key, &holder), param)) return Stopped();
    }
    return TRUE;
  });
}

BOOL EnumResourceNamesW(HMODULE module, LPCWSTR type, ENUMRESNAMEPROCW proc, LONG_PTR param) {
  return Guarded([&]() -> BOOL {
    Directory dir;
    Key typeKey;
    uint32_t namesAt;
    std::vector<Directory::Entry> names;
    if (!proc || !KeyFromArg(type, &typeKey)) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
    if (!DirectoryOf(module, &dir)) return FALSE;
    if (!Below(dir, dir.Root(), typeKey, ERROR_RESOURCE_TYPE_NOT_FOUND, &namesAt)) return FALSE;
    if (!dir.ReadDir(namesAt, &names)) return SetLastError(ERROR_BAD_FORMAT), FALSE;
    for (const auto &n : names) {
      std::u16string holder;
      // The callback gets the caller's own type argument, not the parsed key: "#10" arrives as
      // that string.
      if (!proc(module, type, KeyArg(n.key, &holder), param)) return Stopped();
    }
    return TRUE;
  });
}

BOOL EnumResourceLanguagesW(HMODULE module, LPCWSTR type, LPCWSTR name, ENUMRESLANGPROCW proc, LONG_PTR param) {
  return Guarded([&]() -> BOOL {
    Directory dir;
    Key typeKey, nameKey;
    uint32_t namesAt, languagesAt;
    std::vector<Directory::Entry> languages;
    if (!proc || !KeyFromArg(type, &typeKey) || !KeyFromArg(name, &nameKey)) {
      return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
    }
    if (!DirectoryOf(module, &dir)) return FALSE;
    if (!Below(dir, dir.Root(), typeKey, ERROR_RESOURCE_TYPE_NOT_FOUND, &namesAt)) return FALSE;
    // Each step down uses the offset found by the one before: root to names, names to languages.
    if (!Below(dir, namesAt, nameKey, ERROR_RESOURCE_NAME_NOT_FOUND, &languagesAt)) return FALSE;
    if (!dir.ReadDir(languagesAt, &languages)) return SetLastError(ERROR_BAD_FORMAT), FALSE;
    for (const auto &l : languages) {
      // The callback takes the language as a number, so a named entry could not be passed on.
      if (l.key.isName) continue;
      if (!proc(module, type, name, l.key.id, param)) return Stopped();
    }
    return TRUE;
  });
}
