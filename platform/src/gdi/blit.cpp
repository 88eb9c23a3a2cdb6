// Blits: BitBlt, StretchBlt, PatBlt, MaskBlt, AlphaBlend, TransparentBlt, DIB-to-device and pixels.
#include <cmath>
#include <cstring>

#include <win32/error.h>

#include "gdi/pixels.h"

using namespace qv::gdi;

namespace {

// A ROP3 code is a truth table indexed by pattern (4), source (2) and destination (1). The source
// matters when entries that differ only in the source bit disagree: 0xCC compares 0x33 with 0x00
// and uses it, 0xF0 compares 0x30 with 0x30 and does not.
bool UsesSource(uint8_t code) { return ((code >> 2) & 0x33) != (code & 0x33); }
// The same test on the pattern bit: 0xF0 compares 0x0F with 0x00, 0xCC compares 0x0C with 0x0C.
bool UsesPattern(uint8_t code) { return ((code >> 4) & 0x0F) != (code & 0x0F); }

// A copy of the source rectangle (so that overlapping blits within one surface read the old
// pixels), with source pixels already in the destination's colour model.
struct Source {
  int x0 = 0, y0 = 0, w = 0, h = 0;  // surface rectangle of the source, w/h signed
  int cw = 0, ch = 0;                // copy size
  int left = 0, top = 0;             // copy origin in the source surface
  std::vector<uint32_t> pixels;
  uint32_t At(int sx, int sy) const {
    sx -= left, sy -= top;
    if (sx < 0 || sy < 0 || sx >= cw || sy >= ch) return 0;
    return pixels[size_t(sy) * cw + sx];
  }
};

// Maps both corners to the surface and copies the part that lies on it. x0, y0, w and h keep the
// unclipped signed rectangle, so clipping does not shift the scaling: surface x from -5 to 15
// gives x0 -5 and w 20, but left 0 and cw 15. With `convert` false the pixels stay raw.
bool TakeSource(Dc &src, Dc &dst, int x, int y, int w, int h, Source &out, bool convert) {
  Surface *surface = src.Target();
  if (!surface) return false;
  POINT a = src.PointToSurface(x, y), b = src.PointToSurface(x + w, y + h);
  out.x0 = a.x, out.y0 = a.y, out.w = b.x - a.x, out.h = b.y - a.y;
  out.left = std::max(0, int(std::min(a.x, b.x))), out.top = std::max(0, int(std::min(a.y, b.y)));
  int right = std::min(surface->Width(), int(std::max(a.x, b.x))), bottom = std::min(surface->Height(), int(std::max(a.y, b.y)));
  out.cw = std::max(0, right - out.left), out.ch = std::max(0, bottom - out.top);
  out.pixels.resize(size_t(out.cw) * out.ch);
  surface->BeginDirect();
  bool mono_src = src.MonoTarget(), mono_dst = dst.MonoTarget();
  // Going from colour to monochrome, pixels equal to the source DC's background colour become
  // white and the others black; the compare ignores the top byte.
  uint32_t fg = dst.Pixel(dst.s.text), bg = dst.Pixel(dst.s.bk), src_bk = PixelFromColor(src.s.bk & 0xFFFFFF);
  // A source clipped to nothing has no pixels to take (and no buffer to take them into).
  for (int r = 0; out.cw > 0 && r < out.ch; ++r) {
    const uint32_t *row = surface->Row(out.top + r) + out.left;
    uint32_t *o = out.pixels.data() + size_t(r) * out.cw;
    std::memcpy(o, row, size_t(out.cw) * 4);
    if (!convert || mono_src == mono_dst) continue;
    for (int i = 0; i < out.cw; ++i) {
      // Monochrome to colour: 1 bits take the background colour, 0 bits the text colour.
      if (mono_src) o[i] = (o[i] & 0xFFFFFF) ? bg : fg;
      else o[i] = (o[i] & 0xFFFFFF) == src_bk ? 0xFFFFFF : 0;
    }
  }
  return true;
}

struct Target {
  int x0, y0, w, h;  // signed surface rectangle
  // Normalises mirrored rectangles: x0 10 with w -4 spans 6 to 10.
  RECT Bounds() const { return {std::min(x0, x0 + w), std::min(y0, y0 + h), std::max(x0, x0 + w), std::max(y0, y0 + h)}; }
};

Target DestRect(Dc &dc, int x, int y, int w, int h) {
  POINT a = dc.PointToSurface(x, y), b = dc.PointToSurface(x + w, y + h);
  return {a.x, a.y, b.x - a.x, b.y - a.y};
}

// Source coordinate of destination pixel p for a (possibly mirrored) stretch.
inline int MapCoord(int p, const Target &t, int tx0, int tw, int sx0, int sw) {
  (void)t;
  // Samples at pixel centres: stretching 2 source pixels over 4, pixels 0 and 1 take source 0 and
  // pixels 2 and 3 source 1. Mirrored with tx0 10 and tw -4, pixel 9 gives f 0.125, near the start
  // of the source.
  double f = (p - tx0 + 0.5) / tw;  // tw signed: mirrored destinations walk backwards
  return sx0 + int(std::floor(f * sw));
}

template <class PixelFn>
void ForTarget(Dc &dc, const Target &t, PixelFn fn) {
  Surface *surface = dc.Target();
  // Leaving on an empty target also keeps MapCoord, called from fn, from dividing by zero.
  if (!surface || t.w == 0 || t.h == 0) return;
  surface->BeginDirect();
  ForEachSpan(dc.Clip(), t.Bounds(), [&](int y, int x0, int x1) {
    uint32_t *row = surface->Row(y);
    for (int x = x0; x < x1; ++x) fn(x, y, row[x]);
  });
  surface->EndDirect();
}

BOOL Blit(Dc &dc, const Target &t, Dc *src, int sx, int sy, int sw, int sh, DWORD rop, const Bitmap *mask = nullptr,
          int mx = 0, int my = 0) {
  // Bits 16 to 23 hold the ROP, 0xCC for SRCCOPY; with a mask the top byte is a second ROP for
  // pixels whose mask bit is 0.
  uint8_t fore = uint8_t((rop >> 16) & 0xFF), back = mask ? uint8_t((rop >> 24) & 0xFF) : fore;
  bool need_src = UsesSource(fore) || UsesSource(back);
  Source s;
  std::unique_ptr<DrawScope> src_scope;
  // A source is demanded only when a ROP reads it, so a pattern fill through BitBlt works with a
  // null source DC. The copy is complete before the first destination pixel changes.
  if (need_src) {
    if (!src) return FALSE;
    if (src != &dc) src_scope = std::make_unique<DrawScope>(*src);
    if (!TakeSource(*src, dc, sx, sy, sw, sh, s, true)) return FALSE;
  }
  Paint paint = dc.Resolve(dc.s.brush.get());
  // A null brush counts as solid 0 when the foreground ROP needs a pattern; PatBlt draws nothing
  // in that case.
  if (UsesPattern(fore) && paint.none) paint.none = false, paint.solid = true, paint.color = 0;
  DrawScope scope(dc);
  if (mask) const_cast<Bitmap *>(mask)->Load();
  // Equal sizes without mirroring map by plain offsets, which skips the floating-point work of
  // MapCoord for each pixel.
  bool straight = need_src && std::abs(s.w) == std::abs(t.w) && std::abs(s.h) == std::abs(t.h) && s.w > 0 && s.h > 0 &&
                  t.w > 0 && t.h > 0;
  ForTarget(dc, t, [&](int x, int y, uint32_t &px) {
    uint32_t sp = 0;
    if (need_src) {
      int ix = straight ? s.x0 + (x - t.x0) : MapCoord(x, t, t.x0, t.w, s.x0, s.w);
      int iy = straight ? s.y0 + (y - t.y0) : MapCoord(y, t, t.y0, t.h, s.y0, s.h);
      sp = s.At(ix, iy);
    }
    uint8_t code = fore;
    if (mask) {
      int ux = mx + (x - t.x0), uy = my + (y - t.y0);
      // Positions outside the mask bitmap count as 0 and take the background ROP.
      bool bit = ux >= 0 && uy >= 0 && ux < mask->Width() && uy < mask->Height() && (mask->surface->Row(uy)[ux] & 0xFFFFFF);
      code = bit ? fore : back;
    }
    if (code == 0xCC) {
      px = sp;
      return;
    }
    // Gaps of a transparent brush leave the destination alone, but only for ROPs that use the
    // pattern.
    if (paint.Transparent() && UsesPattern(code) && !paint.OpaqueAt(x, y)) return;
    px = Rop3(code, paint.At(x, y), sp, px);
  });
  return TRUE;
}

// Scales one 0 to 255 value by another with rounding: Mul(255, 200) is 200, and Mul(200, 127) is
// 25527 / 255, so 100.
uint8_t Mul(uint32_t a, uint32_t b) { return uint8_t((a * b + 127) / 255); }

}  // namespace

