// The module QVCustomErrorCheck: its factory hands out the user-error plug-in for IPlugIn.
#include "lang/multilang.h"
#include "objects/module.h"
#include "plugin.h"
#include "texts.h"

namespace {
class CUserErrorFactory : public bClassFactory {
 public:
  using bClassFactory::bClassFactory;
  HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Aggregation is refused before any object is made, and the result pointer is already null by
    // then.
    if (outer) return CLASS_E_NOAGGREGATION;
    if (!IsEqualGuid(riid, IID_IPlugIn)) return bClassFactory::CreateInstance(outer, riid, ppv);
    return CreateObject<iQVPlugIn>(riid, ppv);
  }
  BOOL ProcessAttach(HINSTANCE instance) override {
    BOOL ok = bClassFactory::ProcessAttach(instance);
    // Binds the texts to this module's instance; the settings page later takes its titles and
    // dialog template from the same object.
    UserErrorTexts().Bind(instance);
    return ok;
  }
};
}  // namespace

QV_MODULE(CUserErrorFactory, CLSID_QVCustomErrorCheck)
