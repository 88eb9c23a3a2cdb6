// iEditView part, appearance and scrolling: look, row-selection mode, scroll range, relayout.
// The segment grid's appearance operations, row-selection mode, the scroll range and the
// scroll moves through the view's scroll helper, relayout after size and property changes,
// and the focus and visibility of the view's window.
#include <algorithm>
#include <win32/win32.h>
#include <interfaces/editorwindow.h>
#include "grid/editview.h"
#include "objects/ask.h"

namespace {

// Drops the further queued messages of one kind for the window (the handler then works
// once for all of them).
void DrainQueued(HWND window, UINT message) {
  MSG queued{};
  for (int i = 0; i < 10000 && PeekMessageW(&queued, window, message, message, PM_REMOVE); ++i) {
  }
}

}  // namespace

// ---- the scroll helper ----

BOOL iEditView::CGridScroll::ScrollContent(HWND, int dx, int dy, const RECT *, const RECT *) {
  view->OnScrollHook(dx, dy);
  return TRUE;
}

int iEditView::CGridScroll::SetScrollInfo(HWND window, int bar, const SCROLLINFO *info, BOOL redraw) {
  if (info && (info->fMask & SIF_TRACKPOS)) trackPosition = info->nTrackPos;
  return ::SetScrollInfo(window, bar, info, redraw);
}

DWORD iEditView::CGridScroll::GetShownBars() {
  // The bars the window shows, whoever showed them.
  shownBars = view->hwnd ? static_cast<DWORD>(GetWindowLongW(view->hwnd, GWL_STYLE)) & (WS_HSCROLL | WS_VSCROLL) : 0;
  return shownBars;
}

// ---- relayout ----

void iEditView::RequestClientRows() { RequestVisibleRows(nullptr); }

void iEditView::RelayoutAll() {
  if (!hwnd || !IsWindow(hwnd)) return;
  InvalidateView(nullptr);
  RequestVisibleRows(nullptr);
  if (document) worker.Start();
  RequestVisibleRows(nullptr);
  ShowViewCaret();
}

void iEditView::RelayoutFull() {
  if (!hwnd || !IsWindow(hwnd) || !IsWindowVisible(hwnd)) return;
  layoutRows = RowCount();
  LockRange();
  rows.InvalidateAll();
  UnlockRange();
  if (document) worker.Start();
  RequestVisibleRows(nullptr);
  RequestVisibleRows(nullptr);
  SetScrollRange();
  InvalidateView(nullptr);
  ShowViewCaret();
}

void iEditView::WmSize(int width) {
  if (!hwnd || !IsWindow(hwnd) || !IsWindowVisible(hwnd)) return;
  const UINT count = RowCount();
  if (width == layoutWidth && count == layoutRows) {
    SetScrollRange();
    return;
  }
  RECT client{};
  GetClientRect(hwnd, &client);
  if (client.right <= client.left || client.bottom <= client.top) return;
  layoutWidth = width;
  layoutRows = count;
  // Rows measured at the old width (the first rows, when the scroll bar comes) are measured
  // again; their heights stay until then.
  LockRange();
  rows.InvalidateAll();
  UnlockRange();
  if (document) worker.Start();
  RequestClientRows();
  RequestVisibleRows(nullptr);
  SetScrollRange();
  InvalidateView(nullptr);
  UpdateWindow(hwnd);
  ShowViewCaret();
}

void iEditView::Remeasure() {
  if (hwnd) DrainQueued(hwnd, 0x402);
  if (document) worker.Start();
  RequestClientRows();
}

// ---- appearance ----

void iEditView::SetTagMode(int mode) {
  if (!source || (viewFlags & kApplying) || static_cast<int>(source->TagMode()) == mode) return;
  source->SetTagMode(static_cast<UINT>(mode));
  SyncLayoutSource();
  RequestVisibleRows(nullptr);
  if (document) worker.Start();
  RequestClientRows();
  if (hwnd && IsWindow(hwnd)) {
    SetScrollRange();
    InvalidateView(nullptr);
    ShowViewCaret();
  }
  if (IEditorBroadcast *broadcast = AskHost<IEditorBroadcast>(this, IID_IEditorBroadcast)) {
    uint32_t word = 0;  // bit 0 clear: no replacements were made
    broadcast->Broadcast(static_cast<IEditorEvents *>(this), EDITEVENT_ROWSCHANGED, &word);
    broadcast->Release();
  }
}

