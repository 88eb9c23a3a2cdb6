// Every depth to every depth, grey levels, palettes from true colour, colour reduction of a
// palette, painting through masks, alpha from a GDI bitmap, and 8-bit files other readers open.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <win32/systime.h>
#include <win32/user.h>
#include <random>
#include "support.h"

namespace dibtest {
namespace {

// The pixel at (x, y) as blue, green, red (through a 24-bit copy below 32 bits).
std::vector<BYTE> Colour(const CDib &dib, int x, int y) {
  // At 32 bits the pixel is read in place, and its fourth byte is left out. In the other case the
  // 1 x 1 bitmap only names the depth to convert to: Convert gives it the source's size, so (x, y)
  // of the source is valid in it too.
  if (dib.BitCount() == 32) return std::vector<BYTE>(dib.Row(y) + 4 * x, dib.Row(y) + 4 * x + 3);
  CDib wide;
  wide.Create(1, 1, 24);
  EXPECT_EQ(1, wide.Convert(dib));
  const BYTE *px = wide.Row(y) + 3 * x;
  return {px[0], px[1], px[2]};
}

// 9 x 3 opaque pixels of black and white in a pattern, at `bits`.
void BlackAndWhite(CDib &dib, int bits) {
  CDib wide;
  ASSERT_NE(nullptr, wide.Create(9, 3, 24));
  // Only white pixels are written; the black ones are the zeros that Create leaves. Row 0 is white
  // at x = 0, 3, 5 and 8. Being 9 wide, a 1-bit row runs into a second byte, so the last pixel
  // checks the step across the byte border.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 9; ++x)
      if ((x * 7 + y * 3) % 5 < 2) std::memset(wide.Row(y) + 3 * x, 255, 3);
  ASSERT_NE(nullptr, dib.Create(1, 1, bits));
  ASSERT_EQ(1, dib.Convert(wide)) << bits;
  if (bits == 32) {  // opaque: a palette from 32 bits gives the other pixels its last entry
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 9; ++x) dib.Row(y)[4 * x + 3] = 255;
  }
}

TEST(DibConvert, EveryDepthToEveryDepth) {
  const int depths[] = {1, 4, 8, 16, 24, 32};
  for (int from : depths)
    for (int to : depths) {
      CDib source, dib;
      // SetBitCount converts in place, so a second, equal bitmap stays behind as the reference.
      // The loops also pair each depth with itself, which must succeed and change no colour.
      BlackAndWhite(source, from);
      BlackAndWhite(dib, from);
      ASSERT_EQ(1, dib.SetBitCount(to)) << from << " to " << to;
      ASSERT_EQ(to, dib.BitCount()) << from << " to " << to;
      ASSERT_EQ(9, dib.Width());
      ASSERT_EQ(3, dib.Height());
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 9; ++x) {
          // Both sides are compared as colours, not as raw bytes, because indexes and pixel
          // layouts differ between depths. The tolerance of 7 is 255 - 248, the loss of white in
          // 16 bits.
          std::vector<BYTE> want = Colour(source, x, y), got = Colour(dib, x, y);
          for (int k = 0; k < 3; ++k)  // 5-5-5 keeps white as 248
            ASSERT_NEAR(want[k], got[k], 7) << from << " to " << to << " at " << x << ", " << y;
        }
    }
}

