// List-view geometry: rows and columns of the report view, the columns of the list view, the
// grids of the icon views; hit tests, scrolling and scroll bars.
#include <algorithm>

#include "commctl/listview/listview.h"
#include <win32/sysmetrics.h>

namespace qv::commctl::listview {
namespace {

constexpr int kLabelPad = 4;
// CellWidth measures at most this many items, so a longer label further down does not widen the
// cells.
constexpr int kMeasureLimit = 2000;

// A missing list or a failed query gives 0 by 0, which lets callers add image widths without
// testing for a list.
SIZE ImageSize(HIMAGELIST list) {
  int cx = 0, cy = 0;
  if (list && !ImageList_GetIconSize(list, &cx, &cy)) cx = cy = 0;
  return {cx, cy};
}

TEXTMETRICW Metrics(const State &s) {
  TEXTMETRICW tm{};
  HDC dc = GetDC(s.self);
  HGDIOBJ old = SelectObject(dc, user::controls::DrawFont(s.font));
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(s.self, dc);
  return tm;
}

RECT Client(const State &s) {
  RECT r;
  GetClientRect(s.self, &r);
  return r;
}

int TotalWidth(const State &s) {
  int w = 0;
  for (const Column &c : s.columns) w += c.width;
  return w;
}

// The item's cell origin (top-left, client coordinates) in every view.
POINT CellOrigin(State &s, int index) {
  int h = ItemHeight(s);
  switch (ViewOf(s.self)) {
    // With a 20-pixel header, 18-pixel rows and origin.y 36, item 3 starts at 20 + 54 - 36 = 38.
    case LVS_REPORT: return {-s.origin.x, HeaderHeight(s) + index * h - s.origin.y};
    case LVS_LIST: {
      int rows = RowsPerColumn(s);
      // Items run down a column before starting the next: with 10 rows, item 23 is in column 2,
      // row 3.
      return {(index / rows) * CellWidth(s) - s.origin.x, (index % rows) * h};
    }
    case LVS_SMALLICON: {
      int per = CellsPerRow(s);
      return {(index % per) * CellWidth(s) - s.origin.x, (index / per) * h - s.origin.y};
    }
    default: {
      SIZE cell = IconCell(s);
      int per = CellsPerRow(s);
      return {(index % per) * cell.cx - s.origin.x, (index / per) * cell.cy - s.origin.y};
    }
  }
}

// State icon, icon and label of an item's first column in the views that put them in a row.
void RowParts(State &s, int index, int left, int top, int right, RECT *stateIcon, RECT *icon, RECT *label) {
  int h = ItemHeight(s);
  int x = left;
  // Indent is counted in small-image widths. Owner-data lists are excluded here, so s.items is not
  // indexed for them.
  if (!OwnerData(s.self) && Valid(s, index)) x += s.items[size_t(index)].indent * ImageSize(s.images[LVSIL_SMALL]).cx;
  SIZE st = ImageSize(s.images[LVSIL_STATE]);
  *stateIcon = {x, top, x + st.cx, top + h};
  x += st.cx;
  SIZE small = ImageSize(s.images[LVSIL_SMALL]);
  *icon = {x, top, x + small.cx, top + h};
  x += small.cx;
  *label = {x, top, std::max(x, right), top + h};
}

// The icon is centred across the cell, 2 pixels below its top: a 32-pixel icon in a 75-pixel cell
// starts 21 pixels in. The state icon sits to its left with bottoms aligned, and the label takes
// the space beneath.
void IconParts(State &s, POINT cell, RECT *stateIcon, RECT *icon, RECT *label) {
  SIZE size = IconCell(s);
  SIZE big = ImageSize(s.images[LVSIL_NORMAL]);
  if (!big.cx) big = {GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)};
  int x = cell.x + (size.cx - big.cx) / 2, y = cell.y + 2;
  *icon = {x, y, x + big.cx, y + big.cy};
  SIZE st = ImageSize(s.images[LVSIL_STATE]);
  *stateIcon = {x - st.cx, y + big.cy - st.cy, x, y + big.cy};
  *label = {cell.x + 1, y + big.cy + 2, cell.x + size.cx - 1, cell.y + size.cy - 2};
}

// Common source of item rectangles for drawing areas and hit tests, built from CellOrigin in
// client coordinates. All four pointers must be valid. An invalid index returns false and leaves
// the rectangles unset.
bool Parts(State &s, int index, RECT *stateIcon, RECT *icon, RECT *label, RECT *bounds) {
  if (!Valid(s, index)) return false;
  POINT cell = CellOrigin(s, index);
  int h = ItemHeight(s);
  switch (ViewOf(s.self)) {
    case LVS_REPORT: {
      int left = 0, right = 0;
      // Without a header or a first column, the parts start at the scrolled left edge with no
      // label width to fill.
      if (!ColumnEdges(s, 0, &left, &right)) left = right = -s.origin.x;
      RowParts(s, index, left, cell.y, right, stateIcon, icon, label);
      *bounds = {-s.origin.x, cell.y, TotalWidth(s) - s.origin.x, cell.y + h};
      return true;
    }
    case LVS_LIST:
    case LVS_SMALLICON: {
      int width = CellWidth(s);
      RowParts(s, index, cell.x, cell.y, cell.x + width, stateIcon, icon, label);
      // The label is as wide as its text, within the cell.
      int text = StringWidth(s, TextOf(s, index, 0)) + 2 * kLabelPad;
      label->right = std::min(label->left + text, cell.x + width);
      *bounds = {cell.x, cell.y, label->right, cell.y + h};
      return true;
    }
    default: {
      IconParts(s, cell, stateIcon, icon, label);
      SIZE size = IconCell(s);
      *bounds = {cell.x, cell.y, cell.x + size.cx, cell.y + size.cy};
      return true;
    }
  }
}

// Inverse of CellOrigin: turns a point into the index of the cell under it, or -1 outside the grid
// or past the last item. It does not check that the point is on the item's icon or label; HitTest
// does that.
int IndexAt(State &s, POINT p) {
  int h = ItemHeight(s);
  int n = Count(s);
  int index = -1;
  switch (ViewOf(s.self)) {
    case LVS_REPORT: {
      int y = p.y - HeaderHeight(s) + s.origin.y;
      if (p.y < HeaderHeight(s) || y < 0) return -1;
      index = y / h;
      break;
    }
    case LVS_LIST: {
      int x = p.x + s.origin.x, w = CellWidth(s), rows = RowsPerColumn(s);
      if (x < 0 || p.y < 0 || p.y / h >= rows) return -1;
      // With 100-pixel columns, 10 rows of 18 pixels and origin.x 200, the point (150, 54) gives x
      // 350, so column 3, row 3, index 33.
      index = (x / w) * rows + p.y / h;
      break;
    }
    case LVS_SMALLICON: {
      int x = p.x + s.origin.x, y = p.y + s.origin.y, w = CellWidth(s), per = CellsPerRow(s);
      // The strip right of the last full cell belongs to no item. Without this test it would
      // select the first item of the next row.
      if (x < 0 || y < 0 || x / w >= per) return -1;
      index = (y / h) * per + x / w;
      break;
    }
    default: {
      SIZE cell = IconCell(s);
      int x = p.x + s.origin.x, y = p.y + s.origin.y, per = CellsPerRow(s);
      if (x < 0 || y < 0 || x / cell.cx >= per) return -1;
      index = (y / cell.cy) * per + x / cell.cx;
    }
  }
  return index >= 0 && index < n ? index : -1;
}

// When hi is below lo, lo wins.
int Clamp(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }

// The largest origin that still shows content: (x, y) in pixels.
POINT MaxOrigin(State &s) {
  RECT c = Client(s);
  int h = ItemHeight(s);
  switch (ViewOf(s.self)) {
    case LVS_REPORT: {
      // Only whole rows count, so the last item can be scrolled fully into view. At least one is
      // assumed when the window is shorter than a row.
      int rows = std::max(1, (c.bottom - HeaderHeight(s)) / h);
      // For 50 items, 10 visible rows and a height of 18, the limit is 40 * 18 = 720.
      return {std::max(0, TotalWidth(s) - static_cast<int>(c.right)), std::max(0, Count(s) - rows) * h};
    }
    case LVS_LIST: {
      int rows = RowsPerColumn(s), w = CellWidth(s);
      // A partly filled last column still counts as a column, while a partly visible one does not
      // count as visible.
      int columns = (Count(s) + rows - 1) / rows, visible = std::max(1, static_cast<int>(c.right) / w);
      return {std::max(0, columns - visible) * w, 0};
    }
    default: {
      // The rectangle is shifted by the origin, but the shift cancels in bottom minus top, leaving
      // the full content height. These views scroll only vertically.
      RECT view;
      GetViewRect(s, &view);
      return {0, std::max(0, static_cast<int>(view.bottom - view.top) - static_cast<int>(c.bottom))};
    }
  }
}

// Scrolling goes through here: the request is clamped to MaxOrigin, snapped to whole units, and
// stored before the header, scroll bars and window are refreshed. Callers may therefore pass
// positions out of range.
void SetOrigin(State &s, POINT next) {
  POINT most = MaxOrigin(s);
  next.x = Clamp(next.x, 0, most.x);
  next.y = Clamp(next.y, 0, most.y);
  DWORD view = ViewOf(s.self);
  int h = ItemHeight(s);
  // Rounding down after the clamp cannot pass the limit again: 50 with 18-pixel rows becomes 36.
  if (view == LVS_REPORT) next.y -= next.y % h;
  if (view == LVS_LIST) next.x -= next.x % CellWidth(s);
  // An unchanged origin stops here, which also ends the mutual calls between this function and
  // UpdateScrollBars once the position has settled.
  if (next.x == s.origin.x && next.y == s.origin.y) return;
  s.origin = next;
  // The edit was placed at fixed client coordinates and would stay behind when the items move, so
  // its text is committed.
  if (s.edit) EndEdit(s, true);
  LayoutHeader(s);
  UpdateScrollBars(s);
  InvalidateRect(s.self, nullptr, TRUE);
}

}  // namespace

