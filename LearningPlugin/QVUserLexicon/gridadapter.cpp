// The book page's grid adapter and the page's window for it.
#include "gridadapter.h"

#include <algorithm>
#include <win32/menu.h>
#include <win32/user.h>
#include <win32/wstring.h>
#include <interfaces/drawframe.h>
#include "lang/multilang.h"
#include "objects/guarded.h"
#include "objects/guid.h"
#include "objects/hostdepends.h"
#include "objects/unk.h"

// ---- the page's window ----

HRESULT iDelegateIWindow::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IUnknown) || IsEqualGuid(riid, IID_IWindow)) {
    *ppv = static_cast<IWindow *>(this);
    AddRef();
    return S_OK;
  }
  // The host's services belong to the wrapped target, so this request is passed on to it and the
  // answer is the target's object, not this one. Without a target the interface is simply not
  // offered.
  if (IsEqualGuid(riid, IID_IHostDepends)) return target ? target->QueryInterface(riid, ppv) : E_NOINTERFACE;
  return E_NOINTERFACE;
}

ULONG iDelegateIWindow::Release() {
  // The count is kept in a local because the member is gone once the object has deleted itself.
  const LONG count = --refcount;
  if (count == 0) delete this;
  return ULONG(count);
}

// ---- the adapter ----

namespace {
const WCHAR *NonNull(const WCHAR *text) { return text ? text : u""; }
constexpr UINT kCheckBoxControl = 4;
constexpr UINT kCheckedState = 0x400;
}  // namespace

iTableData2TreeListData::iTableData2TreeListData(iDelegateIWindow *window, ITableDataW *table,
                                                 const BookColumnMap &columns)
    : window(window), table(table), columnMap(columns) {
  if (window) window->AddRef();
  if (table) table->AddRef();
  // The drawing frame is optional: when the window's host offers none, the pointer stays null and
  // DrawCell paints nothing.
  if (window && (FAILED(QueryHostDependsInterface(window, IID_IDrawFrame, reinterpret_cast<void **>(&frame))) ||
                 !frame))
    frame = nullptr;
  int count = 0, rows = 0;
  // The order starts as the table's own: view row i shows table row i.
  if (table && SUCCEEDED(table->GetSize(&count, &rows))) ResetOrder(rows);
}

iTableData2TreeListData::~iTableData2TreeListData() {
  if (frame) frame->Release();
  if (table) table->Release();
  if (window) window->Release();
}

// The two interfaces are separate bases with their own pointers, hence a cast for each. IUnknown
// always answers with the tree-list data pointer, so that comparing identities works.
HRESULT iTableData2TreeListData::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IUnknown) || IsEqualGuid(riid, IID_ITreeListData))
    *ppv = static_cast<ITreeListDataW *>(this);
  else if (IsEqualGuid(riid, IID_ITreeListEvents))
    *ppv = static_cast<ITreeListEvents *>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

ULONG iTableData2TreeListData::Release() {
  const LONG count = --refcount;
  if (count == 0) delete this;
  return ULONG(count);
}

// The order list is indexed by view row and holds table rows. With an order of 2, 0, 1, view row 0
// shows table row 2. A row outside the list, also one that turned negative in the cast from
// unsigned, gives -1, which callers must test before they touch the table.
int iTableData2TreeListData::ViewToTableRow(int row) {
  return row >= 0 && UINT(row) < order.Count() ? order[UINT(row)] : -1;
}

// The inverse of ViewToTableRow, by linear search: with an order of 2, 0, 1, table row 2 is found
// at view row 0.
int iTableData2TreeListData::TableToViewRow(int row) {
  for (UINT i = 0; i < order.Count(); ++i)
    if (order[i] == row) return int(i);
  return -1;
}

// A column that is negative as an int matches nothing, whatever the column map holds.
bool iTableData2TreeListData::IsCaseColumn(unsigned column) const {
  return int(column) >= 0 && (columnMap.Column(BookColumnMap::kCaseSource) == int(column) ||
                              columnMap.Column(BookColumnMap::kCaseTarget) == int(column));
}

