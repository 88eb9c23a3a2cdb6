// Registry key trees as text lines for the tests.
#include "support/regtree.h"

#include <win32/error.h>
#include <win32/wstring.h>

namespace qvtest {
namespace {
// Adds the key, then its values, then each subkey by recursion. `path` is what gets opened under
// root; `shown` is the same place relative to the starting key, for which it is empty.
void Walk(HKEY root, const std::u16string &path, const std::string &shown, std::vector<std::string> &lines) {
  HKEY key = nullptr;
  // A key that cannot be opened adds no line, so a missing starting key gives an empty list.
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  lines.push_back(shown);
  for (DWORD i = 0;; ++i) {
    WCHAR name[260];
    BYTE data[2048];
    // The lengths are set anew in each round because the call overwrites them with the lengths it
    // found.
    DWORD nameLength = 260, type = 0, size = sizeof data;
    if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
    // The data is taken as UTF-16 text and closing zeros are dropped: 6 bytes holding "ab" and a
    // zero become "ab".
    std::u16string value(reinterpret_cast<const char16_t *>(data), size / 2);
    while (!value.empty() && value.back() == 0) value.pop_back();
    lines.push_back(shown + "|" + qv::ToUtf8(std::u16string(name, nameLength)) + "=" + qv::ToUtf8(value));
  }
  for (DWORD i = 0;; ++i) {
    WCHAR name[260];
    DWORD nameLength = 260;
    if (RegEnumKeyExW(key, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    std::u16string sub(name, nameLength);
    // The first level gets no leading backslash: "A" below the start, then "A\B" below that.
    Walk(root, path + u"\\" + sub, shown.empty() ? qv::ToUtf8(sub) : shown + "\\" + qv::ToUtf8(sub), lines);
  }
  // The key stays open while its subkeys are walked, since the enumeration goes on after each one
  // returns.
  RegCloseKey(key);
}
}  // namespace

std::vector<std::string> ReadTree(HKEY root, const std::u16string &path) {
  std::vector<std::string> lines;
  Walk(root, path, "", lines);
  return lines;
}

// A key that exists but cannot be opened for reading also counts as absent.
bool KeyExists(HKEY root, const std::u16string &path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}
}  // namespace qvtest
