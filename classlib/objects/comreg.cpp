// In-process server entries under HKEY_CLASSES_ROOT\CLSID and recursive key deletion.
#include "objects/comreg.h"

#include <string>
#include <win32/error.h>
#include "objects/guid.h"
#include "objects/strings.h"

// Wraps registry access in CRegKey, which holds at most one open key and closes it before opening
// another. RegisterComClass writes a class's default value and then its subkeys through
// WriteSubkey, and RegisterComControl runs it first and adds one more subkey.
// RegDeleteKeyRecursive goes the other way, emptying a key from the leaves up in one shared path
// buffer.
bool CRegKey::OpenOrCreate(HKEY root, const WCHAR *path) {
  Close();
  if (RegOpenKeyExW(root, path, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) return true;
  key = nullptr;
  if (RegCreateKeyExW(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr) ==
      ERROR_SUCCESS)
    return true;
  key = nullptr;
  return false;
}

LSTATUS CRegKey::OpenStatus(HKEY root, const WCHAR *path, REGSAM access) {
  Close();
  LSTATUS status = RegOpenKeyExW(root, path, 0, access, &key);
  // Null marks the holder as empty, which Close and the text members test before using the handle.
  if (status != ERROR_SUCCESS) key = nullptr;
  return status;
}

bool CRegKey::SetText(const WCHAR *name, const WCHAR *value) {
  if (!key || !value) return false;
  // The size is in bytes and counts the closing zero: the text "1" takes (1 + 1) * 2 = 4 bytes.
  auto bytes = static_cast<DWORD>((StrLenW(value) + 1) * sizeof(WCHAR));
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value), bytes) == ERROR_SUCCESS;
}

bool CRegKey::GetText(const WCHAR *name, WCHAR *buffer, DWORD capacity) {
  if (!key || !buffer || capacity == 0) return false;
  DWORD type = 0;
  DWORD bytes = capacity * sizeof(WCHAR);
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE *>(buffer), &bytes) != ERROR_SUCCESS)
    return false;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
  // The stored text need not be closed: close it within what was read.
  DWORD chars = bytes / sizeof(WCHAR);
  // With capacity 8 and 8 characters read, the zero goes to index 7 and replaces the last
  // character; with 3 read it goes to index 3.
  buffer[chars < capacity ? chars : capacity - 1] = 0;
  return true;
}

void CRegKey::Close() {
  if (key) RegCloseKey(key);
  key = nullptr;
}

std::u16string ClassKeyPath(REFCLSID clsid) {
  // 38 characters for a GUID in braces, plus the closing zero.
  WCHAR text[39];
  GuidToString(clsid, text, 39);
  return std::u16string(u"CLSID\\") + text;
}

namespace {
// A subkey with its default value and, optionally, one named value.
bool WriteSubkey(HKEY parent, const WCHAR *sub, const WCHAR *value, const WCHAR *name2 = nullptr,
                 const WCHAR *value2 = nullptr) {
  CRegKey key;
  if (!key.OpenOrCreate(parent, sub)) return false;
  if (value && !key.SetText(nullptr, value)) return false;
  if (name2 && !key.SetText(name2, value2)) return false;
  return true;
}
}  // namespace

int RegisterComClass(REFCLSID clsid, const WCHAR *name, const WCHAR *serverPath, const WCHAR *threadingModel) {
  if (!name || !serverPath || !threadingModel) return 0;
  CRegKey cls;
  if (!cls.OpenOrCreate(HKEY_CLASSES_ROOT, ClassKeyPath(clsid).c_str())) return 0;
  HKEY k = cls.Get();
  // The chain stops at the first failing step, and the entries written before it stay in the
  // registry.
  bool ok = cls.SetText(nullptr, name) && WriteSubkey(k, u"InprocServer32", serverPath, u"ThreadingModel", threadingModel) &&
            WriteSubkey(k, u"MiscStatus", u"0", u"1", u"0") && WriteSubkey(k, u"Insertable", nullptr) &&
            WriteSubkey(k, u"ProgID", name) && WriteSubkey(k, u"VersionIndependentProgID", name) &&
            WriteSubkey(k, u"Version", u"1");
  return ok ? 1 : 0;
}

int RegisterComControl(REFCLSID clsid, const WCHAR *name, const WCHAR *serverPath, const WCHAR *threadingModel) {
  if (!RegisterComClass(clsid, name, serverPath, threadingModel)) return 0;
  CRegKey cls;
  // RegisterComClass closed its own key on return, so the class key is opened again here.
  if (!cls.OpenOrCreate(HKEY_CLASSES_ROOT, ClassKeyPath(clsid).c_str())) return 0;
  return WriteSubkey(cls.Get(), u"Control", name) ? 1 : 0;
}

// Deletes depth first, because RegDeleteKeyW refuses a key that still has subkeys. Each level
// appends one name to the path, calls itself and cuts the path back.
int RegDeleteKeyRecursive(HKEY root, WCHAR *path, int capacity) {
  if (!path || capacity <= 0) return 0;
  CRegKey key;
  LSTATUS status = key.OpenStatus(root, path, KEY_ALL_ACCESS);
  if (status == ERROR_FILE_NOT_FOUND) return 1;  // already gone
  if (status != ERROR_SUCCESS) return 0;          // there, but cannot be deleted

  int length = static_cast<int>(StrLenW(path));
  bool all = true;
  WCHAR name[257];
  for (DWORD index = 0;;) {
    // Set again on every pass: RegEnumKeyExW overwrites it with the length of the name found,
    // without the closing zero.
    DWORD nameLength = 257;
    if (RegEnumKeyExW(key.Get(), index, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    // Path, backslash, name and closing zero: a path of 10 and a name of 5 need 17 characters.
    int needed = length + 1 + static_cast<int>(nameLength) + 1;
    bool deleted = false;
    if (needed <= capacity) {
      path[length] = '\\';
      WcsPutText(path, capacity, length + 1, name, static_cast<int>(nameLength));
      deleted = RegDeleteKeyRecursive(root, path, capacity) != 0;
      path[length] = 0;
    }
    if (deleted) continue;  // the next subkey has moved into this index
    all = false;
    // Steps over a subkey that stayed; enumerating the same index again would return it forever.
    ++index;
  }
  // Closed before the deletion, since a deleted key is not removed until its last open handle is
  // closed.
  key.Close();
  if (RegDeleteKeyW(root, path) != ERROR_SUCCESS) all = false;
  return all ? 1 : 0;
}
