// The matcher's backtracking records: fixed-size chunks that never move, handed out by
// a depth counter.
#pragma once
#include <cstdint>
#include <win32/types.h>
#include "objects/arr.h"

// One backtracking record. The matcher keeps an instruction in `node` and uses the
// other fields as that instruction's kind of record needs them.
struct RexStackItem {
  const void *node;
  uint64_t tries;
  int64_t bound;
  int32_t mode;
  int64_t position;
  int64_t length;
  int64_t groupValue;
};

class CRexStack {
 public:
  static constexpr uint32_t kChunkItems = 1024;

  CRexStack() = default;
  CRexStack(const CRexStack &) = delete;
  CRexStack &operator=(const CRexStack &) = delete;
  ~CRexStack() { Release(); }

  // Hands out record number *depth and raises the counter; the record keeps what it held
  // before. Null when a chunk cannot be allocated (the counter is then unchanged).
  RexStackItem *Push(uint64_t *depth) {
    uint64_t d = *depth;
    if (d / kChunkItems >= chunks) return Grow(depth);
    *depth = d + 1;
    return &At(d);
  }
  // Record d, which an earlier Push handed out.
  RexStackItem &At(uint64_t d) const { return table[static_cast<UINT>(d / kChunkItems)][d % kChunkItems]; }
  // Frees every chunk and the table.
  void Release();

  UINT TableSize() const { return table.Count(); }
  uint32_t ChunksInUse() const { return chunks; }

 private:
  RexStackItem *Grow(uint64_t *depth);

  tArr<RexStackItem *> table;  // its element count is the capacity
  uint32_t chunks = 0;
};
