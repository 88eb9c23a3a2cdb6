// The object base, its aggregatable form and the module lock count.
#include "objects/unk.h"

namespace {
std::atomic<LONG> g_moduleLocks{0};
std::atomic<void (*)()> g_idleAction{nullptr};
}  // namespace

LONG ModuleLock() { return ++g_moduleLocks; }

LONG ModuleUnlock() {
  LONG count = --g_moduleLocks;
  if (count == 0) {
    if (auto action = g_idleAction.load()) action();
  }
  return count;
}

LONG GetModuleLockCount() { return g_moduleLocks.load(); }

void SetModuleIdleAction(void (*action)()) { g_idleAction = action; }

// ---- bUnk ----
bUnk::bUnk() { ModuleLock(); }

bUnk::~bUnk() { ModuleUnlock(); }

HRESULT bUnk::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGuid(riid, IID_IUnknown)) {
    *ppv = static_cast<IUnknown *>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG bUnk::AddRef() { return static_cast<ULONG>(++refcount); }

ULONG bUnk::Release() {
  LONG count = --refcount;
  if (count == 0) delete this;
  return static_cast<ULONG>(count);
}

// ---- bUnkAgg ----
bUnkAgg::bUnkAgg(IUnknown *outerObject) : outer(outerObject) {}

HRESULT bUnkAgg::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  if (outer && !(guard & kAskingOuter)) {
    // The outer object may ask us back for what it lacks: the guard bit turns that
    // second question into E_NOINTERFACE instead of an endless loop.
    guard |= kAskingOuter;
    HRESULT hr = outer->QueryInterface(riid, ppv);
    guard &= ~kAskingOuter;
    return hr;
  }
  if (!outer && IsEqualGuid(riid, IID_IUnknown)) {
    *ppv = static_cast<IUnknown *>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG bUnkAgg::AddRef() { return outer ? outer->AddRef() : static_cast<ULONG>(++refcount); }

ULONG bUnkAgg::Release() {
  // The outer object's destructor releases us while our own Release runs: ignore that.
  if (guard & kReleasing) return 0;
  guard |= kReleasing;
  ULONG count = outer ? outer->Release() : static_cast<ULONG>(--refcount);
  guard &= ~kReleasing;
  if (count != 0) return count;
  outer = nullptr;
  refcount = 0;
  delete this;
  return 0;
}

HRESULT QueryHostDependsInterface(IUnknown *object, REFIID riid, void **ppv) {
  if (!object) return E_NOINTERFACE;
  IHostDepends *depends = nullptr;
  if (FAILED(object->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&depends))) || !depends)
    return E_NOINTERFACE;
  HRESULT hr = depends->QueryHostInterface(riid, ppv);
  depends->Release();
  return hr;
}
