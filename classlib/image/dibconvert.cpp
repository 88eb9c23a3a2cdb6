// Depth conversion of CDib bitmaps (every depth to every depth, and grey levels), reduction
// of true colour to a 4- or 8-bit palette, colour reduction of a palette, filling with one
// colour and painting through a mask.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>
#include <win32/systime.h>
#include <win32/user.h>
#include "image/dib.h"
#include "objects/sort.h"

namespace {

// The colour table of a paletted bitmap as 256 entries: indexes at or above the bitmap's
// colour count (a BMP file may hold them) read as black instead of bytes past the table.
struct Palette {
  RGBQUAD entries[256] = {};
  explicit Palette(const CDib &dib) {
    // The cap at 256 keeps a larger colour count from running past the array. The entries are a
    // copy, so ReduceColors can overwrite the bitmap's own table while still reading the old
    // colours here.
    UINT n = std::min<UINT>(dib.ColorCount(), 256);
    if (n) std::memcpy(entries, dib.ColorTable(), 4 * size_t(n));
  }
};

// The leftmost pixel sits in the highest bits: at 1 bit, x = 10 reads byte 1 shifted right by 5;
// at 4 bits an even x is the high nibble. Any depth other than 1 or 4 is read as one byte per
// pixel, so pass only 1, 4 or 8.
inline UINT IndexAt(const BYTE *row, int x, int bits) {
  switch (bits) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF;
    default: return row[x];
  }
}

// Keeps the top five bits of each channel and leaves bit 15 clear. Blue 255, green 128, red 8
// become 31, 16 and 1, which pack to 0x061F.
inline WORD Pack555(int blue, int green, int red) {
  return WORD(((red >> 3) << 10) | ((green >> 3) << 5) | (blue >> 3));
}

void GreyRampTable(CDib &dib) {
  UINT n = dib.ColorCount();
  // A count below two would make the divisor n - 1 zero or wrap round. With 2 entries the ramp is
  // 0 and 255, with 16 it rises in steps of 17, with 256 entry i is level i.
  if (n < 2) n = 2;
  RGBQUAD *table = dib.ColorTable();
  for (UINT i = 0; i < dib.ColorCount(); ++i) {
    BYTE v = BYTE(MulDiv(int(i), 255, int(n - 1)));
    table[i] = RGBQUAD{v, v, v, 0};
  }
}

// Packs bits from the most significant bit; each byte is cleared when the packing reaches it.
void PutBit(BYTE *row, int x, int bit) {
  // Because of this clearing, a row has to be packed from x = 0 upwards without gaps. Going back
  // to an x that is a multiple of 8 would wipe the seven pixels after it.
  if ((x & 7) == 0) row[x >> 3] = 0;
  if (bit) row[x >> 3] |= BYTE(0x80 >> (x & 7));
}

// ---- colour reduction ----

int CompareLow24(UINT a, UINT b) {
  // The top byte is left out because Reduce keeps a pixel count or an alpha value there; two
  // entries of one colour must compare equal whatever it holds.
  UINT x = a & 0xFFFFFF, y = b & 0xFFFFFF;
  return x < y ? -1 : x > y ? 1 : 0;
}
int CompareLow15(UINT a, UINT b) {
  // Bit 15 of a 16-bit pixel is no part of its colour, so 0x8001 and 0x0001 compare equal and land
  // in one run.
  UINT x = a & 0x7FFF, y = b & 0x7FFF;
  return x < y ? -1 : x > y ? 1 : 0;
}
// Both operands are 0 to 255 after the shift, so the difference cannot overflow; b before a puts
// the larger top byte first.
int CompareTopDescending(UINT a, UINT b) { return int(b >> 24) - int(a >> 24); }
// Plain subtraction is enough because ColorKey gives values below 2^24, which cannot overflow an
// int.
int CompareKey(UINT a, UINT b) { return int(a) - int(b); }

// Brightness (the largest channel) in bits 16-23, saturation in 8-15, hue in 0-7.
UINT ColorKey(int red, int green, int blue) {
  int high = std::max({red, green, blue}), low = std::min({red, green, blue});
  // Black has no largest channel to divide by and gets saturation 0.
  int saturation = high ? (high - low) * 255 / high : 0;
  int hue = 0;
  if (high != low) {
    int d = high - low;
    int h6;  // hue in 1/6 turns times d
    // When red is largest, green minus blue may be negative; adding a full turn of 6 * d and
    // taking the remainder wraps it to the end of the circle. Red 200, green 50, blue 100 give d =
    // 150 and h6 = 850, so the hue below becomes 850 * 255 / 900 = 240.
    if (high == red)
      h6 = ((green - blue) + 6 * d) % (6 * d);
    else if (high == green)
      h6 = (blue - red) + 2 * d;
    else
      h6 = (red - green) + 4 * d;
    hue = h6 * 255 / (6 * d);
  }
  // Sorting by this number orders by brightness first, then saturation, then hue. Red 200, green
  // 50, blue 100 have saturation 191 and hue 240, so the key is 0xC8BFF0.
  return UINT(high) << 16 | UINT(std::clamp(saturation, 0, 255)) << 8 | UINT(std::clamp(hue, 0, 255));
}

