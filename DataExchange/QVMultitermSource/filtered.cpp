// The term filters over a term table and the filtered view.
#include "filtered.h"

#include <new>

#include "automation/dispargs.h"
#include "bigtable.h"
#include "objects/guarded.h"
#include "source.h"
#include "sourceurl.h"

namespace {

// Turns a term table and a connection text into a filtered view of that table. ApplyTermFilters
// makes one script filter per entry of kKinds, steps the table through its rows and runs the
// filters on each: the first two decide whether a row stays, the other four set its mark bits. The
// outcome is two parallel vectors, table row numbers and marks, which iBigTableFiltered takes
// over. The view translates its row numbers through the first vector, answers its four extra
// columns from the second, and passes the remaining cell work to the table.
struct FILTERKIND {
  const GUID *kind;
  const WCHAR *part;
  bool target;
};
// In the order the filters are made: the two term filters, then the four marks.
const FILTERKIND kKinds[] = {
    {&GUID_SourceTermFilter, u"stf", false},   {&GUID_TargetTermFilter, u"ttf", true},
    {&GUID_SourceProhibited, u"spr", false},   {&GUID_TargetProhibited, u"tpr", true},
    {&GUID_SourceCaseSensitive, u"scs", false}, {&GUID_TargetCaseSensitive, u"tcs", true},
};
// Runs parallel to kKinds. The first two entries are zero because those filters drop rows rather
// than mark them.
constexpr DWORD kMarks[] = {0, 0, TERMFLAG_SOURCE_PROHIBITED, TERMFLAG_TARGET_PROHIBITED, TERMFLAG_SOURCE_CASE,
                            TERMFLAG_TARGET_CASE};
// The order follows the TERMFLAG bits: name n belongs to bit 1 << n, which GetText relies on when
// it turns a column into a bit.
constexpr const WCHAR *kFlagNames[] = {u"SourceProhibited", u"TargetProhibited", u"SourceCase", u"TargetCase"};

enum class Verdict { kNone, kTrue, kFalse };

// Only a boolean answer counts; a failed run or any other value is no verdict.
Verdict Evaluate(IQVScriptFilter *filter) {
  // A filter that could not be made or attached is null here and gives no verdict, so it neither
  // drops nor marks a row.
  if (!filter) return Verdict::kNone;
  VARIANT value;
  VariantInit(&value);
  HRESULT hr = filter->Evaluate(&value);
  Verdict verdict = Verdict::kNone;
  if (SUCCEEDED(hr) && value.vt == VT_BOOL) verdict = value.boolVal ? Verdict::kTrue : Verdict::kFalse;
  // A script may answer with a string or an object, which has to be freed even though it counts as
  // no verdict.
  VariantClear(&value);
  return verdict;
}

}  // namespace

// A row is dropped only on a definite false from one of the two term filters. With five rows and a
// false on row 1, kept becomes 0, 2, 3, 4.
HRESULT ApplyTermFilters(IUnknown *unknown, IQVScriptFilterFactory *factory, const WCHAR *connection,
                         IRecordSetQV **out) {
  if (!unknown || !factory || !out) return E_POINTER;
  *out = nullptr;
  iBigTable *table = nullptr;
  if (unknown->QueryInterface(IID_iBigTable, reinterpret_cast<void **>(&table)) != S_OK || !table) return E_FAIL;
  // Starts as nulls so that the cleanup loop can run over all six, even if an exception comes
  // before they are made.
  IQVScriptFilter *filters[6] = {};
  HRESULT result = E_OUTOFMEMORY;
  try {
    if (!table->Load()) {  // no view over a table that could not be read: it is made again later
      table->Release();
      return E_FAIL;
    }
    CSourceURL url;
    url.Read(connection ? connection : u"");
    for (int k = 0; k < 6; ++k) {
      const WCHAR *text = url.Part(kKinds[k].part);
      // The expression is set on the factory first, and CreateFilter then makes the filter of the
      // same kind. A part missing from the connection text becomes an empty expression.
      factory->SetExpression(*kKinds[k].kind, text ? text : u"", -1);
      if (factory->CreateFilter(*kKinds[k].kind, &filters[k]) != S_OK) filters[k] = nullptr;
    }
    for (int k = 0; k < 6; ++k) {
      if (!filters[k]) continue;
      // Each filter is attached once, to the source or target language object; after that only the
      // table's position changes between runs.
      iBigTableLang *row = table->Language(kKinds[k].target);
      if (!row || filters[k]->Attach(row->AsDispatch()) != S_OK) {
        filters[k]->Release();
        filters[k] = nullptr;
      }
    }
    std::vector<ULONG> kept;
    std::vector<DWORD> flags;
    const ULONG rows = table->Data().Rows();
    for (ULONG i = 0; i < rows; ++i) {
      // A move that fails ends the scan, and the rows kept so far still make up the view.
      if (table->MoveTo(i) != S_OK) break;
      if (Evaluate(filters[0]) == Verdict::kFalse || Evaluate(filters[1]) == Verdict::kFalse) continue;
      DWORD marks = 0;
      // Only a true sets a bit. True for SourceProhibited and TargetCase gives 1 | 8 = 9, shown as
      // true, false, false, true in the flag columns.
      for (int k = 2; k < 6; ++k)
        if (Evaluate(filters[k]) == Verdict::kTrue) marks |= kMarks[k];
      kept.push_back(i);
      flags.push_back(marks);
    }
    // The view takes its own reference to the table, so the Release at the end of this function
    // does not end the table's life.
    auto *view = new iBigTableFiltered(table, std::move(kept), std::move(flags));
    *out = static_cast<IRecordSetQV *>(view);
    result = S_OK;
  } catch (...) {
    // No exception may cross the COM-style interface, so whatever was thrown is reported as lack
    // of memory.
    result = E_OUTOFMEMORY;
  }
  for (IQVScriptFilter *filter : filters) {
    if (!filter) continue;
    // Detach undoes Attach while the table is still referenced here, hence before the table's
    // Release.
    filter->Detach();
    filter->Release();
  }
  table->Release();
  return result;
}

