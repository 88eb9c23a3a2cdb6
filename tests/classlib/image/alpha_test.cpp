// Alpha channel, masks, blending, drawing with alpha and scaling; the toolbar strip end to end.
#include "support.h"
#include "user/golden.h"

namespace dibtest {
namespace {

// An ASSERT here ends this helper alone; the calling test goes on. Colours are COLORREF values,
// with blue in the high byte and red in the low one, so 0xAABBCC is stored as the bytes AA BB CC.
void Solid(CDib &dib, int w, int h, int bits, COLORREF color, BYTE alpha) {
  ASSERT_NE(nullptr, dib.Create(w, h, bits));
  dib.Fill(color, alpha);
}

// Inverting gives 255 - 10 = 245, and the last pixel of the second row shows that the whole image
// was covered. A 24-bit image has no alpha to extract; its result is looked up through the colour
// table because the index of the darkest entry is not fixed.
TEST(DibAlpha, InvertAndExtract) {
  CDib dib;
  Solid(dib, 3, 2, 32, 0x102030, 10);
  dib.InvertAlpha();
  EXPECT_EQ(245, dib.GetBits()[3]);
  CDib alpha;
  dib.ExtractAlpha(alpha);
  ASSERT_EQ(8, alpha.BitCount());
  EXPECT_EQ(245, alpha.GetBits()[0]);
  EXPECT_EQ(245, alpha.Row(1)[2]);
  CDib grey, fromGrey;
  Solid(grey, 2, 2, 24, 0xFFFFFF, 0);
  grey.ExtractAlpha(fromGrey);
  const RGBQUAD &e = fromGrey.ColorTable()[fromGrey.GetBits()[0]];
  EXPECT_EQ(0, e.rgbRed + e.rgbGreen + e.rgbBlue);  // the entry nearest black
}

TEST(DibAlpha, MaskCases) {
  struct Case {
    const char *name;
    int maskBits;
    BYTE xorValue;
    BYTE expected;  // alpha of the first pixel; the mask's first pixel is index 1 / value 1
  } cases[] = {
      {"8-bit mask: grey of the entry", 8, 0, 90},
      {"8-bit mask inverted", 8, 0xFF, 165},
      {"24-bit mask changes no alpha", 24, 0, 33},
      {"4-bit mask read by its nibbles", 4, 0, 90},
      {"1-bit mask read by its bits", 1, 0, 90},
  };
  for (const Case &c : cases) {
    CDib dib, mask;
    Solid(dib, 9, 2, 32, 0x445566, 33);
    ASSERT_NE(nullptr, mask.Create(9, 2, c.maskBits));
    if (c.maskBits <= 8) {
      mask.ColorTable()[1] = RGBQUAD{90, 90, 90, 0};
      // The leftmost pixel sits in the high bits, so index 1 is 0x10 at 4 bits and 0x80 at 1 bit.
      // Entry 1 is grey 90, which gives alpha 90, or 90 ^ 0xFF = 165 when inverted.
      mask.GetBits()[0] = c.maskBits == 8 ? 1 : c.maskBits == 4 ? 0x10 : 0x80;
    }
    dib.SetAlphaFromMask(mask, c.xorValue);
    ASSERT_EQ(32, dib.BitCount()) << c.name;
    EXPECT_EQ(c.expected, dib.GetBits()[3]) << c.name;
  }
  // A 24-bit image is converted to 32 bits even when the mask is not used.
  CDib image, wide;
  Solid(image, 2, 2, 24, 0x445566, 0);
  Solid(wide, 2, 2, 24, 0, 0);
  image.SetAlphaFromMask(wide, 0);
  EXPECT_EQ(32, image.BitCount());
}

// The 16-bit values are 5-5-5 with the low byte first. For 0x112233, blue 0x11 >> 3 = 2, green 4
// and red 6 pack to 0x1882, stored as 82 18; 0xAABBCC packs to 0x66F5 in the same way.
TEST(DibBlend, ZeroAndFullAlphaPerTargetDepth) {
  struct Case {
    const char *name;
    int bits;
    BYTE alpha;
    std::vector<BYTE> expected;
  } cases[] = {
      {"32: alpha 0 keeps the target", 32, 0, {0x11, 0x22, 0x33, 0}},
      {"32: alpha 255 copies the source", 32, 255, {0xAA, 0xBB, 0xCC, 255}},
      {"24: alpha 0 keeps the target", 24, 0, {0x11, 0x22, 0x33}},
      {"24: alpha 255 copies the source", 24, 255, {0xAA, 0xBB, 0xCC}},
      {"16: alpha 0 keeps the target", 16, 0, {0x82, 0x18}},
      {"16: alpha 255 copies the source", 16, 255, {0xF5, 0x66}},
  };
  for (const Case &c : cases) {
    CDib source, target;
    Solid(source, 2, 2, 32, 0xAABBCC, c.alpha);
    // Fill leaves a 16-bit image unchanged, so that target is filled at 24 bits and converted
    // afterwards.
    Solid(target, 2, 2, c.bits == 16 ? 24 : c.bits, 0x112233, 0);
    if (c.bits == 16) {
      ASSERT_EQ(1, target.SetBitCount(16));
    }
    RECT all{0, 0, 2, 2};
    int ok = c.bits == 32 ? target.AlphaBlend32(all, source.block, all)
             : c.bits == 24 ? target.AlphaBlend24(all, source.block, all)
                            : target.AlphaBlend16(all, source.block, all);
    ASSERT_EQ(1, ok) << c.name;
    EXPECT_EQ(c.expected, std::vector<BYTE>(target.GetBits(), target.GetBits() + c.expected.size())) << c.name;
  }
}

// Pixels are paired by their offset from the two rectangles' corners, without scaling. With the
// target starting at (-2, -2), target pixel (0, 0) takes source pixel (2, 2), and (1, 1) would
// need (3, 3), which is outside; one pixel is left. A source starting at column -1 has nothing for
// target column 0, so columns 1 and 2 take source columns 0 and 1.
TEST(DibBlend, RectanglesAreClippedOnEverySide) {
  struct Case {
    const char *name;
    RECT target, source;
    int ok;
    std::vector<int> blended;  // target pixels (row-major, 3 x 3) that take the source
  } cases[] = {
      {"whole", {0, 0, 3, 3}, {0, 0, 3, 3}, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {"negative target left and top", {-2, -2, 3, 3}, {0, 0, 3, 3}, 1, {0}},
      {"negative source left", {0, 0, 3, 3}, {-1, 0, 3, 3}, 1, {1, 2, 4, 5, 7, 8}},
      {"target past the right", {2, 0, 40, 1}, {0, 0, 40, 1}, 1, {2}},
      {"source past the bottom", {0, 2, 3, 9}, {0, 1, 3, 9}, 1, {6, 7, 8}},
      {"nothing left", {5, 5, 9, 9}, {0, 0, 3, 3}, 0, {}},
      {"empty source", {0, 0, 3, 3}, {2, 2, 1, 1}, 0, {}},
  };
  for (const Case &c : cases) {
    CDib source, target;
    Solid(source, 3, 3, 32, 0xFFFFFF, 255);
    Solid(target, 3, 3, 24, 0x000000, 0);
    EXPECT_EQ(c.ok, target.AlphaBlend24(c.target, source.block, c.source)) << c.name;
    std::vector<int> got;
    // The target starts black and the source is opaque white, so a nonzero first byte marks a
    // blended pixel.
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 3; ++x)
        if (target.Row(y)[3 * x]) got.push_back(3 * y + x);
    EXPECT_EQ(c.blended, got) << c.name;
  }
}

// The common area of 4 x 3 and 2 x 5 is 2 x 3, hence six calls. Row(2)[3] is the second pixel of
// the last common row and becomes 1 + 1 = 2; row 3 lies below the area and stays 0.
TEST(DibBlend, ForEachPixelOverTheCommonArea) {
  CDib a, b;
  Solid(a, 4, 3, 32, 0x010101, 1);
  Solid(b, 2, 5, 24, 0, 0);
  int calls = 0;
  a.ForEachPixel(b, [](BYTE *s, BYTE *t, void *data) {
    t[0] = BYTE(s[0] + 1);
    ++*static_cast<int *>(data);
  }, &calls);
  EXPECT_EQ(6, calls);
  EXPECT_EQ(2, b.Row(2)[3]);
  EXPECT_EQ(0, b.Row(3)[0]);
}

// A factor of 1 changes nothing and reports 0. Half of 5 is cut to 2, and ScaleTo may enlarge as
// well; Row(3) + 8 is the last pixel of the 3 x 4 result. A 16-bit image is refused and keeps its
// size.
TEST(DibScale, OneAndHalf) {
  CDib dib;
  Solid(dib, 5, 5, 32, 0x808080, 200);
  std::vector<BYTE> before(dib.GetBits(), dib.GetBits() + dib.ImageSize());
  EXPECT_EQ(0, dib.Scale(1.0));
  EXPECT_EQ(before, std::vector<BYTE>(dib.GetBits(), dib.GetBits() + dib.ImageSize()));
  ASSERT_EQ(1, dib.Scale(0.5));
  EXPECT_EQ(2, dib.Width());
  EXPECT_EQ(2, dib.Height());
  EXPECT_EQ((std::vector<BYTE>{0x80, 0x80, 0x80, 200}), std::vector<BYTE>(dib.GetBits(), dib.GetBits() + 4));
  ASSERT_EQ(1, dib.ScaleTo(3, 4));
  EXPECT_EQ(3, dib.Width());
  EXPECT_EQ((std::vector<BYTE>{0x80, 0x80, 0x80, 200}), std::vector<BYTE>(dib.Row(3) + 8, dib.Row(3) + 12));
  CDib other;
  Solid(other, 4, 4, 16, 0, 0);
  EXPECT_EQ(0, other.Scale(0.5));
  EXPECT_EQ(4, other.Width());
}

// Each of the four channels, alpha included, is averaged over the block and cut down: (0 + 100 +
// 200 + 255) / 4 = 138.75 gives 138.
TEST(DibScale, AveragesBlocks) {
  CDib dib;
  ASSERT_NE(nullptr, dib.Create(2, 2, 32));
  const BYTE px[16] = {0, 0, 0, 0, 100, 100, 100, 100, 200, 200, 200, 200, 255, 255, 255, 255};
  std::memcpy(dib.GetBits(), px, 16);
  ASSERT_EQ(1, dib.ScaleTo(1, 1));
  EXPECT_EQ((std::vector<BYTE>{138, 138, 138, 138}), std::vector<BYTE>(dib.GetBits(), dib.GetBits() + 4));
}

// The order matters: the strip gets its 32 bits before the mask supplies the alpha, the blend goes
// onto a 24-bit background, and that result is widened to 32 bits before it is halved. Comparing
// the written file covers headers and padding as well as pixels.
TEST(DibEndToEnd, ToolbarStripBlendedScaledAndWritten) {
  CDib strip, mask, background;
  ReadFixture("strip4rle.bmp", strip);
  ReadFixture("mask8.bmp", mask);
  ASSERT_EQ(1, strip.SetBitCount(32));
  strip.SetAlphaFromMask(mask, 0);
  Solid(background, strip.Width(), strip.Height(), 24, 0x00996633, 0);  // red 0x33, green 0x66, blue 0x99
  RECT all{0, 0, strip.Width(), strip.Height()};
  ASSERT_EQ(1, background.AlphaBlend24(all, strip.block, all));
  ASSERT_EQ(1, background.SetBitCount(32));
  ASSERT_EQ(1, background.Scale(0.5));
  EXPECT_EQ(Fixture("strip_expected.bmp"), Written(background));
}

TEST(DibDraw, WithAlphaOntoAWindow) {
  HWND window = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 48, 24, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, window);
  HDC dc = GetDC(window);
  RECT client{0, 0, 48, 24};
  HBRUSH brush = CreateSolidBrush(0x00336699);
  ::FillRect(dc, &client, brush);
  DeleteObject(brush);
  CDib strip, mask;
  ReadFixture("strip4rle.bmp", strip);
  ReadFixture("mask8.bmp", mask);
  ASSERT_EQ(1, strip.SetBitCount(32));
  strip.SetAlphaFromMask(mask, 0);
  // The source part is 32 x 16, so drawn at (8, 4) it spans 8 to 40 across and 4 to 20 down,
  // inside the 48 x 24 window.
  RECT icons{16, 0, 48, 16};
  EXPECT_EQ(1, DrawDibAlpha(dc, POINT{8, 4}, strip.block, icons));
  // The bitmap is made compatible with the window's DC, because a new memory DC holds a monochrome
  // bitmap and would yield a monochrome capture.
  HBITMAP capture = CreateCompatibleBitmap(dc, 48, 24);
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, capture);
  BitBlt(memory, 0, 0, 48, 24, dc, 0, 0, SRCCOPY);
  // The capture must be out of the memory DC before that DC is deleted and the bitmap is read by
  // the comparison.
  SelectObject(memory, old);
  DeleteDC(memory);
  ReleaseDC(window, dc);
  usertest::ExpectMatchesGolden(capture, "classlib_dib_alpha");
  DeleteObject(capture);
  DestroyWindow(window);
}

}  // namespace
}  // namespace dibtest
