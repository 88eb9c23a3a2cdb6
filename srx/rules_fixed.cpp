// Patterns of fixed-width items, matched by reading their units and asking their assertions.
#include <algorithm>

#include "chartable.h"
#include "regex_node.h"
#include "rules.h"

#include "rules_units.h"

namespace srx {

// A pattern that is one sequence taken once of single-unit items taken a fixed number of
// times, literal texts taken once and assertions taken once (no other repetitions, no
// alternatives or groups inside) has one way of matching at a place: its units each of its
// item's set, its assertions holding where they stand, as many units as its items take. The
// plain matcher tries that one way at a place and spends a step or two an item there, so on
// such a pattern it never runs out of steps on any text (at most 32 items, against hundreds
// of steps a text unit): reading the units and asking the assertions decides what it would
// find, at each place alike.
std::shared_ptr<const CRuleSet::FixedUnits> CRuleSet::FixedUnitsOf(const CRegex &regex, bool findable) {
  const RegexNode &root = regex.Root();
  if (regex.Anchored() || root.kind != NodeKind::kSequence || root.min != 1 || root.max != 1) return nullptr;
  auto fixed = std::make_shared<FixedUnits>();
  UINT at = 0;
  for (const auto &item : root.children) {
    if (item->min != item->max || item->min == 0 || (item->min != 1 && !item->SingleUnit())) return nullptr;
    if (item->ZeroWidth()) {
      fixed->items.push_back({item.get(), 0, at});
    } else if (item->kind == NodeKind::kString) {
      for (WCHAR c : item->str) fixed->items.push_back({nullptr, c, at++});
    } else if (item->SingleUnit()) {
      bool literal = item->kind == NodeKind::kLiteral && !item->unitWords;
      for (UINT k = 0; k < item->min && k <= kFlatItems; ++k)
        fixed->items.push_back(literal ? FixedUnits::Item{nullptr, item->ch, at++} : FixedUnits::Item{item.get(), 0, at++});
    } else {
      return nullptr;
    }
    if (fixed->items.size() > 2 * kFlatItems) return nullptr;
  }
  if (!at) return nullptr;  // matches are never empty
  fixed->size = at;
  // The unit to be found by (a beforebreak's): of the fewest units (eight at most), none of
  // them a letter, a digit or white space (those are the commonest units of text).
  const CCharTable &table = CCharTable::Get();
  UINT fewest = 9;
  size_t anchorItem = fixed->items.size();
  for (size_t k = 0; k < fixed->items.size() && findable; ++k) {
    const FixedUnits::Item &item = fixed->items[k];
    if (item.node && (item.node->ZeroWidth() || !item.node->unitWords || item.node->negated)) continue;
    UINT count = 0;
    bool rare = true;
    auto note = [&](WCHAR c) {
      ++count;
      rare = rare && !(table.Bits(c) & (kClassWord | kClassSpace));
    };
    if (item.node) {
      for (UINT w = 0; w < 1024 && count < fewest && rare; ++w)
        for (uint64_t bits = item.node->unitWords[w]; bits && count < fewest && rare; bits &= bits - 1)
          note(static_cast<WCHAR>(w * 64 + static_cast<UINT>(__builtin_ctzll(bits))));
    } else {
      note(item.ch);
    }
    if (count == 0 || count >= fewest || !rare) continue;
    anchorItem = k;
    fewest = count;
  }
  if (anchorItem < fixed->items.size()) {
    const FixedUnits::Item &item = fixed->items[anchorItem];
    CUnitBitmap units;
    if (item.node) {
      for (UINT w = 0; w < 1024; ++w) units.words[w] = item.node->unitWords[w];
    } else {
      units.Add(item.ch);
    }
    fixed->anchor.Use(ShareUnits(std::move(units)));
    fixed->anchorAt = item.at;
  }
  // Checked in the order that rejects soonest for least: literals, then units of sets, then
  // assertions; the anchor's item last, as a place of its units already holds it.
  auto rank = [&](size_t k) {
    const FixedUnits::Item &item = fixed->items[k];
    return k == anchorItem ? 3 : !item.node ? 0 : item.node->ZeroWidth() ? 2 : 1;
  };
  std::vector<size_t> order(fixed->items.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return rank(a) < rank(b); });
  std::vector<FixedUnits::Item> ordered;
  for (size_t k : order) ordered.push_back(fixed->items[k]);
  for (FixedUnits::Item &item : ordered) {
    if (!item.node || item.node->ZeroWidth() || !item.node->unitWords) continue;
    item.bits = item.node->unitWords;
    item.negated = item.node->negated;
  }
  fixed->items = std::move(ordered);
  fixed->checks = static_cast<UINT>(fixed->items.size()) - (anchorItem < fixed->items.size() ? 1 : 0);
  return fixed;
}


