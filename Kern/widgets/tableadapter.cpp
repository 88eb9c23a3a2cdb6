// The table-data adapter.
#include "tableadapter.h"

#include <new>

#include "automation/dispargs.h"

namespace {
// Positions in kMembers, so the two must keep the same order.
enum Member { kDataSource = 0, kShowColumns, kShowAllColumns, kTreeGroup, kMemberCount };
}

iTableData2TreeListData::iTableData2TreeListData(ITableDataW *source) {
  SetTable(source);
  ShowAllColumns();
}

iTableData2TreeListData::~iTableData2TreeListData() { SetTable(nullptr); }

// The new table is counted before the old one is released: if both are the same object, the
// reverse order could destroy it. The column map stays as it is; a caller that wants all columns
// of the new table calls ShowAllColumns afterwards, as Construct does.
void iTableData2TreeListData::SetTable(ITableDataW *next) {
  if (next) next->AddRef();
  if (table) table->Release();
  table = next;
}

void iTableData2TreeListData::ShowAllColumns() {
  int columns = 0, rows = 0;
  // Without a table, or when it can't tell its size, the map becomes empty and no column is valid.
  if (!table || FAILED(table->GetSize(&columns, &rows)) || columns < 0) columns = 0;
  map.SetSize(static_cast<UINT>(columns));
  // For three columns the map is 0, 1, 2: shown position to table column.
  for (int i = 0; i < columns; ++i) map[i] = i;
  mapped = static_cast<UINT>(columns);
}

// Examples: 0 gives 6, 1 gives 2, 3 gives 0x12. Bit 8 is tested last because it takes away both
// bits set at the start: 8 gives 0 and 10 gives 0x10.
int iTableData2TreeListData::ItemFlagsOf(int cell) {
  int flags = (cell & 1) ? 2 : 6;
  if (cell & 2) flags |= 0x10;
  if (cell & 8) flags &= ~6;
  return flags;
}

HRESULT iTableData2TreeListData::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (refcount.load() <= 0) return E_NOINTERFACE;
  if (IsEqualGuid(riid, IID_IDispatch) || IsEqualGuid(riid, IID_IDispatchEx)) {
    *ppv = static_cast<IDispatchEx *>(this);
  } else if (IsEqualGuid(riid, IID_IUnknown)) {
    *ppv = static_cast<ITreeListDataW *>(this);
  } else if (IsEqualGuid(riid, IID_ITreeListData) && table) {
    *ppv = static_cast<ITreeListDataW *>(this);
  } else if (IsEqualGuid(riid, IID_ITableDataW) && table) {
    // The table itself is handed out, so the reference is counted on it and not on the adapter,
    // hence the early return.
    table->AddRef();
    *ppv = table;
    return S_OK;
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

HRESULT iTableData2TreeListData::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  if (!id) return E_POINTER;
  return FindDispIDInList(name ? name : g_emptyText, grfdex, id, 0, kMembers);
}

// Collects the arguments that are columns of the table, in the order given and with duplicates
// kept; params must not be null. With 4 columns, the arguments 2, -1, 7, 0 give 2, 0.
bool iTableData2TreeListData::ValidColumns(DISPPARAMS *params, tArr<int> &out) {
  int columns = 0, rows = 0;
  if (!table || FAILED(table->GetSize(&columns, &rows))) return false;
  out.SetSize(0);
  for (UINT i = 0; i < params->cArgs; ++i) {
    int value = GetDispArgInt(i, params, 0);
    // As unsigned numbers, negative values are larger than any column count, so one comparison
    // checks both ends.
    if (static_cast<unsigned>(value) < static_cast<unsigned>(columns)) out.Add(value);
  }
  return true;
}

HRESULT iTableData2TreeListData::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                                          EXCEPINFO *excep, IServiceProvider *caller) {
  try {
    int member = IndexFromDispId(id);
    if (member < 0 || member >= kMemberCount) return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
    bool hasArgs = params && params->cArgs > 0;
    switch (member) {
      case kDataSource:
        if (hasArgs) {
          ITableDataW *next = nullptr;
          if (FAILED(QueryDispArg(0, params, IID_ITableDataW, reinterpret_cast<void **>(&next)))) next = nullptr;
          SetTable(next);
          // SetTable has taken its own reference, so the one from the query is given back.
          if (next) next->Release();
        }
        if (result) result->vt = VT_NULL;
        return S_OK;
      case kShowColumns: {
        if (!hasArgs) return DISP_E_BADPARAMCOUNT;
        tArr<int> valid;
        // When the table gives no size the map ends up empty, just as when none of the arguments
        // is valid.
        if (!ValidColumns(params, valid)) valid.SetSize(0);
        map.SetSize(valid.Count());
        for (UINT i = 0; i < valid.Count(); ++i) map[i] = valid[i];
        mapped = valid.Count();
        return S_OK;
      }
      case kShowAllColumns:
        ShowAllColumns();
        return S_OK;
      // Moves the named columns to the front and leaves the others in their order: the map 0, 1,
      // 2, 3 with TreeGroup(2, 0) becomes 2, 0, 1, 3. A table column that was not shown is added:
      // 0, 1 with TreeGroup(3) becomes 3, 0, 1.
      case kTreeGroup: {
        tArr<int> valid;
        if (!hasArgs || !ValidColumns(params, valid)) return S_OK;
        tArr<int> rest;
        for (UINT i = 0; i < mapped; ++i) rest.Add(map[i]);
        for (UINT v = 0; v < valid.Count(); ++v)
          for (UINT i = 0; i < rest.Count(); ++i)
            if (rest[i] == valid[v]) {
              // RemoveAt shortens the array being walked, so the loop stops at once.
              rest.RemoveAt(i);
              break;
            }
        map.SetSize(valid.Count() + rest.Count());
        UINT at = 0;
        for (UINT i = 0; i < valid.Count(); ++i) map[at++] = valid[i];
        for (UINT i = 0; i < rest.Count(); ++i) map[at++] = rest[i];
        mapped = at;
        return S_OK;
      }
      default:
        return DISP_E_MEMBERNOTFOUND;
    }
  } catch (...) {
    return E_FAIL;
  }
}

