// Node slots in aligned blocks, the process-wide table of blocks, and attribute lists.
#include "pool.h"

#include "nodes.h"

#include <sys/mman.h>
#include <cstdlib>
#include <mutex>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define QV_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_ASAN 1
#endif
#endif
#ifdef QV_ASAN
#include <sanitizer/asan_interface.h>
// A slot given back is poisoned behind its link, so that a node used after its end is found.
#define QV_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define QV_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define QV_POISON(p, n) ((void)(p), (void)(n))
#define QV_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace qvxml {
namespace {
// The blocks of all documents by number; numbers of freed blocks are used again. A few
// freed blocks are kept for the next documents, so that loading many small documents
// one after another does not fill fresh pages for each.
struct CBlockTable {
  static constexpr size_t kKeptBlocks = 2;
  std::mutex lock;
  tStableArray<BYTE *> blocks;
  std::vector<UINT> spare;
  BYTE *kept[kKeptBlocks] = {};
  size_t keptCount = 0;
  // Set when the module's globals go; the last block given back then frees the table.
  bool orphaned = false;

  // Blocks of living documents (a number that could not be kept spare counts on).
  size_t InUse() const { return blocks.Count() - spare.size(); }
  // Gives all memory back; under the lock, with no block in use.
  void Free() {
    for (size_t i = 0; i < keptCount; ++i) {
      QV_UNPOISON(kept[i], kBlockBytes);
      munmap(kept[i], kBlockBytes);
    }
    keptCount = 0;
    blocks.Clear();
    std::vector<UINT>().swap(spare);
  }
};

// Documents may still be released after this module's globals have gone: another module
// may hold one until its own clean-up at process exit. So the table itself is never
// destroyed; its memory goes when the module's globals go and no document has blocks,
// else with the last block given back.
union CImmortalTable {
  constexpr CImmortalTable() : table() {}
  ~CImmortalTable() {
    std::lock_guard<std::mutex> guard(table.lock);
    table.orphaned = true;
    if (table.InUse() == 0) table.Free();
  }
  CBlockTable table;
};
constinit CImmortalTable gTable;
CBlockTable &Table() { return gTable.table; }

// A block aligned to its size, straight from the system, so that untouched slots cost
// no memory and a freed document gives its memory back at once.
BYTE *MapBlock() {
  void *p = mmap(nullptr, kBlockBytes * 2, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  auto start = reinterpret_cast<uintptr_t>(p);
  uintptr_t aligned = (start + kBlockBytes - 1) & ~(kBlockBytes - 1);
  if (aligned > start) munmap(p, aligned - start);
  uintptr_t end = start + kBlockBytes * 2;
  if (end > aligned + kBlockBytes) munmap(reinterpret_cast<void *>(aligned + kBlockBytes), end - aligned - kBlockBytes);
  return reinterpret_cast<BYTE *>(aligned);
}
}  // namespace

void *SlotAt(NodeRef ref) {
  UINT r = ref - 1;
  return Table().blocks[r >> kSlotBits] + kBlockHeader + (r & ((1u << kSlotBits) - 1)) * kSlotBytes;
}

void CNodePool::NewBlock() {
  blocks.reserve(blocks.size() + 1);
  CBlockTable &table = Table();
  BYTE *block = nullptr;
  {
    std::lock_guard<std::mutex> guard(table.lock);
    if (table.keptCount) block = table.kept[--table.keptCount];
  }
  if (!block) block = MapBlock();
  UINT index;
  try {
    std::lock_guard<std::mutex> guard(table.lock);
    if (!table.spare.empty()) {
      index = table.spare.back();
      table.spare.pop_back();
      table.blocks.Put(index, block);
    } else {
      if (table.blocks.Count() >= (1u << (32 - kSlotBits)) - 1) throw std::bad_alloc();
      index = table.blocks.Add(block);
    }
    blocks.push_back(index);
  } catch (...) {
    munmap(block, kBlockBytes);
    throw;
  }
  // Past the first block a document is large: its blocks are asked for as huge pages,
  // which are far quicker to fill than 512 small ones. Untouched small pages of a small
  // document's one block cost nothing.
  if (blocks.size() > 1) madvise(block, kBlockBytes, MADV_HUGEPAGE);
  auto *header = reinterpret_cast<CBlockHeader *>(block);
  header->owner = owner;
  header->index = index;
  bump = block + kBlockHeader;
  bumpEnd = bump + static_cast<size_t>(kBlockSlots) * kSlotBytes;
  QV_POISON(bump, bumpEnd - bump);
}

void *CNodePool::Take() {
  void *slot;
  bool first;
  {
    CLock guard(busy);
    if (freeSlots) {
      slot = freeSlots;
      QV_UNPOISON(slot, kSlotBytes);
      freeSlots = *static_cast<void **>(slot);
    } else {
      if (bump == bumpEnd) NewBlock();
      slot = bump;
      QV_UNPOISON(slot, kSlotBytes);
      bump += kSlotBytes;
    }
    first = live++ == 0;
  }
  if (first) owner->AddRef();
  return slot;
}

void CNodePool::Give(void *slot) {
  bool last;
  {
    CLock guard(busy);
    *static_cast<void **>(slot) = freeSlots;
    QV_POISON(static_cast<BYTE *>(slot) + sizeof(void *), kSlotBytes - sizeof(void *));
    freeSlots = slot;
    last = --live == 0;
  }
  if (last) owner->Release();  // may destroy this pool
}

UINT CNodePool::NewList(UINT capacity) {
  CLock guard(busy);
  if (capacity <= kReusedCapacities && reuse[capacity]) {
    UINT ref = reuse[capacity];
    UINT *list = List(ref);
    reuse[capacity] = list[0];
    list[0] = 0;
    return ref;
  }
  size_t units = 2 + 2 * static_cast<size_t>(capacity);
  if (units > kChunkUnits - used) {
    if (chunks.Count() >= (1u << (32 - kChunkBits)) - 1) throw std::bad_alloc();
    // A list longer than a chunk gets a chunk of its own.
    size_t size = units > kChunkUnits ? units : kChunkUnits;
    auto *chunk = static_cast<UINT *>(std::malloc(size * sizeof(UINT)));
    if (!chunk) throw std::bad_alloc();
    try {
      chunkList.push_back(chunk);
    } catch (...) {
      std::free(chunk);
      throw;
    }
    chunks.Add(chunk);
    used = 0;
  }
  UINT ref = (((chunks.Count() - 1) << kChunkBits) | used) + 1;
  used = units > kChunkUnits ? kChunkUnits : used + static_cast<UINT>(units);
  UINT *list = List(ref);
  list[0] = 0;
  list[1] = capacity;
  return ref;
}

void CNodePool::FreeList(UINT ref) {
  CLock guard(busy);
  UINT *list = List(ref);
  UINT capacity = list[1];
  if (capacity > kReusedCapacities) return;
  list[0] = reuse[capacity];
  reuse[capacity] = ref;
}

void CNodePool::Reset() {
  CBlockTable &table = Table();
  {
    std::lock_guard<std::mutex> guard(table.lock);
    for (UINT index : blocks) {
      BYTE *block = table.blocks[index];
      if (table.keptCount < CBlockTable::kKeptBlocks) {
        table.kept[table.keptCount++] = block;
      } else {
        QV_UNPOISON(block, kBlockBytes);  // the addresses may serve any mapping next
        munmap(block, kBlockBytes);
      }
      table.blocks.Put(index, nullptr);
      try {
        table.spare.push_back(index);
      } catch (const std::bad_alloc &) {
        // the number is not used again
      }
    }
    if (table.orphaned && table.InUse() == 0) table.Free();
  }
  blocks.clear();
  bump = bumpEnd = nullptr;
  freeSlots = nullptr;
  for (UINT *chunk : chunkList) std::free(chunk);
  chunkList.clear();
  chunks.Clear();
  used = kChunkUnits;
  for (UINT &head : reuse) head = 0;
}

}  // namespace qvxml
