#include "resultset.h"

#include <cstring>
#include <new>
#include <win32/heap.h>

#include "objects/connecttext.h"
#include "objects/guarded.h"

namespace {

// A zero-ended copy of `text` from the allocator, `spare` characters beyond its length.
HRESULT HandOut(const std::u16string &text, size_t spare, IMalloc *allocator, WCHAR **out, ULONG *length) {
  auto *copy = static_cast<WCHAR *>(allocator->Alloc((text.size() + spare) * sizeof(WCHAR)));
  if (!copy) return E_OUTOFMEMORY;
  std::memset(copy, 0, (text.size() + spare) * sizeof(WCHAR));
  if (!text.empty()) std::memcpy(copy, text.data(), text.size() * sizeof(WCHAR));
  *out = copy;
  if (length) *length = ULONG(text.size());
  return S_OK;
}

}  // namespace

iExchangeMySQL::~iExchangeMySQL() {
  std::lock_guard<std::recursive_mutex> held(*lock);  // a held record may be read meanwhile
  DropCachedRecord();
  connection.Close();
}

HRESULT iExchangeMySQL::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IRecordSetQV)) {
    *ppv = static_cast<IRecordSetQV *>(this);
  } else if (IsEqualGuid(riid, IID_ITableDataW)) {
    *ppv = static_cast<ITableDataW *>(this);
  } else {
    return bUnk::QueryInterface(riid, ppv);
  }
  AddRef();
  return S_OK;
}

HRESULT iExchangeMySQL::Open(const WCHAR *text) {
  return Guarded([&]() -> HRESULT {
    std::lock_guard<std::recursive_mutex> held(*lock);
    CConnectText parts;
    parts.ParseMySQL(text ? text : u"");
    if (!connection.Open(parts.Host(), parts.User(), parts.Password(), parts.DataBase(), parts.SQL())) return E_FAIL;
    DropCachedRecord();
    currentRow = -1;
    rowCount = ULONG(connection.GetRowCount());
    std::vector<std::u16string> names;
    connection.GetColumnNames(names);
    columns.clear();
    for (auto &name : names) columns.push_back(Pooled(std::move(name)));
    return S_OK;
  });
}

std::u16string iExchangeMySQL::ErrorText() {
  std::lock_guard<std::recursive_mutex> held(*lock);
  return connection.ErrorText();
}

const WCHAR *iExchangeMySQL::Pooled(std::u16string text) { return pool.insert(std::move(text)).first->c_str(); }

void iExchangeMySQL::DropCachedRecord() {
  if (!cached) return;
  cached->Empty();
  cached->Release();
  cached = nullptr;
}

HRESULT iExchangeMySQL::GetFieldName(LONG field, IMalloc *allocator, WCHAR **text, ULONG *length) {
  if (!allocator || !text || !length) return E_POINTER;
  std::lock_guard<std::recursive_mutex> held(*lock);
  if (field < 0 || size_t(field) >= columns.size()) return E_FAIL;
  return Guarded([&]() { return HandOut(columns[size_t(field)], 4, allocator, text, length); });
}

HRESULT iExchangeMySQL::FindRecord(LONG, const WCHAR *, PFN_RECORD_MATCH, void *, IRecordSetQV **records) {
  if (!records) return E_POINTER;
  *records = nullptr;
  return E_NOINTERFACE;
}

HRESULT iExchangeMySQL::NewRecord(IRecordQV **record) {
  if (!record) return E_POINTER;
  *record = new (std::nothrow) iRecordMySQL(this, -1, lock);
  return *record ? S_OK : E_OUTOFMEMORY;
}

HRESULT iExchangeMySQL::UpdateRecord(IRecordQV *record) { return record ? E_NOTIMPL : E_INVALIDARG; }

HRESULT iExchangeMySQL::GetRecordCount(ULONG *count) {
  if (!count) return E_POINTER;
  std::lock_guard<std::recursive_mutex> held(*lock);
  *count = rowCount;
  return S_OK;
}

HRESULT iExchangeMySQL::MoveTo(ULONG position) {
  std::lock_guard<std::recursive_mutex> held(*lock);
  if (position >= rowCount) return E_INVALIDARG;
  currentRow = LONG(position);
  return S_OK;
}

HRESULT iExchangeMySQL::GetRecord(IRecordQV **record) {
  std::lock_guard<std::recursive_mutex> held(*lock);
  return Guarded([&]() { return GetRecordLocked(record); });
}

HRESULT iExchangeMySQL::GetRecordLocked(IRecordQV **record) {
  if (!record) return E_POINTER;
  *record = nullptr;
  if (currentRow < 0 || ULONG(currentRow) >= rowCount) return E_FAIL;
  if (cached && cached->Shared()) DropCachedRecord();  // its holder reads no more values
  if (!cached) {
    cached = new (std::nothrow) iRecordMySQL(this, currentRow, lock);
    if (!cached) return E_OUTOFMEMORY;
  }
  cached->PointAt(this, currentRow);
  std::vector<std::u16string> texts;
  connection.GetRow((unsigned long long)(currentRow), texts);
  if (texts.size() == columns.size()) cached->values = std::move(texts);
  cached->AddRef();
  *record = cached;
  return S_OK;
}

HRESULT iExchangeMySQL::GetNextRecord(IRecordQV **record) {
  std::lock_guard<std::recursive_mutex> held(*lock);
  HRESULT hr = Guarded([&]() { return GetRecordLocked(record); });
  if (SUCCEEDED(hr)) ++currentRow;
  return hr;
}

HRESULT iExchangeMySQL::GetSize(int *columnCount, int *rows) {
  if (!columnCount || !rows) return E_POINTER;
  std::lock_guard<std::recursive_mutex> held(*lock);
  *columnCount = int(columns.size());
  *rows = int(rowCount);
  return S_OK;
}

HRESULT iExchangeMySQL::SetText(int, int, const WCHAR *text) { return text ? S_FALSE : E_POINTER; }

const WCHAR *iExchangeMySQL::GetText(int column, int row) {
  std::lock_guard<std::recursive_mutex> held(*lock);
  if (column < 0 || row < 0) return u"";
  try {
    return Pooled(connection.GetCell(unsigned(column), (unsigned long long)(row)));
  } catch (...) {
    return u"";
  }
}

const WCHAR *iExchangeMySQL::GetColumnTitle(int column) {
  std::lock_guard<std::recursive_mutex> held(*lock);
  if (column < 0 || size_t(column) >= columns.size()) return u"";
  return columns[size_t(column)];
}

// ---- iRecordMySQL ----

HRESULT iRecordMySQL::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IRecordQV)) {
    *ppv = static_cast<IRecordQV *>(this);
    AddRef();
    return S_OK;
  }
  return bUnk::QueryInterface(riid, ppv);
}

void iRecordMySQL::PointAt(iExchangeMySQL *to, LONG r) {
  if (to != owner) values.clear();
  owner = to;
  row = r;
}

HRESULT iRecordMySQL::GetValue(LONG field, IMalloc *allocator, WCHAR **text, ULONG *length) {
  if (!text || !length) return E_POINTER;
  // Under the owner's lock: its next GetRecord may empty these values on another thread.
  std::lock_guard<std::recursive_mutex> held(*lock);
  if (!allocator || field < 0 || size_t(field) >= values.size()) return E_INVALIDARG;
  return Guarded([&]() { return HandOut(values[size_t(field)], 8, allocator, text, length); });
}

HRESULT iRecordMySQL::SetValue(LONG, const WCHAR *text, ULONG) { return text ? S_FALSE : E_INVALIDARG; }
