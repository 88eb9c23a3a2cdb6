// Sorting and searching plain arrays with a caller's comparison (<0, 0, >0).
// Quicksort with the middle element as pivot; equal elements keep no order.
#pragma once
#include <win32/types.h>

typedef int (*PFN_COMPARE_VALUES)(UINT a, UINT b);
typedef int (*PFN_COMPARE_VALUES_CTX)(UINT a, UINT b, void *context);
typedef int (*PFN_COMPARE_POINTERS)(const void *a, const void *b);

// A 16-byte item: a name (or other pointer) and a value, e.g. a named handler.
struct ITEM16 {
  const void *key;
  INT_PTR value;
};
static_assert(sizeof(ITEM16) == 16);

void QSortValues(UINT *values, UINT n, PFN_COMPARE_VALUES compare);
void QSortValuesCtx(UINT *values, UINT n, void *context, PFN_COMPARE_VALUES_CTX compare);
void QSortPointers(void **pointers, UINT n, PFN_COMPARE_POINTERS compare);
// Index sorts: the data stays in place, the index array is ordered by what it selects.
void SortIndexByPointer(UINT *index, void *const *pointers, UINT n, PFN_COMPARE_POINTERS compare);
void SortIndexByValue(UINT *index, const UINT *values, UINT n, PFN_COMPARE_VALUES compare);
// Items of 16 bytes; the comparison receives their addresses.
void SortIndexByItem(UINT *index, const ITEM16 *items, UINT n, PFN_COMPARE_POINTERS compare);
void QuickSortItems16(ITEM16 *items, UINT n, PFN_COMPARE_POINTERS compare);

// Binary search; the index of the equal element or the insertion point. compare gets
// (key, element). Returns 1 when an equal element was found.
int BSearchPointers(const void *key, UINT *index, void *const *pointers, UINT n, PFN_COMPARE_POINTERS compare);

// New element i = old element order[i]. Orders that are not permutations of 0..n-1
// leave the data unchanged and answer false.
bool ReorderItems16(const UINT *order, ITEM16 *items, UINT n);
bool PermuteByIndex(const UINT *order, UINT *values, UINT n);
bool ApplyIndexOrder(const UINT *order, void **elements, UINT n);

// Moves pointers i..n-1 up by one and stores the pointer at i (room for n + 1 needed).
void InsertPointerAt(void *pointer, UINT i, void **pointers, UINT n);

int CompareUInt(UINT a, UINT b);
// Name of an ITEM16 against the name that `name` points at (an item's address will
// do), without regard to case.
int CompareItemName(const void *item, const void *name);
