// Lines and shapes: MoveToEx/LineTo, polylines, polygons, rectangles, ellipses, arcs, pies and chords.
#include <cmath>

#include <win32/error.h>

#include "gdi/draw.h"

namespace qv::gdi {

// Draws lines, polygons, rectangles, ellipses and arcs with the DC's current pen and brush.
// ResolvePen turns the pen into a Stroke in surface pixels. One-pixel straight outlines then go
// through Line1, which sets pixels itself, while wide pens and curves hand a path builder to
// RenderPath. Closed figures fill their interior first and stroke the outline over it. The drawing
// entry points open a DrawScope before they touch the surface, and MoveToEx, LineTo, PolylineTo
// and ArcTo share the current position in dc.s.pos.
Stroke ResolvePen(Dc &dc) {
  Stroke st;
  const Pen &pen = *dc.s.pen;
  if (pen.Null()) return st;
  st.none = false;
  st.color = dc.Pixel(dc.PenColor(pen));
  st.bk = dc.Pixel(dc.s.bk);
  // Pens from CreatePen count as geometric, so their width scales; only extended cosmetic pens are
  // exempt.
  bool geometric = (pen.style & PS_TYPE_MASK) == PS_GEOMETRIC || !pen.ext;
  double scale = std::fabs(dc.ScaleX());
  // Width 3 becomes 6 at scale 2 and stays at least 1 when scaled down. Widths 0 and 1 give one
  // pixel at any scale.
  st.width = geometric && pen.width > 1 ? std::max(1, int(std::lround(pen.width * scale))) : 1;
  st.end_cap = pen.ext ? (pen.style & PS_ENDCAP_MASK) : PS_ENDCAP_ROUND;
  st.join = pen.ext ? (pen.style & PS_JOIN_MASK) : PS_JOIN_ROUND;
  st.inside_frame = pen.Kind_() == PS_INSIDEFRAME;
  st.opaque_gaps = dc.s.bk_mode == OPAQUE;
  switch (pen.Kind_()) {
    // Dash lists alternate drawn and skipped lengths, beginning with a drawn one.
    case PS_DASH: st.dash = {18, 6}; break;
    case PS_DOT: st.dash = {3, 3}; break;
    case PS_DASHDOT: st.dash = {9, 6, 3, 6}; break;
    case PS_DASHDOTDOT: st.dash = {9, 3, 3, 3, 3, 3}; break;
    case PS_ALTERNATE: st.dash = {1, 1}; break;
    case PS_USERSTYLE:
      // Zero lengths are raised to 1, which keeps the period Line1 divides by above zero.
      for (DWORD v : pen.user_style) st.dash.push_back(std::max<int>(1, int(v)));
      break;
    default: break;
  }
  if (st.dash.size() % 2) st.dash.insert(st.dash.end(), st.dash.begin(), st.dash.end());
  return st;
}

// Makes the paint the cairo source: a solid colour, or a tile repeated from the paint's origin.
void SetSource(cairo_t *cr, const Paint &paint) {
  if (paint.solid) {
    cairo_set_source_rgb(cr, ((paint.color >> 16) & 255) / 255.0, ((paint.color >> 8) & 255) / 255.0,
                         (paint.color & 255) / 255.0);
    return;
  }
  CairoSurfacePtr tile(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, paint.tile_w, paint.tile_h));
  cairo_surface_flush(tile.get());
  uint8_t *data = cairo_image_surface_get_data(tile.get());
  int stride = cairo_image_surface_get_stride(tile.get());
  for (int y = 0; y < paint.tile_h; ++y) {
    auto *row = reinterpret_cast<uint32_t *>(data + ptrdiff_t(y) * stride);
    for (int x = 0; x < paint.tile_w; ++x) {
      size_t i = size_t(y) * paint.tile_w + x;
      bool opaque = paint.opaque.empty() || paint.opaque[i];
      // ARGB32 is premultiplied, so a transparent pixel must be zero in its colour bits as well.
      // An empty opaque list means the whole tile is opaque.
      row[x] = opaque ? (paint.tile[i] | 0xFF000000u) : 0;
    }
  }
  // Cairo must be told about pixels written behind its back before the surface is used as a
  // source.
  cairo_surface_mark_dirty(tile.get());
  CairoPatternPtr pattern(cairo_pattern_create_for_surface(tile.get()));
  cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(pattern.get(), CAIRO_FILTER_NEAREST);
  cairo_matrix_t m;
  // A pattern matrix maps from user space to the tile, hence the minus signs: with origin x 3,
  // user x 3 reads tile column 0.
  cairo_matrix_init_translate(&m, -paint.origin.x, -paint.origin.y);
  cairo_pattern_set_matrix(pattern.get(), &m);
  // The context takes its own reference, so the tile and pattern may be released on return.
  cairo_set_source(cr, pattern.get());
}

