// Where a rule's breaks can end, and the window of units around them, told from its patterns.
#include <algorithm>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "regex_node.h"
#include "rules.h"

#include "rules_units.h"

namespace srx {
namespace {

bool Takes(const FlatStep &step, WCHAR c) {
  if (step.kind == FlatStep::kLiteral) return c == step.ch;
  return (((step.words[c >> 6] >> (c & 63)) & 1) != 0) != step.negated;
}

}  // namespace

// A rule's walk passes over the matches of its beforebreak pattern whose afterbreak does not
// match where they end, and goes on from there. For some patterns, where a match ends tells
// by itself that the afterbreak cannot match there, and the matches that can break are found
// without matching at every place the others begin:
//
// The beforebreak pattern is a flat sequence of greedy single-unit items X, I2, ..., Ik (no
// assertions, strings or lazy items), X taken at least once and without bound, and no later
// item takes a unit of X. Then, at a start s, X takes the whole run of its units from s (a
// later item cannot take the unit after a shorter one; if the items after X could all be
// empty, they match at the run's end too), so a match from any later start inside that run
// ends where the one from s does, and no match begins at a later unit of the match (those
// units are not of X). Whether the afterbreak matches depends only on where a match ends (and
// where the searched text begins), so a walk's matches that cannot break hold no start of a
// match that can: the first match of the walk from `e` that can break is the leftmost one beginning at
// or after `e`, whichever later place before it the walk is resumed from.
//
// The items at the end, Ij..Ik (j > 1), are taken any number of times without bound: once the
// matcher reaches Ij, each of them takes as many units as follow, so the unit right after the
// match is of none of Ii..Ik, where Ii is the last of them that took a unit (or of none of
// Ij..Ik when none did). When every unit the afterbreak can begin with (A) is of one of
// Ij..Ik, the afterbreak can match at the end of a match (it takes a unit there) only when the
// match ends with a unit of an Ii such that some unit of A is of none of Ii..Ik (B: those
// units), and a unit of A follows. A match ending at g begins no earlier than the bound that
// walking back from g over each item's run of units gives (LeastStart; it grows with g). So
// the walk from `e` may be resumed at the bound for the first such end after `e`, and ends
// when there is none.
//
// When B holds more than a few units (such as every punctuation mark: such ends are then as
// common as the matches), the item right before Ij..Ik, Ij-1, may still tell the ends: when
// it takes at least one unit and without bound, then once the matcher reaches it at m (a
// unit of Ij-1), Ij-1 takes the whole run of its units from m (what follows it never fails),
// and so does each of Ij..Ik after it. Every match thus ends where that pass from its Ij-1
// ends, and that end is the same for every m in one run of the units of Ij-1: going through
// those runs from `e` on, the ends with a unit of A right after them are the only ones where
// a match may break. (Where B holds a few units, every such end also ends with a unit of B:
// the runs of those units are passed over faster.) Other patterns leave `ends` null: their
// walk tries every match.
std::shared_ptr<const CRuleSet::BreakEnds> CRuleSet::BreakEndsOf(const CRegex &before, const CRegex &after) {
  const RegexNode &root = before.Root();
  if (root.kind != NodeKind::kSequence || !root.flat || root.min != 1 || root.max != 1) return nullptr;
  const std::vector<FlatStep> &items = root.steps;
  size_t count = items.size();
  if (count < 2 || items.size() != root.children.size()) return nullptr;
  for (const FlatStep &item : items)
    if (item.kind == FlatStep::kOther || item.min > item.max) return nullptr;
  if (items[0].min == 0 || items[0].max != kUnlimited) return nullptr;
  size_t j = count;
  while (j > 1 && items[j - 1].min == 0 && items[j - 1].max == kUnlimited) --j;
  if (j == count) return nullptr;
  CUnitBitmap first = UnitsOf(items[0]);
  for (size_t k = 1; k < count; ++k)
    if (Meet(first, UnitsOf(items[k]))) return nullptr;
  CUnitBitmap starts;
  bool any = false;
  FirstUnits(after.Root(), starts, any);
  if (any) return nullptr;
  // From Ik back to Ij: the units of Ii..Ik, and B.
  CUnitBitmap tail, last;
  for (size_t i = count; i-- > j;) {
    CUnitBitmap units = UnitsOf(items[i]);
    for (UINT w = 0; w < 1024; ++w) tail.words[w] |= units.words[w];
    if (Outside(starts, tail))
      for (UINT w = 0; w < 1024; ++w) last.words[w] |= units.words[w];
  }
  // Looking for such ends pays only where they are rare: B of a few units (such as closing
  // quotes, not every punctuation mark), found eight units at a time.
  UINT few = 0;
  for (UINT w = 0; w < 1024 && few <= 4; ++w) few += static_cast<UINT>(__builtin_popcountll(last.words[w]));
  // Where some unit of A is none of Ij..Ik, most ends of the pass from Ij-1 are followed by
  // one (the pass then tells little, and costs a look at every run).
  if (Outside(starts, tail)) return nullptr;
  const bool byLast = few <= 4;
  const FlatStep &ahead = items[j - 1];
  if (!byLast && (ahead.min == 0 || ahead.max != kUnlimited)) return nullptr;
  auto ends = std::make_shared<BreakEnds>();
  if (byLast) {
    ends->last.Use(ShareUnits(std::move(last)));
  } else {
    ends->runItem = j - 1;
    ends->run.Use(ShareUnits(UnitsOf(ahead)));
    if (const size_t rows = count - j; rows < BreakEnds::kPassOut) {
      ends->passRows.assign(rows * 128, BreakEnds::kPassOut);
      for (size_t row = 0; row < rows; ++row)
        for (WCHAR c = 0; c < 128; ++c)
          for (size_t k = row; k < rows; ++k)
            if (Takes(items[j + k], c)) {
              ends->passRows[row * 128 + c] = static_cast<uint8_t>(k);
              break;
            }
    }
  }
  ends->next = ShareUnits(std::move(starts));
  ends->items = &items;
  return ends;
}

UINT CRuleSet::BreakEnds::LeastStart(const WCHAR *text, UINT floor, UINT end) const {
  UINT lo = end;
  for (size_t i = items->size(); i-- > 0 && lo > floor;) {
    const FlatStep &item = (*items)[i];
    UINT bound = item.max == kUnlimited || lo - floor < item.max ? floor : lo - item.max;
    while (lo > bound && Takes(item, text[lo - 1])) --lo;
  }
  return lo;
}

UINT CRuleSet::BreakEnds::PassFrom(const WCHAR *text, UINT length, UINT m, UINT *passed) const {
  const std::vector<FlatStep> &all = *items;
  const FlatStep &head = all[runItem];
  UINT g = m + RunOf(head, text + m, length - m);
  *passed = g;
  if (g - m < head.min) return length;
  size_t i = runItem + 1;
  if (!passRows.empty()) {
    // Each item takes the whole run of its units: a unit goes to the first item from the
    // current one on that takes it, and once none does, the pass ends before it.
    size_t row = 0;
    for (; g < length && text[g] < 128; ++g) {
      const uint8_t taker = passRows[row * 128 + text[g]];
      if (taker == kPassOut) return next->Has(text[g]) ? g : length;
      row = taker;
    }
    i += row;
  }
  for (; i < all.size(); ++i) g += RunOf(all[i], text + g, length - g);
  return g < length && next->Has(text[g]) ? g : length;
}

const std::vector<UINT> *CRuleSet::BreakEnds::RunList(const WCHAR *text, UINT length,
                                                     CUnitPositions *positions) const {
  UINT offset = 0;
  if (last.Key() || !positions || !positions->Covers(text, length, &offset) || offset != 0) return nullptr;
  return positions->Of(run, false, nullptr);  // made by other searches (a walk that stops early lists none)
}

UINT CRuleSet::BreakEnds::NextEnd(const WCHAR *text, UINT length, UINT from, Runs *runs) const {
  if (length < 2) return length;
  if (!last.Key()) {
    // The pass from the first unit of each run of Ij-1's units at or after `from` (the units
    // further into a run are passed over).
    if (runs && runs->list) {
      const std::vector<UINT> &list = *runs->list;
      size_t k = runs->at;
      while (k < list.size() && list[k] < from) ++k;
      UINT passed = from, found = length;
      for (; k < list.size() && found == length; ++k)
        if (list[k] >= passed) found = PassFrom(text, length, list[k], &passed);
      runs->at = k;
      return found;
    }
    struct Pass {
      const BreakEnds &ends;
      const WCHAR *text;
      UINT length, passed, found;
    } pass{*this, text, length, from, length};
    run.Each(text, length, from, &pass, [](void *context, UINT m) {
      Pass &p = *static_cast<Pass *>(context);
      if (m < p.passed) return true;
      p.found = p.ends.PassFrom(p.text, p.length, m, &p.passed);
      return p.found == p.length;
    });
    return pass.found;
  }
  for (UINT x = from; (x = last.Next(text, length - 1, x)) < length - 1; ++x)
    if (next->Has(text[x + 1])) return x + 1;
  return length;
}

namespace {

using Units = std::shared_ptr<const CUnitBitmap>;

// The units a single-unit item takes (null: any).
Units ItemUnits(const RegexNode &item) {
  CUnitBitmap units;
  bool any = false;
  FirstUnits(item, units, any);
  return any ? nullptr : ShareUnits(std::move(units));
}

// The units at one end of the non-empty matches of a sequence of `items` (`fromEnd`: its
// last, else its first), and the unit beyond each (null: any). Assertions take no unit and are
// passed over (the window they leave holds more). False when the first item from that end
// that takes a unit is not a single unit or a string taken at least once.
bool EdgeOf(const std::vector<std::unique_ptr<RegexNode>> &items, bool fromEnd, std::pair<Units, Units> *edge) {
  std::vector<const RegexNode *> order;
  for (const auto &item : items)
    if (!item->ZeroWidth()) order.push_back(item.get());
  if (fromEnd) std::reverse(order.begin(), order.end());
  if (order.empty()) return false;
  const RegexNode &a = *order[0];
  if (a.min == 0 || a.min > a.max) return false;
  if (a.kind == NodeKind::kString && !a.str.empty()) {
    // Its last repetition ends the match (its first begins it).
    CUnitBitmap near, far;
    size_t n = a.str.size();
    near.Add(fromEnd ? a.str[n - 1] : a.str[0]);
    edge->first = ShareUnits(std::move(near));
    edge->second = nullptr;
    if (n >= 2) {
      far.Add(fromEnd ? a.str[n - 2] : a.str[1]);
      edge->second = ShareUnits(std::move(far));
    }
    return true;
  }
  if (!a.SingleUnit()) return false;
  edge->first = ItemUnits(a);
  if (!edge->first) return false;
  if (a.min >= 2) {
    edge->second = edge->first;
    return true;
  }
  // One unit of `a` at that end, then another of it or what the items after it take there.
  CUnitBitmap far;
  bool any = false, nullable = true;
  if (a.max > 1) AddAllUnits(far, *edge->first);
  for (size_t k = 1; k < order.size() && nullable && !any; ++k)
    nullable = fromEnd ? LastUnits(*order[k], far, any) : FirstUnits(*order[k], far, any);
  edge->second = nullable || any ? nullptr : ShareUnits(std::move(far));
  return true;
}

// The edges of every alternative of `root` (empty: any unit may lie there).
std::vector<std::pair<Units, Units>> EdgesOf(const RegexNode &root, bool fromEnd) {
  constexpr size_t kMostEdges = 8;
  const std::vector<const RegexNode *> branches = Branches(root);
  std::vector<std::pair<Units, Units>> edges;
  bool known = branches.size() <= kMostEdges;
  for (size_t k = 0; k < branches.size() && known; ++k) {
    edges.emplace_back();
    known = EdgeOf(branches[k]->children, fromEnd, &edges.back());
  }
  if (known && !edges.empty()) return edges;
  // Else the units at that end alone.
  CUnitBitmap units;
  bool any = false;
  if (fromEnd)
    LastUnits(root, units, any);
  else
    FirstUnits(root, units, any);
  if (any) return {};
  return {{ShareUnits(std::move(units)), nullptr}};
}

}  // namespace

// A break at f follows a non-empty match of the beforebreak pattern ending at f and begins a
// non-empty match of the afterbreak pattern there, both within the text: text[f - 1] (and
// text[f - 2], when every match of that alternative takes two units there) are the last units
// of the first, text[f] (and text[f + 1]) the first of the other. Where the walk searches,
// how its searched text begins or which match it takes makes no difference to those units.
std::shared_ptr<const CRuleSet::BreakWindow> CRuleSet::BreakWindowOf(const CRegex &before, const CRegex &after) {
  auto window = std::make_shared<BreakWindow>();
  auto side = [&](bool fromEnd, std::vector<BreakWindow::Side> &out, CUnitBitmap &near, bool *allFar,
                  CUnitBitmap &far) {
    for (auto &[first, second] : EdgesOf(fromEnd ? before.Root() : after.Root(), fromEnd)) {
      out.push_back({first->words.get(), second ? second->words.get() : nullptr});
      AddAllUnits(near, *first);
      if (second) AddAllUnits(far, *second);
      *allFar = *allFar && second;
      window->sets.push_back(std::move(first));
      if (second) window->sets.push_back(std::move(second));
    }
  };
  CUnitBitmap lasts, firsts, tailsFar, headsFar;
  bool allTailsFar = true, allHeadsFar = true;
  side(true, window->tails, lasts, &allTailsFar, tailsFar);
  side(false, window->heads, firsts, &allHeadsFar, headsFar);
  if (window->tails.empty() && window->heads.empty()) return nullptr;
  auto keep = [&](CUnitBitmap &units) {
    window->sets.push_back(ShareUnits(std::move(units)));
    return window->sets.back()->words.get();
  };
  if (!window->tails.empty() && allTailsFar) window->tailsFar = keep(tailsFar);
  if (!window->heads.empty()) {
    CUnitBitmap units;
    AddAllUnits(units, firsts);
    window->headsNear = keep(units);
  }
  // The places are looked for by the side whose units next to them are fewer than five, the
  // tails' when both are.
  auto fewOf = [&](const CUnitBitmap &near, WCHAR *few) {
    UINT count = 0;
    for (UINT w = 0; w < 1024 && count <= 4; ++w)
      for (uint64_t bits = near.words[w]; bits && count <= 4; bits &= bits - 1)
        if (++count <= 4) few[count - 1] = static_cast<WCHAR>(w * 64 + static_cast<UINT>(__builtin_ctzll(bits)));
    return count <= 4 ? count : 0;
  };
  WCHAR headsFew[4] = {0, 0, 0, 0};
  UINT count = window->tails.empty() ? 0 : fewOf(lasts, window->few);
  window->byHeads = window->tails.empty() || (!count && !window->heads.empty() && fewOf(firsts, headsFew));
  if (window->byHeads) count = fewOf(firsts, window->few);
  CUnitBitmap &near = window->byHeads ? firsts : lasts;
  window->fewCount = count;
  for (UINT k = count; k < 4 && window->fewCount; ++k) window->few[k] = window->few[0];
  window->near.Use(ShareUnits(std::move(near)));
  return window;
}

[[gnu::always_inline]] inline bool CRuleSet::BreakWindow::At(const WCHAR *text, UINT length, UINT f) const {
  auto has = [](const uint64_t *words, WCHAR c) { return (words[c >> 6] >> (c & 63)) & 1; };
  if (f == 0 || f >= length) return false;
  if (tailsFar && (f < 2 || !has(tailsFar, text[f - 2]))) return false;
  if (headsNear && !has(headsNear, text[f])) return false;
  bool tail = tails.empty();
  for (size_t k = 0; k < tails.size() && !tail; ++k)
    tail = has(tails[k].near, text[f - 1]) && (!tails[k].far || (f >= 2 && has(tails[k].far, text[f - 2])));
  if (!tail) return false;
  if (heads.empty()) return true;
  for (const Side &head : heads)
    if (has(head.near, text[f]) && (!head.far || (f + 1 < length && has(head.far, text[f + 1])))) return true;
  return false;
}

UINT CRuleSet::BreakWindow::Last(const WCHAR *text, UINT length, CUnitPositions *positions) const {
  if (length < 2) return 0;
  // From the end back, by the units next to the places on one side: f - 1 holds a tail's,
  // f a head's.
  const UINT shift = byHeads ? 0 : 1;
  UINT offset = 0;
  if (positions && positions->Covers(text, length, &offset) && offset == 0) {
    // Read from the text's list of those units, when it has one.
    if (const std::vector<UINT> *list = positions->Of(near, false, nullptr)) {
      for (size_t k = list->size(); k-- > 0;)
        if (At(text, length, (*list)[k] + shift)) return (*list)[k] + shift;
      return 0;
    }
  }
  UINT top = length - shift;  // the places below it are left to look at
#ifdef __SSE2__
  if (fewCount) {
    // Sixteen units at a time, the block ending at `top`, its marked places from the last.
    __m128i wanted[4];
    for (UINT k = 0; k < 4; ++k) wanted[k] = _mm_set1_epi16(static_cast<short>(few[k]));
    auto marks = [&](const __m128i &units) {
      return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(units, wanted[0]), _mm_cmpeq_epi16(units, wanted[1])),
                          _mm_or_si128(_mm_cmpeq_epi16(units, wanted[2]), _mm_cmpeq_epi16(units, wanted[3])));
    };
    for (; top >= 16; top -= 16) {
      const __m128i a = marks(_mm_loadu_si128(reinterpret_cast<const __m128i *>(text + top - 16)));
      const __m128i b = marks(_mm_loadu_si128(reinterpret_cast<const __m128i *>(text + top - 8)));
      for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(a, b))); mask;) {
        const UINT bit = 31 - static_cast<UINT>(__builtin_clz(mask));
        if (At(text, length, top - 16 + bit + shift)) return top - 16 + bit + shift;
        mask &= ~(1u << bit);
      }
    }
  }
#endif
  if (top == 0) return 0;
  for (UINT pos = top - 1;;) {
    pos = near.Previous(text, pos);
    if (pos == CUnitFinder::kNowhere) return 0;
    if (At(text, length, pos + shift)) return pos + shift;
    if (pos == 0) return 0;
    --pos;
  }
}

}  // namespace srx