BOOL BitBlt(HDC h, int x, int y, int w, int hh, HDC src, int sx, int sy, DWORD rop) {
  DC_OR(h, FALSE);
  auto s = src ? LookupDc(src) : nullptr;
  // The mask drops flag bits above the ROP. Both sides get the same logical size, yet differing
  // mappings of the two DCs can still make Blit stretch.
  return Blit(dc, DestRect(dc, x, y, w, hh), s.get(), sx, sy, w, hh, rop & 0x00FFFFFF);
}

BOOL StretchBlt(HDC h, int x, int y, int w, int hh, HDC src, int sx, int sy, int sw, int sh, DWORD rop) {
  DC_OR(h, FALSE);
  auto s = src ? LookupDc(src) : nullptr;
  // Negative sizes mirror: a source at surface x 10 with width -4 is walked from pixel 9 down to
  // 6.
  return Blit(dc, DestRect(dc, x, y, w, hh), s.get(), sx, sy, sw, sh, rop & 0x00FFFFFF);
}

BOOL PatBlt(HDC h, int x, int y, int w, int hh, DWORD rop) {
  DC_OR(h, FALSE);
  uint8_t code = uint8_t((rop >> 16) & 0xFF);
  // There is no source DC to read, so such ROPs are refused.
  if (UsesSource(code)) return FALSE;
  Target t = DestRect(dc, x, y, w, hh);
  DrawScope scope(dc);
  Paint paint = dc.Resolve(dc.s.brush.get());
  if (UsesPattern(code) && paint.none) return TRUE;
  FillPixels(dc, t.Bounds(), paint, code);
  return TRUE;
}

