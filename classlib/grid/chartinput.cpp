// The grid's message dispatch, painting, current cell and selection, mouse and keyboard.
#include <algorithm>
#include <vector>

#include "grid/chart.h"
#include "objects/strings.h"
#include "windows/tint.h"
#include "windows/winhelpers.h"

namespace {

// Runs a grid window from its messages to its pixels. WindowProc sorts messages into painting,
// mouse, focus and scrolling, and the mouse handlers and MoveCursor change the current cell
// through SetCurrentCell. That method builds a cell list from the old selection and hands it to
// SetSelection, which keeps the list sorted by Less, invalidates what changed and forces a
// repaint. Positions are running edge totals in `columns` and `rows`, shifted by the header sizes
// and `origin`. A column or row of -1 means that no single one is chosen.
bool Less(const tagCELL &a, const tagCELL &b) {
  // The column decides before the row, so (0, 9) sorts ahead of (1, 0) and a run of rows in one
  // column stays contiguous.
  return a.column != b.column ? a.column < b.column : a.row < b.row;
}
bool Same(const tagCELL &a, const tagCELL &b) { return a.column == b.column && a.row == b.row; }

void FillSolid(HDC dc, const RECT &r, COLORREF colour) {
  // An empty or inverted rectangle, such as a fully clipped one, ends here before a brush is
  // created.
  if (r.right <= r.left || r.bottom <= r.top) return;
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

// A 2-pixel separator: dark then light.
void Separator(HDC dc, int x0, int y0, int x1, int y1, bool vertical, COLORREF dark, COLORREF light) {
  // A vertical separator ignores x1 and a horizontal one ignores y1, so callers pass 0 for the
  // unused end.
  if (vertical) {
    FillSolid(dc, RECT{x0, y0, x0 + 1, y1}, dark);
    FillSolid(dc, RECT{x0 + 1, y0, x0 + 2, y1}, light);
  } else {
    FillSolid(dc, RECT{x0, y0, x1, y0 + 1}, dark);
    FillSolid(dc, RECT{x0, y0 + 1, x1, y0 + 2}, light);
  }
}

// Combines an 8 x 8 pattern with the rectangle (PATINVERT): the set bits in `ink`, the
// others unchanged.
void InvertPattern(HDC dc, const RECT &r, const BYTE rows[8], COLORREF ink) {
  // Rows of a bitmap given to CreateBitmap are word-aligned, so each 8-pixel row is widened to a
  // WORD.
  WORD bits[8];
  for (int i = 0; i < 8; ++i) bits[i] = rows[i];
  HBITMAP pattern = CreateBitmap(8, 8, 1, 1, bits);
  HBRUSH brush = CreatePatternBrush(pattern);
  // With a monochrome pattern brush, set bits take the background colour and clear bits the text
  // colour. Black clear bits XOR with the destination and leave it unchanged.
  COLORREF oldBack = SetBkColor(dc, ink);
  COLORREF oldText = SetTextColor(dc, RGB(0, 0, 0));
  HGDIOBJ old = SelectObject(dc, brush);
  PatBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, PATINVERT);
  // The brush has to leave the device context before it is deleted.
  SelectObject(dc, old);
  SetBkColor(dc, oldBack);
  SetTextColor(dc, oldText);
  DeleteObject(brush);
  DeleteObject(pattern);
}

const BYTE kMarker[8] = {0x20, 0x30, 0x38, 0x3C, 0x3C, 0x38, 0x30, 0x20};
const BYTE kHatch[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};

}  // namespace

// ---- painting ----

int DrawCellText(HDC dc, int x, int y, const RECT &box, const WCHAR *text, int length, const RECT &paint) {
  // Text is measured and drawn in runs of at most 1000 characters, so a length of 2500 is handled
  // as 1000, 1000 and 500. The loop stops once a run would start right of the paint area.
  constexpr int kPart = 1000;
  int drawn = 0;
  for (int at = 0; at < length && x <= paint.right; at += kPart) {
    int part = std::min(kPart, length - at);
    SIZE size{};
    GetTextExtentPoint32W(dc, text + at, part, &size);
    // A run that ends left of the paint area is skipped, but its width is still added to x so that
    // later runs land in the right place.
    if (x + size.cx >= paint.left) {
      ExtTextOutW(dc, x, y, ETO_CLIPPED, &box, text + at, UINT(part), nullptr);
      ++drawn;
    }
    x += size.cx;
  }
  // The result counts the runs drawn, not the characters.
  return drawn;
}

void CChartControl::PaintBackground(HDC dc, const RECT &clip) {
  RECT c{};
  ::GetClientRect(hwnd, &c);
  int a = RowHeaderWidth(), b = ColumnHeaderHeight();
  COLORREF face = GetColour(COLOR_BTNFACE);
  if (!(style & CHS_NOCOLUMNHEADER)) {
    // The strip stops 2 pixels short of the cell area because Paint draws a separator there. The
    // row strip below leaves the same gap.
    RECT strip{c.left, c.top, c.right, c.top + b - 2};
    if (style & CHS_FLATHEADERS)
      FillSolid(dc, strip, face);
    else
      FillVerticalGradientRect(dc, &strip, &clip, ShadeColor(face, 15), ShadeColor(face, -5));
  }
  if (!(style & CHS_NOROWHEADER)) {
    RECT strip{c.left, c.top + b, c.left + a - 2, c.bottom};
    if (style & CHS_FLATHEADERS)
      FillSolid(dc, strip, face);
    else
      FillHorizontalGradientRect(dc, &strip, &clip, ShadeColor(face, 15), ShadeColor(face, -5));
  }
  RECT rest{c.left + a, c.top + b, c.right, c.bottom};
  if (!(style & CHS_NOINNEREDGES)) {
    COLORREF light = GetColour(COLOR_BTNHIGHLIGHT);
    // Each pass draws a 1-pixel line along the sides that have a header and then shrinks `rest`.
    // With a = 40 the lines fall on x = 40 and 41, and the window fill starts at 42.
    for (int i = 0; i < 2; ++i) {
      if (a) FillSolid(dc, RECT{rest.left, rest.top, rest.left + 1, rest.bottom}, light);
      if (b) FillSolid(dc, RECT{rest.left, rest.top, rest.right, rest.top + 1}, light);
      if (a) ++rest.left;
      if (b) ++rest.top;
    }
  }
  RECT fill{};
  if (IntersectRect(&fill, &rest, &clip)) FillSolid(dc, fill, GetSysColor(COLOR_WINDOW));
  (void)a;
}

