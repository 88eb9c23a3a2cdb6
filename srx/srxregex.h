// Regular expressions of SRX rules: compiled once, searched over UTF-16 code units.
#pragma once
#include <win32/types.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace srx {

struct RegexNode;
struct CUnitBitmap;
struct FlatStep;

class CMatcher;
class CUnitFinder;

// Where the units of a few sets occur in one text: each set's positions are listed once, on
// the first search that asks, for every search over that text that looks for the same set.
class CUnitPositions {
 public:
  CUnitPositions(const WCHAR *text, UINT length) : text(text), length(length) {}
  CUnitPositions(const CUnitPositions &) = delete;
  CUnitPositions &operator=(const CUnitPositions &) = delete;
  // The ascending positions in the whole text of the units of `finder`'s set; null when its
  // set stands for every unit, when it is not listed yet and `list` is false, or when it
  // holds more than one unit in four or the lists would hold more places than the text has
  // units (such sets are found about as fast by looking, and the lists stay small).
  // *before (when not null): the unit right before each listed position, in the same order (0
  // before the text), listed on the first search that asks.
  const std::vector<UINT> *Of(const CUnitFinder &finder, bool list, const WCHAR **before);
  // The unit at each of the places Of gives for `finder`'s set of a few units, in the same
  // order, in a long text; null when they are not listed (or the set is not of a few units, or
  // the text not long).
  const WCHAR *UnitsAt(const CUnitFinder &finder) const;
  // Texts of so many units or more are long: their lists of a few units are made from others.
  static constexpr UINT kLongText = 1u << 15;
  // Whether text[0, end) is the end part of the listed text (*offset: where it begins there).
  bool Covers(const WCHAR *part, UINT end, UINT *offset) const {
    if (part < text || part > text + length || static_cast<UINT>(part - text) + end != length) return false;
    *offset = static_cast<UINT>(part - text);
    return true;
  }

 private:
  const WCHAR *text;
  UINT length;
  struct List {
    const void *units = nullptr;
    bool whole = true;  // false: the set is left to the searches to look for
    std::vector<UINT> positions;
    std::vector<WCHAR> before;  // the unit before each
    UINT fewCount = 0;          // a set of one to four units: they, and the unit at each place
    WCHAR few[4] = {};
    std::vector<WCHAR> at;      // in a long text (see FromListed)
  };
  // Makes the list of `finder`'s set of a few units from one listed before that holds every
  // unit of the set; false when none does (the text is read instead). Only in a long text,
  // whose lists of a few units note the unit at each place as they are found, while it is at
  // hand: reading them later would read the whole text again (a short text is read again at
  // about the cost of the lists).
  bool FromListed(const CUnitFinder &finder, size_t most, List &made) const;
  std::deque<List> lists;  // stays where it is
  size_t listedCount = 0;  // the places in all lists
};

// The work allowed to the backtracking matcher and its scratch memory, reused by every
// search of one scan. Patterns such as ".*.*.*x" would otherwise take time growing with a
// high power of the text length; past the budget a scan fails instead.
class CMatchContext {
 public:
  // `reference`: every search takes the general backtracking path (for comparing paths in tests).
  explicit CMatchContext(uint64_t steps, bool reference = false) : left(steps), reference(reference) {}
  // Room for the usual work of one rule on a text of `length` code units.
  static uint64_t StepsForText(UINT length) { return (uint64_t{1} << 22) + uint64_t{512} * length; }
  bool Spend() { return left ? (--left, true) : false; }
  // `count` steps at once: false (and none left) when fewer remain, as spending them one by one
  // would have run out.
  bool Spend(UINT count) {
    if (left < count) {
      left = 0;
      return false;
    }
    left -= count;
    return true;
  }
  bool Reference() const { return reference; }
  bool Exhausted() const { return left == 0; }
  // Searches read where their anchor units lie from `positions` (null: they look for them);
  // `list`: a set not yet listed is listed then.
  void UsePositions(CUnitPositions *positions, bool list) {
    this->positions = positions;
    listPositions = list;
    lastKey = nullptr;
    lastList = nullptr;
  }

