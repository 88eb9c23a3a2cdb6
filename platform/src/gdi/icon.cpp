// Icon and cursor objects: creation from bitmaps and images, copies, information and drawing.
#include "gdi/icon.h"

#include <algorithm>
#include <cstring>

#include <win32/error.h>
#include <win32/icon.h>

#include "gdi/pixels.h"

namespace qv::gdi {
namespace {

// Turns PNG data, DIB data or a pair of bitmaps into Icon objects and reads them back as pixels,
// PNG data, bitmaps or drawing. Resource bits go through IconFromImage, which picks FromPng or
// FromDib, while bitmaps are copied by CreateIconIndirect; both paths end in InsertIcon, which
// yields the handle. The readers depend on has_alpha: when set, the colour surface is
// premultiplied ARGB and the mask is ignored for the image, otherwise the mask decides what shows.
// An icon without a colour surface keeps its image in the lower half of a mask of double height.
struct PngReader {
  const uint8_t *at;
  size_t left;
};

// Cairo wants the full length or an error, so a truncated file fails here instead of reading past
// the buffer. The reader moves forward with each successful call.
cairo_status_t ReadPng(void *closure, unsigned char *data, unsigned int length) {
  auto *r = static_cast<PngReader *>(closure);
  if (length > r->left) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, r->at, length);
  r->at += length, r->left -= length;
  return CAIRO_STATUS_SUCCESS;
}

// Picks the nearest source pixel without blending, so mask values and premultiplied colours stay
// valid. Going from 32 to 16 pixels, output column 5 reads column 5 * 32 / 16 = 10; the division
// rounds down, so the index stays below the source size.
std::shared_ptr<Surface> Scaled(const Surface &src, int w, int h) {
  auto out = std::make_shared<Surface>(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) out->Row(y)[x] = src.Row(y * src.Height() / h)[x * src.Width() / w];
  return out;
}

std::shared_ptr<Icon> FromPng(const uint8_t *bits, size_t size) {
  PngReader reader{bits, size};
  CairoSurfacePtr png(cairo_image_surface_create_from_png_stream(ReadPng, &reader));
  // Cairo returns a surface in an error state rather than null when decoding fails, so the status
  // is what has to be tested.
  if (cairo_surface_status(png.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  int w = cairo_image_surface_get_width(png.get()), h = cairo_image_surface_get_height(png.get());
  if (w <= 0 || h <= 0 || w > 1024 || h > 1024) return nullptr;
  auto icon = std::make_shared<Icon>();
  icon->width = w, icon->height = h, icon->has_alpha = true;
  icon->color = std::make_shared<Surface>(w, h);
  icon->mask = std::make_shared<Surface>(w, h);
  cairo_surface_flush(png.get());
  const uint8_t *data = cairo_image_surface_get_data(png.get());
  int stride = cairo_image_surface_get_stride(png.get());
  bool argb = cairo_image_surface_get_format(png.get()) == CAIRO_FORMAT_ARGB32;
  for (int y = 0; y < h; ++y) {
    const uint32_t *row = reinterpret_cast<const uint32_t *>(data + ptrdiff_t(y) * stride);
    for (int x = 0; x < w; ++x) {
      // A format without alpha leaves the top byte undefined, so it is forced to opaque.
      uint32_t p = argb ? row[x] : (row[x] | 0xFF000000u);  // cairo's ARGB32 is premultiplied, as icons are
      icon->color->Row(y)[x] = p;
      // The mask follows the alpha: black wherever the pixel has any coverage, white where it is
      // fully transparent.
      icon->mask->Row(y)[x] = (p >> 24) ? 0 : 0xFFFFFF;
    }
  }
  return icon;
}

// Reads a colour image followed by a 1-bpp mask of the same size. Returns null for a short header,
// a height that cannot be two stacked images, or colour bits that run past the end.
std::shared_ptr<Icon> FromDib(const uint8_t *bits, size_t size) {
  DibFormat f;
  size_t header = 0;
  if (size < sizeof(BITMAPINFOHEADER)) return nullptr;
  BITMAPINFOHEADER h;
  std::memcpy(&h, bits, sizeof(h));
  // The height must be positive and even because it counts two images: 64 stands for a 32-pixel
  // icon.
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biHeight <= 0 || h.biHeight % 2) return nullptr;
  // The header's height counts the colour image and the AND mask together.
  // Counted in size_t: a header size near 4 GB must not wrap to a copy shorter than the header.
  std::vector<uint8_t> copy(bits, bits + std::min<size_t>(size, size_t(h.biSize) + 256 * 4 + 12));
  auto *hc = reinterpret_cast<BITMAPINFOHEADER *>(copy.data());
  // The halving is done in a private copy, because the caller's bits are const and ReadBitmapInfo
  // has to see the height of the colour image alone.
  hc->biHeight = h.biHeight / 2;
  if (!ReadBitmapInfo(reinterpret_cast<const BITMAPINFO *>(copy.data()), copy.size(), DIB_RGB_COLORS, f, &header))
    return nullptr;
  DibFormat m;
  m.width = f.width, m.height = f.height, m.bpp = 1, m.colors = DefaultColors(1);
  // Only missing colour bits reject the image. If just the mask is cut off, has_mask is false and
  // the mask rows are not decoded.
  if (header + f.Bytes() + m.Bytes() > size && header + f.Bytes() > size) return nullptr;
  bool has_mask = header + f.Bytes() + m.Bytes() <= size;
  auto icon = std::make_shared<Icon>();
  icon->width = f.width, icon->height = f.height;
  icon->color = std::make_shared<Surface>(f.width, f.height);
  icon->mask = std::make_shared<Surface>(f.width, f.height);
  const uint8_t *xor_bits = bits + header, *and_bits = xor_bits + f.Bytes();
  for (int y = 0; y < f.height; ++y) {
    DecodeRow(f, xor_bits + f.RowOffset(y), icon->color->Row(y));
    if (has_mask) DecodeRow(m, and_bits + m.RowOffset(y), icon->mask->Row(y));
  }
  // Many 32-bpp images leave the fourth byte zero throughout. One non-zero value is enough to
  // treat the whole image as having alpha; with none, the mask is used as for the lower depths.
  if (f.bpp == 32) {
    for (int y = 0; y < f.height && !icon->has_alpha; ++y)
      for (int x = 0; x < f.width; ++x)
        if (icon->color->Row(y)[x] >> 24) icon->has_alpha = true;
  }
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) {
      uint32_t &p = icon->color->Row(y)[x];
      if (!icon->has_alpha) {
        // Without alpha the top byte records the mask, opaque where it is black. The colour under
        // a white mask is kept, because DrawIconEx XORs it onto the screen.
        p = (icon->mask->Row(y)[x] & 0xFFFFFF) ? (p & 0xFFFFFF) : (p | 0xFF000000u);
        continue;
      }
      // Straight alpha in the file; drawing wants premultiplied.
      uint32_t a = p >> 24;
      // Scales a channel by alpha, rounding to nearest: 200 at alpha 128 gives (25600 + 127) / 255
      // = 100.
      auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
      p = (a << 24) | (mul((p >> 16) & 255) << 16) | (mul((p >> 8) & 255) << 8) | mul(p & 255);
    }
  return icon;
}

}  // namespace

