// Layout and drawing of a list box: item heights (fixed, measured by the owner, from the font),
// rows and columns, the top item, its scroll bar, and the classic look.
#include <algorithm>

#include "user/controls/listbox.h"

namespace qv::user::controls {
namespace {

// Turns item indexes into pixels and back, and paints from the same geometry. Row heights come
// from the font, from one WM_MEASUREITEM answer, or from one answer per item; ItemRect, ItemAt,
// MaxTop and ItemsPerPage each branch on the multicolumn, fixed and variable layouts. The scroll
// position is an item index, lb.top; SetTop clamps it, then updates the scroll bar and invalidates
// the window. Paint asks for the colors first, then walks from the top item until one falls
// outside the client area.
constexpr int kTextInset = 2;     // pixels left of an item's text
constexpr int kDefaultTab = 32;   // dialog units between default tab stops
constexpr int kMaxItemHeight = 255;

TEXTMETRICW FontMetrics(const ListBox &lb) {
  TEXTMETRICW tm{};
  HDC dc = GetDC(lb.self);
  if (!dc) return tm;
  HGDIOBJ old = SelectObject(dc, lb.font ? static_cast<HGDIOBJ>(lb.font) : GetStockObject(SYSTEM_FONT));
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(lb.self, dc);
  return tm;
}

UINT CtlType(const ListBox &lb) { return lb.combo ? ODT_COMBOBOX : ODT_LISTBOX; }
HWND ItemWindow(const ListBox &lb) { return lb.combo ? lb.combo : lb.self; }

int HeightOf(const ListBox &lb, int index) {
  return Variable(lb) ? lb.items[static_cast<size_t>(index)].height : lb.itemHeight;
}

int ColumnCount(const ListBox &lb) {
  int per = ItemsPerColumn(lb);
  // Rounds up: 10 items at 4 per column give (10 + 3) / 4 = 3 columns.
  return (Count(lb) + per - 1) / per;
}

int VisibleColumns(const ListBox &lb) { return std::max(1, lb.width / std::max(1, lb.columnWidth)); }

// The largest top index that still fills the client area.
int MaxTop(const ListBox &lb) {
  int n = Count(lb);
  if (lb.style & LBS_MULTICOLUMN) return std::max(0, ColumnCount(lb) - VisibleColumns(lb)) * ItemsPerColumn(lb);
  if (!Variable(lb)) return std::max(0, n - ItemsPerPage(lb));
  // Walks back from the last item while the heights still fit: 20, 30 and 40 in a height of 75
  // give t = 1. If even the last item is too tall, t stays n and the return brings it down to n -
  // 1.
  int used = 0, t = n;
  while (t > 0 && used + HeightOf(lb, t - 1) <= lb.height) used += HeightOf(lb, --t);
  return std::min(t, std::max(n - 1, 0));
}

void DrawOwnerItem(ListBox &lb, HDC dc, int index, const RECT &r) {
  DRAWITEMSTRUCT dis{};
  dis.CtlType = CtlType(lb);
  dis.CtlID = lb.id;
  dis.itemID = static_cast<UINT>(index);
  dis.itemAction = ODA_DRAWENTIRE;
  if (Valid(lb, index) && lb.items[static_cast<size_t>(index)].selected) dis.itemState |= ODS_SELECTED;
  if (lb.focused && index == lb.caret) dis.itemState |= ODS_FOCUS;
  if (!IsWindowEnabled(lb.self)) dis.itemState |= ODS_DISABLED;
  dis.hwndItem = ItemWindow(lb);
  dis.hDC = dc;
  dis.rcItem = r;
  dis.itemData = Valid(lb, index) ? lb.items[static_cast<size_t>(index)].data : 0;
  // The owner may select its own objects or change colors in this DC; restoring it keeps that from
  // reaching the next item.
  int saved = SaveDC(dc);
  SendMessageW(lb.owner, WM_DRAWITEM, lb.id, reinterpret_cast<LPARAM>(&dis));
  RestoreDC(dc, saved);
}

void DrawTextItem(ListBox &lb, HDC dc, int index, const RECT &r, COLORREF text) {
  const ListItem &item = lb.items[static_cast<size_t>(index)];
  bool selected = item.selected && !(lb.style & LBS_NOSEL);
  if (selected) FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
  SetTextColor(dc, !IsWindowEnabled(lb.self) ? GetSysColor(COLOR_GRAYTEXT)
                   : selected                ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                             : text);
  int count = static_cast<int>(item.text.size());
  if (lb.style & LBS_USETABSTOPS) {
    std::vector<INT> tabs;
    int n = TabPixels(lb, dc, tabs);
    TabbedTextOutW(dc, r.left + kTextInset, r.top, item.text.c_str(), count, n, tabs.data(), r.left + kTextInset);
  } else {
    ExtTextOutW(dc, r.left + kTextInset, r.top, ETO_CLIPPED, &r, item.text.c_str(), static_cast<UINT>(count), nullptr);
  }
}

}  // namespace

void MeasureFixed(ListBox &lb) {
  lb.itemHeight = std::max<int>(1, FontMetrics(lb).tmHeight);
  if (!(lb.style & LBS_OWNERDRAWFIXED) || Variable(lb)) return;
  MEASUREITEMSTRUCT mis{CtlType(lb), lb.id, 0, static_cast<UINT>(lb.width), static_cast<UINT>(lb.itemHeight), 0};
  SendMessageW(lb.owner, WM_MEASUREITEM, lb.id, reinterpret_cast<LPARAM>(&mis));
  lb.itemHeight = std::clamp<int>(static_cast<int>(mis.itemHeight), 1, kMaxItemHeight);
}

void MeasureItem(ListBox &lb, int index) {
  ListItem &item = lb.items[static_cast<size_t>(index)];
  ULONG_PTR data = HasStrings(lb) ? reinterpret_cast<ULONG_PTR>(item.text.c_str()) : item.data;
  MEASUREITEMSTRUCT mis{CtlType(lb), lb.id, static_cast<UINT>(index), static_cast<UINT>(lb.width),
                        static_cast<UINT>(lb.itemHeight), data};
  SendMessageW(lb.owner, WM_MEASUREITEM, lb.id, reinterpret_cast<LPARAM>(&mis));
  // The owner may have changed the list during the message, so the item is looked up again rather
  // than reached through the earlier reference.
  if (Valid(lb, index))
    lb.items[static_cast<size_t>(index)].height = std::clamp<int>(static_cast<int>(mis.itemHeight), 1, kMaxItemHeight);
}

void FontChanged(ListBox &lb) {
  if (!OwnerDraw(lb) && !lb.combo) lb.itemHeight = std::max<int>(1, FontMetrics(lb).tmHeight);
  FitIntegralHeight(lb);
  SetTop(lb, lb.top);
  UpdateScroll(lb);
  Invalidate(lb);
}

int ItemsPerColumn(const ListBox &lb) { return std::max(1, lb.height / std::max(1, lb.itemHeight)); }

int ItemsPerPage(const ListBox &lb) {
  if (lb.style & LBS_MULTICOLUMN) return ItemsPerColumn(lb) * VisibleColumns(lb);
  if (!Variable(lb)) return ItemsPerColumn(lb);
  // Counts whole items from the current top, so the page size changes as a variable-height list
  // scrolls; an item taller than the view still counts as one.
  int used = 0, n = 0;
  for (int i = lb.top; i < Count(lb) && used + HeightOf(lb, i) <= lb.height; ++i, ++n) used += HeightOf(lb, i);
  return std::max(n, 1);
}

bool ItemRect(const ListBox &lb, int index, RECT &out) {
  // Index 0 of an empty list is allowed so that Paint can draw the focus rectangle there.
  if (!Valid(lb, index) && !(index == 0 && Count(lb) == 0)) return false;
  if (lb.style & LBS_MULTICOLUMN) {
    int per = ItemsPerColumn(lb);
    // With 4 rows per column and a top of 4, index 9 is in column 2 - 1 = 1, row 1. Columns left
    // of the top one get negative coordinates.
    int column = index / per - lb.top / per;
    out = {column * lb.columnWidth, (index % per) * lb.itemHeight, (column + 1) * lb.columnWidth,
           (index % per + 1) * lb.itemHeight};
    return true;
  }
  int y = 0;
  if (!Variable(lb)) {
    y = (index - lb.top) * lb.itemHeight;
  } else if (index >= lb.top) {
    for (int i = lb.top; i < index; ++i) y += HeightOf(lb, i);
  } else {
    for (int i = index; i < lb.top; ++i) y -= HeightOf(lb, i);
  }
  int h = Valid(lb, index) ? HeightOf(lb, index) : lb.itemHeight;
  out = {0, y, std::max(lb.width, lb.horizontalExtent), y + h};
  return true;
}

int ItemAt(const ListBox &lb, POINT p, bool *outside) {
  int n = Count(lb);
  bool out = p.x < 0 || p.y < 0 || p.x >= lb.width || p.y >= lb.height;
  int index;
  if (lb.style & LBS_MULTICOLUMN) {
    int per = ItemsPerColumn(lb);
    int column = lb.top / per + (p.x < 0 ? -1 : p.x / std::max(1, lb.columnWidth));
    index = column * per + std::clamp(p.y / lb.itemHeight, 0, per - 1);
  } else if (!Variable(lb)) {
    // Division truncates toward zero, so positions above the view are shifted by one first: with a
    // height of 16, y = -1 and y = -16 both give one item above the top, and y = -17 gives two.
    index = lb.top + (p.y < 0 ? -1 - (-p.y - 1) / lb.itemHeight : p.y / lb.itemHeight);
  } else {
    index = p.y < 0 ? lb.top - 1 : lb.top;
    for (int y = 0; p.y >= 0 && index < n && y + HeightOf(lb, index) <= p.y; ++index) y += HeightOf(lb, index);
  }
  // Space past the last item counts as outside, though the returned index is still clamped to the
  // last item, or to 0 for an empty list.
  if (index >= n) out = true;
  if (outside) *outside = out;
  return std::clamp(index, 0, std::max(n - 1, 0));
}

void SetTop(ListBox &lb, int index) {
  int top = std::clamp(index, 0, MaxTop(lb));
  // The top has to be the first item of a column, since Paint starts there and would otherwise
  // leave out the rows above it.
  if (lb.style & LBS_MULTICOLUMN) top -= top % ItemsPerColumn(lb);
  if (top == lb.top) return;
  lb.top = top;
  UpdateScroll(lb);
  Invalidate(lb);
}

void EnsureVisible(ListBox &lb, int index) {
  if (!Valid(lb, index)) return;
  if (index < lb.top) return SetTop(lb, index);
  if (lb.style & LBS_MULTICOLUMN) {
    int per = ItemsPerColumn(lb);
    int last = lb.top / per + VisibleColumns(lb) - 1;
    // Makes the item's column the last visible one: 4 rows, 3 visible columns and index 17 (column
    // 4) give a top of (4 - 3 + 1) * 4 = 8.
    if (index / per > last) SetTop(lb, (index / per - VisibleColumns(lb) + 1) * per);
    return;
  }
  if (!Variable(lb)) {
    if (index >= lb.top + ItemsPerPage(lb)) SetTop(lb, index - ItemsPerPage(lb) + 1);
    return;
  }
  int top = lb.top;
  // Drops items from the top until those down to `index` fit, and stops at `index` itself when it
  // alone is taller than the view.
  for (;;) {
    int bottom = 0;
    for (int i = top; i <= index; ++i) bottom += HeightOf(lb, i);
    if (bottom <= lb.height || top == index) break;
    ++top;
  }
  SetTop(lb, top);
}

void UpdateScroll(ListBox &lb) {
  bool columns = lb.style & LBS_MULTICOLUMN;
  if (columns ? !lb.hscroll : !lb.vscroll) return;
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 0, 0, 0, 0};
  if (lb.style & LBS_DISABLENOSCROLL) si.fMask |= SIF_DISABLENOSCROLL;
  if (columns) {
    si.nMax = ColumnCount(lb) - 1;
    si.nPage = static_cast<UINT>(VisibleColumns(lb));
    si.nPos = lb.top / ItemsPerColumn(lb);
  } else {
    si.nMax = Count(lb) - 1;
    si.nPage = static_cast<UINT>(ItemsPerPage(lb));
    si.nPos = lb.top;
  }
  SetScrollInfo(lb.self, columns ? SB_HORZ : SB_VERT, &si, lb.redraw);
}

