// Wheel scrolling, the scroll base, the gesture mix-in, edged controls, the wheel and
// auto-scroll of custom controls and the mouse capture of drags.
#include "windows/wheelscroll.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

// Gesture identifiers of GESTUREINFO.
constexpr DWORD kGestureBegin = 1, kGestureEnd = 2, kGesturePan = 4;

// A whole-range read of one bar; false when there is no bar or its content fits.
bool ReadBar(HWND window, int bar, SCROLLINFO *info) {
  *info = SCROLLINFO{};
  info->cbSize = sizeof *info;
  info->fMask = SIF_ALL;
  if (!::GetScrollInfo(window, bar, info)) return false;
  return int(info->nPage) < info->nMax;
}

// Writes the new position of one bar.
void WritePosition(HWND window, int bar, SCROLLINFO *info, int position) {
  info->nPos = position;
  SCROLLINFO pos{};
  pos.cbSize = sizeof pos;
  pos.fMask = SIF_POS;
  pos.nPos = position;
  ::SetScrollInfo(window, bar, &pos, TRUE);
}

// The step after clamping: up (positive delta) stops at the minimum, down at max - page.
int ClampStep(const SCROLLINFO &info, int delta, int step) {
  if (delta > 0) {
    step = -step;
    if (info.nPos + step < info.nMin) step = info.nMin - info.nPos;
  } else {
    int room = info.nMax - info.nPos - int(info.nPage);
    if (step > room) step = room;
  }
  return step;
}

}  // namespace

void bWndWheelScroll::ScrollContent(HWND window, int dx, int dy, SCROLLINFO *, SCROLLINFO *) {
  ::ScrollWindow(window, dx, dy, nullptr, nullptr);
}

int bWndWheelScroll::GetWheelLines(HWND, int, int page) { return page / 16; }
int bWndWheelScroll::GetWheelLinesH(HWND, int, int page) { return page / 16; }

LRESULT bWndWheelScroll::OnMouseWheel(HWND window, WPARAM *wParam, LPARAM *) {
  int delta = short(HIWORD(*wParam));
  WORD keys = LOWORD(*wParam);
  SCROLLINFO info;
  if (!ReadBar(window, SB_VERT, &info)) return 0;
  int step = (keys & MK_CONTROL) ? int(info.nPage)
                                 : MulDiv(GetWheelLines(window, info.nPos, int(info.nPage)),
                                          std::abs(delta) > 120 ? std::abs(delta) : 120, 120);
  step = ClampStep(info, delta, step);
  if (step == 0) return 0;
  WritePosition(window, SB_VERT, &info, info.nPos + step);
  ScrollContent(window, 0, -step, nullptr, &info);
  return 0;
}

LRESULT bWndWheelScroll::OnMouseHWheel(HWND window, WPARAM *wParam, LPARAM *) {
  int delta = short(HIWORD(*wParam));
  WORD keys = LOWORD(*wParam);
  SCROLLINFO info;
  if (!ReadBar(window, SB_HORZ, &info)) return 0;
  int step = (keys & MK_CONTROL) ? int(info.nPage) : int(info.nPage) / 4;
  step = ClampStep(info, delta, step);
  if (step == 0) return 0;
  WritePosition(window, SB_HORZ, &info, info.nPos + step);
  ScrollContent(window, -step, 0, &info, nullptr);
  return 0;
}

bool UncoveredStrip(const RECT &scroll, const RECT &clip, int dx, int dy, RECT *strip) {
  if (dy == 0) return false;
  RECT r = scroll;
  if (dy > 0)
    r.bottom = r.top + dy;
  else
    r.top = r.bottom + dy;
  OffsetRect(&r, dx, 0);
  return IntersectRect(strip, &r, &clip) != FALSE;
}

BOOL vScrollWnd::ScrollContent(HWND window, int dx, int dy, const RECT *scroll, const RECT *clip) {
  BOOL done = ::ScrollWindow(window, dx, dy, scroll, clip);
  if (!(scrollFlags & kInvalidateUncovered)) return done;
  RECT area{}, strip{};
  if (scroll)
    area = *scroll;
  else
    ::GetClientRect(window, &area);
  if (UncoveredStrip(area, clip ? *clip : area, dx, dy, &strip)) InvalidateRect(window, &strip, TRUE);
  return done;
}

BOOL vScrollWnd::GetScrollInfo(HWND window, int bar, SCROLLINFO *info) { return ::GetScrollInfo(window, bar, info); }

int vScrollWnd::SetScrollInfo(HWND window, int bar, const SCROLLINFO *info, BOOL redraw) {
  return ::SetScrollInfo(window, bar, info, redraw);
}

