// Backtracking matcher: every node offers its match lengths at a position one by one,
// most preferred first, and sequences step back through their items when a later one fails.
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>

#include "chartable.h"
#include "srxregex.h"
#include "regex_node.h"

namespace srx {

static_assert(CRegex::kUnknownEnd == kUnlimited, "a run end not known is written alike everywhere");

namespace {

// Whether the `size` units at `a` and `b` are the same (strings of patterns are short: a plain
// loop, stopping at the first that differs).
inline bool SameUnits(const WCHAR *a, const WCHAR *b, UINT size) {
  for (UINT k = 0; k < size; ++k)
    if (a[k] != b[k]) return false;
  return true;
}

}  // namespace

class CMatcher {
 public:
  CMatcher(const CRegex &regex, const WCHAR *text, UINT end, CMatchContext &context)
      : text(text), end(end), ctx(context) {
    ctx.frames.clear();
    ctx.reps.clear();
    // Only groups note their matches, and only back-references read them.
    if (regex.groupCount) ctx.groups.assign(regex.groupCount + 1, {0, kUnlimited});
  }

  // Alternative 0 of `node` at `pos`.
  bool First(const RegexNode &node, UINT pos, UINT *length) {
    UINT frameBase = static_cast<UINT>(ctx.frames.size());
    UINT repBase = static_cast<UINT>(ctx.reps.size());
    ctx.frames.push_back({pos, 0, repBase, 0});
    bool ok = Alternative(node, frameBase, length);
    ctx.frames.resize(frameBase);
    ctx.reps.resize(repBase);
    return ok;
  }
  bool Aborted() const { return ctx.Exhausted(); }
  bool Reference() const { return ctx.reference; }
  CMatchContext &Context() { return ctx; }
  // Whether one repetition of `node` may match at `pos`, as a check before matching: the steps
  // it takes are not spent (the matcher spends its own where it matches there), and a check
  // needing more than a few is not known and answers yes. So a check never makes a search give
  // up where the plain matcher, which makes none, would not.
  bool Once(const RegexNode &node, UINT pos) {
    UINT length = 0;
    if (node.SingleUnit()) return pos < end && Unit(node, text[pos]);
    const uint64_t kept = ctx.left;
    ctx.left = std::min<uint64_t>(kept, kCheckSteps);
    bool held = Rep(node, pos, &length);
    bool known = ctx.left != 0;
    ctx.left = kept;
    return held || !known;
  }
  static constexpr uint64_t kCheckSteps = 256;
  // Whether `chain` holds at `pos`.
  bool Holds(const CSearchPlan::Chain &chain, UINT pos) {
    for (const CSearchPlan::Step &step : chain) {
      switch (step.kind) {
        case CSearchPlan::Step::kUnit:
          if (pos >= end || !UnitAccepts(*step.node, text[pos])) return false;
          break;
        case CSearchPlan::Step::kLiteral:
          if (pos >= end || text[pos] != step.ch) return false;
          break;
        case CSearchPlan::Step::kSet:
          if (pos >= end || !step.first.Has(text[pos])) return false;
          break;
        case CSearchPlan::Step::kFirst:
          return pos < end && step.first.Has(text[pos]);
        case CSearchPlan::Step::kOnce:
          if (pos < end && !step.first.Has(text[pos])) return false;
          // The chain of one of its alternatives holds, before the group is matched.
          if (!step.inner.empty() && std::none_of(step.inner.begin(), step.inner.end(),
                                                  [&](const CSearchPlan::Chain &inner) { return Holds(inner, pos); }))
            return false;
          return Once(*step.node, pos);
        case CSearchPlan::Step::kSkip: {
          // Only so far: a check at every start of a long run would walk it again each time
          // (and spend no steps); past that, the matcher decides.
          UINT stop = pos, limit = end - pos > CSearchPlan::kSkipUnits ? pos + CSearchPlan::kSkipUnits : end;
          while (stop < limit && step.first.Has(text[stop])) ++stop;
          if (stop == limit && stop < end) return true;
          if (stop - pos < step.least) return false;
          pos = stop;
          continue;
        }
      }
      ++pos;
    }
    return true;
  }
  // Whether every one of the zero-width `items` holds at `pos`.
  bool Hold(const std::vector<const RegexNode *> &items, UINT pos) const {
    for (const RegexNode *item : items)
      if (item->min && !Zero(*item, pos)) return false;
    return true;
  }
  // The one match of a pattern whose items never step back (CRegex::linear) at `pos`.
  bool Linear(const std::vector<FlatStep> &steps, UINT pos, UINT *length);
  // Whether Match takes one of the one-pass paths below for `regex` (no frames).
  bool OnePass(const CRegex &regex) const {
    if (ctx.reference) return false;
    if (!regex.linear.empty()) return true;
    const RegexNode &root = *regex.root;
    return root.kind == NodeKind::kSequence && root.flat && root.min == 1 && root.max == 1;
  }
  // The first match at `pos` by whichever path the pattern allows. `runEnd` (when known): where
  // the search plan's run from `pos` ends, the run being the units of the pattern's first item.
  bool Match(const CRegex &regex, UINT pos, UINT *length, UINT runEnd = kUnlimited) {
    if (!ctx.reference) {
      if (!regex.linear.empty()) return Linear(regex.linearSteps, pos, length);
      // A pattern that is one flat sequence taken once: its one repetition, as the frames
      // would ask for it (the step that repetition costs included).
      const RegexNode &root = *regex.root;
      if (root.kind == NodeKind::kSequence && root.flat && root.min == 1 && root.max == 1) {
        if (!ctx.Spend()) return false;
        return root.unitSteps ? FlatUnits(root, pos, length, runEnd) : Flat(root, pos, length);
      }
    }
    return First(*regex.root, pos, length);
  }

 private:
  bool Unit(const RegexNode &node, WCHAR c) const { return UnitAccepts(node, c); }
  bool Zero(const RegexNode &node, UINT pos) const;
  bool Rep(const RegexNode &node, UINT pos, UINT *length);
  bool Alternative(const RegexNode &node, UINT frame, UINT *length);
  bool Greedy(const RegexNode &node, UINT frame, UINT *length);
  bool Lazy(const RegexNode &node, UINT frame, UINT *length);
  bool Sequence(const RegexNode &seq, UINT pos, UINT *length);
  bool Flat(const RegexNode &seq, UINT pos, UINT *length);
  bool FlatUnits(const RegexNode &seq, UINT pos, UINT *length, UINT runEnd = kUnlimited);
  bool FixedUnits(const RegexNode &seq, UINT pos, UINT *length);
  bool FlatFirst(const RegexNode &node, UINT pos, UINT *taken);
  bool FlatNext(const RegexNode &node, UINT pos, UINT *taken);

