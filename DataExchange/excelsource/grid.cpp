// The Excel source's grid: its table-edit part (the page's window, the grid control, table
// rows), the grid's data handler over the records, and the grid's column widths.
#include <algorithm>
#include <string>
#include <string_view>
#include "grid/chart.h"
#include "objects/guarded.h"
#include "objects/strings.h"
#include "source.h"

namespace {
// Hands the value back unchanged, so the grid control puts titles up exactly as the data handler
// gives them.
const WCHAR *TitleAsIs(const WCHAR *value) { return value; }
// The grid's own style bits: editable cells.
constexpr DWORD kGridStyle = CHS_EDITABLE;
// Posted to the grid by a thread other than its own: show the table again.
constexpr UINT kRefreshGridMessage = WM_APP + 0x41;

// The source's grid: a refresh asked for by another thread runs on the grid's own thread.
class CXlsGridControl final : public CChartControl {
 public:
  explicit CXlsGridControl(iExchangeXLS *owner) : CChartControl(&TitleAsIs), owner(owner) {}
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // Arrives on the grid's own thread, so the thread test in RefreshGrid is false this time and
    // the refresh runs directly instead of being posted again.
    if (message == kRefreshGridMessage) {
      owner->RefreshGrid();
      return 0;
    }
    return CChartControl::WindowProc(message, wParam, lParam);
  }

 private:
  // A plain pointer without a reference: the owner must outlive the control.
  iExchangeXLS *owner;
};
}  // namespace

// ---- the table-edit part ----

HRESULT iExchangeXLS::CTableEditPart::GetWindow(HWND *window) {
  if (!window) return E_POINTER;
  HWND page = owner->PageWindow();
  *window = page;
  // The handle is handed out in both cases, so S_FALSE may come with a null or already destroyed
  // window and the caller has to look at the result.
  return page && IsWindow(page) ? S_OK : S_FALSE;
}

HRESULT iExchangeXLS::CTableEditPart::GetWindowRect(RECT *rect) {
  if (!rect) return E_POINTER;
  HWND page = owner->PageWindow();
  if (!page || !IsWindow(page)) return E_FAIL;
  return ::GetWindowRect(page, rect) ? S_OK : E_FAIL;
}

// The rectangle is in the coordinates of the page's parent and is turned into position and size:
// {10, 20, 110, 70} puts a 100 by 50 window at (10, 20).
HRESULT iExchangeXLS::CTableEditPart::Move(const RECT *rect) {
  if (!rect) return E_INVALIDARG;
  HWND page = owner->PageWindow();
  if (!page || !IsWindow(page)) return E_FAIL;
  MoveWindow(page, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, TRUE);
  return S_OK;
}

// The control object is made once and kept; only its window may be created again after it was
// destroyed. While that window lives the call succeeds at once, and the styles and rectangle given
// are ignored.
HRESULT iExchangeXLS::CTableEditPart::Create(DWORD style, DWORD gridStyle, HWND parent, const RECT *rect) {
  return Guarded([&]() -> HRESULT {
    CXlsLock lock(owner);
    if (!owner->grid) {
      owner->grid = new CXlsGridControl(owner);
      owner->grid->SetDataHandler(&owner->dataHandler);
    }
    CChartControl *grid = owner->grid;
    if (grid->hwnd && IsWindow(grid->hwnd)) return S_OK;
    grid->SetStyle(kGridStyle | gridStyle);
    RECT area = rect ? *rect : RECT{0, 0, 0, 0};
    // Windows leaves the low 16 bits of a window style to the control class, so only that part of
    // the grid style is merged here. The full set of bits goes in through SetStyle.
    if (!grid->Create(style | ((kGridStyle | gridStyle) & 0xFFFF), &area, parent)) return E_FAIL;
    grid->SetStyle(kGridStyle | gridStyle);
    grid->SetDataHandler(&owner->dataHandler);  // the columns, now that there is a window
    return S_OK;
  });
}

