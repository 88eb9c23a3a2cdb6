// Raster operations of BitBlt and PatBlt, stretching, monochrome conversion, AlphaBlend and TransparentBlt.
#include <gtest/gtest.h>

#include "gdi_support.h"
#include "support/test_names.h"

namespace {

// The operations work bit by bit, so the expected colour can be computed on COLORREF values
// whatever the byte order of the pixels in the surface.
struct RopCase {
  const char *name;
  DWORD rop;
  COLORREF expected;  // with source 0x00F0CC, pattern 0x0F0FAA, destination 0x3366FF (as COLORREF)
};

class Rops : public ::testing::TestWithParam<RopCase> {};

TEST_P(Rops, CombinePatternSourceAndDestination) {
  const RopCase &c = GetParam();
  gditest::Canvas src(2, 2), dst(2, 2);
  HBRUSH s = CreateSolidBrush(0x00F0CC), d = CreateSolidBrush(0x3366FF), p = CreateSolidBrush(0x0F0FAA);
  RECT all{0, 0, 2, 2};
  FillRect(src.dc(), &all, s);
  FillRect(dst.dc(), &all, d);
  // BitBlt takes its pattern from the brush selected into the destination DC. The old brush goes
  // back before the loop deletes p, since a selected brush must not be deleted.
  HGDIOBJ old = SelectObject(dst.dc(), p);
  ASSERT_TRUE(BitBlt(dst.dc(), 0, 0, 2, 2, src.dc(), 0, 0, c.rop));
  EXPECT_EQ(dst.At(1, 1), c.expected) << c.name << std::hex << " got " << dst.At(1, 1);
  SelectObject(dst.dc(), old);
  for (HBRUSH b : {s, d, p}) DeleteObject(b);
}

// These must equal the three brush colours in the test above. For SRCPAINT, 0x00F0CC | 0x3366FF
// gives 0x33F6FF. Inverted values are masked to 24 bits, because ~ also sets the top byte, which
// an RGB colour leaves at 0.
constexpr COLORREF S = 0x00F0CC, P = 0x0F0FAA, D = 0x3366FF;
INSTANTIATE_TEST_SUITE_P(
    Listed, Rops,
    ::testing::Values(RopCase{"SRCCOPY", SRCCOPY, S}, RopCase{"SRCPAINT", SRCPAINT, S | D},
                      RopCase{"SRCAND", SRCAND, S & D}, RopCase{"SRCINVERT", SRCINVERT, S ^ D},
                      RopCase{"SRCERASE", SRCERASE, S & (~D & 0xFFFFFF)}, RopCase{"NOTSRCCOPY", NOTSRCCOPY, ~S & 0xFFFFFF},
                      RopCase{"MERGECOPY", MERGECOPY, P & S}, RopCase{"PATCOPY", PATCOPY, P},
                      RopCase{"PATINVERT", PATINVERT, P ^ D}, RopCase{"DSTINVERT", DSTINVERT, ~D & 0xFFFFFF},
                      RopCase{"BLACKNESS", BLACKNESS, 0}, RopCase{"WHITENESS", WHITENESS, 0xFFFFFF},
                      RopCase{"NOMIRRORBITMAP", SRCCOPY | NOMIRRORBITMAP, S}),
    qvtest::ByName);

TEST(Blit, StretchAndMirror) {
  gditest::Canvas src(2, 1), dst(8, 2);
  SetPixel(src.dc(), 0, 0, RGB(255, 0, 0));
  SetPixel(src.dc(), 1, 0, RGB(0, 0, 255));
  // COLORONCOLOR repeats pixels without mixing them, so exact colours can be expected: columns 0
  // and 1 are red, 2 and 3 blue.
  SetStretchBltMode(dst.dc(), COLORONCOLOR);
  ASSERT_TRUE(StretchBlt(dst.dc(), 0, 0, 4, 1, src.dc(), 0, 0, 2, 1, SRCCOPY));
  EXPECT_EQ(dst.At(1, 0), RGB(255, 0, 0));
  EXPECT_EQ(dst.At(2, 0), RGB(0, 0, 255));
  // A negative width mirrors.
  ASSERT_TRUE(StretchBlt(dst.dc(), 7, 1, -4, 1, src.dc(), 0, 0, 2, 1, SRCCOPY));
  // Starting at 7 with width -4 fills columns 6 down to 3. The source's left pixel lands on the
  // right, and column 7 itself keeps the canvas's white.
  EXPECT_EQ(dst.At(6, 1), RGB(255, 0, 0));
  EXPECT_EQ(dst.At(3, 1), RGB(0, 0, 255));
  EXPECT_EQ(dst.At(7, 1), RGB(255, 255, 255));
}

// A source lying wholly right of its surface (no column to copy, some rows tall) gives what
// the part of a source past that edge gives in a copy that starts inside.
TEST(Blit, ASourcePastTheSurfacesRightEdgeGivesWhatThePartPastItGives) {
  gditest::Canvas src(4, 4), whole(4, 4), part(4, 4);
  RECT all{0, 0, 4, 4};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(src.dc(), &all, red);
  DeleteObject(red);
  // Source columns 2 and 3 fill columns 0 and 1; column 2 would come from source column 4, just
  // past the edge. It is the reference for the second copy, which starts at 10 and has no source
  // column at all.
  BitBlt(part.dc(), 0, 0, 3, 3, src.dc(), 2, 0, SRCCOPY);
  ASSERT_EQ(part.At(1, 1), RGB(255, 0, 0));
  BitBlt(whole.dc(), 0, 0, 3, 3, src.dc(), 10, 0, SRCCOPY);
  EXPECT_EQ(whole.At(1, 1), part.At(2, 1));
}

TEST(Blit, OverlappingCopyWithinOneSurface) {
  gditest::Canvas c(6, 1);
  for (int x = 0; x < 6; ++x) SetPixel(c.dc(), x, 0, RGB(x * 40, 0, 0));
  // Source and destination overlap by four columns. Copying from left to right in place would
  // spread column 0 over the whole row; done correctly, column 5 ends with the 160 that column 4
  // held.
  BitBlt(c.dc(), 1, 0, 5, 1, c.dc(), 0, 0, SRCCOPY);
  for (int x = 1; x < 6; ++x) EXPECT_EQ(GetRValue(c.At(x, 0)), (x - 1) * 40);
}

// A copy writes only inside the destination's clip; source pixels outside the source's
// surface come as 0. Raw pixels are compared, so the source's top byte is kept too.
TEST(Blit, ACopyKeepsToItsClipAndGivesZeroOutsideTheSourcesSurface) {
  struct Case {
    const char *name;
    int sx, sy;  // the source point copied to (1, 1)
  };
  const Case cases[] = {{"inside", 0, 0}, {"left of the source", -2, 0}, {"right of the source", 2, 1},
                        {"above and left", -1, -2}, {"below", 0, 2}, {"all outside", 5, 0}};
  constexpr int kSourceWidth = 4, kSourceHeight = 3;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    gditest::Canvas src(kSourceWidth, kSourceHeight), dst(8, 6);
    // No two source pixels share a colour, so a copy shifted by even one pixel is noticed.
    for (int y = 0; y < kSourceHeight; ++y)
      for (int x = 0; x < kSourceWidth; ++x) SetPixel(src.dc(), x, y, RGB(10 + x, 20 + y, 30 + x * y));
    // The clip leaves out column 3 and row 2 of the destination.
    HRGN clip = CreateRectRgn(0, 0, 8, 6);
    // Right and bottom edges of a region are excluded, so these are exactly column 3 and row 2.
    HRGN column = CreateRectRgn(3, 0, 4, 6), row = CreateRectRgn(0, 2, 8, 3);
    CombineRgn(clip, clip, column, RGN_DIFF);
    CombineRgn(clip, clip, row, RGN_DIFF);
    SelectClipRgn(dst.dc(), clip);
    // SelectClipRgn keeps a copy of the region, so all three handles can be deleted before the
    // blit.
    DeleteObject(clip), DeleteObject(column), DeleteObject(row);
    // The raw value of an untouched pixel is taken before the copy and stands for every pixel the
    // copy must leave alone.
    const uint32_t white = dst.Raw(0, 0);
    ASSERT_TRUE(BitBlt(dst.dc(), 1, 1, 5, 4, src.dc(), c.sx, c.sy, SRCCOPY));
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 8; ++x) {
        const bool copied = x >= 1 && x < 6 && y >= 1 && y < 5 && x != 3 && y != 2;
        // This maps a destination pixel back to its source. With sx = -2, column 4 comes from
        // source column 1, while columns 1 and 2 come from -2 and -1 and must be 0. The clip
        // decides first: a pixel it leaves out stays white wherever its source lies.
        const int fx = c.sx + x - 1, fy = c.sy + y - 1;
        const bool inSource = fx >= 0 && fy >= 0 && fx < kSourceWidth && fy < kSourceHeight;
        const uint32_t expected = !copied ? white : inSource ? src.Raw(fx, fy) : 0u;
        EXPECT_EQ(dst.Raw(x, y), expected) << "at " << x << "," << y;
      }
  }
}

