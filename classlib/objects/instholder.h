// iInstanceHolder: one loaded plug-in module, its file name and its objects, reached
// through IInstanceHolder and IInstanceFactory.
#pragma once
#include <win32/module.h>
#include "objects/unk.h"

QV_DEFINE_GUID(IID_IInstanceHolder, 0x9B175F24, 0xFDF4, 0x4F2B, 0xA0, 0xEB, 0xA0, 0x80, 0x32, 0x83, 0xF1, 0xAF);
QV_DEFINE_GUID(IID_IInstanceFactory, 0xC6FF9055, 0x944F, 0x1E02, 0xB2, 0xF0, 0x91, 0x3D, 0x92, 0x01, 0x40, 0xF8);

struct IInstanceHolder : IUnknown {
  // The module's file name in a block of the caller's allocator.
  virtual HRESULT GetFileName(IMalloc *allocator, WCHAR **out) = 0;
};

struct IInstanceFactory : IUnknown {
  // An object of the module by interface identifier (its DllGetClassObject, GUID_NULL).
  virtual HRESULT CreateInstance(REFIID riid, void **ppv) = 0;
};

class iInstanceHolder : public bUnk, public IInstanceHolder, public IInstanceFactory {
 public:
  // Takes over the module handle; what happens to the module at the end is the owner's.
  explicit iInstanceHolder(HMODULE module) : module(module) {}

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT GetFileName(IMalloc *allocator, WCHAR **out) override;
  HRESULT CreateInstance(REFIID riid, void **ppv) override;

  HMODULE Module() const { return module; }

 protected:
  HMODULE module;
};
