// Module helpers of the editor: folders, the user mode, objects of other modules by name.
#include "helpers.h"

#include <string>
#include <win32/gdi.h>
#include <win32/module.h>
#include "interfaces/plugin.h"
#include "objects/comreg.h"
#include "objects/depmod.h"
#include "objects/factory.h"
#include "objects/paths.h"
#include "objects/strings.h"
#include "windows/dlg.h"
#include "windows/proppage.h"

namespace {
// The module table is made on first use, not while the module loads: it begins COM on
// the thread that makes it.
DependentModules &Modules() {
  static DependentModules modules;
  // The comma expression calls SetHost once, as part of initialising this static, before any
  // caller gets the table.
  static bool hosted = (modules.SetHost(GetModuleInstance()), true);
  (void)hosted;
  return modules;
}

ULONG ReadNamedPath(IProfileW *profile, const WCHAR *name, WCHAR *buffer, ULONG capacity) {
  if (!profile || !buffer || !capacity) return 0;
  ULONG size = capacity;
  if (profile->GetPath(name, buffer, &size) != S_OK) return 0;
  // A size that reaches the capacity counts as no path, so callers see either a length below the
  // capacity or 0.
  return size < capacity ? size : 0;
}

// Keeps a module name from leading out of the folder it is looked up in. Two dots in a row are
// refused anywhere, so "a..b" fails while "a.b" passes. Reading p[1] is in range because p[0] is
// not the closing zero.
bool IsPlainModuleName(const WCHAR *name) {
  for (const WCHAR *p = name; *p; ++p) {
    if (IsPathSeparator(*p)) return false;
    if (p[0] == '.' && p[1] == '.') return false;
  }
  return true;
}

HRESULT AskModule(PFN_DLLGETCLASSOBJECT getClassObject, REFIID riid, void **ppv) {
  if (!getClassObject) return E_NOINTERFACE;
  // The module is asked with the null class id, first for the wanted interface itself. Only S_OK
  // counts as an answer, and *ppv is set back to null after each failed try.
  HRESULT hr = getClassObject(GUID_NULL, riid, ppv);
  if (hr == S_OK) return S_OK;
  *ppv = nullptr;
  IPlugIn *plugIn = nullptr;
  if (getClassObject(GUID_NULL, IID_IPlugIn, reinterpret_cast<void **>(&plugIn)) == S_OK && plugIn) {
    hr = plugIn->QueryInterface(riid, ppv);
    // The object got through QueryInterface holds its own reference, so the plug-in pointer can be
    // let go whether or not the query worked.
    plugIn->Release();
    if (hr == S_OK) return S_OK;
    *ppv = nullptr;
  }
  return E_NOINTERFACE;
}
}  // namespace

ULONG GetBinariesFolder(IProfileW *profile, WCHAR *buffer, ULONG capacity) {
  if (!buffer || !capacity) return 0;
  if (profile) {
    ULONG n = ReadNamedPath(profile, u"Binaries64", buffer, capacity);
    if (n) return n;
  }
  DWORD n = GetModuleFileNameW(GetModuleInstance(), buffer, capacity);
  // GetModuleFileNameW returns the capacity when it had to cut the path, so that case is treated
  // as a failure as well.
  if (n == 0 || n >= capacity) {
    buffer[0] = 0;
    return 0;
  }
  // cut ends up just behind the last separator: for "C:\ed\x.dll" it is 6, which leaves "C:\ed\".
  // Without a separator it stays 0 and the text is empty.
  ULONG cut = 0;
  for (ULONG i = 0; i < n; ++i)
    if (IsPathSeparator(buffer[i])) cut = i + 1;
  buffer[cut] = 0;
  return cut;
}

ULONG ReadAutoStartValue(IProfileW *profile, WCHAR *buffer, ULONG capacity) {
  return ReadNamedPath(profile, u"AutoStart", buffer, capacity);
}

ULONG ReadAutoStartFolder(IEditorSettings *settings, WCHAR *buffer, ULONG capacity) {
  if (!settings || !buffer || !capacity) return 0;
  ULONG size = capacity;
  if (settings->GetPathByNumber(kEditorPathAutoStart, buffer, &size) != S_OK) return 0;
  return size < capacity ? size : 0;
}

