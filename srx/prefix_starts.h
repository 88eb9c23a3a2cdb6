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

// The prefixes of a rule set, indexed once: those holding a unit that is neither a letter, a
// digit nor white space are looked for at the few such units they have (eight units at a
// time), and the rest by their first two units at every position. Hits come in no set order.
class CPrefixIndex {
 public:
  // Prefixes shorter than two units are not looked for; the texts must outlive the index.
  void Build(std::vector<std::u16string_view> prefixes);
  bool Empty() const { return keyCount == 0 && pairs.empty(); }
  // Every occurrence of every prefix (overlaps included).
  void Find(const WCHAR *text, UINT length, vPrefixHit &hit) const;

 private:
  static constexpr UINT kMaxKeys = 8;
  static constexpr UINT kBuckets = 4096;
  struct Shape {
    UINT offset;  // of the key in the prefix
    UINT length;
    // The units its prefixes begin with, by their low eight bits: a place whose unit there is
    // none of them needs no hash.
    uint64_t first[4];
  };
  struct Pair {
    UINT prefix;
    WCHAR first, second;  // its first two units
  };
  struct Slot {
    uint64_t hash;
    UINT prefix;  // + 1; 0: empty
  };

  static uint64_t Hash(const WCHAR *units, UINT length, UINT offset);
  void AddKeyed(UINT prefix, UINT key, UINT offset);
  void AtKey(const WCHAR *text, UINT length, UINT pos, UINT key, vPrefixHit &hit) const;
  void FindKeyed(const WCHAR *text, UINT length, vPrefixHit &hit) const;
  void FindPairs(const WCHAR *text, UINT length, vPrefixHit &hit) const;

  std::vector<std::u16string_view> prefixes;
  // Keyed: the distinct key units, the shapes of the prefixes found through each, and the
  // prefixes by a hash of their units, key offset and length (open addressing).
  UINT keyCount = 0;
  WCHAR keys[kMaxKeys] = {};
  std::vector<Shape> shapes[kMaxKeys];
  std::vector<Slot> slots;
  // By their first two units: the prefixes of each bucket, laid out one bucket after another.
  std::vector<Pair> pairs;
  std::vector<UINT> bucketBegin;
};

}  // namespace srx
