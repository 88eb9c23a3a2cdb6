// Splitting with all rules walked side by side, so that their matches are never listed.
#include <algorithm>
#include <cstdint>
#include <functional>

#include "end_table.h"
#include "regex_node.h"
#include "scan_cursor.h"

namespace srx {
namespace {

// Cursors waiting at their next break position, least position first and, among equal
// positions, least cursor number first (both in one key, so that one comparison orders them).
class CHeadQueue {
 public:
  static uint64_t Key(UINT pos, size_t cursor) { return uint64_t{pos} << 32 | static_cast<UINT>(cursor); }
  static UINT Pos(uint64_t key) { return static_cast<UINT>(key >> 32); }
  static size_t Cursor(uint64_t key) { return static_cast<UINT>(key); }

  bool Empty() const { return keys.empty(); }
  uint64_t Top() const { return keys.front(); }
  void Push(uint64_t key) {
    size_t hole = keys.size();
    keys.push_back(key);
    while (hole > 0 && keys[(hole - 1) / 2] > key) {
      keys[hole] = keys[(hole - 1) / 2];
      hole = (hole - 1) / 2;
    }
    keys[hole] = key;
  }
  void Pop() {
    uint64_t last = keys.back();
    keys.pop_back();
    if (!keys.empty()) Sink(last);
  }
  // Pop and Push(key) in one.
  [[gnu::always_inline]] void ReplaceTop(uint64_t key) { Sink(key); }

 private:
  // Puts key at the top and moves it down to its place.
  [[gnu::always_inline]] void Sink(uint64_t key) {
    size_t hole = 0, size = keys.size();
    uint64_t *at = keys.data();
    for (size_t child = 1; child < size; child = 2 * hole + 1) {
      child += child + 1 < size && at[child + 1] < at[child];  // the lesser child, counted rather than branched to
      if (at[child] >= key) break;
      at[hole] = at[child];
      hole = child;
    }
    at[hole] = key;
  }

