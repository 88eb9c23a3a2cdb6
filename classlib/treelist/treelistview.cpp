// The tree-list view object: construction, the empty data, the interface operations and the
// window binding with the messages of layout, painting, the frame and scrolling.
#include "treelist/treelistview.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "objects/module.h"
#include "objects/unk.h"
#include "windows/wnd.h"

// ---- iTLDdummy ------------------------------------------------------------------------

HRESULT iTLDdummy::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Both identifiers lead to the same interface pointer, and the caller receives a reference of
  // its own.
  if (!IsEqualGuid(riid, IID_IUnknown) && !IsEqualGuid(riid, IID_ITreeListData)) return E_NOINTERFACE;
  *ppv = static_cast<ITreeListDataW *>(this);
  AddRef();
  return S_OK;
}

ULONG iTLDdummy::Release() {
  ULONG left = --refs;
  if (left == 0) delete this;
  return left;
}

// Zero columns and items make this a valid empty list, so the view can call its data without
// testing for null while no real source is set.
HRESULT iTLDdummy::GetSize(int *columns, int *items) {
  if (!columns || !items) return E_POINTER;
  *columns = *items = 0;
  return S_OK;
}

HRESULT iTLDdummy::GetColumnTitle(unsigned, const WCHAR **text) {
  if (!text) return E_POINTER;
  *text = u"";
  return S_OK;
}

HRESULT iTLDdummy::GetText(unsigned, unsigned, const WCHAR **text) {
  if (!text) return E_POINTER;
  *text = u"";
  return S_OK;
}

// There is no cell to write to, so text is refused; a null pointer is reported as such first.
HRESULT iTLDdummy::SetText(unsigned, unsigned, const WCHAR *text) { return text ? E_NOTIMPL : E_POINTER; }

HRESULT iTLDdummy::GetItemInfo(unsigned, unsigned, int *flags) {
  if (!flags) return E_POINTER;
  *flags = 0;
  return S_OK;
}

// ---- construction and lifetime ----------------------------------------------------------

namespace {

// The order matters: the constructor builds a second table from the first three entries alone.
// Tab, Shift+Tab and Escape must stay in front, or a multi-line editor would lose Return, the
// arrows or Ctrl+A to the view.
ACCEL kKeys[7] = {
    {FVIRTKEY, VK_TAB, 103},           {FVIRTKEY | FSHIFT, VK_TAB, 104}, {FVIRTKEY, VK_ESCAPE, 105},
    {FVIRTKEY, VK_RETURN, 100},        {FVIRTKEY, VK_DOWN, 101},         {FVIRTKEY, VK_UP, 102},
    {FVIRTKEY | FCONTROL, 'A', 106},
};

HFONT MakeFont(const WCHAR *face, int height) {
  // The zeroed record leaves the other attributes at their defaults. A positive height means the
  // cell height, and the name with its terminator must fit lfFaceName.
  LOGFONTW f{};
  f.lfHeight = height;
  std::memcpy(f.lfFaceName, face, (std::char_traits<WCHAR>::length(face) + 1) * sizeof(WCHAR));
  return CreateFontIndirectW(&f);
}

// Clearing the lowest bit rounds down to an even number: 15 becomes 14, 9 becomes 12.
int EvenAtLeast12(int value) { return std::max(12, value & ~1); }

template <class I>
void Replace(I **slot, I *value) {
  // Takes over the caller's reference to the new value without an AddRef; a caller that means to
  // keep its own must add one first.
  if (*slot) (*slot)->Release();
  *slot = value;
}

}  // namespace

// The class is the process's (the program's instance), shared with every other module's build
// of the view: the first registration stands, a repeated one fails and changes nothing. The
// module whose registration stands takes the class away again when it unloads, so that no
// window of the class is made later with a procedure no longer mapped; the next view of any
// module then registers it anew with its own procedure.
void iTreeListView::RegisterClass() {
  WNDCLASSW wc{};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = &iTreeListView::WndProc;
  // Room for one pointer in each window, where WndProc keeps the view.
  wc.cbWndExtra = sizeof(void *);
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = ClassName();
  if (RegisterClassW(&wc)) AtModuleDetach(&iTreeListView::UnregisterClass);
}

