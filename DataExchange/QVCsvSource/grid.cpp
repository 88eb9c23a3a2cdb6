// The CSV source's grid: the control's window and its table operations, and the data handler
// through which the grid reads and writes the raw table.
#include "grid.h"

#include <string_view>
#include "objects/guarded.h"
#include "objects/unk.h"
#include "source.h"

namespace {
// Joins the grid window and the CSV source in both directions. Table calls on the control go to
// the source while one is attached and fail after Detach. The grid in turn reads and edits the raw
// table through the data handler, which takes the source's lock for each access and refreshes the
// grid after that lock is released. A reload asked for by another thread arrives as a posted
// message and runs on the window's thread.
const WCHAR *TitleAsIs(const WCHAR *value) { return value; }
}  // namespace

iTableEditControl::iTableEditControl(iExchangeCSV *source) : CChartControl(&TitleAsIs), source(source) {
  ModuleLock();
}

iTableEditControl::~iTableEditControl() {
  // The handle for other threads is cleared first, so PostReload stops posting before the window
  // goes. DestroyWindow sends messages straight back into WindowProc, so it must run while this
  // object is still whole.
  window = nullptr;
  if (hwnd && IsWindow(hwnd)) DestroyWindow(hwnd);
  SetDataHandler(nullptr);
  ModuleUnlock();
}

HRESULT iTableEditControl::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualGuid(riid, IID_ITableEdit) && !IsEqualGuid(riid, IID_IWindow) && !IsEqualGuid(riid, IID_IUnknown))
    return E_NOINTERFACE;
  *ppv = static_cast<ITableEdit *>(this);
  AddRef();
  return S_OK;
}

ULONG iTableEditControl::AddRef() { return ULONG(++count); }

ULONG iTableEditControl::Release() {
  LONG n = --count;
  if (n == 0) delete this;
  return ULONG(n);
}

HRESULT iTableEditControl::GetWindow(HWND *window) {
  if (!window) return E_POINTER;
  *window = hwnd;
  return hwnd && IsWindow(hwnd) ? S_OK : S_FALSE;
}

HRESULT iTableEditControl::GetWindowRect(RECT *rect) {
  if (!rect) return E_POINTER;
  if (!hwnd || !IsWindow(hwnd)) return E_FAIL;
  return ::GetWindowRect(hwnd, rect) ? S_OK : E_FAIL;
}

HRESULT iTableEditControl::Move(const RECT *rect) {
  if (!rect) return E_INVALIDARG;
  if (!hwnd || !IsWindow(hwnd)) return E_FAIL;
  MoveWindow(hwnd, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, TRUE);
  return S_OK;
}

HRESULT iTableEditControl::Create(DWORD windowStyle, DWORD gridStyle, HWND parent, const RECT *rect) {
  return Guarded([&]() -> HRESULT {
    SetStyle(gridStyle);
    // The low 16 bits of the grid style double as window style bits: 0x50000000 with grid style
    // 0x00010003 creates the window with 0x50000003.
    if (!CChartControl::Create(windowStyle | (gridStyle & 0xFFFF), rect, parent)) return E_FAIL;
    SetStyle(gridStyle);
    window = hwnd;
    return S_OK;
  });
}

bool iTableEditControl::PostReload() {
  // One load serves both the test and the post, so a window thread that clears the member in
  // between cannot turn the handle null halfway.
  HWND own = window.load();
  return own && PostMessageW(own, kReloadMessage, 0, 0);
}

LRESULT iTableEditControl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kReloadMessage) {
    // A reload posted before Detach can arrive after it; the message is then swallowed.
    if (source) source->ReloadWatchedFile();
    return 0;
  }
  // This is the last message a window gets, so PostReload must not use the handle afterwards.
  if (message == WM_NCDESTROY) window = nullptr;
  return CChartControl::WindowProc(message, wParam, lParam);
}

HRESULT iTableEditControl::Load(IStream *stream) {
  if (!source) return E_FAIL;
  return source->LoadFromStream(stream);
}

HRESULT iTableEditControl::Save(ISequentialStream *stream, DWORD, DWORD, WCHAR) {
  if (!source) return E_FAIL;
  return source->SaveToStream(stream);
}

HRESULT iTableEditControl::Clear() {
  if (!source) return E_FAIL;
  return Guarded([&]() -> HRESULT {
    source->Close();
    return S_OK;
  });
}

HRESULT iTableEditControl::FindOrAddColumn(const WCHAR *title, int *column) {
  if (!source) return E_FAIL;
  return source->AddColumn(title, column);
}

HRESULT iTableEditControl::AddRow(int *row) {
  if (!source) return E_FAIL;
  if (!row) return E_POINTER;
  ULONG added = 0;
  HRESULT hr = source->AppendRow(&added);
  *row = SUCCEEDED(hr) ? int(added) : -1;
  return hr;
}

HRESULT iTableEditControl::GetRowCount(int *rows) {
  if (!source) return E_FAIL;
  if (!rows) return E_POINTER;
  ULONG n = 0;
  HRESULT hr = source->GetRowCount(&n);
  *rows = int(n);
  return hr;
}

