// Class factories and registration nodes of a module: the static bClassFactory,
// iObjectFactory for class-table entries, vClassReg/bClassFactoryReg, iObjectSafety.
#pragma once
#include <atomic>
#include "objects/arr.h"
#include "objects/unk.h"

// Creator of a class-table entry: (outer, iid, out, index of the entry).
typedef HRESULT (*PFN_CREATOR)(IUnknown *outer, REFIID riid, void **ppv, UINT index);

class bClassFactory : public IClassFactory {
 public:
  static constexpr ULONG kStaticMark = 0x80000000u;

  // The static flag marks the module's one static factory: its count carries the mark
  // and it takes a module lock only while somebody references it.
  explicit bClassFactory(bool isStatic);
  bClassFactory(const bClassFactory &) = delete;
  bClassFactory &operator=(const bClassFactory &) = delete;
  virtual ~bClassFactory();

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override;
  HRESULT LockServer(BOOL lock) override;

  virtual int OnModuleClosing(HMODULE module);
  // Run by DllCanUnloadNow before it answers: the module's clean-up (ReleaseGlobals).
  virtual void Cleanup();
  virtual void OnActivate(int flag);
  virtual LONG ThreadAttach();
  virtual LONG ThreadDetach();

  // Hooks of the module frame. ReleaseGlobals is the body of DllCleanUp; OnUnload is
  // the module's idle action (the module lock count came back to 0); ProcessAttach and
  // ProcessDetach are the module's DllMain work (bases: Init; CloseDependentModules).
  virtual HRESULT ReleaseGlobals();
  virtual void OnUnload();
  virtual BOOL ProcessAttach(HINSTANCE instance);
  virtual void ProcessDetach();

  // Keeps the instance in the static factory and builds the class table.
  static void Init(HINSTANCE instance);

  HINSTANCE Instance() const { return instance; }
  LONG LockCount() const { return locks.load(); }
  LONG ThreadCount() const { return threads.load(); }
  ULONG RawCount() const { return refcount.load(); }

 protected:
  HINSTANCE instance = nullptr;
  std::atomic<ULONG> refcount;
  std::atomic<LONG> threads{0};
  std::atomic<LONG> locks{0};
};

// The module's static factory (null before its construction and after its destruction).
bClassFactory *CurrentClassFactory();
// The static factory with a reference, for GUID_NULL or the module class identifier.
HRESULT GetModuleClassFactory(bClassFactory **out, REFCLSID clsid);

const GUID &GetModuleClsid();
// The module's own handle, kept at DLL_PROCESS_ATTACH; the program's when not set.
HINSTANCE GetModuleInstance();

// A registration node; nodes link themselves into the module's list at static
// initialisation (the last constructed is the head).
class vClassReg {
 public:
  vClassReg();
  vClassReg(const vClassReg &) = delete;
  vClassReg &operator=(const vClassReg &) = delete;
  virtual ~vClassReg();

  virtual int CanRegister() { return 1; }
  virtual int Register(HINSTANCE) { return 1; }
  virtual int CanUnregister() { return 1; }
  virtual int Unregister(HINSTANCE) { return 1; }
  virtual int EnumClass(UINT, GUID *, PFN_CREATOR *) { return 0; }

  vClassReg *Next() const { return next; }
  static vClassReg *Head();

 private:
  vClassReg *next;
};

// The module's standard node: registers the module class as an in-process server.
// Its construction also names the module class identifier.
class bClassFactoryReg : public vClassReg {
 public:
  explicit bClassFactoryReg(REFGUID moduleClsid);
  ~bClassFactoryReg() override;
  int Register(HINSTANCE instance) override;
  int Unregister(HINSTANCE instance) override;

  static bClassFactoryReg *Static();
};

// Class table built from the nodes' EnumClass, sorted by identifier (four 32-bit words).
void BuildClassTable();
int FindClass(REFCLSID clsid, PFN_CREATOR *creator, UINT *index);

// Per-class factory for an entry of the class table.
class iObjectFactory : public bUnk, public IClassFactory {
 public:
  iObjectFactory(PFN_CREATOR creator, UINT index) : creator(creator), index(index) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override;
  HRESULT LockServer(BOOL lock) override;

 private:
  PFN_CREATOR creator;
  UINT index;
};

// Scripting safety as module factories hand it out (by default every option supported
// and enabled). Enabling an option that is not supported fails with E_FAIL.
class iObjectSafety : public bUnk, public IObjectSafety {
 public:
  explicit iObjectSafety(DWORD options = 0xFFFFFFFFu, DWORD supportedOptions = 0xFFFFFFFFu)
      : enabled(options & supportedOptions), supported(supportedOptions) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT GetInterfaceSafetyOptions(REFIID riid, DWORD *supported, DWORD *enabledOut) override;
  HRESULT SetInterfaceSafetyOptions(REFIID riid, DWORD mask, DWORD options) override;

 private:
  DWORD enabled;
  DWORD supported;
};
