// Search plans of compiled patterns: what a search can tell of a start before matching there.
#include <algorithm>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "chartable.h"
#include "regex_node.h"

namespace srx {
namespace {

using NodePtr = std::unique_ptr<RegexNode>;

bool HasBackref(const RegexNode &node) {
  if (node.kind == NodeKind::kBackref) return true;
  for (const auto &child : node.children)
    if (HasBackref(*child)) return true;
  for (const auto &child : node.negChildren)
    if (HasBackref(*child)) return true;
  return false;
}

struct Width {
  UINT low, high;  // high kUnlimited: no bound
};

UINT AddCounts(UINT a, UINT b) { return a >= kUnlimited - b ? kUnlimited : a + b; }
UINT MulCounts(UINT a, UINT b) {
  if (!a || !b) return 0;
  return a >= kUnlimited / b ? kUnlimited : a * b;
}

// How many units `node` takes, and which (`any`: every unit may be among them).
Width Reach(const RegexNode &node, CUnitBitmap &units, bool &any) {
  if (node.ZeroWidth() || node.min > node.max) return {0, 0};
  Width one{1, 1};
  switch (node.kind) {
    case NodeKind::kString:
      for (WCHAR c : node.str) units.Add(c);
      one = {static_cast<UINT>(node.str.size()), static_cast<UINT>(node.str.size())};
      break;
    case NodeKind::kClass:
      AddAllUnits(units, *node.set);
      any = any || node.hasNegated;
      for (const auto &part : node.children) {
        Width w = Reach(*part, units, any);
        one = {std::min(one.low, w.low), std::max(one.high, w.high)};
      }
      break;
    case NodeKind::kSequence:
      one = {0, 0};
      for (const auto &item : node.children) {
        Width w = Reach(*item, units, any);
        one = {AddCounts(one.low, w.low), AddCounts(one.high, w.high)};
      }
      break;
    case NodeKind::kAlt:
      one = {kUnlimited, 0};
      for (const auto &alternative : node.children) {
        Width w = Reach(*alternative, units, any);
        one = {std::min(one.low, w.low), std::max(one.high, w.high)};
      }
      if (node.children.empty()) one = {0, 0};
      break;
    case NodeKind::kBackref:
      any = true;
      one = {0, kUnlimited};
      break;
    default:  // one unit
      FirstUnits(node, units, any);
      break;
  }
  return {MulCounts(one.low, node.min), MulCounts(one.high, node.max)};
}

bool Disjoint(const CUnitBitmap &a, const CUnitBitmap &b) {
  const uint64_t *x = a.words.get(), *y = b.words.get();
  // Sixteen words at a time (the loop inside is made of wide steps).
  for (UINT w = 0; w < 1024; w += 16) {
    uint64_t common = 0;
    for (UINT k = w; k < w + 16; ++k) common |= x[k] & y[k];
    if (common) return false;
  }
  return true;
}

void CopyUnits(const CUnitBitmap &from, CUnitBitmap &to) {
  std::copy(from.words.get(), from.words.get() + 1024, to.words.get());
}

// Looks through items for the first that every match reaches and that begins with a unit
// neither word character nor white space, measuring the items before it.
class CAnchorWalk {
 public:
  CUnitBitmap between;  // the units of the items before it
  bool any = false;
  Width width{0, 0};
  CUnitBitmap anchor;
  const std::vector<NodePtr> *list = nullptr;  // the anchor: list[index]
  size_t index = 0;
  std::vector<const RegexNode *> before;  // the items before it, in order

  bool Walk(const std::vector<NodePtr> &items, size_t from) {
    for (size_t k = from; k < items.size(); ++k) {
      const RegexNode &item = *items[k];
      if (!item.ZeroWidth() && Anchor(item)) {
        list = &items;
        index = k;
        return true;
      }
      if (item.kind == NodeKind::kSequence && item.min >= 1 && item.min <= item.max) {
        // Its first repetition may hold one.
        CUnitBitmap saved;
        CopyUnits(between, saved);
        bool savedAny = any;
        Width savedWidth = width;
        size_t savedBefore = before.size();
        if (Walk(item.children, 0)) return true;
        CopyUnits(saved, between);
        any = savedAny;
        width = savedWidth;
        before.resize(savedBefore);
      }
      before.push_back(&item);
      Width w = Reach(item, between, any);
      width = {AddCounts(width.low, w.low), AddCounts(width.high, w.high)};
    }
    return false;
  }

