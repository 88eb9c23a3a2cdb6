// The node tree of a compiled pattern, shared by the compiler and the matcher.
#pragma once
#include <win32/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "srxregex.h"

namespace srx {

constexpr UINT kUnlimited = 0xFFFFFFFFu;
constexpr UINT kFlatItems = 16;

enum class NodeKind : uint8_t {
  kLiteral,     // ch
  kString,      // str
  kAny,         // any code unit
  kClassBits,   // mask, negated
  kCategory,    // category, negated; category[0] == 0: code units without a record
  kUnitSet,     // set: a bitmap of accepted code units (bracket expressions, \N names)
  kClass,       // set plus group parts (children) and negated group parts (negChildren)
  kSequence,    // children in order; groupId
  kAlt,         // children: the alternatives; groupId
  kBackref,     // target: groupId of the referenced group
  kStart,
  kLineEnd,
  kTextEnd,
  kBeforeLast,
  kBoundary,    // boundary: 'b', 'B', '<', '>'
};

// The 8 KB blocks of unit sets. Compiling a rule file makes and drops thousands of them: while
// a Keep is in force, the thread keeps a few that were let go for reuse.
struct CUnitBlocks {
  class Keep {
   public:
    Keep();
    ~Keep();
    Keep(const Keep &) = delete;
    Keep &operator=(const Keep &) = delete;
  };
  static uint64_t *Take();  // zeroed
  void operator()(uint64_t *block) const;
};

// A 65,536-bit set of code units.
struct CUnitBitmap {
  std::unique_ptr<uint64_t[], CUnitBlocks> words{CUnitBlocks::Take()};
  bool Has(WCHAR c) const { return (words[c >> 6] >> (c & 63)) & 1; }
  void Add(WCHAR c) { words[c >> 6] |= uint64_t{1} << (c & 63); }
  void AddRange(UINT from, UINT to) {
    for (UINT c = from; c <= to; ++c) Add(static_cast<WCHAR>(c));
  }
};

// Adds the units of `from` to `to` (a word at a time, through plain pointers so that the loop is
// made of wide steps).
inline void AddAllUnits(CUnitBitmap &to, const CUnitBitmap &from) {
  uint64_t *a = to.words.get();
  const uint64_t *b = from.words.get();
  for (UINT w = 0; w < 1024; ++w) a[w] |= b[w];
}

// The process's one copy of a set of code units: the patterns of a rule file name the same few
// sets again and again ("[Aa]"), so each is kept once while some pattern uses it.
std::shared_ptr<const CUnitBitmap> ShareUnits(CUnitBitmap &&set);

struct RegexNode;

// The rows of a kAlt's table of alternatives: units below 128 each have their own, the others
// share one by their low seven bits, and the end of the text has the last.
constexpr UINT kAltEnd = 256;
constexpr UINT kAltRows = kAltEnd + 1;
inline UINT AltRow(WCHAR c) { return c < 128 ? c : 128 + (c & 127u); }

// One item of a flat sequence as the matcher steps through it: a single unit of a set or a
// literal taken greedily is counted on the spot; the rest are asked of their node.
struct FlatStep {
  enum Kind : uint8_t { kSet, kLiteral, kOther } kind = kOther;
  bool negated = false;           // kSet: `words` holds the units rejected
  WCHAR ch = 0;                   // kLiteral
  UINT min = 1, max = 1;
  const uint64_t *words = nullptr;  // kSet
  const RegexNode *node = nullptr;
};

// How many of `units` in a row, at most `limit`, a step taking a single unit (kSet or
// kLiteral) takes.
inline UINT RunOf(const FlatStep &step, const WCHAR *units, UINT limit) {
  UINT count = 0;
  if (step.kind == FlatStep::kSet) {
    const uint64_t *words = step.words;
    const bool negated = step.negated;
    while (count < limit && (((words[units[count] >> 6] >> (units[count] & 63)) & 1) != 0) != negated) ++count;
  } else {
    while (count < limit && units[count] == step.ch) ++count;
  }
  return count;
}

struct RegexNode {
  NodeKind kind;
  bool negated = false;
  bool lazy = false;
  bool hasNegated = false;  // kClass: a "^" part exists (its units are in negSet, groups in negChildren)
  bool hasLead = false;     // an alternative of kAlt whose every match begins with `lead`
  WCHAR lead = 0;
  bool hasNext = false;     // an alternative of kAlt whose every match has `next` as its second unit
  WCHAR next = 0;
  // kAlt of four alternatives or more: which of them may match at a place, told by its first
  // two units. Each unit stands for a row (AltRow): `firstRows` names for each the row of
  // `altBits` (`altWords` words, a bit for each alternative) of those that may begin with it,
  // `secondRows` of those that may have it second; the end of the text has a row of its own.
  // An alternative is tried only where both have its bit.
  UINT altWords = 0;
  std::vector<uint16_t> firstRows, secondRows;  // kAltRows each
  std::vector<uint64_t> altBits;
  // An alternative of kAlt whose every match begins with a unit of this set (its bits); null
  // when unknown.
  const uint64_t *leadUnits = nullptr;
  // Single units of classes, categories and sets: the bits of the units accepted (those
  // rejected when `negated`).
  const uint64_t *unitWords = nullptr;
  // kSequence: one to kFlatItems items, each an assertion, a single unit or a string taken
  // greedily (no groups).
  bool flat = false;
  std::vector<FlatStep> steps;  // a flat sequence's items
  // A flat sequence whose every step is a single unit taken greedily (kSet or kLiteral).
  bool unitSteps = false;
  // A flat sequence whose every step is a single unit or a string taken exactly once: a fixed
  // string of units, some of them from sets.
  bool fixedUnits = false;
  char boundary = 0;
  char category[2] = {0, 0};
  WCHAR ch = 0;
  DWORD mask = 0;
  UINT min = 1;
  UINT max = 1;
  UINT groupId = 0;  // kSequence/kAlt: slot of the last match (0: none); kBackref: the slot read
  std::u16string str;
  std::shared_ptr<const CUnitBitmap> set;     // kUnitSet, kClass: accepted code units
  std::shared_ptr<const CUnitBitmap> negSet;  // kClass: code units named after "^"
  std::vector<std::unique_ptr<RegexNode>> children;
  std::vector<std::unique_ptr<RegexNode>> negChildren;