// Works from back to front: headers, marker, grid lines, selection, cell contents, then
// owner-drawn cells. It expects the background to be painted already, either by WM_ERASEBKGND or
// into the memory bitmap in WM_PAINT.
void CChartControl::Paint(HDC dc, const RECT &clip) {
  RECT c{};
  ::GetClientRect(hwnd, &c);
  int a = RowHeaderWidth(), b = ColumnHeaderHeight();
  COLORREF dark = GetColour(COLOR_BTNSHADOW), light = GetColour(COLOR_BTNHIGHLIGHT);
  // The font saved here is the one restored at the end, although cellFont is selected in between.
  HGDIOBJ oldFont = SelectObject(dc, headerFont);
  if (a) Separator(dc, a - 2, c.top, 0, b, true, dark, light);
  if (b) Separator(dc, c.left, b - 2, a, 0, false, dark, light);
  SetBkMode(dc, TRANSPARENT);
  int columnCount = int(columns.Count()), rowCount = int(rows.Count());
  int firstColumn = 0, firstRow = 0;
  // Binary search for the first index whose edge lies beyond `value`; the edges must ascend. For
  // edges 50, 100, 150 and value 100 it returns 2, since column 1 ends at pixel 99. It returns
  // `count` when no edge qualifies, which leaves the later loops empty.
  auto firstVisible = [](const tArr<Edge> &edges, int count, int value) {
    int low = 0, high = count;
    while (low < high) {
      int mid = (low + high) / 2;
      if (edges[UINT(mid)].edge > value)
        high = mid;
      else
        low = mid + 1;
    }
    return low;
  };
  // Removing the header size and `origin` turns a client position into a grid position: clip.left
  // 40 with a 40-pixel header and origin.x -100 gives 100.
  firstColumn = firstVisible(columns, columnCount, clip.left - a - origin.x);
  firstRow = firstVisible(rows, rowCount, clip.top - b - origin.y);
  // Column titles.
  if (b && columnCount) {
    RECT band{};
    GetPartRect(&band, 3);
    SetTextColor(dc, GetColour(COLOR_BTNTEXT));
    for (int col = firstColumn; col < columnCount; ++col) {
      int left = a + origin.x + ColumnLeft(col), right = a + origin.x + columns[UINT(col)].edge;
      // Left edges ascend, so no later column can reach the clip area.
      if (left > clip.right) break;
      if (!(style & CHS_THINHEADER)) {
        const WCHAR *title = Title(data->GetColumnTitle(DataColumn(col)));
        int n = title ? std::min(int(StrLenW(title)), 1000) : 0;
        // The box is held inside the band so that a partly scrolled column cannot write over the
        // row header. The text itself starts at the unclamped `left`, so it slides with the column
        // and is cut off.
        RECT box{std::max(left, band.left), band.top, std::min(right, int(band.right)), band.bottom};
        if (n && box.right > box.left) ExtTextOutW(dc, left + 2, c.top, ETO_CLIPPED, &box, title, UINT(n), nullptr);
      }
      if (right - 2 >= band.left) Separator(dc, right - 2, c.top, 0, b, true, dark, light);
    }
  }
  // Row titles.
  if (a && rowCount) {
    RECT band{};
    GetPartRect(&band, 4);
    SetTextColor(dc, GetColour(COLOR_BTNTEXT));
    for (int row = firstRow; row < rowCount; ++row) {
      int top = b + origin.y + RowTop(row), bottom = b + origin.y + rows[UINT(row)].edge;
      if (top > clip.bottom) break;
      // A row partly scrolled under the column header has its top clamped, while the title below
      // is still placed from the real top.
      RECT cell{band.left, std::max(top, int(band.top)), band.right - 2, bottom};
      // Zero means no tint, so the header background stays visible for that row.
      COLORREF colour = COLORREF(data->GetColumnInfo(unsigned(row), CCI_ROWCOLOR));
      if (colour) FillVerticalGradientRect(dc, &cell, &band, ShadeColor(colour, 5), ShadeColor(colour, -5));
      const WCHAR *title = RowTitle(row);
      int n = title ? std::min(int(StrLenW(title)), 1000) : 0;
      if (n && cell.bottom > cell.top)
        ExtTextOutW(dc, band.left + 2, top + data->GetColumnInfo(unsigned(row), CCI_ROWEXTRA) / 2, ETO_CLIPPED, &cell,
                    title, UINT(n), nullptr);
      if (bottom - 2 >= band.top) Separator(dc, band.left, bottom - 2, band.right - 2, 0, false, dark, light);
    }
  }
  // Current-row marker.
  if (a && current.row >= 0 && current.row < rowCount && data->GetColumnInfo(unsigned(-1), CCI_ROWMARKER)) {
    int top = b + origin.y + RowTop(current.row), bottom = b + origin.y + rows[UINT(current.row)].edge;
    // Centres the marker in the row: top 20, bottom 40 and a height of 8 give y = 26.
    int y = (top + bottom - markerHeight) / 2;
    RECT marker{a - 2 - markerWidth, y, a - 2, y + markerHeight};
    // XOR with white inverts the pixels under the pattern's set bits, so the marker shows on
    // tinted rows as well.
    InvertPattern(dc, marker, kMarker, RGB(255, 255, 255));
  }
  RECT cells{};
  GetPartRect(&cells, 1);
  RECT used{};
  GetPartRect(&used, 2);
  // Grid lines.
  COLORREF lines = GetColour(COLOR_BTNHIGHLIGHT);
  COLORREF window = GetSysColor(COLOR_WINDOW);
  // Lines in the window's own colour would be invisible, so each channel is lowered by 20 and
  // floored at 0; a white window gets lines of 235.
  if (lines == window)
    lines = RGB(std::max(0, GetRValue(window) - 20), std::max(0, GetGValue(window) - 20),
                std::max(0, GetBValue(window) - 20));
  if (!(style & CHS_NOVERTLINES))
    for (int col = firstColumn; col < columnCount; ++col) {
      // The line takes the column's last pixel, so an edge at 100 draws at 99.
      int x = a + origin.x + columns[UINT(col)].edge - 1;
      if (x > clip.right) break;
      RECT line{x, used.top, x + 1, used.bottom};
      RECT visible{};
      // `used` ends the line with the grid's contents and `cells` keeps it out of the headers.
      if (IntersectRect(&visible, &line, &cells)) FillSolid(dc, visible, lines);
    }
  if (!(style & CHS_NOHORZLINES))
    for (int row = firstRow; row < rowCount; ++row) {
      int y = b + origin.y + rows[UINT(row)].edge - 1;
      if (y > clip.bottom) break;
      RECT line{used.left, y, used.right, y + 1};
      RECT visible{};
      if (IntersectRect(&visible, &line, &cells)) FillSolid(dc, visible, lines);
    }
  SelectObject(dc, cellFont);
  // BeginDraw comes after cellFont is selected and is paired with EndDraw, so every data source
  // drawing callback below runs between the two.
  data->BeginDraw(dc);
  // Selection.
  if (selection.Count()) {
    COLORREF highlight = GetColour(COLOR_HIGHLIGHT);
    // The highlight is scaled by the brightness of the window text: dark text, averaging under
    // 129, uses 192 and lighter text uses 64.
    COLORREF base = AverageBrightness(GetColour(COLOR_WINDOWTEXT)) < 129 ? ScaleColorBrightness(highlight, 192)
                                                                         : ScaleColorBrightness(highlight, 64);
    COLORREF fill = ShadeColor(base, 10);
    // A nonzero answer selects a gradient from `base` to `fill` instead of a flat colour.
    bool framed = data->GetColumnInfo(0, CCI_SELECTIONFRAME) != 0;
    for (UINT i = 0; i < selection.Count(); ++i) {
      tagCELL s = selection[i];
      RECT r{};
      GetCellRect((style & CHS_ROWSELECT) ? -1 : s.column, s.row, &r);
      RECT visible{};
      if (!IntersectRect(&visible, &r, &clip)) continue;
      // The area starts from the full rectangle, not `visible`, so the gradient does not depend on
      // how small the repainted part is.
      RECT area = r;
      // Leaves the bottom pixel row uncovered, where the horizontal grid line was drawn earlier.
      if (s.row >= 0 && s.row < rowCount) area.bottom -= 1;
      IntersectRect(&area, &area, &cells);
      if (framed)
        FillVerticalGradientRect(dc, &area, &clip, base, fill);
      else
        FillSolid(dc, area, fill);
    }
  }
  bool editorOpen = (state & kEditorShown) && editor.window && IsWindowVisible(editor.window);
  int buttonWidth = GetSystemMetrics(SM_CXVSCROLL);
  bool currentDrop = editorOpen && current.column >= 0 && current.row >= 0 &&
                     (data->GetCellFlags(DataColumn(current.column), unsigned(current.row)) & CCF_DROPBUTTON);
  if (currentDrop) {
    RECT r{};
    GetCellRect(current.column, current.row, &r);
    // A cell running past the client area still shows its button: a right edge of 300 in a
    // 250-pixel client puts the button's right side at 250.
    r.right = std::min(r.right, c.right);
    RECT button{r.right - buttonWidth, r.top, r.right, r.bottom};
    DrawScrollArrow(dc, button, 1, 0, 1, light, dark, GetColour(COLOR_BTNFACE));
  }
  // Cells.
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  // Owner-drawn cells are collected and drawn after all the others, so what they paint over a
  // neighbour is not covered by that neighbour's text.
  std::vector<tagCELL> ownerDrawn;
  // XOR-ing this mask onto window-coloured pixels yields the face colour: FFFFFF and F0F0F0 give
  // 0F0F0F, and FFFFFF ^ 0F0F0F is F0F0F0.
  COLORREF readOnly = GetSysColor(COLOR_WINDOW) ^ GetColour(COLOR_BTNFACE);
  int lastColumn = firstColumn, lastRow = firstRow;
  for (int row = firstRow; row < rowCount; ++row) {
    int top = b + origin.y + RowTop(row);
    if (top > clip.bottom) break;
    lastRow = row;
    for (int col = firstColumn; col < columnCount; ++col) {
      RECT r{};
      GetCellRect(col, row, &r);
      if (r.left > clip.right) break;
      lastColumn = std::max(lastColumn, col);
      // The data source is asked by data column, which may differ from the displayed position
      // `col`.
      unsigned dataColumn = DataColumn(col);
      const WCHAR *cellText = data->GetText(dataColumn, unsigned(row));
      int flags = data->GetCellFlags(dataColumn, unsigned(row));
      RECT box = r;
      // Text makes room for the drop button only in the current cell while the editor is open.
      if (editorOpen && current.column == col && current.row == row && (flags & CCF_DROPBUTTON))
        box.right -= buttonWidth;
      RECT clipped{};
      // The clip is fixed before PreDrawCell receives `box`, so a change made to `box` there moves
      // the text but not its clipping.
      IntersectRect(&clipped, &box, &cells);
      data->PreDrawCell(dc, unsigned(col), unsigned(row), &box);
      if (flags & CCF_HATCHED) InvertPattern(dc, clipped, kHatch, RGB(0x58, 0x58, 0x58));
      if (flags & CCF_OWNERDRAW) {
        ownerDrawn.push_back(tagCELL{col, row});
      } else if (cellText && *cellText) {
        int n = int(StrLenW(cellText));
        // Right-aligned text ends 2 pixels from the box edge and is capped at 1000 characters,
        // measured and drawn in one piece. Other text goes through DrawCellText, which has no such
        // cap.
        if (columns[UINT(col)].align == 2) {
          SIZE size{};
          GetTextExtentPoint32W(dc, cellText, std::min(n, 1000), &size);
          ExtTextOutW(dc, box.right - 2 - size.cx, top, ETO_CLIPPED, &clipped, cellText, UINT(std::min(n, 1000)),
                      nullptr);
        } else {
          DrawCellText(dc, box.left + 2, top, clipped, cellText, n, clip);
        }
      }
      data->PostDrawCell(dc, unsigned(col), unsigned(row), &box);
      // Comes after the text, so the XOR shades the whole cell, glyphs included.
      if (flags & CCF_READONLY) {
        HBRUSH brush = CreateSolidBrush(readOnly);
        HGDIOBJ old = SelectObject(dc, brush);
        PatBlt(dc, clipped.left, clipped.top, clipped.right - clipped.left, clipped.bottom - clipped.top, PATINVERT);
        SelectObject(dc, old);
        DeleteObject(brush);
      }
    }
  }
  for (const tagCELL &cell : ownerDrawn) {
    RECT r{};
    GetCellRect(cell.column, cell.row, &r);
    data->DrawCell(dc, DataColumn(cell.column), unsigned(cell.row), &r);
  }
  (void)lastColumn;
  (void)lastRow;
  data->EndDraw(dc);
  SelectObject(dc, oldFont);
}

