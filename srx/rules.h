// SRX rules: the items read from a rule file, their compiled form, and splitting text with them.
#pragma once
#include <win32/types.h>

#include <atomic>
#include <array>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "prefix_starts.h"
#include "srxregex.h"
#include "textpool.h"
#include "xml.h"

namespace srx {

struct RuleItem {
  enum Kind : DWORD { kRule = 0, kLanguageRules = 1, kLanguageRule = 2 };
  Kind kind;
  UINT parent;              // index of the enclosing item in the store
  const WCHAR *name;        // languagerule: "languagerulename"
  const WCHAR *before;      // rule: beforebreak text
  const WCHAR *after;       // rule: afterbreak text
  INT breaks;               // rule: 1 break rule, 0 exception rule
};

class CRuleStore {
 public:
  explicit CRuleStore(CTextPool &pool) : pool(pool) {}

  void Clear() { items.clear(); }
  // Reads the items under `root`, which must be an "srx" element; always succeeds.
  void Load(CXmlDoc &doc, XmlNode &root);
  UINT Count() const { return static_cast<UINT>(items.size()); }
  const RuleItem *Item(UINT index) const { return index < items.size() ? &items[index] : nullptr; }
  // The first languagerules item; false when there is none.
  bool FirstLanguageRules(UINT *index) const;
  // The rule items under an item: all rules of a languagerules item, a languagerule's own, or the rule itself.
  std::vector<const RuleItem *> RulesUnder(UINT index) const;
  CTextPool &Pool() { return pool; }

 private:
  friend class CRuleLoadWalk;
  CTextPool &pool;
  std::vector<RuleItem> items;
};

// A pattern that is one unit of a set followed by greedy single-unit items that may take
// nothing: every place holding a unit of the set begins a match, and no other place does, so
// its matches are found without a search (see CUnitLed::Of in rules_leads.cpp). It reads the
// compiled pattern's items: the pattern must outlive it.
class CUnitLed {
 public:
  // Null when the pattern is not of that shape.
  static std::shared_ptr<const CUnitLed> Of(const CRegex &pattern);
  // The units a match begins with.
  const CUnitFinder &Head() const { return head; }
  // The end of the match beginning at the head unit at `start` in text[0, length), spending in
  // `context` the steps the matcher spends on it; false when they run out.
  bool End(const WCHAR *text, UINT length, UINT start, CMatchContext &context, UINT *end) const;
  // The same end, counted without steps.
  UINT Reach(const WCHAR *text, UINT length, UINT start) const {
    const UINT at = start + 1;
    if (at >= length || !later.Has(text[at])) return at;  // no later item takes a unit
    return ReachOn(text, length, at);
  }

 private:
  // Reach from `at`, the unit after the head's, which a later item takes.
  UINT ReachOn(const WCHAR *text, UINT length, UINT at) const;
  CUnitFinder head;
  CUnitFinder later;  // the units the items after the head take
  const std::vector<FlatStep> *items = nullptr;  // the pattern's items, the head first
};

// A pattern X Y1 ... Yk of greedy single-unit items with no assertion, X taken at least once
// and without bound, none of whose units any later item takes, and one later item only taken
// at least once (the key): a match ends the same wherever in a run of X's units it begins (with
// X's least units left from there), and only a run followed by later items' units holding a
// key unit can begin one (see CWordLed::Of in rules_leads.cpp). It reads the compiled
// pattern's items: the pattern must outlive it.
class CWordLed {
 public:
  // Null when the pattern is not of that shape.
  static std::shared_ptr<const CWordLed> Of(const CRegex &pattern);
  // The units of the key item.
  const CUnitFinder &Key() const { return key; }
  // The least units X takes.
  UINT Least() const { return least; }
  // Whether a unit is one of X's, or one some later item takes.
  bool Word(WCHAR c) const { return word.Has(c); }
  bool Tail(WCHAR c) const { return tail.Has(c); }
  // The end of what Y1 ... Yk match at w in text[0, length), tried in the matcher's order
  // (*end; kFound), kNone when they do not, or kAborted when that takes more tries than a few
  // (the matcher is asked then).
  SearchResult Rest(const WCHAR *text, UINT length, UINT w, UINT *end) const;

