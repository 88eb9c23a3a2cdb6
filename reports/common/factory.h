// QVReportCommon's class factory: the plug-in object for IPlugIn, the report summary for
// IReportSummary (both without an outer object).
#pragma once
#include "objects/factory.h"

QV_DEFINE_GUID(kReportCommonModuleClsid, 0x42E5CCA0, 0xB5F7, 0x433E, 0x85, 0x85, 0x3C, 0x9F, 0x5E, 0x2E, 0xC3, 0x2E);

class CReportCommonFactory : public bClassFactory {
 public:
  using bClassFactory::bClassFactory;
  HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override;
  BOOL ProcessAttach(HINSTANCE instance) override;
};
