// The module QVTermCheck. The plug-in object comes with the check itself; until then the
// factory hands out nothing.
#include "objects/module.h"
#include "texts.h"

QV_DEFINE_GUID(CLSID_QVTermCheck, 0x37199EFC, 0x4D9C, 0x4B40, 0x8D, 0x6B, 0x29, 0x31, 0x17, 0x76, 0xBA, 0x56);

namespace {
class CTermCheckFactory : public bClassFactory {
 public:
  using bClassFactory::bClassFactory;
  HRESULT CreateInstance(IUnknown *outer, REFIID, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return E_NOINTERFACE;
  }
  BOOL ProcessAttach(HINSTANCE instance) override {
    BOOL ok = bClassFactory::ProcessAttach(instance);
    TermTexts().Bind(instance);
    return ok;
  }
};
}  // namespace

QV_MODULE(CTermCheckFactory, CLSID_QVTermCheck)
