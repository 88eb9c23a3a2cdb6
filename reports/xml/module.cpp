// The module QVXmlReport: its factory hands out the XML report plug-in for IPlugIn; its
// interface texts.
#include "lang/multilang.h"
#include "objects/module.h"
#include "plugin.h"
#include "texts.h"

namespace {
// Creates an iQVPlugIn for the four interface ids it tests and leaves other ids to the base
// factory. On process attach it binds the interface texts to the module instance, after the base
// class has attached.
class CXmlReportFactory : public bClassFactory {
 public:
  using bClassFactory::bClassFactory;
  HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // *ppv is already null here, so a refused aggregation leaves no stale pointer.
    if (outer) return CLASS_E_NOAGGREGATION;
    if (!IsEqualGuid(riid, IID_IPlugIn) && !IsEqualGuid(riid, IID_IReport) && !IsEqualGuid(riid, IID_IReport2) &&
        !IsEqualGuid(riid, IID_IDispatch))
      return bClassFactory::CreateInstance(outer, riid, ppv);
    return CreateObject<iQVPlugIn>(riid, ppv);
  }
  BOOL ProcessAttach(HINSTANCE instance) override {
    BOOL ok = bClassFactory::ProcessAttach(instance);
    XmlTexts().Bind(instance);
    return ok;
  }
};
}  // namespace

QV_MODULE(CXmlReportFactory, CLSID_QVXmlReport)
