// Unit-set helpers shared by the files that read a rule's compiled patterns.
#pragma once
#include "regex_node.h"
#include "rules.h"

namespace srx {

// The units a greedy single-unit item of a flat sequence takes.
inline CUnitBitmap UnitsOf(const FlatStep &step) {
  CUnitBitmap units;
  if (step.kind == FlatStep::kLiteral) {
    units.Add(step.ch);
    return units;
  }
  for (UINT w = 0; w < 1024; ++w) units.words[w] = step.negated ? ~step.words[w] : step.words[w];
  return units;
}

// Whether `a` and `b` share a unit.
inline bool Meet(const CUnitBitmap &a, const CUnitBitmap &b) {
  for (UINT w = 0; w < 1024; ++w)
    if (a.words[w] & b.words[w]) return true;
  return false;
}

// Whether some unit of `a` is not in `b`.
inline bool Outside(const CUnitBitmap &a, const CUnitBitmap &b) {
  for (UINT w = 0; w < 1024; ++w)
    if (a.words[w] & ~b.words[w]) return true;
  return false;
}

inline bool CRuleSet::FixedUnits::Item::Takes(WCHAR c) const {
  if (bits) return (((bits[c >> 6] >> (c & 63)) & 1) != 0) != negated;
  return !node ? c == ch : UnitAccepts(*node, c);
}

}  // namespace srx