DWORD StyleOf(HWND h) { return static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)); }

int ItemHeight(State &s) {
  // The cached value is used until something resets it to zero or less, which a change of font or
  // images requires.
  if (s.cachedHeight > 0) return s.cachedHeight;
  int text = Metrics(s).tmHeight;
  int images = std::max(ImageSize(s.images[LVSIL_SMALL]).cy, ImageSize(s.images[LVSIL_STATE]).cy);
  // The extra pixel keeps the height at 1 or more even without images, which matters because many
  // callers divide by it.
  s.cachedHeight = std::max(text + 2, images + 1);
  return s.cachedHeight;
}

int HeaderHeight(const State &s) {
  // A hidden header takes no room. IsWindowVisible is also false while a parent window is hidden,
  // so the height is 0 then too.
  if (!s.header || !IsWindowVisible(s.header)) return 0;
  RECT r;
  GetWindowRect(s.header, &r);
  return r.bottom - r.top;
}

int StringWidth(State &s, const std::u16string &text) {
  HDC dc = GetDC(s.self);
  HGDIOBJ old = SelectObject(dc, user::controls::DrawFont(s.font));
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(s.self, dc);
  return size.cx;
}

// An explicit list column width wins, but only in the list view. Otherwise the widest measured
// label decides and is cached: a text of 80 with a 16-pixel image gives 80 + 16 + 8 + 2 = 106. The
// minimum of 16 keeps divisions by the width valid.
int CellWidth(State &s) {
  if (ViewOf(s.self) == LVS_LIST && s.listColumnWidth > 0) return s.listColumnWidth;
  if (s.cachedCell > 0) return s.cachedCell;
  int widest = 0;
  int n = std::min(Count(s), kMeasureLimit);
  for (int i = 0; i < n; ++i) widest = std::max(widest, StringWidth(s, TextOf(s, i, 0)));
  int images = ImageSize(s.images[LVSIL_SMALL]).cx + ImageSize(s.images[LVSIL_STATE]).cx;
  s.cachedCell = std::max(widest + images + 2 * kLabelPad + 2, 16);
  return s.cachedCell;
}

