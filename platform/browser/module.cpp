// Module exports of qvweb.dll: the class object of the web browser control and its registration.
#include <new>
#include <win32/module.h>
#include <win32/registry.h>
#include <win32/wstring.h>

#include "browser.h"
#include "qvcom/classfactory.h"
#include "qvcom/selfreg.h"

namespace qv::web {
namespace {

constexpr const char16_t *kClsidText = u"{8856F961-340A-11D0-A96B-00C04FD705A2}";
constexpr const char16_t *kDescription = u"Web Browser Control";
constexpr const char16_t *kProgId = u"Shell.Explorer.2";

// Built on gModuleLocks, the counter that DllCanUnloadNow tests; its address also stands for this
// module in DllRegisterServer.
qv::com::StaticFactory<Browser, IWebBrowser2> gFactory{gModuleLocks};

}  // namespace
}  // namespace qv::web

using namespace qv::web;

QV_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID *ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // GUID_NULL gets the same factory as the control's own class; other ids are refused with *ppv
  // already null.
  if (clsid != CLSID_WebBrowser && clsid != GUID_NULL) return CLASS_E_CLASSNOTAVAILABLE;
  return gFactory.QueryInterface(riid, ppv);
}

QV_EXPORT HRESULT DllCanUnloadNow(void) { return gModuleLocks.load() == 0 ? S_OK : S_FALSE; }

// HKCR\CLSID\{...}\InprocServer32 with this file's full path.
QV_EXPORT HRESULT DllRegisterServer(void) {
  try {
    std::u16string path = qv::com::ModulePathOf(&gFactory);
    if (path.empty()) return E_UNEXPECTED;
    std::u16string key = std::u16string(u"CLSID\\") + kClsidText;
    // The chain stops at the first write that fails. Values written before it stay in the
    // registry, so a failed registration can be partial.
    if (qv::com::SetClassesValue(key, nullptr, kDescription) != ERROR_SUCCESS ||
        qv::com::SetClassesValue(key + u"\\InprocServer32", nullptr, path) != ERROR_SUCCESS ||
        qv::com::SetClassesValue(key + u"\\InprocServer32", u"ThreadingModel", u"Apartment") != ERROR_SUCCESS ||
        qv::com::SetClassesValue(key + u"\\ProgID", nullptr, kProgId) != ERROR_SUCCESS ||
        qv::com::SetClassesValue(std::u16string(kProgId) + u"\\CLSID", nullptr, kClsidText) != ERROR_SUCCESS)
      return SELFREG_E_CLASS;
    return S_OK;
  } catch (...) {
    // Building the strings can throw, and a C++ exception must not leave an exported COM entry
    // point.
    return E_OUTOFMEMORY;
  }
}

QV_EXPORT HRESULT DllUnregisterServer(void) {
  // Both results are ignored, so unregistering a control that was not registered still gives S_OK.
  // The literal below must stay equal to kClsidText.
  RegDeleteTreeW(HKEY_CLASSES_ROOT, kProgId);
  RegDeleteTreeW(HKEY_CLASSES_ROOT, u"CLSID\\{8856F961-340A-11D0-A96B-00C04FD705A2}");
  return S_OK;
}