// A null icon gives a null handle, so a failed creation can be passed straight through.
HICON InsertIcon(std::shared_ptr<Icon> icon) {
  if (!icon) return nullptr;
  return static_cast<HICON>(Insert(std::move(icon)));
}

// Decodes one image and scales it if asked. A cx or cy of 0 keeps that dimension of the image.
// Returns null when the data cannot be decoded; the caller sets the error code.
std::shared_ptr<Icon> IconFromImage(const uint8_t *bits, size_t size, bool is_icon, int cx, int cy) {
  POINT hot{0, 0};
  if (!is_icon) {  // cursor resources start with the hot spot
    if (size < 4) return nullptr;
    // Two little-endian 16-bit values, x then y. The image proper starts after them, so the
    // pointer and the size move together.
    hot = {LONG(bits[0] | (bits[1] << 8)), LONG(bits[2] | (bits[3] << 8))};
    bits += 4, size -= 4;
  }
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // The size is tested first so that memcmp never reads beyond a short buffer; whatever lacks the
  // PNG signature is tried as a DIB.
  std::shared_ptr<Icon> icon = size >= 8 && std::memcmp(bits, kPng, 8) == 0 ? FromPng(bits, size) : FromDib(bits, size);
  if (!icon) return nullptr;
  icon->is_icon = is_icon, icon->hotspot = hot;
  if ((cx && cx != icon->width) || (cy && cy != icon->height)) {
    int w = cx ? cx : icon->width, h = cy ? cy : icon->height;
    // The hot spot moves with the image: x = 8 in a 32-pixel cursor becomes 16 at 64 pixels. It
    // has to be computed before width and height are overwritten.
    icon->hotspot = {LONG(hot.x * w / icon->width), LONG(hot.y * h / icon->height)};
    icon->color = Scaled(*icon->color, w, h);
    icon->mask = Scaled(*icon->mask, w, h);
    icon->width = w, icon->height = h;
  }
  return icon;
}

