// The module QVOmissionLearn: its factory hands out the omission learner for IPlugIn (the
// object answers no IDispatch); everything else goes to the class factory's base. The
// module's interface texts are bound at load.
#include "lang/multilang.h"
#include "objects/module.h"
#include "plugin.h"
#include "pluginshell/plugfactory.h"

using COmissionLearnFactory = tPlugInFactory<iQVPlugIn, &OmissionLearnTexts>;
QV_MODULE(COmissionLearnFactory, CLSID_QVOmissionLearn)