BOOL MaskBlt(HDC h, int x, int y, int w, int hh, HDC src, int sx, int sy, HBITMAP mask, int mx, int my, DWORD rop4) {
  DC_OR(h, FALSE);
  auto s = src ? LookupDc(src) : nullptr;
  auto m = mask ? LookupAs<Bitmap>(mask) : nullptr;
  if (mask && (!m || !m->Mono())) return FALSE;
  return Blit(dc, DestRect(dc, x, y, w, hh), s.get(), sx, sy, w, hh, m ? rop4 : (rop4 & 0x00FFFFFF), m.get(), mx, my);
}

BOOL AlphaBlend(HDC h, int x, int y, int w, int hh, HDC src, int sx, int sy, int sw, int sh, BLENDFUNCTION blend) {
  DC_OR(h, FALSE);
  auto s = LookupDc(src);
  if (!s || blend.BlendOp != AC_SRC_OVER || w < 0 || hh < 0 || sw < 0 || sh < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Surface *ss = s->Target();
  if (!ss) return FALSE;
  POINT so = s->PointToSurface(sx, sy);
  if (so.x < 0 || so.y < 0 || so.x + sw > ss->Width() || so.y + sh > ss->Height()) {
    SetLastError(ERROR_INVALID_PARAMETER);  // the source must lie inside its bitmap
    return FALSE;
  }
  Source source;
  {
    DrawScope src_scope(*s);
    if (!TakeSource(*s, dc, sx, sy, sw, sh, source, false)) return FALSE;
  }
  Target t = DestRect(dc, x, y, w, hh);
  DrawScope scope(dc);
  uint32_t ca = blend.SourceConstantAlpha;
  bool per_pixel = blend.AlphaFormat & AC_SRC_ALPHA;
  ForTarget(dc, t, [&](int px, int py, uint32_t &d) {
    uint32_t sp = source.At(MapCoord(px, t, t.x0, t.w, source.x0, source.w), MapCoord(py, t, t.y0, t.h, source.y0, source.h));
    // Source pixels are premultiplied when they carry alpha; the constant alpha scales all four.
    uint32_t sa = per_pixel ? sp >> 24 : 255;
    uint32_t sb = sp & 255, sg = (sp >> 8) & 255, sr = (sp >> 16) & 255;
    // With constant alpha 128 an opaque red of 255 becomes sr 128 and sa 128; inv is 127, and over
    // a destination red of 200 the result is 128 + 100 = 228.
    sb = Mul(sb, ca), sg = Mul(sg, ca), sr = Mul(sr, ca), sa = Mul(sa, ca);
    uint32_t inv = 255 - sa;
    uint32_t db = d & 255, dg = (d >> 8) & 255, dr = (d >> 16) & 255, da = d >> 24;
    // The clamp matters when a source colour exceeds its alpha, as in data that is not
    // premultiplied: a sum above 255 would spill into the next channel.
    d = std::min<uint32_t>(255, sb + Mul(db, inv)) | (std::min<uint32_t>(255, sg + Mul(dg, inv)) << 8) |
        (std::min<uint32_t>(255, sr + Mul(dr, inv)) << 16) | (std::min<uint32_t>(255, sa + Mul(da, inv)) << 24);
  });
  return TRUE;
}

BOOL TransparentBlt(HDC h, int x, int y, int w, int hh, HDC src, int sx, int sy, int sw, int sh, UINT transparent) {
  DC_OR(h, FALSE);
  auto s = LookupDc(src);
  if (!s || w <= 0 || hh <= 0 || sw <= 0 || sh <= 0) return FALSE;
  Source source;
  {
    DrawScope src_scope(*s);
    if (!TakeSource(*s, dc, sx, sy, sw, sh, source, false)) return FALSE;
  }
  uint32_t key = PixelFromColor(transparent & 0xFFFFFF);
  Target t = DestRect(dc, x, y, w, hh);
  DrawScope scope(dc);
  ForTarget(dc, t, [&](int px, int py, uint32_t &d) {
    uint32_t sp = source.At(MapCoord(px, t, t.x0, t.w, source.x0, source.w), MapCoord(py, t, t.y0, t.h, source.y0, source.h));
    // The key is compared without the top byte, yet a pixel that differs is copied whole, top byte
    // included.
    if ((sp & 0xFFFFFF) != key) d = sp;
  });
  return TRUE;
}

BOOL GradientFill(HDC h, PTRIVERTEX v, ULONG nv, PVOID mesh, ULONG nm, ULONG mode) {
  DC_OR(h, FALSE);
  if (!v || !mesh || mode > GRADIENT_FILL_TRIANGLE) return FALSE;
  DrawScope scope(dc);
  // Takes the high byte of each 16-bit channel and rounds: from 0xFF00 to 0 at f 0.5 is 127.5 +
  // 0.5, so 128.
  auto channel = [](COLOR16 a, COLOR16 b, double f) { return uint32_t(((a >> 8) + ((b >> 8) - (a >> 8)) * f) + 0.5) & 255; };
  for (ULONG i = 0; i < nm; ++i) {
    if (mode == GRADIENT_FILL_TRIANGLE) {
      auto &tri = static_cast<GRADIENT_TRIANGLE *>(mesh)[i];
      // Elements are checked as they are reached, so those before a bad index have already been
      // handled when FALSE is returned.
      if (tri.Vertex1 >= nv || tri.Vertex2 >= nv || tri.Vertex3 >= nv) return FALSE;
      const TRIVERTEX *p[3] = {&v[tri.Vertex1], &v[tri.Vertex2], &v[tri.Vertex3]};
      POINT q[3];
      for (int k = 0; k < 3; ++k) q[k] = dc.PointToSurface(p[k]->x, p[k]->y);
      // Twice the signed area. Zero means the corners lie on one line and the triangle is skipped;
      // the sign cancels in a and b, so either winding works.
      double den = double(q[1].y - q[2].y) * (q[0].x - q[2].x) + double(q[2].x - q[1].x) * (q[0].y - q[2].y);
      if (den == 0) continue;
      Target t{std::min({q[0].x, q[1].x, q[2].x}), std::min({q[0].y, q[1].y, q[2].y}), 0, 0};
      t.w = std::max({q[0].x, q[1].x, q[2].x}) - t.x0 + 1, t.h = std::max({q[0].y, q[1].y, q[2].y}) - t.y0 + 1;
      ForTarget(dc, t, [&](int x, int y, uint32_t &d) {
        // a, b and c are the weights of the three corners: they sum to 1, and at corner 0 a is 1
        // and the others 0. A pixel is inside when none is negative, with a small tolerance for
        // rounding on the edges.
        double a = ((q[1].y - q[2].y) * (x - q[2].x) + (q[2].x - q[1].x) * (y - q[2].y)) / den;
        double b = ((q[2].y - q[0].y) * (x - q[2].x) + (q[0].x - q[2].x) * (y - q[2].y)) / den;
        double c = 1 - a - b;
        if (a < -1e-9 || b < -1e-9 || c < -1e-9) return;
        auto mix = [&](COLOR16 TRIVERTEX::*f) {
          return uint32_t(std::lround((p[0]->*f >> 8) * a + (p[1]->*f >> 8) * b + (p[2]->*f >> 8) * c)) & 255;
        };
        d = mix(&TRIVERTEX::Blue) | (mix(&TRIVERTEX::Green) << 8) | (mix(&TRIVERTEX::Red) << 16) | (mix(&TRIVERTEX::Alpha) << 24);
      });
      continue;
    }
    auto &gr = static_cast<GRADIENT_RECT *>(mesh)[i];
    if (gr.UpperLeft >= nv || gr.LowerRight >= nv) return FALSE;
    const TRIVERTEX &a = v[gr.UpperLeft], &b = v[gr.LowerRight];
    POINT pa = dc.PointToSurface(a.x, a.y), pb = dc.PointToSurface(b.x, b.y);
    Target t{std::min(pa.x, pb.x), std::min(pa.y, pb.y), std::abs(pb.x - pa.x), std::abs(pb.y - pa.y)};
    bool vertical = mode == GRADIENT_FILL_RECT_V;
    // Picks the corner that comes first on the surface, so reversed vertices or a flipped mapping
    // keep each colour at its own side.
    const TRIVERTEX &first = (vertical ? pa.y <= pb.y : pa.x <= pb.x) ? a : b, &last = &first == &a ? b : a;
    int span = vertical ? t.h : t.w;
    ForTarget(dc, t, [&](int x, int y, uint32_t &d) {
      // Runs from 0 to (span - 1) / span: over 4 pixels f is 0, 0.25, 0.5 and 0.75, so the last
      // colour is approached, not reached.
      double f = span ? double(vertical ? y - t.y0 : x - t.x0) / span : 0;
      d = channel(first.Blue, last.Blue, f) | (channel(first.Green, last.Green, f) << 8) |
          (channel(first.Red, last.Red, f) << 16) | (channel(first.Alpha, last.Alpha, f) << 24);
    });
  }
  return TRUE;
}

COLORREF SetPixel(HDC h, int x, int y, COLORREF color) {
  DC_OR(h, CLR_INVALID);
  POINT p = dc.PointToSurface(x, y);
  // Tested before the row is indexed directly; a point outside the clip is refused and nothing is
  // drawn.
  if (!dc.Clip().Contains(p.x, p.y)) return CLR_INVALID;
  DrawScope scope(dc);
  uint32_t px = dc.Pixel(color);
  dc.Target()->BeginDirect();
  dc.Target()->Row(p.y)[p.x] = px;
  dc.Target()->EndDirect();
  return ColorFromPixel(px);
}

BOOL SetPixelV(HDC h, int x, int y, COLORREF color) { return SetPixel(h, x, y, color) != CLR_INVALID; }

COLORREF GetPixel(HDC h, int x, int y) {
  DC_OR(h, CLR_INVALID);
  POINT p = dc.PointToSurface(x, y);
  if (!dc.Clip().Contains(p.x, p.y)) return CLR_INVALID;
  // Fetches what the application may have written straight into a DIB's bits.
  if (Bitmap *b = dc.TargetBitmap()) b->Load();
  dc.Target()->BeginDirect();
  return ColorFromPixel(dc.Target()->Row(p.y)[p.x]);
}

static int DibToDevice(Dc &dc, const Target &t, const void *bits, const BITMAPINFO *info, UINT usage, int sx, int sy,
                       int sw, int sh, DWORD rop, UINT start, UINT lines) {
  DibFormat f;
  if (!bits || !ReadBitmapInfo(info, SIZE_MAX / 2, usage, f, nullptr)) return 0;
  // The DIB becomes a temporary memory DC so that the ordinary blit handles every ROP and stretch.
  auto mem = std::make_shared<Dc>(Kind::MemDc);
  // White counts as background, so on a monochrome destination the white pixels of the DIB become
  // 1 bits and the others 0.
  mem->s.bk = 0xFFFFFF;
  auto bitmap = Bitmap::CreateDib(f);
  if (!bitmap) return 0;
  UINT first = std::min<UINT>(start, UINT(f.height)), count = std::min<UINT>(lines, UINT(f.height) - first);
  std::memcpy(bitmap->bits + f.Stride() * first, bits, f.Stride() * count);
  bitmap->native_changed = true;
  // Shadowed formats are decoded into their surface here; for direct formats the memcpy has
  // already filled the surface's memory and Load returns early.
  bitmap->Load();
  bitmap->surface->EndDirect();
  mem->s.bitmap = bitmap;
  // DIB source coordinates count rows from the bottom for bottom-up DIBs.
  int top = f.top_down ? sy : f.height - sy - sh;
  return Blit(dc, t, mem.get(), sx, top, sw, sh, rop & 0x00FFFFFF) ? int(sh ? std::abs(sh) : 0) : 0;
}

int SetDIBitsToDevice(HDC h, int x, int y, DWORD w, DWORD hh, int sx, int sy, UINT start, UINT lines, const void *bits,
                      const BITMAPINFO *info, UINT usage) {
  DC_OR(h, 0);
  return Guard(0, [&] {
    int n = DibToDevice(dc, DestRect(dc, x, y, int(w), int(hh)), bits, info, usage, sx, sy, int(w), int(hh), SRCCOPY,
                        start, lines);
    return n ? int(lines) : 0;
  });
}

int StretchDIBits(HDC h, int x, int y, int w, int hh, int sx, int sy, int sw, int sh, const void *bits,
                  const BITMAPINFO *info, UINT usage, DWORD rop) {
  DC_OR(h, 0);
  return Guard(0, [&] {
    // The huge line count is cut to the DIB's height by DibToDevice, so the whole image is taken.
    int n = DibToDevice(dc, DestRect(dc, x, y, w, hh), bits, info, usage, sx, sy, sw, sh, rop, 0, UINT(INT32_MAX));
    return n ? std::abs(sh) : 0;
  });
}
