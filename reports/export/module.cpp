// The module QVDataExport: its factory hands out the data export tool for IPlugIn; its
// interface texts.
#include "exporttexts.h"
#include "exporttool.h"
#include "lang/multilang.h"
#include "objects/module.h"

namespace {
class CDataExportFactory : public bClassFactory {
 public:
  using bClassFactory::bClassFactory;
  // Creates a new tool for the four interfaces tested below and leaves other identifiers to the
  // base factory. The result is cleared before the aggregation test, so a refused call hands back
  // null.
  HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    if (!IsEqualGuid(riid, IID_IPlugIn) && !IsEqualGuid(riid, IID_IToolPlugin) &&
        !IsEqualGuid(riid, IID_ICommandStateHandler2) && !IsEqualGuid(riid, IID_IDispatch))
      return bClassFactory::CreateInstance(outer, riid, ppv);
    return CreateObject<iQVDataExport>(riid, ppv);
  }
  BOOL ProcessAttach(HINSTANCE instance) override {
    BOOL ok = bClassFactory::ProcessAttach(instance);
    // Runs whatever the base attach returned; only the base's answer goes back to the caller.
    ExportTexts().Bind(instance);
    return ok;
  }
};
}  // namespace

QV_MODULE(CDataExportFactory, CLSID_QVDataExportModule)
