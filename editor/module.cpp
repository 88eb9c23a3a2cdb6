// The module QVEditor: its module object hands out a new application object for
// IDispatch and IDispatchEx and names the change-log source (IComponentName); it is
// registered under the editor's class identifier and refuses IPlugIn, so that the plug-in
// scan passes it over.
#include <win32/module.h>
#include "helpers.h"
#include "mainwnd/mainwnd.h"
#include "interfaces/componentname.h"
#include "objects/guid.h"
#include "objects/module.h"
#include "objects/strings.h"
#include "scriptapp.h"
#include "texts.h"
#include "windows/wnd.h"

namespace {
constexpr const WCHAR *kChangeLogName = u"changelog";

// One object is class factory, registration node and name service at once, and all three share the
// reference count of bClassFactory. What it does not answer itself, in QueryInterface and in
// CreateInstance, goes on to that base.
class CClassFactory : public bClassFactory, public vClassReg, public IComponentName {
 public:
  using bClassFactory::bClassFactory;

  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    // A null ppv skips this branch and is left to the base class.
    if (ppv && IsEqualGuid(riid, IID_IComponentName)) {
      *ppv = static_cast<IComponentName *>(this);
      AddRef();
      return S_OK;
    }
    return bClassFactory::QueryInterface(riid, ppv);
  }
  // IComponentName brings its own AddRef and Release, so both are forwarded to keep one count
  // whichever interface the caller holds.
  ULONG AddRef() override { return bClassFactory::AddRef(); }
  ULONG Release() override { return bClassFactory::Release(); }

  HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualGuid(riid, IID_IDispatch) || IsEqualGuid(riid, IID_IDispatchEx)) {
      *ppv = nullptr;
      // The core's editor: the application object; an aggregating caller gets the
      // script part that asks its outer object for everything else.
      if (!outer) return CreateObject<CEditorApp>(riid, ppv);
      // The outer pointer is stored without a reference, so the outer object has to outlive the
      // new one.
      return CreateObject<CScriptApp>(riid, ppv, outer);
    }
    return bClassFactory::CreateInstance(outer, riid, ppv);
  }

  BOOL ProcessAttach(HINSTANCE instance) override {
    // The texts are bound to the instance and the window class is registered before the base
    // attaches. The result is the base's alone.
    ApplyEditorWindowSettings();
    EditorTexts().Bind(instance);
    bWnd::RegisterWindowClass(instance);
    BOOL ok = bClassFactory::ProcessAttach(instance);
    OleInitialize(nullptr);
    CoInitialize(nullptr);
    return ok;
  }
  void ProcessDetach() override {
    EditorTexts().ResetLanguage();
    bWnd::UnregisterWindowClass();
    bClassFactory::ProcessDetach();
    // Undone in the reverse order of ProcessAttach. COM counts initialisations per thread, so each
    // of the two calls there needs its own counterpart here.
    CoUninitialize();
    OleUninitialize();
  }

  // ---- registration node ----
  int Register(HINSTANCE module) override {
    WCHAR path[516];
    DWORD n = GetModuleFileNameW(module ? module : GetModuleInstance(), path, 516);
    // GetModuleFileNameW gives 0 on failure and the buffer size, 516, when it cut the path, so
    // only a complete path is registered. The result is 1 either way.
    if (n > 0 && n < 516) RegisterInprocServer(CLSID_EditorModule, u"QVEditor", path, u"Apartment");
    return 1;
  }
  int Unregister(HINSTANCE) override {
    UnregisterInprocServer(CLSID_EditorModule);
    return 1;
  }

  // ---- IComponentName ----
  HRESULT GetNameByText(const WCHAR *identifier, BOOL display, IMalloc *allocator, WCHAR **name) override {
    if (!name) return E_POINTER;
    if (!identifier) return E_INVALIDARG;
    WCHAR known[64];
    GuidToString(CLSID_ChangeLog, known, 64);
    const WCHAR *a = identifier, *b = known;
    while (*a && *a == *b) ++a, ++b;
    // The loop stops at the first difference or at the end of the identifier. Comparing once more
    // rejects an identifier that is only the beginning of the known one, and one that runs on past
    // it. The comparison is case-sensitive.
    if (*a != *b) return E_FAIL;
    return Name(display, allocator, name);
  }
  HRESULT GetName(REFCLSID identifier, BOOL display, IMalloc *allocator, WCHAR **name) override {
    if (!name) return E_POINTER;
    if (!IsEqualGuid(identifier, CLSID_ChangeLog)) return E_FAIL;
    return Name(display, allocator, name);
  }

 private:
  static HRESULT Name(BOOL display, IMalloc *allocator, WCHAR **name) {
    // The copy is made with the caller's allocator, so there is no default for a null one.
    if (!allocator) return E_INVALIDARG;
    int length = 0;
    const WCHAR *text = display ? EditorText(IDS_CHANGE_LOG) : kChangeLogName;
    return AllocStringCopy(name, &length, allocator, text, -1);
  }
};
}  // namespace

QV_MODULE_FACTORY(CClassFactory, CLSID_EditorModule)
QV_EXPORT_DLLGETCLASSOBJECT()
QV_EXPORT_DLLCANUNLOADNOW()
QV_EXPORT_DLLREGISTRATION()
QV_EXPORT_DLLDEPENDS()
QV_EXPORT HRESULT DllCleanUp() { return S_OK; }
QV_EXPORT_DLLMAIN()
