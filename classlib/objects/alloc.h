// Allocators of the class library: vAlloc/vAllocMem for the containers, and IMalloc
// over this module's C run-time heap (iMallocHeap, iMallocHeapCache<N>).
#pragma once
#include <cstdlib>
#include <malloc.h>
#include "objects/unk.h"

// The light allocator interface of the containers.
class vAlloc {
 public:
  virtual void *Realloc(void *block, size_t size) = 0;  // null block: allocate
  virtual int Free(void *block) = 0;
  virtual size_t Size(void *block) = 0;

 protected:
  ~vAlloc() = default;
};

// The C run-time heap; stateless.
class vAllocMem : public vAlloc {
 public:
  void *Realloc(void *block, size_t size) override;
  int Free(void *block) override;
  size_t Size(void *block) override;
};

// The module's default allocator (one static instance per module).
vAllocMem *DefaultAlloc();

// IMalloc over this module's heap: blocks handed across an interface are freed
// through the same IMalloc that allocated them.
class iMallocHeap : public bUnk, public IMalloc {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  void *Alloc(SIZE_T size) override { return std::malloc(size); }
  void *Realloc(void *block, SIZE_T size) override { return std::realloc(block, size); }
  void Free(void *block) override { std::free(block); }
  SIZE_T GetSize(void *block) override { return block ? malloc_usable_size(block) : 0; }
  int DidAlloc(void *) override { return 0; }
  void HeapMinimize() override {}
};

// iMallocHeap with a cache of up to N freed blocks, reused first-come: the lowest
// filled slot is taken whatever its size and grown when too small. One thread at a time.
template <unsigned N>
class iMallocHeapCache : public iMallocHeap {
 public:
  ~iMallocHeapCache() override {
    for (void *&block : blocks) {
      std::free(block);
      block = nullptr;
    }
  }

  void *Alloc(SIZE_T size) override {
    for (unsigned i = 0; i < N; ++i) {
      if (!blocks[i]) continue;
      void *block = blocks[i];
      if (sizes[i] >= size) {
        blocks[i] = nullptr;
        return block;
      }
      void *grown = std::realloc(block, size);
      if (!grown) return nullptr;  // the block stays cached; nothing is lost
      blocks[i] = nullptr;
      return grown;
    }
    return std::malloc(size);
  }

  void Free(void *block) override {
    if (!block) return;
    for (unsigned i = 0; i < N; ++i) {
      if (blocks[i]) continue;
      blocks[i] = block;
      sizes[i] = malloc_usable_size(block);
      return;
    }
    std::free(block);
  }

 private:
  void *blocks[N] = {};
  size_t sizes[N] = {};
};
