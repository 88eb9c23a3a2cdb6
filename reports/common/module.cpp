// QVReportCommon's module entry: the plug-in object for IPlugIn, the report summary for
// IReportSummary.
#include "objects/module.h"
#include "plugin.h"
#include "summary.h"
#include "texts.h"
#include "lang/multilang.h"

namespace {
QV_DEFINE_GUID(kReportCommonModuleClsid, 0x42E5CCA0, 0xB5F7, 0x433E, 0x85, 0x85, 0x3C, 0x9F, 0x5E, 0x2E, 0xC3, 0x2E);

class CReportCommonFactory : public bClassFactory {
 public:
  using bClassFactory::bClassFactory;
  HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    bool plugIn = IsEqualGuid(riid, IID_IPlugIn), summary = IsEqualGuid(riid, IID_IReportSummary);
    if ((plugIn || summary) && outer) return CLASS_E_NOAGGREGATION;
    if (plugIn) return CreateObject<iQVComReportPlugIn>(riid, ppv);
    if (summary) return CreateObject<iReportSummary>(riid, ppv);
    return bClassFactory::CreateInstance(outer, riid, ppv);
  }
  BOOL ProcessAttach(HINSTANCE instance) override {
    ReportTexts().Bind(instance);
    return bClassFactory::ProcessAttach(instance);
  }
};
}  // namespace

QV_MODULE(CReportCommonFactory, kReportCommonModuleClsid)
