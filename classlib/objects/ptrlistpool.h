// tPtrListPool: one stored copy of each distinct sequence of pointers, closed by a null
// entry, handed out for every equal request and valid until Clear or destruction. The
// entries are compared as pointers, so sequences of pooled strings compare in constant
// time per entry. Each stored sequence also gets an ordinal: the number of sequences
// stored before it. Copies live in large chunks and are found through an open-addressing
// table, so that storing a sequence costs no allocation of its own.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>
#include <win32/types.h>

template <class T>
class tPtrListPool {
 public:
  using List = const T *const *;

  tPtrListPool() = default;
  tPtrListPool(const tPtrListPool &) = delete;
  tPtrListPool &operator=(const tPtrListPool &) = delete;

  // The stored copy of entries[0..count) with its closing null; equal sequences give the
  // same pointer. The ordinal of the stored copy goes to *ordinal when asked.
  List AddN(const T *const *entries, UINT count, UINT *ordinal = nullptr) {
    if (slots.empty()) slots.assign(kFirstSlots, Slot{});
    const size_t hash = Hash(entries, count);
    size_t mask = slots.size() - 1, i = hash & mask;
    for (; slots[i].list; i = (i + 1) & mask) {
      if (slots[i].hash == hash && Equal(slots[i].list, entries, count)) {
        if (ordinal) *ordinal = slots[i].ordinal;
        return slots[i].list;
      }
    }
    const T **stored = Store(entries, count);
    const UINT number = stored_++;
    slots[i] = Slot{stored, hash, number};
    if (2 * static_cast<size_t>(stored_) > slots.size()) Grow();
    if (ordinal) *ordinal = number;
    return stored;
  }
  // The empty sequence (a single null entry).
  List Empty(UINT *ordinal = nullptr) { return AddN(nullptr, 0, ordinal); }
  UINT Count() const { return stored_; }
  void Clear() {
    slots.clear();
    chunks.clear();
    used = room = 0;
    stored_ = 0;
  }
  // The number of entries before the closing null.
  static UINT Length(List list) {
    UINT n = 0;
    if (list)
      while (list[n]) ++n;
    return n;
  }

 private:
  static constexpr size_t kFirstSlots = 1024;
  static constexpr size_t kChunk = 16 * 1024;
  struct Slot {
    List list = nullptr;
    size_t hash = 0;
    UINT ordinal = 0;
  };

  static size_t Hash(const T *const *entries, UINT count) {
    uint64_t h = 0xCBF29CE484222325ull ^ count;
    for (UINT i = 0; i < count; ++i) {
      h ^= reinterpret_cast<uintptr_t>(entries[i]);
      h *= 0x100000001B3ull;
      h ^= h >> 29;
    }
    // Final mixing, so that the low bits that pick the slot depend on every entry.
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    return static_cast<size_t>(h);
  }
  static bool Equal(List list, const T *const *entries, UINT count) {
    for (UINT i = 0; i < count; ++i)
      if (list[i] != entries[i]) return false;
    return list[count] == nullptr;
  }
  const T **Store(const T *const *entries, UINT count) {
    const size_t need = static_cast<size_t>(count) + 1;
    if (chunks.empty() || used + need > room) {
      room = need > kChunk ? need : kChunk;
      chunks.emplace_back(new const T *[room]);
      used = 0;
    }
    const T **stored = chunks.back().get() + used;
    for (UINT i = 0; i < count; ++i) stored[i] = entries[i];
    stored[count] = nullptr;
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
  std::vector<std::unique_ptr<const T *[]>> chunks;
  size_t used = 0, room = 0;
  UINT stored_ = 0;
};
