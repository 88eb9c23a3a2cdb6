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

// Topmost windows form an unbroken run at the front of the desktop's list, so the length of that
// run is the first place open to an ordinary window.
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
  // Collected first, because the loop below rearranges the very list being searched.
  std::vector<HWND> owned;
  for (HWND h : v) {
    Window *o = Get(h);
    if (o && o->owner == owner && !(o->exStyle & WS_EX_TOPMOST)) owned.push_back(h);
  }
  // Each one is put directly before the owner, which keeps their order: [W, P, Q] with owner W
  // becomes [P, W, Q] and then [P, Q, W]. The positions are searched anew each time since erasing
  // and inserting invalidate iterators.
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

// Takes the window out of its parent's list and inserts it again; index 0 is the front. The caller
// holds the lock and has set `w->parent`. The topmost rules apply to the desktop's children alone,
// so for others the topmost and not-topmost requests simply mean the front.
void PlaceInZOrder(Window *w, HWND after) {
  Window *parent = Get(w->parent);
  if (!parent) return;
  auto &v = parent->children;
  auto self = std::find(v.begin(), v.end(), w->handle);
  // Removed before the index is worked out, so the index counts the list without this window.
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
    // An unknown sibling puts the window at the front. An ordinary top-level window may not enter
    // the topmost run: with two topmost windows ahead, inserting after the first gives 1, which
    // the next line raises to 2.
    index = it == v.end() ? 0 : static_cast<size_t>(it - v.begin()) + 1;
    if (top && !(w->exStyle & WS_EX_TOPMOST)) index = std::max(index, FirstNonTopmost(v));
  }
  v.insert(v.begin() + static_cast<ptrdiff_t>(std::min(index, v.size())), w->handle);
  // A raised owner would otherwise cover its own dialogs.
  if (top && after != HWND_BOTTOM) RaiseOwned(parent, w->handle);
}

