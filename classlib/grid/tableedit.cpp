// The table editor: a CSV table in a grid, with column look-up, row search and saving.
#include "grid/tableedit.h"

#include <algorithm>
#include <cstring>
#include <interfaces/proppage.h>

#include "objects/guarded.h"
#include "objects/strings.h"

namespace {

// Wide characters compared one by one as unsigned 16-bit values.
int Compare(const WCHAR *a, const WCHAR *b) {
  // A null pointer compares as empty text, so an unset cell and a cell holding "" are equal in
  // look-up, sorting and SetText.
  if (!a) a = g_emptyText;
  if (!b) b = g_emptyText;
  for (;; ++a, ++b) {
    // The casts make the order independent of whether WCHAR is signed. It is plain code order and
    // case-sensitive: "Z" (90) sorts before "a" (97).
    if (*a != *b) return uint16_t(*a) < uint16_t(*b) ? -1 : 1;
    if (!*a) return 0;
  }
}

const WCHAR *TitleAsIs(const WCHAR *value) { return value; }

}  // namespace

// pool is declared before table and so exists when table receives its address. Refresh waits for
// the body because it registers this object as the grid's data source, which answers from table
// and pool.
iTableEdit::iTableEdit() : CChartControl(&TitleAsIs), table(&pool, nullptr) {
  tableData = new iChartTableData(static_cast<vChartDataHandler *>(this));
  Refresh();
}

// The window goes first, while the data it shows still exists. tableData is detached before its
// release because a caller may still hold it through QueryInterface and outlive the editor. The
// table is emptied before the pool, since its cells point at pool strings.
iTableEdit::~iTableEdit() {
  if (hwnd) DestroyWindow(hwnd);
  tableData->Detach();
  tableData->Release();
  SetDataHandler(nullptr);
  table.Clear();
  sortedRows.clear();
  pool.Clear(false);
}

HRESULT iTableEdit::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_ITableEdit) || IsEqualGuid(riid, IID_IWindow)) {
    *ppv = static_cast<ITableEdit *>(this);
  } else if (IsEqualGuid(riid, IID_ITableDataW)) {
    *ppv = static_cast<ITableDataW *>(tableData);
    // ITableDataW is served by a separate object with its own count, so the reference is taken
    // there and the AddRef on the editor below is skipped.
    tableData->AddRef();
    return S_OK;
  } else {
    return bUnk::QueryInterface(riid, ppv);
  }
  AddRef();
  return S_OK;
}

HRESULT iTableEdit::GetWindow(HWND *window) {
  if (!window) return E_POINTER;
  *window = hwnd;
  // S_FALSE still comes with the stored handle value, which is null before creation, so callers
  // must look at the result and not just at success.
  return hwnd && IsWindow(hwnd) ? S_OK : S_FALSE;
}

HRESULT iTableEdit::GetWindowRect(RECT *rect) {
  if (!rect) return E_POINTER;
  if (!hwnd) return E_FAIL;
  return ::GetWindowRect(hwnd, rect) ? S_OK : E_FAIL;
}

HRESULT iTableEdit::Move(const RECT *rect) {
  if (!rect) return E_INVALIDARG;
  if (!hwnd) return E_FAIL;
  // The rectangle holds edges while MoveWindow wants a size: left 10 and right 110 give a width of
  // 100.
  MoveWindow(hwnd, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, TRUE);
  return S_OK;
}

HRESULT iTableEdit::Create(DWORD windowStyle, DWORD gridStyle, HWND parent, const RECT *rect) {
  return Guarded([&] {
    SetStyle(gridStyle);
    // The low 16 bits of a Windows style belong to the window class, so that half of gridStyle
    // also travels in the window style.
    if (!CChartControl::Create(windowStyle | (gridStyle & 0xFFFF), rect, parent)) return E_FAIL;
    SetStyle(gridStyle);
    return S_OK;
  });
}

HRESULT iTableEdit::TranslateAccelerator(MSG *message) {
  // S_FALSE means the message was not consumed and the caller goes on to dispatch it as usual.
  if (!message || !hwnd || !accelerators) return S_FALSE;
  return TranslateAcceleratorW(hwnd, accelerators, message) ? S_OK : S_FALSE;
}

void iTableEdit::PruneSortedRows() {
  UINT rows = table.RowCount();
  // remove_if keeps the order of what remains, so the list stays sorted for the binary search in
  // FindRow.
  sortedRows.erase(std::remove_if(sortedRows.begin(), sortedRows.end(), [&](UINT r) { return r >= rows; }),
                   sortedRows.end());
}

HRESULT iTableEdit::Load(IStream *stream) {
  return Guarded([&] {
    table.Load(stream);
    PruneSortedRows();
    Refresh();
    modified = 0;
    return S_OK;
  });
}

