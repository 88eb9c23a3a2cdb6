// The module QVPatternCheck: its factory hands out the normal pattern check for any
// interface it answers; the single-file check is its next plug-in node.
#include "lang/multilang.h"
#include "objects/module.h"
#include "plugin.h"
#include "texts.h"
#include "windows/wnd.h"

namespace {
class CPatternCheckFactory : public bClassFactory {
 public:
  using bClassFactory::bClassFactory;
  HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return CreateObject<iQVPlugIn>(riid, ppv);
  }
  BOOL ProcessAttach(HINSTANCE instance) override {
    bClassFactory::ProcessAttach(instance);
    PatternTexts().Bind(instance);
    bWnd::RegisterWindowClass(instance);
    return TRUE;
  }
  void ProcessDetach() override {
    bWnd::UnregisterWindowClass();
    bClassFactory::ProcessDetach();
  }
};
}  // namespace

QV_MODULE(CPatternCheckFactory, CLSID_QVPatternCheck)