void iTableData2TreeListData::ResetOrder(int rows) {
  const UINT n = rows > 0 ? UINT(rows) : 0;
  if (order.Count() != n) order.SetSize(n);
  // The loop is bound by the list's real length, not by the wanted one, so it stays inside the
  // list even if resizing fell short.
  for (UINT i = 0; i < order.Count(); ++i) order[i] = int(i);
}

// Reorders only the list of row numbers; the table stays as it is. The comparison is of text
// without regard to case, so "10" comes before "9". A negative column means unsorted and leaves
// the order alone.
void iTableData2TreeListData::SortBy(int column, bool descending) {
  if (!table || column < 0) return;
  int *first = order.Items(), *last = first + order.Count();
  if (!first) return;
  // Being stable, the sort leaves equal texts in the order they had, in both directions. Callers
  // run ResetOrder first, which makes that the table's order.
  std::stable_sort(first, last, [&](int a, int b) {
    const int compared = _wcsicmp(NonNull(table->GetText(column, a)), NonNull(table->GetText(column, b)));
    return descending ? compared > 0 : compared < 0;
  });
}

// ---- tree-list data ----

HRESULT iTableData2TreeListData::GetSize(int *columns, int *items) {
  if (!columns || !items) return E_POINTER;
  *columns = *items = 0;
  if (!table) return E_FAIL;
  const HRESULT hr = table->GetSize(columns, items);
  // A table that changed its row count behind the adapter gets its order again.
  if (SUCCEEDED(hr) && UINT(std::max(*items, 0)) != order.Count()) {
    ResetOrder(*items);
    SortBy(sortColumn, false);
  }
  // If the order still has another length, its own count is reported, so that each row the view
  // asks for has an entry.
  if (SUCCEEDED(hr) && UINT(std::max(*items, 0)) != order.Count()) *items = int(order.Count());
  return hr;
}

HRESULT iTableData2TreeListData::GetColumnTitle(unsigned column, const WCHAR **text) {
  if (!text) return E_POINTER;
  *text = table ? NonNull(table->GetColumnTitle(ViewToTableColumn(int(column)))) : u"";
  return table ? S_OK : E_FAIL;
}

HRESULT iTableData2TreeListData::GetText(unsigned column, unsigned item, const WCHAR **text) {
  if (!text) return E_POINTER;
  *text = u"";
  const int row = ViewToTableRow(int(item));
  if (!table || row < 0) return E_INVALIDARG;
  *text = NonNull(table->GetText(ViewToTableColumn(int(column)), row));
  return S_OK;
}

HRESULT iTableData2TreeListData::SetText(unsigned column, unsigned item, const WCHAR *text) {
  const int row = ViewToTableRow(int(item));
  if (!table || row < 0) return E_INVALIDARG;
  return table->SetText(ViewToTableColumn(int(column)), row, text);
}

HRESULT iTableData2TreeListData::GetItemInfo(unsigned column, unsigned, int *flags) {
  if (!flags) return E_POINTER;
  const int c = ViewToTableColumn(int(column));
  // Source and target are tested before the case columns. Case columns are flagged as owner-drawn,
  // which leaves their painting to DrawCell.
  if (c >= 0 && (columnMap.Column(BookColumnMap::kSource) == c || columnMap.Column(BookColumnMap::kTarget) == c))
    *flags = 6;
  else if (IsCaseColumn(unsigned(c)))
    *flags = TLIF_OWNERDRAW;
  else
    *flags = 0;
  return S_OK;
}

HRESULT iTableData2TreeListData::DrawCell(HDC dc, unsigned column, unsigned item, const RECT *cell) {
  const int row = ViewToTableRow(int(item));
  if (!frame || !table || !cell || row < 0 || !IsCaseColumn(column)) return S_OK;
  // Only the exact text "1" counts as checked; an empty cell, "0" or "01" shows an unchecked box.
  const bool checked = std::u16string_view(NonNull(table->GetText(int(column), row))) == u"1";
  DRAW_CONTEXT context{};
  context.flags = DRAWCTX_DC;
  context.dc = dc;
  if (SUCCEEDED(frame->BeginDraw(&context))) {
    frame->DrawControl(cell, kCheckBoxControl, checked ? kCheckedState : 0);
    frame->EndDraw();
  }
  return S_OK;
}

