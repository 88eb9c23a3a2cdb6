// Records and search results of the Excel source.
#include "records.h"

#include <new>
#include "objects/strings.h"
#include "source.h"

// Holds the texts of one row as a record and steps through the rows found by a search. The values
// list of a record points into its own string pool, so whoever clears the pool must refill or
// empty the list as well. A record set keeps one current record, which ReuseRecord either hands
// back for refilling or replaces, depending on whether a client still holds it.
HRESULT iRecordXLS::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IRecordQV)) *ppv = static_cast<IRecordQV *>(this);
  else if (IsEqualGuid(riid, IID_XlsRecordIdentity)) *ppv = this;
  else return bUnk::QueryInterface(riid, ppv);
  AddRef();
  return S_OK;
}

iRecordXLS *iRecordXLS::Own(IRecordQV *record) {
  if (!record) return nullptr;
  void *object = nullptr;
  // Only this class's records are expected to know the private id, which makes the cast from void
  // valid; a foreign record gives null.
  if (FAILED(record->QueryInterface(IID_XlsRecordIdentity, &object)) || !object) return nullptr;
  auto *own = static_cast<iRecordXLS *>(object);
  own->Release();  // the caller holds the record
  return own;
}

HRESULT iRecordXLS::GetValue(LONG field, IMalloc *allocator, WCHAR **text, ULONG *length) {
  if (!text) return E_POINTER;
  *text = nullptr;
  if (!allocator) return E_INVALIDARG;
  if (field < 0) return E_FAIL;
  if (size_t(field) >= values.size()) {
    // Asking past the end fails but makes room: with 3 values, reading field 5 grows the list to
    // 6, and SetValue then accepts field 5.
    values.resize(size_t(field) + 1, nullptr);
    return E_FAIL;
  }
  const WCHAR *value = values[size_t(field)];
  if (!value) return E_FAIL;
  int n = 0;
  HRESULT hr = AllocStringCopy(text, &n, allocator, value, -1);
  if (FAILED(hr)) return hr;
  if (length) *length = ULONG(n);
  return S_OK;
}

HRESULT iRecordXLS::SetValue(LONG field, const WCHAR *text, ULONG length) {
  if (!text || field < 0 || size_t(field) >= values.size()) return E_INVALIDARG;
  const WCHAR *pooled = pool.AddN(text, int(length));
  if (!pooled) return E_OUTOFMEMORY;
  // The earlier text stays in the pool until the next clear; only the pointer moves on.
  values[size_t(field)] = pooled;
  return S_OK;
}

void iRecordXLS::Bind(ITableDataW *newTable, int newRow) {
  int columns = 0, rows = 0;
  bool sized = newTable && SUCCEEDED(newTable->GetSize(&columns, &rows));
  if (newTable != table) {
    table = newTable;
    // A different table may have another column count, so the list is rebuilt; for the same table
    // its size is kept.
    values.assign(sized && columns > 0 ? size_t(columns) : 0, nullptr);
  }
  row = newRow;
  if (!sized) return;
  pool.Clear(false);
  for (size_t c = 0; c < values.size(); ++c) {
    // A row outside the table yields empty texts rather than nulls, so GetValue succeeds with an
    // empty string.
    const WCHAR *text = newRow >= 0 && newRow < rows ? table->GetText(int(c), newRow) : u"";
    values[c] = pool.Add(text ? text : u"");
  }
}

void iRecordXLS::BindTableRow(iExchangeXLS *source, UINT tableRow) {
  table = source;
  // The row given here is read through Cell and is not the position that Bind stores, so none is
  // recorded.
  row = -1;
  pool.Clear(false);
  values.assign(source->ColumnCount(), nullptr);
  for (UINT c = 0; c < values.size(); ++c) values[c] = pool.Add(source->Cell(c, tableRow));
}

// Leaves a record that a client may still hold without values; GetValue then fails for every
// field.
void iRecordXLS::Forget() {
  values.clear();
  pool.Clear(false);
  table = nullptr;
  row = -1;
}

iRecordXLS *ReuseRecord(iRecordXLS *&current) {
  // With no holder but the caller's own reference, the record can be overwritten unnoticed.
  // Otherwise the old one is emptied and replaced, so a client must read its texts before fetching
  // the next record.
  if (current && current->OnlyHeldOnce()) return current;
  if (current) {
    current->Forget();
    current->Release();
  }
  current = new (std::nothrow) iRecordXLS;
  return current;
}

iRecordSetXLS::iRecordSetXLS(iExchangeXLS *source, std::vector<UINT> rows) : source(source), rows(std::move(rows)) {
  source->AddRef();
}

iRecordSetXLS::~iRecordSetXLS() {
  if (current) {
    current->Forget();
    current->Release();
  }
  source->Release();
}

HRESULT iRecordSetXLS::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IRecordSetQV)) {
    *ppv = static_cast<IRecordSetQV *>(this);
    AddRef();
    return S_OK;
  }
  return bUnk::QueryInterface(riid, ppv);
}

HRESULT iRecordSetXLS::GetRecord(IRecordQV **record) {
  if (!record) return E_POINTER;
  *record = nullptr;
  // The end is S_FALSE with a null record. Below it the position does not move, so repeated calls
  // give the same row.
  if (position >= rows.size()) return S_FALSE;
  iRecordXLS *made = ReuseRecord(current);
  if (!made) return E_OUTOFMEMORY;
  // The lock spans the whole row, so its cells are copied from one state of the source.
  source->Lock();
  made->BindTableRow(source, rows[position]);
  source->Unlock();
  // This reference is the client's, beside the one kept in current; until it is released,
  // ReuseRecord will not refill the record.
  made->AddRef();
  *record = made;
  return S_OK;
}

HRESULT iRecordSetXLS::GetNextRecord(IRecordQV **record) {
  HRESULT hr = GetRecord(record);
  // S_FALSE is a success code as well, so the test is for S_OK alone; after the end or a failure
  // the position stays.
  if (hr == S_OK) ++position;
  return hr;
}