// ---- current cell and selection ----

void CChartControl::SetCurrentCell(int column, int row, DWORD mode) {
  // Positions beyond the grid become -1, and row-select mode drops the column. This has to precede
  // the comparison with `current`: in row-select mode (4, 2) must count as the (-1, 2) that is
  // already current.
  if (column >= int(columns.Count())) column = -1;
  if (row >= int(rows.Count())) row = -1;
  if (style & CHS_ROWSELECT) column = -1;
  if (column == current.column && row == current.row) return;
  // The edit is stored under the editor's own cell, before `current` moves away from it.
  if ((state & kEditorShown) && editor.window) CommitEdit(editor.cell.column, editor.cell.row);
  LONG_PTR ws = hwnd ? GetWindowLongPtrW(hwnd, GWL_STYLE) : LONG_PTR(style);
  // Bit 0x1 keeps the existing selection, 0x2 along with 0x1 extends it, and 0x4 suppresses
  // scrolling. Without multiple selection the low two bits are dropped, so the new cell replaces
  // the old selection.
  if (!(ws & CHS_MULTISELECT)) mode &= ~DWORD(0x3);
  if (hwnd && data->GetColumnInfo(unsigned(-1), CCI_ROWMARKER)) {
    // Both the row being left and the row being entered are repainted, or the old marker would
    // stay on screen.
    for (int r : {current.row, row}) {
      if (r < 0) continue;
      RECT cell{};
      GetCellRect(-1, r, &cell);
      RECT marker{0, cell.top, RowHeaderWidth(), cell.bottom};
      InvalidateRect(hwnd, &marker, TRUE);
    }
  }
  tagCELL old = current;
  current = tagCELL{column, row};
  if (!Same(old, current)) {
    // The notify object, when there is one, takes the place of the notification message for this
    // step.
    if (notify)
      notify->OnSelChange(&current, 1, &old, 1);
    else
      SendNotify(CHN_SELCHANGING, nullptr, 0, &current, 1);
  }
  if ((ws & (CHS_EDITONCURRENT | CHS_EDITABLE)) && current.column >= 0 && current.row >= 0)
    ShowEditor(TRUE, TRUE);
  else
    ShowEditor(FALSE, FALSE);
  std::vector<tagCELL> cells;
  if (!(mode & 0x1)) {
    cells.push_back(current);
  } else if (mode & 0x2) {
    // Extending onto a cell that is already selected leaves the selection as it is.
    if (std::any_of(selection.Items(), selection.Items() + selection.Count(),
                    [&](const tagCELL &s) { return Same(s, current); }))
      return;
    if (!selection.Count()) {
      cells.push_back(current);
    } else {
      // SetSelection stores cells sorted, so element 0 is the lowest one and serves as the anchor
      // of the extension.
      tagCELL first = selection[0];
      if (Less(first, current)) {
        // Fills downwards from the anchor: anchor (2, 3) and current (2, 6) give rows 3 to 6 of
        // column 2. Old cells sorting before `current` are then left out, which avoids duplicates
        // within that run.
        for (int r = first.row; r <= current.row; ++r) cells.push_back(tagCELL{first.column, r});
        for (UINT i = 0; i < selection.Count(); ++i)
          if (!Less(selection[i], current)) cells.push_back(selection[i]);
      } else {
        // Extends upwards and stops just before the anchor: current (2, 3) and anchor (2, 6) add
        // rows 3, 4 and 5, and the old selection supplies row 6.
        for (int r = current.row; r < first.row; ++r) cells.push_back(tagCELL{current.column, r});
        cells.insert(cells.end(), selection.Items(), selection.Items() + selection.Count());
      }
    }
  } else {
    cells.assign(selection.Items(), selection.Items() + selection.Count());
    auto at = std::find_if(cells.begin(), cells.end(), [&](const tagCELL &s) { return Same(s, current); });
    if (at != cells.end()) {
      // The last selected cell cannot be toggled off, so this path never empties the selection.
      if (cells.size() == 1) return;
      cells.erase(at);
    } else {
      // lower_bound relies on the stored order and also preserves it.
      cells.insert(std::lower_bound(cells.begin(), cells.end(), current, Less), current);
    }
  }
  if (!(mode & 0x4)) EnsureVisible(current.column, current.row);
  SetSelection(cells.data(), int(cells.size()));
}

