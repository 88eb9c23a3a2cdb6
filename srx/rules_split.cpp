// Compiling rule items into pattern pairs and splitting a text at their breaks.
#include <algorithm>
#include <functional>
#include <queue>

#include "prefix_starts.h"
#include "rules.h"
#include "scan_cursor.h"

namespace srx {
namespace {

UINT Length(const WCHAR *text) {
  UINT n = 0;
  while (text[n]) ++n;
  return n;
}

}  // namespace

void CRuleSet::Compile(const std::vector<const RuleItem *> &rules) {
  Clear();
  for (const RuleItem *item : rules) {
    UINT beforeLength = Length(item->before);
    if (!beforeLength) continue;
    CompiledRule rule;
    rule.before = CRegex::Compile(item->before, beforeLength);
    if (!rule.before) continue;
    rule.beforeText.assign(item->before, beforeLength);
    if (UINT afterLength = Length(item->after)) rule.after = CRegex::Compile(item->after, afterLength);
    (item->breaks ? breaks : exceptions).push_back(std::move(rule));
  }
}

// Every match of one rule, listed.
bool CRuleSet::Scan(const CompiledRule &rule, const WCHAR *text, UINT length, const std::vector<Start> *starts,
                    bool matchesOnly, std::vector<Match> &out) const {
  CScanCursor cursor(rule, text, length, starts, matchesOnly, reference);
  for (Match match{};;) {
    SearchResult r = cursor.Next(&match);
    if (r != SearchResult::kFound) return r == SearchResult::kNone;
    out.push_back(match);
  }
}

// The leftmost match of the beforebreak pattern at or after `from` in sub = text + p, among
// the gathered starts; *used: the start whose gathered match it is (null: matched here).
SearchResult CRuleSet::Listed(const CompiledRule &rule, const WCHAR *sub, UINT n, UINT p, UINT from,
                              const std::vector<Start> &starts, bool matchesOnly, size_t &next, CMatchContext &context,
                              UINT *s, UINT *f, const Start **used) {
  while (next < starts.size() && starts[next].pos < p + from) ++next;
  if (matchesOnly && from == 0 && (next == starts.size() || starts[next].pos != p)) {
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
  for (size_t k = next; k < starts.size(); ++k) {
    const Start &start = starts[k];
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

// The starts of every literal beforebreak prefix, gathered in one pass instead of one per rule,
// and for patterns matched in one forward pass, their matches there while the text is at hand.
void CRuleSet::Gather(const WCHAR *text, UINT length, Starts &starts) const {
  std::vector<const CompiledRule *> rules;
  std::vector<std::u16string_view> prefixes;
  for (const auto *list : {&breaks, &exceptions}) {
    for (const CompiledRule &rule : *list) {
      rules.push_back(&rule);
      prefixes.push_back(rule.before->Prefix());
      // Rules without a prefix to gather search the text themselves.
      starts.gathered.push_back(prefixes.back().size() >= 2);
    }
  }
  starts.lists.assign(rules.size(), {});
  class CHit final : public vPrefixHit {
   public:
    CHit(const std::vector<const CompiledRule *> &rules, const WCHAR *text, UINT length, Starts &starts)
        : rules(rules), text(text), length(length), starts(starts), context(CMatchContext::StepsForText(length)) {}
    void Hit(UINT k, UINT pos) override {
      const CompiledRule &rule = *rules[k];
      Start start{pos, kUnknownSize, kUnknownSize};
      if (rule.before->Linear()) {
        UINT size = 0;
        SearchResult r = rule.before->MatchAt(text, length, pos, context, &size);
        if (r != SearchResult::kAborted) start.before = Size(size);
        if (r == SearchResult::kFound && rule.after && rule.after->Linear() &&
            rule.after->MatchHere(text, length, pos + size, context, &size) != SearchResult::kAborted)
          start.after = Size(size);
      }
      starts.lists[k].push_back(start);
    }

   private:
    const std::vector<const CompiledRule *> &rules;
    const WCHAR *text;
    UINT length;
    Starts &starts;
    CMatchContext context;  // once it runs out, matches are left to the searches
  } hit(rules, text, length, starts);
  GatherPrefixStarts(text, length, prefixes, hit);
  starts.matchesOnly.assign(rules.size(), false);
  GatherShared(text, length, rules, starts);
}

// Rules without a prefix that share their beforebreak pattern search the text for it once.
void CRuleSet::GatherShared(const WCHAR *text, UINT length, const std::vector<const CompiledRule *> &rules,
                            Starts &starts) const {
  for (size_t k = 0; k < rules.size(); ++k) {
    const CompiledRule &rule = *rules[k];
    if (starts.gathered[k] || rule.before->Anchored()) continue;
    std::vector<size_t> same;
    for (size_t j = k + 1; j < rules.size(); ++j)
      if (!starts.gathered[j] && rules[j]->beforeText == rule.beforeText) same.push_back(j);
    if (same.empty()) continue;
    std::vector<Start> &list = starts.lists[k];
    CMatchContext context(CMatchContext::StepsForText(length));
    SearchResult r = SearchResult::kFound;
    for (UINT from = 0, s = 0, f = 0; from < length; from = s + 1) {
      r = rule.before->Search(text, length, from, context, &s, &f);
      if (r != SearchResult::kFound) break;
      list.push_back({s, Size(f - s), kUnknownSize});
    }
    if (r == SearchResult::kAborted) {
      list.clear();  // the rules search the text themselves
      continue;
    }
    same.push_back(k);
    for (size_t j : same) {
      if (j != k) starts.lists[j] = list;
      starts.gathered[j] = true;
      starts.matchesOnly[j] = true;
    }
  }
}

// The matches of all break rules, ordered by break position; at one position the match that
// reaches furthest comes first and so decides where the next segment starts.
bool CRuleSet::Breaks(const WCHAR *text, UINT length, const Starts &starts, std::vector<Match> &triples) const {
  auto order = [](const Match &a, const Match &b) { return a.brk != b.brk ? a.brk < b.brk : a.end > b.end; };
  if (reference) {
    for (size_t k = 0; k < breaks.size(); ++k)
      if (!Scan(breaks[k], text, length, nullptr, false, triples)) return false;
    std::stable_sort(triples.begin(), triples.end(), order);
    return true;
  }
  // Each rule's matches come in order of their break positions already: merging the runs,
  // the earlier rule first among equals, gives what a stable sort of them all would.
  std::vector<std::vector<Match>> runs(breaks.size());
  size_t total = 0;
  for (size_t k = 0; k < breaks.size(); ++k) {
    if (!Scan(breaks[k], text, length, starts.Of(k), starts.MatchesOnly(k), runs[k])) return false;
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
    if (!Scan(exceptions[r], text, length, starts.Of(breaks.size() + r), starts.MatchesOnly(breaks.size() + r), cancels[r]))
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

// The plain path: each rule in turn, until nothing is left to cancel.
bool CRuleSet::CancelInTurn(const WCHAR *text, UINT length, const Starts &starts, const std::vector<Match> &triples,
                            std::vector<bool> &removed) const {
  removed.assign(triples.size(), false);
  size_t live = triples.size(), count = triples.size();
  std::vector<Match> cancels;
  for (size_t r = 0; r < exceptions.size() && live; ++r) {
    cancels.clear();
    if (!Scan(exceptions[r], text, length, starts.Of(breaks.size() + r), starts.MatchesOnly(breaks.size() + r), cancels)) return false;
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
        break;
      }
    }
  }
  return true;
}

bool CRuleSet::Split(const WCHAR *text, UINT length, CTextPool &pool, std::vector<const WCHAR *> &segments) const {
  Starts starts;
  if (!reference) {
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
    a = triples[k].end;
  }
  if (a < length) segments.push_back(pool.Intern(text + a, length - a));
  return true;
}

}  // namespace srx
