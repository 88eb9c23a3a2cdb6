// iShareStream: the trace channel as an IStream.
#include "trace/sharestream.h"

#include <new>
#include "objects/unk.h"

// Adapts a trace channel to a reference-counted COM stream. Open makes a fresh channel and keeps
// it only when it opened and reports some access. Read and Write then check their own access bit,
// pass the call on with kTraceTimeout, and turn a count of zero into S_FALSE. Before Open succeeds
// and after Close, both return E_FAIL.
const WCHAR kTraceChannelName[] = u"CAD5FDF5C5C147B4118E0D91EEF2DF5C";

iShareStream::~iShareStream() { Close(); }

void iShareStream::Close() {
  delete channel;
  channel = nullptr;
}

HRESULT iShareStream::Open(const WCHAR *name) {
  // An earlier channel goes first, so opening again neither leaks it nor leaves it in use after a
  // failure.
  Close();
  channel = new (std::nothrow) CShareChannel;
  if (!channel) return E_OUTOFMEMORY;
  channel->Open(name, kTraceChannelSize, CShareChannel::kWrite);
  if (channel->IsOpen() && channel->Access()) return S_OK;
  Close();
  return E_FAIL;
}

HRESULT iShareStream::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualGuid(riid, IID_IStream) && !IsEqualGuid(riid, IID_ISequentialStream) && !IsEqualGuid(riid, IID_IUnknown))
    return E_NOINTERFACE;
  *ppv = static_cast<IStream *>(this);
  AddRef();
  return S_OK;
}

ULONG iShareStream::AddRef() { return static_cast<ULONG>(++count); }

ULONG iShareStream::Release() {
  // The new count is kept in a local because the object, and count with it, may be gone before the
  // return.
  LONG left = --count;
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

HRESULT iShareStream::Read(void *pv, ULONG cb, ULONG *pcbRead) {
  if (pcbRead) *pcbRead = 0;
  if (!channel || !(channel->Access() & CShareChannel::kRead)) return E_FAIL;
  DWORD n = channel->Read(pv, cb, kTraceTimeout);
  if (pcbRead) *pcbRead = n;
  return n ? S_OK : S_FALSE;
}

HRESULT iShareStream::Write(const void *pv, ULONG cb, ULONG *pcbWritten) {
  if (pcbWritten) *pcbWritten = 0;
  if (!channel || !(channel->Access() & CShareChannel::kWrite)) return E_FAIL;
  DWORD n = channel->Write(pv, cb, kTraceTimeout);
  if (pcbWritten) *pcbWritten = n;
  return n ? S_OK : S_FALSE;
}
