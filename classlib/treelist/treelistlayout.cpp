// Tree-list layout: levels, the full layout, measuring cells, column widths, expanding,
// collapsing and revealing items, font changes and the geometry queries.
#include <algorithm>
#include <numeric>

#include "treelist/treelistview.h"

namespace {

// Keeps the geometry of a tree list in two rising arrays, columnEdges and rowEdges, which hold the
// exclusive right or bottom end of a column or row in content coordinates; adding originX or
// originY gives client coordinates. Layout rebuilds everything from the data object with all items
// on display, then ApplyStartStates closes what the data wants closed. visible maps rows to items
// and runs parallel to rowEdges, so expanding and collapsing must edit both together. Sizes come
// from MeasureCell, and its callers move the edges to fit. Painting reads the same arrays, so they
// must agree before a repaint or an event.
constexpr int kMinColumn = 8;

int AtLeast8(int value) { return value < 9 ? kMinColumn : value; }

}  // namespace

// ---- basics ------------------------------------------------------------------------------

int iTreeListView::ItemFlags(unsigned column, unsigned item) const {
  int flags = 0;
  // An item the data object gives no information on counts as having no flags, so callers need no
  // error path.
  if (data->GetItemInfo(column, item, &flags) != S_OK) return 0;
  return flags;
}

// Yields false for a root, a failed query and a parent index not below the item; *parent is
// written only on success.
bool iTreeListView::ParentOf(unsigned item, unsigned *parent) const {
  unsigned p = 0;
  if (data->GetParent(item, &p) != S_OK) return false;
  // Items come in pre-order: a parent at or after its child is none, which also keeps a
  // data object whose parents form a cycle from sending the walks round for ever.
  if (p >= item) return false;
  *parent = p;
  return true;
}

// The caller must select *old back in and release the DC against hwnd. The bold italic variant is
// selected whatever a cell's own flags ask for, so measured sizes do not depend on its style.
HDC iTreeListView::MeasureDC(HGDIOBJ *old) {
  HDC dc = GetDC(hwnd);
  *old = SelectObject(dc, VariantFont(kBoldItalic));
  return dc;
}

int iTreeListView::TextHeightOfX() {
  HDC dc = GetDC(hwnd);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE x{};
  GetTextExtentPoint32W(dc, u"X", 1, &x);
  SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  return x.cy;
}

// Without a window the rectangle stays all zero, so callers can still compute with it.
RECT iTreeListView::Client() const {
  RECT r{};
  if (hwnd) GetClientRect(hwnd, &r);
  return r;
}

// A linear search. An item that is not on display gives one past the last row, which ExpandItem
// and CollapseItem reject.
unsigned iTreeListView::RowOfItem(unsigned item) const {
  auto at = std::find(visible.begin(), visible.end(), item);
  return unsigned(at - visible.begin());
}

// The column is clamped to the last one, and a list without columns gives 0. The width includes
// the grid line: edges 50 and 120 make the second column 70 wide, with the line in its last pixel.
int iTreeListView::ColumnWidth(unsigned column) const {
  if (columnEdges.empty()) return 0;
  column = std::min(column, ColumnCount() - 1);
  return int(columnEdges[column]) - ColumnLeft(column);
}

int iTreeListView::RowHeight(unsigned row) const {
  if (rowEdges.empty()) return 0;
  row = std::min(row, RowCount() - 1);
  return int(rowEdges[row]) - RowTop(row);
}

// The rectangle is in client coordinates and takes in the grid lines at its right and bottom;
// *rect is left alone when the cell does not exist.
bool iTreeListView::CellRect(unsigned column, unsigned row, RECT *rect) const {
  if (column >= ColumnCount() || row >= RowCount()) return false;
  *rect = RECT{ColumnLeft(column) + originX, RowTop(row) + originY, int(columnEdges[column]) + originX,
               int(rowEdges[row]) + originY};
  return true;
}

