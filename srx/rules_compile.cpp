// Compiling rule items into pattern pairs and the index of their leads.
#include <algorithm>
#include <map>
#include <tuple>
#include <string_view>
#include <unordered_map>

#include "chartable.h"
#include "end_table.h"
#include "objects/strings.h"
#include "prefix_starts.h"
#include "regex_node.h"
#include "rules.h"

#include "rules_units.h"

namespace srx {

void CRuleSet::Clear() {
  breaks.clear();
  exceptions.clear();
  leads = CPrefixIndex();
  leadRule.clear();
  leadMatch.reset();
  leadText.clear();
  leadAfterWord.clear();
  leadAfterWordOnly.clear();
  indexed.clear();
  firstAlike.clear();
  alikeCount.clear();
  endsGroup.clear();
  endsGroups = 0;
  selfSearching.clear();
  groupOf.clear();
  groups.clear();
  groupFixed.clear();
  stopGroups.clear();
  stopBreaks.clear();
  endTable.reset();
  stopWindows.reset();
}

void CRuleSet::Compile(const std::vector<const RuleItem *> &rules) {
  Clear();
  CUnitBlocks::Keep keep;
  // Each pattern text is compiled once (the views point into the items' pooled texts).
  std::unordered_map<std::u16string_view, std::shared_ptr<const CRegex>> made;
  std::unordered_map<const CRegex *, std::shared_ptr<const FixedUnits>> fixed;
  std::unordered_map<const CRegex *, std::shared_ptr<const CRunGate>> gates;
  auto compile = [&](const WCHAR *text, UINT length) {
    auto [at, fresh] = made.try_emplace(std::u16string_view(text, length));
    if (fresh) at->second = CRegex::Compile(text, length);
    return at->second;
  };
  for (const RuleItem *item : rules) {
    UINT beforeLength = static_cast<UINT>(StrLenW(item->before));
    if (!beforeLength) continue;
    CompiledRule rule;
    rule.before = compile(item->before, beforeLength);
    if (!rule.before) continue;
    if (UINT afterLength = static_cast<UINT>(StrLenW(item->after))) rule.after = compile(item->after, afterLength);
    if (rule.after) {
      rule.ends = BreakEndsOf(*rule.before, *rule.after);
      auto [at, fresh] = fixed.try_emplace(rule.after.get());
      if (fresh) at->second = FixedUnitsOf(*rule.after, false);
      rule.afterUnits = at->second;
      auto [gate, first] = gates.try_emplace(rule.after.get());
      if (first) gate->second = CRunGate::Of(*rule.after);
      rule.afterGate = gate->second;
      rule.afterRun = CRunThen::Of(*rule.after);
      if (!rule.afterUnits && !rule.afterRun) rule.afterWords = CRunWords::Of(*rule.after);
    }
    if (item->breaks) rule.led = CUnitLed::Of(*rule.before);
    if (item->breaks && !rule.led) rule.word = CWordLed::Of(*rule.before);
    if (rule.led && rule.after) {
      CUnitBitmap units;
      bool any = false;
      FirstUnits(rule.after->Root(), units, any);
      if (!any) rule.afterFirst = ShareUnits(std::move(units));
    }
    if ((rule.led || rule.word) && rule.after) rule.afterSteps = CUnitSteps::Of(*rule.after);
    // Only when the afterbreak is counted directly: asking the matcher at every head place
    // costs more than the walk saves.
    rule.direct = rule.led && (!rule.after || rule.afterSteps || rule.afterUnits || rule.afterWords);
    (item->breaks ? breaks : exceptions).push_back(std::move(rule));
  }
  BuildIndex();
}

// Whether one of the assertions a pattern's matches begin with (those BeginsAt asks) is a word
// boundary or a word's start: where the match's first unit is a word unit, it fails after one.
// *only: all of them are (where such a match's first unit follows no word unit, they hold).
bool CRuleSet::BeginsAtBoundary(const CRegex &regex, bool *only) {
  const RegexNode &root = regex.Root();
  if (only) *only = false;
  if (root.kind != NodeKind::kSequence || root.min != 1 || root.max != 1) return false;
  bool any = false, others = false;
  for (const auto &item : root.children) {
    if (!item->ZeroWidth()) break;
    if (!item->min) continue;  // not asked
    bool boundary = item->kind == NodeKind::kBoundary && (item->boundary == 'b' || item->boundary == '<');
    any = any || boundary;
    others = others || !boundary;
  }
  if (only) *only = any && !others;
  return any;
}

// The leads of every rule in one index; the rules without leads search by themselves, those
// sharing a pattern once for all of them.
void CRuleSet::BuildIndex() {
  size_t count = RuleCount();
  std::vector<std::u16string_view> texts;  // the leads kept by the rules' patterns
  std::vector<UINT> owners;
  std::vector<bool> afterWord, afterWordOnly;
  const CCharTable &table = CCharTable::Get();
  std::vector<bool> found(count, false);
  std::vector<UINT> self;
  std::vector<int> group(count, -1);
  std::vector<std::vector<UINT>> shared;
  std::vector<std::shared_ptr<const FixedUnits>> fixedOf;  // by group
  std::unordered_map<const CRegex *, UINT> firstWith;
  std::vector<UINT> alike(count), alikes(count, 0);
  std::map<std::tuple<bool, const CRegex *, const CRegex *>, UINT> written;
  for (UINT k = 0; k < count; ++k) {
    const CompiledRule &rule = Rule(k);
    alike[k] = written.try_emplace({k < breaks.size(), rule.before.get(), rule.after.get()}, k).first->second;
    ++alikes[alike[k]];
  }
  // Exception rules whose matches never meet, and some whose matches may, are answered where
  // breaks are found.
  auto ending = std::make_shared<CEndTable>();
  std::vector<bool> tabled(count, false);
  for (UINT k = static_cast<UINT>(breaks.size()); k < count; ++k)
    if (alike[k] == k)
      tabled[k] = ending->Add(Rule(k).before, Rule(k).after.get(), alikes[k]) ||
                  ending->AddNear(Rule(k).before, Rule(k).after, alikes[k]);
  ending->Finish();
  // Only the rules walked over the text have a window (most exception rules of a large file
  // are answered by the table), one for each pair of patterns.
  std::map<std::pair<const CRegex *, const CRegex *>, std::shared_ptr<const BreakWindow>> windows;
  for (UINT k = 0; k < count; ++k) {
    CompiledRule &rule = k < breaks.size() ? breaks[k] : exceptions[k - breaks.size()];
    if (tabled[alike[k]] || !rule.after) continue;
    auto [at, fresh] = windows.try_emplace({rule.before.get(), rule.after.get()});
    if (fresh) at->second = BreakWindowOf(*rule.before, *rule.after);
    rule.window = at->second;
  }
  for (UINT k = 0; k < count; ++k) {
    const CompiledRule &rule = Rule(k);
    const CRegex &before = *rule.before;
    if (tabled[alike[k]]) continue;  // neither indexed nor searching by itself
    if (alike[k] != k) {
      found[k] = !before.Leads().empty();
      continue;
    }
    if (!before.Leads().empty()) {
      found[k] = true;
      bool only = false, boundary = BeginsAtBoundary(before, &only);
      for (const std::u16string &lead : before.Leads()) {
        texts.push_back(lead);
        owners.push_back(k);
        afterWord.push_back(boundary && (table.Bits(lead[0]) & kClassWord));
        afterWordOnly.push_back(afterWord.back() && only);
      }
      continue;
    }
    self.push_back(k);
    // A break rule whose matches are found from its key units walks alone: that costs less
    // than a search shared with the rules written with its pattern (and then read by each).
    if (before.Anchored() || rule.word) continue;
    auto [first, fresh] = firstWith.try_emplace(&before, k);
    if (fresh) {
      // A pattern with one way of matching and a unit to be found by is listed even for one
      // rule: finding its matches costs a look at each place of that unit.
      std::shared_ptr<const FixedUnits> units = FixedUnitsOf(before, true);
      if (!units || !units->anchor.Key()) continue;
      group[k] = static_cast<int>(shared.size());
      shared.push_back({k});
      fixedOf.push_back(std::move(units));
      continue;
    }
    if (group[first->second] < 0) {
      group[first->second] = static_cast<int>(shared.size());
      shared.push_back({first->second});
      fixedOf.push_back(nullptr);
    }
    group[k] = group[first->second];
    shared[static_cast<size_t>(group[k])].push_back(k);
  }
  CPrefixIndex index;
  index.Build(texts);
  leads = std::move(index);
  leadRule = std::move(owners);
  leadText.assign(texts.begin(), texts.end());
  leadMatch = std::make_unique<std::atomic<UINT>[]>(leadText.size());
  for (size_t k = 0; k < leadText.size(); ++k) leadMatch[k].store(kNotAsked, std::memory_order_relaxed);
  leadAfterWord = std::move(afterWord);
  leadAfterWordOnly = std::move(afterWordOnly);
  indexed = std::move(found);
  firstAlike = std::move(alike);
  alikeCount = std::move(alikes);
  // Break rules walked by themselves (the first of those written alike) whose matches end
  // alike share what their walks find of those ends.
  endsGroup.assign(breaks.size(), 0);
  endsGroups = 0;
  {
    std::vector<UINT> firsts, members;
    for (UINT k = 0; k < breaks.size(); ++k) {
      if (firstAlike[k] != k || !breaks[k].ends) continue;
      auto at = std::find_if(firsts.begin(), firsts.end(), [&](UINT j) { return breaks[j].ends->Alike(*breaks[k].ends); });
      if (at == firsts.end()) {
        firsts.push_back(k);
        members.push_back(0);
        at = firsts.end() - 1;
      }
      endsGroup[k] = static_cast<UINT>(at - firsts.begin()) + 1;
      ++members[endsGroup[k] - 1];
    }
    std::vector<UINT> number(firsts.size(), 0);
    for (size_t g = 0; g < firsts.size(); ++g)
      if (members[g] > 1) number[g] = ++endsGroups;
    for (UINT &g : endsGroup)
      if (g) g = number[g - 1];
  }
  selfSearching = std::move(self);
  groupOf = std::move(group);
  groups = std::move(shared);
  groupFixed = std::move(fixedOf);
  // The groups whose matches are listed in one pass over the places of the widest anchor.
  for (UINT g = 0; g < groupFixed.size(); ++g)
    if (groupFixed[g] && groupFixed[g]->anchor.Few()) stopGroups.push_back(g);
  auto anchor = [&](UINT g) -> const CUnitFinder & { return groupFixed[g]->anchor; };
  std::stable_sort(stopGroups.begin(), stopGroups.end(),
                   [&](UINT a, UINT b) { return anchor(a).FewCount() > anchor(b).FewCount(); });
  if (!stopGroups.empty()) {
    const CUnitFinder &widest = anchor(stopGroups[0]);
    auto within = [&](UINT g) {
      return std::all_of(anchor(g).FewUnits(), anchor(g).FewUnits() + anchor(g).FewCount(),
                         [&](WCHAR c) { return widest.Has(c); });
    };
    stopGroups.erase(std::remove_if(stopGroups.begin(), stopGroups.end(), [&](UINT g) { return !within(g); }),
                     stopGroups.end());
  }
  if (stopGroups.size() > kStopGroups) stopGroups.resize(kStopGroups);
  if (stopGroups.size() < 2) stopGroups.clear();
  stopBreaks.assign(stopGroups.size(), {});
  for (size_t i = 0; i < stopGroups.size(); ++i)
    for (UINT k : groups[stopGroups[i]])
      if (k < breaks.size() && breaks[k].after && breaks[k].afterUnits) stopBreaks[i].push_back(k);
  if (!ending->Empty()) endTable = std::move(ending);
  BuildStopWindows();
}

// A stop group's bit is left where each of its items within two units of the anchor takes the
// unit there. A search by an anchor (SearchAnchored) tries to match at one only where the unit
// before it is one of `beforeAnchor`, one of the tails holds before it and one of the arounds
// around it. Each rule's bits stand for its arounds (one where it has none): a bit's checks
// are those of the rule and of that around, read at the places next to a stop they look at (a
// tail's units after its first two, and a run other than `skip`'s, are not read: the bit holds
// there, as it does past the text's end), so that where a search would try a stop, one of the
// rule's bits holds there.
void CRuleSet::BuildStopWindows() {
  stopWindows.reset();
  if (stopGroups.empty()) return;
  const CUnitFinder &widest = groupFixed[stopGroups[0]]->anchor;
  auto windows = std::make_shared<StopWindows>();
  static_assert(kStopGroups < 64);  // the groups' bits come first in one word
  UINT used = static_cast<UINT>(stopGroups.size());
  for (auto &place : windows->takes)
    for (uint64_t &bits : place) bits = (uint64_t{1} << used) - 1;
  for (UINT i = 0; i < used; ++i) {
    const FixedUnits &fixed = *groupFixed[stopGroups[i]];
    for (const FixedUnits::Item &item : fixed.items) {
      const UINT d = item.at + 2 - fixed.anchorAt;  // wraps far past the places below the anchor
      if (d > 4 || (!item.bits && item.node && item.node->ZeroWidth())) continue;
      for (WCHAR c = 0; c < kLatinUnits; ++c)
        if (!item.Takes(c)) windows->takes[d][c] &= ~(uint64_t{1} << i);
    }
  }
  auto has = [](const uint64_t *words, WCHAR c) { return !words || ((words[c >> 6] >> (c & 63)) & 1); };
  auto same = [](const uint64_t *a, const uint64_t *b) { return std::equal(a, a + 1024, b); };
  for (UINT k = 0; k < breaks.size(); ++k) {
    const CompiledRule &rule = breaks[k];
    if (firstAlike[k] != k || rule.direct || rule.led || rule.word || indexed[k] || groupOf[k] >= 0) continue;
    const CSearchPlan *plan = rule.before->AnchorPlan();
    if (!plan || !plan->anchor.Words()) continue;
    // Every place of its anchor's units is one the pass reads.
    bool within = true;
    for (UINT w = 0; w < 1024 && within; ++w)
      for (uint64_t bits = plan->anchor.Words()[w]; bits && within; bits &= bits - 1)
        within = widest.Has(static_cast<WCHAR>(w * 64 + static_cast<UINT>(__builtin_ctzll(bits))));
    if (!within) continue;
    const size_t arounds = std::max<size_t>(plan->around.size(), 1);
    if (used + arounds > 64) break;
    // The rule's own checks: two units back and one back by its tails, one back by
    // `beforeAnchor`, the stop by its anchor.
    auto tailTakes = [&](size_t step, WCHAR c) {
      if (plan->tails.empty()) return true;
      return std::any_of(plan->tails.begin(), plan->tails.end(), [&](const CSearchPlan::Tail &tail) {
        return tail.size() <= step || tail[step].Takes(c);
      });
    };
    uint64_t bits = 0;
    for (size_t a = 0; a < arounds; ++a) {
      const CSearchPlan::Around around = plan->around.empty() ? CSearchPlan::Around{} : plan->around[a];
      const uint64_t bit = uint64_t{1} << used++;
      bits |= bit;
      const uint64_t *afterRun = nullptr;  // the around's unit after a run, when read
      if (around.after && around.skip) {
        if (!windows->skip) windows->skip = around.skip;
        if (same(windows->skip, around.skip)) afterRun = around.after;
      }
      if (afterRun) windows->runToEnd &= ~bit;  // the around then fails
      for (WCHAR c = 0; c < kLatinUnits; ++c) {
        bool take[6] = {tailTakes(1, c),
                        tailTakes(0, c) && plan->beforeAnchor.Has(c) && has(around.before, c),
                        plan->anchor.Has(c) && has(around.at, c),
                        !around.after || around.skip || has(around.after, c),
                        true,
                        !afterRun || has(afterRun, c)};
        for (UINT d = 0; d < 6; ++d)
          if (take[d]) windows->takes[d][c] |= bit;
      }
    }
    windows->rules.push_back({k, bits});
  }
  stopWindows = std::move(windows);
}

uint64_t CRuleSet::StopWindows::Bits(const WCHAR *text, UINT length, UINT x) const {
  if (x < 2) return ~uint64_t{0};
  uint64_t live = ~uint64_t{0};
  for (UINT d = 0; d < 5 && x + d - 2 < length; ++d) {
    const WCHAR c = text[x + d - 2];
    if (c < kLatinUnits) live &= takes[d][c];
  }
  if (skip && x + 1 < length) {
    // As an around's check past a run reads it, as far as the run is looked through.
    UINT y = x + 1;
    const UINT limit = length - y > CSearchPlan::kSkipUnits ? y + CSearchPlan::kSkipUnits : length;
    while (y < limit && ((skip[text[y] >> 6] >> (text[y] & 63)) & 1)) ++y;
    if (y == length)
      live &= runToEnd;
    else if (y < limit && text[y] < kLatinUnits)
      live &= takes[5][text[y]];
  }
  return live;
}

}  // namespace srx
