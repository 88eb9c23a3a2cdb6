// The module QVXlsSource: its factory hands out the plug-in object (IPlugIn, IExchangeData).
#include "../QVCsvSource/filters.h"
#include "lang/multilang.h"
#include "objects/module.h"
#include "plugin.h"
#include "texts.h"

namespace {
class CXlsSourceFactory : public bClassFactory {
 public:
  using bClassFactory::bClassFactory;
  HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Only these four interfaces lead to a plug-in object; other ids go to the base class, which
    // also gets their outer object. Aggregation is refused just for the plug-in.
    if (!IsEqualGuid(riid, IID_IPlugIn) && !IsEqualGuid(riid, IID_IExchangeData) &&
        !IsEqualGuid(riid, IID_IDispatchEx) && !IsEqualGuid(riid, IID_IDispatch))
      return bClassFactory::CreateInstance(outer, riid, ppv);
    if (outer) return CLASS_E_NOAGGREGATION;
    return CreateObject<iExchangeXLSPlugIn>(riid, ppv);
  }
  BOOL ProcessAttach(HINSTANCE instance) override {
    BOOL ok = bClassFactory::ProcessAttach(instance);
    // Ties the texts to this module's instance, from which its strings and dialogs are loaded.
    XlsTexts().Bind(instance);
    return ok;
  }
  void ProcessDetach() override {
    // Done before the base class detaches.
    CloseCsvModules();
    bClassFactory::ProcessDetach();
  }
};
}  // namespace

QV_MODULE(CXlsSourceFactory, CLSID_QVXlsSource)
