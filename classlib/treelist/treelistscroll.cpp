// Tree-list scrolling: the view's own scroll records, scroll-bar decisions, scrolling by
// pixels and in smooth steps, scroll messages, the wheel and ensure-visible.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "treelist/treelistview.h"

namespace {

// The members of a scroll record that come after its size and mask.
constexpr UINT kRecordSize = sizeof(SCROLLINFO);

// With nMin 0, nMax 99 and a page of 30 the last position is 70, which shows 70 to 99. A page
// larger than the range puts last below nMin, and the result is then nMin.
int ClampPosition(const SCROLLINFO &s, int position) {
  int last = s.nMax - int(s.nPage) + 1;
  return std::max(s.nMin, std::min(position, std::max(s.nMin, last)));
}

// The step of a smooth scroll over a distance: an eighth, a sixteenth above 128 pixels,
// rounded towards minus infinity and at least one pixel the distance's way.
int SmoothStepOf(int distance) {
  if (distance == 0) return 0;
  int divisor = std::abs(distance) > 128 ? 16 : 8;
  // Integer division truncates towards zero, so a negative distance is rounded by hand: 20 gives
  // 2, but -20 gives -(27 / 8) = -3.
  int step = distance >= 0 ? distance / divisor : -((-distance + divisor - 1) / divisor);
  // Reached for distances of 1 to 7, whose division gives 0; without a step of one pixel such a
  // scroll would not end.
  if (step == 0) step = distance > 0 ? 1 : -1;
  return step;
}

}  // namespace

// ---- the scroll interface -------------------------------------------------------------------

BOOL iTreeListView::GetScrollInfo(HWND, int bar, SCROLLINFO *info) {
  if (!info || info->cbSize < sizeof info->cbSize) return FALSE;
  // A record that is too short gets the bytes it claims after cbSize cleared, so the caller reads
  // zeros, not leftovers.
  if (info->cbSize < kRecordSize) {
    std::memset(reinterpret_cast<BYTE *>(info) + sizeof info->cbSize, 0, info->cbSize - sizeof info->cbSize);
    return FALSE;
  }
  // Index 1 is the vertical record; a bar value other than SB_VERT selects the horizontal one.
  const SCROLLINFO &own = scroll[bar == SB_VERT ? 1 : 0];
  if (info->fMask & SIF_RANGE) info->nMin = own.nMin, info->nMax = own.nMax;
  if (info->fMask & SIF_PAGE) info->nPage = own.nPage;
  if (info->fMask & SIF_POS) info->nPos = own.nPos;
  if (info->fMask & SIF_TRACKPOS) info->nTrackPos = own.nTrackPos;
  return TRUE;
}

int iTreeListView::SetScrollInfo(HWND, int bar, const SCROLLINFO *info, BOOL redraw) {
  if (!info || info->cbSize < kRecordSize) return 0;
  // Values are stored as given, without clamping, and the origin stays where it is; ScrollContent
  // is what moves the content to a stored position.
  SCROLLINFO &own = scroll[bar == SB_VERT ? 1 : 0];
  if (info->fMask & SIF_RANGE) own.nMin = info->nMin, own.nMax = info->nMax;
  if (info->fMask & SIF_PAGE) own.nPage = info->nPage;
  if (info->fMask & SIF_POS) own.nPos = info->nPos;
  if (info->fMask & SIF_TRACKPOS) own.nTrackPos = info->nTrackPos;
  if (redraw) RedrawFrame();
  return own.nPos;
}

void iTreeListView::ScrollContent(HWND window, int dx, int dy, SCROLLINFO *horizontal, SCROLLINFO *vertical) {
  if (window != hwnd) return;
  // The origin is the negated position: position 40 puts the content's left edge at -40. It is
  // taken over even when there is no distance to scroll.
  if (horizontal) originX = -horizontal->nPos;
  if (vertical) originY = -vertical->nPos;
  if (!dx && !dy) return;
  ::ScrollWindow(hwnd, -dx, -dy, nullptr, nullptr);
  UpdateWindow(hwnd);
  // Has to follow the new origin, since other rows may be in sight now.
  MeasureVisibleRows();
  CloseEditorIfOutside();
}

