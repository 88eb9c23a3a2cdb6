// Device-context internals: clip, coordinate mapping, colours, brushes and the cairo bridge.
#include "gdi/dc.h"

#include <algorithm>
#include <cmath>

#include "gdi/fonts.h"

namespace qv::gdi {
namespace {

// The 8x8 hatch patterns: one byte per row, bit 7 is the left pixel.
const uint8_t kHatch[6][8] = {
    {0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00},  // HS_HORIZONTAL
    {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08},  // HS_VERTICAL
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // HS_FDIAGONAL
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // HS_BDIAGONAL
    {0x08, 0x08, 0x08, 0x08, 0xFF, 0x08, 0x08, 0x08},  // HS_CROSS
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // HS_DIAGCROSS
};

}  // namespace

// LookupAs filters by Dc::Accepts, so both window and memory DCs are found here.
std::shared_ptr<Dc> LookupDc(HDC dc) { return LookupAs<Dc>(dc); }

const Shape &Dc::Clip() {
  if (!clip_dirty_) return clip_;
  Surface *target = Target();
  // Starts from the target's bounds and only intersects from there, so the result never reaches
  // outside the surface. Without a target the clip is empty.
  clip_ = target ? Shape::FromRect(0, 0, target->Width(), target->Height()) : Shape();
  if (has_visible) clip_ = Shape::Combine(clip_, visible, RGN_AND);
  if (s.has_clip) {
    Shape user = s.clip;
    // The user clip is stored relative to the origin and has to move to surface coordinates before
    // it meets the others.
    user.Offset(origin.x, origin.y);
    clip_ = Shape::Combine(clip_, user, RGN_AND);
  }
  clip_dirty_ = false;
  if (cr_) {
    cairo_t *cr = cr_.get();
    // cairo_clip can only narrow the current clip, so the old one must be reset first. The bands
    // are surface coordinates and need the identity matrix; Cairo() sets the logical matrix again
    // afterwards.
    cairo_reset_clip(cr);
    cairo_identity_matrix(cr);
    for (const Band &band : clip_.Bands())
      for (auto &span : band.spans) cairo_rectangle(cr, span.first, band.top, span.second - span.first, band.bottom - band.top);
    if (clip_.Empty()) cairo_rectangle(cr, 0, 0, 0, 0);
    cairo_clip(cr);
  }
  return clip_;
}

cairo_t *Dc::Cairo() {
  Surface *target = Target();
  if (!target) return nullptr;
  // The context is reused until the target's surface changes. It holds a reference to its surface,
  // so the address compared here cannot pass to a new surface while the context lives.
  if (cr_target_ != target->Rgb()) {
    cr_.reset(cairo_create(target->Rgb()));
    cairo_set_antialias(cr_.get(), CAIRO_ANTIALIAS_NONE);
    cr_target_ = target->Rgb();
    // A new context has no clip yet, so Clip() must run in full even if the cached shape is still
    // right.
    clip_dirty_ = true;
  }
  // Must come before cairo_set_matrix, because Clip() may leave the identity matrix behind.
  Clip();
  cairo_matrix_t m;
  LogicalMatrix(&m);
  cairo_set_matrix(cr_.get(), &m);
  return cr_.get();
}

void Dc::LogicalMatrix(cairo_matrix_t *m) const {
  cairo_matrix_init_translate(m, origin.x + s.vp_org.x - s.win_org.x, origin.y + s.vp_org.y - s.win_org.y);
  if (s.graphics != GM_ADVANCED) return;
  cairo_matrix_t x;
  cairo_matrix_init(&x, s.xform.eM11, s.xform.eM12, s.xform.eM21, s.xform.eM22, s.xform.eDx, s.xform.eDy);
  // cairo applies the first operand first: the world transform, then the translation. This order
  // has to match ToSurface, or cairo drawing and pixel operations would land in different places.
  cairo_matrix_multiply(m, &x, m);
}

void Dc::ToSurface(double &x, double &y) const {
  if (s.graphics == GM_ADVANCED) {
    const XFORM &f = s.xform;
    // Both results are computed before x is overwritten, since y's formula needs the old x.
    double nx = x * f.eM11 + y * f.eM21 + f.eDx, ny = x * f.eM12 + y * f.eM22 + f.eDy;
    x = nx, y = ny;
  }
  x += origin.x + s.vp_org.x - s.win_org.x;
  y += origin.y + s.vp_org.y - s.win_org.y;
}

void Dc::ToLogical(double &x, double &y) const {
  x -= origin.x + s.vp_org.x - s.win_org.x;
  y -= origin.y + s.vp_org.y - s.win_org.y;
  if (s.graphics != GM_ADVANCED) return;
  const XFORM &f = s.xform;
  // Undoes ToSurface in reverse order, translation first and then the inverse matrix. With a
  // viewport origin of 10 and eM11 = 2, surface x 30 becomes 20 and then 10. A zero determinant
  // has no inverse, so only the translation is undone.
  double det = double(f.eM11) * f.eM22 - double(f.eM12) * f.eM21;
  if (det == 0) return;
  double px = x - f.eDx, py = y - f.eDy;
  x = (px * f.eM22 - py * f.eM21) / det;
  y = (py * f.eM11 - px * f.eM12) / det;
}

POINT Dc::PointToSurface(int x, int y) const {
  double fx = x, fy = y;
  ToSurface(fx, fy);
  return {LONG(std::lround(fx)), LONG(std::lround(fy))};
}

RECT Dc::RectToSurface(const RECT &r) const {
  POINT a = PointToSurface(r.left, r.top), b = PointToSurface(r.right, r.bottom);
  // Mirroring can swap the corners: with eM11 = -1, x from 2 to 5 maps to -2 and -5 and is
  // returned as -5 to -2.
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

uint32_t Dc::Pixel(COLORREF c) const {
  if ((c >> 24) == 1) {  // PALETTEINDEX
    WORD i = WORD(c & 0xFFFF);
    // An index outside the palette, or a DC without one, gives black.
    if (s.palette && i < s.palette->entries.size()) {
      auto &e = s.palette->entries[i];
      c = RGB(e.peRed, e.peGreen, e.peBlue);
    } else {
      c = 0;
    }
  }
  c &= 0xFFFFFF;
  uint32_t p = PixelFromColor(c);
  if (window_surface || !s.bitmap || !s.bitmap->Mono()) return p;
  // On a monochrome bitmap the background colour is white whatever its brightness, so this test
  // precedes the threshold.
  if (c == (s.bk & 0xFFFFFF)) return 0xFFFFFF;
  // The weights add up to 100, so 12800 is a brightness of 128. RGB(200, 50, 50) gives 9500 and
  // turns black, while a grey of 128 just reaches white.
  int lum = GetRValue(c) * 30 + GetGValue(c) * 59 + GetBValue(c) * 11;
  return lum >= 12800 ? 0xFFFFFF : 0;
}

Paint Dc::Resolve(const Brush *brush) {
  Paint p;
  if (!brush || brush->style == BS_NULL) return p;
  p.none = false;
  // Tiles are anchored to the DC's origin as well as the brush origin, so a pattern keeps its
  // place within a window wherever that lies on the surface.
  p.origin = {s.brush_org.x + origin.x, s.brush_org.y + origin.y};
  if (brush->style == BS_SOLID || brush->style == BS_INDEXED) {
    p.color = Pixel(BrushColor(*brush));
    return p;
  }
  p.solid = false;
  if (brush->style == BS_HATCHED) {
    uint32_t fg = Pixel(brush->color), bg = Pixel(s.bk);
    const uint8_t *rows = kHatch[brush->hatch < 6 ? brush->hatch : 0];
    p.tile_w = p.tile_h = 8;
    p.tile.resize(64);
    // The mask exists only in TRANSPARENT mode and marks the hatch lines; in OPAQUE mode it stays
    // empty and the gaps are painted in the background colour.
    if (s.bk_mode == TRANSPARENT) p.opaque.resize(64);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        bool on = (rows[y] >> (7 - x)) & 1;
        p.tile[y * 8 + x] = on ? fg : bg;
        if (!p.opaque.empty()) p.opaque[y * 8 + x] = on;
      }
    return p;
  }
  if (!brush->pattern) {
    p.solid = true;
    return p;
  }
  Surface &pat = *brush->pattern;
  p.tile_w = pat.Width(), p.tile_h = pat.Height();
  p.tile.resize(size_t(p.tile_w) * p.tile_h);
  uint32_t fg = Pixel(s.text), bg = Pixel(s.bk);
  for (int y = 0; y < p.tile_h; ++y)
    for (int x = 0; x < p.tile_w; ++x) {
      uint32_t v = pat.Row(y)[x] & 0xFFFFFF;
      // In a monochrome pattern, zero pixels take the text colour and the rest the background
      // colour, as set when the brush is resolved. Colour patterns go through Pixel() to suit a
      // monochrome target.
      p.tile[size_t(y) * p.tile_w + x] = brush->mono_pattern ? (v ? bg : fg) : Pixel(ColorFromPixel(v));
    }
  return p;
}

PangoLayout *Dc::Layout() {
  if (!layout_) layout_.reset(pango_layout_new(SharedContext()));
  return layout_.get();
}

void Dc::BeginDraw() {
  Bitmap *b = TargetBitmap();
  // Window surfaces have no target bitmap and need no conversion.
  if (!b) return;
  if (b->shadowed) b->Load();
  else if (b->is_dib) b->surface->EndDirect();  // the program may have written the bits itself
}

void Dc::EndDraw() {
  Bitmap *b = TargetBitmap();
  if (b && b->shadowed) b->Store();
}

}  // namespace qv::gdi
