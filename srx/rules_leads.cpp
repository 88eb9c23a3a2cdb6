// Patterns whose matches are found from their first units, without the general search.
#include <algorithm>
#include <array>

#include "regex_node.h"
#include "rules.h"

#include "rules_units.h"

namespace srx {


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

}  // namespace srx
