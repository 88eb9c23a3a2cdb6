// Update areas as lists of disjoint rectangles, and the rectangle helpers of the window system.
#include "user/core/update_area.h"

#include <algorithm>

namespace qv::user {

// Keeps an area as a list of rectangles that do not overlap, so no pixel is listed twice. Add,
// Subtract and Intersect cut rectangles with RectSubtract and RectIntersect, and these leave empty
// ones out of the list. Right and bottom edges are exclusive throughout, so neighbours can share
// an edge without overlapping.
bool RectEmpty(const RECT &r) { return r.left >= r.right || r.top >= r.bottom; }

bool RectIntersect(RECT &out, const RECT &a, const RECT &b) {
  out = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (RectEmpty(out)) {
    out = {};
    return false;
  }
  return true;
}

void RectSubtract(std::vector<RECT> &out, const RECT &a, const RECT &b) {
  RECT common;
  if (!RectIntersect(common, a, b)) {
    if (!RectEmpty(a)) out.push_back(a);
    return;
  }
  // The strips above and below take the full width, those at the sides only the common height, so
  // they cannot overlap. {0, 0, 10, 10} less {3, 3, 6, 6} gives {0, 0, 10, 3}, {0, 6, 10, 10}, {0,
  // 3, 3, 6} and {6, 3, 10, 6}.
  if (a.top < common.top) out.push_back({a.left, a.top, a.right, common.top});
  if (common.bottom < a.bottom) out.push_back({a.left, common.bottom, a.right, a.bottom});
  if (a.left < common.left) out.push_back({a.left, common.top, common.left, common.bottom});
  if (common.right < a.right) out.push_back({common.right, common.top, a.right, common.bottom});
}

RECT UpdateArea::Bounds() const {
  if (rects_.empty()) return {};
  RECT b = rects_.front();
  for (const RECT &r : rects_) {
    b.left = std::min(b.left, r.left);
    b.top = std::min(b.top, r.top);
    b.right = std::max(b.right, r.right);
    b.bottom = std::max(b.bottom, r.bottom);
  }
  return b;
}

void UpdateArea::Add(const RECT &rect) {
  if (RectEmpty(rect)) return;
  // Only what the list does not cover yet is added: with {0, 0, 10, 10} present, {5, 0, 15, 10}
  // adds just {10, 0, 15, 10}.
  std::vector<RECT> pieces{rect};
  for (const RECT &have : rects_) {
    std::vector<RECT> next;
    for (const RECT &p : pieces) RectSubtract(next, p, have);
    pieces.swap(next);
    if (pieces.empty()) return;
  }
  rects_.insert(rects_.end(), pieces.begin(), pieces.end());
}

void UpdateArea::Subtract(const RECT &rect) {
  std::vector<RECT> next;
  for (const RECT &have : rects_) RectSubtract(next, have, rect);
  rects_.swap(next);
}

void UpdateArea::Intersect(const RECT &rect) {
  std::vector<RECT> next;
  for (const RECT &have : rects_) {
    RECT common;
    // Parts of disjoint rectangles are disjoint too, so no further cutting is needed.
    if (RectIntersect(common, have, rect)) next.push_back(common);
  }
  rects_.swap(next);
}

void UpdateArea::Offset(int dx, int dy) {
  for (RECT &r : rects_) {
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
  }
}

bool UpdateArea::Contains(POINT p) const {
  return std::any_of(rects_.begin(), rects_.end(),
                     [&](const RECT &r) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; });
}

}  // namespace qv::user
