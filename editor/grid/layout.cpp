// iEditView part, row layout: requests, the layout worker's loop, the row scrolls.
// The segment grid's row layout: requests, the layout worker's loop, the apply step under
// the range lock, the scroll range that follows the total height and the row scrolls.
#include <algorithm>
#include <vector>
#include <win32/win32.h>
#include "document/segrecord.h"
#include "format/printparam.h"
#include "grid/editview.h"
#include "texts.h"
#include "objects/ask.h"

namespace {

// Rows measured ahead of every request.
constexpr UINT kRowsAhead = 20;

}  // namespace

// The order of the editor's locks: editor/document/doclock.h.
void iEditView::LockRange() {
#ifndef NDEBUG
  editorlockorder::RangeTaking(this);
#endif
  // The range lock is an event, which has no owner: a thread that takes it twice waits for itself.
  // Code that already holds it must therefore use helpers that don't lock, such as
  // AnyRowVisibleLocked.
  if (rangeLock) WaitForSingleObject(rangeLock, INFINITE);
}

void iEditView::UnlockRange() {
  if (rangeLock) SetEvent(rangeLock);
#ifndef NDEBUG
  editorlockorder::RangeReleased(this);
#endif
}

UINT iEditView::RowCount() {
  LockRange();
  const UINT count = rows.Count();
  UnlockRange();
  return count;
}

int iEditView::TotalHeight() {
  LockRange();
  // Bottoms are measured from the table's top, so the last row's bottom is the height of the whole
  // table; an empty table gives 0.
  const int total = rows.Count() ? rows.GetBottom(rows.Count() - 1) : 0;
  UnlockRange();
  return total;
}

void iEditView::CopyRows(CRowTable *out) {
  if (!out) return;
  LockRange();
  *out = rows;
  UnlockRange();
}

void iEditView::PendingRange(UINT *first, UINT *end) {
  // Gives the range of the latest request, including the rows added ahead. It is not cleared once
  // the worker has taken it.
  LockRange();
  if (first) *first = pending.first;
  if (end) *end = pending.end;
  UnlockRange();
}

// Slot n, for n from 1 to 3, lies between edges[n - 1] and edges[n]; GetCellRect and Hittest rely
// on this numbering.
void iEditView::ColumnEdges(int clientWidth, int edges[4]) const {
  const COLUMNS c = ColumnsFor(clientWidth);
  edges[0] = c.sourceLeft;
  edges[1] = c.sourceRight;
  edges[2] = c.targetRight;
  edges[3] = c.extraRight;
}

int iEditView::RequestLayout(UINT first, UINT end, const RECT *rect) {
  RECT client{};
  if (!rect) {
    if (hwnd) GetClientRect(hwnd, &client);
    rect = &client;
  }
  // An empty area has no widths to measure at. This is also the way out when there is neither a
  // rectangle nor a window.
  if (rect->right <= rect->left || rect->bottom <= rect->top) return 0;
  PENDING request;
  request.first = first;
  // The addition is capped so that it can't wrap: an end of UINT(-1) - 5 becomes UINT(-1), while
  // 30 becomes 50. The worker cuts the range to the rows that exist.
  request.end = end > UINT(-1) - kRowsAhead ? UINT(-1) : end + kRowsAhead;
  request.window = hwnd;
  // The worker measures at the widths this request was made for.
  ColumnEdges(rect->right - rect->left, request.edges);
  request.rowLines = rowLines;
  // The request and the invalidation go under one lock, so the worker sees both or neither. There
  // is one pending slot: a newer request replaces one not yet taken. The rows ahead are not
  // invalidated, so those already measured are skipped.
  LockRange();
  pending = request;
  rows.Invalidate(first, end);
  UnlockRange();
  worker.Wake();
  return 0;
}

void iEditView::RequestVisibleRows(const RECT *rect) {
  RECT client{};
  if (!rect) {
    if (!hwnd) return;
    GetClientRect(hwnd, &client);
    rect = &client;
  }
  UINT first = 0, end = 0;
  LockRange();
  // Subtracting the origin turns view coordinates into table coordinates: with originY at -300, a
  // view from 0 to 600 covers 300 to 900 of the table.
  rows.RowsIn(rect->top - originY, rect->bottom - originY, &first, &end);
  UnlockRange();
  if (first < end) RequestLayout(first, end, rect);
}

// The caller holds the range lock. Both ranges exclude their end: with rows 5 to 12 in view, a
// range starting at 12 does not overlap.
int iEditView::AnyRowVisibleLocked(HWND view, UINT first, UINT end) {
  if (!view) return 0;
  RECT client{};
  GetClientRect(view, &client);
  UINT f = 0, e = 0;
  rows.RowsIn(client.top - originY, client.bottom - originY, &f, &e);
  return f < e && f < end && first < e ? 1 : 0;
}

int iEditView::AnyRowVisible(UINT first, UINT end) {
  LockRange();
  const int visible = AnyRowVisibleLocked(hwnd, first, end);
  UnlockRange();
  return visible;
}

