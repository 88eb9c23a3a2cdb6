// QVReportCommon's module entry.
#include "factory.h"
#include "objects/module.h"

QV_MODULE(CReportCommonFactory, kReportCommonModuleClsid)
