// SetWindowPos and the rectangle queries.
#include "user/window/geometry.h"

#include <algorithm>

#include "user/backend/backend.h"
#include "user/paint/paint.h"
#include "user/input/activation.h"
#include <win32/error.h>
#include <win32/sysmetrics.h>

namespace qv::user {
namespace {

RECT WorkAreaOf(HWND hwnd) {
  MONITORINFO mi{sizeof mi, {}, {}, 0};
  GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &mi);
  return mi.rcWork;
}

bool Topmost(HWND h) {
  Window *w = Get(h);
  return w && (w->exStyle & WS_EX_TOPMOST);
}

size_t FirstNonTopmost(const std::vector<HWND> &v) {
  size_t i = 0;
  while (i < v.size() && Topmost(v[i])) ++i;
  return i;
}

// Keeps owned top-level windows just above their owner after the owner moved up.
void RaiseOwned(Window *desktop, HWND owner) {
  auto &v = desktop->children;
  auto at = std::find(v.begin(), v.end(), owner);
  if (at == v.end()) return;
  std::vector<HWND> owned;
  for (HWND h : v) {
    Window *o = Get(h);
    if (o && o->owner == owner && !(o->exStyle & WS_EX_TOPMOST)) owned.push_back(h);
  }
  for (HWND h : owned) {
    v.erase(std::find(v.begin(), v.end(), h));
    v.insert(std::find(v.begin(), v.end(), owner), h);
  }
}

void Invalidate(HWND hwnd, bool frame) {
  RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | (frame ? RDW_FRAME : 0));
}

}  // namespace

RECT ParentRect(const Window *w) { return w->window; }

void PlaceInZOrder(Window *w, HWND after) {
  Window *parent = Get(w->parent);
  if (!parent) return;
  auto &v = parent->children;
  auto self = std::find(v.begin(), v.end(), w->handle);
  if (self != v.end()) v.erase(self);
  bool top = parent->handle == Desktop();
  if (top && after == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
  if (top && (after == HWND_NOTOPMOST || after == HWND_BOTTOM)) w->exStyle &= ~WS_EX_TOPMOST;
  size_t index;
  if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
    index = (!top || (w->exStyle & WS_EX_TOPMOST)) ? 0 : FirstNonTopmost(v);
  } else if (after == HWND_BOTTOM) {
    index = v.size();
  } else {
    auto it = std::find(v.begin(), v.end(), after);
    index = it == v.end() ? 0 : static_cast<size_t>(it - v.begin()) + 1;
    if (top && !(w->exStyle & WS_EX_TOPMOST)) index = std::max(index, FirstNonTopmost(v));
  }
  v.insert(v.begin() + static_cast<ptrdiff_t>(std::min(index, v.size())), w->handle);
  if (top && after != HWND_BOTTOM) RaiseOwned(parent, w->handle);
}

