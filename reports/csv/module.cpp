// The module QVCsvReport: its factory hands out the CSV report plug-in for IPlugIn; its
// interface texts.
#include "lang/multilang.h"
#include "objects/module.h"
#include "csvplugin.h"
#include "csvtexts.h"

namespace {
class CCsvReportFactory : public bClassFactory {
 public:
  using bClassFactory::bClassFactory;
  HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    if (!IsEqualGuid(riid, IID_IPlugIn) && !IsEqualGuid(riid, IID_IReport) && !IsEqualGuid(riid, IID_IReport2))
      return bClassFactory::CreateInstance(outer, riid, ppv);
    return CreateObject<iQVCSVSimplePlugIn>(riid, ppv);
  }
  BOOL ProcessAttach(HINSTANCE instance) override {
    BOOL ok = bClassFactory::ProcessAttach(instance);
    CsvTexts().Bind(instance);
    return ok;
  }
};
}  // namespace

QV_MODULE(CCsvReportFactory, CLSID_QVCsvReport)