 private:
  bool Anchor(const RegexNode &item) {
    CUnitBitmap first;
    bool anyFirst = false;
    if (FirstUnits(item, first, anyFirst) || anyFirst) return false;
    const CCharTable &table = CCharTable::Get();
    bool some = false;
    for (UINT w = 0; w < 1024; ++w) {
      for (uint64_t bits = first.words[w]; bits; bits &= bits - 1) {
        WCHAR c = static_cast<WCHAR>(w * 64 + static_cast<UINT>(__builtin_ctzll(bits)));
        if (table.Bits(c) & (kClassWord | kClassSpace)) return false;
        some = true;
      }
    }
    if (!some) return false;
    CopyUnits(first, anchor);
    return true;
  }
};

// The units the items before an anchor can end with, when they must take one.
bool UnitsBefore(const std::vector<const RegexNode *> &before, CUnitBitmap &units) {
  bool any = false;
  for (auto item = before.rbegin(); item != before.rend(); ++item)
    if (!LastUnits(**item, units, any)) return !any;
  return false;
}
bool UnitsBefore(const CAnchorWalk &walk, CUnitBitmap &units) { return UnitsBefore(walk.before, units); }

CSearchPlan::Chain ChainOf(const std::vector<NodePtr> &items, size_t from, UINT depth = 0);

// A run of single units, as many as follow, before an item that must take a unit and begins
// with none of the run's: every match has that item begin where the run ends.
bool SkipStep(const std::vector<NodePtr> &items, size_t k, CSearchPlan::Step *step) {
  const RegexNode &item = *items[k];
  if (!item.SingleUnit() || item.max != kUnlimited || item.min > item.max || k + 1 >= items.size()) return false;
  const RegexNode &next = *items[k + 1];
  if (next.ZeroWidth()) return false;
  CUnitBitmap run, after;
  bool anyRun = false, anyAfter = false;
  FirstUnits(item, run, anyRun);
  if (anyRun || FirstUnits(next, after, anyAfter) || anyAfter || !Disjoint(run, after)) return false;
  step->kind = CSearchPlan::Step::kSkip;
  step->first.Use(ShareUnits(std::move(run)));
  step->least = item.min;
  return true;
}

constexpr size_t kInnerAlternatives = 4;

// The chains of a group's alternatives (empty when some alternative is not a sequence, or
// when there are many).
std::vector<CSearchPlan::Chain> InnerChains(const RegexNode &group, UINT depth) {
  std::vector<CSearchPlan::Chain> chains;
  if (depth >= 2) return chains;
  // One repetition of a sequence is its items.
  if (group.kind == NodeKind::kSequence) {
    chains.push_back(ChainOf(group.children, 0, depth + 1));
    return chains;
  }
  // Many alternatives are looked up by their first unit when matching: checking the chain of
  // each first would cost more.
  if (group.children.size() > kInnerAlternatives) return chains;
  for (const auto &alternative : group.children) {
    if (alternative->kind != NodeKind::kSequence || alternative->min != 1 || alternative->max != 1) return {};
    chains.push_back(ChainOf(alternative->children, 0, depth + 1));
  }
  return chains;
}

// Whether `group` is alternatives each of which is one single-unit item taken once.
bool OneUnitEach(const RegexNode &group) {
  if (group.kind != NodeKind::kAlt || group.children.empty()) return false;
  return std::all_of(group.children.begin(), group.children.end(), [](const NodePtr &alternative) {
    if (alternative->kind != NodeKind::kSequence || alternative->min != 1 || alternative->max != 1 ||
        alternative->children.size() != 1)
      return false;
    const RegexNode &item = *alternative->children[0];
    return item.SingleUnit() && item.min == 1 && item.max == 1;
  });
}

// The chain of items[from...] (see CSearchPlan::Chain).
CSearchPlan::Chain ChainOf(const std::vector<NodePtr> &items, size_t from, UINT depth) {
  CSearchPlan::Chain chain;
  for (size_t k = from; k < items.size() && chain.size() < CSearchPlan::kChainSteps; ++k) {
    const RegexNode &item = *items[k];
    if (item.ZeroWidth()) continue;  // checked by the matcher alone
    if (item.min > item.max) break;
    CSearchPlan::Step skip;
    if (SkipStep(items, k, &skip)) {
      chain.push_back(std::move(skip));
      continue;
    }
    bool once = item.min == 1 && item.max == 1;
    if (once && item.SingleUnit()) {
      CSearchPlan::Step step;
      step.kind = CSearchPlan::Step::kUnit;
      step.node = &item;
      chain.push_back(std::move(step));
      continue;
    }
    if (once && item.kind == NodeKind::kString) {
      for (WCHAR c : item.str) {
        CSearchPlan::Step step;
        step.kind = CSearchPlan::Step::kLiteral;
        step.ch = c;
        chain.push_back(std::move(step));
      }
      continue;
    }
    if (item.min == 0) {
      // What this and the items after it begin with, when one of them must take a unit.
      CUnitBitmap units;
      bool any = false, nullable = true;
      for (size_t j = k; j < items.size() && nullable; ++j) nullable = FirstUnits(*items[j], units, any);
      if (!nullable && !any) {
        CSearchPlan::Step step;
        step.kind = CSearchPlan::Step::kFirst;
        step.first.Use(ShareUnits(std::move(units)));
        chain.push_back(std::move(step));
      }
      break;
    }
    if (once && OneUnitEach(item)) {
      // Whichever alternative matches takes one unit: the items after begin right after it.
      CUnitBitmap units;
      bool any = false;
      FirstUnits(item, units, any);
      if (!any) {
        CSearchPlan::Step step;
        step.kind = CSearchPlan::Step::kSet;
        step.first.Use(ShareUnits(std::move(units)));
        chain.push_back(std::move(step));
        continue;
      }
    }
    if (item.kind == NodeKind::kSequence || item.kind == NodeKind::kAlt) {
      // A group offers its first match only: without one there, the item fails. What it can
      // begin with is checked first.
      CSearchPlan::Step step;
      step.kind = CSearchPlan::Step::kOnce;
      step.node = &item;
      CUnitBitmap units;
      bool any = false;
      if (!FirstUnits(item, units, any) && !any) step.first.Use(ShareUnits(std::move(units)));
      step.inner = InnerChains(item, depth);
      chain.push_back(std::move(step));
      break;
    }
    CUnitBitmap units;
    bool any = false;
    if (!FirstUnits(item, units, any) && !any) {
      CSearchPlan::Step step;
      step.kind = CSearchPlan::Step::kFirst;
      step.first.Use(ShareUnits(std::move(units)));
      chain.push_back(std::move(step));
    }
    break;
  }
  return chain;
}

// How a tail checks a unit of the single-unit `item`.
CSearchPlan::TailStep TailStepOf(const RegexNode &item) {
  CSearchPlan::TailStep step;
  if (item.kind == NodeKind::kLiteral) {
    step.ch = item.ch;
    return step;
  }
  step.node = &item;
  step.any = item.kind == NodeKind::kAny;
  step.words = item.unitWords;
  step.negated = item.negated;
  return step;
}

// A tail being read backwards from an anchor: open while the items before can still add to it.
struct CGrowingTail {
  CSearchPlan::Tail steps;
  bool open = true;
};

bool BackTails(const std::vector<const RegexNode *> &items, std::vector<CGrowingTail> &tails);

// Extends the open tails by the units `item` takes right before what follows it, read
// backwards, one tail for each way it may take them; a tail closes where what lies before it
// can no longer be told (it stays true of every match it stands for). False: too many tails.
bool BackTail(const RegexNode &item, std::vector<CGrowingTail> &tails) {
  if (item.ZeroWidth()) return true;  // takes no unit
  auto childrenOf = [](const RegexNode &node) {
    std::vector<const RegexNode *> items;
    for (const auto &child : node.children) items.push_back(child.get());
    return items;
  };
  std::vector<CGrowingTail> next;
  for (const CGrowingTail &tail : tails) {
    if (!tail.open) {
      next.push_back(tail);
      continue;
    }
    auto grown = [&](UINT count, const CSearchPlan::TailStep &step, bool open) {
      CGrowingTail longer = tail;
      for (UINT k = 0; k < count && longer.steps.size() < CSearchPlan::kTailSteps; ++k) longer.steps.push_back(step);
      longer.open = open && longer.steps.size() < CSearchPlan::kTailSteps;
      next.push_back(std::move(longer));
    };
    if (item.min > item.max) {
      grown(0, {}, false);
    } else if (item.SingleUnit()) {
      // Taken a few times at most: each count its own way (the items before end where it
      // begins); else its last `min` repetitions, greedy or lazy, end right where it does.
      if (item.max != kUnlimited && item.max - item.min <= 2 && item.max <= CSearchPlan::kTailSteps) {
        for (UINT count = item.min; count <= item.max; ++count) grown(count, TailStepOf(item), true);
      } else {
        grown(item.min, TailStepOf(item), false);
      }
    } else if (item.kind == NodeKind::kString && item.min >= 1) {
      // Its last repetition.
      CGrowingTail longer = tail;
      for (size_t k = item.str.size(); k-- > 0 && longer.steps.size() < CSearchPlan::kTailSteps;)
        longer.steps.push_back({nullptr, item.str[k]});
      longer.open = item.min == 1 && item.max == 1 && longer.steps.size() < CSearchPlan::kTailSteps;
      next.push_back(std::move(longer));
    } else if (item.min != 1 || item.max != 1) {
      grown(0, {}, false);
    } else if (item.kind == NodeKind::kSequence) {
      std::vector<CGrowingTail> own{tail};
      if (!BackTails(childrenOf(item), own)) return false;
      next.insert(next.end(), own.begin(), own.end());
    } else if (item.kind == NodeKind::kAlt && !item.children.empty()) {
      // Each alternative ends the tail its own way.
      for (const auto &alternative : item.children) {
        std::vector<CGrowingTail> own{tail};
        if (!BackTail(*alternative, own)) return false;
        next.insert(next.end(), own.begin(), own.end());
        if (next.size() > CSearchPlan::kTails) return false;
      }
    } else {
      grown(0, {}, false);
    }
    if (next.size() > CSearchPlan::kTails) return false;
  }
  tails = std::move(next);
  return true;
}

// BackTail for items in order, the last first.
bool BackTails(const std::vector<const RegexNode *> &items, std::vector<CGrowingTail> &tails) {
  for (auto item = items.rbegin(); item != items.rend(); ++item) {
    if (!BackTail(**item, tails)) return false;
    if (std::none_of(tails.begin(), tails.end(), [](const CGrowingTail &tail) { return tail.open; })) break;
  }
  return true;
}

// The tails of the items before an anchor (see CSearchPlan::tails); none when there would be
// too many or one of them would be empty (then any unit may lie before the anchor).
std::vector<CSearchPlan::Tail> TailsBefore(const std::vector<const RegexNode *> &items) {
  std::vector<CGrowingTail> growing(1);
  if (!BackTails(items, growing)) return {};
  std::vector<CSearchPlan::Tail> tails;
  for (CGrowingTail &tail : growing) {
    if (tail.steps.empty()) return {};
    tails.push_back(std::move(tail.steps));
  }
  return tails;
}

// The bits of `words` kept with the plan (the chains they come from may be let go); null: any.
const uint64_t *KeptUnits(CSearchPlan &plan, const uint64_t *words) {
  if (!words) return nullptr;
  CUnitBitmap units;
  std::copy(words, words + 1024, units.words.get());
  plan.aroundSets.push_back(ShareUnits(std::move(units)));
  return plan.aroundSets.back()->words.get();
}

// The units the single-unit step `step` (kUnit or kLiteral) takes, kept with the plan; null: any.
const uint64_t *StepUnits(CSearchPlan &plan, const CSearchPlan::Step &step) {
  CUnitBitmap units;
  bool any = false;
  if (step.kind == CSearchPlan::Step::kLiteral)
    units.Add(step.ch);
  else
    FirstUnits(*step.node, units, any);
  if (any) return nullptr;
  plan.aroundSets.push_back(ShareUnits(std::move(units)));
  return plan.aroundSets.back()->words.get();
}

// Adds to `out` checks of the units around an anchor that hold wherever `chain` holds there
// (CMatcher::Holds), `a` holding what is known of them already. A chain that takes one unit
// and then tells the next, past a run of units the next cannot be (its kSkip step), tells that
// unit: where the run reaches as far as the step looks, the step holds, and so does the check.
// With `expand`, a chain that begins with a group holds only where one of its alternatives'
// chains does (and its first unit is one of the group's): each of those is checked, with the
// unit at the anchor (`inGroup`: `chain` is one of them). False when the checks would be too
// many.
bool AroundOf(const CSearchPlan::Chain &chain, CSearchPlan::Around a, bool expand, bool inGroup, CSearchPlan &plan,
              std::vector<CSearchPlan::Around> &out) {
  using Step = CSearchPlan::Step;
  if (!chain.empty()) {
    const Step &lead = chain[0];
    if (expand && lead.kind == Step::kOnce && !lead.inner.empty()) {
      for (const CSearchPlan::Chain &inner : lead.inner)
        if (!AroundOf(inner, a, expand, true, plan, out)) return false;
      return true;
    }
    if (inGroup && (lead.kind == Step::kFirst || lead.kind == Step::kOnce)) a.at = KeptUnits(plan, lead.first.Words());
    if (lead.kind == Step::kUnit || lead.kind == Step::kLiteral || lead.kind == Step::kSet) {
      if (inGroup) a.at = lead.kind == Step::kSet ? KeptUnits(plan, lead.first.Words()) : StepUnits(plan, lead);
      size_t k = 1;
      const uint64_t *skip = nullptr;
      if (k + 1 < chain.size() && chain[k].kind == Step::kSkip) skip = chain[k++].first.Words();
      if (k < chain.size() && (!skip || chain[k].kind != Step::kSkip || chain[k].least)) {
        // The step there: a unit, a literal, the first unit of a later item, of a run that
        // must take one, or of a group (whose first units are known only when it must take
        // one: none matches at the text's end).
        const Step &step = chain[k];
        if (step.kind == Step::kUnit || step.kind == Step::kLiteral)
          a.after = StepUnits(plan, step);
        else if (step.kind != Step::kSkip || step.least)
          a.after = KeptUnits(plan, step.first.Words());
        if (a.after) a.skip = KeptUnits(plan, skip);
      }
    }
  }
  if (std::find(out.begin(), out.end(), a) != out.end()) return true;
  // (Without `expand`, one for each alternative, as many as they are.)
  if (expand && out.size() >= CSearchPlan::kArounds) return false;
  out.push_back(a);
  return true;
}

}  // namespace

std::vector<const RegexNode *> Branches(const RegexNode &root) {
  auto once = [](const RegexNode &node) { return node.min == 1 && node.max == 1; };
  const RegexNode *node = &root;
  // A pattern that is one group is that group.
  while (node->kind == NodeKind::kSequence && once(*node) && node->children.size() == 1 &&
         once(*node->children[0]) &&
         (node->children[0]->kind == NodeKind::kSequence || node->children[0]->kind == NodeKind::kAlt))
    node = node->children[0].get();
  if (!once(*node)) return {};
  if (node->kind == NodeKind::kSequence) return {node};
  if (node->kind != NodeKind::kAlt) return {};
  std::vector<const RegexNode *> branches;
  for (const auto &alternative : node->children) {
    if (alternative->kind != NodeKind::kSequence || !once(*alternative)) return {};
    branches.push_back(alternative.get());
  }
  return branches;
}

bool CSearchPlan::SomeTailHolds(const WCHAR *text, UINT x) const {
  if (x == 0) return false;  // every tail takes a unit
  auto at = [&](size_t k, WCHAR c) {
    if (c < 128) return tailsAt[k * 128 + c];
    uint64_t bits = 0;
    for (size_t t = 0; t < tails.size(); ++t)
      if (tails[t].size() > k && tails[t][k].Takes(c)) bits |= uint64_t{1} << t;
    return bits;
  };
  uint64_t live = at(0, text[x - 1]);
  if (live & tailsShort) return true;
  if (!live || x < 2) return false;
  for (live &= at(1, text[x - 2]); live; live &= live - 1) {
    const Tail &tail = tails[static_cast<size_t>(__builtin_ctzll(live))];
    if (x < tail.size()) continue;
    size_t k = 2;
    while (k < tail.size() && tail[k].Takes(text[x - 1 - k])) ++k;
    if (k == tail.size()) return true;
  }
  return false;
}

bool LastUnits(const RegexNode &node, CUnitBitmap &last, bool &any) {
  bool nullable = false;
  switch (node.kind) {
    case NodeKind::kString:
      last.Add(node.str.back());
      break;
    case NodeKind::kClass:
      if (node.hasNegated) any = true;
      AddAllUnits(last, *node.set);
      for (const auto &part : node.children) nullable |= LastUnits(*part, last, any);
      break;
    case NodeKind::kSequence:
      nullable = true;
      for (auto item = node.children.rbegin(); item != node.children.rend(); ++item) {
        if (!LastUnits(**item, last, any)) {
          nullable = false;
          break;
        }
      }
      break;
    case NodeKind::kAlt:
      for (const auto &alternative : node.children) nullable |= LastUnits(*alternative, last, any);
      break;
    default:  // one unit, assertions, back-references: as at the start
      return FirstUnits(node, last, any);
  }
  return nullable || node.min == 0 || node.min > node.max;
}

const CUnitBitmap *CRegex::EndUnits() const {
  std::call_once(endsMade, [this] {
    CUnitBitmap units;
    bool any = false;
    LastUnits(*root, units, any);
    if (!any) ends = ShareUnits(std::move(units));
  });
  return ends.get();
}

std::unique_ptr<const CSearchPlan> PlanOf(const RegexNode &root) {
  if (HasBackref(root)) return nullptr;
  std::vector<const RegexNode *> branches = Branches(root);
  if (branches.empty()) return nullptr;
  auto plan = std::make_unique<CSearchPlan>();
  // What a start must show for some alternative: its assertions, a unit it begins with and
  // its chain.
  bool checks = branches.size() > 1;
  for (const RegexNode *branch : branches) {
    CSearchPlan::Branch check;
    for (const auto &item : branch->children) {
      if (!item->ZeroWidth()) break;
      check.assertions.push_back(item.get());
    }
    check.chain = ChainOf(branch->children, 0);
    checks = checks || !check.assertions.empty() || check.chain.size() > 1 ||
             (check.chain.size() == 1 && check.chain[0].kind == CSearchPlan::Step::kOnce);
    CUnitBitmap units;
    bool any = false;
    FirstUnits(*branch, units, any);
    check.first.Use(any ? nullptr : ShareUnits(std::move(units)));
    plan->branches.push_back(std::move(check));
  }
  if (!checks) plan->branches.clear();

  CUnitBitmap run;
  bool anyRun = true;
  if (branches.size() == 1) {
    const auto &items = branches[0]->children;
    size_t k = 0;
    while (k < items.size() && items[k]->ZeroWidth()) ++k;
    if (k < items.size()) {
      const RegexNode &lead = *items[k];
      if (lead.SingleUnit() && lead.min >= 1 && lead.max == kUnlimited) {
        anyRun = false;
        FirstUnits(lead, run, anyRun);
        plan->skipRuns = true;
        for (size_t j = 0; j < k; ++j) plan->assertions.push_back(items[j].get());
        plan->runMin = lead.min;
        // What follows the run, when it cannot begin inside it.
        CUnitBitmap rest;
        bool anyRest = false, restNullable = true;
        for (size_t j = k + 1; j < items.size() && restNullable; ++j)
          restNullable = FirstUnits(*items[j], rest, anyRest);
        if (!anyRun && !restNullable && !anyRest && Disjoint(run, rest)) {
          plan->runWhole = true;
          plan->afterRun = ChainOf(items, k + 1);
        }
      }
    }
    // Else a run after items of one unit each, none of whose last units is the run's.
    size_t fixed = k;
    UINT leadUnits = 0;
    auto single = [](const RegexNode &item) { return item.SingleUnit() && item.min == 1 && item.max == 1; };
    while (fixed < items.size() && (items[fixed]->ZeroWidth() || single(*items[fixed]))) {
      leadUnits += items[fixed]->ZeroWidth() ? 0 : 1;
      ++fixed;
    }
    if (!plan->skipRuns && leadUnits && fixed < items.size() && items[fixed]->SingleUnit() &&
        items[fixed]->min >= 1 && items[fixed]->max == kUnlimited) {
      CUnitBitmap units, last;
      bool any = false, anyLast = false;
      FirstUnits(*items[fixed], units, any);
      for (size_t j = fixed; j-- > k && LastUnits(*items[j], last, anyLast);) {
      }
      if (!any && !anyLast && Disjoint(units, last)) {
        CopyUnits(units, run);
        anyRun = false;
        k = fixed;
        plan->runLead = leadUnits;
        plan->runMin = items[fixed]->min;
      }
    }
    // The anchor after the run, when the run's units are none of what follows it up to there.
    CAnchorWalk walk;
    if ((plan->skipRuns || plan->runLead) && !anyRun && walk.Walk(items, k + 1) && !walk.any &&
        Disjoint(run, walk.between) && Disjoint(run, walk.anchor)) {
      plan->anchored = plan->fromRun = true;
      plan->anchorChains.push_back(ChainOf(*walk.list, walk.index));
      std::vector<const RegexNode *> before;
      for (size_t j = 0; j <= k; ++j) before.push_back(items[j].get());
      before.insert(before.end(), walk.before.begin(), walk.before.end());
      plan->tails = TailsBefore(before);
      CUnitBitmap units;
      // (The run takes a unit at least: the items after it may all be empty.)
      if (UnitsBefore(before, units)) plan->beforeAnchor.Use(ShareUnits(std::move(units)));
      plan->anchor.Use(ShareUnits(std::move(walk.anchor)));
      plan->between.Use(ShareUnits(std::move(walk.between)));
      plan->low = walk.width.low;
      plan->high = walk.width.high;
    }
  }
  if (!plan->anchored) {
    // An anchor of every alternative.
    CAnchorWalk all;
    std::vector<CSearchPlan::Chain> chains;
    std::vector<CUnitFinder> chainsBefore;
    CUnitBitmap unitsBefore;
    std::vector<CSearchPlan::Tail> tails;
    bool found = true, someBefore = true, anyBefore = false, tailsKnown = true;
    all.width = {kUnlimited, 0};
    for (const RegexNode *branch : branches) {
      CAnchorWalk walk;
      if (!walk.Walk(branch->children, 0)) {
        found = false;
        break;
      }
      AddAllUnits(all.anchor, walk.anchor);
      AddAllUnits(all.between, walk.between);
      all.any = all.any || walk.any;
      all.width = {std::min(all.width.low, walk.width.low), std::max(all.width.high, walk.width.high)};
      chains.push_back(ChainOf(*walk.list, walk.index));
      std::vector<CSearchPlan::Tail> ownTails = TailsBefore(walk.before);
      tailsKnown = tailsKnown && !ownTails.empty() && tails.size() + ownTails.size() <= CSearchPlan::kTails;
      if (tailsKnown) tails.insert(tails.end(), ownTails.begin(), ownTails.end());
      CUnitBitmap own;
      bool before = walk.width.low > 0 && UnitsBefore(walk, own);
      chainsBefore.emplace_back();
      if (before) {
        chainsBefore.back().Use(ShareUnits(std::move(own)));
        anyBefore = true;
      }
      someBefore = someBefore && walk.width.low > 0 && UnitsBefore(walk, unitsBefore);
    }
    // At the start of every alternative, an anchor adds to the units matches begin with only
    // what the chains of the starts tell already.
    if (found && all.width.high > 0 && (!all.any || all.width.high != kUnlimited)) {
      plan->anchored = true;
      plan->anchorChains = std::move(chains);
      // Alternatives telling apart what lies before their anchors: each is checked by its own.
      if (anyBefore && branches.size() > 1) plan->chainsBefore = std::move(chainsBefore);
      if (someBefore) plan->beforeAnchor.Use(ShareUnits(std::move(unitsBefore)));
      plan->anchor.Use(ShareUnits(std::move(all.anchor)));
      plan->between.Use(all.any ? nullptr : ShareUnits(std::move(all.between)));
      plan->low = all.width.low;
      plan->high = all.width.high;
      if (tailsKnown) plan->tails = std::move(tails);
    }
  }
  // Tails of one step tell no more than the units before the anchor.
  auto shortTail = [](const CSearchPlan::Tail &tail) { return tail.size() < 2; };
  if (std::all_of(plan->tails.begin(), plan->tails.end(), shortTail)) plan->tails.clear();
  if (!plan->tails.empty()) {
    plan->tailsAt.assign(2 * 128, 0);
    for (size_t t = 0; t < plan->tails.size(); ++t) {
      const CSearchPlan::Tail &tail = plan->tails[t];
      if (tail.size() == 1) plan->tailsShort |= uint64_t{1} << t;
      for (size_t k = 0; k < 2 && k < tail.size(); ++k)
        for (WCHAR c = 0; c < 128; ++c)
          if (tail[k].Takes(c)) plan->tailsAt[k * 128 + c] |= uint64_t{1} << t;
    }
  }
  // The units around an anchor each alternative's chain tells (see CSearchPlan::Around): with
  // a group first, by the chains of its alternatives; as they would be too many, by the
  // alternatives alone.
  std::vector<CSearchPlan::Around> around;
  bool expanded = true;
  for (size_t k = 0; k < plan->anchorChains.size() && expanded; ++k) {
    CSearchPlan::Around a;
    a.before = plan->chainsBefore.empty() ? plan->beforeAnchor.Words() : plan->chainsBefore[k].Words();
    expanded = AroundOf(plan->anchorChains[k], a, true, false, *plan, around);
  }
  if (!expanded) {
    around.clear();
    for (size_t k = 0; k < plan->anchorChains.size(); ++k) {
      CSearchPlan::Around a;
      a.before = plan->chainsBefore.empty() ? plan->beforeAnchor.Words() : plan->chainsBefore[k].Words();
      AroundOf(plan->anchorChains[k], a, false, false, *plan, around);
    }
  }
  if (std::any_of(around.begin(), around.end(), [](const CSearchPlan::Around &a) { return a.after; }))
    plan->around = std::move(around);
  if (!plan->around.empty() &&
      std::all_of(plan->around.begin(), plan->around.end(), [](const CSearchPlan::Around &a) { return a.after; })) {
    CUnitBitmap next;
    for (const CSearchPlan::Around &a : plan->around)
      for (UINT w = 0; w < 1024; ++w) next.words[w] |= a.after[w] | (a.skip ? a.skip[w] : 0);
    plan->aroundSets.push_back(ShareUnits(std::move(next)));
    plan->afterAnchor = plan->aroundSets.back()->words.get();
  }
  // A chain of one unit step tells no more than the anchor's units (unless the units before
  // the anchor are checked with it).
  auto tellsNothing = [](const CSearchPlan::Chain &chain) {
    return chain.size() <= 1 && (chain.empty() || chain[0].kind != CSearchPlan::Step::kOnce);
  };
  if (plan->chainsBefore.empty() && std::all_of(plan->anchorChains.begin(), plan->anchorChains.end(), tellsNothing))
    plan->anchorChains.clear();
  // Only a step matching a group does more than look at a unit or two (kOnce, and none but it
  // has inner chains): without one, the chains are cheaper to check than the starts.
  plan->chainsFirst = std::none_of(plan->anchorChains.begin(), plan->anchorChains.end(), [](const CSearchPlan::Chain &chain) {
    return std::any_of(chain.begin(), chain.end(),
                       [](const CSearchPlan::Step &step) { return step.kind == CSearchPlan::Step::kOnce; });
  });
  if (plan->skipRuns || plan->fromRun) plan->run.Use(anyRun ? nullptr : ShareUnits(std::move(run)));
  if (!plan->skipRuns && !plan->anchored && plan->branches.empty()) return nullptr;
  return plan;
}

// Whether one of the eight words from `words` has a bit.
inline bool AnyOfEight(const uint64_t *words) {
  return (words[0] | words[1] | words[2] | words[3] | words[4] | words[5] | words[6] | words[7]) != 0;
}

// The ASCII part of `set` as at most four ranges, and the least unit above it; false when
// the ASCII part takes more ranges. The set's units from 128 to kLatinUnits take the ranges
// left when they fit, and `wide` is then the least unit from kLatinUnits on: a text's accented
// letters are not looked at one by one.
bool CUnitFinder::AsciiRanges(const CUnitBitmap &set, Ranges *ranges) {
  auto add = [&](Ranges &to, UINT from, UINT end) {
    for (UINT c = from; c < end; ++c) {
      if (!set.Has(static_cast<WCHAR>(c))) continue;
      UINT stop = c;
      while (stop + 1 < end && set.Has(static_cast<WCHAR>(stop + 1))) ++stop;
      if (to.count == 4) return false;
      to.low[to.count] = static_cast<WCHAR>(c);
      to.high[to.count] = static_cast<WCHAR>(stop);
      ++to.count;
      c = stop;
    }
    return true;
  };
  if (!add(*ranges, 0, 128)) return false;
  Ranges latin = *ranges;
  const bool fits = add(latin, 128, kLatinUnits);
  if (fits) *ranges = latin;
  const UINT from = fits ? kLatinUnits : 128;
  for (UINT w = from / 64; w < 1024 && !ranges->wide; ++w) {
    if (w % 8 == 0 && w + 8 <= 1024 && !AnyOfEight(set.words.get() + w)) {
      w += 7;
      continue;
    }
    const uint64_t bits = w == from / 64 ? set.words[w] & ~uint64_t{0} << (from % 64) : set.words[w];
    if (bits) ranges->wide = static_cast<WCHAR>(w * 64 + static_cast<UINT>(__builtin_ctzll(bits)));
  }
  ranges->used = true;
  return true;
}

void CUnitFinder::Use(std::shared_ptr<const CUnitBitmap> units) {
  *this = CUnitFinder();
  if (!units) return;
  set = std::move(units);
  words = set->words.get();
  UINT count = 0;
  for (UINT w = 0; w < 1024 && count <= 4; ++w) {
    // Sets are mostly empty: eight words at a time where they are.
    if (w % 8 == 0 && !AnyOfEight(words + w)) {
      w += 7;
      continue;
    }
    for (uint64_t bits = words[w]; bits && count <= 4; bits &= bits - 1) {
      if (count < 4) few[count] = static_cast<WCHAR>(w * 64 + static_cast<UINT>(__builtin_ctzll(bits)));
      ++count;
    }
  }
  // An empty set is found nowhere: the one-by-one check says so.
  fewCount = count <= 4 ? count : 0;
  if (!fewCount && count && !AsciiRanges(*set, &ranges)) ranges = Ranges();
  // The searches compare with four units and four ranges: the first stands for those missing.
  for (UINT k = fewCount; k < 4 && fewCount; ++k) few[k] = few[0];
  for (UINT k = ranges.count; k < 4 && ranges.count; ++k) {
    ranges.low[k] = ranges.low[0];
    ranges.high[k] = ranges.high[0];
  }
}

#ifdef __SSE2__
namespace {
// List for a set of `kUnits` units or fewer (`few`, the first again after them), which mark
// exactly their own with one comparison a unit: each block of sixteen writes its first marked
// place without a branch (a bit above the block's stands for none, and a place written for
// none is written over next) and the others one by one, into a buffer that is appended to
// the list when nearly full (the list is not made longer before it is written).
template <UINT kUnits>
bool ListFewUnits(const WCHAR *few, const WCHAR *text, UINT end, size_t most, std::vector<UINT> &out,
                  std::vector<WCHAR> *units) {
  __m128i wanted[kUnits];
  for (UINT k = 0; k < kUnits; ++k) wanted[k] = _mm_set1_epi16(static_cast<short>(few[k]));
  auto marks = [&](const __m128i &units) {
    __m128i hit = _mm_cmpeq_epi16(units, wanted[0]);
    for (UINT k = 1; k < kUnits; ++k) hit = _mm_or_si128(hit, _mm_cmpeq_epi16(units, wanted[k]));
    return hit;
  };
  constexpr size_t kHeld = 256;
  UINT held[kHeld + 16];
  size_t count = 0, listed = 0;  // in `held`, and appended before them
  auto flush = [&] {
    out.insert(out.end(), held, held + count);
    // (The units just read are still at hand.)
    if (units)
      for (size_t k = 0; k < count; ++k) units->push_back(text[held[k]]);
    listed += count;
    count = 0;
  };
  UINT pos = 0;
  bool within = true;
  for (; end - pos >= 16; pos += 16) {
    const __m128i a = marks(_mm_loadu_si128(reinterpret_cast<const __m128i *>(text + pos)));
    const __m128i b = marks(_mm_loadu_si128(reinterpret_cast<const __m128i *>(text + pos + 8)));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(a, b)));
    held[count] = pos + static_cast<UINT>(__builtin_ctz(mask | 0x10000u));
    count += mask != 0;
    for (unsigned more = mask & (mask - 1); more; more &= more - 1)
      held[count++] = pos + static_cast<UINT>(__builtin_ctz(more));
    if (count < kHeld) continue;
    if (listed + count > most) {
      within = false;
      break;
    }
    flush();
  }
  // The last units, fewer than sixteen (the buffer has room for them).
  for (; within && pos < end; ++pos) {
    UINT k = 0;
    while (k < kUnits && text[pos] != few[k]) ++k;
    if (k < kUnits) held[count++] = pos;
  }
  within = within && listed + count <= most;
  if (!within) count = std::min(count, most - std::min(most, listed));
  flush();
  return within;
}
}  // namespace

bool CUnitFinder::ListFew(const WCHAR *text, UINT end, size_t most, std::vector<UINT> &out,
                          std::vector<WCHAR> *units) const {
  switch (fewCount) {
    case 1:
      return ListFewUnits<1>(few, text, end, most, out, units);
    case 2:
      return ListFewUnits<2>(few, text, end, most, out, units);
    case 3:
      return ListFewUnits<3>(few, text, end, most, out, units);
    default:
      return ListFewUnits<4>(few, text, end, most, out, units);
  }
}
#endif

}  // namespace srx