// Between paletted depths, widening must copy indexes, while going down to 1 bit must look at the
// colours. 0xA0, 0x80 at 1 bit is the row 1 0 1 0 0 0 0 0 1, which becomes the nibbles 10 10 00 00
// 10.
TEST(DibConvert, PalettedPairs) {
  struct Case {
    const char *name;
    int from, to;
    std::vector<BYTE> pixels;   // the source row (9 pixels wide)
    std::vector<BYTE> expected; // the start of the converted row
    UINT colours;               // the converted colour count
  } cases[] = {
      {"1 to 4 keeps the indexes", 1, 4, {0xA0, 0x80}, {0x10, 0x10, 0x00, 0x00, 0x10}, 2},
      {"4 to 8 keeps the indexes", 4, 8, {0x3F, 0x21}, {3, 15, 2, 1}, 16},
      {"4 to 1 by light entries", 4, 1, {0x3F, 0x21}, {0x40}, 2},
      {"8 to 1 by light entries", 8, 1, {3, 15, 2, 1}, {0x40}, 2},
  };
  for (const Case &c : cases) {
    CDib dib;
    ASSERT_NE(nullptr, dib.Create(9, 1, c.from));
    std::copy(c.pixels.begin(), c.pixels.end(), dib.GetBits());
    RGBQUAD *table = dib.ColorTable();
    for (UINT i = 0; i < dib.ColorCount(); ++i) table[i] = RGBQUAD{BYTE(i * 9), BYTE(i * 9), BYTE(i * 9), 0};
    if (c.from == 1) {
      table[1] = RGBQUAD{255, 255, 255, 0};
    } else {
      // Of the indexes 3, 15, 2, 1 only 15 has a light entry, so the 1-bit row starts 0100, which
      // is 0x40. Copying each index's low bit would give 1101 instead, so the case tells the two
      // rules apart.
      table[1] = RGBQUAD{0, 0, 0, 0};
      table[15] = RGBQUAD{255, 255, 255, 0};
    }
    ASSERT_EQ(1, dib.SetBitCount(c.to)) << c.name;
    EXPECT_EQ(c.colours, dib.ColorCount()) << c.name;
    EXPECT_EQ(c.expected, std::vector<BYTE>(dib.GetBits(), dib.GetBits() + c.expected.size())) << c.name;
  }
}

TEST(DibConvert, GreyLevels) {
  struct Case {
    const char *name;
    int from;
    std::vector<BYTE> pixel;
    RGBQUAD entry;  // the table entry of a paletted source's pixel (index 1)
    BYTE level;     // the grey of the converted pixel
  } cases[] = {
      {"1 bit set is 255", 1, {0x80}, {9, 9, 9, 0}, 255},
      {"4 bits: the entry made grey", 4, {0x10}, {30, 60, 90, 0}, 60},
      {"8 bits: the entry made grey", 8, {1}, {30, 60, 91, 0}, 60},
      {"16 bits: 5-bit sum scaled", 16, {0x1F, 0x00}, {}, BYTE(MulDiv(31, 255, 93))},
      {"24 bits: the mean", 24, {30, 60, 91}, {}, 60},
      {"32 bits: the mean, alpha aside", 32, {30, 60, 91, 7}, {}, 60},
  };
  for (const Case &c : cases) {
    CDib dib;
    ASSERT_NE(nullptr, dib.Create(1, 1, c.from));
    std::copy(c.pixel.begin(), c.pixel.end(), dib.GetBits());
    if (c.from <= 8) dib.ColorTable()[1] = c.entry;
    // A bit count of 7 asks for 8 bits with grey colours, which is why the next check expects 8.
    // The mean drops its fraction: 30 + 60 + 91 is 181, and a third of it gives 60. The 16-bit
    // pixel 0x001F has only blue, 31 of a possible sum of 93, and so becomes 85.
    ASSERT_EQ(1, dib.SetBitCount(7)) << c.name;
    ASSERT_EQ(8, dib.BitCount()) << c.name;
    // The level is read through the table, since the test leaves open which index stands for a
    // grey.
    const RGBQUAD &e = dib.ColorTable()[dib.GetBits()[0]];
    EXPECT_EQ(c.level, e.rgbRed) << c.name;
    EXPECT_EQ(e.rgbRed, e.rgbGreen) << c.name;
    EXPECT_EQ(e.rgbRed, e.rgbBlue) << c.name;
  }
}