// Pixels are collected with blue in the low byte, so red is taken from bits 16-23; the count or
// alpha in the top byte does not enter the key.
UINT KeyOf24(UINT c) { return ColorKey(int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF)); }
// The channels stay in their 0 to 31 range, so these keys may be compared with each other but not
// with those of KeyOf24.
UINT KeyOf15(UINT c) { return ColorKey(int((c >> 10) & 31), int((c >> 5) & 31), int(c & 31)); }

// Binary search of a colour in the sorted distinct list; its position or -1.
long FindColor(const std::vector<UINT> &distinct, UINT color, UINT mask) {
  // The range lo to hi is inclusive, so an empty list starts with hi = -1 and skips the loop. The
  // list must have been sorted under the same mask, since bits outside it are ignored on both
  // sides.
  long lo = 0, hi = long(distinct.size()) - 1;
  color &= mask;
  while (lo <= hi) {
    long mid = (lo + hi) / 2;
    UINT v = distinct[size_t(mid)] & mask;
    if (v == color) return mid;
    if (v < color) lo = mid + 1;
    else hi = mid - 1;
  }
  return -1;
}

// Chooses `palette` (P positions of distinct, in key order) and gives every distinct
// colour its palette index; `others` lists the colours not chosen, last one first.
void MapToNearest(const std::vector<UINT> &keys, const std::vector<UINT> &chosen, const std::vector<UINT> &others,
                  std::vector<BYTE> &indexOf) {
  // Must not be zero, or p - 1 below would wrap; Reduce passes at least 15.
  const size_t p = chosen.size();
  for (size_t j = 0; j < p; ++j) indexOf[chosen[j]] = BYTE(j);
  for (UINT colour : others) {
    int key = int(keys[colour]);
    // Finds the first chosen colour whose key is not below this one, then compares it with its
    // left neighbour. With chosen keys 10, 20 and 40 and key 28, lo stops at 2; the distances are
    // 12 and 8, so index 1 wins. An equal distance keeps the upper one. The search relies on
    // `chosen` being sorted by key.
    size_t lo = 0, hi = p;
    while (lo < hi) {
      size_t mid = (lo + hi) / 2;
      if (int(keys[chosen[mid]]) < key) lo = mid + 1;
      else hi = mid;
    }
    // A key above every chosen key leaves lo at p, one past the end, so the last entry is taken.
    size_t j = std::min(lo, p - 1);
    if (j > 0) {
      int here = std::abs(int(keys[chosen[j]]) - key), before = std::abs(int(keys[chosen[j - 1]]) - key);
      if (before < here) --j;
    }
    indexOf[colour] = BYTE(j);
  }
}

