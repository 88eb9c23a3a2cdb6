// The filtered view of the Excel source.
#include "view.h"

#include "objects/strings.h"
#include "records.h"
#include "source.h"

namespace {
constexpr DWORD kExtraOrder[] = {iExchangeXLSfiltered::kSourceProhibited, iExchangeXLSfiltered::kTargetProhibited,
                                 iExchangeXLSfiltered::kSourceCase, iExchangeXLSfiltered::kTargetCase};
// Gives the title of an extra column. ExtraAt's 0 for "no such column" lands in the default case,
// and callers turn that null into an error or an empty text.
const WCHAR *ExtraName(DWORD bit) {
  switch (bit) {
    case iExchangeXLSfiltered::kSourceProhibited: return u"SourceProhibited";
    case iExchangeXLSfiltered::kTargetProhibited: return u"TargetProhibited";
    case iExchangeXLSfiltered::kSourceCase: return u"SourceCase";
    case iExchangeXLSfiltered::kTargetCase: return u"TargetCase";
    default: return nullptr;
  }
}
}  // namespace

// The source is kept without taking a reference, so its owner has to call Detach before the source
// goes away.
iExchangeXLSfiltered::iExchangeXLSfiltered(iExchangeXLS *source) : source(source) { Reset(); }

iExchangeXLSfiltered::~iExchangeXLSfiltered() {
  if (current) {
    // Callers may still hold the record from GetRecord or NewRecord, so it can outlive the view.
    // Forget is called while the view's own reference still keeps it alive.
    current->Forget();
    current->Release();
  }
}

HRESULT iExchangeXLSfiltered::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IRecordSetQV) || IsEqualGuid(riid, IID_IUnknown)) *ppv = static_cast<IRecordSetQV *>(this);
  else if (IsEqualGuid(riid, IID_ITableDataW)) *ppv = static_cast<ITableDataW *>(this);
  else return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

void iExchangeXLSfiltered::Reset() {
  columns = dataRows = 0;
  if (!source || FAILED(source->GetSize(&columns, &dataRows))) columns = dataRows = 0;
  rows.resize(size_t(dataRows > 0 ? dataRows : 0));
  if (source) {
    source->Lock();
    // Row k of the source's present order is stored as a table row, with one lock held across the
    // whole loop.
    for (UINT k = 0; k < rows.size(); ++k) rows[k] = source->TableRowOf(0, k);
    source->Unlock();
  }
  flags.assign(rows.size(), 0);
  extra = 0;
  position = 0;
}

void iExchangeXLSfiltered::SetRows(std::vector<UINT> taken, std::vector<DWORD> takenFlags, DWORD extraBits) {
  rows = std::move(taken);
  flags = std::move(takenFlags);
  // Keeps flags exactly as long as rows, padding with 0 or cutting, because GetText indexes both
  // with the same row number.
  flags.resize(rows.size(), 0);
  // Bits other than the four column bits are dropped: 31 becomes 27, losing bit 4.
  extra = extraBits & (kSourceProhibited | kTargetProhibited | kSourceCase | kTargetCase);
  position = 0;
}

void iExchangeXLSfiltered::Detach() {
  if (current) {
    current->Forget();
    current->Release();
    // Cleared so that the destructor does not release the record a second time.
    current = nullptr;
  }
  columns = dataRows = 0;
  rows.clear();
  flags.clear();
  source = nullptr;
}

DWORD iExchangeXLSfiltered::ExtraAt(int column) const {
  if (column < columns) return 0;
  // Walks the set bits in kExtraOrder, numbering them from the first index behind the source's
  // columns. With columns = 3 and extra = 2 | 16, index 3 gives kTargetProhibited, 4 gives
  // kTargetCase and 5 gives 0.
  int k = columns;
  for (DWORD bit : kExtraOrder) {
    if (!(extra & bit)) continue;
    if (k++ == column) return bit;
  }
  return 0;
}

UINT iExchangeXLSfiltered::ViewColumns() const {
  UINT n = UINT(columns > 0 ? columns : 0);
  for (DWORD bit : kExtraOrder)
    if (extra & bit) ++n;
  return n;
}

