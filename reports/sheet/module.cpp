// The module QVSheetReport: its factory hands out the Excel report plug-in for IPlugIn;
// its interface texts.
#include "lang/multilang.h"
#include "objects/module.h"
#include "sheetplugin.h"
#include "sheettexts.h"

namespace {
// Creates the plug-in and ties the interface texts to the module's instance. CreateInstance builds
// the object itself for three interface ids and leaves other ids to the base class.
class CSheetReportFactory : public bClassFactory {
 public:
  using bClassFactory::bClassFactory;
  HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    if (!IsEqualGuid(riid, IID_IPlugIn) && !IsEqualGuid(riid, IID_IReport) && !IsEqualGuid(riid, IID_IReport2))
      return bClassFactory::CreateInstance(outer, riid, ppv);
    return CreateObject<iQVExcelReportPlugIn>(riid, ppv);
  }
  BOOL ProcessAttach(HINSTANCE instance) override {
    BOOL ok = bClassFactory::ProcessAttach(instance);
    // SheetTexts needs the instance to find its resources, and it is bound even when the base
    // reports failure.
    SheetTexts().Bind(instance);
    return ok;
  }
};
}  // namespace

QV_MODULE(CSheetReportFactory, CLSID_QVSheetReport)
