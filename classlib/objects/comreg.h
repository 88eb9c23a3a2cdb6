// Registry entries of in-process servers and the recursive deletion of keys.
#pragma once
#include <string>
#include <win32/registry.h>

// An open registry key, closed when the holder goes.
class CRegKey {
 public:
  CRegKey() = default;
  CRegKey(const CRegKey &) = delete;
  CRegKey &operator=(const CRegKey &) = delete;
  ~CRegKey() { Close(); }

  // Opens with full access, or creates (non-volatile) when it cannot be opened.
  bool OpenOrCreate(HKEY root, const WCHAR *path);
  bool Open(HKEY root, const WCHAR *path, REGSAM access) { return OpenStatus(root, path, access) == 0; }
  LSTATUS OpenStatus(HKEY root, const WCHAR *path, REGSAM access);
  bool SetText(const WCHAR *name, const WCHAR *value);
  // The default value (or a named one) as text; false when missing or not text.
  bool GetText(const WCHAR *name, WCHAR *buffer, DWORD capacity);
  void Close();
  HKEY Get() const { return key; }

 private:
  HKEY key = nullptr;
};

// "CLSID\{...}": the key of a class under HKEY_CLASSES_ROOT.
std::u16string ClassKeyPath(REFCLSID clsid);

// HKEY_CLASSES_ROOT\CLSID\{id}: name, InprocServer32 with its threading model,
// MiscStatus, Insertable, ProgID, VersionIndependentProgID, Version. 1 when every
// step succeeded; a failing step ends the registration.
int RegisterComClass(REFCLSID clsid, const WCHAR *name, const WCHAR *serverPath, const WCHAR *threadingModel);
// RegisterComClass plus the subkey "Control".
int RegisterComControl(REFCLSID clsid, const WCHAR *name, const WCHAR *serverPath, const WCHAR *threadingModel);
// Deletes root\path with all its subkeys; the path buffer (capacity in characters,
// holding the path) is used to build the subkeys' paths and is given back unchanged.
// 1 when everything was deleted or the key does not exist; a subkey whose path does
// not fit the buffer is not deleted (and gives 0), never a shortened path.
int RegDeleteKeyRecursive(HKEY root, WCHAR *path, int capacity);
