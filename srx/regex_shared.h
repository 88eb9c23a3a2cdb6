// Helpers shared by the files of the pattern compiler.
#pragma once
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "regex_node.h"

namespace srx {

using NodePtr = std::unique_ptr<RegexNode>;

// The sets of plain bracket expressions ("[Aa]") compiled while a Keep is in force, by their
// text: a rule file writes the same few thousands of times.
using CBracketSets = std::unordered_map<std::u16string, std::shared_ptr<const CUnitBitmap>>;
extern thread_local CBracketSets *t_brackets;
// The units of those sets, when they are few (lead texts spell them out); the sets stay while
// their texts are kept above.
using CBracketUnits = std::unordered_map<const CUnitBitmap *, std::vector<WCHAR>>;
extern thread_local CBracketUnits *t_bracketUnits;
constexpr size_t kFewUnits = 64;

// Adds to `set` every code unit that `test` accepts (or, inverted, rejects).
template <class Test>
void AddMatching(CUnitBitmap &set, bool invert, Test test) {
  for (UINT c = 0; c < 0x10000; ++c)
    if (test(static_cast<WCHAR>(c)) != invert) set.Add(static_cast<WCHAR>(c));
}

// Unit sets of the character classes (see regex_units.cpp).
void AddUnits(CUnitBitmap &set, const CUnitBitmap &units, bool invert);
const CUnitBitmap &ClassUnits(DWORD mask, const char category[2]);
const CUnitBitmap &MaskUnits(DWORD mask);

// What a compiled tree tells the matcher (see regex_analysis.cpp).
FlatStep StepOf(const RegexNode &item);
void NoteLeads(RegexNode &node);
void LeadingLiterals(const RegexNode &root, std::u16string *prefix, bool *anchored);
bool LinearItems(const RegexNode &root, std::vector<const RegexNode *> *out);

}  // namespace srx
