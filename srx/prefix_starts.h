// Where each of many literal prefixes occurs in a text, found in one pass for all of them.
#pragma once
#include <win32/types.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace srx {

// Told of each place where a prefix occurs.
class vPrefixHit {
 public:
  virtual ~vPrefixHit() = default;
  virtual void Hit(UINT prefix, UINT pos) = 0;
};

// The prefixes of a rule set, indexed once: those whose first unit that is neither a letter, a
// digit nor white space is one of the few such key units (the first kMaxKeys met) are looked
// for where a key unit occurs (eight text units at a time), and the rest through a tree of
// their units at every position. Hits come in no set order.
class CPrefixIndex {
 public:
  // Prefixes shorter than two units are not looked for; the texts must outlive the index.
  void Build(std::vector<std::u16string_view> prefixes);
  bool Empty() const { return keyCount == 0 && !plainRoot; }
  // Every occurrence of every prefix (overlaps included).
  void Find(const WCHAR *text, UINT length, vPrefixHit &hit) const;

 private:
  static constexpr UINT kMaxKeys = 8;
  // Keyed prefixes are told apart by the units before their key, read backwards from it: a
  // tree of those units for each key, each node holding the prefixes whose units before the
  // key end there (ordered by the unit after the key, those ending at the key first).
  struct Node {
    UINT endsBegin = 0, endsEnd = 0;  // its prefixes in `ends`
    UINT endsAfter = 0;               // the first of them with units after the key
  };
  struct End {
    UINT prefix;
    UINT after;  // units after the key
    WCHAR next;  // the first of them (0 when none)
  };
  struct Edge {
    UINT from;  // node + 1; 0: empty
    UINT child;
    WCHAR unit;
  };
  static size_t EdgeSlot(UINT node, WCHAR unit, size_t mask) {
    return ((uint64_t{node} << 16 | unit) * 0x9E3779B97F4A7C15ull) >> 40 & mask;
  }
  UINT Child(UINT node, WCHAR unit) const;
  UINT AddChild(UINT node, WCHAR unit, std::vector<Edge> &table);
  void AtKey(const WCHAR *text, UINT length, UINT pos, UINT key, vPrefixHit &hit) const;
  void FindKeyed(const WCHAR *text, UINT length, vPrefixHit &hit) const;
  void FindPlain(const WCHAR *text, UINT length, vPrefixHit &hit) const;

  std::vector<std::u16string_view> prefixes;
  UINT keyCount = 0;
  WCHAR keys[kMaxKeys] = {};
  UINT roots[kMaxKeys] = {};
  std::vector<Node> nodes;
  std::vector<End> ends;
  std::vector<Edge> edges;  // open addressing, a power of two in size, at most three quarters full
  // The other prefixes: a tree of their units read forwards, each node holding the prefixes
  // ending there (0: none). Its nodes two units deep are found by those units in a table of
  // their own (open addressing, a power of two in size), which stays small.
  struct Pair {
    uint32_t units;  // the first unit in the high half
    UINT node;       // 0: empty
  };
  static size_t PairSlot(uint32_t units, size_t mask) { return (uint64_t{units} * 0x9E3779B97F4A7C15ull) >> 40 & mask; }
  // Which of 2^16 marks the two units set in `pairMarks`: most places of a text begin no pair
  // of the table, and a clear mark tells so without looking there (a byte each, read with
  // one instruction). Made of shifts within 16 bits, so that eight places are worked out at
  // once (distinct for first units below 512 and second ones below 128).
  static UINT PairBit(WCHAR first, WCHAR second) {
    return (static_cast<UINT>(first) << 7 ^ second ^ first >> 9) & 0xFFFFu;
  }
  void AtPair(const WCHAR *text, UINT length, UINT pos, vPrefixHit &hit) const;
  UINT plainRoot = 0;
  std::vector<Pair> pairs;
  std::vector<uint8_t> pairMarks;  // set for every pair of the table (and others alike by PairBit)
};

}  // namespace srx
