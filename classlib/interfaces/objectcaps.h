// IObjectCapabilites: a module object that makes new empty objects of its module (the
// comments module's segment enumerators and comment objects, a term source's record sets).
#pragma once
#include <win32/com.h>

QV_DEFINE_GUID(IID_IObjectCapabilites, 0x22CE7C6C, 0x8809, 0x470E, 0xBA, 0x5B, 0x46, 0x45, 0x21, 0xA6, 0x1B, 0x28);

struct IObjectCapabilites : IUnknown {
  // A new empty object, nothing opened.
  virtual HRESULT CreateObject(IUnknown *outer, REFIID riid, void **out) = 0;
  // What the module does with objects of the interface, of the wanted bits.
  virtual HRESULT GetCapabilities(REFIID riid, DWORD wanted, DWORD *capabilities) = 0;
  // Not offered (E_NOTIMPL).
  virtual HRESULT Reserved() = 0;
};
