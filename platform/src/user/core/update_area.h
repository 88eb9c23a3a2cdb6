// An update area: a set of disjoint rectangles with the operations painting needs.
#pragma once
#include <vector>
#include <win32/types.h>

namespace qv::user {

class UpdateArea {
 public:
  bool Empty() const { return rects_.empty(); }
  const std::vector<RECT> &Rects() const { return rects_; }
  RECT Bounds() const;
  void Clear() { rects_.clear(); }
  void Add(const RECT &rect);
  void Subtract(const RECT &rect);
  void Intersect(const RECT &rect);
  void Offset(int dx, int dy);
  bool Contains(POINT point) const;

 private:
  std::vector<RECT> rects_;
};

bool RectEmpty(const RECT &r);
bool RectIntersect(RECT &out, const RECT &a, const RECT &b);
// The parts of `a` outside `b` (at most four rectangles).
void RectSubtract(std::vector<RECT> &out, const RECT &a, const RECT &b);

}  // namespace qv::user
