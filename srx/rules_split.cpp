// Splitting a text at the breaks of a compiled rule set.
#include <algorithm>
#include <functional>
#include <queue>
#include <unordered_map>

#include "chartable.h"
#include "prefix_starts.h"
#include "regex_node.h"
#include "rules.h"
#include "scan_cursor.h"

namespace srx {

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
