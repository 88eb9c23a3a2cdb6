// The alpha channel of CDib bitmaps, per-pixel and per-colour callbacks, blending of a
// 32-bit bitmap into 32-, 24- and 16-bit bitmaps or onto a device, and resampling.
#include <algorithm>
#include <cstring>
#include <vector>
#include <win32/systime.h>
#include <win32/user.h>
#include "image/dib.h"

namespace {

// A source block's header when it is a 32-bit bitmap this code can read.
const BITMAPINFOHEADER *Source32(const BYTE *block) {
  if (!block) return nullptr;
  const auto *h = reinterpret_cast<const BITMAPINFOHEADER *>(block);
  // Rows are addressed upwards from the first stored one, so a top-down block, whose height is
  // negative, is refused along with other depths and empty sizes.
  if (h->biSize != sizeof(BITMAPINFOHEADER) || h->biBitCount != 32 || h->biWidth <= 0 || h->biHeight <= 0)
    return nullptr;
  return h;
}

// The colour table, if the header declares one, lies between header and pixels and is skipped. A
// row of 32-bit pixels is already a multiple of 4 bytes, so no padding enters the sum. Here y
// counts stored rows: 0 is the bottom line of the picture.
const BYTE *SourceRow(const BYTE *block, int y) {
  const auto *h = reinterpret_cast<const BITMAPINFOHEADER *>(block);
  return block + h->biSize + 4 * size_t(CDib::ColorCountOf(h)) + size_t(h->biWidth) * 4 * size_t(y);
}

// The common area of two rectangles on two bitmaps, each clipped to its own bitmap and the
// clipping of one side carried over to the other.
struct Span {
  int targetX, targetY, sourceX, sourceY, width, height;
};

// Returns false, with *out untouched, when nothing is common to both. The arithmetic is 64-bit so
// that negating or moving extreme RECT values cannot overflow. Example across: target -5 to 20 on
// a width of 10 and source 0 to 25 on a width of 8 give dx = 5, so the target starts at 0, the
// source at 5, and the width is min(8 - 5, 10 - 0) = 3.
bool ClipBoth(const RECT &target, int targetW, int targetH, const RECT &source, int sourceW, int sourceH, Span *out) {
  int64_t tl = target.left, tt = target.top, sl = source.left, st = source.top;
  int64_t tr = std::min<int64_t>(target.right, targetW), tb = std::min<int64_t>(target.bottom, targetH);
  int64_t sr = std::min<int64_t>(source.right, sourceW), sb = std::min<int64_t>(source.bottom, sourceH);
  // A negative left or top moves both starts inwards alike.
  int64_t dx = std::max<int64_t>({0, -tl, -sl}), dy = std::max<int64_t>({0, -tt, -st});
  tl += dx;
  sl += dx;
  tt += dy;
  st += dy;
  // The copy is never stretched: rectangles of different sizes share only the smaller width and
  // height, measured from the moved starts.
  int64_t w = std::min(sr - sl, tr - tl), h = std::min(sb - st, tb - tt);
  if (w <= 0 || h <= 0) return false;
  *out = Span{int(tl), int(tt), int(sl), int(st), int(w), int(h)};
  return true;
}

// Shared loop of the three AlphaBlend methods: checks both bitmaps, clips, then hands each source
// and target pixel pair to `pixel`. Every refusal comes before the first write. Both rectangles
// count rows in stored order, so top = 0 means the bottom line of the picture.
template <class F>
int Blend(CDib &dib, int bits, const RECT &target, const BYTE *source, const RECT &from, F pixel) {
  // The depth must match exactly, because the target's column offset and step are taken from
  // `bits` and not from the header.
  if (dib.IsEmpty() || dib.BitCount() != bits) return 0;
  const BITMAPINFOHEADER *sh = Source32(source);
  if (!sh) return 0;
  Span span;
  if (!ClipBoth(target, dib.Width(), dib.Height(), from, sh->biWidth, sh->biHeight, &span)) return 0;
  for (int y = 0; y < span.height; ++y) {
    const BYTE *s = SourceRow(source, span.sourceY + y) + 4 * size_t(span.sourceX);
    BYTE *t = dib.Row(span.targetY + y) + size_t(bits / 8) * size_t(span.targetX);
    for (int x = 0; x < span.width; ++x, s += 4, t += bits / 8) pixel(s, t);
  }
  return 1;
}

}  // namespace

