// The text difference behind IParserDelta: sequences of keys, their difference and the
// change ranges that the records are made of.
#pragma once
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>
#include <win32/types.h>
#include "classify.h"

namespace qvdelta {

// One element per character or word run: its key (equal keys = equal elements) and
// where it starts in its text; offsets has one more entry, the end of the last one.
struct CSequence {
  std::vector<DWORD> keys;
  std::vector<DWORD> offsets;
  size_t Size() const { return keys.size(); }
};

// A change: count elements of A from startA are replaced by countB elements of B.
struct DIFF_ELEMENT {
  size_t startA;
  size_t countA;
  size_t startB;
  size_t countB;
};

// The middle-snake search of one box gives up after `limit` rounds and splits at the
// furthest point reached; a box with up to 2 x limit edits is solved exactly (a
// shortest script). Without a limit given: 1024, lowered for long texts so that
// (N + M) x limit stays near kCostBudget, but never below 32.
inline constexpr std::ptrdiff_t kCostBudget = std::ptrdiff_t{1} << 25;
std::ptrdiff_t CostLimit(size_t n, size_t m);

// Myers' O(ND) difference in linear space, the shifting pass and the change ranges.
// Time O((N + M) x min(D, limit)), memory O(N + M). Throws std::bad_alloc.
std::vector<DIFF_ELEMENT> Difference(const std::vector<DWORD> &a, const std::vector<DWORD> &b,
                                     std::ptrdiff_t costLimit = 0);

// Characters lower-cased one code unit at a time; a surrogate pair is one element.
void CharSequence(const WCHAR *text, size_t length, CSequence &out);

// Word runs of both texts as keys: equal lower-cased texts get the same key.
class CWordKeys {
 public:
  // runs: in text order, covering the text.
  void Append(const WCHAR *text, const CSplitWords::_SAS *runs, size_t count, CSequence &out);

 private:
  std::unordered_map<std::u16string, DWORD> ids;
  std::u16string lowered;
};

}  // namespace qvdelta
