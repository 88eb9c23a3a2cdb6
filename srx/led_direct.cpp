// Break rules led by one unit whose matches never get in each other's way: their walk looks at
// every place of a head unit on its own (see CUnitLed::Apart).
#include "regex_node.h"
#include "rules.h"

namespace srx {
namespace {

// Whether a match of `node` may hold the unit `c` (true when that is not known).
bool MayHold(const RegexNode &node, WCHAR c) {
  if (node.ZeroWidth() || node.max == 0) return false;
  switch (node.kind) {
    case NodeKind::kString:
      return node.str.find(c) != std::u16string::npos;
    case NodeKind::kSequence:
    case NodeKind::kAlt:
      for (const auto &child : node.children)
        if (MayHold(*child, c)) return true;
      return false;
    case NodeKind::kClass:
      if (node.unitWords) return UnitAccepts(node, c);
      return node.negated || node.hasNegated || !node.children.empty() || !node.negChildren.empty() ||
             !node.set || node.set->Has(c);
    case NodeKind::kBackref:
      return true;
    default:
      return UnitAccepts(node, c);
  }
}

}  // namespace

// A break rule's walk searches the beforebreak pattern from where its last match ended (the
// start of the searched text), or, when the afterbreak did not match after a beforebreak
// match, from that match's end on; the afterbreak is asked right there, the search going on
// only while it still matches somewhere further. Let H be the head units (the first item's),
// the later items taking none of them, and let the afterbreak's matches hold no unit of H
// either. Then:
// - Every place x holding a unit of H begins a match of the beforebreak pattern, whatever the
//   searched text's start before it, ending at the same g = Reach(x): the pattern has no
//   assertion, and its later items never fail (CUnitLed::Of).
// - A search from a place lands on the first head unit from there, so the walk tries head
//   places one after another, each of them once, unless it passes over one. It resumes at g
//   after a failed afterbreak: the units in (x, g) are the later items', none of H. It resumes
//   at the afterbreak match's end after a break: the units in [g, end) are the afterbreak
//   match's, none of H. So it passes over none.
// - At each, the rule breaks exactly when the afterbreak matches at g in the text from the
//   walk's start (MatchHere there; a match taking nothing is none). A walk that stopped as the
//   afterbreak matched nowhere further would have broken at no later place either: a match of
//   it at a later g' lies further.
// So the rule's matches are the head places where the afterbreak matches at g, which the walk
// asks at each place in turn, without searching for the beforebreak pattern or asking where
// the afterbreak matches further on. It spends no step on the beforebreak pattern and no more
// on the afterbreak than the walk does at the same places: it gives up only where that would.
bool CUnitLed::Apart(const CRegex *after) const {
  const uint64_t *words = head.Words();
  if (!words) return false;
  constexpr UINT kFewHeads = 16;  // more: a set such as "not a letter", not punctuation
  UINT count = 0;
  for (UINT w = 0; w < 1024; ++w) {
    for (uint64_t bits = words[w]; bits; bits &= bits - 1) {
      if (++count > kFewHeads) return false;
      WCHAR c = static_cast<WCHAR>(w * 64 + static_cast<UINT>(__builtin_ctzll(bits)));
      for (size_t k = 1; k < items->size(); ++k) {
        const FlatStep &item = (*items)[k];
        if (item.max && RunOf(item, &c, 1)) return false;
      }
      if (after && MayHold(after->Root(), c)) return false;
    }
  }
  return count != 0;
}

UINT CUnitLed::Reach(const WCHAR *text, UINT length, UINT start) const {
  UINT at = start + 1;
  for (size_t k = 1; k < items->size(); ++k) {
    const FlatStep &item = (*items)[k];
    at += RunOf(item, text + at, std::min(item.max, length - at));
  }
  return at;
}

}  // namespace srx
