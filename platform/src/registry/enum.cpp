// Enumerating sub-keys and values, and the summary of a key.
#include <algorithm>
#include <cstring>
#include <win32/registry.h>
#include <win32/wstring.h>
#include "registry/handles.h"

using namespace qv::registry;

namespace {

// Copies a name with its terminator when it fits in `capacity` units.
bool CopyName(std::u16string_view name, LPWSTR out, DWORD capacity) {
  // `capacity` counts UTF-16 units including the terminator, so "Soft" needs 5. On false nothing
  // has been written to `out`.
  if (name.size() + 1 > capacity) return false;
  std::memcpy(out, name.data(), name.size() * sizeof(char16_t));
  out[name.size()] = u'\0';
  return true;
}

void SetTime(PFILETIME out, uint64_t ticks) {
  if (!out) return;
  // The 64-bit count is split into halves: 0x01DA000000000005 gives low 0x00000005 and high
  // 0x01DA0000.
  out->dwLowDateTime = static_cast<DWORD>(ticks);
  out->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
}

}  // namespace

// `index` is a position in the key's child list at the time of the call, so adding or removing
// sub-keys between calls can change which key an index means. *cchName goes in as a capacity with
// room for the terminator and comes out as a length without it, so a loop must set it again before
// each call.
LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD cchName, LPDWORD, LPWSTR className,
                      LPDWORD cchClass, PFILETIME lastWrite) {
  return Guarded([&]() -> LSTATUS {
    if (!name || !cchName || (className && !cchClass)) return ERROR_INVALID_PARAMETER;
    return ReadKey(key, [&](const Tree &, KeyRef &ref, Key &k) -> LSTATUS {
      if (!(ref.access & KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
      if (index >= k.children.size()) return ERROR_NO_MORE_ITEMS;
      const Key &child = *k.children[index];
      // Checked ahead of the class copy, so a name that does not fit leaves every output untouched
      // and the copy of the name further down cannot fail.
      if (child.name.size() + 1 > *cchName) return ERROR_MORE_DATA;
      if (className && !CopyName(child.className, className, *cchClass)) return ERROR_MORE_DATA;
      if (cchClass) *cchClass = static_cast<DWORD>(child.className.size());
      CopyName(child.name, name, *cchName);
      *cchName = static_cast<DWORD>(child.name.size());
      SetTime(lastWrite, child.lastWrite);
      return ERROR_SUCCESS;
    });
  });
}

// `cchName` is this function's own copy, so the length written back never reaches the caller, who
// has to rely on the terminator.
LSTATUS RegEnumKeyW(HKEY key, DWORD index, LPWSTR name, DWORD cchName) {
  return RegEnumKeyExW(key, index, name, &cchName, nullptr, nullptr, nullptr, nullptr);
}

LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, LPDWORD cchValueName, LPDWORD, LPDWORD type,
                      LPBYTE data, LPDWORD cbData) {
  return Guarded([&]() -> LSTATUS {
    if (!valueName || !cchValueName || (data && !cbData)) return ERROR_INVALID_PARAMETER;
    return ReadKey(key, [&](const Tree &, KeyRef &ref, Key &k) -> LSTATUS {
      if (!(ref.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
      if (index >= k.values.size()) return ERROR_NO_MORE_ITEMS;
      const Value &value = k.values[index];
      // The name, its length and the type are handed out before the data size is checked. If the
      // data then does not fit, a capacity of 5 passed for "Path" has already become 4, so a retry
      // must set it again.
      if (!CopyName(value.name, valueName, *cchValueName)) return ERROR_MORE_DATA;
      *cchValueName = static_cast<DWORD>(value.name.size());
      if (type) *type = value.type;
      const DWORD size = static_cast<DWORD>(value.data.size());
      // Without a data buffer the call is a size query: it succeeds and *cbData receives the byte
      // count.
      if (data && *cbData < size) {
        *cbData = size;
        return ERROR_MORE_DATA;
      }
      if (data) std::memcpy(data, value.data.data(), size);
      if (cbData) *cbData = size;
      return ERROR_SUCCESS;
    });
  });
}

LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR className, LPDWORD cchClass, LPDWORD, LPDWORD subKeys,
                         LPDWORD maxSubKeyLen, LPDWORD maxClassLen, LPDWORD values, LPDWORD maxValueNameLen,
                         LPDWORD maxValueLen, LPDWORD securityDescriptor, PFILETIME lastWrite) {
  return Guarded([&]() -> LSTATUS {
    if (className && !cchClass) return ERROR_INVALID_PARAMETER;
    return ReadKey(key, [&](const Tree &, KeyRef &ref, Key &k) -> LSTATUS {
      // This one right covers the sub-key figures too; KEY_ENUMERATE_SUB_KEYS is not asked for.
      if (!(ref.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
      if (className && !CopyName(k.className, className, *cchClass)) {
        *cchClass = static_cast<DWORD>(k.className.size());
        return ERROR_MORE_DATA;
      }
      if (cchClass) *cchClass = static_cast<DWORD>(k.className.size());
      // Names and classes are measured in UTF-16 units without terminators, data in bytes. With
      // values "A" and "Path" the longest name is 4, so a buffer for RegEnumValueW needs 5 units.
      // A key without children or values reports 0.
      size_t longestKey = 0, longestClass = 0, longestName = 0, largestData = 0;
      for (const auto &child : k.children) {
        longestKey = std::max(longestKey, child->name.size());
        longestClass = std::max(longestClass, child->className.size());
      }
      for (const Value &value : k.values) {
        longestName = std::max(longestName, value.name.size());
        largestData = std::max(largestData, value.data.size());
      }
      if (subKeys) *subKeys = static_cast<DWORD>(k.children.size());
      if (maxSubKeyLen) *maxSubKeyLen = static_cast<DWORD>(longestKey);
      if (maxClassLen) *maxClassLen = static_cast<DWORD>(longestClass);
      if (values) *values = static_cast<DWORD>(k.values.size());
      if (maxValueNameLen) *maxValueNameLen = static_cast<DWORD>(longestName);
      if (maxValueLen) *maxValueLen = static_cast<DWORD>(largestData);
      if (securityDescriptor) *securityDescriptor = 0;  // keys carry no security descriptors here
      SetTime(lastWrite, k.lastWrite);
      return ERROR_SUCCESS;
    });
  });
}
