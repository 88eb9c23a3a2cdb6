// The term table's sort orders and its look-ups.
#include "datasources.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <numeric>
#include <vector>
#include <string>
#include <tuple>
#include <win32/com.h>
#include <win32/proppage.h>
#include <win32/win32.h>
#include "objects/connsecrets.h"
#include "objects/guid.h"
#include "objects/paths.h"
#include "objects/words.h"
#include "settings/settingstext.h"
#include "termxml.h"
#include <interfaces/learning.h>
#include <interfaces/logfile.h>
#include <interfaces/node.h>
#include <interfaces/plugin.h>
#include <interfaces/tabledata.h>
#include "dsshared.h"

// ---- orders ----

namespace {
// Sorts the term table by source or target words and finds terms in it by narrowing a range of
// rows word by word. Words are compared by address, not by their letters, so equal words must
// share one pointer. The binary search holds only if the table was last sorted by the column being
// searched. One search returns the longest term at the first position with a hit, another every
// term there, and two wrappers choose between two word lists. Adjacent then gathers the
// counterparts from the rows around a found row.
uintptr_t Key(PTERMWORD w) { return (!w || !*w) ? 0 : reinterpret_cast<uintptr_t>(w); }

// A sequence that is the beginning of another sorts first, so [A] comes before [A, B]; the
// searches rely on this. A null sequence counts as empty. An empty word has key 0 but does not end
// its sequence.
int CompareSeq(const PTERMWORD *a, const PTERMWORD *b) {
  for (UINT i = 0;; ++i) {
    uintptr_t x = a ? Key(a[i]) : 0, y = b ? Key(b[i]) : 0;
    // a null pointer ends a sequence
    bool endA = !a || !a[i], endB = !b || !b[i];
    if (endA || endB) return endA == endB ? 0 : (endA ? -1 : 1);
    if (x != y) return x < y ? -1 : 1;
  }
}

UINT SeqLen(const PTERMWORD *s) {
  UINT n = 0;
  while (s && s[n]) ++n;
  return n;
}
}  // namespace

// Sorts row numbers first and then moves the columns accordingly. Rows with equal words are
// ordered by their flags; if those are equal too, their order is not fixed.
void CDataSources::Sort(bool bySource) {
  const UINT n = rowCount;
  std::vector<UINT> order(n);
  std::iota(order.begin(), order.end(), 0u);
  const tArr<const PTERMWORD *> &col = bySource ? sourceWords : targetWords;
  std::sort(order.begin(), order.end(), [&](UINT a, UINT b) {
    int c = CompareSeq(col[a], col[b]);
    if (c) return c < 0;
    return flags[a].flags < flags[b].flags;
  });
  // Applied to each per-row column below, or the rows would fall apart. The copy is needed because
  // writing in place would overwrite values still to be read: order {2, 0, 1} puts old row 2 first
  // and old row 0 second.
  auto permute = [&](auto &column) {
    using T = std::remove_reference_t<decltype(column[0])>;
    std::vector<T> copy(n);
    for (UINT i = 0; i < n; ++i) copy[i] = column[order[i]];
    for (UINT i = 0; i < n; ++i) column[i] = copy[i];
  };
  permute(entryIndex);
  permute(sourceWords);
  permute(targetWords);
  permute(sourceText);
  permute(targetText);
  permute(matchComment);
  permute(flags);
}

void CDataSources::SortBySource() { Sort(true); }
void CDataSources::SortByTarget() { Sort(false); }

// ---- look-ups ----

namespace {
// Rows of [lo, hi) whose word i equals w (the rows agree on the words before i).
bool Narrow(const PTERMWORD *const *column, UINT i, PTERMWORD w, UINT &lo, UINT &hi) {
  const uintptr_t key = Key(w);
  // An empty word matches no row. Whenever the result is false, lo and hi stay as they were.
  if (!key) return false;
  auto wordAt = [&](UINT r) -> uintptr_t {
    const PTERMWORD *s = column[r];
    for (UINT k = 0; k <= i; ++k)
      if (!s || !s[k]) return 0;  // ended: sorts first
    // An empty word gives 1, above the 0 of an ended row and below real addresses, which repeats
    // the order made by CompareSeq.
    return Key(s[i]) ? Key(s[i]) : 1;
  };
  // Two binary searches: the first finds the first row not below the key, the second the first row
  // above it. Keys 0, 5, 5, 9 and key 5 give a = 1 and c = 3, so rows 1 and 2 remain.
  UINT a = lo, b = hi;
  while (a < b) {
    UINT mid = a + (b - a) / 2;
    if (wordAt(mid) < key) a = mid + 1;
    else b = mid;
  }
  UINT c = a, d = hi;
  while (c < d) {
    UINT mid = c + (d - c) / 2;
    if (wordAt(mid) <= key) c = mid + 1;
    else d = mid;
  }
  if (a >= c) return false;
  lo = a;
  hi = c;
  return true;
}

void PutRange(tArr<_RANGE> &ranges, UINT &count, _RANGE r) {
  // Grows from 0 to 8, then to 24 entries, so the array may be longer than its content; only the
  // first count entries are valid.
  if (count >= ranges.Count()) ranges.SetSize(count * 2 + 8);
  ranges[count++] = r;
}
}  // namespace