// Draws from a up to but not including b when they differ, so joined segments do not touch their
// common pixel twice, which would undo itself in XOR modes.
void Line1(Dc &dc, Stroke &st, uint8_t rop3, POINT a, POINT b) {
  Surface *target = dc.Target();
  if (!target || st.none) return;
  const Shape &clip = dc.Clip();
  target->BeginDirect();
  // Dashed lines cannot take this path, because the dash position has to advance pixel by pixel.
  if (st.dash.empty() && (a.y == b.y || a.x == b.x)) {  // the common grid line: spans
    RECT r = a.y == b.y ? RECT{std::min(a.x, b.x + 1), a.y, std::max(a.x, b.x - 1) + 1, a.y + 1}
                        : RECT{a.x, std::min(a.y, b.y + 1), a.x + 1, std::max(a.y, b.y - 1) + 1};
    if (a.y == b.y && a.x < b.x) r.left = a.x, r.right = b.x;
    // Running left, the start pixel is still the one included: from 10 to 4 covers 5 to 10, while
    // from 4 to 10 covers 4 to 9.
    if (a.y == b.y && a.x > b.x) r.left = b.x + 1, r.right = a.x + 1;
    if (a.x == b.x && a.y < b.y) r.top = a.y, r.bottom = b.y;
    if (a.x == b.x && a.y > b.y) r.top = b.y + 1, r.bottom = a.y + 1;
    ForEachSpan(clip, r, [&](int y, int x0, int x1) {
      uint32_t *row = target->Row(y);
      for (int x = x0; x < x1; ++x) row[x] = Rop3(rop3, st.color, 0, row[x]);
    });
    target->EndDirect();
    return;
  }
  RECT box = clip.Box();
  bool rect_clip = clip.IsRect();
  int dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y), sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
  int err = dx + dy, x = a.x, y = a.y;
  int period = 0;
  for (int v : st.dash) period += v;
  while (x != b.x || y != b.y) {
    bool on = true;
    if (period) {
      // Finds the dash element at this position; even elements are drawn. With {18, 6} and dash_at
      // 20, 2 is left in element 1, a gap.
      int at = st.dash_at % period, i = 0;
      while (at >= st.dash[size_t(i)]) at -= st.dash[size_t(i++)];
      on = i % 2 == 0;
      // Advances for clipped pixels too, so clipping does not shift the pattern. The Stroke is
      // passed by reference, so the pattern also runs on into the next segment.
      ++st.dash_at;
    }
    // The bounding box is tested first, and the band search in Contains is skipped when the clip
    // is a single rectangle.
    bool inside = x >= box.left && x < box.right && y >= box.top && y < box.bottom && (rect_clip || clip.Contains(x, y));
    if (inside && (on || st.opaque_gaps)) {
      uint32_t &px = target->Row(y)[x];
      px = Rop3(rop3, on ? st.color : st.bk, 0, px);
    }
    // Bresenham stepping, with dy held negative; one pass may move in both x and y. From (0,0) to
    // (4,2) it draws (0,0), (1,1), (2,1) and (3,2).
    int e2 = 2 * err;
    if (e2 >= dy) err += dy, x += sx;
    if (e2 <= dx) err += dx, y += sy;
  }
  target->EndDirect();
}

}  // namespace qv::gdi

