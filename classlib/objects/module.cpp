// Bodies of the module exports: class objects, unloading, registration, dependants.
#include "objects/module.h"

#include <mutex>
#include <new>
#include "objects/guarded.h"

namespace {
// Routes calls on the module's exports to the class factory, to the registration nodes or to the
// two lists kept here: the modules that depend on this one and the actions to run at process
// detach. Code that gets the factory from GetModuleClassFactory releases it when done; code that
// gets it from CurrentClassFactory does not. At process detach the factory's ProcessDetach comes
// first, then the actions, newest first.
tArr<HMODULE> g_dependants;

// The unload actions: a fixed table, so that nothing is made at module start.
constexpr int kDetachSlots = 8;
void (*g_detachActions[kDetachSlots])() = {};
// Slots below this count hold actions and the rest are null; both are touched only under
// g_detachLock.
int g_detachCount = 0;
std::mutex g_detachLock;

void RunDetachActions() {
  for (;;) {
    void (*action)() = nullptr;
    {
      std::lock_guard lock(g_detachLock);
      if (g_detachCount == 0) return;
      action = g_detachActions[--g_detachCount];
      g_detachActions[g_detachCount] = nullptr;
    }
    // Runs with the lock released, so an action may itself call AtModuleDetach; what it adds is
    // taken by the next pass of the loop.
    action();
  }
}

HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  PFN_CREATOR creator;
  UINT index;
  // A class that FindClass knows gets a factory object of its own; any other request goes on to
  // the module's factory.
  if (IsEqualGuid(riid, IID_IClassFactory) && FindClass(clsid, &creator, &index)) {
    *ppv = static_cast<IClassFactory *>(new iObjectFactory(creator, index));
    return S_OK;
  }
  *ppv = nullptr;
  bClassFactory *factory = nullptr;
  if (FAILED(GetModuleClassFactory(&factory, clsid))) return E_NOINTERFACE;
  HRESULT hr;
  if (IsEqualGuid(riid, IID_IClassFactory)) {
    hr = factory->QueryInterface(riid, ppv);
  } else {
    hr = factory->CreateInstance(nullptr, riid, ppv);
    // Creating an object is tried first; only when that fails is the factory itself asked for the
    // interface.
    if (FAILED(hr)) hr = factory->QueryInterface(riid, ppv);
  }
  factory->Release();
  return hr;
}

HRESULT CanUnloadNow() {
  if (GetModuleLockCount() != 0 || !CurrentClassFactory()) return S_FALSE;
  bClassFactory *factory = nullptr;
  if (FAILED(GetModuleClassFactory(&factory, GUID_NULL))) return S_OK;
  // A LockServer lock keeps the module as it is: its globals stay for the locker.
  LONG locks = factory->LockCount();
  if (locks == 0) factory->Cleanup();
  factory->Release();
  return locks != 0 ? S_FALSE : S_OK;
}

// Registers (or unregisters) every node: the static node first when registering, last
// when unregistering. A failing node does not stop the others.
HRESULT RunRegistration(bool registering) {
  bClassFactory *factory = nullptr;
  HRESULT hr = GetModuleClassFactory(&factory, GUID_NULL);
  if (FAILED(hr)) return hr;
  HINSTANCE instance = factory->Instance() ? factory->Instance() : GetModuleInstance();
  bClassFactoryReg *own = bClassFactoryReg::Static();
  // An empty node list starts as a failure and ends in SELFREG_E_CLASS. The &= below, unlike &&,
  // evaluates its right side every time, so nodes after a failing one are still called.
  bool ok = vClassReg::Head() != nullptr;
  if (registering && own) ok &= own->Register(instance) != 0;
  for (vClassReg *node = vClassReg::Head(); node; node = node->Next()) {
    if (node == own) continue;
    ok &= (registering ? node->Register(instance) : node->Unregister(instance)) != 0;
  }
  if (!registering && own) ok &= own->Unregister(instance) != 0;
  factory->Release();
  return ok ? S_OK : SELFREG_E_CLASS;
}
}  // namespace

HRESULT ModuleGetClassObject(REFCLSID clsid, REFIID riid, void **ppv) {
  return Guarded([&] { return GetClassObject(clsid, riid, ppv); });
}

HRESULT ModuleCanUnloadNow() { return Guarded(CanUnloadNow); }
HRESULT ModuleRegisterServer() { return Guarded([] { return RunRegistration(true); }); }
HRESULT ModuleUnregisterServer() { return Guarded([] { return RunRegistration(false); }); }

HRESULT ModuleDepends(HMODULE dependant) {
  return Guarded([&] {
    // A handle is recorded once, so a module that reports itself twice still gets a single
    // DllClosing call.
    if (g_dependants.Find(dependant) < 0) g_dependants.Add(dependant);
    return S_OK;
  });
}

HRESULT ModuleClosing(HMODULE closing) {
  return Guarded([&] {
    g_dependants.RemoveItem(closing);
    bClassFactory *factory = nullptr;
    if (SUCCEEDED(GetModuleClassFactory(&factory, GUID_NULL))) {
      factory->OnModuleClosing(closing);
      factory->Release();
    }
    return S_OK;
  });
}

HRESULT ModuleCleanUp() {
  return Guarded([] {
    if (bClassFactory *factory = CurrentClassFactory()) factory->ReleaseGlobals();
    return S_OK;
  });
}

const tArr<HMODULE> &Dependants() { return g_dependants; }

bool AtModuleDetach(void (*action)()) {
  if (!action) return false;
  std::lock_guard lock(g_detachLock);
  // Looked up before the test for room, so an action already kept gives true even when the table
  // is full.
  for (int i = 0; i < g_detachCount; ++i)
    if (g_detachActions[i] == action) return true;
  if (g_detachCount == kDetachSlots) return false;
  g_detachActions[g_detachCount++] = action;
  return true;
}

void CloseDependentModules() {
  HMODULE self = GetModuleInstance();
  for (UINT i = 0; i < g_dependants.Count(); ++i) {
    // A dependant without a DllClosing export is skipped.
    auto closing = ProcAs<PFN_DLLCLOSING>(GetProcAddress(g_dependants[i], "DllClosing"));
    if (closing) closing(self);
  }
  g_dependants.RemoveAll();
}

BOOL ModuleMain(HINSTANCE instance, DWORD reason, LPVOID) {
  try {
    bClassFactory *factory = CurrentClassFactory();
    if (!factory) {
      // With no factory the attach is refused, which makes the load fail, but actions already kept
      // still run at detach.
      if (reason == DLL_PROCESS_DETACH) RunDetachActions();
      return reason == DLL_PROCESS_ATTACH ? FALSE : TRUE;
    }
    switch (reason) {
      case DLL_PROCESS_ATTACH: return factory->ProcessAttach(instance);
      case DLL_PROCESS_DETACH:
        factory->ProcessDetach();
        RunDetachActions();
        break;
      case DLL_THREAD_ATTACH: factory->ThreadAttach(); break;
      case DLL_THREAD_DETACH: factory->ThreadDetach(); break;
      default: break;
    }
    return TRUE;
  } catch (...) {
    // Keeps a C++ exception from leaving through DllMain into the loader; during process attach
    // the FALSE makes the load fail.
    return FALSE;
  }
}
