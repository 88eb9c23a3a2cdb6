// CDib: the device-independent bitmap of toolbars, tool windows and views, one block in
// the packed-DIB layout (40-byte header, colour table, pixel rows bottom-up) owned through
// an allocator; vBmpConvert reads and writes it as a BMP file through a byte stream.
// Depth conversion, colour reduction, filling and masks (dibconvert.cpp), alpha, blending and
// scaling (dibalpha.cpp) work on the same block.
#pragma once
#include <cstddef>
#include <cstdint>
#include <win32/gdi.h>
#include "objects/alloc.h"
#include "streams/lightstream.h"

// Flag bit of CDib::flags: the bitmap has a transparent colour.
constexpr DWORD kDibTransparent = 1;
// The largest block a CDib makes (header, table and rows; 64 MiB, a 4096 x 4096 image at 32
// bits): larger sizes fail, so a BMP
// file's width, height and depth never ask for more than this.
constexpr size_t kDibMaxBlock = size_t{1} << 26;

class CDib {
 public:
  explicit CDib(vAlloc *allocator = nullptr);
  ~CDib();
  CDib(const CDib &) = delete;
  CDib &operator=(const CDib &) = delete;

  // A fresh header and colour table for width x height at 1, 4, 7 (8 bits, grey ramp),
  // 8, 16, 24 or 32 bits; the rows and the table are cleared. Null (the bitmap empty)
  // for another bit count, a size of 0 or less, or a block above kDibMaxBlock.
  BYTE *Create(int width, int height, int bits);
  void Free();
  void Swap(CDib &other);

  bool IsEmpty() const { return block == nullptr; }
  BITMAPINFOHEADER *Header() const { return reinterpret_cast<BITMAPINFOHEADER *>(block); }
  int Width() const { return block ? Header()->biWidth : 0; }
  int Height() const { return block ? Header()->biHeight : 0; }
  int BitCount() const { return block ? Header()->biBitCount : 0; }
  // Bytes per row, padded to 4.
  int Stride() const { return block ? StrideOf(Width(), BitCount()) : 0; }
  size_t ImageSize() const { return block ? size_t(Stride()) * size_t(Height()) : 0; }
  // The number of colour-table entries.
  UINT ColorCount() const { return block ? ColorCountOf(Header()) : 0; }
  RGBQUAD *ColorTable() const { return block ? reinterpret_cast<RGBQUAD *>(block + Header()->biSize) : nullptr; }
  BYTE *GetBits() const;
  BYTE *Row(int y) const { return GetBits() + size_t(Stride()) * size_t(y); }

  // A colour table of n entries (at most 256), the rows moved behind it. 0 on failure.
  int SetColorCount(UINT n);

  // A new DIB section with a copy of the pixels, or null.
  HBITMAP CreateBitmap() const;
  // The pixels of a GDI bitmap; null or an invalid handle empties the bitmap. 1 when loaded.
  int FromBitmap(HBITMAP bitmap);
  // The alpha of this bitmap (made 32 bits) from a GDI bitmap's grey levels (SetAlphaFromMask
  // with the bitmap at 8 bits); a null bitmap changes nothing.
  void SetAlphaFromBitmap(HBITMAP bitmap, BYTE xorValue);

  // ---- depth conversion (dibconvert.cpp) ----
  // This bitmap becomes the source at this bitmap's bit count (1, 4, 8, 16, 24 or 32 from
  // any of them). 0 when the conversion fails (this bitmap is then empty).
  int Convert(const CDib &source);
  // In place; 1 when converted (or already at that count), 0 for an empty bitmap or a
  // bit count without a format (the bitmap stays as it was). 7 gives 8 bits with grey
  // levels: paletted sources keep their pixels and have their entries made grey, 16- to
  // 32-bit ones get the grey ramp and each pixel its channels' mean.
  int SetBitCount(int bits);
  void Fill(COLORREF color, BYTE alpha);
  void SetDefaultPalette();
  // A paletted bitmap keeps its n most used colours in entries 0 to n - 1 (most used first);
  // every other colour's pixels take the kept colour of the nearest channel sum. Nothing
  // unless n is below the colour count and 2^bits; the colour count stays.
  void ReduceColors(UINT n);
  // Paints `color` into the pixels a 1-bit mask selects, over the rows and columns both
  // have. Paletted bitmaps give the colour a table entry (a full table first drops its
  // least used colour) and paint where the mask's entry is light; others where the mask's
  // bit is set. The palette index used, else 0.
  int ApplyMask(const CDib &mask, COLORREF color);

