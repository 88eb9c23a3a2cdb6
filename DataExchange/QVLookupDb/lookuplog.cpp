// The look-up module's log writers and the interface texts of its SQL layer.
#include "lookuplog.h"

#include "logmutex.h"
#include "texts.h"

#include "format/printparam.h"
#include "interfaces/logfile.h"
#include "trace/logwrite.h"

void LogWarning(IUnknown *sink, const WCHAR *format, const CPrintParam &parameters) {
  if (!sink) return;
  lookup::CLogLock held;
  LogWriteWarning(sink, LookupText(IDS_LOOKUP_WARNING), format, parameters);
}

void LogInfo(IUnknown *sink, const WCHAR *format, const CPrintParam &parameters) {
  if (!sink) return;
  lookup::CLogLock held;
  LogWriteInfo(sink, LookupText(IDS_LOOKUP_INFO), format, parameters);
}

void LogText(IUnknown *sink, const WCHAR *format, const CPrintParam &parameters) {
  if (!sink) return;
  ILogFile *log = nullptr;
  // QueryInterface adds a reference, which the Release at the end gives back.
  if (FAILED(sink->QueryInterface(IID_ILogFile, reinterpret_cast<void **>(&log))) || !log) return;
  String text;
  int n = text.FormatParams(format ? format : u"", parameters);
  {
    // The text is formatted before the lock is taken, and the inner block ends it before Release,
    // so other writers wait only for the write itself.
    lookup::CLogLock held;
    log->Write(kLogInfo, text.Text(), n);
  }
  log->Release();
}

void LogDebug(IUnknown *sink, const WCHAR *format, const CPrintParam &parameters) {
  if (!sink) return;
  lookup::CLogLock held;
  LogWriteDebug(sink, u"Debug: ", format, parameters);
}

namespace {
// Atomic, so scopes opened on different threads at once get different numbers; the first is 1.
std::atomic<int> g_scopeIds{0};
}

CLogScope::CLogScope(IUnknown *given, const WCHAR *name) : sink(given) {
  if (!sink) return;
  // The scope holds its own reference, so the sink is still there for the leave line in the
  // destructor.
  sink->AddRef();
  id = ++g_scopeIds;
  CPrintParam p;
  p.AddInt(id).AddString(name ? name : u"");
  LogDebug(sink, u"enter [%i]: %s", p);
}

CLogScope::~CLogScope() {
  if (!sink) return;
  CPrintParam p;
  p.AddInt(id).AddDouble(watch.ElapsedMs());
  LogDebug(sink, u"leave [%i]: in %lfms", p);
  sink->Release();
}