TEST(Blit, MonochromeToColourUsesTextAndBackgroundColours) {
  HDC mono = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateBitmap(2, 1, 1, 1, nullptr);
  HGDIOBJ old = SelectObject(mono, bm);
  // In a monochrome bitmap white is a set bit and black a clear one. Both pixels are written
  // because CreateBitmap was given no initial bits.
  PatBlt(mono, 0, 0, 1, 1, WHITENESS);
  PatBlt(mono, 1, 0, 1, 1, BLACKNESS);
  gditest::Canvas c(2, 1);
  SetTextColor(c.dc(), RGB(10, 20, 30));
  SetBkColor(c.dc(), RGB(200, 210, 220));
  // A set bit takes the destination's background colour and a clear bit its text colour, so the
  // colours have to be set on c and not on mono.
  BitBlt(c.dc(), 0, 0, 2, 1, mono, 0, 0, SRCCOPY);
  EXPECT_EQ(c.At(0, 0), RGB(200, 210, 220));
  EXPECT_EQ(c.At(1, 0), RGB(10, 20, 30));
  // Colour to monochrome: the source background colour becomes white.
  SetBkColor(c.dc(), RGB(10, 20, 30));
  BitBlt(mono, 0, 0, 2, 1, c.dc(), 0, 0, SRCCOPY);
  // The match with the background colour is exact: the light grey of column 0 differs from it and
  // becomes black, while the dark column 1 is equal and becomes white.
  EXPECT_EQ(GetPixel(mono, 0, 0), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(mono, 1, 0), RGB(255, 255, 255));
  SelectObject(mono, old);
  DeleteObject(bm);
  DeleteDC(mono);
}

