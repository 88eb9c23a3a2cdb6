/*
 * Runs one SQL text and serves its stored rows three ways: as records for callers that step
 * through them, as cells for a grid window and as members for scripts. Open fills the row count
 * and column names; MoveTo, GetRecord and GetNextRecord then work on one current row, while
 * GetText reads a cell by its numbers. One recursive lock, shared with the records handed out,
 * guards the result, the position and the cached record. Texts returned as bare pointers live in a
 * pool of this object, whereas copies made through an allocator belong to the caller.
 */
#include "resultset.h"

#include <cstring>
#include <new>
#include <win32/heap.h>

#include "automation/dispargs.h"
#include "objects/connecttext.h"
#include "objects/guarded.h"

namespace {

// A zero-ended copy of `text` from the allocator, `spare` characters beyond its length.
HRESULT HandOut(const std::u16string &text, size_t spare, IMalloc *allocator, WCHAR **out, ULONG *length) {
  // `spare` must be at least 1, as the terminator comes out of it. A text of 3 characters with 4
  // spare takes 7 * 2 = 14 bytes, and `length` gets 3. The caller owns the copy.
  auto *copy = static_cast<WCHAR *>(allocator->Alloc((text.size() + spare) * sizeof(WCHAR)));
  if (!copy) return E_OUTOFMEMORY;
  std::memset(copy, 0, (text.size() + spare) * sizeof(WCHAR));
  if (!text.empty()) std::memcpy(copy, text.data(), text.size() * sizeof(WCHAR));
  *out = copy;
  if (length) *length = ULONG(text.size());
  return S_OK;
}

}  // namespace

iExchangeMySQL::iExchangeMySQL() { SetDataHandler(&dataHandler); }

// The window goes first, while the handler and the rows it reads are still there.
iExchangeMySQL::~iExchangeMySQL() {
  if (hwnd && IsWindow(hwnd)) DestroyWindow(hwnd);
  SetDataHandler(nullptr);
  std::lock_guard<std::recursive_mutex> held(*lock);  // a held record may be read meanwhile
  DropCachedRecord();
  connection.Close();
}

HRESULT iExchangeMySQL::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // ITableEdit is answered by a member, not a base, but the AddRef below counts it on this object,
  // which therefore stays alive while that interface is held.
  if (IsEqualGuid(riid, IID_IRecordSetQV)) {
    *ppv = static_cast<IRecordSetQV *>(this);
  } else if (IsEqualGuid(riid, IID_ITableEdit)) {
    *ppv = static_cast<ITableEdit *>(&tableEdit);
  } else if (IsEqualGuid(riid, IID_ITableDataW)) {
    *ppv = static_cast<ITableDataW *>(this);
  } else if (IsEqualGuid(riid, IID_ITableEditSettings)) {
    *ppv = static_cast<ITableEditSettings *>(this);
  } else {
    return bDispatch::QueryInterface(riid, ppv);
  }
  AddRef();
  return S_OK;
}

HRESULT iExchangeMySQL::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  return FindDispIDInList(name, grfdex, id, 0, kMembers);
}

HRESULT iExchangeMySQL::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                                 EXCEPINFO *excep, IServiceProvider *caller) {
  switch (IndexFromDispId(id)) {
    case 0:
      return result ? VariantSetString(result, u"ExchangeMySQL") : S_OK;
    case 1: {
      const bool ok = MoveTo(0) == S_OK;
      if (!result) return S_OK;
      result->vt = VT_BOOL;
      result->boolVal = ok ? VARIANT_TRUE : VARIANT_FALSE;
      return S_OK;
    }
    case 2: {
      IRecordQV *record = nullptr;
      // Past the last row the script gets a null object, which can end its loop.
      if (GetNextRecord(&record) != S_OK) record = nullptr;
      HRESULT hr = result ? VariantSetDispatch(result, record ? static_cast<iRecordMySQL *>(record)->AsDispatch()
                                                              : nullptr)
                          : S_OK;
      if (record) record->Release();
      return hr;
    }
    default:
      return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
  }
}

