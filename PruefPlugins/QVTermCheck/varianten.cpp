// The segment word table and its sequence searches.
#include "varianten.h"

// The entry's words lie together in the candidate pool from its first index on. The arrays grow in
// steps and may be larger than their contents, so entryCount and candidateCount, not Count(), tell
// what is valid.
void CTermVarianten::Append(const PTERMWORD *cands, UINT n, UINT start, UINT length, UINT code) {
  if (entryCount >= entries.Count()) entries.SetSize(entryCount + 32);
  if (candidateCount + n > candidates.Count()) candidates.SetSize(candidateCount + n + 32);
  SASTP &e = entries[entryCount++];
  e = SASTP{candidateCount, n, start, length, 0, 0, code, 0};
  for (UINT i = 0; i < n; ++i) candidates[candidateCount + i] = cands[i];
  candidateCount += n;
}

// Relies on entries in ascending order of start. With entries at 0, 4 and 10 of length 3 each, a
// range from 4 with length 5 gives first 1 and count 1. An entry that begins inside the range but
// ends behind it stops the run.
bool CTermVarianten::FindRange(UINT start, UINT length, UINT *first, UINT *count) const {
  UINT i = 0;
  while (i < entryCount && entries[i].start < start) ++i;
  UINT k = i;
  // Computed in 64 bits so that start plus length cannot wrap.
  const unsigned long long end = static_cast<unsigned long long>(start) + length;
  while (k < entryCount && static_cast<unsigned long long>(entries[k].start) + entries[k].length <= end) ++k;
  if (first) *first = i;
  if (count) *count = k - i;
  return k > i;
}

void CTermVarianten::Mark(UINT first, UINT count, UINT value1, UINT value2) {
  // Comparing i - first with count avoids the sum first + count, which could wrap for a very large
  // count.
  for (UINT i = first; i < entryCount && i - first < count; ++i) {
    entries[i].flags |= 1;
    entries[i].value1 = value1;
    entries[i].value2 = value2;
  }
}

void CTermVarianten::Consume(UINT first, UINT count, UINT value1, UINT value2) {
  Mark(first, count, value1, value2);
  // With no candidates left an entry matches no word and ends a RunLength, while its position and
  // mark stay readable.
  for (UINT i = first; i < entryCount && i - first < count; ++i) entries[i].count = 0;
}

int CTermVarianten::IsMarked(UINT entry, UINT *value1, UINT *value2) const {
  // An entry out of range counts as marked, and the two values are left untouched.
  if (entry >= entryCount) return 1;
  if (!(entries[entry].flags & 1)) return 0;
  if (value1) *value1 = entries[entry].value1;
  if (value2) *value2 = entries[entry].value2;
  return 1;
}

bool CTermVarianten::Span(UINT first, UINT count, UINT *start, UINT *length) const {
  if (first >= entryCount) {
    if (start) *start = 0;
    if (length) *length = 0;
    return false;
  }
  UINT s = entries[first].start;
  UINT len = 0;
  if (count) {
    // A count reaching past the table is cut to its end. The length then runs from the first
    // entry's start to the last one's end, gaps between them included.
    const UINT endEntry = count > entryCount - first ? entryCount : first + count;
    const UINT last = endEntry - 1;
    len = entries[last].start + entries[last].length - s;
  }
  if (start) *start = s;
  if (length) *length = len;
  return true;
}

UINT CTermVarianten::RunLength(UINT entry) const {
  UINT n = 0;
  while (entry + n < entryCount && entries[entry + n].count) ++n;
  return n;
}

PTERMWORD CTermVarianten::Candidate(UINT entry, UINT k) const {
  if (entry >= entryCount || k >= entries[entry].count) return u"";
  return candidates[entries[entry].first + k];
}

bool CTermVarianten::Matches(PTERMWORD w, UINT entry) const {
  const SASTP &e = entries[entry];
  for (UINT i = 0; i < e.count; ++i)
    if (candidates[e.first + i] == w) return true;
  return false;
}

void CTermVarianten::Put(tArr<MATCHPOS_ITEM> &results, UINT index, MATCHPOS_ITEM item) {
  // The array grows by half and 32 more: index 32 in an array of 32 gives 80. Its Count() is
  // therefore not the number of hits; the searches return that.
  if (index >= results.Count()) results.SetSize(index + results.Count() / 2 + 32);
  results[index] = item;
}

UINT CTermVarianten::FindSequence(const PTERMWORD *words, UINT n, tArr<MATCHPOS_ITEM> &results) const {
  if (!entryCount || n == 0 || entryCount < n) return 0;
  UINT written = 0;
  bool marked = false;
  UINT lastMarked = 0;
  for (UINT j = 0; j + n <= entryCount; ++j) {
    UINT k = 0;
    while (k < n && Matches(words[k], j + k)) ++k;
    if (k < n) continue;
    // Only the mark of the first entry decides. Marked hits are not listed singly but end up as
    // one last item of kind 2 with the last such position.
    if (IsMarked(j)) {
      marked = true;
      lastMarked = j;
    } else {
      Put(results, written++, MATCHPOS_ITEM{1, j, 0});
    }
  }
  if (marked) Put(results, written++, MATCHPOS_ITEM{2, lastMarked, 0});
  return written;
}

UINT CTermVarianten::FindSequenceWithGaps(const PTERMWORD *words, UINT n, tArr<MATCHPOS_ITEM> &results,
                                          UINT maxSkipped) const {
  if (!entryCount || n == 0 || entryCount < n) return 0;
  UINT written = 0;
  bool marked = false;
  UINT lastMarked = 0;
  const UINT lastStart = entryCount - n;
  for (UINT j = 0; j <= lastStart; ++j) {
    UINT k = 0, entry = j, skipped = 0;
    while (k < n && entry < entryCount) {
      if (Matches(words[k], entry)) {
        ++k;
        ++entry;
        continue;
      }
      // No entry is skipped before the first word, and none when too few would remain. With 5
      // entries and 2 words lastStart is 3: from position 2 one entry may be skipped, from 3 none.
      if (k == 0 || skipped >= maxSkipped || j + skipped + 1 >= lastStart + 1) break;
      ++skipped;
      ++entry;
    }
    if (k < n) continue;
    if (IsMarked(j)) {
      marked = true;
      lastMarked = j;
    } else {
      Put(results, written++, MATCHPOS_ITEM{skipped ? 3u : 1u, j, skipped});
    }
  }
  if (marked) Put(results, written++, MATCHPOS_ITEM{2, lastMarked, 0});
  return written;
}
