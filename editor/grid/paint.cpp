// iEditView part, painting: rows, cells and grid lines; column header and row numbers.
// Painting the segment grid: the background and bands of the rows shown, the grid lines,
// each row's cells through the text view and its extra column; in the window's frame the
// column header and the row numbers.
#include <algorithm>
#include <vector>
#include <win32/win32.h>
#include "document/segrecord.h"
#include "grid/editview.h"
#include "objects/factory.h"
#include "objects/strings.h"
#include "texts.h"

namespace {

void Band(HDC dc, HBRUSH brush, int x, int y, int width, int height) {
  if (width <= 0 || height <= 0) return;
  HGDIOBJ old = SelectObject(dc, brush);
  PatBlt(dc, x, y, width, height, PATCOPY);
  SelectObject(dc, old);
}

}  // namespace

bool iEditView::IsRowSelected(UINT row) const {
  return std::binary_search(selectedRows.begin(), selectedRows.end(), row);
}

void iEditView::Paint(HDC dc, const RECT &clip) {
  RECT client{};
  if (hwnd) GetClientRect(hwnd, &client);
  HBRUSH back = CreateSolidBrush(Color(kTableColor).value);
  FillRect(dc, &clip, back);
  DeleteObject(back);
  int edges[4];
  ColumnEdges(client.right - client.left, edges);

  // The rows' places are read at once: the layout worker may store heights meanwhile.
  UINT first = 0, end = 0;
  std::vector<int> tops, bottoms;
  LockRange();
  const int y = originY;
  if (rows.Count()) rows.RowsIn(clip.top - y, clip.bottom - y, &first, &end);
  for (UINT row = first; row < end; ++row) {
    tops.push_back(rows.GetTop(row) + y);
    bottoms.push_back(rows.GetBottom(row) + y - rowLines);
  }
  UnlockRange();
  const UINT n = end - first;
  if (n == 0) return;
  const int left = clip.left;
  const int width = std::min<int>(edges[3], clip.right) - left;
  const int height = std::min<int>(bottoms[n - 1], clip.bottom) - clip.top;
  auto bandTop = [&](UINT i) { return i == 0 ? int(clip.top) : bottoms[i - 1]; };

  SetBkMode(dc, TRANSPARENT);
  GRID_PAINT_RESOURCES resources;
  CreatePaintResources(GetModuleInstance(), ExtraWidth() != 0, &resources);

  // Odd rows (counted from 0) in the alternate colour, whatever row is shown first.
  if (Color(kTableAltColor).value != Color(kTableColor).value) {
    HBRUSH alternate = CreateSolidBrush(Color(kTableAltColor).value);
    for (UINT i = 0; i < n; ++i)
      if ((first + i) & 1) Band(dc, alternate, left, bandTop(i), width, bottoms[i] - bandTop(i));
    DeleteObject(alternate);
  }
  // The selected rows, or the current row.
  if (Color(kTableSelColor).value != Color(kTableColor).value) {
    const bool rowMode = (modeFlags & kRowSelectMode) != 0;
    HBRUSH selected = CreateSolidBrush(rowMode ? Color(kTableRowSelColor).value : Color(kTableSelColor).value);
    const int current = selection->Caret().row;
    for (UINT i = 0; i < n; ++i) {
      const UINT row = first + i;
      if (rowMode ? IsRowSelected(row) : current >= 0 && row == UINT(current))
        Band(dc, selected, left, bandTop(i), width, bottoms[i] - bandTop(i));
    }
    DeleteObject(selected);
  }
  // Grid lines: a vertical line lies inside the column it closes; every row's last
  // RowLines pixels.
  if ((colLines > 0 || rowLines > 0) && resources.line) {
    if (colLines > 0) {
      for (int k = 1; k < 4; ++k) {
        if (edges[k] < clip.left) continue;
        if (edges[k] > clip.right) break;
        Band(dc, resources.line, edges[k] - colLines, clip.top, colLines, height);
      }
    }
    if (rowLines > 0)
      for (UINT i = 0; i < n; ++i) Band(dc, resources.line, left, bottoms[i], width, rowLines);
  }

  // The rows' texts see the search hits of the host's segment filter, their tags are drawn
  // as pictures.
  ISegmentFilter *filter = nullptr;
  if (FAILED(QueryHostInterface(IID_ISegmentFilter, reinterpret_cast<void **>(&filter)))) filter = nullptr;
  lock.Lock();
  source->SetSegmentFilter(filter);
  // The tag pictures draw with this paint's brush and pieces.
  source->SetPaintResources(static_cast<HFONT>(GetStockObject(ANSI_VAR_FONT)), &resources);
  lock.Unlock();
  for (UINT i = 0; i < n; ++i) DrawSegment(dc, resources, first + i, tops[i], bottoms[i] - tops[i], edges);
  lock.Lock();
  source->SetSegmentFilter(nullptr);
  source->SetPaintResources(nullptr, nullptr);
  lock.Unlock();
  if (filter) filter->Release();

  ReleasePaintResources(&resources);
}

