// Quicksorts, index sorts, binary search and reordering of plain arrays.
#include "objects/sort.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>
#include <win32/wstring.h>

namespace {
// Sorts positions [lo, hi] of a sequence: `below(k, pivot)`/`above(k, pivot)` compare
// element k with the pivot copied aside, `swap(a, b)` exchanges two elements. Scans are
// bounded so that an inconsistent comparison never runs off the array.
template <class Pivot, class Cmp, class Swap>
void QuickSort(ptrdiff_t lo, ptrdiff_t hi, Pivot pivotAt, Cmp compare, Swap swap) {
  // Each pass leaves lo..j not above the pivot and i..hi not below it; an element left between
  // them equals the pivot and is already in place.
  while (lo < hi) {
    // The pivot is held by value because swaps may move the element it came from. For 3, 1, 2, 0
    // the pivot is 1; swapping the ends gives 0, 1, 2, 3, and the scans then cross with j at 0 and
    // i at 2.
    auto pivot = pivotAt((lo + hi) / 2);
    ptrdiff_t i = lo, j = hi;
    while (i <= j) {
      while (i < hi && compare(i, pivot) < 0) ++i;
      while (j > lo && compare(j, pivot) > 0) --j;
      if (i <= j) {
        if (i != j) swap(i, j);
        // Both indexes step even when they meet or stand on elements equal to the pivot; otherwise
        // the loop would not end.
        ++i;
        --j;
      }
    }
    // The smaller part recurses, the larger one loops: the stack stays shallow.
    if (j - lo < hi - i) {
      if (lo < j) QuickSort(lo, j, pivotAt, compare, swap);
      lo = i;
    } else {
      if (i < hi) QuickSort(i, hi, pivotAt, compare, swap);
      hi = j;
    }
  }
}

template <class T>
void SortPlain(T *a, UINT n, auto cmp) {
  if (n < 2) return;
  QuickSort(
      0, static_cast<ptrdiff_t>(n) - 1, [&](ptrdiff_t k) { return a[k]; }, [&](ptrdiff_t k, const T &p) { return cmp(a[k], p); },
      [&](ptrdiff_t x, ptrdiff_t y) { std::swap(a[x], a[y]); });
}

template <class T>
bool IsPermutation(const UINT *order, UINT n) {
  std::vector<bool> seen(n);
  for (UINT i = 0; i < n; ++i) {
    // With n entries all below n and none repeated, every index must occur once, so no further
    // check is needed.
    if (order[i] >= n || seen[order[i]]) return false;
    seen[order[i]] = true;
  }
  return true;
}

template <class T>
bool Reorder(const UINT *order, T *data, UINT n) {
  if (!IsPermutation<T>(order, n)) return false;
  // Reading from a copy is needed because data[i] may overwrite an element that a later position
  // still asks for. Order {2, 0, 1} turns A, B, C into C, A, B.
  std::vector<T> old(data, data + n);
  for (UINT i = 0; i < n; ++i) data[i] = old[order[i]];
  return true;
}
}  // namespace

void QSortValues(UINT *values, UINT n, PFN_COMPARE_VALUES compare) {
  SortPlain(values, n, [&](UINT a, UINT b) { return compare(a, b); });
}

void QSortValuesCtx(UINT *values, UINT n, void *context, PFN_COMPARE_VALUES_CTX compare) {
  SortPlain(values, n, [&](UINT a, UINT b) { return compare(a, b, context); });
}

// The comparison receives the stored pointers themselves, not the addresses of their slots as with
// the C library's qsort.
void QSortPointers(void **pointers, UINT n, PFN_COMPARE_POINTERS compare) {
  SortPlain(pointers, n, [&](const void *a, const void *b) { return compare(a, b); });
}

// Each entry of index must be a valid position in pointers, normally 0..n-1 filled in by the
// caller, since the sort only rearranges what it finds there.
void SortIndexByPointer(UINT *index, void *const *pointers, UINT n, PFN_COMPARE_POINTERS compare) {
  SortPlain(index, n, [&](UINT a, UINT b) { return compare(pointers[a], pointers[b]); });
}

void SortIndexByValue(UINT *index, const UINT *values, UINT n, PFN_COMPARE_VALUES compare) {
  if (n < 2) return;
  QuickSort(
      0, static_cast<ptrdiff_t>(n) - 1, [&](ptrdiff_t k) { return values[index[k]]; },
      [&](ptrdiff_t k, UINT pivot) { return compare(values[index[k]], pivot); },
      [&](ptrdiff_t x, ptrdiff_t y) { std::swap(index[x], index[y]); });
}

void SortIndexByItem(UINT *index, const ITEM16 *items, UINT n, PFN_COMPARE_POINTERS compare) {
  if (n < 2) return;
  // The pivot can be a plain address here because only index entries are swapped and the items
  // stay where they are.
  QuickSort(
      0, static_cast<ptrdiff_t>(n) - 1, [&](ptrdiff_t k) { return &items[index[k]]; },
      [&](ptrdiff_t k, const ITEM16 *pivot) { return compare(&items[index[k]], pivot); },
      [&](ptrdiff_t x, ptrdiff_t y) { std::swap(index[x], index[y]); });
}

void QuickSortItems16(ITEM16 *items, UINT n, PFN_COMPARE_POINTERS compare) {
  // One address given to the comparison is that of the pivot's copy, so it must judge by the
  // contents and not by the position in the array.
  SortPlain(items, n, [&](const ITEM16 &a, const ITEM16 &b) { return compare(&a, &b); });
}

// The pointers must already be sorted in the order compare defines. Among several equal elements
// the one met first by halving is reported, not necessarily the lowest.
int BSearchPointers(const void *key, UINT *index, void *const *pointers, UINT n, PFN_COMPARE_POINTERS compare) {
  UINT lo = 0, hi = n;
  while (lo < hi) {
    UINT mid = lo + (hi - lo) / 2;
    int c = compare(key, pointers[mid]);
    if (c == 0) {
      if (index) *index = mid;
      return 1;
    }
    if (c < 0) hi = mid;
    else lo = mid + 1;
  }
  // For key 25 in 10, 20, 30 the search narrows to lo = hi = 2, the place where InsertPointerAt
  // would keep the order.
  if (index) *index = lo;
  return 0;
}

bool ReorderItems16(const UINT *order, ITEM16 *items, UINT n) { return Reorder(order, items, n); }
bool PermuteByIndex(const UINT *order, UINT *values, UINT n) { return Reorder(order, values, n); }
bool ApplyIndexOrder(const UINT *order, void **elements, UINT n) { return Reorder(order, elements, n); }

void InsertPointerAt(void *pointer, UINT i, void **pointers, UINT n) {
  // A position past the end appends.
  if (i > n) i = n;
  std::memmove(pointers + i + 1, pointers + i, (n - i) * sizeof(void *));
  pointers[i] = pointer;
}

// By value, not by the wrapped difference: 0 sorts before 0x80000001.
int CompareUInt(UINT a, UINT b) { return (a > b) - (a < b); }

// The two arguments differ in kind: an item, and the address of a name pointer. An item's address
// serves as the second too because key is its first member, which lets this function order items
// as well. A null name compares as empty text.
int CompareItemName(const void *item, const void *name) {
  auto a = static_cast<const WCHAR *>(static_cast<const ITEM16 *>(item)->key);
  auto b = *static_cast<const WCHAR *const *>(name);
  return _wcsicmp(a ? a : u"", b ? b : u"");
}
