// Invalidation and validation of windows, UpdateWindow and the choice of the next WM_PAINT.
#include <algorithm>

#include "user/message/queue.h"
#include "user/message/sources.h"
#include "user/paint/paint.h"
#include <win32/error.h>

namespace qv::user {
namespace {

// Keeps each window's pending paint state and turns it into WM_PAINT. RedrawWindow, which the
// invalidate and validate calls go through, lets Apply change update areas and flags down the
// window tree under the lock, then wakes the affected threads. FindPaint later picks a window of
// the calling thread that still needs painting, and TakePendingPaint hands its state over and
// clears it. Paint sends WM_PAINT directly instead, when the caller asks for an immediate update.
RECT ClientBox(const Window *w) { return {0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top}; }

bool NeedsPaint(const Window *w) { return !w->update.Empty() || w->internalPaint || w->ncPaint; }

// Applies RDW_* flags to one window and, as the flags say, its children (lock held).
void Apply(Window *w, const RECT *rect, UINT flags, std::vector<DWORD> &threads) {
  // Leaving here also skips the children, so a hidden branch collects no invalid area; validation
  // still goes through.
  if (!ReallyVisible(w) && !(flags & RDW_VALIDATE)) return;
  RECT box = ClientBox(w);
  RECT area = box;
  if (rect && !RectIntersect(area, *rect, box)) area = {};
  bool touched = false;
  if (flags & RDW_INVALIDATE) {
    if (!RectEmpty(area)) {
      w->update.Add(area);
      if (flags & RDW_ERASE) w->erase = true;
      touched = true;
    }
    if (flags & RDW_FRAME) w->ncPaint = touched = true;
  }
  if (flags & RDW_INTERNALPAINT) w->internalPaint = touched = true;
  if (flags & RDW_VALIDATE) {
    if (rect)
      w->update.Subtract(area);
    else
      w->update.Clear();
    if (flags & RDW_NOFRAME) w->ncPaint = false;
    if ((flags & RDW_NOERASE) || w->update.Empty()) w->erase = false;
  }
  if (flags & RDW_NOINTERNALPAINT) w->internalPaint = false;
  if (touched) threads.push_back(w->thread);

  // RDW_ALLCHILDREN wins over RDW_NOCHILDREN; with neither, the parent's WS_CLIPCHILDREN keeps its
  // children out.
  bool children = (flags & RDW_ALLCHILDREN) || (!(flags & RDW_NOCHILDREN) && !(w->style & WS_CLIPCHILDREN));
  if (!children) return;
  for (HWND h : w->children) {
    Window *c = Get(h);
    if (!c) continue;
    // A child whose client starts at x 30 sees the parent's 10 to 50 as -20 to 20, which its own
    // box then cuts to 0 to 20.
    RECT childRect = {area.left - c->client.left, area.top - c->client.top, area.right - c->client.left,
                      area.bottom - c->client.top};
    // An empty area still goes down as a rectangle, since null would mean the child's whole client
    // area.
    Apply(c, RectEmpty(area) ? &area : &childRect, flags & ~RDW_FRAME, threads);
  }
}

void Paint(HWND hwnd, bool children) {
  bool needs;
  std::vector<HWND> kids;
  {
    Guard g(Lock());
    Window *w = Get(hwnd);
    if (!w) return;
    needs = NeedsPaint(w) && w->thread == CurrentThread() && ReallyVisible(w);
    kids = w->children;
  }
  if (needs) {
    SendMessageW(hwnd, WM_PAINT, 0, 0);
    Guard g(Lock());
    // Looked up again because the handler may have destroyed the window. Clearing the flag here
    // stops a handler that does not call BeginPaint from being asked again because of it.
    if (Window *w = Get(hwnd)) w->internalPaint = false;
  }
  if (!children) return;
  for (HWND k : kids) Paint(k, true);
}

HWND FindPaint(HWND root, HWND filter) {
  Window *w = Get(root);
  if (!w) return nullptr;
  if (w->thread == CurrentThread() && root != Desktop() && ReallyVisible(w) && NeedsPaint(w) &&
      (!filter || root == filter || IsDescendant(filter, root)))
    return root;
  // A hidden window ends the search of its branch, while one of another thread does not.
  if (root != Desktop() && !(w->style & WS_VISIBLE)) return nullptr;
  for (HWND h : w->children)
    if (HWND found = FindPaint(h, filter)) return found;
  return nullptr;
}

}  // namespace

void InvalidateExposed(HWND hwnd, const RECT &oldClient, const RECT &newClient) {
  RECT before{0, 0, oldClient.right - oldClient.left, oldClient.bottom - oldClient.top};
  RECT after{0, 0, newClient.right - newClient.left, newClient.bottom - newClient.top};
  std::vector<RECT> parts;
  // Both boxes start at 0,0, so only growth counts: going from 100 to 120 wide leaves the strip
  // 100 to 120, and shrinking leaves nothing.
  RectSubtract(parts, after, before);
  for (const RECT &r : parts) RedrawWindow(hwnd, &r, nullptr, RDW_INVALIDATE | RDW_ERASE);
}

PendingPaint TakePendingPaint(HWND hwnd) {
  Guard g(Lock());
  PendingPaint p;
  Window *w = Get(hwnd);
  if (!w) return p;
  p.area = w->update;
  p.erase = w->erase;
  p.frame = w->ncPaint;
  w->update.Clear();
  w->erase = w->ncPaint = w->internalPaint = false;
  return p;
}

HWND PaintCandidate(HWND filter) {
  // A filter of -1 asks for thread messages only, so no window qualifies.
  if (filter == reinterpret_cast<HWND>(-1)) return nullptr;
  Guard g(Lock());
  return FindPaint(Desktop(), filter);
}

void PaintDelivered(HWND hwnd) {
  Guard g(Lock());
  if (Window *w = Get(hwnd)) w->internalPaint = false;
}

}  // namespace qv::user