  const WCHAR *text;
  UINT end;
  CMatchContext &ctx;
};


bool UnitAcceptsByKind(const RegexNode &node, WCHAR c) {
  const CCharTable &table = CCharTable::Get();
  switch (node.kind) {
    case NodeKind::kLiteral:
      return c == node.ch;
    case NodeKind::kAny:
      return true;
    case NodeKind::kClassBits:
      return ((table.Bits(c) & node.mask) != 0) != node.negated;
    case NodeKind::kCategory:
      if (!node.category[0]) return (table.Record(c).category[0] == 0) != node.negated;
      return table.IsCategory(c, node.category[0], node.category[1]) != node.negated;
    case NodeKind::kUnitSet:
      return node.set->Has(c);
    default:
      return false;
  }
}

bool CMatcher::Zero(const RegexNode &node, UINT pos) const { return ZeroHolds(node, text, end, pos); }

bool ZeroHolds(const RegexNode &node, const WCHAR *text, UINT end, UINT pos) {
  const CCharTable &table = CCharTable::Get();
  auto word = [&](UINT at) { return at < end && (table.Bits(text[at]) & kClassWord); };
  switch (node.kind) {
    case NodeKind::kStart:
      return pos == 0;
    case NodeKind::kLineEnd:
      if (pos >= end) return true;
      if (text[pos] == u'\r') return pos + 1 < end && text[pos + 1] == u'\n';
      return text[pos] == u'\n' && (pos == 0 || text[pos - 1] != u'\r');
    case NodeKind::kTextEnd:
      return pos == end;
    case NodeKind::kBeforeLast:
      return end > 0 && pos == end - 1;
    case NodeKind::kBoundary: {
      bool before = pos > 0 && pos <= end && (table.Bits(text[pos - 1]) & kClassWord);
      return BoundaryHolds(node.boundary, before, word(pos));
    }
    default:
      return false;
  }
}

// One repetition of `node` at `pos`.
bool CMatcher::Rep(const RegexNode &node, UINT pos, UINT *length) {
  if (!ctx.Spend()) return false;
  if (node.SingleUnit()) {
    if (pos >= end || !Unit(node, text[pos])) return false;
    *length = 1;
    return true;
  }
  switch (node.kind) {
    case NodeKind::kString: {
      UINT size = static_cast<UINT>(node.str.size());
      if (end - pos < size) return false;
      for (UINT k = 0; k < size; ++k)
        if (text[pos + k] != node.str[k]) return false;
      *length = size;
      return true;
    }
    case NodeKind::kClass: {
      for (const auto &part : node.children)
        if (First(*part, pos, length)) return true;
      if (pos >= end) return false;
      *length = 1;
      if (node.set->Has(text[pos])) return true;
      if (!node.hasNegated || node.negSet->Has(text[pos])) return false;
      UINT ignored;
      for (const auto &part : node.negChildren)
        if (First(*part, pos, &ignored) || Aborted()) return false;
      *length = 1;
      return true;
    }
    case NodeKind::kSequence:
      return Sequence(node, pos, length);
    case NodeKind::kAlt: {
      auto tried = [&](const RegexNode &alternative, bool checked) {
        if (!checked && !ctx.reference && (alternative.hasLead || alternative.leadUnits || alternative.hasNext) &&
            (pos >= end || (alternative.hasLead && text[pos] != alternative.lead) ||
             (alternative.leadUnits && !((alternative.leadUnits[text[pos] >> 6] >> (text[pos] & 63)) & 1)) ||
             (alternative.hasNext && (end - pos < 2 || text[pos + 1] != alternative.next))))
          return false;
        if (alternative.fixedUnits && !ctx.reference ? FixedUnits(alternative, pos, length)
                                                     : Sequence(alternative, pos, length)) {
          if (node.groupId) ctx.groups[node.groupId] = {pos, *length};
          return true;
        }
        return false;
      };
      if (!ctx.reference && node.altWords) {
        // Four alternatives or more: only those the table lets match at the units here are tried,
        // in order.
        // (Where both units have rows of their own, or the text ends, the table tells all that
        // an alternative's lead and next unit would.)
        const bool checked = (pos >= end || text[pos] < 128) && (end - pos < 2 || text[pos + 1] < 128);
        const UINT words = node.altWords;
        const uint64_t *first = node.altBits.data() + size_t{node.firstRows[pos < end ? AltRow(text[pos]) : kAltEnd]} * words;
        const uint64_t *second =
            node.altBits.data() + size_t{node.secondRows[end - pos >= 2 ? AltRow(text[pos + 1]) : kAltEnd]} * words;
        for (UINT w = 0; w < words; ++w)
          for (uint64_t live = first[w] & second[w]; live; live &= live - 1) {
            if (tried(*node.children[w * 64 + static_cast<UINT>(__builtin_ctzll(live))], checked)) return true;
            if (Aborted()) return false;
          }
        return false;
      }
      for (const auto &alternative : node.children) {
        if (tried(*alternative, false)) return true;
        if (Aborted()) return false;
      }
      return false;
    }
    case NodeKind::kBackref: {
      auto [start, size] = ctx.groups[node.groupId];
      if (size == kUnlimited || end - pos < size) return false;
      for (UINT k = 0; k < size; ++k)
        if (text[pos + k] != text[start + k]) return false;
      *length = size;
      return true;
    }
    default:
      return false;
  }
}

bool CMatcher::Alternative(const RegexNode &node, UINT frame, UINT *length) {
  if (node.ZeroWidth()) {
    *length = 0;
    return ctx.frames[frame].k == 0 && (node.min == 0 || Zero(node, ctx.frames[frame].pos));
  }
  // Groups have no lazy form.
  bool lazy = node.lazy && (node.SingleUnit() || node.kind == NodeKind::kString || node.kind == NodeKind::kClass);
  return lazy ? Lazy(node, frame, length) : Greedy(node, frame, length);
}

// Alternative k takes as many repetitions as follow, less k, but at least the minimum.
bool CMatcher::Greedy(const RegexNode &node, UINT frame, UINT *length) {
  if (node.min > node.max) return false;
  UINT pos = ctx.frames[frame].pos;
  if (ctx.frames[frame].k == 0) {
    UINT count = 0;
    if (node.SingleUnit()) {
      UINT limit = std::min(node.max, end - pos);
      while (count < limit && Unit(node, text[pos + count])) {
        if (!ctx.Spend()) return false;
        ++count;
      }
    } else {
      UINT at = pos, size = 0;
      // Repetitions stop after one that took nothing: it would repeat for ever.
      while (count < node.max && Rep(node, at, &size)) {
        ++count;
        at += size;
        ctx.reps.push_back(at);
        if (size == 0) break;
      }
      if (Aborted()) return false;
    }
    ctx.frames[frame].repCount = count;
  }
  const auto &f = ctx.frames[frame];
  if (f.k > f.repCount || f.repCount - f.k < node.min) return false;
  UINT reps = f.repCount - f.k;
  if (node.SingleUnit())
    *length = reps;
  else
    *length = reps ? ctx.reps[f.repBase + reps - 1] - pos : 0;
  return true;
}

// Alternative k takes exactly the minimum plus k repetitions.
bool CMatcher::Lazy(const RegexNode &node, UINT frame, UINT *length) {
  UINT pos = ctx.frames[frame].pos;
  UINT k = ctx.frames[frame].k;
  if (node.min > node.max || k > node.max - node.min) return false;
  UINT want = node.min + k;
  if (node.SingleUnit()) {
    if (want > end - pos) return false;
    for (UINT &have = ctx.frames[frame].repCount; have < want; ++have)
      if (!ctx.Spend() || !Unit(node, text[pos + have])) return false;
    *length = want;
    return true;
  }
  while (ctx.frames[frame].repCount < want) {
    const auto &f = ctx.frames[frame];
    UINT at = f.repCount ? ctx.reps[f.repBase + f.repCount - 1] : pos;
    bool lastEmpty = f.repCount && at == (f.repCount > 1 ? ctx.reps[f.repBase + f.repCount - 2] : pos);
    UINT size = 0;
    if (lastEmpty) {
      // Further repetitions would take nothing again: enough to reach the minimum only.
      if (f.repCount >= node.min) return false;
    } else if (!Rep(node, at, &size)) {
      return false;
    }
    ctx.reps.push_back(at + size);
    ++ctx.frames[frame].repCount;
  }
  *length = want ? ctx.reps[ctx.frames[frame].repBase + want - 1] - pos : 0;
  return true;
}

// The first match of a sequence at `pos`, stepping back through its items as needed.
bool CMatcher::Sequence(const RegexNode &seq, UINT pos, UINT *length) {
  if (seq.flat && !ctx.reference) return Flat(seq, pos, length);
  const auto &items = seq.children;
  UINT count = static_cast<UINT>(items.size());
  UINT frameBase = static_cast<UINT>(ctx.frames.size());
  UINT repBase = static_cast<UINT>(ctx.reps.size());
  bool ok = count == 0;
  UINT reached = pos;
  if (count) ctx.frames.push_back({pos, 0, repBase, 0});
  UINT item = 0;
  while (!ok && ctx.Spend()) {
    UINT frame = frameBase + item, size = 0;
    if (Alternative(*items[item], frame, &size)) {
      ++ctx.frames[frame].k;
      UINT next = ctx.frames[frame].pos + size;
      if (item + 1 == count) {
        ok = true;
        reached = next;
        break;
      }
      ctx.frames.push_back({next, 0, static_cast<UINT>(ctx.reps.size()), 0});
      ++item;
      continue;
    }
    if (Aborted()) break;
    ctx.reps.resize(ctx.frames[frame].repBase);
    ctx.frames.pop_back();
    if (item == 0) break;
    --item;
  }
  ctx.frames.resize(frameBase);
  ctx.reps.resize(repBase);
  if (!ok) return false;
  *length = reached - pos;
  if (seq.groupId) ctx.groups[seq.groupId] = {pos, *length};
  return true;
}

// Sequence for items that are assertions, single units and strings taken greedily: the same
// alternatives in the same order, each item's repetitions counted in a small array instead of
// the frames. It spends no more steps than Sequence.
bool CMatcher::Flat(const RegexNode &seq, UINT pos, UINT *length) {
  if (seq.fixedUnits) return FixedUnits(seq, pos, length);
  if (seq.unitSteps) return FlatUnits(seq, pos, length);
  const auto &items = seq.children;
  const UINT count = static_cast<UINT>(items.size());
  UINT at[kFlatItems + 1];  // where each item is tried
  UINT taken[kFlatItems];   // the repetitions it takes now
  at[0] = pos;
  UINT item = 0;
  bool first = true;  // the item's first alternative is asked for, else its next one
  const FlatStep *steps = seq.steps.data();
  while (ctx.Spend()) {
    const FlatStep &step = steps[item];
    bool ok;
    UINT size = 1;
    if (step.kind != FlatStep::kOther) {
      // A single unit taken greedily, the most usual item: its units counted here, each a
      // step (spent at once: running out on the way spends what is left, as one by one).
      if (first) {
        const WCHAR *units = text + at[item];
        const UINT count = RunOf(step, units, std::min(step.max, end - at[item]));
        if (!ctx.Spend(count)) return false;
        taken[item] = count;
        ok = count >= step.min;
      } else {
        ok = taken[item] > step.min;
        if (ok) --taken[item];
      }
    } else {
      const RegexNode &node = *step.node;
      ok = first ? FlatFirst(node, at[item], &taken[item]) : FlatNext(node, at[item], &taken[item]);
      if (node.kind == NodeKind::kString) size = static_cast<UINT>(node.str.size());
    }
    if (ok) {
      at[item + 1] = at[item] + taken[item] * size;
      if (++item == count) {
        *length = at[count] - pos;
        if (seq.groupId) ctx.groups[seq.groupId] = {pos, *length};
        return true;
      }
      first = true;
      continue;
    }
    if (Aborted() || item == 0) return false;
    --item;
    first = false;
  }
  return false;
}

// Flat for sequences of single units taken greedily only (word runs, punctuation, white
// space): the same alternatives in the same order, spending the same steps, with the step
// count kept here and written back once.
//
// One shortcut: when an item gives back a unit, the next item is tried where that unit lies.
// If the next item must take a unit and cannot take that one, Flat would spend one step on the
// next item's try (counting no units) and one on asking this item again, which gives back
// another unit; such places are passed over here two steps each, and the next item is tried
// only where it can begin. Running out on the way gives up as Flat does (nothing is left either
// way: with two steps or fewer left, Flat runs out at the try or at the ask, or with none left
// after it).
//
// `runEnd`, when known, is where the first item's run of units from `pos` ends: its count is
// not walked again.
bool CMatcher::FlatUnits(const RegexNode &seq, UINT pos, UINT *length, UINT runEnd) {
  if (seq.fixedUnits) return FixedUnits(seq, pos, length);
  const FlatStep *steps = seq.steps.data();
  const UINT count = static_cast<UINT>(seq.steps.size());
  UINT at[kFlatItems + 1];  // where each item is tried
  UINT taken[kFlatItems];   // the units it takes now
  uint64_t left = ctx.left;
  at[0] = pos;
  UINT item = 0;
  auto accepts = [&](const FlatStep &step, WCHAR c) {
    return step.kind == FlatStep::kSet ? (((step.words[c >> 6] >> (c & 63)) & 1) != 0) != step.negated
                                       : c == step.ch;
  };
  for (;;) {
    // The item's first alternative: as many units as follow, up to its most.
    if (!left) break;
    --left;
    const FlatStep &step = steps[item];
    const UINT here = at[item];
    const UINT run = item == 0 && runEnd != kUnlimited ? std::min(step.max, runEnd - here)
                                                       : RunOf(step, text + here, std::min(step.max, end - here));
    if (left < run) {
      left = 0;
      break;
    }
    left -= run;
    taken[item] = run;
    if (run >= step.min) {
      at[item + 1] = here + run;
      if (++item == count) {
        ctx.left = left;
        *length = at[count] - pos;
        if (seq.groupId) ctx.groups[seq.groupId] = {pos, *length};
        return true;
      }
      continue;
    }
    // It fails: the items before it give back units, the nearest first.
    bool again = false;
    while (!again) {
      if (!left || item == 0) {
        ctx.left = left;
        return false;
      }
      --item;
      if (!left) break;
      --left;
      const FlatStep &back = steps[item];
      if (taken[item] <= back.min) continue;
      --taken[item];
      const FlatStep &after = steps[item + 1];
      if (after.min) {
        // Places where the next item cannot begin, two steps each (see above).
        while (taken[item] > back.min && !accepts(after, text[at[item] + taken[item]])) {
          if (left <= 2) {
            left = 0;
            break;
          }
          left -= 2;
          --taken[item];
        }
        if (!left) break;
      }
      at[item + 1] = at[item] + taken[item];
      ++item;
      again = true;
    }
    if (!again) break;
  }
  ctx.left = 0;
  return false;
}

// Flat and FlatUnits for sequences whose every item is a single unit or a string taken
// exactly once (the alternatives of `(The|There|[Gg]en)`): the units compared in one loop,
// the steps those would spend counted after. There each item tried costs a step; one that
// matches costs one more (its unit, or its string's comparison); one that does not, one more
// only for a string compared (one with room for it). None can give back a unit, so after a
// failure each item before it is asked again once, down to the first, and the sequence fails.
// So a match of n items costs 2n steps, a failure at item m 2m + (1 or 2) + m. Spending only
// grows, so those run out on the way exactly when that total passes the steps left, and
// then fail with none left, as here; and Flat also fails when a string's comparison spends
// the last step, so a match ending with a string needs one step more than it costs.
bool CMatcher::FixedUnits(const RegexNode &seq, UINT pos, UINT *length) {
  const FlatStep *steps = seq.steps.data();
  const UINT count = static_cast<UINT>(seq.steps.size());
  UINT at = pos, item = 0, missed = 1;
  bool string = false;
  for (; item < count; ++item) {
    const FlatStep &step = steps[item];
    string = step.kind == FlatStep::kOther;
    if (string) {
      const std::u16string &str = step.node->str;
      const UINT size = static_cast<UINT>(str.size());
      if (end - at < size) break;
      if (!SameUnits(str.data(), text + at, size)) {
        missed = 2;
        break;
      }
      at += size;
      continue;
    }
    if (at >= end) break;
    const WCHAR c = text[at];
    if (step.kind == FlatStep::kSet ? (((step.words[c >> 6] >> (c & 63)) & 1) != 0) == step.negated : c != step.ch)
      break;
    ++at;
  }
  const bool whole = item == count;
  const uint64_t cost = whole ? uint64_t{2} * count : uint64_t{3} * item + missed;
  if (ctx.left < cost + (whole && string)) {
    ctx.left = 0;
    return false;
  }
  ctx.left -= cost;
  if (!whole) return false;
  *length = at - pos;
  if (seq.groupId) ctx.groups[seq.groupId] = {pos, *length};
  return true;
}

// The repetitions of a flat item's first alternative at `pos`.
bool CMatcher::FlatFirst(const RegexNode &node, UINT pos, UINT *taken) {
  *taken = 0;
  if (node.ZeroWidth()) return node.min == 0 || Zero(node, pos);
  if (node.min > node.max) return false;
  UINT count = 0;
  if (node.kind == NodeKind::kString) {
    UINT size = static_cast<UINT>(node.str.size());
    for (UINT at = pos; count < node.max && end - at >= size && ctx.Spend() &&
                        SameUnits(node.str.data(), text + at, size);
         at += size)
      ++count;
    if (Aborted()) return false;
  } else if (node.lazy && node.min != node.max) {
    if (node.min > end - pos) return false;
    for (; count < node.min; ++count)
      if (!ctx.Spend() || !Unit(node, text[pos + count])) return false;
  } else {
    UINT limit = std::min(node.max, end - pos);
    while (count < limit && Unit(node, text[pos + count])) {
      if (!ctx.Spend()) return false;
      ++count;
    }
  }
  *taken = count;
  return count >= node.min;
}

// Its next alternative: one repetition fewer, or for a lazy item one more.
bool CMatcher::FlatNext(const RegexNode &node, UINT pos, UINT *taken) {
  if (node.ZeroWidth()) return false;
  if (node.lazy && node.min != node.max && node.kind != NodeKind::kString) {
    UINT next = *taken;
    if (next >= node.max || next >= end - pos || !ctx.Spend() || !Unit(node, text[pos + next])) return false;
    *taken = next + 1;
    return true;
  }
  if (*taken <= node.min) return false;
  --*taken;
  return true;
}

// Spends no more steps than the general path would for the same match, so that it gives up
// only where that one would.
bool CMatcher::Linear(const std::vector<FlatStep> &steps, UINT pos, UINT *length) {
  UINT at = pos;
  // The steps left are counted here and written back before a group is matched (which spends
  // its own) and at the end.
  uint64_t left = ctx.left;
  auto done = [&](bool ok) {
    ctx.left = left;
    return ok;
  };
  for (const FlatStep &step : steps) {
    if (!left) return done(false);
    --left;
    if (step.kind != FlatStep::kOther) {
      // A single unit taken greedily: its units counted here, each a step (spent at once).
      const WCHAR *units = text + at;
      const UINT count = RunOf(step, units, std::min(step.max, end - at));
      if (left < count) {
        left = 0;
        return done(false);
      }
      left -= count;
      if (count < step.min) return done(false);
      at += count;
      continue;
    }
    const RegexNode &node = *step.node;
    if (node.ZeroWidth()) {
      if (node.min && !Zero(node, at)) return done(false);
      continue;
    }
    if (node.kind == NodeKind::kString) {
      UINT size = static_cast<UINT>(node.str.size());
      if (end - at < size || !SameUnits(node.str.data(), text + at, size)) return done(false);
      at += size;
      continue;
    }
    if (!node.SingleUnit()) {
      UINT size = 0;
      ctx.left = left;
      bool ok = Rep(node, at, &size);
      left = ctx.left;
      if (!ok) return false;
      at += size;
      continue;
    }
    if (node.min > node.max) return done(false);
    UINT limit = std::min(node.max, end - at), count = 0;
    while (count < limit && Unit(node, text[at + count])) {
      if (!left) return done(false);
      --left;
      ++count;
    }
    if (count < node.min) return done(false);
    at += count;
  }
  *length = at - pos;
  return done(true);
}

UINT CUnitFinder::Next(const WCHAR *text, UINT end, UINT pos) const {
#ifdef __SSE2__
  if (fewCount) {
    // Eight code units at a time against the few of the set.
    __m128i wanted[4];
    for (UINT k = 0; k < 4; ++k) wanted[k] = _mm_set1_epi16(static_cast<short>(few[k]));
    for (; pos + 8 <= end; pos += 8) {
      __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + pos));
      __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(units, wanted[0]), _mm_cmpeq_epi16(units, wanted[1])),
                                 _mm_or_si128(_mm_cmpeq_epi16(units, wanted[2]), _mm_cmpeq_epi16(units, wanted[3])));
      if (int mask = _mm_movemask_epi8(hit)) return pos + static_cast<UINT>(__builtin_ctz(static_cast<unsigned>(mask))) / 2;
    }
  } else if (ranges.used) {
    for (;;) {
      pos = NextInRanges(text, end, pos);
      UINT stop = std::min(end, pos + 8);
      while (pos < stop && !Has(text[pos])) ++pos;
      if (pos < stop || pos >= end) return pos;
    }
  }