bool iTreeListView::RowRect(unsigned row, RECT *rect) const {
  if (row >= RowCount()) return false;
  *rect = RECT{0, RowTop(row) + originY, TotalWidth() + originX, int(rowEdges[row]) + originY};
  return true;
}

// Binary search for the first bottom edge beyond y. With edges 21 and 42 and originY 0, y 20 gives
// row 0, y 21 gives row 1 and y 42 gives 2, one past the end, which callers must check for. A y
// above the content is treated as its top.
unsigned iTreeListView::RowAt(int y) const {
  auto at = std::upper_bound(rowEdges.begin(), rowEdges.end(), uint32_t(std::max(0, y - originY)));
  return unsigned(at - rowEdges.begin());
}

// The same search as RowAt, so an x beyond the last column gives one past the last index.
unsigned iTreeListView::ColumnAt(int x) const {
  auto at = std::upper_bound(columnEdges.begin(), columnEdges.end(), uint32_t(std::max(0, x - originX)));
  return unsigned(at - columnEdges.begin());
}

// ---- the full layout ------------------------------------------------------------------------

void iTreeListView::ComputeLevels() {
  unsigned n = ItemCount();
  levels.assign(n, 0);
  highestLevel = 0;
  // One pass is enough because ParentOf accepts only lower indices: levels[parent] is final when
  // its child is reached. Parents 0, 0, 1 for items 1, 2, 3 give levels 1, 1, 2.
  for (unsigned item = 0; item < n; ++item) {
    unsigned parent = 0;
    if (!ParentOf(item, &parent)) continue;
    levels[item] = levels[parent] + 1;
    // An item counts as a parent because some child names it. It starts out expanded to match
    // visible, which Layout fills with all items.
    itemFlags[parent] |= kHasChildren | kExpanded;
    highestLevel = std::max(highestLevel, levels[item]);
  }
}

// The order matters here: itemFlags is cleared before ComputeLevels sets bits in it, and the
// header titles are measured before the plain font is selected for the row height.
void iTreeListView::Layout() {
  HGDIOBJ old = nullptr;
  HDC dc = MeasureDC(&old);
  int columns = 0, items = 0;
  // A failed size query lays out an empty list. Negative counts are clamped so that the size_t
  // casts below cannot turn them into huge sizes.
  if (data->GetSize(&columns, &items) != S_OK) columns = items = 0;
  columns = std::max(columns, 0);
  items = std::max(items, 0);
  columnEdges.assign(size_t(columns), 0);
  rowEdges.assign(size_t(items), 0);
  itemFlags.assign(size_t(items), 0);
  visible.resize(size_t(items));
  // Row and item numbers coincide until ApplyStartStates hides the first rows.
  std::iota(visible.begin(), visible.end(), 0u);
  if (levels.size() != size_t(items)) levels.assign(size_t(items), 0);
  headerHeight = 0;
  treeColumn = -1;
  RECT client = Client();
  uint32_t edge = 0;
  for (unsigned i = 0; i < unsigned(columns); ++i) {
    int flags = ItemFlags(i, kTreeListColumnItem);
    SIZE size{kMinColumn, kMinColumn};
    const WCHAR *title = nullptr;
    // An empty title measures as none: the column keeps the default width.
    if (data->GetColumnTitle(i, &title) == S_OK && title && *title) {
      SIZE extent{};
      GetTextExtentPoint32W(dc, title, int(std::char_traits<WCHAR>::length(title)), &extent);
      size.cx = extent.cx + 10;
    }
    if (flags & (TLIF_OWNERDRAW | TLIF_FILLWIDTH | TLIF_FILLHEIGHT)) {
      // GetExtent takes the space on offer and hands back the size wanted in the same array. One
      // pixel a column is held back for the grid lines added to the edges below.
      int wanted[2] = {client.right - columns, client.bottom - items};
      if (data->GetExtent(i, kTreeListColumnItem, wanted) == S_OK) {
        if ((flags & TLIF_OWNERDRAW) || (flags & TLIF_FILLWIDTH)) size.cx = AtLeast8(wanted[0]);
        if ((flags & TLIF_OWNERDRAW) || (flags & TLIF_FILLHEIGHT)) size.cy = AtLeast8(wanted[1]);
      }
    }
    if (flags & TLIF_TREE) {
      ComputeLevels();
      // Leaves room for the deepest indent: a highest level of 2 needs 3 * kIndent + 10, unless
      // the title is wider.
      if (!(flags & TLIF_FILLWIDTH)) size.cx = std::max<int>(size.cx, int(highestLevel + 1) * kIndent + 10);
      treeColumn = int(i);
    }
    // The extra pixel is the grid line: widths 80 and 50 give edges 81 and 132.
    edge += uint32_t(size.cx) + 1;
    columnEdges[i] = edge;
  }
  SelectObject(dc, font);
  SIZE x{};
  GetTextExtentPoint32W(dc, u"X", 1, &x);
  SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  uint32_t rows = 0;
  // Rows start at one common height, the text plus 5: a margin of 4 as in MeasureCell and 1 for
  // the grid line. A text height of 16 gives edges 21, 42, 63.
  for (uint32_t &e : rowEdges) e = rows += uint32_t(x.cy + 5);
  headerHeight = x.cy + 4;
  // Must follow the row edges, since collapsing cuts rows out of them.
  if (treeColumn >= 0) ApplyStartStates();
  FrameChanged();
}

