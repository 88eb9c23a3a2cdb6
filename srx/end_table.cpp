// The table of exception rules answered at break positions.
#include "end_table.h"

#include <algorithm>
#include <optional>
#include <string>

#include "chartable.h"
#include "regex_node.h"

namespace srx {
namespace {

constexpr size_t kFewUnits = 8;    // a place of more units has a child of its own in the tree
constexpr size_t kClassUnits = 4;  // the units of one class of the tree's keys, at most
constexpr size_t kShapes = 64;     // the strings a pattern may take, at most
constexpr size_t kPlaces = 32;     // the units of one string, at most
constexpr UINT kRepeats = 4;       // an item taken between bounds, at most this often
constexpr UINT kFixedRepeats = 16; // an item taken a fixed number of times, at most this often

bool Has(const RegexNode *node, WCHAR ch, WCHAR c) { return !node ? c == ch : UnitAccepts(*node, c); }

// Whether `node` takes one string of units, each of a set: no choice, nothing optional.
bool OneString(const RegexNode &node) {
  if (node.min != node.max || node.min == 0) return false;
  if (node.SingleUnit()) return true;
  if (node.kind == NodeKind::kString) return !node.str.empty();
  if (node.kind != NodeKind::kSequence || node.min != 1 || node.children.empty()) return false;
  return std::all_of(node.children.begin(), node.children.end(), [](const auto &child) { return OneString(*child); });
}

// Whether a pattern is assertions, strings and groups of alternatives in a row: its one choice
// at a place is each group's first alternative that matches there (the matcher keeps it).
// Alternatives that are each a string are told apart by their units; see Chosen for the others.
// The last item may also be an optional unit that `lastUnit` tells is never the one after a
// match (`\.[,;:]?` before an afterbreak of `\s`): it takes the unit after the rest exactly
// when the string holds it.
// So may a unit taken greedily between bounds before a unit that `apart` tells is never one of
// it (`\p{L}{1,2}\.`): it takes the whole run of its units there, as far as its bound, and a
// string of the pattern holds that run exactly when the text does.
template <class LastUnit, class Apart>
bool ChoosesStrings(const RegexNode &root, LastUnit &&lastUnit, Apart &&apart) {
  auto item = [](const RegexNode &node) {
    if (node.ZeroWidth() || OneString(node)) return true;
    return node.kind == NodeKind::kAlt && node.min == 1 && node.max == 1 && !node.children.empty();
  };
  if (root.kind != NodeKind::kSequence || root.min != 1 || root.max != 1) return item(root);
  for (size_t k = 0; k < root.children.size(); ++k) {
    const RegexNode &child = *root.children[k];
    const bool last = k + 1 == root.children.size();
    if (item(child)) continue;
    const bool greedyUnit = child.SingleUnit() && child.min < child.max && !child.lazy;
    if (last && greedyUnit && child.min == 0 && child.max == 1 && lastUnit(child)) continue;
    if (!last && greedyUnit && root.children[k + 1]->SingleUnit() && root.children[k + 1]->min > 0 &&
        apart(child, *root.children[k + 1]))
      continue;
    return false;
  }
  return true;
}

}  // namespace

// A rule's walk searches its beforebreak pattern B from where its last match ended (p, seen as
// the start of the text) or, when the afterbreak A did not match where a match of B ended (f),
// from f. B takes one of a few strings of units (its shapes, each unit of a set), A when there
// is one a fixed number M of units in one way. The walk finds every place s where both match
// in the whole text, and no other, when:
//  1. no match of B begins less than L units after another of L units (it would be passed
//     over by the search resumed at f after a failed afterbreak);
//  2. no match of B begins less than L + M units after a match of B of L units and A (the
//     next search begins at its end);
//  3. a match of B right at such an end sees the text as the whole text holds it: B has no
//     start anchor, and a word boundary before its first unit sees no word unit before the
//     text's start, which is what the whole text holds there when A's (or B's) last unit is
//     never a word unit.
// Two matches at distance d meet where both take units: some unit must be of both sets at each
// such place, and where at some place none is, that distance cannot occur. Taking every
// string each item may take, and leaving the assertions out, can only find more distances
// possible. Where these hold, no match of B lies between two places the walk searches from
// and B's match at such a place sees the text as the whole text does: by induction, the walk's
// matches are exactly the places where both patterns match.
bool CRuleSet::CEndTable::Add(const std::shared_ptr<const CRegex> &before, const CRegex *after, UINT weight) {
  std::vector<Shape> shapes(1);
  if (!Extend(before->Root(), shapes)) return false;
  std::shared_ptr<const FixedUnits> a;
  UINT afterSlot = kNoSlot;
  if (after) {
    auto [known, fresh] = afterUnits.try_emplace(after);
    if (fresh) {
      known->second.first = FixedUnitsOf(*after, false);
      known->second.second = afterUnits.size() <= kNoSlot ? static_cast<UINT>(afterUnits.size() - 1) : kNoSlot;
    }
    a = known->second.first;
    afterSlot = known->second.second;
    if (!a) return false;
  }
  const size_t afterSize = a ? a->size : 0;
  std::vector<Place> afterPlaces(afterSize, Place{nullptr, 0});
  std::vector<bool> placed(afterSize, false);
  if (a) {
    for (const FixedUnits::Item &item : a->items) {
      if ((item.node && item.node->ZeroWidth()) || item.at >= afterSize) continue;
      afterPlaces[item.at] = Place{item.node, item.ch};
      placed[item.at] = true;
    }
  }
  if (std::find(placed.begin(), placed.end(), false) != placed.end()) return false;
  bool meet = false;  // conditions 1 or 2 fail: the rule's walk is run near the breaks asked
  bool subStarts = false;  // condition 3 fails: that walk searches as Walk::subStarts tells
  std::vector<std::vector<Place>> runs;  // each string of B, then A's units
  for (const Shape &x : shapes) {
    const size_t size = x.places.size();
    if (!size) return false;  // an empty match is never found
    std::vector<Place> run = x.places;  // the match of B, then A's
    run.insert(run.end(), afterPlaces.begin(), afterPlaces.end());
    const bool wordLast = TakesSome(run.back(), true);
    for (const Shape &y : shapes) {
      for (size_t d = 1; d < run.size() && !meet; ++d) {
        bool afterFailed = d < size, afterMatched = true;  // conditions 1 and 2
        for (size_t i = 0; i < y.places.size() && i + d < run.size() && (afterFailed || afterMatched); ++i) {
          if (Meet(y.places[i], run[i + d])) continue;
          afterMatched = false;
          if (i + d < size) afterFailed = false;
        }
        meet = afterFailed || afterMatched;
      }
      if (y.boundaryFirst && wordLast) subStarts = meet = true;  // condition 3 fails
    }
    runs.push_back(std::move(run));
  }
  // Not for an afterbreak of assertions only.
  if (meet && a && !a->size) return false;
  // A string with every assertion of the pattern matches at a place as the pattern does when it
  // is the only string the pattern takes, or when each of its groups chooses among fixed strings
  // and takes the string's one wherever the text holds the string (see Chosen). Otherwise the
  // matcher decides: it keeps the first way a group matches (`\b(a|ab)\.` never takes "ab.",
  // `(|a)b` never "ab"), so that a string may fail where no other one matches.
  std::vector<Choosing> chosen(shapes.size(), shapes.size() == 1 ? Choosing::kAlways : Choosing::kMaybe);
  // An optional unit last that the afterbreak's first unit cannot be (the afterbreak is asked first).
  auto neverAfter = [&](const RegexNode &node) { return afterSize > 0 && !Meet(PlaceOf(node), afterPlaces[0]); };
  auto apart = [&](const RegexNode &x, const RegexNode &next) { return !Meet(PlaceOf(x), PlaceOf(next)); };
  if (shapes.size() > 1 && ChoosesStrings(before->Root(), neverAfter, apart)) {
    GroupStrings strings;
    for (size_t k = 0; k < shapes.size(); ++k) chosen[k] = Chosen(shapes[k], strings, afterPlaces);
  }
  std::shared_ptr<const FixedUnits> fixed = shapes.size() == 1 ? FixedUnitsOf(*before, false) : nullptr;
  if (fixed && fixed->size != shapes[0].places.size()) fixed = nullptr;
  UINT rule = rules++;
  if (meet) {
    Walk walk;
    walk.first.assign(1024, 0);
    walk.subStarts = subStarts;
    for (const std::vector<Place> &run : runs) {
      AddUnits(walk.first, run[0]);
      for (size_t i = 1; i < run.size(); ++i) AddPair(walk, run[i - 1], run[i]);
    }
    walk.least = static_cast<UINT>(shapes[0].places.size());
    for (const Shape &x : shapes) {
      const UINT size = static_cast<UINT>(x.places.size());
      walk.least = std::min(walk.least, size);
      walk.most = std::max(walk.most, size);
      const Place &last = x.places.back();
      AsciiUnits(last, walk.lasts);
      walk.lastHigh = walk.lastHigh || MayTakeHigh(last);
    }
    std::stable_sort(walk.byRightUnit.begin(), walk.byRightUnit.end(),
                     [](const auto &x, const auto &y) { return x.first < y.first; });
    walks.push_back(std::move(walk));
  }
  for (size_t k = 0; k < shapes.size(); ++k) {
    const Shape &shape = shapes[k];
    if (chosen[k] == Choosing::kNever) continue;  // no match takes it
    pending.push_back({shape.places, static_cast<UINT>(entries.size())});
    // A word boundary or a word's start before units that are all word units holds only after
    // a unit that is not one (or at the text's start): most places fail that at a glance, and
    // where that holds and the first unit matches, so does the boundary.
    const RegexNode *first = shape.boundaryFirst;
    bool afterNonWord = first && (first->boundary == 'b' || first->boundary == '<') &&
                        !TakesSome(shape.places[0], false) && !subStarts;
    Entry &entry = entries.emplace_back();
    entry.fixed = fixed;
    entry.regex = before;
    entry.after = a;
    entry.size = static_cast<UINT>(shape.places.size());
    entry.weight = weight;
    entry.rule = rule;
    entry.several = shapes.size() > 1;
    entry.walk = meet ? static_cast<UINT>(walks.size()) : 0;
    entry.afterNonWord = afterNonWord;
    entry.exact = shape.exact && chosen[k] == Choosing::kAlways;
    entry.subStart = subStarts && first && first->boundary != '>';
    entry.boundary = afterNonWord ? nullptr : first;
    entry.afterSlot = afterSlot;
    entry.afterOne = a && a->size == 1 && a->items.size() == 1;
    if (entry.afterOne) entry.afterUnit = afterPlaces[0];
  }
  return true;
}

// In a pattern of which ChoosesStrings holds, each group takes the first of its alternatives
// whose string the text holds where the group begins, and keeps it. So the matcher takes a
// string of the pattern wherever the text holds it when at each of its groups every earlier
// alternative has a unit that the string's unit at that place cannot be, and never when at one
// of them an earlier alternative takes every unit the string may hold there (the group keeps
// that one). Otherwise it may or may not (an alternative reaching past the string's end, or one
// taking some of its units only).
CRuleSet::CEndTable::Choosing CRuleSet::CEndTable::Chosen(const Shape &shape, GroupStrings &strings,
                                                          const std::vector<Place> &after) {
  Choosing choosing = Choosing::kAlways;
  if (shape.choiceCount > Shape::kChoices) return Choosing::kMaybe;  // not all of them kept
  for (UINT c = 0; c < shape.choiceCount; ++c) {
    const Shape::Choice &choice = shape.choices[c];
    auto [known, fresh] = strings.try_emplace(choice.group);
    if (fresh) {
      for (const auto &alternative : choice.group->children) {
        GroupString &ways = known->second.emplace_back();
        std::vector<Shape> all(1);
        ways.known = Extend(*alternative, all);
        ways.one = ways.known && OneString(*alternative);
        for (Shape &one : all) {
          ways.plain = ways.plain && one.exact && !one.boundaryFirst;
          ways.strings.push_back(std::move(one.places));
        }
      }
    }
    // A string of an alternative that has several is taken as the matcher goes through them.
    if (!known->second[choice.alternative].one) choosing = Choosing::kMaybe;
    for (UINT k = 0; k < choice.alternative; ++k) {
      const GroupString &ways = known->second[k];
      if (!ways.known) return Choosing::kMaybe;
      // The earlier alternative fails here when each of its strings has a unit that the
      // string's unit at that place cannot be, or past the string's end the afterbreak's.
      for (const std::vector<Place> &units : ways.strings) {
        const size_t room = shape.places.size() - choice.at, reach = room + after.size();
        bool meet = true, within = true;
        for (size_t t = 0; t < units.size() && t < reach && meet; ++t) {
          const Place &unit = t < room ? shape.places[choice.at + t] : after[t - room];
          meet = Meet(units[t], unit);
          within = within && meet && Within(unit, units[t]);
        }
        if (!meet) continue;
        if (units.size() <= room && within && ways.plain) return Choosing::kNever;
        choosing = Choosing::kMaybe;
      }
    }
  }
  return choosing;
}

// Appends to each shape what `node` may take (each count between its bounds).
bool CRuleSet::CEndTable::Extend(const RegexNode &node, std::vector<Shape> &shapes) {
  if (node.ZeroWidth()) {
    if (node.kind == NodeKind::kStart) return false;
    for (Shape &shape : shapes) {
      if (node.kind == NodeKind::kBoundary && node.min > 0 && shape.places.empty() && !shape.boundaryFirst)
        shape.boundaryFirst = &node;
      else
        shape.exact = false;  // left out: only the matcher tells where it holds
    }
    return true;
  }
  if (node.min > node.max || (node.min == node.max ? node.max > kFixedRepeats : node.max > kRepeats)) return false;
  // One repetition of the node, appended to each shape.
  auto once = [&](std::vector<Shape> &part) {
    auto add = [&](Place place) {
      for (Shape &shape : part) {
        if (shape.places.size() >= kPlaces) return false;
        shape.places.push_back(place);
      }
      return true;
    };
    if (node.SingleUnit())
      return add(PlaceOf(node));
    if (node.kind == NodeKind::kString) {
      for (WCHAR c : node.str)
        if (!add(Place{nullptr, c})) return false;
      return true;
    }
    if (node.kind == NodeKind::kSequence) {
      for (const auto &child : node.children)
        if (!Extend(*child, part)) return false;
      return !node.children.empty();
    }
    if (node.kind == NodeKind::kAlt) {
      std::vector<Shape> all;
      for (UINT k = 0; k < node.children.size(); ++k) {
        std::vector<Shape> one = part;
        for (Shape &shape : one)
          if (shape.choiceCount++ < Shape::kChoices)
            shape.choices[shape.choiceCount - 1] = {&node, static_cast<UINT>(shape.places.size()), k};
        if (!Extend(*node.children[k], one)) return false;
        all.insert(all.end(), one.begin(), one.end());
        if (all.size() > kShapes) return false;
      }
      part = std::move(all);
      return !part.empty();
    }
    return false;  // back-references, classes with groups
  };
  if (node.min == 1 && node.max == 1) return once(shapes);
  std::vector<Shape> out;
  std::vector<Shape> part = shapes;
  for (UINT count = 0; count <= node.max; ++count) {
    if (count >= node.min) {
      out.insert(out.end(), part.begin(), part.end());
      if (out.size() > kShapes) return false;
    }
    if (count < node.max && !once(part)) return false;
  }
  shapes = std::move(out);
  return true;
}

void CRuleSet::CEndTable::AddPair(Walk &walk, const Place &left, const Place &right) {
  uint64_t lefts[2] = {}, rights[2] = {};
  AsciiUnits(left, lefts);
  AsciiUnits(right, rights);
  if (walk.asciiPairs.empty()) walk.asciiPairs.resize(256, 0);
  for (UINT w = 0; w < 2; ++w) {
    walk.lefts[w] |= lefts[w];
    walk.rights[w] |= rights[w];
    for (uint64_t bits = rights[w]; bits; bits &= bits - 1) {
      const UINT b = w * 64 + static_cast<UINT>(__builtin_ctzll(bits));
      walk.asciiPairs[2 * b] |= lefts[0];
      walk.asciiPairs[2 * b + 1] |= lefts[1];
    }
  }
  auto same = [](const Place &x, const Place &y) { return x.node == y.node && x.ch == y.ch; };
  const std::vector<WCHAR> *few = right.node ? Few(right) : nullptr;
  if (right.node && !few) {
    if (std::none_of(walk.others.begin(), walk.others.end(),
                     [&](const auto &pair) { return same(pair.first, left) && same(pair.second, right); }))
      walk.others.emplace_back(left, right);
    return;
  }
  for (WCHAR c : few ? *few : std::vector<WCHAR>{right.ch})
    if (std::none_of(walk.byRightUnit.begin(), walk.byRightUnit.end(),
                     [&](const auto &pair) { return pair.first == c && same(pair.second, left); }))
      walk.byRightUnit.emplace_back(c, left);
}

void CRuleSet::CEndTable::AddUnits(std::vector<uint64_t> &bits, const Place &place) {
  bool negated = false;
  const uint64_t *words = Words(place, &negated);
  if (!words) {
    bits[place.ch >> 6] |= uint64_t{1} << (place.ch & 63);
    return;
  }
  for (UINT w = 0; w < 1024; ++w) bits[w] |= negated ? ~words[w] : words[w];
}

namespace {

// A place of a pattern for working out which places may follow which: the place, and what
// tells it apart from the others (its node, and its unit's index in a string).
struct Position {
  const RegexNode *node;
  WCHAR ch;
  const void *id;
  UINT index;
  bool repeated;  // a single unit taken more than once
  bool operator==(const Position &o) const { return id == o.id && index == o.index; }
};
// What a part of a pattern may take: whether nothing, the places a match of it may begin and
// end with, and (in `pairs`, for the whole pattern) the places that may follow one another.
struct Reach {
  bool empty = true;
  std::vector<Position> first, last;
};
constexpr size_t kReachPlaces = 64, kReachPairs = 1024;

void Join(std::vector<Position> &to, const std::vector<Position> &from) {
  for (const Position &p : from)
    if (std::find(to.begin(), to.end(), p) == to.end()) to.push_back(p);
}

// Appends to `pairs` every two places of `node` that may follow each other; false when the
// pattern holds what this does not follow (a back-reference, a start anchor, a boundary) or
// too many places.
bool Follow(const RegexNode &node, Reach &out, std::vector<std::pair<Position, Position>> &pairs) {
  auto link = [&](const std::vector<Position> &a, const std::vector<Position> &b) {
    for (const Position &x : a)
      for (const Position &y : b) pairs.emplace_back(x, y);
    return pairs.size() <= kReachPairs;
  };
  Reach once;
  if (node.ZeroWidth()) {
    if (node.kind == NodeKind::kStart || node.kind == NodeKind::kBoundary) return false;
  } else if (node.SingleUnit()) {
    const bool literal = node.kind == NodeKind::kLiteral && !node.unitWords;
    once.empty = false;
    once.first = once.last = {Position{literal ? nullptr : &node, literal ? node.ch : WCHAR{0}, &node, 0, node.max > 1}};
  } else if (node.kind == NodeKind::kString) {
    for (UINT k = 0; k < node.str.size(); ++k) {
      Position p{nullptr, node.str[k], &node, k, false};
      if (k) pairs.emplace_back(once.last[0], p);
      once.last = {p};
      if (!k) once.first = {p};
    }
    once.empty = node.str.empty();
  } else if (node.kind == NodeKind::kSequence) {
    for (const auto &child : node.children) {
      Reach part;
      if (!Follow(*child, part, pairs) || !link(once.last, part.first)) return false;
      if (once.empty) Join(once.first, part.first);
      if (part.empty)
        Join(once.last, part.last);
      else
        once.last = part.last;
      once.empty = once.empty && part.empty;
    }
  } else if (node.kind == NodeKind::kAlt) {
    once.empty = node.children.empty();
    for (const auto &child : node.children) {
      Reach part;
      if (!Follow(*child, part, pairs)) return false;
      Join(once.first, part.first);
      Join(once.last, part.last);
      once.empty = once.empty || part.empty;
    }
  } else {
    return false;
  }
  if (once.first.size() > kReachPlaces || once.last.size() > kReachPlaces) return false;
  // A repeated group may take many steps at a place (as `(a*)*b` does): such a walk is left
  // to the search, which gives up where the plain path does.
  if (node.max > 1 && !node.SingleUnit()) return false;
  if (node.max == 0) {
    out = Reach{};
    return true;
  }
  if (node.max > 1 && !link(once.last, once.first)) return false;
  if (node.min == 0) once.empty = true;
  out = std::move(once);
  return pairs.size() <= kReachPairs;
}

}  // namespace

// A rule walked near the breaks (B without leads, no start anchor and no word boundary, which
// would see the searched text's start where the whole text holds a unit): a match of B that
// the walk finds is one where B matches, with the text before it as the whole text holds it,
// so it cancels a break only where B matches ending there and A right after, and the walk is
// asked only where the units before the break may end a match of B and A matches. Which places
// may follow which is worked out from the pattern's tree (assertions left out, each count of a
// repeated item allowed), so that a place holding two units that no such pair takes is one no
// match straddles, and the walk passes through it unchanged (see Walks).
bool CRuleSet::CEndTable::AddNear(const std::shared_ptr<const CRegex> &before, const std::shared_ptr<const CRegex> &after,
                                  UINT weight) {
  if (!before->Leads().empty() || before->Anchored()) return false;
  std::vector<std::pair<Position, Position>> pairs;
  Reach b, a;
  if (!Follow(before->Root(), b, pairs) || b.empty) return false;
  const size_t own = pairs.size();  // B's own pairs first
  if (after) {
    if (!Follow(after->Root(), a, pairs)) return false;
    for (const Position &x : b.last)
      for (const Position &y : a.first) pairs.emplace_back(x, y);
    if (pairs.size() > kReachPairs) return false;
  }
  auto place = [](const Position &p) { return Place{p.node, p.ch}; };
  // Two repeated units of one set in a row may share a run in many ways, each of which the
  // matcher tries at a place (`a*a*b` over a run of a): the plain search then gives up on a long
  // run, which the walk near the breaks may never see. Such a rule is searched as before.
  for (const auto &[x, y] : pairs)
    if (x.repeated && y.repeated && !(x == y) && Meet(place(x), place(y))) return false;
  Near rule;
  rule.before = before;
  rule.after = after;
  if (after) rule.afterUnits = FixedUnitsOf(*after, false);
  if (rule.afterUnits && !rule.afterUnits->size) rule.afterUnits = nullptr;
  if (after && !rule.afterUnits) {
    rule.afterRun = CRunThen::Of(*after);
    if (!rule.afterRun) rule.afterGate = CRunGate::Of(*after);
  }
  rule.weight = weight;
  for (const auto &[x, y] : pairs) AddPair(rule.walk, place(x), place(y));
  // The places k units from the end of a match of B, read back along B's own pairs.
  std::vector<Position> at = b.last;
  for (UINT k = 0; k < kBack; ++k) {
    rule.back[k].assign(1024, 0);
    for (const Position &x : at) {
      AddUnits(rule.back[k], place(x));
      if (std::find(b.first.begin(), b.first.end(), x) != b.first.end()) rule.shorter[k] = true;
    }
    std::vector<Position> before;
    for (size_t j = 0; j < own; ++j)
      if (std::find(at.begin(), at.end(), pairs[j].second) != at.end()) Join(before, {pairs[j].first});
    at = std::move(before);
  }
  rule.first.assign(1024, 0);
  for (const Position &x : b.first) AddUnits(rule.first, place(x));
  if (after && !a.empty) {
    rule.afterFirst.assign(1024, 0);
    for (const Position &x : a.first) AddUnits(rule.afterFirst, place(x));
  }
  std::stable_sort(rule.walk.byRightUnit.begin(), rule.walk.byRightUnit.end(),
                   [](const auto &x, const auto &y) { return x.first < y.first; });
  near.push_back(std::move(rule));
  const size_t k = near.size() - 1;
  if (k < 64) {
    nearByUnit.resize(kBack * 128, 0);
    for (UINT j = 0; j < kBack; ++j) {
      for (WCHAR c = 0; c < 128; ++c)
        if (Bit(near[k].back[j], c)) nearByUnit[j * 128 + c] |= uint64_t{1} << k;
      if (near[k].shorter[j]) nearShorter[j] |= uint64_t{1} << k;
    }
  }
  return true;
}

const std::vector<WCHAR> *CRuleSet::CEndTable::Few(const Place &place) {
  const RegexNode *node = place.node;
  if (!node || !node->unitWords || node->negated) return nullptr;
  auto [known, fresh] = fewUnits.try_emplace(node->unitWords);
  std::vector<WCHAR> &list = known->second;
  if (fresh) {
    const uint64_t *words = node->unitWords;
    for (UINT w = 0; w < 1024 && list.size() <= kFewUnits; ++w)
      for (uint64_t bits = words[w]; bits && list.size() <= kFewUnits; bits &= bits - 1)
        list.push_back(static_cast<WCHAR>(w * 64 + static_cast<UINT>(__builtin_ctzll(bits))));
  }
  return !list.empty() && list.size() <= kFewUnits ? &list : nullptr;
}

const uint64_t *CRuleSet::CEndTable::Words(const Place &place, bool *negated) {
  *negated = false;
  const RegexNode *node = place.node;
  if (!node) return nullptr;
  if (node->unitWords) {
    *negated = node->negated;
    return node->unitWords;
  }
  auto [known, fresh] = nodeWords.try_emplace(node);
  if (fresh) {
    known->second = std::make_unique<uint64_t[]>(1024);
    for (UINT c = 0; c < 0x10000; ++c)
      if (UnitAccepts(*node, static_cast<WCHAR>(c))) known->second[c >> 6] |= uint64_t{1} << (c & 63);
  }
  return known->second.get();
}

// (False also where it would take a look at every unit to tell: a set of many units in another.)
bool CRuleSet::CEndTable::Within(const Place &a, const Place &b) {
  if (!a.node) return Has(b.node, b.ch, a.ch);
  if (a.node == b.node) return true;
  if (const std::vector<WCHAR> *few = Few(a))
    return std::all_of(few->begin(), few->end(), [&](WCHAR c) { return Has(b.node, b.ch, c); });
  return false;
}

bool CRuleSet::CEndTable::Meet(const Place &a, const Place &b) {
  if (!a.node) return Has(b.node, b.ch, a.ch);
  if (!b.node) return Has(a.node, a.ch, b.ch);
  for (const Place *one : {&a, &b}) {
    const Place &other = one == &a ? b : a;
    if (const std::vector<WCHAR> *few = Few(*one)) {
      for (WCHAR c : *few)
        if (Has(other.node, other.ch, c)) return true;
      return false;
    }
  }
  bool negA = false, negB = false;
  const uint64_t *x = Words(a, &negA), *y = Words(b, &negB);
  for (UINT w = 0; w < 1024; ++w)
    if ((negA ? ~x[w] : x[w]) & (negB ? ~y[w] : y[w])) return true;
  return false;
}

// Whether the place takes some unit that is a word unit (`word`) or is not one.
bool CRuleSet::CEndTable::TakesSome(const Place &place, bool word) {
  const CCharTable &table = CCharTable::Get();
  auto kind = [&](WCHAR c) { return ((table.Bits(c) & kClassWord) != 0) == word; };
  if (!place.node) return kind(place.ch);
  if (const std::vector<WCHAR> *few = Few(place)) return std::any_of(few->begin(), few->end(), kind);
  bool negated = false;
  const uint64_t *words = Words(place, &negated);
  for (UINT c = 0; c < 0x10000; ++c)
    if (kind(static_cast<WCHAR>(c)) && (((words[c >> 6] >> (c & 63)) & 1) != 0) != negated) return true;
  return false;
}

bool CRuleSet::CEndTable::MayTakeHigh(const Place &place) {
  if (!place.node) return place.ch >= 128;
  if (!place.node->unitWords || place.node->negated) return true;
  for (UINT w = 2; w < 1024; ++w)
    if (place.node->unitWords[w]) return true;
  return false;
}

void CRuleSet::CEndTable::AsciiUnits(const Place &place, uint64_t bits[2]) {
  if (place.node)
    AddAsciiUnits(*place.node, bits);
  else if (place.ch < 128)
    bits[place.ch >> 6] |= uint64_t{1} << (place.ch & 63);
}

// The tree is keyed by classes of units: the units of one rule's place of a few units are one
// class, so that each such place is one edge, and a place of many units has one of the node's
// wild children, by the units below 128 it takes. A class may hold units that some of a node's
// rules do not accept there: each rule found is matched in full.
void CRuleSet::CEndTable::Finish() {
  if (pending.empty()) return;
  std::vector<WCHAR> parent(0x10000);
  std::vector<USHORT> members(0x10000, 1);
  std::vector<bool> used(0x10000, false);
  for (UINT c = 0; c < 0x10000; ++c) parent[c] = static_cast<WCHAR>(c);
  auto root = [&](WCHAR c) {
    while (parent[c] != c) c = parent[c] = parent[parent[c]];
    return c;
  };
  // Each set's units join one class, unless the class would grow past a few units (sets such
  // as a letter in both cases join; a set that would bind many letters together, so that the
  // tree would tell little apart, is taken as a place of many units).
  for (const Pending &string : pending) {
    for (const Place &place : string.places) {
      if (!place.node) {
        used[place.ch] = true;
        continue;
      }
      const std::vector<WCHAR> *few = Few(place);
      if (!few || wide.count(few)) continue;
      std::vector<WCHAR> roots;
      size_t size = 0;
      for (WCHAR c : *few) {
        WCHAR r = root(c);
        if (std::find(roots.begin(), roots.end(), r) != roots.end()) continue;
        roots.push_back(r);
        size += members[r];
      }
      if (roots.size() > 1 && size > kClassUnits) {
        wide.insert(few);
        continue;
      }
      for (WCHAR c : *few) used[c] = true;
      for (WCHAR r : roots) {
        WCHAR x = root(roots[0]), y = root(r);
        if (x == y) continue;
        parent[std::max(x, y)] = std::min(x, y);
        members[std::min(x, y)] = static_cast<USHORT>(members[x] + members[y]);
      }
    }
  }
  classOf.assign(0x10000, 0);
  std::vector<USHORT> number(0x10000, 0);
  USHORT classes = 0;
  for (UINT c = 0; c < 0x10000; ++c) {
    if (!used[c]) continue;
    WCHAR r = root(static_cast<WCHAR>(c));
    if (!number[r]) number[r] = classes < 0xFFFF ? ++classes : classes;  // the last class takes the rest
    classOf[c] = number[r];
  }
  std::vector<UINT> classSize(size_t{classes} + 1, 0);
  for (UINT c = 0; c < 0x10000; ++c) ++classSize[classOf[c]];
  std::vector<std::vector<UINT>> endsOf(1);
  std::unordered_map<std::string, UINT> wildTables;  // by a table's bits: its place in wildTakes
  std::vector<std::array<uint64_t, 2>> taken(1);  // by node: the units below 128 its places take
  checks.clear();
  for (const Pending &string : pending) {
    // The units the tree's keys leave open: those of a place of many units, and those of a
    // place whose class holds units it does not take.
    Entry &entry = entries[string.entry];
    entry.checksBegin = static_cast<UINT>(checks.size());
    for (size_t k = 0; k < string.places.size(); ++k) {
      const Place &place = string.places[k];
      const std::vector<WCHAR> *few = place.node ? Few(place) : nullptr;
      if (few && wide.count(few)) few = nullptr;
      if (!place.node ? classSize[classOf[place.ch]] == 1 : few && classSize[classOf[(*few)[0]]] == few->size())
        continue;
      Check check;
      check.node = place.node;
      check.ch = place.ch;
      check.at = static_cast<UINT>(k);
      AsciiUnits(place, check.ascii);
      checks.push_back(check);
    }
    entry.checksEnd = static_cast<UINT>(checks.size());
    UINT node = 0;
    for (size_t k = string.places.size(); k-- > 0;) {
      const Place &place = string.places[k];
      const std::vector<WCHAR> *few = place.node ? Few(place) : nullptr;
      if (few && wide.count(few)) few = nullptr;
      UINT child = 0;
      std::array<uint64_t, 2> units{};
      AsciiUnits(place, units.data());
      if (place.node && !few) {
        // One wild child by the units below 128 the place takes, as far as a few go.
        auto &wilds = nodes[node].wilds;
        auto same = std::find_if(wilds.begin(), wilds.end(), [&](const auto &wild) { return wild.first == units; });
        if (same == wilds.end() && wilds.size() >= kWilds) same = wilds.end() - 1;
        if (same != wilds.end()) child = same->second;
      } else {
        child = Child(node, classOf[place.node ? (*few)[0] : place.ch]);
      }
      if (!child) {
        child = static_cast<UINT>(nodes.size());
        nodes.emplace_back();
        endsOf.emplace_back();
        if (place.node && !few)
          nodes[node].wilds.emplace_back(units, child);
        else
          AddEdge(node, classOf[place.node ? (*few)[0] : place.ch], child);
      }
      node = child;
      if (taken.size() <= node) taken.resize(node + 1);
      for (UINT w = 0; w < 2; ++w) taken[node][w] |= units[w];
    }
    // Two strings of one rule may come to one node (alike but for units of one class): each
    // is matched, and the rule counted once.
    endsOf[node].push_back(string.entry);
  }
  // The tree laid out breadth-first (see Branch), and the entries and their checks in the order
  // of their nodes.
  std::vector<std::vector<std::pair<USHORT, UINT>>> kids(nodes.size());
  for (const Edge &edge : edges)
    if (edge.from) kids[edge.from - 1].emplace_back(edge.key, edge.child);
  for (size_t n = 0; n < nodes.size(); ++n) {
    for (const auto &wild : nodes[n].wilds) kids[n].emplace_back(USHORT{0}, wild.second);
    std::sort(kids[n].begin(), kids[n].end());
  }
  std::vector<UINT> order{0};
  order.reserve(nodes.size());
  taken.resize(nodes.size());
  for (size_t i = 0; i < order.size(); ++i)
    for (const auto &kid : kids[order[i]]) order.push_back(kid.second);
  tree.assign(order.size() + 1, Branch{});
  keyOf.assign(order.size(), 0);
  std::vector<Entry> laid;
  std::vector<Check> laidChecks;
  std::vector<UINT> laidOf(entries.size(), 0);
  probes.clear();
  laid.reserve(entries.size());
  probes.reserve(entries.size());
  UINT children = 1;
  for (size_t i = 0; i < order.size(); ++i) {
    const UINT n = order[i];
    Branch &branch = tree[i];
    branch.children = children;
    for (const auto &kid : kids[n]) keyOf[children++] = kid.first;
    const size_t wild = nodes[n].wilds.size(), keyed = kids[n].size() - wild;
    if (wild) {
      // Nodes whose wild children take alike share one table (most chains of such places do).
      std::string table(128, '\0');
      for (size_t k = 0; k < wild; ++k) {
        const std::array<uint64_t, 2> &units = taken[kids[n][k].second];
        for (WCHAR c = 0; c < 128; ++c)
          if ((units[c >> 6] >> (c & 63)) & 1) table[c] = static_cast<char>(table[c] | (1u << k));
      }
      auto [known, fresh] = wildTables.try_emplace(std::move(table), static_cast<UINT>(wildTakes.size()));
      if (fresh) wildTakes.insert(wildTakes.end(), known->first.begin(), known->first.end());
      branch.wilds = known->second;
    }
    if (keyed > kFewChildren) {
      const UINT lo = kids[n][kids[n].size() - keyed].first, span = kids[n].back().first - lo + 1u;
      if (span <= kDenseSpan * keyed) {
        branch.dense = static_cast<UINT>(denseKids.size());
        denseKids.push_back(static_cast<USHORT>(lo));
        denseKids.push_back(static_cast<USHORT>(span));
        denseKids.resize(denseKids.size() + span, 0);
        for (size_t k = 0; k < keyed; ++k)
          denseKids[branch.dense + 2 + (kids[n][wild + k].first - lo)] = static_cast<USHORT>(wild + k + 1);
      }
    }
    std::vector<UINT> &here = endsOf[n];
    auto nonWord = std::stable_partition(here.begin(), here.end(), [&](UINT e) { return entries[e].afterNonWord; });
    branch.endsBegin = static_cast<UINT>(laid.size());
    branch.nonWordEnd = branch.endsBegin + static_cast<UINT>(nonWord - here.begin());
    // Within each part, those answered at the least cost first: a look-up stops once it has
    // found as many as it needs.
    auto cost = [&](UINT e) { return (entries[e].exact ? 0 : 2) + (entries[e].walk ? 1 : 0); };
    for (auto [from, to] : {std::pair{here.begin(), nonWord}, std::pair{nonWord, here.end()}})
      std::stable_sort(from, to, [&](UINT a, UINT b) {
        return cost(a) != cost(b) ? cost(a) < cost(b) : entries[a].weight > entries[b].weight;
      });
    for (UINT e : here) {
      laidOf[e] = static_cast<UINT>(laid.size());
      Entry entry = entries[e];
      Probe &probe = probes.emplace_back();
      probe.checksBegin = static_cast<UINT>(laidChecks.size());
      probe.checkCount = static_cast<uint8_t>(entry.checksEnd - entry.checksBegin);
      probe.size = static_cast<uint8_t>(entry.size);
      probe.afterSlot = static_cast<uint8_t>(entry.afterSlot);
      probe.boundary = entry.boundary ? entry.boundary->boundary : 0;
      probe.flags = static_cast<uint8_t>((entry.exact ? kExact : 0) | (entry.after ? kAfter : 0) |
                                         (entry.subStart ? kSubStart : 0));
      laidChecks.insert(laidChecks.end(), checks.begin() + entry.checksBegin, checks.begin() + entry.checksEnd);
      entry.checksBegin = probe.checksBegin;
      entry.checksEnd = static_cast<UINT>(laidChecks.size());
      laid.push_back(std::move(entry));
    }
  }
  tree.back() = Branch{static_cast<UINT>(laid.size()), static_cast<UINT>(laid.size()), children};
  entries = std::move(laid);
  checks = std::move(laidChecks);
  BuildSteps(laidOf);
  nodes.clear();
  nodes.shrink_to_fit();
  edges.clear();
  edges.shrink_to_fit();
  pending.clear();
  pending.shrink_to_fit();
  fewUnits.clear();
  wide.clear();
  nodeWords.clear();
  afterUnits.clear();
}

// A state of the automaton is the set of strings that the units read so far end (each with
// the number of its units read), and the kind of the unit read last: the strings that have just
// ended are listed at it for either kind of unit before them. A unit below 128 is told by its
// class: units alike in every place's set and in being word units or not take the same steps.
// A place of a node is taken to go on by units of 128 or more unless its set tells otherwise.
void CRuleSet::CEndTable::BuildSteps(const std::vector<UINT> &laidOf) {
  stepStates.clear();
  stepNext.clear();
  stepEnds.clear();
  // The places of the strings, read backwards: by string, where its places begin in `sets`
  // (by the units below 128 they take, each set once) and `high` (whether a place may take a
  // unit of 128 or more).
  struct String {
    UINT entry, size, begin;
  };
  std::vector<String> strings;
  std::vector<UINT> placeSet;
  std::vector<bool> high;
  std::vector<std::array<uint64_t, 2>> sets;
  std::unordered_map<std::string, UINT> setOf;
  std::unordered_map<const void *, bool> highOf;  // by a node's set
  strings.reserve(pending.size());
  for (const Pending &string : pending) {
    const size_t size = string.places.size();
    if (!size || size > kPlaces || probes[laidOf[string.entry]].size != size) return;
    strings.push_back({laidOf[string.entry], static_cast<UINT>(size), static_cast<UINT>(placeSet.size())});
    for (size_t r = 0; r < size; ++r) {
      const Place &place = string.places[size - 1 - r];
      std::array<uint64_t, 2> units{};
      AsciiUnits(place, units.data());
      auto [known, fresh] = setOf.try_emplace(std::string(reinterpret_cast<const char *>(units.data()), sizeof units),
                                              static_cast<UINT>(sets.size()));
      if (fresh) sets.push_back(units);
      placeSet.push_back(known->second);
      if (!place.node || !place.node->unitWords) {
        high.push_back(MayTakeHigh(place));
      } else {
        // Sets are kept once: most places share a few.
        auto [seen, first] = highOf.try_emplace(place.node->unitWords, false);
        if (first) seen->second = MayTakeHigh(place);
        high.push_back(seen->second);
      }
    }
  }
  // The classes of units below 128, and by set the classes it takes.
  const CCharTable &chars = CCharTable::Get();
  auto word = [&](WCHAR c) { return (chars.Bits(c) & kClassWord) != 0; };
  std::unordered_map<std::string, UINT> classes;
  std::vector<WCHAR> firstOf;  // by class: a unit of it
  for (WCHAR c = 0; c < 128; ++c) {
    std::string sign(sets.size() + 1, '\0');
    sign[0] = word(c) ? 1 : 0;
    for (size_t k = 0; k < sets.size(); ++k) sign[k + 1] = static_cast<char>((sets[k][c >> 6] >> (c & 63)) & 1);
    auto [known, fresh] = classes.try_emplace(std::move(sign), static_cast<UINT>(firstOf.size()));
    if (fresh) firstOf.push_back(c);
    stepClassOf[c] = static_cast<uint8_t>(known->second);
  }
  stepClasses = static_cast<UINT>(firstOf.size());
  std::vector<std::vector<uint8_t>> classesOf(sets.size());
  for (size_t k = 0; k < sets.size(); ++k)
    for (UINT m = 0; m < stepClasses; ++m)
      if ((sets[k][firstOf[m] >> 6] >> (firstOf[m] & 63)) & 1) classesOf[k].push_back(static_cast<uint8_t>(m));
  // Items: string << 6 | its units read, in order; a state's items go on by the classes their
  // next places take. The items of each state lie one after another in `pool` (`span`: where
  // each state's begin and end).
  std::vector<uint32_t> pool;
  std::vector<std::pair<UINT, UINT>> span(2);
  for (UINT k = 0; k < strings.size(); ++k) pool.push_back(k << 6);
  span[1] = {0, static_cast<UINT>(pool.size())};
  // The states found, by their items and the kind of the unit read last; most hold one item,
  // found by its place among all (`firstItem`: by string, where its items begin; 0: none yet).
  std::unordered_map<std::string, UINT> known;
  std::vector<UINT> firstItem(strings.size());
  std::vector<UINT> single;
  for (UINT k = 0; k < strings.size(); ++k) {
    firstItem[k] = static_cast<UINT>(single.size());
    single.resize(single.size() + 2 * (strings[k].size + 1), 0);
  }
  stepStates.resize(2);
  stepNext.assign(2 * size_t{stepClasses}, 0);
  std::vector<std::vector<uint32_t>> next(stepClasses);
  std::vector<uint8_t> touched;  // the classes some item goes on by, in the order first met
  std::string key;
  // The items gone through, at most kStepWork: a rule file whose strings would make the
  // automaton large is answered by the tree alone.
  size_t work = 0;
  for (UINT state = 1; state < span.size(); ++state) {
    for (UINT i = span[state].first; i < span[state].second; ++i) {
      const uint32_t item = pool[i];
      const String &string = strings[item >> 6];
      const UINT r = item & 63;
      if (r == string.size) continue;  // it ended here
      if (high[string.begin + r]) stepStates[state].high = true;
      const std::vector<uint8_t> &taken = classesOf[placeSet[string.begin + r]];
      work += 1 + taken.size();
      for (uint8_t m : taken) {
        if (next[m].empty()) touched.push_back(m);
        next[m].push_back(item + 1);
      }
    }
    if (work > kStepWork) {
      stepStates.clear();
      stepNext.clear();
      stepEnds.clear();
      return;
    }
    for (uint8_t m : touched) {
      std::vector<uint32_t> &to = next[m];
      const bool at = word(firstOf[m]);
      UINT *found = nullptr;
      if (to.size() == 1) {
        found = &single[firstItem[to[0] >> 6] + 2 * (to[0] & 63) + (at ? 1 : 0)];
      } else {
        key.assign(reinterpret_cast<const char *>(to.data()), to.size() * sizeof(uint32_t));
        key.push_back(at ? 1 : 0);
        found = &known.try_emplace(key, 0).first->second;
      }
      if (!*found) {
        *found = static_cast<UINT>(span.size());
        if (span.size() >= kStepStates) {
          stepStates.clear();
          stepNext.clear();
          stepEnds.clear();
          return;
        }
        StepState step;
        for (bool before : {false, true}) {
          (before ? step.word : step.nonWord) = static_cast<UINT>(stepEnds.size());
          const size_t from = stepEnds.size();
          for (uint32_t item : to) {
            const String &string = strings[item >> 6];
            if ((item & 63) != string.size) continue;
            const UINT e = string.entry;
            const Probe &probe = probes[e];
            if (entries[e].afterNonWord && before) continue;
            if (!probe.boundary || BoundaryHolds(probe.boundary, before, at))
              stepEnds.push_back(e << 1);
            else if ((probe.flags & kSubStart) && before && (probe.boundary == 'B' ? !at : at))
              stepEnds.push_back(e << 1 | 1);
          }
          std::sort(stepEnds.begin() + static_cast<std::ptrdiff_t>(from), stepEnds.end());
        }
        step.end = static_cast<UINT>(stepEnds.size());
        stepStates.push_back(step);
        stepNext.resize(stepNext.size() + stepClasses, 0);
        span.emplace_back(static_cast<UINT>(pool.size()), static_cast<UINT>(pool.size() + to.size()));
        pool.insert(pool.end(), to.begin(), to.end());
      }
      const StepState &reached = stepStates[*found];
      stepNext[size_t{state} * stepClasses + m] =
          static_cast<StepIndex>(*found | (reached.nonWord != reached.end ? kStepEnds : 0));
      to.clear();
    }
    touched.clear();
  }
}

void CRuleSet::CEndTable::AddEdge(UINT node, USHORT key, UINT child) {
  if ((edgeCount + 1) * 2 > edges.size()) {
    std::vector<Edge> old = std::move(edges);
    edges.assign(std::max<size_t>(64, old.size() * 2), Edge{});
    size_t mask = edges.size() - 1;
    for (const Edge &edge : old) {
      if (!edge.from) continue;
      size_t slot = Slot(edge.from - 1, edge.key, mask);
      while (edges[slot].from) slot = (slot + 1) & mask;
      edges[slot] = edge;
    }
  }
  size_t mask = edges.size() - 1;
  size_t slot = Slot(node, key, mask);
  while (edges[slot].from) slot = (slot + 1) & mask;
  edges[slot] = Edge{node + 1, child, key};
  ++edgeCount;
}

[[gnu::always_inline]] inline CRuleSet::CEndTable::Match CRuleSet::CEndTable::MatchesPast(
    UINT e, const WCHAR *text, UINT length, UINT brk, bool subStartOnly, uint32_t &asked, uint32_t &holds,
    Walked &walked) const {
  const Probe &probe = probes[e];
  const UINT start = brk - probe.size;
  if (subStartOnly) {
    const Entry &entry = entries[e];
    if (entry.after && (start < entry.after->size || !entry.after->MatchAt(text, length, start - entry.after->size)))
      return Match::kNone;
  }
  if (probe.flags & kAfter) {
    // Most rules share one of a few afterbreaks, each answered once at a break.
    uint32_t bit = probe.afterSlot < kNoSlot ? uint32_t{1} << probe.afterSlot : 0;
    if (asked & bit) {
      if (!(holds & bit)) return Match::kNone;
    } else {
      const Entry &entry = entries[e];
      bool matched = entry.afterOne ? brk < length && Has(entry.afterUnit.node, entry.afterUnit.ch, text[brk])
                                    : entry.after->MatchAt(text, length, brk) != 0;
      asked |= bit;
      if (matched) holds |= bit;
      if (!matched) return Match::kNone;
    }
  }
  if (subStartOnly) return Match::kSubStartOnly;  // the walk's matcher decides
  if (probe.flags & kExact) return Match::kYes;
  const Entry &entry = entries[e];
  if (entry.fixed) return entry.fixed->MatchAt(text, length, start) == entry.size ? Match::kYes : Match::kNone;
  // A pattern of a few fixed strings takes a bounded number of steps at one place.
  UINT size = 0;
  return walked.MatchAt(*entry.regex, text, length, start, &size) == SearchResult::kFound && size == entry.size
             ? Match::kYes
             : Match::kNone;
}

[[gnu::always_inline]] inline CRuleSet::CEndTable::Match CRuleSet::CEndTable::Matches(
    UINT e, const WCHAR *text, UINT length, UINT brk, uint32_t &asked, uint32_t &holds, Walked &walked) const {
  const Probe &probe = probes[e];
  const UINT start = brk - probe.size;
  const Check *check = checks.data() + probe.checksBegin;
  for (UINT k = 0; k < probe.checkCount; ++k)
    if (!check[k].Holds(text[start + check[k].at])) return Match::kNone;
  if (probe.boundary) {
    // The word boundary before the string's first unit (start < brk <= length), as ZeroHolds
    // tells it.
    const CCharTable &chars = CCharTable::Get();
    const bool before = start > 0 && (chars.Bits(text[start - 1]) & kClassWord);
    const bool at = chars.Bits(text[start]) & kClassWord;
    if (!BoundaryHolds(probe.boundary, before, at)) {
      // Where a walk searches from the string's start, it sees no unit before: a match of the
      // rule ending right there, with its afterbreak's last unit the one before, may make one.
      if (!(probe.flags & kSubStart) || !before || (probe.boundary == 'B' ? at : !at)) return Match::kNone;
      return MatchesPast(e, text, length, brk, true, asked, holds, walked);
    }
  }
  return MatchesPast(e, text, length, brk, false, asked, holds, walked);
}

// A rule whose matches may meet (conditions 1 or 2 fail) cancels a break where its walk finds
// a match breaking there. Where condition 3 holds, each such match is one where both patterns
// match (B's match at a place the walk searches from sees the text as the whole text does), so
// the walk is asked only where the table finds the rule matching. Where it fails (subStarts), a
// match may also begin right where one before ended, after a word unit that its boundary does
// not see: the table then asks the walk where a string of B ends at the break, its boundary
// fails only for the unit before, A matches there and the rule's A may end right before the
// string (Matches' kSubStartOnly), and the walk searches from such an end in the text that
// begins there. The walk searches from the text's start, or from the end of B's or A's match
// before: its state is that place, and it finds the same matches from there on, wherever it
// came from. A place q that no match of the rule can straddle (B's from its start s < q to its
// end f > q, or with A's units to their end past q: the units at q - 1 and q are two that no
// places next to each other in a string of B, or of B and A, take), and with subStarts one
// after a unit that is not a word unit, is one the walk passes through as if it began there:
// every match it finds beginning before q ends at q or before, so it searches from some place
// at or before q, and finds there the leftmost match from q on, as a walk from q does. A match
// breaking at brk > q begins at q or after (its units reach brk), so the walk from the last
// such place before brk tells whether the rule's walk breaks at brk. Each walk goes on from
// where it stopped at the break asked before (`state`), or from such a place found on the way
// back from brk, and stops at the first match reaching brk: along the text, it searches each
// place once.
bool CRuleSet::CEndTable::Walks(const Entry &entry, const WCHAR *text, UINT length, UINT brk,
                                WalkState &state, Walked &walked, bool subStartOnly) const {
  if (state.from >= brk) return state.hit == brk;
  const Walk &walk = walks[entry.walk - 1];
  const CCharTable &chars = CCharTable::Get();
  auto word = [&](UINT at) { return (chars.Bits(text[at]) & kClassWord) != 0; };
  // The table found B's match at `start` ending at brk (the matcher's, as Matches tells), and
  // A's there: every place from `start` + 1 to brk - 1 lies inside it. (Unless subStartOnly:
  // then only a search from `start` itself may find it.)
  const UINT start = brk - entry.size;
  UINT from = state.from;
  // Whether the walk searches from `from` in the text that begins there, after a match that
  // ended there: it sees no unit before, which differs from the whole text only after a word unit.
  bool fresh = state.hit != 0;
  // A place the walk passes through unchanged, among the last few before the match. With
  // subStarts, also one after a unit that is not a word unit: whether the walk comes to it
  // fresh or not, its search there sees the text alike.
  constexpr UINT kLookBack = 64;
  for (UINT q = start; q > from && start - q <= kLookBack; --q) {
    if (Adjacent(walk, text[q - 1], text[q])) continue;  // some match may straddle it
    if (walk.subStarts && word(q - 1)) continue;
    from = q;
    fresh = false;
    break;
  }
  // The pattern takes one of a few strings of units: a bounded number of steps at a place, far
  // fewer than an allowance holds (a walk that used one up goes on with another).
  for (;;) {
    UINT s = from, size = 0;
    for (; s < brk; ++s) {
      if (s == from && fresh && walk.subStarts && s > 0 && word(s - 1)) {
        // Searched in the text that begins here, as the rule's walk does.
        if (walked.MatchAt(*entry.regex, text + s, length - s, 0, &size) != SearchResult::kNone) break;
        continue;
      }
      if (s == start && !subStartOnly) {
        size = entry.size;
        break;
      }
      // B takes at least one unit, and its strings are the table's.
      if (!Bit(walk.first, text[s]) || !walk.MayEnd(text, length, s)) continue;
      SearchResult r = walked.MatchAt(*entry.regex, text, length, s, &size);
      if (r != SearchResult::kNone) break;
    }
    if (walked.gaveUp) return false;
    if (s >= brk) {
      state = {brk, 0};  // the leftmost match from `from` begins at brk or later
      return false;
    }
    UINT f = s + size, end = f;
    bool matched = true;
    if (entry.after) {
      UINT units = entry.after->MatchAt(text, length, f);
      matched = units != 0;
      end = f + units;
    }
    state = {matched ? end : f, matched ? f : 0};
    from = state.from;
    fresh = matched;
    if (f >= brk) return matched && f == brk;
  }
}

bool CRuleSet::CEndTable::Adjacent(const Walk &walk, WCHAR left, WCHAR right) {
  if (left < 128 && right < 128)
    return !walk.asciiPairs.empty() && ((walk.asciiPairs[2 * right + (left >> 6)] >> (left & 63)) & 1);
  if (left < 128 && !((walk.lefts[left >> 6] >> (left & 63)) & 1)) return false;
  if (right < 128 && !((walk.rights[right >> 6] >> (right & 63)) & 1)) return false;
  auto pairs = std::equal_range(walk.byRightUnit.begin(), walk.byRightUnit.end(), std::pair<WCHAR, Place>{right, {}},
                                [](const auto &x, const auto &y) { return x.first < y.first; });
  return std::any_of(pairs.first, pairs.second,
                     [&](const auto &pair) { return Has(pair.second.node, pair.second.ch, left); }) ||
         std::any_of(walk.others.begin(), walk.others.end(), [&](const auto &pair) {
           return Has(pair.second.node, pair.second.ch, right) && Has(pair.first.node, pair.first.ch, left);
         });
}

// As Walks, for a rule of `near`: B's match before brk is not known, so the walk goes on from
// the last place before brk that no match straddles (two units no pair of places next to each
// other takes), or from where it stopped, and its search tries each place from there.
bool CRuleSet::CEndTable::NearWalks(const Near &rule, const WCHAR *text, UINT length, UINT brk,
                                    WalkState &state, Walked &walked) const {
  if (state.from >= brk) return state.hit == brk;
  // A's match at brk, as the walk asks it (past its searched text's start); it stays to be
  // found where it does not match.
  auto after = [&](UINT at, UINT *units) {
    *units = 0;
    if (!rule.after) return true;
    if (!rule.afterFirst.empty() && (at >= length || !Bit(rule.afterFirst, text[at]))) return false;
    if (rule.afterUnits) return (*units = rule.afterUnits->MatchAt(text, length, at)) != 0;
    if (rule.afterRun) return rule.afterRun->MatchHere(text, length, at, units);
    if (rule.afterGate && rule.afterGate->Rejects(text, length, at)) return false;
    SearchResult r = walked.MatchAt(*rule.after, text, length, at, units);
    return r == SearchResult::kFound;
  };
  UINT units = 0;
  if (!after(brk, &units) || walked.gaveUp) return false;
  UINT from = state.from;
  constexpr UINT kLookBack = 64;
  for (UINT q = brk - 1; q > from && brk - q <= kLookBack; --q) {
    if (Adjacent(rule.walk, text[q - 1], text[q])) continue;
    from = q;
    break;
  }
  for (;;) {
    UINT s = from, size = 0;
    for (; s < brk; ++s) {
      if (!Bit(rule.first, text[s])) continue;  // B takes at least one unit
      SearchResult r = walked.MatchAt(*rule.before, text, length, s, &size);
      if (r != SearchResult::kNone) break;
    }
    if (walked.gaveUp) return false;
    if (s >= brk) {
      state = {brk, 0};
      return false;
    }
    UINT f = s + size;
    bool matched = after(f, &units);
    if (walked.gaveUp) return false;
    state = {matched ? f + units : f, matched ? f : 0};
    from = state.from;
    if (f >= brk) return matched && f == brk;
  }
}

UINT CRuleSet::CEndTable::NearCancels(const WCHAR *text, UINT length, UINT brk, UINT need, Walked &walked) const {
  UINT count = 0;
  auto ask = [&](size_t k) {
    if (!NearWalks(near[k], text, length, brk, walked.State(walks.size() + k, walks.size() + near.size()), walked))
      return walked.gaveUp;
    count += near[k].weight;
    return count >= need;
  };
  if (near.size() <= 64) {
    // The rules a match of whose B may end at brk, by its last few units, all at once.
    uint64_t live = 0, ends = 0;
    for (UINT j = 0; j < kBack && j < brk; ++j) {
      live = (j ? live : ~uint64_t{0}) & NearMask(j, text[brk - 1 - j]);
      ends |= live & nearShorter[j];
      live &= ~nearShorter[j];
      if (!live) break;
    }
    if (brk >= kBack) ends |= live;  // past the depth looked at, each may still end there
    for (; ends; ends &= ends - 1)
      if (ask(static_cast<size_t>(__builtin_ctzll(ends)))) break;
    return count;
  }
  for (size_t k = 0; k < near.size(); ++k) {
    // Whether a match of B may end at brk, by its last few units.
    bool may = true;
    for (UINT j = 0; j < kBack; ++j) {
      if (j >= brk || !Bit(near[k].back[j], text[brk - 1 - j])) {
        may = false;
        break;
      }
      if (near[k].shorter[j]) break;
    }
    if (may && ask(k)) break;
  }
  return count;
}

UINT CRuleSet::CEndTable::TreeCancels(const WCHAR *text, UINT length, UINT brk, UINT need, Walked &walked) const {
  const CCharTable &chars = CCharTable::Get();
  UINT count = 0;
  // Rules of several strings counted so far: such a rule is counted once (its strings that
  // match here begin at one place, as its matches never meet, but two of them may be alike
  // but for units of one class).
  UINT counted[8];
  size_t countedSize = 0;
  std::vector<UINT> more;
  uint32_t asked = 0, holds = 0;
  // Counts the rule of entry `e`, which matches here as `match` tells; true once `need` are
  // counted (or its walk gave up: the caller lists the matches instead).
  auto counts = [&](UINT e, Match match) {
    if (match == Match::kNone) return false;
    const Entry &entry = entries[e];
    if (entry.several) {
      if (std::find(counted, counted + countedSize, entry.rule) != counted + countedSize ||
          std::find(more.begin(), more.end(), entry.rule) != more.end())
        return false;
    }
    if (entry.walk) {
      // Once asked here its walk stands past brk, and another of its strings is answered alike.
      if (!Walks(entry, text, length, brk, walked.State(entry.walk - 1, walks.size() + near.size()), walked,
                 match == Match::kSubStartOnly))
        return walked.gaveUp;
    }
    if (entry.several) {
      if (countedSize < std::size(counted))
        counted[countedSize++] = entry.rule;
      else
        more.push_back(entry.rule);
    }
    count += entry.weight;
    return count >= need;
  };
  if (!stepStates.empty()) {
    // The states where strings end, read first: at a unit of 128 or more that some string may
    // go on by, the tree answers instead, before any walk has moved.
    struct Ended {
      UINT state, depth;
    };
    Ended ended[kPlaces];
    size_t endedCount = 0;
    bool high = false;
    for (UINT state = 1, depth = 0; depth < brk; ++depth) {
      const WCHAR c = text[brk - 1 - depth];
      if (c >= 128) {
        high = stepStates[state].high;
        break;
      }
      const UINT step = stepNext[state * stepClasses + stepClassOf[c]];
      if (!step) break;
      state = step & ~kStepEnds;
      if (step & kStepEnds) ended[endedCount++] = {state, depth + 1};
    }
    if (!high) {
      for (size_t k = 0; k < endedCount; ++k) {
        const StepState &at = stepStates[ended[k].state];
        const UINT start = brk - ended[k].depth;
        const bool before = start > 0 && (chars.Bits(text[start - 1]) & kClassWord);
        for (UINT i = before ? at.word : at.nonWord, end = before ? at.end : at.word; i < end; ++i) {
          const UINT e = stepEnds[i] >> 1;
          if (counts(e, MatchesPast(e, text, length, brk, stepEnds[i] & 1, asked, holds, walked))) return count;
        }
      }
      return count;
    }
  }
  // Counts the rules of the strings ending at node `n`, `depth` units long (its entries end at
  // `end`); true once `need` are.
  auto at = [&](const Branch &n, UINT end, UINT depth) {
    UINT start = brk - depth;
    UINT e = start > 0 && (chars.Bits(text[start - 1]) & kClassWord) ? n.nonWordEnd : n.endsBegin;
    for (; e < end; ++e)
      if (counts(e, Matches(e, text, length, brk, asked, holds, walked))) return true;
    return false;
  };
  struct Visit {
    UINT node, depth;
  };
  // Down the tree by the units read backwards from the break, leaving the wild children of each
  // node passed that take the unit there for later: the stack holds at most kWilds ways left at
  // each depth.
  Visit stack[kPlaces * kWilds + 2];
  size_t top = 0;
  const USHORT *keys = keyOf.data();
  for (Visit visit{0, 0};; visit = stack[--top]) {
    for (UINT node = visit.node, depth = visit.depth;; ++depth) {
      const Branch &n = tree[node], &next = tree[node + 1];
      if (n.endsBegin != next.endsBegin && at(n, next.endsBegin, depth)) return count;
      if (depth >= brk) break;
      UINT child = n.children, last = next.children;
      if (child == last) break;
      const WCHAR c = text[brk - 1 - depth];
      if (n.wilds) {
        // Its wild children (the first ones) that take the unit.
        UINT take = 0;
        if (c < 128)
          take = wildTakes[n.wilds + c];
        else
          for (UINT k = child; k < last && !keys[k]; ++k) take |= 1u << (k - child);
        for (; take; take &= take - 1) stack[top++] = {child + static_cast<UINT>(__builtin_ctz(take)), depth + 1};
      }
      const USHORT key = classOf[c];
      if (!key) break;
      if (n.dense) {
        const USHORT *table = denseKids.data() + n.dense;
        const UINT place = UINT{key} - table[0];  // past the span below its least key too
        if (place >= table[1] || !table[2 + place]) break;
        node = child + table[2 + place] - 1;
        continue;
      }
      while (child < last && keys[child] < key) ++child;
      if (child == last || keys[child] != key) break;
      node = child;
    }
    if (!top) return count;
  }
}

}  // namespace srx