// Fills out with one 32-bit pixel per position, top row first, either premultiplied or straight as
// asked. Returns false for an unknown handle or an icon without a mask or size.
bool IconArgb(HICON handle, bool premultiplied, IconPixels &out) {
  auto icon = LookupAs<Icon>(handle);
  if (!icon || !icon->mask || icon->width <= 0 || icon->height <= 0) return false;
  out.width = icon->width, out.height = icon->height, out.hotspot = icon->hotspot;
  // Starts from transparent black, so the pixels that the mask leaves out can simply be skipped.
  out.pixels.assign(static_cast<size_t>(icon->width) * static_cast<size_t>(icon->height), 0);
  for (int y = 0; y < icon->height; ++y)
    for (int x = 0; x < icon->width; ++x) {
      uint32_t &p = out.pixels[static_cast<size_t>(y) * static_cast<size_t>(icon->width) + static_cast<size_t>(x)];
      if (icon->has_alpha) {
        p = icon->color->Row(y)[x];
        uint32_t a = p >> 24;
        // Alpha 0 would divide by zero and alpha 255 changes nothing, so only partial alpha is
        // converted.
        if (!premultiplied && a && a < 255) {
          // The reverse of the premultiplication, rounded: 100 at alpha 128 gives (25500 + 64) /
          // 128 = 199. The limit of 255 catches channels larger than their alpha.
          auto div = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
          p = (a << 24) | (div((p >> 16) & 255) << 16) | (div((p >> 8) & 255) << 8) | div(p & 255);
        }
        continue;
      }
      // Through the mask: where it is black the image shows; white leaves the screen (and
      // the few inverting pixels) out.
      if (icon->mask->Row(y)[x] & 0xFFFFFF) continue;
      // A monochrome icon has no colour surface; its image lies icon->height rows further down in
      // the mask.
      uint32_t c = icon->color ? icon->color->Row(y)[x] : icon->mask->Row(y + icon->height)[x];
      p = 0xFF000000u | (c & 0xFFFFFF);
    }
  return true;
}

namespace {
cairo_status_t AppendPng(void *closure, const unsigned char *data, unsigned int length) {
  // The callback runs inside cairo's C code, which an exception must not cross, so running out of
  // memory is turned into a write error.
  try {
    static_cast<std::string *>(closure)->append(reinterpret_cast<const char *>(data), length);
    return CAIRO_STATUS_SUCCESS;
  } catch (const std::bad_alloc &) {
    return CAIRO_STATUS_WRITE_ERROR;
  }
}
}  // namespace

bool IconPng(HICON icon, std::string &png) {
  png.clear();
  IconPixels image;
  // Premultiplied pixels are requested because cairo's ARGB32 surfaces hold them that way.
  if (!IconArgb(icon, true, image)) return false;
  CairoSurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return false;
  // Cairo requires a flush before its pixels are touched directly and mark_dirty afterwards. Rows
  // are copied one at a time because the stride may be wider than the image.
  cairo_surface_flush(surface.get());
  uint8_t *data = cairo_image_surface_get_data(surface.get());
  int stride = cairo_image_surface_get_stride(surface.get());
  for (int y = 0; y < image.height; ++y)
    std::memcpy(data + static_cast<ptrdiff_t>(y) * stride, &image.pixels[static_cast<size_t>(y) * image.width],
                static_cast<size_t>(image.width) * 4);
  cairo_surface_mark_dirty(surface.get());
  if (cairo_surface_write_to_png_stream(surface.get(), AppendPng, &png) != CAIRO_STATUS_SUCCESS) {
    // A failure halfway may have left part of a file in the string; the caller gets an empty one
    // instead.
    png.clear();
    return false;
  }
  return true;
}