 private:
  CUnitFinder key, word, tail;
  const std::vector<FlatStep> *items = nullptr;  // the pattern's items, X first
  UINT least = 1;
};

// A pattern that is a sequence of single units of sets (or literal units) taken greedily, with
// no assertions, that the matcher matches in one forward pass: its match at a place is counted
// directly, as CRegex::MatchHere finds it (see CUnitSteps::Of in rules_leads.cpp). It reads
// the compiled pattern's items: the pattern must outlive it.
class CUnitSteps {
 public:
  // Null when the pattern is not of that shape.
  static std::shared_ptr<const CUnitSteps> Of(const CRegex &pattern);
  // What CRegex::MatchHere answers at `pos` in text[0, end), spending the same steps.
  SearchResult MatchHere(const WCHAR *text, UINT end, UINT pos, CMatchContext &context, UINT *length) const;

 private:
  CUnitFinder first;  // the units a match can begin with, as the pattern's search knows them
  const std::vector<FlatStep> *items = nullptr;
};

// A pattern beginning with a single-unit item X taken at least once, followed by items that
// must take a unit and whose first one is never a unit of X: a match at a place takes a run of
// X's units there and goes on right after the whole run (see CRunGate::Of in rules_leads.cpp),
// so that most places where it cannot match are told by two looks.
class CRunGate {
 public:
  // Null when the pattern is not of that shape.
  static std::shared_ptr<const CRunGate> Of(const CRegex &pattern);
  // Whether the pattern cannot match at `pos` in text[0, end).
  bool Rejects(const WCHAR *text, UINT end, UINT pos) const;
  // Whether it also reads the second unit after X's run.
  bool ReadsTwo() const { return !pairs.empty(); }

 private:
  CUnitFinder run, next;  // X's units, and those the items after X can begin with
  UINT least = 1, most = 1;  // how many times X is taken
  // When every match of the items after X takes two units or more: bit 128 * a + b for each two
  // units a, b below 128 those may begin with (empty: not told; units from 128 on always pass).
  std::vector<uint64_t> pairs;
};

// A pattern of two single-unit items, X taken greedily m to n times (m may be 0) and Y taken
// once, with no assertion: the matcher takes the run of X's units first and gives them back
// one at a time until Y takes the unit where X stopped, so its match at a place is counted
// directly (see CRunThen::Of in rules_leads.cpp). It reads the compiled pattern's nodes: the
// pattern must outlive it.
class CRunThen {
 public:
  // Null when the pattern is not of that shape.
  static std::shared_ptr<const CRunThen> Of(const CRegex &pattern);
  // Whether the matcher's match at `pos` in text[0, end) is non-empty (*length: its length).
  bool MatchHere(const WCHAR *text, UINT end, UINT pos, UINT *length) const;

 private:
  const RegexNode *run = nullptr, *then = nullptr;  // X and Y
  uint64_t runUnits[2] = {}, thenUnits[2] = {};     // the units below 128 they take
};

// A pattern X W Y of a single-unit item X taken greedily at least once, a group W of
// alternatives each a literal text none of which begins with a unit of X, taken once, and a
// single-unit item Y taken once (or nothing after W): the matcher takes the whole run of X's
// units (giving one back would begin W at a unit of X), then the first alternative in their
// order whose text follows there (a group keeps the first alternative that matches), and a
// unit of Y must follow it, so its match at a place is counted directly (`\s+(A|At|He|The)\s`;
// see CRunWords::Of in rules_leads.cpp). It reads the compiled pattern's nodes: the pattern
// must outlive it.
class CRunWords {
 public:
  // Null when the pattern is not of that shape.
  static std::shared_ptr<const CRunWords> Of(const CRegex &pattern);
  // Whether the matcher's match at `pos` in text[0, end) is non-empty (*length: its length).
  bool MatchHere(const WCHAR *text, UINT end, UINT pos, UINT *length) const;

 private:
  const RegexNode *run = nullptr, *then = nullptr;  // X and Y (null: nothing after W)
  std::vector<std::u16string> words;                // W's alternatives, in order
  uint64_t runUnits[2] = {}, thenUnits[2] = {};     // the units below 128 X and Y take
  // By unit below 128, W's alternatives beginning with it, in order.
  std::array<std::vector<uint16_t>, 128> byFirst;
};

class CRuleSet {
 public:
  void Clear();
  void Compile(const std::vector<const RuleItem *> &rules);
  UINT BreakCount() const { return static_cast<UINT>(breaks.size()); }
  UINT ExceptionCount() const { return static_cast<UINT>(exceptions.size()); }
  // Splits text[0, length) into segments interned in `pool`; false when matching had to give up.
  bool Split(const WCHAR *text, UINT length, CTextPool &pool, std::vector<const WCHAR *> &segments) const;
  // Splitting takes the plain path: each rule searched on its own with the general matcher
  // (to compare the paths in tests).
  void SetReference(bool on) { reference = on; }