// Finds the blank rows first and then compacts each column, because a row is blank only when its
// cells in all columns are null or empty. Returns whether rows were removed, which tells Save to
// prune and refresh.
bool iTableEdit::RemoveEmptyRows() {
  UINT columns = table.ColumnCount(), rows = table.RowCount();
  if (!columns || !rows) return false;
  std::vector<bool> empty(rows, false);
  bool any = false;
  for (UINT r = 0; r < rows; ++r) {
    bool blank = true;
    for (UINT c = 0; c < columns && blank; ++c) {
      const WCHAR *cell = table.Cell(r, c);
      blank = !cell || !*cell;
    }
    empty[r] = blank;
    any |= blank;
  }
  if (!any) return false;
  for (UINT c = 0; c < columns; ++c) {
    CCsvColumn *column = table.Column(c);
    UINT kept = 0;
    // Compacts in place; kept never passes r, so no unread entry is overwritten. With "A", "", "B"
    // and the middle row blank, "B" moves to index 1 and the size becomes 2. Entries beyond the
    // table's row count have no flag in empty and are kept.
    for (UINT r = 0; r < column->Count(); ++r)
      if (r >= rows || !empty[r]) (*column)[kept++] = (*column)[r];
    column->SetSize(kept);
  }
  modified = 1;
  return true;
}

HRESULT iTableEdit::Save(ISequentialStream *stream, DWORD flags, DWORD, WCHAR separator) {
  return Guarded([&] {
    if (flags & 1) {
      // Done before the removal, which renumbers the rows that follow a blank one.
      ShowEditor(FALSE, FALSE);
      if (RemoveEmptyRows()) {
        PruneSortedRows();
        Refresh();
      }
    }
    // A missing stream or a failed write gives S_FALSE and leaves modified as it is; blank rows
    // already removed stay removed.
    if (!stream || FAILED(table.Save(stream, separator, u"\r\n"))) return S_FALSE;
    modified = 0;
    return S_OK;
  });
}

HRESULT iTableEdit::Clear() {
  return Guarded([&] {
    ShowEditor(FALSE, FALSE);
    // Cells and column names point into the pool, so the table lets go of them before the pool is
    // cleared.
    table.Clear();
    sortColumn = -1;
    sortedRows.clear();
    pool.Clear(false);
    return S_OK;
  });
}

// Looks for an exact, case-sensitive title and takes the first match when titles repeat. A new
// column is appended, so its index is the old column count; a null title stands for the empty one.
HRESULT iTableEdit::FindOrAddColumn(const WCHAR *title, int *column) {
  if (!column) return E_POINTER;
  return Guarded([&] {
    int found = -1;
    for (UINT c = 0; c < table.ColumnCount() && found < 0; ++c)
      if (Compare(table.Name(c), title) == 0) found = int(c);
    if (found >= 0) {
      *column = found;
      return S_OK;
    }
    const WCHAR *copy = pool.Add(title ? title : g_emptyText);
    // Read before the column is added and set again afterwards, so the new column gets as many
    // rows as the others.
    UINT rows = table.RowCount();
    *column = int(table.ColumnCount());
    table.AddColumns(&copy, 1, TRUE);
    table.SetRowCount(rows, TRUE);
    Refresh();
    modified = 1;
    return S_OK;
  });
}

HRESULT iTableEdit::AddRow(int *row) {
  if (!row) return E_POINTER;
  return Guarded([&] {
    if (!table.ColumnCount()) return E_FAIL;  // a row needs a column to hold it
    // The old count is the index of the new row: with 3 rows, the new one is row 3.
    UINT rows = table.RowCount();
    table.SetRowCount(rows + 1, TRUE);
    *row = int(rows);
    Refresh();
    modified = 1;
    return S_OK;
  });
}

HRESULT iTableEdit::GetRowCount(int *count) {
  if (!count) return E_POINTER;
  *count = int(table.RowCount());
  return S_OK;
}

// Hands out a copy that the caller frees through the same allocator. An unset cell yields an
// allocated empty string, not null.
HRESULT iTableEdit::GetText(int column, int row, IMalloc *allocator, WCHAR **text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  if (!allocator) return E_INVALIDARG;
  // Negative values are refused before the casts, which would turn them into huge unsigned
  // indexes.
  if (column < 0 || row < 0 || UINT(column) >= table.ColumnCount() || UINT(row) >= table.RowCount()) return E_FAIL;
  const WCHAR *cell = table.Cell(UINT(row), UINT(column));
  if (!cell) cell = g_emptyText;
  // Counts the terminator: "abc" takes (3 + 1) * 2 = 8 bytes.
  size_t bytes = (StrLenW(cell) + 1) * sizeof(WCHAR);
  auto *copy = static_cast<WCHAR *>(allocator->Alloc(bytes));
  if (!copy) return E_OUTOFMEMORY;
  std::memcpy(copy, cell, bytes);
  *text = copy;
  return S_OK;
}