HRESULT iExchangeMySQL::Open(const WCHAR *text) {
  return Guarded([&]() -> HRESULT {
    std::lock_guard<std::recursive_mutex> held(*lock);
    CConnectText parts;
    parts.ParseMySQL(text ? text : u"");
    if (!connection.Open(parts.Host(), parts.User(), parts.Password(), parts.DataBase(), parts.SQL())) return E_FAIL;
    DropCachedRecord();
    // Before the first row: GetRecord and GetNextRecord fail until MoveTo has set a row.
    currentRow = -1;
    rowCount = ULONG(connection.GetRowCount());
    std::vector<std::u16string> names;
    connection.GetColumnNames(names);
    columnNames.clear();
    for (const auto &name : names) columnNames.push_back(Pooled(name));
    // Records share this list, so a later Open gives new records new names and leaves the old list
    // intact for its holders. The move empties `names`, so it follows the loop above.
    scriptNames = std::make_shared<const std::vector<std::u16string>>(std::move(names));
    if (hwnd) SetDataHandler(&dataHandler);  // the grid shows the new result
    return S_OK;
  });
}

std::u16string iExchangeMySQL::ErrorText() {
  std::lock_guard<std::recursive_mutex> held(*lock);
  return connection.ErrorText();
}

// Equal texts share one entry. Callers keep the bare pointer after the lock is released, so
// entries must neither move nor be dropped while this object lives.
const WCHAR *iExchangeMySQL::Pooled(std::u16string text) { return pool.insert(std::move(text)).first->c_str(); }

// Emptying comes first: the release may not be the last one, and a record still held must not go
// on showing old values.
void iExchangeMySQL::DropCachedRecord() {
  if (!cached) return;
  cached->Empty();
  cached->Release();
  cached = nullptr;
}

HRESULT iExchangeMySQL::GetFieldName(LONG field, IMalloc *allocator, WCHAR **text, ULONG *length) {
  if (!allocator || !text || !length) return E_POINTER;
  std::lock_guard<std::recursive_mutex> held(*lock);
  if (field < 0 || size_t(field) >= columnNames.size()) return E_FAIL;
  return Guarded([&]() { return HandOut(columnNames[size_t(field)], 4, allocator, text, length); });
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

// Positions run from 0: with 3 rows, 2 is the last accepted. A refused one leaves the current row
// unchanged.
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

// The caller must hold the lock. One record object is reused from row to row while nobody else
// holds it; if somebody does, it is emptied and a new one made, so a caller must take the values
// it needs before asking for the next record.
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
  cached->names = scriptNames;
  std::vector<std::u16string> texts;
  connection.GetRow((unsigned long long)(currentRow), texts);
  if (texts.size() == columnNames.size()) cached->values = std::move(texts);
  cached->AddRef();
  *record = cached;
  return S_OK;
}

// Returns the current row, then steps. With 2 rows after MoveTo(0), the calls give rows 0 and 1;
// the third finds 2 >= 2, fails and leaves the position where it is.
HRESULT iExchangeMySQL::GetNextRecord(IRecordQV **record) {
  std::lock_guard<std::recursive_mutex> held(*lock);
  HRESULT hr = Guarded([&]() { return GetRecordLocked(record); });
  if (SUCCEEDED(hr)) ++currentRow;
  return hr;
}

HRESULT iExchangeMySQL::GetSize(int *columnCount, int *rows) {
  if (!columnCount || !rows) return E_POINTER;
  std::lock_guard<std::recursive_mutex> held(*lock);
  *columnCount = int(columnNames.size());
  *rows = int(rowCount);
  return S_OK;
}

HRESULT iExchangeMySQL::SetText(int, int, const WCHAR *text) { return text ? S_FALSE : E_POINTER; }

// The text comes from the pool, so the pointer outlasts the lock; each distinct text adds an entry
// that later calls do not remove. A cell outside the result, a NULL value and an exception give an
// empty text.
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
  if (column < 0 || size_t(column) >= columnNames.size()) return u"";
  return columnNames[size_t(column)];
}

// ---- the grid ----