void ReadHostUserMode(DWORD *mode, IUnknown *host) {
  if (!mode) return;
  IHostDepends *depends = nullptr;
  if (!host || host->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&depends)) != S_OK || !depends) {
    *mode = 0;
    return;
  }
  IProfileW *profile = nullptr;
  // The profile comes first and the settings service second, so a value from the service wins. If
  // neither answers, *mode keeps what the caller passed in.
  if (depends->QueryHostInterface(IID_IProfileW, reinterpret_cast<void **>(&profile)) == S_OK && profile) {
    RefreshUserMode(mode, profile);
    profile->Release();
  }
  IEditorSettings *settings = nullptr;
  if (depends->QueryHostInterface(IID_IEditorSettings, reinterpret_cast<void **>(&settings)) == S_OK && settings) {
    LONG value = 0;
    if (settings->GetValueByNumber(kEditorValueUserMode, &value) == S_OK) *mode = static_cast<DWORD>(value);
    settings->Release();
  }
  depends->Release();
}

HRESULT CreateObjectFromModule(IUnknown *host, const WCHAR *moduleName, REFIID riid, void **ppv) {
  if (!moduleName || !*moduleName || !ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsPlainModuleName(moduleName)) return E_INVALIDARG;
  // The module table is tried before the host is needed, so an object found this way works with a
  // null host.
  if (AskModule(Modules().LoadDependentModule(moduleName), riid, ppv) == S_OK) return S_OK;
  *ppv = nullptr;

  IHostDepends *depends = nullptr;
  if (!host || host->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&depends)) != S_OK || !depends)
    return E_NOINTERFACE;
  IProfileW *profile = nullptr;
  HRESULT hr = depends->QueryHostInterface(IID_IProfileW, reinterpret_cast<void **>(&profile));
  depends->Release();
  if (hr != S_OK || !profile) return E_NOINTERFACE;
  WCHAR path[1284];
  ULONG n = GetBinariesFolder(profile, path, 1284);
  profile->Release();
  if (n == 0) return E_NOINTERFACE;
  // The profile's folder may come without a closing separator, while this module's own folder has
  // one; only the first case needs the slash.
  if (!IsPathSeparator(path[n - 1])) n = static_cast<ULONG>(WcsPutText(path, 1284, static_cast<int>(n), u"/", 1));
  // The 1 is for the closing zero: 1279 characters and a name of 4 just fit, 1280 and 4 do not.
  if (n + StrLenW(moduleName) + 1 > 1284) return E_NOINTERFACE;  // a cut path names another file
  WcsPutText(path, 1284, static_cast<int>(n), moduleName, -1);
  HMODULE module = Modules().LoadModuleInFolder(path);
  if (!module) return E_NOINTERFACE;
  // A module without this export gives a null pointer, which AskModule answers with E_NOINTERFACE.
  auto getClassObject = reinterpret_cast<PFN_DLLGETCLASSOBJECT>(
      reinterpret_cast<void (*)()>(GetProcAddress(module, "DllGetClassObject")));
  // The module stays loaded: what it made lives in it.
  return AskModule(getClassObject, riid, ppv);
}

int RegisterInprocServer(REFCLSID clsid, const WCHAR *name, const WCHAR *serverPath, const WCHAR *threadingModel) {
  return RegisterComClass(clsid, name, serverPath, threadingModel);
}

int UnregisterInprocServer(REFCLSID clsid) {
  std::u16string key = ClassKeyPath(clsid);
  // The call gets a writable buffer 1024 characters longer than the key path, and the size passed
  // is the grown one. The added characters are zeros, so the path still ends where it did.
  key.resize(key.size() + 1024);
  return RegDeleteKeyRecursive(HKEY_CLASSES_ROOT, key.data(), static_cast<int>(key.size()));
}

void ApplyEditorWindowSettings() {
  bWnd::SetWindowClassName(kEditorWindowClassName);
  bDlg::SetModelessCloseDestroys(true);
}

// GetSysColor leaves the top byte unused; the mask clears it before the opaque alpha is set, so
// 0x00D77800 becomes 0xFFD77800.
COLORREF DefaultSelectionBackColor() { return (GetSysColor(COLOR_HIGHLIGHT) & 0x00FFFFFFu) | 0xFF000000u; }
