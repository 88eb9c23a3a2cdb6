// Region shapes: construction from rectangles, ellipses and polygons, and boolean combination.
#include "gdi/region.h"

#include <algorithm>
#include <cmath>

namespace qv::gdi {
namespace {

using Spans = std::vector<std::pair<int, int>>;

// Builds, combines and queries shapes stored as bands, each a run of rows sharing one list of
// x-spans. Ellipses, round rectangles and polygons are first worked out as one span list per pixel
// row, then FromRows hands them to Append, which merges equal neighbours. Combine cuts two shapes
// at their band edges and merges the spans of each strip. The queries depend on bands running top
// to bottom without overlap and on no band having an empty span list.
bool Pick(bool a, bool b, int mode) {
  switch (mode) {
    case RGN_AND: return a && b;
    case RGN_OR: return a || b;
    case RGN_XOR: return a != b;
    case RGN_DIFF: return a && !b;
    default: return a;
  }
}

// Cuts the x axis at the span edges of both inputs; between two neighbouring edges membership is
// constant, so one Pick decides the whole piece. With a [0,10) and b [5,15) the edges are 0, 5,
// 10, 15, and RGN_DIFF keeps [0,5).
Spans CombineSpans(const Spans &a, const Spans &b, int mode) {
  std::vector<int> xs;
  xs.reserve(2 * (a.size() + b.size()));
  for (auto &s : a) xs.insert(xs.end(), {s.first, s.second});
  for (auto &s : b) xs.insert(xs.end(), {s.first, s.second});
  std::sort(xs.begin(), xs.end());
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  Spans out;
  size_t ia = 0, ib = 0;
  for (size_t i = 0; i + 1 < xs.size(); ++i) {
    int x = xs[i];
    while (ia < a.size() && a[ia].second <= x) ++ia;
    while (ib < b.size() && b[ib].second <= x) ++ib;
    bool in_a = ia < a.size() && a[ia].first <= x;
    bool in_b = ib < b.size() && b[ib].first <= x;
    if (!Pick(in_a, in_b, mode)) continue;
    // Joins touching pieces to keep the spans apart: RGN_OR of the same input grows [0,5) to
    // [0,15).
    if (!out.empty() && out.back().second == x) out.back().second = xs[i + 1];
    else out.emplace_back(x, xs[i + 1]);
  }
  return out;
}

// The cursor only moves forward, so calls sharing one must not go back in y. Null means that y
// falls in a gap or past the last band.
const Spans *SpansAt(const std::vector<Band> &bands, size_t &cursor, int y) {
  while (cursor < bands.size() && bands[cursor].bottom <= y) ++cursor;
  if (cursor < bands.size() && bands[cursor].top <= y) return &bands[cursor].spans;
  return nullptr;
}

// Pixel x is inside when its centre lies between two crossings.
Spans SpansFromCrossings(std::vector<std::pair<double, int>> &cross, int fill_mode) {
  std::sort(cross.begin(), cross.end());
  Spans row;
  int winding = 0;
  for (size_t i = 0; i < cross.size(); ++i) {
    // Alternate mode enters at even crossings and leaves at odd ones; winding mode is inside while
    // the sum is nonzero. Crossings at 0, 2, 8, 10 with directions +1, +1, -1, -1 give one span 0
    // to 10 in winding mode, but 0 to 2 and 8 to 10 in alternate mode.
    bool inside_before = fill_mode == WINDING ? winding != 0 : (i % 2) == 1;
    winding += cross[i].second;
    bool inside_after = fill_mode == WINDING ? winding != 0 : (i % 2) == 0;
    // Finds the first pixel whose centre is not left of the crossing: 2.5 gives 2, 2.6 gives 3.
    // Both ends round alike, so shapes sharing an edge do not share pixels.
    if (!inside_before && inside_after) row.emplace_back(static_cast<int>(std::ceil(cross[i].first - 0.5)), 0);
    if (inside_before && !inside_after && !row.empty()) {
      row.back().second = static_cast<int>(std::ceil(cross[i].first - 0.5));
      // A span from 2.6 to 3.4 contains no pixel centre; both ends round to 3 and it is dropped.
      if (row.back().second <= row.back().first) row.pop_back();
    }
  }
  Spans merged;
  for (auto &s : row) {
    if (!merged.empty() && merged.back().second >= s.first) merged.back().second = std::max(merged.back().second, s.second);
    else merged.push_back(s);
  }
  return merged;
}

}  // namespace

Shape Shape::FromRect(int left, int top, int right, int bottom) {
  Shape s;
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  if (left < right && top < bottom) s.bands_.push_back({top, bottom, {{left, right}}});
  return s;
}

// Rows must arrive in increasing y. Empty rows add no band, and a row extends the last band only
// if it touches it and has equal spans.
void Shape::Append(int top, int bottom, Spans &&spans) {
  if (spans.empty() || top >= bottom) return;
  if (!bands_.empty() && bands_.back().bottom == top && bands_.back().spans == spans) {
    bands_.back().bottom = bottom;
    return;
  }
  bands_.push_back({top, bottom, std::move(spans)});
}

Shape Shape::FromRows(int top, const std::vector<Spans> &rows) {
  Shape s;
  for (size_t i = 0; i < rows.size(); ++i) s.Append(top + static_cast<int>(i), top + static_cast<int>(i) + 1, Spans(rows[i]));
  return s;
}

Shape Shape::Ellipse(int left, int top, int right, int bottom) {
  return RoundRect(left, top, right, bottom, right - left, bottom - top);
}

Shape Shape::RoundRect(int left, int top, int right, int bottom, int width, int height) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  // Corners are limited to half the box: a width of 30 in a box 20 wide gives a radius of 10.
  double rx = std::min(std::abs(width), right - left) / 2.0, ry = std::min(std::abs(height), bottom - top) / 2.0;
  std::vector<Spans> rows;
  for (int y = top; y < bottom; ++y) {
    double cy = y + 0.5, inset = 0;
    double dy = 0;
    if (ry > 0 && cy < top + ry) dy = top + ry - cy;
    if (ry > 0 && cy > bottom - ry) dy = cy - (bottom - ry);
    // dy is how far the row centre lies inside a corner zone, and 0 between them. For a circle in
    // a 10 by 10 box, row 0 has dy 4.5 and inset about 2.82, giving the span [3,7).
    if (dy > 0) inset = rx - rx * std::sqrt(std::max(0.0, 1 - (dy * dy) / (ry * ry)));
    int l = static_cast<int>(std::ceil(left + inset - 0.5)), r = static_cast<int>(std::ceil(right - inset - 0.5));
    rows.push_back(l < r ? Spans{{l, r}} : Spans{});
  }
  return FromRows(top, rows);
}