#endif
  while (pos < end && !Has(text[pos])) ++pos;
  return pos;
}

UINT CUnitFinder::Previous(const WCHAR *text, UINT pos) const {
#ifdef __SSE2__
  if (fewCount) {
    __m128i wanted[4];
    for (UINT k = 0; k < 4; ++k) wanted[k] = _mm_set1_epi16(static_cast<short>(few[k]));
    // Eight units at a time, the block ending at pos.
    for (; pos >= 7; pos -= 8) {
      __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + pos - 7));
      __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(units, wanted[0]), _mm_cmpeq_epi16(units, wanted[1])),
                                 _mm_or_si128(_mm_cmpeq_epi16(units, wanted[2]), _mm_cmpeq_epi16(units, wanted[3])));
      if (int mask = _mm_movemask_epi8(hit))
        return pos - 7 + static_cast<UINT>(31 - __builtin_clz(static_cast<unsigned>(mask))) / 2;
      if (pos == 7) return kNowhere;
    }
  }
#endif
  for (;; --pos) {
    if (Has(text[pos])) return pos;
    if (pos == 0) return kNowhere;
  }
}

template <class F>
bool CUnitFinder::EachUnit(const WCHAR *text, UINT end, UINT from, F &&visit) const {
  UINT pos = from;
  if (pos >= end) return true;
#ifdef __SSE2__
  if (fewCount || ranges.used) {
    // Sixteen units at a time: the units of two blocks of eight that may be of the set (exactly
    // those for a few units; for ranges, those in one or from `wide` on) are marked in one mask,
    // and the marked ones checked one by one.
    __m128i wanted[4], low[4], span[4];
    for (UINT k = 0; k < 4; ++k) {
      wanted[k] = _mm_set1_epi16(static_cast<short>(few[k]));
      low[k] = _mm_set1_epi16(static_cast<short>(ranges.low[k]));
      span[k] = _mm_set1_epi16(static_cast<short>(ranges.high[k] - ranges.low[k]));
    }
    const __m128i zero = _mm_setzero_si128();
    const __m128i below = _mm_set1_epi16(static_cast<short>(ranges.wide ? ranges.wide - 1 : 0));
    auto fewMarks = [&](const __m128i &units) {
      return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(units, wanted[0]), _mm_cmpeq_epi16(units, wanted[1])),
                          _mm_or_si128(_mm_cmpeq_epi16(units, wanted[2]), _mm_cmpeq_epi16(units, wanted[3])));
    };
    auto rangeMarks = [&](const __m128i &units) {
      __m128i hit = ranges.wide ? _mm_xor_si128(_mm_cmpeq_epi16(_mm_subs_epu16(units, below), zero), _mm_set1_epi16(-1))
                                : zero;
      for (UINT k = 0; k < ranges.count; ++k) {
        __m128i offset = _mm_sub_epi16(units, low[k]);
        hit = _mm_or_si128(hit, _mm_cmpeq_epi16(_mm_subs_epu16(offset, span[k]), zero));
      }
      return hit;
    };
    auto scan = [&](auto marks) {
      for (; end - pos >= 16; pos += 16) {
        const __m128i a = marks(_mm_loadu_si128(reinterpret_cast<const __m128i *>(text + pos)));
        const __m128i b = marks(_mm_loadu_si128(reinterpret_cast<const __m128i *>(text + pos + 8)));
        // One bit a unit (the marks are 0 or -1, kept so when narrowed).
        for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(a, b))); mask; mask &= mask - 1) {
          const UINT at = pos + static_cast<UINT>(__builtin_ctz(mask));
          if (Has(text[at]) && !visit(at)) return false;
        }
      }
      return true;
    };
    if (!(fewCount ? scan(fewMarks) : scan(rangeMarks))) return false;
  }
