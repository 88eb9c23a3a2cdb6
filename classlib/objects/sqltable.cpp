// vSQLTable: a record set read row by row into a derived table.
#include "objects/sqltable.h"

#include <new>

// Turns the records of a database set into rows of a derived table. Load drives the three hooks in
// order: BeginRows with the expected count, AddRow for each record, then EndRows. Within AddRow
// the derived table reads columns through ReadText and ReadInt, which take the value in memory
// from heap and free it again. What remains is a number or a string in the pool.
vSQLTable::vSQLTable(iSharedStrPool *shared) : pool(shared), heap(new (std::nothrow) iMallocHeap) {
  if (pool) pool->AddRef();
}

vSQLTable::~vSQLTable() {
  if (pool) pool->Release();
  if (heap) heap->Release();
}

int vSQLTable::Load(IRecordSetQV *records) {
  ULONG count = 0;
  if (!records || FAILED(records->GetRecordCount(&count)) || !BeginRows(count)) return 0;
  if (SUCCEEDED(records->MoveTo(0))) {
    // As many records as the set counts (a set that keeps answering cannot hold the load).
    for (ULONG taken = 0; taken < count; ++taken) {
      IRecordQV *record = nullptr;
      if (FAILED(records->GetNextRecord(&record)) || !record) break;
      // The result is not looked at: a row that fails does not stop the load, so the derived table
      // itself has to leave it uncounted.
      AddRow(record);
      record->Release();
    }
  }
  // Reached also when MoveTo fails or the records end early, so fewer rows may have come than
  // BeginRows was told.
  return EndRows();
}

HRESULT vSQLTable::ReadText(IRecordQV *record, LONG column, const WCHAR **out) {
  if (!record || !out || !pool || !heap) return E_FAIL;
  WCHAR *text = nullptr;
  ULONG length = 0;
  if (FAILED(record->GetValue(column, heap, &text, &length)) || !text) return E_FAIL;
  *out = pool->AddN(text, int(length));
  heap->Free(text);
  return *out ? S_OK : E_FAIL;
}

HRESULT vSQLTable::ReadInt(IRecordQV *record, LONG column, LONG *out) {
  if (!record || !out || !heap) return E_FAIL;
  WCHAR *text = nullptr;
  ULONG length = 0;
  if (FAILED(record->GetValue(column, heap, &text, &length)) || !text) return E_FAIL;
  ULONG i = 0;
  while (i < length && (text[i] == u' ' || text[i] == u'\t')) ++i;
  const bool negative = i < length && text[i] == u'-';
  if (i < length && (text[i] == u'-' || text[i] == u'+')) ++i;
  // Digits are taken only while value is at most 0x80000000, so it cannot overflow yet still ends
  // beyond the LONG range for the clamp: "99999999999" stops at 9999999999 and gives 0x7fffffff.
  // Text without digits gives 0 and S_OK.
  long long value = 0;
  for (; i < length && text[i] >= u'0' && text[i] <= u'9'; ++i)
    if (value <= 0x80000000LL) value = value * 10 + (text[i] - u'0');
  heap->Free(text);
  value = negative ? -value : value;
  *out = LONG(value > 0x7fffffffLL ? 0x7fffffffLL : value < -0x80000000LL ? -0x80000000LL : value);
  return S_OK;
}

HRESULT vSQLTable::ReadTermItem(IRecordQV *record, RECORD_TERMITEM &row) {
  if (FAILED(ReadInt(record, 0, &row.termId)) || FAILED(ReadText(record, 1, &row.text))) return E_FAIL;
  return S_OK;
}