SIZE IconCell(State &s) {
  // Custom spacing counts only when both dimensions are positive.
  if (s.iconSpacing.cx > 0 && s.iconSpacing.cy > 0) return s.iconSpacing;
  SIZE big = ImageSize(s.images[LVSIL_NORMAL]);
  if (!big.cx) big = {GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)};
  // A 32-pixel icon gives 64, raised to the minimum of 75; a 48-pixel icon gives 80. The height
  // leaves room for two text lines.
  return {std::max<int>(big.cx + 32, 75), big.cy + 2 * Metrics(s).tmHeight + 10};
}

// Rows cut off at the bottom do not count. The minimum of 1 protects the divisions by this value
// when the client area has no height.
int RowsPerColumn(State &s) { return std::max(1, static_cast<int>(Client(s).bottom) / ItemHeight(s)); }

int CellsPerRow(State &s) {
  int w = ViewOf(s.self) == LVS_ICON ? IconCell(s).cx : CellWidth(s);
  return std::max(1, static_cast<int>(Client(s).right) / std::max(1, w));
}

// Edges come from the header control's own item rectangles, which know nothing of the list's
// scrolling, so the origin is subtracted to get client coordinates. Returns false without a header
// or for a column out of range, leaving the outputs untouched.
bool ColumnEdges(const State &s, int sub, int *left, int *right) {
  if (sub < 0 || sub >= static_cast<int>(s.columns.size()) || !s.header) return false;
  RECT r;
  if (!SendMessageW(s.header, HDM_GETITEMRECT, static_cast<WPARAM>(sub), reinterpret_cast<LPARAM>(&r))) return false;
  *left = r.left - s.origin.x;
  *right = r.right - s.origin.x;
  return true;
}

