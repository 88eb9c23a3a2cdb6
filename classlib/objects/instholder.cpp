// The plug-in module holder's identity, file name and object creation.
#include "objects/instholder.h"

#include "objects/depmod.h"
#include "objects/module.h"
#include "objects/strings.h"

HRESULT iInstanceHolder::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  // Both interfaces derive from IUnknown separately, so each needs its own cast to get the right
  // pointer. Both share the one count in bUnk.
  if (IsEqualGuid(riid, IID_IInstanceHolder)) {
    *ppv = static_cast<IInstanceHolder *>(this);
  } else if (IsEqualGuid(riid, IID_IInstanceFactory)) {
    *ppv = static_cast<IInstanceFactory *>(this);
  } else {
    return bUnk::QueryInterface(riid, ppv);
  }
  bUnk::AddRef();
  return S_OK;
}

HRESULT iInstanceHolder::GetFileName(IMalloc *allocator, WCHAR **out) {
  if (!allocator) return E_INVALIDARG;
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!module) return E_FAIL;
  WCHAR path[516];
  DWORD n = GetModuleFileNameW(module, path, 516);
  // A full buffer means the name was cut: a cut name would name another file.
  if (n == 0 || n >= 516) return E_FAIL;
  // The length from GetModuleFileNameW leaves out the closing 0, hence the extra unit: a name of
  // 12 units takes 26 bytes. The caller frees the block through the same allocator.
  auto *copy = static_cast<WCHAR *>(allocator->Alloc((n + 1) * sizeof(WCHAR)));
  if (!copy) return E_OUTOFMEMORY;
  WcsPutText(copy, static_cast<int>(n) + 1, 0, path, static_cast<int>(n));
  *out = copy;
  return S_OK;
}

HRESULT iInstanceHolder::CreateInstance(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!module) return E_NOINTERFACE;
  // The export is looked up on every call; a module without it is answered like one that lacks the
  // interface.
  auto getClassObject = ProcAs<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
  if (!getClassObject) return E_NOINTERFACE;
  return CreateFromGetClassObject(ppv, getClassObject, riid, nullptr);
}
