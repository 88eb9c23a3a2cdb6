// Progress of a long operation as the host chain offers it (IProgress).
#pragma once
#include <win32/com.h>

QV_DEFINE_GUID(IID_IProgress, 0x23AAF4CF, 0xEECA, 0x4637, 0x9E, 0x9B, 0xD2, 0x68, 0xB7, 0xBF, 0x37, 0x90);

struct IProgress : IUnknown {
  // Non-zero: stop.
  virtual HRESULT IsCancelled() = 0;
  // The answer is ignored by callers.
  virtual HRESULT SetProgress(DWORD position, DWORD total) = 0;
};
