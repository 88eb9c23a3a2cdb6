// The running object table, in-process: RegisterActiveObject, RevokeActiveObject, GetActiveObject.
#include <mutex>
#include <new>
#include <vector>

#include "com/internal.h"

namespace {

struct Registration {
  DWORD cookie;
  CLSID clsid;
  IUnknown *object;  // holds a reference when strong
  bool strong;
};

struct RunningObjects {
  std::mutex lock;
  std::vector<Registration> registrations;
  DWORD nextCookie = 1;
};

RunningObjects &Table() {
  static auto *table = new RunningObjects;  // lives until exit, as registrations may
  return *table;
}

}  // namespace

HRESULT RegisterActiveObject(IUnknown *unk, REFCLSID clsid, DWORD flags, DWORD *cookie) {
  if (!unk || !cookie || (flags != ACTIVEOBJECT_STRONG && flags != ACTIVEOBJECT_WEAK)) return E_INVALIDARG;
  *cookie = 0;
  IUnknown *identity = nullptr;  // the object's own IUnknown, as COM compares identities by it
  HRESULT hr = unk->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&identity));
  if (FAILED(hr)) return hr;
  bool strong = flags == ACTIVEOBJECT_STRONG;
  // A weak registration keeps the bare pointer and gives back the reference QueryInterface took,
  // so it does not keep the object alive; it has to be revoked before the object goes.
  if (!strong) identity->Release();
  try {
    auto &table = Table();
    std::lock_guard guard(table.lock);
    DWORD value = table.nextCookie++;
    // Failure leaves 0 in *cookie, so 0 is never handed out: after 0xFFFFFFFF the counter goes on
    // with 1.
    if (table.nextCookie == 0) table.nextCookie = 1;
    table.registrations.push_back({value, clsid, identity, strong});
    *cookie = value;
    return S_OK;
  } catch (const std::bad_alloc &) {
    // push_back threw, so no entry owns the strong reference; a weak one was given back above.
    if (strong) identity->Release();
    return E_OUTOFMEMORY;
  }
}

HRESULT RevokeActiveObject(DWORD cookie, LPVOID) {
  Registration revoked{};
  {
    auto &table = Table();
    std::lock_guard guard(table.lock);
    auto &list = table.registrations;
    auto it = list.begin();
    while (it != list.end() && it->cookie != cookie) ++it;
    if (it == list.end()) return E_INVALIDARG;
    // Copied out because the erase destroys the entry, and its reference is released later.
    revoked = *it;
    list.erase(it);
  }
  if (revoked.strong) revoked.object->Release();  // outside the lock: the object may go now
  return S_OK;
}

HRESULT GetActiveObject(REFCLSID clsid, LPVOID, IUnknown **unk) {
  if (!unk) return E_INVALIDARG;
  *unk = nullptr;
  auto &table = Table();
  std::lock_guard guard(table.lock);
  // Entries are appended and erased in place, so of several for one clsid the oldest is found.
  for (const Registration &registration : table.registrations) {
    if (registration.clsid != clsid) continue;
    // Taken under the lock, so a revocation on another thread cannot release the object before the
    // caller's reference exists.
    registration.object->AddRef();
    *unk = registration.object;
    return S_OK;
  }
  return MK_E_UNAVAILABLE;
}
