// The module QVTmxFilter: its factory hands out the TMX filter; its registration writes
// the module's class as a control with its ProgID.
#include "classreg.h"
#include "objects/module.h"
#include "tmxfilter.h"

namespace {
tFilterFactory<iQVPlugInTMX, TmxTexts> qv_staticFactory{true};
CFilterClassReg qv_staticClassReg{CLSID_QVTmxModule, kTmxProgId, true};
}  // namespace

QV_MODULE_EXPORTS()
