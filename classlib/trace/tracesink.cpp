// The module's trace sink and the core's sink over the trace channel.
#include "trace/trace.h"

#include <new>
#include "interfaces/logfile.h"
#include "trace/sharestream.h"

namespace {
// Holds the module's one trace sink with its indent level, and routes texts to it.
// RegisterTraceSink keeps an object only after its host look-up has delivered a stream;
// SendTraceText asks again for each text and prefers an ILogFile. ConsoleProfiler is such a sink:
// its look-up answers for the stream interfaces alone, so its texts reach the channel as UTF-16.
// The two globals are plain variables without a lock.
IHostDepends *g_sink = nullptr;
int g_level = 0;
}  // namespace

void RegisterTraceSink(IUnknown *object) {
  DropTraceSink();
  if (!object) return;
  IHostDepends *sink = nullptr;
  if (FAILED(object->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&sink))) || !sink) return;
  ISequentialStream *stream = nullptr;
  if (SUCCEEDED(sink->QueryHostInterface(IID_ISequentialStream, reinterpret_cast<void **>(&stream))) && stream) {
    // The stream was only a probe and is given back. The reference that QueryInterface put on sink
    // passes to g_sink, and DropTraceSink releases it.
    stream->Release();
    g_sink = sink;
    return;
  }
  sink->Release();
}

void DropTraceSink() {
  if (g_sink) g_sink->Release();
  g_sink = nullptr;
}

HRESULT QueryTraceSink(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  return g_sink ? g_sink->QueryHostInterface(riid, ppv) : E_NOINTERFACE;
}

void TraceIndentIn() { ++g_level; }
void TraceIndentOut() { --g_level; }
int TraceLevel() { return g_level; }

void SendTraceText(const WCHAR *text, int n) {
  if (!g_sink || !text || n <= 0) return;
  ILogFile *log = nullptr;
  if (SUCCEEDED(QueryTraceSink(IID_ILogFile, reinterpret_cast<void **>(&log))) && log) {
    log->Write(kLogTrace, text, n);
    log->Release();
    return;
  }
  ISequentialStream *stream = nullptr;
  if (SUCCEEDED(QueryTraceSink(IID_ISequentialStream, reinterpret_cast<void **>(&stream))) && stream) {
    ULONG written = 0;
    stream->Write(text, static_cast<ULONG>(n) * sizeof(WCHAR), &written);
    stream->Release();
  }
}

ConsoleProfiler::ConsoleProfiler(const WCHAR *channel) {
  stream = new (std::nothrow) iShareStream;
  if (stream && FAILED(stream->Open(channel ? channel : kTraceChannelName))) {
    stream->Release();
    stream = nullptr;
  }
  // Without a stream the host look-up fails, so this keeps no sink, though an earlier one has been
  // dropped by then.
  RegisterTraceSink(this);
}

ConsoleProfiler::~ConsoleProfiler() {
  // The sink goes while the stream still exists, so no later text is routed through this object.
  DropTraceSink();
  if (stream) {
    // Closing takes the channel away even if someone else still holds the stream; their writes
    // then return E_FAIL.
    stream->Close();
    stream->Release();
  }
  stream = nullptr;
}

HRESULT ConsoleProfiler::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualGuid(riid, IID_IHostDepends) && !IsEqualGuid(riid, IID_IUnknown)) return E_NOINTERFACE;
  *ppv = static_cast<IHostDepends *>(this);
  // No AddRef is needed: the count is fixed, and the owner decides how long the object lives.
  return S_OK;
}

HRESULT ConsoleProfiler::QueryHostInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!stream || (!IsEqualGuid(riid, IID_IStream) && !IsEqualGuid(riid, IID_ISequentialStream)))
    return E_NOINTERFACE;
  return stream->QueryInterface(riid, ppv);
}
