// The module QVXliffFilter: its factory hands out the XLIFF filter; its registration
// writes the class with its ProgID.
#include "lang/multilang.h"
#include "objects/comreg.h"
#include "objects/guid.h"
#include "objects/strings.h"
#include "objects/module.h"
#include "xlifffilter.h"

namespace {
class CXliffFactory : public bClassFactory {
 public:
  using bClassFactory::bClassFactory;
  HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return CreateObject<iQVXliffFilter>(riid, ppv);
  }
  BOOL ProcessAttach(HINSTANCE instance) override {
    BOOL ok = bClassFactory::ProcessAttach(instance);
    XliffTexts().Bind(instance);
    return ok;
  }
};

std::u16string ModulePath(HMODULE module) {
  WCHAR path[516];
  DWORD n = GetModuleFileNameW(module, path, 516);
  return n > 0 && n < 516 ? std::u16string(path, n) : std::u16string();
}

// The class as an in-process server with its ProgID, and the ProgID's key.
class CXliffClassReg : public bClassFactoryReg {
 public:
  explicit CXliffClassReg(REFGUID clsid) : bClassFactoryReg(clsid) {}
  int Register(HINSTANCE instance) override {
    std::u16string path = ModulePath(instance);
    if (!RegisterComClass(CLSID_QVXliffFilter, kXliffProgId, path.c_str(), u"Apartment")) return 0;
    WCHAR clsid[39];
    GuidToString(CLSID_QVXliffFilter, clsid, 39);
    CRegKey progId, key;
    return progId.OpenOrCreate(HKEY_CLASSES_ROOT, kXliffProgId) && key.OpenOrCreate(progId.Get(), u"CLSID") &&
                   key.SetText(nullptr, clsid)
               ? 1
               : 0;
  }
  int Unregister(HINSTANCE instance) override {
    bClassFactoryReg::Unregister(instance);
    WCHAR key[1024 + 8];
    WcsCopyLimit(key, ClassKeyPath(CLSID_QVXliffFilter).c_str(), 1024);
    RegDeleteKeyRecursive(HKEY_CLASSES_ROOT, key, 1024 + 8);
    WcsCopyLimit(key, kXliffProgId, 1024);
    RegDeleteKeyRecursive(HKEY_CLASSES_ROOT, key, 1024 + 8);
    return 1;
  }
};

CXliffFactory qv_staticFactory{true};
CXliffClassReg qv_staticClassReg{CLSID_QVXliffFilter};
}  // namespace

QV_MODULE_EXPORTS()