#endif
  for (; pos < end; ++pos)
    if (Has(text[pos]) && !visit(pos)) return false;
  return true;
}

bool CUnitFinder::List(const WCHAR *text, UINT end, size_t most, std::vector<UINT> &out,
                       std::vector<WCHAR> *units) const {
#ifdef __SSE2__
  if (fewCount) return ListFew(text, end, most, out, units);
#endif
  // As Each, the positions appended where they are found (no call for each).
  const size_t base = out.size();
  bool within = true;
  auto note = [&](UINT pos) {
    if (out.size() - base >= most) return within = false;
    out.push_back(pos);
    return true;
  };
  EachUnit(text, end, 0, note);
  if (units)
    for (size_t k = base; k < out.size(); ++k) units->push_back(text[out[k]]);
  return within;
}

bool CUnitFinder::Each(const WCHAR *text, UINT end, UINT from, void *context, Visit visit) const {
  return EachUnit(text, end, from, [&](UINT pos) { return visit(context, pos); });
}

#ifdef __SSE2__
namespace {
// NextInRanges for `kCount` ranges, with or without units from `wide` on: sixteen units at a
// time, the comparisons written out.
template <UINT kCount, bool kWide>
UINT InRangesFrom(const WCHAR *text, UINT end, UINT pos, const WCHAR *lows, const WCHAR *highs, WCHAR wide) {
  // unit - low <= high - low, unsigned: a saturating subtraction leaves zero.
  __m128i low[kCount ? kCount : 1], span[kCount ? kCount : 1];
  for (UINT k = 0; k < kCount; ++k) {
    low[k] = _mm_set1_epi16(static_cast<short>(lows[k]));
    span[k] = _mm_set1_epi16(static_cast<short>(highs[k] - lows[k]));
  }
  const __m128i zero = _mm_setzero_si128();
  // unit >= wide: unit - (wide - 1), saturating, is not zero.
  const __m128i below = _mm_set1_epi16(static_cast<short>(kWide ? wide - 1 : 0));
  auto marks = [&](const __m128i &units) {
    __m128i hit = zero;
    if constexpr (kWide) hit = _mm_xor_si128(_mm_cmpeq_epi16(_mm_subs_epu16(units, below), zero), _mm_set1_epi16(-1));
    for (UINT k = 0; k < kCount; ++k)
      hit = _mm_or_si128(hit, _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(units, low[k]), span[k]), zero));
    return hit;
  };
  auto load = [&](UINT at) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + at)); };
  for (; pos + 16 <= end; pos += 16) {
    const __m128i a = marks(load(pos));
    if (_mm_movemask_epi8(_mm_or_si128(a, marks(load(pos + 8))))) return _mm_movemask_epi8(a) ? pos : pos + 8;
  }
  if (pos + 8 <= end && !_mm_movemask_epi8(marks(load(pos)))) pos += 8;
  return pos;
}
}  // namespace