// Gives one part of an item in client coordinates. A null rectangle, an invalid index or an
// unknown code returns false and leaves the rectangle as it was.
bool ItemRect(State &s, int index, int code, RECT *rect) {
  RECT st, icon, label, bounds;
  if (!rect || !Parts(s, index, &st, &icon, &label, &bounds)) return false;
  switch (code) {
    case LVIR_BOUNDS: *rect = bounds; return true;
    case LVIR_ICON: *rect = icon; return true;
    case LVIR_LABEL: *rect = label; return true;
    case LVIR_SELECTBOUNDS:
      // With full-row selection the whole row counts as selected; otherwise only the icon and
      // label do, without the state icon.
      if (ViewOf(s.self) == LVS_REPORT && (s.exStyle & LVS_EX_FULLROWSELECT)) *rect = bounds;
      else UnionRect(rect, &icon, &label);
      return true;
  }
  return false;
}

// The pointer goes straight to Parts, which writes through it unchecked, so it must not be null.
bool StateIconRect(State &s, int index, RECT *rect) {
  RECT icon, label, bounds;
  return Parts(s, index, rect, &icon, &label, &bounds);
}

// Sub-item 0 takes its parts from the item itself and works in every view. Higher sub-items exist
// only in the report view and are cut from their column's edges.
bool SubItemRect(State &s, int index, int sub, int code, RECT *rect) {
  if (!rect || !Valid(s, index)) return false;
  if (sub == 0) {
    RECT st, icon, label, bounds;
    Parts(s, index, &st, &icon, &label, &bounds);
    // For sub-item 0 the report view's bounds are the entire row, not just the first column.
    if (code == LVIR_BOUNDS && ViewOf(s.self) == LVS_REPORT) *rect = bounds;
    else if (code == LVIR_ICON) *rect = icon;
    else if (code == LVIR_LABEL) *rect = label;
    else UnionRect(rect, &icon, &label);
    return true;
  }
  int left = 0, right = 0;
  if (ViewOf(s.self) != LVS_REPORT || !ColumnEdges(s, sub, &left, &right)) return false;
  POINT cell = CellOrigin(s, index);
  int h = ItemHeight(s);
  *rect = {left, cell.y, right, cell.y + h};
  // Without sub-item images the icon rectangle has no width and the label fills the column.
  int iconWidth = (s.exStyle & LVS_EX_SUBITEMIMAGES) ? ImageSize(s.images[LVSIL_SMALL]).cx : 0;
  if (code == LVIR_ICON) rect->right = left + iconWidth;
  if (code == LVIR_LABEL) rect->left = left + iconWidth;
  return true;
}

