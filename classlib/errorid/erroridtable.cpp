// The error identifier table: index sorting, ordered walk and look-up by halving.
#include "errorid/erroridtable.h"

#include "objects/sort.h"

// Finds error numbers by identifier without moving the constant rows: the constructor sorts an
// index of row numbers with CompareIds, and GetNth and Lookup reach the rows through it. Lookup
// must compare exactly as the sort did, or halving would miss rows.
int ErrorIdTable::CompareIds(const WCHAR *a, const WCHAR *b) {
  if (!a) a = g_emptyText;
  if (!b) b = g_emptyText;
  for (;; ++a, ++b) {
    if (*a != *b) return *a < *b ? -1 : 1;  // char16_t compares unsigned
    if (!*a) return 0;
  }
}

ErrorIdTable::ErrorIdTable(const ERRORID_ROW *rows_, UINT errorCount)
    : head(rows_), rows(rows_ ? rows_ + 1 : nullptr), rowCount(rows_ ? errorCount : 0) {
  if (!rowCount) return;
  index.SetSize(rowCount);
  for (UINT k = 0; k < rowCount; ++k) index[k] = k;
  // The const is cast away only to pass the rows as context; the comparison reads them as const
  // again.
  QSortValuesCtx(index.Items(), rowCount, const_cast<ERRORID_ROW *>(rows), [](UINT a, UINT b, void *context) {
    const auto *table = static_cast<const ERRORID_ROW *>(context);
    return CompareIds(table[a].id, table[b].id);
  });
}

const WCHAR *ErrorIdTable::GetNth(UINT n, PFN_FILTER filter, void *userData) const {
  UINT accepted = 0;
  for (UINT k = 0; k < rowCount; ++k) {
    const ERRORID_ROW *row = &rows[index[k]];
    if (filter && !filter(row, userData)) continue;
    // Counts accepted rows only, so n = 0 is the first row the filter lets through.
    if (accepted++ == n) return row->id ? row->id : g_emptyText;
  }
  return g_emptyText;
}

UINT ErrorIdTable::Lookup(const WCHAR *id) const {
  if (!id) return 0;
  // The first entry whose identifier is not below the text, then a test for equality.
  UINT low = 0, high = rowCount;
  while (low < high) {
    UINT middle = low + (high - low) / 2;
    if (CompareIds(id, rows[index[middle]].id) > 0) low = middle + 1;
    else high = middle;
  }
  if (low >= rowCount) return 0;
  const ERRORID_ROW *row = &rows[index[low]];
  return CompareIds(id, row->id) == 0 ? row->number : 0;
}
