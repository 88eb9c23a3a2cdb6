// Drawings compared with golden images in tests/data/gdi/ (QV_UPDATE_GOLDEN=1 rewrites them).
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

#include "gdi/surface_dc.h"
#include "gdi_support.h"

namespace {

// Differences of a few levels in a few pixels pass: anti-aliased text edges may move by a step
// between library versions; anything structural changes far more.
void ExpectMatchesGolden(const gditest::Canvas &c, const std::string &name) {
  // QV_TEST_DATA is a string macro that names the test data directory, so the golden for "lines"
  // is gdi/lines.png below it.
  std::string path = std::string(QV_TEST_DATA) + "/gdi/" + name + ".png";
  // Update mode does not skip the comparison: the image is written, read back and compared in the
  // same run, which also exercises the PNG round trip.
  if (std::getenv("QV_UPDATE_GOLDEN")) {
    ASSERT_TRUE(qv::gdi::WritePng(c.bitmap(), path));
  }
  HBITMAP golden = qv::gdi::ReadPng(path);
  ASSERT_NE(golden, nullptr) << "missing " << path << " (run with QV_UPDATE_GOLDEN=1 to create it)";
  DIBSECTION ds{};
  GetObjectW(golden, sizeof(ds), &ds);
  // The pixel loop uses the canvas width as the row length of the golden too, so both sizes must
  // agree before a pixel is read. An ASSERT here leaves only this helper; the calling test goes
  // on.
  ASSERT_EQ(ds.dsBm.bmWidth, c.width());
  ASSERT_EQ(ds.dsBm.bmHeight, c.height());
  const auto *g = static_cast<const uint32_t *>(ds.dsBm.bmBits);
  int off = 0;
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x) {
      uint32_t a = c.Raw(x, y), b = g[size_t(y) * c.width() + x];
      // Only the three colour bytes are compared, as GDI drawing does not keep the top byte
      // meaningful. A channel may differ by 24 levels; at 25 the pixel counts as off, once,
      // because the break skips its other channels.
      for (int s = 0; s < 24; s += 8)
        if (std::abs(int((a >> s) & 255) - int((b >> s) & 255)) > 24) {
          ++off;
          break;
        }
    }
  // Integer division allows half a percent of the pixels: a 96x64 canvas has 6144 of them, so 30
  // may differ and 31 fail.
  EXPECT_LE(off, c.width() * c.height() / 200) << name << ": " << off << " pixels differ";
  // On failure the drawing is kept in the temporary directory, where it can be compared with the
  // golden by eye.
  if (off > c.width() * c.height() / 200) qv::gdi::WritePng(c.bitmap(), ::testing::TempDir() + name + "-actual.png");
  DeleteObject(golden);
}

TEST(Golden, Lines) {
  gditest::Canvas c(96, 64);
  struct PenCase {
    int style, width;
    COLORREF color;
  } pens[] = {{PS_SOLID, 1, RGB(0, 0, 0)}, {PS_DOT, 1, RGB(200, 0, 0)}, {PS_DASH, 1, RGB(0, 0, 200)},
              {PS_SOLID, 3, RGB(0, 140, 0)}};
  // In this mode the gaps of the dotted and dashed pens stay unpainted instead of taking the
  // background colour.
  SetBkMode(c.dc(), TRANSPARENT);
  int y = 4;
  // Each pen draws a level line and a slanted one. The step of 14 puts the level lines at y = 4,
  // 18, 32 and 46, and the last slanted line ends at 56, inside the 64 rows.
  for (auto &p : pens) {
    HPEN pen = CreatePen(p.style, p.width, p.color);
    HGDIOBJ old = SelectObject(c.dc(), pen);
    MoveToEx(c.dc(), 4, y, nullptr);
    LineTo(c.dc(), 60, y);
    MoveToEx(c.dc(), 4, y + 2, nullptr);
    LineTo(c.dc(), 60, y + 10);
    // A pen cannot be deleted while a DC holds it, so the old one goes back first. This also
    // leaves the default black one-pixel pen to outline the shapes below.
    SelectObject(c.dc(), old);
    DeleteObject(pen);
    y += 14;
  }
  HBRUSH brush = CreateSolidBrush(RGB(255, 220, 120));
  HGDIOBJ old = SelectObject(c.dc(), brush);
  Rectangle(c.dc(), 64, 4, 92, 24);
  Ellipse(c.dc(), 64, 28, 92, 48);
  RoundRect(c.dc(), 64, 50, 92, 62, 8, 8);
  SelectObject(c.dc(), old);
  DeleteObject(brush);
  EXPECT_EQ(c.At(64, 4), RGB(0, 0, 0));     // the pen's first pixel
  EXPECT_EQ(c.At(91, 23), RGB(0, 0, 0));    // the pen's last pixel (right and bottom are exclusive)
  EXPECT_EQ(c.At(92, 24), RGB(255, 255, 255));
  EXPECT_EQ(c.At(59, 4), RGB(0, 0, 0));
  EXPECT_EQ(c.At(60, 4), RGB(255, 255, 255));  // LineTo leaves out its end point
  ExpectMatchesGolden(c, "lines");
}

