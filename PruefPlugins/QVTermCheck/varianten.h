// The word table of one segment side: one entry per word and behaviour with the pooled
// term words it can stand for, and the searches for term word sequences in it.
#pragma once
#include <win32/types.h>
#include "objects/arr.h"

typedef const WCHAR *PTERMWORD;  // a pooled word: compared by pointer

class CTermVarianten {
 public:
  struct SASTP {
    UINT first, count, start, length, value1, value2, code, flags;
  };
  struct MATCHPOS_ITEM {
    UINT kind;  // 1 found, 2 found only on marked words, 3 found with skipped words
    UINT position, skipped;
  };

  CTermVarianten() = default;
  CTermVarianten(const CTermVarianten &) = delete;
  CTermVarianten &operator=(const CTermVarianten &) = delete;

  void Reset() {
    entryCount = 0;
    candidateCount = 0;
    mark = -1;
  }
  void Append(const PTERMWORD *candidates, UINT n, UINT start, UINT length, UINT code);
  bool FindRange(UINT start, UINT length, UINT *first, UINT *count) const;
  void Mark(UINT first, UINT count, UINT value1, UINT value2);
  void Consume(UINT first, UINT count, UINT value1, UINT value2);
  int IsMarked(UINT entry, UINT *value1 = nullptr, UINT *value2 = nullptr) const;
  bool Span(UINT first, UINT count, UINT *start, UINT *length) const;
  UINT CandidateCount(UINT entry) const { return entry < entryCount ? entries[entry].count : 0; }
  UINT RunLength(UINT entry) const;
  PTERMWORD Candidate(UINT entry, UINT k) const;
  UINT FindSequence(const PTERMWORD *words, UINT n, tArr<MATCHPOS_ITEM> &results) const;
  UINT FindSequenceWithGaps(const PTERMWORD *words, UINT n, tArr<MATCHPOS_ITEM> &results, UINT maxSkipped) const;

  UINT EntryCount() const { return entryCount; }
  const SASTP &Entry(UINT i) const { return entries[i]; }
  int Mark() const { return mark; }

 private:
  bool Matches(PTERMWORD w, UINT entry) const;
  static void Put(tArr<MATCHPOS_ITEM> &results, UINT index, MATCHPOS_ITEM item);

  tArr<SASTP> entries;
  UINT entryCount = 0;
  tArr<PTERMWORD> candidates;
  UINT candidateCount = 0;
  int mark = -1;
  tArr<UINT> spare1, spare2;
};
