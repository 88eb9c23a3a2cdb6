// Pixel buffers wrapped as cairo image surfaces, and PNG output.
#include "gdi/surface.h"

#include <new>

namespace qv::gdi {
namespace {

// Puts cairo views over 32-bit pixel memory, either allocated here or supplied by the caller, and
// copies it out as PNG. Both constructors make the RGB24 view through Wrap, which gives null for
// an empty size or a cairo error; Argb adds an ARGB32 view of the same memory on first request.
// Direct pixel writes belong between BeginDirect and EndDirect, which cover whichever views exist.
cairo_surface_t *Wrap(uint8_t *row0, cairo_format_t format, int width, int height, ptrdiff_t stride) {
  if (width <= 0 || height <= 0) return nullptr;
  // cairo addresses a bottom-up buffer from its first visible row with a negative stride.
  cairo_surface_t *s = cairo_image_surface_create_for_data(row0, format, width, height, static_cast<int>(stride));
  // On failure cairo returns an error surface, not null, and it still has to be destroyed.
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  return s;
}

uint32_t *Zeroed(size_t pixels) {
  // calloc may return null for zero bytes, which would look like running out of memory below.
  if (!pixels) return nullptr;
  auto *p = static_cast<uint32_t *>(std::calloc(pixels, sizeof(uint32_t)));
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace

// own_ is declared before row0_, so the buffer exists when row0_ reads it. The views are declared
// last and so are destroyed before the pixels they point into.
Surface::Surface(int width, int height)
    : width_(width), height_(height), stride_(static_cast<ptrdiff_t>(width) * 4),
      own_(Zeroed(static_cast<size_t>(width > 0 && height > 0 ? width : 0) * (height > 0 ? height : 0))),
      row0_(reinterpret_cast<uint8_t *>(own_.get())) {
  rgb_.reset(Wrap(row0_, CAIRO_FORMAT_RGB24, width, height, stride_));
}

// Takes no ownership: the caller's buffer must outlive this object.
Surface::Surface(uint8_t *row0, int width, int height, ptrdiff_t stride)
    : width_(width), height_(height), stride_(stride), row0_(row0) {
  rgb_.reset(Wrap(row0_, CAIRO_FORMAT_RGB24, width, height, stride_));
}

cairo_surface_t *Surface::Argb() {
  if (!argb_) argb_.reset(Wrap(row0_, CAIRO_FORMAT_ARGB32, width_, height_, stride_));
  return argb_.get();
}

void Surface::BeginDirect() {
  if (rgb_) cairo_surface_flush(rgb_.get());
  if (argb_) cairo_surface_flush(argb_.get());
}

void Surface::EndDirect() {
  if (rgb_) cairo_surface_mark_dirty(rgb_.get());
  if (argb_) cairo_surface_mark_dirty(argb_.get());
}

bool Surface::WritePng(const char *path, bool alpha) {
  if (!rgb_) return false;
  BeginDirect();
  // A copy with a positive stride: cairo's PNG writer wants a plain image, and straight
  // alpha output needs the premultiplied ARGB interpretation.
  CairoSurfacePtr copy(cairo_image_surface_create(alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, width_, height_));
  if (cairo_surface_status(copy.get()) != CAIRO_STATUS_SUCCESS) return false;
  cairo_surface_flush(copy.get());
  uint8_t *dst = cairo_image_surface_get_data(copy.get());
  int dst_stride = cairo_image_surface_get_stride(copy.get());
  for (int y = 0; y < height_; ++y) {
    uint32_t *out = reinterpret_cast<uint32_t *>(dst + static_cast<ptrdiff_t>(y) * dst_stride);
    const uint32_t *in = Row(y);
    // Without alpha the top byte is forced to opaque, so 0x00123456 is stored as 0xFF123456.
    for (int x = 0; x < width_; ++x) out[x] = alpha ? in[x] : (in[x] | 0xFF000000u);
  }
  cairo_surface_mark_dirty(copy.get());
  return cairo_surface_write_to_png(copy.get(), path) == CAIRO_STATUS_SUCCESS;
}

}  // namespace qv::gdi
