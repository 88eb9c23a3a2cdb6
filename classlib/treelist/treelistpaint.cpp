// Tree-list painting of the rows: backgrounds and grid, the tree column's dotted lines,
// expand buttons and check boxes, cell texts with marks for control characters.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "treelist/treelistview.h"
#include "windows/memdc.h"
#include "windows/winhelpers.h"

namespace {

// 8 x 8 monochrome patterns: one byte a row (bit 7 the left pixel), rows padded to 16 bits.
HBITMAP Pattern(const uint8_t (&rows)[8]) {
  BYTE bits[16] = {};
  for (int i = 0; i < 8; ++i) bits[2 * i] = rows[i];
  return CreateBitmap(8, 8, 1, 1, bits);
}

constexpr uint8_t kChecker[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
constexpr uint8_t kPlus[8] = {0x10, 0x10, 0x10, 0xFE, 0x10, 0x10, 0x10, 0x00};
constexpr uint8_t kMinus[8] = {0x00, 0x00, 0x00, 0xFE, 0x00, 0x00, 0x00, 0x00};

// A channel moved 16 towards the middle.
int TowardsMiddle(int channel) { return channel > 127 ? channel - 16 : channel + 16; }

// The glyphs of the tree column during one paint.
struct TreeObjects {
  // Index 0 serves the connecting lines, 1 the button of a collapsed item and 2 that of an
  // expanded one; brush i is made from bitmap i.
  HBITMAP bitmaps[3];
  HBRUSH brushes[3];
  HPEN shadow;
  TreeObjects() {
    const uint8_t(*patterns[3])[8] = {&kChecker, &kPlus, &kMinus};
    for (int i = 0; i < 3; ++i) {
      bitmaps[i] = Pattern(*patterns[i]);
      brushes[i] = CreatePatternBrush(bitmaps[i]);
    }
    shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
  }
  ~TreeObjects() {
    for (int i = 0; i < 3; ++i) {
      DeleteObject(brushes[i]);
      DeleteObject(bitmaps[i]);
    }
    DeleteObject(shadow);
  }
};

// With a monochrome pattern brush, 0 bits take the text colour and 1 bits the background colour.
// Under PATINVERT black leaves a pixel alone and white inverts it, so drawing the same spot twice
// wipes the pattern out. Both colours are put back, which keeps the painter's selectedColour true.
void XorPattern(HDC dc, HBRUSH brush, int x, int y, int width, int height) {
  if (width <= 0 || height <= 0) return;
  HGDIOBJ old = SelectObject(dc, brush);
  COLORREF text = SetTextColor(dc, RGB(0, 0, 0)), back = SetBkColor(dc, RGB(255, 255, 255));
  PatBlt(dc, x, y, width, height, PATINVERT);
  SetTextColor(dc, text);
  SetBkColor(dc, back);
  SelectObject(dc, old);
}

// Draws a check-box image of the size into a new 32-bit bitmap.
HBITMAP CheckImage(HDC like, SIZE size, bool checked) {
  // The returned bitmap belongs to the caller; TreeGlyphs keeps it in the view's checkImages for
  // later paints. The other objects created here are freed before the return.
  HDC dc = CreateCompatibleDC(like);
  HBITMAP bitmap = CreateCompatibleBitmap(like, size.cx, size.cy);
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  RECT all{0, 0, size.cx, size.cy};
  HBRUSH window = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
  // Fills the whole bitmap, so the corners outside the rounded frame have the window colour too.
  FillRect(dc, &all, window);
  DeleteObject(window);
  HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
  HGDIOBJ oldPen = SelectObject(dc, pen), oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  RoundRect(dc, 0, 0, size.cx, size.cy, 3, 3);
  RECT inner{1, 1, size.cx - 1, size.cy - 1};
  FillVerticalGradientRect(dc, &inner, &inner, ShadeColor(GetSysColor(COLOR_WINDOW), -20), GetSysColor(COLOR_WINDOW));
  if (checked) {
    static const int kMark[6][2] = {{-30, -10}, {-10, 10}, {30, -30}, {30, -10}, {-10, 30}, {-30, 10}};
    // kMark holds offsets from the centre in eightieths of this scale. A 13 x 13 box has scale 9
    // and centre 6, 6, so {30, -30} becomes the point 9, 3.
    int scale = std::min(size.cx - 4, size.cy - 4);
    int cx = (inner.left + inner.right) / 2, cy = (inner.top + inner.bottom) / 2;
    POINT points[6];
    for (int i = 0; i < 6; ++i) points[i] = POINT{cx + kMark[i][0] * scale / 80, cy + kMark[i][1] * scale / 80};
    HPEN mark = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_HIGHLIGHT));
    HBRUSH fill = CreateSolidBrush(GetSysColor(COLOR_HIGHLIGHT));
    SelectObject(dc, mark);
    SelectObject(dc, fill);
    Polygon(dc, points, 6);
    // GDI does not delete a pen or brush that is still selected, so the earlier ones go back in
    // first.
    SelectObject(dc, pen);
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    DeleteObject(mark);
    DeleteObject(fill);
  }
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(pen);
  // The bitmap must leave this DC before TreeGlyphs can select it into another.
  SelectObject(dc, oldBitmap);
  DeleteDC(dc);
  return bitmap;
}

}  // namespace