void iTreeListView::ApplyStartStates() {
  unsigned column = unsigned(treeColumn);
  // RowCount() is read afresh on each turn because the calls below remove or insert rows after
  // this one. Items inside a collapsed subtree are not reached here.
  for (unsigned row = 0; row < RowCount(); ++row) {
    unsigned item = visible[row];
    if (!HasChildren(item)) continue;
    bool collapsed = (ItemFlags(column, item) & TLIF_COLLAPSED) != 0;
    if (collapsed && IsExpanded(item))
      CollapseItem(row, false);
    else if (!collapsed && !IsExpanded(item))
      ExpandItem(row, false);
  }
  // Hidden items get just the flag, without event or layout change. When an ancestor is expanded
  // later, ExpandItem reads the flag to decide whether their children show.
  for (unsigned item = 0; item < ItemCount(); ++item) {
    if (!HasChildren(item)) continue;
    if (ItemFlags(column, item) & TLIF_COLLAPSED)
      itemFlags[item] &= uint8_t(~kExpanded);
    else
      itemFlags[item] |= kExpanded;
  }
}

// ---- measuring -----------------------------------------------------------------------------

int iTreeListView::MeasureCell(HDC dc, unsigned column, unsigned item, SIZE *size) {
  // The result tells callers how to use *size: 0 for nothing to measure, 1 for a size the cell
  // needs at least, 2 for a width the data object sets exactly.
  int flags = ItemFlags(column, item);
  bool tree = int(column) == treeColumn;
  int indent = int(Level(item)) * kIndent;
  const WCHAR *text = nullptr;
  if (data->GetText(column, item, &text) != S_OK || !text) {
    // The tree column has its indent and glyphs to show even without text, so it still reports a
    // size.
    if (!tree) return 0;
    if (flags & TLIF_CHECKBOX)
      *size = SIZE{indent + checkSize.cx + 24, std::max<int>(15, checkSize.cy + 2)};
    else
      *size = SIZE{indent + 20, 15};
    return 1;
  }
  int length = int(std::char_traits<WCHAR>::length(text));
  if (flags & TLIF_MULTILINE) {
    RECT r{0, 0, 0, 0};
    // DT_CALCRECT computes the rectangle without drawing. It starts at zero width and, with no
    // word breaks asked for, grows to the longest line.
    DrawTextW(dc, text, length, &r, DT_CALCRECT | DT_EDITCONTROL | DT_NOPREFIX);
    *size = SIZE{r.right - r.left, r.bottom - r.top};
  } else {
    GetTextExtentPoint32W(dc, text, length, size);
  }
  size->cx += 10;
  size->cy += 4;
  if (flags & (TLIF_FILLWIDTH | TLIF_FILLHEIGHT)) {
    RECT client = Client();
    int wanted[2] = {client.right - int(ColumnCount()), client.bottom};
    if (data->GetExtent(column, item, wanted) == S_OK) {
      // A height on its own does not end the measuring: the tree column's indent is still added
      // below.
      if (flags & TLIF_FILLHEIGHT) size->cy = wanted[1];
      if (flags & TLIF_FILLWIDTH) {
        // The wanted width is taken as it is, with no indent or check box added.
        size->cx = wanted[0];
        return 2;
      }
    }
  }
  if (!tree) return 1;
  // The additions match where TreeGlyphs lets the text begin: 16 for the glyphs and 4 of gap make
  // 20, and a check box adds its own width and 4 more.
  if (flags & TLIF_CHECKBOX) {
    size->cx = indent + size->cx + checkSize.cx + 24;
    size->cy = std::max<int>(size->cy, checkSize.cy + 2);
  } else {
    size->cx = indent + size->cx + 20;
  }
  if (size->cy < 16) size->cy = 15;
  return 1;
}

