// Scrolling a window's client area: the pixels move, the update area moves with them,
// what is uncovered becomes invalid, and children may move along.
#include <vector>

#include "user/paint/paint.h"
#include <win32/error.h>

using namespace qv::user;

// Moves the pixels of a client area and keeps the update area in step. Under the lock the
// rectangles are clipped, the pixels shifted and pending invalid parts carried along. Once the
// lock is released, the uncovered strip is worked out, reported and, if asked for, invalidated,
// and the children are moved. The result is a region kind taken from the uncovered area, and
// ScrollWindow is a thin call into ScrollWindowEx.
int ScrollWindowEx(HWND window, int dx, int dy, const RECT *scroll, const RECT *clip, HRGN update, LPRECT updateRect,
                   UINT flags) {
  RECT client, area, limit;
  std::vector<HWND> children;
  {
    Guard g(Lock());
    Window *w = GetChecked(window);
    if (!w) return ERROR;
    client = {0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
    area = client;
    if (scroll && !RectIntersect(area, *scroll, client)) area = {};
    limit = client;
    if (clip && !RectIntersect(limit, *clip, client)) limit = {};
    RECT visible;
    if (RectIntersect(visible, area, limit)) {
      ScrollPixels(window, visible, dx, dy);
      // The part of the update area inside the scrolled rectangle moves with the pixels.
      UpdateArea moved;
      for (const RECT &r : w->update.Rects()) {
        RECT inside;
        if (!RectIntersect(inside, r, visible)) continue;
        OffsetRect(&inside, dx, dy);
        if (RectIntersect(inside, inside, limit)) moved.Add(inside);
      }
      // The moved parts were collected first and are added back after this subtraction; added
      // earlier, those that land inside the rectangle would be removed again.
      w->update.Subtract(visible);
      for (const RECT &r : moved.Rects()) w->update.Add(r);
    }
    if (flags & SW_SCROLLCHILDREN) children = w->children;
  }
  // Uncovered: the scrolled part that no moved pixel lands on.
  RECT visible{}, landed = area;
  RectIntersect(visible, area, limit);
  OffsetRect(&landed, dx, dy);
  std::vector<RECT> exposed;
  // Scrolling rows 0 to 100 up by 10 lands them on -10 to 90, so rows 90 to 100 are exposed.
  RectSubtract(exposed, visible, landed);
  UpdateArea uncovered;
  for (const RECT &r : exposed) uncovered.Add(r);
  if (updateRect) *updateRect = uncovered.Bounds();
  if (update) SetUpdateRegion(update, uncovered);
  if (flags & SW_INVALIDATE) {
    for (const RECT &r : uncovered.Rects())
      RedrawWindow(window, &r, nullptr, RDW_INVALIDATE | ((flags & SW_ERASE) ? RDW_ERASE : 0) | RDW_ALLCHILDREN);
  }
  for (HWND child : children) {
    RECT r;
    GetWindowRect(child, &r);
    // SetWindowPos takes a child's position in its parent's client coordinates, so the screen
    // rectangle is converted first.
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT *>(&r), 2);
    RECT hit;
    if (scroll && !RectIntersect(hit, r, area)) continue;
    SetWindowPos(child, nullptr, r.left + dx, r.top + dy, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
  }
  if (uncovered.Empty()) return NULLREGION;
  return uncovered.Rects().size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

BOOL ScrollWindow(HWND window, int dx, int dy, const RECT *scroll, const RECT *clip) {
  return ScrollWindowEx(window, dx, dy, scroll, clip, nullptr, nullptr,
                        SW_INVALIDATE | SW_ERASE | (scroll ? 0 : SW_SCROLLCHILDREN)) != ERROR;
}
