// The backtracking record stack: chunk allocation and table growth.
#include "rexstack.h"

#include <cstdlib>

RexStackItem *CRexStack::Grow(uint64_t *depth) {
  uint64_t d = *depth;
  // Chunks above 4G * 1024 records are out of reach of the 32-bit chunk number.
  if (d / kChunkItems >= UINT32_MAX) return nullptr;
  while (d / kChunkItems >= chunks) {
    auto *chunk = static_cast<RexStackItem *>(std::calloc(kChunkItems, sizeof(RexStackItem)));
    if (!chunk) return nullptr;
    uint32_t n = chunks + 1;
    UINT capacity = table.Count();
    // The table grows by half plus 31, so the chunk pointers are copied rarely; the
    // chunks themselves never move, and records may be held across pushes.
    if (n >= capacity) table.SetSize(n + capacity / 2 + 31);
    table[n - 1] = chunk;
    chunks = n;
  }
  *depth = d + 1;
  return &At(d);
}

void CRexStack::Release() {
  for (uint32_t i = 0; i < chunks; ++i) std::free(table[i]);
  chunks = 0;
  table.RemoveAll();
}
