// tSeqPool: one stored copy of each distinct sequence of plain values (pointers or
// characters), closed by a zero entry, handed out for every equal request and valid until
// Clear or destruction. Equal sequences give the same pointer, so pooled sequences compare
// in constant time. Each stored sequence also gets an ordinal: the number of sequences
// stored before it. Copies live in large chunks and are found through an open-addressing
// table, so that storing a sequence costs no allocation of its own; a sequence of
// characters is stored as a zero-closed text.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>
#include <win32/types.h>

template <class E>
class tSeqPool {
  static_assert(std::is_trivially_copyable_v<E>, "pooled entries are plain values");

 public:
  using List = const E *;

  tSeqPool() = default;
  tSeqPool(const tSeqPool &) = delete;
  tSeqPool &operator=(const tSeqPool &) = delete;

  // The hash of a sequence, built entry by entry (for callers that make the entries in a
  // loop of their own and hand the hash to AddHashed).
  class Hasher {
   public:
    void Add(E e) { h = (h ^ Bits(e)) * 0x100000001B3ull; }
    uint32_t Finish(UINT count) const {
      // Final mixing, so that the low bits that pick the slot depend on every entry.
      uint64_t x = h ^ (static_cast<uint64_t>(count) << 32) ^ count;
      x ^= x >> 33;
      x *= 0xFF51AFD7ED558CCDull;
      x ^= x >> 33;
      return static_cast<uint32_t>(x);
    }

   private:
    uint64_t h = 0xCBF29CE484222325ull;
  };

  // The stored copy of entries[0..count) with its closing zero entry; equal sequences give
  // the same pointer. The ordinal of the stored copy goes to *ordinal when asked. Entries
  // must not be zero themselves (the zero entry ends a stored sequence).
  List AddN(const E *entries, UINT count, UINT *ordinal = nullptr) {
    Hasher hasher;
    for (UINT i = 0; i < count; ++i) hasher.Add(entries[i]);
    return AddHashed(entries, count, hasher.Finish(count), ordinal);
  }
  // The same with the hash that a Hasher gave for exactly these entries.
  List AddHashed(const E *entries, UINT count, uint32_t hash, UINT *ordinal = nullptr) {
    if (slots.empty()) slots.assign(kFirstSlots, Slot{});
    const size_t mask = slots.size() - 1;
    size_t i = hash & mask;
    for (; slots[i].list; i = (i + 1) & mask) {
      if (slots[i].hash == hash && Equal(slots[i].list, entries, count)) {
        if (ordinal) *ordinal = slots[i].ordinal;
        return slots[i].list;
      }
    }
    const E *stored = Store(entries, count);
    const UINT number = stored_++;
    slots[i] = Slot{stored, hash, number};
    if (2 * static_cast<size_t>(stored_) > slots.size()) Grow();
    if (ordinal) *ordinal = number;
    return stored;
  }
  // The empty sequence (a single zero entry).
  List Empty(UINT *ordinal = nullptr) { return AddN(nullptr, 0, ordinal); }
  UINT Count() const { return stored_; }
  // Forgets every stored sequence and frees their room.
  void Clear() {
    std::vector<Slot>().swap(slots);
    chunks.clear();
    used = room = 0;
    stored_ = 0;
  }
  // The number of entries before the closing zero entry.
  static UINT Length(List list) {
    UINT n = 0;
    if (list)
      while (list[n] != E{}) ++n;
    return n;
  }

 private:
  static constexpr size_t kFirstSlots = 1024;
  static constexpr size_t kChunk = 128 * 1024 / sizeof(E);
  struct Slot {
    List list = nullptr;
    uint32_t hash = 0;
    UINT ordinal = 0;
  };

  static uint64_t Bits(E e) {
    if constexpr (std::is_pointer_v<E>)
      return reinterpret_cast<uintptr_t>(e);
    else
      return static_cast<uint64_t>(e);
  }
  static bool Equal(List list, const E *entries, UINT count) {
    if (list[count] != E{}) return false;
    for (UINT i = 0; i < count; ++i)
      if (list[i] != entries[i]) return false;
    return true;
  }
  const E *Store(const E *entries, UINT count) {
    const size_t need = static_cast<size_t>(count) + 1;
    if (chunks.empty() || used + need > room) {
      room = need > kChunk ? need : kChunk;
      chunks.emplace_back(new E[room]);
      used = 0;
    }
    E *stored = chunks.back().get() + used;
    for (UINT i = 0; i < count; ++i) stored[i] = entries[i];
    stored[count] = E{};
    used += need;
    return stored;
  }
  void Grow() {
    std::vector<Slot> old(slots.size() * 2);
    old.swap(slots);
    const size_t mask = slots.size() - 1;
    for (const Slot &s : old) {
      if (!s.list) continue;
      size_t i = s.hash & mask;
      while (slots[i].list) i = (i + 1) & mask;
      slots[i] = s;
    }
  }

  std::vector<Slot> slots;
  std::vector<std::unique_ptr<E[]>> chunks;
  size_t used = 0, room = 0;
  UINT stored_ = 0;
};