HRESULT iTableEdit::SetText(int column, int row, const WCHAR *text) {
  return Guarded([&] {
    if (column < 0 || row < 0) return E_FAIL;
    return SetText(unsigned(column), unsigned(row), text) ? S_OK : E_FAIL;
  });
}

// Leaves the table in its order and sorts a list of row numbers: cells "b", "a", "c" give 1, 0, 2.
// Rows with equal text come in no fixed order. The list is a snapshot that SetText and AddRow do
// not update, so sort again after such changes.
HRESULT iTableEdit::SortByColumn(int column) {
  if (column < 0 || UINT(column) >= table.ColumnCount()) return E_FAIL;
  return Guarded([&] {
    sortColumn = column;
    sortedRows.resize(table.RowCount());
    for (UINT r = 0; r < sortedRows.size(); ++r) sortedRows[r] = r;
    UINT c = UINT(column);
    std::sort(sortedRows.begin(), sortedRows.end(),
              [&](UINT a, UINT b) { return Compare(table.Cell(a, c), table.Cell(b, c)) < 0; });
    return S_OK;
  });
}

// Needs an earlier SortByColumn, whose column is searched for key; the text returned comes from
// the column argument. occurrence counts from 0: for sorted keys a, b, b, c, key b and occurrence
// 1 the search starts at the first b and returns the second. The pointer is the stored text
// itself, not a copy.
HRESULT iTableEdit::FindRow(const WCHAR *key, int occurrence, int column, const WCHAR **text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  if (sortColumn < 0 || UINT(sortColumn) >= table.ColumnCount()) return E_FAIL;
  if (column < 0 || UINT(column) >= table.ColumnCount()) return E_INVALIDARG;
  if (occurrence < 0) return E_FAIL;
  UINT c = UINT(sortColumn), rows = table.RowCount();
  auto at = std::lower_bound(sortedRows.begin(), sortedRows.end(), key, [&](UINT row, const WCHAR *k) {
    return row < rows && Compare(table.Cell(row, c), k) < 0;
  });
  int seen = 0;
  for (; at != sortedRows.end(); ++at) {
    if (*at >= rows) continue;  // a row removed since the sort
    // Equal keys are adjacent in the sorted list, so the first different one ends the search.
    if (Compare(table.Cell(*at, c), key) != 0) break;
    if (seen++ == occurrence) {
      const WCHAR *found = table.Cell(*at, UINT(column));
      *text = found ? found : g_emptyText;
      return S_OK;
    }
  }
  return E_FAIL;
}

HRESULT iTableEdit::SetModified(BOOL flag) {
  modified = flag != 0;
  return S_OK;
}

void iTableEdit::GetSize(int *columns, int *rows) {
  if (columns) *columns = int(table.ColumnCount());
  if (rows) *rows = int(table.RowCount());
}

int iTableEdit::SetSize(unsigned columns, unsigned rows) {
  // The grid may change the number of rows but not of columns.
  if (columns != table.ColumnCount()) return 0;
  table.SetRowCount(rows, TRUE);
  if (table.RowCount() != rows) return 0;
  modified = 1;
  return 1;
}

int iTableEdit::SetText(unsigned column, unsigned row, const WCHAR *text) {
  if (column >= table.ColumnCount() || row >= table.RowCount()) return 0;
  // Equal text stops here, which spares a pool entry and leaves modified alone.
  if (Compare(table.Cell(row, column), text) == 0) return 0;
  // The cell points at the pool's copy, so the caller may reuse its buffer.
  table.SetCell(row, column, pool.Add(text ? text : g_emptyText));
  modified = 1;
  // With CHS_ROWTITLES the first column supplies the row titles, so the grid is given its data
  // source anew.
  if (column == 0 && (style & CHS_ROWTITLES)) Refresh();
  return 1;
}

const WCHAR *iTableEdit::GetText(unsigned column, unsigned row) {
  const WCHAR *cell = table.Cell(row, column);
  return cell ? cell : pool.Empty();
}

const WCHAR *iTableEdit::GetColumnTitle(unsigned column) {
  const WCHAR *name = table.Name(column);
  return name ? name : pool.Empty();
}

int iTableEdit::GetColumnInfo(unsigned, int kind) {
  switch (kind) {
    case CCI_EXTRAWIDTH: return 16;
    case CCI_ENTERCOMMAND: return 104;
    case CCI_ROWEXTRA: return 3;
    default: return 0;
  }
}

HRESULT CreateTableEdit(IUnknown *outer, REFIID riid, void **ppv) {
  if (outer) return CLASS_E_NOAGGREGATION;
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  iTableEdit *editor = nullptr;
  try {
    editor = new iTableEdit;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  HRESULT hr = editor->QueryInterface(riid, ppv);
  // Drops the creation reference. After a successful query the caller's reference keeps the editor
  // alive; after a refused interface this one was the last.
  editor->Release();
  return hr;
}
