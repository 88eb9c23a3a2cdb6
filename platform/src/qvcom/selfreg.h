// What the platform's own modules need to register their classes: the module file's path and
// one value under HKEY_CLASSES_ROOT.
#pragma once
#include <dlfcn.h>
#include <string>
#include <win32/registry.h>
#include <win32/wstring.h>

namespace qv::com {

// Full path of the module file holding `address` (a function or object of the module with
// internal linkage, which no other module can stand in for).
inline std::u16string ModulePathOf(const void *address) {
  Dl_info info{};
  if (!dladdr(address, &info) || !info.dli_fname) return {};
  return qv::FromUtf8(info.dli_fname);
}

// HKCR\subKey, value `name` (null: the default value) set to the text `value`.
inline LSTATUS SetClassesValue(const std::u16string &subKey, const char16_t *name, const std::u16string &value) {
  HKEY key = nullptr;
  LSTATUS rc = RegCreateKeyExW(HKEY_CLASSES_ROOT, subKey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  rc = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                      DWORD((value.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
  return rc;
}

}  // namespace qv::com
