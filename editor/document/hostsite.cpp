// The site object of the editor's documents.
#include "document/hostsite.h"

// Stands between listeners and a target object: it answers IHostDepends and IUnknown itself with
// its own count and forwards the other calls to the target, loaded once per call, so after Detach
// they fail with E_NOINTERFACE or E_FAIL.
HRESULT CHostSite::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IHostDepends) || IsEqualGuid(riid, IID_IUnknown)) {
    *ppv = static_cast<IHostDepends *>(this);
    AddRef();
    return S_OK;
  }
  IHostDepends *t = target.load();
  return t ? t->QueryInterface(riid, ppv) : E_NOINTERFACE;
}

ULONG CHostSite::Release() {
  LONG n = --count;
  if (n == 0) delete this;
  return static_cast<ULONG>(n);
}

HRESULT CHostSite::SetHost(IUnknown *host) {
  IHostDepends *t = target.load();
  return t ? t->SetHost(host) : E_FAIL;
}

HRESULT CHostSite::QueryHostInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  IHostDepends *t = target.load();
  return t ? t->QueryHostInterface(riid, ppv) : E_NOINTERFACE;
}
