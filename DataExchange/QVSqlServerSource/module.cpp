// The module QVSqlServerSource: its factory hands out the plug-in object (IPlugIn, IExchangeData
// and the scripting interfaces).
#include "lang/multilang.h"
#include "objects/module.h"
#include "passwords.h"
#include "plugin.h"
#include "texts.h"

namespace {
// Builds the plug-in object on request and ties two module-wide stores, the texts and the kept
// passwords, to the module's load and unload.
class CSqlServerSourceFactory : public bClassFactory {
 public:
  using bClassFactory::bClassFactory;
  HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    // Tested before anything is built. The object answers further interfaces, such as IPersist,
    // but those have to be asked of the object itself.
    if (!IsEqualGuid(riid, IID_IPlugIn) && !IsEqualGuid(riid, IID_IDispatchEx) && !IsEqualGuid(riid, IID_IDispatch) &&
        !IsEqualGuid(riid, IID_IUnknown) && !IsEqualGuid(riid, IID_IExchangeData))
      return E_NOINTERFACE;
    auto *made = new (std::nothrow) iQVSqlServerSourcePlugin;
    if (!made) return E_OUTOFMEMORY;
    HRESULT hr = made->QueryInterface(riid, ppv);
    // Drops the maker's reference: the caller's stays, or the object goes when the query failed.
    made->Release();
    return hr;
  }
  BOOL ProcessAttach(HINSTANCE instance) override {
    BOOL ok = bClassFactory::ProcessAttach(instance);
    SqlServerTexts().Bind(instance);
    return ok;
  }
  void ProcessDetach() override {
    qvsqlserver::KeptPasswords().Forget();
    bClassFactory::ProcessDetach();
  }
};
}  // namespace

QV_MODULE(CSqlServerSourceFactory, CLSID_QVSqlServerSource)