HRESULT iExchangeMySQL::GetColumnWidths(int *widths, int count) {
  std::lock_guard<std::recursive_mutex> held(*lock);
  // Asking for more columns than the grid has is an error here, while SetColumnWidths ignores the
  // extra ones. The range passed on is inclusive, so 3 widths ask for columns 0 to 2, and 0 must
  // skip the call.
  if (!widths || count < 0 || count > ColumnCount()) return E_FAIL;
  if (count) CChartControl::GetColumnWidths(widths, 0, count - 1);
  return S_OK;
}

HRESULT iExchangeMySQL::SetColumnWidths(const int *widths, int count) {
  if (!widths && count > 0) return E_POINTER;
  std::lock_guard<std::recursive_mutex> held(*lock);
  for (int c = 0; c < count && c < ColumnCount(); ++c) SetColumnWidth(c, widths[c], FALSE);
  return S_OK;
}

void iExchangeMySQL::CDH::GetSize(int *columns, int *rows) {
  std::lock_guard<std::recursive_mutex> held(*owner->lock);
  if (columns) *columns = int(owner->columnNames.size());
  if (rows) *rows = int(owner->rowCount);
}

const WCHAR *iExchangeMySQL::CDH::GetText(unsigned column, unsigned row) {
  return owner->GetText(int(column), int(row));
}

const WCHAR *iExchangeMySQL::CDH::GetColumnTitle(unsigned column) { return owner->GetColumnTitle(int(column)); }

int iExchangeMySQL::CDH::GetColumnInfo(unsigned, int kind) {
  switch (kind) {
    case CCI_EXTRAWIDTH: return 16;
    case CCI_ENTERCOMMAND: return 104;
    case CCI_ROWEXTRA: return 3;
    default: return 0;
  }
}

HRESULT iExchangeMySQL::CTableEditPart::GetWindow(HWND *window) {
  if (!window) return E_POINTER;
  std::lock_guard<std::recursive_mutex> held(*owner->lock);
  *window = owner->hwnd;
  // S_FALSE means the handle is null or its window is gone; the stored value is handed out all the
  // same.
  return owner->hwnd && IsWindow(owner->hwnd) ? S_OK : S_FALSE;
}

HRESULT iExchangeMySQL::CTableEditPart::GetWindowRect(RECT *rect) {
  if (!rect) return E_POINTER;
  std::lock_guard<std::recursive_mutex> held(*owner->lock);
  if (!owner->hwnd || !IsWindow(owner->hwnd)) return E_FAIL;
  return ::GetWindowRect(owner->hwnd, rect) ? S_OK : E_FAIL;
}

HRESULT iExchangeMySQL::CTableEditPart::Move(const RECT *rect) {
  if (!rect) return E_INVALIDARG;
  std::lock_guard<std::recursive_mutex> held(*owner->lock);
  if (!owner->hwnd || !IsWindow(owner->hwnd)) return E_FAIL;
  // MoveWindow takes width and height: left 10 and right 110 give 100.
  MoveWindow(owner->hwnd, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, TRUE);
  return S_OK;
}

HRESULT iExchangeMySQL::CTableEditPart::Create(DWORD style, DWORD gridStyle, HWND parent, const RECT *rect) {
  return Guarded([&]() -> HRESULT {
    std::lock_guard<std::recursive_mutex> held(*owner->lock);
    if (owner->hwnd && IsWindow(owner->hwnd)) return S_OK;  // it has its window
    const DWORD grid = owner->Style() | gridStyle;
    owner->SetStyle(grid);
    RECT area = rect ? *rect : RECT{0, 0, 0, 0};
    // The low 16 bits of a window style belong to the control class, so the grid's own bits go
    // there: 0x50000000 with grid style 0x00020003 gives 0x50000003.
    if (!owner->CChartControl::Create(style | (grid & 0xFFFF), &area, parent)) return E_FAIL;
    owner->SetStyle(grid);
    owner->SetDataHandler(&owner->dataHandler);  // the columns, now that there is a window
    return S_OK;
  });
}