void CChartControl::SetSelection(const tagCELL *cells, int count) {
  // Sent before anything changes; the result is ignored, so a receiver cannot stop the change
  // here.
  SendNotify(CHN_SELCHANGING, nullptr, 0, cells, count);
  // The cells are copied before `selection` is cleared further down, and a negative count is
  // treated as empty.
  std::vector<tagCELL> fresh(cells, cells + std::max(count, 0));
  std::vector<tagCELL> old(selection.Items(), selection.Items() + selection.Count());
  std::sort(fresh.begin(), fresh.end(), Less);
  std::sort(old.begin(), old.end(), Less);
  std::vector<tagCELL> changed;
  // Both lists must be sorted by the same Less. Only cells that gain or lose selection come out:
  // old (0,1), (0,2) and new (0,2), (0,3) give (0,1) and (0,3), so (0,2) is not repainted.
  std::set_symmetric_difference(old.begin(), old.end(), fresh.begin(), fresh.end(), std::back_inserter(changed), Less);
  for (const tagCELL &cell : changed) {
    RECT r{};
    GetCellRect((style & CHS_ROWSELECT) ? -1 : cell.column, cell.row, &r);
    r.right += 1;
    Invalidate(&r);
  }
  selection.SetSize(0);
  // Cells are stored in sorted order, which SetCurrentCell depends on for its anchor and its
  // insertions.
  for (const tagCELL &cell : fresh) selection.Add(cell);
  if (!fresh.empty()) {
    // With several cells selected, the lowest in Less order becomes current, not the one just
    // clicked: extending from (2, 3) to (2, 6) leaves (2, 3) current. An empty selection leaves
    // `current` alone.
    current = fresh.front();
    if (fresh.size() == 1 && current.column >= 0 && current.row >= 0) ShowEditor(TRUE, TRUE);
  }
  SendNotify(CHN_SELCHANGED, old.data(), int(old.size()), fresh.data(), int(fresh.size()));
  if (hwnd) UpdateWindow(hwnd);
}