using namespace qv::user;

BOOL RedrawWindow(HWND window, const RECT *rect, HRGN region, UINT flags) {
  std::vector<DWORD> threads;
  RECT box;
  {
    Guard g(Lock());
    Window *w = GetChecked(window ? window : Desktop());
    if (!w) return FALSE;
    if (region) {
      // Regions come from GDI; their bounding box stands for them here.
      if (!GetRgnBoxForUpdate(region, &box)) return FALSE;
      rect = &box;
    }
    Apply(w, rect, flags, threads);
  }
  // Apply adds a thread for each window it touches; sorting lets unique leave one wake-up per
  // thread.
  std::sort(threads.begin(), threads.end());
  threads.erase(std::unique(threads.begin(), threads.end()), threads.end());
  for (DWORD t : threads) WakeThread(t, QS_PAINT);
  if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) Paint(window, !(flags & RDW_NOCHILDREN));
  return TRUE;
}

BOOL InvalidateRect(HWND window, const RECT *rect, BOOL erase) {
  return RedrawWindow(window, rect, nullptr, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}

BOOL ValidateRect(HWND window, const RECT *rect) {
  return RedrawWindow(window, rect, nullptr, RDW_VALIDATE | RDW_NOCHILDREN);
}

BOOL InvalidateRgn(HWND window, HRGN region, BOOL erase) {
  return RedrawWindow(window, nullptr, region, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}

BOOL ValidateRgn(HWND window, HRGN region) {
  return RedrawWindow(window, nullptr, region, RDW_VALIDATE | RDW_NOCHILDREN);
}

BOOL GetUpdateRect(HWND window, LPRECT rect, BOOL erase) {
  bool doErase;
  BOOL any;
  {
    Guard g(Lock());
    Window *w = GetChecked(window);
    if (!w) return FALSE;
    // The update area stays pending; only its bounding box is reported.
    RECT b = w->update.Bounds();
    if (rect) *rect = b;
    any = !w->update.Empty();
    doErase = erase && any && w->erase;
  }
  if (doErase) {
    // What BeginPaint would erase is erased now, through the window's own handler.
    HDC dc = AcquirePaintDC(window, nullptr);
    SendMessageW(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    ReleasePaintDC(window, dc);
    Guard g(Lock());
    if (Window *w = Get(window)) w->erase = false;
  }
  return any;
}

BOOL UpdateWindow(HWND window) {
  // A null handle must stop here, because RedrawWindow would take it for the desktop.
  if (!IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

BOOL LockWindowUpdate(HWND window) {
  static HWND locked = nullptr;
  Guard g(Lock());
  if (window && locked && window != locked) return FALSE;
  HWND old = locked;
  locked = window;
  if (!window && old) {
    // RedrawWindow takes the lock itself, so it is released first.
    g.unlock();
    RedrawWindow(old, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  }
  return TRUE;
}
