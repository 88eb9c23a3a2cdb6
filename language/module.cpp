// The module QVLanguage: its only export hands out a new automation object for IDispatch
// and IDispatchEx and a new language database for IResolveLanguage.
#include <interfaces/language.h>
#include "broker.h"
#include "classbuild.h"
#include "langdb.h"
#include "qvlang.h"
#include "objects/module.h"
#include "windows/wnd.h"

namespace {
class CClassFactory : public bClassFactory {
 public:
  using bClassFactory::bClassFactory;
  // The interface identifier alone decides; every call makes a new database.
  HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IDispatch) || IsEqualGuid(riid, IID_IDispatchEx))
      return CreateObject<iQVlang>(riid, ppv);
    if (!IsEqualGuid(riid, IID_IResolveLanguage)) return E_NOINTERFACE;
    return CreateObject<iLangDB>(riid, ppv, static_cast<IUnknown *>(nullptr));
  }
  BOOL ProcessAttach(HINSTANCE instance) override {
    // This module's build of the page family: page texts as their templates give them,
    // WM_UNICHAR handed to a page in the modal frame, a page area that shows its page. Its
    // windows keep the class name "bWnd", registered for this module's instance.
    ApplyLanguageModuleBuild();
    bWnd::RegisterWindowClass(instance);
    return bClassFactory::ProcessAttach(instance);
  }
  void ProcessDetach() override {
    bWnd::UnregisterWindowClass();
    ReleaseBrokerObjects();
    bClassFactory::ProcessDetach();
  }
};
constexpr GUID kLanguageModuleClsid = IID_IResolveLanguage;
}  // namespace

QV_MODULE_FACTORY(CClassFactory, kLanguageModuleClsid)

QV_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID *ppv) {
  if (!IsEqualGuid(clsid, GUID_NULL)) {
    if (ppv) *ppv = nullptr;
    return E_NOINTERFACE;
  }
  return qv_staticFactory.CreateInstance(nullptr, riid, ppv);
}
QV_EXPORT_DLLMAIN()
