// The MultiTerm module's vSQLTable: loading a record set into a typed table and reading its cells.
#include "sqltable.h"

#include "objects/strings.h"

namespace multiterm {

vSQLTable::vSQLTable(CSharedStrPool *shared) : pool(shared), heap(new iMallocHeap) {
  if (pool)
    pool->AddRef();
  else
    pool = new CSharedStrPool;
}

vSQLTable::~vSQLTable() {
  heap->Release();
  pool->Release();
}

ULONG vSQLTable::Load(IRecordSetQV *records) {
  ULONG count = 0;
  if (!records || records->GetRecordCount(&count) != S_OK || !Prepare(count)) return 0;
  records->MoveTo(0);
  // Bounded by the count reported and one more try past it (rows that fail take no place).
  for (ULONG tries = 0; count != 0 && tries <= count; ++tries) {
    IRecordQV *record = nullptr;
    if (records->GetNextRecord(&record) != S_OK || !record) break;
    AddRow(record);
    record->Release();
  }
  return GetRowCount();
}

HRESULT vSQLTable::ReadText(IRecordQV *record, LONG column, const WCHAR **out) {
  WCHAR *text = nullptr;
  ULONG length = 0;
  if (!record || !out || record->GetValue(column, heap, &text, &length) != S_OK) return E_FAIL;
  *out = pool->AddN(text ? text : u"", text ? int(length) : 0);
  heap->Free(text);
  return S_OK;
}

HRESULT vSQLTable::ReadInt(IRecordQV *record, LONG column, LONG *out) {
  WCHAR *text = nullptr;
  ULONG length = 0;
  if (!record || !out || record->GetValue(column, heap, &text, &length) != S_OK) return E_FAIL;
  *out = text ? LONG(WStrToInt(text)) : 0;
  heap->Free(text);
  return S_OK;
}

}  // namespace multiterm
