// A test editor module under the editor's class identifier: "CanOpen" (documents ending in
// ".xlf"), "AppWindow" with "hwnd" and "Create", "Quit", IOleObject::Close and
// IHostDepends. Its class factory hands out the one living editor object, so that a test
// reaches the object the application holds and steers it through the members "CloseResult",
// "CreateResult", and reads "Closes", "Quits", "Hosted", "LastCanOpen".
#include <string>
#include <win32/module.h>
#include <win32/oleauto.h>
#include <win32/oleinplace.h>
#include <win32/user.h>
#include "automation/dispargs.h"
#include "objects/unk.h"

namespace {
// Stands in for the editor as a loadable COM module: DllGetClassObject makes a factory, the
// factory creates an editor or hands out the living one, and callers drive it by name through
// IDispatch. Both the editor and its window object resolve names in this one table, each admitting
// its own part of it through Knows. The editor owns the native window and the window object, which
// points back to it without a reference. The counters and preset results live in the editor, so
// they start afresh with each new one.
const WCHAR *const kNames[] = {u"CanOpen", u"AppWindow", u"Quit",      u"hwnd",   u"Create",
                               u"CloseResult", u"CreateResult", u"Closes", u"Quits", u"Hosted",
                               u"LastCanOpen"};
// A member's number is its index in kNames plus one, so both lists must keep the same order:
// "hwnd" has index 3 and resolves to 4, which is kHwnd.
enum Member : DISPID { kCanOpen = 1, kAppWindow, kQuit, kHwnd, kCreate, kCloseResult, kCreateResult, kCloses,
                       kQuits, kHosted, kLastCanOpen };

class CEditor;
// Holds no reference: the constructor sets it and the destructor clears it, so the editor still
// dies with its last holder and the factory then builds a new one.
CEditor *g_living = nullptr;

// A plain IDispatch over a member table: the editor and its window object share it.
class bPlainDispatch : public bUnk, public IDispatch {
 public:
  HRESULT GetTypeInfoCount(UINT *count) override {
    if (count) *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
  // Names are matched with regard to case. An unknown name gets DISPID_UNKNOWN and turns the
  // result into DISP_E_UNKNOWNNAME, yet the remaining names are still resolved. "Create" asked of
  // the editor is unknown although the table has it, because Knows refuses it there.
  HRESULT GetIDsOfNames(REFIID, LPOLESTR *names, UINT count, LCID, DISPID *ids) override {
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i) {
      ids[i] = DISPID_UNKNOWN;
      for (DISPID k = 0; k < static_cast<DISPID>(sizeof(kNames) / sizeof(kNames[0])); ++k)
        if (std::u16string(names[i]) == kNames[k] && Knows(k + 1)) ids[i] = k + 1;
      if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
  }

 protected:
  virtual bool Knows(DISPID id) const = 0;
};

class CEditorWindow final : public bPlainDispatch {
 public:
  explicit CEditorWindow(CEditor *owner) : owner(owner) {}
  void Detach() { owner = nullptr; }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (IsEqualGuid(riid, IID_IDispatch)) {
      *ppv = static_cast<IDispatch *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS *params, VARIANT *result, EXCEPINFO *, UINT *) override;

