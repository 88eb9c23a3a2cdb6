// The module QVRtfFilter: its factory hands out a new Word/RTF filter for IPlugIn,
// IDispatch and IDispatchEx; its registration writes the class with its ProgID.
#include "classreg.h"
#include "lang/multilang.h"
#include "objects/module.h"
#include "rtfplugin.h"

namespace {
tFilterFactory<rtffilter::iQVPlugIn, rtffilter::RtfTexts, true> qv_staticFactory{true};
CFilterClassReg qv_staticClassReg{rtffilter::CLSID_QVRtfFilter, rtffilter::kRtfProgId};
}  // namespace

QV_MODULE_EXPORTS()
