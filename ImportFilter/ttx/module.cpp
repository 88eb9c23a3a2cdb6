// The module QVTtxFilter: its factory hands out the TTX filter for IPlugIn and the
// filter's interfaces; its interface texts.
#include "lang/multilang.h"
#include "objects/module.h"
#include "ttxplugin.h"

namespace {
class CTtxFactory : public bClassFactory {
 public:
  using bClassFactory::bClassFactory;
  HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    iQVTTXPlugIn *filter = nullptr;
    try {
      filter = new iQVTTXPlugIn;
    } catch (...) {
      return E_OUTOFMEMORY;
    }
    HRESULT hr = filter->QueryInterface(riid, ppv);
    filter->Release();
    return hr;
  }
  BOOL ProcessAttach(HINSTANCE instance) override {
    BOOL ok = bClassFactory::ProcessAttach(instance);
    TtxTexts().Bind(instance);
    return ok;
  }
};
}  // namespace

QV_MODULE(CTtxFactory, CLSID_QVTtxFilter)
