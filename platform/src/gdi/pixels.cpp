// Filling through raster operations, straight on the pixel buffer.
#include "gdi/pixels.h"

namespace qv::gdi {
namespace {

// Fills rectangles, region shapes and masked areas of a DC's target surface, kept inside the DC's
// clip. Each public function brackets its pixel writes with BeginDirect and EndDirect and gets
// clipped runs from ForEachSpan. A solid pattern copy is written directly; other cases run pixel
// by pixel through Rop3 with a source of 0.
void FillSpan(uint32_t *row, int x0, int x1, int y, const Paint &paint, uint8_t rop3) {
  if (paint.solid && rop3 == 0xF0) {
    std::fill(row + x0, row + x1, paint.color);
    return;
  }
  for (int x = x0; x < x1; ++x) {
    if (!paint.OpaqueAt(x, y)) continue;
    row[x] = Rop3(rop3, paint.At(x, y), 0, row[x]);
  }
}

}  // namespace

void FillPixels(Dc &dc, const RECT &r, const Paint &paint, uint8_t rop3) {
  Surface *target = dc.Target();
  if (!target || r.left >= r.right || r.top >= r.bottom) return;
  // The nibbles hold the results with and without pattern bits; equal ones ignore the pattern.
  // 0x55 (invert) goes on, 0xF0 returns.
  if (paint.none && (rop3 & 0xF0) >> 4 != (rop3 & 0x0F)) return;  // the op needs a pattern
  target->BeginDirect();
  const Shape &clip = dc.Clip();
  ForEachSpan(clip, r, [&](int y, int x0, int x1) { FillSpan(target->Row(y), x0, x1, y, paint, rop3); });
  target->EndDirect();
}

void FillShape(Dc &dc, const Shape &shape, const Paint &paint, uint8_t rop3) {
  Surface *target = dc.Target();
  if (!target || paint.none) return;
  Shape visible = Shape::Combine(shape, dc.Clip(), RGN_AND);
  target->BeginDirect();
  RECT all{INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2};
  ForEachSpan(visible, all, [&](int y, int x0, int x1) { FillSpan(target->Row(y), x0, x1, y, paint, rop3); });
  target->EndDirect();
}

void ApplyMask(Dc &dc, cairo_surface_t *mask, POINT at, const Paint &paint, uint8_t rop3) {
  Surface *target = dc.Target();
  if (!target) return;
  cairo_surface_flush(mask);
  const uint8_t *data = cairo_image_surface_get_data(mask);
  int stride = cairo_image_surface_get_stride(mask);
  RECT r{at.x, at.y, at.x + cairo_image_surface_get_width(mask), at.y + cairo_image_surface_get_height(mask)};
  target->BeginDirect();
  ForEachSpan(dc.Clip(), r, [&](int y, int x0, int x1) {
    // Shifted by at.x so that surface x indexes the mask: with at.x 10, x 10 reads column 0.
    const uint8_t *m = data + ptrdiff_t(y - at.y) * stride - at.x;
    uint32_t *row = target->Row(y);
    for (int x = x0; x < x1; ++x)
      if (m[x] >= 128 && paint.OpaqueAt(x, y)) row[x] = Rop3(rop3, paint.At(x, y), 0, row[x]);
  });
  target->EndDirect();
}

}  // namespace qv::gdi