// The first block of eight units from `pos` holding one in a range or from `wide` on (the tail
// shorter than eight is left to the caller's check).
UINT CUnitFinder::NextInRanges(const WCHAR *text, UINT end, UINT pos) const {
  const WCHAR *low = ranges.low, *high = ranges.high, wide = ranges.wide;
  switch (ranges.count * 2 + (wide ? 1 : 0)) {
    case 1:
      return InRangesFrom<0, true>(text, end, pos, low, high, wide);
    case 2:
      return InRangesFrom<1, false>(text, end, pos, low, high, wide);
    case 3:
      return InRangesFrom<1, true>(text, end, pos, low, high, wide);
    case 4:
      return InRangesFrom<2, false>(text, end, pos, low, high, wide);
    case 5:
      return InRangesFrom<2, true>(text, end, pos, low, high, wide);
    case 6:
      return InRangesFrom<3, false>(text, end, pos, low, high, wide);
    case 7:
      return InRangesFrom<3, true>(text, end, pos, low, high, wide);
    case 8:
      return InRangesFrom<4, false>(text, end, pos, low, high, wide);
    case 9:
      return InRangesFrom<4, true>(text, end, pos, low, high, wide);
    default:  // no range: nothing to find
      return end;
  }
}
#endif

// Asked at every anchor a search passes (most are turned down in a few units): kept in the
// search's loop.
[[gnu::always_inline]] inline bool CSearchPlan::Starts(const WCHAR *text, UINT x, UINT floor, UINT *lo,
                                                       UINT *hi) const {
  if (!fromRun) {
    // Any start whose units up to the anchor are all the items' own, at the right distance.
    if (x < low || x - low < floor) return false;
    UINT bottom = std::max(floor, high == kUnlimited || x < high ? 0 : x - high);
    UINT s = x;
    while (s > bottom && between.Has(text[s - 1])) --s;
    *lo = s;
    *hi = x - low;
    return s <= *hi;
  }
  // The items between take the whole stretch of their units before the anchor: the run ends
  // where that stretch begins.
  UINT bottom = std::max(floor, high == kUnlimited || x <= high ? 0 : x - high - 1);
  UINT b = x;
  while (b > bottom && between.Has(text[b - 1])) --b;
  if (b == 0 || between.Has(text[b - 1]) || x - b < low || x - b > high) return false;
  if (b < floor + runMin || !run.Has(text[b - 1])) return false;
  UINT r = b - 1;
  while (r > floor && run.Has(text[r - 1])) --r;
  if (runLead) {
    // The items before the run end right where the whole of it begins.
    if ((r > 0 && run.Has(text[r - 1])) || b - r < runMin || r < floor + runLead) return false;
    *lo = *hi = r - runLead;
    return true;
  }
  *lo = r;
  *hi = b - runMin;
  return r <= *hi;
}

