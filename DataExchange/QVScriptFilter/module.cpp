// The module QVScriptFilter: its class factory hands out factory objects (as scriptable
// object, plug-in or IQVScriptFilterFactory) and sandboxed JScript engines.
#include <win32/activscp.h>
#include "filter.h"
#include "lang/multilang.h"
#include "objects/module.h"
#include "script.h"
#include "texts.h"

namespace {
// CreateInstance sorts requests by interface id: a script engine, a fresh iQVDataFilter for the
// four interfaces it tests, and the base class for the rest. The base class attaches first and
// detaches last, so the module script is only up while the base class is.
class CScriptFilterFactory : public bClassFactory {
 public:
  using bClassFactory::bClassFactory;
  HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // This comes before the aggregation check, so an outer object is simply ignored when an engine
    // is asked for.
    if (IsEqualGuid(riid, IID_IActiveScript)) return NewModuleEngine(reinterpret_cast<IActiveScript **>(ppv));
    if (!IsEqualGuid(riid, IID_IDispatch) && !IsEqualGuid(riid, IID_IDispatchEx) && !IsEqualGuid(riid, IID_IPlugIn) &&
        !IsEqualGuid(riid, IID_IQVScriptFilterFactory))
      return bClassFactory::CreateInstance(outer, riid, ppv);
    if (outer) return CLASS_E_NOAGGREGATION;
    return CreateObject<iQVDataFilter>(riid, ppv);
  }
  BOOL ProcessAttach(HINSTANCE instance) override {
    BOOL ok = bClassFactory::ProcessAttach(instance);
    // The texts are bound to the instance before the module script is attached.
    ScriptFilterTexts().Bind(instance);
    AttachModuleScript();
    return ok;
  }
  void ProcessDetach() override {
    DetachModuleScript();
    bClassFactory::ProcessDetach();
  }
};
}  // namespace

QV_MODULE(CScriptFilterFactory, CLSID_QVScriptFilterModule)
