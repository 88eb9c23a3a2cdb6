// One pass over a text for all literal prefixes at once, keyed by their first two units.
#include "prefix_starts.h"

#include <cstdint>

namespace srx {
namespace {

constexpr UINT kBuckets = 4096;

UINT Bucket(WCHAR first, WCHAR second) { return ((UINT{first} * 0x9E37u) ^ second) & (kBuckets - 1); }

}  // namespace

void GatherPrefixStarts(const WCHAR *text, UINT length, const std::vector<std::u16string_view> &prefixes,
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

}  // namespace srx
