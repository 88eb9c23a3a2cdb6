// The module's instance and its templates.
#include "resources.h"

#include <win32/nls.h>
#include <win32/resource.h>

namespace {
HINSTANCE g_instance = nullptr;
}

void SetModuleInstance(HINSTANCE instance) { g_instance = instance; }
HINSTANCE ModuleInstance() { return g_instance; }

int LoadResourceText(UINT id, const WCHAR *type, std::u16string &out) {
  out.clear();
  HRSRC found = g_instance ? FindResourceW(g_instance, MAKEINTRESOURCEW(id), type) : nullptr;
  HGLOBAL data = found ? LoadResource(g_instance, found) : nullptr;
  const char *bytes = data ? static_cast<const char *>(LockResource(data)) : nullptr;
  DWORD size = bytes ? SizeofResource(g_instance, found) : 0;
  if (size == 0) return 0;
  int n = MultiByteToWideChar(CP_ACP, 0, bytes, int(size), nullptr, 0);
  if (n <= 0) return 0;
  out.resize(size_t(n));
  MultiByteToWideChar(CP_ACP, 0, bytes, int(size), out.data(), n);
  return int(size);
}
