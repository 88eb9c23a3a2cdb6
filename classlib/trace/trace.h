// A module's trace: the sink it writes to, the trace writers (scopes with their
// elapsed time, value lines) and the core's sink over the trace channel.
#pragma once
#include "objects/arr.h"
#include "objects/unk.h"

class iShareStream;

// ---- the module's trace sink (one per module; used on the user-interface thread) ----
// Keeps the object when its host look-up gives an ISequentialStream; else no sink.
void RegisterTraceSink(IUnknown *object);
void DropTraceSink();
HRESULT QueryTraceSink(REFIID riid, void **ppv);
void TraceIndentIn();
void TraceIndentOut();
int TraceLevel();
// Sends a text to the sink: to its ILogFile at level 100, else its stream as UTF-16.
void SendTraceText(const WCHAR *text, int n);

// Milliseconds from a start, on the performance counter when there is one.
class CStopwatch {
 public:
  CStopwatch();
  void Start();
  double ElapsedMs() const;

 private:
  LONGLONG Now() const;

  double usPerTick = 1000.0;
  double msPerTick = 1.0;
  bool counter = false;
  LONGLONG start = 0;
};

// One scope of the trace: its name and "{" when made, "}" with the elapsed time when
// it ends; the lines in between are indented one level deeper.
class CTraceScope {
 public:
  explicit CTraceScope(const WCHAR *name);
  CTraceScope(const CTraceScope &) = delete;
  CTraceScope &operator=(const CTraceScope &) = delete;
  ~CTraceScope();

 private:
  CStopwatch watch;
  const WCHAR *name;
};

void TraceString(const WCHAR *name, const WCHAR *value);
void TraceInt(const WCHAR *name, int value);
void TraceText(const WCHAR *text);

// The texts the writers send, built without sending them.
int BuildScopeStart(String &out, const WCHAR *name, int level);
int BuildScopeEnd(String &out, int level, double elapsedMs);

// The core's trace sink: a static object whose host look-up gives the channel stream.
// Made when no viewer reads the channel, it keeps nothing and traces nothing.
class ConsoleProfiler : public IHostDepends {
 public:
  // Opens the named channel (the one every module traces to, unless a test names another).
  explicit ConsoleProfiler(const WCHAR *channel = nullptr);
  ConsoleProfiler(const ConsoleProfiler &) = delete;
  ConsoleProfiler &operator=(const ConsoleProfiler &) = delete;
  virtual ~ConsoleProfiler();

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 0; }
  HRESULT SetHost(IUnknown *) override { return E_FAIL; }
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override;

  bool HasChannel() const { return stream != nullptr; }

 private:
  iShareStream *stream = nullptr;
};
