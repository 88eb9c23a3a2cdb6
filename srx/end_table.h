// Exception rules answered where a break is found, by what the text holds right before it.
#pragma once
#include <array>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "regex_node.h"
#include "rules.h"

namespace srx {

// Most exception rules of a large rule file are abbreviations such as `\b[Dd]r\.` or
// `\b(Mr|Mrs|Dr)\.` followed by `\s`: patterns that take one of a few fixed strings of units,
// each unit of a set, and whose walk's matches never meet (see Add in end_table.cpp). Such a
// rule's walk finds every place where both of its patterns match, whatever it found before,
// so it cancels a break at a position exactly when its beforebreak matches the units right
// before it and its afterbreak the units from it. The table holds those rules in a tree of
// their units read backwards from the break and answers, at each break position, how many of
// them match there, instead of walking each over the whole text. A rule of such patterns whose
// matches may meet is taken too: where the table finds it matching, its walk is run from a
// place shortly before that it must pass through unchanged.
// So is that of a rule without leads of other patterns (runs of any length, afterbreaks of
// several ways), asked where the units before the break may end its beforebreak's match.
class CRuleSet::CEndTable {
 public:
  // Takes the exception rule with these patterns when its matches never meet, or may meet but
  // its walk can be run near the breaks (see Walks); `weight`: the rules it stands for (those
  // written alike). False: the rule is walked as before.
  bool Add(const std::shared_ptr<const CRegex> &before, const CRegex *after, UINT weight);
  // Lays out what Add gathered for the look-ups; called once, after the last Add.
  void Finish();
  // Takes an exception rule without leads that Add refused when its walk can be run near the
  // breaks where both its patterns may match (see NearWalks); false: it is walked as before.
  bool AddNear(const std::shared_ptr<const CRegex> &before, const std::shared_ptr<const CRegex> &after, UINT weight);
  bool Empty() const { return entries.empty() && near.empty(); }
  // Where the walks of the table's rules whose matches may meet stand in one text (see Walks),
  // kept by the caller from one look-up to the next: the break positions are asked in order.
  struct WalkState {
    UINT from = 0;  // the walk searches on from here
    UINT hit = 0;   // the break of its last match when that lies at or after the last one asked (0: none)
  };
  struct Walked {
    std::vector<WalkState> states;
    bool gaveUp = false;  // the matcher ran out of steps at one place: the caller lists the matches instead
    std::optional<CMatchContext> context;
    // The matcher's allowance for the look-ups in this text (`fresh`: a new one, for a match
    // that used up the one before; each match has an allowance of its own at the least).
    CMatchContext &Context(bool fresh = false) {
      if (!context || fresh) context.emplace(CMatchContext::StepsForText(0));
      return *context;
    }
    // The state of walk k of the table's `count`, made when first asked.
    WalkState &State(size_t k, size_t count) {
      if (states.empty()) states.resize(count);
      return states[k];
    }
    // The matcher's match of `regex` at `pos`, asked with the allowance at hand and, when that
    // runs out, with a fresh one; `gaveUp` once that one runs out too.
    SearchResult MatchAt(const CRegex &regex, const WCHAR *text, UINT length, UINT pos, UINT *size) {
      SearchResult r = regex.MatchAt(text, length, pos, Context(), size);
      if (r == SearchResult::kAborted) r = regex.MatchAt(text, length, pos, Context(true), size);
      if (r == SearchResult::kAborted) gaveUp = true;
      return r;
    }
  };
  // How many of the table's rules match with their break at `brk` (0 < brk <= length), or at
  // least `need` when that many do (the look-up stops once it has found them). `walked`: the
  // state of the walks in this text, empty at first; `brk` grows from one look-up to the next.
  // The tree's rules are asked first: an abbreviation that cancels the break spares the walks
  // near it.
  UINT CancelsAt(const WCHAR *text, UINT length, UINT brk, UINT need, Walked &walked) const {
    UINT count = entries.empty() ? 0 : TreeCancels(text, length, brk, need, walked);
    if (count < need && !walked.gaveUp && !near.empty()) count += NearCancels(text, length, brk, need - count, walked);
    return count;
  }

