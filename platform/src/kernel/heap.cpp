// Local and global memory blocks: malloc'd with a header that holds their size.
#include <cstdlib>
#include <cstring>
#include <win32/error.h>
#include <win32/heap.h>

namespace {

// Serves the Local and Global functions from one malloc-based allocator. Each block starts with a
// Header, and the handle is the address just past it. HeaderOf steps back from a handle and checks
// the mark before the other functions use the block. As handle and data pointer are the same,
// locking only validates.
constexpr uint32_t kMagic = 0x514D454D;  // marks a live block

// The alignment keeps the header's size a multiple of 16, so the data behind it stays as aligned
// as the block, up to 16 bytes.
struct alignas(16) Header {
  uint32_t magic;
  uint32_t flags;
  size_t size;
};

Header *HeaderOf(HANDLE mem) {
  if (!mem) return nullptr;
  Header *h = static_cast<Header *>(mem) - 1;
  return h->magic == kMagic ? h : nullptr;
}

HANDLE Alloc(UINT flags, SIZE_T bytes) {
  // Keeps the sum of header and data from wrapping to a small allocation.
  if (bytes > SIZE_MAX - sizeof(Header)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto *h = static_cast<Header *>(std::malloc(sizeof(Header) + bytes));
  if (!h) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  h->magic = kMagic;
  h->flags = flags;
  h->size = bytes;
  if (flags & LMEM_ZEROINIT) std::memset(h + 1, 0, bytes);
  return h + 1;
}

HANDLE ReAlloc(HANDLE mem, SIZE_T bytes, UINT flags) {
  Header *h = HeaderOf(mem);
  if (!h || bytes > SIZE_MAX - sizeof(Header)) {
    SetLastError(h ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (flags & LMEM_MODIFY) return mem;
  // Read before realloc, after which `h` may no longer be used.
  const size_t old = h->size;
  auto *grown = static_cast<Header *>(std::realloc(h, sizeof(Header) + bytes));
  // A failed realloc leaves the old block intact, so `mem` is still the caller's to free.
  if (!grown) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  grown->size = bytes;
  // Clears only the added tail: growing from 10 to 25 bytes zeroes bytes 10 to 24.
  if ((flags & LMEM_ZEROINIT) && bytes > old) std::memset(reinterpret_cast<char *>(grown + 1) + old, 0, bytes - old);
  return grown + 1;
}

// Null means success, also for a null `mem`; on failure the handle itself comes back.
HANDLE Free(HANDLE mem) {
  if (!mem) return nullptr;
  Header *h = HeaderOf(mem);
  if (!h) {
    SetLastError(ERROR_INVALID_HANDLE);
    return mem;
  }
  h->magic = 0;
  std::free(h);
  return nullptr;
}

SIZE_T Size(HANDLE mem) {
  const Header *h = HeaderOf(mem);
  if (!h) SetLastError(ERROR_INVALID_HANDLE);
  // An empty block also gives 0; only the failure sets the last error.
  return h ? h->size : 0;
}

}  // namespace

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) { return Alloc(flags, bytes); }
HLOCAL LocalReAlloc(HLOCAL mem, SIZE_T bytes, UINT flags) { return ReAlloc(mem, bytes, flags); }
HLOCAL LocalFree(HLOCAL mem) { return Free(mem); }
SIZE_T LocalSize(HLOCAL mem) { return Size(mem); }
LPVOID LocalLock(HLOCAL mem) { return HeaderOf(mem) ? mem : nullptr; }
// No lock count is kept; FALSE with NO_ERROR is how Win32 reports a block that is now unlocked.
BOOL LocalUnlock(HLOCAL) {
  SetLastError(NO_ERROR);
  return FALSE;
}
HLOCAL LocalHandle(LPCVOID mem) { return const_cast<LPVOID>(mem); }

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) { return Alloc(flags, bytes); }
HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags) { return ReAlloc(mem, bytes, flags); }
HGLOBAL GlobalFree(HGLOBAL mem) { return Free(mem); }
SIZE_T GlobalSize(HGLOBAL mem) { return Size(mem); }
LPVOID GlobalLock(HGLOBAL mem) { return HeaderOf(mem) ? mem : nullptr; }
BOOL GlobalUnlock(HGLOBAL) {
  SetLastError(NO_ERROR);
  return FALSE;
}
HGLOBAL GlobalHandle(LPCVOID mem) { return const_cast<LPVOID>(mem); }