// The reduction of a 16-, 24- or 32-bit source to this 8- or 4-bit target.
int Reduce(const CDib &src, CDib &dst) {
  // The target must already have been created with the source's size and a depth of 4 or 8. The
  // pixels are collected and sorted so that equal colours lie together, runs are cut to distinct
  // colours, up to p of them become the palette, and a second pass over the source looks up each
  // pixel's index.
  const int w = src.Width(), h = src.Height(), s = src.BitCount();
  const bool transparentEntry = s == 32 && (src.flags & kDibTransparent);
  const bool nibbles = dst.BitCount() == 4;
  const size_t entries = nibbles ? 16 : 256;
  // One slot is held back for the source's transparent colour, leaving 255 or 15 for ordinary
  // colours. Pixels with an alpha other than 255 are then given that slot.
  const size_t p = transparentEntry ? entries - 1 : entries;
  const size_t pixels = size_t(w) * size_t(h);
  std::vector<UINT> list;
  try {
    list.resize(pixels);
  } catch (const std::bad_alloc &) {
    return 0;
  }
  size_t k = 0;
  for (int y = 0; y < h; ++y) {
    const BYTE *row = src.Row(y);
    for (int x = 0; x < w; ++x) {
      if (s == 16) {
        list[k++] = UINT(row[2 * x] | (row[2 * x + 1] << 8));
      } else if (s == 24) {
        const BYTE *px = row + 3 * x;
        list[k++] = UINT(px[0] | (px[1] << 8) | (px[2] << 16));
      } else {
        const BYTE *px = row + 4 * x;
        list[k++] = UINT(px[0] | (px[1] << 8) | (px[2] << 16)) | UINT(px[3]) << 24;
      }
    }
  }
  // Must select the same bits as the comparison function used for the sort, otherwise equal
  // colours would not be neighbours and FindColor would miss them.
  const UINT mask = s == 16 ? 0x7FFF : 0xFFFFFF;
  QSortValues(list.data(), UINT(list.size()), s == 16 ? CompareLow15 : CompareLow24);
  // Runs of one colour become one entry: 24-bit entries count their pixels (at most 255),
  // 32-bit entries keep the alpha of the run's first pixel.
  std::vector<UINT> distinct;
  try {
    // At most 2^24 colours can differ under the mask, so the push_back calls below never have to
    // grow the vector.
    distinct.reserve(std::min<size_t>(list.size(), 1u << 24));
  } catch (const std::bad_alloc &) {
    return 0;
  }
  for (size_t i = 0; i < list.size();) {
    size_t j = i;
    while (j < list.size() && (list[j] & mask) == (list[i] & mask)) ++j;
    UINT colour = list[i] & mask;
    // The cap makes the count fit the top byte, so a colour used 255 times ranks the same as one
    // used 40000 times.
    if (s == 24) colour |= UINT(std::min<size_t>(j - i, 255)) << 24;
    if (s == 32) colour |= list[i] & 0xFF000000;
    distinct.push_back(colour);
    i = j;
  }
  // Swapping with an empty vector gives back the four bytes per pixel before the next tables are
  // built; clear() would keep the memory.
  std::vector<UINT>().swap(list);
  const size_t n = distinct.size();
  std::vector<BYTE> indexOf(n, 0);
  RGBQUAD *table = dst.ColorTable();
  auto entryOf = [&](UINT c) {
    if (s == 16) {
      // Five bits are stretched over the full byte range with rounding: 31 becomes 255 and 16
      // becomes 132.
      return RGBQUAD{BYTE(MulDiv(int(c & 31), 255, 31)), BYTE(MulDiv(int((c >> 5) & 31), 255, 31)),
                     BYTE(MulDiv(int((c >> 10) & 31), 255, 31)), 0};
    }
    return RGBQUAD{BYTE(c), BYTE(c >> 8), BYTE(c >> 16), 0};
  };
  // Everything fits, so nothing is approximated: the table takes the distinct colours in ascending
  // value, and position and index are the same number.
  if (n <= p) {
    for (size_t i = 0; i < n; ++i) {
      table[i] = entryOf(distinct[i]);
      indexOf[i] = BYTE(i);
    }
  } else {
    std::vector<UINT> keys(n), ranking(n);
    for (size_t i = 0; i < n; ++i) {
      keys[i] = s == 16 ? KeyOf15(distinct[i]) : KeyOf24(distinct[i]);
      ranking[i] = UINT(i);
    }
    // 24 and 32 bits: the most frequent (or most opaque) colours first; 16 bits: value order.
    if (s != 16) SortIndexByValue(ranking.data(), distinct.data(), UINT(n), CompareTopDescending);
    // The first p of the ranking are kept, then put in key order because MapToNearest searches
    // them by halving. With 300 distinct colours and p = 256, the other 44 are mapped to a
    // neighbour.
    std::vector<UINT> chosen(ranking.begin(), ranking.begin() + long(p));
    SortIndexByValue(chosen.data(), keys.data(), UINT(p), CompareKey);
    std::vector<UINT> others;
    for (size_t i = n; i-- > p;) others.push_back(ranking[i]);
    MapToNearest(keys, chosen, others, indexOf);
    // Entry j has to be the colour at chosen[j], since MapToNearest handed out j as the index.
    for (size_t j = 0; j < p; ++j) table[j] = entryOf(distinct[chosen[j]]);
  }
  UINT used = UINT(std::min(n, p));
  if (transparentEntry) {
    // A COLORREF has red in its low byte while RGBQUAD begins with blue, hence the reversed
    // shifts. With a full palette this entry lands on index 255 or 15.
    COLORREF t = src.transparent;
    table[used] = RGBQUAD{BYTE(t >> 16), BYTE(t >> 8), BYTE(t), 0};
    ++used;
  }
  if (!dst.SetColorCount(used)) return 0;
  for (int y = 0; y < h; ++y) {
    const BYTE *row = src.Row(y);
    BYTE *out = dst.Row(y);
    // Two pixels share a byte and are ORed in, so the row has to start at zero.
    if (nibbles) std::memset(out, 0, size_t(dst.Stride()));
    for (int x = 0; x < w; ++x) {
      UINT c;
      BYTE index;
      if (s == 16) {
        c = UINT(row[2 * x] | (row[2 * x + 1] << 8));
      } else if (s == 24) {
        c = UINT(row[3 * x] | (row[3 * x + 1] << 8) | (row[3 * x + 2] << 16));
      } else {
        c = UINT(row[4 * x] | (row[4 * x + 1] << 8) | (row[4 * x + 2] << 16));
      }
      if (s == 32 && row[4 * x + 3] != 255) {
        index = BYTE(used - 1);
      } else {
        // Each pixel's colour went into the list above, so the lookup finds it as long as the
        // source is unchanged between the passes; index 0 is only a fallback.
        long at = FindColor(distinct, c, mask);
        index = at >= 0 ? indexOf[size_t(at)] : 0;
      }
      if (nibbles)
        out[x >> 1] |= BYTE(index << ((x & 1) ? 0 : 4));
      else
        out[x] = index;
    }
  }
  return 1;
}

