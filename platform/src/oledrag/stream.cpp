// A stream over a global memory block (CreateStreamOnHGlobal): reads and writes go to the
// block, which grows as written past its end.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include <win32/heap.h>

#include "oledrag/internal.h"
#include "qvcom/unknown.h"

namespace {

// The state that a stream and its clones have in common: growth or a new size made through one is
// seen by the others. The count starts at 1 for CreateStreamOnHGlobal, which gives that reference
// up once the stream has its own.
struct Shared {
  std::atomic<ULONG> refs{1};
  HGLOBAL block = nullptr;
  bool owns = false;
  ULONGLONG size = 0;  // the stream's size; the block may be larger
};

// The last holder frees the block only if the stream was told to own it; otherwise the block
// outlives the streams and stays the caller's.
void Drop(Shared *s) {
  if (--s->refs) return;
  if (s->owns) GlobalFree(s->block);
  delete s;
}

class BlockStream final : public qv::com::Object<qv::com::Answers<IStream, IID_ISequentialStream, IID_IStream>> {
 public:
  explicit BlockStream(Shared *shared) : shared_(shared) { ++shared_->refs; }
  ~BlockStream() { Drop(shared_); }
  // Read from the shared state at each call, since Grow may replace the handle.
  HGLOBAL Block() const { return shared_->block; }


  HRESULT Read(void *pv, ULONG cb, ULONG *read) override {
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    // Seek may have left at_ past the end, where the subtraction would wrap, so that case reads 0
    // bytes. With size 10 and at_ 8, a request for 5 gives 2.
    ULONG n = at_ >= shared_->size ? 0 : static_cast<ULONG>(std::min<ULONGLONG>(cb, shared_->size - at_));
    if (n) {
      const BYTE *p = static_cast<const BYTE *>(GlobalLock(shared_->block));
      if (!p) return E_FAIL;
      std::memcpy(pv, p + at_, n);
      GlobalUnlock(shared_->block);
    }
    at_ += n;
    if (read) *read = n;
    // The end is no error: a caller learns of it from a count of 0, as CopyTo and StreamBytes do.
    return S_OK;
  }
  HRESULT Write(const void *pv, ULONG cb, ULONG *written) override {
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    if (written) *written = 0;
    // Writing nothing must not reach Grow, or it would extend a stream whose position is past the
    // end.
    if (cb == 0) return S_OK;
    // The size becomes the end of the write, counted from the position: size 4, at_ 10 and cb 3
    // grow the stream to 13.
    if (at_ + cb > shared_->size && FAILED(Grow(at_ + cb))) return STG_E_MEDIUMFULL;
    // Locked only after Grow, which may move the block and make an earlier pointer stale.
    BYTE *p = static_cast<BYTE *>(GlobalLock(shared_->block));
    if (!p) return E_FAIL;
    std::memcpy(p + at_, pv, cb);
    GlobalUnlock(shared_->block);
    at_ += cb;
    if (written) *written = cb;
    return S_OK;
  }
  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER *position) override {
    LONGLONG base;
    switch (origin) {
      case STREAM_SEEK_SET: base = 0; break;
      case STREAM_SEEK_CUR: base = static_cast<LONGLONG>(at_); break;
      case STREAM_SEEK_END: base = static_cast<LONGLONG>(shared_->size); break;
      default: return STG_E_INVALIDFUNCTION;
    }
    LONGLONG to = base + move.QuadPart;
    // Before the start is refused and leaves the position alone; past the end is allowed and
    // changes no size until something is written. With size 100, a move of -30 from the end gives
    // 70.
    if (to < 0) return STG_E_INVALIDFUNCTION;
    at_ = static_cast<ULONGLONG>(to);
    if (position) position->QuadPart = at_;
    return S_OK;
  }
  // Sets the size both up and down; the position stays where it is, even if that is now past the
  // end.
  HRESULT SetSize(ULARGE_INTEGER size) override { return Grow(size.QuadPart); }
  HRESULT CopyTo(IStream *dest, ULARGE_INTEGER cb, ULARGE_INTEGER *read, ULARGE_INTEGER *written) override {
    if (!dest) return STG_E_INVALIDPOINTER;
    ULONGLONG total = 0, out = 0;
    BYTE buffer[8192];
    // Copying starts at this stream's position and advances it. A cb of 20000 goes in pieces of
    // 8192, 8192 and 3616, and a cb beyond the end just stops there.
    while (total < cb.QuadPart) {
      ULONG want = static_cast<ULONG>(std::min<ULONGLONG>(sizeof buffer, cb.QuadPart - total)), got = 0, put = 0;
      if (FAILED(Read(buffer, want, &got)) || got == 0) break;
      total += got;
      HRESULT hr = dest->Write(buffer, got, &put);
      out += put;
      if (FAILED(hr)) return hr;
    }
    if (read) read->QuadPart = total;
    if (written) written->QuadPart = out;
    return S_OK;
  }
  // Writes go straight into the block, so nothing is pending to commit.
  HRESULT Commit(DWORD) override { return S_OK; }
  HRESULT Revert() override { return S_OK; }
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  // The name stays null whatever the flags ask, so the caller has no string to free.
  HRESULT Stat(STATSTG *stat, DWORD) override {
    if (!stat) return STG_E_INVALIDPOINTER;
    *stat = STATSTG{};
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = shared_->size;
    stat->grfMode = STGM_READWRITE;
    return S_OK;
  }
  // The clone starts at the same position but moves on its own; the bytes and the size stay common
  // to both.
  HRESULT Clone(IStream **clone) override {
    if (!clone) return STG_E_INVALIDPOINTER;
    auto *copy = new (std::nothrow) BlockStream(shared_);
    *clone = copy;
    if (!copy) return E_OUTOFMEMORY;
    copy->at_ = at_;
    return S_OK;
  }

