// Regions and clipping: CombineRgn results, hit tests, and what a clipped DC lets through.
#include <gtest/gtest.h>

#include "gdi_support.h"
#include "support/test_names.h"

namespace {

// One way to combine the two rectangles, with the expected kind of region, its bounding box and
// some points to probe. Right and bottom edges are exclusive, as in the regions themselves.
struct Combo {
  const char *name;
  int mode;
  int result;
  RECT box;
  std::vector<std::pair<POINT, bool>> points;
};

class Combine : public ::testing::TestWithParam<Combo> {};

// A = (0,0)-(10,10), B = (5,5)-(15,15).
TEST_P(Combine, TwoOverlappingRectangles) {
  const Combo &c = GetParam();
  // CombineRgn needs an existing region as its destination, so d starts out empty and has its
  // contents replaced.
  HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(5, 5, 15, 15), d = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(CombineRgn(d, a, b, c.mode), c.result);
  RECT box;
  EXPECT_EQ(GetRgnBox(d, &box), c.result);
  EXPECT_EQ(box.left, c.box.left);
  EXPECT_EQ(box.top, c.box.top);
  EXPECT_EQ(box.right, c.box.right);
  EXPECT_EQ(box.bottom, c.box.bottom);
  for (auto &[p, in] : c.points) EXPECT_EQ(PtInRegion(d, p.x, p.y), BOOL(in)) << p.x << "," << p.y;
  for (HRGN r : {a, b, d}) DeleteObject(r);
}

// The points separate the modes: (7,7) lies in the overlap, which Xor and Diff leave out, and
// (14,0) is inside the bounding box of Or but in neither rectangle. Copy takes A alone.
INSTANTIATE_TEST_SUITE_P(
    Modes, Combine,
    ::testing::Values(
        Combo{"And", RGN_AND, SIMPLEREGION, {5, 5, 10, 10}, {{{5, 5}, true}, {{9, 9}, true}, {{10, 10}, false}}},
        Combo{"Or", RGN_OR, COMPLEXREGION, {0, 0, 15, 15}, {{{0, 0}, true}, {{14, 14}, true}, {{14, 0}, false}}},
        Combo{"Xor", RGN_XOR, COMPLEXREGION, {0, 0, 15, 15}, {{{7, 7}, false}, {{2, 2}, true}, {{12, 12}, true}}},
        Combo{"Diff", RGN_DIFF, COMPLEXREGION, {0, 0, 10, 10}, {{{7, 7}, false}, {{2, 2}, true}, {{9, 2}, true}}},
        Combo{"Copy", RGN_COPY, SIMPLEREGION, {0, 0, 10, 10}, {{{0, 0}, true}, {{10, 0}, false}}}),
    qvtest::ByName);

TEST(Region, ShapesAndOffsets) {
  HRGN e = CreateEllipticRgn(0, 0, 20, 10);
  EXPECT_TRUE(PtInRegion(e, 10, 5));
  EXPECT_FALSE(PtInRegion(e, 0, 0));
  // The corner pixels belong to the bounding box but not to the ellipse.
  EXPECT_FALSE(PtInRegion(e, 19, 9));
  EXPECT_EQ(OffsetRgn(e, 100, 0), COMPLEXREGION);
  EXPECT_TRUE(PtInRegion(e, 110, 5));
  POINT tri[3] = {{0, 0}, {10, 0}, {0, 10}};
  HRGN t = CreatePolygonRgn(tri, 3, ALTERNATE);
  EXPECT_TRUE(PtInRegion(t, 1, 1));
  EXPECT_FALSE(PtInRegion(t, 8, 8));
  // Left equals right, so the region has no area and reports NULLREGION.
  HRGN empty = CreateRectRgn(5, 5, 5, 10);
  RECT box;
  EXPECT_EQ(GetRgnBox(empty, &box), NULLREGION);
  HRGN a = CreateRectRgn(0, 0, 4, 4), b = CreateRectRgn(0, 0, 4, 4);
  EXPECT_TRUE(EqualRgn(a, b));
  // With no buffer the call returns the size it needs: the header plus the rectangles that make up
  // the triangle.
  DWORD size = GetRegionData(t, 0, nullptr);
  EXPECT_GT(size, sizeof(RGNDATAHEADER));
  for (HRGN r : {e, t, empty, a, b}) DeleteObject(r);
}

TEST(Clip, IntersectExcludeAndSelect) {
  gditest::Canvas c(20, 20);
  EXPECT_EQ(IntersectClipRect(c.dc(), 2, 2, 18, 18), SIMPLEREGION);
  EXPECT_EQ(ExcludeClipRect(c.dc(), 8, 8, 12, 12), COMPLEXREGION);
  RECT box;
  EXPECT_EQ(GetClipBox(c.dc(), &box), COMPLEXREGION);
  EXPECT_EQ(box.left, 2);
  EXPECT_EQ(box.right, 18);
  RECT all{0, 0, 20, 20};
  FillRect(c.dc(), &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  // The fill covers the whole canvas, so only the clip explains a white pixel: (18,18) is past the
  // exclusive edge, (10,10) in the hole, and (7,10) just left of it.
  struct Probe {
    int x, y;
    bool painted;
  } probes[] = {{0, 0, false}, {2, 2, true}, {17, 17, true}, {18, 18, false}, {10, 10, false}, {7, 10, true}};
  for (auto &p : probes) EXPECT_EQ(c.At(p.x, p.y) == RGB(0, 0, 0), p.painted) << p.x << "," << p.y;
  // GetClipRgn copies into an existing region and returns 1 if a clip is set, 0 if there is none.
  HRGN got = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetClipRgn(c.dc(), got), 1);
  EXPECT_FALSE(PtInRegion(got, 10, 10));
  // The clip belongs to the saved state.
  int saved = SaveDC(c.dc());
  SelectClipRgn(c.dc(), nullptr);
  EXPECT_EQ(GetClipRgn(c.dc(), got), 0);
  RestoreDC(c.dc(), saved);
  EXPECT_EQ(GetClipRgn(c.dc(), got), 1);
  // Clip regions are in device coordinates: the window origin does not move them.
  SelectClipRgn(c.dc(), nullptr);
  HRGN r = CreateRectRgn(0, 0, 5, 5);
  SelectClipRgn(c.dc(), r);
  // The origin maps logical x to device x + 10. Logical (1,1) becomes (11,11), outside the 5x5
  // clip, and (-8,-8) becomes (2,2), inside it.
  SetWindowOrgEx(c.dc(), -10, -10, nullptr);
  EXPECT_FALSE(PtVisible(c.dc(), 1, 1));
  EXPECT_TRUE(PtVisible(c.dc(), -8, -8));
  // SelectClipRgn works on a copy, so the region can be deleted while the clip is in force.
  DeleteObject(r);
  DeleteObject(got);
}

TEST(Clip, FillFrameAndInvertRegions) {
  gditest::Canvas c(10, 10);
  HRGN r = CreateRectRgn(2, 2, 8, 8);
  // The frame is one pixel wide and lies inside the region, so (2,2) is painted and (3,3) is the
  // first pixel it spares.
  FrameRgn(c.dc(), r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)), 1, 1);
  EXPECT_EQ(c.At(2, 2), RGB(0, 0, 0));
  EXPECT_EQ(c.At(3, 3), RGB(255, 255, 255));
  InvertRgn(c.dc(), r);
  EXPECT_EQ(c.At(2, 2), RGB(255, 255, 255));
  EXPECT_EQ(c.At(3, 3), RGB(0, 0, 0));
  DeleteObject(r);
}

}  // namespace