// One paint of the view's rows into an off-screen copy of the update area.
class TreeListPainter {
 public:
  // shift: where the DC's device origin lies in client coordinates.
  TreeListPainter(iTreeListView &view, HDC dc, const RECT &update, POINT shift)
      : v(view), dc(dc), update(update), shift(shift) {
    COLORREF window = GetSysColor(COLOR_WINDOW);
    // The fallback for the striped rows: a white channel of 255 becomes 239. A frame, if present,
    // may replace it with its own blend.
    COLORREF alternate = RGB(TowardsMiddle(GetRValue(window)), TowardsMiddle(GetGValue(window)),
                             TowardsMiddle(GetBValue(window)));
    if (v.drawFrame) v.drawFrame->BlendColors(GetSysColor(COLOR_BTNFACE), window, &alternate, 66);
    windowBrush = CreateSolidBrush(window);
    alternateBrush = CreateSolidBrush(alternate);
    gridBrush = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    selectionBrush = CreateSolidBrush(v.focused ? highlight : ShadeColor(highlight, 40));
    // One slot for each level from 0 to the highest, since TreeGlyphs uses the level as index.
    lines.assign(v.highestLevel + 1, int(update.top));
  }
  ~TreeListPainter() {
    DeleteObject(windowBrush);
    DeleteObject(alternateBrush);
    DeleteObject(gridBrush);
    DeleteObject(selectionBrush);
  }

  void Paint();

 private:
  // Empty and inverted rectangles are dropped, so callers can pass clipped bounds without testing
  // them.
  void Fill(HBRUSH brush, int left, int top, int right, int bottom) {
    if (right <= left || bottom <= top) return;
    RECT r{left, top, right, bottom};
    FillRect(dc, &r, brush);
  }
  void Background();
  void RowBackground(unsigned row, int x, int y, int width, int height);
  void Attributes(unsigned column, unsigned row, unsigned item);
  void HighlightText();
  void Select(COLORREF colour, HFONT font);
  int TreeGlyphs(unsigned column, unsigned row, unsigned item, int flags, TreeObjects &objects, bool childOnly);
  void ExpandButton(unsigned item, int x, int y, TreeObjects &objects);
  void Content(int flags, int x, const RECT &cell, const WCHAR *text);
  bool Clip(const RECT &cell);
  void Unclip() { SelectClipRgn(dc, nullptr); }

  iTreeListView &v;
  HDC dc;
  RECT update;
  // Subtracted where GDI expects device units, in clip regions and brush origins; the drawing
  // calls take client coordinates.
  POINT shift;
  HBRUSH windowBrush, alternateBrush, gridBrush, selectionBrush;
  // By level, the y at which the next connecting line below an item of that level starts. It
  // carries over from row to row, so the rows of a column must be visited from top to bottom.
  std::vector<int> lines;
  // What the DC is taken to have selected, together with selectedFont. Code that changes the DC in
  // another way must restore it, or Select skips a change that is needed.
  COLORREF selectedColour = CLR_INVALID;
  HFONT selectedFont = nullptr;
  // Set only while Paint runs; null when the data object does not offer the interface.
  ITreeListDataDraw *hook = nullptr;
};