int CChartControl::MoveCursor(int dx, int dy, BOOL wrap, DWORD mode) {
  ShowEditor(FALSE, FALSE);
  tagCELL before = current;
  int column = 0, row = 0;
  // Appending a row changes the grid's size, so the target is worked out again from `current`
  // after each append. Three attempts bound the retries.
  for (int attempt = 0; attempt < 3; ++attempt) {
    int columnCount = 0, rowCount = 0;
    DataSize(&columnCount, &rowCount);
    column = current.column + dx;
    row = current.row + dy;
    bool appended = false;
    if (wrap) {
      // Leaving a row sideways enters the neighbouring one: with 4 columns, dx = 1 from (3, 1)
      // gives (0, 2), and dx = -1 from (0, 2) gives (3, 1).
      if (dx != 0 && (column < 0 || column >= columnCount)) {
        if (dx > 0) {
          column = 0;
          ++row;
        } else {
          column = columnCount - 1;
          --row;
        }
      }
      if (row >= 0 && row < rowCount) break;
      if (row >= rowCount && (style & CHS_WRAP)) {
        int dataColumns = 0, dataRows = 0;
        data->GetSize(&dataColumns, &dataRows);
        // With CHS_WRAP, moving below the last row asks for one more row. If that fails, the code
        // below falls back to the first row.
        if (AppendRow(unsigned(dataColumns), unsigned(dataRows + 1))) {
          appended = true;
          continue;
        }
      }
      if (row < 0)
        row = rowCount - 1;
      else
        row = 0;
      // With one row a vertical step has nowhere to go, so dy moves the column instead, clamped to
      // the grid.
      if (rowCount == 1) column = std::clamp(column + dy, 0, std::max(columnCount - 1, 0));
      break;
    }
    // Without wrapping the column is clamped first, so a sideways move at the edge leaves the
    // position unchanged and can reach the LeaveGrid test below.
    if (column < 0) column = 0;
    if (column >= columnCount) column = columnCount - 1;
    if (row >= 0 && row < rowCount) break;
    if (row >= rowCount && (style & CHS_WRAP)) {
      int dataColumns = 0, dataRows = 0;
      data->GetSize(&dataColumns, &dataRows);
      if (AppendRow(unsigned(dataColumns), unsigned(dataRows + 1))) {
        appended = true;
        continue;
      }
    }
    row = row < 0 ? 0 : rowCount - 1;
    (void)appended;
    break;
  }
  int columnCount = int(columns.Count()), rowCount = int(rows.Count());
  // Rechecked against the edge arrays, because the loop worked with the size reported by DataSize.
  // -1 is accepted and becomes 0 in the call below.
  bool inside = column < columnCount && row < rowCount && row >= -1 && column >= -1;
  if ((column != before.column || row != before.row) && inside) {
    SetCurrentCell(column < 0 ? 0 : column, row < 0 ? 0 : row, mode);
    // Compares real positions, since SetCurrentCell and SetSelection may settle on a cell other
    // than the one requested.
    return !Same(before, current);
  }
  // Focus leaves only when nothing moved, no selection mode was given, the step was not vertical
  // and both edge styles are set.
  if (mode == 0 && dy == 0 && (style & CHS_LEAVEATEDGE) && (style & CHS_LEAVEATEDGE2)) LeaveGrid(dx > 0);
  return 0;
}

