// Reading version resources through the platform's version functions.
#include "objects/version.h"

#include <cstdlib>
#include <cstring>
#include <win32/resource.h>

namespace {
constexpr int kModuleNameRoom = 516;

const WCHAR *const kStringNames[] = {
    u"Comments",        u"CompanyName",      u"FileDescription", u"FileVersion",
    u"InternalName",    u"LegalCopyright",   u"LegalTrademarks", u"OriginalFilename",
    u"PrivateBuild",    u"ProductName",      u"ProductVersion",  u"SpecialBuild"};
constexpr int kStringCount = static_cast<int>(sizeof(kStringNames) / sizeof(kStringNames[0]));
}  // namespace

const WCHAR *VersionStringName(int index) {
  return index >= 0 && index < kStringCount ? kStringNames[index] : g_emptyText;
}

CVersionInfo::CVersionInfo(HMODULE module) {
  WCHAR path[kModuleNameRoom];
  DWORD n = GetModuleFileNameW(module, path, kModuleNameRoom);
  // A cut name would be another file: such a module is read as having no resource.
  if (n > 0 && n < static_cast<DWORD>(kModuleNameRoom)) fileName.PutText(0, path, static_cast<int>(n));
  Load();
}

CVersionInfo::CVersionInfo(const WCHAR *name) {
  fileName.PutText(0, name, -1);
  Load();
}

CVersionInfo::~CVersionInfo() { FreeData(); }

void CVersionInfo::FreeData() {
  std::free(data);
  data = nullptr;
  dataSize = 0;
  translation = 0;
}

int CVersionInfo::Load() {
  FreeData();
  const WCHAR *name = fileName.Text();
  if (!*name) return 0;
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeW(name, &handle);
  if (size == 0) return 0;
  data = std::malloc(size);
  if (!data || !GetFileVersionInfoW(name, handle, size, data)) {
    FreeData();
    return 0;
  }
  dataSize = size;
  void *pairs = nullptr;
  UINT length = 0;
  // Each entry is a language id and a code page, two 16-bit values.
  if (VerQueryValueW(data, u"\\VarFileInfo\\Translation", &pairs, &length) && pairs && length >= 4) {
    WORD entry[2];
    std::memcpy(entry, pairs, sizeof(entry));
    translation = (static_cast<DWORD>(entry[0]) << 16) | entry[1];
  }
  return 1;
}

int CVersionInfo::GetString(String &out, int index) {
  out.SetSize(0);
  out.PutText(0, g_emptyText, 0);
  if (!data) return 0;
  const WCHAR *name = VersionStringName(index);
  // The query for an empty name would name the string table itself, not a string.
  if (!*name) return 0;
  if (WcsFormat(query, kQueryRoom, u"\\StringFileInfo\\%08X\\%s", translation, name) < 0) return 0;
  void *value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(data, query, &value, &length) || !value) return 0;
  // The length counts characters with the closing zero; nothing beyond it is read.
  const auto *text = static_cast<const WCHAR *>(value);
  int n = 0;
  while (static_cast<UINT>(n) < length && text[n]) ++n;
  out.PutText(0, text, n);
  return 1;
}

LANGID GetModuleVersionLanguage(HMODULE module) {
  CVersionInfo info(module);
  return static_cast<LANGID>(info.Translation() >> 16);
}