TEST(Golden, Rop2Xor) {
  gditest::Canvas c(64, 64);
  RECT left{0, 0, 32, 64};
  FillRect(c.dc(), &left, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
  HGDIOBJ old = SelectObject(c.dc(), pen);
  SetROP2(c.dc(), R2_XORPEN);
  // Under R2_XORPEN both outlines and brush fills are XORed with the canvas, so white inverts
  // whatever it crosses. Each call selects its own brushes before the shapes that use them, which
  // makes two calls draw exactly the same.
  auto star = [&] {
    for (int i = 0; i < 8; ++i) {
      MoveToEx(c.dc(), 32, 32, nullptr);
      LineTo(c.dc(), 4 + i * 8, i % 2 ? 4 : 60);
    }
    SelectObject(c.dc(), GetStockObject(NULL_BRUSH));
    Ellipse(c.dc(), 12, 12, 52, 52);
    SelectObject(c.dc(), GetStockObject(WHITE_BRUSH));
    Rectangle(c.dc(), 24, 24, 40, 40);
  };
  std::vector<uint32_t> before(c.bits(), c.bits() + 64 * 64);
  star();
  ExpectMatchesGolden(c, "rop2_xor");
  star();  // XOR twice restores every pixel
  EXPECT_EQ(std::vector<uint32_t>(c.bits(), c.bits() + 64 * 64), before);
  // R2_NOT ignores the pen and brush colours and inverts the destination. The second star has left
  // the left half black again, so (0,0) turns white.
  SetROP2(c.dc(), R2_NOT);
  Rectangle(c.dc(), 0, 0, 4, 4);
  EXPECT_EQ(c.At(0, 0), RGB(255, 255, 255));
  SelectObject(c.dc(), old);
  DeleteObject(pen);
}

TEST(Golden, Gradients) {
  gditest::Canvas c(64, 48);
  // Vertex colours have 16 bits per channel, so 0xFF00 stands for 255. The first pair runs red to
  // blue across the left half, the second green to white down the right half.
  TRIVERTEX v[5] = {{0, 0, 0xFF00, 0, 0, 0}, {32, 24, 0, 0, 0xFF00, 0}, {32, 0, 0, 0xFF00, 0, 0},
                    {64, 24, 0xFF00, 0xFF00, 0xFF00, 0}, {32, 47, 0, 0, 0, 0}};
  GRADIENT_RECT h{0, 1}, vr{2, 3};
  GradientFill(c.dc(), v, 5, &h, 1, GRADIENT_FILL_RECT_H);
  GradientFill(c.dc(), v, 5, &vr, 1, GRADIENT_FILL_RECT_V);
  TRIVERTEX t[3] = {{0, 26, 0xFF00, 0, 0, 0}, {63, 26, 0, 0xFF00, 0, 0}, {32, 47, 0, 0, 0xFF00, 0}};
  GRADIENT_TRIANGLE tri{0, 1, 2};
  GradientFill(c.dc(), t, 3, &tri, 1, GRADIENT_FILL_TRIANGLE);
  EXPECT_EQ(c.At(0, 5), RGB(255, 0, 0));
  // The blend is 31/32 of the way to blue here: 255 * 31 / 32 is about 247.
  EXPECT_NEAR(GetBValue(c.At(31, 5)), 247, 2);
  EXPECT_EQ(c.At(40, 0), RGB(0, 255, 0));
  ExpectMatchesGolden(c, "gradients");
}

TEST(Golden, AlphaBlend) {
  gditest::Canvas c(64, 32), sprite(32, 32);
  HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 0, 160));
  RECT all{0, 0, 64, 32};
  FillRect(c.dc(), &all, hatch);
  DeleteObject(hatch);
  // A disc of red fading out towards its rim, premultiplied.
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      // The distance from the centre is scaled so that the rim is 1. At (16,16) it is about 0.044,
      // which gives alpha 243, and red equals alpha because full red is premultiplied.
      double d = std::hypot(x - 15.5, y - 15.5) / 16;
      uint32_t a = d >= 1 ? 0 : uint32_t(255 * (1 - d));
      sprite.bits()[y * 32 + x] = (a << 24) | (a << 16);
    }
  // The first mode uses each pixel's alpha; the second ignores it and weights the whole sprite by
  // 96/255, so the black corners outside the disc darken the background.
  BLENDFUNCTION per_pixel{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}, constant{AC_SRC_OVER, 0, 96, 0};
  AlphaBlend(c.dc(), 0, 0, 32, 32, sprite.dc(), 0, 0, 32, 32, per_pixel);
  AlphaBlend(c.dc(), 32, 8, 32, 16, sprite.dc(), 0, 0, 32, 32, constant);
  EXPECT_NEAR(GetRValue(c.At(16, 16)), 247, 8);
  ExpectMatchesGolden(c, "alphablend");
}

