// iExchangeCSVRecordSet: the record walk forwarded to the source, the grid of its fields.
#include "recordset.h"

#include "source.h"

iExchangeCSVRecordSet::iExchangeCSVRecordSet(iExchangeCSV *source, std::vector<ULONG> view, std::vector<DWORD> flags)
    : source(source), view(std::move(view)), flags(std::move(flags)) {
  // Reads the member through this->, because the parameter of the same name has been moved from by
  // now.
  extra = this->flags.empty() ? 0 : 2;
  source->AddRef();
}

// Gives back the reference taken in the constructor; until then the source outlives the set.
iExchangeCSVRecordSet::~iExchangeCSVRecordSet() { source->Release(); }

HRESULT iExchangeCSVRecordSet::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // One pointer serves both record set interfaces. The casts name the base because the object has
  // several, and each must be handed out with its own address.
  if (IsEqualGuid(riid, IID_IRecordSetQV) || IsEqualGuid(riid, IID_IRecordSetQV2))
    *ppv = static_cast<IRecordSetQV2 *>(this);
  else if (IsEqualGuid(riid, IID_ITableDataW))
    *ppv = static_cast<ITableDataW *>(this);
  else
    return bDispatch::QueryInterface(riid, ppv);
  AddRef();
  return S_OK;
}

// This call and the record calls below go straight to the source. The set keeps no position of its
// own, so two sets of one source share its current record.
HRESULT iExchangeCSVRecordSet::GetFieldName(LONG field, IMalloc *allocator, WCHAR **text, ULONG *length) {
  return source->GetFieldName(field, allocator, text, length);
}
HRESULT iExchangeCSVRecordSet::FindRecord(LONG field, const WCHAR *text, PFN_RECORD_MATCH match, void *user,
                                          IRecordSetQV **records) {
  return source->FindRecord(field, text, match, user, records);
}
HRESULT iExchangeCSVRecordSet::NewRecord(IRecordQV **record) { return source->NewRecord(record); }
HRESULT iExchangeCSVRecordSet::UpdateRecord(IRecordQV *record) { return source->UpdateRecord(record); }
HRESULT iExchangeCSVRecordSet::AddRecord(IRecordQV *record) { return source->AddRecord(record); }
HRESULT iExchangeCSVRecordSet::GetRecordCount(ULONG *count) { return source->GetRecordCount(count); }
HRESULT iExchangeCSVRecordSet::MoveTo(ULONG position) { return source->MoveTo(position); }
HRESULT iExchangeCSVRecordSet::GetRecord(IRecordQV **record) { return source->GetRecord(record); }
HRESULT iExchangeCSVRecordSet::GetNextRecord(IRecordQV **record) { return source->GetNextRecord(record); }
HRESULT iExchangeCSVRecordSet::RemoveRecord(IRecordQV *record) { return source->RemoveRecord(record); }

HRESULT iExchangeCSVRecordSet::GetSize(int *columns, int *rows) {
  if (!columns || !rows) return E_POINTER;
  // Held over both reads, so the field count and the view size belong to the same state even when
  // the watch thread reloads the file.
  CCsvLock lock(source);
  *columns = int(source->FieldCount());
  *rows = int(source->View().size());
  return S_OK;
}

const WCHAR *iExchangeCSVRecordSet::GetText(int column, int row) {
  // Negative numbers are turned away before the casts, which would make them huge. Numbers past
  // the end need no test here: FieldText answers them with the empty text.
  if (column < 0 || row < 0) return u"";
  CCsvLock lock(source);
  return source->FieldText(ULONG(column), ULONG(row));
}

const WCHAR *iExchangeCSVRecordSet::GetColumnTitle(int column) {
  if (column < 0) return u"";
  CCsvLock lock(source);
  const ULONG columns = source->ColumnCount();
  if (ULONG(column) < columns) return source->HeaderName(ULONG(column));
  // The computed columns follow the real ones: with three table columns, index 3 is
  // SourceProhibited and 4 is TargetProhibited. FieldText reads bits 0 and 1 of the record flags
  // in the same order.
  if (extra && ULONG(column) == columns) return u"SourceProhibited";
  if (extra && ULONG(column) == columns + 1) return u"TargetProhibited";
  return u"";
}

HRESULT iExchangeCSVRecordSet::AddColumn(const WCHAR *name, int *index) { return source->AddColumn(name, index); }
