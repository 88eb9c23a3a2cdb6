// The module QVTermCheck: its factory hands out the terminology check, with its nested
// target-to-source check, for IPlugIn.
#include <new>
#include "objects/module.h"
#include "plugin.h"
#include "texts.h"

namespace {
class CTermCheckFactory : public bClassFactory {
 public:
  using bClassFactory::bClassFactory;
  HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    if (!IsEqualGuid(riid, IID_IPlugIn)) return E_NOINTERFACE;
    auto *check = new (std::nothrow) iQVP_Term3(true);
    if (!check) return E_OUTOFMEMORY;
    HRESULT hr = check->QueryInterface(riid, ppv);
    check->Release();
    return hr;
  }
  BOOL ProcessAttach(HINSTANCE instance) override {
    BOOL ok = bClassFactory::ProcessAttach(instance);
    TermTexts().Bind(instance);
    return ok;
  }
};
}  // namespace

QV_MODULE(CTermCheckFactory, CLSID_QVTermCheck)