void iTreeListView::FrameChanged() {
  // SWP_FRAMECHANGED makes the system send WM_NCCALCSIZE; without it a changed GWL_STYLE would
  // leave the old client area in force.
  if (hwnd)
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void iTreeListView::RedrawFrame() {
  // A wParam of 1 stands for the whole frame. The message is sent, not posted, so the painting is
  // done on return.
  if (hwnd) SendMessageW(hwnd, WM_NCPAINT, 1, 0);
}

// ---- scroll-bar decisions ------------------------------------------------------------------------

POINT iTreeListView::UpdateScrollBars() {
  RECT extent{originX, originY, originX + TotalWidth(), originY + TotalHeight()};
  return UpdateScrollBars(&extent);
}

POINT iTreeListView::UpdateScrollBars(const RECT *extent) {
  // FrameChanged below can send WM_SIZE at once, and OnSize calls back into here; the flag makes
  // that nested call return the present origin.
  if (!hwnd || updatingBars) return POINT{originX, originY};
  updatingBars = true;
  LONG_PTR windowStyle = GetWindowLongPtrW(hwnd, GWL_STYLE);
  int cxv = GetSystemMetrics(SM_CXVSCROLL), cyh = GetSystemMetrics(SM_CYHSCROLL);
  RECT client = Client();
  // The bars now shown are added back, so the decision starts from the area without bars.
  if (windowStyle & WS_VSCROLL) client.right += cxv;
  if (windowStyle & WS_HSCROLL) client.bottom += cyh;
  // Content that starts left of the client needs its bar even if it would fit, or it could not be
  // scrolled back.
  auto wide = [&](int width) { return extent->left < client.left || extent->right - extent->left > width; };
  auto tall = [&](int height) { return extent->top < client.top || extent->bottom - extent->top > height; };
  int width = client.right - client.left, height = client.bottom - client.top;
  bool horizontal = wide(width);
  bool vertical = tall(horizontal ? height - cyh : height);
  // Decided again because a vertical bar takes width. In a 200 by 100 client with bars of 17,
  // content of 190 by 120 fits across at first, needs the vertical bar, and then exceeds the
  // remaining 183.
  horizontal = wide(vertical ? width - cxv : width);
  if (vertical) client.right -= cxv;
  if (horizontal) client.bottom -= cyh;

  SCROLLINFO next[2] = {scroll[0], scroll[1]};
  int shiftX = std::max(0, int(client.left - extent->left)), shiftY = std::max(0, int(client.top - extent->top));
  next[0].nMin = client.left;
  // The right edge is already moved by the scroll, so adding shiftX restores the full range. A
  // client of 300 with content of 500 scrolled by 250 gets nMax 299 + 250 = 549, whose last
  // position is 250: the view stays where it is though the content ends earlier.
  next[0].nMax = std::max<int>(extent->right, client.right) - 1 + shiftX;
  next[0].nPage = UINT(std::max<int>(0, client.right - client.left));
  next[0].nPos = ClampPosition(next[0], shiftX);
  next[1].nMin = client.top;
  next[1].nMax = std::max<int>(extent->bottom, client.bottom) - 1 + shiftY;
  next[1].nPage = UINT(std::max<int>(0, client.bottom - client.top));
  next[1].nPos = ClampPosition(next[1], shiftY);
  int dx = next[0].nPos - shiftX, dy = next[1].nPos - shiftY;
  // Stored before the style and frame change, because the messages these send reach the view's
  // handlers at once.
  scroll[0] = next[0];
  scroll[1] = next[1];
  LONG_PTR wanted = (windowStyle & ~LONG_PTR(WS_HSCROLL | WS_VSCROLL)) | (horizontal ? WS_HSCROLL : 0) |
                    (vertical ? WS_VSCROLL : 0);
  // Only a bar that appears or goes needs the frame calculated anew; otherwise a repaint is
  // enough.
  if (wanted != windowStyle) {
    SetWindowLongPtrW(hwnd, GWL_STYLE, wanted);
    FrameChanged();
  } else {
    RedrawFrame();
  }
  originX = -scroll[0].nPos;
  originY = -scroll[1].nPos;
  if (dx || dy) {
    ::ScrollWindow(hwnd, -dx, -dy, nullptr, nullptr);
    CloseEditorIfOutside();
  }
  updatingBars = false;
  return POINT{originX, originY};
}

// ---- scrolling ------------------------------------------------------------------------------------

bool iTreeListView::ScrollBy(int dx, int dy) {
  int moved[2] = {0, 0}, delta[2] = {dx, dy};
  for (int bar = 0; bar < 2; ++bar) {
    if (!delta[bar]) continue;
    int to = ClampPosition(scroll[bar], scroll[bar].nPos + delta[bar]);
    // The distance after clamping, which may be shorter than asked; the window is scrolled by
    // this, so pixels and records agree.
    moved[bar] = to - scroll[bar].nPos;
    scroll[bar].nPos = to;
  }
  if (!moved[0] && !moved[1]) return false;
  originX = -scroll[0].nPos;
  originY = -scroll[1].nPos;
  // Without a window the records and the origin still move.
  if (hwnd) {
    RedrawFrame();
    ::ScrollWindow(hwnd, -moved[0], -moved[1], nullptr, nullptr);
    UpdateWindow(hwnd);
    MeasureVisibleRows();
    CloseEditorIfOutside();
  }
  return true;
}

void iTreeListView::SmoothScroll(int dx, int dy) {
  // Overwrites what an unfinished scroll had left; distances do not add up.
  smoothRemain[0] = dx;
  smoothRemain[1] = dy;
  smoothStep[0] = SmoothStepOf(dx);
  smoothStep[1] = SmoothStepOf(dy);
  // The first step is made at once, the others by a 10 ms timer through WM_TIMER. For 100 pixels
  // along one axis the step is 12: eight steps of 12 and a last one of 4.
  SmoothStep();
  if ((smoothRemain[0] || smoothRemain[1]) && hwnd) SetTimer(hwnd, kSmoothTimer, 10, nullptr);
}

void iTreeListView::SmoothStep() {
  int step[2] = {0, 0};
  for (int bar = 0; bar < 2; ++bar) {
    int remain = smoothRemain[bar];
    step[bar] = remain > 0 ? std::min(smoothStep[bar], remain) : std::max(smoothStep[bar], remain);
    smoothRemain[bar] -= step[bar];
  }
  ScrollBy(step[0], step[1]);
  if (!smoothRemain[0] && !smoothRemain[1] && hwnd) KillTimer(hwnd, kSmoothTimer);
}

void iTreeListView::OnScroll(int bar, WPARAM wParam) {
  int index = bar == SB_VERT ? 1 : 0;
  const SCROLLINFO &s = scroll[index];
  int line = 0;
  if (index) {
    unsigned row = RowAt(0);
    // A line is the height of the row at coordinate 0, so it varies with the rows; an empty list
    // uses 10.
    line = RowCount() ? RowHeight(row) : 10;
  } else {
    unsigned column = ColumnAt(0);
    line = ColumnCount() ? ColumnWidth(column) : 20;
  }
  int distance = 0;
  switch (LOWORD(wParam)) {
    case SB_LINEUP:
      if (s.nPos > s.nMin) distance = -line;
      break;
    case SB_LINEDOWN:
      if (s.nPos < s.nMax - int(s.nPage) + 1) distance = line;
      break;
    case SB_PAGEUP:
      distance = -int(s.nPage);
      break;
    case SB_PAGEDOWN:
      distance = int(s.nPage);
      break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      // The position comes from the record's nTrackPos, not from the message's 16-bit high word,
      // so it must have been stored before. The thumb is followed directly, without smooth steps.
      int delta = s.nTrackPos - s.nPos;
      ScrollBy(index ? 0 : delta, index ? delta : 0);
      return;
    }
    default:
      return;
  }
  if (distance) SmoothScroll(index ? 0 : distance, index ? distance : 0);
}

