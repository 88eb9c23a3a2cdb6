// The module QVAcrossXliffFilter: its factory hands out the Across XLIFF filter; its
// registration writes the class with its ProgID.
#include "acrossfilter.h"
#include "classreg.h"
#include "objects/module.h"

namespace {
tFilterFactory<iQVAcrossXliffFilter, AcrossXliffTexts> qv_staticFactory{true};
CFilterClassReg qv_staticClassReg{CLSID_QVAcrossXliffFilter, kAcrossXliffProgId};
}  // namespace

QV_MODULE_EXPORTS()
