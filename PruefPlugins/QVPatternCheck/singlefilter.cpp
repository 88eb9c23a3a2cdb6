// The display-mode filters of the single-file page.
#include "singlefilter.h"

// Applies a display mode to the flags of a row: Adjust runs AdjustSide on both sides and counts
// the words changed, while Accept only judges the flags it is given.
DWORD bFilterSingle::AdjustSide(DWORD flags) const {
  if (IsTextMode(mode)) flags &= ~DWORD(REXSIDE_REGEX);
  if (IsRegexMode(mode)) flags |= REXSIDE_REGEX;
  // Has to follow the forcing above: in mode 1, 0x2 becomes 0x3 and then 0x1.
  if (flags & REXSIDE_REGEX) flags &= ~DWORD(REXSIDE_CASE);
  return flags;
}

void bFilterSingle::Adjust(_EXPRESSION_DATA &row) {
  for (DWORD *side : {&row.srcflg, &row.dstflg}) {
    const DWORD adjusted = AdjustSide(*side);
    if (adjusted == *side) continue;
    *side = adjusted;
    ++changes;
  }
}

BOOL CFilterSingleNormal::Accept(DWORD, DWORD sourceFlags, DWORD targetFlags) {
  const bool sourceRegex = (sourceFlags & REXSIDE_REGEX) != 0, targetRegex = (targetFlags & REXSIDE_REGEX) != 0;
  // A row with one regular-expression side fails both this test and the next.
  if (IsTextMode(mode)) return !sourceRegex && !targetRegex;
  if (IsRegexMode(mode)) return sourceRegex && targetRegex;
  return TRUE;
}