// S_OK tells the caller that the grid has used up the message; S_FALSE, also given before there is
// a grid window, leaves it to the caller.
HRESULT iExchangeXLS::CTableEditPart::TranslateAccelerator(MSG *message) {
  if (!message) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    CChartControl *grid = owner->grid;
    return grid && grid->hwnd && grid->PreTranslateMessage(message) ? S_OK : S_FALSE;
  });
}

HRESULT iExchangeXLS::CTableEditPart::Clear() {
  return Guarded([&]() -> HRESULT {
    // RefreshGrid takes the same lock again on this thread, so the lock has to allow nested entry.
    CXlsLock lock(owner);
    owner->ClearTable();
    owner->RefreshGrid();
    return S_OK;
  });
}

HRESULT iExchangeXLS::CTableEditPart::Load(IStream *) {
  CXlsLock lock(owner);
  // The stream is not read; the call only shows the present table again before it reports that
  // loading is not supported.
  owner->RefreshGrid();
  return E_NOTIMPL;
}

HRESULT iExchangeXLS::CTableEditPart::Save(ISequentialStream *, DWORD, DWORD, WCHAR) {
  CXlsLock lock(owner);
  return E_NOTIMPL;
}

HRESULT iExchangeXLS::CTableEditPart::FindOrAddColumn(const WCHAR *, int *column) {
  if (!column) return E_POINTER;
  CXlsLock lock(owner);
  return E_NOTIMPL;
}

HRESULT iExchangeXLS::CTableEditPart::AddRow(int *row) {
  if (!row) return E_POINTER;
  CXlsLock lock(owner);
  return E_NOTIMPL;
}

// Counts the rows of the whole table, including those before the first record. The grid's data
// handler counts records instead, so row numbers of the two interfaces differ by FirstRow.
HRESULT iExchangeXLS::CTableEditPart::GetRowCount(int *count) {
  if (!count) return E_POINTER;
  CXlsLock lock(owner);
  *count = int(owner->RowCount());
  return S_OK;
}

// Takes a table row, not a record number. The text is copied into the caller's allocator while the
// lock is held, because Cell hands out the table's own text.
HRESULT iExchangeXLS::CTableEditPart::GetText(int column, int row, IMalloc *allocator, WCHAR **text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  if (!allocator) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    CXlsLock lock(owner);
    // The signs are tested before the casts, since a negative number would become a huge UINT.
    if (column < 0 || row < 0 || UINT(column) >= owner->ColumnCount() || UINT(row) >= owner->RowCount())
      return E_FAIL;
    int n = 0;
    return AllocStringCopy(text, &n, allocator, owner->Cell(UINT(column), UINT(row)), -1);
  });
}

HRESULT iExchangeXLS::CTableEditPart::SetText(int column, int row, const WCHAR *text) {
  if (!text) return E_POINTER;
  // Only negative positions are stopped here; the upper limits are left to SetCell.
  if (column < 0 || row < 0) return E_INVALIDARG;
  return Guarded([&] { return owner->SetCell(UINT(column), UINT(row), text); });
}

HRESULT iExchangeXLS::CTableEditPart::SortByColumn(int) {
  CXlsLock lock(owner);
  return E_FAIL;
}

HRESULT iExchangeXLS::CTableEditPart::FindRow(const WCHAR *, int, int, const WCHAR **text) {
  if (!text) return E_POINTER;
  return E_NOTIMPL;
}

HRESULT iExchangeXLS::CTableEditPart::SetModified(BOOL flag) {
  owner->SetModified(flag != FALSE);
  return S_OK;
}

// ---- the grid ----

