// The look-up module's log writers (warnings, information, plain table text and debug lines to
// a log sink) and the timing scope around table creation. Every write of the module holds the module-wide log mutex.
#pragma once
#include <win32/com.h>

#include "trace/trace.h"

class CPrintParam;

// Level 20 with the warning prefix and CR LF; to a sink without ILogFile through its
// ISequentialStream as UTF-16. Nothing without a sink.
void LogWarning(IUnknown *sink, const WCHAR *format, const CPrintParam &parameters);
// Level 30 with the information prefix and CR LF.
void LogInfo(IUnknown *sink, const WCHAR *format, const CPrintParam &parameters);
// Level 30 without prefix or line end, to the sink's ILogFile only (table dumps).
void LogText(IUnknown *sink, const WCHAR *format, const CPrintParam &parameters);
// Level 100 with "Debug: " and CR LF.
void LogDebug(IUnknown *sink, const WCHAR *format, const CPrintParam &parameters);

// A named scope with its own number: "enter [n]: name" when made, "leave [n]: in x ms" when it
// ends, both at the debug level. Without a sink it writes nothing.
class CLogScope {
 public:
  CLogScope(IUnknown *sink, const WCHAR *name);
  CLogScope(const CLogScope &) = delete;
  CLogScope &operator=(const CLogScope &) = delete;
  ~CLogScope();

 private:
  IUnknown *sink;
  int id = 0;
  CStopwatch watch;
};
