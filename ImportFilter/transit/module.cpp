// The module QVPairFilter: its factory hands out a new Transit filter for IPlugIn,
// IDispatch and IDispatchEx; its registration writes the class with its ProgID.
#include "classreg.h"
#include "lang/multilang.h"
#include "objects/module.h"
#include "transitplugin.h"

namespace {
class CPairFilterFactory final : public bClassFactory {
 public:
  using bClassFactory::bClassFactory;
  HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    if (!IsEqualGuid(riid, IID_IPlugIn) && !IsEqualGuid(riid, IID_IDispatch) && !IsEqualGuid(riid, IID_IDispatchEx))
      return bClassFactory::CreateInstance(outer, riid, ppv);
    auto *filter = new (std::nothrow) transit::iQVPlugIn;
    if (!filter) return E_OUTOFMEMORY;
    HRESULT hr = filter->QueryInterface(riid, ppv);
    filter->Release();
    return hr;
  }
  BOOL ProcessAttach(HINSTANCE instance) override {
    BOOL ok = bClassFactory::ProcessAttach(instance);
    transit::PairTexts().Bind(instance);
    return ok;
  }
};
CPairFilterFactory qv_staticFactory{true};
CFilterClassReg qv_staticClassReg{transit::CLSID_QVPairFilter, transit::kPairProgId};
}  // namespace

QV_MODULE_EXPORTS()
