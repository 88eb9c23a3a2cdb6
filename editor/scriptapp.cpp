// The editor's script application object and its settings service.
#include "scriptapp.h"

#include "objects/factory.h"
#include "objects/guarded.h"

// Answers dispatch queries from its own tables and passes the rest to an outer object, turns
// setting numbers into reads of the user profile, and finds the name service through the module's
// class factory. Calls to the outer object and to the profile run through Guarded. The outer
// object is not referenced, while the settings object holds its profile until it is destroyed.
CScriptApp::CScriptApp(IUnknown *outer) : bTableDispatch(nullptr, 0, nullptr, 0), outer(outer) {}

HRESULT CScriptApp::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  if (QueryDispatchInterface(riid, ppv) == S_OK) {
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  // The outer object may send the same query back here. The flag makes that nested call end in
  // E_NOINTERFACE instead of recursing, while dispatch queries, tested earlier, still succeed.
  if (outer && !(flags & kInQuery)) {
    flags |= kInQuery;
    HRESULT hr = Guarded([&] { return outer->QueryInterface(riid, ppv); });
    flags &= ~static_cast<DWORD>(kInQuery);
    return hr;
  }
  // With an outer object IUnknown is its to answer, so that the pair shows one identity.
  if (!outer && IsEqualGuid(riid, IID_IUnknown)) {
    *ppv = static_cast<bUnk *>(this);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

CEditorSettings::CEditorSettings(IProfileW *profile) : profile(profile) {
  if (profile) profile->AddRef();
}

CEditorSettings::~CEditorSettings() {
  if (profile) profile->Release();
}

HRESULT CEditorSettings::QueryInterface(REFIID riid, void **ppv) {
  if (ppv && IsEqualGuid(riid, IID_IEditorSettings)) {
    *ppv = static_cast<IEditorSettings *>(this);
    AddRef();
    return S_OK;
  }
  return bUnk::QueryInterface(riid, ppv);
}

HRESULT CEditorSettings::GetPathByNumber(UINT number, WCHAR *buffer, ULONG *count) {
  if (!buffer || !count) return E_POINTER;
  const WCHAR *name = nullptr;
  switch (number) {
    case kEditorPathAutoStart: name = u"AutoStart"; break;
    case kEditorPathMultiLang: name = u"MultiLang"; break;
    case kEditorPathBinaries: name = u"Binaries"; break;
    case kEditorPathUserData: name = u"UserData"; break;
    default: return E_INVALIDARG;
  }
  if (!profile) return E_FAIL;
  // GetPath overwrites the count, so the buffer's size is kept for the test below: with room for
  // 260, a returned 259 is S_OK and 260 is S_FALSE.
  ULONG room = *count;
  HRESULT hr = Guarded([&] { return profile->GetPath(name, buffer, count); });
  if (hr != S_OK || *count >= room) return hr == S_OK ? S_FALSE : hr;
  return S_OK;
}

HRESULT CEditorSettings::GetValueByNumber(UINT number, LONG *value) {
  if (!value) return E_POINTER;
  if (number != kEditorValueUserMode) return E_INVALIDARG;
  if (!profile) return E_FAIL;
  // Read into a local, so the caller's value stays untouched on failure.
  DWORD mode = 0;
  HRESULT hr = Guarded([&] { return profile->GetValue(QVPROF_USERMODE, &mode, sizeof mode); });
  if (hr != S_OK) return hr;
  *value = static_cast<LONG>(mode);
  return S_OK;
}

HRESULT QueryComponentName(IComponentName **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  bClassFactory *module = nullptr;
  if (FAILED(GetModuleClassFactory(&module, GUID_NULL))) return E_NOINTERFACE;
  HRESULT hr = module->QueryInterface(IID_IComponentName, reinterpret_cast<void **>(out));
  // Only the module reference is given back; the one in out belongs to the caller.
  module->Release();
  return hr;
}
