// Splitting with all rules walked side by side, so that their matches are never listed.
#include <algorithm>
#include <functional>
#include <queue>

#include "regex_node.h"
#include "scan_cursor.h"

namespace srx {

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
  for (size_t k = 0; k < breakCount; ++k)
    walks.emplace_back(breaks[candidates[k]], text, length, Of(starts, candidates[k]), false, &lasts, starts.positions);
  std::vector<Match> heads(breakCount);
  std::vector<bool> live(breakCount);
  bool any = false;
  for (size_t k = 0; k < walks.size(); ++k) {
    SearchResult r = walks[k].Next(&heads[k]);
    if (r == SearchResult::kAborted) return OnePass::kFailed;
    live[k] = r == SearchResult::kFound;
    any = any || live[k];
  }
  if (any) {
    // Exception rules are searched only when some break matched, as when listing.
    cancels.reserve(candidates.size() - breakCount);
    for (size_t k = breakCount; k < candidates.size(); ++k)
      cancels.emplace_back(Rule(candidates[k]), text, length, Of(starts, candidates[k]), false, &lasts,
                           starts.positions);
  }
  using Head = std::pair<UINT, size_t>;  // break position, exception rule
  std::priority_queue<Head, std::vector<Head>, std::greater<Head>> queued;
  // Moves exception rule r on to its next match; false when it gave up.
  auto advance = [&](size_t r) {
    Match m{};
    SearchResult result = cancels[r].Next(&m);
    if (result == SearchResult::kFound) queued.push({m.brk, r});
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

  std::vector<Match> here;
  // The walks that still have matches, in rule order: most rules of a large file match
  // nowhere or stop early, and every break position would look at them all again.
  std::vector<size_t> alive;
  for (size_t k = 0; k < walks.size(); ++k)
    if (live[k]) alive.push_back(k);
  UINT a = 0;
  while (!alive.empty()) {
    UINT at = heads[alive[0]].brk;
    for (size_t k : alive) at = std::min(at, heads[k].brk);
    here.clear();
    bool ended = false;
    for (size_t k : alive) {
      if (heads[k].brk != at) continue;
      // Insertion keeps equal ends in rule order; rules written alike add as many matches.
      auto place = std::upper_bound(here.begin(), here.end(), heads[k],
                                    [](const Match &x, const Match &y) { return x.end > y.end; });
      here.insert(place, Copies(candidates[k]), heads[k]);
      SearchResult r = walks[k].Next(&heads[k]);
      if (r == SearchResult::kAborted) return OnePass::kFailed;
      live[k] = r == SearchResult::kFound;
      ended = ended || !live[k];
    }
    if (ended) alive.erase(std::remove_if(alive.begin(), alive.end(), [&](size_t k) { return !live[k]; }), alive.end());
    // A break match is never empty, so a unit lies before its position.
    for (size_t g = 0; g < waiting.size();) {
      if (!waiting[g].ends->Has(text[at - 1])) {
        ++g;
        continue;
      }
      for (size_t r : waiting[g].rules)
        if (!advance(r)) return OnePass::kListed;
      waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(g));
    }
    size_t cancelled = 0;
    while (!queued.empty() && queued.top().first <= at) {
      auto [brk, r] = queued.top();
      queued.pop();
      if (brk == at) cancelled += Copies(candidates[breakCount + r]);
      if (!advance(r)) return OnePass::kListed;
    }
    for (size_t j = cancelled; j < here.size(); ++j) {
      if (here[j].brk <= a) continue;
      segments.push_back(pool.Intern(text + a, here[j].brk - a));
      a = here[j].end;
    }
  }
  // The rest of each exception rule's matches: when listing, a rule that gave up anywhere
  // made the plain order decide.
  while (!queued.empty()) {
    size_t r = queued.top().second;
    queued.pop();
    if (!advance(r)) return OnePass::kListed;
  }
  if (a < length) segments.push_back(pool.Intern(text + a, length - a));
  return OnePass::kDone;
}

}  // namespace srx
