// The module QVMemoryFilter: its factory hands out the memory text filter; its registration
// writes the class with its ProgID.
#include "classreg.h"
#include "memfilter.h"
#include "objects/module.h"

namespace {
tFilterFactory<iQVPlugIn, MemoryTexts> qv_staticFactory{true};
CFilterClassReg qv_staticClassReg{CLSID_QVMemoryFilter, kMemoryProgId};
}  // namespace

QV_MODULE_EXPORTS()
