// The module's instance and its templates.
#include "resources.h"

#include <interfaces/scriptfilter.h>
#include <interfaces/tabledata.h>
#include <interfaces/xmldom.h>
#include <win32/nls.h>
#include <win32/resource.h>
#include <win32/user.h>

#include "objects/depmod.h"
#include "objects/unk.h"

namespace {
// Loads the module's SQL and XML templates from its resources, creates objects of sibling modules
// and reads window texts of unknown length. The instance has to be set before a template is
// loaded: while it is null, LoadResourceText returns 0 with an empty text.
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
  // The first call only counts the UTF-16 units, the second fills the buffer. The size is passed
  // because resource data need not end with a zero.
  int n = MultiByteToWideChar(CP_ACP, 0, bytes, int(size), nullptr, 0);
  if (n <= 0) return 0;
  out.resize(size_t(n));
  MultiByteToWideChar(CP_ACP, 0, bytes, int(size), out.data(), n);
  return int(size);
}

HRESULT CreateSiblingObject(REFIID riid, void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  const WCHAR *name = IsEqualGuid(riid, IID_ITableEdit)               ? u"QVWidgets.dll"
                      : IsEqualGuid(riid, IID_IQVXmlDocument)         ? u"QVXmlDom.dll"
                      : IsEqualGuid(riid, IID_IQVScriptFilterFactory) ? u"QVScriptFilter.dll"
                                                                      : nullptr;
  if (!name) return E_NOINTERFACE;
  // This module's folder first, then the loader's own candidates; kept until the process ends.
  static DependentModules *siblings = new DependentModules;
  return CreateFromGetClassObject(out, siblings->LoadDependentModule(name), riid, nullptr);
}

// A text of 300 characters fills the first buffer of 256 with 255, and 255 + 4 > 256 asks for
// another round; with 512 the call returns 300 and the loop ends. When the handle is no window,
// out keeps its old content.
int ReadWindowText(HWND window, std::u16string &out) {
  if (!IsWindow(window)) return 0;
  if (out.size() < 256) out.resize(256);
  int n = GetWindowTextW(window, out.data(), int(out.size()));
  // Read again in a larger buffer until it exceeds the text by at least 4 characters.
  while (n >= 0 && size_t(n) + 4 > out.size()) {
    out.resize(out.size() + 256);
    n = GetWindowTextW(window, out.data(), int(out.size()));
  }
  if (n < 0) n = 0;
  out.resize(size_t(n));
  return n;
}