using namespace qv::gdi;

namespace {

struct PointF {
  double x, y;
};

PointF Map(Dc &dc, double x, double y) {
  dc.ToSurface(x, y);
  return {x, y};
}

// Strokes a polyline given in logical coordinates with the DC's pen.
void StrokePolyline(Dc &dc, const POINT *pts, size_t n, bool closed) {
  Stroke st = ResolvePen(dc);
  if (st.none || n < 2) return;
  // One Stroke serves the whole line, so dashes carry on around the corners.
  if (st.width <= 1) {
    uint8_t rop3 = Rop3FromRop2(dc.s.rop2);
    for (size_t i = 0; i + 1 < n; ++i) Line1(dc, st, rop3, dc.PointToSurface(pts[i].x, pts[i].y), dc.PointToSurface(pts[i + 1].x, pts[i + 1].y));
    // Each segment leaves out its end, so an open line omits its last point; this edge draws it
    // and stops short of the first, which is already drawn.
    if (closed) Line1(dc, st, rop3, dc.PointToSurface(pts[n - 1].x, pts[n - 1].y), dc.PointToSurface(pts[0].x, pts[0].y));
    return;
  }
  RenderPath(dc, Paint(), &st, ALTERNATE, [&](cairo_t *cr) {
    for (size_t i = 0; i < n; ++i) {
      // The half unit aims at the middle of the logical pixel instead of its corner.
      PointF p = Map(dc, pts[i].x + 0.5, pts[i].y + 0.5);
      i ? cairo_line_to(cr, p.x, p.y) : cairo_move_to(cr, p.x, p.y);
    }
    if (closed) cairo_close_path(cr);
  });
}

void FillPolygons(Dc &dc, const POINT *pts, const INT *counts, int polygons) {
  Paint paint = dc.Resolve(dc.s.brush.get());
  // The polygons share one path, so the DC's fill mode decides how overlaps and holes come out.
  RenderPath(dc, paint, nullptr, dc.s.poly_fill, [&](cairo_t *cr) {
    const POINT *p = pts;
    for (int k = 0; k < polygons; ++k) {
      for (int i = 0; i < counts[k]; ++i) {
        PointF q = Map(dc, p[i].x + 0.5, p[i].y + 0.5);
        i ? cairo_line_to(cr, q.x, q.y) : cairo_move_to(cr, q.x, q.y);
      }
      cairo_close_path(cr);
      p += counts[k];
    }
  });
}

// The ellipse through the centres of the outermost pixels of a bounding box, in surface coordinates.
struct EllipseBox {
  double cx, cy, rx, ry;
};
EllipseBox BoxOf(Dc &dc, int l, int t, int r, int b) {
  RECT s = dc.RectToSurface({l, t, r, b});
  // A box from 0 to 10 gives centre 5 and radius 4.5, reaching from 0.5 to 9.5. Empty boxes get
  // radius 0.
  return {(s.left + s.right) / 2.0, (s.top + s.bottom) / 2.0, std::max(0.0, (s.right - s.left - 1) / 2.0),
          std::max(0.0, (s.bottom - s.top - 1) / 2.0)};
}

// Arc angles of the radial points, counter-clockwise on screen (cairo's negative direction).
void ArcPath(cairo_t *cr, const EllipseBox &e, Dc &dc, int x1, int y1, int x2, int y2, bool move) {
  PointF a = Map(dc, x1, y1), b = Map(dc, x2, y2);
  // The floor of 0.5 avoids a division by zero here and a scale cairo cannot invert below.
  double rx = std::max(e.rx, 0.5), ry = std::max(e.ry, 0.5);
  // The radial points need not lie on the ellipse. Dividing by the radii turns their direction
  // into an angle on the unit circle that the scaling stretches.
  double start = std::atan2((a.y - e.cy) / ry, (a.x - e.cx) / rx);
  double end = std::atan2((b.y - e.cy) / ry, (b.x - e.cx) / rx);
  // Keeps the sweep in the negative direction: start 0 and end pi/2 become a sweep to -3pi/2.
  // Equal angles give the full ellipse.
  if (end >= start) end -= 2 * M_PI;
  cairo_save(cr);
  cairo_translate(cr, e.cx, e.cy);
  cairo_scale(cr, rx, ry);
  if (move) cairo_new_sub_path(cr);
  cairo_arc_negative(cr, 0, 0, 1, start, end);
  // Restored before the path is stroked, so the scaling bends the path but not the pen.
  cairo_restore(cr);
}

void EllipticShape(Dc &dc, int l, int t, int r, int b, int kind, int x1, int y1, int x2, int y2) {
  // kind: 0 ellipse, 1 arc (no fill), 2 pie, 3 chord
  EllipseBox e = BoxOf(dc, l, t, r, b);
  // The fill and the outline run the same builder, so their geometry agrees.
  auto build = [&](cairo_t *cr) {
    if (kind == 0) {
      cairo_save(cr);
      cairo_translate(cr, e.cx, e.cy);
      cairo_scale(cr, std::max(e.rx, 0.5), std::max(e.ry, 0.5));
      cairo_new_sub_path(cr);
      cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
      cairo_restore(cr);
      cairo_close_path(cr);
      return;
    }
    ArcPath(cr, e, dc, x1, y1, x2, y2, true);
    // A pie goes through the centre before closing, a chord closes straight across, and an arc
    // stays open.
    if (kind == 2) cairo_line_to(cr, e.cx, e.cy);
    if (kind >= 2) cairo_close_path(cr);
  };
  if (kind != 1) RenderPath(dc, dc.Resolve(dc.s.brush.get()), nullptr, ALTERNATE, build);
  Stroke st = ResolvePen(dc);
  RenderPath(dc, Paint(), &st, ALTERNATE, build);
}

}  // namespace

