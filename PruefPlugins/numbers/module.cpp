// The module QVNumbers: its factory binds the module's interface texts.
#include "lang/multilang.h"
#include "objects/module.h"
#include "number.h"
#include "texts.h"

QV_DEFINE_GUID(CLSID_QVNumbers, 0xD5E4203D, 0xB84F, 0x4FA7, 0x91, 0x0A, 0xF1, 0x70, 0xE5, 0x97, 0xA6, 0x80);

namespace {
class CNumbersFactory : public bClassFactory {
 public:
  using bClassFactory::bClassFactory;
  BOOL ProcessAttach(HINSTANCE instance) override {
    BOOL ok = bClassFactory::ProcessAttach(instance);
    NumberTexts().Bind(instance);
    return ok;
  }
};
}  // namespace

QV_MODULE(CNumbersFactory, CLSID_QVNumbers)
