// The grid's object, window and layout: creation, fonts and colours, the cumulative column
// and row edges, header sizes, cell and part rectangles, the hit test, the scroll extent
// and the reaction to size changes and to changed data.
#include "grid/chart.h"
#include "grid/ccnotify.h"

#include <algorithm>

#include "objects/strings.h"

namespace {
// Keeps the grid's geometry as cumulative edges: columns and rows store where each one ends in
// unscrolled content, so a size is the difference of two neighbours and a position is found by
// binary search. Changes of data, fonts or sizes rebuild the edges, and UpdateExtent passes their
// totals to the scroll bars. The rectangle methods add the header sizes and origin, the scroll
// offset that goes negative as the content moves, to get client coordinates; the hit test
// subtracts them again. Layout also works before a window exists, so window calls are guarded by
// hwnd.
const WCHAR kClassName[] = u"vxChart";

// Measures a capital X on a screen DC; a null font means ANSI_VAR_FONT. The old font is selected
// back before the release, so the DC does not go back holding the caller's font.
SIZE ExtentOfX(HFONT font) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(ANSI_VAR_FONT));
  SIZE size{};
  GetTextExtentPoint32W(dc, u"X", 1, &size);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return size;
}

// Null and empty text both measure 0, so titles and texts from a data handler can be passed in
// unchecked.
int TextWidth(HDC dc, const WCHAR *text) {
  if (!text) return 0;
  int n = int(StrLenW(text));
  SIZE size{};
  if (n) GetTextExtentPoint32W(dc, text, n, &size);
  return size.cx;
}
}  // namespace

CChartControl::CChartControl(TitleFunction title) : titleFunction(title) {
  editor.grid = this;
  ownData = new ccData(1, 1);
  headerFont = cellFont = static_cast<HFONT>(GetStockObject(ANSI_VAR_FONT));
  // Fonts come before the data: SetDataHandler derives row heights from lineHeight and measures
  // titles with headerFont.
  SetFonts(cellFont, headerFont);
  SetDataHandler(ownData);
  // COLORREF(-1) marks a slot as unset; GetColour then answers with the system colour.
  for (COLORREF &c : colours) c = COLORREF(-1);
}

CChartControl::~CChartControl() {
  // The window may outlive the object. With its stored pointer cleared, ClassProc passes later
  // messages to DefWindowProcW and does not touch the dead grid.
  if (hwnd && IsWindow(hwnd)) SetWindowLongPtrW(hwnd, 0, 0);
  if ((state & kOwnAccelerators) && accelerators) DestroyAcceleratorTable(accelerators);
  if (dropTarget) {
    dropTarget->Release();
    dropTarget = nullptr;
  }
  // Only the grid's own data object and relay are deleted; handlers supplied by a caller stay the
  // caller's.
  if (data == ownData) data = nullptr;
  delete ownData;
  if (ownNotify && notify == static_cast<vChartNotifyHandler *>(ownNotify)) notify = nullptr;
  delete ownNotify;
  ownNotify = nullptr;
}

// A caller's handler replaces and deletes the default relay, and the result is null. Passing null
// creates the relay if needed, installs it and returns it, still owned by the grid. A relay made
// before the window exists starts with a null parent and finds it when it first sends.
vChartNotifyHandler *CChartControl::SetNotifyHandler(vChartNotifyHandler *handler) {
  if (handler) {
    if (ownNotify && notify == static_cast<vChartNotifyHandler *>(ownNotify)) notify = nullptr;
    delete ownNotify;
    ownNotify = nullptr;
    notify = handler;
    return nullptr;
  }
  if (!ownNotify) ownNotify = new ccNotify(this, hwnd ? GetParent(hwnd) : nullptr);
  notify = ownNotify;
  return ownNotify;
}

CChartControl::EdWnd::~EdWnd() {
  // The EDIT window may outlive the object (it goes with the grid's window): it gets its
  // own procedure back and forgets the object.
  if (window && IsWindow(window)) {
    if (previous) SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  }
  if (accelerators) DestroyAcceleratorTable(accelerators);
}

// Routes messages to the object whose pointer is kept in the window's extra bytes. WM_NCCREATE
// stores it from the creation parameter; messages that arrive earlier, or after the destructor has
// cleared it, get the default handling.
LRESULT CALLBACK CChartControl::ClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto *grid = reinterpret_cast<CChartControl *>(GetWindowLongPtrW(window, 0));
  if (message == WM_NCCREATE) {
    auto *cs = reinterpret_cast<CREATESTRUCTW *>(lParam);
    grid = static_cast<CChartControl *>(cs->lpCreateParams);
    SetWindowLongPtrW(window, 0, reinterpret_cast<LONG_PTR>(grid));
    if (grid) grid->hwnd = window;
  }
  if (!grid) return DefWindowProcW(window, message, wParam, lParam);
  LRESULT result = 0;
  // A C++ exception must not unwind through the system's message dispatch, so it stops here and
  // the message answers 0.
  try {
    result = grid->WindowProc(message, wParam, lParam);
  } catch (...) {
    result = 0;
  }
  // WM_NCDESTROY is the last message of a window, so hwnd stays valid for WindowProc until that
  // message has been handled.
  if (message == WM_NCDESTROY) grid->hwnd = nullptr;
  return result;
}

// May run once per Create: the earlier table is destroyed before a new one is made, and
// kOwnAccelerators records that the grid has to free it.
void CChartControl::BuildAccelerators() {
  if ((state & kOwnAccelerators) && accelerators) DestroyAcceleratorTable(accelerators);
  // In a window with WS_DLGFRAME, Tab and Shift+Tab send their own commands 107 and 108; otherwise
  // they share 102 and 103 with the Right and Left arrows.
  bool dialogTabs = hwnd && (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_DLGFRAME);
  ACCEL table[] = {
      {FVIRTKEY, VK_RETURN, 101},
      {FVIRTKEY, VK_TAB, WORD(dialogTabs ? 107 : 102)},
      {FVIRTKEY | FSHIFT, VK_TAB, WORD(dialogTabs ? 108 : 103)},
      {FVIRTKEY, VK_RIGHT, 102},
      {FVIRTKEY, VK_LEFT, 103},
      {FVIRTKEY, VK_UP, 105},
      {FVIRTKEY, VK_DOWN, 104},
      {FVIRTKEY | FALT, VK_DOWN, 106},
  };
  accelerators = CreateAcceleratorTableW(table, int(std::size(table)));
  state |= kOwnAccelerators;
  // The editor's table is made once and kept until EdWnd is destroyed. It leaves out Left and
  // Right, so those keys still reach the edit window and move its caret.
  if (!editor.accelerators) {
    ACCEL own[] = {
        {FVIRTKEY, VK_RETURN, 101}, {FVIRTKEY, VK_TAB, 102},  {FVIRTKEY | FSHIFT, VK_TAB, 103},
        {FVIRTKEY | FALT, VK_DOWN, 106}, {FVIRTKEY, VK_UP, 105}, {FVIRTKEY, VK_DOWN, 104},
    };
    editor.accelerators = CreateAcceleratorTableW(own, int(std::size(own)));
  }
}