BOOL vScrollWnd::ShowScrollBar(HWND window, int bar, BOOL show) {
  DWORD bit = bar == SB_HORZ ? WS_HSCROLL : bar == SB_VERT ? WS_VSCROLL : 0;
  if (show)
    shownBars |= bit;
  else
    shownBars &= ~bit;
  return ::ShowScrollBar(window, bar, show);
}

DWORD vScrollWnd::GetShownBars() { return shownBars; }
int vScrollWnd::GetMetric(HWND, int index) { return GetSystemMetrics(index); }
BOOL vScrollWnd::GetClientRect(HWND window, RECT *rect) { return ::GetClientRect(window, rect); }
int vScrollWnd::GetLineStep(HWND, int page) { return page / 8 > 1 ? page / 8 : 1; }
int vScrollWnd::GetLineStepV(HWND, int page) { return page / 8 > 1 ? page / 8 : 1; }
int vScrollWnd::GetPageStep(HWND window, int page) { return page - GetLineStep(window, page); }
int vScrollWnd::GetPageStepV(HWND window, int page) { return page - GetLineStepV(window, page); }

bTouch::~bTouch() {
  if (user32) FreeLibrary(user32);
}

int bTouch::BindGestureFunctions() {
  if (user32 || functionsGiven) return 1;
  HMODULE library = LoadLibraryW(u"user32.dll");
  if (reinterpret_cast<uintptr_t>(library) <= 32) return 1;  // tried again at the next gesture
  user32 = library;
  getGesture = reinterpret_cast<GetGestureFunction>(GetProcAddress(library, "GetGestureInfo"));
  closeGesture = reinterpret_cast<CloseGestureFunction>(GetProcAddress(library, "CloseGestureInfoHandle"));
  return 1;
}

void bTouch::UseGestureFunctions(GetGestureFunction get, CloseGestureFunction close) {
  functionsGiven = true;
  getGesture = get;
  closeGesture = close;
}

bool bTouch::HandleMessage(HWND window, UINT message, WPARAM, LPARAM lParam, LRESULT *result) {
  if (message != WM_GESTURE) return false;
  if (!OnGesture(window, reinterpret_cast<HGESTUREINFO>(lParam))) return false;
  if (result) *result = 0;
  return true;
}

bool bTouch::OnGesture(HWND window, HGESTUREINFO handle) {
  if (!handle) return false;
  BindGestureFunctions();
  GESTUREINFO info{};
  info.cbSize = sizeof info;
  if (!getGesture || !getGesture(handle, &info)) return false;
  switch (info.dwID) {
    case kGestureBegin:
    case kGestureEnd:
      gestureState = info.dwID;
      break;
    case kGesturePan:
      if (gestureState == kGesturePan) {
        PanBy(window, lastX - info.ptsLocation.x, lastY - info.ptsLocation.y);
      } else {  // the first pan message of a gesture only sets the reference point
        gestureState = kGesturePan;
        startX = info.ptsLocation.x;
        startY = info.ptsLocation.y;
      }
      lastX = info.ptsLocation.x;
      lastY = info.ptsLocation.y;
      break;
    default:
      break;
  }
  if (closeGesture) closeGesture(handle);
  return true;
}