// Fills in the default limits and lets the window change them through WM_GETMINMAXINFO. The result
// is all zero if the window doesn't exist.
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
    // A child is maximized into its parent's client area; a top-level window uses the work area of
    // its monitor, fetched below after the lock is released.
    area = child && parent ? RECT{0, 0, parent->client.right - parent->client.left,
                                  parent->client.bottom - parent->client.top}
                           : RECT{};
  }
  if (!child) area = WorkAreaOf(hwnd);
  // Adjusting an empty rectangle leaves just the border, as negative left and top. With a border
  // of 8, a work area of 1920 x 1040 at (0,0) gives the size 1936 x 1056 at (-8,-8), so a
  // maximized window's borders fall outside the area. The caption is removed first, or its height
  // would count as border.
  RECT probe{0, 0, 0, 0};
  AdjustWindowRectEx(&probe, style & ~WS_CAPTION, FALSE, exStyle & ~(WS_EX_CLIENTEDGE | WS_EX_STATICEDGE));
  int bx = -probe.left, by = -probe.top;
  mmi.ptMaxSize = {area.right - area.left + 2 * bx, area.bottom - area.top + 2 * by};
  mmi.ptMaxPosition = {area.left - bx, area.top - by};
  mmi.ptMinTrackSize = {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
  mmi.ptMaxTrackSize = {GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
  SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
  // The window may have answered with a maximum below its minimum; the minimum then wins.
  mmi.ptMaxTrackSize.x = std::max(mmi.ptMaxTrackSize.x, mmi.ptMinTrackSize.x);
  mmi.ptMaxTrackSize.y = std::max(mmi.ptMaxTrackSize.y, mmi.ptMinTrackSize.y);
  return mmi;
}

// Asks the window for its client rectangle with WM_NCCALCSIZE. With `full` set, `oldWindow` and
// `oldClient` must not be null, and the old rectangles go along for the window to compare.
RECT CalcClient(HWND hwnd, const RECT &window, bool full, WINDOWPOS *pos, const RECT *oldWindow,
                const RECT *oldClient, UINT *result) {
  NCCALCSIZE_PARAMS params{};
  params.rgrc[0] = window;
  if (full) {
    params.rgrc[1] = *oldWindow;
    params.rgrc[2] = *oldClient;
    params.lppos = pos;
  }
  // The default processing learns from this where the window's own frame begins.
  auto pending = [&](bool on) {
    Guard g(Lock());
    if (Window *w = Get(hwnd)) {
      w->ncCalcPending = on;
      w->ncCalcWindow = window;
      // Starts from no inset, so a window that never reaches the default processing doesn't keep
      // an old one.
      if (on) w->ncInset = RECT{};
    }
  };
  pending(true);
  LRESULT r = SendMessageW(hwnd, WM_NCCALCSIZE, full, reinterpret_cast<LPARAM>(&params));
  // Cleared here as well, because the window may have kept the message to itself; a later
  // WM_NCCALCSIZE from elsewhere must not be measured against this rectangle.
  pending(false);
  if (result) *result = static_cast<UINT>(r);
  RECT c = params.rgrc[0];
  // A window smaller than its frame would give a negative size; it becomes an empty client area.
  c.right = std::max(c.right, c.left);
  c.bottom = std::max(c.bottom, c.top);
  return c;
}

namespace {

// A window's place before a move, and what SetPos works out from it.
struct PosChange {
  RECT oldWindow{}, oldClient{}, newWindow{}, newClient{};
  bool wasVisible = false, nowVisible = false, topLevel = false, sized = false, moved = false;
  UINT classStyle = 0;
  UINT calc = 0;  // WM_NCCALCSIZE's answer
  HWND parent = nullptr;
};

// Notes the window's place and drops from `pos` what would change nothing.
bool Begin(WINDOWPOS &pos, PosChange &c) {
  Guard g(Lock());
  Window *w = GetChecked(pos.hwnd);
  if (!w) return false;
  if (pos.hwnd == Desktop()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  c.oldWindow = w->window;
  c.oldClient = w->client;
  c.wasVisible = w->style & WS_VISIBLE;
  c.topLevel = IsTopLevel(w);
  c.classStyle = w->cls ? w->cls->style : 0;
  const RECT &old = c.oldWindow;
  // The ignored members are filled with the present values, so the WM_WINDOWPOSCHANGING handler
  // sees a complete rectangle and Measure can compute without looking at these flags.
  if (pos.flags & SWP_NOSIZE) {
    pos.cx = old.right - old.left;
    pos.cy = old.bottom - old.top;
  }
  if (pos.flags & SWP_NOMOVE) {
    pos.x = old.left;
    pos.y = old.top;
  }
  pos.cx = std::max(pos.cx, 0);
  pos.cy = std::max(pos.cy, 0);
  if (pos.cx == old.right - old.left && pos.cy == old.bottom - old.top) pos.flags |= SWP_NOSIZE;
  if (pos.x == old.left && pos.y == old.top) pos.flags |= SWP_NOMOVE;
  // Showing a visible window or hiding a hidden one is no change, so the request is dropped.
  if (c.wasVisible) pos.flags &= ~SWP_SHOWWINDOW;
  if (!c.wasVisible) pos.flags &= ~SWP_HIDEWINDOW;
  if (pos.hwndInsertAfter == pos.hwnd) pos.flags |= SWP_NOZORDER;
  return true;
}

// The new window and client rectangles, after WM_WINDOWPOSCHANGING may have changed `pos`.
void Measure(WINDOWPOS &pos, PosChange &c) {
  c.newWindow = {pos.x, pos.y, pos.x + std::max(pos.cx, 0), pos.y + std::max(pos.cy, 0)};
  const RECT &oldW = c.oldWindow, &newW = c.newWindow;
  c.sized = (newW.right - newW.left != oldW.right - oldW.left) || (newW.bottom - newW.top != oldW.bottom - oldW.top);
  c.moved = newW.left != oldW.left || newW.top != oldW.top;
  if (!c.sized) pos.flags |= SWP_NOSIZE;
  if (!c.moved) pos.flags |= SWP_NOMOVE;
  // The window is asked for its client area when the size or the frame changes. A plain move
  // shifts the old client rectangle along: from x 10 to 25, it moves 15 to the right.
  if (c.sized || (pos.flags & SWP_FRAMECHANGED)) {
    c.newClient = CalcClient(pos.hwnd, newW, true, &pos, &c.oldWindow, &c.oldClient, &c.calc);
  } else {
    c.newClient = c.oldClient;
    OffsetRect(&c.newClient, newW.left - oldW.left, newW.top - oldW.top);
  }
  const RECT &oldC = c.oldClient, &newC = c.newClient;
  // OnPosChanged reads these flags to decide on WM_MOVE and WM_SIZE.
  if (newC.left == oldC.left && newC.top == oldC.top) pos.flags |= SWP_NOCLIENTMOVE;
  if (newC.right - newC.left == oldC.right - oldC.left && newC.bottom - newC.top == oldC.bottom - oldC.top)
    pos.flags |= SWP_NOCLIENTSIZE;
}

// Puts the window in its new place, z-order and visibility.
bool Store(const WINDOWPOS &pos, PosChange &c) {
  Guard g(Lock());
  Window *w = Get(pos.hwnd);
  if (!w) return false;
  w->window = c.newWindow;
  w->client = c.newClient;
  // The place to restore to; a minimized or maximized rectangle must not overwrite it.
  if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) w->normal = c.newWindow;
  if (!(pos.flags & SWP_NOZORDER)) PlaceInZOrder(w, pos.hwndInsertAfter);
  if (pos.flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
  if (pos.flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
  c.nowVisible = w->style & WS_VISIBLE;
  c.parent = w->parent;
  if (!w->sizeMoveSent && (c.sized || c.moved)) w->sizeMoveSent = true;
  return true;
}

// Invalidates what the change uncovered or changed: the window, its new client parts, and
// the parent where a child was.
void Repaint(const WINDOWPOS &pos, const PosChange &c) {
  if (pos.flags & SWP_NOREDRAW) return;
  const RECT &oldC = c.oldClient, &newC = c.newClient;
  if (c.nowVisible && !c.wasVisible) {
    Invalidate(pos.hwnd, true);
  } else if (c.nowVisible) {
    bool all = (c.calc & WVR_REDRAW) ||
               ((c.classStyle & CS_HREDRAW) && newC.right - newC.left != oldC.right - oldC.left) ||
               ((c.classStyle & CS_VREDRAW) && newC.bottom - newC.top != oldC.bottom - oldC.top);
    // A moved child has to be drawn again at its new place, while a moved top-level window has a
    // surface that the display moves with its contents.
    if (all || (!c.topLevel && c.moved)) {
      Invalidate(pos.hwnd, true);
    } else if (!(pos.flags & SWP_NOCLIENTSIZE)) {
      InvalidateExposed(pos.hwnd, oldC, newC);
    }
    if (pos.flags & SWP_FRAMECHANGED) {
      RedrawWindow(pos.hwnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
    } else if (c.sized) {
      // The frame's right and bottom edges moved: the whole frame is drawn anew (the
      // client keeps what it drew; only its uncovered part was invalidated above).
      RECT none{};
      RedrawWindow(pos.hwnd, &none, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
    }
  }
  bool changed = c.moved || c.sized || c.nowVisible != c.wasVisible;
  // Top-level windows uncover nothing of a parent here. A child's old rectangle is already in its
  // parent's client coordinates, so it can be invalidated as it is.
  if (!c.topLevel && c.parent && changed && c.wasVisible) {
    RECT old = c.oldWindow;
    RedrawWindow(c.parent, &old, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_NOCHILDREN);
  }
}

}  // namespace

// Carries out one change of place, order or visibility. The order matters: the window may edit the
// request first, then the result is measured and stored, and the display, painting and activation
// follow from the stored state. WM_WINDOWPOSCHANGED goes last, so its handler finds everything in
// place.
bool SetPos(WINDOWPOS pos) {
  PosChange c;
  if (!Begin(pos, c)) return false;
  if (!(pos.flags & SWP_NOSENDCHANGING))
    SendMessageW(pos.hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
  // The handler just called may have destroyed the window.
  if (!IsWindow(pos.hwnd)) return false;
  Measure(pos, c);
  if (!Store(pos, c)) return false;

  auto &display = backend::Current();
  // Children have no surface of their own, so the display hears of top-level windows alone.
  if (c.topLevel) {
    if (c.sized || c.moved) display.MoveSurface(pos.hwnd, c.newWindow);
    if (c.nowVisible != c.wasVisible) display.ShowSurface(pos.hwnd, c.nowVisible);
  }
  Repaint(pos, c);
  // Activation needs a visible top-level window that was raised or shown; just moving or sizing
  // with SWP_NOZORDER doesn't activate.
  if (c.topLevel && !(pos.flags & SWP_NOACTIVATE) && c.nowVisible &&
      (!(pos.flags & SWP_NOZORDER) || (pos.flags & SWP_SHOWWINDOW)))
    ActivateFromPos(pos.hwnd);
  if (c.topLevel && (pos.flags & SWP_HIDEWINDOW)) DeactivateHidden(pos.hwnd);

  SendMessageW(pos.hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  return true;
}

}  // namespace qv::user

using namespace qv::user;

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  // Refuses bit 0x0800 and anything above the low 16 bits.
  if (flags & ~0xF7FFu) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // These three flags report results to OnPosChanged, so a caller's values are removed before
  // SetPos works out its own.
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

// Without SWP_NOACTIVATE this also activates a visible top-level window.
BOOL BringWindowToTop(HWND window) {
  return SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// Gives screen coordinates. A child's stored rectangle is relative to its parent and has to be
// converted, a top-level one is used as it is.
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

// Converts points between two client areas; null or the desktop stands for the screen. With client
// origins at (100,50) and (30,20) the shift is (70,30), so (5,5) becomes (75,35).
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
  // A return of 0 can mean equal origins or a bad handle. Clearing the last error on success lets
  // the caller tell them apart.
  SetLastError(ERROR_SUCCESS);
  return MAKELONG(static_cast<WORD>(static_cast<SHORT>(dx)), static_cast<WORD>(static_cast<SHORT>(dy)));
}
