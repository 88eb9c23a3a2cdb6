// Shared drawing helpers: pen strokes, cairo paths through raster operations.
#pragma once
#include <vector>

#include "gdi/pixels.h"

namespace qv::gdi {

// A pen resolved for one operation on one DC.
struct Stroke {
  bool none = true;
  int width = 1;  // surface pixels
  uint32_t color = 0, bk = 0;
  bool opaque_gaps = false;
  std::vector<int> dash;  // on/off runs; empty is solid
  int dash_at = 0;
  UINT end_cap = PS_ENDCAP_ROUND, join = PS_JOIN_ROUND;
  bool inside_frame = false;
};
Stroke ResolvePen(Dc &dc);

// A one-pixel line from a to b (surface coordinates), leaving out b as GDI does.
void Line1(Dc &dc, Stroke &stroke, uint8_t rop3, POINT a, POINT b);

// Builds a path (in surface coordinates) with `build` and fills it, or strokes it when `stroke`
// is given, with the ROP2 of the DC.
template <class Build>
void RenderPath(Dc &dc, const Paint &paint, const Stroke *stroke, int fill_rule, Build &&build);
void SetSource(cairo_t *cr, const Paint &paint);

template <class Build>
void RenderPath(Dc &dc, const Paint &paint, const Stroke *stroke, int fill_rule, Build &&build) {
  cairo_t *cr = dc.Cairo();
  if (!cr || (stroke ? stroke->none : paint.none)) return;
  cairo_identity_matrix(cr);
  auto setup = [&](cairo_t *c) {
    cairo_set_fill_rule(c, fill_rule == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    if (!stroke) return;
    cairo_set_line_width(c, stroke->width);
    cairo_set_line_cap(c, stroke->end_cap == PS_ENDCAP_FLAT ? CAIRO_LINE_CAP_BUTT
                          : stroke->end_cap == PS_ENDCAP_SQUARE ? CAIRO_LINE_CAP_SQUARE : CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(c, stroke->join == PS_JOIN_BEVEL ? CAIRO_LINE_JOIN_BEVEL
                           : stroke->join == PS_JOIN_MITER ? CAIRO_LINE_JOIN_MITER : CAIRO_LINE_JOIN_ROUND);
    if (!stroke->dash.empty()) {
      std::vector<double> d(stroke->dash.begin(), stroke->dash.end());
      for (double &v : d) v *= stroke->width;
      cairo_set_dash(c, d.data(), int(d.size()), 0);
    } else {
      cairo_set_dash(c, nullptr, 0, 0);
    }
  };
  if (dc.s.rop2 == R2_COPYPEN) {
    setup(cr);
    build(cr);
    if (stroke) {
      cairo_set_source_rgb(cr, ((stroke->color >> 16) & 255) / 255.0, ((stroke->color >> 8) & 255) / 255.0,
                           (stroke->color & 255) / 255.0);
      cairo_stroke(cr);
    } else {
      SetSource(cr, paint);
      cairo_fill(cr);
    }
    return;
  }
  // Other ROP2 modes: draw coverage into a mask and combine pixel by pixel.
  setup(cr);
  build(cr);
  double x0, y0, x1, y1;
  if (stroke) cairo_stroke_extents(cr, &x0, &y0, &x1, &y1);
  else cairo_fill_extents(cr, &x0, &y0, &x1, &y1);
  cairo_new_path(cr);
  int left = int(std::floor(x0)) - 1, top = int(std::floor(y0)) - 1;
  int w = int(std::ceil(x1)) - left + 2, h = int(std::ceil(y1)) - top + 2;
  if (w <= 0 || h <= 0 || w > 65536 || h > 65536) return;
  CairoSurfacePtr mask(cairo_image_surface_create(CAIRO_FORMAT_A8, w, h));
  CairoPtr mc(cairo_create(mask.get()));
  cairo_set_antialias(mc.get(), CAIRO_ANTIALIAS_NONE);
  cairo_translate(mc.get(), -left, -top);
  setup(mc.get());
  build(mc.get());
  cairo_set_source_rgba(mc.get(), 0, 0, 0, 1);
  if (stroke) cairo_stroke(mc.get());
  else cairo_fill(mc.get());
  Paint p = paint;
  if (stroke) p = Paint(), p.none = false, p.color = stroke->color;
  ApplyMask(dc, mask.get(), POINT{left, top}, p, Rop3FromRop2(dc.s.rop2));
}

}  // namespace qv::gdi
