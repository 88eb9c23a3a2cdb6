// The module object and its running-object registration.
#include "modobj.h"

#include <interfaces/frame.h>
#include <interfaces/plugin.h>
#include <interfaces/profile.h>
#include <win32/commctrl.h>
#include <win32/userinput.h>
#include "application.h"
#include "automation/dispargs.h"
#include "objects/factory.h"
#include "settings/dlgfile.h"

#ifndef MK_S_MONIKERALREADYREGISTERED
// Builds the scriptable module object and keeps it in the running-object table. The object creates
// the application first and then registers a separately counted link; queries on that link, except
// for IUnknown, come back to the module through QueryOwner. Script calls turn a member name into
// an identifier and then reach InvokeEx, which answers from the application, the class factory or
// the window system. On destruction the registration ends before the application is released.
#define MK_S_MONIKERALREADYREGISTERED _HRESULT_TYPEDEF_(0x000401E7L)
#endif

// ---- running-object registration ----
HRESULT bRegisterModule::link::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  // The link answers IUnknown itself, so the table's references count on the link and do not keep
  // the module alive. Other interfaces come from the owner and count there; after Detach they are
  // refused.
  if (IsEqualGuid(riid, IID_IUnknown)) {
    *ppv = static_cast<IUnknown *>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return owner ? owner->QueryOwner(riid, ppv) : E_NOINTERFACE;
}

ULONG bRegisterModule::link::Release() {
  // The new count is kept in a local because the members are gone after the delete below.
  LONG n = --count;
  if (n == 0) {
    delete this;
    return 0;
  }
  // A count of 1 is the owner's own reference. The registering flag stops a call back into
  // Register from within RegisterActiveObject, and a detached link has no owner to call.
  if (n == 1 && owner && owner->registrations == 0 && !owner->registering) owner->Register();
  return static_cast<ULONG>(n);
}

// A derived class that has already unregistered leaves no count and no link, so this second call
// does nothing.
bRegisterModule::~bRegisterModule() { Unregister(); }

HRESULT bRegisterModule::Register() {
  if (!reference) {
    try {
      // The link starts with one reference, the owner's. It stays after a failed registration and
      // is used again on the next try.
      reference = new link(this);
    } catch (...) {
      return E_OUTOFMEMORY;
    }
  }
  if (registrations != 0) return S_OK;  // one entry per module object
  DWORD fresh = 0;
  // A weak registration lets go of the link at once: that release must not register again.
  registering = true;
  HRESULT hr = RegisterActiveObject(reference, CLSID_QuorvixRunning, ACTIVEOBJECT_WEAK, &fresh);
  registering = false;
  // An entry of the same class by another object is reported as already registered, which still
  // yields a cookie and counts as success. Any other answer leaves registrations at 0, so a later
  // call can try again.
  if (hr != S_OK && hr != MK_S_MONIKERALREADYREGISTERED) return S_FALSE;
  cookie = fresh;
  registrations = 1;
  return S_OK;
}

void bRegisterModule::Unregister() {
  link *held = reference;
  // The count drops to 0 before the table lets go, which is just the state in which the link's
  // Release would register again. Detaching the link before RevokeActiveObject prevents that.
  if (registrations != 0 && --registrations == 0) {
    reference = nullptr;
    if (held) held->Detach();
    RevokeActiveObject(cookie, nullptr);
    cookie = 0;
    if (held) held->Release();
    held = nullptr;
  }
  // This part handles a link that was made but never entered in the table.
  if (reference) {
    reference->Detach();
    ReleaseAndNull(reference);
  }
}

