// DIB headers and row conversions for 1, 4, 8, 16, 24 and 32 bits per pixel.
#include "gdi/dib.h"

#include <cstring>

namespace qv::gdi {
namespace {

// Turns DIB headers into a DibFormat and converts single rows between the DIB's layout and 32-bit
// pixel words. ReadBitmapInfo checks the header and fills masks and colour table, and DecodeRow
// and RowEncoder then rely on that format without checking again. Shift, Expand and Pack move one
// colour channel between its mask and 8 bits; a zero mask gives zero. Row functions handle one row
// at a time and leave the row order and the padding at the end of a row to the caller.
int Shift(DWORD mask) {
  int s = 0;
  while (mask && !(mask & 1)) mask >>= 1, ++s;
  return s;
}

// Scales a channel to 0..255 with rounding by adding half the divisor. In a 5-bit channel 31
// becomes 255, and 16 becomes (16 * 255 + 15) / 31 = 132. Channels of 8 bits need no scaling.
uint32_t Expand(uint32_t value, DWORD mask) {
  if (!mask) return 0;
  int s = Shift(mask);
  uint32_t max = mask >> s;
  uint32_t v = (value & mask) >> s;
  return max == 255 ? v : (v * 255 + max / 2) / max;
}

// The inverse of Expand, also rounded: 132 goes back to (132 * 31 + 127) / 255 = 16 in a 5-bit
// channel, so a decoded value survives the round trip.
uint32_t Pack(uint32_t c8, DWORD mask) {
  if (!mask) return 0;
  int s = Shift(mask);
  uint32_t max = mask >> s;
  return (((c8 * max + 127) / 255) << s) & mask;
}

// The header sizes in use after the core header: BITMAPINFOHEADER, then the V2 and V3 headers
// (its masks inside, at offset 40) and the V4 and V5 headers. Anything else is no bitmap.
constexpr DWORD kMasksInside = 52;
bool KnownInfoSize(DWORD size) {
  return size == sizeof(BITMAPINFOHEADER) || size == kMasksInside || size == 56 || size == 108 ||
         size == sizeof(BITMAPV5HEADER);
}

// The reserved byte of the colour is left out, so the top byte of the pixel is zero.
uint32_t PixelOf(const RGBQUAD &q) { return (uint32_t(q.rgbRed) << 16) | (uint32_t(q.rgbGreen) << 8) | q.rgbBlue; }

}  // namespace

bool DibFormat::Direct() const {
  if (bpp != 32) return false;
  // Decided without looking at the masks, so the answer is right even before
  // FillDefaultMasksAndColors has run.
  if (compression == BI_RGB) return true;
  return compression == BI_BITFIELDS && masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF;
}

void DibFormat::FillDefaultMasksAndColors() {
  // Plain 16 bpp is 5-5-5 with the top bit unused. Masks given through BI_BITFIELDS are not
  // touched.
  if (compression == BI_RGB && bpp == 16) masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
  if (compression == BI_RGB && bpp == 32) masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
}

std::vector<RGBQUAD> DefaultColors(int bpp) {
  std::vector<RGBQUAD> c;
  if (bpp == 1) return {{0, 0, 0, 0}, {255, 255, 255, 0}};
  static const BYTE kVga[16][3] = {{0, 0, 0}, {128, 0, 0}, {0, 128, 0}, {128, 128, 0}, {0, 0, 128}, {128, 0, 128},
                                   {0, 128, 128}, {128, 128, 128}, {192, 192, 192}, {255, 0, 0}, {0, 255, 0},
                                   {255, 255, 0}, {0, 0, 255}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
  auto rgb = [](BYTE r, BYTE g, BYTE b) { return RGBQUAD{b, g, r, 0}; };
  if (bpp == 4) {
    for (auto &v : kVga) c.push_back(rgb(v[0], v[1], v[2]));
    return c;
  }
  if (bpp != 8) return c;
  // The first and last ten entries are the system colours; the middle is a 6x6x6 cube and greys.
  for (int i = 0; i < 8; ++i) c.push_back(rgb(kVga[i][0], kVga[i][1], kVga[i][2]));
  c.push_back(rgb(192, 220, 192));
  c.push_back(rgb(166, 202, 240));
  // Blue changes fastest, so a cube colour sits at 10 + 36r + 6g + b, and steps of 51 cover 0 to
  // 255.
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) c.push_back(rgb(BYTE(r * 51), BYTE(g * 51), BYTE(b * 51)));
  // Entries 226 to 245: the first grey is 8 and the last is 8 + 19 * 12 = 236.
  while (c.size() < 246) {
    BYTE v = BYTE(8 + (c.size() - 226) * 12);
    c.push_back(rgb(v, v, v));
  }
  static const BYTE kLast[10][3] = {{255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0}, {0, 255, 0},
                                     {255, 255, 0}, {0, 0, 255}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
  for (auto &v : kLast) c.push_back(rgb(v[0], v[1], v[2]));
  return c;
}

// Returns false for a header it can't use, in which case `out` may already be partly filled and
// must not be used. `available` is checked before each part is read.
bool ReadBitmapInfo(const BITMAPINFO *info, size_t available, UINT usage, DibFormat &out, size_t *header_bytes) {
  if (!info || available < sizeof(DWORD)) return false;
  // Headers inside files sit at any offset: read them through an aligned copy.
  const auto *raw = reinterpret_cast<const uint8_t *>(info);
  DWORD size;
  std::memcpy(&size, raw, sizeof(size));
  // Running offset of the end of what has been parsed; it becomes header_bytes.
  size_t at = size;
  DWORD used = 0;
  if (size == sizeof(BITMAPCOREHEADER)) {
    if (available < size) return false;
    BITMAPCOREHEADER core;
    std::memcpy(&core, raw, sizeof(core));
    out.width = core.bcWidth, out.height = core.bcHeight, out.top_down = false;
    out.bpp = core.bcBitCount, out.compression = BI_RGB;
  } else {
    if (!KnownInfoSize(size) || available < size) return false;
    BITMAPINFOHEADER h;
    std::memcpy(&h, raw, sizeof(h));
    // INT32_MIN has no positive counterpart, so negating it below would overflow. A negative
    // height means the rows are stored top-down.
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN || h.biPlanes != 1) return false;
    out.width = h.biWidth, out.height = h.biHeight < 0 ? -h.biHeight : h.biHeight, out.top_down = h.biHeight < 0;
    out.bpp = h.biBitCount, out.compression = h.biCompression;
    used = h.biClrUsed;
  }
  if (out.width > 65535 || out.height > 65535) return false;
  switch (out.bpp) {
    case 1: case 4: case 8: case 24:
      if (out.compression != BI_RGB) return false;
      break;
    case 16: case 32:
      if (out.compression != BI_RGB && out.compression != BI_BITFIELDS) return false;
      break;
    default: return false;
  }
  out.masks[0] = out.masks[1] = out.masks[2] = 0;
  out.colors.clear();
  if (out.compression == BI_BITFIELDS) {
    // After a 40-byte header the three masks follow as 12 extra bytes and move the offset. The
    // longer headers hold them at offset 40, already counted in their size.
    if (size == sizeof(BITMAPINFOHEADER)) {
      if (available < at + 12) return false;
      std::memcpy(out.masks, raw + at, 12);
      at += 12;
    } else {
      if (size < kMasksInside) return false;
      std::memcpy(out.masks, raw + sizeof(BITMAPINFOHEADER), 12);
    }
  }
  out.FillDefaultMasksAndColors();
  if (out.bpp <= 8) {
    // Zero colours used means a full table. A table larger than the depth can index is refused.
    size_t count = used ? used : (size_t(1) << out.bpp);
    if (count > (size_t(1) << out.bpp)) return false;
    // Bytes per table entry: 3 after a core header, 2 for palette indices, otherwise 4. With a
    // 40-byte header, 16 colours of 4 bytes end the header at 104.
    size_t entry = size == sizeof(BITMAPCOREHEADER) ? 3 : (usage == DIB_PAL_COLORS ? 2 : 4);
    if (available < at + count * entry) return false;
    const uint8_t *p = raw + at;
    for (size_t i = 0; i < count; ++i, p += entry) {
      if (entry == 2) {  // palette indices: without a realized palette they read as greys
        BYTE v = BYTE(p[0]);
        out.colors.push_back({v, v, v, 0});
      } else {
        out.colors.push_back({p[0], p[1], p[2], 0});
      }
    }
    // Short tables are filled up with black to the full 2^bpp entries, because DecodeRow indexes
    // the table with whatever the pixel holds. header_bytes counts only the entries really
    // present.
    out.colors.resize(size_t(1) << out.bpp, RGBQUAD{0, 0, 0, 0});
    at += count * entry;
  }
  if (header_bytes) *header_bytes = at;
  return true;
}

// `info` must have room for the 40-byte header and, with with_colors, for the 12 mask bytes or the
// whole colour table behind it. Both go where ReadBitmapInfo looks for them after a header of this
// size.
void WriteBitmapInfo(const DibFormat &f, BITMAPINFO *info, bool with_colors) {
  BITMAPINFOHEADER &h = info->bmiHeader;
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = f.width;
  h.biHeight = f.top_down ? -f.height : f.height;
  h.biPlanes = 1;
  h.biBitCount = WORD(f.bpp);
  h.biCompression = f.compression;
  h.biSizeImage = DWORD(f.Bytes());
  h.biXPelsPerMeter = h.biYPelsPerMeter = 0;
  h.biClrUsed = f.bpp <= 8 ? DWORD(f.colors.size()) : 0;
  h.biClrImportant = 0;
  if (!with_colors) return;
  if (f.compression == BI_BITFIELDS) std::memcpy(info->bmiColors, f.masks, 12);
  else if (f.bpp <= 8) std::memcpy(info->bmiColors, f.colors.data(), f.colors.size() * sizeof(RGBQUAD));
}

// For 1, 4 and 8 bpp the format's table must have its full 2^bpp entries, since indices are not
// checked.
void DecodeRow(const DibFormat &f, const uint8_t *row, uint32_t *out) {
  int w = f.width;
  switch (f.bpp) {
    case 1:
      // The leftmost pixel is the highest bit: x = 10 reads bit 5 of byte 1.
      for (int x = 0; x < w; ++x) out[x] = PixelOf(f.colors[(row[x >> 3] >> (7 - (x & 7))) & 1]);
      return;
    case 4:
      // Even pixels are in the high half of the byte, odd ones in the low half.
      for (int x = 0; x < w; ++x) out[x] = PixelOf(f.colors[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15]);
      return;
    case 8:
      for (int x = 0; x < w; ++x) out[x] = PixelOf(f.colors[row[x]]);
      return;
    case 24:
      for (int x = 0; x < w; ++x) out[x] = row[3 * x] | (row[3 * x + 1] << 8) | (uint32_t(row[3 * x + 2]) << 16);
      return;
    case 16:
      for (int x = 0; x < w; ++x) {
        uint32_t v = row[2 * x] | (row[2 * x + 1] << 8);
        out[x] = (Expand(v, f.masks[0]) << 16) | (Expand(v, f.masks[1]) << 8) | Expand(v, f.masks[2]);
      }
      return;
    case 32:
      if (f.Direct()) {
        // Keeps the fourth byte of each pixel as it is; the masked path below leaves it zero.
        std::memcpy(out, row, size_t(w) * 4);
        return;
      }
      for (int x = 0; x < w; ++x) {
        uint32_t v;
        // The row may sit at any address, so the word is copied instead of read through a cast
        // pointer.
        std::memcpy(&v, row + 4 * x, 4);
        out[x] = (Expand(v, f.masks[0]) << 16) | (Expand(v, f.masks[1]) << 8) | Expand(v, f.masks[2]);
      }
      return;
  }
}

// Finds the table entry with the smallest squared RGB distance; on a tie the lower index wins.
// Results are cached by colour for the life of the encoder, so the format it refers to must
// outlive it and its colours must not change between rows.
int RowEncoder::Nearest(uint32_t pixel) {
  // Alpha is dropped first, so pixels differing only there share one cache entry.
  pixel &= 0xFFFFFF;
  auto it = cache_.find(pixel);
  if (it != cache_.end()) return it->second;
  int best = 0, best_d = INT32_MAX;
  int r = (pixel >> 16) & 255, g = (pixel >> 8) & 255, b = pixel & 255;
  for (size_t i = 0; i < f_.colors.size(); ++i) {
    const RGBQUAD &q = f_.colors[i];
    int d = (r - q.rgbRed) * (r - q.rgbRed) + (g - q.rgbGreen) * (g - q.rgbGreen) + (b - q.rgbBlue) * (b - q.rgbBlue);
    if (d < best_d) best_d = d, best = int(i);
    if (d == 0) break;
  }
  cache_.emplace(pixel, best);
  return best;
}

void RowEncoder::Encode(const uint32_t *in, uint8_t *row) {
  int w = f_.width;
  switch (f_.bpp) {
    case 1:
      // The bits are added with OR, so old contents must go first. Only the bytes holding pixels
      // are cleared, 2 for a width of 10; the row's padding is left alone. The 4 bpp case works
      // the same way.
      std::memset(row, 0, (size_t(w) + 7) / 8);
      for (int x = 0; x < w; ++x)
        if (Nearest(in[x])) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
      return;
    case 4:
      std::memset(row, 0, (size_t(w) + 1) / 2);
      for (int x = 0; x < w; ++x) row[x >> 1] |= uint8_t(Nearest(in[x]) << ((x & 1) ? 0 : 4));
      return;
    case 8:
      for (int x = 0; x < w; ++x) row[x] = uint8_t(Nearest(in[x]));
      return;
    case 24:
      for (int x = 0; x < w; ++x) row[3 * x] = uint8_t(in[x]), row[3 * x + 1] = uint8_t(in[x] >> 8), row[3 * x + 2] = uint8_t(in[x] >> 16);
      return;
    case 16:
      for (int x = 0; x < w; ++x) {
        uint32_t p = in[x];
        uint32_t v = Pack((p >> 16) & 255, f_.masks[0]) | Pack((p >> 8) & 255, f_.masks[1]) | Pack(p & 255, f_.masks[2]);
        // Written low byte first, the order in which DecodeRow reads it.
        row[2 * x] = uint8_t(v), row[2 * x + 1] = uint8_t(v >> 8);
      }
      return;
    case 32:
      if (f_.Direct()) {
        std::memcpy(row, in, size_t(w) * 4);
        return;
      }
      for (int x = 0; x < w; ++x) {
        uint32_t p = in[x];
        uint32_t v = Pack((p >> 16) & 255, f_.masks[0]) | Pack((p >> 8) & 255, f_.masks[1]) | Pack(p & 255, f_.masks[2]);
        std::memcpy(row + 4 * x, &v, 4);
      }
      return;
  }
}

}  // namespace qv::gdi
