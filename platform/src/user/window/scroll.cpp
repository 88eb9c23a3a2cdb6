// Scroll bars of windows (WS_HSCROLL / WS_VSCROLL): their state, geometry and tracking.
#include <algorithm>

#include "user/input/state.h"
#include "user/window/nonclient.h"
#include "user/window/scrolltrack.h"
#include <win32/controls.h>
#include <win32/error.h>
#include <win32/sysmetrics.h>
#include <win32/userinput.h>

namespace qv::user {
namespace {

// Scroll bar state lives in each window's `scroll` array, indexed by SB_HORZ, SB_VERT or SB_CTL,
// under the global lock. The public functions route a control through SBM_ messages and serve a
// window's own bars directly through the helpers. ScrollBarGeometry derives the arrows and thumb
// from that state, and painting data, hit tests and dragging build on it. A drag starts in
// BeginScrollTrack, continues through ScrollTrackInput and keeps its state in the shared input
// record. The lock is released before messages are sent, because handlers may call back in.
ScrollBar *BarOf(Window *w, int bar) {
  if (bar != SB_HORZ && bar != SB_VERT && bar != SB_CTL) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return &w->scroll[bar];
}

// A scroll bar control is asked through its messages, as on Windows, so a subclass sees them.
bool IsControlBar(int bar) { return bar == SB_CTL; }

void Normalize(ScrollBar &s) {
  if (s.max < s.min) s.max = s.min;
  s.page = std::min<UINT>(s.page, static_cast<UINT>(s.max - s.min + 1));
  // The last position still shows a full page: a range of 0 to 99 with page 10 stops at 90, so a
  // position of 95 becomes 90. Page 0 allows the maximum itself.
  int top = s.max - std::max<int>(static_cast<int>(s.page) - 1, 0);
  s.pos = std::clamp(s.pos, s.min, std::max(top, s.min));
}

void RedrawBar(HWND hwnd, int bar, BOOL redraw) {
  if (!redraw) return;
  if (bar == SB_CTL)
    InvalidateRect(hwnd, nullptr, TRUE);
  else
    RedrawWindow(hwnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
}

int PartAt(const ScrollGeometry &g, POINT p) {
  int along = g.vertical ? p.y - g.bar.top : p.x - g.bar.left;
  int length = g.vertical ? g.bar.bottom - g.bar.top : g.bar.right - g.bar.left;
  // The arrows are tested first and the thumb is what remains. With length 200, arrows of 17 and a
  // thumb from 50 to 80, offset 30 is a page up and 60 is the thumb. The horizontal codes have the
  // same values, so one set serves both directions.
  if (along < g.arrow) return SB_LINEUP;
  if (along >= length - g.arrow) return SB_LINEDOWN;
  if (along < g.thumbStart) return SB_PAGEUP;
  if (along >= g.thumbEnd) return SB_PAGEDOWN;
  return SB_THUMBTRACK;
}

int PosFromThumb(HWND hwnd, int bar, const ScrollGeometry &g, int thumbStart) {
  Guard lock(Lock());
  Window *w = Get(hwnd);
  if (!w) return 0;
  const ScrollBar &s = w->scroll[bar];
  int length = (g.vertical ? g.bar.bottom - g.bar.top : g.bar.right - g.bar.left) - 2 * g.arrow;
  int thumb = g.thumbEnd - g.thumbStart;
  int range = s.max - s.min - std::max<int>(static_cast<int>(s.page) - 1, 0);
  // With no room to move or nothing to scroll, the minimum is the answer, which also keeps the
  // division below from dividing by zero.
  if (length - thumb <= 0 || range <= 0) return s.min;
  int offset = std::clamp(thumbStart - g.arrow, 0, length - thumb);
  // Adding half the divisor rounds to the nearest position. With 150 pixels of travel and 90
  // steps, offset 76 gives (6840 + 75) / 150 = 46.
  return s.min + (offset * range + (length - thumb) / 2) / (length - thumb);
}

// A window's own bars tell the window; a control tells its parent and names itself.
void Send(HWND hwnd, int bar, bool vertical, int code, int pos) {
  UINT message = vertical ? WM_VSCROLL : WM_HSCROLL;
  if (bar != SB_CTL) {
    // MAKEWPARAM keeps the low 16 bits of `pos`; a handler needing the full value during a drag
    // reads it through SIF_TRACKPOS.
    SendMessageW(hwnd, message, MAKEWPARAM(code, pos), 0);
    return;
  }
  if (HWND parent = GetParent(hwnd)) SendMessageW(parent, message, MAKEWPARAM(code, pos), reinterpret_cast<LPARAM>(hwnd));
}

}  // namespace

// `bar` comes back in screen coordinates, while the arrow and thumb values are offsets along the
// bar from its start. False means there is no bar to draw or track.
bool ScrollBarGeometry(HWND hwnd, int bar, ScrollGeometry &out) {
  Guard g(Lock());
  Window *w = Get(hwnd);
  if (!w || (bar != SB_HORZ && bar != SB_VERT && bar != SB_CTL)) return false;
  if (bar == SB_CTL) {
    // Size boxes and grips share the control's class but have no track or thumb.
    if (w->style & (SBS_SIZEBOX | SBS_SIZEGRIP)) return false;
    out.vertical = w->style & SBS_VERT;
    out.bar = ScreenClientRect(w);
  } else {
    // The layout starts from the rectangle the standard frame occupies, so a window that inset its
    // frame gets its bars in the matching place.
    RECT screen = NcFrameRect(w->ncInset, ScreenWindowRect(w));
    NcLayout l = LayoutNc(w->style, w->exStyle, screen, !(w->style & WS_CHILD) && w->id);
    out.vertical = bar == SB_VERT;
    out.bar = out.vertical ? l.vscroll : l.hscroll;
  }
  if (RectEmpty(out.bar)) return false;
  int length = out.vertical ? out.bar.bottom - out.bar.top : out.bar.right - out.bar.left;
  // On a short bar the arrows share the length: 20 pixels give at most 10 each and leave no track.
  out.arrow = std::min(GetSystemMetrics(out.vertical ? SM_CYVSCROLL : SM_CXHSCROLL), length / 2);
  const ScrollBar &s = w->scroll[bar];
  int track = length - 2 * out.arrow;
  int span = s.max - s.min + 1;
  // The thumb shows the page's share of the range: a track of 166 with page 10 of 100 gives 16
  // pixels, unless the lower limit is larger. The 64-bit product keeps large ranges from
  // overflowing.
  int thumb = s.page ? std::max(GetSystemMetrics(SM_CYVTHUMB) / 2, static_cast<int>(track * static_cast<int64_t>(s.page) / span))
                     : GetSystemMetrics(SM_CYVTHUMB);
  thumb = std::min(thumb, track);
  int range = s.max - s.min - std::max<int>(static_cast<int>(s.page) - 1, 0);
  // This maps the position to pixels, the reverse of PosFromThumb: position 45 of 90 steps over
  // 150 pixels lies at offset 75.
  int offset = range > 0 ? static_cast<int>(static_cast<int64_t>(s.pos - s.min) * (track - thumb) / range) : 0;
  out.thumbStart = out.arrow + offset;
  out.thumbEnd = out.thumbStart + thumb;
  return true;
}

void BeginScrollTrack(HWND hwnd, int bar, POINT screen) {
  ScrollGeometry g;
  if (!ScrollBarGeometry(hwnd, bar, g)) return;
  {
    Guard lock(Lock());
    Window *w = Get(hwnd);
    if (!w || (w->scroll[bar].disabled == ESB_DISABLE_BOTH)) return;
  }
  int part = PartAt(g, screen);
  {
    Guard lock(Lock());
    InputState &in = Input();
    in.scrollWindow = hwnd;
    in.scrollBar = bar;
    in.scrollPart = part;
    // Remembering where the thumb was gripped stops it from jumping to the pointer. With the bar's
    // top at 100 and the thumb at 50, a press at 160 stores 10.
    in.scrollGrab = (g.vertical ? screen.y - g.bar.top : screen.x - g.bar.left) - g.thumbStart;
  }
  SetCapture(hwnd);
  // Arrows and page areas act on the press itself; the thumb reports nothing until the mouse
  // moves.
  if (part != SB_THUMBTRACK) Send(hwnd, bar, g.vertical, part, 0);
}

// Returns true when the message belonged to a running track, so the caller can treat it as used
// up.
bool ScrollTrackInput(UINT message, POINT screen) {
  HWND hwnd;
  int bar, part, grab;
  {
    Guard lock(Lock());
    InputState &in = Input();
    if (!in.scrollWindow) return false;
    hwnd = in.scrollWindow;
    bar = in.scrollBar;
    part = in.scrollPart;
    grab = in.scrollGrab;
  }
  ScrollGeometry g;
  // The window or its bar can vanish while the button is down, for example when a handler hides
  // the bar; the track is then forgotten.
  if (!ScrollBarGeometry(hwnd, bar, g)) {
    Guard lock(Lock());
    Input().scrollWindow = nullptr;
    return false;
  }
  int along = g.vertical ? screen.y - g.bar.top : screen.x - g.bar.left;
  int pos = PosFromThumb(hwnd, bar, g, along - grab);
  if (message == WM_MOUSEMOVE) {
    if (part == SB_THUMBTRACK) {
      {
        Guard lock(Lock());
        // Stored before the message goes out, so the handler already finds the new value when it
        // asks for SIF_TRACKPOS.
        if (Window *w = Get(hwnd)) w->scroll[bar].trackPos = pos;
      }
      Send(hwnd, bar, g.vertical, SB_THUMBTRACK, pos);
    }
    return true;
  }
  if (message != WM_LBUTTONUP) return true;
  {
    Guard lock(Lock());
    // The track ends before the final messages, so input handled inside them is not taken for this
    // drag.
    Input().scrollWindow = nullptr;
  }
  if (part == SB_THUMBTRACK) Send(hwnd, bar, g.vertical, SB_THUMBPOSITION, pos);
  Send(hwnd, bar, g.vertical, SB_ENDSCROLL, 0);
  ReleaseCapture();
  return true;
}

// Returns the position after clamping, which may differ from the one asked for, or 0 when the
// window or bar is not valid.
int SetBarInfo(HWND window, int bar, const SCROLLINFO &info, BOOL redraw) {
  int pos;
  bool hide = false;
  {
    Guard g(Lock());
    Window *w = GetChecked(window);
    if (!w) return 0;
    ScrollBar *s = BarOf(w, bar);
    if (!s) return 0;
    if (info.fMask & SIF_RANGE) {
      s->min = info.nMin;
      s->max = info.nMax;
    }
    if (info.fMask & SIF_PAGE) s->page = info.nPage;
    if (info.fMask & SIF_POS) s->pos = info.nPos;
    // Clamping waits until the new range, page and position are all in place, since the position's
    // limit depends on the other two.
    Normalize(*s);
    pos = s->pos;
    // A page that covers the whole range leaves nothing to scroll: for 0 to 99, page 100 does not
    // scroll but page 99 does.
    bool scrollable = s->max > s->min && (!s->page || static_cast<int>(s->page) <= s->max - s->min);
    if (info.fMask & (SIF_RANGE | SIF_PAGE)) {
      if (info.fMask & SIF_DISABLENOSCROLL)
        s->disabled = scrollable ? ESB_ENABLE_BOTH : ESB_DISABLE_BOTH;
      else
        hide = !scrollable;
    }
    DWORD flag = bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
    bool shown = w->style & flag;
    // `shown == hide` means the visibility must flip: a shown bar that should hide, or a hidden
    // one that should show.
    if (!IsControlBar(bar) && (info.fMask & (SIF_RANGE | SIF_PAGE)) && !(info.fMask & SIF_DISABLENOSCROLL) &&
        shown == hide) {
      // ShowScrollBar takes the lock itself and sends messages through SetWindowPos, so the lock
      // is given up first. Its frame change stands in for RedrawBar.
      g.unlock();
      ShowScrollBar(window, bar, !hide);
      return pos;
    }
  }
  RedrawBar(window, bar, redraw);
  return pos;
}

bool GetBarInfo(HWND window, int bar, SCROLLINFO &info) {
  Guard g(Lock());
  Window *w = GetChecked(window);
  if (!w) return false;
  ScrollBar *s = BarOf(w, bar);
  if (!s) return false;
  if (info.fMask & SIF_RANGE) {
    info.nMin = s->min;
    info.nMax = s->max;
  }
  if (info.fMask & SIF_PAGE) info.nPage = s->page;
  if (info.fMask & SIF_POS) info.nPos = s->pos;
  if (info.fMask & SIF_TRACKPOS) info.nTrackPos = s->trackPos;
  return true;
}

bool SetBarArrows(HWND window, int bar, UINT arrows) {
  {
    Guard g(Lock());
    Window *w = GetChecked(window);
    if (!w) return false;
    for (int b : {SB_HORZ, SB_VERT, SB_CTL}) {
      // SB_BOTH covers the window's two own bars and leaves the control's entry alone.
      if (b == bar || (bar == SB_BOTH && b != SB_CTL)) w->scroll[b].disabled = arrows;
    }
  }
  RedrawBar(window, bar, TRUE);
  return true;
}

UINT BarArrows(HWND window, int bar) {
  Guard g(Lock());
  Window *w = Get(window);
  // An unknown window or bar reads as fully disabled, which callers can treat like a bar that
  // takes no input.
  return w && bar >= SB_HORZ && bar <= SB_CTL ? w->scroll[bar].disabled : ESB_DISABLE_BOTH;
}

bool BarHasRange(HWND window, int bar) {
  Guard g(Lock());
  Window *w = Get(window);
  if (!w || bar < SB_HORZ || bar > SB_CTL) return false;
  return w->scroll[bar].max > w->scroll[bar].min;
}

void FillBarInfo(HWND window, int bar, SCROLLBARINFO &info) {
  ScrollGeometry g;
  info = SCROLLBARINFO{sizeof(SCROLLBARINFO), {}, 0, 0, 0, 0, {}};
  // The structure was cleared above, so a missing bar reports an empty rectangle along with the
  // invisible state.
  if (!ScrollBarGeometry(window, bar, g)) {
    info.rgstate[0] = STATE_SYSTEM_INVISIBLE;
    return;
  }
  info.rcScrollBar = g.bar;
  info.dxyLineButton = g.arrow;
  info.xyThumbTop = g.thumbStart;
  info.xyThumbBottom = g.thumbEnd;
  UINT arrows = BarArrows(window, bar);
  if (arrows == ESB_DISABLE_BOTH || !IsWindowEnabled(window)) info.rgstate[0] = STATE_SYSTEM_UNAVAILABLE;
}

}  // namespace qv::user

using namespace qv::user;

int SetScrollInfo(HWND window, int bar, LPCSCROLLINFO info, BOOL redraw) {
  // The shorter size is the structure without nTrackPos, a field SetBarInfo does not read.
  if (!info || (info->cbSize != sizeof(SCROLLINFO) && info->cbSize != sizeof(SCROLLINFO) - sizeof(int))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (IsControlBar(bar))
    return static_cast<int>(SendMessageW(window, SBM_SETSCROLLINFO, redraw, reinterpret_cast<LPARAM>(info)));
  return SetBarInfo(window, bar, *info, redraw);
}

BOOL GetScrollInfo(HWND window, int bar, LPSCROLLINFO info) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (IsControlBar(bar))
    return SendMessageW(window, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info)) ? TRUE : FALSE;
  return GetBarInfo(window, bar, *info) ? TRUE : FALSE;
}

