// HeapMalloc: a heap IMalloc for texts that filters and documents hand out, released
// with the holder. Get() is null when it could not be made.
#pragma once
#include <new>
#include "objects/alloc.h"

class HeapMalloc {
 public:
  HeapMalloc() : heap(new (std::nothrow) iMallocHeap) {}
  ~HeapMalloc() {
    if (heap) heap->Release();
  }
  HeapMalloc(const HeapMalloc &) = delete;
  HeapMalloc &operator=(const HeapMalloc &) = delete;
  IMalloc *Get() const { return heap; }

 private:
  iMallocHeap *heap;
};