  // ---- alpha, blending and scaling (dibalpha.cpp) ----
  void InvertAlpha();
  void ExtractAlpha(CDib &target) const;
  void SetAlphaFromMask(const CDib &mask, BYTE xorValue);
  typedef void (*PFN_PIXEL)(BYTE *source, BYTE *target, void *data);
  void ForEachPixel(CDib &target, PFN_PIXEL callback, void *data);
  typedef void (*PFN_COLOR)(BYTE red, BYTE green, BYTE blue, BYTE *outRed, BYTE *outGreen, BYTE *outBlue, void *data);
  void ForEachColor(PFN_COLOR callback, void *data);
  // A 32-bit source block blended with its alpha into this 32-, 24- or 16-bit bitmap.
  // Both rectangles are clipped to both bitmaps; 0 when nothing was blended.
  int AlphaBlend32(const RECT &target, const BYTE *source, const RECT &from);
  int AlphaBlend24(const RECT &target, const BYTE *source, const RECT &from);
  int AlphaBlend16(const RECT &target, const BYTE *source, const RECT &from);
  // Resamples a 32-bit bitmap; 0 for other bit counts or sizes of 0 or less.
  int ScaleTo(int width, int height);
  // Resamples a 24-bit bitmap by its overall factor f = (width + height) / (old width + old
  // height): nearest pixel from 2 on, spans in 1/32 pixels from 1, bilinear above 0.5, box
  // average at 0.5 and below. 0 for other bit counts or sizes of 0 or less.
  int Resize(int width, int height);
  // Both sides times the factor (truncated): 32 bits through ScaleTo, 24 bits through
  // Resize. 0 for a factor of 1 (nothing to do) and other bit counts.
  int Scale(double factor);

  static int StrideOf(int width, int bits) {
    return int((((int64_t(width) * (bits == 7 ? 8 : bits) + 7) / 8 + 3) / 4) * 4);
  }
  static UINT ColorCountOf(const BITMAPINFOHEADER *header);
  // The block size for a size and bit count, 0 when it does not fit kDibMaxBlock.
  static size_t BlockSizeOf(int width, int height, int bits, UINT colors);

  BYTE *block = nullptr;
  vAlloc *allocator;
  DWORD flags = 0;
  COLORREF transparent = 0;

 private:
  bool Reallocate(size_t size);
};

// A 32-bit bitmap block drawn with its alpha onto a device context at `at`. 0 on failure.
int DrawDibAlpha(HDC dc, POINT at, const BYTE *source, const RECT &from);

// Image-file converters of CDib bitmaps.
class vDibConvert {
 public:
  virtual int IsFormat(DWORD magic) = 0;
  virtual int Read(vStream *stream, CDib *dib) = 0;
  virtual int Write(vStream *stream, const BYTE *block) = 0;
  virtual int GetInfo(vStream *stream, BITMAP *info) = 0;
  virtual void Hook1() {}
  virtual void Hook2() {}

 protected:
  ~vDibConvert() = default;
};

// BMP files: a 14-byte file header, the 40-byte information header, the colour table and
// the rows, uncompressed or RLE-compressed on reading. Reading refuses what it cannot take
// whole; the reason of the last refusal is kept for the caller's message.
class vBmpConvert : public vDibConvert {
 public:
  int IsFormat(DWORD magic) override { return (magic & 0xFFFF) == 0x4D42; }
  int Read(vStream *stream, CDib *dib) override;
  int Write(vStream *stream, const BYTE *block) override;
  int GetInfo(vStream *stream, BITMAP *info) override;
  virtual int DecodeRle8(vStream *stream, CDib *dib);
  virtual int DecodeRle4(vStream *stream, CDib *dib);
  virtual int DecodeBitfields(vStream *, CDib *) { return 0; }

  // Why the last Read failed (a fixed English text for logs), or null after a success.
  const char *LastError() const { return lastError; }

 private:
  int Fail(const char *reason) {
    lastError = reason;
    return 0;
  }
  const char *lastError = nullptr;
};

// The module's converter.
vBmpConvert *BmpConvert();
