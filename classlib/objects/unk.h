// Reference-counted object base (bUnk, bUnkAgg), the module lock count and interface helpers.
#pragma once
#include <atomic>
#include <cstdlib>
#include <win32/com.h>

// Services of the chain of hosts: slot 3 hands an object its host, slot 4 asks the chain.
QV_DEFINE_GUID(IID_IHostDepends, 0xD0E423D7, 0x29CE, 0x43E2, 0x99, 0xF7, 0xD8, 0x6F, 0x41, 0xBB, 0xDD, 0x68);
struct IHostDepends : IUnknown {
  virtual HRESULT SetHost(IUnknown *host) = 0;
  virtual HRESULT QueryHostInterface(REFIID riid, void **ppv) = 0;
};

// ---- module lock count: live objects and referenced factories of this module ----
LONG ModuleLock();
LONG ModuleUnlock();
LONG GetModuleLockCount();
// What runs when the count returns to 0 (the module's idle action); null for none.
void SetModuleIdleAction(void (*action)());

// Compares as two 64-bit halves, the one comparison QueryInterface uses.
inline bool IsEqualGuid(REFGUID a, REFGUID b) {
  uint64_t x[2], y[2];
  std::memcpy(x, &a, 16);
  std::memcpy(y, &b, 16);
  return x[0] == y[0] && x[1] == y[1];
}

// Base of every object: one count, one module lock from construction to destruction.
class bUnk : public IUnknown {
 public:
  bUnk();
  bUnk(const bUnk &) = delete;
  bUnk &operator=(const bUnk &) = delete;
  virtual ~bUnk();

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;

 protected:
  std::atomic<LONG> refcount{1};
};

// An object that may live inside an outer object (COM aggregation). No reference is
// held on the outer object; while it is set, the outer object's count is the count.
class bUnkAgg : public bUnk {
 public:
  explicit bUnkAgg(IUnknown *outer);

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;

  IUnknown *Outer() const { return outer; }

 protected:
  enum : DWORD { kReleasing = 1, kAskingOuter = 2 };
  IUnknown *outer;
  DWORD guard = 0;
};

// Creates through the usual pattern: construct (count 1), ask, drop the construction
// reference. `make` returns a new object or null; allocation failures never throw out.
template <class T, class... A>
HRESULT CreateObject(REFIID riid, void **ppv, A &&...args) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  T *object = nullptr;
  try {
    object = new T(static_cast<A &&>(args)...);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  HRESULT hr = object->QueryInterface(riid, ppv);
  object->Release();
  return hr;
}

// ---- helpers on interface pointers ----
HRESULT QueryHostDependsInterface(IUnknown *object, REFIID riid, void **ppv);

template <class I>
void ReleaseAndNull(I *&pointer) {
  if (pointer) {
    I *held = pointer;
    pointer = nullptr;
    held->Release();
  }
}

template <class I>
HRESULT QueryInterfaceInto(IUnknown *object, REFIID riid, I *&pointer) {
  I *fresh = nullptr;
  HRESULT hr = object ? object->QueryInterface(riid, reinterpret_cast<void **>(&fresh)) : E_NOINTERFACE;
  if (FAILED(hr)) fresh = nullptr;
  ReleaseAndNull(pointer);
  pointer = fresh;
  return hr;
}

// Destructor of a one-pointer holder: releases what it holds, leaves the pointer as is.
template <class I>
void ReleaseHeldInterface(I *const &held) {
  if (held) held->Release();
}

template <class P>
P *ExchangePointer(P *&holder, P *fresh) {
  P *old = holder;
  holder = fresh;
  return old;
}

// Member destructor of a holder whose first field is a heap block (not cleared).
inline void FreeOwnedBuffer(void *const &block) { std::free(block); }

// In a class with bUnk and further interfaces, every interface part's IUnknown slots
// lead to the one count of the object: the class writes its QueryInterface and this.
#define QV_UNK_FORWARD(Base)                         \
  ULONG AddRef() override { return Base::AddRef(); } \
  ULONG Release() override { return Base::Release(); }

// The object itself as IUnknown (not one of its interface parts).
template <class T>
IUnknown *UnkOf(T *object) {
  return static_cast<IUnknown *>(static_cast<bUnk *>(object));
}