HRESULT iTableEditControl::GetText(int column, int row, IMalloc *allocator, WCHAR **text) {
  if (!source) return E_FAIL;
  return source->GetCell(column, row, allocator, text);
}

HRESULT iTableEditControl::SetText(int column, int row, const WCHAR *text) {
  if (!source) return E_FAIL;
  return source->SetCell(column, row, text);
}

HRESULT iTableEditControl::SortByColumn(int column) {
  if (!source) return E_FAIL;
  // The sign is tested before the conversion to ULONG. With three columns, 2 gives E_NOTIMPL,
  // while 3 and -1 give E_FAIL.
  return column >= 0 && ULONG(column) < source->ColumnCount() ? E_NOTIMPL : E_FAIL;
}

HRESULT iTableEditControl::FindRow(const WCHAR *, int, int, const WCHAR **text) {
  if (!source) return E_FAIL;
  return text ? E_NOTIMPL : E_POINTER;
}

HRESULT iTableEditControl::IsModified() {
  if (!source) return E_FAIL;
  return source->IsModified() ? S_OK : S_FALSE;
}

HRESULT iTableEditControl::SetModified(BOOL flag) {
  if (!source) return E_FAIL;
  source->SetModified(flag != FALSE);
  return S_OK;
}

// ---- the grid's data handler ----

void iExchangeCSV::CDH::GetSize(int *columns, int *rows) {
  CCsvLock lock(owner);
  if (columns) *columns = int(owner->table.ColumnCount());
  if (rows) *rows = int(owner->table.RowCount());
}

// Changes the number of rows; a different column count is refused. Returns 1 when the table has
// the wanted row count afterwards, else 0.
int iExchangeCSV::CDH::SetSize(unsigned columns, unsigned rows) {
  bool taken = false;
  {
    CCsvLock lock(owner);
    if (columns != owner->table.ColumnCount()) return 0;
    owner->MergePending();
    owner->table.SetRowCount(rows, TRUE);
    taken = owner->table.RowCount() == rows;
    if (taken) {
      owner->modified = true;
      // A changed row set is no longer known to be in order, so the sort mark is dropped.
      owner->sortColumn = -1;
    }
  }
  if (!taken) return 0;
  owner->RefreshGrid();
  return 1;
}

// Returns 1 for a real change. Text equal to the present cell gives 0 and leaves the modified flag
// alone.
int iExchangeCSV::CDH::SetText(unsigned column, unsigned row, const WCHAR *text) {
  bool refresh = false;
  {
    CCsvLock lock(owner);
    if (!text || column >= owner->table.ColumnCount() || row >= owner->table.RowCount()) return 0;
    const WCHAR *now = owner->table.Cell(row, column);
    if (now && std::u16string_view(now) == std::u16string_view(text)) return 0;
    // The table is given the pool's pointer, not the caller's, whose buffer may not last.
    const WCHAR *pooled = owner->pool.Add(text);
    if (!pooled || !owner->table.SetCell(row, column, pooled)) return 0;
    owner->modified = true;
    // Editing the sorted column can break its order: with sortColumn 2, an edit in column 2 resets
    // it to -1, one in column 1 leaves it.
    if (int(column) == owner->sortColumn) owner->sortColumn = -1;
    refresh = column == 0 && owner->grid && (owner->grid->Style() & CHS_ROWTITLES);
  }
  if (refresh) owner->RefreshGrid();
  return 1;
}

const WCHAR *iExchangeCSV::CDH::GetText(unsigned column, unsigned row) {
  CCsvLock lock(owner);
  const WCHAR *cell = column < owner->table.ColumnCount() ? owner->table.Cell(row, column) : nullptr;
  return cell ? cell : u"";
}

const WCHAR *iExchangeCSV::CDH::GetColumnTitle(unsigned column) {
  CCsvLock lock(owner);
  return owner->HeaderName(column);
}

int iExchangeCSV::CDH::GetColumnInfo(unsigned, int kind) {
  switch (kind) {
    case CCI_EXTRAWIDTH: return 16;
    case CCI_ENTERCOMMAND: return 104;
    case CCI_ROWEXTRA: return 3;
    default: return 0;
  }
}

// ---- the source's grid and its widths ----

void iExchangeCSV::RefreshGrid() {
  if (grid) grid->SetDataHandler(&dataHandler);
}

HRESULT iExchangeCSV::GetColumnWidths(int *widths, int count) {
  if (!widths) return E_POINTER;
  if (count < 0 || !EnsureGrid() || count > grid->ColumnCount()) return E_FAIL;
  // The range is inclusive, so three widths are columns 0 to 2; a count of 0 would make it 0 to -1
  // and is skipped.
  if (count) grid->GetColumnWidths(widths, 0, count - 1);
  return S_OK;
}

HRESULT iExchangeCSV::SetColumnWidths(const int *widths, int count) {
  if (!widths) return E_POINTER;
  if (!EnsureGrid()) return E_FAIL;
  // Surplus widths are ignored here, where GetColumnWidths refuses a surplus count: five widths
  // for three columns set the first three.
  for (int c = 0; c < count && c < grid->ColumnCount(); ++c) grid->SetColumnWidth(c, widths[c], FALSE);
  return S_OK;
}