inline bool CRuleSet::FixedUnits::Item::Holds(const WCHAR *text, UINT length, UINT pos) const {
  if (!bits && node && node->ZeroWidth()) return ZeroHolds(*node, text, length, pos + at);
  return Takes(text[pos + at]);
}

UINT CRuleSet::FixedUnits::MatchAt(const WCHAR *text, UINT length, UINT pos) const {
  if (pos > length || length - pos < size) return 0;
  return Holds(text, length, pos, static_cast<UINT>(items.size())) ? size : 0;
}

bool CRuleSet::FixedUnits::Holds(const WCHAR *text, UINT length, UINT pos, UINT count) const {
  for (UINT k = 0; k < count; ++k)
    if (!items[k].Holds(text, length, pos)) return false;
  return true;
}

// Every match begins `anchorAt` units before a place of the anchor's units, one for each such place.
void CRuleSet::FixedUnits::List(const WCHAR *text, UINT length, CUnitPositions *positions,
                                std::vector<Start> &out) const {
  if (length < size) return;
  // The anchor's places x whose match lies within the text.
  const UINT lowest = anchorAt, highest = length - size + anchorAt;
  UINT offset = 0;
  const std::vector<UINT> *listed =
      positions && positions->Covers(text, length, &offset) ? positions->Of(anchor, true, nullptr) : nullptr;
  // Each place is read once, in order, by a loop made for the first check (most places fail it).
  size_t places = 0;  // when listed: how many, and so the most matches
  auto each = [&](auto &&visit) {
    if (listed) {
      // The list is of the whole text, which begins `offset` units before this one.
      // (Those too near its edges are a few at either end of the list.)
      const UINT *x = listed->data(), *stop = x + listed->size();
      while (x != stop && *x < offset + lowest) ++x;
      while (stop != x && stop[-1] > offset + highest) --stop;
      places = static_cast<size_t>(stop - x);
      for (; x != stop; ++x) visit(*x - offset - anchorAt);
      return;
    }
    for (UINT x = anchor.Next(text, length, lowest); x <= highest; x = anchor.Next(text, length, x + 1))
      visit(x - anchorAt);
  };
  const USHORT matched = Size(size);
  // Room for all is made at the first match (most places hold none, and many lists no match).
  auto add = [&](UINT pos) {
    if (out.size() == out.capacity()) out.reserve(out.size() + places);
    out.push_back({pos, matched, kUnknownSize});
  };
  if (!checks) {
    each(add);
    return;
  }
  // The checks after the first.
  auto rest = [&](UINT pos) {
    for (UINT k = 1; k < checks; ++k)
      if (!items[k].Holds(text, length, pos)) return false;
    return true;
  };
  const Item &first = items[0];
  const WCHAR *at = text + first.at;
  if (!first.node) {
    const WCHAR unit = first.ch;
    each([&](UINT pos) {
      if (at[pos] == unit && rest(pos)) add(pos);
    });
  } else if (first.bits) {
    // A unit of a set, read from its bits as Holds reads it.
    const uint64_t *bits = first.bits;
    const bool negated = first.negated;
    each([&](UINT pos) {
      WCHAR c = at[pos];
      if ((((bits[c >> 6] >> (c & 63)) & 1) != 0) != negated && rest(pos)) add(pos);
    });
  } else {
    each([&](UINT pos) {
      if (Holds(text, length, pos, checks)) add(pos);
    });
  }
}

}  // namespace srx
