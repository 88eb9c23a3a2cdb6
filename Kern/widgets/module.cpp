// The module QVWidgets: its only export hands out the control container for IDispatch, a
// new tree-list view for ITreeListView and a new table view for ITableEdit.
#include <interfaces/treelist.h>

#include "container.h"
#include "objects/module.h"
#include "windows/wnd.h"

namespace {
class CClassFactory : public bClassFactory {
 public:
  using bClassFactory::bClassFactory;
  HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    return CreateWidget(riid, ppv);
  }
  BOOL ProcessAttach(HINSTANCE instance) override {
    BOOL ok = bClassFactory::ProcessAttach(instance);
    bWnd::RegisterWindowClass(instance);
    return ok;
  }
};
constexpr GUID kWidgetsModuleClsid = IID_ITreeListView;
}  // namespace

QV_MODULE_FACTORY(CClassFactory, kWidgetsModuleClsid)

QV_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID *ppv) {
  if (!IsEqualGuid(clsid, GUID_NULL)) return E_NOINTERFACE;
  return qv_staticFactory.CreateInstance(nullptr, riid, ppv);
}
QV_EXPORT_DLLMAIN()