void TreeListPainter::Background() {
  // An empty list has no edges to work from, so it is one plain fill.
  if (v.RowCount() == 0 || v.ColumnCount() == 0) {
    Fill(windowBrush, update.left, update.top, update.right, update.bottom);
    return;
  }
  int right = v.TotalWidth() + v.originX, bottom = v.TotalHeight() + v.originY;
  Fill(windowBrush, std::max<int>(right, update.left), update.top, update.right, update.bottom);
  // The row at the area's bottom counts too, hence the + 1; the clamp handles an area that reaches
  // below the last row.
  unsigned first = v.RowAt(update.top), end = std::min(v.RowCount(), v.RowAt(update.bottom) + 1);
  int rowRight = std::min<int>(update.right, right);
  for (unsigned row = first; row < end; ++row) {
    int top = v.RowTop(row) + v.originY;
    RowBackground(row, update.left, top, rowRight - update.left, v.RowHeight(row));
  }
  Fill(windowBrush, update.left, std::max<int>(bottom, update.top), rowRight, update.bottom);
  unsigned firstColumn = v.ColumnAt(update.left), endColumn = std::min(v.ColumnCount(), v.ColumnAt(update.right) + 1);
  int lineBottom = std::min<int>(bottom, update.bottom);
  for (unsigned c = firstColumn; c < endColumn; ++c) {
    // The line takes the column's last pixel: with originX 0, an edge of 81 puts it at 80. Drawn
    // after the rows, it lies over their backgrounds.
    int x = int(v.columnEdges[c]) + v.originX - 1;
    Fill(gridBrush, x, update.top, x + 1, lineBottom);
  }
  for (unsigned row = first; row < end; ++row) {
    int y = int(v.rowEdges[row]) + v.originY - 1;
    Fill(gridBrush, update.left, y, rowRight, y + 1);
  }
}

void TreeListPainter::RowBackground(unsigned row, int x, int y, int width, int height) {
  if (v.Selected(row)) {
    // Spans the full row rather than the update area, so that what drawFrame paints does not
    // depend on which part is being refreshed. The last pixel each way is left to the grid.
    RECT band{v.originX, y, v.TotalWidth() + v.originX - 1, y + height - 1};
    if (v.drawFrame) {
      DRAW_CONTEXT context{};
      context.flags = DRAWCTX_DC;
      context.dc = dc;
      v.drawFrame->BeginDraw(&context);
      HWND focus = GetFocus();
      // An open cell editor counts as focus in the list.
      bool focused = focus && (focus == v.hwnd || (v.editor && focus == v.editor));
      v.drawFrame->DrawControl(&band, 102, focused ? 0x10000 : 0);
      v.drawFrame->EndDraw();
      return;
    }
    Fill(selectionBrush, band.left, band.top, band.right, band.bottom);
    return;
  }
  // The stripe follows the row number, which is why inserting or removing an odd number of rows
  // repaints all that lies below.
  Fill(row % 2 ? alternateBrush : windowBrush, x, y, x + width, y + height);
}

void TreeListPainter::Select(COLORREF colour, HFONT font) {
  if (colour != selectedColour) SetTextColor(dc, selectedColour = colour);
  if (font != selectedFont) SelectObject(dc, selectedFont = font);
}

// The system colour stands unless the frame writes its own. Recording it in selectedColour lets
// the next Select notice the difference and set an ordinary colour again.
void TreeListPainter::HighlightText() {
  COLORREF colour = GetSysColor(COLOR_HIGHLIGHTTEXT);
  DWORD key = 4;
  if (v.drawFrame) v.drawFrame->GetFrameMetrics(3, &key, &colour, sizeof colour);
  if (colour != selectedColour) SetTextColor(dc, selectedColour = colour);
}

// Window text colour is the default where TLIF_COLOR is missing. The highlight comes last, so on a
// selected row it wins over a cell's own colour.
void TreeListPainter::Attributes(unsigned column, unsigned row, unsigned item) {
  COLORREF colour = GetSysColor(COLOR_WINDOWTEXT);
  int flags = v.ItemFlags(column, item);
  if (flags & TLIF_COLOR) v.data->GetTextColor(column, item, &colour);
  Select(colour, v.CellFont(flags));
  if (v.Selected(row)) HighlightText();
}