// A paletted source in a paletted target of at least as many entries: the table and the
// indexes as they are (indexes past the source's table read as its black entries).
int CopyIndexes(const CDib &src, CDib &dst) {
  // The target depth is read from dst before Create replaces it, so the caller must hand over a
  // bitmap that already has the wanted depth.
  const int w = src.Width(), h = src.Height(), s = src.BitCount(), t = dst.BitCount();
  if (!dst.Create(w, h, t) || !dst.SetColorCount(1u << s)) return 0;
  Palette palette(src);
  std::memcpy(dst.ColorTable(), palette.entries, 4 * size_t(dst.ColorCount()));
  for (int y = 0; y < h; ++y) {
    const BYTE *row = src.Row(y);
    BYTE *out = dst.Row(y);
    for (int x = 0; x < w; ++x) {
      UINT index = IndexAt(row, x, s);
      if (t == 8)
        out[x] = BYTE(index);
      else  // 1 -> 4
        out[x >> 1] |= BYTE(index << ((x & 1) ? 0 : 4));
    }
  }
  return 1;
}

// A paletted source in one bit: entry 0 black, entry 1 white; a pixel is white when its
// entry's mean channel is above 128.
int PaletteToOneBit(const CDib &src, CDib &dst) {
  const int w = src.Width(), h = src.Height(), s = src.BitCount();
  if (!dst.Create(w, h, 1)) return 0;
  Palette palette(src);
  BYTE light[256];
  for (int k = 0; k < 256; ++k) {
    const RGBQUAD &e = palette.entries[k];
    // Decided once per palette entry instead of once per pixel. The division truncates: a channel
    // sum of 386 gives 128 and stays black, 387 gives 129 and turns white.
    light[k] = (e.rgbBlue + e.rgbGreen + e.rgbRed) / 3 > 128;
  }
  RGBQUAD *table = dst.ColorTable();
  table[0] = RGBQUAD{0, 0, 0, 0};
  table[1] = RGBQUAD{255, 255, 255, 0};
  for (int y = 0; y < h; ++y) {
    const BYTE *row = src.Row(y);
    BYTE *out = dst.Row(y);
    std::memset(out, 0, size_t(dst.Stride()));
    for (int x = 0; x < w; ++x)
      if (light[IndexAt(row, x, s)]) out[x >> 3] |= BYTE(0x80 >> (x & 7));
  }
  return 1;
}

// An 8-bit source in four bits: through its true colours, reduced to sixteen.
int EightToFour(const CDib &src, CDib &dst) {
  CDib wide(DefaultAlloc());
  // The 1 x 1 bitmap only fixes the depth: Convert takes its target depth from the object it is
  // called on and recreates it at the source's size.
  if (!wide.Create(1, 1, 24) || !wide.Convert(src)) return 0;
  return dst.Create(src.Width(), src.Height(), 4) ? Reduce(wide, dst) : 0;
}

// Grey levels in an 8-bit target: paletted sources keep their indexes and have every entry
// made grey (the mean of its channels); 16 bits give the grey ramp and the 5-bit channels'
// sum scaled to 0..255; 24 and 32 bits the ramp and the channels' mean.
int ToGrey(const CDib &src, CDib &dst) {
  const int w = src.Width(), h = src.Height(), s = src.BitCount();
  if (s == 1) {
    // Depth 7 asks Create for an 8-bit bitmap with a grey ramp, so a grey level can be written
    // straight in as the pixel's index.
    if (!dst.Create(w, h, 7)) return 0;
    for (int y = 0; y < h; ++y) {
      const BYTE *row = src.Row(y);
      BYTE *out = dst.Row(y);
      for (int x = 0; x < w; ++x) out[x] = IndexAt(row, x, 1) ? 255 : 0;
    }
    return 1;
  }
  if (s == 4 || s == 8) {
    if (s == 8) {
      // With both bitmaps at 8 bits Convert takes its copying branch, which brings table and
      // pixels over unchanged.
      if (!dst.Create(1, 1, 8) || !dst.Convert(src)) return 0;
    } else {
      // Create comes first because CopyIndexes reads the target depth from dst.
      if (!dst.Create(w, h, 8) || !CopyIndexes(src, dst)) return 0;
    }
    RGBQUAD *table = dst.ColorTable();
    // Only the table is rewritten; the pixels keep their indexes and turn grey through it.
    for (UINT i = 0; i < dst.ColorCount(); ++i) {
      BYTE v = BYTE((table[i].rgbBlue + table[i].rgbGreen + table[i].rgbRed) / 3);
      table[i] = RGBQUAD{v, v, v, 0};
    }
    return 1;
  }
  if (s != 16 && s != 24 && s != 32) return 0;
  if (!dst.Create(w, h, 7)) return 0;
  for (int y = 0; y < h; ++y) {
    const BYTE *row = src.Row(y);
    BYTE *out = dst.Row(y);
    for (int x = 0; x < w; ++x) {
      if (s == 16) {
        UINT v = UINT(row[2 * x] | (row[2 * x + 1] << 8));
        // Three 5-bit channels add up to at most 93, which maps to 255. Pure red, 31, gives 85,
        // the same as the mean of 255, 0 and 0 in the branch below.
        out[x] = BYTE(MulDiv(int((v & 31) + ((v >> 5) & 31) + ((v >> 10) & 31)), 255, 93));
      } else {
        const BYTE *px = row + (s / 8) * x;
        out[x] = BYTE((px[0] + px[1] + px[2]) / 3);
      }
    }
  }
  return 1;
}