TEST(DibConvert, BitCountsWithoutAFormatLeaveTheBitmap) {
  for (int bits : {2, 5, 12, 33, -1}) {
    CDib dib;
    ASSERT_NE(nullptr, dib.Create(3, 2, 24));
    dib.Fill(0x123456, 0);
    // A 24-bit bitmap has no colour table, so the 40-byte header and 2 rows of 12 bytes are the
    // whole block. Comparing all 64 bytes shows a change to the header as well as to the pixels.
    std::vector<BYTE> before(dib.block, dib.block + 40 + dib.ImageSize());
    EXPECT_EQ(0, dib.SetBitCount(bits)) << bits;
    EXPECT_EQ(before, std::vector<BYTE>(dib.block, dib.block + before.size())) << bits;
  }
  CDib empty;
  EXPECT_EQ(0, empty.SetBitCount(24));
}

// True colour in a palette: up to as many colours as it holds, every pixel comes back exactly.
TEST(DibReduce, ExactUpToTheTableSize) {
  struct Case {
    int bits, colours;
  } cases[] = {{8, 1}, {8, 2}, {8, 17}, {8, 255}, {8, 256}, {4, 1}, {4, 9}, {4, 16}};
  // The fixed seed gives the same pixels on each run, so a failure can be repeated.
  std::mt19937 random(7);
  for (const Case &c : cases) {
    std::vector<BYTE> palette(3 * size_t(c.colours));
    for (int i = 0; i < c.colours; ++i) {  // distinct colours in random order
      UINT v = UINT(i) * 2654435761u;
      // Green is i itself, which stays below 256, so no two entries can be equal whatever the
      // products put in blue and red.
      palette[3 * size_t(i)] = BYTE(v), palette[3 * size_t(i) + 1] = BYTE(i), palette[3 * size_t(i) + 2] = BYTE(v >> 8);
    }
    CDib dib;
    // 37 x 11 makes 407 pixels, enough for each of up to 256 colours to appear at least once. A
    // row has 111 colour bytes and one of padding.
    ASSERT_NE(nullptr, dib.Create(37, 11, 24));
    for (int y = 0; y < 11; ++y)
      for (int x = 0; x < 37; ++x) {
        // Every colour once, then random ones.
        int n = y * 37 + x;
        int i = n < c.colours ? n : int(random() % UINT(c.colours));
        std::memcpy(dib.Row(y) + 3 * x, &palette[3 * size_t(i)], 3);
      }
    CDib reduced;
    ASSERT_NE(nullptr, reduced.Create(1, 1, c.bits));
    ASSERT_EQ(1, reduced.Convert(dib)) << c.bits << "/" << c.colours;
    // The table must shrink to the colours really used: 9 colours in 4 bits give a count of 9, not
    // 16.
    EXPECT_EQ(UINT(c.colours), reduced.ColorCount()) << c.bits << "/" << c.colours;
    ASSERT_EQ(1, reduced.SetBitCount(24));
    // Going back to 24 bits undoes the indexing, so the rows can be compared directly. Only 3 * 37
    // bytes count; the padding byte is left out.
    for (int y = 0; y < 11; ++y)
      ASSERT_EQ(0, std::memcmp(dib.Row(y), reduced.Row(y), 3 * 37)) << c.bits << "/" << c.colours << " row " << y;
  }
}

// Fills a paletted bitmap's pixels with the given indexes and its table with the given entries.
void Paletted(CDib &dib, int bits, const std::vector<RGBQUAD> &table, const std::vector<BYTE> &indexes) {
  ASSERT_NE(nullptr, dib.Create(int(indexes.size()), 1, bits));
  // The pixels lie behind the table in the same block, so the table gets its size first and the
  // row pointer is fetched only afterwards.
  ASSERT_EQ(1, dib.SetColorCount(UINT(table.size())));
  std::copy(table.begin(), table.end(), dib.ColorTable());
  BYTE *row = dib.Row(0);
  for (size_t x = 0; x < indexes.size(); ++x) {
    // Below 8 bits the indexes are ORed in, which relies on the zero pixels from Create. The
    // leftmost pixel takes the highest bits: indexes 3, 15 at 4 bits make 0x3F, and 1, 0, 1 at 1
    // bit make 0xA0.
    if (bits == 8) row[x] = indexes[x];
    else if (bits == 4) row[x / 2] |= BYTE(indexes[x] << (x % 2 ? 0 : 4));
    else row[x / 8] |= BYTE((indexes[x] & 1) << (7 - x % 8));
  }
}