// Works on items rather than rows, so ExpandItem can size them before they are in visible. Widths
// come out by column and heights by entry of items, both including the grid line. An empty list
// gives widths of 9 and no heights.
void iTreeListView::MeasureItems(const std::vector<uint32_t> &items, std::vector<int> *widths,
                                 std::vector<int> *heights) {
  widths->assign(ColumnCount(), kMinColumn);
  heights->assign(items.size(), kMinColumn);
  HGDIOBJ old = nullptr;
  HDC dc = MeasureDC(&old);
  for (unsigned column = 0; column < ColumnCount(); ++column)
    for (size_t i = 0; i < items.size(); ++i) {
      SIZE size{};
      if (!MeasureCell(dc, column, items[i], &size)) continue;
      (*widths)[column] = std::max<int>((*widths)[column], size.cx);
      (*heights)[i] = std::max<int>((*heights)[i], size.cy);
    }
  SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  for (int &w : *widths) ++w;
  for (int &h : *heights) ++h;
}

// Measures the rows from first up to but not including end. A caller's DC is used as it is; with
// none, a DC is taken and given back here.
int iTreeListView::OptimalColumnWidth(HDC dc, unsigned column, unsigned first, unsigned end) {
  if (!hwnd || column >= ColumnCount()) return kMinColumn;
  HGDIOBJ old = nullptr;
  HDC own = dc ? nullptr : MeasureDC(&old);
  HDC use = dc ? dc : own;
  int width = 0;
  for (unsigned row = first; row < std::min(end, RowCount()); ++row) {
    SIZE size{};
    int kind = MeasureCell(use, column, visible[row], &size);
    // An exact width replaces what was found so far, even if it is smaller; a later ordinary cell
    // may widen it again.
    if (kind == 2)
      width = size.cx;
    else if (kind == 1)
      width = std::max<int>(width, size.cx);
  }
  if (own) {
    SelectObject(own, old);
    ReleaseDC(hwnd, own);
  }
  return std::max(width + 1, kMinColumn);
}

