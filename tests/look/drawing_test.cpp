// Drawing of the default and classic looks: golden captures and the pixels that matter.
#include <win32/sysmetrics.h>
#include <win32/winstyle.h>
#include "support.h"
#include "look/colormath.h"
#include "look/scrollbar.h"
#include "user/golden.h"

namespace looktest {
namespace {

// Draws borders, gradients, scroll bars, controls and a window frame with both looks, and checks
// single pixels, returned rectangles and result codes, in many tests also a golden picture. A test
// creates a look and a Canvas and ties them with Begin before it draws; without that step a
// gradient fails. This colour is what a canvas holds where nothing was drawn, unless the test gave
// it another ground, so finding it proves that a pixel was left alone.
constexpr COLORREF kBackground = 0x00123456;

TEST(Border, RaisedAndSunkenWithAdjust) {
  Look<iDrawFrameLook> look;
  Canvas canvas(40, 20);
  canvas.Begin(look->AsDrawFrame());
  RECT raised{0, 0, 20, 20};
  ASSERT_EQ(S_OK, look->DrawBorder(&raised, 5, 0x280F));
  // The rectangle comes back smaller by the two-pixel border on every side, ready for the content.
  EXPECT_EQ((RECT{2, 2, 18, 18}), raised);
  EXPECT_EQ(look->GetColor(27), canvas.At(0, 5));
  EXPECT_EQ(look->GetColor(28), canvas.At(19, 5));
  RECT sunken{20, 0, 40, 20};
  ASSERT_EQ(S_OK, look->DrawBorder(&sunken, 10, 0x200F));
  EXPECT_EQ((RECT{22, 2, 38, 18}), sunken);
  // At x 20 and 21 the two rings of the sunken edge lie side by side, each with its own colour.
  EXPECT_EQ(look->GetColor(26), canvas.At(20, 5));
  EXPECT_EQ(look->GetColor(28), canvas.At(21, 5));
  EXPECT_EQ(kBackground, canvas.At(30, 10));  // no fill without 0x800
  usertest::ExpectMatchesGolden(canvas.Bitmap(), "look_borders");
}

TEST(Gradient, ClippedGradientKeepsItsUnclippedColours) {
  Look<iDrawFrameLook> look;
  Canvas canvas(100, 4);
  RECT clip{50, 0, 100, 4};
  canvas.Begin(look->AsDrawFrame(), &clip);
  RECT all{0, 0, 100, 4};
  ASSERT_EQ(S_OK, look->DrawGradient(&all, 0x000000, 0x0000FF, 255));
  EXPECT_EQ(kBackground, canvas.At(49, 1));
  // The colour follows the place in the whole rectangle: pixel 50 of 0 to 99 gets 255 * 50 / 99,
  // rounded to 129. A gradient begun anew at the clip edge would be black here.
  EXPECT_EQ(static_cast<COLORREF>(MulDiv(255, 50, 99)), canvas.At(50, 1));
  EXPECT_EQ(0x0000FFu, canvas.At(99, 3));
  RECT column{0, 0, 100, 4};
  ASSERT_EQ(S_OK, look->DrawGradientVert(&column, 0x000000, 0x00FF00, 255));
  EXPECT_EQ(0x00FF00u, canvas.At(60, 3));
  // Row 1 of rows 0 to 3 is a third of the way, so 85, shifted into the green byte.
  EXPECT_EQ(static_cast<COLORREF>(MulDiv(255, 1, 3) << 8), canvas.At(60, 1));
}

TEST(Gradient, TranslucentBlendsOverTheDevice) {
  Look<iDrawFrameLook> look;
  // A black ground adds nothing to the blend, so the pixel shows the white's share alone.
  Canvas canvas(4, 4, 0x000000);
  canvas.Begin(look->AsDrawFrame());
  RECT all{0, 0, 4, 4};
  ASSERT_EQ(S_OK, look->DrawGradient(&all, 0xFFFFFF, 0xFFFFFF, 128));
  EXPECT_EQ(0x808080u, canvas.At(1, 1));  // floor(128 * 255 / 255) + floor(127 * 0 / 255)
}

TEST(Gradient, FailuresAndEmptyStops) {
  Look<iDrawFrameLook> look;
  RECT r{0, 0, 4, 4};
  EXPECT_EQ(E_FAIL, look->DrawGradient(&r, 0, 0, 255));  // no device context yet
  Canvas canvas(4, 4);
  canvas.Begin(look->AsDrawFrame());
  int positions[1] = {0};
  COLORREF colors[1] = {0};
  // A single stop spans no gradient: the call succeeds and draws nothing. Missing positions are an
  // error instead, and the background check below covers both calls.
  EXPECT_EQ(S_OK, look->DrawGradientStops(&r, positions, colors, 1, 255));
  EXPECT_EQ(E_FAIL, look->DrawGradientStops(&r, nullptr, colors, 2, 255));
  EXPECT_EQ(kBackground, canvas.At(2, 2));
  EXPECT_EQ(E_NOTIMPL, look->Reserved1());
  EXPECT_EQ(E_NOTIMPL, look->Reserved2());
}

SCROLLINFO Info(int min, int max, UINT page, int pos) {
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, min, max, page, pos, 0};
  return info;
}

TEST(ScrollBars, DefaultAndClassicLooks) {
  Look<iDrawFrameLook> plain;
  Look<iDrawFrameW95> classic;
  Canvas canvas(200, 60);
  SCROLLINFO info = Info(0, 100, 25, 30);
  RECT horz{0, 0, 200, 17}, vert{0, 20, 17, 60}, horz2{0, 40, 200, 57};
  // Begin is called again for the second look, since both draw into the same canvas and a look
  // needs its own tie to it.
  canvas.Begin(plain->AsDrawFrame());
  ASSERT_EQ(S_OK, plain->DrawHorzScrollBar(&horz, &info, 5));
  canvas.Begin(classic->AsDrawFrame());
  ASSERT_EQ(S_OK, classic->DrawHorzScrollBar(&horz2, &info, 0));
  RECT vbar{180, 17, 197, 40};
  ASSERT_EQ(S_OK, classic->DrawVertScrollBar(&vbar, &info, 1));
  (void)vert;
  usertest::ExpectMatchesGolden(canvas.Bitmap(), "look_scrollbars");
}

// A bar with nothing to scroll through (nMax - nMin of 0 or less) has no thumb.
TEST(ScrollBars, EmptyRangeDrawsTrackWithoutThumb) {
  // The two ends give a range of 0 and of -5, the border case and a negative one.
  for (int max : {0, -5}) {
    Look<iDrawFrameW95> classic;
    Canvas canvas(200, 17);
    canvas.Begin(classic->AsDrawFrame());
    SCROLLINFO info = Info(0, max, 10, 0);
    RECT bar{0, 0, 200, 17};
    ASSERT_EQ(S_OK, classic->DrawHorzScrollBar(&bar, &info, -1));
    int a = GetSystemMetrics(SM_CXHSCROLL);
    // Between the two arrow buttons every pixel must have the track's colour 33; a thumb would
    // break the row.
    for (int x = a; x < 200 - a; ++x) ASSERT_EQ(classic->GetColor(33), canvas.At(x, 8)) << "x " << x;
    Look<iDrawFrameLook> plain;
    Canvas second(200, 17);
    second.Begin(plain->AsDrawFrame());
    ASSERT_EQ(S_OK, plain->DrawHorzScrollBar(&bar, &info, -1));
    // For the default look only evenness is asked: each pixel is compared with the first one after
    // the arrow button.
    for (int x = a; x < 200 - a; ++x) ASSERT_EQ(second.At(a, 8), second.At(x, 8)) << "x " << x;
  }
}

TEST(Controls, HeaderSelectionSeparatorBusyAndProgress) {
  Look<iDrawFrameLook> look;
  Canvas canvas(240, 100);
  canvas.Begin(look->AsDrawFrame());
  RECT header{0, 0, 80, 24}, divider{80, 0, 82, 24}, selection{90, 0, 160, 24}, separator{170, 0, 180, 24};
  EXPECT_EQ(S_OK, look->DrawControl(&header, 101, 0));
  EXPECT_EQ(S_OK, look->DrawControl(&divider, 101, 1));
  EXPECT_EQ(S_OK, look->DrawControl(&selection, 102, 0x10000));
  EXPECT_EQ(S_OK, look->DrawControl(&separator, 103, 0));
  RECT busy{190, 0, 240, 50};
  EXPECT_EQ(S_OK, look->DrawControl(&busy, 105, 7));
  RECT progress{0, 30, 120, 60};
  // The low part of the state is the percentage and the byte above bit 16 the opacity, so this is
  // 50 percent, fully opaque.
  EXPECT_EQ(S_OK, look->DrawControl(&progress, 104, 0x00FF0000 | 50));
  // A state or control number the look does not know is an invalid argument, while DFC_BUTTON and
  // an area without width answer S_FALSE. The refused calls aim at the header, so anything they
  // painted would show in the golden picture.
  EXPECT_EQ(E_INVALIDARG, look->DrawControl(&header, 101, 9));
  EXPECT_EQ(E_INVALIDARG, look->DrawControl(&header, 103, 2));
  EXPECT_EQ(E_INVALIDARG, look->DrawControl(&header, 99, 0));
  EXPECT_EQ(S_FALSE, look->DrawControl(&header, DFC_BUTTON, 0));
  RECT empty{5, 0, 5, 10};
  EXPECT_EQ(S_FALSE, look->DrawControl(&empty, 104, 50));
  usertest::ExpectMatchesGolden(canvas.Bitmap(), "look_controls");
}

TEST(Controls, ProgressInThreeStyles) {
  Canvas canvas(130, 120);
  for (int style : {1, 2, 3}) {
    Look<iDrawFrameLook> look;
    look->UseLookFile(WriteLookFile("style" + std::to_string(style), "[dfm]\n00000009=" + std::to_string(style) + "\n"));
    canvas.Begin(look->AsDrawFrame());
    // Puts the three bars below each other: 5 to 38, 43 to 76 and 81 to 114, inside the canvas
    // height of 120.
    RECT r{5, 5 + (style - 1) * 38, 125, 38 + (style - 1) * 38};
    EXPECT_EQ(S_OK, look->DrawControl(&r, 104, 0x00FF0000 | 50));
  }
  usertest::ExpectMatchesGolden(canvas.Bitmap(), "look_progress");
}

// A percent above 100 counts as 100: the bar never reaches beyond its area.
TEST(Controls, ProgressAbove100StaysInsideItsArea) {
  Look<iDrawFrameLook> look;
  look->UseLookFile(WriteLookFile("style3", "[dfm]\n00000009=3\n"));
  Canvas full(200, 20), over(200, 20);
  // The bar's area is only half as wide as the canvas, so the right half catches an overrun: 250
  // percent taken literally would reach x 250.
  RECT r{0, 0, 100, 20};
  full.Begin(look->AsDrawFrame());
  look->DrawControl(&r, 104, 0x00FF0000 | 100);
  over.Begin(look->AsDrawFrame());
  look->DrawControl(&r, 104, 0x00FF0000 | 250);
  for (int x = 100; x < 200; ++x) ASSERT_EQ(kBackground, over.At(x, 10)) << "x " << x;
  // The value above 100 must also look like the full bar, not merely stop at the edge.
  EXPECT_EQ(full.At(50, 10), over.At(50, 10));
}

// The label beside a short bar stands on the track: it reads there (a contrast of at least
// 4.5:1 for its strongest pixels), also where the bar's colour is pale and the track white.
struct LabelCase {
  const char *name;
  const char *lookFile;  // empty: the look's own colours
  int percent;
};
class ProgressLabel : public ::testing::TestWithParam<LabelCase> {};
TEST_P(ProgressLabel, ReadsOnTheTrack) {
  const LabelCase &c = GetParam();
  Look<iDrawFrameLook> look;
  if (*c.lookFile) look->UseLookFile(WriteLookFile(std::string("label_") + c.name, c.lookFile));
  // On a white row, half translucent as the editor's grid draws it.
  Canvas canvas(120, 24, 0xFFFFFF);
  canvas.Begin(look->AsDrawFrame());
  RECT r{0, 0, 120, 24};
  ASSERT_EQ(S_OK, look->DrawControl(&r, 104, 0x00800000 | static_cast<UINT>(c.percent)));
  // 1.0 is the lowest contrast ratio there is, that of two equal colours.
  double best = 1.0;
  for (int y = 4; y < 20; ++y) {
    // The track is sampled in each row, near the right edge, so a track that changes from top to
    // bottom is still compared with its own colour.
    const COLORREF track = canvas.At(r.right - 3, y);
    // Starts at 70, well past the longest bar in the cases, 30 percent of 120 or 36 pixels, so the
    // bar itself cannot supply the contrast. The best pixel counts because smoothed letter edges
    // are always weaker.
    for (int x = 70; x < r.right - 4; ++x) best = std::max(best, look::ContrastRatio(canvas.At(x, y), track));
  }
  EXPECT_GE(best, 4.5) << "the label's strongest contrast on the track";
}
INSTANTIATE_TEST_SUITE_P(Table, ProgressLabel,
                         ::testing::Values(LabelCase{"OwnColours", "", 0},
                                           LabelCase{"PaleBarOnWhite", "[dfcc]\n00000013=0x9a9af0\n00000014=0xffffff\n", 0},
                                           LabelCase{"PaleBarAtAThird", "[dfcc]\n00000013=0x9a9af0\n00000014=0xffffff\n", 30}),
                         [](const ::testing::TestParamInfo<LabelCase> &info) { return std::string(info.param.name); });

TEST(Frame, NonClientFrameOfAnOverlappedWindowWithScrollBars) {
  Look<iDrawFrameW95> look;
  Canvas canvas(300, 200);
  canvas.Begin(look->AsDrawFrame());
  NC_FRAME frame{};
  frame.size = sizeof frame;
  frame.flags = NCFRAME_CLIENTRECT;
  frame.style = WS_OVERLAPPEDWINDOW | WS_HSCROLL | WS_VSCROLL;
  frame.window = RECT{0, 0, 300, 200};
  frame.vert = Info(0, 100, 30, 10);
  frame.vertPressed = -1;
  frame.horz = Info(0, 50, 10, 40);
  frame.horzPressed = 1;
  ASSERT_EQ(S_OK, look->DrawNonClientFrame(&frame));
  int caption = GetSystemMetrics(SM_CYCAPTION), bar = GetSystemMetrics(SM_CXVSCROLL);
  // With NCFRAME_CLIENTRECT the window rectangle is replaced by the client area: 2 pixels of frame
  // on each side, the caption at the top and the scroll bars at the right and bottom. With bars of
  // 17 the right edge is 300 - 2 - 17 = 281. The bar's width also stands for the horizontal bar's
  // height, so the test needs both metrics to be equal.
  EXPECT_EQ((RECT{2, 2 + caption, 300 - 2 - bar, 200 - 2 - bar}), frame.window);
  // The client area belongs to the window's content, and the frame must not paint it.
  EXPECT_EQ(kBackground, canvas.At(150, 100));
  usertest::ExpectMatchesGolden(canvas.Bitmap(), "look_ncframe_classic");
  EXPECT_EQ(E_POINTER, look->DrawNonClientFrame(nullptr));
}

}  // namespace
}  // namespace looktest

namespace looktest {
namespace {

TEST(ScrollBars, ClassicThumbCountsItsPositionFromTheRangeStart) {
  struct Case {
    const char *name;
    // In each case the position equals the range's start, so the distance scrolled is 0.
    int min, max, pos;
  } cases[] = {{"range from 0", 0, 100, 0}, {"range from 100", 100, 200, 100}, {"range from -50", -50, 50, -50}};
  for (const Case &c : cases) {
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, c.min, c.max, 25, c.pos, 0};
    look::ScrollLayout layout = look::ScrollBarLayout(0, 200, 17, info);
    ASSERT_TRUE(layout.thumb) << c.name;
    // The thumb must touch the end of the first arrow button, which takes 17 of the 200 pixels.
    // Counting from 0 instead of from min would move it for the range from 100, although that bar
    // is not scrolled either.
    EXPECT_EQ(17, layout.thumbStart) << c.name;
  }
}

}  // namespace
}  // namespace looktest
