// The module QVSdlXliffFilter: its factory hands out the SDL XLIFF filter; its registration
// writes the class with its ProgID.
#include "classreg.h"
#include "objects/module.h"
#include "sdlfilter.h"

namespace {
tFilterFactory<iQVSdlXliffFilter, SdlXliffTexts> qv_staticFactory{true};
CFilterClassReg qv_staticClassReg{CLSID_QVSdlXliffFilter, kSdlXliffProgId};
}  // namespace

QV_MODULE_EXPORTS()
