// The module QVSdlXliffFilter: its factory hands out the SDL XLIFF filter; its registration
// writes the class with its ProgID.
#include "classreg.h"
#include "lang/multilang.h"
#include "objects/comreg.h"
#include "objects/guid.h"
#include "objects/strings.h"
#include "objects/module.h"
#include "sdlfilter.h"

namespace {
class CSdlXliffFactory : public bClassFactory {
 public:
  using bClassFactory::bClassFactory;
  HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return CreateObject<iQVSdlXliffFilter>(riid, ppv);
  }
  BOOL ProcessAttach(HINSTANCE instance) override {
    BOOL ok = bClassFactory::ProcessAttach(instance);
    SdlXliffTexts().Bind(instance);
    return ok;
  }
};

CSdlXliffFactory qv_staticFactory{true};
CFilterClassReg qv_staticClassReg{CLSID_QVSdlXliffFilter, kSdlXliffProgId};
}  // namespace

QV_MODULE_EXPORTS()