int bTouch::PanBy(HWND window, int dx, int dy) {
  SCROLLINFO bars[2];
  int delta[2] = {dx, dy};
  for (int b = 0; b < 2; ++b) {
    SCROLLINFO &s = bars[b];
    s = SCROLLINFO{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    if (!GetScrollInfo(window, b ? SB_VERT : SB_HORZ, &s) || int(s.nPage) >= s.nMax) {
      delta[b] = 0;
      continue;
    }
    if (delta[b] < 0) delta[b] = std::min(0, std::max(delta[b], s.nMin - s.nPos));
    if (delta[b] > 0) delta[b] = std::max(0, std::min(delta[b], s.nMax - (s.nPos + int(s.nPage))));
  }
  if (!delta[0] && !delta[1]) return 0;
  for (int b = 0; b < 2; ++b) {
    if (!delta[b]) continue;
    bars[b].nPos += delta[b];
    SCROLLINFO position{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, bars[b].nPos, 0};
    SetScrollInfo(window, b ? SB_VERT : SB_HORZ, &position, TRUE);
  }
  ScrollContent(window, delta[0], delta[1], &bars[0], &bars[1]);
  return 1;
}

void bTouch::ScrollContent(HWND window, int dx, int dy, SCROLLINFO *, SCROLLINFO *) {
  // dx and dy are the moves of the scroll positions: the content goes the other way.
  ::ScrollWindow(window, -dx, -dy, nullptr, nullptr);
}
BOOL bTouch::GetScrollInfo(HWND window, int bar, SCROLLINFO *info) { return ::GetScrollInfo(window, bar, info); }
int bTouch::SetScrollInfo(HWND window, int bar, const SCROLLINFO *info, BOOL redraw) {
  return ::SetScrollInfo(window, bar, info, redraw);
}

LONG_PTR wndEdged::GetStyle(HWND window) { return GetWindowLongPtrW(window, GWL_STYLE); }
COLORREF wndEdged::HighlightColor() { return GetSysColor(COLOR_BTNHIGHLIGHT); }
COLORREF wndEdged::ShadowColor() { return GetSysColor(COLOR_BTNSHADOW); }
COLORREF wndEdged::FaceColor() { return GetSysColor(COLOR_BTNFACE); }

DWORD wndEdged::SetEdgeStyle(HWND window, DWORD set, DWORD clear) {
  DWORD old = edgeStyle;
  edgeStyle = set | (edgeStyle & ~clear);
  if (((old ^ edgeStyle) & 0x1F) && window)
    SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  return edgeStyle;
}

// ---- the scroll base ----

int vScrollWnd::ClampScrollPos(SCROLLINFO *info) {
  int old = info->nPos;
  int top = info->nMax - int(info->nPage) + 1;
  if (info->nPos > top) info->nPos = top;
  if (info->nPos < info->nMin) info->nPos = info->nMin;
  return info->nPos - old;
}

namespace {
SCROLLINFO AllOf() {
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  return info;
}
}  // namespace

void vScrollWnd::UpdateScrollBars(HWND window, const RECT *content, POINT *origin) {
  if (!window || (scrollFlags & kUpdating)) return;
  scrollFlags |= kUpdating;
  SCROLLINFO h = AllOf(), v = AllOf();
  bool first = !GetScrollInfo(window, SB_HORZ, &h) | !GetScrollInfo(window, SB_VERT, &v);
  DWORD shown = GetShownBars();
  int barWidth = GetMetric(window, SM_CXVSCROLL), barHeight = GetMetric(window, SM_CYHSCROLL);
  RECT c{};
  GetClientRect(window, &c);
  int usableRight = c.right + ((shown & WS_VSCROLL) ? barWidth : 0);
  int usableBottom = c.bottom + ((shown & WS_HSCROLL) ? barHeight : 0);
  int L = content->left + margins.left, T = content->top + margins.top;
  int R = content->right - margins.right, B = content->bottom - margins.bottom;
  bool needH = false, needV = false;
  for (int pass = 0; pass < 2; ++pass) {
    if (!needH && !(scrollFlags & kNoHorizontal) && (L < c.left || R > usableRight)) {
      needH = true;
      usableBottom -= barHeight;
    }
    if (!needV && !(scrollFlags & kNoVertical) && (T < c.top || B > usableBottom)) {
      needV = true;
      usableRight -= barWidth;
    }
  }
  POINT moved{};
  auto axis = [&](SCROLLINFO &info, LONG &offsetValue, int cStart, int low, int high, int usableEnd, int margin,
                  LONG &movedValue) {
    int newOffset = std::max(int(cStart - std::min(low, cStart)), 0);
    int change = newOffset - int(offsetValue);
    int oldPos = info.nPos;
    info.fMask = SIF_RANGE | SIF_PAGE;
    info.nPos += change;
    info.nMin = cStart - margin;
    info.nMax = cStart + std::max(usableEnd, high) - std::min(low, cStart) - margin - 1;
    info.nPage = UINT(std::max(0, std::min(info.nMax, usableEnd - cStart)));
    if (first) info.nPos = info.nMin;
    ClampScrollPos(&info);
    if (info.nPos != oldPos) info.fMask |= SIF_POS;
    movedValue = change - (info.nPos - oldPos);
    offsetValue = newOffset;
  };
  axis(h, offset.x, c.left, L, R, usableRight, int(margins.left), moved.x);
  axis(v, offset.y, c.top, T, B, usableBottom, int(margins.top), moved.y);
  bool hadH = (shown & WS_HSCROLL) != 0, hadV = (shown & WS_VSCROLL) != 0;
  if (needH) SetScrollInfo(window, SB_HORZ, &h, !(scrollFlags & kNoHorizontal));
  if (needV) SetScrollInfo(window, SB_VERT, &v, !(scrollFlags & kNoVertical));
  if (needH != hadH || (scrollFlags & kNoHorizontal)) ShowScrollBar(window, SB_HORZ, needH);
  if (needV != hadV || (scrollFlags & kNoVertical)) ShowScrollBar(window, SB_VERT, needV);
  if (moved.x || moved.y) {
    RECT area = c;
    UnionRect(&area, &area, content);
    ScrollContent(window, moved.x, moved.y, &area, &area);
  }
  if (origin) {
    origin->x = offset.x - h.nPos;
    origin->y = offset.y - v.nPos;
  }
  scrollFlags &= ~kUpdating;
}

int vScrollWnd::ScrollAxis(HWND window, int bar, int distance, POINT *origin, SCROLLINFO *given, BOOL noScroll) {
  LONG &out = bar == SB_HORZ ? origin->x : origin->y;
  if (distance == 0) return out;
  SCROLLINFO info = AllOf();
  if (given)
    info = *given;
  else if (!GetScrollInfo(window, bar, &info))
    return out;
  int old = info.nPos;
  info.nPos += distance;
  ClampScrollPos(&info);
  int real = info.nPos - old;
  if (real) {
    SCROLLINFO pos{};
    pos.cbSize = sizeof pos;
    pos.fMask = SIF_POS;
    pos.nPos = info.nPos;
    SetScrollInfo(window, bar, &pos, TRUE);
    if (given) given->nPos = info.nPos;
    out = (bar == SB_HORZ ? offset.x : offset.y) - info.nPos;
    if (!noScroll) {
      RECT c{};
      GetClientRect(window, &c);
      ScrollContent(window, bar == SB_HORZ ? -real : 0, bar == SB_VERT ? -real : 0, &c, &c);
    }
  }
  return out;
}

int vScrollWnd::ScrollHorz(HWND window, int distance, POINT *origin, SCROLLINFO *info, BOOL noScroll) {
  return ScrollAxis(window, SB_HORZ, distance, origin, info, noScroll);
}

int vScrollWnd::ScrollVert(HWND window, int distance, POINT *origin, SCROLLINFO *info, BOOL noScroll) {
  return ScrollAxis(window, SB_VERT, distance, origin, info, noScroll);
}

void vScrollWnd::ScrollBy(HWND window, int dx, int dy, POINT *origin) {
  POINT before = *origin;
  ScrollHorz(window, dx, origin, nullptr, TRUE);
  ScrollVert(window, dy, origin, nullptr, TRUE);
  int mx = origin->x - before.x, my = origin->y - before.y;
  if (!mx && !my) return;
  RECT c{};
  GetClientRect(window, &c);
  ScrollContent(window, mx, my, &c, &c);
}

void vScrollWnd::SmoothScroll(HWND window, int dx, int dy, POINT *origin) {
  // What clamping would take away comes off first.
  auto reachable = [&](int bar, int distance) {
    SCROLLINFO info = AllOf();
    if (!distance || !GetScrollInfo(window, bar, &info)) return 0;
    int old = info.nPos;
    info.nPos += distance;
    ClampScrollPos(&info);
    return info.nPos - old;
  };
  dx = reachable(SB_HORZ, dx);
  dy = reachable(SB_VERT, dy);
  auto stepOf = [](int distance) {
    int step = distance >> 3;
    if (step == 0 && distance) step = distance > 0 ? 1 : -1;
    return step;
  };
  int sx = stepOf(dx), sy = stepOf(dy);
  auto whole = [](int left, int step) { return step && (step > 0 ? left >= step : left <= step); };
  auto move = [&](int mx, int my) {
    POINT before = *origin;
    if (mx) ScrollHorz(window, mx, origin, nullptr, TRUE);
    if (my) ScrollVert(window, my, origin, nullptr, TRUE);
    RECT c{};
    GetClientRect(window, &c);
    ScrollContent(window, origin->x - before.x, origin->y - before.y, &c, &c);
  };
  while (whole(dx, sx) && whole(dy, sy)) {
    move(sx, sy);
    dx -= sx;
    dy -= sy;
    UpdateWindow(window);
    StepPause();
  }
  while (whole(dx, sx)) {
    move(sx, 0);
    dx -= sx;
    UpdateWindow(window);
    StepPause();
  }
  while (whole(dy, sy)) {
    move(0, sy);
    dy -= sy;
    UpdateWindow(window);
    StepPause();
  }
  if (dx || dy) move(dx, dy);
}

int vScrollWnd::ScrollAmount(HWND window, int bar, int code) {
  SCROLLINFO info = AllOf();
  if (!GetScrollInfo(window, bar, &info)) return 0;
  int page = int(info.nPage);
  int line = bar == SB_HORZ ? GetLineStep(window, page) : GetLineStepV(window, page);
  int pageStep = bar == SB_HORZ ? GetPageStep(window, page) : GetPageStepV(window, page);
  switch (code) {
    case SB_LINEUP:
      return -line;
    case SB_LINEDOWN:
      return line;
    case SB_PAGEUP:
      return -pageStep;
    case SB_PAGEDOWN:
      return pageStep;
    case SB_TOP:
      return info.nMin - info.nPos;
    case SB_BOTTOM:
      return info.nMax - info.nPos;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      return info.nTrackPos - info.nPos;
    default:
      return 0;
  }
}
