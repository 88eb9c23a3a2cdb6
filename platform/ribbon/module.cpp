// Module exports of uiribbon.dll: the class object of the ribbon framework and its registration.
#include <new>
#include <win32/module.h>
#include <win32/registry.h>
#include <win32/wstring.h>

#include "qvcom/classfactory.h"
#include "qvcom/selfreg.h"
#include "ribbon.h"

namespace qv::ribbon {
namespace {

constexpr const char16_t *kClsidKey = u"CLSID\\{926749FA-2615-4987-8845-C33E65F2B957}";
constexpr const char16_t *kDescription = u"Ribbon Framework";

std::atomic<long> gModuleLocks{0};

qv::com::StaticFactory<Framework, IUIFramework> gFactory{gModuleLocks};

}  // namespace
}  // namespace qv::ribbon

using namespace qv::ribbon;

QV_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID *ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (clsid != CLSID_UIRibbonFramework && clsid != GUID_NULL) return CLASS_E_CLASSNOTAVAILABLE;
  return gFactory.QueryInterface(riid, ppv);
}

// Frameworks alive keep the module too: their windows' procedures are in it.
QV_EXPORT HRESULT DllCanUnloadNow(void) { return gModuleLocks.load() == 0 && FrameworksAlive() == 0 ? S_OK : S_FALSE; }

// HKCR\CLSID\{...}\InprocServer32 with this file's full path.
QV_EXPORT HRESULT DllRegisterServer(void) {
  try {
    std::u16string path = qv::com::ModulePathOf(&gFactory);
    if (path.empty()) return E_UNEXPECTED;
    std::u16string key = kClsidKey;
    if (qv::com::SetClassesValue(key, nullptr, kDescription) != ERROR_SUCCESS ||
        qv::com::SetClassesValue(key + u"\\InprocServer32", nullptr, path) != ERROR_SUCCESS ||
        qv::com::SetClassesValue(key + u"\\InprocServer32", u"ThreadingModel", u"Apartment") != ERROR_SUCCESS)
      return SELFREG_E_CLASS;
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

QV_EXPORT HRESULT DllUnregisterServer(void) {
  RegDeleteTreeW(HKEY_CLASSES_ROOT, kClsidKey);
  return S_OK;
}
