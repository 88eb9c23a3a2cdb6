// One pass over a text for all literal prefixes at once: at the few rare units they contain,
// eight units at a time, or else keyed by their first two units at every position.
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "chartable.h"
#include "prefix_starts.h"

namespace srx {
namespace {

constexpr UINT kBuckets = 4096;
constexpr UINT kMaxKeys = 8;
constexpr UINT kNeighbours = 64;

UINT Bucket(WCHAR first, WCHAR second) { return ((UINT{first} * 0x9E37u) ^ second) & (kBuckets - 1); }

// At every position, the prefixes whose first two units are there.
void GatherByPairs(const WCHAR *text, UINT length, const std::vector<std::u16string_view> &prefixes,
                   vPrefixHit &hit) {
  // The prefixes of each bucket, laid out one bucket after another.
  std::vector<UINT> begin(kBuckets + 1, 0), order;
  for (const auto &prefix : prefixes)
    if (prefix.size() >= 2) ++begin[Bucket(prefix[0], prefix[1]) + 1];
  for (UINT b = 0; b < kBuckets; ++b) begin[b + 1] += begin[b];
  if (begin[kBuckets] == 0 || length < 2) return;
  order.resize(begin[kBuckets]);
  std::vector<UINT> fill(begin.begin(), begin.end() - 1);
  for (UINT k = 0; k < prefixes.size(); ++k)
    if (prefixes[k].size() >= 2) order[fill[Bucket(prefixes[k][0], prefixes[k][1])]++] = k;

  for (UINT pos = 0; pos + 1 < length; ++pos) {
    UINT b = Bucket(text[pos], text[pos + 1]);
    for (UINT j = begin[b]; j < begin[b + 1]; ++j) {
      std::u16string_view prefix = prefixes[order[j]];
      if (length - pos >= prefix.size() && prefix.compare(0, prefix.size(), text + pos, prefix.size()) == 0)
        hit.Hit(order[j], pos);
    }
  }
}

// A prefix found through one of its units (the key) and the unit beside it.
struct Keyed {
  UINT prefix;
  UINT offset;  // of the key in the prefix
};

class CKeyedGather {
 public:
  CKeyedGather(const WCHAR *text, UINT length, const std::vector<std::u16string_view> &prefixes, vPrefixHit &hit)
      : text(text), length(length), prefixes(prefixes), hit(hit) {}

  // False when some prefix has no rare unit or they have too many different ones.
  bool Choose() {
    const CCharTable &table = CCharTable::Get();
    for (UINT k = 0; k < prefixes.size(); ++k) {
      std::u16string_view prefix = prefixes[k];
      if (prefix.size() < 2) continue;
      UINT offset = 0;
      while (offset < prefix.size() && (table.Bits(prefix[offset]) & (kClassWord | kClassSpace))) ++offset;
      if (offset == prefix.size()) return false;
      UINT key = 0;
      while (key < keyCount && keys[key] != prefix[offset]) ++key;
      if (key == kMaxKeys) return false;
      if (key == keyCount) keys[keyCount++] = prefix[offset];
      entries[key][Neighbour(prefix, offset) % kNeighbours].push_back({k, offset});
    }
    return true;
  }

  void Run() {
    if (!keyCount) return;
    UINT pos = 0;
#ifdef __SSE2__
    __m128i wanted[kMaxKeys];
    for (UINT k = 0; k < kMaxKeys; ++k) wanted[k] = _mm_set1_epi16(static_cast<short>(keys[k < keyCount ? k : 0]));
    for (; pos + 8 <= length; pos += 8) {
      __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + pos));
      __m128i found = _mm_cmpeq_epi16(units, wanted[0]);
      for (UINT k = 1; k < keyCount; ++k) found = _mm_or_si128(found, _mm_cmpeq_epi16(units, wanted[k]));
      for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(found)) & 0x5555u; mask; mask &= mask - 1)
        At(pos + static_cast<UINT>(__builtin_ctz(mask)) / 2);
    }
#endif
    for (; pos < length; ++pos) At(pos);
  }

 private:
  // The unit beside the key that narrows the search: before it, or after it at the start.
  static WCHAR Neighbour(std::u16string_view prefix, UINT offset) { return prefix[offset ? offset - 1 : 1]; }

  void At(UINT pos) {
    UINT key = 0;
    while (key < keyCount && keys[key] != text[pos]) ++key;
    if (key == keyCount) return;
    for (UINT side = 0; side < 2; ++side) {
      // side 0: keys inside a prefix (unit before); side 1: keys that begin one (unit after).
      UINT beside = side == 0 ? pos - 1 : pos + 1;
      if ((side == 0 && pos == 0) || beside >= length) continue;
      for (const Keyed &e : entries[key][text[beside] % kNeighbours]) {
        if ((e.offset == 0) != (side == 1) || e.offset > pos) continue;
        std::u16string_view prefix = prefixes[e.prefix];
        UINT start = pos - e.offset;
        if (length - start >= prefix.size() && prefix.compare(0, prefix.size(), text + start, prefix.size()) == 0)
          hit.Hit(e.prefix, start);
      }
    }
  }

  const WCHAR *text;
  UINT length;
  const std::vector<std::u16string_view> &prefixes;
  vPrefixHit &hit;
  UINT keyCount = 0;
  WCHAR keys[kMaxKeys] = {};
  std::vector<Keyed> entries[kMaxKeys][kNeighbours];
};

}  // namespace

void GatherPrefixStarts(const WCHAR *text, UINT length, const std::vector<std::u16string_view> &prefixes,
                        vPrefixHit &hit) {
  CKeyedGather keyed(text, length, prefixes, hit);
  if (keyed.Choose())
    keyed.Run();
  else
    GatherByPairs(text, length, prefixes, hit);
}

}  // namespace srx