HRESULT iExchangeXLSfiltered::GetFieldName(LONG field, IMalloc *allocator, WCHAR **text, ULONG *length) {
  if (!allocator || !text) return E_POINTER;
  *text = nullptr;
  if (!source) return E_FAIL;
  const WCHAR *name = nullptr;
  if (field >= 0 && field < columns) name = source->GetColumnTitle(int(field));
  else if (field >= 0) name = ExtraName(ExtraAt(int(field)));
  if (!name) return E_INVALIDARG;
  int n = 0;
  // The copy comes from the caller's allocator, so the caller frees it there. A negative or too
  // large field has already been turned away with E_INVALIDARG.
  HRESULT hr = AllocStringCopy(text, &n, allocator, name, -1);
  if (SUCCEEDED(hr) && length) *length = ULONG(n);
  return hr;
}

const WCHAR *iExchangeXLSfiltered::GetColumnTitle(int column) {
  if (!source || column < 0) return u"";
  if (column < columns) return source->GetColumnTitle(column);
  const WCHAR *name = ExtraName(ExtraAt(column));
  return name ? name : u"";
}

HRESULT iExchangeXLSfiltered::FindRecord(LONG field, const WCHAR *text, PFN_RECORD_MATCH match, void *user,
                                         IRecordSetQV **records) {
  if (!source) {
    if (records) *records = nullptr;
    return E_FAIL;
  }
  return source->FindRecord(field, text, match, user, records);
}

HRESULT iExchangeXLSfiltered::NewRecord(IRecordQV **record) {
  if (!record) return E_POINTER;
  *record = nullptr;
  iRecordXLS *made = ReuseRecord(current);
  if (!made) return E_FAIL;
  // Row -1 fails GetText's row check, so each cell reads as empty, and SetText refuses it. The
  // record is the one GetRecord uses too, held in current.
  made->Bind(this, -1);
  made->AddRef();
  *record = made;
  return S_OK;
}

HRESULT iExchangeXLSfiltered::UpdateRecord(IRecordQV *record) {
  if (!source) return E_FAIL;
  return source->UpdateRecord(record);
}

HRESULT iExchangeXLSfiltered::GetRecordCount(ULONG *count) {
  if (!count) return E_POINTER;
  *count = source ? ULONG(rows.size()) : 0;
  return S_OK;
}

HRESULT iExchangeXLSfiltered::MoveTo(ULONG to) {
  // The position is stored even when it is past the end. With 3 rows, MoveTo(3) returns S_FALSE
  // and the next GetRecord fails.
  position = to;
  return to >= rows.size() ? S_FALSE : S_OK;
}

HRESULT iExchangeXLSfiltered::GetRecord(IRecordQV **record) {
  if (!record) return E_POINTER;
  *record = nullptr;
  if (!source || position >= rows.size()) return E_FAIL;
  iRecordXLS *made = ReuseRecord(current);
  if (!made) return E_FAIL;
  made->Bind(this, int(position));
  // The caller gets a reference of its own; the view keeps the one in current.
  made->AddRef();
  *record = made;
  return S_OK;
}

HRESULT iExchangeXLSfiltered::GetNextRecord(IRecordQV **record) {
  // Any failure of GetRecord, the end of the rows included, is reported as E_NOTIMPL. The position
  // moves only after a success, so the first call after Reset gives row 0.
  if (FAILED(GetRecord(record))) return E_NOTIMPL;
  ++position;
  return S_OK;
}

HRESULT iExchangeXLSfiltered::GetSize(int *columnCount, int *rowCount) {
  if (!columnCount || !rowCount) return E_POINTER;
  if (!source) {
    *columnCount = *rowCount = 0;
    return E_FAIL;
  }
  *columnCount = int(ViewColumns());
  *rowCount = int(rows.size());
  return S_OK;
}

HRESULT iExchangeXLSfiltered::SetText(int column, int row, const WCHAR *text) {
  if (!source) return E_FAIL;
  if (row < 0 || size_t(row) >= rows.size()) return E_INVALIDARG;
  if (column < 0) return E_INVALIDARG;
  // View rows are translated to table rows: with rows = {4, 7, 9}, writing view row 1 changes
  // table row 7.
  return source->SetCell(UINT(column), rows[size_t(row)], text);
}

const WCHAR *iExchangeXLSfiltered::GetText(int column, int row) {
  if (!source || column < 0 || row < 0 || size_t(row) >= rows.size()) return u"";
  if (column < columns) return source->LockedCell(UINT(column), rows[size_t(row)]);
  DWORD bit = ExtraAt(column);
  if (!bit) return u"";
  // Flags are indexed by view row, not by table row. A row with flags 9 (1 | 8) reads "true" under
  // SourceProhibited and SourceCase and "false" under the other two.
  return (flags[size_t(row)] & bit) ? u"true" : u"false";
}