// Undoes the packing of Paletted, one index per pixel. It reads row 0 only, so it suits bitmaps
// one row high.
std::vector<BYTE> Indexes(const CDib &dib) {
  std::vector<BYTE> out;
  const BYTE *row = dib.Row(0);
  for (int x = 0; x < dib.Width(); ++x) {
    int bits = dib.BitCount();
    out.push_back(bits == 8 ? row[x] : bits == 4 ? (row[x / 2] >> (x % 2 ? 0 : 4)) & 15 : (row[x / 8] >> (7 - x % 8)) & 1);
  }
  return out;
}

RGBQUAD Grey(int v) { return RGBQUAD{BYTE(v), BYTE(v), BYTE(v), 0}; }

// In the first case index 1 is used three times and index 3 twice; 0 and 2 tie at one use, and the
// lower index wins the third place. Grey 90 is dropped: its sum 270 is 30 from grey 100's 300 but
// 270 from black, so its pixel gets new index 0. In the second case grey 50 lies 150 from both
// kept sums and goes to the more used one.
TEST(DibReduce, PaletteKeepsTheMostUsedAndMapsByNearestSum) {
  struct Case {
    const char *name;
    int bits;
    std::vector<RGBQUAD> table;
    std::vector<BYTE> indexes;
    UINT keep;
    std::vector<BYTE> expected;          // the pixels' new indexes
    std::vector<RGBQUAD> expectedTable;  // the first entries afterwards
  } cases[] = {
      {"most used first, the dropped one to the nearest sum", 8, {Grey(0), Grey(100), Grey(90), Grey(250)},
       {1, 1, 1, 3, 3, 0, 2}, 3, {0, 0, 0, 1, 1, 2, 0}, {Grey(100), Grey(250), Grey(0)}},
      {"a tie goes to the more used kept colour", 8, {Grey(0), Grey(100), Grey(50), Grey(200)},
       {1, 1, 0, 2}, 2, {0, 0, 1, 0}, {Grey(100), Grey(0)}},
      {"equal counts keep the lower index first", 8, {Grey(10), Grey(20), Grey(30), Grey(40)},
       {3, 2, 1, 0}, 2, {1, 1, 1, 0}, {Grey(10), Grey(20)}},
      {"sums, not channels: blue 90 is nearer grey 30", 4, {Grey(30), RGBQUAD{90, 0, 0, 0}, Grey(200)},
       {0, 0, 2, 2, 1}, 2, {0, 0, 1, 1, 0}, {Grey(30), Grey(200)}},
      {"one bit to one colour", 1, {Grey(0), Grey(255)}, {1, 0, 1}, 1, {0, 0, 0}, {Grey(255)}},
  };
  for (const Case &c : cases) {
    CDib dib;
    Paletted(dib, c.bits, c.table, c.indexes);
    // Reducing reorders the entries and remaps the pixels but keeps the table's length, so the
    // count is noted beforehand. Only the kept entries at the front are compared.
    const UINT colours = dib.ColorCount();
    dib.ReduceColors(c.keep);
    EXPECT_EQ(c.expected, Indexes(dib)) << c.name;
    EXPECT_EQ(colours, dib.ColorCount()) << c.name;
    for (size_t i = 0; i < c.expectedTable.size(); ++i)
      EXPECT_EQ(0, std::memcmp(&c.expectedTable[i], &dib.ColorTable()[i], 4)) << c.name << " entry " << i;
  }
  // Nothing when the count is not below the table's size and the depth's.
  CDib dib;
  // Two entries with two to keep is the boundary: the call returns with the indexes as they were.
  Paletted(dib, 8, {Grey(0), Grey(9)}, {1, 0});
  dib.ReduceColors(2);
  EXPECT_EQ((std::vector<BYTE>{1, 0}), Indexes(dib));
}