bool CRegex::Viable(CMatcher &matcher, const CSearchPlan &plan, const WCHAR *text, UINT end, UINT pos,
                    UINT *skip, UINT runEnd) const {
  *skip = pos;
  if (!plan.branches.empty() &&
      std::none_of(plan.branches.begin(), plan.branches.end(), [&](const CSearchPlan::Branch &branch) {
        return branch.first.Has(text[pos]) && matcher.Hold(branch.assertions, pos) && matcher.Holds(branch.chain, pos);
      }))
    return false;
  if (plan.runWhole) {
    // What follows the run begins where it ends, for every start inside it.
    UINT stopAt = runEnd != kUnknownEnd ? runEnd : plan.RunEnd(text, end, pos);
    if (stopAt - pos < plan.runMin || !matcher.Holds(plan.afterRun, stopAt)) {
      *skip = std::max(pos, stopAt);
      return false;
    }
  }
  return true;
}

// Asked at most starts a search passes: kept in the searches' loops.
[[gnu::always_inline]] inline SearchResult CRegex::TryStart(CMatcher &matcher, const WCHAR *text, UINT end,
                                                            UINT &pos, UINT *stop, UINT runEnd,
                                                            bool matchFirst) const {
  if (!MayStartWith(text[pos])) return SearchResult::kNone;
  if (prefix.size() > 1 && (end - pos < prefix.size() || text[pos + 1] != prefix[1] ||
                            prefix.compare(0, prefix.size(), text + pos, prefix.size()) != 0))
    return SearchResult::kNone;
  const CSearchPlan *fast = matcher.Reference() ? nullptr : plan.get();
  UINT skip = pos;
  UINT length = 0;
  if (matchFirst && fast && !groupCount && matcher.OnePass(*this)) {
    // Matched in one pass first, as most starts tried there begin a match: the plan only
    // turns down starts where none begins, so it is asked only where the pass finds none. When
    // it turns the start down, the steps the pass spent are given back: the search spends what
    // it would have spent asking the plan first (the pass notes no group and keeps no frames).
    CMatchContext &context = matcher.Context();
    const uint64_t kept = context.left;
    if (matcher.Match(*this, pos, &length, runEnd) && length > 0) {
      *stop = pos + length;
      return SearchResult::kFound;
    }
    const uint64_t left = context.left;
    context.left = kept;
    if (!Viable(matcher, *fast, text, end, pos, &skip, runEnd)) {
      pos = skip;
      return matcher.Aborted() ? SearchResult::kAborted : SearchResult::kNone;
    }
    context.left = left;
  } else {
    if (fast && !Viable(matcher, *fast, text, end, pos, &skip, runEnd)) {
      pos = skip;
      return matcher.Aborted() ? SearchResult::kAborted : SearchResult::kNone;
    }
    // (The run from `pos` is known only with the plan's run first: its units are the first item's.)
    if (matcher.Match(*this, pos, &length, fast ? runEnd : kUnknownEnd) && length > 0) {
      *stop = pos + length;
      return SearchResult::kFound;
    }
  }
  if (matcher.Aborted()) return SearchResult::kAborted;
  if (fast && fast->skipRuns && matcher.Hold(fast->assertions, pos)) {
    UINT stopAt = runEnd != kUnknownEnd ? runEnd : fast->RunEnd(text, end, pos);
    if (stopAt > pos) pos = stopAt;  // the run's end holds no unit of it: no match begins there
  }
  return SearchResult::kNone;
}

const std::vector<UINT> *CUnitPositions::Of(const CUnitFinder &finder, bool list, const WCHAR **before) {
  const void *key = finder.Key();
  if (!key) return nullptr;
  // The units before the positions, listed when first asked for.
  auto units = [&](List &listed) {
    if (!before) return;
    if (listed.before.size() != listed.positions.size()) {
      listed.before.resize(listed.positions.size());
      for (size_t k = 0; k < listed.positions.size(); ++k)
        listed.before[k] = listed.positions[k] ? text[listed.positions[k] - 1] : 0;
    }
    *before = listed.before.data();
  };
  for (List &listed : lists) {
    if (listed.units != key) continue;
    if (!listed.whole) return nullptr;
    units(listed);
    return &listed.positions;
  }
  if (!list) return nullptr;
  size_t most = std::min<size_t>(length / 4, length - std::min<size_t>(length, listedCount));
  List made;
  made.units = key;
  if (!FromListed(finder, most, made)) {
    // Room for as many places as a set of sentence marks has in prose, made once.
    made.positions.reserve(std::min<size_t>(most, length / 16 + 8));
    const bool noteUnits = finder.Few() && length >= kLongText;
    if (noteUnits) made.at.reserve(made.positions.capacity());
    if (!finder.List(text, length, most, made.positions, noteUnits ? &made.at : nullptr)) {
      made = List();
      made.units = key;
      made.whole = false;
    }
  }
  made.fewCount = made.whole ? finder.FewCount() : 0;
  std::copy(finder.FewUnits(), finder.FewUnits() + made.fewCount, made.few);
  if (!made.fewCount) made.at = {};
  listedCount += made.positions.size();
  lists.push_back(std::move(made));
  if (!lists.back().whole) return nullptr;
  units(lists.back());
  return &lists.back().positions;
}

const WCHAR *CUnitPositions::UnitsAt(const CUnitFinder &finder) const {
  for (const List &listed : lists)
    if (listed.units == finder.Key())
      return listed.whole && listed.fewCount && listed.at.size() == listed.positions.size() ? listed.at.data() : nullptr;
  return nullptr;
}