void iExchangeXLS::RefreshGrid() {
  // Before the first Create there is no grid, and a load then has nothing to refresh.
  if (!grid) return;
  // A load on a check worker must not touch the grid (its editor, its layout) while it holds
  // the table lock: the grid's thread may be waiting for that lock to paint.
  HWND window = grid->hwnd;
  if (window && IsWindow(window) && GetWindowThreadProcessId(window, nullptr) != GetCurrentThreadId()) {
    PostMessageW(window, kRefreshGridMessage, 0, 0);
    return;
  }
  CXlsLock lock(this);
  // Setting the same handler once more is what makes the grid take its columns anew.
  grid->SetDataHandler(&dataHandler);
}

HRESULT iExchangeXLS::GetColumnWidths(int *widths, int count) {
  if (!widths) return E_POINTER;
  CXlsLock lock(this);
  // Fewer columns than the grid has may be asked for, but not more. The range below is inclusive,
  // so a count of 3 reads columns 0 to 2, and a count of 0 succeeds without a read.
  if (count < 0 || !grid || count > grid->ColumnCount()) return E_FAIL;
  if (count) grid->GetColumnWidths(widths, 0, count - 1);
  return S_OK;
}

HRESULT iExchangeXLS::SetColumnWidths(const int *widths, int count) {
  if (!widths) return E_POINTER;
  CXlsLock lock(this);
  if (!grid) return E_FAIL;
  // Widths beyond the grid's last column are ignored, so an array kept from a wider table may be
  // passed.
  for (int c = 0; c < count && c < grid->ColumnCount(); ++c) grid->SetColumnWidth(c, widths[c], FALSE);
  return S_OK;
}

// ---- the grid's data handler ----

void iExchangeXLS::CDH::GetSize(int *columns, int *rows) {
  // The grid sees records only: its row 0 is the table row FirstRow.
  CXlsLock lock(owner);
  if (columns) *columns = int(owner->ColumnCount());
  if (rows) *rows = int(owner->DataRowCount());
}

int iExchangeXLS::CDH::SetText(unsigned column, unsigned row, const WCHAR *text) {
  if (!text) return 0;
  CXlsLock lock(owner);
  // Added in 64 bits so that a huge row cannot wrap round to a valid one: row 0xFFFFFFFF with a
  // first row of 2 would be table row 1 in 32 bits, but here it stays beyond the row count.
  ULONGLONG sheetRow = ULONGLONG(row) + owner->FirstRow();
  if (column >= owner->ColumnCount() || sheetRow >= owner->RowCount()) return 0;
  // The row is marked changed too, so that the edit is written back.
  return owner->SetCell(column, UINT(sheetRow), text) == S_OK ? 1 : 0;
}

const WCHAR *iExchangeXLS::CDH::GetText(unsigned column, unsigned row) {
  CXlsLock lock(owner);
  ULONGLONG sheetRow = ULONGLONG(row) + owner->FirstRow();
  // A row past the table's end reads as empty text; the column is passed on to Cell unchecked.
  return sheetRow < owner->RowCount() ? owner->Cell(column, UINT(sheetRow)) : u"";
}

const WCHAR *iExchangeXLS::CDH::GetColumnTitle(unsigned column) {
  CXlsLock lock(owner);
  return owner->GetColumnTitle(UINT(column));
}

// The title is the record number counted from 0. It is written to the handler's one buffer, so the
// next call overwrites the text returned before.
const WCHAR *iExchangeXLS::CDH::GetRowTitle(unsigned row) {
  std::string digits = std::to_string(row);
  size_t n = std::min(digits.size(), size_t(31));
  for (size_t k = 0; k < n; ++k) rowTitle[k] = WCHAR(digits[k]);
  rowTitle[n] = 0;
  return rowTitle;
}

int iExchangeXLS::CDH::GetColumnInfo(unsigned, int kind) {
  // The answers are the same for each column, and a kind not listed gets 0.
  switch (kind) {
    case CCI_EXTRAWIDTH: return 16;
    case CCI_ENTERCOMMAND: return 104;
    case CCI_ROWEXTRA: return 3;
    default: return 0;
  }
}