// The one-bit target of a 16-, 24- or 32-bit source: a bit per pixel by its channel sum.
int ToOneBit(const CDib &src, CDib &dst) {
  const int w = src.Width(), h = src.Height(), s = src.BitCount();
  if (!dst.Create(w, h, 1)) return 0;
  GreyRampTable(dst);
  // One slot per possible channel sum: 0 to 93 for three 5-bit channels, 0 to 765 for three bytes.
  const int size = s == 16 ? 94 : 766;
  BYTE lookup[766];
  // MulDiv rounds to the nearest whole number, so the table holds 0 for the lower half and 1 for
  // the upper: white starts at a sum of 383 for byte channels and at 47 for 5-bit ones.
  for (int v = 0; v < size; ++v) lookup[v] = BYTE(MulDiv(v, 1, size - 1));
  for (int y = 0; y < h; ++y) {
    const BYTE *row = src.Row(y);
    BYTE *out = dst.Row(y);
    out[0] = 0;
    for (int x = 0; x < w; ++x) {
      int sum;
      if (s == 16) {
        UINT v = UINT(row[2 * x] | (row[2 * x + 1] << 8));
        sum = int((v & 31) + ((v >> 5) & 31) + ((v >> 10) & 31));
      } else {
        const BYTE *px = row + (s / 8) * x;
        sum = px[0] + px[1] + px[2];
      }
      PutBit(out, x, lookup[sum]);
    }
  }
  return 1;
}

// The conversion path Convert takes for a pair of depths; kNone makes it fail.
enum class Rule {
  kNone, kExpand, kOneToEight, kPaletteToOne, kCopyIndexes, kEightToFour, kOneBit, kReduce, k16To24, k24To16,
  k24To32, k32To24
};

// Takes the source depth, then the target depth. No pair meets two conditions, so the order of the
// tests does not matter. Equal depths give kNone, which is why Convert copies those before asking.
// k16To24 and kExpand also serve 32-bit targets.
Rule RuleFor(int s, int t) {
  bool paletted = s == 1 || s == 4 || s == 8;
  if (paletted && (t == 16 || t == 24 || t == 32)) return Rule::kExpand;
  if (s == 1 && t == 8) return Rule::kOneToEight;
  if ((s == 4 || s == 8) && t == 1) return Rule::kPaletteToOne;
  if ((s == 1 && t == 4) || (s == 4 && t == 8)) return Rule::kCopyIndexes;
  if (s == 8 && t == 4) return Rule::kEightToFour;
  if ((s == 16 || s == 24 || s == 32) && t == 1) return Rule::kOneBit;
  if ((s == 16 || s == 24 || s == 32) && (t == 4 || t == 8)) return Rule::kReduce;
  if (s == 16 && (t == 24 || t == 32)) return Rule::k16To24;
  if ((s == 24 || s == 32) && t == 16) return Rule::k24To16;
  if (s == 24 && t == 32) return Rule::k24To32;
  if (s == 32 && t == 24) return Rule::k32To24;
  return Rule::kNone;
}

}  // namespace