 private:
  friend class CMatcher;
  friend class CRegex;
  CUnitPositions *positions = nullptr;
  bool listPositions = false;
  // Where the last search left off in a list of positions, to go on from there.
  const void *lastKey = nullptr;
  const std::vector<UINT> *lastList = nullptr;
  const WCHAR *lastBefore = nullptr;
  size_t lastIndex = 0;
  struct Frame {
    UINT pos;       // where the item is tried
    UINT k;         // the next alternative to ask for
    UINT repBase;   // its repetition positions in `reps`
    UINT repCount;  // repetitions found so far
  };
  uint64_t left;
  bool reference;
  std::vector<Frame> frames;
  std::vector<UINT> reps;
  std::vector<std::pair<UINT, UINT>> groups;  // start and length of each group's last match
};

enum class SearchResult { kFound, kNone, kAborted };

// The units below this are ASCII and the Latin letters of most European texts.
constexpr UINT kLatinUnits = 0x250;

// Finds the code units of one set in a text: eight units at a time when the set is one to
// four units, or its ASCII part four ranges at most (with its accented letters too when the
// ranges left hold them; the units from `wide` on checked one by one).
class CUnitFinder {
 public:
  // A null set stands for every code unit.
  void Use(std::shared_ptr<const CUnitBitmap> set);
  bool Has(WCHAR c) const { return !words || (words[c >> 6] >> (c & 63)) & 1; }
  // What tells its set apart from others (sets are kept once); null for every code unit.
  const void *Key() const { return words; }
  // Whether its set is one to four code units (found eight units at a time).
  bool Few() const { return fewCount != 0; }
  // Those units (FewCount of them; none unless Few).
  const WCHAR *FewUnits() const { return few; }
  UINT FewCount() const { return fewCount; }
  // The bits of its set; null for every code unit.
  const uint64_t *Words() const { return words; }
  // The first position at or after `pos` holding a unit of the set; `end` when there is none.
  UINT Next(const WCHAR *text, UINT end, UINT pos) const;
  // The last position at or before `pos` holding one; kNowhere when there is none.
  static constexpr UINT kNowhere = 0xFFFFFFFFu;
  UINT Previous(const WCHAR *text, UINT pos) const;
  // Appends the positions in text[0, end) holding a unit of the set, ascending, in one pass;
  // false (with some of them appended) when there are more than `most`. *units (when not null):
  // the unit at each position appended, in the same order.
  bool List(const WCHAR *text, UINT end, size_t most, std::vector<UINT> &out, std::vector<WCHAR> *units = nullptr) const;
  // Calls `visit` with `context` and each position in text[from, end) holding a unit of the
  // set, ascending, in one pass, until it returns false; false when it did.
  using Visit = bool (*)(void *context, UINT pos);
  bool Each(const WCHAR *text, UINT end, UINT from, void *context, Visit visit) const;
  // Each with `visit(pos)` called where it is made (in the matcher's own source only).
  template <class F>
  bool EachUnit(const WCHAR *text, UINT end, UINT from, F &&visit) const;

 private:
  struct Ranges {
    bool used = false;
    UINT count = 0;
    WCHAR low[4] = {0, 0, 0, 0};  // with `high`: `count` ranges, the first again after them
    WCHAR high[4] = {0, 0, 0, 0};
    WCHAR wide = 0;
  };
  static bool AsciiRanges(const CUnitBitmap &set, Ranges *ranges);
  // List for a set of one to four units (found exactly, eight units at a time).
  bool ListFew(const WCHAR *text, UINT end, size_t most, std::vector<UINT> &out, std::vector<WCHAR> *units) const;
  UINT NextInRanges(const WCHAR *text, UINT end, UINT pos) const;

