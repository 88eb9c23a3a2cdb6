// Registration of the XLIFF-family filter classes.
#include "classreg.h"

#include <string>
#include "objects/comreg.h"
#include "objects/guid.h"
#include "objects/strings.h"

namespace {
// When the path does not fit, GetModuleFileNameW returns the buffer size, so 516 counts as failure
// and 515 characters are the longest path accepted.
std::u16string ModulePath(HMODULE module) {
  WCHAR path[516];
  DWORD n = GetModuleFileNameW(module, path, 516);
  return n > 0 && n < 516 ? std::u16string(path, n) : std::u16string();
}
}  // namespace

int CFilterClassReg::Register(HINSTANCE instance) {
  std::u16string path = ModulePath(instance);
  if (!(control ? RegisterComControl : RegisterComClass)(clsid, progId, path.c_str(), u"Apartment")) return 0;
  // A GUID in braces takes 38 characters, plus the terminating zero.
  WCHAR text[39];
  GuidToString(clsid, text, 39);
  CRegKey progIdKey, key;
  return progIdKey.OpenOrCreate(HKEY_CLASSES_ROOT, progId) && key.OpenOrCreate(progIdKey.Get(), u"CLSID") &&
                 key.SetText(nullptr, text)
             ? 1
             : 0;
}

// Answers 1 whether or not the keys were there. The class key is removed first, then the ProgID's
// key, each with its subkeys.
int CFilterClassReg::Unregister(HINSTANCE instance) {
  bClassFactoryReg::Unregister(instance);
  WCHAR key[1024 + 8];
  WcsCopyLimit(key, ClassKeyPath(clsid).c_str(), 1024);
  RegDeleteKeyRecursive(HKEY_CLASSES_ROOT, key, 1024 + 8);
  WcsCopyLimit(key, progId, 1024);
  RegDeleteKeyRecursive(HKEY_CLASSES_ROOT, key, 1024 + 8);
  return 1;
}