  explicit RegexNode(NodeKind k) : kind(k) {}
  bool ZeroWidth() const { return kind >= NodeKind::kStart; }
  // One repetition always takes exactly one code unit.
  bool SingleUnit() const {
    return kind == NodeKind::kLiteral || kind == NodeKind::kAny || kind == NodeKind::kClassBits ||
           kind == NodeKind::kCategory || kind == NodeKind::kUnitSet ||
           (kind == NodeKind::kClass && children.empty() && negChildren.empty());
  }
};

bool UnitAcceptsByKind(const RegexNode &node, WCHAR c);
// Whether the single-unit `node` accepts `c`.
inline bool UnitAccepts(const RegexNode &node, WCHAR c) {
  if (node.unitWords) return (((node.unitWords[c >> 6] >> (c & 63)) & 1) != 0) != node.negated;
  if (node.kind == NodeKind::kLiteral) return c == node.ch;
  return UnitAcceptsByKind(node, c);
}
// Adds to `bits` the units below 128 that the single-unit `node` accepts.
// Whether a word boundary of this kind ('b', 'B', '<' or '>') holds between a unit of the kind
// `before` tells (false also where the text begins) and one of the kind `at` tells.
inline bool BoundaryHolds(char kind, bool before, bool at) {
  switch (kind) {
    case 'b':
      return before != at;
    case 'B':
      return before == at;
    case '<':
      return !before && at;
    default:
      return before && !at;
  }
}

inline void AddAsciiUnits(const RegexNode &node, uint64_t bits[2]) {
  if (node.unitWords) {
    for (UINT w = 0; w < 2; ++w) bits[w] |= node.negated ? ~node.unitWords[w] : node.unitWords[w];
    return;
  }
  for (WCHAR c = 0; c < 128; ++c)
    if (UnitAccepts(node, c)) bits[c >> 6] |= uint64_t{1} << (c & 63);
}
// Whether the zero-width `node` holds at `pos` in text[0, end).
bool ZeroHolds(const RegexNode &node, const WCHAR *text, UINT end, UINT pos);

// What a search knows of a pattern (alternatives without back-references) beyond the units
// its matches begin with, so that it passes over starts where no match can begin.
struct CSearchPlan {
  // One step of a check at a position: a unit of a single-unit item (or a literal unit), or
  // what an item that is not taken exactly once may begin with, or one repetition of a group.
  struct Step {
    // kSkip: a run of units of `first`, at least `least` of them, that the item after it,
    // beginning with none of those units, must follow whole.
    // kSet: one unit of `first` (a group of single-unit alternatives, taken once).
    enum Kind : uint8_t { kUnit, kLiteral, kFirst, kOnce, kSkip, kSet } kind = kUnit;
    const RegexNode *node = nullptr;  // kUnit, kOnce
    WCHAR ch = 0;                     // kLiteral
    CUnitFinder first;                // kFirst, kSkip, kSet; kOnce: the units the group can begin with (none: any)
    UINT least = 0;                   // kSkip
    // kOnce: the chains of the group's alternatives, one of which its match holds (none: not known).
    std::vector<std::vector<Step>> inner;
  };
  // Items from some place of a sequence on, as far as they take a known number of units: the
  // units a match holds from where it reaches them (the first item that takes an unknown
  // number is checked by what it begins with, and ends the chain).
  using Chain = std::vector<Step>;
  static constexpr size_t kChainSteps = 8;
  static constexpr UINT kSkipUnits = 64;  // the longest run a kSkip step looks through

