// Module exports of jscript.dll: the class object of the JScript engine and its registration.
#include <new>
#include <win32/module.h>
#include <win32/registry.h>
#include <win32/wstring.h>

#include "engine.h"
#include "qvcom/selfreg.h"

namespace qv::jscript {
namespace {

// Answers the COM entry points through which a host loads and registers the engine. A class object
// request is checked against the CLSID and served by one static factory, which makes a new engine
// for each successful CreateInstance call. Factory references, server locks and live script
// objects share the counter gModuleLocks, and unloading is allowed only at zero. Registration
// writes the keys that unregistration deletes as whole trees.
constexpr const char16_t *kClsidText = u"{F414C260-6AC0-11CF-B6D1-00AA00BBBB58}";
constexpr const char16_t *kDescription = u"JScript Language";

class Factory final : public qv::com::Interfaces<qv::com::Answers<IClassFactory, IID_IClassFactory>> {
 public:
  // The factory is static: its references only keep the module loaded.
  ULONG AddRef() override { return ULONG(++gModuleLocks + 1); }
  // Dropping the last reference takes the counter from 1 to 0 and answers 1, because the static
  // object stays in place and nothing is deleted.
  ULONG Release() override { return ULONG(--gModuleLocks + 1); }
  HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return Guard(nullptr, [&] {
      auto *engine = new Engine;
      HRESULT hr = static_cast<IActiveScript *>(engine)->QueryInterface(riid, ppv);
      // A successful query has added the caller's own reference, so the one held here is given up
      // on success and failure alike.
      static_cast<IActiveScript *>(engine)->Release();
      return hr;
    });
  }
  HRESULT LockServer(BOOL lock) override {
    if (lock) ++gModuleLocks;
    else --gModuleLocks;
    return S_OK;
  }
};

Factory gFactory;

}  // namespace
}  // namespace qv::jscript

using namespace qv::jscript;

QV_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID *ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (clsid != CLSID_JScript && clsid != GUID_NULL) return CLASS_E_CLASSNOTAVAILABLE;
  return gFactory.QueryInterface(riid, ppv);
}

QV_EXPORT HRESULT DllCanUnloadNow(void) { return gModuleLocks.load() == 0 ? S_OK : S_FALSE; }

// HKCR\JScript\CLSID and HKCR\CLSID\{...}\InprocServer32 (this file's full path) and ProgID.
QV_EXPORT HRESULT DllRegisterServer(void) {
  return Guard(nullptr, []() -> HRESULT {
    // The address of an object inside this module identifies the file to register, whatever
    // process loaded it.
    std::u16string path = qv::com::ModulePathOf(&gFactory);
    if (path.empty()) return E_UNEXPECTED;
    std::u16string clsidKey = std::u16string(u"CLSID\\") + kClsidText;
    const struct {
      std::u16string key;
      const char16_t *name;
      std::u16string value;
    } kValues[] = {
        {u"JScript", nullptr, kDescription},
        {u"JScript\\CLSID", nullptr, kClsidText},
        {clsidKey, nullptr, kDescription},
        {clsidKey + u"\\InprocServer32", nullptr, path},
        {clsidKey + u"\\InprocServer32", u"ThreadingModel", u"Both"},
        {clsidKey + u"\\ProgID", nullptr, u"JScript"},
    };
    // Stops at the first value that cannot be written; those already written stay in the registry.
    for (const auto &v : kValues)
      if (qv::com::SetClassesValue(v.key, v.name, v.value) != ERROR_SUCCESS) return SELFREG_E_CLASS;
    return S_OK;
  });
}

QV_EXPORT HRESULT DllUnregisterServer(void) {
  RegDeleteTreeW(HKEY_CLASSES_ROOT, u"JScript");
  // Must name the same CLSID as kClsidText, or the keys written at registration would stay behind.
  RegDeleteTreeW(HKEY_CLASSES_ROOT, u"CLSID\\{F414C260-6AC0-11CF-B6D1-00AA00BBBB58}");
  return S_OK;
}
