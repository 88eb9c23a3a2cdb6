// One pass over a text for all literal prefixes at once: at the few rare units they contain,
// eight units at a time, or else keyed by their first two units at every position.
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>

#include "chartable.h"
#include "prefix_starts.h"

namespace srx {
namespace {

UINT Bucket(WCHAR first, WCHAR second, UINT buckets) { return ((UINT{first} * 0x9E37u) ^ second) & (buckets - 1); }

}  // namespace

uint64_t CPrefixIndex::Hash(const WCHAR *units, UINT length, UINT offset) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ (uint64_t{offset} << 8) ^ length;
  for (UINT k = 0; k < length; ++k) h = (h ^ units[k]) * 0x100000001B3ull;
  return h ^ (h >> 29);
}

void CPrefixIndex::Build(std::vector<std::u16string_view> list) {
  prefixes = std::move(list);
  const CCharTable &table = CCharTable::Get();
  std::vector<std::pair<UINT, UINT>> keyed;  // prefix, offset of its key
  std::vector<UINT> paired;
  for (UINT k = 0; k < prefixes.size(); ++k) {
    std::u16string_view prefix = prefixes[k];
    if (prefix.size() < 2) continue;
    UINT offset = 0;
    while (offset < prefix.size() && (table.Bits(prefix[offset]) & (kClassWord | kClassSpace))) ++offset;
    UINT key = 0;
    if (offset < prefix.size()) {
      while (key < keyCount && keys[key] != prefix[offset]) ++key;
      if (key == keyCount && keyCount < kMaxKeys) keys[keyCount++] = prefix[offset];
    }
    if (offset < prefix.size() && key < keyCount)
      keyed.push_back({k, offset});
    else
      paired.push_back(k);
  }
  size_t size = 16;
  while (size < keyed.size() * 2) size *= 2;
  slots.assign(keyed.empty() ? 0 : size, Slot{0, 0});
  for (auto [k, offset] : keyed) {
    UINT key = 0;
    while (keys[key] != prefixes[k][offset]) ++key;
    AddKeyed(k, key, offset);
  }
  pairs.clear();
  bucketBegin.clear();
  if (paired.empty()) return;
  bucketBegin.assign(kBuckets + 1, 0);
  for (UINT k : paired) ++bucketBegin[Bucket(prefixes[k][0], prefixes[k][1], kBuckets) + 1];
  for (UINT b = 0; b < kBuckets; ++b) bucketBegin[b + 1] += bucketBegin[b];
  pairs.resize(paired.size());
  std::vector<UINT> fill(bucketBegin.begin(), bucketBegin.end() - 1);
  for (UINT k : paired)
    pairs[fill[Bucket(prefixes[k][0], prefixes[k][1], kBuckets)]++] = {k, prefixes[k][0], prefixes[k][1]};
}

void CPrefixIndex::AddKeyed(UINT prefix, UINT key, UINT offset) {
  UINT length = static_cast<UINT>(prefixes[prefix].size());
  std::vector<Shape> &list = shapes[key];
  auto shape =
      std::find_if(list.begin(), list.end(), [&](const Shape &s) { return s.offset == offset && s.length == length; });
  if (shape == list.end()) shape = list.insert(list.end(), Shape{offset, length, {0, 0, 0, 0}});
  WCHAR first = prefixes[prefix][0];
  shape->first[(first >> 6) & 3] |= uint64_t{1} << (first & 63);
  uint64_t h = Hash(prefixes[prefix].data(), length, offset);
  size_t mask = slots.size() - 1;
  size_t at = h & mask;
  while (slots[at].prefix) at = (at + 1) & mask;
  slots[at] = {h, prefix + 1};
}

// The prefixes found through the key at `pos`, one shape after another.
void CPrefixIndex::AtKey(const WCHAR *text, UINT length, UINT pos, UINT key, vPrefixHit &hit) const {
  size_t mask = slots.size() - 1;
  for (const Shape &shape : shapes[key]) {
    if (shape.offset > pos || length - (pos - shape.offset) < shape.length) continue;
    const WCHAR *start = text + pos - shape.offset;
    if (!((shape.first[(start[0] >> 6) & 3] >> (start[0] & 63)) & 1)) continue;
    uint64_t h = Hash(start, shape.length, shape.offset);
    for (size_t at = h & mask; slots[at].prefix; at = (at + 1) & mask) {
      if (slots[at].hash != h) continue;
      std::u16string_view prefix = prefixes[slots[at].prefix - 1];
      if (prefix.size() == shape.length && std::equal(prefix.begin(), prefix.end(), start))
        hit.Hit(slots[at].prefix - 1, pos - shape.offset);
    }
  }
}

void CPrefixIndex::FindKeyed(const WCHAR *text, UINT length, vPrefixHit &hit) const {
  auto at = [&](UINT pos) {
    for (UINT key = 0; key < keyCount; ++key)
      if (keys[key] == text[pos]) AtKey(text, length, pos, key, hit);
  };
  UINT pos = 0;
#ifdef __SSE2__
  __m128i wanted[kMaxKeys];
  for (UINT k = 0; k < kMaxKeys; ++k) wanted[k] = _mm_set1_epi16(static_cast<short>(keys[k < keyCount ? k : 0]));
  for (; pos + 8 <= length; pos += 8) {
    __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + pos));
    __m128i found = _mm_cmpeq_epi16(units, wanted[0]);
    for (UINT k = 1; k < keyCount; ++k) found = _mm_or_si128(found, _mm_cmpeq_epi16(units, wanted[k]));
    for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(found)) & 0x5555u; mask; mask &= mask - 1)
      at(pos + static_cast<UINT>(__builtin_ctz(mask)) / 2);
  }
#endif
  for (; pos < length; ++pos) at(pos);
}

void CPrefixIndex::FindPairs(const WCHAR *text, UINT length, vPrefixHit &hit) const {
  for (UINT pos = 0; pos + 1 < length; ++pos) {
    WCHAR a = text[pos], b = text[pos + 1];
    UINT bucket = Bucket(a, b, kBuckets);
    for (UINT j = bucketBegin[bucket]; j < bucketBegin[bucket + 1]; ++j) {
      const Pair &pair = pairs[j];
      if (pair.first != a || pair.second != b) continue;
      std::u16string_view prefix = prefixes[pair.prefix];
      if (length - pos >= prefix.size() && std::equal(prefix.begin() + 2, prefix.end(), text + pos + 2))
        hit.Hit(pair.prefix, pos);
    }
  }
}

void CPrefixIndex::Find(const WCHAR *text, UINT length, vPrefixHit &hit) const {
  if (keyCount) FindKeyed(text, length, hit);
  if (!pairs.empty()) FindPairs(text, length, hit);
}

}  // namespace srx