// ---- the module object ----
namespace {
// The position of a name is its case number in InvokeEx, from IsDebug at 0 to AppWindow at 8. A
// new name goes at the end, or the cases must move with it.
constexpr const WCHAR *kModuleMembers =
    u"IsDebug,IsUnicode,Version,ActiveWindow,Application,DlgFileOpen,DlgFileSave,Profile,AppWindow";

class iModule final : public bDispatch, public bRegisterModule {
 public:
  iModule() {
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_TREEVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    // The application exists before the object can be found in the table. If it cannot be made,
    // the object lives on with a null pointer, which the members below allow for.
    if (FAILED(CreateApplication(nullptr, IID_IDispatch, reinterpret_cast<void **>(&application))))
      application = nullptr;
    Register();
  }
  ~iModule() override {
    Unregister();
    ReleaseInterface(application);
  }

  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IModule)) {
      *ppv = static_cast<IDispatchEx *>(this);
      AddRef();
      return S_OK;
    }
    if (IsEqualGuid(riid, IID_IFrameClient))
      return application ? application->QueryInterface(riid, ppv) : E_NOINTERFACE;
    // The factory's reference passes straight to the caller, so the module's own count is not
    // raised.
    if (IsEqualGuid(riid, IID_IClassFactory)) {
      bClassFactory *factory = nullptr;
      if (FAILED(GetModuleClassFactory(&factory, GUID_NULL))) return E_NOINTERFACE;
      *ppv = static_cast<IClassFactory *>(factory);
      return S_OK;
    }
    return bDispatch::QueryInterface(riid, ppv);
  }
  HRESULT QueryOwner(REFIID riid, void **ppv) override { return QueryInterface(riid, ppv); }

  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override {
    return FindDispIDInList(name, grfdex, id, 0, kModuleMembers);
  }

  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override {
    switch (IndexFromDispId(id)) {
      case 0: return VariantSetInt(result, 0);
      case 1: return VariantSetInt(result, 1);
      case 2: return VariantSetString(result, u"10.0.2019.64");
      case 3: {
        HWND window = GetActiveWindow();
        // GetActiveWindow knows only windows of the calling thread, so a call from another thread
        // falls back to the foreground window.
        if (!window) window = GetForegroundWindow();
        if (result) {
          result->vt = VT_UI4;
          // Window handles carry no more than 32 significant bits on 64-bit Windows, so the cut to
          // an unsigned long loses nothing.
          result->ulVal = static_cast<ULONG>(reinterpret_cast<uintptr_t>(window));
        }
        return S_OK;
      }
      case 4: return VariantSetDispatch(result, application);
      case 5:
      case 6: return FileDialogMember(IndexFromDispId(id) == 5, result);
      case 7: return ProfileMember(result);
      case 8: return AppWindowMember(result);
      default: return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
    }
  }

 private:
  // A dialog that cannot be made gives a null object with S_OK, and without a result to fill none
  // is made.
  static HRESULT FileDialogMember(bool open, VARIANT *result) {
    if (!result) return S_OK;
    IDispatch *dialog = nullptr;
    HRESULT hr = open ? CreateDlgFileOpen(nullptr, IID_IDispatch, reinterpret_cast<void **>(&dialog))
                      : CreateDlgFileSave(nullptr, IID_IDispatch, reinterpret_cast<void **>(&dialog));
    VariantSetDispatch(result, SUCCEEDED(hr) ? dialog : nullptr);
    if (dialog) dialog->Release();
    return S_OK;
  }

  static HRESULT ProfileMember(VARIANT *result) {
    if (!result) return E_FAIL;
    IUnknown *profile = nullptr;
    bClassFactory *factory = nullptr;
    if (SUCCEEDED(GetModuleClassFactory(&factory, GUID_NULL))) {
      if (FAILED(factory->CreateInstance(nullptr, IID_IProfileW, reinterpret_cast<void **>(&profile))))
        profile = nullptr;
      factory->Release();
    }
    VariantInit(result);
    if (!profile) {
      result->vt = VT_NULL;
      return S_OK;
    }
    result->vt = VT_UNKNOWN;
    // The reference from CreateInstance moves into the variant, so there is no release here;
    // whoever clears the variant gives it back.
    result->punkVal = profile;
    return S_OK;
  }

  HRESULT AppWindowMember(VARIANT *result) {
    if (!result) return S_OK;
    IHostDepends *host = nullptr;
    IUnknown *frame = nullptr;
    IDispatch *dispatch = nullptr;
    // The way leads from the application to its host, then to the frame and its dispatch
    // interface. A step that fails ends the search with a null object and S_OK, and each pointer
    // taken on the way is released.
    if (application && SUCCEEDED(application->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&host)))) {
      if (SUCCEEDED(host->QueryHostInterface(IID_IFrameHost, reinterpret_cast<void **>(&frame))) && frame) {
        if (FAILED(frame->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&dispatch)))) dispatch = nullptr;
        frame->Release();
      }
      host->Release();
    }
    VariantSetDispatch(result, dispatch);
    if (dispatch) dispatch->Release();
    return S_OK;
  }

  IDispatch *application = nullptr;
};
}  // namespace

HRESULT CreateModuleObject(IUnknown *outer, REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  return CreateObject<iModule>(riid, ppv);
}