  std::vector<uint64_t> keys;
};

}  // namespace

// The break matches at each position, in the order listing and sorting them would give (the
// one reaching furthest first, the earlier rule among equals), lose as many of their first
// as exception rules match there; what is left splits the text as in Split.
CRuleSet::OnePass CRuleSet::SplitInOnePass(const WCHAR *text, UINT length, const Starts &starts, CTextPool &pool,
                                           std::vector<const WCHAR *> &segments) const {
  // Only the rules that may match are walked, in rule order.
  std::vector<UINT> candidates = Candidates(starts);
  size_t breakCount = static_cast<size_t>(
      std::lower_bound(candidates.begin(), candidates.end(), static_cast<UINT>(breaks.size())) - candidates.begin());
  std::vector<CScanCursor> walks, cancels;
  LastStarts lasts;
  walks.reserve(breakCount);
  size_t nextListed = 0;  // candidates ascend, and so do the rules with gathered places
  for (size_t k = 0; k < breakCount; ++k)
    walks.emplace_back(breaks[candidates[k]], text, length, Of(starts, candidates[k], &nextListed), false, &lasts,
                       starts.positions);
  // Walks of rules whose matches end alike read one another's answers (see EndsAnswer).
  std::vector<EndsAnswer> endsAnswers(endsGroups);
  for (size_t k = 0; k < walks.size(); ++k)
    if (UINT g = endsGroup.empty() ? 0 : endsGroup[candidates[k]]) walks[k].ShareEnds(&endsAnswers[g - 1]);
  std::vector<Match> heads(breakCount);
  std::vector<bool> live(breakCount);
  // Walks read at the places of one set of head units go through the text's list of them
  // together, as one entry of the queue below (numbered after the walks): each place is read
  // once for all of them, and their matches breaking at one position come out at once. A
  // walk's match waits until the place read last lies past its break position, so that every
  // match breaking there is known.
  static constexpr UINT kNoBreak = ~UINT{0};
  struct Grouped {
    CScanCursor *walk;
    UINT from;  // the walk's HeadFrom
    bool waits;
    Match match;
    size_t copies;
  };
  struct HeadGroup {
    const CUnitFinder *units;
    std::vector<Grouped> walks;  // in rule order
    const std::vector<UINT> *places = nullptr;
    size_t next = 0;   // the first place not read
    size_t going = 0;  // walks that may still match
    // Reads the places up to the first lying at or past the least break position of the
    // waiting matches; that position (kNoBreak: none), false when matching gave up.
    [[gnu::noinline]] bool Read(UINT length, UINT *least) {
      UINT b = kNoBreak;
      for (const Grouped &w : walks)
        if (w.waits) b = std::min(b, w.match.brk);
      const UINT *at = places->data();
      const size_t count = places->size();
      for (; going && next < count && at[next] < b; ++next) {
        const UINT x = at[next];
        for (Grouped &w : walks) {
          if (w.from > x) continue;
          SearchResult r = w.walk->AtHead(x, &w.match);
          if (r == SearchResult::kAborted) return false;
          w.from = w.walk->HeadFrom();
          if (r == SearchResult::kFound) {
            w.waits = true;
            b = std::min(b, w.match.brk);
          }
          if (w.from >= length) --going;
        }
      }
      *least = b;
      return true;
    }
  };
  std::vector<HeadGroup> headGroups;
  std::vector<bool> grouped;  // by walk (empty: none is)
  // (A short text, such as a paragraph, has few places to read: grouping would cost more.)
  constexpr UINT kGroupedText = 1u << 12;
  if (UINT offset = 0; length >= kGroupedText && starts.positions && starts.positions->Covers(text, length, &offset) &&
                       offset == 0) {
    // (Made apart from the walks' loop below, which stays small.)
    [&]() __attribute__((noinline)) {
      for (size_t k = 0; k < walks.size(); ++k) {
        const CUnitFinder *units = walks[k].HeadUnits();
        if (!units) continue;
        auto group = std::find_if(headGroups.begin(), headGroups.end(),
                                  [&](const HeadGroup &g) { return g.units->Key() == units->Key(); });
        if (group == headGroups.end()) group = headGroups.insert(headGroups.end(), HeadGroup{units, {}});
        group->walks.push_back({&walks[k], 0, false, Match{}, Copies(candidates[k])});
      }
      std::erase_if(headGroups, [&](HeadGroup &g) {
        if (g.walks.size() < 2 || !(g.places = starts.positions->Of(*g.units, true, nullptr))) return true;
        g.going = g.walks.size();
        grouped.resize(breakCount);
        for (const Grouped &w : g.walks) grouped[static_cast<size_t>(w.walk - walks.data())] = true;
        return false;
      });
    }();
  }
  bool any = false;
  for (size_t k = 0; k < walks.size(); ++k) {
    if (!grouped.empty() && grouped[k]) continue;
    if (!starts.unmatched.empty() && starts.unmatched[candidates[k]]) continue;  // no match, not searched
    SearchResult r = walks[k].Next(&heads[k]);
    if (r == SearchResult::kAborted) return OnePass::kFailed;
    live[k] = r == SearchResult::kFound;
    any = any || live[k];
  }
  std::vector<UINT> groupFirst(headGroups.size(), kNoBreak);
  for (size_t g = 0; g < headGroups.size(); ++g) {
    if (!headGroups[g].Read(length, &groupFirst[g])) return OnePass::kFailed;
    any = any || groupFirst[g] != kNoBreak;
  }
  if (any) {
    // Exception rules are searched only when some break matched, as when listing.
    cancels.reserve(candidates.size() - breakCount);
    for (size_t k = breakCount; k < candidates.size(); ++k)
      cancels.emplace_back(Rule(candidates[k]), text, length, Of(starts, candidates[k], &nextListed), false, &lasts,
                           starts.positions);
  }
  // The exception rules' next matches.
  CHeadQueue queued;
  // Moves exception rule r on to its next match; false when it gave up. With `top`, r is the
  // queue's top and leaves it.
  auto advance = [&](size_t r, bool top = false) {
    Match m{};
    SearchResult result = cancels[r].Next(&m);
    if (result == SearchResult::kFound) {
      if (top)
        queued.ReplaceTop(CHeadQueue::Key(m.brk, r));
      else
        queued.Push(CHeadQueue::Key(m.brk, r));
    } else if (top) {
      queued.Pop();
    }
    return result != SearchResult::kAborted;
  };
  // Exception rules that search the text by themselves start at the first break position
  // one of their matches could end at (right after a unit their matches can end with), from
  // the text's beginning, so that their matches are the same: until there they cancel
  // nothing, and a rule that meets no such position is not searched at all. Those waiting are
  // grouped by that set of units (a set is kept once, so alike sets are one).
  struct Waiting {
    const CUnitBitmap *ends;
    std::vector<size_t> rules;
  };
  std::vector<Waiting> waiting;
  for (size_t r = 0; r < cancels.size(); ++r) {
    UINT rule = candidates[breakCount + r];
    bool listed = rule < indexed.size() && indexed[rule];
    const CUnitBitmap *ends = listed ? nullptr : Rule(rule).before->EndUnits();
    if (!ends) {
      if (!advance(r)) return OnePass::kListed;
      continue;
    }
    auto group = std::find_if(waiting.begin(), waiting.end(), [&](const Waiting &w) { return w.ends == ends; });
    if (group == waiting.end()) group = waiting.insert(waiting.end(), Waiting{ends, {}});
    group->rules.push_back(r);
  }

  // The ends of the break matches at the position (all break there; one for each rule written
  // alike): only the one that ends up deciding where the next segment starts is read.
  std::vector<UINT> here;
  CEndTable::Walked walked;  // where the table's walks stand
  // The walks that still have matches, by their next break position: most rules of a large
  // file match nowhere or stop early, and only those breaking at a position are looked at there.
  CHeadQueue alive;
  for (size_t k = 0; k < walks.size(); ++k)
    if (live[k]) alive.Push(CHeadQueue::Key(heads[k].brk, k));
  for (size_t g = 0; g < headGroups.size(); ++g)
    if (groupFirst[g] != kNoBreak) alive.Push(CHeadQueue::Key(groupFirst[g], walks.size() + g));
  std::vector<size_t> later;  // walks whose next match does not lie past the position
  UINT a = 0;
  bool woken = false;  // whether lastUnit woke the groups it could
  WCHAR lastUnit = 0;
  while (!alive.Empty()) {
    UINT at = CHeadQueue::Pos(alive.Top());
    here.clear();
    // The walks breaking here come out in rule order; one whose next match lies further on
    // takes its place in the queue at once, one that does not (no break lies after an empty
    // match, but the order does not rest on that) waits for the next position.
    do {
      size_t k = CHeadQueue::Cursor(alive.Top());
      if (k >= walks.size()) {
        // A group: its matches breaking here, then its next break position (always further on:
        // the places not read lie at or past this one, and its waiting matches break past it).
        HeadGroup &group = headGroups[k - walks.size()];
        for (Grouped &w : group.walks)
          if (w.waits && w.match.brk == at) {
            w.waits = false;
            for (size_t copy = w.copies; copy > 0; --copy) here.push_back(w.match.end);
          }
        UINT next = kNoBreak;
        if (!group.Read(length, &next)) return OnePass::kFailed;
        if (next != kNoBreak)
          alive.ReplaceTop(CHeadQueue::Key(next, k));
        else
          alive.Pop();
        continue;
      }
      for (size_t copy = Copies(candidates[k]); copy > 0; --copy) here.push_back(heads[k].end);
      SearchResult r = walks[k].Next(&heads[k]);
      if (r == SearchResult::kAborted) return OnePass::kFailed;
      if (r == SearchResult::kFound && heads[k].brk > at) {
        alive.ReplaceTop(CHeadQueue::Key(heads[k].brk, k));
        continue;
      }
      alive.Pop();
      if (r == SearchResult::kFound) later.push_back(k);
    } while (!alive.Empty() && CHeadQueue::Pos(alive.Top()) == at);
    for (size_t k : later) alive.Push(CHeadQueue::Key(heads[k].brk, k));
    later.clear();
    // A break match is never empty, so a unit lies before its position. Groups only leave,
    // and those left after a unit lack it: the same unit at the next position wakes none.
    WCHAR unit = text[at - 1];
    if (!waiting.empty() && !(woken && unit == lastUnit)) {
      for (size_t g = 0; g < waiting.size();) {
        if (!waiting[g].ends->Has(unit)) {
          ++g;
          continue;
        }
        for (size_t r : waiting[g].rules)
          if (!advance(r)) return OnePass::kListed;
        waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(g));
      }
      woken = true;
      lastUnit = unit;
    }
    size_t cancelled = 0;
    while (!queued.Empty() && CHeadQueue::Pos(queued.Top()) <= at) {
      size_t r = CHeadQueue::Cursor(queued.Top());
      if (CHeadQueue::Pos(queued.Top()) == at) cancelled += Copies(candidates[breakCount + r]);
      if (!advance(r, true)) return OnePass::kListed;
    }
    if (endTable && cancelled < here.size()) {
      cancelled += endTable->CancelsAt(text, length, at, static_cast<UINT>(here.size() - cancelled), walked);
      if (walked.gaveUp) return OnePass::kListed;  // a walk at the breaks ran out of steps
    }
    // In the order listing gives them (the one reaching furthest first), the first `cancelled`
    // are cancelled and the next one, when the position lies past the segment's start, ends
    // the segment; the rest follow a segment start at or past the position.
    if (cancelled < here.size() && at > a) {
      segments.push_back(pool.Intern(text + a, at - a));
      auto nth = here.begin() + static_cast<std::ptrdiff_t>(cancelled);
      if (cancelled) std::nth_element(here.begin(), nth, here.end(), std::greater<UINT>());
      a = NextStart(text, at, cancelled ? *nth : *std::max_element(here.begin(), here.end()));
    }
  }
  // The rest of each exception rule's matches: when listing, a rule that gave up anywhere
  // made the plain order decide.
  while (!queued.Empty())
    if (!advance(CHeadQueue::Cursor(queued.Top()), true)) return OnePass::kListed;
  if (a < length) segments.push_back(pool.Intern(text + a, length - a));
  return OnePass::kDone;
}

}  // namespace srx