// Fills in the flags, item and sub-item, and returns the index or -1. Points outside the client
// area get only direction flags; inside, the cell from IndexAt is narrowed down by the item's
// rectangles.
int HitTest(State &s, LVHITTESTINFO *info, bool subItems) {
  POINT p = info->pt;
  RECT c = Client(s);
  info->flags = 0;
  info->iItem = -1;
  info->iSubItem = 0;
  if (p.y < c.top) info->flags |= LVHT_ABOVE;
  if (p.y >= c.bottom) info->flags |= LVHT_BELOW;
  if (p.x < c.left) info->flags |= LVHT_TOLEFT;
  if (p.x >= c.right) info->flags |= LVHT_TORIGHT;
  if (info->flags) return -1;
  info->flags = LVHT_NOWHERE;
  int index = IndexAt(s, p);
  RECT st, icon, label, bounds;
  // In the list and small-icon views the bounds stop at the end of the text, so the empty rest of
  // a cell is a miss.
  if (index < 0 || !Parts(s, index, &st, &icon, &label, &bounds) || !PtInRect(&bounds, p)) return -1;
  UINT part = 0;
  if (PtInRect(&st, p)) part = LVHT_ONITEMSTATEICON;
  else if (PtInRect(&icon, p)) part = LVHT_ONITEMICON;
  else if (PtInRect(&label, p)) part = LVHT_ONITEMLABEL;
  int column = 0;
  if (ViewOf(s.self) == LVS_REPORT) {
    for (int j = 0; j < static_cast<int>(s.columns.size()); ++j) {
      int left = 0, right = 0;
      if (ColumnEdges(s, j, &left, &right) && p.x >= left && p.x < right) column = j;
    }
    if (column > 0) {
      RECT sub;
      SubItemRect(s, index, column, LVIR_ICON, &sub);
      // Beyond the first column a point hits the item only when sub-items are asked for or
      // full-row selection is on. Otherwise the part stays 0 and the result is -1.
      part = 0;
      if (subItems || (s.exStyle & LVS_EX_FULLROWSELECT))
        part = sub.right > sub.left && PtInRect(&sub, p) ? LVHT_ONITEMICON : LVHT_ONITEMLABEL;
    }
  }
  // The flags still say LVHT_NOWHERE here, as for a point on no item at all.
  if (!part) return -1;
  info->flags = part;
  info->iItem = index;
  // Plain hit tests report sub-item 0 even when full-row selection made another column count.
  info->iSubItem = subItems ? column : 0;
  return index;
}

int TopIndex(State &s) {
  switch (ViewOf(s.self)) {
    case LVS_REPORT: return Count(s) ? s.origin.y / ItemHeight(s) : 0;
    // Whole columns scrolled off the left, times the items in each: origin.x 200 with 100-pixel
    // columns of 10 rows gives item 20.
    case LVS_LIST: return Count(s) ? (s.origin.x / CellWidth(s)) * RowsPerColumn(s) : 0;
    default: return 0;
  }
}

// Counts fully visible items. The report view can answer 0 when no whole row fits, and the icon
// views answer with the total count.
int CountPerPage(State &s) {
  RECT c = Client(s);
  switch (ViewOf(s.self)) {
    case LVS_REPORT: return std::max(0, static_cast<int>(c.bottom) - HeaderHeight(s)) / ItemHeight(s);
    case LVS_LIST: return RowsPerColumn(s) * std::max(1, static_cast<int>(c.right) / CellWidth(s));
    default: return Count(s);
  }
}

void GetViewRect(State &s, RECT *rect) {
  int n = Count(s);
  *rect = {0, 0, 0, 0};
  switch (ViewOf(s.self)) {
    case LVS_REPORT: *rect = {-s.origin.x, -s.origin.y, TotalWidth(s) - s.origin.x, n * ItemHeight(s) - s.origin.y}; return;
    case LVS_LIST: {
      int rows = RowsPerColumn(s);
      *rect = {-s.origin.x, 0, ((n + rows - 1) / rows) * CellWidth(s) - s.origin.x, std::min(n, rows) * ItemHeight(s)};
      return;
    }
    default: {
      // Rounds up so that a partly filled last row counts: 10 items at 4 per row make 3 rows.
      int per = CellsPerRow(s), rows = (n + per - 1) / per;
      int w = ViewOf(s.self) == LVS_ICON ? IconCell(s).cx : CellWidth(s);
      int h = ViewOf(s.self) == LVS_ICON ? IconCell(s).cy : ItemHeight(s);
      *rect = {-s.origin.x, -s.origin.y, std::min(n, per) * w - s.origin.x, rows * h - s.origin.y};
    }
  }
}

