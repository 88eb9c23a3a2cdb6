// The module frame: the static factory, the standard registration node and the module
// exports, put into a module by one macro in one of its sources:
//
//   QV_MODULE(CClassFactory, kModuleClsid)
//
// defines the static factory (of the module's class derived from bClassFactory), the
// bClassFactoryReg node naming the module class identifier, and the exports
// DllGetClassObject, DllCanUnloadNow, DllRegisterServer, DllUnregisterServer,
// DllDepends, DllClosing, DllCleanUp and DllMain. The module customises them through
// its factory class: CreateInstance (what it hands out), ReleaseGlobals (DllCleanUp),
// OnModuleClosing, OnUnload, ProcessAttach/ProcessDetach (DllMain).
//
// A module that exports fewer functions uses QV_MODULE_FACTORY and picks the
// QV_EXPORT_* macros it needs; QV_EXPORT_DLLMAIN is left out by a module that writes
// its own DllMain (which then calls ModuleMain or bClassFactory::Init itself).
#pragma once
#include <win32/module.h>
#include "objects/factory.h"

// Bodies of the exports, in the class library.
HRESULT ModuleGetClassObject(REFCLSID clsid, REFIID riid, void **ppv);
HRESULT ModuleCanUnloadNow();
HRESULT ModuleRegisterServer();
HRESULT ModuleUnregisterServer();
HRESULT ModuleDepends(HMODULE dependant);
HRESULT ModuleClosing(HMODULE closing);
HRESULT ModuleCleanUp();
BOOL ModuleMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

// Tells every module that recorded itself through DllDepends that this one closes,
// then empties the list of dependants.
void CloseDependentModules();
// The handles recorded by DllDepends, in order.
const tArr<HMODULE> &Dependants();
// Work a part of the class library leaves for the module's unload: run at DLL_PROCESS_DETACH
// after the factory's ProcessDetach, the last added first. An action is kept once; false when
// there is no room for it (a handful of parts use this).
bool AtModuleDetach(void (*action)());

#define QV_MODULE_FACTORY(FactoryClass, moduleClsid) \
  namespace {                                        \
  FactoryClass qv_staticFactory{true};               \
  bClassFactoryReg qv_staticClassReg{moduleClsid};   \
  }

#define QV_EXPORT_DLLGETCLASSOBJECT()                                    \
  QV_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID *ppv) { \
    return ModuleGetClassObject(clsid, riid, ppv);                       \
  }
#define QV_EXPORT_DLLCANUNLOADNOW() \
  QV_EXPORT HRESULT DllCanUnloadNow() { return ModuleCanUnloadNow(); }
#define QV_EXPORT_DLLREGISTRATION()                                      \
  QV_EXPORT HRESULT DllRegisterServer() { return ModuleRegisterServer(); } \
  QV_EXPORT HRESULT DllUnregisterServer() { return ModuleUnregisterServer(); }
#define QV_EXPORT_DLLDEPENDS()                                                     \
  QV_EXPORT HRESULT DllDepends(HMODULE dependant) { return ModuleDepends(dependant); } \
  QV_EXPORT HRESULT DllClosing(HMODULE closing) { return ModuleClosing(closing); }
#define QV_EXPORT_DLLCLEANUP() \
  QV_EXPORT HRESULT DllCleanUp() { return ModuleCleanUp(); }
#define QV_EXPORT_DLLMAIN()                                                     \
  QV_EXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) { \
    return ModuleMain(instance, reason, reserved);                             \
  }

#define QV_MODULE_EXPORTS()        \
  QV_EXPORT_DLLGETCLASSOBJECT()    \
  QV_EXPORT_DLLCANUNLOADNOW()      \
  QV_EXPORT_DLLREGISTRATION()      \
  QV_EXPORT_DLLDEPENDS()           \
  QV_EXPORT_DLLCLEANUP()           \
  QV_EXPORT_DLLMAIN()

#define QV_MODULE(FactoryClass, moduleClsid)  \
  QV_MODULE_FACTORY(FactoryClass, moduleClsid) \
  QV_MODULE_EXPORTS()

// An export found by GetProcAddress, as the function type it has.
template <class F>
F ProcAs(FARPROC proc) {
  return reinterpret_cast<F>(reinterpret_cast<void *>(proc));
}

// Signatures of the frame's further exports.
typedef HRESULT (*PFN_DLLDEPENDS)(HMODULE dependant);
typedef HRESULT (*PFN_DLLCLOSING)(HMODULE closing);
typedef HRESULT (*PFN_DLLCLEANUP)(void);