// Limits drawing to the cell without its grid lines, inside the update area; false means no part
// of it is visible and no clip was set. Regions are in device units: with shift.x 100, a cell
// starting at 130 is clipped from 30.
bool TreeListPainter::Clip(const RECT &cell) {
  RECT inner{cell.left, cell.top, cell.right - 1, cell.bottom - 1}, part{};
  if (!IntersectRect(&part, &inner, &update)) return false;
  HRGN region = CreateRectRgn(part.left - shift.x, part.top - shift.y, part.right - shift.x, part.bottom - shift.y);
  SelectClipRgn(dc, region);
  // SelectClipRgn works with a copy, so the region can go at once.
  DeleteObject(region);
  return true;
}

// x is the value TreeGlyphs worked out, not the button's left side: the button covers x - 13 to x
// - 3 and y - 5 to y + 5, 11 pixels each way. A leaf has none.
void TreeListPainter::ExpandButton(unsigned item, int x, int y, TreeObjects &objects) {
  if (!v.HasChildren(item) || update.bottom <= y - 5 || update.top >= y + 6) return;
  HGDIOBJ oldPen = SelectObject(dc, objects.shadow), oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  RoundRect(dc, x - 13, y - 5, x - 2, y + 6, 3, 3);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  RECT face{x - 12, y - 4, x - 3, y + 5};
  COLORREF button = GetSysColor(COLOR_BTNFACE);
  FillVerticalGradientRect(dc, &face, &face, ShadeColor(button, 20), ShadeColor(button, -20));
  POINT previous{};
  // Lines the 8 x 8 pattern up with the button's face: a corner at device position 21 needs origin
  // 5, and & 7 also gives 0 to 7 for negative positions. The previous origin must come back,
  // because the dotted lines rely on the one set in Paint.
  SetBrushOrgEx(dc, (x - 11 - shift.x) & 7, (y - 3 - shift.y) & 7, &previous);
  XorPattern(dc, objects.brushes[v.IsExpanded(item) ? 2 : 1], x - 11, y - 3, 8, 8);
  SetBrushOrgEx(dc, previous.x, previous.y, nullptr);
}