BOOL CChartControl::Create(DWORD windowStyle, const RECT *rect, HWND parent) {
  HINSTANCE instance =
      parent ? reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE)) : GetModuleHandleW(nullptr);
  WNDCLASSW wc{};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = &CChartControl::ClassProc;
  // Room for one 64-bit object pointer at offset 0, where ClassProc and the destructor access it.
  wc.cbWndExtra = 8;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = kClassName;
  // The class may be left from a module that was unloaded since (or another module's copy
  // of this code): its procedure is not this one, so it is registered anew.
  WNDCLASSW existing{};
  if (GetClassInfoW(instance, kClassName, &existing) && existing.lpfnWndProc != wc.lpfnWndProc)
    UnregisterClassW(kClassName, instance);
  // The result is ignored because registration also fails when the class is already there with
  // this same procedure; CreateWindowExW shows whether the class is usable.
  RegisterClassW(&wc);
  // ClassProc clears hwnd during this call, so a failed creation below leaves the grid without a
  // window.
  if (hwnd) DestroyWindow(hwnd);
  // The low 16 bits of a window style belong to the window class, so they come from windowStyle,
  // while the grid's high bits are kept: style 0x00030004 with windowStyle 0x50000001 gives
  // 0x00030001.
  style = (style & 0xFFFF0000u) | (windowStyle & 0xFFFFu);
  columnHeaderHeight = (style & CHS_THINHEADER) ? 7 : headerExtent.cy;
  RECT r{CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT};
  if (rect)
    r = *rect;
  else if (parent)
    ::GetClientRect(parent, &r);
  DWORD exStyle = (windowStyle & WS_BORDER) ? WS_EX_CLIENTEDGE : WS_EX_STATICEDGE;
  // With neither rect nor parent the size must stay CW_USEDEFAULT; subtracting the equal defaults
  // would give 0.
  int width = rect || parent ? r.right - r.left : CW_USEDEFAULT, height = rect || parent ? r.bottom - r.top : CW_USEDEFAULT;
  HWND made = CreateWindowExW(exStyle, kClassName, u"", windowStyle | WS_CLIPCHILDREN, r.left, r.top, width, height,
                              parent, nullptr, instance, this);
  if (!made) return FALSE;
  hwnd = made;
  BuildAccelerators();
  // Passing the current handler keeps the data but lays everything out again, now with a window to
  // measure against. It also drops the current cell and the selection.
  SetDataHandler(data);
  UpdateExtent();
  return TRUE;
}

// Returns the bits that differ between the old and the new style, with or without a window.
DWORD CChartControl::SetStyle(DWORD newStyle) {
  DWORD changed = style ^ newStyle;
  style = newStyle;
  if (!hwnd) return changed;
  LONG_PTR ws = GetWindowLongPtrW(hwnd, GWL_STYLE);
  // Only the low half goes into the window's style; the high half there holds the system's WS_
  // bits, and the grid's high bits live in style alone.
  LONG_PTR wanted = (ws & ~LONG_PTR(0xFFFF)) | LONG_PTR(style & 0xFFFF);
  if (wanted != ws) SetWindowLongPtrW(hwnd, GWL_STYLE, wanted);
  if (changed & CHS_REFRAME)
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (changed & CHS_THINHEADER) columnHeaderHeight = (style & CHS_THINHEADER) ? 7 : headerExtent.cy;
  // Showing, hiding or thinning a header changes the cell area although the client size is the
  // same, so OnSize is called to refit a fill-width column, the scroll extent and the editor.
  if (changed & (CHS_NOCOLUMNHEADER | CHS_NOROWHEADER | CHS_THINHEADER)) {
    RECT c{};
    ::GetClientRect(hwnd, &c);
    OnSize(c.right, c.bottom);
  }
  InvalidateRect(hwnd, nullptr, TRUE);
  return changed;
}

void CChartControl::SetFonts(HFONT cell, HFONT header) {
  HFONT fallback = static_cast<HFONT>(GetStockObject(ANSI_VAR_FONT));
  cellFont = cell ? cell : fallback;
  headerFont = header ? header : fallback;
  cellExtent = ExtentOfX(cellFont);
  headerExtent = ExtentOfX(headerFont);
  cellExtent.cy += 2;
  headerExtent.cy += 2;
  int oldLine = lineHeight;
  lineHeight = std::max(cellExtent.cy, headerExtent.cy);
  columnHeaderHeight = headerExtent.cy;
  uniformHeight = lineHeight + 2;
  // A new line height resets all rows to one height, dropping individual ones. A lineHeight of 15
  // gives uniform rows of 17, so the edges run 17, 34, 51.
  if (lineHeight != oldLine) {
    int h = (style & CHS_UNIFORMROWS) ? std::max(lineHeight + 2, 10) : lineHeight;
    int edge = 0;
    for (UINT r = 0; r < rows.Count(); ++r) rows[r].edge = edge += h;
    totalHeight = edge;
  }
  if (editor.window) SendMessageW(editor.window, WM_SETFONT, reinterpret_cast<WPARAM>(cellFont), TRUE);
  if (hwnd) {
    // The thin header's fixed 7 pixels replace the font height set above; for a grid without a
    // window, Create makes the same choice later.
    columnHeaderHeight = (style & CHS_THINHEADER) ? 7 : headerExtent.cy;
    InvalidateRect(hwnd, nullptr, TRUE);
    UpdateExtent();
  }
}

