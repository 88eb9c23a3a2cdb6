// The module QVXliffFilter: its factory hands out the XLIFF filter; its registration writes
// the class with its ProgID.
#include "classreg.h"
#include "objects/module.h"
#include "xlifffilter.h"

namespace {
tFilterFactory<iQVXliffFilter, XliffTexts> qv_staticFactory{true};
CFilterClassReg qv_staticClassReg{CLSID_QVXliffFilter, kXliffProgId};
}  // namespace

QV_MODULE_EXPORTS()