void CChartControl::LeaveGrid(bool forward) {
  if (!hwnd) return;
  HWND parent = GetParent(hwnd);
  if (!parent) return;
  HWND at = hwnd;
  // Walks the siblings in window order and wraps at the end. Coming back to the grid itself ends
  // the search with focus unchanged.
  for (;;) {
    HWND next = GetWindow(at, forward ? GW_HWNDNEXT : GW_HWNDPREV);
    if (!next) next = GetWindow(at, forward ? GW_HWNDFIRST : GW_HWNDLAST);
    if (!next || next == hwnd) return;
    at = next;
    LONG_PTR ws = GetWindowLongPtrW(at, GWL_STYLE);
    if ((ws & WS_TABSTOP) && (ws & WS_VISIBLE) && !(ws & WS_DISABLED)) {
      SetFocus(at);
      return;
    }
  }
}

// ---- mouse ----

bool CChartControl::MayJoin(int column, int row) const {
  if (column < 0 || row < 0) return false;
  // When the current cell opens an editor in an editable grid, a drag may enter only owner-drawn
  // cells. Otherwise any real cell qualifies.
  if ((style & CHS_EDITONCURRENT) && (style & CHS_EDITABLE))
    return (data->GetCellFlags(DataColumn(column), unsigned(row)) & CCF_OWNERDRAW) != 0;
  return true;
}

void CChartControl::OnLButtonDown(WPARAM keys, POINT point) {
  tagCELL cell{-1, -1};
  int code = HitTest(point, &cell);
  // On cells, Shift sets both bits and extends the selection, while Ctrl alone toggles one cell.
  DWORD cellMode = (keys & MK_SHIFT) ? 0x3 : (keys & MK_CONTROL) ? 0x1 : 0;
  DWORD headerMode = ((keys & MK_SHIFT) ? 0x2 : 0) | ((keys & MK_CONTROL) ? 0x1 : 0);
  switch (code) {
    case 2:
      if (notify) notify->OnMouse(cell, WM_LBUTTONDOWN);
      SetCurrentCell(cell.column, cell.row, cellMode);
      // Tracking starts only if the click left a current column or row.
      if (current.column >= 0 || current.row >= 0) DragSelect(code);
      break;
    case 3:
    case 4:
      HeaderDrag(code, cell, headerMode);
      break;
    case 6:
      if (!(style & CHS_NOCOLUMNSIZING)) BorderDrag(code, cell, point);
      break;
    case 7:
      if (!(style & CHS_NOROWSIZING)) BorderDrag(code, cell, point);
      break;
    case 10:
      SetCurrentCell(cell.column, cell.row, cellMode);
      DragSelect(code);
      // Uses `current` instead of `cell`, because the selection and the drag before it may have
      // changed the position.
      OnDropButton(current.column, current.row);
      break;
    default:
      if (notify) notify->OnMouse(cell, WM_LBUTTONDOWN);
      SetCurrentCell(-1, -1, headerMode);
      break;
  }
}

void CChartControl::HeaderDrag(int code, tagCELL cell, DWORD mode) {
  CMouseCapture capture;
  POINT start{}, at{};
  DWORD keys = 0;
  capture.Begin(hwnd, &start, &keys);
  POINT last = start;
  while (capture.WaitMove(WM_LBUTTONUP, &at, &keys)) {
    // Movement before the drag state is reached is ignored and `last` stays at the start, so the
    // first scroll covers the whole distance so far.
    if (!(capture.state & CMouseCapture::kDragged)) continue;
    if (code == 3)
      ScrollBy(hwnd, last.x - at.x, 0, &origin);
    else
      ScrollBy(hwnd, 0, last.y - at.y, &origin);
    last = at;
    UpdateWindow(hwnd);
  }
  bool dragged = capture.state & CMouseCapture::kDragged;
  capture.End();
  // A drag has only scrolled; the selection and the mouse callbacks below are for a plain click.
  if (dragged) return;
  if (notify) notify->OnMouse(cell, WM_LBUTTONDOWN);
  if (code == 3) {
    tagCELL column{cell.column, -1};
    LONG_PTR ws = GetWindowLongPtrW(hwnd, GWL_STYLE);
    // In row-select mode the notification is not even sent. Otherwise a nonzero reply tells the
    // grid not to select the column.
    if (!(ws & CHS_ROWSELECT) && !SendNotify(CHN_COLUMNCLICK, nullptr, 0, &column, 1))
      SetCurrentCell(cell.column, -1, mode);
  } else {
    SetCurrentCell(-1, cell.row, mode);
  }
  if (notify) notify->OnMouse(cell, WM_LBUTTONUP);
}

void CChartControl::BorderDrag(int code, tagCELL cell, POINT point) {
  bool reopen = state & kEditorShown;
  if (reopen) ShowEditor(FALSE, FALSE);
  CMouseCapture capture;
  POINT start{}, at{};
  DWORD keys = 0;
  capture.Begin(hwnd, &start, &keys);
  // Distances are measured from the original click, not from where the capture began.
  start = point;
  RECT c{};
  ::GetClientRect(hwnd, &c);
  if (code == 6) {
    int column = cell.column, width = columns[UINT(column)].edge - ColumnLeft(column);
    while (capture.WaitMove(WM_LBUTTONUP, &at, &keys)) {
      int before = columns[UINT(column)].edge;
      // Each width is the original plus the total distance, so rounding or limits do not add up:
      // width 80, pressed at 200 and now at 230, asks for 110.
      int change = SetColumnWidth(column, width + at.x - start.x, FALSE);
      if (!change) continue;
      // `before` was read ahead of SetColumnWidth, so this is the border's old position on screen.
      int right = RowHeaderWidth() + origin.x + before;
      RECT strip{right - 2, 0, c.right, c.bottom};
      ::ScrollWindow(hwnd, change, 0, &strip, &strip);
      // Columns to the right are shifted by scrolling and only the band around the border is
      // repainted. An old border at 120 and a change of 10 invalidate 118 up to 131.
      RECT changed{std::min(right, right + change) - 2, 0, std::max(right, right + change) + 1, c.bottom};
      InvalidateRect(hwnd, &changed, TRUE);
      UpdateWindow(hwnd);
    }
  } else {
    int row = cell.row, height = rows[UINT(row)].edge - RowTop(row);
    int least = (style & CHS_NOROWHEADER) ? 10 : lineHeight;
    while (capture.WaitMove(WM_LBUTTONUP, &at, &keys)) {
      // The minimum is applied first and the client height last, so a row cannot be dragged taller
      // than the window.
      int wanted = std::min(std::max(height + at.y - start.y, least), int(c.bottom));
      int change = SetRowHeight(row, wanted, (style & CHS_UNIFORMROWS) != 0);
      if (!change) continue;
      // With uniform rows one drag can resize the others too, so the whole window is repainted
      // instead of scrolled.
      InvalidateRect(hwnd, nullptr, TRUE);
      UpdateExtent();
      UpdateWindow(hwnd);
    }
  }
  capture.End();
  if (reopen) ShowEditor(TRUE, FALSE);
}