// The wanted depth is the one this bitmap already has; size and contents come from the source. An
// empty bitmap has no depth to keep and simply becomes a copy.
int CDib::Convert(const CDib &src) {
  // The branches below recreate or free this bitmap's block while reading the source, so the two
  // must be different objects.
  if (&src == this) return block ? 1 : 0;
  const int s = src.BitCount(), t = BitCount();
  if (!block || !src.block || s == t) {
    if (!src.block) {
      Free();
    } else {
      size_t size = BlockSizeOf(src.Width(), src.Height(), s, src.ColorCount());
      if (!size || !Reallocate(size)) {
        Free();
        return 0;
      }
      // Header, colour table and pixels are copied in one piece, limited to the size just
      // allocated.
      std::memcpy(block, src.block, std::min(size, size_t(src.Header()->biSize) + 4 * size_t(src.ColorCount()) +
                                                      src.ImageSize()));
    }
    // These two members are not in the block, so the copy above does not carry them.
    flags = src.flags;
    transparent = src.transparent;
    return block ? 1 : 0;
  }
  const int w = src.Width(), h = src.Height();
  int ok = 0;
  switch (RuleFor(s, t)) {
    case Rule::kNone:
      break;
    case Rule::kExpand: {
      if (!Create(w, h, t)) break;
      Palette palette(src);
      for (int y = 0; y < h; ++y) {
        const BYTE *row = src.Row(y);
        BYTE *out = Row(y);
        for (int x = 0; x < w; ++x) {
          const RGBQUAD &e = palette.entries[IndexAt(row, x, s)];
          if (t == 16) {
            WORD v = Pack555(e.rgbBlue, e.rgbGreen, e.rgbRed);
            out[2 * x] = BYTE(v);
            out[2 * x + 1] = BYTE(v >> 8);
          } else {
            BYTE *px = out + (t / 8) * x;
            px[0] = e.rgbBlue;
            px[1] = e.rgbGreen;
            px[2] = e.rgbRed;
          }
        }
      }
      ok = 1;
      break;
    }
    case Rule::kOneToEight:
      if (!Create(w, h, 7)) break;
      for (int y = 0; y < h; ++y) {
        const BYTE *row = src.Row(y);
        BYTE *out = Row(y);
        for (int x = 0; x < w; ++x) out[x] = IndexAt(row, x, 1) ? 255 : 0;
      }
      ok = 1;
      break;
    case Rule::kPaletteToOne:
      ok = PaletteToOneBit(src, *this);
      break;
    case Rule::kCopyIndexes:
      ok = CopyIndexes(src, *this);
      break;
    case Rule::kEightToFour:
      ok = EightToFour(src, *this);
      break;
    case Rule::kOneBit:
      ok = ToOneBit(src, *this);
      break;
    case Rule::kReduce:
      ok = Create(w, h, t) ? Reduce(src, *this) : 0;
      break;
    case Rule::k16To24:
      if (!Create(w, h, t)) break;
      for (int y = 0; y < h; ++y) {
        const BYTE *row = src.Row(y);
        BYTE *out = Row(y);
        for (int x = 0; x < w; ++x) {
          UINT v = UINT(row[2 * x] | (row[2 * x + 1] << 8));
          BYTE *px = out + (t / 8) * x;
          // The shift fills the low bits with zeros, so 31 becomes 248 and not 255. Packing the
          // result back with Pack555 returns the same five bits.
          px[0] = BYTE((v & 31) << 3);
          px[1] = BYTE(((v >> 5) & 31) << 3);
          px[2] = BYTE(((v >> 10) & 31) << 3);
        }
      }
      ok = 1;
      break;
    case Rule::k24To16:
      if (!Create(w, h, 16)) break;
      for (int y = 0; y < h; ++y) {
        const BYTE *row = src.Row(y);
        BYTE *out = Row(y);
        for (int x = 0; x < w; ++x) {
          const BYTE *px = row + (s / 8) * x;
          // The low three bits of each channel are dropped, and the alpha of a 32-bit source is
          // not used.
          WORD v = Pack555(px[0], px[1], px[2]);
          out[2 * x] = BYTE(v);
          out[2 * x + 1] = BYTE(v >> 8);
        }
      }
      ok = 1;
      break;
    case Rule::k24To32:
      if (!Create(w, h, 32)) break;
      for (int y = 0; y < h; ++y) {
        const BYTE *row = src.Row(y);
        BYTE *out = Row(y);
        // Only blue, green and red are copied; the fourth byte stays as Create left it.
        for (int x = 0; x < w; ++x) std::memcpy(out + 4 * x, row + 3 * x, 3);
      }
      ok = 1;
      break;
    case Rule::k32To24: {
      if (!Create(w, h, 24)) break;
      // Alpha 255 keeps the pixel, alpha 0 gives the background (a COLORREF: red lowest).
      COLORREF c = (src.flags & kDibTransparent) ? src.transparent : 0xFFFFFFFF;
      // Without a transparent colour the background is white. The bytes are in pixel order, blue
      // first, so index k matches px[k] in the blend.
      const BYTE background[3] = {BYTE(c >> 16), BYTE(c >> 8), BYTE(c)};
      for (int y = 0; y < h; ++y) {
        const BYTE *row = src.Row(y);
        BYTE *out = Row(y);
        for (int x = 0; x < w; ++x) {
          const BYTE *px = row + 4 * x;
          int a = px[3];
          // Each channel is weighted by alpha and the background by the rest: 200 at alpha 128
          // over 255 gives 100 + 127 = 227.
          for (int k = 0; k < 3; ++k)
            out[3 * x + k] = BYTE(std::min(255, MulDiv(px[k], a, 255) + MulDiv(background[k], 255 - a, 255)));
        }
      }
      ok = 1;
      break;
    }
  }
  // An unsupported pair of depths or a failed step leaves this bitmap empty, not with its old
  // pixels. SetBitCount therefore converts into a temporary.
  if (!ok) Free();
  flags = src.flags;
  transparent = src.transparent;
  return ok;
}

int CDib::SetBitCount(int bits) {
  if (!block) return 0;
  if (BitCount() == bits) return 1;
  if (BitCount() == 0) {
    Free();
    return 0;
  }
  // The result is built in a temporary and swapped in only on success, so a failed conversion
  // leaves this bitmap as it was.
  CDib temp(DefaultAlloc());
  // 7 is a request for grey levels, not a stored depth, so an 8-bit bitmap asked for 7 still goes
  // through ToGrey.
  if (bits == 7) {
    if (!ToGrey(*this, temp)) return 0;
    // ToGrey writes pixels and table but does not carry these over on most of its paths, whereas
    // Convert does so itself.
    temp.flags = flags;
    temp.transparent = transparent;
  } else {
    // As in EightToFour, the 1 x 1 size is thrown away; only the depth counts for Convert.
    if (!temp.Create(1, 1, bits)) return 0;
    if (!temp.Convert(*this) || temp.IsEmpty()) return 0;
  }
  Swap(temp);
  return 1;
}

