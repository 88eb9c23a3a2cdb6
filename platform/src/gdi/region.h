// Regions as y-bands of x-spans: the shape behind HRGN values and every DC's clip.
#pragma once
#include <utility>
#include <vector>

#include "gdi/object.h"

namespace qv::gdi {

struct Band {
  int top, bottom;
  std::vector<std::pair<int, int>> spans;  // sorted, disjoint, not touching; [left, right)
};

class Shape {
 public:
  Shape() = default;
  static Shape FromRect(int left, int top, int right, int bottom);
  static Shape FromRect(const RECT &r) { return FromRect(r.left, r.top, r.right, r.bottom); }
  // One span list per pixel row starting at `top`; equal neighbouring rows are merged.
  static Shape FromRows(int top, const std::vector<std::vector<std::pair<int, int>>> &rows);
  static Shape Ellipse(int left, int top, int right, int bottom);
  static Shape RoundRect(int left, int top, int right, int bottom, int width, int height);
  static Shape Polygons(const POINT *points, const INT *counts, int polygons, int fill_mode);

  static Shape Combine(const Shape &a, const Shape &b, int mode);
  bool Empty() const { return bands_.empty(); }
  RECT Box() const;
  int Complexity() const;  // NULLREGION, SIMPLEREGION or COMPLEXREGION
  void Offset(int dx, int dy);
  bool Contains(int x, int y) const;
  bool Intersects(const RECT &r) const;
  bool IsRect() const { return bands_.size() == 1 && bands_[0].spans.size() == 1; }
  std::vector<RECT> Rects() const;
  const std::vector<Band> &Bands() const { return bands_; }
  bool operator==(const Shape &other) const;

 private:
  void Append(int top, int bottom, std::vector<std::pair<int, int>> &&spans);
  std::vector<Band> bands_;
};

class Region : public GdiObject {
 public:
  static bool Accepts(Kind k) { return k == Kind::Region; }
  Kind GetKind() const override { return Kind::Region; }
  Shape shape;
};

}  // namespace qv::gdi