void CChartControl::DragSelect(int) {
  // Without CHS_DRAGCURRENT nothing is selected by dragging. A drag-source cell only waits here
  // until the mouse starts dragging or the button is released.
  if (!(style & CHS_DRAGCURRENT)) {
    if ((style & CHS_EDITONCURRENT) && current.column >= 0 && current.row >= 0 &&
        (data->GetCellFlags(DataColumn(current.column), unsigned(current.row)) & CCF_DRAGSOURCE)) {
      CMouseCapture capture;
      POINT start{}, at{};
      DWORD keys = 0;
      capture.Begin(hwnd, &start, &keys);
      while (capture.WaitMove(WM_LBUTTONUP, &at, &keys))
        if (capture.state & CMouseCapture::kDragged) break;
      capture.End();
    }
    return;
  }
  if (!MayJoin(current.column, current.row)) return;
  CMouseCapture capture;
  POINT start{}, at{};
  DWORD keys = 0;
  capture.Begin(hwnd, &start, &keys);
  // Timer messages arrive every 100 ms, so the loop gets input even when the mouse is held still
  // outside the cells.
  UINT_PTR timer = SetTimer(hwnd, 100, 100, nullptr);
  while (capture.WaitMove(WM_LBUTTONUP, &at, &keys)) {
    RECT used{};
    GetPartRect(&used, 2);
    tagCELL cell{-1, -1};
    int code = HitTest(at, &cell);
    if (code != 2) {
      // Outside the cells the current position moves one step towards the mouse, on both axes if
      // needed.
      int dx = at.x < used.left ? -1 : at.x >= used.right ? 1 : 0;
      int dy = at.y < used.top ? -1 : at.y >= used.bottom ? 1 : 0;
      // The inner max keeps the upper bound at 0 in an empty grid, as std::clamp needs bounds in
      // order.
      int column = std::clamp(current.column + dx, 0, std::max(0, int(columns.Count()) - 1));
      int row = std::clamp(current.row + dy, 0, std::max(0, int(rows.Count()) - 1));
      if ((dx || dy) && MayJoin(column, row)) {
        // 0x4 leaves the scrolling to the explicit EnsureVisible that follows.
        SetCurrentCell(column, row, 0x4);
        EnsureVisible(column, row);
      }
    } else if (MayJoin(cell.column, cell.row) && !Same(cell, current)) {
      // Mode 0 replaces the selection, so the drag carries one selected cell along instead of
      // growing a range.
      SetCurrentCell(cell.column, cell.row, 0);
    }
  }
  KillTimer(hwnd, timer);
  capture.End();
}

void CChartControl::OnLButtonDblClk(WPARAM, POINT point) {
  tagCELL cell{-1, -1};
  int code = HitTest(point, &cell);
  // A double click on a column border fits the column to its optimal width and is not reported as
  // a cell double click.
  if (code == 6) {
    SetColumnWidth(cell.column, OptimalWidth(cell.column, 10), TRUE);
    return;
  }
  if (notify)
    notify->OnDblClick(cell);
  else
    SendNotify(NM_DBLCLK, &cell, 1, &cell, 1);
}

// ---- focus and keys ----

void CChartControl::OnFocus(bool gained, HWND other) {
  if (gained) {
    state |= kFocus;
    // Focus returning from the grid's own editor does not reopen it.
    if (!other || other != editor.window) ShowEditor(TRUE, FALSE);
    if (notify)
      notify->OnFocus(1);
    else
      SendNotify(NM_SETFOCUS, nullptr, 0, nullptr, 0);
    return;
  }
  if (notify) notify->OnFocus(0);
  // Moving into the editor keeps kFocus set, which PreTranslateMessage needs in order to pass it
  // the keys.
  if (other && other == editor.window) return;
  state &= ~kFocus;
  ShowEditor(FALSE, FALSE);
}

UINT CChartControl::DlgCode() const {
  // Tab is not claimed here, so a dialog can use it to move to the next control.
  if (style & CHS_TABLEAVES) return DLGC_WANTARROWS | ((style & CHS_EDITABLE) ? DLGC_WANTCHARS : 0);
  return DLGC_WANTALLKEYS;
}

int CChartControl::PreTranslateMessage(MSG *msg) {
  if (!(state & kFocus) || !hwnd) return 0;
  // An open editor gets the message first, and the grid's own accelerators are not tried.
  if (state & kEditorShown) return editor.TranslateAccel(msg);
  if (msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST) return 0;
  return accelerators && TranslateAcceleratorW(hwnd, accelerators, msg);
}

