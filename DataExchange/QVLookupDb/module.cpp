// The module QVLookupDb: its factory hands out the plug-in object, keeps the module-wide log
// mutex for the module's lifetime and forwards requests for the table editor to QVWidgets.
#include <interfaces/tabledata.h>

#include "lang/multilang.h"
#include "logmutex.h"
#include "objects/depmod.h"
#include "objects/module.h"
#include "plugin.h"
#include "texts.h"

namespace {
DependentModules &Modules() {
  static DependentModules modules;
  return modules;
}

class CLookupFactory : public bClassFactory {
 public:
  using bClassFactory::bClassFactory;
  ~CLookupFactory() override { lookup::CloseLogMutex(); }

  HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_ITableEdit)) {
      PFN_DLLGETCLASSOBJECT get = Modules().LoadDependentModule(u"QVWidgets.dll");
      return get ? get(GUID_NULL, riid, ppv) : E_NOINTERFACE;
    }
    if (!IsEqualGuid(riid, IID_IPlugIn) && !IsEqualGuid(riid, IID_IDispatchEx) && !IsEqualGuid(riid, IID_IDispatch) &&
        !IsEqualGuid(riid, IID_IExchangeData))
      return bClassFactory::CreateInstance(outer, riid, ppv);
    if (outer) return CLASS_E_NOAGGREGATION;
    auto *made = new (std::nothrow) iQVLookupPlugin;
    if (!made) return E_OUTOFMEMORY;
    HRESULT hr = made->QueryInterface(riid, ppv);
    made->Release();
    return hr;
  }
  BOOL ProcessAttach(HINSTANCE instance) override {
    BOOL ok = bClassFactory::ProcessAttach(instance);
    lookup::OpenLogMutex();  // the module starts: from now on its log writers take turns
    LookupTexts().Bind(instance);
    Modules().SetHost(instance);
    return ok;
  }
};
}  // namespace

QV_MODULE(CLookupFactory, CLSID_QVLookupDb)
