// The module QVUniformCheck: its factory hands out the consistency check's main object
// for whatever interface is asked.
#include "both.h"
#include "lang/multilang.h"
#include "objects/module.h"
#include "texts.h"

QV_DEFINE_GUID(CLSID_QVUniformCheck, 0xBA1395D1, 0xAAC0, 0x44B7, 0xBC, 0xC3, 0xE1, 0x1C, 0x5B, 0xDC, 0xAF, 0xB3);

namespace {
class CUniformCheckFactory : public bClassFactory {
 public:
  using bClassFactory::bClassFactory;
  HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return CreateObject<iQVPluginBoth>(riid, ppv);
  }
  BOOL ProcessAttach(HINSTANCE instance) override {
    BOOL ok = bClassFactory::ProcessAttach(instance);
    UniformTexts().Bind(instance);
    return ok;
  }
};
}  // namespace

QV_MODULE(CUniformCheckFactory, CLSID_QVUniformCheck)
