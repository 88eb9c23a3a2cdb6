// Resampling of 24-bit bitmaps by their overall factor, and Scale on 24 and 32 bits.
#include <win32/systime.h>
#include "support.h"

namespace dibtest {
namespace {

// A 24-bit image whose blue is f(x, y), green and red 0.
template <class F>
void Pattern(CDib &dib, int w, int h, F value) {
  ASSERT_NE(nullptr, dib.Create(w, h, 24));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) dib.Row(y)[3 * x] = BYTE(value(x, y));
}

int Blue(const CDib &dib, int x, int y) { return dib.Row(y)[3 * x]; }

TEST(DibResize, SizesPerFactor) {
  struct Case {
    const char *name;
    int bits;
    double factor;
    int width, height;
  } cases[] = {
      {"24 bits 0.75", 24, 0.75, 75, 75}, {"24 bits 0.5", 24, 0.5, 50, 50}, {"24 bits 0.3", 24, 0.3, 30, 30},
      {"24 bits 1.5", 24, 1.5, 150, 150}, {"24 bits 3", 24, 3, 300, 300},   {"32 bits 0.75", 32, 0.75, 75, 75},
      {"32 bits 0.5", 32, 0.5, 50, 50},
  };
  for (const Case &c : cases) {
    CDib dib;
    ASSERT_NE(nullptr, dib.Create(100, 100, c.bits)) << c.name;
    dib.Fill(0x00203040, 255);
    ASSERT_EQ(1, dib.Scale(c.factor)) << c.name;
    EXPECT_EQ(c.bits, dib.BitCount()) << c.name;
    EXPECT_EQ(c.width, dib.Width()) << c.name;
    EXPECT_EQ(c.height, dib.Height()) << c.name;
    // One colour stays that colour in every regime.
    EXPECT_EQ((std::vector<BYTE>{0x20, 0x30, 0x40}), std::vector<BYTE>(dib.Row(c.height - 1), dib.Row(c.height - 1) + 3))
        << c.name;
  }
}

TEST(DibResize, HalfAveragesEveryPixelOfABoxOnce) {
  // Each 2 x 2 box holds 200 in its first pixel and 0 elsewhere: the mean is 50 (counting the
  // first pixel twice would give 80).
  CDib dib;
  Pattern(dib, 100, 100, [](int x, int y) { return (x % 2 == 0 && y % 2 == 0) ? 200 : 0; });
  ASSERT_EQ(1, dib.Scale(0.5));
  for (int y : {0, 17, 49})
    for (int x : {0, 23, 49}) EXPECT_EQ(50, Blue(dib, x, y)) << x << ", " << y;
  CDib steps;
  Pattern(steps, 4, 2, [](int x, int) { return x < 2 ? 10 : 30; });
  ASSERT_EQ(1, steps.Resize(2, 1));
  EXPECT_EQ(10, Blue(steps, 0, 0));
  EXPECT_EQ(30, Blue(steps, 1, 0));
}

TEST(DibResize, ThreeQuartersSamplesBilinearly) {
  // Blue = 2x: at target column x the sample lies at 32x * 100 / 75 in 1/32 pixels.
  CDib dib;
  Pattern(dib, 100, 100, [](int x, int) { return 2 * x; });
  ASSERT_EQ(1, dib.Scale(0.75));
  for (int x : {0, 1, 2, 3, 40, 73, 74}) {
    const int at = MulDiv(x, 3200, 75), x0 = at >> 5, fx = at & 31;
    const int expected = (2 * x0 * (32 - fx) * 32 + 2 * (x0 + 1) * fx * 32) >> 10;
    EXPECT_EQ(expected, Blue(dib, x, 10)) << x;
  }
  // Widened while the whole shrinks (f = 9 / 12): samples on the last column take it alone.
  CDib narrow;
  Pattern(narrow, 2, 10, [](int x, int) { return x ? 200 : 0; });
  ASSERT_EQ(1, narrow.Resize(4, 5));
  EXPECT_EQ(0, Blue(narrow, 0, 2));
  EXPECT_EQ(100, Blue(narrow, 1, 2));
  EXPECT_EQ(200, Blue(narrow, 2, 2));
  EXPECT_EQ(200, Blue(narrow, 3, 2));
}

TEST(DibResize, EnlargingRegimes) {
  // From f = 2 on every target pixel is its nearest source pixel.
  CDib nearest;
  Pattern(nearest, 2, 2, [](int x, int y) { return 10 + 100 * x + 50 * y; });
  ASSERT_EQ(1, nearest.Scale(3));
  EXPECT_EQ(10, Blue(nearest, 0, 0));
  EXPECT_EQ(110, Blue(nearest, 5, 0));
  EXPECT_EQ(160, Blue(nearest, 5, 5));
  // From 1 to 2: a target pixel inside one source pixel takes it; one across a border mixes
  // the two by the parts it covers.
  CDib spans;
  Pattern(spans, 2, 1, [](int x, int) { return x ? 200 : 0; });
  ASSERT_EQ(1, spans.Resize(3, 1));
  EXPECT_EQ(0, Blue(spans, 0, 0));
  EXPECT_NEAR(200 * 10 / 21, Blue(spans, 1, 0), 2);  // 11 of its 21 units on 0, 10 on 200
  EXPECT_EQ(200, Blue(spans, 2, 0));
}

TEST(DibResize, RefusesWhatItCannotMake) {
  struct Case {
    const char *name;
    int bits, width, height;
  } cases[] = {
      {"16 bits", 16, 5, 5}, {"8 bits", 8, 5, 5}, {"width 0", 24, 0, 5}, {"negative height", 24, 5, -1},
      {"larger than a bitmap may be", 24, 1 << 15, 1 << 15},
  };
  for (const Case &c : cases) {
    CDib dib;
    ASSERT_NE(nullptr, dib.Create(4, 4, c.bits));
    std::vector<BYTE> before(dib.block, dib.block + 40 + 4 * dib.ColorCount() + dib.ImageSize());
    EXPECT_EQ(0, dib.Resize(c.width, c.height)) << c.name;
    EXPECT_EQ(before, std::vector<BYTE>(dib.block, dib.block + before.size())) << c.name;
  }
  CDib dib;
  ASSERT_NE(nullptr, dib.Create(4, 4, 24));
  EXPECT_EQ(0, dib.Scale(1e6));
  EXPECT_EQ(0, dib.Scale(1.0));
  EXPECT_EQ(4, dib.Width());
}

}  // namespace
}  // namespace dibtest
