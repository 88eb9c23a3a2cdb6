// Pixel-level raster operations on surfaces: ROP2/ROP3 arithmetic and clipped span walking.
#pragma once
#include <algorithm>
#include <cstdint>

#include "gdi/dc.h"

namespace qv::gdi {

// A ternary raster operation over pattern, source and destination bits; the code is the
// truth table indexed by P*4 + S*2 + D (the high byte of the ROP3 constants).
inline uint32_t Rop3(uint8_t code, uint32_t p, uint32_t s, uint32_t d) {
  switch (code) {
    case 0x00: return 0;
    case 0xFF: return 0xFFFFFFFFu;
    case 0xCC: return s;
    case 0xF0: return p;
    case 0xAA: return d;
    case 0x55: return ~d;
    case 0x33: return ~s;
    case 0x66: return s ^ d;
    case 0x5A: return p ^ d;
    case 0x88: return s & d;
    case 0xEE: return s | d;
    case 0x44: return s & ~d;
    case 0xC0: return p & s;
    case 0xBB: return ~s | d;
    default: break;
  }
  uint32_t r = 0;
  for (int i = 0; i < 8; ++i) {
    if (!((code >> i) & 1)) continue;
    r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  }
  return r;
}

// The ROP3 code that applies a binary (pen) raster operation R2_* with the pen as pattern.
inline uint8_t Rop3FromRop2(int rop2) {
  int table = rop2 - 1;  // bit index P*2 + D
  uint8_t code = 0;
  for (int i = 0; i < 8; ++i) {
    int pbit = (i >> 2) & 1, dbit = i & 1;
    if ((table >> (pbit * 2 + dbit)) & 1) code |= uint8_t(1 << i);
  }
  return code;
}

// Calls fn(y, x0, x1) for every span of `clip` inside `r` (surface coordinates).
template <class F>
void ForEachSpan(const Shape &clip, const RECT &r, F &&fn) {
  for (const Band &band : clip.Bands()) {
    if (band.bottom <= r.top) continue;
    if (band.top >= r.bottom) break;
    int y0 = std::max<int>(band.top, r.top), y1 = std::min<int>(band.bottom, r.bottom);
    for (auto &span : band.spans) {
      int x0 = std::max<int>(span.first, r.left), x1 = std::min<int>(span.second, r.right);
      if (x0 >= x1) continue;
      for (int y = y0; y < y1; ++y) fn(y, x0, x1);
    }
  }
}

// Fills `r` (surface coordinates) within the DC's clip with a paint through a ROP3 (no source).
void FillPixels(Dc &dc, const RECT &r, const Paint &paint, uint8_t rop3);
// Fills a region shape (surface coordinates) the same way.
void FillShape(Dc &dc, const Shape &shape, const Paint &paint, uint8_t rop3);
// Applies an 8-bit coverage mask (as drawn by cairo into an A8 surface whose (0,0) is surface
// point `at`) with a paint and a ROP3: what non-copy ROP2 modes draw through.
void ApplyMask(Dc &dc, cairo_surface_t *mask, POINT at, const Paint &paint, uint8_t rop3);

}  // namespace qv::gdi
