// The module QVUserLexicon: its factory hands out the user book for IPlugIn and IDispatch;
// everything else goes to the class factory's base.
#include "lang/multilang.h"
#include "objects/module.h"
#include "plugin.h"

namespace {
class CUserLexiconFactory : public bClassFactory {
 public:
  using bClassFactory::bClassFactory;
  HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualGuid(riid, IID_IPlugIn) && !IsEqualGuid(riid, IID_IDispatch) && !IsEqualGuid(riid, IID_IDispatchEx))
      return bClassFactory::CreateInstance(outer, riid, ppv);
    if (outer) return CLASS_E_NOAGGREGATION;
    return CreateObject<iQVUserLexiconPlugIn>(riid, ppv);
  }
  BOOL ProcessAttach(HINSTANCE instance) override {
    BOOL ok = bClassFactory::ProcessAttach(instance);
    UserLexiconTexts().Bind(instance);
    return ok;
  }
};
}  // namespace

QV_MODULE(CUserLexiconFactory, CLSID_QVUserLexicon)
