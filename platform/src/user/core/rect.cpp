// The rectangle helpers of user32.
#include <algorithm>

#include "user/core/update_area.h"
#include <win32/user.h>

using qv::user::RectEmpty;

// Implements the user32 rectangle calls, sharing RectEmpty and RectIntersect with the update
// areas. Right and bottom edges lie outside a rectangle, and one without width or height counts as
// empty. Null pointers give FALSE and nothing is written, except that IsRectEmpty takes null as
// empty. The calls that combine two rectangles write an empty result as zeros and return FALSE.
BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom) {
  if (!rect) return FALSE;
  *rect = {left, top, right, bottom};
  return TRUE;
}

BOOL SetRectEmpty(LPRECT rect) { return SetRect(rect, 0, 0, 0, 0); }

BOOL CopyRect(LPRECT dest, const RECT *src) {
  if (!dest || !src) return FALSE;
  *dest = *src;
  return TRUE;
}

// Negative amounts shrink, and may cross the edges: {0, 0, 10, 10} by -6 gives {6, 6, 4, 4}, which
// counts as empty.
BOOL InflateRect(LPRECT rect, int dx, int dy) {
  if (!rect) return FALSE;
  rect->left -= dx;
  rect->top -= dy;
  rect->right += dx;
  rect->bottom += dy;
  return TRUE;
}

BOOL OffsetRect(LPRECT rect, int dx, int dy) {
  if (!rect) return FALSE;
  rect->left += dx;
  rect->right += dx;
  rect->top += dy;
  rect->bottom += dy;
  return TRUE;
}

BOOL IsRectEmpty(const RECT *rect) { return !rect || RectEmpty(*rect); }

BOOL EqualRect(const RECT *a, const RECT *b) {
  if (!a || !b) return FALSE;
  return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

BOOL PtInRect(const RECT *rect, POINT p) {
  return rect && p.x >= rect->left && p.x < rect->right && p.y >= rect->top && p.y < rect->bottom;
}

BOOL IntersectRect(LPRECT dest, const RECT *a, const RECT *b) {
  if (!dest || !a || !b) return FALSE;
  if (RectEmpty(*a) || RectEmpty(*b)) {
    *dest = {};
    return FALSE;
  }
  return qv::user::RectIntersect(*dest, *a, *b) ? TRUE : FALSE;
}

BOOL UnionRect(LPRECT dest, const RECT *a, const RECT *b) {
  if (!dest || !a || !b) return FALSE;
  // An empty operand is left out altogether, or its coordinates would stretch the union.
  if (RectEmpty(*a)) {
    *dest = RectEmpty(*b) ? RECT{} : *b;
    return !RectEmpty(*b);
  }
  if (RectEmpty(*b)) {
    *dest = *a;
    return TRUE;
  }
  *dest = {std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
           std::max(a->bottom, b->bottom)};
  return TRUE;
}

// Windows subtracts only when the result is still one rectangle.
BOOL SubtractRect(LPRECT dest, const RECT *a, const RECT *b) {
  if (!dest || !a || !b) return FALSE;
  if (RectEmpty(*a)) {
    *dest = {};
    return FALSE;
  }
  // Working on a copy lets dest be the same rectangle as a or b.
  RECT r = *a, common;
  if (qv::user::RectIntersect(common, *a, *b)) {
    // A cut counts only if it spans the full width or height and touches an edge. {0, 0, 10, 10}
    // less {0, 0, 10, 4} gives {0, 4, 10, 10}; a strip across the middle would leave two parts, so
    // a stays whole.
    if (common.left == r.left && common.right == r.right) {
      if (common.top == r.top) r.top = common.bottom;
      else if (common.bottom == r.bottom) r.bottom = common.top;
    } else if (common.top == r.top && common.bottom == r.bottom) {
      if (common.left == r.left) r.left = common.right;
      else if (common.right == r.right) r.right = common.left;
    }
  }
  *dest = r;
  if (RectEmpty(r)) {
    *dest = {};
    return FALSE;
  }
  return TRUE;
}
