// Progress of a long operation as the host chain offers it, and as a check run hands it
// to every plug-in call (IProgress).
#pragma once
#include <win32/com.h>

QV_DEFINE_GUID(IID_IProgress, 0x23AAF4CF, 0xEECA, 0x4637, 0x9E, 0x9B, 0xD2, 0x68, 0xB7, 0xBF, 0x37, 0x90);

struct IProgress : IUnknown {
  // S_OK while the work may go on; S_FALSE (1) once it was cancelled or has ended;
  // E_FAIL when the object belongs to no run. Callers stop on exactly S_FALSE.
  virtual HRESULT QueryCancel() = 0;
  // The answer is ignored by callers.
  virtual HRESULT SetPosition(DWORD position, DWORD total) = 0;
  // The progress window keeps the pointer, not a copy: the text stays valid until the
  // next SetText or the end of the run.
  virtual HRESULT SetText(const WCHAR *text) = 0;
};
