// DCs onto window surfaces (as the window system hands them out) and PNG capture.
#include <filesystem>
#include <gtest/gtest.h>

#include "gdi/surface_dc.h"
#include "gdi_support.h"
#include "support/test_env.h"

namespace {

// Draws through device contexts and checks which pixels reach the memory beneath. The surface
// tests bind a DC to a surface with an origin and a list of visible rectangles, both in surface
// coordinates, then read the surface's rows, which shows clipping and offset independently of the
// DC. The text tests select a font into a canvas and look for ink in chosen bands of pixels. They
// put the old font back before deleting theirs, since GDI does not delete an object that is still
// selected.
TEST(SurfaceDc, OriginAndVisibleRegionConfineDrawing) {
  auto surface = qv::gdi::CreateSurface(100, 80);
  ASSERT_NE(surface, nullptr);
  std::vector<RECT> visible = {{10, 10, 50, 40}, {50, 10, 60, 20}};
  HDC dc = qv::gdi::CreateSurfaceDC(surface, POINT{10, 10}, &visible);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetObjectType(dc), DWORD(OBJ_DC));
  // Larger than the surface on all sides: only the visible region can keep a pixel from being
  // filled.
  RECT all{-100, -100, 200, 200};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  // Takes surface coordinates and drops the top byte. Rows hold 0xRRGGBB, whereas a COLORREF has
  // red lowest, so RGB(255, 0, 0) reads as 0xFF0000 here.
  auto at = [&](int x, int y) { return qv::gdi::SurfaceRow(*surface, y)[x] & 0xFFFFFF; };
  EXPECT_EQ(at(10, 10), 0xFFFFFFu);
  EXPECT_EQ(at(59, 19), 0xFFFFFFu);
  // Right and bottom edges are exclusive: (59,19) is the last pixel of the second rectangle, and
  // the row below it is in neither.
  EXPECT_EQ(at(59, 20), 0u);
  EXPECT_EQ(at(9, 10), 0u);
  RECT box;
  // Two rectangles of unequal height make a complex region. Its box is in device coordinates: 10 -
  // 10 = 0 to 60 - 10 = 50.
  EXPECT_EQ(GetClipBox(dc, &box), COMPLEXREGION);
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.right, 50);
  // Device (0,0) is the origin: a pixel drawn there lands at (10,10) of the surface.
  SetPixel(dc, 1, 1, RGB(255, 0, 0));
  EXPECT_EQ(at(11, 11), 0xFF0000u);
  POINT origin;
  GetDCOrgEx(dc, &origin);
  EXPECT_EQ(origin.x, 10);
  // Moving the DC (a child window moved) takes its clip along.
  std::vector<RECT> moved = {{0, 50, 100, 80}};
  ASSERT_TRUE(qv::gdi::SetSurfaceDCGeometry(dc, POINT{0, 50}, &moved));
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
  EXPECT_EQ(at(0, 50), 0x808080u);
  EXPECT_EQ(at(0, 49), 0u);
  std::string png = qvtest::Home() + "/capture.png";
  ASSERT_TRUE(qv::gdi::WritePng(dc, png));
  HBITMAP back = qv::gdi::ReadPng(png);
  BITMAP bm{};
  GetObjectW(back, sizeof(bm), &bm);
  EXPECT_EQ(bm.bmWidth, 100);
  EXPECT_EQ(bm.bmHeight, 80);
  // The capture covers the whole surface, not just the DC's clip; the red pixel survives because
  // the grey fill began at row 50.
  EXPECT_EQ(static_cast<uint32_t *>(bm.bmBits)[11 * 100 + 11] & 0xFFFFFF, 0xFF0000u);
  DeleteObject(back);
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_FALSE(qv::gdi::WritePng(dc, png));
}

TEST(SurfaceDc, ResetGivesDefaultState) {
  auto surface = qv::gdi::CreateSurface(10, 10);
  HDC dc = qv::gdi::CreateSurfaceDC(surface, POINT{0, 0}, nullptr);
  SetTextColor(dc, RGB(1, 2, 3));
  IntersectClipRect(dc, 0, 0, 2, 2);
  // Saved after the changes, so a reset that kept the saved states would let RestoreDC succeed
  // below.
  SaveDC(dc);
  ASSERT_TRUE(qv::gdi::ResetDC(dc));
  EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 0));
  EXPECT_FALSE(RestoreDC(dc, -1));
  RECT box;
  GetClipBox(dc, &box);
  EXPECT_EQ(box.right, 10);
  DeleteDC(dc);
  EXPECT_EQ(qv::gdi::CreateSurface(0, 10), nullptr);
}

TEST(Text, ExtTextOutWithSpacingAndOpaqueBackground) {
  gditest::Canvas c(120, 40);
  LOGFONTW lf = gditest::Font(u"Arial", -12);
  HFONT f = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(c.dc(), f);
  INT dx[3] = {40, 40, 40};
  SetBkColor(c.dc(), RGB(0, 0, 255));
  RECT opaque{0, 0, 120, 20};
  ASSERT_TRUE(ExtTextOutW(c.dc(), 0, 2, ETO_OPAQUE, &opaque, u"III", 3, dx));
  // Each I sits at the start of its 40-pixel step; the rest of the rectangle is background.
  auto ink = [&](int x0, int x1) {
    // Both the blue and the white background have blue at 255, black text has 0; half-covered edge
    // pixels count as ink below 128.
    for (int y = 2; y < 16; ++y)
      for (int x = x0; x < x1; ++x)
        if (GetBValue(c.At(x, y)) < 128) return true;
    return false;
  };
  EXPECT_TRUE(ink(0, 6));
  EXPECT_TRUE(ink(40, 46));
  EXPECT_TRUE(ink(80, 86));
  EXPECT_FALSE(ink(10, 38));
  EXPECT_EQ(c.At(119, 19), RGB(0, 0, 255));
  // TA_UPDATECP advances the current position by the text width.
  SetTextAlign(c.dc(), TA_UPDATECP);
  // The text starts here: under TA_UPDATECP the coordinates given to TextOutW are ignored.
  MoveToEx(c.dc(), 5, 22, nullptr);
  SIZE s;
  GetTextExtentPoint32W(c.dc(), u"ab", 2, &s);
  TextOutW(c.dc(), 0, 0, u"ab", 2);
  POINT pos;
  GetCurrentPositionEx(c.dc(), &pos);
  EXPECT_EQ(pos.x, 5 + s.cx);
  SelectObject(c.dc(), old);
  DeleteObject(f);
}

TEST(Text, EscapementTurnsTextUpwards) {
  gditest::Canvas c(40, 120);
  LOGFONTW lf = gditest::Font(u"Arial", -14);
  // Tenths of a degree, counterclockwise: 900 is a quarter turn.
  lf.lfEscapement = lf.lfOrientation = 900;
  HFONT f = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(c.dc(), f);
  SetBkMode(c.dc(), TRANSPARENT);
  TextOutW(c.dc(), 10, 110, u"Vertical", 8);
  // The bounds start inverted, so a canvas without ink gives bottom - top = -120 and fails the
  // first check.
  int top = 120, bottom = 0, left = 40, right = 0;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 40; ++x)
      if (c.At(x, y) != RGB(255, 255, 255)) top = std::min(top, y), bottom = std::max(bottom, y), left = std::min(left, x), right = std::max(right, x);
  EXPECT_GT(bottom - top, 40);  // runs up the page
  EXPECT_LT(right - left, 20);
  EXPECT_LE(bottom, 110);
  SelectObject(c.dc(), old);
  DeleteObject(f);
}

}  // namespace