void CDib::InvertAlpha() {
  if (BitCount() != 32) return;
  for (int y = 0; y < Height(); ++y) {
    BYTE *px = Row(y);
    for (int x = 0; x < Width(); ++x) px[4 * x + 3] = BYTE(255 - px[4 * x + 3]);
  }
}

// The target is created anew, so its earlier contents are lost. Passing this bitmap as its own
// target is refused, since Create would discard the pixels about to be read.
void CDib::ExtractAlpha(CDib &target) const {
  if (!block || &target == this) return;
  if (!target.Create(Width(), Height(), 7)) return;
  if (BitCount() != 32) {
    target.Fill(0, 255);
    return;
  }
  int w = std::min(Width(), target.Width()), h = std::min(Height(), target.Height());
  for (int y = 0; y < h; ++y) {
    const BYTE *px = Row(y);
    BYTE *out = target.Row(y);
    // The target has 8 bits with a grey ramp, so the alpha byte is stored directly as the pixel's
    // index.
    for (int x = 0; x < w; ++x) out[x] = px[4 * x + 3];
  }
}

// Each mask pixel's palette entry is reduced to a grey level, which becomes the alpha after the
// XOR: 0 keeps the level, 255 turns it round, so white gives 0. Pixels outside the area both
// bitmaps share keep the alpha they have after the conversion to 32 bits.
void CDib::SetAlphaFromMask(const CDib &mask, BYTE xorValue) {
  if (!block || &mask == this) return;
  SetBitCount(32);
  if (BitCount() != 32 || mask.IsEmpty() || mask.BitCount() > 8) return;
  // Indexed by the sum of three channels, 0 to 765, hence 766 entries. MulDiv rounds to the
  // nearest level: a sum of 382 gives 127, and 383 gives 128.
  BYTE grey[766];
  for (int s = 0; s < 766; ++s) grey[s] = BYTE(MulDiv(s, 255, 765));
  const UINT colors = mask.ColorCount();
  const RGBQUAD *table = mask.ColorTable();
  const int bits = mask.BitCount();
  int w = std::min(Width(), mask.Width()), h = std::min(Height(), mask.Height());
  for (int y = 0; y < h; ++y) {
    const BYTE *m = mask.Row(y);
    BYTE *px = Row(y);
    for (int x = 0; x < w; ++x) {
      // 1- and 4-bit masks are read by their pixels, never past their rows.
      UINT v = bits == 8 ? m[x] : bits == 4 ? (m[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF : (m[x >> 3] >> (7 - (x & 7))) & 1;
      // An index beyond the mask's colour table has no entry to look up and is used as the level
      // itself.
      if (v < colors) v = grey[table[v].rgbBlue + table[v].rgbGreen + table[v].rgbRed];
      px[4 * x + 3] = BYTE(v ^ xorValue);
    }
  }
}

void CDib::SetAlphaFromBitmap(HBITMAP bitmap, BYTE xorValue) {
  if (!bitmap) return;
  CDib mask(DefaultAlloc());
  // The reduction to grey at 8 bits is what lets a bitmap of higher depth pass the limit of 8 bits
  // in SetAlphaFromMask. If loading or reducing fails, this bitmap is left as it was.
  if (!mask.FromBitmap(bitmap) || !mask.SetBitCount(7)) return;
  SetAlphaFromMask(mask, xorValue);
}

// Covers the area common to both bitmaps, starting from the first stored row. The depths may
// differ, as each pointer moves by its own pixel size: 3 bytes in a 24-bit bitmap, 4 in a 32-bit
// one. The callback may write through either pointer.
void CDib::ForEachPixel(CDib &target, PFN_PIXEL callback, void *data) {
  if (!block || target.IsEmpty() || !callback) return;
  int w = std::min(Width(), target.Width()), h = std::min(Height(), target.Height());
  int step = BitCount() / 8, targetStep = target.BitCount() / 8;
  for (int y = 0; y < h; ++y) {
    BYTE *s = Row(y), *t = target.Row(y);
    for (int x = 0; x < w; ++x, s += step, t += targetStep) callback(s, t, data);
  }
}

// With a colour table only the entries are changed and the pixels keep their indices, so the
// callback runs once per entry, used or not. Otherwise it runs once per pixel. The old values are
// passed by value while the outputs point at the stored colour, so an output the callback leaves
// alone keeps its channel.
void CDib::ForEachColor(PFN_COLOR callback, void *data) {
  if (!block || !callback) return;
  UINT n = ColorCount();
  if (n) {
    RGBQUAD *table = ColorTable();
    for (UINT i = 0; i < n; ++i) {
      RGBQUAD &e = table[i];
      callback(e.rgbRed, e.rgbGreen, e.rgbBlue, &e.rgbRed, &e.rgbGreen, &e.rgbBlue, data);
    }
    return;
  }
  const int bits = BitCount();
  for (int y = 0; y < Height(); ++y) {
    BYTE *row = Row(y);
    for (int x = 0; x < Width(); ++x) {
      if (bits == 16) {
        // Pixels are 5-5-5 with red on top, and the callback gets channels of 0 to 31 here, not 0
        // to 255.
        UINT v = UINT(row[2 * x] | (row[2 * x + 1] << 8));
        BYTE r = BYTE((v >> 10) & 31), g = BYTE((v >> 5) & 31), b = BYTE(v & 31);
        callback(r, g, b, &r, &g, &b, data);
        // Masking keeps an output above 31 from spilling into the neighbouring channel: 32 becomes
        // 0. The unused top bit is written as 0.
        v = UINT((r & 31) << 10 | (g & 31) << 5 | (b & 31));
        row[2 * x] = BYTE(v);
        row[2 * x + 1] = BYTE(v >> 8);
      } else if (bits == 24 || bits == 32) {
        BYTE *px = row + (bits / 8) * x;
        // Bytes are stored blue, green, red. The fourth byte of a 32-bit pixel is not passed on
        // and stays.
        callback(px[2], px[1], px[0], &px[2], &px[1], &px[0], data);
      } else {
        return;
      }
    }
  }
}

int CDib::AlphaBlend32(const RECT &target, const BYTE *source, const RECT &from) {
  return Blend(*this, 32, target, source, from, [](const BYTE *s, BYTE *t) {
    int a = s[3];
    // The source colours are not premultiplied. Dividing by 255 makes both ends exact: alpha 0
    // leaves the target colour and 255 replaces it. Example: 200 over 100 at alpha 128 is (25600 +
    // 12700) / 255 = 150.
    for (int k = 0; k < 3; ++k) t[k] = BYTE((s[k] * a + (255 - a) * t[k]) / 255);
    // The target takes over the source's alpha; the two are not combined.
    t[3] = BYTE(a);
  });
}

int CDib::AlphaBlend24(const RECT &target, const BYTE *source, const RECT &from) {
  return Blend(*this, 24, target, source, from, [](const BYTE *s, BYTE *t) {
    int a = s[3];
    for (int k = 0; k < 3; ++k) t[k] = BYTE((s[k] * a + (255 - a) * t[k]) / 255);
  });
}

int CDib::AlphaBlend16(const RECT &target, const BYTE *source, const RECT &from) {
  return Blend(*this, 16, target, source, from, [](const BYTE *s, BYTE *t) {
    int a = s[3];
    UINT v = UINT(t[0] | (t[1] << 8));
    int channel[3] = {int(v & 31), int((v >> 5) & 31), int((v >> 10) & 31)};  // blue, green, red
    // The 5-bit target channel times 8 is on the source's 8-bit scale, and 2040 is 255 * 8, which
    // ends the blend and returns to 5 bits at once. Source 255 at alpha 128 over 0 gives 32640 /
    // 2040 = 16; the largest result is 31, so the channels cannot overlap when packed.
    for (int k = 0; k < 3; ++k) channel[k] = (channel[k] * 8 * (255 - a) + s[k] * a) / 2040;
    v = UINT(channel[2] << 10 | channel[1] << 5 | channel[0]);
    t[0] = BYTE(v);
    t[1] = BYTE(v >> 8);
  });
}

// Copies the area behind the picture from the device, blends the source into that copy in memory
// and puts it back. Parts of `from` that lie outside the source are clipped by the blend and show
// the old background.
int DrawDibAlpha(HDC dc, POINT at, const BYTE *source, const RECT &from) {
  if (!dc || !Source32(source)) return 0;
  int w = from.right - from.left, h = from.bottom - from.top;
  if (w <= 0 || h <= 0) return 0;
  HDC memory = CreateCompatibleDC(dc);
  HBITMAP screen = CreateCompatibleBitmap(dc, w, h);
  // Either creation can fail alone, so whichever handle exists is released.
  if (!memory || !screen) {
    if (memory) DeleteDC(memory);
    if (screen) DeleteObject(screen);
    return 0;
  }
  HGDIOBJ old = SelectObject(memory, screen);
  BitBlt(memory, 0, 0, w, h, dc, at.x, at.y, SRCCOPY);
  // The bitmap must be out of the device context before its pixels are read and before it is
  // deleted; GDI does not delete a selected bitmap.
  SelectObject(memory, old);
  DeleteDC(memory);
  CDib temp(DefaultAlloc());
  int ok = temp.FromBitmap(screen);
  DeleteObject(screen);
  if (!ok) return 0;
  RECT whole{0, 0, w, h};
  // The depth of the copy follows the device, so the blend is chosen at run time.
  switch (temp.BitCount()) {
    case 32: temp.AlphaBlend32(whole, source, from); break;
    case 24: temp.AlphaBlend24(whole, source, from); break;
    case 16: temp.AlphaBlend16(whole, source, from); break;
    default: break;
  }
  SetDIBitsToDevice(dc, at.x, at.y, DWORD(w), DWORD(h), 0, 0, 0, UINT(h), temp.GetBits(),
                    reinterpret_cast<const BITMAPINFO *>(temp.block), DIB_RGB_COLORS);
  return 1;
}

// Treats each axis by itself: a shrinking one averages the source pixels that fall on a target
// pixel, a growing one repeats them. The result is built in `temp`, so a failed Create leaves this
// bitmap unchanged.
int CDib::ScaleTo(int newWidth, int newHeight) {
  if (BitCount() != 32 || newWidth <= 0 || newHeight <= 0) return 0;
  const int W = Width(), H = Height();
  CDib temp(DefaultAlloc());
  if (!temp.Create(newWidth, newHeight, 32)) return 0;
  const int W2 = newWidth, H2 = newHeight;
  // All four channels, alpha included, are averaged independently and truncated. A count of 0
  // gives 0 instead of a division by zero.
  auto average = [](const uint64_t sum[4], uint64_t count, BYTE *out) {
    for (int k = 0; k < 4; ++k) out[k] = BYTE(std::min<uint64_t>(count ? sum[k] / count : 0, 255));
  };
  // Part i of `total` cut into `parts`. The end of one part is computed like the start of the
  // next, so there are no gaps or overlaps: 5 cut in 2 gives 0 to 3 and 3 to 5. Callers pass the
  // larger size as `total`, so no part is empty.
  auto range = [](int i, int total, int parts, int *from, int *to) {
    *from = MulDiv(i, total, parts);
    *to = MulDiv(i + 1, total, parts);  // exclusive
  };
  if (H2 < H) {
    for (int i = 0; i < H2; ++i) {
      int r0, r1;
      range(i, H, H2, &r0, &r1);
      r1 = std::min(r1, H);
      BYTE *out = temp.Row(i);
      if (W2 < W) {
        for (int j = 0; j < W2; ++j) {
          int c0, c1;
          range(j, W, W2, &c0, &c1);
          c1 = std::min(c1, W);
          uint64_t sum[4] = {};
          for (int r = r0; r < r1; ++r)
            for (int c = c0; c < c1; ++c)
              for (int k = 0; k < 4; ++k) sum[k] += Row(r)[4 * c + k];
          average(sum, uint64_t(std::max(0, r1 - r0)) * uint64_t(std::max(0, c1 - c0)), out + 4 * j);
        }
      } else {
        // Height shrinks while width grows or stays: each source column is averaged once over the
        // rows, then copied across the target columns it covers.
        for (int j = 0; j < W; ++j) {
          uint64_t sum[4] = {};
          for (int r = r0; r < r1; ++r)
            for (int k = 0; k < 4; ++k) sum[k] += Row(r)[4 * j + k];
          BYTE px[4];
          average(sum, uint64_t(std::max(0, r1 - r0)), px);
          int c0, c1;
          range(j, W2, W, &c0, &c1);
          for (int c = c0; c < std::min(c1, W2); ++c) std::memcpy(out + 4 * c, px, 4);
        }
      }
    }
  } else {
    // Height grows or stays, so the loop runs over source rows, and each one fills the target rows
    // r0 to r1 - 1.
    for (int i = 0; i < H; ++i) {
      int r0, r1;
      range(i, H2, H, &r0, &r1);
      r1 = std::min(r1, H2);
      if (r1 <= r0) continue;
      BYTE *first = temp.Row(r0);
      const BYTE *row = Row(i);
      if (W2 < W) {
        for (int j = 0; j < W2; ++j) {
          int c0, c1;
          range(j, W, W2, &c0, &c1);
          c1 = std::min(c1, W);
          uint64_t sum[4] = {};
          for (int c = c0; c < c1; ++c)
            for (int k = 0; k < 4; ++k) sum[k] += row[4 * c + k];
          average(sum, uint64_t(std::max(0, c1 - c0)), first + 4 * j);
        }
      } else {
        for (int j = 0; j < W; ++j) {
          int c0, c1;
          range(j, W2, W, &c0, &c1);
          for (int c = c0; c < std::min(c1, W2); ++c) std::memcpy(first + 4 * c, row + 4 * j, 4);
        }
      }
      // Only the first row of the group is computed; the others are copies of it.
      for (int r = r0 + 1; r < r1; ++r) std::memcpy(temp.Row(r), first, size_t(temp.Stride()));
    }
  }
  // `temp` starts with default flags, so the transparent colour is carried over before the swap.
  // Until the swap this bitmap still holds the source pixels that Row reads.
  temp.flags = flags;
  temp.transparent = transparent;
  Swap(temp);
  return 1;
}

int CDib::Scale(double factor) {
  if (factor == 1.0 || (BitCount() != 32 && BitCount() != 24)) return 0;
  double w = Width() * factor, h = Height() * factor;
  // Written as a negated test so that a NaN factor fails too. The upper limit keeps the casts to
  // int in range, and a side that would truncate to 0 is refused.
  if (!(w >= 1 && h >= 1 && w <= 1e9 && h <= 1e9)) return 0;
  return BitCount() == 32 ? ScaleTo(int(w), int(h)) : Resize(int(w), int(h));
}

int CDib::Resize(int newWidth, int newHeight) {
  if (BitCount() != 24 || newWidth <= 0 || newHeight <= 0) return 0;
  const int w = Width(), h = Height(), W = newWidth, H = newHeight;
  CDib temp(DefaultAlloc());
  if (!temp.Create(W, H, 24)) return 0;
  // One factor picks the method for both axes, even when they change differently: 100 x 100 to 300
  // x 50 gives 350 / 200 = 1.75. Each method must therefore cope with an axis that goes the other
  // way.
  const double f = (double(W) + double(H)) / (double(w) + double(h));
  auto pixel = [&](int x, int y) { return Row(y) + 3 * size_t(x); };
  if (f >= 2) {
    // Nearest pixel.
    for (int y = 0; y < H; ++y) {
      // MulDiv rounds to nearest and can reach h: row 4 of 5 from 2 source rows gives 2, which is
      // clamped to 1.
      const int sy = std::min(MulDiv(y, h, H), h - 1);
      BYTE *out = temp.Row(y);
      for (int x = 0; x < W; ++x) std::memcpy(out + 3 * x, pixel(std::min(MulDiv(x, w, W), w - 1), sy), 3);
    }
  } else if (f >= 1) {
    // Spans in 1/32 pixel: a span inside one source pixel takes it, one across borders the
    // pixels it covers, each by the part it covers.
    struct Part {
      int index, weight;
    };
    // Lists the source pixels under target pixel i with weights in 1/32 of the span. For 2 pixels
    // stretched to 3, units is 64 and span 21; i = 1 covers 21 to 42, which is 11 units of pixel 0
    // and 10 of pixel 1, giving weights 17 and 15.
    auto parts = [](int i, int source, int target, std::vector<Part> &out) {
      out.clear();
      const int64_t units = int64_t(source) * 32;
      int64_t span = std::max<int64_t>(1, MulDiv(1, int(std::min<int64_t>(units, INT32_MAX)), target));
      int64_t from = int64_t(i) * units / target, to = std::min(from + span, units);
      if (from >= units) from = units - 1, to = units;
      span = to - from;
      for (int64_t at = from; at < to;) {
        const int64_t pixelEnd = (at / 32 + 1) * 32, end = std::min(pixelEnd, to);
        // Rounding can make the weights miss 32 in sum, so the caller divides by their actual
        // total. The minimum of 1 keeps that total above 0.
        out.push_back(Part{int(at / 32), std::max(1, MulDiv(int(end - at), 32, int(span)))});
        at = end;
      }
    };
    // The column lists are the same for every row and are computed once.
    std::vector<std::vector<Part>> columnParts(static_cast<size_t>(W));
    for (int x = 0; x < W; ++x) parts(x, w, W, columnParts[size_t(x)]);
    std::vector<Part> rows;
    for (int y = 0; y < H; ++y) {
      parts(y, h, H, rows);
      BYTE *out = temp.Row(y);
      for (int x = 0; x < W; ++x) {
        const std::vector<Part> &columns = columnParts[size_t(x)];
        if (rows.size() == 1 && columns.size() == 1) {
          std::memcpy(out + 3 * x, pixel(columns[0].index, rows[0].index), 3);
          continue;
        }
        uint64_t sum[3] = {}, total = 0;
        for (const Part &r : rows)
          for (const Part &c : columns) {
            const uint64_t weight = uint64_t(r.weight) * uint64_t(c.weight);
            const BYTE *px = pixel(c.index, r.index);
            for (int k = 0; k < 3; ++k) sum[k] += weight * px[k];
            total += weight;
          }
        // Adding half the total rounds to the nearest value instead of down.
        for (int k = 0; k < 3; ++k) out[3 * x + k] = BYTE(std::min<uint64_t>(255, (sum[k] + total / 2) / total));
      }
    }
  } else if (f > 0.5) {
    // Bilinear, in 1/32 pixel.
    for (int y = 0; y < H; ++y) {
      // The position is in 1/32 pixel: the high bits are the row, the low 5 bits the fraction. Row
      // 1 of 3 from 4 source rows gives 43, so y0 = 1 and fy = 11. The cap on h keeps the product
      // within an int.
      const int py = MulDiv(y, 32 * std::min(h, 1 << 25), H);
      int y0 = std::min(py >> 5, h - 1), fy = py & 31;
      const int y1 = std::min(y0 + 1, h - 1);
      BYTE *out = temp.Row(y);
      for (int x = 0; x < W; ++x) {
        const int px = MulDiv(x, 32 * std::min(w, 1 << 25), W);
        int x0 = px >> 5, x1 = x0 + 1, fx = px & 31;
        // At the right edge there is no neighbour, so the pair moves one column left and fx = 32
        // gives the last column the whole weight. A one-pixel width uses column 0 twice.
        if (x1 >= w) x0 = std::max(0, w - 2), x1 = w - 1, fx = w > 1 ? 32 : 0;
        const BYTE *a = pixel(x0, y0), *b = pixel(x1, y0), *c = pixel(x0, y1), *d = pixel(x1, y1);
        for (int k = 0; k < 3; ++k) {
          // The four weights add up to 32 * 32 = 1024, hence the shift by 10.
          const int v = (a[k] * (32 - fx) * (32 - fy) + b[k] * fx * (32 - fy) + c[k] * (32 - fx) * fy + d[k] * fx * fy) >> 10;
          out[3 * x + k] = BYTE(std::min(255, v));
        }
      }
    }
  } else {
    // Box average: every source pixel of the box counted once.
    int rowFrom = 0;
    for (int y = 0; y < H; ++y) {
      int rowTo = std::min(MulDiv(y + 1, h, H), h);
      // If this axis does not shrink, rounding can leave the box empty. It then takes the next
      // source row, or the last one again at the end, so `count` below is never 0. Columns are
      // handled the same way.
      if (rowTo <= rowFrom) rowTo = std::min(rowFrom + 1, h), rowFrom = rowTo - 1;
      BYTE *out = temp.Row(y);
      int columnFrom = 0;
      for (int x = 0; x < W; ++x) {
        int columnTo = std::min(MulDiv(x + 1, w, W), w);
        if (columnTo <= columnFrom) columnTo = std::min(columnFrom + 1, w), columnFrom = columnTo - 1;
        uint64_t sum[3] = {}, count = 0;
        for (int r = rowFrom; r < rowTo; ++r)
          for (int c = columnFrom; c < columnTo; ++c) {
            const BYTE *px = pixel(c, r);
            for (int k = 0; k < 3; ++k) sum[k] += px[k];
            ++count;
          }
        for (int k = 0; k < 3; ++k) out[3 * x + k] = BYTE(sum[k] / count);
        // The next box starts where this one ended: 5 columns to 2 gives 0 to 3, then 3 to 5.
        columnFrom = columnTo;
      }
      rowFrom = rowTo;
    }
  }
  temp.flags = flags;
  temp.transparent = transparent;
  Swap(temp);
  return 1;
}