int SetScrollPos(HWND window, int bar, int pos, BOOL redraw) {
  // The old position must be read before the change, because SetScrollInfo returns the new one.
  int old = GetScrollPos(window, bar);
  SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, pos, 0};
  SetScrollInfo(window, bar, &si, redraw);
  return old;
}

int GetScrollPos(HWND window, int bar) {
  SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, 0, 0};
  // A result of 0 can mean position 0 or a failure.
  return GetScrollInfo(window, bar, &si) ? si.nPos : 0;
}

BOOL SetScrollRange(HWND window, int bar, int minPos, int maxPos, BOOL redraw) {
  if (maxPos - minPos > 0x7FFF && maxPos - minPos < 0) {
    SetLastError(ERROR_INVALID_SCROLLBAR_RANGE);
    return FALSE;
  }
  // Page and position are kept but clamped again to the new range. For a window's own bar, equal
  // limits also hide it, since nothing is left to scroll.
  SCROLLINFO si{sizeof si, SIF_RANGE, minPos, maxPos, 0, 0, 0};
  SetScrollInfo(window, bar, &si, redraw);
  return TRUE;
}

BOOL GetScrollRange(HWND window, int bar, LPINT minPos, LPINT maxPos) {
  SCROLLINFO si{sizeof si, SIF_RANGE, 0, 0, 0, 0, 0};
  if (!GetScrollInfo(window, bar, &si)) return FALSE;
  if (minPos) *minPos = si.nMin;
  if (maxPos) *maxPos = si.nMax;
  return TRUE;
}

