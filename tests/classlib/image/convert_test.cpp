// Depth conversion, colour reduction, Fill and the default palette.
#include <win32/user.h>
#include "support.h"

namespace dibtest {
namespace {

// A 1 x 1 bitmap of `bits` holding one pixel given as bytes (paletted: the index, with the
// colour table entry `entry` at that index).
void OnePixel(CDib &dib, int bits, std::vector<BYTE> pixel, RGBQUAD entry = {}) {
  ASSERT_NE(nullptr, dib.Create(1, 1, bits));
  std::copy(pixel.begin(), pixel.end(), dib.GetBits());
  // The first pixel's index is in the high bits of the byte: 0x80 >> 7 = 1 and 0x70 >> 4 = 7. The
  // entry goes there, so the conversion must read the same bits to find it.
  if (bits <= 8) dib.ColorTable()[bits == 1 ? (pixel[0] >> 7) : bits == 4 ? (pixel[0] >> 4) : pixel[0]] = entry;
}

struct ConvertCase {
  const char *name;
  int from;
  std::vector<BYTE> pixel;
  RGBQUAD entry;
  int to;
  std::vector<BYTE> expected;  // the first bytes of the converted row
};

// Packing to 16 bits drops the low three bits of each channel: teal gives 16, 8 and 2 for blue,
// green and red, which is 0x0910, stored as 10 09. Going up from 16 bits shifts back without
// filling, 31 << 3 = 248. The step to 1 bit depends on the source: a sum of 47 sets the bit at 16
// bits and 383 at 24 and 32, while a colour table entry with the sum 385 still counts as dark.
TEST(DibConvert, PixelTable) {
  const RGBQUAD teal{0x80, 0x40, 0x10, 0};  // blue, green, red
  const ConvertCase cases[] = {
      {"1 to 8 set bit is 255", 1, {0x80}, teal, 8, {255}},
      {"1 to 24 takes the table entry", 1, {0x80}, teal, 24, {0x80, 0x40, 0x10}},
      {"1 to 32 fourth byte 0", 1, {0x80}, teal, 32, {0x80, 0x40, 0x10, 0}},
      {"1 to 16 packs the entry", 1, {0x80}, teal, 16, {0x10, 0x09}},
      {"4 to 24 high nibble", 4, {0x70}, teal, 24, {0x80, 0x40, 0x10}},
      {"4 to 32 expands", 4, {0x70}, teal, 32, {0x80, 0x40, 0x10, 0}},
      {"4 to 16 expands", 4, {0x70}, teal, 16, {0x10, 0x09}},
      {"8 to 16 packs 5-5-5", 8, {9}, RGBQUAD{0xFF, 0x00, 0xFF, 0}, 16, {0x1F, 0x7C}},
      {"8 to 24", 8, {9}, teal, 24, {0x80, 0x40, 0x10}},
      {"8 to 32 fourth byte 0", 8, {9}, teal, 32, {0x80, 0x40, 0x10, 0}},
      {"8 to 1 light entry", 8, {9}, RGBQUAD{200, 200, 200, 0}, 1, {0x80}},
      {"8 to 1 dark entry", 8, {9}, RGBQUAD{128, 128, 129, 0}, 1, {0x00}},
      {"16 0x7FFF to 24 is 248", 16, {0xFF, 0x7F}, {}, 24, {248, 248, 248}},
      {"16 to 32 fourth byte 0", 16, {0x1F, 0x00}, {}, 32, {248, 0, 0, 0}},
      {"16 sum 47 sets the bit", 16, {0xF1, 0x3D}, {}, 1, {0x80}},     // 15 + 15 + 17 = 47
      {"16 sum 46 leaves it clear", 16, {0xF0, 0x3D}, {}, 1, {0x00}},  // 15 + 15 + 16 = 46
      {"24 sum 383 sets the bit", 24, {128, 128, 127}, {}, 1, {0x80}},
      {"24 sum 382 leaves it clear", 24, {128, 127, 127}, {}, 1, {0x00}},
      {"32 sum 383 sets the bit", 32, {128, 128, 127, 0}, {}, 1, {0x80}},
      {"24 to 16", 24, {0xFF, 0x08, 0x80}, {}, 16, {0x3F, 0x40}},
      {"24 to 32 fourth byte 0", 24, {1, 2, 3}, {}, 32, {1, 2, 3, 0}},
      {"32 to 16", 32, {0xFF, 0x08, 0x80, 9}, {}, 16, {0x3F, 0x40}},
      {"32 alpha 255 keeps the pixel", 32, {0, 0, 255, 255}, {}, 24, {0, 0, 255}},
      {"32 alpha 0 gives the white background", 32, {0, 0, 255, 0}, {}, 24, {255, 255, 255}},
      {"32 alpha 128 mixes", 32, {0, 0, 255, 128}, {}, 24, {127, 127, 255}},
  };
  // The 32-bit cases with alpha mix towards a white background when going to 24 bits: at alpha 128
  // a channel of 0 becomes 255 * 127 / 255 = 127 and one of 255 stays. Going to 16 bits ignores
  // the alpha, as the case with alpha 9 shows.
  for (const ConvertCase &c : cases) {
    CDib dib;
    OnePixel(dib, c.from, c.pixel, c.entry);
    ASSERT_EQ(1, dib.SetBitCount(c.to)) << c.name;
    ASSERT_EQ(c.to, dib.BitCount()) << c.name;
    EXPECT_EQ(c.expected, std::vector<BYTE>(dib.GetBits(), dib.GetBits() + c.expected.size())) << c.name;
  }
}

// With kDibTransparent set, the stored colour takes the place of white behind the pixel. Alpha 0
// lets it through whole, in blue, green, red order, and the flag outlives the conversion.
TEST(DibConvert, TransparentColourIsTheBackground) {
  CDib dib;
  OnePixel(dib, 32, {0, 0, 255, 0});
  dib.flags = kDibTransparent;
  dib.transparent = 0x00203040;  // red 0x40, green 0x30, blue 0x20
  ASSERT_EQ(1, dib.SetBitCount(24));
  EXPECT_EQ((std::vector<BYTE>{0x20, 0x30, 0x40}), std::vector<BYTE>(dib.GetBits(), dib.GetBits() + 3));
  EXPECT_EQ(kDibTransparent, dib.flags);
}

// The whole written file is compared, so headers, row order and padding must match as well as the
// colours.
TEST(DibConvert, EveryDepthFixtureTo32Bits) {
  for (int bits : {1, 4, 8, 16, 24, 32}) {
    std::string name = "depth" + std::to_string(bits);
    CDib dib;
    ReadFixture(name + ".bmp", dib);
    ASSERT_EQ(1, dib.SetBitCount(32)) << name;
    EXPECT_EQ(Fixture(name + "_as32.bmp"), Written(dib)) << name;
  }
  CDib rle;
  ReadFixture("rle8.bmp", rle);
  ASSERT_EQ(1, rle.SetBitCount(32));
  EXPECT_EQ(Fixture("rle8_as32.bmp"), Written(rle));
}

// A 24-bit image of `count` distinct colours (blue = i % 256, green = i / 256), colour i
// repeated `repeat(i)` times.
void ManyColours(CDib &dib, int count, int (*repeat)(int)) {
  // The width must be known before Create, so repeat runs once here and again while filling; it
  // has to give the same answer for the same i, or the writes would not match the row.
  int pixels = 0;
  for (int i = 0; i < count; ++i) pixels += repeat(i);
  ASSERT_NE(nullptr, dib.Create(pixels, 1, 24));
  // The image is a single row, so the pointer can run through all pixels without any row padding
  // in between.
  BYTE *px = dib.GetBits();
  for (int i = 0; i < count; ++i)
    for (int k = 0; k < repeat(i); ++k, px += 3) {
      px[0] = BYTE(i % 256);
      px[1] = BYTE(i / 256);
      px[2] = 0;
    }
}

// Exactly 256 colours fill the table without leaving one out, so pixel i must keep index i and its
// blue value i.
TEST(DibReduce, TwoHundredFiftySixColoursKeepAllInOrder) {
  CDib dib;
  ManyColours(dib, 256, [](int) { return 1; });
  ASSERT_EQ(1, dib.SetBitCount(8));
  ASSERT_EQ(256u, dib.ColorCount());
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(BYTE(i), dib.ColorTable()[i].rgbBlue) << i;
    EXPECT_EQ(BYTE(i), dib.GetBits()[i]) << i;
  }
}

TEST(DibReduce, TheRarestOfTwoHundredFiftySevenGoesToItsNearest) {
  // Colour 256 (blue 0, green 1) once, every other colour twice: it is left out and mapped
  // to a kept colour near it; every kept colour keeps its own entry.
  CDib dib;
  ManyColours(dib, 257, [](int i) { return i == 256 ? 1 : 2; });
  // The rare colour comes last, after 512 pixels of the others, so it is the final pixel of the
  // row.
  int rare = dib.Width() - 1;
  ASSERT_EQ(1, dib.SetBitCount(8));
  ASSERT_EQ(256u, dib.ColorCount());
  const RGBQUAD *table = dib.ColorTable();
  for (int i = 0; i < 256; ++i) {
    // Each kept colour fills two pixels, so colour i starts at pixel 2 * i.
    const RGBQUAD &e = table[dib.GetBits()[2 * i]];
    EXPECT_EQ(BYTE(i), e.rgbBlue) << i;
    EXPECT_EQ(0, e.rgbGreen) << i;
  }
  const RGBQUAD &mapped = table[dib.GetBits()[rare]];
  EXPECT_EQ(0, mapped.rgbGreen);
  EXPECT_LE(mapped.rgbBlue, 2);  // brightness 1: the darkest kept colours
}

TEST(DibReduce, CountsSaturateSoCommonColoursAreKept) {
  // 256 pixels of colour 0 and 255 other colours twice, plus one more colour once: the
  // colour of 256 pixels counts 255, not 0, so the single one is the one left out.
  CDib dib;
  // A count held in one byte would wrap from 255 to 0 at the 256th pixel and make the commonest
  // colour look like the rarest. The counts here are 256, then 2 for colours 1 to 255, then 1.
  ManyColours(dib, 257, [](int i) { return i == 0 ? 256 : i == 256 ? 1 : 2; });
  ASSERT_EQ(1, dib.SetBitCount(8));
  const RGBQUAD &first = dib.ColorTable()[dib.GetBits()[0]];
  EXPECT_EQ(0, first.rgbBlue);
  EXPECT_EQ(0, first.rgbGreen);
  bool kept = false;
  for (UINT i = 0; i < dib.ColorCount(); ++i) kept |= dib.ColorTable()[i].rgbBlue == 0 && dib.ColorTable()[i].rgbGreen == 0;
  EXPECT_TRUE(kept);
  // Colour 256 is the one colour with green 1, so finding no such entry proves that it was the one
  // dropped.
  for (UINT i = 0; i < dib.ColorCount(); ++i) EXPECT_FALSE(dib.ColorTable()[i].rgbGreen == 1) << i;
}

// In this reduction a full 5-bit channel of 31 becomes 255, unlike the 248 of the direct
// conversion to 24 bits. Equal pixels share an index, so three pixels give two entries.
TEST(DibReduce, SixteenAndThirtyTwoBits) {
  CDib sixteen;
  ASSERT_NE(nullptr, sixteen.Create(3, 1, 16));
  const WORD values[3] = {0x7FFF, 0x001F, 0x7FFF};
  std::memcpy(sixteen.GetBits(), values, 6);
  ASSERT_EQ(1, sixteen.SetBitCount(8));
  ASSERT_EQ(2u, sixteen.ColorCount());
  EXPECT_EQ(255, sixteen.ColorTable()[sixteen.GetBits()[0]].rgbRed);
  EXPECT_EQ(255, sixteen.ColorTable()[sixteen.GetBits()[1]].rgbBlue);
  EXPECT_EQ(0, sixteen.ColorTable()[sixteen.GetBits()[1]].rgbRed);
  EXPECT_EQ(sixteen.GetBits()[0], sixteen.GetBits()[2]);

  CDib thirtyTwo;
  ASSERT_NE(nullptr, thirtyTwo.Create(2, 1, 32));
  const BYTE pixels[8] = {10, 20, 30, 255, 99, 99, 99, 0};
  std::memcpy(thirtyTwo.GetBits(), pixels, 8);
  thirtyTwo.flags = kDibTransparent;
  thirtyTwo.transparent = 0x00FF00FF;
  ASSERT_EQ(1, thirtyTwo.SetBitCount(8));
  // The transparent colour is appended after the image's own colours, as index 2, and the pixel
  // with alpha 0 points to it rather than to its stored 99, 99, 99.
  ASSERT_EQ(3u, thirtyTwo.ColorCount());  // two colours and the transparent entry
  const RGBQUAD *table = thirtyTwo.ColorTable();
  EXPECT_EQ(10, table[thirtyTwo.GetBits()[0]].rgbBlue);
  EXPECT_EQ(2, thirtyTwo.GetBits()[1]);
  EXPECT_EQ(255, table[2].rgbRed);
  EXPECT_EQ(0, table[2].rgbGreen);
  EXPECT_EQ(255, table[2].rgbBlue);
}

// The channel sum FF + A0 + 40 is 255 + 160 + 64 = 479, above 384, so the 1-bit image becomes all
// ones.
TEST(DibFill, PerDepth) {
  const COLORREF orange = 0x0040A0FF;  // red FF, green A0, blue 40
  struct Case {
    const char *name;
    int bits;
    std::vector<BYTE> expected;
  } cases[] = {
      {"32 bits with alpha", 32, {0x40, 0xA0, 0xFF, 0x7F}},
      {"24 bits", 24, {0x40, 0xA0, 0xFF}},
      {"1 bit: sum above 384 sets every bit", 1, {0xFF}},
      {"16 bits unchanged", 16, {0xAA, 0xAA}},
      {"4 bits unchanged", 4, {0xAA}},
  };
  for (const Case &c : cases) {
    CDib dib;
    ASSERT_NE(nullptr, dib.Create(2, 1, c.bits));
    // The known pattern shows which depths Fill leaves alone: 16 and 4 bits must still hold 0xAA
    // afterwards.
    std::memset(dib.GetBits(), 0xAA, dib.ImageSize());
    dib.Fill(orange, 0x7F);
    EXPECT_EQ(c.expected, std::vector<BYTE>(dib.GetBits(), dib.GetBits() + c.expected.size())) << c.name;
  }
  CDib eight;
  ASSERT_NE(nullptr, eight.Create(2, 1, 8));
  // At 8 bits Fill writes an index, so the colour is checked through the table. Both pixels must
  // carry the same index.
  eight.Fill(0x0000FF00, 255);  // pure green is one of the fixed colours
  const RGBQUAD &e = eight.ColorTable()[eight.GetBits()[0]];
  EXPECT_EQ((std::vector<BYTE>{0, 255, 0}), (std::vector<BYTE>{e.rgbBlue, e.rgbGreen, e.rgbRed}));
  EXPECT_EQ(eight.GetBits()[0], eight.GetBits()[1]);
}

TEST(DibFill, DefaultPaletteWithoutASystemPalette) {
  PALETTEENTRY entries[4];
  HDC screen = GetDC(nullptr);
  // A true-colour screen has no system palette and reports 0 entries, which is the case the
  // expected colours below belong to.
  EXPECT_EQ(0u, GetSystemPaletteEntries(screen, 0, 4, entries));
  ReleaseDC(nullptr, screen);
  CDib dib;
  ASSERT_NE(nullptr, dib.Create(1, 1, 8));
  dib.SetDefaultPalette();
  const RGBQUAD *t = dib.ColorTable();
  // System colours 1 to 24 land in entries 0 to 23; system colour 0 is left out. A COLORREF has
  // red in its low byte, whereas RGBQUAD starts with blue, so the channels are compared one by
  // one.
  for (int i = 1; i <= 24; ++i) {
    COLORREF c = GetSysColor(i);
    EXPECT_EQ(BYTE(c), t[i - 1].rgbRed) << i;
    EXPECT_EQ(BYTE(c >> 8), t[i - 1].rgbGreen) << i;
    EXPECT_EQ(BYTE(c >> 16), t[i - 1].rgbBlue) << i;
  }
  // Then white, black, 0x0000FF (blue); the 0x40 level's last colour (FF, FF, 40) is entry 24 + 46.
  EXPECT_EQ((std::vector<BYTE>{255, 255, 255}), (std::vector<BYTE>{t[24].rgbRed, t[24].rgbGreen, t[24].rgbBlue}));
  EXPECT_EQ((std::vector<BYTE>{0, 0, 255}), (std::vector<BYTE>{t[26].rgbRed, t[26].rgbGreen, t[26].rgbBlue}));
  EXPECT_EQ((std::vector<BYTE>{255, 255, 0x40}), (std::vector<BYTE>{t[70].rgbRed, t[70].rgbGreen, t[70].rgbBlue}));
  // The grey ramp fills the rest: entry k = k (256 entries).
  EXPECT_EQ(71, t[71].rgbBlue);
  EXPECT_EQ(255, t[255].rgbGreen);
}

}  // namespace
}  // namespace dibtest