// Returns the index of the entry that suits cx by cy best, or -1 if the directory is empty or its
// entries would run past size. Entries take 14 bytes in a resource and 16 in an icon file. Among
// equal scores the first one wins.
int BestEntry(const uint8_t *dir, size_t size, bool resource, int cx, int cy) {
  if (size < 6) return -1;
  WORD count = WORD(dir[4] | (dir[5] << 8));
  size_t entry = resource ? 14 : 16;
  if (count == 0 || 6 + count * entry > size) return -1;
  int best = -1;
  long best_score = 0;
  for (int i = 0; i < count; ++i) {
    const uint8_t *e = dir + 6 + i * entry;
    // Width and height are single bytes, in which 0 stands for 256; the bit count is a
    // little-endian word at offset 6.
    int w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256, bpp = e[6] | (e[7] << 8);
    if (resource && e[0] == 0 && e[1] == 0) h = w = 256;
    long diff = cx && cy ? std::abs(w - cx) + std::abs(h - cy) : 0;
    // The lowest score wins. For 32x32, an entry of that size at 32 bpp scores -32, the same size
    // at 8 bpp scores -8, and 48x48 at 32 bpp scores 32 * 1000 - 32 = 31968. With cx at 0 the
    // width is subtracted too, so larger images are preferred.
    long score = diff * 1000 - bpp - (cx ? 0 : w);  // closest size, then deepest colour
    if (best < 0 || score < best_score) best = i, best_score = score;
  }
  return best;
}

}  // namespace qv::gdi

using namespace qv::gdi;

namespace {

// Gives the icon pixels of its own, so the source bitmap can be changed or deleted afterwards.
// Load and BeginDirect come before the rows are read.
std::shared_ptr<Surface> CopyOf(Bitmap &b) {
  b.Load();
  b.surface->BeginDirect();
  auto s = std::make_shared<Surface>(b.Width(), b.Height());
  for (int y = 0; y < b.Height(); ++y) std::memcpy(s->Row(y), b.surface->Row(y), size_t(b.Width()) * 4);
  return s;
}

// Makes a new bitmap from a surface: 1 bpp for a mask, otherwise a top-down 32-bpp DIB that can
// carry alpha. The pixels are stored before the handle is handed out.
HBITMAP BitmapOf(const Surface &s, bool mono) {
  std::shared_ptr<Bitmap> b;
  if (mono) {
    b = Bitmap::CreateDdb(s.Width(), s.Height(), 1);
  } else {
    DibFormat f;
    f.width = s.Width(), f.height = s.Height(), f.top_down = true, f.bpp = 32;
    b = Bitmap::CreateDib(f);
  }
  if (!b) return nullptr;
  for (int y = 0; y < s.Height(); ++y) std::memcpy(b->surface->Row(y), s.Row(y), size_t(s.Width()) * 4);
  b->surface->EndDirect();
  b->Store();
  return static_cast<HBITMAP>(Insert(b));
}

}  // namespace

HICON CreateIconIndirect(PICONINFO info) {
  // A null info and a bad mask handle take the same way out: the mask is required, the colour
  // bitmap optional.
  auto mask = info ? LookupAs<Bitmap>(info->hbmMask) : nullptr;
  if (!mask) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto color = info->hbmColor ? LookupAs<Bitmap>(info->hbmColor) : nullptr;
  return Guard(HICON(nullptr), [&] {
    auto icon = std::make_shared<Icon>();
    icon->is_icon = info->fIcon, icon->hotspot = {LONG(info->xHotspot), LONG(info->yHotspot)};
    icon->mask = CopyOf(*mask);
    // Without a colour bitmap the mask holds the AND and XOR images one above the other, so a
    // 32x64 mask makes a 32x32 icon.
    icon->width = mask->Width(), icon->height = color ? color->Height() : mask->Height() / 2;
    if (color) {
      icon->color = CopyOf(*color);
      // Only a 32-bpp DIB carries alpha; anything else draws through the mask.
      if (color->is_dib && color->format.bpp == 32)
        for (int y = 0; y < color->Height() && !icon->has_alpha; ++y)
          for (int x = 0; x < color->Width(); ++x)
            if (icon->color->Row(y)[x] >> 24) icon->has_alpha = true;
      // Clears the top byte so that colour pixels without alpha carry nothing but their RGB value.
      if (!icon->has_alpha)
        for (int y = 0; y < icon->color->Height(); ++y)
          for (int x = 0; x < icon->color->Width(); ++x) icon->color->Row(y)[x] &= 0xFFFFFF;
    }
    return InsertIcon(icon);
  });
}

