// LocalAlloc and friends over malloc: a block is its own handle.
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <win32/error.h>
#include <win32/memory.h>

// Hands out blocks straight from the C heap, so handle, pointer and malloc block are one address
// and locking has nothing to do; a request for zero bytes still gets a one-byte block, which keeps
// null for failure.
HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) {
  void *block = (flags & LMEM_ZEROINIT) ? calloc(1, bytes ? bytes : 1) : malloc(bytes ? bytes : 1);
  if (!block) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return block;
}

HLOCAL LocalReAlloc(HLOCAL memory, SIZE_T bytes, UINT flags) {
  if (!memory) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  size_t old = malloc_usable_size(memory);
  void *block = realloc(memory, bytes ? bytes : 1);
  if (!block) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // realloc leaves added bytes unset. With 24 usable bytes before and 100 asked for, bytes 24 to
  // 99 are cleared here.
  if ((flags & LMEM_ZEROINIT) && bytes > old) std::memset(static_cast<char *>(block) + old, 0, bytes - old);
  return block;
}

HLOCAL LocalFree(HLOCAL memory) {
  free(memory);
  return nullptr;
}

SIZE_T LocalSize(HLOCAL memory) { return memory ? malloc_usable_size(memory) : 0; }

LPVOID LocalLock(HLOCAL memory) { return memory; }

BOOL LocalUnlock(HLOCAL) { return FALSE; }  // fixed blocks are never locked
