// Plug-in module holders: loading a module file by its full path, and what happens to
// the module when its last holder reference goes.
#include "plugins.h"

#include <win32/file.h>
#include "objects/module.h"
#include "objects/paths.h"

namespace {
HRESULT CallExport(HMODULE module, const char *name) {
  auto function = ProcAs<HRESULT (*)()>(GetProcAddress(module, name));
  if (!function) return E_NOTIMPL;
  try {
    return function();
  } catch (...) {
    return E_FAIL;
  }
}
}  // namespace

iModuleHolder::~iModuleHolder() {
  if (!module || keep) return;
  // Only an idle module may drop its globals: one with live objects keeps them.
  if (CallExport(module, "DllCanUnloadNow") == S_OK) CallExport(module, "DllCleanUp");
  module = nullptr;
}

HRESULT LoadModuleHolder(const WCHAR *path, iModuleHolder **out, BOOL keepLoaded) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!path || !*path || !IsAbsolutePath(path)) return E_INVALIDARG;
  DWORD attributes = GetFileAttributesW(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return E_INVALIDARG;
  BOOL loadedBefore = keepLoaded && GetModuleHandleW(path) != nullptr;
  // A full path loads that file and no other; the current folder is left alone.
  HMODULE module = LoadLibraryW(path);
  if (!module) return E_FAIL;
  if (!GetProcAddress(module, "DllGetClassObject")) return E_FAIL;  // stays loaded, as modules do
  BOOL keep = loadedBefore || CallExport(module, "DllCanUnloadNow") != S_OK;
  try {
    *out = new iModuleHolder(module, keep);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}
