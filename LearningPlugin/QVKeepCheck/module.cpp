// The module QVKeepCheck: its factory hands out the untranslatables list for IPlugIn and
// IDispatch; everything else goes to the class factory's base.
#include "lang/multilang.h"
#include "objects/module.h"
#include "plugin.h"
#include "pluginshell/plugfactory.h"

using CKeepCheckFactory = tPlugInFactory<iQVPlugIn, &KeepCheckTexts>;
QV_MODULE(CKeepCheckFactory, CLSID_QVKeepCheck)