TEST(DibMask, FullFourBitPaletteDropsItsLeastUsedColour) {
  // 16 greys, grey i used i + 1 times; the mask selects pixels 1 and 2.
  std::vector<RGBQUAD> table;
  // The pixels run 0, 1, 1, 2, 2, 2 and so on, 136 in all. No two counts are equal, so the order
  // by use is fixed: old index i ends up at 15 - i, and index 0 is the one given up.
  std::vector<BYTE> indexes;
  for (int i = 0; i < 16; ++i) {
    table.push_back(Grey(i * 16));
    for (int k = 0; k <= i; ++k) indexes.push_back(BYTE(i));
  }
  CDib dib, mask;
  Paletted(dib, 4, table, indexes);
  ASSERT_NE(nullptr, mask.Create(dib.Width(), 1, 1));
  // On a paletted bitmap the mask works by how light its entries are, so the set bits need a light
  // entry 1.
  mask.ColorTable()[1] = Grey(255);
  mask.Row(0)[0] = 0x60;
  // A COLORREF has red in its low byte, so 0x0000FF is pure red. The result is the table index
  // given to the mask colour.
  EXPECT_EQ(15, dib.ApplyMask(mask, 0x0000FF));
  EXPECT_EQ(16u, dib.ColorCount());
  // The 15 most used, most used first; the mask colour (red) in entry 15.
  for (int j = 0; j < 15; ++j) EXPECT_EQ(BYTE((15 - j) * 16), dib.ColorTable()[j].rgbRed) << j;
  const RGBQUAD &red = dib.ColorTable()[15];
  EXPECT_EQ((std::vector<BYTE>{0, 0, 255, 0}), (std::vector<BYTE>{red.rgbBlue, red.rgbGreen, red.rgbRed, red.rgbReserved}));
  std::vector<BYTE> got = Indexes(dib);
  EXPECT_EQ(14, got[0]);  // grey 0, used once and dropped: its nearest kept grey, 16, now entry 14
  EXPECT_EQ(15, got[1]);
  EXPECT_EQ(15, got[2]);
  EXPECT_EQ(13, got[3]);  // grey 32, not masked
  EXPECT_EQ(0, got.back());  // grey 240, the most used, is entry 0
}

// Masks only the first of two pixels at each depth. For 16 bits, red 0x30, green 0x20 and blue
// 0x10 shrink to 6, 4 and 2, which pack to 0x1882; with the pixel's own bit 15 that is 0x9882,
// stored low byte first as 0x82, 0x98. True colour has no index to report, so the call returns 0
// there.
TEST(DibMask, PerDepth) {
  struct Case {
    const char *name;
    int bits;
    std::vector<BYTE> pixels;  // two pixels
    std::vector<BYTE> expected;
    int index;
  } cases[] = {
      {"24 bits: the colour where the bit is set", 24, {1, 2, 3, 4, 5, 6}, {0x10, 0x20, 0x30, 4, 5, 6}, 0},
      {"32 bits keep the fourth byte", 32, {1, 2, 3, 77, 5, 6, 7, 8}, {0x10, 0x20, 0x30, 77, 5, 6, 7, 8}, 0},
      {"16 bits: 5-5-5 key, bit 15 kept", 16, {0x00, 0x80, 0x11, 0x22}, {0x82, 0x98, 0x11, 0x22}, 0},
      {"8 bits with room: a new entry", 8, {0, 1}, {2, 1}, 2},
  };
  for (const Case &c : cases) {
    CDib dib, mask;
    ASSERT_NE(nullptr, dib.Create(2, 1, c.bits));
    // Cutting the table to two entries leaves room for the mask colour as entry 2, so no existing
    // colour has to be dropped.
    if (c.bits == 8) {
      ASSERT_EQ(1, dib.SetColorCount(2));
    }
    std::copy(c.pixels.begin(), c.pixels.end(), dib.GetBits());
    ASSERT_NE(nullptr, mask.Create(2, 1, 1));
    mask.ColorTable()[1] = Grey(255);
    mask.Row(0)[0] = 0x80;
    EXPECT_EQ(c.index, dib.ApplyMask(mask, 0x00102030)) << c.name;  // red 0x30, green 0x20, blue 0x10
    EXPECT_EQ(c.expected, std::vector<BYTE>(dib.GetBits(), dib.GetBits() + c.expected.size())) << c.name;
  }
  // Paletted bitmaps paint where the mask's entry is light, whatever its bit.
  CDib dib, mask;
  Paletted(dib, 8, {Grey(1), Grey(2)}, {0, 0, 0});
  ASSERT_NE(nullptr, mask.Create(3, 1, 1));
  mask.ColorTable()[0] = Grey(200);  // light
  mask.ColorTable()[1] = Grey(100);  // dark
  mask.Row(0)[0] = 0x40;
  // The mask bits are 0, 1, 0. Bit 0 stands for the light entry here, so pixels 0 and 2 are
  // painted and the middle one keeps its index.
  EXPECT_EQ(2, dib.ApplyMask(mask, 0));
  EXPECT_EQ((std::vector<BYTE>{2, 0, 2}), Indexes(dib));
  // A mask of another depth paints nothing.
  CDib wide;
  ASSERT_NE(nullptr, wide.Create(3, 1, 8));
  // The count stays at 3, the two original entries and the one added by the call before, so a
  // refused mask adds no colour either.
  EXPECT_EQ(0, dib.ApplyMask(wide, 0));
  EXPECT_EQ(3u, dib.ColorCount());
}