BOOL MoveToEx(HDC h, int x, int y, LPPOINT old) {
  DC_OR(h, FALSE);
  if (old) *old = dc.s.pos;
  dc.s.pos = {x, y};
  return TRUE;
}

BOOL LineTo(HDC h, int x, int y) {
  DC_OR(h, FALSE);
  DrawScope scope(dc);
  POINT pts[2] = {dc.s.pos, {x, y}};
  StrokePolyline(dc, pts, 2, false);
  dc.s.pos = {x, y};
  return TRUE;
}

BOOL Polyline(HDC h, const POINT *points, int count) {
  DC_OR(h, FALSE);
  if (!points || count < 2) return FALSE;
  DrawScope scope(dc);
  StrokePolyline(dc, points, size_t(count), false);
  return TRUE;
}

BOOL PolylineTo(HDC h, const POINT *points, DWORD count) {
  DC_OR(h, FALSE);
  if (!points) return FALSE;
  DrawScope scope(dc);
  for (DWORD i = 0; i < count; ++i) {
    POINT seg[2] = {dc.s.pos, points[i]};
    StrokePolyline(dc, seg, 2, false);
    // The position follows the segments, so it ends at the last point; a count of 0 leaves it
    // alone.
    dc.s.pos = points[i];
  }
  return TRUE;
}

BOOL PolyPolyline(HDC h, const POINT *points, const DWORD *counts, DWORD polylines) {
  DC_OR(h, FALSE);
  if (!points || !counts) return FALSE;
  DrawScope scope(dc);
  // points must advance before k does, since the step uses the count just drawn.
  for (DWORD k = 0; k < polylines; points += counts[k], ++k) StrokePolyline(dc, points, counts[k], false);
  return TRUE;
}

BOOL Polygon(HDC h, const POINT *points, int count) {
  DC_OR(h, FALSE);
  if (!points || count < 2) return FALSE;
  DrawScope scope(dc);
  INT counts[1] = {count};
  FillPolygons(dc, points, counts, 1);
  StrokePolyline(dc, points, size_t(count), true);
  return TRUE;
}

