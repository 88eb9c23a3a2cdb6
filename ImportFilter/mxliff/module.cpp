// The module QVMxliffFilter: its factory hands out the MXLIFF filter; its registration
// writes the class with its ProgID.
#include "classreg.h"
#include "lang/multilang.h"
#include "mxlifffilter.h"
#include "objects/module.h"

namespace {
class CMxliffFactory : public bClassFactory {
 public:
  using bClassFactory::bClassFactory;
  HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return CreateObject<iQVMxliffFilter>(riid, ppv);
  }
  BOOL ProcessAttach(HINSTANCE instance) override {
    BOOL ok = bClassFactory::ProcessAttach(instance);
    MxliffTexts().Bind(instance);
    return ok;
  }
};

CMxliffFactory qv_staticFactory{true};
CFilterClassReg qv_staticClassReg{CLSID_QVMxliffFilter, kMxliffProgId};
}  // namespace

QV_MODULE_EXPORTS()