// Sizes the rows not yet measured and returns the number of changes, so that the caller knows
// whether to repaint. Rows only grow here, while an exact width may also shrink a column. A marked
// item is passed over until its mark is cleared, as ChangeFont and Layout do.
int iTreeListView::MeasureRows(HDC dc, unsigned first, unsigned end) {
  if (!(style & TLVS_MEASURE)) return 0;
  end = std::min(end, RowCount());
  bool any = false;
  for (unsigned row = first; row < end && !any; ++row) any = !(itemFlags[visible[row]] & kMeasured);
  if (!any) return 0;
  std::vector<int> widths(ColumnCount());
  for (unsigned c = 0; c < ColumnCount(); ++c) widths[c] = ColumnWidth(c);
  int changes = 0, shift = 0;
  std::vector<int> heights(end > first ? end - first : 0);
  for (unsigned row = first; row < end; ++row) {
    // Recorded for rows already measured too, since the edges below are rebuilt from this list.
    heights[row - first] = RowHeight(row);
    unsigned item = visible[row];
    if (itemFlags[item] & kMeasured) continue;
    int need = 0;
    for (unsigned c = 0; c < ColumnCount(); ++c) {
      SIZE size{};
      int kind = MeasureCell(dc, c, item, &size);
      if (!kind) continue;
      size.cx += 1;
      size.cy += 1;
      if ((kind == 1 && size.cx > widths[c]) || (kind == 2 && size.cx != widths[c])) {
        widths[c] = size.cx;
        ++changes;
      }
      need = std::max<int>(need, size.cy);
    }
    // Marked even if nothing changed, so that the quick check at the top can skip the item next
    // time.
    itemFlags[item] |= kMeasured;
    if (heights[row - first] < need) {
      heights[row - first] = need;
      ++changes;
    }
  }
  uint32_t edge = 0;
  for (unsigned c = 0; c < ColumnCount(); ++c) columnEdges[c] = edge += uint32_t(widths[c]);
  uint32_t top = uint32_t(RowTop(first));
  for (unsigned row = first; row < end; ++row) {
    uint32_t bottom = top + uint32_t(heights[row - first]);
    // After the last row this is the sum of all growth: two rows growing by 15 and 5 leave 20,
    // which then moves the rows from end on.
    shift = int(bottom) - int(rowEdges[row]);
    rowEdges[row] = top = bottom;
  }
  if (shift)
    for (unsigned row = end; row < RowCount(); ++row) rowEdges[row] = uint32_t(int(rowEdges[row]) + shift);
  return changes;
}

void iTreeListView::MeasureVisibleRows() {
  if (!hwnd || !(style & TLVS_MEASURE) || RowCount() == 0) return;
  RECT client = Client();
  // The row at the client's bottom is included, and the clamp keeps a list shorter than the window
  // in range.
  unsigned first = RowAt(client.top), end = std::min(RowCount(), RowAt(client.bottom) + 1);
  HGDIOBJ old = nullptr;
  HDC dc = MeasureDC(&old);
  int changed = MeasureRows(dc, first, end);
  SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  if (!changed) return;
  UpdateWindow(hwnd);
  InvalidateRect(hwnd, nullptr, TRUE);
  UpdateScrollBars();
}

// ---- column widths ----------------------------------------------------------------------------

int iTreeListView::SetColumnWidth(unsigned column, int width) {
  if (column >= ColumnCount()) return 0;
  // The comparison below uses the clamped width, so repeated calls beyond a limit return 0 and
  // repaint nothing.
  width = std::min(AtLeast8(width), kMaxColumnWidth);
  int delta = width - ColumnWidth(column);
  if (delta == 0) return 0;
  // Moving this edge and those after it by the same amount keeps the widths of the later columns.
  for (unsigned c = column; c < ColumnCount(); ++c) columnEdges[c] = uint32_t(int(columnEdges[c]) + delta);
  if (hwnd) {
    RECT client = Client();
    int right = int(columnEdges[column]) + originX;
    if (right < client.right) {
      // right is the new edge and right - delta the old one, and the scroll starts at the lesser.
      // When an edge goes from 100 to 80, what lies beyond 80 moves 20 to the left.
      RECT beyond{std::min(right, right - delta), client.top, client.right, client.bottom};
      ScrollWindowEx(hwnd, delta, 0, &beyond, &beyond, nullptr, nullptr, SW_INVALIDATE | SW_ERASE);
    }
    RECT changed{ColumnLeft(column) + originX, client.top, right, client.bottom};
    // Redraws a strip from one pixel before the nearer edge, which takes in the grid line there.
    // An owner-drawn column is redrawn whole.
    if (!(ItemFlags(column, kTreeListColumnItem) & TLIF_OWNERDRAW)) changed.left = std::min(right, right - delta) - 1;
    InvalidateRect(hwnd, &changed, TRUE);
    // The scroll above moves no child: an editor in this column or right of it is placed again.
    if (editor && currentColumn >= int(column)) PlaceEditor();
    UpdateScrollBars();
  }
  return 1;
}