// ---- iBigTableFiltered ----

iBigTableFiltered::iBigTableFiltered(iBigTable *table, std::vector<ULONG> rows, std::vector<DWORD> marks)
    : table(table), rowMap(std::move(rows)), flags(std::move(marks)) {
  table->AddRef();
  // The column count is kept because it marks where the flag columns begin: with 5 table columns
  // they are 5 to 8.
  if (static_cast<ITableDataW *>(table)->GetSize(&tableColumns, &tableRows) != S_OK) tableColumns = tableRows = 0;
}

iBigTableFiltered::~iBigTableFiltered() { table->Release(); }

HRESULT iBigTableFiltered::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_ITableDataW))
    *ppv = static_cast<ITableDataW *>(this);
  else if (IsEqualGuid(riid, IID_IRecordSetQV))
    *ppv = static_cast<IRecordSetQV *>(this);
  else
    return bDispatch::QueryInterface(riid, ppv);
  // Counts only the two interfaces answered here; bDispatch has already returned for the others.
  AddRef();
  return S_OK;
}

HRESULT iBigTableFiltered::MapCell(int column, int row, int *mapped) const {
  // The row is tested before the column, so a bad row gives E_INVALIDARG even on a flag column.
  // With a rowMap of 0, 2, 3, view row 1 maps to table row 2.
  if (row < 0 || size_t(row) >= rowMap.size()) return E_INVALIDARG;
  if (column >= tableColumns) return E_FAIL;
  *mapped = int(rowMap[size_t(row)]);
  return S_OK;
}

HRESULT iBigTableFiltered::GetSize(int *columns, int *rows) {
  if (!columns || !rows) return E_POINTER;
  // The table fills in both values first; then the four flag columns are added and the row count
  // is replaced by that of the kept rows.
  HRESULT hr = static_cast<ITableDataW *>(table)->GetSize(columns, rows);
  if (FAILED(hr)) return hr;
  *columns += 4;
  *rows = int(rowMap.size());
  return S_OK;
}

const WCHAR *iBigTableFiltered::GetText(int column, int row) {
  if (row < 0 || size_t(row) >= rowMap.size()) return u"";
  if (column >= tableColumns) {
    // With 5 table columns, column 7 gives bit 2, the SourceCase flag.
    const int bit = column - tableColumns;
    if (bit >= 4) return u"";
    return (flags[size_t(row)] & (DWORD(1) << bit)) ? u"true" : u"false";
  }
  return static_cast<ITableDataW *>(table)->GetText(column, int(rowMap[size_t(row)]));
}

const WCHAR *iBigTableFiltered::GetColumnTitle(int column) {
  if (column >= tableColumns) {
    const int flag = column - tableColumns;
    return flag < 4 ? kFlagNames[flag] : u"";
  }
  return static_cast<ITableDataW *>(table)->GetColumnTitle(column);
}

const WCHAR *iBigTableFiltered::GetRowTitle(int row) {
  if (row < 0 || size_t(row) >= rowMap.size()) return u"";
  return static_cast<ITableDataW *>(table)->GetRowTitle(int(rowMap[size_t(row)]));
}

// A cell operation of the table on the view's row mapped to the table's.
template <class Call>
HRESULT ForwardCell(const iBigTableFiltered *view, ITableDataW *table, int column, int row, Call call) {
  int mapped = 0;
  // The table is called only for one of its own cells, so edits and drawing on a flag column end
  // with E_FAIL. The column needs no mapping because the table's columns come first.
  HRESULT hr = view->MapCell(column, row, &mapped);
  return hr == S_OK ? call(table, mapped) : hr;
}