LRESULT CChartControl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  // Non-client handling may consume a message before any case below sees it.
  if (HandleNcMessage(hwnd, message, wParam, lParam, &result)) return result;
  switch (message) {
    case WM_CREATE:
      if (notify) notify->OnCreate(hwnd);
      break;
    case WM_DESTROY:
      // The editor is closed before the owner is told of the destruction.
      ShowEditor(FALSE, FALSE);
      if (notify) notify->OnDestroy(hwnd);
      if (dropTarget) {
        // The window's registration is revoked before the grid gives up its own reference.
        RevokeDragDrop(hwnd);
        dropTarget->Release();
        dropTarget = nullptr;
      }
      return DefWindowProcW(hwnd, message, wParam, lParam);
    case WM_SIZE:
      OnSize(short(LOWORD(lParam)), short(HIWORD(lParam)));
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE)
        SetFocus(hwnd);
      else
        ShowEditor(FALSE, FALSE);
      return 0;
    case WM_NCDESTROY:
      ShowEditor(FALSE, FALSE);
      return DefWindowProcW(hwnd, message, wParam, lParam);
    case WM_SETFOCUS:
      OnFocus(true, reinterpret_cast<HWND>(wParam));
      return 0;
    case WM_KILLFOCUS:
      OnFocus(false, reinterpret_cast<HWND>(wParam));
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (style & CHS_NOERASE) {
        RECT r = ps.rcPaint;
        HDC memory = CreateCompatibleDC(dc);
        // At least 1 x 1, so an empty paint rectangle still gets a valid bitmap.
        HBITMAP bitmap = CreateCompatibleBitmap(dc, std::max(1, int(r.right - r.left)), std::max(1, int(r.bottom - r.top)));
        HGDIOBJ old = SelectObject(memory, bitmap);
        // Shifts the origin so that both painters keep using client coordinates in a bitmap only
        // as large as the paint rectangle.
        SetWindowOrgEx(memory, r.left, r.top, nullptr);
        PaintBackground(memory, r);
        Paint(memory, r);
        // The origin goes back to zero because BitBlt reads the bitmap from (0, 0).
        SetWindowOrgEx(memory, 0, 0, nullptr);
        BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, memory, 0, 0, SRCCOPY);
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
      } else {
        Paint(dc, ps.rcPaint);
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      // With CHS_NOERASE the background is drawn into the memory bitmap during WM_PAINT, which
      // avoids flicker. Returning 1 either way tells Windows not to erase.
      if (!(style & CHS_NOERASE)) {
        RECT clip{};
        GetClipBox(reinterpret_cast<HDC>(wParam), &clip);
        PaintBackground(reinterpret_cast<HDC>(wParam), clip);
      }
      return 1;
    case WM_SETCURSOR: {
      POINT p{};
      GetCursorPos(&p);
      ScreenToClient(hwnd, &p);
      tagCELL cell{};
      int code = HitTest(p, &cell);
      if (code == 6 && !(style & CHS_NOCOLUMNSIZING))
        SetCursor(LoadCursorW(nullptr, IDC_SIZEWE));
      else if (code == 7 && !(style & CHS_NOROWSIZING))
        SetCursor(LoadCursorW(nullptr, IDC_SIZENS));
      else
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
      return 0;
    }
    case WM_MOUSEACTIVATE:
      SetFocus(hwnd);
      return MA_ACTIVATE;
    case WM_GETMINMAXINFO: {
      auto *info = reinterpret_cast<MINMAXINFO *>(lParam);
      info->ptMinTrackSize = POINT{256, 128};
      return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    case WM_SETFONT:
      SetFonts(reinterpret_cast<HFONT>(wParam), reinterpret_cast<HFONT>(wParam));
      return 0;
    case WM_WINDOWPOSCHANGED:
      if (reinterpret_cast<WINDOWPOS *>(lParam)->flags & SWP_HIDEWINDOW) ShowEditor(FALSE, FALSE);
      break;
    case WM_NOTIFYFORMAT:
      return NFR_UNICODE;
    case WM_STYLECHANGED:
      // Only the low 16 bits come from the window; the grid's high bits are kept. 0x00030005 with
      // a new style of 0x50010009 becomes 0x00030009.
      if (wParam == WPARAM(GWL_STYLE))
        SetStyle((style & 0xFFFF0000u) | (reinterpret_cast<STYLESTRUCT *>(lParam)->styleNew & 0xFFFF));
      return 0;
    case WM_GETDLGCODE:
      return DlgCode();
    case WM_KEYDOWN:
      SetFocus(hwnd);
      return DefWindowProcW(hwnd, message, wParam, lParam);
    case WM_CHAR:
      if (notify) notify->OnChar(WCHAR(wParam));
      return 0;
    case WM_COMMAND:
      if (OnCommand(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), &result)) return result;
      return DefWindowProcW(hwnd, message, wParam, lParam);
    case WM_HSCROLL:
      OnScroll(SB_HORZ, wParam);
      return 0;
    case WM_VSCROLL:
      OnScroll(SB_VERT, wParam);
      return 0;
    case WM_LBUTTONDOWN:
      // The casts keep the sign of each coordinate, so a low word of 0xFFFB reads as -5, not
      // 65531.
      OnLButtonDown(wParam, POINT{short(LOWORD(lParam)), short(HIWORD(lParam))});
      return 0;
    case WM_LBUTTONDBLCLK:
      OnLButtonDblClk(wParam, POINT{short(LOWORD(lParam)), short(HIWORD(lParam))});
      return 0;
    case WM_RBUTTONDOWN:
      OnRButtonDown(wParam, POINT{short(LOWORD(lParam)), short(HIWORD(lParam))});
      return 0;
    case WM_RBUTTONUP: {
      tagCELL cell{};
      // DefWindowProcW turns a right-button release into WM_CONTEXTMENU, so it is reached only
      // over a cell and while no menu is open.
      if ((state & kMenuOpen) || HitTest(POINT{short(LOWORD(lParam)), short(HIWORD(lParam))}, &cell) != 2) return 0;
      return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    default:
      break;
  }
  // Messages with no case, and those whose case ends in break, such as WM_CREATE, are offered to
  // HandleMessage before the default handling.
  if (HandleMessage(hwnd, message, wParam, lParam, &result)) return result;
  return DefWindowProcW(hwnd, message, wParam, lParam);
}
