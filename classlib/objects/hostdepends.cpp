// The host chain's service look-up and the detachable connectors.
#include "objects/hostdepends.h"

bHostDepends::~bHostDepends() {
  if (connector) {
    // Others may still hold the connector after this release, so its pointer back to this object
    // is cleared first.
    connector->Detach();
    ReleaseAndNull(connector);
  }
  ReleaseAndNull(host);
}

HRESULT bHostDepends::SetHost(IUnknown *fresh) {
  // Counting the new host before releasing the old keeps an object alive that is set again while
  // this holds its only reference.
  if (fresh) fresh->AddRef();
  IUnknown *old = host;
  host = fresh;
  if (old) old->Release();
  return S_OK;
}

HRESULT bHostDepends::QueryHostInterface(REFIID riid, void **ppv) {
  if (!host) return E_NOINTERFACE;
  if (!ppv) return E_POINTER;
  if (host->QueryInterface(riid, ppv) == S_OK) return S_OK;
  // The host lacks the interface itself, so it is asked to search its own host in turn, and the
  // request climbs the chain until one answers or the chain ends.
  IHostDepends *up = nullptr;
  if (FAILED(host->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&up))) || !up) return E_NOINTERFACE;
  HRESULT hr = up->QueryHostInterface(riid, ppv);
  up->Release();
  return hr;
}

bHostDepends::iConnector *bHostDepends::GetConnector() {
  if (!connector) connector = new iConnector(this);
  return connector;
}

HRESULT bHostDepends::iConnector::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  // The connector answers its own identity, so that stays the same after Detach; other interfaces
  // come from the owner while it is attached.
  if (IsEqualGuid(riid, IID_IHostDepends) || IsEqualGuid(riid, IID_IUnknown)) {
    *ppv = static_cast<IHostDepends *>(this);
    AddRef();
    return S_OK;
  }
  if (owner) return owner->QueryInterface(riid, ppv);
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG bHostDepends::iConnector::Release() {
  // The new count is kept in a local because the member is gone after the delete.
  LONG n = --count;
  if (n == 0) delete this;
  return static_cast<ULONG>(n);
}

HRESULT bHostDepends::iConnector::SetHost(IUnknown *host) { return owner ? owner->SetHost(host) : E_FAIL; }

HRESULT bHostDepends::iConnector::QueryHostInterface(REFIID riid, void **ppv) {
  return owner ? owner->QueryHostInterface(riid, ppv) : E_NOINTERFACE;
}

HRESULT CHostConn::iHostConnector::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGuid(riid, IID_IUnknown)) {
    *ppv = static_cast<IUnknown *>(this);
    AddRef();
    return S_OK;
  }
  // The target is held without a reference, so it must be cleared before the target goes away.
  if (target) return target->QueryInterface(riid, ppv);
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG CHostConn::iHostConnector::Release() {
  LONG n = --count;
  if (n == 0) delete this;
  return static_cast<ULONG>(n);
}

void ReleaseHostConnector(CHostConn::iHostConnector *&link) {
  if (!link) return;
  // Remaining holders of the link then get E_NOINTERFACE instead of reaching the old target.
  link->SetTarget(nullptr);
  ReleaseAndNull(link);
}