int iEditView::SetRowSelect(int on) {
  const DWORD wanted = on ? DWORD(kRowSelectMode) : DWORD(0);
  if ((modeFlags & kRowSelectMode) == wanted) return 0;
  modeFlags = (modeFlags & ~DWORD(kRowSelectMode)) | wanted;
  TEXT_POSITION &caret = selection->Caret();
  if (wanted) {
    if (hwnd) savedClassCursor = reinterpret_cast<HCURSOR>(GetClassLongPtrW(hwnd, GCLP_HCURSOR));
    SetViewCursor(savedClassCursor);
    HideViewCaret();
    caret.flags &= ~TEXTPOS_KEEPX;
    caret.column = TEXTPOS_NOCOLUMN;
    SelectOnlyRow(caret.row);
  } else {
    selectedRows.clear();
    UINT targetLength = 0;
    if (caret.row < 0 || !GetSegmentLengths(static_cast<UINT>(caret.row), nullptr, &targetLength)) targetLength = 0;
    caret.column = TEXTPOS_TARGET;
    caret.anchor = 0;
    caret.caret = static_cast<int32_t>(targetLength);
    KeepRowShown(caret.row);
    ShowViewCaret();
  }
  UpdateStatus();
  UpdateComments();
  if (!HasClientArea()) return 0;
  InvalidateRect(hwnd, nullptr, TRUE);
  return 1;
}

// ---- the scroll range and the anchor ----

void iEditView::SetScrollRange() {
  if (!hwnd || !IsWindow(hwnd) || (viewFlags & kRangeUpdate)) return;
  viewFlags |= kRangeUpdate;
  const RECT content{0, 0, 0, TotalHeight()};
  POINT origin{originX, originY};
  scroller.UpdateScrollBars(hwnd, &content, &origin);
  if (!(GetWindowLongW(hwnd, GWL_STYLE) & WS_VSCROLL)) {
    // Everything fits: the rows start at the top.
    origin.y = 0;
    SCROLLINFO top{};
    top.cbSize = sizeof top;
    top.fMask = SIF_POS;
    scroller.SetScrollInfo(hwnd, SB_VERT, &top, FALSE);
  }
  const int moved = origin.y - originY;
  originX = origin.x;
  originY = origin.y;
  if (moved) {
    MoveViewCaret(0, moved);
    InvalidateView(nullptr);
  }
  CScrollPane::RecalcFrame(hwnd);
  viewFlags &= ~DWORD(kRangeUpdate);
}

void iEditView::UpdateScrollRange() {
  if (!hwnd) return;
  // Several batches post several messages: the range is set once for all of them.
  DrainQueued(hwnd, 0x403);
  if (viewFlags & kRangeUpdate) return;
  SetScrollRange();
  // Rows above the top changed height: the row at the top stays where it is.
  const int shift = anchorShift.exchange(0);
  if (shift && !(viewFlags & kScrolling)) {
    const int kept = -originY + shift;
    LockRange();
    UINT row = 0, end = 0;
    rows.RowsIn(kept, kept, &row, &end);
    const int top = rows.Count() ? rows.GetTop(row) : 0;
    UnlockRange();
    KeepAnchor(row < RowCount() ? static_cast<int>(row) : -1, top - kept, true);
  }
  ++layoutCounts.rangeUpdates;
}

void iEditView::KeepAnchor(int row, int offset, bool repaint) {
  if (!hwnd || !IsWindow(hwnd) || RowCount() == 0) return;
  const DWORD mine = (viewFlags & (kApplying | kScrolling)) ? 0 : DWORD(kApplying | kScrolling);
  viewFlags |= mine;
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  const bool bar = (GetWindowLongW(hwnd, GWL_STYLE) & WS_VSCROLL) != 0;
  LockRange();
  const int total = rows.Count() ? rows.GetBottom(rows.Count() - 1) : 0;
  const int wanted = row < 0 ? 0 : rows.GetOffset(static_cast<UINT>(row), offset);
  UnlockRange();
  if (bar) {
    scroller.GetScrollInfo(hwnd, SB_VERT, &info);
    info.nMin = 0;
    // The last pixel of the rows, as the scroll helper sets the range.
    info.nMax = std::max(0, total - 1);
  }
  info.nPos = wanted;
  vScrollWnd::ClampScrollPos(&info);
  // Without a bar everything is shown from the top.
  if (!bar) info.nPos = 0;
  const int before = originY;
  originY = -info.nPos;
  if (bar) {
    info.fMask = SIF_ALL;
    scroller.SetScrollInfo(hwnd, SB_VERT, &info, TRUE);
  }
  if (repaint) {
    if (shown && !IsWindowVisible(hwnd))
      SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
    InvalidateView(nullptr);
  }
  if (originY != before) MoveViewCaret(0, originY - before);
  viewFlags &= ~mine;
}

