// Device-independent bitmap formats: reading BITMAPINFO and converting rows to and from BGRA.
#pragma once
#include <cstdint>
#include <unordered_map>
#include <vector>

#include <win32/gdi.h>

namespace qv::gdi {

struct DibFormat {
  int width = 0, height = 0;  // height is positive; top_down tells the row order
  bool top_down = false;
  int bpp = 32;
  DWORD compression = BI_RGB;
  DWORD masks[3] = {0, 0, 0};  // red, green, blue for 16 and 32 bpp
  std::vector<RGBQUAD> colors;  // 1, 4 and 8 bpp

  size_t Stride() const { return ((static_cast<size_t>(width) * bpp + 31) / 32) * 4; }
  size_t Bytes() const { return Stride() * static_cast<size_t>(height); }
  // Memory row of top-down row y.
  size_t RowOffset(int y) const { return Stride() * static_cast<size_t>(top_down ? y : height - 1 - y); }
  // Pixels the surface can use in place: 32 bpp with the BGRX layout.
  bool Direct() const;
  void FillDefaultMasksAndColors();
};

// Parses a BITMAPINFO (or BITMAPCOREINFO) of at most `available` bytes; `header_bytes` gets the size
// of the header with its masks and colour table. DIB_PAL_COLORS tables are read as grey indices.
bool ReadBitmapInfo(const BITMAPINFO *info, size_t available, UINT usage, DibFormat &out, size_t *header_bytes);
// Writes a BITMAPINFOHEADER (and masks/colours) describing `format` into `info`.
void WriteBitmapInfo(const DibFormat &format, BITMAPINFO *info, bool with_colors);

// The standard colour tables of 1, 4 and 8 bpp DIBs produced by GetDIBits.
std::vector<RGBQUAD> DefaultColors(int bpp);

// Row conversion. Pixels are 0x00RRGGBB words; alpha is carried only for 32 bpp.
void DecodeRow(const DibFormat &format, const uint8_t *row, uint32_t *out);
class RowEncoder {
 public:
  explicit RowEncoder(const DibFormat &format) : f_(format) {}
  void Encode(const uint32_t *in, uint8_t *row);

 private:
  int Nearest(uint32_t pixel);
  const DibFormat &f_;
  std::unordered_map<uint32_t, int> cache_;
};

}  // namespace qv::gdi