void CDib::Fill(COLORREF color, BYTE alpha) {
  if (!block) return;
  const BYTE red = BYTE(color), green = BYTE(color >> 8), blue = BYTE(color >> 16);
  const int w = Width(), h = Height(), bits = BitCount();
  switch (bits) {
    case 32:
    case 24:
      for (int y = 0; y < h; ++y) {
        BYTE *px = Row(y);
        for (int x = 0; x < w; ++x, px += bits / 8) {
          px[0] = blue;
          px[1] = green;
          px[2] = red;
          if (bits == 32) px[3] = alpha;
        }
      }
      break;
    case 8: {
      // Replaces whatever palette the bitmap had, so the nearest entry is sought among the default
      // colours.
      SetDefaultPalette();
      const RGBQUAD *table = ColorTable();
      UINT best = 0;
      long bestDistance = -1;
      for (UINT i = 0; i < ColorCount(); ++i) {
        long db = table[i].rgbBlue - blue, dg = table[i].rgbGreen - green, dr = table[i].rgbRed - red;
        long d = db * db + dg * dg + dr * dr;
        // The -1 marks that nothing has been measured yet. The strict comparison keeps the lowest
        // index among equally near entries.
        if (bestDistance < 0 || d < bestDistance) {
          bestDistance = d;
          best = i;
        }
      }
      for (int y = 0; y < h; ++y) std::memset(Row(y), int(best), size_t(w));
      break;
    }
    case 1: {
      GreyRampTable(*this);
      // White needs a channel sum above 384, that is a mean above 128. The ramp set just before
      // makes bit 1 white, and one byte covers eight pixels.
      BYTE v = red + green + blue > 384 ? 0xFF : 0x00;
      for (int y = 0; y < h; ++y) std::memset(Row(y), v, size_t(Stride()));
      break;
    }
    default:
      break;  // 4 and 16 bits: nothing
  }
}

// Fills the table from successive sources until it is full: the display's palette, or system
// colours when it gives none, then the fixed colours, then greys. k is the next free entry
// throughout.
void CDib::SetDefaultPalette() {
  if (!block) return;
  const UINT n = ColorCount();
  RGBQUAD *table = ColorTable();
  UINT k = 0;
  PALETTEENTRY system[256] = {};
  HDC screen = GetDC(nullptr);
  UINT got = GetSystemPaletteEntries(screen, 0, 256, system);
  if (screen) ReleaseDC(nullptr, screen);
  got = std::min<UINT>(got, 256);
  if (got) {
    for (; k < std::min(got, n); ++k) table[k] = RGBQUAD{system[k].peBlue, system[k].peGreen, system[k].peRed, 0};
  } else {
    for (int index = 1; index <= 24 && k < n; ++index, ++k) {
      COLORREF c = GetSysColor(index);
      table[k] = RGBQUAD{BYTE(c >> 16), BYTE(c >> 8), BYTE(c), 0};
    }
  }
  // The fixed colours as 0xRRGGBB.
  UINT fixed[47] = {0xFFFFFF, 0x000000, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFF00, 0xFF00FF, 0x00FFFF};
  // Eight colours are listed above and three levels of thirteen follow, which fills the 47 places
  // exactly.
  UINT count = 8;
  for (UINT level : {0xC0u, 0x80u, 0x40u}) {
    const UINT L = level, F = 0xFF;
    const UINT rgb[13][3] = {{L, L, L}, {0, 0, L}, {0, L, 0}, {L, 0, 0}, {0, L, L}, {L, 0, L}, {L, L, 0},
                             {L, L, F}, {L, F, L}, {F, L, L}, {L, F, F}, {F, L, F}, {F, F, L}};
    for (const auto &c : rgb) fixed[count++] = c[0] << 16 | c[1] << 8 | c[2];
  }
  for (UINT i = 0; i < count && k < n; ++i, ++k)
    table[k] = RGBQUAD{BYTE(fixed[i]), BYTE(fixed[i] >> 8), BYTE(fixed[i] >> 16), 0};
  // The level depends on the entry's position, so the ramp goes on from where k stands. With 256
  // entries and no display palette, 24 + 47 = 71 are taken and entry 71 gets grey 71.
  for (; k < n; ++k) {
    BYTE v = BYTE(MulDiv(int(k), 256, int(n)) % 256);
    table[k] = RGBQUAD{v, v, v, 0};
  }
}