  // Checks of a start, one for each alternative of the pattern (none: the units matches begin
  // with tell all): a match may begin where one of them has its assertions hold and its
  // chain of items.
  struct Branch {
    std::vector<const RegexNode *> assertions;
    CUnitFinder first;
    Chain chain;
  };
  std::vector<Branch> branches;
  // Runs: the pattern's first item after its assertions takes a unit of `run` once or more and
  // as often as they follow. When no match begins at a start where the assertions hold, none
  // begins further inside that run either: every place the item could end at from there was
  // tried already.
  bool skipRuns = false;
  std::vector<const RegexNode *> assertions;
  CUnitFinder run;
  UINT runMin = 1;
  // When what follows the run cannot begin with a unit of it, and takes one: it begins where
  // the run ends, as its chain must hold there; matches from starts inside the run, past the
  // assertions, are the same but for their start.
  bool runWhole = false;
  Chain afterRun;
  // Anchor: an item every match reaches, whose units (`anchor`) are neither word characters nor
  // white space, after items taking only units of `between`, `low` to `high` of them. With
  // `fromRun`, those items follow the first one, whose run of units ends right where they
  // begin (its units are neither among theirs nor the anchor's); without, they are all the
  // items before the anchor.
  bool anchored = false;
  bool fromRun = false;
  // With `fromRun`: the run begins after this many items of one unit each, none of whose
  // units can end them and begin the run (0: at the start).
  UINT runLead = 0;
  CUnitFinder anchor;
  // The chains from the anchors on, one for each alternative: a match may reach an anchor
  // only where one of them holds.
  std::vector<Chain> anchorChains;
  // With several alternatives, by alternative as `anchorChains`: the units right before its
  // anchor, when its items before the anchor must take one (no set: any); empty when none
  // must.
  std::vector<CUnitFinder> chainsBefore;
  // No anchor chain matches a group: the chains, a few units looked at from the anchor on, are
  // checked before the starts are looked for (walking back from the anchor).
  bool chainsFirst = false;
  // The units right before an anchor, when the items before it must take one (no set: any).
  CUnitFinder beforeAnchor;
  // The units before an anchor, read backwards from it, as far as the items before it take a
  // known number of units (a group's alternatives each their own): where a match reaches an
  // anchor, one of these holds (none: not known).
  struct TailStep {
    const RegexNode *node = nullptr;  // a single-unit item; null: the literal `ch`
    WCHAR ch = 0;
    bool any = false;                 // the item takes every unit
    bool negated = false;             // with `words`: they are the units rejected
    const uint64_t *words = nullptr;  // the item's bits, when it has them
    bool Takes(WCHAR c) const {
      if (any) return true;
      if (words) return (((words[c >> 6] >> (c & 63)) & 1) != 0) != negated;
      return node ? UnitAccepts(*node, c) : c == ch;
    }
  };
  using Tail = std::vector<TailStep>;
  static constexpr size_t kTailSteps = 4;
  static constexpr size_t kTails = 64;
  std::vector<Tail> tails;
  // By the first two steps, for ASCII units: [k * 128 + c] has a bit for each tail whose step k
  // takes c; `tailsShort` those of one step.
  std::vector<uint64_t> tailsAt;
  uint64_t tailsShort = 0;
  // When some alternative tells the unit after an anchor's: for each alternative (or, where an
  // alternative's chain begins with a group, for each of the group's alternatives), the bits of
  // the units right before the anchor, at it and after it that a match reaching it there has
  // (null: any), looked at before anything else. The unit after may follow a run of `skip`
  // units, looked through as far as a chain's kSkip step looks (past that, the check holds).
  struct Around {
    const uint64_t *before = nullptr;
    const uint64_t *at = nullptr;
    const uint64_t *skip = nullptr;  // with `after` only
    const uint64_t *after = nullptr;
    bool operator==(const Around &) const = default;
  };
  static constexpr size_t kArounds = 16;
  std::vector<Around> around;
  // When each of them tells the unit after: the units right after an anchor that one of them
  // may take there (a unit of its run or the one it tells; null: not known).
  const uint64_t *afterAnchor = nullptr;
  std::vector<std::shared_ptr<const CUnitBitmap>> aroundSets;
  CUnitFinder between;
  UINT low = 0, high = 0;  // high kUnlimited: no bound