 private:
  // One unit of a string a beforebreak pattern may take: a literal (`node` null) or one unit of
  // a single-unit item.
  struct Place {
    const RegexNode *node;
    WCHAR ch;
  };
  // A string of places a beforebreak pattern may take, and the word-boundary assertion that
  // stands before its first unit (null: none).
  struct Shape {
    std::vector<Place> places;
    const RegexNode *boundaryFirst = nullptr;
    bool exact = true;  // no assertion of the pattern was left out of it
    // The alternative each group took for it, and where its units begin in `places` (the first
    // kChoices groups; `choiceCount` counts them all).
    struct Choice {
      const RegexNode *group;
      UINT at, alternative;
    };
    static constexpr UINT kChoices = 4;
    Choice choices[kChoices];
    UINT choiceCount = 0;
  };
  // Whether the matcher takes `shape`'s string wherever the text holds its units and its
  // pattern's assertions hold, never does, or may (see Chosen in end_table.cpp).
  enum class Choosing { kAlways, kNever, kMaybe };
  // The strings an alternative of a group may take, worked out once: `known` false when they
  // are not a few strings; `one`: the alternative is one string; `plain`: its strings have no
  // assertion.
  struct GroupString {
    std::vector<std::vector<Place>> strings;
    bool known = false, one = false, plain = true;
  };
  using GroupStrings = std::unordered_map<const RegexNode *, std::vector<GroupString>>;
  // `after`: the afterbreak's units, which the text holds after the string wherever the table
  // counts it (the afterbreak is asked first).
  Choosing Chosen(const Shape &shape, GroupStrings &strings, const std::vector<Place> &after);
  // A unit of an entry's string that the tree's classes leave open: `at` units from its start.
  // Those below 128 are told by the bits kept here, so that most text asks nothing of the node.
  struct Check {
    uint64_t ascii[2] = {};
    const RegexNode *node = nullptr;  // null: the literal `ch`
    WCHAR ch = 0;
    UINT at = 0;
    bool Holds(WCHAR c) const {
      if (c < 128) return (ascii[c >> 6] >> (c & 63)) & 1;
      return !node ? c == ch : UnitAccepts(*node, c);
    }
  };
  struct Entry {
    // Unless `exact`: matched in full by `fixed` when the pattern has one way of matching, else
    // by `regex`.
    std::shared_ptr<const FixedUnits> fixed;
    std::shared_ptr<const CRegex> regex;
    std::shared_ptr<const FixedUnits> after;  // null: the rule has no afterbreak
    UINT size = 0;    // the units of this entry's string
    UINT weight = 0;  // the rules it stands for
    UINT rule = 0;    // the table's number for its rule: a rule of several strings counts once
    UINT walk = 0;    // 1 + its rule's walk in `walks` when its matches may meet (0: they never do)
    bool several = false;
    bool afterNonWord = false;  // it matches only where the unit before is not a word unit
    bool subStart = false;      // see kSubStart
    // Its checks, its boundary and its afterbreak decide whether it matches: the string has
    // every assertion of its pattern, and no other string of the rule can match where it does.
    bool exact = false;
    // A word boundary before its units (null: none, or one that `afterNonWord` and its first
    // unit make hold).
    const RegexNode *boundary = nullptr;
    UINT checksBegin = 0, checksEnd = 0;  // its units left open by the tree, in `checks`
    UINT afterSlot = 0;                   // its afterbreak's answer in a look-up (kNoSlot: none kept)
    bool afterOne = false;                // its afterbreak takes one unit, of `afterUnit`
    Place afterUnit{nullptr, 0};
  };
  // A rule whose matches may meet: what its walk near the breaks reads of the strings its
  // beforebreak may take, each followed by its afterbreak's units.
  struct Walk {
    std::vector<uint64_t> first;  // the units B's matches begin with
    // A match of B right at the end of one before may see a word boundary before its first
    // unit where the whole text holds a word unit (condition 3 fails): the walk searches there
    // in the text that begins at that end, as the rule's walk does.
    bool subStarts = false;
    // Two places next to each other in some run, the one on the left first: those whose right
    // place takes a few units, by each of its units (in order), and the others.
    std::vector<std::pair<WCHAR, Place>> byRightUnit;
    std::vector<std::pair<Place, Place>> others;
    // The units below 128 that some left place, and some right place, of those pairs takes.
    uint64_t lefts[2] = {}, rights[2] = {};
    // For two units below 128, whether some pair takes them: bit `left` of the two words at
    // 2 * `right` (empty: no pair).
    std::vector<uint64_t> asciiPairs;
    // The least and most units of B's strings, and the units below 128 their last places take
    // (`lastHigh`: whether one may take a unit of 128 or more): a match of B at s ends with one
    // of them, from s + least - 1 to s + most - 1.
    UINT least = 0, most = 0;
    uint64_t lasts[2] = {};
    bool lastHigh = false;
    bool MayEnd(const WCHAR *text, UINT length, UINT s) const {
      for (UINT k = s + least - 1; k < s + most && k < length; ++k) {
        const WCHAR c = text[k];
        if (c < 128 ? (lasts[c >> 6] >> (c & 63)) & 1 : lastHigh) return true;
      }
      return false;
    }
  };
  // A rule walked near the breaks where its patterns may match: no string of its matches (of B,
  // or of B and then A) holds two units next to each other unless some pair of its places
  // next to each other takes them (`walk`'s pairs); the k-th unit from the end of a match of B
  // of k units or more is one of back[k - 1], and shorter[k - 1] tells whether B may match
  // exactly k units (for k up to kBack).
  static constexpr UINT kBack = 4;
  struct Near {
    std::shared_ptr<const CRegex> before, after;
    std::shared_ptr<const FixedUnits> afterUnits;  // A's units, when it has one way of matching
    // Else A's match counted directly, or the places where it cannot match told before asking
    // the matcher (null: none); the pattern `after` outlives both.
    std::shared_ptr<const CRunThen> afterRun;
    std::shared_ptr<const CRunGate> afterGate;
    UINT weight = 0;
    Walk walk;
    std::vector<uint64_t> back[kBack];
    bool shorter[kBack] = {};
    std::vector<uint64_t> first;       // the units B's matches begin with
    std::vector<uint64_t> afterFirst;  // those A's begin with (empty: A may match nothing)
  };
  static bool Bit(const std::vector<uint64_t> &bits, WCHAR c) { return (bits[c >> 6] >> (c & 63)) & 1; }
  static constexpr UINT kNoSlot = 32;
  // What a look-up reads of entry e before it matches, apart from the rest (entries[e]), so that
  // the entries of a node lie together in few cache lines: its checks (checks[checksBegin] on),
  // the units of its string, the kind of its boundary (Entry's `boundary`; 0: none), its
  // afterbreak's slot, and whether it has an afterbreak and is `exact`.
  // kSubStart: the entry's walk has `subStarts`, and its boundary is one that holds at the
  // start of a text (where a walk searching from there may see it).
  enum : uint8_t { kExact = 1, kAfter = 2, kSubStart = 4 };
  struct Probe {
    UINT checksBegin = 0;
    uint8_t checkCount = 0, size = 0, afterSlot = kNoSlot, flags = 0;
    char boundary = 0;
  };
  // A node of the tree while it is built: its wild children, each for the places of many units
  // that take the same units below 128 (at most kWilds; the last takes the places past those).
  static constexpr size_t kWilds = 4;
  struct Node {
    std::vector<std::pair<std::array<uint64_t, 2>, UINT>> wilds;
  };
  // The tree as the look-ups read it: breadth-first, so that the upper levels lie together, and
  // the children of a node next to each other, the wild ones first (key 0) and the others by
  // key (keyOf, by node). A node's entries (those that match only after a unit that is not a
  // word unit first, up to `nonWordEnd`) and its children end where the next node's begin
  // (the last node is a mark past the others). A node of more than a few children keyed by
  // classes not far apart finds them by a table (`dense`: its place in `denseKids`, 0: none).
  struct Branch {
    UINT endsBegin = 0, nonWordEnd = 0;
    UINT children = 0;
    UINT dense = 0;
    UINT wilds = 0;  // the place in `wildTakes` of the table of its wild children (0: none)
  };
  // The tables of `dense`: the least key, the keys it spans, and by key less the least one,
  // 1 + the place of the child of a key among all the node's children (0: none).
  static constexpr UINT kFewChildren = 4, kDenseSpan = 16;  // a table spans at most kDenseSpan keys per child
  struct Edge {
    UINT from = 0;  // node + 1; 0: empty slot
    UINT child = 0;
    USHORT key = 0;  // the class of units it stands for
  };
  static size_t Slot(UINT node, USHORT key, size_t mask) {
    return ((uint64_t{node} << 16 | key) * 0x9E3779B97F4A7C15ull) >> 40 & mask;
  }
  // The node reached from `node` by a unit of class `key`; 0 (the root, never a child) when none.
  UINT Child(UINT node, USHORT key) const {
    if (edges.empty()) return 0;
    size_t mask = edges.size() - 1;
    for (size_t slot = Slot(node, key, mask);; slot = (slot + 1) & mask) {
      const Edge &edge = edges[slot];
      if (!edge.from) return 0;
      if (edge.from == node + 1 && edge.key == key) return edge.child;
    }
  }
  void AddEdge(UINT node, USHORT key, UINT child);
  // Whether entry `e` matches with its break at `brk`, where the tree led to it; `asked` and
  // `holds`: the afterbreaks answered so far in this look-up, by slot. kSubStartOnly: only where
  // its walk searches from its start (seeing no unit before it), which its walk tells.
  enum class Match { kNone, kYes, kSubStartOnly };
  Match Matches(UINT e, const WCHAR *text, UINT length, UINT brk, uint32_t &asked, uint32_t &holds,
                Walked &walked) const;
  // The tree and its checks read as one automaton over the units below 128, backwards from the
  // break: a state stands for the strings whose last units the units read so far are, each
  // with the units it has left, and for those that have just ended, with the kind of the
  // unit read last. Each unit read takes one step, and the strings that end there and whose
  // boundary holds (by whether the unit before them is a word unit) are listed at the state:
  // a look-up reads the units before the break once and matches only what ended there. At a
  // unit of 128 or more while some string goes on by such units, the tree answers instead.
  struct StepState {
    // Its strings that end there, in `stepEnds`: [nonWord, word) where the unit before is
    // not a word unit (or the text begins there), [word, end) where it is.
    UINT nonWord = 0, word = 0, end = 0;
    bool high = false;  // some string goes on by a unit of 128 or more
  };
  // Past so many states, or so many items read while they are made, the tree answers alone.
  static constexpr size_t kStepStates = 1 << 14, kStepWork = size_t{1} << 21;
  // Lays out the automaton (after the tree; `laidOf`: by entry as Add made it, its place now).
  void BuildSteps(const std::vector<UINT> &laidOf);
  // Matches past the units and the boundary: `subStartOnly` where only a walk from the
  // string's start may see its boundary hold.
  Match MatchesPast(UINT e, const WCHAR *text, UINT length, UINT brk, bool subStartOnly, uint32_t &asked,
                    uint32_t &holds, Walked &walked) const;
  // By state * stepClasses + the unit's class, the state it leads to (0: no string goes on),
  // with kStepEnds where strings end there.
  using StepIndex = uint16_t;
  static constexpr UINT kStepEnds = 1u << 15;
  static_assert(kStepStates <= kStepEnds);
  std::vector<StepIndex> stepNext;
  std::vector<StepState> stepStates;  // empty: the tree answers alone; 0: none; 1: the break
  // The strings ending at a state, whose units and boundary hold: entry << 1, and bit 0 where
  // the boundary fails but a walk from the string's start may see it hold (kSubStartOnly).
  std::vector<UINT> stepEnds;
  uint8_t stepClassOf[128] = {};
  UINT stepClasses = 0;
  // Whether the walk of `entry`'s rule, which the table tells matches at `brk` (or may, where
  // its walk searches from the string's start: `subStartOnly`), finds a match with its break
  // there; `state`: where that walk stands.
  bool Walks(const Entry &entry, const WCHAR *text, UINT length, UINT brk, WalkState &state, Walked &walked,
             bool subStartOnly = false) const;
  // Whether two places next to each other in some run of the walk take units `left` and `right`.
  static bool Adjacent(const Walk &walk, WCHAR left, WCHAR right);
  // Whether the walk of `rule` finds a match with its break at `brk`; `state`: where it stands.
  bool NearWalks(const Near &rule, const WCHAR *text, UINT length, UINT brk, WalkState &state, Walked &walked) const;
  // How many rules of the tree cancel the break at `brk`, up to `need`.
  UINT TreeCancels(const WCHAR *text, UINT length, UINT brk, UINT need, Walked &walked) const;
  // How many rules of `near` cancel the break at `brk`, up to `need`.
  [[gnu::noinline]] UINT NearCancels(const WCHAR *text, UINT length, UINT brk, UINT need, Walked &walked) const;
  // Adds the pairs of places next to each other to `walk`'s look-ups (`Walk::byRightUnit`).
  void AddPair(Walk &walk, const Place &left, const Place &right);
  void AddUnits(std::vector<uint64_t> &bits, const Place &place);
  static void AsciiUnits(const Place &place, uint64_t bits[2]);  // adds the units below 128 it takes
  static bool MayTakeHigh(const Place &place);  // a unit of 128 or more (true where its set does not tell)
  // The place of a single-unit item: a literal as its unit, any other by its node.
  static Place PlaceOf(const RegexNode &node) {
    return node.kind == NodeKind::kLiteral && !node.unitWords ? Place{nullptr, node.ch} : Place{&node, 0};
  }