 private:
  // Where a match of a rule's beforebreak pattern can end so that its afterbreak may match
  // right there, when the patterns tell (see BreakEndsOf in rules_ends.cpp).
  struct BreakEnds {
    CUnitFinder last;                           // the unit such a match ends with
    std::shared_ptr<const CUnitBitmap> next;    // the unit after it
    const std::vector<FlatStep> *items = nullptr;  // the beforebreak pattern's items
    // Without `last`: the item before those at the end that may take nothing, whose runs of
    // units (`run`) tell where the matches reaching it end.
    size_t runItem = 0;
    CUnitFinder run;
    // Without `last`, for units below 128: the pass over the items after `runItem` read as a
    // table, a row of 128 for each of them (the first at runItem + 1): the first item from that
    // one on that takes the unit (its row), or kPassOut when none does (empty: not made).
    static constexpr uint8_t kPassOut = 0xFF;
    std::vector<uint8_t> passRows;
    // Whether matches of `other`'s pattern end where this one's do (one pattern, one unit after).
    bool Alike(const BreakEnds &other) const {
      return items == other.items && runItem == other.runItem && next == other.next && last.Key() == other.last.Key();
    }
    // The least start of a match of the items ending at `end`, none below `floor`.
    UINT LeastStart(const WCHAR *text, UINT floor, UINT end) const;
    // Without `last`: the places of the units of `run` in one text, ascending, when listed
    // (null: looked for), read from `at` on (the questions of one walk come with growing `from`).
    struct Runs {
      const std::vector<UINT> *list = nullptr;
      size_t at = 0;
    };
    // The list for Runs from the text's lists, when `positions` covers the whole text and
    // another search had it listed.
    const std::vector<UINT> *RunList(const WCHAR *text, UINT length, CUnitPositions *positions) const;
    // The first place g >= from + 1, g < length, that such a match may end at; length when none.
    UINT NextEnd(const WCHAR *text, UINT length, UINT from, Runs *runs = nullptr) const;
    // Without `last`: where the pass from m, a unit of `run` at or after *passed, ends when a
    // match may end there (length otherwise); *passed: the end of the run of `run`'s units from m.
    UINT PassFrom(const WCHAR *text, UINT length, UINT m, UINT *passed) const;
  };
  // The units on both sides of every place where a rule may break: its beforebreak pattern's
  // last two units (one way for each alternative) before it and its afterbreak pattern's first
  // two after it (see BreakWindowOf in rules_ends.cpp). A walk stops once it is past the last
  // such place in its text.
  struct BreakWindow {
    struct Side {
      const uint64_t *near = nullptr;  // the unit next to the place
      const uint64_t *far = nullptr;   // the one beyond it (null: any)
    };
    std::vector<Side> tails, heads;  // empty: any
    // The units of every tail's `far` and of every head's `near` (null: any), looked at first.
    const uint64_t *tailsFar = nullptr, *headsNear = nullptr;
    std::vector<std::shared_ptr<const CUnitBitmap>> sets;  // the sets they point to
    CUnitFinder near;  // the units next to the place on the side looked for
    bool byHeads = false;  // that side: the heads' (else the tails')
    // When `near` is one to four units: they (the first again after them), compared sixteen
    // units at a time.
    UINT fewCount = 0;
    WCHAR few[4] = {0, 0, 0, 0};
    // Whether a break may lie at f (0 < f < length).
    bool At(const WCHAR *text, UINT length, UINT f) const;
    // The last place where one may lie (0: none); the places of the units next to them are
    // read from `positions` when another search listed them there.
    UINT Last(const WCHAR *text, UINT length, CUnitPositions *positions) const;
  };
  struct FixedUnits;
  struct CompiledRule {
    // Rules written alike share one compiled pattern.
    std::shared_ptr<const CRegex> before;
    std::shared_ptr<const CRegex> after;  // null when the rule has none
    std::shared_ptr<const BreakEnds> ends;  // null: its matches may end anywhere
    std::shared_ptr<const BreakWindow> window;  // null: no afterbreak, nothing told, or not walked
    std::shared_ptr<const CUnitLed> led;    // null: its matches are searched for
    // Without `led`, for a break rule: its matches are found from the key units' places (see
    // CScanCursor::NextWord); null: they are searched for.
    std::shared_ptr<const CWordLed> word;
    // With `led`: its afterbreak (if any) is matched by `afterSteps`, `afterUnits` or
    // `afterWords`, and its walk is read at the head places directly (see
    // CScanCursor::NextDirect).
    bool direct = false;
    // With `led`: the units the afterbreak pattern's matches can begin with (null: any).
    std::shared_ptr<const CUnitBitmap> afterFirst;
    // With `led` or `word`: the afterbreak pattern's match counted directly (null: asked of
    // the matcher); such a walk asks its afterbreak at every unit its matches begin with (or
    // end with), and that is most of what is left of its work.
    std::shared_ptr<const CUnitSteps> afterSteps;
    std::shared_ptr<const FixedUnits> afterUnits;  // null: the afterbreak is matched by the matcher
    // Places where the afterbreak pattern cannot match, told before asking the matcher (null: none).
    std::shared_ptr<const CRunGate> afterGate;
    // The afterbreak pattern's match counted directly, without steps (null: asked of the matcher).
    std::shared_ptr<const CRunThen> afterRun;
    std::shared_ptr<const CRunWords> afterWords;
  };
  struct Match {
    UINT brk, end;  // the break position and where the afterbreak match ends
  };
  // Where the segment after a break at `brk` begins, when the rule's afterbreak matched up to
  // `end`: past the white space it took at the break, so that the blanks between two segments
  // belong to neither, while what it matched beyond them (the first letter of the next
  // sentence) stays with the next segment.
  static UINT NextStart(const WCHAR *text, UINT brk, UINT end);
  static constexpr USHORT kUnknownSize = 0xFFFF;
  static USHORT Size(UINT size) { return size < kUnknownSize ? static_cast<USHORT>(size) : kUnknownSize; }
  // A place where a rule's beforebreak pattern may match, with what matching there gave while
  // the text was gathered (a match past the start of the searched text does not depend on where
  // that text begins, so it holds for every search but one beginning right there).
  struct Start {
    UINT pos;
    USHORT before;  // length of the beforebreak match at pos (0: none), or kUnknownSize
    USHORT after;   // length of the afterbreak match where that one ends (0: none), or kUnknownSize
  };
  // A pattern that has only one way of matching: a fixed number of units, each of one set, and
  // assertions at fixed places among them (see FixedUnitsOf in rules_fixed.cpp).
  struct FixedUnits {
    struct Item {
      const RegexNode *node;  // a single-unit item or an assertion; null: the literal `ch`
      WCHAR ch;
      UINT at;  // its place from the match's start
      // A single-unit item with bits (read as the matcher reads them): those bits; else null.
      const uint64_t *bits = nullptr;
      bool negated = false;
      // Whether it holds for a match at `pos` (its units within the text).
      inline bool Holds(const WCHAR *text, UINT length, UINT pos) const;
      // For a single-unit item: whether it takes unit c.
      inline bool Takes(WCHAR c) const;
    };
    std::vector<Item> items;  // in the order they are checked
    UINT size = 0;            // the units of a match
    // A unit every match holds `anchorAt` units from its start, of a few units rare in text
    // (`anchor`; no set when there is none such), and the items to check where one is found
    // (the first `checks`: all but the anchor's).
    UINT anchorAt = 0;
    CUnitFinder anchor;
    UINT checks = 0;
    // The length of the match at `pos` in text[0, length) (0: none).
    UINT MatchAt(const WCHAR *text, UINT length, UINT pos) const;
    // Whether the first `count` items hold for a match at `pos` (its units within the text).
    bool Holds(const WCHAR *text, UINT length, UINT pos, UINT count) const;
    // Every match in text[0, length), in order (the anchor's places read from `positions`).
    void List(const WCHAR *text, UINT length, CUnitPositions *positions, std::vector<Start> &out) const;
  };
  // The places where one rule's beforebreak pattern may match, in ascending order.
  struct StartList {
    bool listed = false;  // false: anywhere (the rule searches the text itself)
    // A place not listed may still match where a search begins (the list holds the matches
    // of a search over the whole text rather than every place where one may begin).
    bool atBegin = false;
    const Start *data = nullptr;
    size_t size = 0;
  };
  // Rule numbers count the break rules first, then the exception rules.
  // The places gathered for one text: for rules found through their leads, those where a lead
  // occurs; for rules that share their beforebreak pattern, its matches, searched for once.
  struct Starts {
    bool gathered = false;                         // false: every rule searches the text itself
    std::vector<Start> found;                      // by rule, then position
    std::vector<UINT> rules;                       // the rules with places in `found`, ascending
    std::vector<std::pair<size_t, size_t>> spans;  // their places in `found`
    std::vector<std::vector<Start>> shared;        // by group of rules sharing a pattern
    std::vector<bool> sharedListed;                // false: that group's search gave up
    CUnitPositions *positions = nullptr;           // the anchor units' places, listed as searches ask
    // By break rule: it is known to break nowhere in the text (empty: none is known).
    std::vector<bool> unmatched;
  };
  class CScanCursor;
  class CEndTable;
  // For one afterbreak pattern over one text: its leftmost match at or after every place from
  // `from` up to `next` starts at `next` (length: none from `from` on), as the first search
  // found; with `haveLast`, `last` is the greatest start at or after `lastFrom` (0: none).
  // Its searches have an allowance of their own, and once it runs out (`aborted`) the walks
  // search with their own instead.
  struct AfterMatches {
    explicit AfterMatches(UINT length) : context(CMatchContext::StepsForText(length)) {}
    CMatchContext context;
    UINT from = 0, next = 0, lastFrom = 0, last = 0;
    bool known = false, haveLast = false, aborted = false;
  };
  // By afterbreak pattern, over one text: rules sharing the pattern share what was found.
  using LastStarts = std::unordered_map<const CRegex *, AfterMatches>;
  // What one of the walks over a text whose rules' matches end alike (BreakEnds of one
  // pattern, with one unit after) found last of those ends: from `from`, the next end and the
  // least start of a match ending there; the others asking from the same place read it.
  struct EndsAnswer {
    bool known = false;
    UINT from = 0, end = 0, least = 0;
  };
  enum class OnePass { kDone, kFailed, kListed };  // kListed: an exception rule gave up, list the matches
  const CompiledRule &Rule(size_t k) const { return k < breaks.size() ? breaks[k] : exceptions[k - breaks.size()]; }
  size_t RuleCount() const { return breaks.size() + exceptions.size(); }
  void BuildIndex();
  static std::shared_ptr<const BreakEnds> BreakEndsOf(const CRegex &before, const CRegex &after);
  static std::shared_ptr<const BreakWindow> BreakWindowOf(const CRegex &before, const CRegex &after);
  // `findable`: with a unit to be found by, when it has one.
  static std::shared_ptr<const FixedUnits> FixedUnitsOf(const CRegex &regex, bool findable);
  static bool BeginsAtBoundary(const CRegex &regex, bool *only = nullptr);
  // How many rules a candidate stands for.
  size_t Copies(UINT rule) const { return rule < alikeCount.size() ? alikeCount[rule] : 1; }
  // `next`, when given: where the look-up of a later rule begins (rules asked in ascending
  // order mostly find their entry there).
  StartList Of(const Starts &starts, size_t rule, size_t *next = nullptr) const;
  // The rules that may match in the text, ascending: those with gathered places and those
  // that search by themselves.
  std::vector<UINT> Candidates(const Starts &starts) const;
  OnePass SplitInOnePass(const WCHAR *text, UINT length, const Starts &starts, CTextPool &pool,
                         std::vector<const WCHAR *> &segments) const;
  void Gather(const WCHAR *text, UINT length, Starts &starts) const;
  bool Scan(const CompiledRule &rule, const WCHAR *text, UINT length, const StartList &starts,
            std::vector<Match> &out) const;
  static SearchResult Listed(const CompiledRule &rule, const WCHAR *sub, UINT n, UINT p, UINT from,
                             const StartList &starts, size_t &next, CMatchContext &context, UINT *s, UINT *f,
                             const Start **used);
  void GatherShared(const WCHAR *text, UINT length, Starts &starts) const;
  bool Breaks(const WCHAR *text, UINT length, const Starts &starts, std::vector<Match> &triples) const;
  bool Cancel(const WCHAR *text, UINT length, const Starts &starts, const std::vector<Match> &triples,
              std::vector<bool> &removed) const;
  bool CancelInTurn(const WCHAR *text, UINT length, const Starts &starts, const std::vector<Match> &triples,
                    std::vector<bool> &removed) const;