BOOL ShowScrollBar(HWND window, int bar, BOOL show) {
  // ShowWindow returns the earlier visibility, not success, so the comma discards it and answers
  // TRUE.
  if (IsControlBar(bar)) return IsWindow(window) ? (ShowWindow(window, show ? SW_SHOW : SW_HIDE), TRUE) : FALSE;
  DWORD flags = bar == SB_BOTH ? (WS_HSCROLL | WS_VSCROLL) : bar == SB_VERT ? WS_VSCROLL : bar == SB_HORZ ? WS_HSCROLL : 0;
  if (!flags) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  {
    Guard g(Lock());
    Window *w = GetChecked(window);
    if (!w) return FALSE;
    DWORD next = show ? (w->style | flags) : (w->style & ~flags);
    // Stopping here when no style bit changes avoids a needless frame recalculation and its
    // messages.
    if (next == w->style) return TRUE;
    w->style = next;
  }
  // SWP_FRAMECHANGED forces WM_NCCALCSIZE though size and place stay the same; without it the
  // client area would not give up or regain the bar's space.
  SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  return TRUE;
}

BOOL EnableScrollBar(HWND window, UINT bar, UINT arrows) {
  if (IsControlBar(static_cast<int>(bar))) return SendMessageW(window, SBM_ENABLE_ARROWS, arrows, 0) ? TRUE : FALSE;
  return SetBarArrows(window, static_cast<int>(bar), arrows) ? TRUE : FALSE;
}

BOOL GetScrollBarInfo(HWND window, LONG object, PSCROLLBARINFO info) {
  if (!info || info->cbSize != sizeof(SCROLLBARINFO)) return FALSE;
  if (object == OBJID_CLIENT)
    return SendMessageW(window, SBM_GETSCROLLBARINFO, 0, reinterpret_cast<LPARAM>(info)) ? TRUE : FALSE;
  int bar = object == OBJID_VSCROLL ? SB_VERT : object == OBJID_HSCROLL ? SB_HORZ : -1;
  if (bar < 0) return FALSE;
  // A bar that is absent still yields TRUE; the caller learns of it from the invisible state in
  // rgstate[0].
  FillBarInfo(window, bar, *info);
  return TRUE;
}