  // Working out which rules the table takes (while it is filled).
  bool Extend(const RegexNode &node, std::vector<Shape> &shapes);
  const std::vector<WCHAR> *Few(const Place &place);  // null: more than a few units
  const uint64_t *Words(const Place &place, bool *negated);  // null for a literal
  bool Meet(const Place &a, const Place &b);
  bool Within(const Place &a, const Place &b);  // every unit of `a` is one of `b` (false: not known)
  bool TakesSome(const Place &place, bool word);

  std::vector<Entry> entries;
  std::vector<Walk> walks;
  std::vector<Near> near;
  // With at most 64 rules in `near`: by depth and unit below 128, the rules whose back[depth]
  // takes it (bit k: near[k]), and the rules that may match as few units as depth + 1.
  std::vector<uint64_t> nearByUnit;  // kBack * 128 masks
  uint64_t nearShorter[kBack] = {};
  uint64_t NearMask(UINT depth, WCHAR c) const {
    if (c < 128) return nearByUnit[depth * 128 + c];
    uint64_t mask = 0;
    for (size_t k = 0; k < near.size(); ++k)
      if (Bit(near[k].back[depth], c)) mask |= uint64_t{1} << k;
    return mask;
  }
  std::vector<Node> nodes{Node{}};  // the root first (while the tree is built)
  std::vector<Edge> edges;          // open addressing, a power of two in size, at most half full
  size_t edgeCount = 0;
  std::vector<Branch> tree;
  // By unit below 128, bit k: whether a node's k-th wild child takes it (128 for each table,
  // after 128 unused; nodes whose wild children take alike share one).
  std::vector<uint8_t> wildTakes = std::vector<uint8_t>(128, 0);
  std::vector<USHORT> keyOf;
  std::vector<USHORT> denseKids{0};
  std::vector<Probe> probes;  // by entry
  std::vector<Check> checks;
  std::vector<USHORT> classOf;  // by unit: its class (0: in no rule's set of a few units)
  UINT rules = 0;
  struct Pending {
    std::vector<Place> places;
    UINT entry;
  };
  std::vector<Pending> pending;
  std::unordered_map<const void *, std::vector<WCHAR>> fewUnits;  // by the item's set
  std::unordered_set<const std::vector<WCHAR> *> wide;  // sets of a few units taken as many
  std::unordered_map<const RegexNode *, std::unique_ptr<uint64_t[]>> nodeWords;
  // By afterbreak pattern: its units and its slot.
  std::unordered_map<const CRegex *, std::pair<std::shared_ptr<const FixedUnits>, UINT>> afterUnits;
};

}  // namespace srx