// Without an argument the new adapter shares this table and column map; with one it takes the
// given table and shows all its columns.
HRESULT iTableData2TreeListData::Construct(DISPPARAMS *params, VARIANT *result) {
  if (!result) return E_FAIL;
  try {
    iTableData2TreeListData *copy = new (std::nothrow) iTableData2TreeListData(table);
    if (!copy) {
      result->vt = VT_NULL;
      return S_OK;
    }
    // Replaces the full map that the constructor has just built.
    copy->map.SetSize(map.Count());
    for (UINT i = 0; i < map.Count(); ++i) copy->map[i] = map[i];
    copy->mapped = mapped;
    if (params && params->cArgs > 0) {
      ITableDataW *next = nullptr;
      if (FAILED(QueryDispArg(0, params, IID_ITableDataW, reinterpret_cast<void **>(&next)))) next = nullptr;
      copy->SetTable(next);
      if (next) next->Release();
      copy->ShowAllColumns();
    }
    result->vt = VT_DISPATCH;
    result->pdispVal = copy->AsDispatch();
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT iTableData2TreeListData::GetSize(int *columns, int *items) {
  if (!table) return E_FAIL;
  HRESULT hr = table->GetSize(columns, items);
  // The view sees only the mapped columns, while the item count is the table's own.
  if (SUCCEEDED(hr) && columns) *columns = static_cast<int>(mapped);
  return hr;
}

HRESULT iTableData2TreeListData::GetColumnTitle(unsigned column, const WCHAR **text) {
  if (!table) return E_FAIL;
  if (!text) return E_POINTER;
  // The bound is mapped, not the table's column count, because column is an index into the map:
  // with the map 2, 0, column 0 reads table column 2.
  if (column >= mapped) return E_INVALIDARG;
  *text = table->GetColumnTitle(map[column]);
  return S_OK;
}

HRESULT iTableData2TreeListData::GetText(unsigned column, unsigned item, const WCHAR **text) {
  if (!table) return E_FAIL;
  if (!text) return E_POINTER;
  if (column >= mapped) return E_INVALIDARG;
  *text = table->GetText(map[column], static_cast<int>(item));
  return S_OK;
}

HRESULT iTableData2TreeListData::SetText(unsigned column, unsigned item, const WCHAR *text) {
  if (!table) return E_FAIL;
  if (!text) return E_POINTER;
  if (column >= mapped) return E_INVALIDARG;
  return table->SetText(map[column], static_cast<int>(item), text);
}

HRESULT iTableData2TreeListData::GetItemInfo(unsigned column, unsigned item, int *flags) {
  if (!table) return E_FAIL;
  if (!flags) return E_POINTER;
  *flags = 0;
  if (column >= mapped) return E_INVALIDARG;
  int cell = 0;
  HRESULT hr = table->GetCellFlags(map[column], static_cast<int>(item), &cell);
  if (FAILED(hr)) return hr;
  *flags = ItemFlagsOf(cell);
  return hr;
}

// E_FAIL tells that no table is set, E_NOTIMPL that the adapter has nothing to offer here.
HRESULT iTableData2TreeListData::GetParent(unsigned, unsigned *) { return table ? E_NOTIMPL : E_FAIL; }
HRESULT iTableData2TreeListData::GetTextColor(unsigned, unsigned, COLORREF *) { return table ? E_NOTIMPL : E_FAIL; }
HRESULT iTableData2TreeListData::GetExtent(unsigned, unsigned, int[2]) { return table ? E_NOTIMPL : E_FAIL; }

HRESULT iTableData2TreeListData::DrawCell(HDC, unsigned column, unsigned, const RECT *) {
  if (!table) return E_FAIL;
  return column >= mapped ? E_INVALIDARG : E_NOTIMPL;
}