// Builds two temporary bitmaps and passes them to CreateIconIndirect with the hot spot in the
// centre.
HICON CreateIcon(HINSTANCE, int w, int h, BYTE planes, BYTE bpp, const BYTE *and_bits, const BYTE *xor_bits) {
  if (!and_bits || !xor_bits || planes != 1) return nullptr;
  HBITMAP mask = CreateBitmap(w, h, 1, 1, and_bits);
  HBITMAP color = CreateBitmap(w, h, 1, bpp, xor_bits);
  ICONINFO info{TRUE, DWORD(w / 2), DWORD(h / 2), mask, color};
  HICON icon = CreateIconIndirect(&info);
  // CreateIconIndirect has copied the pixels, so the temporary bitmaps are deleted whether or not
  // it succeeded.
  DeleteObject(mask), DeleteObject(color);
  return icon;
}

HCURSOR CreateCursor(HINSTANCE, int hx, int hy, int w, int h, const void *and_bits, const void *xor_bits) {
  if (!and_bits || !xor_bits) return nullptr;
  // A monochrome cursor: AND mask above the XOR mask in one bitmap of twice the height.
  size_t stride = size_t((w + 15) / 16) * 2;
  std::vector<uint8_t> both(stride * h * 2);
  std::memcpy(both.data(), and_bits, stride * h);
  std::memcpy(both.data() + stride * h, xor_bits, stride * h);
  HBITMAP mask = CreateBitmap(w, h * 2, 1, 1, both.data());
  // With no colour bitmap, CreateIconIndirect halves the mask's height again and so arrives back
  // at h.
  ICONINFO info{FALSE, DWORD(hx), DWORD(hy), mask, nullptr};
  HCURSOR cursor = CreateIconIndirect(&info);
  DeleteObject(mask);
  return cursor;
}

// Each call creates new bitmaps from the icon's surfaces, and the caller has to delete them. For a
// monochrome icon hbmColor is null and the mask has double height.
BOOL GetIconInfo(HICON handle, PICONINFO info) {
  auto icon = LookupAs<Icon>(handle);
  if (!icon || !info) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return Guard(FALSE, [&] {
    info->fIcon = icon->is_icon, info->xHotspot = DWORD(icon->hotspot.x), info->yHotspot = DWORD(icon->hotspot.y);
    // Icons report their centre whatever hot spot was stored; only cursors report the stored one.
    if (icon->is_icon) info->xHotspot = DWORD(icon->width / 2), info->yHotspot = DWORD(icon->height / 2);
    info->hbmMask = BitmapOf(*icon->mask, true);
    info->hbmColor = icon->color ? BitmapOf(*icon->color, false) : nullptr;
    return TRUE;
  });
}

HICON CopyIcon(HICON handle) {
  auto icon = LookupAs<Icon>(handle);
  if (!icon) return nullptr;
  return Guard(HICON(nullptr), [&] {
    auto copy = std::make_shared<Icon>(*icon);
    // These fields came along with the copy and describe the original. The handle is cleared for
    // the new insertion, and shared is cleared so that DestroyIcon really removes the copy.
    copy->handle = nullptr, copy->shared = false, copy->stock = false;
    return InsertIcon(copy);
  });
}

BOOL DestroyIcon(HICON handle) {
  auto icon = LookupAs<Icon>(handle);
  if (!icon) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // A shared icon stays alive for its other users; the call reports success without removing it.
  if (icon->shared) return TRUE;
  return Remove(handle);
}

BOOL DestroyCursor(HCURSOR cursor) { return DestroyIcon(cursor); }

HICON CreateIconFromResourceEx(PBYTE bits, DWORD size, BOOL is_icon, DWORD version, int cx, int cy, UINT flags) {
  if (!bits || version < 0x20000) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // LR_DEFAULTSIZE fills in 32 only for dimensions given as 0. Without the flag, 0 keeps the size
  // of the image.
  if (flags & LR_DEFAULTSIZE) cx = cx ? cx : 32, cy = cy ? cy : 32;
  return Guard(HICON(nullptr), [&] {
    auto icon = IconFromImage(bits, size, is_icon, cx, cy);
    if (!icon) {
      SetLastError(ERROR_INVALID_DATA);
      return HICON(nullptr);
    }
    // Set before insertion; from then on DestroyIcon leaves the icon in place.
    icon->shared = flags & LR_SHARED;
    return InsertIcon(icon);
  });
}

