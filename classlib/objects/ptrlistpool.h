// tPtrListPool: one stored copy of each distinct sequence of pointers, closed by a null
// entry, handed out for every equal request and valid until Clear or destruction. The
// entries are compared as pointers, so sequences of pooled strings compare in constant
// time per entry. Each stored sequence also gets an ordinal: the number of sequences
// stored before it.
#pragma once
#include <cstddef>
#include <deque>
#include <functional>
#include <unordered_map>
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
    Key key{entries, count};
    auto found = index.find(key);
    if (found != index.end()) {
      if (ordinal) *ordinal = found->second;
      return lists[found->second].data();
    }
    std::vector<const T *> &stored = lists.emplace_back(entries, entries + count);
    stored.push_back(nullptr);
    UINT number = static_cast<UINT>(lists.size() - 1);
    index.emplace(Key{stored.data(), count}, number);
    if (ordinal) *ordinal = number;
    return stored.data();
  }
  // The empty sequence (a single null entry).
  List Empty(UINT *ordinal = nullptr) { return AddN(nullptr, 0, ordinal); }
  UINT Count() const { return static_cast<UINT>(lists.size()); }
  void Clear() {
    index.clear();
    lists.clear();
  }
  // The number of entries before the closing null.
  static UINT Length(List list) {
    UINT n = 0;
    if (list)
      while (list[n]) ++n;
    return n;
  }

 private:
  struct Key {
    const T *const *entries;
    UINT count;
    bool operator==(const Key &other) const {
      if (count != other.count) return false;
      for (UINT i = 0; i < count; ++i)
        if (entries[i] != other.entries[i]) return false;
      return true;
    }
  };
  struct Hash {
    size_t operator()(const Key &key) const {
      size_t h = key.count;
      for (UINT i = 0; i < key.count; ++i)
        h = (h ^ std::hash<const void *>()(key.entries[i])) * 0x100000001B3ull;
      return h;
    }
  };
  // A deque keeps every stored sequence where it is while more are added.
  std::deque<std::vector<const T *>> lists;
  std::unordered_map<Key, UINT, Hash> index;
};
