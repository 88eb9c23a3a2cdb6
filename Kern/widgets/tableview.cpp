// The widgets' table view.
#include "tableview.h"

#include <new>
#include <vector>
#include <win32/user.h>

#include "automation/dispargs.h"
#include "objects/strings.h"
#include "objects/treestate.h"

namespace {
// Puts an outside table on show in a grid: the grid's data calls go to the bound source, with
// empty answers when there is none, and its selection, focus and mouse events go to an optional
// notify object. Scripts work through InvokeEx, whose member numbers follow the order of kMembers;
// DataSource rebinds source and notify together. A container instead calls DoVerb, which creates
// the window with the stored style. Both bound pointers are owned references, replaced in Bind and
// released in the destructor.
enum Member { kName = 0, kDataSource, kEvents, kFont, kStyle, kColumnWidths, kMemberCount };

const WCHAR *Identity(const WCHAR *value) { return value; }
// The grid counts cells unsigned, the table interface signed; 0xFFFFFFFF arrives there as -1.
int Signed(unsigned n) { return static_cast<int>(n); }
}  // namespace

iDispatchTableView::iDispatchTableView() : CChartControl(&Identity) {
  CChartControl::SetDataHandler(static_cast<vChartDataHandler *>(this));
  CChartControl::SetNotifyHandler(static_cast<vChartNotifyHandler *>(this));
  // The same value storedStyle starts with, so a script reading Style before setting it gets what
  // the grid has.
  CChartControl::SetStyle(kDefaultStyle);
}

iDispatchTableView::~iDispatchTableView() {
  if (source) source->Release();
  source = nullptr;
  if (dataNotify) dataNotify->Release();
  dataNotify = nullptr;
  // The grid part detaches itself from a window that still exists; the owner destroys it.
}

HRESULT iDispatchTableView::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Once the count is down to zero, the AddRef below would hand out a pointer to an object already
  // being destroyed.
  if (refcount.load() <= 0) return E_NOINTERFACE;
  // One pointer answers for both interfaces, which holds only while ITableEdit begins with
  // IWindow's methods.
  if (IsEqualGuid(riid, IID_ITableEdit) || IsEqualGuid(riid, IID_IWindow))
    *ppv = static_cast<ITableEdit *>(this);
  else if (IsEqualGuid(riid, IID_IDispatchEx) || IsEqualGuid(riid, IID_IDispatch))
    *ppv = static_cast<IDispatchEx *>(this);
  else if (IsEqualGuid(riid, IID_IOleWindow) || IsEqualGuid(riid, IID_IOleInPlaceObject))
    *ppv = static_cast<IOleInPlaceObject *>(this);
  else if (IsEqualGuid(riid, IID_IOleObject))
    *ppv = static_cast<IOleObject *>(this);
  else
    return bDispatch::QueryInterface(riid, ppv);
  // Reached by the branches that set *ppv here; the base's QueryInterface returns directly and
  // counts its own reference.
  AddRef();
  return S_OK;
}

HRESULT iDispatchTableView::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  if (!id) return E_POINTER;
  // Numbering starts at 0, so the index found in kMembers is the Member value InvokeEx switches
  // on.
  return FindDispIDInList(name ? name : g_emptyText, grfdex, id, 0, kMembers);
}