// Returns the height of the taller side, and never less than the estimate, which also stands in
// for a segment that can't be read. The caller holds the editor lock, as the document and the text
// view are used here.
int iEditView::CalcSegment(HDC dc, UINT row, iMallocPool *allocator, const int edges[4], int lines) {
  int height = kEstimatedRowHeight;
  if (!document || !allocator) return height;
  SEGMENT_FULL segment{};
  if (document->GetSegmentFull(row, allocator, &segment) != S_OK) {
    // Logged for the first row alone, so a document that fails throughout doesn't fill the log
    // with one line per row.
    if (row == 0 && log) {
      CPrintParam parameters;
      parameters.AddInt(0);
      LogWarning(log, u"GetSegmentFull({1}) - failed", parameters);
    }
    allocator->MarkAllFree();
    return height;
  }
  SEGMENT_INFO info{};
  info.size = sizeof info;
  info.flags = SEGMENTINFO_LANGUAGES;
  if (FAILED(document->GetSegmentInfo(row, allocator, &info))) info = SEGMENT_INFO{};
  struct SIDE {
    UINT column;
    const WCHAR *text;
    const DWORD *marks, *styles;
    UINT length;
    int width;
  } sides[2] = {
      {1, segment.sourceText, segment.sourceMarks, segment.sourceStyles, segment.sourceLength,
       edges[1] - edges[0] - 6},
      {0, segment.targetText, segment.targetMarks, segment.targetStyles, segment.targetLength,
       edges[2] - edges[1] - 6},
  };
  for (const SIDE &side : sides) {
    if (side.width <= 0) continue;
    layoutSource->SetText(side.text, side.marks, side.length);
    SEGMENT_CONTENT content{};
    content.document = document;
    // Findings only colour their ranges, which changes no size; and the findings list is the
    // interface thread's, so the worker never asks it.
    content.markup = nullptr;
    content.language = side.column == 1 ? info.sourceParser : info.targetParser;
    content.row = row;
    content.column = side.column;
    layoutSource->SetContent(side.styles, content);
    textView->SetSource(static_cast<ITextSource *>(layoutSource));
    RECT measured{};
    if (textView->Measure(dc, UINT(side.width), UINT(-1), &measured) == S_OK) {
      // The 10 pixels and the row lines are what GetCellRect's inset removes again at the top and
      // bottom.
      const int h = measured.bottom - measured.top + 10 + lines;
      height = std::max(height, h);
    }
    // The view and the source let go of the text before MarkAllFree gives its memory back.
    textView->SetSource(nullptr);
    layoutSource->SetText(nullptr, nullptr, 0);
  }
  allocator->MarkAllFree();
  return height;
}

bool iEditView::LockUnlessStopped() {
  HANDLE stop = worker.Events()[CWorkerThread::kStop];
  // The user-interface thread may hold the editor lock while it stops the worker: the
  // worker never waits for that lock past the stop event.
  for (;;) {
    if (lock.TryLock()) return true;
    // The one-millisecond wait on the stop event is also the pause between two tries.
    if (WaitForSingleObject(stop, 1) == WAIT_OBJECT_0) return false;
  }
}

DWORD iEditView::CalcRows(void *view) {
  // Nothing thrown leaves the thread.
  try {
    return static_cast<iEditView *>(view)->RunLayout();
  } catch (...) {
    return 1;
  }
}