bool CUnitPositions::FromListed(const CUnitFinder &finder, size_t most, List &made) const {
  // Rule files name several sets of sentence marks ([.!?], [.!?\u2026], [.]): each is found from
  // the places of the narrowest one listed that holds all its units, instead of reading the
  // whole text again.
  const UINT count = finder.FewCount();
  if (!count || length < kLongText) return false;
  const WCHAR *units = finder.FewUnits();
  const List *wider = nullptr;
  for (const List &listed : lists) {
    if (!listed.fewCount) continue;
    auto holds = [&](WCHAR c) { return std::find(listed.few, listed.few + listed.fewCount, c) != listed.few + listed.fewCount; };
    if (std::all_of(units, units + count, holds) && (!wider || listed.positions.size() < wider->positions.size()))
      wider = &listed;
  }
  if (!wider) return false;
  const size_t size = wider->positions.size();
  std::vector<UINT> &out = made.positions;
  std::vector<WCHAR> &at = made.at;
  out.resize(size);
  at.resize(size);
  size_t n = 0;
  for (size_t k = 0; k < size; ++k) {
    const WCHAR c = wider->at[k];
    out[n] = wider->positions[k];
    at[n] = c;
    n += finder.Has(c);
  }
  out.resize(n);
  at.resize(n);
  if (n > most) {
    out.clear();
    at.clear();
    made.whole = false;
  }
  return true;
}

const CSearchPlan *CRegex::AnchorPlan() const {
  Prepared();
  return !anchored && plan && plan->anchored ? plan.get() : nullptr;
}

SearchResult CRegex::SearchAnchored(CMatcher &matcher, const WCHAR *text, UINT end, UINT from, UINT last,
                                    UINT *start, UINT *stop) const {
  const CSearchPlan &p = *plan;
  // Starts below `next` were tried or cannot reach an anchor: the starts of later anchors
  // never lie below those of earlier ones.
  UINT next = from;
  UINT reach = p.low + (p.fromRun ? p.runLead + p.runMin : 0);
  UINT x = end - from > reach ? from + reach : end;
  // The anchors are read from the text's list of their units when it has one.
  CMatchContext &context = matcher.Context();
  UINT offset = 0;
  const std::vector<UINT> *listed = nullptr;
  const WCHAR *before = nullptr;  // with `listed`: the unit before each of its positions
  size_t at = 0;
  if (context.positions && p.anchor.Key() && context.positions->Covers(text, end, &offset)) {
    // The units before the anchors are read when they tell some anchors apart.
    const bool wantBefore = p.beforeAnchor.Words() != nullptr;
    if (context.lastList && context.lastKey == p.anchor.Key()) {
      listed = context.lastList;
      before = context.lastBefore;
      at = context.lastIndex;
    }
    if (!listed || (wantBefore && !before))
      listed = context.positions->Of(p.anchor, context.listPositions, wantBefore ? &before : nullptr);
  }
  // The first anchor at or after `pos`, found by galloping from where the last look-up ended
  // (searches move forwards); the ones after it are the next in the list.
  auto seek = [&](UINT pos) {
    if (!listed) return p.anchor.Next(text, end, pos);
    const std::vector<UINT> &list = *listed;
    UINT target = offset + pos;
    if (at > list.size() || (at > 0 && list[at - 1] >= target)) at = 0;
    size_t hi = at, step = 1;
    while (hi < list.size() && list[hi] < target) {
      at = hi + 1;
      hi += step;
      step *= 2;
    }
    at = static_cast<size_t>(std::lower_bound(list.begin() + static_cast<std::ptrdiff_t>(at),
                                              list.begin() + static_cast<std::ptrdiff_t>(std::min(hi, list.size())),
                                              target) -
                             list.begin());
    context.lastKey = p.anchor.Key();
    context.lastList = listed;
    context.lastBefore = before;
    context.lastIndex = at;
    return at < list.size() ? list[at] - offset : end;
  };
  // (Where the search ends in the list is noted for the next one when it returns.)
  const UINT *listedAt = listed ? listed->data() : nullptr;
  const size_t listedSize = listed ? listed->size() : 0;
  // Anchors after the first lie past the text's start: those without a unit of `beforeAnchor`
  // right before them are passed over by the list of those units (`checked`: the anchor found
  // has one), and so are those without a unit after them that the checks around an anchor
  // take there (AroundHolds fails there).
  const uint64_t *beforeWords = listed && before ? p.beforeAnchor.Words() : nullptr;
  const uint64_t *afterWords = listed ? p.afterAnchor : nullptr;
  auto has = [](const uint64_t *words, WCHAR c) { return (words[c >> 6] >> (c & 63)) & 1; };
  bool checked = false;
  auto after = [&](UINT x) {
    if (!listed) return p.anchor.Next(text, end, x + 1);
    ++at;
    if (beforeWords || afterWords) {
      for (; at < listedSize; ++at) {
        if (beforeWords && !has(beforeWords, before[at])) continue;
        const UINT y = listedAt[at] - offset + 1;
        if (afterWords && (y >= end || !has(afterWords, text[y]))) continue;
        break;
      }
      checked = beforeWords != nullptr;
    }
    return at < listedSize ? listedAt[at] - offset : end;
  };
  auto ended = [&](SearchResult r) {
    if (listed) context.lastIndex = at;
    return r;
  };
  for (x = seek(x); x < end && next < last; x = after(x)) {
    UINT lo = 0, hi = 0;
    if (!checked && x > 0 && !p.beforeAnchor.Has(text[x - 1])) continue;
    if (!p.AroundHolds(text, end, x) || !p.TailHolds(text, x)) continue;
    auto reached = [&] {
      auto holds = [&](const CSearchPlan::Chain &chain) { return matcher.Holds(chain, x); };
      if (p.anchorChains.empty()) return true;
      if (p.chainsBefore.empty()) return std::any_of(p.anchorChains.begin(), p.anchorChains.end(), holds);
      // An alternative reaches the anchor here only with its own units before it.
      for (size_t k = 0; k < p.anchorChains.size(); ++k) {
        const CUnitFinder &before = p.chainsBefore[k];
        if ((!before.Key() || (x > 0 && before.Has(text[x - 1]))) && holds(p.anchorChains[k])) return true;
      }
      return false;
    };
    // Chains without groups are checked first: they look at a few units from the anchor on,
    // and most anchors fail them (the starts walk back through the items before it).
    if (p.chainsFirst && !reached()) continue;
    if (!p.Starts(text, x, next, &lo, &hi)) continue;
    if (!p.chainsFirst && !reached()) {
      if (matcher.Aborted()) return ended(SearchResult::kAborted);
      continue;
    }
    // With the run first, the starts are those of the run's last units but the fewest it takes,
    // and from each of them it ends where the units between begin (the run's units are neither
    // theirs nor the anchor's): RunEnd need not walk it again.
    UINT runEnd = p.fromRun && !p.runLead ? hi + p.runMin : kUnknownEnd;
    hi = std::min(hi, last - 1);
    for (UINT pos = std::max(lo, next); pos <= hi; ++pos) {
      SearchResult r = TryStart(matcher, text, end, pos, stop, runEnd, true);
      if (r == SearchResult::kFound) *start = pos;
      if (r != SearchResult::kNone) return ended(r);
    }
    next = std::max(next, hi + 1);
  }
  return ended(SearchResult::kNone);
}

