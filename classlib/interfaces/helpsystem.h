// The profile's help service (IHelpSystem): help addresses by class identifier, their
// check, and showing them; and the interface of the outside help module (IQVHelp).
#pragma once
#include <win32/com.h>

QV_DEFINE_GUID(IID_IHelpSystem, 0x18FCA3D1, 0xB1FD, 0x4B66, 0x8F, 0xD7, 0x34, 0xA6, 0x61, 0x55, 0xB1, 0x12);

struct IHelpSystem : IUnknown {
  // Not offered (E_NOTIMPL).
  virtual HRESULT Reserved1() = 0;
  // kind 0: the help address of the class whose identifier is given as braced text.
  // E_POINTER for null arguments, E_INVALIDARG otherwise when there is none;
  // TYPE_E_BUFFERTOOSMALL when the address does not fit below *size characters.
  virtual HRESULT GetHelpURL(DWORD kind, const WCHAR *clsid, WCHAR *buffer, ULONG *size) = 0;
  // S_OK a known scheme, S_FALSE an existing local file, negative otherwise.
  virtual HRESULT CheckURL(const WCHAR *url) = 0;
  // S_OK when help was shown (checked first).
  virtual HRESULT ShowURL(HWND owner, const WCHAR *url) = 0;
};

QV_DEFINE_GUID(IID_IQVHelp, 0x6C2963C6, 0xCB14, 0x48C3, 0x98, 0x2E, 0xCC, 0xDD, 0xA5, 0x1C, 0xA6, 0xBC);

// The outside help module's interface (QVHelp.dll): show a topic, a command, close.
struct IQVHelp : IUnknown {
  virtual HRESULT ShowTopic(const WCHAR *topic) = 0;
  virtual HRESULT Command(LONG value) = 0;
  virtual HRESULT Close() = 0;
};
