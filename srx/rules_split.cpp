// Compiling rule items into pattern pairs and splitting a text at their breaks.
#include <algorithm>

#include "rules.h"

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
    if (UINT afterLength = Length(item->after)) rule.after = CRegex::Compile(item->after, afterLength);
    (item->breaks ? breaks : exceptions).push_back(std::move(rule));
  }
}

// Every match of one rule, each searched in the text that begins where the previous one ended.
bool CRuleSet::Scan(const CompiledRule &rule, const WCHAR *text, UINT length, std::vector<Triple> &out) {
  CMatchContext context(CMatchContext::StepsForText(length));
  UINT p = 0;
  while (p < length) {
    const WCHAR *sub = text + p;
    UINT n = length - p, e = 0;
    // Where the afterbreak pattern's leftmost match at or after `searched` starts (n: none).
    UINT searched = 0, nextAfter = 0, afterLength = 0;
    bool haveAfter = false;
    Triple found{};
    bool matched = false;
    for (;;) {
      UINT s = 0, f = 0;
      SearchResult r = rule.before->Search(sub, n, e, context, &s, &f);
      if (r == SearchResult::kAborted) return false;
      if (r == SearchResult::kNone) break;
      if (!rule.after) {
        found = {s, f, f};
        matched = true;
        break;
      }
      if (!haveAfter || f < searched || f > nextAfter) {
        UINT a = n, b = n;
        r = rule.after->Search(sub, n, f, context, &a, &b);
        if (r == SearchResult::kAborted) return false;
        searched = f;
        nextAfter = r == SearchResult::kFound ? a : n;
        afterLength = b - a;
        haveAfter = true;
      }
      if (nextAfter >= n) break;  // the afterbreak matches nowhere further: no more matches
      if (nextAfter == f) {
        found = {s, f, f + afterLength};
        matched = true;
        break;
      }
      e = f;
    }
    if (!matched) break;
    out.push_back({found.start + p, found.brk + p, found.end + p});
    p += found.end;
  }
  return true;
}

bool CRuleSet::Split(const WCHAR *text, UINT length, CTextPool &pool, std::vector<const WCHAR *> &segments) const {
  std::vector<Triple> triples;
  for (const CompiledRule &rule : breaks)
    if (!Scan(rule, text, length, triples)) return false;
  std::vector<bool> removed;
  if (!triples.empty()) {
    // At one break position the match that reaches furthest comes first and so decides where
    // the next segment starts.
    std::stable_sort(triples.begin(), triples.end(), [](const Triple &a, const Triple &b) {
      return a.brk != b.brk ? a.brk < b.brk : a.end > b.end;
    });
    removed.assign(triples.size(), false);
    size_t live = triples.size();
    std::vector<Triple> cancels;
    for (const CompiledRule &rule : exceptions) {
      if (!live) break;
      cancels.clear();
      if (!Scan(rule, text, length, cancels)) return false;
      for (const Triple &c : cancels) {
        auto it = std::lower_bound(triples.begin(), triples.end(), c.brk,
                                   [](const Triple &t, UINT brk) { return t.brk < brk; });
        for (size_t k = it - triples.begin(); k < triples.size() && triples[k].brk == c.brk; ++k) {
          if (removed[k]) continue;
          removed[k] = true;
          --live;
          break;
        }
      }
    }
  }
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
