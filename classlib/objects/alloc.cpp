// The heap allocators of the class library.
#include "objects/alloc.h"

void *vAllocMem::Realloc(void *block, size_t size) { return block ? std::realloc(block, size) : std::malloc(size); }

int vAllocMem::Free(void *block) {
  std::free(block);
  return 0;
}

size_t vAllocMem::Size(void *block) { return block ? malloc_usable_size(block) : 0; }

vAllocMem *DefaultAlloc() {
  static vAllocMem alloc;  // stateless: constant-initialised, no work at load
  return &alloc;
}

HRESULT iMallocHeap::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGuid(riid, IID_IMalloc)) {
    *ppv = static_cast<IMalloc *>(this);
    AddRef();
    return S_OK;
  }
  return bUnk::QueryInterface(riid, ppv);
}
