// The application's script service: runs script texts against the application's
// automation members and describes the last failure.
#pragma once
#include <win32/com.h>

QV_DEFINE_GUID(IID_IScriptApp01, 0x5F5A00F9, 0x0331, 0x488D, 0x96, 0x85, 0x52, 0xD9, 0xBA, 0x79, 0x5B, 0xB1);

struct IScriptApp01 : IUnknown {
  // text: zero-terminated; length (characters) bounds the search for the failing line.
  virtual HRESULT Run(const WCHAR *text, ULONG length) = 0;
  // S_FALSE when the last run did not fail (the buffer is left alone); else S_OK with the
  // text cut at *size characters and its length in *size.
  virtual HRESULT GetErrorText(WCHAR *buffer, ULONG *size) = 0;
};