// A width of 0 keeps a column as it is, and so does lying past count. Without forced, a fill
// column keeps its right edge: with edges 50 and 150, widening the first column to 70 leaves a
// second, filling one 80 wide.
void iTreeListView::SetColumnWidths(const int *widths, unsigned count, bool forced) {
  unsigned n = std::min(count, ColumnCount());
  std::vector<int> next(ColumnCount());
  for (unsigned c = 0; c < ColumnCount(); ++c) next[c] = ColumnWidth(c);
  std::vector<bool> keepEdge(ColumnCount(), false);
  for (unsigned c = 0; c < n; ++c) {
    if (!forced && (ItemFlags(c, kTreeListColumnItem) & TLIF_FILLWIDTH)) {
      keepEdge[c] = true;  // a fill column takes up what the columns before it gave or took
      continue;
    }
    if (widths[c]) next[c] = std::min(widths[c], kMaxColumnWidth);
  }
  bool changed = false;
  uint32_t edge = 0;
  for (unsigned c = 0; c < ColumnCount(); ++c) {
    // At least one pixel a column keeps the edges in the rising order that ColumnAt searches by.
    uint32_t wanted = keepEdge[c] ? std::max(columnEdges[c], edge + 1) : edge + uint32_t(std::max(next[c], 1));
    changed |= wanted != columnEdges[c];
    columnEdges[c] = edge = wanted;
  }
  if (changed && hwnd) {
    UpdateScrollBars();
    if (editor) PlaceEditor();
    InvalidateRect(hwnd, nullptr, TRUE);
    UpdateWindow(hwnd);
  }
}

// ---- expanding and collapsing -----------------------------------------------------------------

void iTreeListView::RaiseExpanded(unsigned item) {
  if (events) events->OnExpanded(this, item);
}

void iTreeListView::RaiseCollapsed(unsigned item) {
  if (events) events->OnCollapsed(this, item);
}

// y is in client coordinates; nothing happens when it lies at or below the client's bottom.
void iTreeListView::InvalidateFrom(int y) {
  if (!hwnd) return;
  RECT client = Client();
  client.top = std::max<int>(client.top, y);
  if (client.top < client.bottom) InvalidateRect(hwnd, &client, TRUE);
}

// Inserts the item's descendants as rows below it. Edges, visible and the flag are all updated
// before the repaint, and the event comes last so that a handler sees the finished state. A leaf
// or an item already open is left alone.
void iTreeListView::ExpandItem(unsigned row, bool repaint) {
  if (row >= RowCount()) return;
  unsigned item = visible[row];
  if (!HasChildren(item) || IsExpanded(item)) return;
  std::vector<uint32_t> shown;
  // Holds the level of the collapsed item whose descendants are being skipped; the largest
  // unsigned value means none. Levels 1, 2, 2, 1 with the first collapsed show just the two items
  // at level 1.
  unsigned base = Level(item), hiddenAbove = 0xFFFFFFFFu;
  for (unsigned next = item + 1; next < ItemCount() && Level(next) > base; ++next) {
    unsigned level = Level(next);
    if (level > hiddenAbove) continue;
    hiddenAbove = 0xFFFFFFFFu;
    shown.push_back(next);
    if (HasChildren(next) && !IsExpanded(next)) hiddenAbove = level;
  }
  std::vector<int> widths, heights;
  MeasureItems(shown, &widths, &heights);
  bool grew = false;
  int left = 0;
  for (unsigned c = 0; c < ColumnCount(); ++c) {
    // Edges only move right here, and a column with room to spare absorbs growth on its left:
    // edges 50 and 200 with needs of 80 and 60 become 80 and 200.
    if (int(columnEdges[c]) < left + widths[c]) {
      columnEdges[c] = uint32_t(left + widths[c]);
      grew = true;
    }
    left = int(columnEdges[c]);
  }
  int added = std::accumulate(heights.begin(), heights.end(), 0);
  uint32_t top = rowEdges[row];
  std::vector<uint32_t> edges(shown.size());
  for (size_t i = 0; i < shown.size(); ++i) edges[i] = top += uint32_t(heights[i]);
  // The later rows are shifted before the insertion, while their indices still hold.
  for (unsigned r = row + 1; r < RowCount(); ++r) rowEdges[r] += uint32_t(added);
  rowEdges.insert(rowEdges.begin() + row + 1, edges.begin(), edges.end());
  visible.insert(visible.begin() + row + 1, shown.begin(), shown.end());
  itemFlags[item] |= kExpanded;
  if (repaint && hwnd) {
    int below = int(rowEdges[row]) + originY;
    RECT client = Client();
    // Row backgrounds alternate by row number. An even count of new rows keeps the stripes of
    // those below, so their pixels can be scrolled. An odd count swaps the stripes and a moved
    // column edge shifts cells, so these cases repaint.
    if (grew) {
      InvalidateRect(hwnd, nullptr, TRUE);
    } else if (shown.size() % 2) {
      InvalidateFrom(below);
    } else if (below < client.bottom) {
      RECT area{client.left, below, client.right, client.bottom};
      ScrollWindowEx(hwnd, 0, added, &area, &area, nullptr, nullptr, SW_INVALIDATE | SW_ERASE);
    }
    UpdateScrollBars();
    // The row itself is repainted as well, because its button now shows the other sign.
    RECT line{};
    if (RowRect(row, &line)) InvalidateRect(hwnd, &line, TRUE);
  }
  RaiseExpanded(item);
}

