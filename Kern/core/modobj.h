// The module object: the scriptable root the main program keeps; it owns the
// application object and stands in the running-object table while it lives.
#pragma once
#include <atomic>
#include "automation/dispatch.h"

QV_DEFINE_GUID(IID_IModule, 0x0DBC8D81, 0x42CA, 0x4B7A, 0x84, 0x36, 0xDC, 0xD1, 0x1D, 0x19, 0x68, 0xFE);
// The class identifier under which module objects register in the running-object table.
QV_DEFINE_GUID(CLSID_QuorvixRunning, 0x2FB1C06C, 0xFCD5, 0x4415, 0xBB, 0x42, 0xE8, 0x0D, 0x77, 0x60, 0x22, 0x0A);

// Weak registration in the running-object table through a separately counted link.
class bRegisterModule {
 public:
  class link final : public IUnknown {
   public:
    explicit link(bRegisterModule *owner) : owner(owner) {}
    HRESULT QueryInterface(REFIID riid, void **ppv) override;
    ULONG AddRef() override { return static_cast<ULONG>(++count); }
    // When only the owner's reference is left (the table let go of it), the owner
    // registers again, but only while it is not registered: never a second entry.
    ULONG Release() override;
    void Detach() { owner = nullptr; }

   private:
    std::atomic<LONG> count{1};
    bRegisterModule *owner;
  };

  bRegisterModule() = default;
  bRegisterModule(const bRegisterModule &) = delete;
  bRegisterModule &operator=(const bRegisterModule &) = delete;
  virtual ~bRegisterModule();

  HRESULT Register();
  LONG Registrations() const { return registrations; }
  virtual HRESULT QueryOwner(REFIID riid, void **ppv) = 0;

 protected:
  void Unregister();

  link *reference = nullptr;
  DWORD cookie = 0;
  LONG registrations = 0;
  bool registering = false;
};

HRESULT CreateModuleObject(IUnknown *outer, REFIID riid, void **ppv);