// ---- scrolling ----

int iEditView::ScrollByPixels(int distance) {
  if (!hwnd || !IsWindow(hwnd) || !(GetWindowLongW(hwnd, GWL_STYLE) & WS_VSCROLL)) return originY;
  POINT origin{originX, originY};
  const int before = originY;
  scroller.ScrollVert(hwnd, distance, &origin, nullptr, FALSE);
  if (originY != before) {
    // The row numbers in the frame follow the rows.
    RedrawWindow(hwnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
    OnUpdateHook();
  }
  return originY;
}

void iEditView::VScroll(int code) {
  if (!hwnd) return;
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  if (!scroller.GetScrollInfo(hwnd, SB_VERT, &info)) return;
  const int page = static_cast<int>(info.nPage);
  int distance = 0;
  switch (code) {
    case SB_LINEUP: distance = -LineScroll(1, true); break;
    case SB_LINEDOWN: distance = LineScroll(1, false); break;
    case SB_PAGEUP: distance = -PageScroll(page, true); break;
    case SB_PAGEDOWN: distance = PageScroll(page, false); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: distance = info.nTrackPos - info.nPos; break;
    case SB_TOP: distance = info.nMin - info.nPos; break;
    case SB_BOTTOM: distance = info.nMax - info.nPos; break;
    default: return;  // SB_ENDSCROLL
  }
  ScrollByPixels(distance);
}

void iEditView::WheelScroll(int delta, WORD keys) {
  if (!delta || !hwnd) return;
  const bool up = delta > 0;
  // Whole notches; a finer wheel's part of a notch still moves one step.
  const int notches = std::clamp(std::abs(delta) / 120, 1, 20);
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  if (!scroller.GetScrollInfo(hwnd, SB_VERT, &info)) return;
  UINT lines = 3;
  SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
  // UINT(-1): the system turns a notch into a page.
  const bool pages = (keys & MK_CONTROL) || lines == UINT(-1);
  const int steps = pages ? notches : notches * static_cast<int>(std::clamp<UINT>(lines, 1, 20));
  for (int i = 0; i < steps; ++i) {
    const int pixels = pages ? PageScroll(static_cast<int>(info.nPage), up) : LineScroll(1, up);
    if (pixels == 0) break;
    const int before = originY;
    ScrollByPixels(up ? -pixels : pixels);
    if (originY == before) break;  // at an end of the range
  }
}

void iEditView::OnScrollHook(int dx, int dy) {
  if (!(viewFlags & kScrolling)) {
    viewFlags |= kScrolling;
    if (hwnd) {
      // The bar holds the new position: the rows follow it.
      originY = -GetScrollPos(hwnd, SB_VERT);
      RECT client{};
      GetClientRect(hwnd, &client);
      scroller.vScrollWnd::ScrollContent(hwnd, dx, dy, &client, &client);
      if (dy != 0) RequestClientRows();
    }
    viewFlags &= ~DWORD(kScrolling);
  }
  MoveViewCaret(dx, dy);
}

void iEditView::OnUpdateHook() {
  if (hwnd) UpdateWindow(hwnd);
  RequestClientRows();
}

// ---- focus and visibility ----

void iEditView::WmSetFocus(bool gained) {
  if (IEditFocus *focus = AskHost<IEditFocus>(this, IID_IEditFocus)) {
    IUnknown *part = static_cast<IWindow *>(this);
    if (gained) focus->GotFocus(part);
    else focus->LostFocus(part);
    focus->Release();
  }
  if (gained) ShowViewCaret();
  else HideViewCaret();
}

void iEditView::WmShowWindow(bool showing) {
  if (!showing || !hwnd) return;
  PostMessageW(hwnd, 0x403, 0, static_cast<LPARAM>(selection->Caret().row));
  RelayoutFull();
  ShowViewCaret();
}

// ---- the row, the caret and the selection as the scroll and row-mode steps use them ----

void iEditView::SelectOnlyRow(int row) {
  selectedRows.clear();
  if (row >= 0 && static_cast<UINT>(row) < RowCount()) selectedRows.push_back(static_cast<UINT>(row));
}

void iEditView::KeepRowShown(int row) { EnsureVisible(row, 0); }

void iEditView::ShowViewCaret() { ShowCaret(1, 0); }

void iEditView::HideViewCaret() { ShowCaret(0, 0); }

void iEditView::MoveViewCaret(int dx, int dy) {
  if (!hwnd || (!dx && !dy) || GetFocus() != hwnd) return;
  POINT at{};
  if (GetCaretPos(&at)) SetCaretPos(at.x + dx, at.y + dy);
}