DWORD iEditView::RunLayout() {
  auto *allocator = new iMallocPool;
  std::vector<int> heights;
  // The array must keep the positions of kStop and kWake, since both index it and the wait's
  // result is compared with kWake. When both are set, the wait reports the lower index, so a stop
  // wins.
  HANDLE events[2] = {worker.Events()[CWorkerThread::kStop], worker.Events()[CWorkerThread::kWake]};
  const HANDLE stop = events[CWorkerThread::kStop];
  auto stopped = [&] { return WaitForSingleObject(stop, 0) == WAIT_OBJECT_0; };
  for (;;) {
    if (WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0 + CWorkerThread::kWake) break;
    LockRange();
    // The request and the row generation are copied together, so the measuring can run without the
    // range lock and ApplyRowHeights can tell whether the rows were reset meanwhile.
    const PENDING batch = pending;
    const UINT generation = rowGeneration;
    UINT n = 0;
    UINT first = batch.first, end = batch.end;
    if (rows.ClampRange(&first, &end)) {
      // The buffer grows to the largest batch and never shrinks.
      if (heights.size() < end - first) heights.resize(end - first);
      n = rows.GetHeights(first, end, heights.data());
    }
    UnlockRange();
    layoutCounts.lastFirst = batch.first;
    ++layoutCounts.taken;
    // A height of 0 marks a row still to be measured. The search ends at n because the buffer may
    // hold heights of an earlier, larger batch behind it.
    if (n == 0 || std::find(heights.begin(), heights.begin() + n, 0) == heights.begin() + n) continue;
    HDC dc = batch.window ? GetDC(batch.window) : nullptr;
    if (!dc) continue;
    if (!LockUnlessStopped()) {
      ReleaseDC(batch.window, dc);
      break;
    }
    ISegmentFilter *filter = AskHost<ISegmentFilter>(this, IID_ISegmentFilter);
    layoutSource->SetSegmentFilter(filter);
    layoutSource->SetPaintResources(nullptr, nullptr);
    UINT changed = 0;
    bool leaving = false;
    for (UINT j = 0; j < n; ++j) {
      // Closing the view never waits for a whole batch: it is left at the next row.
      if (stopped()) {
        leaving = true;
        break;
      }
      if (heights[j] != 0) continue;
      int h = 0;
      if (document) {
        // The whole batch already holds this lock, so the nested take relies on the lock being
        // re-entrant.
        lock.Lock();
        h = CalcSegment(dc, batch.first + j, allocator, batch.edges, batch.rowLines);
        lock.Unlock();
        ++layoutCounts.measured;
      }
      // Without a document h stays 0, equals the mark and counts as no change.
      if (h != heights[j]) {
        heights[j] = h;
        ++changed;
      }
    }
    layoutSource->SetSegmentFilter(nullptr);
    layoutSource->SetPaintResources(nullptr, nullptr);
    if (filter) filter->Release();
    ReleaseDC(batch.window, dc);
    lock.Unlock();
    // Left only after the filter, the device context and the lock are given back; heights measured
    // so far are dropped.
    if (leaving) break;
    if (changed) ApplyRowHeights(batch.first, batch.first + n, heights.data(), generation);
  }
  allocator->Release();
  return 0;
}

void iEditView::ApplyRowHeights(UINT first, UINT end, const int *heights, UINT generation) {
  LockRange();
  if (generation != rowGeneration) {
    // Measured for rows that were reset meanwhile: dropped, and the current range is
    // measured again.
    UnlockRange();
    ++layoutCounts.dropped;
    worker.Wake();
    return;
  }
  const HWND view = pending.window;
  ROW_HEIGHTS_RESULT result{};
  const int top = originY;
  // The third argument is how far the table is scrolled: an origin of -300 gives 300, a positive
  // origin gives 0.
  rows.SetHeights(first, end, UINT(std::max(0, -top)), heights, &result);
  const int visible = AnyRowVisibleLocked(view, first, end);
  UnlockRange();
  ++layoutCounts.applied;
  if (result.anchorShift) anchorShift += result.anchorShift;
  if (!view) return;
  if (visible) InvalidateRect(view, nullptr, TRUE);
  // Posted rather than sent, so the worker doesn't wait for the interface thread to handle it.
  if (result.totalChanged || result.anchorShift) PostMessageW(view, 0x403, 0, 0);
}

// Gives a distance that is positive both ways and puts a row's edge at the view's top. With the
// first visible row from -12 to 28, up gives 12 and down gives 28. If its top is already at 0, up
// takes the whole row before it, or 0 at the first row.
int iEditView::LineScroll(int amount, bool up) {
  LockRange();
  UINT f = 0, e = 0;
  RECT client{};
  if (hwnd) GetClientRect(hwnd, &client);
  rows.RowsIn(client.top - originY, client.bottom - originY, &f, &e);
  int pixels = kEstimatedRowHeight;
  if (amount > 0 && f < e) {
    const int d = rows.GetTop(f) + originY;
    if (up) {
      pixels = d != 0 ? -d : f == 0 ? 0 : -(rows.GetTop(f - 1) + originY);
    } else {
      const int below = rows.GetBottom(f) + originY;
      pixels = below != 0 ? below : f + 1 >= rows.Count() ? 0 : rows.GetBottom(f + 1) + originY;
    }
  }
  UnlockRange();
  return pixels;
}

int iEditView::PageScroll(int page, bool up) {
  LockRange();
  UINT f = 0, l = 0;
  RECT client{};
  if (hwnd) GetClientRect(hwnd, &client);
  rows.RowsIn(client.top - originY, client.bottom - originY, &f, &l);
  int pixels = page;
  if (page > 0 && f < l) {
    if (up) {
      UINT r = 0, ignored = 0;
      // Finds the row one page above the view's top and scrolls to that row's top: at origin -900
      // with a page of 600, a row from 280 to 340 gives 620, so it is shown whole.
      rows.RowsIn(client.top - originY - page, client.top - originY - page, &r, &ignored);
      pixels = -(rows.GetTop(r) + originY);
    } else if (l > 1) {
      // The end l is exclusive, so l - 1 is the last visible row. Scrolling by the bottom of the
      // row before it brings that last row to the top. If it is there already, the distance is 0
      // and its own bottom is used, so the page still moves.
      pixels = rows.GetBottom(l - 2) + originY;
      if (pixels == 0 && l != 0) pixels = rows.GetBottom(l - 1) + originY;
    }
  }
  UnlockRange();
  return pixels;
}
