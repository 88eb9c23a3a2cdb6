// The core's log file as every module writes to it (ILogFile).
#pragma once
#include <win32/com.h>

QV_DEFINE_GUID(IID_ILogFile, 0x41F8A049, 0x41BD, 0x4B80, 0xAB, 0x0B, 0xE1, 0xBD, 0x3A, 0xD8, 0x0B, 0xCD);

// Levels of entries: a log set to a level keeps the entries at or below it.
enum : DWORD { kLogError = 10, kLogWarning = 20, kLogInfo = 30, kLogTrace = 100 };

struct ILogFile : IUnknown {
  // Writes `count` characters of text at a level; S_FALSE when the log's level skips it.
  virtual HRESULT Write(DWORD level, const WCHAR *text, LONG count) = 0;
};