void iTreeListView::UnregisterClass() {
  bWnd::UnregisterClassOf(GetModuleHandleW(nullptr), ClassName(), &iTreeListView::WndProc);
}

// Starts with the empty data, so the pointer is usable before SetData. The view takes over the new
// object's first reference and gives it back through Replace.
iTreeListView::iTreeListView() : data(new iTLDdummy) {
  // Each record starts with its size and full mask set and an empty range at position 0.
  for (SCROLLINFO &s : scroll) s = SCROLLINFO{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
  font = MakeFont(u"Arial", 24);
  symbolFont = MakeFont(u"Symbol", 16);
  checkSize = SIZE{EvenAtLeast12(GetSystemMetrics(SM_CXMENUCHECK)), EvenAtLeast12(GetSystemMetrics(SM_CYMENUCHECK))};
  accelerators[0] = CreateAcceleratorTableW(kKeys, 7);
  accelerators[1] = CreateAcceleratorTableW(kKeys, 3);
  RegisterClass();
  ModuleLock();
}

iTreeListView::~iTreeListView() {
  // The editor goes first, while the window and the data are still there.
  CloseEditor(true);
  // Destroying the window runs the WM_DESTROY handler at once, which still uses the events and the
  // frame; they may be released only after this.
  if (hwnd && IsWindow(hwnd)) DestroyWindow(hwnd);
  hwnd = nullptr;
  Replace(&data, static_cast<ITreeListDataW *>(nullptr));
  Replace(&events, static_cast<ITreeListEvents *>(nullptr));
  Replace(&drawFrame, static_cast<IDrawFrame *>(nullptr));
  DropVariants();
  // A font the view does not own is left to its owner.
  if (ownsFont && font) DeleteObject(font);
  if (symbolFont) DeleteObject(symbolFont);
  for (HBITMAP image : checkImages)
    if (image) DeleteObject(image);
  for (HACCEL table : accelerators)
    if (table) DestroyAcceleratorTable(table);
  // Matches the ModuleLock of the constructor and comes after all other clean-up.
  ModuleUnlock();
}

void iTreeListView::ReplaceDrawFrame(IDrawFrame *frame) {
  // Added before Replace releases the old frame, so that passing the frame already held does not
  // destroy it.
  if (frame) frame->AddRef();
  Replace(&drawFrame, frame);
}

ULONG iTreeListView::Release() {
  ULONG left = --refs;
  if (left == 0) delete this;
  return left;
}

HRESULT iTreeListView::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // The drop target is a separate base with its own address. IUnknown is answered with the
  // ITreeListView pointer each time, as COM compares these pointers to tell whether two interfaces
  // belong to one object.
  if (IsEqualGuid(riid, IID_IDropTarget))
    *ppv = static_cast<IDropTarget *>(this);
  else if (IsEqualGuid(riid, IID_IUnknown) || IsEqualGuid(riid, IID_IWindow) || IsEqualGuid(riid, IID_ITreeListView))
    *ppv = static_cast<ITreeListView *>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

void iTreeListView::DropVariants() {
  for (HFONT &f : variants) {
    if (f) DeleteObject(f);
    // Cleared so that VariantFont builds the variant again from the font then in use.
    f = nullptr;
  }
}

HFONT iTreeListView::VariantFont(Variant variant) {
  // Made at first use from the view's font and then kept, so a change of that font needs
  // DropVariants.
  if (!variants[variant]) {
    LOGFONTW f{};
    GetObjectW(font, sizeof f, &f);
    // The thin italic has weight 100 and the others 700; all but kBold are slanted.
    f.lfWeight = variant == kThinItalic ? 100 : 700;
    f.lfItalic = variant == kBold ? 0 : 1;
    variants[variant] = CreateFontIndirectW(&f);
  }
  return variants[variant];
}


// ---- IWindow -----------------------------------------------------------------------------

HRESULT iTreeListView::GetWindow(HWND *out) {
  if (!out) return E_POINTER;
  *out = hwnd;
  // The handle is written in either case; S_FALSE tells the caller that it names no existing
  // window.
  return hwnd && IsWindow(hwnd) ? S_OK : S_FALSE;
}

HRESULT iTreeListView::Create() {
  if (hwnd && IsWindow(hwnd)) DestroyWindow(hwnd);
  return S_OK;
}

HRESULT iTreeListView::GetWindowRect(RECT *out) {
  if (!out) return E_POINTER;
  if (!hwnd || !::GetWindowRect(hwnd, out)) return E_FAIL;
  return S_OK;
}

HRESULT iTreeListView::Move(RECT *r) {
  if (!hwnd || !r) return S_FALSE;
  // The rectangle holds corners, the call wants a size: 10 to 110 becomes a width of 100. Order
  // and activation stay as they are, and WM_WINDOWPOSCHANGING is not sent.
  SetWindowPos(hwnd, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
               SWP_NOZORDER | SWP_NOSENDCHANGING | SWP_NOACTIVATE);
  return S_OK;
}

// ---- ITreeListView -----------------------------------------------------------------------

HRESULT iTreeListView::Create(IWindow *parent, const RECT *rect) {
  // The frame of an earlier parent is dropped first, so a parent without IDrawFrame leaves none.
  Replace(&drawFrame, static_cast<IDrawFrame *>(nullptr));
  HWND parentWindow = nullptr;
  if (parent) {
    IDrawFrame *frame = nullptr;
    if (SUCCEEDED(parent->QueryInterface(IID_IDrawFrame, reinterpret_cast<void **>(&frame))) && frame) {
      // QueryInterface has already added the reference, so the pointer is stored as it is.
      drawFrame = frame;
      int size = 0;
      DWORD input = 5;
      // Without a positive size from the frame the check boxes keep the size they had.
      if (frame->GetFrameMetrics(9, &input, &size, sizeof size) == S_OK && size > 0) checkSize = SIZE{size, size};
    }
    parent->GetWindow(&parentWindow);
  }
  RECT r{};
  // No rectangle means the parent's whole client area; with no parent either it stays empty.
  if (rect)
    r = *rect;
  else if (parentWindow)
    GetClientRect(parentWindow, &r);
  DWORD windowStyle = WS_CHILD | WS_VISIBLE | ((style & TLVS_BORDER) ? WS_BORDER : 0);
  // Repeated here because the module that registered the class may have unloaded since the
  // constructor ran.
  RegisterClass();
  // The view travels as an ITreeListView pointer because WndProc casts the untyped parameter back
  // to just that type; another base's address would give a wrong object. The member hwnd is set
  // there, during WM_NCCREATE, not from the result here.
  HWND made = CreateWindowExW(WS_EX_CLIENTEDGE, ClassName(), u"", windowStyle, r.left, r.top, r.right - r.left,
                              r.bottom - r.top, parentWindow, nullptr, GetModuleHandleW(nullptr),
                              static_cast<ITreeListView *>(this));
  return made ? S_OK : S_FALSE;
}

HRESULT iTreeListView::SetData(IUnknown *source) {
  // Closed while the old data is still in place, since the editor belongs to one of its cells.
  CloseEditor(true);
  ITreeListDataW *next = nullptr;
  // A null source, or one without the data interface, gives an empty list instead of an error.
  if (!source || FAILED(source->QueryInterface(IID_ITreeListData, reinterpret_cast<void **>(&next))) || !next)
    next = new (std::nothrow) iTLDdummy;
  // The old data is still held at this point, so running out of memory leaves it in use.
  if (!next) return E_OUTOFMEMORY;
  Replace(&data, next);
  // The layout kept from a destroyed window describes the old data; a window made later must lay
  // out afresh.
  layoutKept = false;
  // Without a window the layout waits for OnCreateMessage.
  if (!hwnd) return S_OK;
  if (events) events->OnBeforeLayout(this, data);
  Layout();
  MeasureAfterLayout();
  if (events) events->OnAfterLayout(this, data);
  // Must come before AfterData, because UpdateScrollBars accepts an origin past the end and would
  // widen the range to suit it.
  KeepOriginInContent();
  AfterData();
  return S_OK;
}

// New data with fewer rows (a filter that left part of a long list) does not leave the view
// scrolled past its end: the last row comes to the client's bottom, or the first row to its top
// when all rows fit. The scroll bars themselves keep the position they are given (rows collapsed
// under the view do not make it jump), which for new data kept an empty page in sight.
void iTreeListView::KeepOriginInContent() {
  RECT client = Client();
  const int height = client.bottom - client.top, width = client.right - client.left;
  // In a client 300 high, rows of 500 in total allow an origin down to -200, so -900 becomes -200;
  // rows of 200 give 0. An origin within the limit is unchanged.
  originY = std::max(originY, std::min(0, height - TotalHeight()));
  originX = std::max(originX, std::min(0, width - TotalWidth()));
}

// Measures every row of a list up to the large-list threshold, else the rows in sight.
void iTreeListView::MeasureAfterLayout() {
  if (!(style & TLVS_MEASURE)) return;
  // A list exactly at the limit is still measured in full.
  if (RowCount() > kMeasureAllLimit) {
    MeasureVisibleRows();
    return;
  }
  HGDIOBJ old = nullptr;
  HDC dc = MeasureDC(&old);
  MeasureRows(dc, 0, RowCount());
  // The object selected before goes back in before the DC is released.
  SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
}

void iTreeListView::AfterData() {
  // The rectangle serves as a pair of numbers here: the two range ends before the update.
  RECT before{scroll[0].nMax, scroll[1].nMax, 0, 0};
  UpdateScrollBars();
  // The first pass may show or hide a bar, and the resulting WM_SIZE can change column widths
  // while its own call to UpdateScrollBars is turned away by the guard. A changed range therefore
  // gets a second pass.
  if (before.left != scroll[0].nMax || before.top != scroll[1].nMax) UpdateScrollBars();
  InvalidateRect(hwnd, nullptr, TRUE);
  UpdateWindow(hwnd);
}

HRESULT iTreeListView::SetEvents(IUnknown *source) {
  ITreeListEvents *next = nullptr;
  // A source without the events interface counts as none: the old events are released and the
  // result is still S_OK.
  if (source && FAILED(source->QueryInterface(IID_ITreeListEvents, reinterpret_cast<void **>(&next)))) next = nullptr;
  Replace(&events, next);
  return S_OK;
}

HRESULT iTreeListView::UpdateCell(unsigned column, unsigned item) {
  unsigned row = RowOfItem(item);
  RECT cell{};
  // An item without a rectangle has nothing to repaint.
  if (!CellRect(column, row, &cell)) return S_FALSE;
  // An editor open on this very cell takes the new text too, all of it selected; otherwise it
  // would go on showing the old one.
  if (editor && currentColumn == int(column) && currentRow == int(row)) {
    const WCHAR *text = nullptr;
    if (data->GetText(column, item, &text) == S_OK && text) SetWindowTextW(editor, text);
    SendMessageW(editor, EM_SETSEL, 0, -1);
  }
  if (hwnd) InvalidateRect(hwnd, &cell, TRUE);
  return S_OK;
}

bool iTreeListView::Selected(unsigned row) const {
  // The binary search needs the selected rows in ascending order; code that changes the selection
  // must keep it sorted.
  return std::binary_search(selection.Items(), selection.Items() + selection.Count(), row);
}

HRESULT iTreeListView::GetSelectedCount(int *count) {
  if (!count) return E_POINTER;
  *count = int(selection.Count());
  return S_OK;
}

HRESULT iTreeListView::GetSelectedItem(unsigned index, int *column, int *item) {
  if (index >= selection.Count()) return E_INVALIDARG;
  if (!column || !item) return E_POINTER;
  unsigned row = selection[index];
  // A selected row may lie past the visible ones, as the row 0 that SetStyle puts in for an empty
  // list; it is reported as -1 for both values.
  if (row >= visible.size()) {
    *column = *item = -1;
    return S_OK;
  }
  *item = int(visible[row]);
  *column = int(row) == currentRow ? currentColumn : -1;
  return S_OK;
}


HRESULT iTreeListView::GetStyle(int *out) {
  if (!out) return E_POINTER;
  *out = style;
  return S_OK;
}

HRESULT iTreeListView::SetStyle(int value) {
  style = value;
  if ((style & TLVS_BORDER) && hwnd) {
    SetWindowLongPtrW(hwnd, GWL_STYLE, GetWindowLongPtrW(hwnd, GWL_STYLE) | WS_BORDER);
    // The added border takes up room only once the frame has been calculated again.
    FrameChanged();
  }
  if (!(style & TLVS_MULTISELECT)) {
    // Without multiple selection the anchor's row alone stays selected.
    if (anchor >= 0 && unsigned(anchor) < RowCount()) {
      int column = -1;
      unsigned item = visible[unsigned(anchor)];
      SetSelection(&column, &item, 1);
    } else if (RowCount() == 0) {
      // An empty list holds row 0 as a placeholder, with the anchor on it.
      selection.SetSize(1);
      selection[0] = 0;
      anchor = 0;
    } else {
      selection.SetSize(0);
    }
  }
  return S_OK;
}

HRESULT iTreeListView::GetColumnWidths(int *widths, unsigned *count) {
  if (!widths || !count) return E_INVALIDARG;
  // On entry count is the room in the array, on return the number of widths written.
  unsigned n = std::min(*count, ColumnCount());
  for (unsigned i = 0; i < n; ++i) widths[i] = ColumnWidth(i);
  *count = n;
  return S_OK;
}

HRESULT iTreeListView::SetColumnWidths(const int *widths, unsigned count) {
  if (!widths) return E_INVALIDARG;
  SetColumnWidths(widths, count, false);
  return S_OK;
}

HRESULT iTreeListView::GetExpandState(unsigned char *bits, unsigned *size) {
  if (!size) return E_POINTER;
  if (!bits) return E_INVALIDARG;
  unsigned room = *size, used = 0;
  for (unsigned item = 0; item < ItemCount() && item / 8 < room; ++item) {
    unsigned byte = item / 8;
    // Each byte is cleared at its first item, so the caller need not prepare the buffer.
    if (item % 8 == 0) bits[byte] = 0;
    // One bit for each item, the highest first: item 10 is bit 0x20 of byte 1. A short buffer
    // receives the leading items, and size returns the bytes used.
    if (IsExpanded(item)) bits[byte] = static_cast<unsigned char>(bits[byte] | (0x80u >> (item % 8)));
    used = byte + 1;
  }
  *size = used;
  return S_OK;
}

HRESULT iTreeListView::SetExpandState(const unsigned char *bits, unsigned size) {
  if (!bits) return E_INVALIDARG;
  for (unsigned item = 0; item < ItemCount() && item / 8 < size; ++item) {
    bool open = (bits[item / 8] & (0x80u >> (item % 8))) != 0;
    // Looked up anew for each item, because opening or closing an earlier one shifts the rows
    // below it. An item that has no row at this moment is passed over.
    unsigned row = RowOfItem(item);
    if (row >= RowCount() || !HasChildren(item) || open == IsExpanded(item)) continue;
    if (open)
      ExpandItem(row, false);
    else
      CollapseItem(row, false);
  }
  // Done once after the last change, not for each item.
  UpdateScrollBars();
  return S_OK;
}

// ---- window ------------------------------------------------------------------------------

LRESULT CALLBACK iTreeListView::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Zero until WM_NCCREATE has stored the view and again after WM_NCDESTROY; messages at those
  // times get the default treatment.
  auto *view = reinterpret_cast<iTreeListView *>(GetWindowLongPtrW(window, 0));
  if (message == WM_NCCREATE) {
    auto *create = reinterpret_cast<CREATESTRUCTW *>(lParam);
    auto *face = create ? static_cast<ITreeListView *>(create->lpCreateParams) : nullptr;
    view = static_cast<iTreeListView *>(face);
    // Returning FALSE here makes CreateWindowExW fail, so no window of the class exists without a
    // view.
    if (!view) return FALSE;
    SetWindowLongPtrW(window, 0, reinterpret_cast<LONG_PTR>(view));
    // Set before the message is handled, as the handlers work with the member and not with a
    // parameter.
    view->hwnd = window;
  }
  if (!view) return DefWindowProcW(window, message, wParam, lParam);
  try {
    // While this lasts the drag procedures receive the messages in place of WindowProc.
    // WM_NCDESTROY is excepted, since DefaultWindowProc must see it to detach the window.
    if (view->pressedPart == 5 && message != WM_NCDESTROY) {  // a thumb is being dragged
      return view->pressedBar == 1 ? view->VertThumbProc(message, wParam, lParam)
                                   : view->HorzThumbProc(message, wParam, lParam);
    }
    return view->WindowProc(message, wParam, lParam);
  } catch (const std::bad_alloc &) {
    // An exception must not pass through the system's call into this procedure, so a failed
    // allocation ends the message with 0.
    return 0;
  }
}