TEST(DibAlpha, FromABitmapsGreyLevels) {
  CDib grey;
  // Depth 7 brings a grey table, so index 200 is also grey level 200 when the bitmap passes
  // through GDI.
  ASSERT_NE(nullptr, grey.Create(2, 1, 7));
  grey.Row(0)[0] = 0;
  grey.Row(0)[1] = 200;
  HBITMAP bitmap = grey.CreateBitmap();
  ASSERT_NE(nullptr, bitmap);
  CDib dib;
  ASSERT_NE(nullptr, dib.Create(2, 1, 24));
  dib.Fill(0x445566, 0);
  // The 24-bit target has no place for alpha, so the call also turns it into 32 bits. Bytes 3 and
  // 7 of the row are then the alphas of the two pixels.
  dib.SetAlphaFromBitmap(bitmap, 0);
  ASSERT_EQ(32, dib.BitCount());
  EXPECT_EQ(0, dib.Row(0)[3]);
  EXPECT_EQ(200, dib.Row(0)[7]);
  EXPECT_EQ(0x44, dib.Row(0)[0]);  // the colour kept
  // With 0xFF as second argument the levels count the other way round: grey 0 now gives alpha 255.
  // A null bitmap afterwards leaves that alpha alone.
  dib.SetAlphaFromBitmap(bitmap, 0xFF);
  EXPECT_EQ(255, dib.Row(0)[3]);
  dib.SetAlphaFromBitmap(nullptr, 0);
  EXPECT_EQ(255, dib.Row(0)[3]);
  DeleteObject(bitmap);
}

