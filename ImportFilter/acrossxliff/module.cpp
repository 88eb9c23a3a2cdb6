// The module QVAcrossXliffFilter: its factory hands out the Across XLIFF filter; its
// registration writes the class with its ProgID.
#include "acrossfilter.h"
#include "classreg.h"
#include "lang/multilang.h"
#include "objects/module.h"

namespace {
class CAcrossXliffFactory : public bClassFactory {
 public:
  using bClassFactory::bClassFactory;
  HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return CreateObject<iQVAcrossXliffFilter>(riid, ppv);
  }
  BOOL ProcessAttach(HINSTANCE instance) override {
    BOOL ok = bClassFactory::ProcessAttach(instance);
    AcrossXliffTexts().Bind(instance);
    return ok;
  }
};

CAcrossXliffFactory qv_staticFactory{true};
CFilterClassReg qv_staticClassReg{CLSID_QVAcrossXliffFilter, kAcrossXliffProgId};
}  // namespace

QV_MODULE_EXPORTS()
