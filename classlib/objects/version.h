// The version resource of a module file: its strings and its first translation.
#pragma once
#include <win32/module.h>
#include "objects/arr.h"

// Names of the standard version strings by index: 0 "Comments", 1 "CompanyName",
// 2 "FileDescription", 3 "FileVersion", 4 "InternalName", 5 "LegalCopyright",
// 6 "LegalTrademarks", 7 "OriginalFilename", 8 "PrivateBuild", 9 "ProductName",
// 10 "ProductVersion", 11 "SpecialBuild"; the empty text for any other index.
const WCHAR *VersionStringName(int index);

class CVersionInfo {
 public:
  static constexpr int kQueryRoom = 256;

  // A null module is the program.
  explicit CVersionInfo(HMODULE module);
  explicit CVersionInfo(const WCHAR *fileName);
  CVersionInfo(const CVersionInfo &) = delete;
  CVersionInfo &operator=(const CVersionInfo &) = delete;
  ~CVersionInfo();

  // Reads the block and its first translation again; 1 when a block is present.
  int Load();
  // The version string `index` of the first translation into `out` (empty first).
  // 1 when the string is there, also when it is empty; 0 without a block, for an
  // index without a name and for a string the resource does not hold.
  int GetString(String &out, int index);

  bool HasData() const { return data != nullptr; }
  // Language id in the upper 16 bits, code page in the lower; 0 without a translation.
  DWORD Translation() const { return translation; }
  const WCHAR *FileName() const { return fileName.Text(); }

 private:
  void FreeData();

  String fileName;
  void *data = nullptr;
  DWORD dataSize = 0;
  DWORD translation = 0;
  WCHAR query[kQueryRoom] = {};
};

// The language id of the first translation of the module's version resource; 0 when it
// has no version resource or no translation.
LANGID GetModuleVersionLanguage(HMODULE module);