void Invalidate(ListBox &lb) {
  if (lb.redraw) InvalidateRect(lb.self, nullptr, TRUE);
}

void InvalidateItem(ListBox &lb, int index) {
  RECT r;
  if (lb.redraw && Valid(lb, index) && ItemRect(lb, index, r)) InvalidateRect(lb.self, &r, TRUE);
}

void FitIntegralHeight(ListBox &lb) {
  if ((lb.style & LBS_NOINTEGRALHEIGHT) || Variable(lb) || lb.combo) return;
  // A height of 100 with 16-pixel items loses 4 pixels, so that no item is cut at the bottom. A
  // list shorter than one item is left alone, since it would shrink to nothing.
  int extra = lb.height % lb.itemHeight;
  if (!extra || lb.height < lb.itemHeight) return;
  RECT w;
  GetWindowRect(lb.self, &w);
  SetWindowPos(lb.self, nullptr, 0, 0, w.right - w.left, w.bottom - w.top - extra,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int TabPixels(const ListBox &lb, HDC dc, std::vector<INT> &out) {
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  // A dialog unit is a quarter of the average character width, so at 8 pixels the default stop is
  // 32 * 8 / 4 = 64. Given a single stop, TabbedTextOutW repeats it at that distance. The list's
  // font must already be selected in dc.
  int unit = std::max<int>(1, tm.tmAveCharWidth);
  out.clear();
  if (lb.tabs.empty()) out.push_back(kDefaultTab * unit / 4);
  for (int t : lb.tabs) out.push_back(t * unit / 4);
  return static_cast<int>(out.size());
}

HBRUSH ListColors(ListBox &lb, HDC dc) {
  HBRUSH brush = nullptr;
  if (lb.owner)
    brush = reinterpret_cast<HBRUSH>(SendMessageW(lb.owner, WM_CTLCOLORLISTBOX, reinterpret_cast<WPARAM>(dc),
                                                  reinterpret_cast<LPARAM>(lb.self)));
  if (!brush)
    brush = reinterpret_cast<HBRUSH>(DefWindowProcW(lb.self, WM_CTLCOLORLISTBOX, reinterpret_cast<WPARAM>(dc),
                                                    reinterpret_cast<LPARAM>(lb.self)));
  return brush;
}

void Paint(ListBox &lb, HDC dc) {
  RECT client{0, 0, lb.width, lb.height};
  HBRUSH background = ListColors(lb, dc);
  FillRect(dc, &client, background);
  // The owner may have set a text color while answering WM_CTLCOLORLISTBOX, so it is read after
  // ListColors and before drawing items changes it.
  COLORREF text = GetTextColor(dc);
  HGDIOBJ oldFont = SelectObject(dc, lb.font ? static_cast<HGDIOBJ>(lb.font) : GetStockObject(SYSTEM_FONT));
  int oldMode = SetBkMode(dc, TRANSPARENT);
  for (int i = lb.top; i < Count(lb); ++i) {
    RECT r;
    ItemRect(lb, i, r);
    // In a multicolumn list a later item starts again at the top of the next column, so only the
    // left edge can end the loop there.
    if (r.top >= lb.height && !(lb.style & LBS_MULTICOLUMN)) break;
    if (r.left >= lb.width) break;
    if (OwnerDraw(lb))
      DrawOwnerItem(lb, dc, i, r);
    else
      DrawTextItem(lb, dc, i, r, text);
  }
  RECT focus;
  int caret = Count(lb) ? lb.caret : 0;
  if (lb.focused && !OwnerDraw(lb) && !lb.combo && ItemRect(lb, caret, focus)) DrawFocusRect(dc, &focus);
  SetBkMode(dc, oldMode);
  SelectObject(dc, oldFont);
}

}  // namespace qv::user::controls