void iEditView::DrawSegment(HDC dc, const GRID_PAINT_RESOURCES &resources, UINT row, int top, int height,
                            const int edges[4]) {
  if (!document || !pool) return;
  lock.Lock();
  SEGMENT_FULL segment{};
  if (document && document->GetSegmentFull(row, pool, &segment) == S_OK) {
    SEGMENT_INFO info{};
    info.size = sizeof info;
    info.flags = SEGMENTINFO_LANGUAGES;
    if (FAILED(document->GetSegmentInfo(row, pool, &info))) info = SEGMENT_INFO{};
    const TEXT_POSITION &caret = selection->Caret();
    const bool current = caret.row >= 0 && UINT(caret.row) == row;
    const bool rowMode = (modeFlags & kRowSelectMode) != 0;
    const RECT sourceCell{edges[0] + 2, top + 2, edges[1] - 4, top + height};
    const RECT targetCell{edges[1] + 2, top + 2, edges[2] - 4, top + height};
    DrawCell(dc, row, 1, segment.sourceText, segment.sourceMarks, segment.sourceStyles, segment.sourceLength,
             sourceCell, info, current && caret.column == TEXTPOS_SOURCE ? &caret : nullptr);
    // In row selection mode the caret's range shows only while it is kept.
    const bool targetSelection =
        current && caret.column == TEXTPOS_TARGET && (!rowMode || (caret.flags & TEXTPOS_KEEPX));
    // The current row in row selection mode shows its target compared with its original.
    if (!(current && rowMode &&
          DrawCompareText(dc, row, segment.targetText, segment.targetLength, targetCell,
                          targetSelection ? &caret : nullptr)))
      DrawCell(dc, row, 0, segment.targetText, segment.targetMarks, segment.targetStyles, segment.targetLength,
               targetCell, info, targetSelection ? &caret : nullptr);
  }
  pool->MarkAllFree();
  DrawExtraColumn(dc, resources, row, RECT{edges[2], top, edges[3], top + height});
  lock.Unlock();
}

void iEditView::DrawCell(HDC dc, UINT row, UINT column, const WCHAR *text, const DWORD *marks, const DWORD *styles,
                         UINT length, const RECT &cell, const SEGMENT_INFO &info, const TEXT_POSITION *selected) {
  if (cell.right <= cell.left || cell.bottom <= cell.top) return;
  source->SetText(text, marks, length);
  SEGMENT_CONTENT content{};
  content.document = document;
  content.markup = markupHost;
  content.language = column == 1 ? info.sourceParser : info.targetParser;
  content.row = row;
  content.column = column;
  GetMarkupHost(&content);  // the user book's marks, when its module is there
  source->SetContent(styles, content);
  if (content.markup2) content.markup2->Release();
  textView->SetSource(static_cast<ITextSource *>(source));
  if (selected) textView->SetSelection(selected->anchor, selected->caret);
  // The text view clips to the cell; the rest of the row is drawn unclipped.
  const int saved = SaveDC(dc);
  textView->Draw(dc, &cell, &cell, 0, 0);
  if (saved) RestoreDC(dc, saved);
  textView->SetSource(nullptr);
  source->SetText(nullptr, nullptr, 0);
}

// ---- the frame: header and gutter ----

void iEditView::ContentArea(RECT *rect) const {
  rect->left += gutter.cx + 18;
  rect->top += gutter.cy + 10;
  rect->right = std::max(rect->left, rect->right - 2);
  rect->bottom = std::max(rect->top, rect->bottom - 2);
}