  std::shared_ptr<const CUnitBitmap> set;
  const uint64_t *words = nullptr;  // its bits
  UINT fewCount = 0;                // when it is 1 to 4 code units: they (the first again after them)
  WCHAR few[4] = {0, 0, 0, 0};
  Ranges ranges;
};

struct CSearchPlan;

class CRegex {
 public:
  ~CRegex();
  CRegex(const CRegex &) = delete;
  CRegex &operator=(const CRegex &) = delete;

  // Null when the pattern has an error.
  static std::unique_ptr<CRegex> Compile(const WCHAR *pattern, UINT length);

  // Leftmost non-empty match starting at or after `from` in text[0, end).
  SearchResult Search(const WCHAR *text, UINT end, UINT from, CMatchContext &context, UINT *start,
                      UINT *stop) const;
  // Length of the first match at exactly `pos` (0 for none or an empty one).
  SearchResult MatchAt(const WCHAR *text, UINT end, UINT pos, CMatchContext &context, UINT *length) const;
  // The match Search from `pos` would find when it begins at `pos` itself (kNone otherwise).
  SearchResult MatchHere(const WCHAR *text, UINT end, UINT pos, CMatchContext &context, UINT *length) const;
  // The greatest start at or after `from` (at least 1) of a non-empty match in text[0, end)
  // (kNone when none has one).
  SearchResult LastStart(const WCHAR *text, UINT end, CMatchContext &context, UINT *start, UINT from = 1) const;
  // For a match that Search found at `start`: the last start up to which each later one, one
  // unit further into the same run, begins a match with the same end (`start` when none does
  // or it is not known).
  UINT SameUpTo(const WCHAR *text, UINT end, UINT start) const;
  bool Anchored() const { return anchored; }
  // The plan its searches follow when they look at the places of an anchor (see CSearchPlan;
  // null: they do not).
  const CSearchPlan *AnchorPlan() const;
  // Whether matches are found in one forward pass (cheap and bounded by their length).
  bool Linear() const { return !linear.empty(); }
  // Code units every match begins with; empty when unknown or when matches must begin at 0.
  std::u16string_view Prefix() const { return anchored ? std::u16string_view() : std::u16string_view(prefix); }
  // Literal texts of two units or more, one of which begins every non-empty match (none of
  // them begins another); empty when unknown.
  const std::vector<std::u16string> &Leads() const {
    MakeLeads();
    return leads;
  }
  // The code units a non-empty match can end with (its unit set); null when any may.
  const CUnitBitmap *EndUnits() const;
  // Whether every match is one of the leads, where the assertions the pattern begins with hold
  // there (no lead begins another, no assertion follows). Where a lead occurs, whether the
  // pattern matches it is then known from the lead alone once those assertions hold: no way of
  // matching reads past it.
  bool LeadsWhole() const {
    MakeLeads();
    return leadsWhole;
  }
  // The length of the match where `lead` occurs and the assertions hold (the lead's or 0), for
  // every lead with LeadsWhole and otherwise for leads no other way of matching begins or is
  // begun by; kNotKnown when that cannot be told from the lead alone.
  static constexpr UINT kNotKnown = 0xFFFFFFFFu;
  // A place in the text not known (see TryStart).
  static constexpr UINT kUnknownEnd = 0xFFFFFFFFu;
  UINT LeadMatch(std::u16string_view lead, CMatchContext &context) const;
  // Whether the assertions every match begins with hold at `pos`.
  bool BeginsAt(const WCHAR *text, UINT end, UINT pos) const { return AssertionsHold(text, end, pos); }
  // The compiled pattern's top node.
  const RegexNode &Root() const { return *root; }

 private:
  friend class CMatcher;
  explicit CRegex(std::unique_ptr<RegexNode> root, UINT groups);
  bool MayStartWith(WCHAR c) const { return first.Has(c); }

