// The module QVMultitermSource: its factory hands out the plug-in object.
#include "lang/multilang.h"
#include "objects/module.h"
#include "plugin.h"
#include "resources.h"

namespace {
// Hands out a new plug-in object for the plug-in and dispatch interfaces, leaves requests for
// other interfaces to the base factory, and ties the module's texts and instance handle to this
// module when the process attaches.
class CMultitermSourceFactory : public bClassFactory {
 public:
  using bClassFactory::bClassFactory;
  HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualGuid(riid, IID_IPlugIn) && !IsEqualGuid(riid, IID_IDispatchEx) && !IsEqualGuid(riid, IID_IDispatch))
      return bClassFactory::CreateInstance(outer, riid, ppv);
    if (outer) return CLASS_E_NOAGGREGATION;
    auto *made = new (std::nothrow) iQVMultitermSourcePlugin;
    if (!made) return E_OUTOFMEMORY;
    HRESULT hr = made->QueryInterface(riid, ppv);
    // The query took a reference for the caller, so the creation reference goes; after a failed
    // query this destroys the object.
    made->Release();
    return hr;
  }
  BOOL ProcessAttach(HINSTANCE instance) override {
    BOOL ok = bClassFactory::ProcessAttach(instance);
    MultitermTexts().Bind(instance);
    SetModuleInstance(instance);
    return ok;
  }
};
}  // namespace

QV_MODULE(CMultitermSourceFactory, CLSID_QVMultitermSource)