BOOL PolyPolygon(HDC h, const POINT *points, const INT *counts, int polygons) {
  DC_OR(h, FALSE);
  if (!points || !counts || polygons <= 0) return FALSE;
  DrawScope scope(dc);
  FillPolygons(dc, points, counts, polygons);
  const POINT *p = points;
  for (int k = 0; k < polygons; p += counts[k], ++k) StrokePolyline(dc, p, size_t(counts[k]), true);
  return TRUE;
}

BOOL Rectangle(HDC h, int l, int t, int r, int b) {
  DC_OR(h, FALSE);
  DrawScope scope(dc);
  RECT s = dc.RectToSurface({l, t, r, b});
  Stroke st = ResolvePen(dc);
  // Moves the path inwards so a wide pen stays inside the box: width 3 on 0 to 20 puts the path at
  // 1.5 to 18.5, and the stroke covers 0 to 20.
  if (st.inside_frame && st.width > 1) {
    int in = st.width / 2;
    s = {s.left + in, s.top + in, s.right - (st.width - in) + 1, s.bottom - (st.width - in) + 1};
  }
  Paint paint = dc.Resolve(dc.s.brush.get());
  // The interior stops inside a one-pixel outline, so that XOR modes touch no pixel twice.
  int in = !st.none && st.width <= 1 ? 1 : 0;
  // For a box from 0 to 10 a one-pixel pen leaves columns 1 to 8 to the brush and draws 0 and 9
  // itself. With a null pen columns 0 to 8 are filled.
  FillPixels(dc, {s.left + in, s.top + in, s.right - 1, s.bottom - 1}, paint, Rop3FromRop2(dc.s.rop2));
  if (st.none || s.right - s.left < 1 || s.bottom - s.top < 1) return TRUE;
  if (st.width <= 1) {
    uint8_t rop3 = Rop3FromRop2(dc.s.rop2);
    POINT c[5] = {{s.left, s.top}, {s.right - 1, s.top}, {s.right - 1, s.bottom - 1}, {s.left, s.bottom - 1}, {s.left, s.top}};
    // Each side leaves its end corner to the next one, so corners are drawn once.
    for (int i = 0; i < 4; ++i) Line1(dc, st, rop3, c[i], c[i + 1]);
    if (s.right - s.left == 1 || s.bottom - s.top == 1) Line1(dc, st, rop3, c[2], {c[2].x + 1, c[2].y});
    return TRUE;
  }
  // Wide rectangle outlines get mitred corners whatever join the pen asks for.
  st.join = PS_JOIN_MITER;
  RenderPath(dc, Paint(), &st, ALTERNATE, [&](cairo_t *cr) {
    cairo_rectangle(cr, s.left + 0.5, s.top + 0.5, s.right - s.left - 1, s.bottom - s.top - 1);
  });
  return TRUE;
}

BOOL RoundRect(HDC h, int l, int t, int r, int b, int w, int hh) {
  DC_OR(h, FALSE);
  DrawScope scope(dc);
  RECT s = dc.RectToSurface({l, t, r, b});
  // w is the full width of the corner ellipse, so it is scaled, limited to the box and then
  // halved.
  double rx = std::min(std::abs(w * dc.ScaleX()), double(s.right - s.left)) / 2;
  double ry = std::min(std::abs(hh * dc.ScaleY()), double(s.bottom - s.top)) / 2;
  auto build = [&](cairo_t *cr) {
    double x0 = s.left + 0.5, y0 = s.top + 0.5, x1 = s.right - 0.5, y1 = s.bottom - 0.5;
    // Zero radii become 0.01, because cairo cannot work with a zero scale; the corners still look
    // square.
    double ex = std::max(rx, 0.01), ey = std::max(ry, 0.01);
    auto corner = [&](double cx, double cy, double a0) {
      cairo_save(cr);
      cairo_translate(cr, cx, cy);
      cairo_scale(cr, ex, ey);
      cairo_arc(cr, 0, 0, 1, a0, a0 + M_PI / 2);
      cairo_restore(cr);
    };
    cairo_new_sub_path(cr);
    // Corners follow clockwise from the top right, and cairo links each quarter arc to the
    // previous one with a straight side.
    corner(x1 - ex, y0 + ey, -M_PI / 2);
    corner(x1 - ex, y1 - ey, 0);
    corner(x0 + ex, y1 - ey, M_PI / 2);
    corner(x0 + ex, y0 + ey, M_PI);
    cairo_close_path(cr);
  };
  RenderPath(dc, dc.Resolve(dc.s.brush.get()), nullptr, ALTERNATE, build);
  Stroke st = ResolvePen(dc);
  RenderPath(dc, Paint(), &st, ALTERNATE, build);
  return TRUE;
}

