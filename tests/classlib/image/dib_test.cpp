// CDib's layout and BMP files: reading every depth, RLE, refusals of what cannot be read whole.
#include "support.h"

namespace dibtest {
namespace {

// Ten pixels take 30 bytes, rounded up to a multiple of four: 32, and 32 * 3 = 96. The 40-byte
// header and the rows need 136 bytes; BlockSizeOf reports 160, and the allocator must provide at
// least that. Without a colour table the rows follow the header directly.
TEST(DibLayout, TwentyFourBitsTenByThree) {
  CDib dib;
  ASSERT_NE(nullptr, dib.Create(10, 3, 24));
  EXPECT_EQ(32, dib.Stride());
  EXPECT_EQ(96u, dib.Header()->biSizeImage);
  EXPECT_EQ(0u, dib.ColorCount());
  EXPECT_EQ(size_t(160), CDib::BlockSizeOf(10, 3, 24, 0));
  EXPECT_GE(dib.allocator->Size(dib.block), size_t(160));
  EXPECT_EQ(dib.block + 40, dib.GetBits());
}

// Asking for 7 bits gives an 8-bit image with a ready table in which entry k is the grey (k, k,
// k).
TEST(DibLayout, BitCountSevenIsAnEightBitGreyRamp) {
  CDib dib;
  ASSERT_NE(nullptr, dib.Create(3, 2, 7));
  EXPECT_EQ(8, dib.BitCount());
  EXPECT_EQ(256u, dib.ColorCount());
  const RGBQUAD &e = dib.ColorTable()[200];
  EXPECT_EQ(200, e.rgbBlue);
  EXPECT_EQ(200, e.rgbGreen);
  EXPECT_EQ(200, e.rgbRed);
  EXPECT_EQ(0, e.rgbReserved);
}

TEST(DibLayout, NewPixelMemoryIsCleared) {
  // A block reused from the heap holds old bytes; a new bitmap's rows and padding are 0.
  CDib dib;
  // The first image has 24 * 5 = 120 bytes of rows and the second 16 * 7 = 112, so the second can
  // fit into the block just given back.
  ASSERT_NE(nullptr, dib.Create(7, 5, 24));
  std::memset(dib.GetBits(), 0xAB, dib.ImageSize());
  ASSERT_NE(nullptr, dib.Create(5, 7, 24));
  for (size_t k = 0; k < dib.ImageSize(); ++k) ASSERT_EQ(0, dib.GetBits()[k]) << k;
}

// At 32 bits, 65536 x 65536 needs 2 to the power 34 bytes, which is 0 in 32-bit arithmetic and
// would pass a size check done after the multiplication. The last case has 16384 * 16385 bytes of
// rows, just above 256 MiB. A refused Create leaves the bitmap empty.
TEST(DibLayout, RefusedSizes) {
  struct Case {
    const char *name;
    int width, height, bits;
  } cases[] = {
      {"zero width", 0, 4, 24},
      {"negative height", 4, -4, 24},
      {"bit count 2", 4, 4, 2},
      {"rows beyond 32 bits", 0x7FFFFFFF, 0x7FFFFFFF, 32},
      {"stride times height overflows", 65536, 65536, 32},
      {"block above the limit", 16384, 16385, 8},
  };
  for (const Case &c : cases) {
    CDib dib;
    EXPECT_EQ(nullptr, dib.Create(c.width, c.height, c.bits)) << c.name;
    EXPECT_TRUE(dib.IsEmpty()) << c.name;
  }
}

TEST(DibLayout, SwapAcrossAllocators) {
  // Declared before the bitmaps, so it is destroyed after them; b still needs its allocator when
  // it goes away.
  vAllocMem other;
  CDib a, b(&other);
  ASSERT_NE(nullptr, a.Create(2, 2, 24));
  a.GetBits()[0] = 77;
  a.flags = kDibTransparent;
  a.transparent = 0x123456;
  b.Swap(a);
  EXPECT_TRUE(a.IsEmpty());
  ASSERT_FALSE(b.IsEmpty());
  EXPECT_EQ(77, b.GetBits()[0]);
  EXPECT_EQ(kDibTransparent, b.flags);
  EXPECT_EQ(0x123456u, b.transparent);
}

// Shrinking the table from 256 to 3 entries moves the rows from offset 40 + 1024 to 40 + 12, and
// growing it moves them back. The bytes 1 to 8 differ from each other and from cleared memory, so
// a shifted or lost row shows.
TEST(DibLayout, SetColorCountMovesTheRows) {
  CDib dib;
  ASSERT_NE(nullptr, dib.Create(4, 2, 8));
  for (size_t k = 0; k < dib.ImageSize(); ++k) dib.GetBits()[k] = BYTE(k + 1);
  ASSERT_EQ(1, dib.SetColorCount(3));
  EXPECT_EQ(3u, dib.ColorCount());
  EXPECT_EQ(dib.block + 40 + 12, dib.GetBits());
  for (size_t k = 0; k < dib.ImageSize(); ++k) EXPECT_EQ(BYTE(k + 1), dib.GetBits()[k]);
  ASSERT_EQ(1, dib.SetColorCount(256));
  for (size_t k = 0; k < dib.ImageSize(); ++k) EXPECT_EQ(BYTE(k + 1), dib.GetBits()[k]);
}

// The pixels start after the file header, info header and 16 table entries: 14 + 40 + 64 = 118.
// Five 4-bit pixels take a 4-byte row, so the file has 118 + 12 = 130 bytes. An empty bitmap
// cannot be written.
TEST(BmpWrite, FourBitOffsetAndFileSize) {
  CDib dib;
  ASSERT_NE(nullptr, dib.Create(5, 3, 4));
  std::vector<BYTE> bytes = Written(dib);
  ASSERT_GE(bytes.size(), size_t(54));
  // Reads a little-endian value; in the file header, offset 2 holds the file size and offset 10
  // the start of the pixels.
  auto u32 = [&](size_t at) { return DWORD(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24); };
  EXPECT_EQ(118u, u32(10));
  EXPECT_EQ(118u + 4 * 3, u32(2));
  EXPECT_EQ(bytes.size(), size_t(u32(2)));
  CDib empty;
  ByteWriter writer;
  EXPECT_EQ(0, BmpConvert()->Write(&writer, empty.block));
}

TEST(BmpRead, EveryDepthReadsAndWritesBackTheSameBytes) {
  for (const char *name : {"depth1.bmp", "depth4.bmp", "depth8.bmp", "depth16.bmp", "depth24.bmp", "depth32.bmp"}) {
    CDib dib;
    ReadFixture(name, dib);
    EXPECT_EQ(Fixture(name), Written(dib)) << name;
  }
}

TEST(BmpRead, GapBeforeThePixelsIsSkipped) {
  CDib gap, plain;
  ReadFixture("gap24.bmp", gap);
  ReadFixture("depth24.bmp", plain);
  EXPECT_EQ(Written(plain), Written(gap));
}

// GetInfo reports 3 bytes for a row of six 4-bit pixels, not the padded 4 that the rows use.
// IsFormat looks at the low 16 bits alone, the letters BM, so whatever follows them does not
// matter.
TEST(BmpRead, InfoReadsOnlyTheHeaders) {
  ByteReader reader(Fixture("depth4.bmp"));
  BITMAP info{};
  ASSERT_EQ(1, BmpConvert()->GetInfo(&reader, &info));
  EXPECT_EQ(0x4D42, info.bmType);
  EXPECT_EQ(6, info.bmWidth);
  EXPECT_EQ(3, info.bmHeight);
  EXPECT_EQ(3, info.bmWidthBytes);
  EXPECT_EQ(4, info.bmBitsPixel);
  std::vector<BYTE> other = Fixture("depth4.bmp");
  other[0] = 'X';
  ByteReader wrong(other);
  EXPECT_EQ(0, BmpConvert()->GetInfo(&wrong, &info));
  EXPECT_EQ(1, BmpConvert()->IsFormat(0x12344D42));
  EXPECT_EQ(0, BmpConvert()->IsFormat(0x4D43));
}

// RLE data for a 4 x 2 bitmap at 8 bits or an 8 x 2 bitmap at 4 bits (stride 4 either way).
struct RleCase {
  const char *name;
  int bits;
  std::vector<BYTE> data;
  int ok;
  std::vector<BYTE> rows;  // the 8 bytes of the two rows when ok
};

// In the absolute run case, the bytes 0, 3 announce three literal pixels 1, 2, 3; a padding 0
// keeps the data even, and the run 1, 9 completes the row. After the escape 0, 2 the next bytes 4,
// 6 are already read as a run. At 4 bits a run of 5 with 0x12 writes 1, 2, 1, 2, 1, which is 12 12
// 10.
TEST(BmpRead, RleCases) {
  const RleCase cases[] = {
      {"rle8 run, end of line, end of bitmap", 8, {3, 7, 0, 0, 0, 1}, 1, {7, 7, 7, 0, 0, 0, 0, 0}},
      {"rle8 absolute run of three padded to even", 8, {0, 3, 1, 2, 3, 0, 1, 9, 0, 0, 4, 5}, 1, {1, 2, 3, 9, 5, 5, 5, 5}},
      {"rle8 delta escape consumes only itself", 8, {0, 2, 4, 6, 4, 8}, 1, {6, 6, 6, 6, 8, 8, 8, 8}},
      {"rle8 without end fills exactly", 8, {8, 1}, 1, {1, 1, 1, 1, 1, 1, 1, 1}},
      {"rle8 short data fails", 8, {3, 7}, 0, {}},
      {"rle8 absolute run cut off fails", 8, {0, 5, 1, 2}, 0, {}},
      {"rle8 too much data fails", 8, {9, 1}, 0, {}},
      {"rle8 runs past the image are dropped", 8, {255, 1, 255, 2}, 0, {}},
      {"rle4 run alternates nibbles", 4, {5, 0x12, 0, 0, 0, 1}, 1, {0x12, 0x12, 0x10, 0, 0, 0, 0, 0}},
      {"rle4 absolute run of three nibbles", 4, {0, 3, 0xAB, 0xC0, 5, 0x55, 0, 0, 8, 0x77}, 1,
       {0xAB, 0xC5, 0x55, 0x55, 0x77, 0x77, 0x77, 0x77}},
      {"rle4 half byte counts as filled at end of line", 4, {1, 0xF0, 0, 0, 8, 0x11}, 1, {0xF0, 0, 0, 0, 0x11, 0x11, 0x11, 0x11}},
      {"rle4 short data fails", 4, {4, 0x33}, 0, {}},
  };
  for (const RleCase &c : cases) {
    std::vector<BYTE> table(c.bits == 8 ? 1024 : 64, 0);
    int width = c.bits == 8 ? 4 : 8;
    std::vector<BYTE> file = BmpBytes(width, 2, c.bits, c.bits == 8 ? BI_RLE8 : BI_RLE4, table, c.data, 0);
    // Reads of one byte split every pair, so the decoder has to keep its state from one read to
    // the next. The result must equal that of a single large read.
    for (ULONG piece : {ULONG(0xFFFFFFFF), ULONG(1)}) {
      ByteReader reader(file, piece);
      CDib dib;
      ASSERT_EQ(c.ok, BmpConvert()->Read(&reader, &dib)) << c.name;
      // A failed read leaves no half-filled bitmap behind and sets an error text.
      if (!c.ok) {
        EXPECT_TRUE(dib.IsEmpty()) << c.name;
        EXPECT_NE(nullptr, BmpConvert()->LastError()) << c.name;
        continue;
      }
      // The rows are held decoded, so the header must no longer claim RLE.
      EXPECT_EQ(BI_RGB, dib.Header()->biCompression) << c.name;
      EXPECT_EQ(c.rows, std::vector<BYTE>(dib.GetBits(), dib.GetBits() + 8)) << c.name;
    }
  }
}

TEST(BmpRead, RleAcrossReadPiecesMatchesOneRead) {
  // 700 rows of runs and absolute runs: more than 4096 bytes, read whole and in reads of
  // 4095 and 7 bytes, so pairs, escapes and absolute runs fall across the pieces.
  std::vector<BYTE> data;
  const int rows = 700;
  for (int y = 0; y < rows; ++y) {
    // These 14 bytes give three pixels of y, then y + 1, y + 2 and y + 3 with a padding byte, an
    // escape 0, 2 and one pixel of 1. That makes seven of the eight pixels; the end of line
    // completes the row.
    data.insert(data.end(), {3, BYTE(y), 0, 3, BYTE(y + 1), BYTE(y + 2), BYTE(y + 3), 0, 0, 2, 1, 1, 0, 0});
  }
  data.insert(data.end(), {0, 1});
  ASSERT_GT(data.size(), size_t(8192));
  std::vector<BYTE> file = BmpBytes(8, rows, 8, BI_RLE8, std::vector<BYTE>(1024, 0), data, 0);
  std::vector<BYTE> whole;
  for (ULONG piece : {ULONG(0xFFFFFFFF), ULONG(4095), ULONG(7)}) {
    ByteReader reader(file, piece);
    CDib dib;
    ASSERT_EQ(1, BmpConvert()->Read(&reader, &dib)) << piece;
    std::vector<BYTE> got(dib.GetBits(), dib.GetBits() + dib.ImageSize());
    // Row 5 starts at byte 40 with its run value 5, and its sixth pixel is the last literal, 5 + 3
    // = 8.
    EXPECT_EQ(BYTE(5), got[8 * 5]);
    EXPECT_EQ(BYTE(8), got[8 * 5 + 5]);
    if (whole.empty()) whole = got;
    EXPECT_EQ(whole, got) << piece;
  }
}

TEST(BmpRead, RefusesWhatItCannotReadWhole) {
  std::vector<BYTE> good = Fixture("depth8.bmp");
  // Overwrites bytes of a good file in place, so each case has a single cause. The offsets used
  // are 10 for the pixel start, 14 the header size, 18 the width, 22 the height, 28 the bit count
  // and 30 the compression.
  auto patched = [&](size_t at, std::vector<BYTE> bytes) {
    std::vector<BYTE> out = good;
    std::copy(bytes.begin(), bytes.end(), out.begin() + long(at));
    return out;
  };
  struct Case {
    const char *name;
    std::vector<BYTE> bytes;
  } cases[] = {
      {"empty", {}},
      {"file header only", std::vector<BYTE>(good.begin(), good.begin() + 14)},
      {"colour table cut", std::vector<BYTE>(good.begin(), good.begin() + 54 + 500)},
      {"rows cut", {}},
      {"pixel offset past the end", patched(10, {0xFF, 0xFF, 0, 0})},
      {"header of 108 bytes", patched(14, {108})},
      {"bit fields", patched(30, {3})},
      {"compression 4", patched(30, {4})},
      {"rle8 on 4 bits", patched(28, {4, 0, 1})},
      {"bit count 0", patched(28, {0, 0})},
      {"negative height", patched(22, {0xFD, 0xFF, 0xFF, 0xFF})},
      {"width times height overflows", patched(18, {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F})},
      {"block above the limit", patched(18, {0x00, 0x40, 0, 0, 0x01, 0x40, 0, 0})},
  };
  // "rows cut": the whole file but its last 5 bytes.
  cases[3].bytes.assign(good.begin(), good.end() - 5);
  for (const Case &c : cases) {
    ByteReader reader(c.bytes);
    CDib dib;
    // The bitmap holds an image beforehand, so the test also shows that a failed Read empties it
    // instead of leaving the old picture.
    ASSERT_NE(nullptr, dib.Create(2, 2, 24));
    EXPECT_EQ(0, BmpConvert()->Read(&reader, &dib)) << c.name;
    EXPECT_TRUE(dib.IsEmpty()) << c.name;
    EXPECT_NE(nullptr, BmpConvert()->LastError()) << c.name;
  }
}

TEST(BmpRead, ColourCountsAreLimitedToTheDepth) {
  // A 4-bit file claiming 1000 colours keeps 16 and reads its 16-entry table.
  std::vector<BYTE> table(64, 0);
  // Entries are four bytes in the order blue, green, red, reserved, so this is the red of entry 3;
  // the pixel byte 0x30 selects that entry with its high nibble.
  table[4 * 3 + 2] = 0xEE;
  std::vector<BYTE> file = BmpBytes(2, 1, 4, BI_RGB, table, {0x30, 0, 0, 0}, 1000);
  ByteReader reader(file);
  CDib dib;
  ASSERT_EQ(1, BmpConvert()->Read(&reader, &dib));
  EXPECT_EQ(16u, dib.ColorCount());
  EXPECT_EQ(0xEE, dib.ColorTable()[3].rgbRed);
  EXPECT_EQ(0x30, dib.GetBits()[0]);
}

// The table has entries 0 and 1, so index 200 has no colour of its own and must convert to 0, 0,
// 0.
TEST(BmpRead, IndexesBeyondTheTableReadAsBlack) {
  // An 8-bit file with a two-entry table and pixel 200: the conversion reads no byte past the table.
  std::vector<BYTE> table = {10, 20, 30, 0, 40, 50, 60, 0};
  std::vector<BYTE> file = BmpBytes(1, 1, 8, BI_RGB, table, {200, 0, 0, 0}, 2);
  ByteReader reader(file);
  CDib dib;
  ASSERT_EQ(1, BmpConvert()->Read(&reader, &dib));
  ASSERT_EQ(1, dib.SetBitCount(24));
  EXPECT_EQ(0, dib.GetBits()[0] | dib.GetBits()[1] | dib.GetBits()[2]);
}

}  // namespace
}  // namespace dibtest