// Tries each start position in turn and stops at the first one with a term. The range is appended
// at *rangeCount, so the caller must set that count beforehand. Without a hit no output is
// changed.
int CDataSources::FindTerm(UINT start, const PTERMWORD *const *column, UINT rows, const CTermVarianten &words,
                           UINT end, tArr<_RANGE> &ranges, UINT *rangeCount, UINT *wordCount, UINT *position) const {
  if (end > words.EntryCount()) end = words.EntryCount();
  for (UINT p = start; p < end; ++p) {
    UINT lo = 0, hi = rows;
    // The deepest level whose first row has exactly as many words: the longest term.
    UINT bestLo = 0, bestHi = 0, best = 0;
    for (UINT i = 0; p + i < end; ++i) {
      bool any = false;
      const UINT forms = words.CandidateCount(p + i);
      // Forms are tried in their order, and the first one with rows sets the range for the next
      // word.
      for (UINT f = 0; f < forms && !any; ++f) {
        UINT a = lo, b = hi;
        if (Narrow(column, i, words.Candidate(p + i, f), a, b)) {
          lo = a;
          hi = b;
          any = true;
        }
      }
      if (!any) break;
      // The remaining rows agree on i + 1 words and shorter ones sort first, so looking at row lo
      // is enough. With rows [A], [A], [A, B], the words A B first give rows 0 to 1 with length 1,
      // then row 2 with length 2, which replaces them. The words A C stop at the second word and
      // keep rows 0 to 1.
      if (SeqLen(column[lo]) == i + 1) {
        UINT e = lo + 1;
        while (e < hi && SeqLen(column[e]) == i + 1) ++e;
        bestLo = lo;
        bestHi = e;
        best = i + 1;
      }
    }
    if (best) {
      PutRange(ranges, *rangeCount, _RANGE{bestLo, bestHi, bestLo, best});
      if (wordCount) *wordCount = best;
      if (position) *position = p;
      return 1;
    }
  }
  return 0;
}

// Without a hit the result is start and *wordCount is 0, so only the word count tells a miss from
// a hit at start.
UINT CDataSources::FindBestTerm(bool sourceColumn, UINT start, const CTermVarianten &first,
                                const CTermVarianten &second, UINT end, tArr<_RANGE> &ranges, UINT *rangeCount,
                                UINT *wordCount) const {
  const PTERMWORD *const *column = sourceColumn ? SourceColumn() : TargetColumn();
  UINT n2 = 0, w2 = 0, p2 = 0, n1 = 0, w1 = 0, p1 = 0;
  tArr<_RANGE> r2, r1;
  int f2 = FindTerm(start, column, rowCount, second, end, r2, &n2, &w2, &p2);
  int f1 = FindTerm(start, column, rowCount, first, end, r1, &n1, &w1, &p1);
  const tArr<_RANGE> *taken = nullptr;
  UINT taken_n = 0, w = 0, p = start;
  if (f2) {
    taken = &r2, taken_n = n2, w = w2, p = p2;
    // The second list wins unless the first has a term that begins earlier: positions 2 and 4 take
    // the first list, 3 and 3 the second, even if its term is shorter.
    if (f1 && p1 < p2) taken = &r1, taken_n = n1, w = w1, p = p1;
  } else if (f1) {
    taken = &r1, taken_n = n1, w = w1, p = p1;
  }
  if (wordCount) *wordCount = taken ? w : 0;
  if (taken)
    for (UINT i = 0; i < taken_n; ++i) PutRange(ranges, *rangeCount, (*taken)[i]);
  return p;
}