 private:
  // Sets the size exactly. The block is reallocated only when too small, so shrinking keeps its
  // memory. If reallocation fails, the old block and size remain in use.
  HRESULT Grow(ULONGLONG size) {
    if (size > 0x7FFFFFFF) return STG_E_MEDIUMFULL;
    if (size > GlobalSize(shared_->block)) {
      HGLOBAL bigger = GlobalReAlloc(shared_->block, static_cast<SIZE_T>(size), GMEM_MOVEABLE | GMEM_ZEROINIT);
      if (!bigger) return E_OUTOFMEMORY;
      shared_->block = bigger;
    }
    shared_->size = size;
    return S_OK;
  }

  Shared *shared_;
  ULONGLONG at_ = 0;
};

}  // namespace

HRESULT CreateStreamOnHGlobal(HGLOBAL global, BOOL deleteOnRelease, LPSTREAM *stream) {
  if (!stream) return E_INVALIDARG;
  *stream = nullptr;
  auto *shared = new (std::nothrow) Shared;
  if (!shared) return E_OUTOFMEMORY;
  shared->owns = deleteOnRelease != FALSE;
  // Without a block given, an empty movable one is made, so that Grow has a handle to reallocate.
  // If deleteOnRelease is false, the caller can fetch it with GetHGlobalFromStream and must free
  // it.
  shared->block = global ? global : GlobalAlloc(GMEM_MOVEABLE, 0);
  shared->size = global ? GlobalSize(global) : 0;
  if (!shared->block) {
    delete shared;
    return E_OUTOFMEMORY;
  }
  auto *s = new (std::nothrow) BlockStream(shared);
  // The count goes from 1 to 2 in the constructor and back to 1 here. If the stream could not be
  // made, it goes from 1 to 0 and the shared state is freed.
  Drop(shared);  // the stream holds it now
  if (!s) return E_OUTOFMEMORY;
  *stream = s;
  return S_OK;
}

HRESULT GetHGlobalFromStream(LPSTREAM stream, HGLOBAL *global) {
  if (!stream || !global) return E_INVALIDARG;
  // Only streams of this class have a block to give; any other IStream is refused. The handle is
  // not a copy, and later growth of the stream may replace it.
  auto *block = dynamic_cast<BlockStream *>(stream);
  if (!block) return E_INVALIDARG;
  *global = block->Block();
  return S_OK;
}