// Works out the smallest move that shows the item and hands it to SetOrigin, which clamps it.
// Returns false only when the item has no rectangle. With partialOk, an item already partly in
// view causes no vertical move.
bool EnsureVisible(State &s, int index, bool partialOk) {
  RECT r;
  if (!ItemRect(s, index, LVIR_BOUNDS, &r)) return false;
  RECT c = Client(s);
  // Rows hidden beneath the header do not count as visible.
  c.top += HeaderHeight(s);
  POINT next = s.origin;
  bool fits = r.top >= c.top && r.bottom <= c.bottom;
  bool partial = r.bottom > c.top && r.top < c.bottom;
  if (!fits && !(partialOk && partial)) {
    if (r.top < c.top) next.y -= c.top - r.top;
    else if (r.bottom > c.bottom) next.y += std::min(r.bottom - c.bottom, r.top - c.top);
  }
  // The report view keeps its horizontal position, since its rows may be much wider than the
  // window.
  if (ViewOf(s.self) != LVS_REPORT) {
    if (r.left < c.left) next.x -= c.left - r.left;
    else if (r.right > c.right) next.x += std::min(r.right - c.right, r.left - c.left);
  }
  // Report rows snap to whole rows: round towards showing the item.
  if (ViewOf(s.self) == LVS_REPORT && next.y % ItemHeight(s)) next.y += ItemHeight(s) - next.y % ItemHeight(s);
  if (ViewOf(s.self) == LVS_LIST && next.x % CellWidth(s)) next.x += CellWidth(s) - next.x % CellWidth(s);
  SetOrigin(s, next);
  return true;
}

bool Scroll(State &s, int dx, int dy) {
  DWORD view = ViewOf(s.self);
  int h = ItemHeight(s);
  // Report rows and list columns move by whole units, rounding away from zero.
  if (view == LVS_REPORT && dy) dy = (dy > 0 ? (dy + h - 1) / h : -((-dy + h - 1) / h)) * h;
  if (view == LVS_LIST && dx) {
    int w = CellWidth(s);
    dx = (dx > 0 ? (dx + w - 1) / w : -((-dx + w - 1) / w)) * w;
  }
  SetOrigin(s, {s.origin.x + dx, s.origin.y + dy});
  return true;
}

void UpdateScrollBars(State &s) {
  // Changing a scroll bar can resize the client area and lead back here, so the flag blocks nested
  // runs.
  if (s.inLayout || !s.self) return;
  s.inLayout = true;
  // Twice: a bar that comes or goes changes the other's page.
  for (int pass = 0; pass < 2; ++pass) {
    RECT c = Client(s);
    DWORD view = ViewOf(s.self);
    bool noScroll = StyleOf(s.self) & LVS_NOSCROLL;
    SCROLLINFO v{sizeof v, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 0, 0, 0, 0};
    SCROLLINFO hz = v;
    int h = ItemHeight(s);
    if (view == LVS_REPORT) {
      int rows = std::max(1, (static_cast<int>(c.bottom) - HeaderHeight(s)) / h);
      // The report bar counts rows, not pixels, and its maximum is inclusive: 50 items give 0 to
      // 49. OnScroll multiplies the position back by the row height.
      v.nMax = Count(s) - 1, v.nPage = static_cast<UINT>(rows), v.nPos = s.origin.y / h;
      hz.nMax = TotalWidth(s) - 1, hz.nPage = static_cast<UINT>(c.right), hz.nPos = s.origin.x;
    } else if (view == LVS_LIST) {
      int rows = RowsPerColumn(s), w = CellWidth(s);
      hz.nMax = (Count(s) + rows - 1) / rows - 1, hz.nPage = static_cast<UINT>(std::max(1, static_cast<int>(c.right) / w));
      hz.nPos = s.origin.x / w;
    } else {
      RECT view_;
      GetViewRect(s, &view_);
      v.nMax = view_.bottom - view_.top - 1, v.nPage = static_cast<UINT>(c.bottom), v.nPos = s.origin.y;
    }
    // A range of 0 to 0 leaves nothing to scroll, so neither bar is shown.
    if (noScroll) v.nMax = hz.nMax = 0;
    SetScrollInfo(s.self, SB_VERT, &v, TRUE);
    SetScrollInfo(s.self, SB_HORZ, &hz, TRUE);
  }
  POINT most = MaxOrigin(s);
  // Cleared before the correction below, because SetOrigin calls this function again and that call
  // must update the bars.
  s.inLayout = false;
  // Removing items or enlarging the window can leave the origin past its limit; it is pulled back
  // so that no empty space stays at the end.
  if (s.origin.x > most.x || s.origin.y > most.y) SetOrigin(s, {std::min(s.origin.x, most.x), std::min(s.origin.y, most.y)});
  LayoutHeader(s);
}