// Narrows like FindTerm but keeps the shorter terms as well, each row as a range of its own.
int CDataSources::FindAllTermsAt(UINT start, const PTERMWORD *const *column, UINT rows, const CTermVarianten &words,
                                 UINT end, tArr<_RANGE> &ranges, UINT *rangeCount, UINT *longest,
                                 UINT *position) const {
  if (end > words.EntryCount()) end = words.EntryCount();
  for (UINT p = start; p < end; ++p) {
    UINT lo = 0, hi = rows, found = 0, most = 0;
    for (UINT i = 0; p + i < end; ++i) {
      bool any = false;
      const UINT forms = words.CandidateCount(p + i);
      for (UINT f = 0; f < forms && !any; ++f) {
        UINT a = lo, b = hi;
        if (Narrow(column, i, words.Candidate(p + i, f), a, b)) {
          lo = a;
          hi = b;
          any = true;
        }
      }
      if (!any) break;
      // Rows of exactly i + 1 words stand at the head of the range, so the first longer row ends
      // the loop. Longer terms are added in later rounds, which is why the last i + 1 is the
      // longest.
      for (UINT r = lo; r < hi && SeqLen(column[r]) == i + 1; ++r) {
        PutRange(ranges, *rangeCount, _RANGE{r, r + 1, r, i + 1});
        ++found;
        most = i + 1;
      }
    }
    if (found) {
      if (longest) *longest = most;
      if (position) *position = p;
      return 1;
    }
  }
  return 0;
}

// The second list has priority at any position; the first is searched only if the second has no
// term at all, unlike in FindBestTerm. A miss returns start with *longest 0.
UINT CDataSources::FindAllTermsBest(bool sourceColumn, UINT start, const CTermVarianten &first,
                                    const CTermVarianten &second, UINT end, tArr<_RANGE> &ranges, UINT *rangeCount,
                                    UINT *longest) const {
  const PTERMWORD *const *column = sourceColumn ? SourceColumn() : TargetColumn();
  UINT p = start;
  if (longest) *longest = 0;
  if (FindAllTermsAt(start, column, rowCount, second, end, ranges, rangeCount, longest, &p)) return p;
  if (FindAllTermsAt(start, column, rowCount, first, end, ranges, rangeCount, longest, &p)) return p;
  return start;
}

UINT CDataSources::Adjacent(bool bySource, UINT row, tArr<ADJACENT_ITEM> &items, DWORD mask, DWORD value, bool single,
                            tArr<const WCHAR *> *names, const WCHAR *wordListName) {
  items.RemoveAll();
  if (names) names->RemoveAll();
  if (row >= rowCount) return 0;
  const tArr<const WCHAR *> &key = bySource ? sourceText : targetText;
  const tArr<const WCHAR *> &other = bySource ? targetText : sourceText;
  UINT first = row, last = row;
  // Neighbours belong together if their text pointers are equal; the letters are not compared.
  if (!single) {
    while (first > 0 && key[first - 1] == key[row]) --first;
    while (last + 1 < rowCount && key[last + 1] == key[row]) ++last;
  }
  for (UINT j = first; j <= last; ++j) {
    // Mask 3 with value 1 keeps flags 5 and skips flags 6; mask 0 with value 0 keeps every row.
    // The given row has to pass as well.
    if ((flags[j].flags & mask) != value) continue;
    items.Add(ADJACENT_ITEM{other[j], j, flags[j].flags});
    if (names) names->Add(EntryName(j, wordListName));
  }
  return items.Count();
}

UINT CDataSources::AdjacentTargetsOfSource(UINT row, tArr<ADJACENT_ITEM> &items, DWORD mask, DWORD value, bool single,
                                           tArr<const WCHAR *> *names, const WCHAR *wordListName) {
  return Adjacent(true, row, items, mask, value, single, names, wordListName);
}

UINT CDataSources::AdjacentSourcesOfTarget(UINT row, tArr<ADJACENT_ITEM> &items, DWORD mask, DWORD value, bool single,
                                           tArr<const WCHAR *> *names, const WCHAR *wordListName) {
  return Adjacent(false, row, items, mask, value, single, names, wordListName);
}

// Cuts the name out of the book's connection: books\terms.tbx?sheet gives terms.tbx. The last
// question mark ends the name, and backslashes after it do not count. A row without a valid book
// gets wordListName.
const WCHAR *CDataSources::EntryName(UINT row, const WCHAR *wordListName) {
  if (row >= rowCount || entryIndex[row] >= Count()) return wordListName;
  const WCHAR *c = (*this)[entryIndex[row]]->Connection();
  UINT n = Len(c), q = n;
  for (UINT i = 0; i < n; ++i)
    if (c[i] == u'?') q = i;
  UINT s = 0;
  for (UINT i = 0; i < q; ++i)
    if (c[i] == u'\\') s = i + 1;
  return strings.AddN(c + s, static_cast<int>(q - s));
}