BOOL Ellipse(HDC h, int l, int t, int r, int b) {
  DC_OR(h, FALSE);
  DrawScope scope(dc);
  EllipticShape(dc, l, t, r, b, 0, 0, 0, 0, 0);
  return TRUE;
}

BOOL Arc(HDC h, int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
  DC_OR(h, FALSE);
  DrawScope scope(dc);
  EllipticShape(dc, l, t, r, b, 1, x1, y1, x2, y2);
  return TRUE;
}

BOOL ArcTo(HDC h, int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
  DC_OR(h, FALSE);
  DrawScope scope(dc);
  EllipseBox e = BoxOf(dc, l, t, r, b);
  Stroke st = ResolvePen(dc);
  PointF from = Map(dc, dc.s.pos.x + 0.5, dc.s.pos.y + 0.5);
  RenderPath(dc, Paint(), &st, ALTERNATE, [&](cairo_t *cr) {
    cairo_move_to(cr, from.x, from.y);
    // Without a new sub-path, cairo draws a line from the current position to the start of the
    // arc.
    ArcPath(cr, e, dc, x1, y1, x2, y2, false);
  });
  // Works out the arc's end in logical units, separately from the drawn path. With box
  // (0,0,100,50) and end point (50,0) the angle is -pi/2 and the position becomes (50,0).
  double ang = std::atan2((y2 - (t + b) / 2.0) / std::max(1.0, (b - t) / 2.0), (x2 - (l + r) / 2.0) / std::max(1.0, (r - l) / 2.0));
  dc.s.pos = {LONG(std::lround((l + r) / 2.0 + std::cos(ang) * (r - l) / 2.0)),
              LONG(std::lround((t + b) / 2.0 + std::sin(ang) * (b - t) / 2.0))};
  return TRUE;
}

BOOL Pie(HDC h, int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
  DC_OR(h, FALSE);
  DrawScope scope(dc);
  EllipticShape(dc, l, t, r, b, 2, x1, y1, x2, y2);
  return TRUE;
}

BOOL Chord(HDC h, int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
  DC_OR(h, FALSE);
  DrawScope scope(dc);
  EllipticShape(dc, l, t, r, b, 3, x1, y1, x2, y2);
  return TRUE;
}

BOOL PolyBezier(HDC h, const POINT *points, DWORD count) {
  DC_OR(h, FALSE);
  // One start point plus three per curve: 4, 7 and 10 points are accepted, 5 are not.
  if (!points || count < 4 || (count - 1) % 3) return FALSE;
  DrawScope scope(dc);
  Stroke st = ResolvePen(dc);
  RenderPath(dc, Paint(), &st, ALTERNATE, [&](cairo_t *cr) {
    PointF p = Map(dc, points[0].x + 0.5, points[0].y + 0.5);
    cairo_move_to(cr, p.x, p.y);
    // Takes two control points and an end point per pass; with 7 points i is 1, then 4.
    for (DWORD i = 1; i + 2 < count + 0 && i + 2 <= count - 1 + 0; i += 3) {
      PointF a = Map(dc, points[i].x + 0.5, points[i].y + 0.5), b = Map(dc, points[i + 1].x + 0.5, points[i + 1].y + 0.5),
             c = Map(dc, points[i + 2].x + 0.5, points[i + 2].y + 0.5);
      cairo_curve_to(cr, a.x, a.y, b.x, b.y, c.x, c.y);
    }
  });
  return TRUE;
}
