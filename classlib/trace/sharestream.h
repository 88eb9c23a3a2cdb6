// iShareStream: a write stream (or, for the viewer, a read stream) over a trace channel.
#pragma once
#include <atomic>
#include <win32/com.h>
#include "trace/channel.h"

// The channel every module's trace goes to.
extern const WCHAR kTraceChannelName[];
constexpr DWORD kTraceChannelSize = 0x8000;
constexpr DWORD kTraceTimeout = 100;

class iShareStream : public IStream {
 public:
  iShareStream() = default;
  iShareStream(const iShareStream &) = delete;
  iShareStream &operator=(const iShareStream &) = delete;
  virtual ~iShareStream();

  // Opens the named channel for writing; E_FAIL when it cannot be had or nobody reads it.
  HRESULT Open(const WCHAR *name);
  void Close();

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT Read(void *pv, ULONG cb, ULONG *pcbRead) override;
  HRESULT Write(const void *pv, ULONG cb, ULONG *pcbWritten) override;
  HRESULT Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER *) override { return E_NOTIMPL; }
  HRESULT SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
  HRESULT CopyTo(IStream *, ULARGE_INTEGER, ULARGE_INTEGER *, ULARGE_INTEGER *) override { return E_NOTIMPL; }
  HRESULT Commit(DWORD) override { return E_NOTIMPL; }
  HRESULT Revert() override { return E_NOTIMPL; }
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT Stat(STATSTG *, DWORD) override { return E_NOTIMPL; }
  HRESULT Clone(IStream **) override { return E_NOTIMPL; }

 private:
  std::atomic<LONG> count{1};
  CShareChannel *channel = nullptr;
};