// In pre-order the shown descendants are the unbroken run of deeper rows after this one. The flags
// of inner items stay untouched, so opening this item again brings back their former state.
void iTreeListView::CollapseItem(unsigned row, bool repaint) {
  if (row >= RowCount()) return;
  unsigned item = visible[row];
  if (!HasChildren(item) || !IsExpanded(item)) return;
  unsigned end = row + 1;
  while (end < RowCount() && Level(visible[end]) > Level(item)) ++end;
  // Cleared before RemoveRows, so that painting done in there already finds the item closed.
  itemFlags[item] &= uint8_t(~kExpanded);
  RemoveRows(row + 1, end, repaint);
  RECT line{};
  if (repaint && hwnd && RowRect(row, &line)) InvalidateRect(hwnd, &line, TRUE);
  RaiseCollapsed(item);
}

void iTreeListView::RemoveRows(unsigned first, unsigned end, bool repaint) {
  end = std::min(end, RowCount());
  if (first >= end) return;
  // Both values must be read before the edges change. Removing rows that span 42 to 105 lifts the
  // later ones by 63.
  int top = RowTop(first), removed = int(rowEdges[end - 1]) - top;
  for (unsigned r = end; r < RowCount(); ++r) rowEdges[r] -= uint32_t(removed);
  rowEdges.erase(rowEdges.begin() + first, rowEdges.begin() + end);
  visible.erase(visible.begin() + first, visible.begin() + end);
  if (!repaint || !hwnd) return;
  RECT client = Client();
  int screenTop = top + originY, screenEnd = screenTop + removed;
  // As in ExpandItem, an odd count swaps the stripes of the later rows. A block that reaches the
  // client's bottom leaves nothing below it on screen to scroll up.
  if ((end - first) % 2 || screenEnd >= client.bottom) {
    InvalidateFrom(screenTop);
  } else {
    RECT area{client.left, screenTop, client.right, client.bottom};
    ScrollWindowEx(hwnd, 0, -removed, &area, &area, nullptr, nullptr, SW_INVALIDATE | SW_ERASE);
    InvalidateFrom(client.bottom - removed);
  }
  // Rows that moved up into view may not have been measured yet.
  MeasureVisibleRows();
  UpdateScrollBars();
  UpdateWindow(hwnd);
}

