// iStreamMem: reading, writing, seeking and copying on one block of memory.
#include "streams/streammem.h"

#include <cstring>
#include <new>
#include "objects/alloc.h"
#include "objects/strings.h"

namespace {
// Makes a copy that shares no memory with the source: both the struct and the name come from
// CoTaskMemAlloc. Null means nothing was allocated or everything was given back, so callers have
// only one result to test.
STATSTG *CopyStatus(const STATSTG &from, bool withName) {
  auto *copy = static_cast<STATSTG *>(CoTaskMemAlloc(sizeof(STATSTG)));
  if (!copy) return nullptr;
  *copy = from;
  // The struct assignment has just copied the source's pointer. Clearing it keeps the copy from
  // pointing at a name it does not own when no name is wanted.
  copy->pwcsName = nullptr;
  if (withName && from.pwcsName) {
    size_t n = StrLenW(from.pwcsName);
    copy->pwcsName = static_cast<LPOLESTR>(CoTaskMemAlloc((n + 1) * sizeof(WCHAR)));
    if (!copy->pwcsName) {
      CoTaskMemFree(copy);
      return nullptr;
    }
    std::memcpy(copy->pwcsName, from.pwcsName, (n + 1) * sizeof(WCHAR));
  }
  return copy;
}

// Takes the pointer by reference and nulls it, so a second call on the same field does nothing.
void FreeStatus(STATSTG *&status) {
  if (!status) return;
  CoTaskMemFree(status->pwcsName);
  CoTaskMemFree(status);
  status = nullptr;
}
}  // namespace

iStreamMem::iStreamMem(IMalloc *heap, IUnknown *outer) : bUnkAgg(outer), allocator(heap) {
  // The stream holds a reference of its own for as long as it lives; the destructor gives it back.
  if (allocator) allocator->AddRef();
}

iStreamMem::iStreamMem(IMalloc *heap, void *bytes, ULONG count, IUnknown *outer) : iStreamMem(heap, outer) {
  if (!bytes || !count) return;
  // A null allocator marks borrowed bytes from here on: Resize refuses, FreeBuffer does not free
  // them and Clone is declined.
  if (!allocator) {
    data = static_cast<BYTE *>(bytes);
  } else {
    data = static_cast<BYTE *>(allocator->Alloc(count));
    if (!data) return;
    std::memcpy(data, bytes, count);
  }
  size_ = capacity = count;
}

iStreamMem::~iStreamMem() {
  // The block has to go back to the allocator before the reference that keeps the allocator alive
  // is dropped.
  FreeBuffer();
  if (allocator) allocator->Release();
}

HRESULT iStreamMem::QueryInterface(REFIID riid, void **ppv) {
  if (ppv && (IsEqualGuid(riid, IID_IStream) || IsEqualGuid(riid, IID_ISequentialStream))) {
    *ppv = static_cast<IStream *>(this);
    AddRef();
    return S_OK;
  }
  return bUnkAgg::QueryInterface(riid, ppv);
}

void iStreamMem::FreeBuffer() {
  FreeStatus(status);
  if (data && allocator) allocator->Free(data);
  data = nullptr;
  position = capacity = size_ = 0;
}

HRESULT iStreamMem::SetStatus(const STATSTG &from) {
  STATSTG *copy = CopyStatus(from, true);
  // The old status is freed only once the new copy exists, so running out of memory leaves the
  // previous status in force.
  if (!copy) return E_OUTOFMEMORY;
  FreeStatus(status);
  status = copy;
  return S_OK;
}

// The one place where the block changes size. Position is left alone on success, so after
// shrinking it may lie behind the end; Read and CopyTo then find nothing available.
bool iStreamMem::Resize(ULONG n) {
  if (!allocator) return false;
  void *block = n == 0 ? nullptr : data ? allocator->Realloc(data, n) : allocator->Alloc(n);
  if (n == 0 && data) allocator->Free(data);
  if (!block && n) {
    // A failed Realloc leaves the old block allocated, so it is freed here and all counters return
    // to zero together with the pointer.
    if (data) allocator->Free(data);
    data = nullptr;
    position = capacity = size_ = 0;
    return false;
  }
  data = static_cast<BYTE *>(block);
  capacity = n;
  if (size_ > n) size_ = n;
  return true;
}

HRESULT iStreamMem::Read(void *buffer, ULONG count, ULONG *read) {
  if (read) *read = 0;
  if (!buffer) return E_POINTER;
  // Position may exceed the size, and the unsigned difference would then wrap to a huge count.
  ULONG available = size_ > position ? size_ - position : 0;
  if (count > available) count = available;
  if (count) std::memcpy(buffer, data + position, count);
  position += count;
  if (read) *read = count;
  return count ? S_OK : S_FALSE;
}