// Draws an item's share of the tree and returns the x at which its content starts. With childOnly
// a root draws nothing, and other items get their lines and button but no check box.
int TreeListPainter::TreeGlyphs(unsigned column, unsigned row, unsigned item, int flags, TreeObjects &objects,
                                bool childOnly) {
  RECT cell{};
  v.CellRect(column, row, &cell);
  int k = cell.left, level = int(v.Level(item));
  int x = k + level * iTreeListView::kIndent + 16, y = (cell.top + cell.bottom) / 2;
  // Moves the glyphs up where the lower half of the check box would pass the cell's bottom.
  if (flags & TLIF_CHECKBOX) y = std::min<int>(y, cell.bottom - v.checkSize.cy / 2);
  unsigned parent = 0;
  bool child = v.ParentOf(item, &parent) && level > 0;
  if (childOnly && !child) return x;
  if (!child) {
    // A root has no line from a parent, just a stub of 8 pixels.
    if (y < update.bottom) XorPattern(dc, objects.brushes[0], x - 8, y, 8, 1);
  } else {
    int p = level - 1;
    // The vertical line runs from where the parent's level left off to the middle of this row, cut
    // to the update area.
    int from = std::max<int>(update.top, lines[size_t(p)]), to = std::min<int>(y, update.bottom);
    if (!(from > update.bottom && y > update.bottom) && !(to < update.top)) {
      // Lies under the centre of the parent's button, 8 pixels left of the parent's own x.
      int lineX = k + p * iTreeListView::kIndent + 8;
      XorPattern(dc, objects.brushes[0], lineX, from, 1, to - from);
      // Starts one pixel to the right of the vertical line, since a pixel inverted twice would
      // vanish.
      if (y < update.bottom && y >= update.top) XorPattern(dc, objects.brushes[0], lineX + 1, y, x - lineX - 1, 1);
      // The next sibling continues below this segment, so the two do not overlap.
      lines[size_t(p)] = to + 1;
    }
  }
  ExpandButton(item, x, y, objects);
  // Lines to this item's children begin under its button, whose last row is y + 5; a leaf records
  // just its middle.
  if (size_t(level) < lines.size()) lines[size_t(level)] = v.HasChildren(item) ? y + 6 : y;
  if (childOnly) return x;
  if (flags & TLIF_CHECKBOX) {
    RECT box{x + 4, y - v.checkSize.cy / 2, x + 4 + v.checkSize.cx, y - v.checkSize.cy / 2 + v.checkSize.cy};
    bool drawn = false;
    if (v.drawFrame) {
      DRAW_CONTEXT context{};
      context.flags = DRAWCTX_DC;
      context.dc = dc;
      v.drawFrame->BeginDraw(&context);
      drawn = v.drawFrame->DrawControl(&box, 4, (flags & TLIF_CHECKED) ? 0x400 : 0) == S_OK;
      v.drawFrame->EndDraw();
    }
    if (!drawn) {
      int which = (flags & TLIF_CHECKED) ? 1 : 0;
      // Reached without a frame or when the frame did not draw the box. The image is made on first
      // use and kept in the view.
      if (!v.checkImages[which]) v.checkImages[which] = CheckImage(dc, v.checkSize, which == 1);
      HDC source = CreateCompatibleDC(dc);
      HGDIOBJ old = SelectObject(source, v.checkImages[which]);
      RECT part{};
      if (IntersectRect(&part, &box, &update))
        BitBlt(dc, part.left, part.top, part.right - part.left, part.bottom - part.top, source, part.left - box.left,
               part.top - box.top, SRCCOPY);
      SelectObject(source, old);
      DeleteDC(source);
    }
    // With cell.left 0, level 0 and a box 13 wide, x goes from 16 to 33 and the text starts at 37.
    // MeasureCell allows for the same distance.
    x += 4 + v.checkSize.cx;
  }
  return x + 4;
}

void TreeListPainter::Content(int columnFlags, int x, const RECT &cell, const WCHAR *text) {
  if (!text) return;
  if (columnFlags & TLIF_MULTILINE) {
    RECT r{x + 2, cell.top + 2, cell.right - 1, cell.bottom - 1};
    DrawTextW(dc, text, -1, &r, DT_EDITCONTROL | DT_NOPREFIX | DT_WORDBREAK);
    return;
  }
  // Runs of printable characters as they are; control characters as marks in the symbol font.
  int penX = x + 2, y = cell.top + 2;
  const WCHAR *run = text;
  for (const WCHAR *p = text;; ++p) {
    if (*p && *p >= 32) continue;
    // Draws the text gathered so far before dealing with the character that ended it. "ab", a tab
    // and "c" come out as a run, a mark and a run, with penX moved on after each. The terminator
    // gets here too, so the last run is not lost.
    if (p > run) {
      SIZE extent{};
      GetTextExtentPoint32W(dc, run, int(p - run), &extent);
      TextOutW(dc, penX, y, run, int(p - run));
      penX += extent.cx;
    }
    if (!*p) break;
    run = p + 1;
    // A carriage return ends the run but leaves no mark, so a CR LF pair shows a single one.
    if (*p == 13) continue;
    WCHAR mark = *p == 9 ? WCHAR(0xAE) : *p == 10 ? WCHAR(0xBF) : WCHAR(0xD7);
    HGDIOBJ old = SelectObject(dc, v.symbolFont);
    COLORREF previous = SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    SIZE extent{};
    GetTextExtentPoint32W(dc, &mark, 1, &extent);
    TextOutW(dc, penX + 1, y, &mark, 1);
    SetTextColor(dc, previous);
    SelectObject(dc, old);
    // Allows one pixel before the mark and one after it.
    penX += extent.cx + 2;
  }
}

