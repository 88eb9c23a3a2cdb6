// Compiling rule items into pattern pairs and splitting a text at their breaks.
#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <queue>
#include <tuple>
#include <string_view>
#include <unordered_map>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "chartable.h"
#include "end_table.h"
#include "objects/strings.h"
#include "prefix_starts.h"
#include "regex_node.h"
#include "rules.h"
#include "scan_cursor.h"

namespace srx {
namespace {

// The units a greedy single-unit item of a flat sequence takes.
CUnitBitmap UnitsOf(const FlatStep &step) {
  CUnitBitmap units;
  if (step.kind == FlatStep::kLiteral) {
    units.Add(step.ch);
    return units;
  }
  for (UINT w = 0; w < 1024; ++w) units.words[w] = step.negated ? ~step.words[w] : step.words[w];
  return units;
}

bool Takes(const FlatStep &step, WCHAR c) {
  if (step.kind == FlatStep::kLiteral) return c == step.ch;
  return (((step.words[c >> 6] >> (c & 63)) & 1) != 0) != step.negated;
}

bool Meet(const CUnitBitmap &a, const CUnitBitmap &b) {
  for (UINT w = 0; w < 1024; ++w)
    if (a.words[w] & b.words[w]) return true;
  return false;
}

// Whether some unit of `a` is not in `b`.
bool Outside(const CUnitBitmap &a, const CUnitBitmap &b) {
  for (UINT w = 0; w < 1024; ++w)
    if (a.words[w] & ~b.words[w]) return true;
  return false;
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

// A pattern X I2 ... Ik where X takes exactly one unit of a set (or one literal unit) and
// each later item takes single units of a set (or a literal unit) greedily, as many as follow
// up to its bound, and may take none: at every place holding a unit of X a match begins (the
// later items never fail), and nowhere else. So the leftmost match at or after a place is the
// one at the first unit of X there, reaching as far as the later items' runs go, and as it
// holds no assertion it does not depend on where the searched text begins. The search tries
// only places holding a unit a match can begin with (the units of the compiled pattern's
// first item, checked below to be those of X), so it spends no step before that place; there
// the matcher takes the one forward pass of a pattern that never steps back (CRegex::Linear):
// one step for each item and one for each unit taken, which End spends in the same order, so
// that it runs out of steps where the search would.
std::shared_ptr<const CUnitLed> CUnitLed::Of(const CRegex &pattern) {
  const RegexNode &root = pattern.Root();
  if (!pattern.Linear() || pattern.Anchored() || root.kind != NodeKind::kSequence || !root.flat || root.min != 1 ||
      root.max != 1 || root.groupId)
    return nullptr;
  const std::vector<FlatStep> &items = root.steps;
  if (items.empty() || items.size() != root.children.size()) return nullptr;
  if (items[0].kind == FlatStep::kOther || items[0].min != 1 || items[0].max != 1) return nullptr;
  for (size_t k = 1; k < items.size(); ++k)
    if (items[k].kind == FlatStep::kOther || items[k].min != 0) return nullptr;
  CUnitBitmap first;
  bool any = false;
  FirstUnits(root, first, any);
  CUnitBitmap head = UnitsOf(items[0]);
  if (any || Outside(first, head) || Outside(head, first)) return nullptr;
  auto led = std::make_shared<CUnitLed>();
  led->head.Use(ShareUnits(std::move(head)));
  CUnitBitmap later;
  for (size_t k = 1; k < items.size(); ++k) AddAllUnits(later, UnitsOf(items[k]));
  led->later.Use(ShareUnits(std::move(later)));
  led->items = &items;
  return led;
}

bool CUnitLed::End(const WCHAR *text, UINT length, UINT start, CMatchContext &context, UINT *end) const {
  // The head: one step for the item, one for its unit.
  if (!context.Spend(2)) return false;
  UINT at = start + 1;
  for (size_t k = 1; k < items->size(); ++k) {
    const FlatStep &item = (*items)[k];
    UINT count = RunOf(item, text + at, std::min(item.max, length - at));
    if (!context.Spend() || !context.Spend(count)) return false;
    at += count;
  }
  *end = at;
  return true;
}

UINT CUnitLed::ReachOn(const WCHAR *text, UINT length, UINT at) const {
  for (size_t k = 1; k < items->size(); ++k) {
    const FlatStep &item = (*items)[k];
    at += RunOf(item, text + at, std::min(item.max, length - at));
  }
  return at;
}

// A pattern X Y1 ... Yk of single-unit items of sets (or literal units) taken greedily, with no
// assertion, where X is taken at least m >= 1 times and without bound, no Yi takes a unit of X
// and one of them (the key) is taken at least once. At a place s holding a unit of X, X takes
// units up to the end w of their run first (none when fewer than m lie there: no match at
// s), and the matcher tries the Yi at w; X giving back units leaves the Yi to begin at a unit
// of X, which none of them takes, and the key cannot be taken there. So the match at s, when
// w - s >= m, is the one the Yi find at w, wherever s lies in the run: the same as at w - m,
// where X takes m units. The Yi take units of theirs only (T: all their units), so the units
// from w to that match's end are all of T, and w, after a unit of X, is not itself right
// after a unit of T: [w, end) lies in the run of units of T beginning at w. The key takes one
// there, so only a run of T's units beginning right after m units of X and holding a key unit
// can end a match.
std::shared_ptr<const CWordLed> CWordLed::Of(const CRegex &pattern) {
  const RegexNode &root = pattern.Root();
  if (pattern.Anchored() || root.kind != NodeKind::kSequence || !root.flat || root.min != 1 || root.max != 1)
    return nullptr;
  const std::vector<FlatStep> &items = root.steps;
  if (items.size() < 2 || items.size() > kFlatItems || items.size() != root.children.size()) return nullptr;
  for (const FlatStep &item : items)
    if (item.kind == FlatStep::kOther || item.min > item.max) return nullptr;
  if (items[0].min == 0 || items[0].max != kUnlimited) return nullptr;
  CUnitBitmap word = UnitsOf(items[0]), tail;
  size_t key = 0;
  for (size_t k = 1; k < items.size(); ++k) {
    CUnitBitmap units = UnitsOf(items[k]);
    if (Meet(word, units)) return nullptr;
    AddAllUnits(tail, units);
    if (!items[k].min) continue;
    // Looking from the key units pays where the key is the only item after X that must take
    // a unit (with another, the search's own plan passes over the places where one of them
    // is missing for less) ...
    if (key) return nullptr;
    key = k;
  }
  if (!key) return nullptr;
  // ... and its units are a few marks (such as sentence ends).
  CUnitBitmap keyUnits = UnitsOf(items[key]);
  UINT count = 0;
  for (UINT w = 0; w < 1024; ++w) count += static_cast<UINT>(__builtin_popcountll(keyUnits.words[w]));
  if (count > 8) return nullptr;
  auto led = std::make_shared<CWordLed>();
  led->key.Use(ShareUnits(std::move(keyUnits)));
  led->word.Use(ShareUnits(std::move(word)));
  led->tail.Use(ShareUnits(std::move(tail)));
  led->items = &items;
  led->least = items[0].min;
  return led;
}

// The matcher's order on a flat sequence (CMatcher::FlatUnits): each item takes as many units
// as follow, up to its most; when one cannot take its least, the nearest item before it that
// can give back a unit does, and the items after it are tried again from there. The first
// way that reaches the end is the match. X is not asked again: giving back its units cannot
// match (see Of).
SearchResult CWordLed::Rest(const WCHAR *text, UINT length, UINT w, UINT *end) const {
  const FlatStep *steps = items->data();
  const size_t count = items->size();
  UINT at[kFlatItems + 1], taken[kFlatItems];
  constexpr UINT kMostTries = 64;
  size_t item = 1;
  at[1] = w;
  for (UINT tries = 0; tries < kMostTries; ++tries) {
    const FlatStep &step = steps[item];
    UINT run = RunOf(step, text + at[item], std::min(step.max, length - at[item]));
    taken[item] = run;
    if (run >= step.min) {
      at[item + 1] = at[item] + run;
      if (++item == count) {
        *end = at[count];
        return SearchResult::kFound;
      }
      continue;
    }
    for (;;) {
      if (--item == 0) return SearchResult::kNone;
      if (taken[item] > steps[item].min) break;
    }
    at[item + 1] = at[item] + --taken[item];
    ++item;
  }
  return SearchResult::kAborted;
}

// A pattern of items each taking single units of a set (or a literal unit) greedily, between
// their bounds, and nothing else, that the matcher takes in one forward pass (CRegex::Linear):
// CRegex::MatchHere at a place asks whether the unit there can begin a match (by the units the
// compiled pattern's first items can begin one with, worked out here as its search does; no
// prefix of two literal units or more, no anchor, no assertion to check), and then spends one
// step for each item and one for each unit it takes, stopping at the first item taking fewer
// than its least. MatchHere below does the same, so that it answers alike (a match taking
// nothing is none) and gives up where the matcher would: when a step is missing, or when none
// are left after a failed or empty match.
std::shared_ptr<const CUnitSteps> CUnitSteps::Of(const CRegex &pattern) {
  const RegexNode &root = pattern.Root();
  if (!pattern.Linear() || pattern.Anchored() || pattern.Prefix().size() > 1 || root.kind != NodeKind::kSequence ||
      !root.flat || root.min != 1 || root.max != 1 || root.groupId)
    return nullptr;
  const std::vector<FlatStep> &items = root.steps;
  if (items.empty() || items.size() != root.children.size()) return nullptr;
  for (const FlatStep &item : items)
    if (item.kind == FlatStep::kOther || item.min > item.max) return nullptr;
  auto steps = std::make_shared<CUnitSteps>();
  CUnitBitmap units;
  bool any = false;
  FirstUnits(root, units, any);
  if (!any) steps->first.Use(ShareUnits(std::move(units)));
  steps->items = &items;
  return steps;
}

SearchResult CUnitSteps::MatchHere(const WCHAR *text, UINT end, UINT pos, CMatchContext &context,
                                   UINT *length) const {
  *length = 0;
  if (pos >= end || !first.Has(text[pos])) return SearchResult::kNone;
  if (items->size() == 1) {
    // One item (`\s+` and the like): its run.
    const FlatStep &item = items->front();
    const UINT count = RunOf(item, text + pos, std::min(item.max, end - pos));
    if (!context.Spend(1 + count)) return SearchResult::kAborted;
    if (count < item.min || count == 0) return context.Exhausted() ? SearchResult::kAborted : SearchResult::kNone;
    *length = count;
    return SearchResult::kFound;
  }
  // The steps are spent at once: the matcher runs out on the way exactly when they are more
  // than it has left.
  UINT at = pos, steps = 0;
  bool failed = false;
  for (const FlatStep &item : *items) {
    UINT count = RunOf(item, text + at, std::min(item.max, end - at));
    steps += 1 + count;
    if (count < item.min) {
      failed = true;
      break;
    }
    at += count;
  }
  if (!context.Spend(steps)) return SearchResult::kAborted;
  if (failed || at == pos) return context.Exhausted() ? SearchResult::kAborted : SearchResult::kNone;
  *length = at - pos;
  return SearchResult::kFound;
}

namespace {

// Adds to `pairs` (bit 128 * a + b) every two units a, b below 128 that a match of the items
// `rest` (in order) may begin with, the first `taken` of them already told by `units`; false when
// a match may take fewer than two units, when an item is not a single unit, a string, an
// assertion or a group of alternatives (each taken once), or when there are too many ways.
bool FirstPairs(const std::vector<const RegexNode *> &rest, std::array<uint64_t, 2> units[2], size_t taken,
                std::vector<uint64_t> &pairs, int &budget) {
  if (taken == 2) {
    for (WCHAR a = 0; a < 128; ++a) {
      if (!((units[0][a >> 6] >> (a & 63)) & 1)) continue;
      pairs[a * 2] |= units[1][0];
      pairs[a * 2 + 1] |= units[1][1];
    }
    return true;
  }
  if (--budget < 0 || rest.empty()) return false;
  const RegexNode &item = *rest.front();
  std::vector<const RegexNode *> after(rest.begin() + 1, rest.end());
  if (item.ZeroWidth()) return FirstPairs(after, units, taken, pairs, budget);  // takes no unit
  if (item.SingleUnit()) {
    if (item.min > item.max) return false;
    std::array<uint64_t, 2> bits{};
    AddAsciiUnits(item, bits.data());
    // Each count it may take, as far as the two units go.
    for (UINT count = item.min; count <= std::min<UINT>(item.max, 2 - static_cast<UINT>(taken)); ++count) {
      std::array<uint64_t, 2> more[2] = {units[0], units[1]};
      for (UINT k = 0; k < count; ++k) more[taken + k] = bits;
      if (!FirstPairs(taken + count == 2 ? std::vector<const RegexNode *>{} : after, more, taken + count, pairs, budget))
        return false;
    }
    return true;
  }
  if (item.min != 1 || item.max != 1) return false;
  if (item.kind == NodeKind::kString) {
    std::array<uint64_t, 2> more[2] = {units[0], units[1]};
    size_t now = taken;
    for (size_t k = 0; k < item.str.size() && now < 2; ++k, ++now) {
      more[now] = {};
      if (item.str[k] < 128) more[now][item.str[k] >> 6] |= uint64_t{1} << (item.str[k] & 63);
    }
    return FirstPairs(now == 2 ? std::vector<const RegexNode *>{} : after, more, now, pairs, budget);
  }
  if (item.kind == NodeKind::kSequence || item.kind == NodeKind::kAlt) {
    auto with = [&](const std::vector<const RegexNode *> &first) {
      std::vector<const RegexNode *> all(first);
      all.insert(all.end(), after.begin(), after.end());
      return FirstPairs(all, units, taken, pairs, budget);
    };
    if (item.kind == NodeKind::kAlt) {
      for (const auto &alternative : item.children)
        if (!with({alternative.get()})) return false;
      return !item.children.empty();
    }
    std::vector<const RegexNode *> children;
    for (const auto &child : item.children) children.push_back(child.get());
    return with(children);
  }
  return false;
}

}  // namespace

// A pattern X R1 ... Rk taken once, X a single-unit item taken at least m >= 1 times (greedy or
// not, bounded or not), the first of the Ri that must take a unit preceded only by items that
// may take none (F: the units those can begin with), and no unit of F a unit of X. A match at
// pos takes some units of X and then what R1 ... Rk take, which begins with a unit of F: the
// units X takes are followed by a unit not of X, so X takes the whole run of its units from
// pos (up to its most, where the unit after it must then be of F too). So no match begins at
// pos when that run is shorter than m, or when the unit after it is not one of F (or the text
// ends there). Assertions among the Ri take no unit and leave F as it is.
std::shared_ptr<const CRunGate> CRunGate::Of(const CRegex &pattern) {
  const RegexNode &root = pattern.Root();
  if (pattern.Anchored() || root.kind != NodeKind::kSequence || root.min != 1 || root.max != 1 ||
      root.children.size() < 2)
    return nullptr;
  const RegexNode &run = *root.children[0];
  bool literal = run.kind == NodeKind::kLiteral && !run.unitWords;
  if (!run.SingleUnit() || (!run.unitWords && !literal) || run.min == 0 || run.min > run.max) return nullptr;
  CUnitBitmap units, next;
  if (literal)
    units.Add(run.ch);
  else
    for (UINT w = 0; w < 1024; ++w) units.words[w] = run.negated ? ~run.unitWords[w] : run.unitWords[w];
  bool any = false, nullable = true;
  for (size_t k = 1; k < root.children.size() && nullable && !any; ++k)
    nullable = FirstUnits(*root.children[k], next, any);
  if (any || nullable || Meet(units, next)) return nullptr;
  auto gate = std::make_shared<CRunGate>();
  gate->run.Use(ShareUnits(std::move(units)));
  gate->next.Use(ShareUnits(std::move(next)));
  gate->least = run.min;
  gate->most = run.max;
  // The two units the rest begins with, where it always takes two (as a list of words such as
  // `\s+(A|At|The)\s` does): the first alone lets most of them pass.
  std::vector<const RegexNode *> rest;
  for (size_t k = 1; k < root.children.size(); ++k) rest.push_back(root.children[k].get());
  std::vector<uint64_t> pairs(256, 0);
  std::array<uint64_t, 2> none[2] = {};
  int budget = 512;
  if (FirstPairs(rest, none, 0, pairs, budget)) gate->pairs = std::move(pairs);
  return gate;
}

bool CRunGate::Rejects(const WCHAR *text, UINT end, UINT pos) const {
  UINT at = pos, last = end - pos < most ? end : pos + most;
  while (at < last && run.Has(text[at])) ++at;
  if (at - pos < least || at >= end || !next.Has(text[at])) return true;
  if (pairs.empty()) return false;
  if (at + 1 >= end) return true;  // the rest takes two units
  const UINT a = text[at], b = text[at + 1];
  return a < 128 && b < 128 && !((pairs[a * 2 + (b >> 6)] >> (b & 63)) & 1);
}

// The matcher tries X's greedy run first (its units up to its most), then Y at the place after
// it; where Y does not take the unit there, X gives back one unit and Y is tried again, down
// to X's least. The first try that Y takes is the match (at least one unit: Y's). Its patterns
// have no assertion: where the searched text begins does not change the match. Counting it
// spends no step, so that walk gives up only where the matcher might.
namespace {

// Whether a single-unit item takes unit c, those below 128 told by `units`.
bool Takes(const RegexNode &item, const uint64_t units[2], WCHAR c) {
  return c < 128 ? (units[c >> 6] >> (c & 63)) & 1 : UnitAccepts(item, c);
}

// How many units from `pos` a single-unit item taken greedily takes there (as far as its
// bound), or kUnlimited when fewer than its least.
[[gnu::always_inline]] inline UINT RunAt(const RegexNode &run, const uint64_t units[2], const WCHAR *text, UINT end,
                                         UINT pos) {
  if (pos > end) return kUnlimited;
  UINT k = 0, most = std::min(run.max, end - pos);
  while (k < most && Takes(run, units, text[pos + k])) ++k;
  return k < run.min ? kUnlimited : k;
}

}  // namespace

std::shared_ptr<const CRunThen> CRunThen::Of(const CRegex &pattern) {
  const RegexNode &root = pattern.Root();
  if (pattern.Anchored() || root.kind != NodeKind::kSequence || root.min != 1 || root.max != 1 ||
      root.children.size() != 2)
    return nullptr;
  const RegexNode &run = *root.children[0], &then = *root.children[1];
  for (const RegexNode *item : {&run, &then})
    if (!item->SingleUnit() || item->ZeroWidth()) return nullptr;
  if (run.min > run.max || (run.lazy && run.min != run.max) || then.min != 1 || then.max != 1) return nullptr;
  auto counted = std::make_shared<CRunThen>();
  counted->run = &run;
  counted->then = &then;
  AddAsciiUnits(run, counted->runUnits);
  AddAsciiUnits(then, counted->thenUnits);
  return counted;
}

bool CRunThen::MatchHere(const WCHAR *text, UINT end, UINT pos, UINT *length) const {
  *length = 0;
  const UINT k = RunAt(*run, runUnits, text, end, pos);
  if (k == kUnlimited) return false;
  for (UINT j = k;; --j) {
    if (pos + j < end && Takes(*then, thenUnits, text[pos + j])) {
      *length = j + 1;
      return true;
    }
    if (j == run->min) return false;
  }
}

std::shared_ptr<const CRunWords> CRunWords::Of(const CRegex &pattern) {
  const RegexNode &root = pattern.Root();
  if (pattern.Anchored() || root.kind != NodeKind::kSequence || root.min != 1 || root.max != 1 ||
      (root.children.size() != 2 && root.children.size() != 3))
    return nullptr;
  const RegexNode &run = *root.children[0], &group = *root.children[1];
  const RegexNode *then = root.children.size() == 3 ? root.children[2].get() : nullptr;
  if (!run.SingleUnit() || run.ZeroWidth() || run.min == 0 || run.min > run.max || (run.lazy && run.min != run.max))
    return nullptr;
  if (then && (!then->SingleUnit() || then->ZeroWidth() || then->min != 1 || then->max != 1)) return nullptr;
  if (group.kind != NodeKind::kAlt || group.min != 1 || group.max != 1 || group.children.empty()) return nullptr;
  auto words = std::make_shared<CRunWords>();
  // Each alternative: literal units and texts, each taken once.
  auto add = [](const RegexNode &part, std::u16string &to) {
    if (part.min != 1 || part.max != 1) return false;
    if (part.kind == NodeKind::kLiteral && !part.unitWords) {
      to += part.ch;
      return true;
    }
    if (part.kind != NodeKind::kString || part.str.empty()) return false;
    to += part.str;
    return true;
  };
  for (const auto &alternative : group.children) {
    std::u16string word;
    if (alternative->kind == NodeKind::kSequence) {
      if (alternative->min != 1 || alternative->max != 1) return nullptr;
      for (const auto &part : alternative->children)
        if (!add(*part, word)) return nullptr;
    } else if (!add(*alternative, word)) {
      return nullptr;
    }
    if (word.empty() || UnitAccepts(run, word[0])) return nullptr;
    if (words->words.size() >= 0xFFFF) return nullptr;
    if (word[0] < 128) words->byFirst[word[0]].push_back(static_cast<uint16_t>(words->words.size()));
    words->words.push_back(std::move(word));
  }
  words->run = &run;
  words->then = then;
  AddAsciiUnits(run, words->runUnits);
  if (then) AddAsciiUnits(*then, words->thenUnits);
  return words;
}

bool CRunWords::MatchHere(const WCHAR *text, UINT end, UINT pos, UINT *length) const {
  *length = 0;
  const UINT k = RunAt(*run, runUnits, text, end, pos);
  if (k == kUnlimited) return false;
  const UINT at = pos + k;
  if (at >= end) return false;
  // The group keeps the first alternative that matches: Y must follow that one.
  auto matches = [&](const std::u16string &word) {
    const UINT size = static_cast<UINT>(word.size());
    if (word[0] != text[at] || end - at < size || !std::equal(word.begin() + 1, word.end(), text + at + 1)) return false;
    const UINT after = at + size;
    if (!then) {
      *length = after - pos;
    } else if (after < end && Takes(*then, thenUnits, text[after])) {
      *length = after + 1 - pos;
    }
    return true;
  };
  if (text[at] < 128) {
    for (uint16_t w : byFirst[text[at]])
      if (matches(words[w])) return *length != 0;
    return false;
  }
  for (const std::u16string &word : words)
    if (matches(word)) return *length != 0;
  return false;
}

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

inline bool CRuleSet::FixedUnits::Item::Takes(WCHAR c) const {
  if (bits) return (((bits[c >> 6] >> (c & 63)) & 1) != 0) != negated;
  return !node ? c == ch : UnitAccepts(*node, c);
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

void CRuleSet::Clear() {
  breaks.clear();
  exceptions.clear();
  leads = CPrefixIndex();
  leadRule.clear();
  leadMatch.reset();
  leadText.clear();
  leadAfterWord.clear();
  leadAfterWordOnly.clear();
  indexed.clear();
  firstAlike.clear();
  alikeCount.clear();
  endsGroup.clear();
  endsGroups = 0;
  selfSearching.clear();
  groupOf.clear();
  groups.clear();
  groupFixed.clear();
  stopGroups.clear();
  stopBreaks.clear();
  endTable.reset();
  stopWindows.reset();
}

void CRuleSet::Compile(const std::vector<const RuleItem *> &rules) {
  Clear();
  CUnitBlocks::Keep keep;
  // Each pattern text is compiled once (the views point into the items' pooled texts).
  std::unordered_map<std::u16string_view, std::shared_ptr<const CRegex>> made;
  std::unordered_map<const CRegex *, std::shared_ptr<const FixedUnits>> fixed;
  std::unordered_map<const CRegex *, std::shared_ptr<const CRunGate>> gates;
  auto compile = [&](const WCHAR *text, UINT length) {
    auto [at, fresh] = made.try_emplace(std::u16string_view(text, length));
    if (fresh) at->second = CRegex::Compile(text, length);
    return at->second;
  };
  for (const RuleItem *item : rules) {
    UINT beforeLength = static_cast<UINT>(StrLenW(item->before));
    if (!beforeLength) continue;
    CompiledRule rule;
    rule.before = compile(item->before, beforeLength);
    if (!rule.before) continue;
    if (UINT afterLength = static_cast<UINT>(StrLenW(item->after))) rule.after = compile(item->after, afterLength);
    if (rule.after) {
      rule.ends = BreakEndsOf(*rule.before, *rule.after);
      auto [at, fresh] = fixed.try_emplace(rule.after.get());
      if (fresh) at->second = FixedUnitsOf(*rule.after, false);
      rule.afterUnits = at->second;
      auto [gate, first] = gates.try_emplace(rule.after.get());
      if (first) gate->second = CRunGate::Of(*rule.after);
      rule.afterGate = gate->second;
      rule.afterRun = CRunThen::Of(*rule.after);
      if (!rule.afterUnits && !rule.afterRun) rule.afterWords = CRunWords::Of(*rule.after);
    }
    if (item->breaks) rule.led = CUnitLed::Of(*rule.before);
    if (item->breaks && !rule.led) rule.word = CWordLed::Of(*rule.before);
    if (rule.led && rule.after) {
      CUnitBitmap units;
      bool any = false;
      FirstUnits(rule.after->Root(), units, any);
      if (!any) rule.afterFirst = ShareUnits(std::move(units));
    }
    if ((rule.led || rule.word) && rule.after) rule.afterSteps = CUnitSteps::Of(*rule.after);
    // Only when the afterbreak is counted directly: asking the matcher at every head place
    // costs more than the walk saves.
    rule.direct = rule.led && (!rule.after || rule.afterSteps || rule.afterUnits || rule.afterWords);
    (item->breaks ? breaks : exceptions).push_back(std::move(rule));
  }
  BuildIndex();
}

// Whether one of the assertions a pattern's matches begin with (those BeginsAt asks) is a word
// boundary or a word's start: where the match's first unit is a word unit, it fails after one.
// *only: all of them are (where such a match's first unit follows no word unit, they hold).
bool CRuleSet::BeginsAtBoundary(const CRegex &regex, bool *only) {
  const RegexNode &root = regex.Root();
  if (only) *only = false;
  if (root.kind != NodeKind::kSequence || root.min != 1 || root.max != 1) return false;
  bool any = false, others = false;
  for (const auto &item : root.children) {
    if (!item->ZeroWidth()) break;
    if (!item->min) continue;  // not asked
    bool boundary = item->kind == NodeKind::kBoundary && (item->boundary == 'b' || item->boundary == '<');
    any = any || boundary;
    others = others || !boundary;
  }
  if (only) *only = any && !others;
  return any;
}

// The leads of every rule in one index; the rules without leads search by themselves, those
// sharing a pattern once for all of them.
void CRuleSet::BuildIndex() {
  size_t count = RuleCount();
  std::vector<std::u16string_view> texts;  // the leads kept by the rules' patterns
  std::vector<UINT> owners;
  std::vector<bool> afterWord, afterWordOnly;
  const CCharTable &table = CCharTable::Get();
  std::vector<bool> found(count, false);
  std::vector<UINT> self;
  std::vector<int> group(count, -1);
  std::vector<std::vector<UINT>> shared;
  std::vector<std::shared_ptr<const FixedUnits>> fixedOf;  // by group
  std::unordered_map<const CRegex *, UINT> firstWith;
  std::vector<UINT> alike(count), alikes(count, 0);
  std::map<std::tuple<bool, const CRegex *, const CRegex *>, UINT> written;
  for (UINT k = 0; k < count; ++k) {
    const CompiledRule &rule = Rule(k);
    alike[k] = written.try_emplace({k < breaks.size(), rule.before.get(), rule.after.get()}, k).first->second;
    ++alikes[alike[k]];
  }
  // Exception rules whose matches never meet, and some whose matches may, are answered where
  // breaks are found.
  auto ending = std::make_shared<CEndTable>();
  std::vector<bool> tabled(count, false);
  for (UINT k = static_cast<UINT>(breaks.size()); k < count; ++k)
    if (alike[k] == k)
      tabled[k] = ending->Add(Rule(k).before, Rule(k).after.get(), alikes[k]) ||
                  ending->AddNear(Rule(k).before, Rule(k).after, alikes[k]);
  ending->Finish();
  // Only the rules walked over the text have a window (most exception rules of a large file
  // are answered by the table), one for each pair of patterns.
  std::map<std::pair<const CRegex *, const CRegex *>, std::shared_ptr<const BreakWindow>> windows;
  for (UINT k = 0; k < count; ++k) {
    CompiledRule &rule = k < breaks.size() ? breaks[k] : exceptions[k - breaks.size()];
    if (tabled[alike[k]] || !rule.after) continue;
    auto [at, fresh] = windows.try_emplace({rule.before.get(), rule.after.get()});
    if (fresh) at->second = BreakWindowOf(*rule.before, *rule.after);
    rule.window = at->second;
  }
  for (UINT k = 0; k < count; ++k) {
    const CompiledRule &rule = Rule(k);
    const CRegex &before = *rule.before;
    if (tabled[alike[k]]) continue;  // neither indexed nor searching by itself
    if (alike[k] != k) {
      found[k] = !before.Leads().empty();
      continue;
    }
    if (!before.Leads().empty()) {
      found[k] = true;
      bool only = false, boundary = BeginsAtBoundary(before, &only);
      for (const std::u16string &lead : before.Leads()) {
        texts.push_back(lead);
        owners.push_back(k);
        afterWord.push_back(boundary && (table.Bits(lead[0]) & kClassWord));
        afterWordOnly.push_back(afterWord.back() && only);
      }
      continue;
    }
    self.push_back(k);
    // A break rule whose matches are found from its key units walks alone: that costs less
    // than a search shared with the rules written with its pattern (and then read by each).
    if (before.Anchored() || rule.word) continue;
    auto [first, fresh] = firstWith.try_emplace(&before, k);
    if (fresh) {
      // A pattern with one way of matching and a unit to be found by is listed even for one
      // rule: finding its matches costs a look at each place of that unit.
      std::shared_ptr<const FixedUnits> units = FixedUnitsOf(before, true);
      if (!units || !units->anchor.Key()) continue;
      group[k] = static_cast<int>(shared.size());
      shared.push_back({k});
      fixedOf.push_back(std::move(units));
      continue;
    }
    if (group[first->second] < 0) {
      group[first->second] = static_cast<int>(shared.size());
      shared.push_back({first->second});
      fixedOf.push_back(nullptr);
    }
    group[k] = group[first->second];
    shared[static_cast<size_t>(group[k])].push_back(k);
  }
  CPrefixIndex index;
  index.Build(texts);
  leads = std::move(index);
  leadRule = std::move(owners);
  leadText.assign(texts.begin(), texts.end());
  leadMatch = std::make_unique<std::atomic<UINT>[]>(leadText.size());
  for (size_t k = 0; k < leadText.size(); ++k) leadMatch[k].store(kNotAsked, std::memory_order_relaxed);
  leadAfterWord = std::move(afterWord);
  leadAfterWordOnly = std::move(afterWordOnly);
  indexed = std::move(found);
  firstAlike = std::move(alike);
  alikeCount = std::move(alikes);
  // Break rules walked by themselves (the first of those written alike) whose matches end
  // alike share what their walks find of those ends.
  endsGroup.assign(breaks.size(), 0);
  endsGroups = 0;
  {
    std::vector<UINT> firsts, members;
    for (UINT k = 0; k < breaks.size(); ++k) {
      if (firstAlike[k] != k || !breaks[k].ends) continue;
      auto at = std::find_if(firsts.begin(), firsts.end(), [&](UINT j) { return breaks[j].ends->Alike(*breaks[k].ends); });
      if (at == firsts.end()) {
        firsts.push_back(k);
        members.push_back(0);
        at = firsts.end() - 1;
      }
      endsGroup[k] = static_cast<UINT>(at - firsts.begin()) + 1;
      ++members[endsGroup[k] - 1];
    }
    std::vector<UINT> number(firsts.size(), 0);
    for (size_t g = 0; g < firsts.size(); ++g)
      if (members[g] > 1) number[g] = ++endsGroups;
    for (UINT &g : endsGroup)
      if (g) g = number[g - 1];
  }
  selfSearching = std::move(self);
  groupOf = std::move(group);
  groups = std::move(shared);
  groupFixed = std::move(fixedOf);
  // The groups whose matches are listed in one pass over the places of the widest anchor.
  for (UINT g = 0; g < groupFixed.size(); ++g)
    if (groupFixed[g] && groupFixed[g]->anchor.Few()) stopGroups.push_back(g);
  auto anchor = [&](UINT g) -> const CUnitFinder & { return groupFixed[g]->anchor; };
  std::stable_sort(stopGroups.begin(), stopGroups.end(),
                   [&](UINT a, UINT b) { return anchor(a).FewCount() > anchor(b).FewCount(); });
  if (!stopGroups.empty()) {
    const CUnitFinder &widest = anchor(stopGroups[0]);
    auto within = [&](UINT g) {
      return std::all_of(anchor(g).FewUnits(), anchor(g).FewUnits() + anchor(g).FewCount(),
                         [&](WCHAR c) { return widest.Has(c); });
    };
    stopGroups.erase(std::remove_if(stopGroups.begin(), stopGroups.end(), [&](UINT g) { return !within(g); }),
                     stopGroups.end());
  }
  if (stopGroups.size() > kStopGroups) stopGroups.resize(kStopGroups);
  if (stopGroups.size() < 2) stopGroups.clear();
  stopBreaks.assign(stopGroups.size(), {});
  for (size_t i = 0; i < stopGroups.size(); ++i)
    for (UINT k : groups[stopGroups[i]])
      if (k < breaks.size() && breaks[k].after && breaks[k].afterUnits) stopBreaks[i].push_back(k);
  if (!ending->Empty()) endTable = std::move(ending);
  BuildStopWindows();
}

// A stop group's bit is left where each of its items within two units of the anchor takes the
// unit there. A search by an anchor (SearchAnchored) tries to match at one only where the unit
// before it is one of `beforeAnchor`, one of the tails holds before it and one of the arounds
// around it. Each rule's bits stand for its arounds (one where it has none): a bit's checks
// are those of the rule and of that around, read at the places next to a stop they look at (a
// tail's units after its first two, and a run other than `skip`'s, are not read: the bit holds
// there, as it does past the text's end), so that where a search would try a stop, one of the
// rule's bits holds there.
void CRuleSet::BuildStopWindows() {
  stopWindows.reset();
  if (stopGroups.empty()) return;
  const CUnitFinder &widest = groupFixed[stopGroups[0]]->anchor;
  auto windows = std::make_shared<StopWindows>();
  static_assert(kStopGroups < 64);  // the groups' bits come first in one word
  UINT used = static_cast<UINT>(stopGroups.size());
  for (auto &place : windows->takes)
    for (uint64_t &bits : place) bits = (uint64_t{1} << used) - 1;
  for (UINT i = 0; i < used; ++i) {
    const FixedUnits &fixed = *groupFixed[stopGroups[i]];
    for (const FixedUnits::Item &item : fixed.items) {
      const UINT d = item.at + 2 - fixed.anchorAt;  // wraps far past the places below the anchor
      if (d > 4 || (!item.bits && item.node && item.node->ZeroWidth())) continue;
      for (WCHAR c = 0; c < kLatinUnits; ++c)
        if (!item.Takes(c)) windows->takes[d][c] &= ~(uint64_t{1} << i);
    }
  }
  auto has = [](const uint64_t *words, WCHAR c) { return !words || ((words[c >> 6] >> (c & 63)) & 1); };
  auto same = [](const uint64_t *a, const uint64_t *b) { return std::equal(a, a + 1024, b); };
  for (UINT k = 0; k < breaks.size(); ++k) {
    const CompiledRule &rule = breaks[k];
    if (firstAlike[k] != k || rule.direct || rule.led || rule.word || indexed[k] || groupOf[k] >= 0) continue;
    const CSearchPlan *plan = rule.before->AnchorPlan();
    if (!plan || !plan->anchor.Words()) continue;
    // Every place of its anchor's units is one the pass reads.
    bool within = true;
    for (UINT w = 0; w < 1024 && within; ++w)
      for (uint64_t bits = plan->anchor.Words()[w]; bits && within; bits &= bits - 1)
        within = widest.Has(static_cast<WCHAR>(w * 64 + static_cast<UINT>(__builtin_ctzll(bits))));
    if (!within) continue;
    const size_t arounds = std::max<size_t>(plan->around.size(), 1);
    if (used + arounds > 64) break;
    // The rule's own checks: two units back and one back by its tails, one back by
    // `beforeAnchor`, the stop by its anchor.
    auto tailTakes = [&](size_t step, WCHAR c) {
      if (plan->tails.empty()) return true;
      return std::any_of(plan->tails.begin(), plan->tails.end(), [&](const CSearchPlan::Tail &tail) {
        return tail.size() <= step || tail[step].Takes(c);
      });
    };
    uint64_t bits = 0;
    for (size_t a = 0; a < arounds; ++a) {
      const CSearchPlan::Around around = plan->around.empty() ? CSearchPlan::Around{} : plan->around[a];
      const uint64_t bit = uint64_t{1} << used++;
      bits |= bit;
      const uint64_t *afterRun = nullptr;  // the around's unit after a run, when read
      if (around.after && around.skip) {
        if (!windows->skip) windows->skip = around.skip;
        if (same(windows->skip, around.skip)) afterRun = around.after;
      }
      if (afterRun) windows->runToEnd &= ~bit;  // the around then fails
      for (WCHAR c = 0; c < kLatinUnits; ++c) {
        bool take[6] = {tailTakes(1, c),
                        tailTakes(0, c) && plan->beforeAnchor.Has(c) && has(around.before, c),
                        plan->anchor.Has(c) && has(around.at, c),
                        !around.after || around.skip || has(around.after, c),
                        true,
                        !afterRun || has(afterRun, c)};
        for (UINT d = 0; d < 6; ++d)
          if (take[d]) windows->takes[d][c] |= bit;
      }
    }
    windows->rules.push_back({k, bits});
  }
  stopWindows = std::move(windows);
}

uint64_t CRuleSet::StopWindows::Bits(const WCHAR *text, UINT length, UINT x) const {
  if (x < 2) return ~uint64_t{0};
  uint64_t live = ~uint64_t{0};
  for (UINT d = 0; d < 5 && x + d - 2 < length; ++d) {
    const WCHAR c = text[x + d - 2];
    if (c < kLatinUnits) live &= takes[d][c];
  }
  if (skip && x + 1 < length) {
    // As an around's check past a run reads it, as far as the run is looked through.
    UINT y = x + 1;
    const UINT limit = length - y > CSearchPlan::kSkipUnits ? y + CSearchPlan::kSkipUnits : length;
    while (y < limit && ((skip[text[y] >> 6] >> (text[y] & 63)) & 1)) ++y;
    if (y == length)
      live &= runToEnd;
    else if (y < limit && text[y] < kLatinUnits)
      live &= takes[5][text[y]];
  }
  return live;
}

// What CRegex::LeadMatch tells for lead `k` (see LeadMatch), asked when the lead is first found:
// most leads of a large rule file never are. (Threads asking at once work out the same answer.)
UINT CRuleSet::AskLeadMatch(UINT k) const {
  CMatchContext context(CMatchContext::StepsForText(0));
  UINT known = Rule(leadRule[k]).before->LeadMatch(leadText[k], context);
  leadMatch[k].store(known, std::memory_order_relaxed);
  return known;
}

CRuleSet::StartList CRuleSet::Of(const Starts &starts, size_t rule, size_t *next) const {
  StartList list;
  if (!starts.gathered || indexed.size() != RuleCount()) return list;
  size_t first = firstAlike[rule];
  if (indexed[rule]) {
    list.listed = true;
    // The rule's entry is looked up unless `next` names it.
    size_t at = next && *next < starts.rules.size() && starts.rules[*next] == first
                    ? *next
                    : static_cast<size_t>(std::lower_bound(starts.rules.begin(), starts.rules.end(), first) -
                                          starts.rules.begin());
    if (at < starts.rules.size() && starts.rules[at] == first) {
      auto [begin, end] = starts.spans[at];
      list.data = starts.found.data() + begin;
      list.size = end - begin;
      if (next) *next = at + 1;
    }
    return list;
  }
  if (groupOf[first] >= 0) {
    size_t g = static_cast<size_t>(groupOf[first]);
    if (!starts.sharedListed[g]) return list;
    list.listed = true;
    list.atBegin = true;
    list.data = starts.shared[g].data();
    list.size = starts.shared[g].size();
  }
  return list;
}

std::vector<UINT> CRuleSet::Candidates(const Starts &starts) const {
  std::vector<UINT> rules;
  if (!starts.gathered || indexed.size() != RuleCount()) {
    for (UINT k = 0; k < RuleCount(); ++k) rules.push_back(k);
    return rules;
  }
  rules.resize(starts.rules.size() + selfSearching.size());
  std::merge(starts.rules.begin(), starts.rules.end(), selfSearching.begin(), selfSearching.end(), rules.begin());
  return rules;
}

// Every match of one rule, listed.
bool CRuleSet::Scan(const CompiledRule &rule, const WCHAR *text, UINT length, const StartList &starts,
                    std::vector<Match> &out) const {
  CScanCursor cursor(rule, text, length, starts, reference);
  for (Match match{};;) {
    SearchResult r = cursor.Next(&match);
    if (r != SearchResult::kFound) return r == SearchResult::kNone;
    out.push_back(match);
  }
}

// The leftmost match of the beforebreak pattern at or after `from` in sub = text + p, among
// the gathered starts; *used: the start whose gathered match it is (null: matched here).
SearchResult CRuleSet::Listed(const CompiledRule &rule, const WCHAR *sub, UINT n, UINT p, UINT from,
                              const StartList &starts, size_t &next, CMatchContext &context, UINT *s, UINT *f,
                              const Start **used) {
  {
    // (Counted in a local: `next` may lie anywhere, and would be written at every step.)
    size_t at = next;
    const UINT least = p + from;
    while (at < starts.size && starts.data[at].pos < least) ++at;
    next = at;
  }
  if (starts.atBegin && from == 0 && (next == starts.size || starts.data[next].pos != p)) {
    // Where the search begins, the pattern sees no text before: it may match there alone.
    UINT size = 0;
    SearchResult r = rule.before->MatchHere(sub, n, 0, context, &size);
    if (r != SearchResult::kNone) {
      *s = 0;
      *f = size;
      *used = nullptr;
      return r;
    }
  }
  for (size_t k = next; k < starts.size; ++k) {
    const Start &start = starts.data[k];
    UINT pos = start.pos - p, size = start.before;
    bool known = start.pos > p && size != kUnknownSize;
    if (!known && rule.before->MatchAt(sub, n, pos, context, &size) == SearchResult::kAborted)
      return SearchResult::kAborted;
    if (!size) continue;
    *s = pos;
    *f = pos + size;
    *used = known ? &start : nullptr;
    return SearchResult::kFound;
  }
  return SearchResult::kNone;
}

// The places where the rules' leads occur, gathered in one pass instead of one per rule, and
// for patterns matched in one forward pass, their matches there while the text is at hand.
void CRuleSet::Gather(const WCHAR *text, UINT length, Starts &starts) const {
  starts.gathered = true;
  if (!leads.Empty()) {
    struct RuleStart {
      UINT rule;
      Start start;
    };
    // Hits come while the text around them is at hand: the matching there is done at once.
    class CHit final : public vPrefixHit {
     public:
      CHit(const CRuleSet &set, const WCHAR *text, UINT length, std::vector<RuleStart> &hits)
          : set(set), text(text), length(length), hits(hits), context(CMatchContext::StepsForText(length)),
            table(CCharTable::Get()) {}
      void Hit(UINT k, UINT pos) override {
        UINT rule = set.leadRule[k];
        if (set.leadAfterWord[k] && pos > 0 && (table.Bits(text[pos - 1]) & kClassWord)) {
          // A word boundary the match begins with fails here: no match, whatever follows.
          hits.push_back({rule, Start{pos, 0, kUnknownSize}});
          return;
        }
        const CompiledRule &compiled = set.Rule(rule);
        Start start{pos, kUnknownSize, kUnknownSize};
        if (UINT known = set.LeadMatch(k); known != CRegex::kNotKnown) {
          // The match here is known from the lead, once the assertions before it hold.
          UINT size = set.leadAfterWordOnly[k] || compiled.before->BeginsAt(text, length, pos) ? known : 0;
          start.before = Size(size);
          if (size) After(compiled, pos + size, start);
        } else if (compiled.before->Linear()) {
          UINT size = 0;
          SearchResult r = Matched(*compiled.before, pos, false, &size);
          if (r != SearchResult::kAborted) start.before = Size(size);
          if (r == SearchResult::kFound) After(compiled, pos + size, start);
        }
        hits.push_back({rule, start});
      }

     private:
      // The afterbreak match where the beforebreak one ends, when it is found in one pass.
      void After(const CompiledRule &compiled, UINT at, Start &start) {
        UINT size = 0;
        if (compiled.afterUnits)
          start.after = Size(compiled.afterUnits->MatchAt(text, length, at));
        else if (compiled.after && compiled.after->Linear() &&
                 Matched(*compiled.after, at, true, &size) != SearchResult::kAborted)
          start.after = Size(size);
      }
      // Rules written alike but for one pattern share the other: what it gave at a place
      // is kept for the next rule found there.
      struct Known {
        const CRegex *regex = nullptr;
        UINT pos = 0;
        bool here = false;
        SearchResult result = SearchResult::kNone;
        UINT size = 0;
      };
      SearchResult Matched(const CRegex &regex, UINT pos, bool here, UINT *size) {
        Known &known = this->known[((reinterpret_cast<uintptr_t>(&regex) >> 4) ^ pos) % std::size(this->known)];
        if (known.regex == &regex && known.pos == pos && known.here == here) {
          *size = known.size;
          return known.result;
        }
        SearchResult r = here ? regex.MatchHere(text, length, pos, context, size)
                              : regex.MatchAt(text, length, pos, context, size);
        if (r != SearchResult::kAborted) known = {&regex, pos, here, r, *size};
        return r;
      }
      Known known[16];
      const CRuleSet &set;
      const WCHAR *text;
      UINT length;
      std::vector<RuleStart> &hits;
      CMatchContext context;  // once it runs out, matches are left to the searches
      const CCharTable &table;
    };
    std::vector<RuleStart> hits;
    // As many as a large rule file finds in prose, or enough that growing from there costs little.
    hits.reserve(std::min<size_t>(length / 4, size_t{1} << 18));
    CHit hit(*this, text, length, hits);
    leads.Find(text, length, hit);
    std::vector<Start> &found = starts.found;
    if (hits.size() * 4 < RuleCount()) {
      // Few hits (a short text, as a paragraph): sorted by rule and position, rather than
      // counted over every rule of the set; among equals in the order they came, as a stable
      // sort would leave them (the keys, rule and position, are sorted with their places).
      std::vector<std::pair<uint64_t, UINT>> order(hits.size());
      for (size_t i = 0; i < hits.size(); ++i)
        order[i] = {uint64_t{hits[i].rule} << 32 | hits[i].start.pos, static_cast<UINT>(i)};
      std::sort(order.begin(), order.end());
      found.reserve(hits.size());
      starts.rules.reserve(hits.size());
      starts.spans.reserve(hits.size());
      for (size_t i = 0; i < order.size(); ++i) {
        const RuleStart &h = hits[order[i].second];
        if (i == 0 || order[i - 1].first >> 32 != h.rule) {
          starts.rules.push_back(h.rule);
          starts.spans.push_back({found.size(), found.size()});
        } else if (order[i - 1].first == order[i].first) {
          continue;  // found through two leads
        }
        found.push_back(h.start);
        starts.spans.back().second = found.size();
      }
      GatherShared(text, length, starts);
      return;
    }
    // By rule (counting), then by position: within a rule the hits come nearly in order.
    std::vector<UINT> at(RuleCount() + 1, 0);
    for (const RuleStart &h : hits) ++at[h.rule + 1];
    for (size_t k = 0; k < RuleCount(); ++k) at[k + 1] += at[k];
    found.resize(hits.size());
    std::vector<UINT> fill(at.begin(), at.end() - 1);
    for (const RuleStart &h : hits) found[fill[h.rule]++] = h.start;
    size_t kept = 0;
    for (UINT k = 0; k < RuleCount(); ++k) {
      if (at[k] == at[k + 1]) continue;
      auto begin = found.begin() + at[k], end = found.begin() + at[k + 1];
      // A rule led by several units has one ordered run of hits per unit: sorting that by
      // moving each hit down to its place would grow with the square of the text.
      auto byPos = [](const Start &a, const Start &b) { return a.pos < b.pos; };
      if (!std::is_sorted(begin, end, byPos)) std::stable_sort(begin, end, byPos);
      starts.rules.push_back(k);
      starts.spans.push_back({kept, kept});
      for (auto i = begin; i < end; ++i) {
        if (i != begin && (i - 1)->pos == i->pos) continue;  // found through two leads
        found[kept++] = *i;
      }
      starts.spans.back().second = kept;
    }
    found.resize(kept);
  }
  GatherShared(text, length, starts);
}

// Rules without leads that share their beforebreak pattern search the text for it once.
void CRuleSet::GatherShared(const WCHAR *text, UINT length, Starts &starts) const {
  starts.shared.assign(groups.size(), {});
  starts.sharedListed.assign(groups.size(), false);
  // In a long text the places of the groups' anchors of sets of stops are listed the widest set
  // first, so that the lists of sets within it ([.!?] within [.!?\u2026]) are made from its
  // list; their matches then in one pass over its places, while the text around each place is
  // at hand, rather than one pass over the text for each group.
  UINT offset = 0;
  if (!stopGroups.empty() && length >= CUnitPositions::kLongText && starts.positions &&
      starts.positions->Covers(text, length, &offset)) {
    for (UINT g : stopGroups) starts.positions->Of(groupFixed[g]->anchor, true, nullptr);
    const CUnitFinder &widest = groupFixed[stopGroups[0]]->anchor;
    const std::vector<UINT> *places = starts.positions->Of(widest, false, nullptr);
    const WCHAR *units = places ? starts.positions->UnitsAt(widest) : nullptr;
    if (units) {
      // What each group reads at a place: its anchor's places whose match lies within the text
      // (as FixedUnits::List takes them), and the checks of its match there.
      struct Member {
        const FixedUnits *fixed;
        std::vector<Start> *list;
        UINT lowest, highest;
        size_t room;  // the most matches: its anchor's places
        const std::vector<UINT> *breaks;  // see stopBreaks
      };
      // By the group's bit in stopWindows (those with no match in so short a text left out).
      Member read[kStopGroups];
      uint64_t all = 0;
      for (size_t i = 0; i < stopGroups.size(); ++i) {
        const UINT g = stopGroups[i];
        starts.sharedListed[g] = true;
        const FixedUnits &fixed = *groupFixed[g];
        if (length < fixed.size) continue;  // no match
        const std::vector<UINT> *own = starts.positions->Of(fixed.anchor, false, nullptr);
        read[i] = {&fixed, &starts.shared[g], fixed.anchorAt, length - fixed.size + fixed.anchorAt,
                   own ? own->size() : places->size(), stopBreaks[i].empty() ? nullptr : &stopBreaks[i]};
        all |= uint64_t{1} << i;
      }
      std::vector<bool> breaksAt(breaks.size(), false);  // the rules of stopBreaks that break somewhere
      const StopWindows &windows = *stopWindows;
      uint64_t seen = 0;  // the bits some stop left
      for (size_t k = 0; k < places->size(); ++k) {
        const UINT x = (*places)[k];
        const WCHAR unit = units[k];
        const uint64_t bits = windows.Bits(text, length, x);
        seen |= bits;
        for (uint64_t live = bits & all; live; live &= live - 1) {
          Member &m = read[__builtin_ctzll(live)];
          const FixedUnits &fixed = *m.fixed;
          if (!fixed.anchor.Has(unit) || x < m.lowest || x > m.highest) continue;
          const UINT pos = x - fixed.anchorAt;
          if (!fixed.Holds(text, length, pos, fixed.checks)) continue;
          if (m.list->size() == m.list->capacity()) m.list->reserve(m.room);
          m.list->push_back({pos, Size(fixed.size), kUnknownSize});
          if (m.breaks)
            for (UINT r : *m.breaks)
              if (!breaksAt[r] && breaks[r].afterUnits->MatchAt(text, length, pos + fixed.size)) breaksAt[r] = true;
        }
      }
      // (Only the first of the rules written alike are walked, for all of them.)
      starts.unmatched.assign(breaks.size(), false);
      for (const auto &[rule, bits] : windows.rules) starts.unmatched[rule] = !(seen & bits);
      for (size_t i = 0; i < stopGroups.size(); ++i)
        if ((all >> i & 1) && read[i].breaks)
          for (UINT r : *read[i].breaks) starts.unmatched[r] = !breaksAt[r];
    }
  }
  for (size_t g = 0; g < groups.size(); ++g) {
    if (starts.sharedListed[g]) continue;
    const CRegex &before = *Rule(groups[g][0]).before;
    std::vector<Start> &list = starts.shared[g];
    if (const FixedUnits *fixed = groupFixed[g].get(); fixed && fixed->anchor.Key()) {
      fixed->List(text, length, starts.positions, list);
      starts.sharedListed[g] = true;
      continue;
    }
    CMatchContext context(CMatchContext::StepsForText(length));
    context.UsePositions(starts.positions, true);
    SearchResult r = SearchResult::kFound;
    // When the group holds break rules only, all telling the ends where their matches may break
    // alike (see BreakEndsOf), only what their walks reach is listed: each search resumes at the
    // least start of a match ending at the next such end, as their walks do.
    const BreakEnds *ends = nullptr;
    {
      const CompiledRule &first = Rule(groups[g][0]);
      bool alike = first.ends != nullptr;
      for (UINT k : groups[g]) {
        const CompiledRule &rule = Rule(k);
        alike = alike && k < breaks.size() && rule.ends && rule.ends->Alike(*first.ends);
      }
      if (alike) ends = first.ends.get();
    }
    UINT endAt = 0, leastAt = 0;
    BreakEnds::Runs runs;
    if (ends) runs.list = ends->RunList(text, length, starts.positions);
    for (UINT from = 0, s = 0, f = 0; from < length; from = s + 1) {
      if (ends) {
        if (from >= endAt) {
          endAt = ends->NextEnd(text, length, from, &runs);
          if (endAt < length) leastAt = ends->LeastStart(text, from, endAt);
        }
        if (endAt >= length) break;
        from = std::max(from, leastAt);
      }
      r = before.Search(text, length, from, context, &s, &f);
      if (r != SearchResult::kFound) break;
      list.push_back({s, Size(f - s), kUnknownSize});
      // Starts further into the run of its first item match to the same end.
      for (UINT last = before.SameUpTo(text, length, s); s < last;) {
        ++s;
        list.push_back({s, Size(f - s), kUnknownSize});
      }
    }
    if (r == SearchResult::kAborted) {
      list.clear();  // the rules search the text themselves
      continue;
    }
    starts.sharedListed[g] = true;
  }
}

// The matches of all break rules, ordered by break position; at one position the match that
// reaches furthest comes first and so decides where the next segment starts.
bool CRuleSet::Breaks(const WCHAR *text, UINT length, const Starts &starts, std::vector<Match> &triples) const {
  auto order = [](const Match &a, const Match &b) { return a.brk != b.brk ? a.brk < b.brk : a.end > b.end; };
  if (reference) {
    for (size_t k = 0; k < breaks.size(); ++k)
      if (!Scan(breaks[k], text, length, StartList(), triples)) return false;
    std::stable_sort(triples.begin(), triples.end(), order);
    return true;
  }
  // Each rule's matches come in order of their break positions already: merging the runs,
  // the earlier rule first among equals, gives what a stable sort of them all would.
  std::vector<std::vector<Match>> runs(breaks.size());
  size_t total = 0;
  for (size_t k = 0; k < breaks.size(); ++k) {
    if (!Scan(breaks[k], text, length, Of(starts, k), runs[k])) return false;
    total += runs[k].size();
  }
  triples.reserve(total);
  std::vector<size_t> at(runs.size(), 0);
  for (size_t left = total; left; --left) {
    size_t best = runs.size();
    for (size_t k = 0; k < runs.size(); ++k)
      if (at[k] < runs[k].size() && (best == runs.size() || order(runs[k][at[k]], runs[best][at[best]]))) best = k;
    triples.push_back(runs[best][at[best]++]);
  }
  return true;
}

// Each match of an exception rule cancels one break match at its position not yet cancelled.
// Which rule cancels first does not change which break matches end up cancelled: the fast path
// gathers all cancels and applies them in one pass over the break matches in order.
bool CRuleSet::Cancel(const WCHAR *text, UINT length, const Starts &starts, const std::vector<Match> &triples,
                      std::vector<bool> &removed) const {
  removed.assign(triples.size(), false);
  if (reference) return CancelInTurn(text, length, starts, triples, removed);
  std::vector<std::vector<Match>> cancels(exceptions.size());
  for (size_t r = 0; r < exceptions.size(); ++r) {
    // A rule that gives up might not have been searched at all in turn, once nothing was left
    // to cancel: the plain order decides.
    if (!Scan(exceptions[r], text, length, Of(starts, breaks.size() + r), cancels[r]))
      return CancelInTurn(text, length, starts, triples, removed);
  }
  // The cancels of all rules in order of position, merged from each rule's ordered list.
  using Head = std::pair<UINT, size_t>;  // position, rule
  std::priority_queue<Head, std::vector<Head>, std::greater<Head>> heads;
  std::vector<size_t> next(cancels.size(), 0);
  for (size_t r = 0; r < cancels.size(); ++r)
    if (!cancels[r].empty()) heads.push({cancels[r][0].brk, r});
  size_t k = 0, count = triples.size();
  while (!heads.empty()) {
    auto [brk, r] = heads.top();
    heads.pop();
    if (++next[r] < cancels[r].size()) heads.push({cancels[r][next[r]].brk, r});
    while (k < count && triples[k].brk < brk) ++k;
    for (size_t j = k; j < count && triples[j].brk == brk; ++j) {
      if (removed[j]) continue;
      removed[j] = true;
      break;
    }
  }
  return true;
}

// The plain path: each rule in turn, until nothing is left to cancel. A rule is passed over
// when no break match left follows a unit its matches can end with: it cancels none of them.
bool CRuleSet::CancelInTurn(const WCHAR *text, UINT length, const Starts &starts, const std::vector<Match> &triples,
                            std::vector<bool> &removed) const {
  removed.assign(triples.size(), false);
  size_t live = triples.size(), count = triples.size();
  // How many break matches left follow each unit (a break match is never empty), and which
  // units those are.
  std::unordered_map<WCHAR, size_t> before;
  for (const Match &t : triples) ++before[text[t.brk - 1]];
  auto mayCancel = [&](const CRegex &pattern) {
    const CUnitBitmap *ends = pattern.EndUnits();
    if (!ends) return true;
    for (auto [unit, left] : before)
      if (left && ends->Has(unit)) return true;
    return false;
  };
  std::vector<Match> cancels;
  for (size_t r = 0; r < exceptions.size() && live; ++r) {
    if (!mayCancel(*exceptions[r].before)) continue;
    cancels.clear();
    if (!Scan(exceptions[r], text, length, Of(starts, breaks.size() + r), cancels)) return false;
    // Cancels come in order of their break positions: the search for each goes on from the last.
    size_t at = 0;
    for (const Match &c : cancels) {
      size_t hi = at, step = 1;
      while (hi < count && triples[hi].brk < c.brk) {
        at = hi + 1;
        hi += step;
        step *= 2;
      }
      at = std::lower_bound(triples.begin() + static_cast<std::ptrdiff_t>(at),
                            triples.begin() + static_cast<std::ptrdiff_t>(std::min(hi, count)), c.brk,
                            [](const Match &t, UINT brk) { return t.brk < brk; }) -
           triples.begin();
      for (size_t k = at; k < count && triples[k].brk == c.brk; ++k) {
        if (removed[k]) continue;
        removed[k] = true;
        --live;
        --before[text[c.brk - 1]];
        break;
      }
    }
  }
  return true;
}

UINT CRuleSet::NextStart(const WCHAR *text, UINT brk, UINT end) {
  // White space as Unicode has it: separators, tab to carriage return and next line.
  const CCharTable &table = CCharTable::Get();
  UINT at = brk;
  while (at < end && (table.IsCategory(text[at], 'Z', 0) || (text[at] >= 0x09 && text[at] <= 0x0D) || text[at] == 0x85))
    ++at;
  return at;
}

bool CRuleSet::Split(const WCHAR *text, UINT length, CTextPool &pool, std::vector<const WCHAR *> &segments) const {
  Starts starts;
  CUnitPositions positions(text, length);
  if (!reference) {
    starts.positions = &positions;
    Gather(text, length, starts);
    size_t first = segments.size();
    // Room for segments of some 32 units on average: untouched room costs nothing, growing costs copies.
    segments.reserve(first + length / 32 + 1);
    OnePass pass = SplitInOnePass(text, length, starts, pool, segments);
    if (pass == OnePass::kDone) return true;
    segments.resize(first);
    if (pass == OnePass::kFailed) return false;
  }
  std::vector<Match> triples;
  if (!Breaks(text, length, starts, triples)) return false;
  std::vector<bool> removed;
  if (!triples.empty() && !Cancel(text, length, starts, triples, removed)) return false;
  UINT a = 0;
  for (size_t k = 0; k < triples.size(); ++k) {
    if (removed[k] || triples[k].brk <= a) continue;
    segments.push_back(pool.Intern(text + a, triples[k].brk - a));
    a = NextStart(text, triples[k].brk, triples[k].end);
  }
  if (a < length) segments.push_back(pool.Intern(text + a, length - a));
  return true;
}

}  // namespace srx
