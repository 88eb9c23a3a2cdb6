// The module QVPairFilter: its factory hands out a new Transit filter for IPlugIn,
// IDispatch and IDispatchEx; its registration writes the class with its ProgID.
#include "classreg.h"
#include "lang/multilang.h"
#include "objects/module.h"
#include "transitplugin.h"

namespace {
tFilterFactory<transit::iQVPlugIn, transit::PairTexts, true> qv_staticFactory{true};
CFilterClassReg qv_staticClassReg{transit::CLSID_QVPairFilter, transit::kPairProgId};
}  // namespace

QV_MODULE_EXPORTS()