TEST(BmpWrite, EightBitFileOtherReadersOpen) {
  CDib dib;
  ASSERT_NE(nullptr, dib.Create(5, 3, 8));
  RGBQUAD *table = dib.ColorTable();
  // The three channels follow different formulas, so a mix-up of blue, green and red in the file
  // would show.
  for (int i = 0; i < 256; ++i) table[i] = RGBQUAD{BYTE(i), BYTE(255 - i), BYTE(i / 2), 0};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) dib.Row(y)[x] = BYTE(40 * x + 70 * y);
  std::vector<BYTE> file = Written(dib);
  ASSERT_GE(file.size(), 54u);
  // The pixel offset is stored low byte first at byte 10 of the file. It is 14 for the file
  // header, 40 for the information header and 256 * 4 for the full table. The size check above
  // keeps these reads inside the vector.
  EXPECT_EQ(1078u, DWORD(file[10] | file[11] << 8 | file[12] << 16 | file[13] << 24));
  GdkPixbufLoader *loader = gdk_pixbuf_loader_new_with_type("bmp", nullptr);
  ASSERT_NE(nullptr, loader);
  ASSERT_TRUE(gdk_pixbuf_loader_write(loader, file.data(), file.size(), nullptr));
  // Closing tells the loader that the data is complete, and the image is fetched after that. The
  // pixbuf belongs to the loader, so it is not released by itself, and the loader must live until
  // the last pixel is compared.
  ASSERT_TRUE(gdk_pixbuf_loader_close(loader, nullptr));
  GdkPixbuf *pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
  ASSERT_NE(nullptr, pixbuf);
  ASSERT_EQ(5, gdk_pixbuf_get_width(pixbuf));
  ASSERT_EQ(3, gdk_pixbuf_get_height(pixbuf));
  // The reader chooses its own channel count and row padding, so pixels are addressed through both
  // values rather than an assumed 3 bytes.
  const int channels = gdk_pixbuf_get_n_channels(pixbuf), stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar *pixels = gdk_pixbuf_read_pixels(pixbuf);
  for (int y = 0; y < 3; ++y)  // gdk-pixbuf's rows run top down
    for (int x = 0; x < 5; ++x) {
      // Row(0) is the bottom row of the picture, so the reader's row y matches row 2 - y here.
      const RGBQUAD &e = table[dib.Row(2 - y)[x]];
      const guchar *p = pixels + y * stride + x * channels;
      EXPECT_EQ(e.rgbRed, p[0]) << x << ", " << y;
      EXPECT_EQ(e.rgbGreen, p[1]) << x << ", " << y;
      EXPECT_EQ(e.rgbBlue, p[2]) << x << ", " << y;
    }
  g_object_unref(loader);
}

// Rows are rounded up to a multiple of 4 bytes. 33 pixels at 1 bit need 5 bytes and take 8; 10
// pixels at 24 bits need 30 and take 32. Depth 7 is laid out as 8 bits, so 100 pixels take 100
// bytes.
TEST(DibLayout, Strides) {
  struct Case {
    int width, bits, stride;
  } cases[] = {{1, 1, 4},  {32, 1, 4},  {33, 1, 8},   {3, 4, 4},  {9, 4, 8},   {3, 8, 4},   {5, 8, 8},
               {100, 7, 100}, {3, 16, 8}, {2, 16, 4}, {3, 24, 12}, {1, 24, 4}, {3, 32, 12}, {10, 24, 32}};
  for (const Case &c : cases) {
    CDib dib;
    ASSERT_NE(nullptr, dib.Create(c.width, 10, c.bits)) << c.width << " x " << c.bits;
    EXPECT_EQ(c.stride, dib.Stride()) << c.width << " x " << c.bits;
    EXPECT_EQ(DWORD(10 * c.stride), dib.Header()->biSizeImage) << c.width << " x " << c.bits;
    EXPECT_EQ(c.bits == 7 ? 8 : c.bits, dib.BitCount());
  }
}

TEST(BmpRead, BitFieldsAreRefused) {
  // A 32-bit file with its three masks behind the header.
  std::vector<BYTE> masks = {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0};
  // The masks go in the table's place, 12 bytes right behind the 40-byte header, so the pixel data
  // starts at byte 66.
  std::vector<BYTE> file = BmpBytes(1, 1, 32, BI_BITFIELDS, masks, {1, 2, 3, 4}, 0);
  ByteReader reader(file);
  CDib dib;
  // The target starts out with an image, so that finding it empty afterwards proves that a failed
  // Read clears it.
  ASSERT_NE(nullptr, dib.Create(2, 2, 24));
  EXPECT_EQ(0, BmpConvert()->Read(&reader, &dib));
  EXPECT_TRUE(dib.IsEmpty());
  // This check must stop the test on failure, because strstr may not be given a null pointer.
  ASSERT_NE(nullptr, BmpConvert()->LastError());
  EXPECT_NE(nullptr, std::strstr(BmpConvert()->LastError(), "bit-field"));
}

}  // namespace
}  // namespace dibtest
