// User plug-ins and their container.
#include "plugins.h"

#include "objects/strings.h"

// ---- iPlugInUser ----
HRESULT iPlugInUser::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IPlugIn)) {
    *ppv = static_cast<IPlugIn *>(this);
  } else if (IsEqualGuid(riid, IID_IUserDefinedError)) {
    *ppv = static_cast<IUserDefinedError *>(this);
  } else if (IsEqualGuid(riid, IID_IPersist)) {
    *ppv = static_cast<IPersist *>(this);
  } else if (IsEqualGuid(riid, IID_IHostDepends)) {
    *ppv = static_cast<IHostDepends *>(this);
  } else if (IsEqualGuid(riid, IID_IPlugInUserObject)) {
    *ppv = static_cast<IPlugInUserObject *>(this);
  } else {
    return bUnk::QueryInterface(riid, ppv);  // no settings page: IPropertyPage is refused
  }
  AddRef();
  return S_OK;
}

HRESULT iPlugInUser::QueryHostInterface(REFIID, void **ppv) {
  if (ppv) *ppv = nullptr;
  return E_NOINTERFACE;
}

HRESULT iPlugInUser::GetText(int kind, IMalloc *allocator, WCHAR **text, ULONG *length) {
  if (!allocator || !text) return E_POINTER;
  *text = nullptr;
  WCHAR number[16];
  const WCHAR *source;
  if (kind == 0) {
    source = name.Text();
  } else if (kind == 1) {
    WcsFormat(number, 16, u"%i", weight);
    source = number;
  } else {
    return E_INVALIDARG;
  }
  size_t n = StrLenW(source);
  auto *copy = static_cast<WCHAR *>(allocator->Alloc((n + 4) * sizeof(WCHAR)));
  if (!copy) return E_OUTOFMEMORY;
  WcsPutText(copy, static_cast<int>(n) + 4, 0, source, static_cast<int>(n));
  copy[n] = 0;
  *text = copy;
  if (length) *length = static_cast<ULONG>(n);
  return S_OK;
}

HRESULT iPlugInUser::SetText(int kind, const WCHAR *text, ULONG length) {
  if (!text) return E_POINTER;
  if (kind == 0) {
    name.PutText(0, text, static_cast<int>(length));
  } else if (kind == 1) {
    weight = WcsToInt(text);
  } else {
    return E_INVALIDARG;
  }
  return S_OK;
}

HRESULT iPlugInUser::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = classId;
  return S_OK;
}

HRESULT iPlugInUser::IsNamed(const WCHAR *other) {
  if (!other) return E_INVALIDARG;
  return SameName(name.Text(), other) ? S_OK : S_FALSE;
}

bool iPlugInUser::SameName(const WCHAR *a, const WCHAR *b) {
  size_t n = StrLenW(a);
  return n == StrLenW(b) && WcsCompareN(a, b, n) == 0;
}

HRESULT iPlugInUser::HasClassId(const CLSID *clsid) {
  if (!clsid) return E_INVALIDARG;
  return IsEqualGuid(*clsid, classId) ? S_OK : S_FALSE;
}

HRESULT iPlugInUser::Init(const WCHAR *newName, const CLSID *clsid) {
  if (!newName) return E_INVALIDARG;
  name.PutText(0, newName, -1);
  if (clsid) classId = *clsid;
  return S_OK;
}

// ---- iUserPlugIn ----
iUserPlugIn::~iUserPlugIn() { ReleaseInterface(host); }

HRESULT iUserPlugIn::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IPlugIn)) {
    *ppv = static_cast<IPlugIn *>(this);
  } else if (IsEqualGuid(riid, IID_INode) || IsEqualGuid(riid, IID_INodeEx)) {
    *ppv = static_cast<INodeEx *>(this);
  } else if (IsEqualGuid(riid, IID_IUserPlugInsCollection)) {
    *ppv = static_cast<IUserPlugInsCollection *>(this);
  } else {
    return bUnk::QueryInterface(riid, ppv);
  }
  AddRef();
  return S_OK;
}

HRESULT iUserPlugIn::SetHost(IUnknown *newHost) {
  AssignInterface(host, newHost);
  return S_OK;
}

HRESULT iUserPlugIn::FindByName(const WCHAR *name, IUnknown **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  INode *child = firstChild;
  if (child) child->AddRef();
  while (child) {
    IPlugInUserObject *user = nullptr;
    if (SUCCEEDED(child->QueryInterface(IID_IPlugInUserObject, reinterpret_cast<void **>(&user))) && user) {
      bool named = user->IsNamed(name) == S_OK;
      if (named) user->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(out));
      user->Release();
      if (named && *out) {
        child->Release();
        return S_OK;
      }
    }
    INode *following = nullptr;
    if (child->GetNext(&following) != S_OK) following = nullptr;
    child->Release();
    child = following;
  }
  return E_NOINTERFACE;
}

HRESULT iUserPlugIn::ReleaseAll() {
  ReleaseNodeChain(firstChild);
  return S_OK;
}