HICON CreateIconFromResource(PBYTE bits, DWORD size, BOOL is_icon, DWORD version) {
  return CreateIconFromResourceEx(bits, size, is_icon, version, 0, 0, LR_DEFAULTCOLOR);
}

// Returns the resource ID of the best entry, or 0 if there is none.
int LookupIconIdFromDirectoryEx(PBYTE dir, BOOL, int cx, int cy, UINT flags) {
  if (!dir) return 0;
  if (flags & LR_DEFAULTSIZE) cx = cx ? cx : 32, cy = cy ? cy : 32;
  // The interface passes no size, so a limit of 256 entries is used: 6 + 14 * 256 = 3590 bytes. A
  // directory that counts more is refused and gives 0.
  int best = BestEntry(dir, 6 + 14 * 256, true, cx, cy);
  if (best < 0) return 0;
  const uint8_t *e = dir + 6 + best * 14;
  // The ID is the last word of the 14-byte entry, little-endian.
  return e[12] | (e[13] << 8);
}

// Draws the icon scaled into cx by cy, pixel by pixel within the clip. Pixels with alpha are
// blended over the target; the others go through the AND mask and then the XOR image.
BOOL DrawIconEx(HDC h, int x, int y, HICON handle, int cx, int cy, UINT, HBRUSH, UINT flags) {
  auto dcp = LookupDc(h);
  auto icon = LookupAs<Icon>(handle);
  if (!dcp || !icon) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  Dc &dc = *dcp;
  if (!cx) cx = (flags & DI_DEFAULTSIZE) ? 32 : icon->width;
  if (!cy) cy = (flags & DI_DEFAULTSIZE) ? 32 : icon->height;
  // If neither DI_MASK nor DI_IMAGE is given, both are drawn.
  if (!(flags & DI_NORMAL)) flags |= DI_NORMAL;
  DrawScope scope(dc);
  Surface *target = dc.Target();
  // Nothing to draw on, or an empty size, counts as success.
  if (!target || cx <= 0 || cy <= 0) return TRUE;
  RECT r = dc.RectToSurface({x, y, x + cx, y + cy});
  int rw = r.right - r.left, rh = r.bottom - r.top;
  const Surface &mask = *icon->mask;
  target->BeginDirect();
  ForEachSpan(dc.Clip(), r, [&](int py, int x0, int x1) {
    uint32_t *row = target->Row(py);
    // Nearest-pixel scaling against the mapped rectangle: with 32 icon rows drawn over 16 target
    // rows, row 5 reads icon row 10.
    int iy = (py - r.top) * icon->height / rh;
    for (int px = x0; px < x1; ++px) {
      int ix = (px - r.left) * icon->width / rw;
      uint32_t &d = row[px];
      if (icon->has_alpha && (flags & DI_IMAGE)) {
        uint32_t s = icon->color->Row(iy)[ix], inv = 255 - (s >> 24);
        // The source is already multiplied by its alpha, so only the target is weighted: 100 at
        // alpha 128 over 200 gives 100 + (200 * 127 + 127) / 255 = 200. The limit guards against
        // sums above 255.
        auto ch = [&](int shift) { return std::min<uint32_t>(255, ((s >> shift) & 255) + (((d >> shift) & 255) * inv + 127) / 255); };
        d = ch(0) | (ch(8) << 8) | (ch(16) << 16) | (d & 0xFF000000u);
        continue;
      }
      uint32_t m = mask.Row(iy)[ix] & 0xFFFFFF;
      uint32_t c = icon->color ? icon->color->Row(iy)[ix] & 0xFFFFFF : mask.Row(iy + icon->height)[ix] & 0xFFFFFF;
      // The AND must come before the XOR. A black mask clears the pixel so that the colour
      // replaces it; a white mask with black colour leaves it as it is, and a white mask with
      // white colour inverts it. The target's top byte is untouched by both steps.
      if (flags & DI_MASK) d = (d & 0xFF000000u) | ((d & m) & 0xFFFFFF);
      if (flags & DI_IMAGE) d ^= c;
    }
  });
  target->EndDirect();
  return TRUE;
}

// The zero sizes combined with DI_DEFAULTSIZE make this draw at 32x32, whatever the size of the
// icon.
BOOL DrawIcon(HDC h, int x, int y, HICON icon) { return DrawIconEx(h, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE); }