void iTreeListView::OnWheel(WPARAM wParam, bool tilt) {
  // The cast to short keeps the sign of the wheel's turn.
  int delta = short(HIWORD(wParam));
  WORD keys = LOWORD(wParam);
  bool control = (keys & MK_CONTROL) != 0;
  if (tilt || (keys & MK_SHIFT)) {
    const SCROLLINFO &s = scroll[0];
    int amount = control ? int(s.nPage) : int(s.nPage) / 4;
    // The tilt wheel moves left for a negative delta, the shifted wheel right.
    bool right = tilt ? delta > 0 : delta < 0;
    if (right && s.nPos < s.nMax - int(s.nPage) + 1) SmoothScroll(amount, 0);
    if (!right && s.nPos > s.nMin) SmoothScroll(-amount, 0);
    return;
  }
  const SCROLLINFO &s = scroll[1];
  // Without Ctrl at least one whole row: for rows of 18 pixels a delta of 30 gives 18 and a delta
  // of 240 gives 36.
  int amount = control ? int(s.nPage)
                       : (RowCount() ? RowHeight(RowAt(0)) : 10) * std::max(std::abs(delta), 120) / 120;
  if (delta < 0 && s.nPos < s.nMax - int(s.nPage) + 1) SmoothScroll(0, amount);
  if (delta > 0 && s.nPos > s.nMin) SmoothScroll(0, -amount);
}