// Turns a scroll-bar request into a pixel position. It does no range checks of its own, as
// SetOrigin clamps the result.
LRESULT OnScroll(State &s, bool vertical, WPARAM request) {
  RECT c = Client(s);
  DWORD view = ViewOf(s.self);
  int h = ItemHeight(s);
  int unit = vertical ? (view == LVS_REPORT ? h : h) : (view == LVS_LIST ? CellWidth(s) : 16);
  int page = vertical ? std::max(unit, static_cast<int>(c.bottom) - HeaderHeight(s) - (view == LVS_REPORT ? 0 : 0))
                      : std::max(unit, static_cast<int>(c.right));
  // Pages are whole rows, so nothing is skipped when a partial row shows at the bottom: 200 pixels
  // with 18-pixel rows move 11 * 18 = 198.
  if (vertical && view == LVS_REPORT) page = std::max(1, (static_cast<int>(c.bottom) - HeaderHeight(s)) / h) * h;
  if (!vertical && view == LVS_LIST) page = std::max(1, static_cast<int>(c.right) / unit) * unit;
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
  // The thumb position is read from the bar because the request itself carries only 16 bits of it.
  GetScrollInfo(s.self, vertical ? SB_VERT : SB_HORZ, &si);
  int pos = vertical ? s.origin.y : s.origin.x;
  // Report rows, and list columns, are counted in units on the bar; the rest in pixels.
  int scale = (vertical && view == LVS_REPORT) || (!vertical && view == LVS_LIST) ? unit : 1;
  switch (LOWORD(request)) {
    case SB_LINEUP: pos -= unit; break;
    case SB_LINEDOWN: pos += unit; break;
    case SB_PAGEUP: pos -= page; break;
    case SB_PAGEDOWN: pos += page; break;
    case SB_TOP: pos = 0; break;
    // Deliberately far too large; SetOrigin cuts it down to the last valid position.
    case SB_BOTTOM: pos = 1 << 28; break;
    case SB_THUMBTRACK:
    // On a bar that counts rows, position 7 with 18-pixel rows becomes 126 pixels.
    case SB_THUMBPOSITION: pos = si.nTrackPos * scale; break;
    default: return 0;
  }
  SetOrigin(s, vertical ? POINT{s.origin.x, pos} : POINT{pos, s.origin.y});
  return 0;
}

// Finds the next item by index arithmetic, or -1 when there is none in that direction. An invalid
// starting index gives item 0, so navigation can begin without a focused item.
int Neighbour(State &s, int index, UINT direction) {
  int n = Count(s);
  if (n == 0) return -1;
  if (!Valid(s, index)) return 0;
  DWORD view = ViewOf(s.self);
  int step = 1;
  bool vertical = direction == LVNI_ABOVE || direction == LVNI_BELOW;
  if (view == LVS_REPORT) {
    if (!vertical) return -1;
  } else if (view == LVS_LIST) {
    // Sideways in the list view means one full column: with 10 rows, right of item 23 is 33, or -1
    // if there are only 30 items.
    step = vertical ? 1 : RowsPerColumn(s);
  } else {
    // A sideways step is not stopped at the row's end, so right of the last cell is the first item
    // of the next row.
    step = vertical ? CellsPerRow(s) : 1;
  }
  bool back = direction == LVNI_ABOVE || direction == LVNI_TOLEFT;
  int next = back ? index - step : index + step;
  return next >= 0 && next < n ? next : -1;
}

// An index without a rectangle is ignored, so callers may pass -1 or an item that has just been
// removed.
void InvalidateItem(State &s, int index) {
  RECT r;
  if (!ItemRect(s, index, LVIR_BOUNDS, &r)) return;
  RECT c = Client(s);
  // Focus rectangles and full-row backgrounds reach the client's edges.
  if (ViewOf(s.self) == LVS_REPORT) r.left = c.left, r.right = c.right;
  InvalidateRect(s.self, &r, TRUE);
}

}  // namespace qv::commctl::listview
