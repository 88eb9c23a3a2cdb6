// One pass over a text for all literal prefixes at once: at the few rare units they contain,
// eight units at a time, or else through the tree of their units at every position.
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>

#include "chartable.h"
#include "prefix_starts.h"

namespace srx {
UINT CPrefixIndex::Child(UINT node, WCHAR unit) const {
  size_t mask = edges.size() - 1;
  for (size_t at = EdgeSlot(node, unit, mask); edges[at].from; at = (at + 1) & mask)
    if (edges[at].from == node + 1 && edges[at].unit == unit) return edges[at].child;
  return 0;  // node 0 is no key's tree: none
}

UINT CPrefixIndex::AddChild(UINT node, WCHAR unit, std::vector<Edge> &table) {
  for (;;) {
    size_t mask = table.size() - 1;
    size_t at = EdgeSlot(node, unit, mask);
    for (; table[at].from; at = (at + 1) & mask)
      if (table[at].from == node + 1 && table[at].unit == unit) return table[at].child;
    if (nodes.size() * 4 < table.size() * 3) {
      table[at] = {node + 1, static_cast<UINT>(nodes.size()), unit};
      nodes.emplace_back();
      return table[at].child;
    }
    // Three quarters full: twice the room, every edge placed again.
    std::vector<Edge> grown(table.size() * 2, Edge{0, 0, 0});
    size_t grownMask = grown.size() - 1;
    for (const Edge &edge : table) {
      if (!edge.from) continue;
      size_t to = EdgeSlot(edge.from - 1, edge.unit, grownMask);
      while (grown[to].from) to = (to + 1) & grownMask;
      grown[to] = edge;
    }
    table = std::move(grown);
  }
}

void CPrefixIndex::Build(std::vector<std::u16string_view> list) {
  prefixes = std::move(list);
  const CCharTable &table = CCharTable::Get();
  keyCount = 0;
  nodes.assign(1, Node());  // node 0 stands for none
  ends.clear();
  plainRoot = 0;
  // Where each prefix is looked for: after `offset` units, at its key (kMaxKeys: through the
  // tree of its units), and how many nodes that takes at most, so that the table of edges is
  // made once.
  struct Place {
    UINT offset = 0, key = kMaxKeys;
  };
  std::vector<Place> places(prefixes.size());
  size_t most = 2;
  for (UINT k = 0; k < prefixes.size(); ++k) {
    std::u16string_view prefix = prefixes[k];
    if (prefix.size() < 2) continue;
    Place &place = places[k];
    while (place.offset < prefix.size() && (table.Bits(prefix[place.offset]) & (kClassWord | kClassSpace)))
      ++place.offset;
    if (place.offset < prefix.size()) {
      UINT key = 0;
      while (key < keyCount && keys[key] != prefix[place.offset]) ++key;
      if (key == keyCount && keyCount < kMaxKeys) keys[keyCount++] = prefix[place.offset];
      if (key < keyCount) place.key = key;
    }
    most += place.key < kMaxKeys ? place.offset : prefix.size();
  }
  most += keyCount;
  size_t size = 1024;
  while (size * 3 <= most * 4) size *= 2;
  std::vector<Edge> edgeTable(size, Edge{0, 0, 0});
  for (UINT key = 0; key < keyCount; ++key) {
    roots[key] = static_cast<UINT>(nodes.size());
    nodes.emplace_back();
  }
  nodes.reserve(most);
  std::vector<std::pair<UINT, End>> ending;  // node, prefix
  std::vector<Pair> twoDeep;
  for (UINT k = 0; k < prefixes.size(); ++k) {
    std::u16string_view prefix = prefixes[k];
    if (prefix.size() < 2) continue;
    auto [offset, key] = places[k];
    if (key == kMaxKeys) {
      if (!plainRoot) {
        plainRoot = static_cast<UINT>(nodes.size());
        nodes.emplace_back();
      }
      UINT node = AddChild(AddChild(plainRoot, prefix[0], edgeTable), prefix[1], edgeTable);
      twoDeep.push_back({uint32_t{prefix[0]} << 16 | prefix[1], node});
      for (size_t j = 2; j < prefix.size(); ++j) node = AddChild(node, prefix[j], edgeTable);
      ending.push_back({node, End{k, 0, WCHAR{0}}});
      continue;
    }
    UINT node = roots[key];
    for (UINT d = 1; d <= offset; ++d) node = AddChild(node, prefix[offset - d], edgeTable);
    UINT after = static_cast<UINT>(prefix.size()) - offset - 1;
    ending.push_back({node, End{k, after, after ? prefix[offset + 1] : WCHAR{0}}});
  }
  edges = std::move(edgeTable);
  size_t slots = 16;
  while (slots < twoDeep.size() * 2) slots *= 2;
  pairs.assign(twoDeep.empty() ? 0 : slots, Pair{0, 0});
  pairMarks.assign(twoDeep.empty() ? 0 : (1u << 16), 0);
  for (const Pair &pair : twoDeep) {
    UINT bit = PairBit(static_cast<WCHAR>(pair.units >> 16), static_cast<WCHAR>(pair.units));
    pairMarks[bit] = 1;
    size_t at = PairSlot(pair.units, slots - 1);
    while (pairs[at].node && pairs[at].units != pair.units) at = (at + 1) & (slots - 1);
    pairs[at] = pair;
  }
  // Each node's prefixes together (counted out by node), those ending at the key first, the
  // rest by their next unit.
  std::vector<UINT> at(nodes.size() + 1, 0);
  for (const auto &e : ending) ++at[e.first + 1];
  for (size_t k = 0; k < nodes.size(); ++k) {
    at[k + 1] += at[k];
    nodes[k].endsBegin = nodes[k].endsEnd = at[k];
  }
  ends.resize(ending.size());
  for (const auto &e : ending) ends[nodes[e.first].endsEnd++] = e.second;
  auto order = [](const End &x, const End &y) {
    if ((x.after != 0) != (y.after != 0)) return x.after == 0;
    return x.next != y.next ? x.next < y.next : x.prefix < y.prefix;
  };
  for (Node &node : nodes) {
    if (node.endsEnd - node.endsBegin > 1) std::sort(ends.begin() + node.endsBegin, ends.begin() + node.endsEnd, order);
    node.endsAfter = node.endsBegin;
    while (node.endsAfter < node.endsEnd && !ends[node.endsAfter].after) ++node.endsAfter;
  }
}

// The prefixes whose key is the unit at `pos`: back from it through the tree, as far as the
// units before it lead, each node's prefixes checked after it.
void CPrefixIndex::AtKey(const WCHAR *text, UINT length, UINT pos, UINT key, vPrefixHit &hit) const {
  WCHAR next = pos + 1 < length ? text[pos + 1] : WCHAR{0};
  UINT node = roots[key];
  for (UINT d = 0;; ++d) {
    const Node &at = nodes[node];
    for (UINT j = at.endsBegin; j < at.endsAfter; ++j) hit.Hit(ends[j].prefix, pos - d);
    // Those with units after the key: only the ones whose next unit is the text's.
    const End *end = ends.data() + at.endsEnd, *same = ends.data() + at.endsAfter;
    while (same != end && same->next < next) ++same;
    for (; same != end && same->next == next; ++same) {
      if (length - pos - 1 < same->after) continue;
      std::u16string_view prefix = prefixes[same->prefix];
      if (std::equal(prefix.end() - same->after, prefix.end(), text + pos + 1)) hit.Hit(same->prefix, pos - d);
    }
    if (d == pos) return;
    node = Child(node, text[pos - d - 1]);
    if (!node) return;
  }
}

void CPrefixIndex::FindKeyed(const WCHAR *text, UINT length, vPrefixHit &hit) const {
  auto at = [&](UINT pos) {
    for (UINT key = 0; key < keyCount; ++key)
      if (keys[key] == text[pos]) return AtKey(text, length, pos, key, hit);  // the keys are distinct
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

// The prefixes beginning with the two units at `pos` (known to set their mark).
void CPrefixIndex::AtPair(const WCHAR *text, UINT length, UINT pos, vPrefixHit &hit) const {
  uint32_t units = uint32_t{text[pos]} << 16 | text[pos + 1];
  size_t mask = pairs.size() - 1;
  size_t slot = PairSlot(units, mask);
  while (pairs[slot].node && pairs[slot].units != units) slot = (slot + 1) & mask;
  UINT node = pairs[slot].node;
  for (UINT d = pos + 2; node; ++d) {
    const Node &at = nodes[node];
    for (UINT j = at.endsBegin; j < at.endsEnd; ++j) hit.Hit(ends[j].prefix, pos);
    if (d == length) break;
    node = Child(node, text[d]);
  }
}

void CPrefixIndex::FindPlain(const WCHAR *text, UINT length, vPrefixHit &hit) const {
  const uint8_t *marks = pairMarks.data();
  auto set = [marks](UINT bit) { return marks[bit] != 0; };
  UINT pos = 0;
#ifdef __SSE2__
  // Eight places at once: their marks worked out together, then read one by one.
  for (; pos + 9 <= length; pos += 8) {
    __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + pos));
    __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + pos + 1));
    __m128i mixed = _mm_xor_si128(_mm_xor_si128(_mm_slli_epi16(first, 7), second), _mm_srli_epi16(first, 9));
    alignas(16) uint16_t bit[8];
    _mm_store_si128(reinterpret_cast<__m128i *>(bit), mixed);
    for (UINT k = 0; k < 8; ++k)
      if (set(bit[k])) AtPair(text, length, pos + k, hit);
  }
#endif
  for (; pos + 1 < length; ++pos)
    if (set(PairBit(text[pos], text[pos + 1]))) AtPair(text, length, pos, hit);  // else no prefix begins there
}

void CPrefixIndex::Find(const WCHAR *text, UINT length, vPrefixHit &hit) const {
  if (keyCount) FindKeyed(text, length, hit);
  if (plainRoot) FindPlain(text, length, hit);
}

}  // namespace srx