HRESULT iExchangeMySQL::CTableEditPart::Load(IStream *) {
  std::lock_guard<std::recursive_mutex> held(*owner->lock);
  owner->DropCachedRecord();
  return E_FAIL;
}

// Clears no rows: the result, its count and the position stay, and just the cached record goes.
HRESULT iExchangeMySQL::CTableEditPart::Clear() {
  std::lock_guard<std::recursive_mutex> held(*owner->lock);
  owner->DropCachedRecord();
  return S_OK;
}

HRESULT iExchangeMySQL::CTableEditPart::FindOrAddColumn(const WCHAR *, int *column) {
  return column ? E_FAIL : E_POINTER;
}

HRESULT iExchangeMySQL::CTableEditPart::AddRow(int *row) { return row ? E_NOTIMPL : E_POINTER; }

HRESULT iExchangeMySQL::CTableEditPart::GetRowCount(int *count) { return count ? E_NOTIMPL : E_POINTER; }

HRESULT iExchangeMySQL::CTableEditPart::GetText(int, int, IMalloc *allocator, WCHAR **text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  return allocator ? E_FAIL : E_INVALIDARG;
}

HRESULT iExchangeMySQL::CTableEditPart::SetText(int column, int row, const WCHAR *text) {
  if (!text || column < 0 || row < 0) return E_FAIL;
  std::lock_guard<std::recursive_mutex> held(*owner->lock);
  // The edit goes to the grid's current handler, which decides; without a handler it fails.
  vChartDataHandler *grid = owner->DataHandler();
  return Guarded([&]() -> HRESULT {
    return grid && grid->SetText(unsigned(column), unsigned(row), text) ? S_OK : E_FAIL;
  });
}

HRESULT iExchangeMySQL::CTableEditPart::FindRow(const WCHAR *, int, int, const WCHAR **text) {
  return text ? E_NOTIMPL : E_POINTER;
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
  return bDispatch::QueryInterface(riid, ppv);
}

HRESULT iRecordMySQL::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  if (!name || !id) return E_POINTER;
  const std::u16string member(name);
  // Checked first, so a column called "length" is reached by its number, not by its name.
  if (member == u"length") return DispIdFromIndex(0, id);
  std::lock_guard<std::recursive_mutex> held(*lock);
  // At most 8 digits, so column + 1 fits an int. In a result of 5 columns, "2" gives index 3,
  // while "2024" is no column number and goes on to the names, where a column so called is found.
  bool number = !member.empty() && member.size() < 9;
  size_t column = 0;
  for (char16_t c : member) {
    if (c < u'0' || c > u'9') number = false;
    column = column * 10 + size_t(c - u'0');
  }
  if (number && column < values.size()) return DispIdFromIndex(int(column) + 1, id);
  // Exact, case-sensitive match; of duplicate names the first wins.
  if (names)
    for (size_t i = 0; i < names->size() && i < values.size(); ++i)
      if ((*names)[i] == member) return DispIdFromIndex(int(i) + 1, id);
  return bDispatch::GetDispID(name, grfdex, id);
}

HRESULT iRecordMySQL::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                               EXCEPINFO *excep, IServiceProvider *caller) {
  // Index 0 is the length and k + 1 is column k; a negative index is left to the base.
  const int index = IndexFromDispId(id);
  if (index < 0) return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
  std::lock_guard<std::recursive_mutex> held(*lock);
  if (index == 0) return result ? VariantSetInt(result, INT(values.size())) : S_OK;
  // Checked again because the record may have been emptied since the id was given out.
  if (size_t(index - 1) >= values.size()) return DISP_E_MEMBERNOTFOUND;
  return result ? VariantSetString(result, values[size_t(index - 1)].c_str()) : S_OK;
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
  // An emptied record has no values, so a field number then falls out of range and fails.
  if (!allocator || field < 0 || size_t(field) >= values.size()) return E_INVALIDARG;
  return Guarded([&]() { return HandOut(values[size_t(field)], 8, allocator, text, length); });
}

HRESULT iRecordMySQL::SetValue(LONG, const WCHAR *text, ULONG) { return text ? S_FALSE : E_INVALIDARG; }