LRESULT iTreeListView::DefaultWindowProc(unsigned message, WPARAM wParam, LPARAM lParam) {
  HWND window = hwnd;
  LRESULT result = DefWindowProcW(window, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    // The last message of a window: both links between window and view are cut. The view itself
    // lives on by its reference count and can be given a new window.
    SetWindowLongPtrW(window, 0, 0);
    hwnd = nullptr;
    return 0;
  }
  return result;
}

LRESULT iTreeListView::OnCreateMessage() {
  OnCreate(hwnd);
  // A window made again after WM_DESTROY finds the layout and the scroll position of the earlier
  // one, unless SetData has come in between.
  if (!layoutKept) {
    originX = originY = 0;
    Layout();
  }
  MeasureAfterLayout();
  UpdateScrollBars();
  // Told last, when layout and scroll bars are ready.
  if (events) events->OnCreated(hwnd);
  return 0;
}

LRESULT iTreeListView::WindowProc(unsigned message, WPARAM wParam, LPARAM lParam) {
  LRESULT handled = 0;
  // HandleMessage has the first say; what it reports as handled does not reach the switch.
  if (HandleMessage(hwnd, message, wParam, lParam, &handled)) return handled;
  switch (message) {
    case WM_NCCREATE:
      return DefaultWindowProc(message, wParam, lParam);
    case WM_CREATE:
      return OnCreateMessage();
    case WM_DESTROY:
      // The events hear of it while the handle is still valid; hwnd is cleared later, at
      // WM_NCDESTROY.
      if (events) events->OnDestroyed(hwnd);
      OnDestroy(hwnd);
      CloseEditor(true);
      Replace(&drawFrame, static_cast<IDrawFrame *>(nullptr));
      layoutKept = true;
      return 0;
    case WM_SIZE:
      OnSize();
      return 0;
    case WM_SETFONT:
      ChangeFont(reinterpret_cast<HFONT>(wParam), LOWORD(lParam) != 0);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(font);
    case WM_PAINT:
      OnPaint();
      return 0;
    case WM_ERASEBKGND:
      // Reports the background as erased, so the class brush does not fill it before OnPaint
      // draws.
      return 1;
    case WM_NCCALCSIZE:
      return OnNcCalcSize(wParam, lParam);
    case WM_NCHITTEST:
      return OnNcHitTest(lParam);
    case WM_NCPAINT:
      OnNcPaint();
      return 0;
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
      // The view works its scroll bars itself; the default procedure would start its own tracking
      // loop for a press on them.
      if (wParam == HTVSCROLL || wParam == HTHSCROLL) {
        OnNcButtonDown(wParam, lParam);
        return 0;
      }
      // HTMENU is the hit code under which presses reach the header; other non-client hits go on
      // to the default.
      if (wParam == HTMENU) {
        OnHeaderButton(lParam, message == WM_NCLBUTTONDBLCLK);
        return 0;
      }
      break;
    case WM_NCMOUSEMOVE:
      OnNcMouseMove(lParam);
      break;
    case WM_SETCURSOR:
      // Inside the client the default applies; elsewhere the view sets its own cursor, and the 1
      // stops further handling.
      if (LOWORD(lParam) == HTCLIENT) break;
      SetCursor(cursor ? cursor : LoadCursorW(nullptr, IDC_ARROW));
      return 1;
    case WM_MOUSEACTIVATE: {
      HWND focus = GetFocus();
      // Focus that is already with the editor stays there, or a click would take it away from the
      // text being edited.
      if (focus != hwnd && (!editor || focus != editor)) SetFocus(hwnd);
      return MA_ACTIVATE;
    }
    case WM_GETMINMAXINFO: {
      auto *limits = reinterpret_cast<MINMAXINFO *>(lParam);
      if (limits) limits->ptMinTrackSize = POINT{128, 128};
      return 0;
    }
    case WM_GETDLGCODE:
      // Inside a dialog the arrow keys would otherwise move the focus between controls.
      return DLGC_WANTARROWS;
    case WM_KEYDOWN:
      OnKeyDown(wParam);
      return 0;
    case WM_COMMAND:
      if (OnCommand(wParam, lParam)) return 0;
      break;
    case WM_CTLCOLOREDIT: {
      // The editor is drawn in the window colours.
      auto dc = reinterpret_cast<HDC>(wParam);
      SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
      SetBkColor(dc, GetSysColor(COLOR_WINDOW));
      // A system brush, which nobody has to delete.
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
    }
    case WM_LBUTTONDOWN:
      OnButtonDown(wParam, lParam);
      return 0;
    case WM_LBUTTONDBLCLK:
      OnDoubleClick(lParam);
      return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
      OnOtherButton(message, lParam);
      // Leaves the switch for the default procedure, which among other things turns WM_RBUTTONUP
      // into WM_CONTEXTMENU.
      break;
    case WM_NCLBUTTONUP:
      // A negative pressedPart means that no part of the frame is held down.
      if (pressedPart >= 0) {
        OnNcButtonUp();
        return 0;
      }
      break;
    case WM_CAPTURECHANGED:
    case WM_CANCELMODE:
      cancelMark = true;
      // With the capture gone the button's release may not arrive, so the pressed part is let go
      // here.
      if (pressedPart >= 0) ClearPressed();
      break;
    case WM_TIMER:
      if (wParam == kSmoothTimer) {
        SmoothStep();
        return 0;
      }
      // Timers 101 to 104 go to OnScrollTimer; an identifier that is neither these nor the smooth
      // timer falls to the default.
      if (wParam >= 101 && wParam <= 104) {
        OnScrollTimer(wParam);
        return 0;
      }
      break;
    case WM_HSCROLL:
      OnScroll(SB_HORZ, wParam);
      return 0;
    case WM_VSCROLL:
      OnScroll(SB_VERT, wParam);
      return 0;
    case WM_MOUSEWHEEL:
      OnWheel(wParam, false);
      return 0;
    case WM_MOUSEHWHEEL:
      OnWheel(wParam, true);
      return 0;
    case WM_SETFOCUS:
      OnSetFocus();
      break;
    case WM_KILLFOCUS:
      OnKillFocus(reinterpret_cast<HWND>(wParam));
      break;
    default:
      break;
  }
  return DefaultWindowProc(message, wParam, lParam);
}

int iTreeListView::TranslateAccelerator(MSG *msg) {
  if (!msg || !hwnd) return 0;
  // While a multi-line editor is open the short table applies, leaving Return, the arrows and
  // Ctrl+A to the editor.
  HACCEL table = editor && (editorFlags & TLIF_MULTILINE) ? accelerators[1] : accelerators[0];
  // A matching key is sent to the view as WM_COMMAND and ends in OnCommand. The result 1 tells the
  // message loop that the key is used up and must not be dispatched as well.
  return ::TranslateAcceleratorW(hwnd, table, msg) ? 1 : 0;
}
