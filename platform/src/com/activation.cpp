// Activation: CoGetClassObject/CoCreateInstance through InprocServer32 (a class missing there has
// the installed modules registered first), and the server modules kept loaded.
#include <mutex>
#include <new>
#include <vector>
#include <win32/error.h>
#include <win32/registry.h>

#include "com/internal.h"
#include "com/localserver.h"
#include "module/loader.h"
#include "module/table.h"

namespace qv::com {
namespace {

// Each server module is held by one load count until it may go.
struct Servers {
  std::mutex lock;
  std::vector<HMODULE> modules;
};

Servers &TheServers() {
  static auto *servers = new Servers;  // lives until exit: CoUninitialize may run during static destruction
  return *servers;
}

// Keeps one load of `module` for the server list; drops the caller's load if the list has one.
void KeepServer(HMODULE module) {
  auto &servers = TheServers();
  {
    std::lock_guard guard(servers.lock);
    bool known = false;
    for (HMODULE kept : servers.modules) known = known || kept == module;
    if (!known) {
      servers.modules.push_back(module);
      return;
    }
  }
  FreeLibrary(module);  // outside the list lock: DllMain may call back into COM
}

template <class F>
F ExportOf(HMODULE module, const char *name) {
  return reinterpret_cast<F>(GetProcAddress(module, name));
}

HRESULT GetClassObject(REFCLSID clsid, DWORD context, REFIID riid, LPVOID *ppv, const void *caller) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  if (!ThreadInitialized()) return CO_E_NOTINITIALIZED;
  if (!(context & (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER))) return REGDB_E_CLASSNOTREG;
  bool localTried = false;
  if (!(context & CLSCTX_INPROC_SERVER)) {
    // A local server: this process's own registration, else another process's; without one,
    // the class's in-process server serves local-server requests too (the office stand-in's
    // callers ask for local servers).
    if (HRESULT hr; GetOwnRegisteredClassObject(clsid, riid, ppv, &hr)) return hr;
    HRESULT hr = GetLocalServerClassObject(clsid, riid, ppv);
    if (hr != REGDB_E_CLASSNOTREG) return hr;
    localTried = true;
  }
  if (HRESULT hr; PlatformClassObject(clsid, riid, ppv, &hr)) return hr;
  if (BuiltinClassAbsent(clsid)) return REGDB_E_CLASSNOTREG;
  std::u16string path;
  std::u16string key = u"CLSID\\" + GuidText(clsid) + u"\\InprocServer32";
  if (!ReadClassesString(key, &path) && !(RegisterBuiltinClass(clsid) && ReadClassesString(key, &path)) &&
      !(RegisterInstalledModules() && ReadClassesString(key, &path))) {
    if (!(context & CLSCTX_LOCAL_SERVER) || localTried) return REGDB_E_CLASSNOTREG;
    if (HRESULT hr; GetOwnRegisteredClassObject(clsid, riid, ppv, &hr)) return hr;
    return GetLocalServerClassObject(clsid, riid, ppv);
  }
  HMODULE module = module::Load(path.c_str(), 0, caller);
  if (!module && GetLastError() == ERROR_MOD_NOT_FOUND) {
    // The registered file is gone (the build it named was moved or removed): the installed
    // module of that name serves the class, and the registration names it from now on.
    const std::u16string installed = InstalledModuleInPlaceOf(path);
    if (!installed.empty() && (module = module::Load(installed.c_str(), 0, caller)) != nullptr) {
      HKEY server = nullptr;
      if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &server, nullptr) ==
          ERROR_SUCCESS) {
        RegSetValueExW(server, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(installed.c_str()),
                       DWORD((installed.size() + 1) * sizeof(char16_t)));
        RegCloseKey(server);
      }
    } else {
      SetLastError(ERROR_MOD_NOT_FOUND);
    }
  }
  if (!module) return GetLastError() == ERROR_MOD_NOT_FOUND ? CO_E_DLLNOTFOUND : CO_E_ERRORINDLL;
  auto getClassObject = ExportOf<PFN_DLLGETCLASSOBJECT>(module, "DllGetClassObject");
  if (!getClassObject) {
    FreeLibrary(module);
    return CO_E_ERRORINDLL;
  }
  HRESULT hr;
  try {
    hr = getClassObject(clsid, riid, ppv);
  } catch (...) {
    hr = E_UNEXPECTED;
  }
  KeepServer(module);
  return hr;
}

}  // namespace

void FreeAllServers() {
  std::vector<HMODULE> modules;
  {
    std::lock_guard guard(TheServers().lock);
    modules.swap(TheServers().modules);
  }
  for (HMODULE module : modules) FreeLibrary(module);
}

}  // namespace qv::com

using namespace qv::com;

HRESULT CoGetClassObject(REFCLSID clsid, DWORD clsContext, LPVOID, REFIID riid, LPVOID *ppv) {
  try {
    return GetClassObject(clsid, clsContext, riid, ppv, __builtin_return_address(0));
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  }
}

HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD clsContext, REFIID riid, LPVOID *ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  IClassFactory *factory = nullptr;
  HRESULT hr;
  try {
    hr = GetClassObject(clsid, clsContext, IID_IClassFactory, reinterpret_cast<void **>(&factory),
                        __builtin_return_address(0));
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  }
  if (FAILED(hr)) return hr;
  if (!factory) return E_NOINTERFACE;
  hr = factory->CreateInstance(outer, riid, ppv);
  factory->Release();
  return hr;
}

void CoFreeUnusedLibraries(void) {
  // The loader lock keeps every listed module loaded while its DllCanUnloadNow runs.
  std::lock_guard loader(qv::module::LoaderLock());
  std::vector<HMODULE> modules;
  {
    std::lock_guard guard(TheServers().lock);
    modules = TheServers().modules;
  }
  for (HMODULE module : modules) {
    auto canUnloadNow = ExportOf<PFN_DLLCANUNLOADNOW>(module, "DllCanUnloadNow");
    if (!canUnloadNow || canUnloadNow() != S_OK) continue;  // without the export a server stays
    bool listed = false;
    {
      std::lock_guard guard(TheServers().lock);
      auto &kept = TheServers().modules;
      for (auto it = kept.begin(); it != kept.end(); ++it) {
        if (*it != module) continue;
        kept.erase(it);
        listed = true;
        break;
      }
    }
    if (listed) FreeLibrary(module);
  }
}

HRESULT OleRun(LPUNKNOWN unknown) { return unknown ? S_OK : E_INVALIDARG; }