  // The position of the first unit at or after `pos` that is not of the run.
  UINT RunEnd(const WCHAR *text, UINT end, UINT pos) const {
    while (pos < end && run.Has(text[pos])) ++pos;
    return pos;
  }
  // The starts [*lo, *hi] from which a match can reach the anchor at `x`, none below `floor`;
  // false when there are none.
  bool Starts(const WCHAR *text, UINT x, UINT floor, UINT *lo, UINT *hi) const;
  // Whether one of the tails holds before an anchor at `x` (true when none is known).
  bool TailHolds(const WCHAR *text, UINT x) const {
    if (tails.empty()) return true;
    // Most places are told apart by the first two units before the anchor, when they are ASCII.
    if (x >= 2 && text[x - 1] < 128 && text[x - 2] < 128) {
      uint64_t live = tailsAt[text[x - 1]];
      if (live & tailsShort) return true;
      if (!(live & tailsAt[128 + text[x - 2]])) return false;
    }
    return SomeTailHolds(text, x);
  }
  bool SomeTailHolds(const WCHAR *text, UINT x) const;
  // Whether some alternative's units around an anchor at `x` in text[0, end) hold (true when
  // none is known).
  bool AroundHolds(const WCHAR *text, UINT end, UINT x) const {
    if (around.empty()) return true;
    auto has = [](const uint64_t *words, WCHAR c) { return (words[c >> 6] >> (c & 63)) & 1; };
    for (const Around &a : around) {
      if (a.before && (x == 0 || !has(a.before, text[x - 1]))) continue;
      if (a.at && !has(a.at, text[x])) continue;
      if (a.after) {
        UINT y = x + 1;
        if (a.skip) {
          // As the kSkip step of the chain it stands for.
          UINT limit = end - y > kSkipUnits ? y + kSkipUnits : end;
          while (y < limit && has(a.skip, text[y])) ++y;
          if (y == limit && y < end) return true;
        }
        if (y >= end || !has(a.after, text[y])) continue;
      }
      return true;
    }
    return false;
  }
};

// The code units that can begin a non-empty match of `node`; returns whether the node can
// match the empty text. `any` is set when every code unit may begin one.
bool FirstUnits(const RegexNode &node, CUnitBitmap &first, bool &any);
// The alternatives a match of the pattern `root` takes one of, each a sequence taken once (a
// pattern without bars is one, a pattern that is one group that group's); empty when they are
// not all such.
std::vector<const RegexNode *> Branches(const RegexNode &root);
// The code units that can end a non-empty match of `node`; returns whether the node can match
// the empty text. `any` is set when every code unit may end one.
bool LastUnits(const RegexNode &node, CUnitBitmap &last, bool &any);
// The search plan of a pattern, when it has anything to add to the units matches begin with.
std::unique_ptr<const CSearchPlan> PlanOf(const RegexNode &root);

}  // namespace srx
