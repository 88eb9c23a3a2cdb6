// The module QVPlainTextFilter: its factory hands out a new plain-text filter for IPlugIn,
// IDispatch and IDispatchEx; its registration writes the class with its ProgID.
#include "classreg.h"
#include "lang/multilang.h"
#include "objects/module.h"
#include "textplugin.h"

namespace {
class CTextFilterFactory final : public bClassFactory {
 public:
  using bClassFactory::bClassFactory;
  HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    if (!IsEqualGuid(riid, IID_IPlugIn) && !IsEqualGuid(riid, IID_IDispatch) && !IsEqualGuid(riid, IID_IDispatchEx))
      return bClassFactory::CreateInstance(outer, riid, ppv);
    auto *filter = new (std::nothrow) plaintext::iQVPlugIn;
    if (!filter) return E_OUTOFMEMORY;
    HRESULT hr = filter->QueryInterface(riid, ppv);
    filter->Release();
    return hr;
  }
  BOOL ProcessAttach(HINSTANCE instance) override {
    BOOL ok = bClassFactory::ProcessAttach(instance);
    plaintext::PlainTextTexts().Bind(instance);
    return ok;
  }
};
CTextFilterFactory qv_staticFactory{true};
CFilterClassReg qv_staticClassReg{plaintext::CLSID_QVPlainTextFilter, plaintext::kPlainTextProgId};
}  // namespace

QV_MODULE_EXPORTS()