// Six system colour indexes have an override slot; other indexes, and slots still unset, are
// answered by GetSysColor.
COLORREF CChartControl::GetColour(int index) const {
  int slot = -1;
  switch (index) {
    case COLOR_BTNFACE: slot = 0; break;
    case COLOR_BTNHIGHLIGHT: slot = 1; break;
    case COLOR_BTNSHADOW: slot = 2; break;
    case COLOR_BTNTEXT: slot = 3; break;
    case COLOR_HIGHLIGHT: slot = 4; break;
    case COLOR_WINDOWTEXT: slot = 5; break;
    default: break;
  }
  if (slot >= 0 && colours[slot] != COLORREF(-1)) return colours[slot];
  return GetSysColor(index);
}

// Highlight and window text return to the system colours with each call, and COLORREF(-1) as an
// argument does the same for its slot. Nothing is repainted here.
void CChartControl::SetColours(COLORREF face, COLORREF highlight, COLORREF shadow, COLORREF textColour) {
  colours[0] = face;
  colours[1] = highlight;
  colours[2] = shadow;
  colours[3] = textColour;
  colours[4] = colours[5] = COLORREF(-1);
}

// With CHS_ROWTITLES the data's column 0 supplies the row titles and is not a grid column, so data
// with 5 columns shows 4. Negative counts become 0.
void CChartControl::DataSize(int *columnCount, int *rowCount) const {
  int c = 0, r = 0;
  if (data) data->GetSize(&c, &r);
  if (style & CHS_ROWTITLES) c = std::max(0, c - 1);
  *columnCount = std::max(0, c);
  *rowCount = std::max(0, r);
}

// Height of a row that has no edge yet. A common height, asked for with index -1, wins over the
// row's own, and 0 means not given. Without a common height, an own height of 20 and an extra of 3
// give 24; an own height of 0 gives lineHeight + 3.
int CChartControl::NewRowHeight(int row, bool uniformRows) {
  if (uniformRows) return data->GetColumnInfo(unsigned(-1), CCI_ROWEXTRA) + uniformHeight;
  int all = data->GetColumnInfo(unsigned(-1), CCI_ROWHEIGHT);
  int extra = data->GetColumnInfo(unsigned(row), CCI_ROWEXTRA);
  if (all) return all + 1 + extra;
  int own = data->GetColumnInfo(unsigned(row), CCI_ROWHEIGHT);
  return (own ? own + 1 : lineHeight) + extra;
}

// Installs a handler and rebuilds the layout from it. Null switches to an owned 0 x 0 data object
// unless the grid already uses its own; the current handler just causes a new layout.
void CChartControl::SetDataHandler(vChartDataHandler *handler) {
  // The editor is closed and the deselection reported first, while the old data and the cells
  // passed to the hook still exist.
  ShowEditor(FALSE, FALSE);
  if (notify) {
    if (selection.Count())
      notify->OnSelChange(nullptr, 0, selection.Items(), int(selection.Count()));
    else if (current.column >= 0 || current.row >= 0)
      notify->OnSelChange(nullptr, 0, &current, 1);
  }
  if (!data && !ownData) data = ownData = new ccData(0, 0);
  if (handler != data) {
    if (handler) {
      // The owned default goes as soon as it is replaced; a caller's handler that is replaced is
      // left alone.
      if (data == ownData) {
        delete ownData;
        ownData = nullptr;
      }
      data = handler;
    } else if (data != ownData) {
      data = ownData = new ccData(0, 0);
    }
    state &= ~kKeepWidths;
    if (uniformHeight == 0) uniformHeight = lineHeight;
  }
  // Cell positions refer to the previous contents, so neither the current cell nor the selection
  // is carried over.
  current = tagCELL{-1, -1};
  selection.SetSize(0);
  // A positive common row height overrides the line height that SetFonts derived from the fonts.
  int rowHeight = data->GetColumnInfo(unsigned(-1), CCI_ROWHEIGHT);
  if (rowHeight > 0) lineHeight = rowHeight;
  int columnCount = 0, rowCount = 0;
  DataSize(&columnCount, &rowCount);
  UINT oldColumns = columns.Count();
  columns.SetSize(UINT(columnCount));
  int defaultWidth = data->GetColumnInfo(unsigned(-1), CCI_DEFAULTWIDTH);
  if (defaultWidth <= 0) defaultWidth = 50;
  // Existing columns keep their widths across a change of data; added ones get the default. The
  // order must be left to right, as each start is the edge before it: after an edge of 120, a
  // default of 50 gives 170, then 220.
  for (UINT c = oldColumns; c < columns.Count(); ++c) columns[c].edge = ColumnLeft(int(c)) + defaultWidth;
  for (UINT c = 0; c < columns.Count(); ++c) {
    int align = data->GetColumnInfo(c, CCI_ALIGN);
    columns[c].align = (align >= 1 && align <= 3) ? align : 0;
  }
  rows.SetSize(UINT(rowCount));
  bool uniform = style & CHS_UNIFORMROWS;
  int edge = 0;
  for (UINT r = 0; r < rows.Count(); ++r) {
    rows[r] = Edge{edge += NewRowHeight(int(r), uniform), 0};
  }
  totalWidth = columns.Count() ? columns[columns.Count() - 1].edge : 0;
  totalHeight = edge;
  rowHeaderWidth = OptimalWidth(-1, 10) + 2;
  // Widths are fitted without repainting, because the invalidation at the end covers the whole
  // window.
  if (style & CHS_AUTOWIDTH)
    for (int c = 0; c < columnCount; ++c) SetColumnWidth(c, OptimalWidth(c, 10), FALSE);
  UpdateExtent();
  if (hwnd) InvalidateRect(hwnd, nullptr, TRUE);
}

