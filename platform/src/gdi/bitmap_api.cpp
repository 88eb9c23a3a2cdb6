// Creating bitmaps and DIB sections, and moving bits in and out: GetDIBits, SetDIBits, Get/SetBitmapBits.
#include <cstring>

#include <win32/error.h>

#include "gdi/dc.h"

using namespace qv::gdi;

namespace {

HBITMAP Fail(DWORD error) {
  SetLastError(error);
  return nullptr;
}

// The Bitmap factories return null when their surface is not valid; that becomes an out-of-memory
// error here.
HBITMAP InsertBitmap(std::shared_ptr<Bitmap> b) {
  if (!b) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  return static_cast<HBITMAP>(Insert(std::move(b)));
}

bool ValidSize(int width, int height) { return width > 0 && height > 0 && width <= 32767 && height <= 32767; }

// Bits of a DDB: mono rows padded to 16 bits, colour rows as BGRA.
void ReadDdbBits(Bitmap &b, const uint8_t *bits, size_t size) {
  size_t stride = size_t(b.WidthBytes());
  if (b.Mono()) {
    // Only whole rows are taken: with a stride of 4 and 10 bytes, rows 0 and 1 are copied and row
    // 2 keeps its contents, so nothing is read past size.
    for (int y = 0; y < b.Height() && (y + 1) * stride <= size; ++y)
      std::memcpy(b.bits + b.format.RowOffset(y), bits + y * stride, stride);
    // Must precede Load, which returns early for a DDB without pending native changes.
    b.native_changed = true;
    b.Load();
    return;
  }
  for (int y = 0; y < b.Height() && (y + 1) * stride <= size; ++y) std::memcpy(b.surface->Row(y), bits + y * stride, stride);
  b.surface->EndDirect();
}

}  // namespace

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bpp, const void *bits) {
  // A zero size yields the default bitmap instead of an error; negative sizes are taken by
  // magnitude below.
  if (width == 0 || height == 0) return static_cast<HBITMAP>(DefaultBitmap());
  width = std::abs(width), height = std::abs(height);
  if (!ValidSize(width, height) || planes != 1 || bpp > 32) return Fail(ERROR_INVALID_PARAMETER);
  return Guard(HBITMAP(nullptr), [&] {
    auto b = Bitmap::CreateDdb(width, height, bpp == 1 ? 1 : 32);
    if (b && bits) ReadDdbBits(*b, static_cast<const uint8_t *>(bits), size_t(b->WidthBytes()) * height);
    return InsertBitmap(b);
  });
}

HBITMAP CreateBitmapIndirect(const BITMAP *bm) {
  if (!bm) return Fail(ERROR_INVALID_PARAMETER);
  return CreateBitmap(bm->bmWidth, bm->bmHeight, bm->bmPlanes, bm->bmBitsPixel, bm->bmBits);
}

HBITMAP CreateCompatibleBitmap(HDC h, int width, int height) {
  auto dc = LookupDc(h);
  if (!dc) return Fail(ERROR_INVALID_HANDLE);
  if (width == 0 || height == 0) return static_cast<HBITMAP>(DefaultBitmap());
  // Negative sizes fail here, whereas CreateBitmap takes their magnitude.
  if (!ValidSize(width, height)) return Fail(ERROR_INVALID_PARAMETER);
  // A memory DC still holding its 1x1 monochrome bitmap makes monochrome bitmaps, as on Windows.
  int bpp = dc->MonoTarget() ? 1 : 32;
  return Guard(HBITMAP(nullptr), [&] { return InsertBitmap(Bitmap::CreateDdb(width, height, bpp)); });
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO *info, UINT usage, void **bits, HANDLE section, DWORD) {
  // Cleared first so that a failing call leaves a null pointer behind.
  if (bits) *bits = nullptr;
  DibFormat f;
  if (section || !ReadBitmapInfo(info, SIZE_MAX / 2, usage, f, nullptr)) return Fail(ERROR_INVALID_PARAMETER);
  // Caps the section at 268435456 pixels, so 16384 by 16384 still passes; the cast makes the
  // product a size_t, which int could not hold for large sizes.
  if (size_t(f.width) * f.height > (size_t(1) << 28)) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  return Guard(HBITMAP(nullptr), [&] {
    auto b = Bitmap::CreateDib(f);
    if (!b) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    // Points into the bitmap's own storage. Later writes through it go unnoticed, which is why
    // Load decodes shadowed DIBs afresh before pixels are read.
    if (bits) *bits = b->bits;
    return InsertBitmap(b);
  });
}

