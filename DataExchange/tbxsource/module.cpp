// The module QVTbxSource: its factory hands out the plug-in object (IPlugIn, IDispatch).
#include <interfaces/plugin.h>
#include "lang/multilang.h"
#include "modobj.h"
#include "objects/module.h"
#include "plugin.h"
#include "texts.h"

namespace {
// Creates the plug-in object for the three interfaces it is asked for by, leaves other requests to
// the base factory, and ties the module's texts and dependent modules to load and unload.
class CTbxSourceFactory : public bClassFactory {
 public:
  using bClassFactory::bClassFactory;
  HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualGuid(riid, IID_IPlugIn) && !IsEqualGuid(riid, IID_IDispatch) && !IsEqualGuid(riid, IID_IDispatchEx))
      return bClassFactory::CreateInstance(outer, riid, ppv);
    if (outer) return CLASS_E_NOAGGREGATION;
    auto *made = new (std::nothrow) iExchangeTBXPlugIn;
    if (!made) return E_OUTOFMEMORY;
    HRESULT hr = made->QueryInterface(riid, ppv);
    // Drops the creation reference: the caller's own keeps the object alive, and a refused
    // interface deletes it here.
    made->Release();
    return hr;
  }
  BOOL ProcessAttach(HINSTANCE instance) override {
    BOOL ok = bClassFactory::ProcessAttach(instance);
    TbxTexts().Bind(instance);
    return ok;
  }
  void ProcessDetach() override {
    // The dependent modules are let go before the base class detaches.
    CloseTbxModules();
    bClassFactory::ProcessDetach();
  }
};
}  // namespace

QV_MODULE(CTbxSourceFactory, CLSID_QVTbxSource)