HRESULT iStreamMem::Write(const void *bytes, ULONG count, ULONG *written) {
  if (written) *written = 0;
  if (!bytes) return E_POINTER;
  // Tests the sum without forming it. At position 0xFFFFFFF0 there is room for 0xF more bytes, so
  // a count of 0x10 is refused instead of wrapping to 0.
  if (count > 0xFFFFFFFFu - position) return STG_E_MEDIUMFULL;
  // Grows to exactly the end of this write, with no reserve, so each appending write reallocates.
  // With borrowed bytes this is where writing past the end fails.
  if (position + count > capacity && !Resize(position + count)) return E_OUTOFMEMORY;
  if (count) std::memcpy(data + position, bytes, count);
  position += count;
  if (position > size_) size_ = position;
  if (written) *written = count;
  return count ? S_OK : S_FALSE;
}

HRESULT iStreamMem::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER *newPosition) {
  if (origin > 2) return E_INVALIDARG;
  LONGLONG base = origin == 0 ? 0 : origin == 1 ? position : size_;
  // Worked out in 64 signed bits, so that a move before the start shows as negative: position 10
  // moved by -20 gives -10 and is refused with the position unchanged.
  LONGLONG target = base + move.QuadPart;
  if (target < 0 || target > 0xFFFFFFFFll) return STG_E_INVALIDFUNCTION;
  ULONG p = static_cast<ULONG>(target);
  if (p > capacity && !Resize(p)) return E_OUTOFMEMORY;
  position = p;
  if (p > size_) size_ = p;
  if (newPosition) newPosition->QuadPart = p;
  return S_OK;
}

HRESULT iStreamMem::SetSize(ULARGE_INTEGER newSize) {
  if (newSize.QuadPart > 0xFFFFFFFFull) return E_INVALIDARG;
  return Resize(static_cast<ULONG>(newSize.QuadPart)) || newSize.QuadPart == 0 ? S_OK : E_OUTOFMEMORY;
}

HRESULT iStreamMem::CopyTo(IStream *target, ULARGE_INTEGER count, ULARGE_INTEGER *read, ULARGE_INTEGER *written) {
  if (read) read->QuadPart = 0;
  if (written) written->QuadPart = 0;
  if (!target) return E_POINTER;
  ULONG available = size_ > position ? size_ - position : 0;
  // Compared in 64 bits before narrowing, so a caller may pass a huge count for "all". With size
  // 100 and position 10 that gives 90.
  ULONG n = count.QuadPart < available ? static_cast<ULONG>(count.QuadPart) : available;
  ULONG taken = 0;
  HRESULT hr = n ? target->Write(data + position, n, &taken) : S_OK;
  // The position follows the number the target reports, so that number is capped at what was
  // offered. It also advances when the target fails after taking some bytes.
  if (taken > n) taken = n;
  position += taken;
  if (read) read->QuadPart = taken;
  if (written) written->QuadPart = taken;
  return FAILED(hr) ? hr : S_OK;
}

HRESULT iStreamMem::Stat(STATSTG *out, DWORD flags) {
  if (!out) return E_POINTER;
  if (!status) return E_FAIL;
  STATSTG *copy = CopyStatus(*status, !(flags & STATFLAG_NONAME));
  if (!copy) return E_OUTOFMEMORY;
  *out = *copy;
  // Only the struct is freed. Its name pointer now belongs to the caller, who releases it with
  // CoTaskMemFree.
  CoTaskMemFree(copy);
  // The size is that of the data now, whatever size the status given to SetStatus carried.
  out->cbSize.QuadPart = size_;
  return S_OK;
}

HRESULT iStreamMem::Clone(IStream **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!allocator) return E_NOINTERFACE;
  iStreamMem *clone = nullptr;
  try {
    clone = new iStreamMem(allocator, nullptr);
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  }
  // A clone that cannot have its own copy of the data is not handed out.
  if ((status && FAILED(clone->SetStatus(*status))) || (capacity && !clone->Resize(capacity))) {
    clone->Release();
    return E_OUTOFMEMORY;
  }
  // Copies the whole capacity, not just the size. The clone has its own block and position, so
  // later writes to either stream do not show in the other.
  if (capacity) std::memcpy(clone->data, data, capacity);
  clone->position = position;
  clone->size_ = size_;
  *out = static_cast<IStream *>(clone);
  return S_OK;
}

HRESULT CreateStreamOnMemory(IMalloc *heap, IStream **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  iMallocHeap *own = nullptr;
  try {
    if (!heap) heap = own = new iMallocHeap;
    *out = new iStreamMem(heap, nullptr);
  } catch (const std::bad_alloc &) {
    if (own) own->Release();
    return E_OUTOFMEMORY;
  }
  // The stream took its own reference in the constructor. Dropping this one leaves the stream as
  // the heap's holder, so the heap goes when the stream does.
  if (own) own->Release();
  return S_OK;
}