// Opens the ancestors that hide the item with a single change of layout: the inner ones are merely
// flagged, then the outermost closed one is expanded and its walk shows the whole chain.
void iTreeListView::RevealItem(unsigned item) {
  std::vector<unsigned> ancestors;
  unsigned at = item, parent = 0;
  while (ParentOf(at, &parent)) {  // each step goes to a lower index, so the walk ends
    ancestors.push_back(parent);
    at = parent;
  }
  int outermost = -1;
  // The list runs from the parent to the root, so searching from its end finds the closed ancestor
  // nearest the root. Those above it are open, which is why it has a row to expand.
  for (int i = int(ancestors.size()) - 1; i >= 0; --i)
    if (!IsExpanded(ancestors[size_t(i)])) {
      outermost = i;
      break;
    }
  if (outermost < 0) return;
  for (int i = outermost - 1; i >= 0; --i) {
    unsigned inner = ancestors[size_t(i)];
    if (HasChildren(inner) && !IsExpanded(inner)) {
      // Must precede ExpandItem, which skips the children of items not flagged as expanded.
      itemFlags[inner] |= kExpanded;
      RaiseExpanded(inner);
    }
  }
  ExpandItem(RowOfItem(ancestors[size_t(outermost)]), true);
}

// ---- font change --------------------------------------------------------------------------------

void iTreeListView::ChangeFont(HFONT next, bool redraw) {
  if (!next) next = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  TEXTMETRICW before{}, after{};
  HDC dc = GetDC(hwnd);
  HGDIOBJ old = SelectObject(dc, font);
  GetTextMetricsW(dc, &before);
  SelectObject(dc, next);
  GetTextMetricsW(dc, &after);
  SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  bool geometry = before.tmHeight != after.tmHeight || before.tmAveCharWidth != after.tmAveCharWidth;
  // The old metrics are divisors below, hence the test for zero.
  if (geometry && before.tmHeight > 0 && before.tmAveCharWidth > 0) {
    // Remembers the first row and column in view and how far they stick out, before the edges
    // change. The offsets are then scaled with the font: a row starting 10 pixels above the top at
    // height 16 starts 20 above it at height 32.
    unsigned firstRow = RowAt(0), firstColumn = ColumnAt(0);
    int rowPart = firstRow < RowCount() ? RowTop(firstRow) + originY : 0;
    int columnPart = firstColumn < ColumnCount() ? ColumnLeft(firstColumn) + originX : 0;
    headerHeight = after.tmHeight + 2;
    // These sizes were taken in the old font; with the marks gone, MeasureVisibleRows can measure
    // again.
    for (uint8_t &f : itemFlags) f &= uint8_t(~kMeasured);
    int oldRow = before.tmHeight + 5, newRow = after.tmHeight + 5;
    uint32_t bottom = 0;
    for (unsigned r = 0; r < RowCount(); ++r) {
      int h = RowHeight(r);
      rowEdges[r] = bottom += uint32_t(h == oldRow ? newRow : h);
    }
    uint32_t right = 0;
    for (unsigned c = 0; c < ColumnCount(); ++c) {
      int w = ColumnWidth(c);
      columnEdges[c] = right += uint32_t(MulDiv(w - 1, after.tmAveCharWidth, before.tmAveCharWidth) + 1);
    }
    originY = firstRow < RowCount() ? -RowTop(firstRow) + MulDiv(rowPart, after.tmHeight, before.tmHeight) : 0;
    originX = firstColumn < ColumnCount()
                  ? -ColumnLeft(firstColumn) + MulDiv(columnPart, after.tmAveCharWidth, before.tmAveCharWidth)
                  : 0;
    // A scroll position is the origin with its sign turned.
    scroll[0].nPos = -originX;
    scroll[1].nPos = -originY;
  }
  // Only a font the view owns is deleted. The new one is not marked as owned, so it remains the
  // caller's to free.
  if (ownsFont && font) DeleteObject(font);
  ownsFont = false;
  DropVariants();
  font = next;
  if (geometry) MeasureVisibleRows();
  if (redraw && hwnd) InvalidateRect(hwnd, nullptr, TRUE);
  FrameChanged();
  UpdateScrollBars();
}