void iTreeListView::OnSize() {
  RECT client = Client();
  std::vector<int> widths(ColumnCount(), 0);
  bool any = false;
  for (unsigned c = 0; c < ColumnCount(); ++c) {
    if (!(ItemFlags(c, kTreeListColumnItem) & TLIF_FILLWIDTH)) continue;
    // The data is offered the client width less one pixel for each column and may put another
    // width in its place.
    int wanted[2] = {client.right - int(ColumnCount()), 0};
    if (data->GetExtent(c, kTreeListColumnItem, wanted) == S_OK && wanted[0] > 0) {
      // Widths below 9 count as 8, then one pixel is added: 5 becomes 9, and 100 becomes 101.
      widths[c] = (wanted[0] < 9 ? 8 : wanted[0]) + 1;
      any = true;
    }
  }
  if (any) SetColumnWidths(widths.data(), ColumnCount(), true);
  MeasureVisibleRows();
  // Comes last, as column widths and row heights decide the extent of the content.
  UpdateScrollBars();
}

// ---- ensure-visible ---------------------------------------------------------------------------------

void iTreeListView::EnsureRectVisible(const RECT *r) {
  RECT client = Client();
  int dx = 0, dy = 0;
  // The start edge wins. For a client of 0 to 100, a rectangle from 50 to 200 would need 100 to
  // show its right edge, but moves by 50 so that its left edge stays in sight.
  if (r->left < client.left)
    dx = r->left - client.left;
  else if (r->right > client.right)
    dx = std::min(r->right - client.right, r->left - client.left);
  if (r->top < client.top)
    dy = r->top - client.top;
  else if (r->bottom > client.bottom)
    dy = std::min(r->bottom - client.bottom, r->top - client.top);
  if (dx || dy) ScrollBy(dx, dy);
}

void iTreeListView::EnsureRowVisible(unsigned row) {
  RECT r{};
  if (!RowRect(row, &r)) return;
  RECT client = Client();
  // An empty span at the client's left edge makes the horizontal distance zero, so only the
  // vertical position can change.
  r.left = client.left;
  r.right = client.left;
  EnsureRectVisible(&r);
}

void iTreeListView::EnsureCellVisible(unsigned column, unsigned row) {
  RECT r{};
  // A cell without a rectangle still gets its row brought into sight, if the row has one.
  if (!CellRect(column, row, &r)) {
    EnsureRowVisible(row);
    return;
  }
  EnsureRectVisible(&r);
}