 private:
  bool Knows(DISPID id) const override { return id == kHwnd || id == kCreate; }
  CEditor *owner;
};

class CEditor final : public bPlainDispatch, public IOleObject, public IHostDepends {
 public:
  CEditor() : window(new CEditorWindow(this)) { g_living = this; }
  ~CEditor() override {
    g_living = nullptr;
    DestroyEditorWindow();
    window->Detach();  // a holder of the window object may outlive the editor
    window->Release();
    if (host) host->Release();
  }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualGuid(riid, IID_IDispatch)) *ppv = static_cast<IDispatch *>(this);
    else if (IsEqualGuid(riid, IID_IOleObject)) *ppv = static_cast<IOleObject *>(this);
    else if (IsEqualGuid(riid, IID_IHostDepends)) *ppv = static_cast<IHostDepends *>(this);
    else return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)

  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS *params, VARIANT *result, EXCEPINFO *,
                 UINT *) override {
    switch (id) {
      case kCanOpen: {
        DISPARG_HOLDER holder{};
        VARIANT *path = GetDispArgAs(0, params, &holder, VT_BSTR);
        lastCanOpen = path && path->bstrVal ? path->bstrVal : u"";
        // The path is copied into lastCanOpen first, since the holder may own the converted string
        // that is released here.
        ClearConvertedVariant(&holder);
        // The length test keeps the subtraction from wrapping on short names. For "a.xlf", five
        // characters, the comparison starts at 1 and matches; "a.XLF" does not.
        bool xlf = lastCanOpen.size() >= 4 && lastCanOpen.compare(lastCanOpen.size() - 4, 4, u".xlf") == 0;
        return VariantSetInt(result, xlf ? 1 : 0);
      }
      case kAppWindow: return VariantSetDispatch(result, window);
      case kQuit:
        ++quits;
        DestroyEditorWindow();
        return S_OK;
      case kCloseResult:
      case kCreateResult: {
        HRESULT &field = id == kCloseResult ? closeResult : createResult;
        // With an argument the preset is replaced, without one it is left alone; either way the
        // current value is answered. One member thus serves for setting and for reading.
        if (params && params->cArgs) field = static_cast<HRESULT>(GetDispArgInt(0, params, 0));
        return VariantSetInt(result, static_cast<INT>(field));
      }
      case kCloses: return VariantSetInt(result, closes);
      case kQuits: return VariantSetInt(result, quits);
      case kHosted: return VariantSetInt(result, host ? 1 : 0);
      case kLastCanOpen: return VariantSetString(result, lastCanOpen.c_str());
      default: return DISP_E_MEMBERNOTFOUND;
    }
  }

  // IOleObject: only Close is the editor's.
  HRESULT SetClientSite(IOleClientSite *) override { return E_NOTIMPL; }
  HRESULT GetClientSite(IOleClientSite **) override { return E_NOTIMPL; }
  HRESULT SetHostNames(LPCOLESTR, LPCOLESTR) override { return E_NOTIMPL; }
  // Counts the request and gives the preset answer, but leaves the native window and the host
  // alone. Destroying the window is up to Quit, so a test can tell the two steps apart.
  HRESULT Close(DWORD option) override {
    ++closes;
    lastCloseOption = option;
    return closeResult;
  }
  HRESULT SetMoniker(DWORD, IMoniker *) override { return E_NOTIMPL; }
  HRESULT GetMoniker(DWORD, DWORD, IMoniker **) override { return E_NOTIMPL; }
  HRESULT InitFromData(IDataObject *, BOOL, DWORD) override { return E_NOTIMPL; }
  HRESULT GetClipboardData(DWORD, IDataObject **) override { return E_NOTIMPL; }
  HRESULT DoVerb(LONG, MSG *, IOleClientSite *, LONG, HWND, LPCRECT) override { return E_NOTIMPL; }
  HRESULT EnumVerbs(IEnumOLEVERB **) override { return E_NOTIMPL; }
  HRESULT Update() override { return E_NOTIMPL; }
  HRESULT IsUpToDate() override { return E_NOTIMPL; }
  HRESULT GetUserClassID(CLSID *) override { return E_NOTIMPL; }
  HRESULT GetUserType(DWORD, LPOLESTR *) override { return E_NOTIMPL; }
  HRESULT SetExtent(DWORD, SIZE *) override { return E_NOTIMPL; }
  HRESULT GetExtent(DWORD, SIZE *) override { return E_NOTIMPL; }
  HRESULT Advise(IAdviseSink *, DWORD *) override { return E_NOTIMPL; }
  HRESULT Unadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT EnumAdvise(IEnumSTATDATA **) override { return E_NOTIMPL; }
  HRESULT GetMiscStatus(DWORD, DWORD *) override { return E_NOTIMPL; }
  HRESULT SetColorScheme(tagLOGPALETTE *) override { return E_NOTIMPL; }

  // IHostDepends
  HRESULT SetHost(IUnknown *newHost) override {
    // The new host is referenced before the old one is released, so setting the same host again
    // cannot destroy it in between. Null just drops the host, and "Hosted" then reads 0.
    if (newHost) newHost->AddRef();
    if (host) host->Release();
    host = newHost;
    return S_OK;
  }
  HRESULT QueryHostInterface(REFIID, void **ppv) override {
    if (ppv) *ppv = nullptr;
    return E_NOINTERFACE;
  }

  HWND Handle() const { return hwnd; }
  // A preset failure comes back before any window is made, with the output null. Otherwise the
  // window is created once, and later calls get the same handle until Quit.
  HRESULT CreateEditorWindow(HWND *out) {
    *out = nullptr;
    if (FAILED(createResult)) return createResult;
    if (!hwnd) hwnd = CreateWindowExW(0, u"Static", u"Editor", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
    *out = hwnd;
    return S_OK;
  }

 private:
  bool Knows(DISPID id) const override { return id != kHwnd && id != kCreate; }
  void DestroyEditorWindow() {
    if (hwnd) DestroyWindow(hwnd);
    // Cleared so that a later Quit or the destructor does not destroy the same handle twice.
    hwnd = nullptr;
  }

  CEditorWindow *window;
  IUnknown *host = nullptr;
  HWND hwnd = nullptr;
  HRESULT closeResult = S_OK;
  HRESULT createResult = S_OK;
  int closes = 0, quits = 0;
  DWORD lastCloseOption = ~0u;
  std::u16string lastCanOpen;
};

HRESULT CEditorWindow::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *result, EXCEPINFO *, UINT *) {
  // The owner is null once the editor has been destroyed while someone still held the window
  // object.
  if (!owner) return E_UNEXPECTED;
  if (id == kHwnd) return VariantSetInt(result, static_cast<INT>(reinterpret_cast<INT_PTR>(owner->Handle())));
  if (id != kCreate) return DISP_E_MEMBERNOTFOUND;
  HWND created = nullptr;
  HRESULT hr = owner->CreateEditorWindow(&created);
  if (FAILED(hr)) return hr;
  return VariantSetInt(result, static_cast<INT>(reinterpret_cast<INT_PTR>(created)));
}

class CEditorFactory final : public bUnk, public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (IsEqualGuid(riid, IID_IClassFactory)) {
      *ppv = static_cast<IClassFactory *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    if (g_living) return g_living->QueryInterface(riid, ppv);
    auto *editor = new CEditor;
    HRESULT hr = editor->QueryInterface(riid, ppv);
    // Drops the creator's reference: after a successful query the caller holds the only one, after
    // a failed query the editor is destroyed here.
    editor->Release();
    return hr;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};
}  // namespace

QV_EXPORT HRESULT DllGetClassObject(REFCLSID, REFIID riid, LPVOID *ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  auto *factory = new CEditorFactory;
  HRESULT hr = factory->QueryInterface(riid, ppv);
  factory->Release();
  return hr;
}

QV_EXPORT HRESULT DllCanUnloadNow() { return GetModuleLockCount() == 0 ? S_OK : S_FALSE; }