// Keeps the n most used colours, moves them to the front of the table and sends the other pixels
// to the kept colour of nearest brightness. The colour count itself is not changed; afterwards the
// pixels use only indexes below n, or index 0 when n is 0.
void CDib::ReduceColors(UINT n) {
  const int bits = BitCount();
  if (!block || bits > 8) return;
  const UINT colors = ColorCount(), slots = 1u << bits;
  if (n >= colors || n >= slots) return;
  const int w = Width(), h = Height();
  // Pixels per index (an index past the table counts too: it reads as black).
  uint64_t counts[256] = {};
  for (int y = 0; y < h; ++y) {
    const BYTE *row = Row(y);
    for (int x = 0; x < w; ++x) ++counts[IndexAt(row, x, bits)];
  }
  std::vector<UINT> order;
  for (UINT i = 0; i < slots; ++i)
    if (counts[i]) order.push_back(i);
  // Most used first; among equal counts the lower index.
  std::stable_sort(order.begin(), order.end(), [&](UINT a, UINT b) { return counts[a] > counts[b]; });
  // The table is overwritten from the front while later steps still need the old colours, so they
  // are read from this copy.
  const Palette before(*this);
  auto sum = [&](UINT i) {
    const RGBQUAD &e = before.entries[i];
    return int(e.rgbRed) + int(e.rgbGreen) + int(e.rgbBlue);
  };
  const size_t kept = std::min<size_t>(n, order.size());
  BYTE map[256] = {};
  RGBQUAD *table = ColorTable();
  for (size_t j = 0; j < kept; ++j) {
    map[order[j]] = BYTE(j);
    table[j] = before.entries[order[j]];
  }
  // Only the channel sums are compared, so pure red and pure blue count as equally near. On a tie
  // the smaller j stays, which is the more used colour.
  for (size_t k = kept; k < order.size(); ++k) {
    size_t best = 0;
    for (size_t j = 1; j < kept; ++j)
      if (std::abs(sum(order[j]) - sum(order[k])) < std::abs(sum(order[best]) - sum(order[k]))) best = j;
    map[order[k]] = BYTE(best);
  }
  for (int y = 0; y < h; ++y) {
    BYTE *row = Row(y);
    for (int x = 0; x < w; ++x) {
      // Working in place is possible because each pixel is read before it is written and a write
      // changes only that pixel's own bits.
      BYTE index = map[IndexAt(row, x, bits)];
      switch (bits) {
        case 1:
          row[x >> 3] = BYTE((row[x >> 3] & ~(0x80 >> (x & 7))) | (index << (7 - (x & 7))));
          break;
        case 4:
          row[x >> 1] = (x & 1) ? BYTE((row[x >> 1] & 0xF0) | index) : BYTE((row[x >> 1] & 0x0F) | (index << 4));
          break;
        default:
          row[x] = index;
      }
    }
  }
}

// Paints the colour where the mask is set, within the area both bitmaps share. A paletted bitmap
// returns the index of the entry given to the colour; deeper bitmaps and refused calls return 0.
int CDib::ApplyMask(const CDib &mask, COLORREF color) {
  if (!block || &mask == this || mask.BitCount() != 1) return 0;
  const BYTE red = BYTE(color), green = BYTE(color >> 8), blue = BYTE(color >> 16);
  const int bits = BitCount();
  const int w = std::min(Width(), mask.Width()), h = std::min(Height(), mask.Height());
  if (bits <= 8) {
    UINT entry;
    const UINT colors = ColorCount();
    if (colors >= (1u << bits)) {
      // A full table has no room for the colour, so the pixels are first reduced to one colour
      // fewer. At 8 bits they then use indexes 0 to 254, and 255 is free to be overwritten.
      ReduceColors((1u << bits) - 1);
      entry = (1u << bits) - 1;
    } else {
      // With room left, the entry is appended and the existing indexes keep their meaning.
      if (!SetColorCount(colors + 1)) return 0;
      entry = colors;
    }
    ColorTable()[entry] = RGBQUAD{blue, green, red, 0};
    const Palette masks(mask);
    // Here a mask pixel counts by the brightness of its table entry, not by its bit: a mask whose
    // entry 0 is white and entry 1 black paints where the bits are 0.
    const bool light[2] = {masks.entries[0].rgbRed + masks.entries[0].rgbGreen + masks.entries[0].rgbBlue > 383,
                           masks.entries[1].rgbRed + masks.entries[1].rgbGreen + masks.entries[1].rgbBlue > 383};
    for (int y = 0; y < h; ++y) {
      const BYTE *m = mask.Row(y);
      BYTE *row = Row(y);
      for (int x = 0; x < w; ++x) {
        if (!light[IndexAt(m, x, 1)]) continue;
        switch (bits) {
          case 1:
            row[x >> 3] = BYTE((row[x >> 3] & ~(0x80 >> (x & 7))) | ((entry & 1) << (7 - (x & 7))));
            break;
          case 4:
            row[x >> 1] = (x & 1) ? BYTE((row[x >> 1] & 0xF0) | entry) : BYTE((row[x >> 1] & 0x0F) | (entry << 4));
            break;
          default:
            row[x] = BYTE(entry);
        }
      }
    }
    return int(entry);
  }
  const WORD key = Pack555(blue, green, red);
  for (int y = 0; y < h; ++y) {
    const BYTE *m = mask.Row(y);
    BYTE *row = Row(y);
    for (int x = 0; x < w; ++x) {
      if (!IndexAt(m, x, 1)) continue;
      if (bits == 16) {
        // The pixel's own bit 15 is kept; Pack555 leaves that bit clear in the key, so the two can
        // be joined.
        WORD v = WORD((row[2 * x] | (row[2 * x + 1] << 8)) & 0x8000) | key;
        row[2 * x] = BYTE(v);
        row[2 * x + 1] = BYTE(v >> 8);
      } else {
        // The step is three or four bytes; in a 32-bit bitmap the alpha byte keeps its value.
        BYTE *px = row + (bits / 8) * x;
        px[0] = blue;
        px[1] = green;
        px[2] = red;
      }
    }
  }
  return 0;
}