Shape Shape::Polygons(const POINT *points, const INT *counts, int polygons, int fill_mode) {
  struct Edge { double x0, y0, x1, y1; int dir; };
  std::vector<Edge> edges;
  int top = INT32_MAX, bottom = INT32_MIN, at = 0;
  for (int p = 0; p < polygons; ++p) {
    int n = counts[p];
    for (int i = 0; i < n; ++i) {
      const POINT &a = points[at + i], &b = points[at + (i + 1) % n];
      top = std::min<int>(top, a.y);
      bottom = std::max<int>(bottom, a.y);
      // Horizontal edges cross no row centre and would divide by zero below.
      if (a.y != b.y) edges.push_back({double(a.x), double(a.y), double(b.x), double(b.y), a.y < b.y ? 1 : -1});
    }
    at += n;
  }
  std::vector<Spans> rows;
  std::vector<std::pair<double, int>> cross;
  for (int y = top; y < bottom; ++y) {
    double cy = y + 0.5;
    cross.clear();
    for (auto &e : edges) {
      double lo = std::min(e.y0, e.y1), hi = std::max(e.y0, e.y1);
      // Vertices are whole numbers and cy ends in .5, so no row runs exactly through a vertex.
      if (cy < lo || cy >= hi) continue;
      cross.emplace_back(e.x0 + (cy - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0), e.dir);
    }
    rows.push_back(SpansFromCrossings(cross, fill_mode));
  }
  // Without points top stays above bottom, and the result is an empty shape.
  return top < bottom ? FromRows(top, rows) : Shape();
}

Shape Shape::Combine(const Shape &a, const Shape &b, int mode) {
  if (mode == RGN_COPY) return a;
  std::vector<int> ys;
  for (auto &band : a.bands_) ys.insert(ys.end(), {band.top, band.bottom});
  for (auto &band : b.bands_) ys.insert(ys.end(), {band.top, band.bottom});
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  Shape out;
  size_t ca = 0, cb = 0;
  static const Spans kNone;
  for (size_t i = 0; i + 1 < ys.size(); ++i) {
    const Spans *sa = SpansAt(a.bands_, ca, ys[i]);
    const Spans *sb = SpansAt(b.bands_, cb, ys[i]);
    if (!sa && !sb) continue;
    // A side without a band here counts as empty, so RGN_DIFF keeps a's spans unchanged.
    out.Append(ys[i], ys[i + 1], CombineSpans(sa ? *sa : kNone, sb ? *sb : kNone, mode));
  }
  return out;
}

RECT Shape::Box() const {
  RECT r{0, 0, 0, 0};
  if (bands_.empty()) return r;
  r = {INT32_MAX, bands_.front().top, INT32_MIN, bands_.back().bottom};
  for (auto &band : bands_) {
    // Spans are sorted, so the first and last hold the extremes.
    r.left = std::min(r.left, band.spans.front().first);
    r.right = std::max(r.right, band.spans.back().second);
  }
  return r;
}

int Shape::Complexity() const {
  if (bands_.empty()) return NULLREGION;
  return IsRect() ? SIMPLEREGION : COMPLEXREGION;
}

void Shape::Offset(int dx, int dy) {
  for (auto &band : bands_) {
    band.top += dy;
    band.bottom += dy;
    for (auto &s : band.spans) s.first += dx, s.second += dx;
  }
}

bool Shape::Contains(int x, int y) const {
  for (auto &band : bands_) {
    if (y < band.top || y >= band.bottom) continue;
    for (auto &s : band.spans)
      if (x >= s.first && x < s.second) return true;
    // Bands do not overlap, so no later one can contain y.
    return false;
  }
  return false;
}

bool Shape::Intersects(const RECT &r) const {
  for (auto &band : bands_) {
    if (band.bottom <= r.top || band.top >= r.bottom) continue;
    for (auto &s : band.spans)
      if (s.second > r.left && s.first < r.right) return true;
  }
  return false;
}

std::vector<RECT> Shape::Rects() const {
  std::vector<RECT> out;
  for (auto &band : bands_)
    for (auto &s : band.spans) out.push_back({s.first, band.top, s.second, band.bottom});
  return out;
}

// Compares the stored bands, which works as a test of equal area because equal neighbouring rows
// are merged.
bool Shape::operator==(const Shape &other) const {
  if (bands_.size() != other.bands_.size()) return false;
  for (size_t i = 0; i < bands_.size(); ++i)
    if (bands_[i].top != other.bands_[i].top || bands_[i].bottom != other.bands_[i].bottom ||
        bands_[i].spans != other.bands_[i].spans)
      return false;
  return true;
}

}  // namespace qv::gdi