// Backgrounds go first, as the XOR patterns and transparent text need them underneath. Cells
// follow column by column and from top to bottom, the order that lines depends on.
void TreeListPainter::Paint() {
  Background();
  SelectObject(dc, v.font);
  // The cached values start out equal to what the DC holds, as Select relies on them.
  selectedFont = v.font;
  SetBkMode(dc, TRANSPARENT);
  selectedColour = GetSysColor(COLOR_WINDOWTEXT);
  SetTextColor(dc, selectedColour);
  // Ties the dot pattern to the content, so that pieces painted at different scroll positions join
  // up. Adding 8 and taking % 8 again handles negative values: an offset of -3 gives 5.
  SetBrushOrgEx(dc, ((v.originX - shift.x) % 8 + 8) % 8, ((v.originY - shift.y) % 8 + 8) % 8, nullptr);
  // On success this holds a reference, which is released at the end of Paint.
  if (FAILED(v.data->QueryInterface(IID_ITreeListDataDraw, reinterpret_cast<void **>(&hook)))) hook = nullptr;
  unsigned firstRow = v.RowAt(update.top), endRow = std::min(v.RowCount(), v.RowAt(update.bottom) + 1);
  unsigned firstColumn = v.ColumnAt(update.left), endColumn = std::min(v.ColumnCount(), v.ColumnAt(update.right) + 1);
  for (unsigned column = firstColumn; column < endColumn; ++column) {
    int columnFlags = v.ItemFlags(column, kTreeListColumnItem);
    bool tree = (columnFlags & TLIF_TREE) != 0;
    std::unique_ptr<TreeObjects> objects(tree ? new TreeObjects : nullptr);
    // Rows above the area are not visited, so lines coming from them are taken to start at its
    // top.
    if (tree) std::fill(lines.begin(), lines.end(), int(update.top));
    for (unsigned row = firstRow; row < endRow; ++row) {
      unsigned item = v.visible[row];
      RECT cell{};
      v.CellRect(column, row, &cell);
      int flags = tree ? v.ItemFlags(column, item) : 0;
      const WCHAR *text = nullptr;
      bool hasText = v.data->GetText(column, item, &text) == S_OK && text;
      // The tree column is drawn even without text, for its lines and buttons.
      if (!tree && !(columnFlags & TLIF_OWNERDRAW) && !hasText) continue;
      if (!Clip(cell)) continue;
      // On S_OK the cell's own colour and font are not applied, which leaves those the hook
      // selected; a selected row still gets the highlight colour.
      bool hooked = hook && hook->PreDrawCell(dc, column, item, &cell) == S_OK;
      int x = tree ? TreeGlyphs(column, row, item, flags, *objects, false) : cell.left;
      if (hooked) {
        if (v.Selected(row)) HighlightText();
      } else {
        Attributes(column, row, item);
      }
      if (columnFlags & TLIF_OWNERDRAW)
        v.data->DrawCell(dc, column, item, &cell);
      else if (hasText)
        Content(columnFlags, x, cell, text);
      if (hooked) {
        hook->PostDrawCell(dc, column, item, &cell);
        // The hook may have changed the DC, so the cached colour and font are set again for the
        // next cell.
        SetTextColor(dc, selectedColour);
        SelectObject(dc, selectedFont);
      }
      Unclip();
    }
    // Rows below the area only carry the connecting lines of open subtrees down to its bottom.
    for (unsigned row = endRow; tree && row < v.RowCount() && lines[0] <= update.bottom; ++row) {
      unsigned item = v.visible[row], parent = 0;
      // A root item ends the subtree above it, so no connecting line runs on past it.
      if (!v.ParentOf(item, &parent)) break;
      RECT cell{};
      v.CellRect(column, row, &cell);
      // The DC's origin is the area's corner, so this region covers the whole update area.
      HRGN region = CreateRectRgn(0, 0, update.right - update.left, update.bottom - update.top);
      SelectClipRgn(dc, region);
      DeleteObject(region);
      TreeGlyphs(column, row, item, v.ItemFlags(column, item), *objects, true);
      Unclip();
    }
  }
  if (hook) hook->Release();
  hook = nullptr;
}

void iTreeListView::OnPaint() {
  CMemDC memory;
  HDC dc = memory.BeginPaint(hwnd);
  if (!dc) return;
  RECT update = memory.Paint().rcPaint;
  // The corner of the update area serves as the DC's origin and is passed on as the shift. The
  // painter is a temporary, so its brushes are deleted before memory goes out of scope.
  TreeListPainter(*this, dc, update, POINT{update.left, update.top}).Paint();
}
