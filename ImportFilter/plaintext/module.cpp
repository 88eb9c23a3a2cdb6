// The module QVPlainTextFilter: its factory hands out a new plain-text filter for IPlugIn,
// IDispatch and IDispatchEx; its registration writes the class with its ProgID.
#include "classreg.h"
#include "lang/multilang.h"
#include "objects/module.h"
#include "textplugin.h"

namespace {
tFilterFactory<plaintext::iQVPlugIn, plaintext::PlainTextTexts, true> qv_staticFactory{true};
CFilterClassReg qv_staticClassReg{plaintext::CLSID_QVPlainTextFilter, plaintext::kPlainTextProgId};
}  // namespace

QV_MODULE_EXPORTS()
