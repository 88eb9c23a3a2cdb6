// The profile's help service (IHelpSystem): help topics by class identifier.
#pragma once
#include <win32/com.h>

QV_DEFINE_GUID(IID_IHelpSystem, 0x18FCA3D1, 0xB1FD, 0x4B66, 0x8F, 0xD7, 0x34, 0xA6, 0x61, 0x55, 0xB1, 0x12);

struct IHelpSystem : IUnknown {
  // Not used by the class library.
  virtual HRESULT Reserved1() = 0;
  // kind 0: the help file or topic of the class whose identifier is given as braced text.
  // E_POINTER for null arguments, E_INVALIDARG otherwise when there is none.
  virtual HRESULT GetTopic(DWORD kind, const WCHAR *clsid, WCHAR *buffer, ULONG *size) = 0;
  // 0 or above when topic is a usable help reference.
  virtual HRESULT ValidateTopic(const WCHAR *topic) = 0;
  // S_OK when help was shown (validated first).
  virtual HRESULT ShowTopic(HWND owner, const WCHAR *topic) = 0;
};