  std::unique_ptr<RegexNode> root;
  UINT groupCount;
  // Readies what searching from a position uses (the members below that are mutable).
  // (Searches ask at every call: once it is done, a flag answers without the once-call's lock.)
  void Prepared() const {
    if (ready.load(std::memory_order_acquire)) return;
    std::call_once(prepared, [this] {
      PrepareSearch();
      ready.store(true, std::memory_order_release);
    });
  }
  void PrepareSearch() const;
  bool Tried(const WCHAR *text, UINT end, UINT pos) const;
  // Whether the assertions every match begins with hold at `pos`.
  bool AssertionsHold(const WCHAR *text, UINT end, UINT pos) const;
  // Search by the plan's anchor: only the starts from which a match can reach one.
  SearchResult SearchAnchored(CMatcher &matcher, const WCHAR *text, UINT end, UINT from, UINT last,
                              UINT *start, UINT *stop) const;
  // Search by `second`: the starts right before one of its units.
  SearchResult SearchBySecond(CMatcher &matcher, const WCHAR *text, UINT end, UINT from, UINT last, UINT *start,
                              UINT *stop) const;
  // Whether the plan lets a match begin at `pos`; when not, *skip: the last start known to
  // have none either.
  // `runEnd`: where the plan's run from `pos` ends, when the caller knows (else kUnknownEnd).
  bool Viable(CMatcher &matcher, const CSearchPlan &plan, const WCHAR *text, UINT end, UINT pos, UINT *skip,
              UINT runEnd = kUnknownEnd) const;
  // Whether a match begins at `pos`; on kNone, `pos` may move on to the last start known to
  // have none either. `runEnd` as for Viable. `matchFirst`: most starts tried begin a match (the
  // plan is asked only where a pattern matched in one pass has none).
  SearchResult TryStart(CMatcher &matcher, const WCHAR *text, UINT end, UINT &pos, UINT *stop,
                        UINT runEnd = kUnknownEnd, bool matchFirst = false) const;

  // Patterns that never need to step back (a sequence of single-unit items, strings and
  // assertions, where no repetition could give up a unit to what follows): their items,
  // matched in one forward pass; empty for the rest.
  std::vector<const RegexNode *> linear;
  std::vector<FlatStep> linearSteps;  // how the matcher steps through them
  std::vector<const RegexNode *> assertions;  // the zero-width items every match begins with
  mutable std::once_flag prepared;
  mutable std::atomic<bool> ready{false};
  mutable CUnitFinder first;                      // code units that can begin a non-empty match
  // When matches may begin with white space and every match has one of a few other code units
  // right after its first: those few, looked for instead (none: the first units are).
  mutable CUnitFinder second;
  // When every alternative's match takes one unit and then one of a set: that set's bits (null:
  // not known), checked before a start is tried.
  mutable std::shared_ptr<const CUnitBitmap> nextUnits;
  mutable const uint64_t *nextWords = nullptr;
  mutable std::unique_ptr<const CSearchPlan> plan;  // null: every start is tried
  mutable std::once_flag endsMade;
  mutable std::shared_ptr<const CUnitBitmap> ends;  // see EndUnits
  std::u16string prefix;               // code units every match begins with
  // The leads and what they tell, worked out when first asked: the rules a table answers
  // never need them, and patterns of large alternations spell out many.
  void MakeLeads() const;
  mutable std::once_flag leadsMade;
  mutable std::vector<std::u16string> leads;
  mutable bool leadsWhole = false;
  mutable bool leadsDistinct = false;  // with leadsWhole: no group's alternatives begin one another
  // Without leadsWhole, by lead: a match where it occurs can only be the lead (made on first ask).
  bool LeadAlone(std::u16string_view lead) const;
  mutable std::once_flag aloneMade;
  mutable std::vector<bool> leadsAlone;
  bool anchored = false;               // a match can only begin at position 0
};

}  // namespace srx
