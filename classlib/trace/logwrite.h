// Writing formatted entries to a log object: its ILogFile (the core's log file), else
// its ISequentialStream. One entry is one write, so that writers of other threads and
// processes cannot split it.
#pragma once
#include "objects/unk.h"

class CPrintParam;

// The formatted text and CR LF at a level.
void LogWriteLevel(IUnknown *object, DWORD level, const WCHAR *format, const CPrintParam &parameters);
// The prefix, the formatted text and CR LF at level 10, 20 or 30; to the object's stream
// (LogWriteText) when it has no ILogFile. Nothing for a null object.
void LogWriteError(IUnknown *object, const WCHAR *prefix, const WCHAR *format, const CPrintParam &parameters);
void LogWriteWarning(IUnknown *object, const WCHAR *prefix, const WCHAR *format, const CPrintParam &parameters);
void LogWriteInfo(IUnknown *object, const WCHAR *prefix, const WCHAR *format, const CPrintParam &parameters);
// The same at the debug level 100.
void LogWriteDebug(IUnknown *object, const WCHAR *prefix, const WCHAR *format, const CPrintParam &parameters);
// The prefix (when given), the formatted text and CR LF to the object's stream, as UTF-16.
void LogWriteText(IUnknown *object, const WCHAR *prefix, const WCHAR *format, const CPrintParam &parameters);

// Releases the mutex a holder keeps, on the way out of a guarded write.
struct UnlockMutex {
  HANDLE mutex = nullptr;
  explicit UnlockMutex(HANDLE held) : mutex(held) {}
  UnlockMutex(const UnlockMutex &) = delete;
  UnlockMutex &operator=(const UnlockMutex &) = delete;
  ~UnlockMutex();
};