  std::vector<CompiledRule> breaks;
  std::vector<CompiledRule> exceptions;
  bool reference = false;
  // Made once per compilation: the leads of all rules in one index, and the rules without
  // leads, some of which share their pattern.
  CPrefixIndex leads;
  std::vector<UINT> leadRule;                 // by lead: its rule
  std::vector<std::u16string_view> leadText;  // by lead: its text (in its rule's pattern)
  // By lead: the length of its rule's match where it occurs and the assertions hold, when the
  // lead alone tells (CRegex::LeadMatch); kNotAsked until the lead is first found.
  static constexpr UINT kNotAsked = 0xFFFFFFFEu;
  mutable std::unique_ptr<std::atomic<UINT>[]> leadMatch;
  UINT LeadMatch(UINT k) const {
    UINT known = leadMatch[k].load(std::memory_order_relaxed);
    return known != kNotAsked ? known : AskLeadMatch(k);
  }
  UINT AskLeadMatch(UINT k) const;
  // By lead: its rule's match fails after a word unit (see BeginsAtBoundary).
  std::vector<bool> leadAfterWord;
  // By lead: besides, the assertions hold wherever it follows no word unit.
  std::vector<bool> leadAfterWordOnly;
  std::vector<bool> indexed;                  // by rule: found through its leads
  // Rules written alike (the same patterns, both break or both exception rules) match alike:
  // only the first of them is searched, and its matches count for all.
  std::vector<UINT> firstAlike;               // by rule: the first rule written alike
  std::vector<UINT> alikeCount;               // by rule: how many are written alike
  // By break rule: 1 + the group of the rules walked whose matches end alike (BreakEnds of one
  // pattern with one unit after), for groups of two or more (0: none); `endsGroups` of them.
  std::vector<UINT> endsGroup;
  UINT endsGroups = 0;
  std::vector<UINT> selfSearching;            // the first rules without leads, ascending
  std::vector<int> groupOf;                   // by rule: its group sharing a pattern, or -1
  std::vector<std::vector<UINT>> groups;      // the rules of each such group
  // By group: its pattern when it has one way of matching and a unit to be found by (its
  // matches are then listed without searching), else null.
  std::vector<std::shared_ptr<const FixedUnits>> groupFixed;
  // The groups of such patterns anchored on sets of a few units within the widest of them, that
  // one first (see GatherShared); empty unless there are two or more.
  static constexpr size_t kStopGroups = 8;
  std::vector<UINT> stopGroups;
  // By stop group (as `stopGroups`): its break rules whose afterbreak is of fixed units, asked
  // where each match ends in that pass; a rule whose afterbreak holds after none breaks nowhere.
  std::vector<std::vector<UINT>> stopBreaks;
  // Exception rules answered at each break position instead of walked (null: none such).
  std::shared_ptr<const CEndTable> endTable;
  // What the pass over the stops (see GatherShared) reads next to each stop, as bits of one
  // word: bit i for what stop group i's pattern takes there (its own checks follow where its
  // bit is left), and after them, for the break rules that search the text by themselves with
  // their patterns anchored on units of the widest group's set, what their searches check
  // there before matching. A rule none of whose bits any stop leaves matches nowhere in the text.
  struct StopWindows {
    // By place (two units before the stop, one before, the stop, one after and two after,
    // and the first unit after the run of `skip` units that follows it) and unit below
    // kLatinUnits: the bits whose checks take that unit there. A unit past them, or a place
    // past the text's edges, leaves every bit.
    uint64_t takes[6][kLatinUnits] = {};
    const uint64_t *skip = nullptr;  // null: no check past a run
    uint64_t runToEnd = ~uint64_t{0};  // the bits that hold where the run reaches the text's end
    std::vector<std::pair<UINT, uint64_t>> rules;  // a break rule and its bits
    uint64_t Bits(const WCHAR *text, UINT length, UINT x) const;
  };
  std::shared_ptr<const StopWindows> stopWindows;
  void BuildStopWindows();
};

}  // namespace srx