TEST(Golden, DrawTextLayouts) {
  gditest::Canvas c(160, 120);
  LOGFONTW lf = gditest::Font(u"MS Shell Dlg", -11);
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(c.dc(), font);
  SetBkMode(c.dc(), TRANSPARENT);
  struct Box {
    RECT r;
    const char16_t *text;
    UINT format;
  } boxes[] = {
      {{4, 4, 156, 40}, u"Word breaking wraps this sentence inside its box.", DT_WORDBREAK},
      {{4, 44, 100, 60}, u"End ellipsis cuts a long line", DT_SINGLELINE | DT_END_ELLIPSIS},
      {{4, 62, 156, 78}, u"C:\\Projects\\Translations\\German\\file.xml", DT_SINGLELINE | DT_PATH_ELLIPSIS},
      {{4, 80, 156, 96}, u"&Centered with a mnemonic", DT_SINGLELINE | DT_CENTER | DT_VCENTER},
      {{4, 98, 156, 116}, u"Right\tand tabs", DT_SINGLELINE | DT_RIGHT | DT_EXPANDTABS},
  };
  // DrawTextW gets a copy of the box because its rectangle parameter is writable. DT_VCENTER works
  // only together with DT_SINGLELINE.
  for (auto &b : boxes) {
    FrameRect(c.dc(), &b.r, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
    RECT r = b.r;
    DrawTextW(c.dc(), b.text, -1, &r, b.format);
  }
  SelectObject(c.dc(), old);
  DeleteObject(font);
  ExpectMatchesGolden(c, "drawtext");
}

TEST(Golden, UserInterfaceElements) {
  gditest::Canvas c(96, 40);
  RECT all{0, 0, 96, 40};
  // FillRect takes a system colour index in place of a brush when 1 is added to it.
  FillRect(c.dc(), &all, reinterpret_cast<HBRUSH>(COLOR_3DFACE + 1));
  RECT button{2, 2, 30, 20}, check{34, 4, 47, 17}, radio{50, 4, 63, 17}, arrow{66, 2, 82, 18}, sunken{2, 22, 94, 38};
  DrawFrameControl(c.dc(), &button, DFC_BUTTON, DFCS_BUTTONPUSH);
  DrawFrameControl(c.dc(), &check, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED);
  DrawFrameControl(c.dc(), &radio, DFC_BUTTON, DFCS_BUTTONRADIO | DFCS_CHECKED);
  DrawFrameControl(c.dc(), &arrow, DFC_SCROLL, DFCS_SCROLLDOWN);
  // BF_ADJUST shrinks the rectangle to the area inside the two-pixel edge, so left moves from 2 to
  // 4.
  DrawEdge(c.dc(), &sunken, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  EXPECT_EQ(sunken.left, 4);
  RECT focus{8, 26, 60, 34};
  DrawFocusRect(c.dc(), &focus);
  EXPECT_EQ(c.At(2, 22), GetSysColor(COLOR_3DSHADOW));
  EXPECT_EQ(c.At(93, 37), GetSysColor(COLOR_3DHIGHLIGHT));
  ExpectMatchesGolden(c, "ui");
}

}  // namespace