void iEditView::SetColumnTitles(std::vector<std::u16string> titles) {
  columnTitles = std::move(titles);
  if (hwnd && IsWindow(hwnd)) RedrawWindow(hwnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
}

std::u16string iEditView::HeaderTitle(int slot) const {
  if (slot == 1) return columnTitles.size() >= 2 ? columnTitles[1] : std::u16string(EditorTexts().GetString(206, u"Source"));
  if (slot == 2) return columnTitles.size() >= 3 ? columnTitles[2] : std::u16string(EditorTexts().GetString(207, u"Target"));
  return {};
}

namespace {

constexpr UINT kHeaderItem = 101;

// The look's interface font, DEFAULT_GUI_FONT without one.
HGDIOBJ FrameFont(IDrawFrame *host) {
  HGDIOBJ font = nullptr;
  if (host && host->GetFont(DFF_NORMAL, &font) != S_OK) font = nullptr;
  return font ? font : GetStockObject(DEFAULT_GUI_FONT);
}

}  // namespace

void iEditView::DrawFrame(IDrawFrame *frame, const RECT &window, HDC dc) {
  if (!frame || !dc) return;
  const RECT &r = window;
  const int g = gutter.cx, hh = gutter.cy;
  const int width = r.right - r.left, height = r.bottom - r.top;
  // The border: 2 pixels in the look's face colour.
  DWORD index = COLOR_BTNFACE;
  COLORREF border = 0;
  if (frame->GetFrameMetrics(DFM_TEXTCOLOR, &index, &border, sizeof border) != S_OK) border = GetSysColor(COLOR_BTNFACE);
  auto strip = [&](int x, int y, int w, int h) {
    if (w > 0 && h > 0) frame->FillArea(x, y, w, h, border, 255);
  };
  strip(r.left, r.top, 2, height);
  strip(r.right - 2, r.top, 2, height);
  strip(r.left + 2, r.top, width - 4, 2);
  strip(r.left + 2, r.bottom - 2, width - 4, 2);
  // The corner above the gutter.
  const RECT corner{r.left + 2, r.top + 2, r.left + g + 18, r.top + hh + 10};
  frame->DrawControl(&corner, kHeaderItem, 0);

  IDrawFrame *host = Frame();
  HGDIOBJ oldFont = SelectObject(dc, FrameFont(host));
  if (host) host->Release();
  DWORD textIndex = 2;
  COLORREF text = 0;
  if (frame->GetFrameMetrics(DFM_FILLCOLOR, &textIndex, &text, sizeof text) == S_OK) SetTextColor(dc, text);
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  // One header item over each column; the columns' edges are those of the rows' area.
  RECT client{};
  if (hwnd) ::GetClientRect(hwnd, &client);
  int edges[4];
  ColumnEdges(client.right - client.left, edges);
  for (int slot = 1; slot <= 3; ++slot) {
    if (edges[slot] < 0) continue;
    const RECT item{std::max(0, edges[slot - 1] + g + 18), r.top + 2, edges[slot] + g + 18, r.top + hh + 10};
    frame->DrawControl(&item, kHeaderItem, 0);
    const std::u16string title = HeaderTitle(slot);
    if (!title.empty()) TextOutW(dc, item.left + 8, item.top + 4, title.c_str(), int(title.size()));
  }
  if (edges[3] + g + 16 < r.right) {
    const RECT rest{std::max(0, edges[3] + g + 18), r.top + 2, r.right - 2, r.top + hh + 10};
    frame->DrawControl(&rest, kHeaderItem, 0);
  }
  DrawRowNumbers(frame, RECT{r.left + 2, r.top + hh + 10, r.left + g + 18, r.bottom - 2}, dc);
  // The rows' area with its scroll bar.
  if (hwnd) {
    NC_FRAME record{};
    CScrollPane::BuildFrameRecord(hwnd, CScrollPane::kFrameWantsVertical, &record);
    record.dc = dc;
    record.window = RECT{r.left + g + 18, r.top + hh + 10, r.right - 2, r.bottom - 2};
    // The thumb is drawn where the system places and tracks it: the record describes the
    // track in pixels (range = track length, position = thumb offset, page = thumb length).
    SCROLLBARINFO bar{};
    bar.cbSize = sizeof bar;
    if (record.vert.cbSize && record.vert.nMax > record.vert.nMin && ::GetScrollBarInfo(hwnd, OBJID_VSCROLL, &bar) &&
        !(bar.rgstate[0] & STATE_SYSTEM_INVISIBLE)) {
      const int track = int(bar.rcScrollBar.bottom - bar.rcScrollBar.top) - 2 * bar.dxyLineButton;
      if (track > 0 && bar.xyThumbBottom > bar.xyThumbTop) {
        record.vert.nMin = 0;
        record.vert.nMax = track;
        record.vert.nPos = bar.xyThumbTop - bar.dxyLineButton;
        record.vert.nPage = UINT(bar.xyThumbBottom - bar.xyThumbTop);
      }
    }
    frame->DrawNonClientFrame(&record);
  }
  SetBkMode(dc, oldMode);
  SelectObject(dc, oldFont);
}

void iEditView::DrawRowNumbers(IDrawFrame *frame, const RECT &gutterRect, HDC dc) {
  RECT edge = gutterRect;
  frame->DrawBorder(&edge, 1, 0x804);
  // The rows beside the gutter are those the rows' area shows at the same height.
  UINT first = 0, end = 0;
  std::vector<int> tops;
  LockRange();
  const int y = originY;
  if (rows.Count()) rows.RowsIn(-y, gutterRect.bottom - gutterRect.top - y, &first, &end);
  for (UINT row = first; row < end; ++row) tops.push_back(rows.GetTop(row) + y);
  UnlockRange();
  if (first >= end || !document) return;
  IDrawFrame *host = Frame();
  HGDIOBJ oldFont = SelectObject(dc, FrameFont(host));
  if (host) host->Release();
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, gutterRect.left, gutterRect.top, gutterRect.right, gutterRect.bottom);
  lock.Lock();
  for (UINT i = 0; i < end - first; ++i) {
    SEGMENT_INFO info{};
    info.size = sizeof info;
    info.flags = SEGMENTINFO_POSITION;
    if (!document || FAILED(document->GetSegmentInfo(first + i, pool, &info)) || !(info.flags & SEGMENTINFO_POSITION))
      continue;
    WCHAR number[16];
    const int length = WcsFormat(number, 16, u"%i", int(info.indexInFile) + 1);
    TextOutW(dc, gutterRect.left + 8, tops[i] + gutterRect.top + 4, number, length);
  }
  pool->MarkAllFree();
  lock.Unlock();
  if (saved) RestoreDC(dc, saved);
  SetBkMode(dc, oldMode);
  SelectObject(dc, oldFont);
}
