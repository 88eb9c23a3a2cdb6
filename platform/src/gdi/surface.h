// A 32-bit BGRA pixel buffer that cairo draws into and pixel operations read and write.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "gdi/cairo_ptr.h"
#include <win32/types.h>

namespace qv::gdi {

// Pixels are little-endian BGRA: 0xAARRGGBB as a uint32_t. Drawing treats them as opaque
// (cairo's RGB24); alpha-aware reads (AlphaBlend, icons) use an ARGB32 view of the same memory.
class Surface {
 public:
  Surface(int width, int height);                                  // owns zeroed pixels
  Surface(uint8_t *row0, int width, int height, ptrdiff_t stride);  // wraps; stride may be negative
  Surface(const Surface &) = delete;
  Surface &operator=(const Surface &) = delete;

  int Width() const { return width_; }
  int Height() const { return height_; }
  ptrdiff_t Stride() const { return stride_; }
  uint32_t *Row(int y) { return reinterpret_cast<uint32_t *>(row0_ + y * stride_); }
  const uint32_t *Row(int y) const { return reinterpret_cast<const uint32_t *>(row0_ + y * stride_); }
  bool Valid() const { return rgb_ != nullptr; }

  cairo_surface_t *Rgb() { return rgb_.get(); }
  cairo_surface_t *Argb();
  // Around direct pixel access: cairo must finish before and forget caches after.
  void BeginDirect();
  void EndDirect();
  // Writes the pixels as an opaque (or, with `alpha`, a straight-alpha) PNG.
  bool WritePng(const char *path, bool alpha = false);

 private:
  int width_, height_;
  ptrdiff_t stride_;
  // Owned pixels come zeroed from calloc: a large buffer is mapped from the system already
  // zero and costs nothing until it is drawn on (a screen-sized DC that is only measured
  // on never touches most of its pages).
  struct FreePixels {
    void operator()(uint32_t *p) const { std::free(p); }
  };
  std::unique_ptr<uint32_t[], FreePixels> own_;
  uint8_t *row0_;
  CairoSurfacePtr rgb_, argb_;
};

inline uint32_t PixelFromColor(COLORREF c) {
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
inline COLORREF ColorFromPixel(uint32_t p) {
  return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
}

}  // namespace qv::gdi