// Returns the change in width, or 0 when the column is out of range or nothing changed. A width of
// -1 fills the client area up to 3 pixels from its right side, other negative values ask for the
// optimal width, and both need a window.
int CChartControl::SetColumnWidth(int column, int width, BOOL repaint) {
  if (column < 0 || column >= int(columns.Count())) return 0;
  if (width == -1) {
    if (!hwnd) return 0;
    RECT c{};
    ::GetClientRect(hwnd, &c);
    width = c.right - 3 - RowHeaderWidth();
  } else if (width < 0) {
    if (!hwnd) return 0;
    width = OptimalWidth(column, 10);
  }
  // The limits apply to computed widths as well. With edges 80 and 160, asking for 5 in column 0
  // gives 10, so diff is -70 and the edges become 10 and 90.
  width = std::min(std::max(width, 10), kMaxColumnWidth);
  int old = columns[UINT(column)].edge - ColumnLeft(column);
  int diff = width - old;
  if (!diff) return 0;
  int oldRight = columns[UINT(column)].edge;
  for (UINT c = UINT(column); c < columns.Count(); ++c) columns[c].edge += diff;
  totalWidth = columns[columns.Count() - 1].edge;
  if (!hwnd) return diff;
  UpdateExtent();
  if (repaint) {
    RECT c{};
    ::GetClientRect(hwnd, &c);
    int a = RowHeaderWidth();
    int from = columns[UINT(column)].align >= 2 ? ColumnLeft(column) : oldRight - 2;
    RECT strip{a + origin.x + std::min(from, oldRight - 2), 0, c.right, c.bottom};
    InvalidateRect(hwnd, &strip, TRUE);
    if (data->GetCellFlags(DataColumn(column), unsigned(-1)) & CCF_OWNERDRAW) {
      RECT full{};
      GetCellRect(column, -1, &full);
      InvalidateRect(hwnd, &full, TRUE);
    }
  }
  // An editor further left is unaffected; one in this column or to its right has to follow the
  // moved edges.
  if ((state & kEditorShown) && editor.window && editor.cell.column >= column) {
    RECT r{};
    GetPartRect(&r, 9);
    SetWindowPos(editor.window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  return diff;
}

// Returns the index after the last one written: for columns 2 to 4 it fills widths[0] to widths[2]
// and returns 5. last is cut to the final column, but first must not be negative. If first lies
// beyond the end, nothing is written and first comes back.
int CChartControl::GetColumnWidths(int *widths, int first, int last) const {
  int count = int(columns.Count());
  last = std::min(last, count - 1);
  int i = first;
  for (; i <= last; ++i) widths[i - first] = columns[UINT(i)].edge - ColumnLeft(i);
  return i;
}

const WCHAR *CChartControl::RowTitle(int row) {
  if (style & CHS_ROWNUMBERS) {
    // One buffer per thread, so a number is valid only until the next numbered title is made on
    // that thread.
    static thread_local WCHAR number[16];
    int n = 0;
    WCHAR digits[16];
    unsigned v = unsigned(row);
    // Digits come out lowest first and are reversed below: 120 yields 0, 2, 1. The loop body runs
    // at least once, so row 0 gives "0".
    do {
      digits[n++] = WCHAR(u'0' + v % 10);
      v /= 10;
    } while (v);
    for (int i = 0; i < n; ++i) number[i] = digits[n - 1 - i];
    number[n] = 0;
    return number;
  }
  if (style & CHS_ROWTITLES) return data->GetText(0, unsigned(row));
  const WCHAR *title = data->GetRowTitle(unsigned(row));
  return data == ownData ? title : Title(title);
}

// Returns the width that fits the content, or that of the row headers for column -1. It asks for
// and measures the text of every row unless a fill width, a fixed width or a header style settles
// the matter, so the cost grows with the row count.
int CChartControl::OptimalWidth(int column, int minimum) {
  if (column >= 0 && column < int(columns.Count()) && data->GetColumnInfo(DataColumn(column), CCI_FILLWIDTH)) {
    RECT area{};
    GetPartRect(&area, 1);
    return area.right - area.left;
  }
  HDC dc = GetDC(nullptr);
  int best = minimum;
  if (column < 0) {
    if (style & CHS_ROWHEADERWIDTH) {
      best = std::max(best, data->GetColumnInfo(0, CCI_ROWHEADERWIDTH));
    } else if (style & CHS_ROWNUMBERS) {
      HGDIOBJ old = SelectObject(dc, headerFont);
      // One number stands for all rows: ten times the count has one digit more than the count
      // itself, so 250 rows are measured as "2500".
      best = std::max(best, TextWidth(dc, RowTitle(int(rows.Count()) * 10)) + 4);
      SelectObject(dc, old);
    } else if (!(style & CHS_NOROWHEADER)) {
      HGDIOBJ old = SelectObject(dc, headerFont);
      for (UINT r = 0; r < rows.Count(); ++r) best = std::max(best, TextWidth(dc, RowTitle(int(r))) + 4);
      SelectObject(dc, old);
    }
    if (data->GetColumnInfo(unsigned(-1), CCI_ROWMARKER)) best += markerWidth;
    ReleaseDC(nullptr, dc);
    return best + 1;
  }
  int fixed = data->GetColumnInfo(unsigned(column), CCI_WIDTH);
  // Both 0 and -1 mean that the handler fixes no width, and the texts are measured instead.
  if (fixed != 0 && fixed != -1) {
    ReleaseDC(nullptr, dc);
    return fixed + 1;
  }
  unsigned dc0 = DataColumn(column);
  HGDIOBJ old = SelectObject(dc, headerFont);
  best = std::max(best, TextWidth(dc, Title(data->GetColumnTitle(dc0))) + 4);
  SelectObject(dc, cellFont);
  int margin = data->GetColumnInfo(unsigned(-1), CCI_TEXTMARGIN);
  if (!margin) margin = 4;
  for (UINT r = 0; r < rows.Count(); ++r) best = std::max(best, TextWidth(dc, data->GetText(dc0, r)) + margin);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  int extra = data->GetColumnInfo(dc0, CCI_EXTRAWIDTH);
  // Marker and extra width share the same space: an extra of 6 with a markerWidth of 10 adds 10,
  // not 16.
  if (data->GetColumnInfo(dc0, CCI_MARKERSPACE)) extra = std::max(extra, markerWidth);
  return best + extra + 1;
}

// Unlike NewRowHeight, this never lets a row's own height fall below lineHeight. With a lineHeight
// of 17, an own height of 0 gives 17 and one of 30 gives 31, each plus the row's extra.
int CChartControl::RowHeight(int row, int minimum) {
  if (style & CHS_UNIFORMROWS) return uniformHeight;
  int h = std::max(data->GetColumnInfo(unsigned(row), CCI_ROWHEIGHT) + 1, lineHeight) +
          data->GetColumnInfo(unsigned(row), CCI_ROWEXTRA);
  return std::max(h, minimum);
}

int CChartControl::SetRowHeight(int row, int height, BOOL repaint) {
  if (row < 0 || row >= int(rows.Count())) return 0;
  int old = rows[UINT(row)].edge - RowTop(row);
  // Uniform rows share one height, so a change to one row rebuilds all edges. moved is the shift
  // of this row's top: row 10 going from 17 to 20 pixels moves from 170 to 200, so 30.
  if (style & CHS_UNIFORMROWS) {
    if (height == uniformHeight) return 0;
    uniformHeight = std::max(height, lineHeight);
    int oldTop = RowTop(row), edge = 0;
    for (UINT r = 0; r < rows.Count(); ++r) rows[r].edge = edge += height;
    totalHeight = edge;
    int moved = RowTop(row) - oldTop;
    if (moved && hwnd) ScrollVert(hwnd, moved, &origin, nullptr, TRUE);
    if (repaint && hwnd) InvalidateRect(hwnd, nullptr, TRUE);
    UpdateExtent();
    return (rows[UINT(row)].edge - RowTop(row)) - old;
  }
  // lineHeight is the lower limit. The difference is added to this row's edge and to all later
  // ones, which keeps the edges cumulative.
  int diff = std::max(height, lineHeight) - old;
  if (!diff) return 0;
  for (UINT r = UINT(row); r < rows.Count(); ++r) rows[r].edge += diff;
  totalHeight = rows[rows.Count() - 1].edge;
  state |= kRowHeightChanged;
  if (repaint && hwnd) {
    RECT c{};
    ::GetClientRect(hwnd, &c);
    RECT strip{0, ColumnHeaderHeight() + origin.y + RowTop(row), c.right, c.bottom};
    InvalidateRect(hwnd, &strip, TRUE);
  }
  UpdateExtent();
  return diff;
}

// Takes the totals from the last edges, so it has to run after edges change. The totals are
// refreshed even without a window; the scroll bars count the headers as part of the content.
void CChartControl::UpdateExtent() {
  totalWidth = columns.Count() ? columns[columns.Count() - 1].edge : 0;
  totalHeight = rows.Count() ? rows[rows.Count() - 1].edge : 0;
  if (!hwnd) return;
  RECT content{0, 0, RowHeaderWidth() + totalWidth, ColumnHeaderHeight() + totalHeight};
  UpdateScrollBars(hwnd, &content, &origin);
}

// Uses the caller's rectangle, else the window's client area, else 100 x 100, so geometry can be
// asked for before Create.
RECT CChartControl::ClientOr(const RECT *client) const {
  RECT c{0, 0, 100, 100};
  if (client)
    c = *client;
  else if (hwnd)
    ::GetClientRect(hwnd, &c);
  return c;
}

// An index out of range stands for the whole span, so (-1, 3) is all of row 3. With a 30-pixel row
// header, origin.x of -20 and a column from 50 to 100, left is 60 and right is 109. The result
// tells whether the rectangle meets the client area at all; it may still lie behind a header. out
// is optional and is filled in either case.
BOOL CChartControl::GetCellRect(int column, int row, RECT *out, const RECT *client) const {
  RECT c = ClientOr(client);
  int a = RowHeaderWidth(), b = ColumnHeaderHeight();
  RECT r{};
  if (column >= 0 && column < int(columns.Count())) {
    r.left = c.left + a + origin.x + ColumnLeft(column);
    r.right = c.left + a + origin.x + columns[UINT(column)].edge - 1;
  } else {
    r.left = c.left + a;
    r.right = std::min(c.right, int(c.left + a + origin.x + totalWidth));
  }
  if (rows.Count() == 0) {
    r.top = c.top + b;
    r.bottom = c.bottom;
  } else if (row >= 0 && row < int(rows.Count())) {
    r.top = c.top + b + origin.y + RowTop(row);
    r.bottom = c.top + b + origin.y + rows[UINT(row)].edge;
  } else {
    r.top = c.top + b;
    r.bottom = std::min(c.bottom, int(c.top + b + origin.y + totalHeight));
  }
  if (out) *out = r;
  RECT meet{};
  return IntersectRect(&meet, &r, &c);
}

void CChartControl::GetPartRect(RECT *out, int kind, const RECT *client) const {
  RECT c = ClientOr(client);
  int a = RowHeaderWidth(), b = ColumnHeaderHeight();
  RECT r{};
  // Kind 1 is the area beside and below the headers, 2 the same limited to the content's size, 3
  // the column header strip, 4 the row header strip, 8 the current cell and 9 that cell without
  // its drop button. Any other kind gives an empty rectangle.
  switch (kind) {
    case 1:
      r = RECT{c.left + a, c.top + b, c.right, c.bottom};
      break;
    case 2:
      r = RECT{c.left + a, c.top + b, std::min(int(c.left + a + totalWidth), int(c.right)),
               std::min(int(c.top + b + totalHeight), int(c.bottom))};
      break;
    case 3:
      r = RECT{c.left + a, c.top, c.right, c.top + b};
      break;
    case 4:
      r = RECT{c.left, c.top + b, c.left + a, c.bottom};
      break;
    case 8:
    case 9: {
      // Without a current column or row, that direction covers the whole content.
      if (current.column >= 0 && current.column < int(columns.Count())) {
        r.left = c.left + a + origin.x + ColumnLeft(current.column);
        r.right = c.left + a + origin.x + columns[UINT(current.column)].edge - 1;
      } else {
        r.left = c.left + a;
        r.right = std::min(int(r.left + totalWidth), int(c.right));
      }
      if (current.row >= 0 && current.row < int(rows.Count())) {
        r.top = c.top + b + origin.y + RowTop(current.row);
        r.bottom = c.top + b + origin.y + rows[UINT(current.row)].edge - 1;
      } else {
        r.top = c.top + b;
        r.bottom = std::min(int(r.top + totalHeight), int(c.bottom));
      }
      r.right = std::min(r.right, c.right);
      if (kind == 9 && current.column >= 0 && current.row >= 0 && data &&
          (data->GetCellFlags(DataColumn(current.column), unsigned(current.row)) & CCF_DROPBUTTON))
        r.right -= GetSystemMetrics(SM_CXVSCROLL);
      break;
    }
    default:
      break;
  }
  *out = r;
}

namespace {
// The first index whose edge is at least `value`; the count when none.
template <class Edges>
int FirstAtLeast(const Edges &edges, int count, int value) {
  // Edges must ascend. For edges 50, 100, 150 and value 100: mid 1 has 100, so high becomes 1; mid
  // 0 has 50, so low becomes 1, the answer. A value of 151 ends at 3, the count.
  int low = 0, high = count;
  while (low < high) {
    int mid = (low + high) / 2;
    if (edges[UINT(mid)].edge >= value)
      high = mid;
    else
      low = mid + 1;
  }
  return low;
}
// A header strip's hit at content position `at`: the border code when an edge lies strictly
// between at - 2 and at + 3 (the index is that edge's), else the plain code; 0 beyond the end.
template <class Edges>
int HeaderHit(const Edges &edges, int count, int at, int *index, int plain, int border) {
  auto near = [&](int edge) { return edge > at - 2 && edge < at + 3; };
  // The search starts two pixels back so that an edge just passed is still found. An edge at 50
  // counts as a border for positions 48 to 51.
  int k = FirstAtLeast(edges, count, at - 2);
  *index = k < count ? k : -1;
  if (k > 0 && k <= count && near(edges[UINT(k - 1)].edge)) {
    *index = k - 1;
    return border;
  }
  if (k < count && near(edges[UINT(k)].edge)) return border;
  return k < count ? plain : 0;
}
}  // namespace

// Returns 0 outside the client area or beyond the content, 2 for a cell, 3 or 4 for a column or
// row header, 5 for the corner, 6 or 7 for a column or row border, and 10 for the drop button.
// Indexes that do not apply are -1, and cell may be null.
int CChartControl::HitTest(POINT p, tagCELL *cell) const {
  tagCELL found{-1, -1};
  RECT c = ClientOr(nullptr);
  int code = 0;
  int a = RowHeaderWidth(), b = ColumnHeaderHeight();
  int columnCount = int(columns.Count()), rowCount = int(rows.Count());
  if (!PtInRect(&c, p)) {
    code = 0;
  } else if (p.y < c.top + b) {
    if (p.x < c.left + a) {
      code = 5;
    } else {
      code = HeaderHit(columns, columnCount, p.x - origin.x - a - c.left, &found.column, 3, 6);
    }
  } else if (p.x < c.left + a) {
    code = HeaderHit(rows, rowCount, p.y - origin.y - b - c.top, &found.row, 4, 7);
  } else {
    RECT used{};
    GetPartRect(&used, 2);
    if (PtInRect(&used, p)) {
      // Undoes what GetCellRect adds. With a 30-pixel header and origin.x of -20, client x 75 is
      // content x 65, which for edges 50 and 100 lies in column 1.
      int xc = p.x - origin.x - a - c.left, yc = p.y - origin.y - b - c.top;
      int k = FirstAtLeast(columns, columnCount, xc), r = FirstAtLeast(rows, rowCount, yc);
      found.column = k < columnCount ? k : -1;
      found.row = r < rowCount ? r : -1;
      code = 2;
      // The drop button can be hit only while the editor is visible; otherwise the same spot is an
      // ordinary cell hit.
      if (found.column >= 0 && found.row >= 0 && (state & kEditorShown) && editor.window &&
          IsWindowVisible(editor.window) &&
          (data->GetCellFlags(DataColumn(found.column), unsigned(found.row)) & CCF_DROPBUTTON)) {
        // A column that runs past the client area has its button at the client's right side.
        int right = std::min(int(c.right), int(a + origin.x + columns[UINT(found.column)].edge));
        if (p.x >= right - GetSystemMetrics(SM_CXVSCROLL)) code = 10;
      }
    }
  }
  if (cell) *cell = found;
  return code;
}

void CChartControl::EnsureVisible(int column, int row) {
  if (!hwnd) return;
  RECT cell{}, used{};
  GetCellRect(column, row, &cell);
  GetPartRect(&used, 1);
  int dx = 0, dy = 0;
  if (column >= 0) {
    if (cell.right > used.right) dx = cell.right - used.right;
    // The left side wins when the cell is wider than the area. For an area of 30 to 200 and a cell
    // of 20 to 250, dx is first 50, then -10, which brings the cell's start into view. Rows work
    // the same way with the top.
    if (cell.left - dx < used.left) dx = cell.left - used.left;
  }
  if (row >= 0) {
    if (cell.bottom > used.bottom) dy = cell.bottom - used.bottom;
    if (cell.top - dy < used.top) dy = cell.top - used.top;
  }
  if (dx || dy) ScrollBy(hwnd, dx, dy, &origin);
}

// Shifts the pixels already on screen: the cells in both directions, the column header only
// sideways and the row header only up and down. origin has its old value again on return.
BOOL CChartControl::ScrollContent(HWND window, int dx, int dy, const RECT *scroll, const RECT *clip) {
  RECT area{};
  GetPartRect(&area, 2);
  RECT c{};
  ::GetClientRect(window, &c);
  RECT cells{area.left, area.top, c.right, c.bottom};
  if (scroll) IntersectRect(&cells, &cells, scroll);
  if (clip) IntersectRect(&cells, &cells, clip);
  ::ScrollWindow(window, dx, dy, &cells, &cells);
  if (dx) {
    RECT strip{};
    GetPartRect(&strip, 3);
    strip.left = cells.left - 1;
    ::ScrollWindow(window, dx, 0, &strip, &strip);
  }
  if (dy) {
    RECT strip{};
    GetPartRect(&strip, 4);
    strip.top = cells.top - 1;
    ::ScrollWindow(window, 0, dy, &strip, &strip);
  }
  if (state & kEditorShown) {
    // The editor's new place is computed with origin as it will be after the scroll. An editor
    // that leaves the cell area entirely is closed; otherwise its window follows the cell.
    POINT keep = origin;
    origin.x += dx;
    origin.y += dy;
    RECT cell{}, used{};
    GetPartRect(&cell, 9);
    GetPartRect(&used, 2);
    RECT meet{};
    if (!IntersectRect(&meet, &cell, &used))
      ShowEditor(FALSE, FALSE);
    else if (editor.window)
      SetWindowPos(editor.window, nullptr, cell.left, cell.top, cell.right - cell.left, cell.bottom - cell.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    origin = keep;
  }
  return TRUE;
}

void CChartControl::OnScroll(int bar, WPARAM wParam) {
  int code = LOWORD(wParam);
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  if (!GetScrollInfo(hwnd, bar, &info)) return;
  int amount = 0;
  bool smooth = false;
  if (bar == SB_HORZ) {
    switch (code) {
      // A sideways line step is an eighth of the page: 50 pixels for a page of 400.
      case SB_LINELEFT: amount = -int(info.nPage / 8); smooth = true; break;
      case SB_LINERIGHT: amount = int(info.nPage / 8); smooth = true; break;
      case SB_PAGELEFT: amount = -int(info.nPage); smooth = true; break;
      case SB_PAGERIGHT: amount = int(info.nPage); smooth = true; break;
      default: amount = ScrollAmount(hwnd, bar, code); break;
    }
  } else {
    int count = int(rows.Count());
    int at = -origin.y;
    switch (code) {
      case SB_LINEUP:
      case SB_LINEDOWN: {
        if (!count) return;
        // std::clamp needs a lower bound no greater than the upper one, so a single row is clamped
        // to 1..1 here and brought back to index 0 by the next line.
        int k = std::clamp(FirstAtLeast(rows, count, at), 1, count - 1 > 0 ? count - 1 : 1);
        k = std::min(k, count - 1);
        int h = rows[UINT(k)].edge - RowTop(k);
        amount = code == SB_LINEUP ? -h : h;
        smooth = true;
        break;
      }
      case SB_PAGEUP:
      case SB_PAGEDOWN: {
        if (!count) return;
        // A page step runs from the top row to the last row that ends within the page. With rows
        // of 20, a page of 100 and no scrolling, that is from edge 20 to edge 100, so 80 pixels,
        // and the last whole row becomes the first.
        int from = std::min(FirstAtLeast(rows, count, at), count - 1);
        int to = from;
        while (to + 1 < count && rows[UINT(to + 1)].edge <= at + int(info.nPage)) ++to;
        amount = rows[UINT(to)].edge - rows[UINT(from)].edge;
        if (code == SB_PAGEUP) amount = -amount;
        smooth = true;
        break;
      }
      default: amount = ScrollAmount(hwnd, bar, code); break;
    }
  }
  if (!amount) return;
  if (smooth)
    SmoothScroll(hwnd, bar == SB_HORZ ? amount : 0, bar == SB_VERT ? amount : 0, &origin);
  else
    ScrollBy(hwnd, bar == SB_HORZ ? amount : 0, bar == SB_VERT ? amount : 0, &origin);
}

void CChartControl::OnSize(int width, int height) {
  // The first column still visible at the left. With origin.x at -120 the edge must be at least
  // 121, so a column that ends exactly at 120 is passed over.
  int leftmost = FirstAtLeast(columns, int(columns.Count()), -origin.x + 1);
  if (leftmost < int(columns.Count()) && data->GetColumnInfo(DataColumn(leftmost), CCI_FILLWIDTH)) {
    RECT area{};
    GetPartRect(&area, 1);
    SetColumnWidth(leftmost, area.right - area.left, TRUE);
  }
  UpdateExtent();
  if (width != lastWidth && hwnd) {
    // Only the changed margin is repainted, starting one pixel inside the old size: growing from
    // 300 to 340 invalidates 299 to 340.
    RECT strip{std::min(width, lastWidth - 1), 0, std::max(width, lastWidth), std::max(height, lastHeight)};
    InvalidateRect(hwnd, &strip, TRUE);
  }
  if (height != lastHeight && hwnd) {
    RECT strip{0, std::min(height, lastHeight - 1), std::max(width, lastWidth), std::max(height, lastHeight)};
    InvalidateRect(hwnd, &strip, TRUE);
  }
  lastWidth = width;
  lastHeight = height;
  if ((state & kEditorShown) && editor.window) {
    RECT r{};
    GetPartRect(&r, 9);
    SetWindowPos(editor.window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOSENDCHANGING | SWP_NOZORDER);
  }
}

void CChartControl::RepaintRange(int firstColumn, int lastColumn, int firstRow, int lastRow) {
  if (!hwnd) return;
  RECT a{}, b{};
  GetCellRect(firstColumn, firstRow, &a);
  GetCellRect(lastColumn, lastRow, &b);
  // A negative first index starts at the window's edge and so takes in the header. The extra pixel
  // on the right covers the column's last one, which GetCellRect leaves out.
  RECT r{firstColumn < 0 ? 0 : a.left, firstRow < 0 ? 0 : a.top, b.right + 1, b.bottom + 1};
  if (lastColumn < 0 || lastColumn >= int(columns.Count())) {
    RECT c{};
    ::GetClientRect(hwnd, &c);
    r.right = c.right;
  }
  InvalidateRect(hwnd, &r, TRUE);
}

// Takes over changed data in a range, where a negative bound means open. The grid shrinks to the
// data's size whatever the range, but grows only as far as the range reaches: 10 rows, data with
// 20 and lastRow 14 give 15 rows. Data without columns or rows changes nothing here.
void CChartControl::UpdateCells(int firstColumn, int lastColumn, int firstRow, int lastRow) {
  int columnCount = 0, rowCount = 0;
  DataSize(&columnCount, &rowCount);
  if (!columnCount || !rowCount) return;
  int defaultWidth = data->GetColumnInfo(unsigned(-1), CCI_DEFAULTWIDTH);
  if (defaultWidth < 1) defaultWidth = 50;
  if (columnCount < int(columns.Count())) {
    columns.SetSize(UINT(columnCount));
    if (hwnd) InvalidateRect(hwnd, nullptr, TRUE);
  } else if (lastColumn >= int(columns.Count())) {
    UINT old = columns.Count();
    columns.SetSize(UINT(std::min(lastColumn, columnCount - 1) + 1));
    for (UINT c = old; c < columns.Count(); ++c) {
      int align = data->GetColumnInfo(c, CCI_ALIGN);
      columns[c] = Edge{ColumnLeft(int(c)) + defaultWidth, (align >= 1 && align <= 3) ? align : 0};
    }
    if (hwnd) InvalidateRect(hwnd, nullptr, TRUE);
  }
  bool uniform = style & CHS_UNIFORMROWS;
  if (rowCount < int(rows.Count())) {
    rows.SetSize(UINT(rowCount));
    if (hwnd) InvalidateRect(hwnd, nullptr, TRUE);
  } else if (lastRow >= int(rows.Count())) {
    UINT old = rows.Count();
    rows.SetSize(UINT(std::min(lastRow, rowCount - 1) + 1));
    for (UINT r = old; r < rows.Count(); ++r) rows[r] = Edge{RowTop(int(r)) + NewRowHeight(int(r), uniform), 0};
    if (hwnd) InvalidateRect(hwnd, nullptr, TRUE);
  }
  if (!uniform) {
    int from = std::max(firstRow, 0), to = lastRow < 0 ? int(rows.Count()) - 1 : std::min(lastRow, int(rows.Count()) - 1);
    // Rows are refitted both ways, taller or lower, whereas the automatic column widths further
    // down can only grow.
    for (int r = from; r <= to; ++r) SetRowHeight(r, RowHeight(r, lineHeight), TRUE);
  }
  if (style & CHS_AUTOWIDTH) {
    int from = std::max(firstColumn, 0);
    int to = lastColumn < 0 ? int(columns.Count()) - 1 : std::min(lastColumn, int(columns.Count()) - 1);
    for (int c = from; c <= to; ++c) {
      // Fill-width columns follow the window's size through OnSize, not their content.
      if (data->GetColumnInfo(DataColumn(c), CCI_FILLWIDTH)) continue;
      int optimal = OptimalWidth(c, 10);
      if (columns[UINT(c)].edge - ColumnLeft(c) < optimal) SetColumnWidth(c, optimal, TRUE);
    }
  }
  RepaintRange(firstColumn, lastColumn, firstRow, lastRow);
  // The shown editor is refreshed only if the current cell lies within the changed range.
  if (current.column >= 0 && current.row >= 0 && (firstColumn < 0 || current.column >= firstColumn) &&
      (lastColumn < 0 || current.column <= lastColumn) && (firstRow < 0 || current.row >= firstRow) &&
      (lastRow < 0 || current.row <= lastRow) && (state & kEditorShown))
    UpdateEditor(TRUE, FALSE);
  UpdateExtent();
}

void CChartControl::ReloadSize(int firstColumn, int firstRow) {
  int columnCount = 0, rowCount = 0;
  DataSize(&columnCount, &rowCount);
  tagCELL old = current;
  // No cell is current while the edges change. Afterwards the old one is restored if it still
  // exists; otherwise only its row is kept, limited to the last one: row 9 of a grid cut to 5 rows
  // becomes column -1, row 4.
  current = tagCELL{-1, -1};
  UINT oldColumns = columns.Count(), oldRows = rows.Count();
  columns.SetSize(UINT(columnCount));
  rows.SetSize(UINT(rowCount));
  for (UINT c = oldColumns; c < columns.Count(); ++c) {
    int align = data->GetColumnInfo(c, CCI_ALIGN);
    columns[c] = Edge{ColumnLeft(int(c)) + ((state & kKeepWidths) ? 50 : 16 * cellExtent.cx),
                      (align >= 1 && align <= 3) ? align : 0};
  }
  if (style & CHS_AUTOWIDTH)
    for (int c = std::max(firstColumn, 0); c < columnCount; ++c) SetColumnWidth(c, OptimalWidth(c, 10), FALSE);
  int minimum = data->GetColumnInfo(unsigned(-1), CCI_ROWHEIGHT);
  // Common heights below 11, including 0 for none given, count as a minimum of 10.
  if (minimum < 11) minimum = 10;
  for (UINT r = oldRows; r < rows.Count(); ++r)
    rows[r] = Edge{RowTop(int(r)) + ((style & CHS_UNIFORMROWS) ? uniformHeight : RowHeight(int(r), minimum)), 0};
  (void)firstRow;
  rowHeaderWidth = OptimalWidth(-1, 10) + 2;
  if (old.column < columnCount && old.row < rowCount && old.row >= 0)
    SetCurrentCell(old.column, old.row, 0x4);
  else if (old.row >= 0)
    SetCurrentCell(-1, std::min(old.row, rowCount - 1), 0x4);
  UpdateExtent();
  if (hwnd) InvalidateRect(hwnd, nullptr, TRUE);
}

// The data is resized first. If it answers 0 the grid stays as it is; otherwise the editor is
// closed before ReloadSize changes the edges it is placed by.
int CChartControl::AppendRow(unsigned columnCount, unsigned rowCount) {
  int taken = data->SetSize(columnCount, rowCount);
  if (taken) {
    ShowEditor(FALSE, FALSE);
    ReloadSize(int(columns.Count()), int(rows.Count()));
  }
  return taken;
}

// Sends a block of its own from the stack, which is enough because SendMessageW waits for the
// target's answer and returns it. Without a window, parent or owner the result is 0.
LRESULT CChartControl::SendNotify(int code, const tagCELL *oldCells, int oldCount, const tagCELL *newCells,
                                  int newCount, DWORD extra) {
  if (!hwnd) return 0;
  NMCHART nm{};
  nm.hdr.hwndFrom = hwnd;
  nm.hdr.idFrom = UINT_PTR(GetWindowLongPtrW(hwnd, GWLP_ID));
  nm.hdr.code = UINT(code);
  nm.oldCells = oldCells;
  nm.oldCount = oldCount;
  nm.newCells = newCells;
  nm.newCount = newCount;
  nm.extra = extra;
  HWND target = GetParent(hwnd);
  if (!target) target = GetWindow(hwnd, GW_OWNER);
  if (!target) return 0;
  return SendMessageW(target, WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
}