HBITMAP CreateDIBitmap(HDC h, const BITMAPINFOHEADER *header, DWORD init, const void *bits, const BITMAPINFO *info,
                       UINT usage) {
  if (!header) return Fail(ERROR_INVALID_PARAMETER);
  int height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
  // A monochrome bitmap results only from a 1-bit header without a DC; other combinations get 32
  // bits.
  HBITMAP bitmap = header->biBitCount == 1 && !h ? CreateBitmap(header->biWidth, height, 1, 1, nullptr)
                                                  : CreateBitmap(header->biWidth, height, 1, 32, nullptr);
  if (bitmap && (init & CBM_INIT) && bits && info) SetDIBits(h, bitmap, 0, UINT(height), bits, info, usage);
  return bitmap;
}

// Works in three ways: a zero biBitCount asks for a description of the bitmap, null bits asks for
// the header and colours of the requested format, and otherwise up to `lines` rows are converted
// into that format.
int GetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO info, UINT) {
  auto b = LookupAs<Bitmap>(bitmap);
  if (!b || !info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  BITMAPINFOHEADER &h = info->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER)) return 0;
  if (h.biBitCount == 0) {  // describe the bitmap itself
    DibFormat f = b->format;
    if (!b->is_dib) f.top_down = false;
    WriteBitmapInfo(f, info, false);
    if (!b->is_dib) h.biHeight = b->Height();
    return b->Height();
  }
  DibFormat out;
  out.width = b->Width(), out.height = b->Height(), out.top_down = h.biHeight < 0, out.bpp = h.biBitCount;
  // Bit fields are kept for 16 and 32 bits; other requests, compressed ones included, are answered
  // with plain BI_RGB rows.
  out.compression = h.biCompression == BI_BITFIELDS && (out.bpp == 16 || out.bpp == 32) ? BI_BITFIELDS : BI_RGB;
  if (out.bpp != 1 && out.bpp != 4 && out.bpp != 8 && out.bpp != 16 && out.bpp != 24 && out.bpp != 32) return 0;
  out.FillDefaultMasksAndColors();
  if (out.compression == BI_BITFIELDS)
    out.masks[0] = out.bpp == 16 ? 0xF800 : 0xFF0000, out.masks[1] = out.bpp == 16 ? 0x07E0 : 0xFF00,
    out.masks[2] = out.bpp == 16 ? 0x001F : 0xFF;
  // The bitmap's own colours are handed out when the depths match, else the default table; the
  // encoder below works with the same table the caller receives.
  if (out.bpp <= 8) out.colors = b->is_dib && b->format.bpp == out.bpp ? b->format.colors : DefaultColors(out.bpp);
  int height = b->Height();
  WriteBitmapInfo(out, info, true);
  if (!bits) return int(height);
  if (start >= UINT(height)) return 0;
  lines = std::min<UINT>(lines, UINT(height) - start);
  return Guard(0, [&] {
    b->Load();
    b->surface->BeginDirect();
    RowEncoder encoder(out);
    std::vector<uint32_t> row(size_t(out.width));
    for (UINT k = 0; k < lines; ++k) {
      UINT r = start + k;  // DIB row in memory order
      // Bottom-up output begins with the lowest row: of 10 rows, r 0 is surface row 9.
      int y = out.top_down ? int(r) : height - 1 - int(r);
      std::memcpy(row.data(), b->surface->Row(y), row.size() * 4);
      // Placed by k, not r: the caller's buffer starts with the first requested row.
      encoder.Encode(row.data(), static_cast<uint8_t *>(bits) + size_t(k) * out.Stride());
    }
    return int(lines);
  });
}

int SetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, const void *bits, const BITMAPINFO *info, UINT usage) {
  auto b = LookupAs<Bitmap>(bitmap);
  DibFormat f;
  if (!b || !bits || !ReadBitmapInfo(info, SIZE_MAX / 2, usage, f, nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (start >= UINT(f.height)) return 0;
  lines = std::min<UINT>(lines, UINT(f.height) - start);
  return Guard(0, [&] {
    // Store re-encodes the whole bitmap afterwards, so native bits not yet decoded would be lost
    // without this.
    b->Load();
    b->surface->BeginDirect();
    std::vector<uint32_t> row(size_t(f.width));
    int width = std::min(f.width, b->Width());
    for (UINT k = 0; k < lines; ++k) {
      UINT r = start + k;
      int y = f.top_down ? int(r) : f.height - 1 - int(r);
      // A taller DIB loses its lower rows: bottom-up with 10 rows into a bitmap of 4, r 0 to 5 map
      // to rows 9 to 4 and are skipped, and r 6 lands on row 3. Skipped rows still count in the
      // result.
      if (y >= b->Height()) continue;
      DecodeRow(f, static_cast<const uint8_t *>(bits) + size_t(k) * f.Stride(), row.data());
      std::memcpy(b->surface->Row(y), row.data(), size_t(width) * 4);
    }
    b->surface->EndDirect();
    b->Store();
    return int(lines);
  });
}

LONG GetBitmapBits(HBITMAP bitmap, LONG size, LPVOID bits) {
  auto b = LookupAs<Bitmap>(bitmap);
  if (!b || size < 0) return 0;
  size_t stride = size_t(b->WidthBytes());
  if (!bits) return LONG(stride * b->Height());
  if (b->is_dib) {
    LONG n = LONG(std::min<size_t>(size_t(size), b->format.Bytes()));
    std::memcpy(bits, b->bits, size_t(n));
    return n;
  }
  b->surface->BeginDirect();
  LONG copied = 0;
  // Whole rows only, unlike the DIB branch, which may cut a row short: 10 bytes at a stride of 4
  // return 8.
  for (int y = 0; y < b->Height() && copied + LONG(stride) <= size; ++y, copied += LONG(stride)) {
    const uint8_t *src = b->Mono() ? b->bits + b->format.RowOffset(y) : reinterpret_cast<uint8_t *>(b->surface->Row(y));
    std::memcpy(static_cast<uint8_t *>(bits) + copied, src, stride);
  }
  return copied;
}

LONG SetBitmapBits(HBITMAP bitmap, DWORD size, const void *bits) {
  auto b = LookupAs<Bitmap>(bitmap);
  if (!b || !bits) return 0;
  size_t stride = size_t(b->WidthBytes());
  if (b->is_dib) {
    size_t n = std::min<size_t>(size, b->format.Bytes());
    std::memcpy(b->bits, bits, n);
    b->Load();
    return LONG(n);
  }
  ReadDdbBits(*b, static_cast<const uint8_t *>(bits), size);
  return LONG(std::min<size_t>(size, stride * b->Height()));
}

UINT GetDIBColorTable(HDC h, UINT start, UINT count, RGBQUAD *colors) {
  auto dc = LookupDc(h);
  Bitmap *b = dc ? dc->TargetBitmap() : nullptr;
  if (!b || !b->is_dib || b->format.bpp > 8 || !colors) return 0;
  UINT n = 0;
  // Stops at the end of the table: start 250 and count 10 in a 256-entry table copy 6.
  for (; n < count && start + n < b->format.colors.size(); ++n) colors[n] = b->format.colors[start + n];
  return n;
}

UINT SetDIBColorTable(HDC h, UINT start, UINT count, const RGBQUAD *colors) {
  auto dc = LookupDc(h);
  Bitmap *b = dc ? dc->TargetBitmap() : nullptr;
  if (!b || !b->is_dib || b->format.bpp > 8 || !colors) return 0;
  UINT n = 0;
  for (; n < count && start + n < b->format.colors.size(); ++n) b->format.colors[start + n] = colors[n];
  // The stored indices now stand for other colours, so the surface is decoded again.
  b->Load();
  return n;
}

BOOL GetBitmapDimensionEx(HBITMAP bitmap, LPSIZE size) {
  if (!LookupAs<Bitmap>(bitmap) || !size) return FALSE;
  *size = {0, 0};
  return TRUE;
}