SearchResult CRegex::SearchBySecond(CMatcher &matcher, const WCHAR *text, UINT end, UINT from, UINT last,
                                    UINT *start, UINT *stop) const {
  for (UINT y = from + 1 < end ? second.Next(text, end, from + 1) : end; y < end && y - 1 < last;) {
    UINT pos = y - 1;
    SearchResult r = TryStart(matcher, text, end, pos, stop);
    if (r == SearchResult::kFound) *start = pos;
    if (r != SearchResult::kNone) return r;
    y = second.Next(text, end, std::max(y + 1, pos + 2));
  }
  return SearchResult::kNone;
}

SearchResult CRegex::Search(const WCHAR *text, UINT end, UINT from, CMatchContext &context, UINT *start,
                            UINT *stop) const {
  Prepared();
  CMatcher matcher(*this, text, end, context);
  // Starts are tried below `last`; matches may run to `end`.
  UINT last = anchored ? (from == 0 ? std::min<UINT>(end, 1) : 0) : end;
  if (from >= last) return SearchResult::kNone;
  if (plan && plan->anchored && !matcher.Reference())
    return SearchAnchored(matcher, text, end, from, last, start, stop);
  if (second.Key() && !matcher.Reference()) return SearchBySecond(matcher, text, end, from, last, start, stop);
  // The unit after a start, when the alternatives tell what it must be, passes over most starts
  // at a glance.
  const uint64_t *next = matcher.Reference() ? nullptr : nextWords;
  if (!matcher.Reference()) {
    // The starts visited in one pass over the units that can begin a match (those a failed
    // start passed over are let go by).
    SearchResult found = SearchResult::kNone;
    UINT passed = from;
    first.EachUnit(text, last, from, [&](UINT pos) {
      if (pos < passed) return true;
      if (next && (pos + 1 >= end || !((next[text[pos + 1] >> 6] >> (text[pos + 1] & 63)) & 1))) return true;
      SearchResult r = TryStart(matcher, text, end, pos, stop);
      if (r == SearchResult::kFound) *start = pos;
      if (r != SearchResult::kNone) {
        found = r;
        return false;
      }
      passed = pos + 1;
      return true;
    });
    return found;
  }
  for (UINT pos = first.Next(text, last, from); pos < last; pos = first.Next(text, last, pos + 1)) {
    SearchResult r = TryStart(matcher, text, end, pos, stop);
    if (r == SearchResult::kFound) *start = pos;
    if (r != SearchResult::kNone) return r;
  }
  return SearchResult::kNone;
}

// Whether Search would try a start at `pos` at all (asked at every afterbreak check: kept in
// its callers).
[[gnu::always_inline]] inline bool CRegex::Tried(const WCHAR *text, UINT end, UINT pos) const {
  if (pos >= end || (anchored && pos != 0) || !MayStartWith(text[pos])) return false;
  return prefix.size() <= 1 || (end - pos >= prefix.size() && prefix.compare(0, prefix.size(), text + pos, prefix.size()) == 0);
}

SearchResult CRegex::MatchHere(const WCHAR *text, UINT end, UINT pos, CMatchContext &context, UINT *length) const {
  *length = 0;
  Prepared();
  if (!Tried(text, end, pos) || (!context.Reference() && !AssertionsHold(text, end, pos))) return SearchResult::kNone;
  CMatcher matcher(*this, text, end, context);
  if (matcher.Match(*this, pos, length) && *length > 0) return SearchResult::kFound;
  *length = 0;
  return matcher.Aborted() ? SearchResult::kAborted : SearchResult::kNone;
}

UINT CRegex::SameUpTo(const WCHAR *text, UINT end, UINT start) const {
  Prepared();
  if (!plan || !plan->runWhole || !plan->assertions.empty()) return start;
  UINT stopAt = plan->RunEnd(text, end, start);
  return stopAt - start > plan->runMin ? stopAt - plan->runMin : start;
}

UINT CRegex::LeadMatch(std::u16string_view lead, CMatchContext &context) const {
  if (!LeadsWhole() && !LeadAlone(lead)) return kNotKnown;
  UINT length = static_cast<UINT>(lead.size());
  if (leadsDistinct) return length;
  // Matched in the lead alone, after a unit that lets the assertions hold: no other part of a
  // match looks before where it begins.
  WCHAR text[32];
  if (length + 1 > std::size(text)) return kNotKnown;
  for (WCHAR before : {WCHAR{0}, WCHAR{u'a'}, WCHAR{u' '}}) {
    UINT pos = before ? 1 : 0;
    text[0] = before;
    std::copy(lead.begin(), lead.end(), text + pos);
    if (!AssertionsHold(text, pos + length, pos)) continue;
    UINT size = 0;
    if (MatchAt(text, pos + length, pos, context, &size) == SearchResult::kAborted) return kNotKnown;
    return size == 0 || size == length ? size : kNotKnown;
  }
  return kNotKnown;
}

bool CRegex::AssertionsHold(const WCHAR *text, UINT end, UINT pos) const {
  for (const RegexNode *item : assertions)
    if (item->min && !ZeroHolds(*item, text, end, pos)) return false;
  return true;
}

SearchResult CRegex::LastStart(const WCHAR *text, UINT end, CMatchContext &context, UINT *start, UINT from) const {
  Prepared();
  from = std::max<UINT>(from, 1);
  const CSearchPlan *fast = context.Reference() ? nullptr : plan.get();
  // With the search plan: the leftmost match at or after `from` (the walk back ends there).
  UINT leftmost = CUnitFinder::kNowhere;
  if (fast) {
    // Whether there is any match at all, searched forwards with the search plan, which passes
    // over text quickly where stepping back unit by unit would try every possible start: a
    // pattern that matches nowhere costs one quick pass, one that matches stops the search at
    // its first match.
    UINT s = 0, f = 0;
    SearchResult any = Search(text, end, from, context, &s, &f);
    if (any != SearchResult::kFound) return any;
    leftmost = s;
  }
  CMatcher matcher(*this, text, end, context);
  for (UINT pos = end; pos > from;) {
    pos = first.Previous(text, pos - 1);
    if (pos == CUnitFinder::kNowhere || pos < from) break;
    if (pos == leftmost) {
      // Search found a match there, and none begins between it and `from`.
      *start = pos;
      return SearchResult::kFound;
    }
    if (!Tried(text, end, pos)) continue;
    UINT skip = pos;
    if (fast && !Viable(matcher, *fast, text, end, pos, &skip)) {
      if (matcher.Aborted()) return SearchResult::kAborted;
      continue;
    }
    UINT length = 0;
    if (matcher.Match(*this, pos, &length) && length > 0) {
      *start = pos;
      return SearchResult::kFound;
    }
    if (matcher.Aborted()) return SearchResult::kAborted;
  }
  return SearchResult::kNone;
}

SearchResult CRegex::MatchAt(const WCHAR *text, UINT end, UINT pos, CMatchContext &context, UINT *length) const {
  *length = 0;
  if (pos >= end) return SearchResult::kNone;
  if (!context.Reference() && !AssertionsHold(text, end, pos)) return SearchResult::kNone;
  CMatcher matcher(*this, text, end, context);
  if (matcher.Match(*this, pos, length) && *length > 0) return SearchResult::kFound;
  *length = 0;
  return matcher.Aborted() ? SearchResult::kAborted : SearchResult::kNone;
}

}  // namespace srx
