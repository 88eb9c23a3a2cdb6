// The module QVSpeller: its factory hands out the spell check for IPlugIn, IDispatchEx
// and IDispatch.
#include "lang/multilang.h"
#include "objects/module.h"
#include "plugin.h"
#include "texts.h"

namespace {
// Answers creation requests for the spell check and, when the module is attached, binds its
// instance to the shared texts from which the settings page loads its dialog templates.
class CSpellerFactory : public bClassFactory {
 public:
  using bClassFactory::bClassFactory;
  HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    // Any other interface, IUnknown included, is left to the base factory.
    if (!IsEqualGuid(riid, IID_IPlugIn) && !IsEqualGuid(riid, IID_IDispatchEx) && !IsEqualGuid(riid, IID_IDispatch))
      return bClassFactory::CreateInstance(outer, riid, ppv);
    return CreateObject<iQVPlugIn>(riid, ppv);
  }
  BOOL ProcessAttach(HINSTANCE instance) override {
    BOOL ok = bClassFactory::ProcessAttach(instance);
    // Runs whatever the base class returned.
    SpellTexts().Bind(instance);
    return ok;
  }
};
}  // namespace

QV_MODULE(CSpellerFactory, CLSID_QVSpeller)