TEST(Blit, AlphaBlendPerPixelAndConstant) {
  gditest::Canvas src(2, 1), dst(2, 1);
  src.bits()[0] = 0x80800000;  // red at half alpha, premultiplied
  src.bits()[1] = 0x00000000;  // fully transparent
  RECT all{0, 0, 2, 1};
  FillRect(dst.dc(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  ASSERT_TRUE(AlphaBlend(dst.dc(), 0, 0, 2, 1, src.dc(), 0, 0, 2, 1, bf));
  // Over white the result is the source plus 255 * (255 - 128) / 255 = 127, so red reaches 255 and
  // green stops at 127. The tolerance of 1 allows for rounding.
  EXPECT_NEAR(GetRValue(dst.At(0, 0)), 128 + 127, 1);
  EXPECT_NEAR(GetGValue(dst.At(0, 0)), 127, 1);
  EXPECT_EQ(dst.At(1, 0), RGB(255, 255, 255));
  // With format 0 the pixel's own alpha is not used and the constant 128 does the blending. Black
  // over the still white column 1 leaves 127.
  BLENDFUNCTION half{AC_SRC_OVER, 0, 128, 0};
  FillRect(src.dc(), &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  ASSERT_TRUE(AlphaBlend(dst.dc(), 1, 0, 1, 1, src.dc(), 0, 0, 1, 1, half));
  EXPECT_NEAR(GetRValue(dst.At(1, 0)), 127, 1);
  // A source rectangle outside its bitmap fails.
  EXPECT_FALSE(AlphaBlend(dst.dc(), 0, 0, 2, 1, src.dc(), 1, 0, 2, 1, bf));
}

// One pixel blended over 0x80406080 (alpha, red, green, blue), raw values compared.
TEST(Blit, AlphaBlendOfOnePixelGivesTheBlendOfAllFourChannels) {
  struct Case {
    const char *name;
    uint32_t source;
    BYTE format, constant;
    uint32_t expected;
  };
  // In "half alpha" the destination is weighted with 255 - 128 = 127: alpha 0x80 + 0x40 = 0xC0,
  // red 0x40 + 0x20 = 0x60, green 0x30 and blue 0x40. At alpha 0 the weight is full and the
  // colours simply add up, 0x40 + 0x10 = 0x50 for red.
  const Case cases[] = {
      {"opaque pixel replaces", 0xFF112233, AC_SRC_ALPHA, 255, 0xFF112233},
      {"zero pixel leaves", 0x00000000, AC_SRC_ALPHA, 255, 0x80406080},
      {"colour at alpha 0 adds", 0x00102030, AC_SRC_ALPHA, 255, 0x805080B0},
      {"without pixel alpha the source is opaque", 0x00112233, 0, 255, 0xFF112233},
      {"half alpha", 0x80400000, AC_SRC_ALPHA, 255, 0xC0603040},
      {"constant alpha scales all four", 0xFF000000, AC_SRC_ALPHA, 0, 0x80406080},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    gditest::Canvas src(1, 1), dst(1, 1);
    src.bits()[0] = c.source;
    dst.bits()[0] = 0x80406080;
    // The constant stands before the format in BLENDFUNCTION, the reverse of their order in Case.
    BLENDFUNCTION bf{AC_SRC_OVER, 0, c.constant, c.format};
    ASSERT_TRUE(AlphaBlend(dst.dc(), 0, 0, 1, 1, src.dc(), 0, 0, 1, 1, bf));
    EXPECT_EQ(dst.Raw(0, 0), c.expected);
  }
}

TEST(Blit, TransparentBltSkipsTheKeyColour) {
  gditest::Canvas src(2, 1), dst(2, 1);
  SetPixel(src.dc(), 0, 0, RGB(255, 0, 255));
  SetPixel(src.dc(), 1, 0, RGB(0, 128, 0));
  RECT all{0, 0, 2, 1};
  FillRect(dst.dc(), &all, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
  // Pixel 0 equals the key colour, so the grey of the destination stays there.
  ASSERT_TRUE(TransparentBlt(dst.dc(), 0, 0, 2, 1, src.dc(), 0, 0, 2, 1, RGB(255, 0, 255)));
  EXPECT_EQ(dst.At(0, 0), RGB(128, 128, 128));
  EXPECT_EQ(dst.At(1, 0), RGB(0, 128, 0));
}

TEST(Blit, HatchAndPatternBrushesFollowTheBrushOrigin) {
  gditest::Canvas c(16, 8);
  HBRUSH hatch = CreateHatchBrush(HS_VERTICAL, RGB(0, 0, 0));
  RECT r{0, 0, 16, 8};
  // The vertical line lies in column 4 of the 8-pixel hatch cell; moving the brush origin to 1
  // shifts it to column 5.
  FillRect(c.dc(), &r, hatch);
  EXPECT_EQ(c.At(4, 0), RGB(0, 0, 0));
  EXPECT_EQ(c.At(5, 0), RGB(255, 255, 255));  // the background colour in OPAQUE mode
  SetBrushOrgEx(c.dc(), 1, 0, nullptr);
  FillRect(c.dc(), &r, hatch);
  EXPECT_EQ(c.At(5, 0), RGB(0, 0, 0));
  // Monochrome rows are padded to 16 bits, hence one WORD a row with the eight pixels in its low
  // byte. The highest bit is the leftmost pixel, so 0xAA starts with a set bit.
  WORD rows[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
  HBITMAP bits = CreateBitmap(8, 8, 1, 1, rows);
  HBRUSH pattern = CreatePatternBrush(bits);
  SetBrushOrgEx(c.dc(), 0, 0, nullptr);
  SetTextColor(c.dc(), RGB(255, 0, 0));
  SetBkColor(c.dc(), RGB(0, 0, 255));
  FillRect(c.dc(), &r, pattern);
  EXPECT_EQ(c.At(0, 0), RGB(0, 0, 255));  // set bits take the background colour
  EXPECT_EQ(c.At(1, 0), RGB(255, 0, 0));
  for (HGDIOBJ o : {HGDIOBJ(hatch), HGDIOBJ(pattern), HGDIOBJ(bits)}) DeleteObject(o);
}

TEST(Blit, OriginsAndWorldTransform) {
  gditest::Canvas c(20, 20);
  SetViewportOrgEx(c.dc(), 10, 10, nullptr);
  SetWindowOrgEx(c.dc(), 5, 5, nullptr);
  // Logical 5 minus window origin 5 plus viewport origin 10 gives device 10, which LPtoDP must
  // confirm.
  SetPixel(c.dc(), 5, 5, RGB(255, 0, 0));
  EXPECT_EQ(c.At(10, 10), RGB(255, 0, 0));
  POINT p{5, 5};
  LPtoDP(c.dc(), &p, 1);
  EXPECT_EQ(p.x, 10);
  // Both origins go back to 0 so that the world transform alone decides the positions below.
  SetViewportOrgEx(c.dc(), 0, 0, nullptr);
  SetWindowOrgEx(c.dc(), 0, 0, nullptr);
  // SetWorldTransform needs GM_ADVANCED; the value returned is the previous mode.
  ASSERT_EQ(SetGraphicsMode(c.dc(), GM_ADVANCED), GM_COMPATIBLE);
  // This maps x to 2x + 1 and y to 2y, so the 2 x 2 rectangle covers columns 1 to 4 and rows 0 to
  // 3. Columns 0 and 5 stay white.
  XFORM x{2, 0, 0, 2, 1, 0};
  ASSERT_TRUE(SetWorldTransform(c.dc(), &x));
  RECT r{0, 0, 2, 2};
  FillRect(c.dc(), &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(c.At(1, 0), RGB(0, 0, 0));
  EXPECT_EQ(c.At(4, 3), RGB(0, 0, 0));
  EXPECT_EQ(c.At(5, 3), RGB(255, 255, 255));
  EXPECT_EQ(c.At(0, 0), RGB(255, 255, 255));
}

}  // namespace
