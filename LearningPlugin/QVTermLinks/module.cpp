// The module QVTermLinks: its factory hands out the terminology relations plug-in for IPlugIn
// and IDispatch, looking for the debug viewer first while none is connected; everything
// else goes to the class factory's base.
#include "debugview.h"
#include "lang/multilang.h"
#include "objects/module.h"
#include "termlinks.h"

namespace {
class CTermLinksFactory : public bClassFactory {
 public:
  using bClassFactory::bClassFactory;
  HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualGuid(riid, IID_IPlugIn) && !IsEqualGuid(riid, IID_IDispatch) && !IsEqualGuid(riid, IID_IDispatchEx))
      return bClassFactory::CreateInstance(outer, riid, ppv);
    if (outer) return CLASS_E_NOAGGREGATION;
    if (!DebugViewer().IsViewerHeld()) DebugViewer().Connect();
    return CreateObject<iQVTermLinks>(riid, ppv);
  }
  BOOL ProcessAttach(HINSTANCE instance) override {
    BOOL ok = bClassFactory::ProcessAttach(instance);
    TermLinksTexts().Bind(instance);
    return ok;
  }
};
}  // namespace

QV_MODULE(CTermLinksFactory, CLSID_QVTermLinks)
