// The module QVNxtFilter: its one export hands out a new Transit NXT filter for IPlugIn
// and IDispatch; the module is neither registered nor told about closing modules.
#include "lang/multilang.h"
#include "nxtplugin.h"
#include "objects/module.h"

namespace {
class CNxtFactory : public bClassFactory {
 public:
  using bClassFactory::bClassFactory;
  HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    if (!IsEqualGuid(riid, IID_IPlugIn) && !IsEqualGuid(riid, IID_IDispatch)) return E_NOINTERFACE;
    return CreateObject<iQVNxtFilter>(riid, ppv);
  }
  BOOL ProcessAttach(HINSTANCE instance) override {
    BOOL ok = bClassFactory::ProcessAttach(instance);
    NxtTexts().Bind(instance);
    return ok;
  }
};
// The module's own identity for its frame; nothing is registered under it.
constexpr GUID kNxtModuleClsid = {0x5B8E2C41, 0x7D3A, 0x4F0E, {0x9A, 0x61, 0x2C, 0x4D, 0x8E, 0x17, 0xB3, 0x90}};
}  // namespace

QV_MODULE_FACTORY(CNxtFactory, kNxtModuleClsid)

QV_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID *ppv) {
  if (!IsEqualGuid(clsid, GUID_NULL)) {
    if (ppv) *ppv = nullptr;
    return E_NOINTERFACE;
  }
  try {
    return qv_staticFactory.CreateInstance(nullptr, riid, ppv);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}
QV_EXPORT_DLLCANUNLOADNOW()
QV_EXPORT_DLLMAIN()
