// The module QVOfficeSpeller: DllGetClassObject with the null class identifier hands out
// the office speller for IPlugIn and IDispatch; no registration, no class factory.
#include "lang/multilang.h"
#include "objects/module.h"
#include "plugin.h"
#include "texts.h"

namespace {
class COfficeSpellerFactory : public bClassFactory {
 public:
  using bClassFactory::bClassFactory;
  HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    if (!IsEqualGuid(riid, IID_IPlugIn) && !IsEqualGuid(riid, IID_IDispatch)) return E_NOINTERFACE;
    return CreateObject<iQVOfficeSpeller>(riid, ppv);
  }
  BOOL ProcessAttach(HINSTANCE instance) override {
    BOOL ok = bClassFactory::ProcessAttach(instance);
    OfficeSpellTexts().Bind(instance);
    return ok;
  }
};
}  // namespace

QV_MODULE_FACTORY(COfficeSpellerFactory, CLSID_QVOfficeSpeller)
QV_EXPORT_DLLGETCLASSOBJECT()
QV_EXPORT_DLLCANUNLOADNOW()
QV_EXPORT_DLLMAIN()