// ---- tree-list events ----

HRESULT iTableData2TreeListData::OnMouse(ITreeListView *view, unsigned message, unsigned column, unsigned item) {
  return Guarded([&]() -> HRESULT {
    if (message == WM_LBUTTONDOWN) {
      const int row = ViewToTableRow(int(item));
      if (table && row >= 0 && IsCaseColumn(column)) {
        const bool set = std::u16string_view(NonNull(table->GetText(int(column), row))) == u"1";
        // Clearing stores the empty text rather than "0"; any text other than "1" becomes "1".
        table->SetText(int(column), row, set ? u"" : u"1");
        if (view) view->UpdateCell(column, item);
      }
      return S_OK;
    }
    if (message != WM_RBUTTONUP) return E_INVALIDARG;
    HMENU menu = UserLexiconTexts().LoadMenu(kMenu);
    if (!menu) return S_OK;
    HWND owner = nullptr;
    if (view && FAILED(view->GetWindow(&owner))) owner = nullptr;
    POINT at{};
    GetCursorPos(&at);
    UINT command = 0;
    // With TPM_RETURNCMD the chosen command is the return value instead of a message to the owner;
    // a dismissed menu gives 0.
    if (HMENU popup = GetSubMenu(menu, 0))
      command = UINT(TrackPopupMenu(popup, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x, at.y, 0, owner,
                                    nullptr));
    // Destroying the menu takes its popup along, so the popup needs no call of its own.
    DestroyMenu(menu);
    RowCommand(view, command, item);
    return S_OK;
  });
}

// Carries out the two menu commands and ignores any other value. The item is a view row and
// matters only for deleting; a new row is added at the table's end, and the sort may then show it
// elsewhere.
void iTableData2TreeListData::RowCommand(ITreeListView *view, UINT command, unsigned item) {
  if ((command != kAddRow && command != kDeleteRow) || !table) return;
  int columns = 0, rows = 0;
  if (FAILED(table->GetSize(&columns, &rows))) return;
  if (view) view->SetSelection(nullptr, nullptr, 0);
  HRESULT hr = E_FAIL;
  if (command == kAddRow) {
    hr = table->SetSize(columns, rows + 1);
  } else {
    // A click where no row is shown deletes nothing.
    const int row = ViewToTableRow(int(item));
    if (row >= 0) hr = table->DeleteRow(row);
  }
  if (FAILED(hr)) return;
  if (SUCCEEDED(table->GetSize(&columns, &rows))) {
    // The old order no longer fits the changed row count, so it is rebuilt before the view gets
    // its data again.
    ResetOrder(rows);
    SortBy(sortColumn, false);
  }
  if (view) view->SetData(static_cast<ITreeListDataW *>(this));
}

HRESULT iTableData2TreeListData::OnHeaderClick(ITreeListView *view, unsigned column) {
  return Guarded([&]() -> HRESULT {
    if (view) view->SetSelection(nullptr, nullptr, 0);
    int columns = 0, rows = 0;
    if (!table || FAILED(table->GetSize(&columns, &rows))) return S_OK;
    ResetOrder(rows);
    // A first click on a column sorts ascending and remembers it; a second sorts descending and
    // forgets it, so a third is ascending again. Clicking column 2 three times leaves sortColumn
    // at 2, -1, 2.
    if (int(column) == sortColumn) {
      SortBy(int(column), true);
      sortColumn = -1;
    } else {
      SortBy(int(column), false);
      sortColumn = int(column);
    }
    HWND shown = nullptr;
    // The window is tested because InvalidateRect with a null handle would repaint every window on
    // the desktop.
    if (view && SUCCEEDED(view->GetWindow(&shown)) && shown) InvalidateRect(shown, nullptr, TRUE);
    return S_OK;
  });
}

HRESULT iTableData2TreeListData::OnAfterLayout(ITreeListView *, ITreeListDataW *) {
  return Guarded([&]() -> HRESULT {
    int columns = 0, rows = 0;
    if (!table || FAILED(table->GetSize(&columns, &rows))) return S_OK;
    ResetOrder(rows);
    SortBy(sortColumn, false);
    return S_OK;
  });
}
