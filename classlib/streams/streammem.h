// iStreamMem: an IStream on one block of memory from an IMalloc.
#pragma once
#include "objects/unk.h"

class iStreamMem : public bUnkAgg, public IStream {
 public:
  iStreamMem(IMalloc *allocator, IUnknown *outer);
  // Positioned at 0 over `count` bytes. With an allocator the stream has a copy of its own
  // (empty when the copy cannot be had); without one it reads and writes the caller's bytes
  // in place, cannot grow beyond them, and the caller keeps them alive as long as it.
  iStreamMem(IMalloc *allocator, void *bytes, ULONG count, IUnknown *outer);
  ~iStreamMem() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bUnkAgg::AddRef(); }
  ULONG Release() override { return bUnkAgg::Release(); }

  HRESULT Read(void *buffer, ULONG count, ULONG *read) override;
  HRESULT Write(const void *data, ULONG count, ULONG *written) override;
  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER *newPosition) override;
  HRESULT SetSize(ULARGE_INTEGER newSize) override;
  HRESULT CopyTo(IStream *target, ULARGE_INTEGER count, ULARGE_INTEGER *read, ULARGE_INTEGER *written) override;
  HRESULT Commit(DWORD) override { return E_NOTIMPL; }
  HRESULT Revert() override { return E_NOTIMPL; }
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT Stat(STATSTG *status, DWORD flags) override;
  HRESULT Clone(IStream **clone) override;

  // The data and, when asked, its size; the stream keeps the block.
  BYTE *GetBuffer(ULONG *size) const {
    if (size) *size = size_;
    return data;
  }
  // Frees the status and the block; the stream is empty and can be written again.
  void FreeBuffer();
  // The status that Stat answers (a copy is kept; the name too).
  HRESULT SetStatus(const STATSTG &status);

 private:
  // The block resized to exactly n bytes; false (and the stream emptied) when that fails.
  bool Resize(ULONG n);

  IMalloc *allocator;
  STATSTG *status = nullptr;
  ULONG position = 0;
  ULONG capacity = 0;
  ULONG size_ = 0;
  BYTE *data = nullptr;
};

// A new memory stream over this module's heap (or the given allocator); its IStream.
HRESULT CreateStreamOnMemory(IMalloc *allocator, IStream **stream);
