// The module QVMxliffFilter: its factory hands out the MXLIFF filter; its registration
// writes the class with its ProgID.
#include "classreg.h"
#include "mxlifffilter.h"
#include "objects/module.h"

namespace {
tFilterFactory<iQVMxliffFilter, MxliffTexts> qv_staticFactory{true};
CFilterClassReg qv_staticClassReg{CLSID_QVMxliffFilter, kMxliffProgId};
}  // namespace

QV_MODULE_EXPORTS()