HRESULT iBigTableFiltered::SetText(int column, int row, const WCHAR *text) {
  return ForwardCell(this, table, column, row, [&](ITableDataW *t, int r) { return t->SetText(column, r, text); });
}
HRESULT iBigTableFiltered::PasteCell(int column, int row, IDataObject *data) {
  return ForwardCell(this, table, column, row, [&](ITableDataW *t, int r) { return t->PasteCell(column, r, data); });
}
HRESULT iBigTableFiltered::SetCellState(int column, int row, int state) {
  return ForwardCell(this, table, column, row,
                     [&](ITableDataW *t, int r) { return t->SetCellState(column, r, state); });
}
HRESULT iBigTableFiltered::GetCellFlags(int column, int row, int *cellFlags) {
  return ForwardCell(this, table, column, row,
                     [&](ITableDataW *t, int r) { return t->GetCellFlags(column, r, cellFlags); });
}
HRESULT iBigTableFiltered::DrawCell(HDC dc, const RECT *rect, int column, int row, DWORD state) {
  return ForwardCell(this, table, column, row,
                     [&](ITableDataW *t, int r) { return t->DrawCell(dc, rect, column, r, state); });
}
HRESULT iBigTableFiltered::BeginEdit(int column, int row, const RECT *rect) {
  return ForwardCell(this, table, column, row, [&](ITableDataW *t, int r) { return t->BeginEdit(column, r, rect); });
}
HRESULT iBigTableFiltered::PreDrawCell(HDC dc, int column, int row, const RECT *rect) {
  return ForwardCell(this, table, column, row,
                     [&](ITableDataW *t, int r) { return t->PreDrawCell(dc, column, r, rect); });
}
HRESULT iBigTableFiltered::PostDrawCell(HDC dc, int column, int row, const RECT *rect) {
  return ForwardCell(this, table, column, row,
                     [&](ITableDataW *t, int r) { return t->PostDrawCell(dc, column, r, rect); });
}

// These three concern the table as a whole and need no row mapping.
HRESULT iBigTableFiltered::Reserved2(void **out) { return static_cast<ITableDataW *>(table)->Reserved2(out); }
HRESULT iBigTableFiltered::ResetView() { return static_cast<ITableDataW *>(table)->ResetView(); }
HRESULT iBigTableFiltered::SaveView() { return static_cast<ITableDataW *>(table)->SaveView(); }

HRESULT iBigTableFiltered::GetFieldName(LONG field, IMalloc *allocator, WCHAR **text, ULONG *length) {
  // The flag fields carry the same names as their column titles and follow the table's own fields.
  if (field >= tableColumns) {
    if (field - tableColumns >= 4) return E_INVALIDARG;
    return Guarded([&]() -> HRESULT { return HandOut(kFlagNames[field - tableColumns], allocator, text, length); });
  }
  return static_cast<IRecordSetQV *>(table)->GetFieldName(field, allocator, text, length);
}

// Record changes go straight to the table. The row map is fixed at construction, so a record added
// this way does not appear in this view.
HRESULT iBigTableFiltered::NewRecord(IRecordQV **record) {
  return static_cast<IRecordSetQV *>(table)->NewRecord(record);
}
HRESULT iBigTableFiltered::UpdateRecord(IRecordQV *record) {
  return static_cast<IRecordSetQV *>(table)->UpdateRecord(record);
}
HRESULT iBigTableFiltered::AddRecord(IRecordQV *record) {
  return static_cast<IRecordSetQV *>(table)->AddRecord(record);
}

HRESULT iBigTableFiltered::GetRecordCount(ULONG *count) {
  if (!count) return E_POINTER;
  *count = ULONG(rowMap.size());
  return S_OK;
}

HRESULT iBigTableFiltered::MoveTo(ULONG position) {
  // The position is stored even when it is past the end, and GetRecord then fails with E_FAIL.
  // S_FALSE passes a SUCCEEDED test, so callers must compare with S_OK.
  current = position;
  return position >= rowMap.size() ? S_FALSE : S_OK;
}

HRESULT iBigTableFiltered::GetRecord(IRecordQV **record) {
  if (!record) return E_POINTER;
  *record = nullptr;
  if (current >= rowMap.size()) return E_FAIL;
  // The record is built over the view, not the table, so its row is a view row and its fields
  // include the flags.
  auto *made = new (std::nothrow) iBigTableRecord(static_cast<ITableDataW *>(this), LONG(current));
  if (!made) return E_OUTOFMEMORY;
  *record = made;
  return S_OK;
}

HRESULT iBigTableFiltered::GetNextRecord(IRecordQV **record) {
  HRESULT hr = GetRecord(record);
  // Moves on only after a record was handed out; at the end, repeated calls keep failing without
  // advancing.
  if (hr == S_OK) ++current;
  return hr;
}
