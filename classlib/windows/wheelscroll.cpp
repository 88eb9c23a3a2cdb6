// Wheel scrolling, the scroll-window interface, the gesture mix-in and edged controls.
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

BOOL vScrollWnd::ScrollWindow(HWND window, int dx, int dy, const RECT *scroll, const RECT *clip) {
  BOOL done = ::ScrollWindow(window, dx, dy, scroll, clip);
  if (!(ScrollFlags() & 8)) return done;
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
    ScrollStyleCopy() |= bit;
  else
    ScrollStyleCopy() &= ~bit;
  return ::ShowScrollBar(window, bar, show);
}

DWORD vScrollWnd::GetScrollStyle() { return ScrollStyleCopy(); }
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