MINMAXINFO MinMaxInfo(HWND hwnd) {
  MINMAXINFO mmi{};
  DWORD style, exStyle;
  bool child;
  RECT area;
  {
    Guard g(Lock());
    Window *w = Get(hwnd);
    if (!w) return mmi;
    style = w->style;
    exStyle = w->exStyle;
    child = !IsTopLevel(w);
    Window *parent = Get(w->parent);
    area = child && parent ? RECT{0, 0, parent->client.right - parent->client.left,
                                  parent->client.bottom - parent->client.top}
                           : RECT{};
  }
  if (!child) area = WorkAreaOf(hwnd);
  RECT probe{0, 0, 0, 0};
  AdjustWindowRectEx(&probe, style & ~WS_CAPTION, FALSE, exStyle & ~(WS_EX_CLIENTEDGE | WS_EX_STATICEDGE));
  int bx = -probe.left, by = -probe.top;
  mmi.ptMaxSize = {area.right - area.left + 2 * bx, area.bottom - area.top + 2 * by};
  mmi.ptMaxPosition = {area.left - bx, area.top - by};
  mmi.ptMinTrackSize = {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
  mmi.ptMaxTrackSize = {GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
  SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
  mmi.ptMaxTrackSize.x = std::max(mmi.ptMaxTrackSize.x, mmi.ptMinTrackSize.x);
  mmi.ptMaxTrackSize.y = std::max(mmi.ptMaxTrackSize.y, mmi.ptMinTrackSize.y);
  return mmi;
}

RECT CalcClient(HWND hwnd, const RECT &window, bool full, WINDOWPOS *pos, const RECT *oldWindow,
                const RECT *oldClient, UINT *result) {
  NCCALCSIZE_PARAMS params{};
  params.rgrc[0] = window;
  if (full) {
    params.rgrc[1] = *oldWindow;
    params.rgrc[2] = *oldClient;
    params.lppos = pos;
  }
  LRESULT r = SendMessageW(hwnd, WM_NCCALCSIZE, full, reinterpret_cast<LPARAM>(&params));
  if (result) *result = static_cast<UINT>(r);
  RECT c = params.rgrc[0];
  c.right = std::max(c.right, c.left);
  c.bottom = std::max(c.bottom, c.top);
  return c;
}

bool SetPos(WINDOWPOS pos) {
  RECT oldWindow, oldClient;
  bool wasVisible, topLevel;
  UINT classStyle;
  {
    Guard g(Lock());
    Window *w = GetChecked(pos.hwnd);
    if (!w) return false;
    if (pos.hwnd == Desktop()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return false;
    }
    oldWindow = w->window;
    oldClient = w->client;
    wasVisible = w->style & WS_VISIBLE;
    topLevel = IsTopLevel(w);
    classStyle = w->cls ? w->cls->style : 0;
    if (pos.flags & SWP_NOSIZE) {
      pos.cx = oldWindow.right - oldWindow.left;
      pos.cy = oldWindow.bottom - oldWindow.top;
    }
    if (pos.flags & SWP_NOMOVE) {
      pos.x = oldWindow.left;
      pos.y = oldWindow.top;
    }
    pos.cx = std::max(pos.cx, 0);
    pos.cy = std::max(pos.cy, 0);
    if (pos.cx == oldWindow.right - oldWindow.left && pos.cy == oldWindow.bottom - oldWindow.top)
      pos.flags |= SWP_NOSIZE;
    if (pos.x == oldWindow.left && pos.y == oldWindow.top) pos.flags |= SWP_NOMOVE;
    if (wasVisible) pos.flags &= ~SWP_SHOWWINDOW;
    if (!wasVisible) pos.flags &= ~SWP_HIDEWINDOW;
    if (pos.hwndInsertAfter == pos.hwnd) pos.flags |= SWP_NOZORDER;
  }
  if (!(pos.flags & SWP_NOSENDCHANGING))
    SendMessageW(pos.hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
  if (!IsWindow(pos.hwnd)) return false;

  RECT newWindow{pos.x, pos.y, pos.x + std::max(pos.cx, 0), pos.y + std::max(pos.cy, 0)};
  bool sized = (newWindow.right - newWindow.left != oldWindow.right - oldWindow.left) ||
               (newWindow.bottom - newWindow.top != oldWindow.bottom - oldWindow.top);
  bool moved = newWindow.left != oldWindow.left || newWindow.top != oldWindow.top;
  if (!sized) pos.flags |= SWP_NOSIZE;
  if (!moved) pos.flags |= SWP_NOMOVE;
  RECT newClient;
  UINT calc = 0;
  if (sized || (pos.flags & SWP_FRAMECHANGED)) {
    newClient = CalcClient(pos.hwnd, newWindow, true, &pos, &oldWindow, &oldClient, &calc);
  } else {
    newClient = oldClient;
    OffsetRect(&newClient, newWindow.left - oldWindow.left, newWindow.top - oldWindow.top);
  }
  if (newClient.left == oldClient.left && newClient.top == oldClient.top) pos.flags |= SWP_NOCLIENTMOVE;
  if (newClient.right - newClient.left == oldClient.right - oldClient.left &&
      newClient.bottom - newClient.top == oldClient.bottom - oldClient.top)
    pos.flags |= SWP_NOCLIENTSIZE;

  bool nowVisible = wasVisible;
  HWND parent = nullptr;
  {
    Guard g(Lock());
    Window *w = Get(pos.hwnd);
    if (!w) return false;
    w->window = newWindow;
    w->client = newClient;
    if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) w->normal = newWindow;
    if (!(pos.flags & SWP_NOZORDER)) PlaceInZOrder(w, pos.hwndInsertAfter);
    if (pos.flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
    if (pos.flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
    nowVisible = w->style & WS_VISIBLE;
    parent = w->parent;
    if (!w->sizeMoveSent && (sized || moved)) w->sizeMoveSent = true;
  }

  auto &display = backend::Current();
  if (topLevel) {
    if (sized || moved) display.MoveSurface(pos.hwnd, newWindow);
    if (nowVisible != wasVisible) display.ShowSurface(pos.hwnd, nowVisible);
  }
  if (!(pos.flags & SWP_NOREDRAW)) {
    if (nowVisible && !wasVisible) {
      Invalidate(pos.hwnd, true);
    } else if (nowVisible) {
      bool all = (calc & WVR_REDRAW) || ((classStyle & CS_HREDRAW) && newClient.right - newClient.left !=
                                                                        oldClient.right - oldClient.left) ||
                 ((classStyle & CS_VREDRAW) && newClient.bottom - newClient.top != oldClient.bottom - oldClient.top);
      if (all || (!topLevel && moved)) {
        Invalidate(pos.hwnd, true);
      } else if (!(pos.flags & SWP_NOCLIENTSIZE)) {
        InvalidateExposed(pos.hwnd, oldClient, newClient);
      }
      if (pos.flags & SWP_FRAMECHANGED) RedrawWindow(pos.hwnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
    }
    if (!topLevel && parent && (moved || sized || nowVisible != wasVisible) && (wasVisible || nowVisible)) {
      RECT old = oldWindow;
      if (wasVisible) RedrawWindow(parent, &old, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_NOCHILDREN);
    }
  }

  if (topLevel && !(pos.flags & SWP_NOACTIVATE) && nowVisible &&
      (!(pos.flags & SWP_NOZORDER) || (pos.flags & SWP_SHOWWINDOW)))
    ActivateFromPos(pos.hwnd);
  if (topLevel && (pos.flags & SWP_HIDEWINDOW)) DeactivateHidden(pos.hwnd);

  SendMessageW(pos.hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  return true;
}

}  // namespace qv::user

using namespace qv::user;

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  if (flags & ~0xF7FFu) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  WINDOWPOS pos{window, insertAfter, x, y, cx, cy, flags & ~(SWP_NOCLIENTSIZE | SWP_NOCLIENTMOVE | SWP_STATECHANGED)};
  try {
    return SetPos(pos) ? TRUE : FALSE;
  } catch (const std::bad_alloc &) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(window, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL BringWindowToTop(HWND window) {
  return SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

BOOL GetWindowRect(HWND window, LPRECT rect) {
  if (!rect) return FALSE;
  Guard g(Lock());
  Window *w = GetChecked(window);
  if (!w) return FALSE;
  *rect = IsTopLevel(w) || window == Desktop() ? w->window : ScreenWindowRect(w);
  return TRUE;
}

BOOL GetClientRect(HWND window, LPRECT rect) {
  if (!rect) return FALSE;
  Guard g(Lock());
  Window *w = GetChecked(window);
  if (!w) return FALSE;
  *rect = {0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
  return TRUE;
}

BOOL ClientToScreen(HWND window, LPPOINT point) {
  if (!point) return FALSE;
  Guard g(Lock());
  Window *w = GetChecked(window);
  if (!w) return FALSE;
  POINT o = window == Desktop() ? POINT{0, 0} : ClientOrigin(w);
  point->x += o.x;
  point->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND window, LPPOINT point) {
  if (!point) return FALSE;
  Guard g(Lock());
  Window *w = GetChecked(window);
  if (!w) return FALSE;
  POINT o = window == Desktop() ? POINT{0, 0} : ClientOrigin(w);
  point->x -= o.x;
  point->y -= o.y;
  return TRUE;
}

int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  POINT a{0, 0}, b{0, 0};
  {
    Guard g(Lock());
    HWND desktop = Desktop();
    if (from && from != desktop) {
      Window *w = GetChecked(from);
      if (!w) return 0;
      a = ClientOrigin(w);
    }
    if (to && to != desktop) {
      Window *w = GetChecked(to);
      if (!w) return 0;
      b = ClientOrigin(w);
    }
  }
  int dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  SetLastError(ERROR_SUCCESS);
  return MAKELONG(static_cast<WORD>(static_cast<SHORT>(dx)), static_cast<WORD>(static_cast<SHORT>(dy)));
}
