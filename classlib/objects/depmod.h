// Loading other modules of the system by name, and creating objects through their
// DllGetClassObject. Modules are only ever loaded from full paths: the candidates the
// owner supplies (by default this module's folder, bin/ beside the program and the
// program's folder), never through a search path or the current folder.
#pragma once
#include <win32/module.h>
#include "objects/arr.h"

// Gives the full path to try for candidate `index` (buffer of 520 characters), or null
// when there are no more.
typedef const WCHAR *(*PFN_CANDIDATE_PATH)(int index, const WCHAR *name, WCHAR *buffer);
// Answers E_FAIL to refuse a loaded module.
typedef HRESULT (*PFN_LOAD_CHECK)(HMODULE module, const WCHAR *path);

class DependentModules {
 public:
  static constexpr int kPathRoom = 520;

  // Initialises COM on this thread for the table's lifetime; the destructor ends it only
  // on the same thread.
  explicit DependentModules(PFN_CANDIDATE_PATH candidates = nullptr, PFN_LOAD_CHECK check = nullptr);
  DependentModules(const DependentModules &) = delete;
  DependentModules &operator=(const DependentModules &) = delete;
  ~DependentModules();

  void SetHost(HINSTANCE ownModule) { own = ownModule; }

  // The DllGetClassObject of the named module, loaded and recorded on first request;
  // a stand-by function answering E_NOINTERFACE when it cannot be loaded.
  PFN_DLLGETCLASSOBJECT LoadDependentModule(const WCHAR *name);
  // Loads one module file given by its full path; null for anything else.
  HMODULE LoadModuleInFolder(const WCHAR *path);
  // 1 when the name is recorded (exact comparison) with that handle.
  int IsLoadedModule(const WCHAR *name, HMODULE module) const;

  UINT Count() const { return modules.Count(); }

  // The default candidates: this module's folder, bin/ beside the program, the program's folder.
  static const WCHAR *DefaultCandidatePath(int index, const WCHAR *name, WCHAR *buffer);

 private:
  int Find(const WCHAR *name) const;
  HMODULE LoadFromCandidates(const WCHAR *name);

  HINSTANCE own = nullptr;
  tArr<WCHAR> names;  // the requested names one after another, each closed
  tArr<PFN_DLLGETCLASSOBJECT> functions;
  tArr<HMODULE> modules;
  PFN_CANDIDATE_PATH candidates;
  PFN_LOAD_CHECK check;
  bool comInitialised = false;
  DWORD initThread = 0;  // the thread whose COM initialisation the table began
};

// Answers every request with E_NOINTERFACE: what a missing module gives.
HRESULT StandbyGetClassObject(REFCLSID clsid, REFIID riid, void **ppv);

// Creates an object of a loaded module: releases what the variable held first; with an
// outer object (aggregation) through the module's class factory, else directly.
HRESULT CreateFromGetClassObject(void **pointer, PFN_DLLGETCLASSOBJECT getClassObject, REFIID riid,
                                 IUnknown *outer);
template <class I>
HRESULT CreateFromGetClassObject(I **pointer, PFN_DLLGETCLASSOBJECT getClassObject, REFIID riid,
                                 IUnknown *outer = nullptr) {
  return CreateFromGetClassObject(reinterpret_cast<void **>(pointer), getClassObject, riid, outer);
}

// Loads a module of the system by file name from this module's own folder only (once;
// kept until the module ends) and asks its DllGetClassObject with GUID_NULL for the
// interface. E_NOINTERFACE with a null output when the module or its export is missing.
HRESULT LoadSiblingModule(const WCHAR *name, REFIID riid, void **ppv);