HRESULT iDispatchTableView::Construct(DISPPARAMS *, VARIANT *result) {
  if (!result) return E_FAIL;
  // nothrow covers just the failed allocation; an exception from a constructor must not leave a
  // COM method either.
  try {
    iDispatchTableView *view = new (std::nothrow) iDispatchTableView;
    if (!view) return E_OUTOFMEMORY;
    result->vt = VT_DISPATCH;
    // No AddRef here: the result takes over the reference the new object starts with.
    result->pdispVal = view->AsDispatch();
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

void iDispatchTableView::Bind(DISPPARAMS *params) {
  // The old pair goes before the new one is asked for, so an argument that is no table leaves the
  // view unbound instead of still showing the previous table.
  if (source) source->Release();
  if (dataNotify) dataNotify->Release();
  source = nullptr;
  dataNotify = nullptr;
  if (FAILED(QueryDispArg(0, params, IID_ITableDataW, reinterpret_cast<void **>(&source)))) source = nullptr;
  // A second argument names the notify object explicitly and takes precedence over the source's
  // own.
  if (params->cArgs > 1 &&
      FAILED(QueryDispArg(1, params, IID_ITableDataNotify, reinterpret_cast<void **>(&dataNotify))))
    dataNotify = nullptr;
  // Without a usable second argument the source itself is asked whether it also listens.
  if (!dataNotify && source &&
      FAILED(source->QueryInterface(IID_ITableDataNotify, reinterpret_cast<void **>(&dataNotify))))
    dataNotify = nullptr;
  CChartControl::SetDataHandler(static_cast<vChartDataHandler *>(this));
  CChartControl::SetNotifyHandler(static_cast<vChartNotifyHandler *>(this));
}

void iDispatchTableView::SetColumnWidthsText(const WCHAR *text) {
  if (!text) return;
  int length = static_cast<int>(StrLenW(text));
  LONG count = 0;
  // GetNumber returns the position after the number it read, which is where the next read starts.
  int at = Radix64Number::GetNumber(text, 0, length, &count);
  // Both limits apply: a count of 5 on a grid of 3 columns sets three widths, and a zero or
  // negative count sets none.
  for (LONG i = 0; i < count && i < ColumnCount(); ++i) {
    if (at >= length) break;  // the text ends: no more numbers
    LONG width = 0;
    at = Radix64Number::GetNumber(text, at, length, &width);
    SetColumnWidth(static_cast<int>(i), static_cast<int>(width), TRUE);
  }
}

void iDispatchTableView::GetColumnWidthsText(String &text) {
  int columns = 0, rows = 0;
  GetSize(&columns, &rows);
  // Source and grid can disagree on the number of columns; the smaller one keeps the range asked
  // for below valid in both.
  int n = std::min(columns, ColumnCount());
  // At least one element, so data() points at real storage even with no columns.
  std::vector<int> widths(static_cast<size_t>(std::max(n, 1)));
  // The range is inclusive, hence n - 1; the number returned replaces n and is the count written
  // to the text.
  if (n > 0) n = GetColumnWidths(widths.data(), 0, n - 1);
  if (n < 0) n = 0;
  // The text starts as a lone terminator and PutNumber continues from the position it last
  // returned. Widths 80 and 120 are put as the numbers 2, 80, 120, the order SetColumnWidthsText
  // reads.
  text.SetSize(1);
  text[0] = 0;
  int at = Radix64Number::PutNumber(n, text, 0);
  for (int i = 0; i < n; ++i) at = Radix64Number::PutNumber(widths[size_t(i)], text, at);
}

HRESULT iDispatchTableView::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                                     EXCEPINFO *excep, IServiceProvider *caller) {
  try {
    int member = IndexFromDispId(id);
    if (member < 0 || member >= kMemberCount) return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
    // An argument makes the call a write and none makes it a read; the call flags are not
    // consulted for the members handled here.
    bool hasArgs = params && params->cArgs > 0;
    switch (member) {
      case kName:
        return result ? VariantSetString(result, u"TableView") : S_OK;
      case kDataSource:
        if (hasArgs) Bind(params);
        if (result) {
          if (source) return VariantSetUnknown(result, source);
          result->vt = VT_NULL;
        }
        return S_OK;
      case kEvents:
        return E_FAIL;
      case kFont:
        if (!result) return E_FAIL;
        if (!fontObject) return E_OUTOFMEMORY;
        // The script's VARIANT releases what it holds, so it needs a reference apart from the
        // view's own.
        fontObject->AddRef();
        result->vt = VT_DISPATCH;
        result->pdispVal = fontObject->AsDispatch();
        return S_OK;
      case kStyle:
        if (hasArgs) {
          // An argument that is no number falls back to the default style. The value is kept
          // because DoVerb may create the window later with it.
          storedStyle = static_cast<DWORD>(GetDispArgInt(0, params, static_cast<INT>(kDefaultStyle)));
          CChartControl::SetStyle(storedStyle);
        }
        return result ? VariantSetUInt(result, storedStyle) : S_OK;
      case kColumnWidths: {
        if (hasArgs) {
          String text;
          if (SUCCEEDED(GetDispArgText(0, params, text, u""))) SetColumnWidthsText(text.Text());
        }
        if (!result) return S_OK;
        // Read back from the grid after a write, so the script gets the widths now in force and
        // not its own text.
        String out;
        GetColumnWidthsText(out);
        return VariantSetString(result, out.Text());
      }
      default:
        return DISP_E_MEMBERNOTFOUND;
    }
  } catch (...) {
    return E_FAIL;
  }
}

// ---- window operations ----

HRESULT iDispatchTableView::GetWindow(HWND *out) {
  if (!out) return E_POINTER;
  *out = hwnd;
  // The handle is handed out even with S_FALSE, which tells the caller that no live window stands
  // behind it.
  return hwnd && IsWindow(hwnd) ? S_OK : S_FALSE;
}

HRESULT iDispatchTableView::GetWindowRect(RECT *rect) {
  if (!rect) return E_POINTER;
  if (!hwnd || !IsWindow(hwnd)) return E_FAIL;
  return ::GetWindowRect(hwnd, rect) ? S_OK : E_FAIL;
}

HRESULT iDispatchTableView::Move(const RECT *rect) {
  if (!rect) return E_INVALIDARG;
  if (!hwnd || !IsWindow(hwnd)) return E_FAIL;
  // MoveWindow wants a size, not edges: left 10 and right 110 make a width of 100.
  MoveWindow(hwnd, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, TRUE);
  return S_OK;
}

HRESULT iDispatchTableView::Create(DWORD windowStyle, DWORD gridStyle, HWND parent, const RECT *rect) {
  try {
    CChartControl::SetStyle(gridStyle);
    // The low 16 bits of a window style belong to the window class, so the grid's own bits travel
    // there: kDefaultStyle 0x1082080 contributes 0x2080.
    if (!CChartControl::Create(windowStyle | (gridStyle & 0xFFFF), rect, parent) || !hwnd) return E_FAIL;
    CChartControl::SetStyle(gridStyle);
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT iDispatchTableView::TranslateAccelerator(MSG *message) {
  if (!message) return S_FALSE;
  // S_OK tells the caller that the message was used up and must not be dispatched again.
  return PreTranslateMessage(message) ? S_OK : S_FALSE;
}

HRESULT iDispatchTableView::DoVerb(LONG verb, MSG *, IOleClientSite *, LONG, HWND parent, LPCRECT rect) {
  if (verb != OLEIVERB_INPLACEACTIVATE) return E_FAIL;
  // Activating a second time keeps the living window; creating again would leave two windows for
  // one object.
  if (hwnd && IsWindow(hwnd)) return S_OK;
  // Without a rectangle the window starts empty at the parent's origin.
  RECT r = rect ? *rect : RECT{};
  if (FAILED(Create(WS_CHILD, storedStyle, parent, &r)) || !hwnd) return S_FALSE;
  Move(&r);
  ShowWindow(hwnd, SW_SHOW);
  return S_OK;
}

// ---- data handler ----

void iDispatchTableView::GetSize(int *columns, int *rows) {
  int c = 0, r = 0;
  // A source that fails may already have filled one of the numbers, so both return to 0 and the
  // grid sees an empty table.
  if (!source || FAILED(source->GetSize(&c, &r))) c = r = 0;
  if (columns) *columns = c;
  if (rows) *rows = r;
}

int iDispatchTableView::SetSize(unsigned columns, unsigned rows) {
  // The grid expects 1 or 0. Only S_OK counts as done; S_FALSE, though a success code, becomes 0.
  return source && source->SetSize(Signed(columns), Signed(rows)) == S_OK;
}

int iDispatchTableView::SetText(unsigned column, unsigned row, const WCHAR *text) {
  return source && source->SetText(Signed(column), Signed(row), text) == S_OK;
}

const WCHAR *iDispatchTableView::GetText(unsigned column, unsigned row) {
  const WCHAR *text = source ? source->GetText(Signed(column), Signed(row)) : nullptr;
  // The grid gets a valid string even without a source or when the source has no text for the
  // cell.
  return text ? text : g_emptyText;
}

int iDispatchTableView::Reserved1(UINT_PTR column, UINT_PTR row, UINT_PTR data) {
  // The third value is a data object's pointer carried as an integer.
  return source && source->PasteCell(static_cast<int>(column), static_cast<int>(row),
                                     reinterpret_cast<IDataObject *>(data)) == S_OK;
}

void *iDispatchTableView::Reserved2(UINT_PTR, UINT_PTR, void **out) {
  if (out) *out = nullptr;
  return nullptr;
}

void iDispatchTableView::Reserved3(UINT_PTR column, UINT_PTR row, UINT_PTR state) {
  if (source) source->SetCellState(static_cast<int>(column), static_cast<int>(row), static_cast<int>(state));
}

int iDispatchTableView::GetCellFlags(unsigned column, unsigned row) {
  int flags = 0;
  if (!source || FAILED(source->GetCellFlags(Signed(column), Signed(row), &flags))) return 0;
  return flags;
}

const WCHAR *iDispatchTableView::GetColumnTitle(unsigned column) {
  const WCHAR *text = source ? source->GetColumnTitle(Signed(column)) : nullptr;
  return text ? text : g_emptyText;
}

const WCHAR *iDispatchTableView::GetRowTitle(unsigned row) {
  const WCHAR *text = source ? source->GetRowTitle(Signed(row)) : nullptr;
  return text ? text : g_emptyText;
}

int iDispatchTableView::GetColumnInfo(unsigned index, int kind) {
  int value = 0;
  // Only S_OK takes the source's value; S_FALSE also leads to the fallbacks: 32 for kind 8, 12
  // scaled by the font for kind 18, 0 otherwise.
  if (source && source->GetColumnInfo(Signed(index), kind, &value) == S_OK) return value;
  if (kind == 8) return 32;
  if (kind == 18) return fontObject ? fontObject->ScaleBySize(12) : 0;
  return 0;
}

void iDispatchTableView::DrawCell(HDC dc, unsigned column, unsigned row, const RECT *rect) {
  if (source) source->DrawCell(dc, rect, Signed(column), Signed(row), 0);
}

int iDispatchTableView::Sort(unsigned column, unsigned *, unsigned, int, int) {
  // The source is told just the column and orders its own rows; the grid's row list is left
  // untouched.
  return source && source->Sort(Signed(column)) == S_OK;
}

int iDispatchTableView::BeginEdit(unsigned column, unsigned row, const RECT *rect) {
  return source && source->BeginEdit(Signed(column), Signed(row), rect) == S_OK;
}

// ---- notify handler ----

void iDispatchTableView::OnFocus(int focused) {
  if (!dataNotify) return;
  // Gaining focus is reported as selecting the current cell and losing it as unselecting that
  // cell; -1 means there is no current cell to name.
  tagCELL cell = GetCurrentCell();
  if (cell.column == -1 || cell.row == -1) return;
  if (focused)
    dataNotify->OnSelectCell(cell.column, cell.row);
  else
    dataNotify->OnUnselect(cell.column, cell.row);
}

void iDispatchTableView::OnMouse(const tagCELL cell, UINT message) {
  if (dataNotify) dataNotify->OnMouse(cell.column, cell.row, message);
}

void iDispatchTableView::OnDblClick(const tagCELL cell) {
  if (dataNotify) dataNotify->OnMouse(cell.column, cell.row, WM_LBUTTONDBLCLK);
}

void iDispatchTableView::OnSelChange(const tagCELL *cells, int count, const tagCELL *old, int oldCount) {
  if (!dataNotify) return;
  // The old cell is given up before the new one is announced. Going from one cell to three sends
  // OnUnselect, then OnSelectionChanged with 3; going from three to one sends just OnSelectCell,
  // as a former multiple selection is not unselected cell by cell.
  if (oldCount == 1 && old) dataNotify->OnUnselect(old->column, old->row);
  if (count == 1 && cells) {
    dataNotify->OnSelectCell(cells->column, cells->row);
  } else if (count > 1 && cells) {
    // The notify interface takes two parallel arrays, columns[i] with rows[i]. They live only
    // until the call returns.
    std::vector<unsigned> columns(static_cast<size_t>(count)), rows(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      columns[size_t(i)] = static_cast<unsigned>(cells[i].column);
      rows[size_t(i)] = static_cast<unsigned>(cells[i].row);
    }
    dataNotify->OnSelectionChanged(columns.data(), rows.data(), static_cast<unsigned>(count));
  }
}

void iDispatchTableView::OnCreate(HWND window) {
  // fontTaken lets GetHFont run once per window, so that the one ReleaseHFont in OnDestroy
  // balances it.
  if (window && IsWindow(window) && fontObject && !fontTaken) {
    fontTaken = true;
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(fontObject->GetHFont()), TRUE);
  }
}

void iDispatchTableView::OnDestroy(HWND) {
  if (fontTaken && fontObject) fontObject->ReleaseHFont();
  fontTaken = false;
}
