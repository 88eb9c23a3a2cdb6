// Where the nodes of the documents live: slots in blocks of 2 MB, linked by 32-bit
// references, and the attribute lists of a document in shared chunks.
#pragma once
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>
#include <win32/types.h>

class CNodeContext;

namespace qvxml {

// An array that only grows and whose entries never change once added. Growing keeps
// the earlier arrays, so that a reader holding one still finds the entries it knew.
template <class T>
class tStableArray {
 public:
  constexpr tStableArray() = default;
  tStableArray(const tStableArray &) = delete;
  tStableArray &operator=(const tStableArray &) = delete;
  ~tStableArray() { Clear(); }
  // Only while nobody reads.
  void Clear() {
    for (T *old : retired) delete[] old;
    std::vector<T *>().swap(retired);
    delete[] items.exchange(nullptr, std::memory_order_relaxed);
    count = capacity = 0;
  }
  T operator[](UINT i) const { return items.load(std::memory_order_acquire)[i]; }
  UINT Count() const { return count; }
  // The index of the new entry.
  UINT Add(T value);
  // Overwrites an entry no reader can know yet (one that was handed back).
  void Put(UINT i, T value) { items.load(std::memory_order_relaxed)[i] = value; }

 private:
  std::atomic<T *> items{nullptr};
  UINT count = 0;
  UINT capacity = 0;
  std::vector<T *> retired;
};

template <class T>
UINT tStableArray<T>::Add(T value) {
  if (count == capacity) {
    UINT grown = capacity ? capacity * 2 : 16;
    retired.reserve(retired.size() + 1);
    T *fresh = new T[grown];
    T *old = items.load(std::memory_order_relaxed);
    for (UINT i = 0; i < count; ++i) fresh[i] = old[i];
    if (old) retired.push_back(old);
    items.store(fresh, std::memory_order_release);
    capacity = grown;
  }
  items.load(std::memory_order_relaxed)[count] = value;
  return count++;
}

// A node reference: 0 for none, else (block << kSlotBits | slot) + 1. Blocks are numbered
// across all documents, so that a node may stand in the tree of another document.
// A block is 2 MB: one huge page where the system offers them.
using NodeRef = UINT;
constexpr size_t kBlockBytes = size_t{2} << 20;
constexpr UINT kSlotBits = 16;
constexpr size_t kSlotBytes = 48;
constexpr size_t kBlockHeader = 16;
constexpr UINT kBlockSlots = static_cast<UINT>((kBlockBytes - kBlockHeader) / kSlotBytes);
static_assert(kBlockSlots < (1u << kSlotBits));

// The start of every block (blocks are aligned to their size): whose it is.
struct CBlockHeader {
  CNodeContext *owner;
  UINT index;
  UINT pad;
};
static_assert(sizeof(CBlockHeader) == kBlockHeader);

inline CBlockHeader *HeaderOf(const void *slot) {
  return reinterpret_cast<CBlockHeader *>(reinterpret_cast<uintptr_t>(slot) & ~(kBlockBytes - 1));
}
// The slot a reference names.
void *SlotAt(NodeRef ref);
inline NodeRef RefOf(const void *slot) {
  CBlockHeader *h = HeaderOf(slot);
  auto offset = static_cast<UINT>(reinterpret_cast<const BYTE *>(slot) - reinterpret_cast<const BYTE *>(h) - kBlockHeader);
  return ((h->index << kSlotBits) | (offset / kSlotBytes)) + 1;
}

// The slots of one document's nodes and its attribute lists. Both are taken and given
// back on any thread. The first slot taken adds a reference to the owner and the last
// one given back drops it, so that the owner (and its blocks) lives as long as any of
// its nodes.
//
// An attribute list is count, capacity, then a name and a value reference per attribute
// (TextRef of the text store); it is named by a 32-bit reference (0 for none) and lies
// within one chunk.
class CNodePool {
 public:
  explicit CNodePool(CNodeContext *owner) : owner(owner) {}
  CNodePool(const CNodePool &) = delete;
  CNodePool &operator=(const CNodePool &) = delete;
  ~CNodePool() { Reset(); }

  // An uninitialised slot (throws std::bad_alloc).
  void *Take();
  // Gives back a slot whose node was destroyed; may release the owner.
  void Give(void *slot);

  // A new empty list with room for `capacity` attributes (throws std::bad_alloc).
  UINT NewList(UINT capacity);
  // A list given back; lists of small capacities are used again.
  void FreeList(UINT ref);
  UINT *List(UINT ref) const { return chunks[(ref - 1) >> kChunkBits] + ((ref - 1) & (kChunkUnits - 1)); }

  // Frees all blocks and lists; only while no slot is taken.
  void Reset();

 private:
  static constexpr UINT kChunkBits = 16;
  static constexpr UINT kChunkUnits = 1u << kChunkBits;
  static constexpr UINT kReusedCapacities = 16;

  class CLock {
   public:
    // Held only for a few instructions: waiters give the processor up rather than spin.
    explicit CLock(std::atomic<bool> &flag) : flag(flag) {
      while (flag.exchange(true, std::memory_order_acquire))
        while (flag.load(std::memory_order_relaxed)) std::this_thread::yield();
    }
    ~CLock() { flag.store(false, std::memory_order_release); }
    CLock(const CLock &) = delete;
    CLock &operator=(const CLock &) = delete;

   private:
    std::atomic<bool> &flag;
  };

  void NewBlock();

  CNodeContext *owner;
  std::atomic<bool> busy{false};
  std::vector<UINT> blocks;  // this pool's block numbers
  BYTE *bump = nullptr;      // the next unused slot of the newest block
  BYTE *bumpEnd = nullptr;
  void *freeSlots = nullptr;  // slots given back, linked through their first bytes
  size_t live = 0;
  std::vector<UINT *> chunkList;  // what the chunk table holds, for freeing
  tStableArray<UINT *> chunks;
  UINT used = kChunkUnits;                 // units used of the newest chunk
  UINT reuse[kReusedCapacities + 1] = {};  // given-back lists by capacity, linked through their count
};

}  // namespace qvxml
