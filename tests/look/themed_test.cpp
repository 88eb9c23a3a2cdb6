// The themed looks over the platform's test theme.
#include <win32/sysmetrics.h>
#include <win32/winstyle.h>
#include "support.h"
#include "support/test_names.h"
#include "user/golden.h"

namespace looktest {
namespace {

using qvtest::ui::TestThemeDraw;

// Runs each test under a theme and takes it away again, so the next test starts unthemed. SetUp
// installs a default TestTheme; a test that needs failures or other settings builds its own and
// passes it to Use, which replaces the installed one midway.
class Themed : public testing::Test {
 protected:
  void SetUp() override { qvtest::ui::UseTestTheme(theme); }
  void TearDown() override { qvtest::ui::UseNoTheme(); }
  void Use(const qvtest::ui::TestTheme &t) {
    theme = t;
    qvtest::ui::UseTestTheme(theme);
  }
  qvtest::ui::TestTheme theme;
};

// Positions count within min to max: with 0, 100 and a page of 20, position 80 is the end, since
// 80 + 20 reaches 100. The track position stays 0.
SCROLLINFO Info(int min, int max, UINT page, int pos) { return SCROLLINFO{sizeof(SCROLLINFO), SIF_ALL, min, max, page, pos, 0}; }

// `kind` and `state` go into DrawControl; the three ints are the theme class, part and state
// expected to come out.
struct StateCase {
  std::string name;
  UINT kind, state;
  int themeClass, part, themeState;
};

// Not derived from Themed, so the test body installs and removes the theme itself.
class ThemedStates : public testing::TestWithParam<StateCase> {};

TEST_P(ThemedStates, MapToThemeParts) {
  const StateCase &c = GetParam();
  qvtest::ui::UseTestTheme({});
  {
    // The inner scope destroys the look and the canvas before UseNoTheme runs below.
    Look<iDrawFrameWXP> look;
    Canvas canvas(20, 20);
    canvas.Begin(look->AsDrawFrame());
    // Drops whatever was recorded so far, so that the list taken after DrawControl holds that
    // call's draws alone.
    qvtest::ui::TakeTestThemeDraws();
    RECT r{2, 2, 18, 18};
    ASSERT_EQ(S_OK, look->DrawControl(&r, c.kind, c.state));
    auto draws = qvtest::ui::TakeTestThemeDraws();
    ASSERT_EQ(1u, draws.size());
    EXPECT_EQ(c.themeClass, draws[0].themeClass);
    EXPECT_EQ(c.part, draws[0].part);
    EXPECT_EQ(c.themeState, draws[0].state);
    // The centre of the 2 to 18 square shows that the part reached the canvas and was not merely
    // recorded.
    EXPECT_EQ(qvtest::ui::TestThemeColor(c.themeClass, c.part, c.themeState), canvas.At(10, 10));
  }
  qvtest::ui::UseNoTheme();
}

// Arrow states come in fours (normal, hot, pressed, disabled) for up, down, left and right. 0x0302
// is left, pushed and inactive: 2 * 4 + 4 = 12, so inactive wins over pushed. 0x1103 is right, hot
// and inactive: 3 * 4 + 4 = 16. Direction 5 draws the down arrow as 1 does, hence 4 + 3 = 7 when
// pushed.
INSTANTIATE_TEST_SUITE_P(
    Controls, ThemedStates,
    testing::Values(StateCase{"left_inactive_pushed", DFC_SCROLL, 0x0302, 1, 1, 12},
                    StateCase{"up_normal", DFC_SCROLL, 0x0000, 1, 1, 1}, StateCase{"down_hot", DFC_SCROLL, 0x1001, 1, 1, 6},
                    StateCase{"down_alternative_pushed", DFC_SCROLL, 0x0205, 1, 1, 7},
                    StateCase{"right_hot_inactive", DFC_SCROLL, 0x1103, 1, 1, 16},
                    StateCase{"size_grip", DFC_SCROLL, 8, 1, 10, 1},
                    StateCase{"push_button", DFC_BUTTON, DFCS_BUTTONPUSH, 5, 1, 1},
                    StateCase{"push_button_pushed", DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_PUSHED, 5, 1, 3},
                    StateCase{"check_box_checked", DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED, 5, 3, 5},
                    StateCase{"radio_button", DFC_BUTTON, DFCS_BUTTONRADIO, 5, 2, 1},
                    StateCase{"header_right_end", 101, 0, 4, 3, 1}, StateCase{"header_item", 101, 1, 4, 1, 1}),
    qvtest::ByName);

TEST_F(Themed, ScrollBarArrowsAndPressedParts) {
  Look<iDrawFrameWXP> look;
  Canvas canvas(200, 17);
  canvas.Begin(look->AsDrawFrame());
  RECT bar{0, 0, 200, 17};
  // At the start the left arrow is never drawn pressed; at the end the right arrow never.
  SCROLLINFO atStart = Info(0, 100, 20, 0);
  qvtest::ui::TakeTestThemeDraws();
  // The last argument is the pressed part: 0 the left arrow, 1 the right arrow, 5 the thumb, -1
  // none. Pressing the left arrow at position 0 must still give its normal state 9.
  ASSERT_EQ(S_OK, look->DrawHorzScrollBar(&bar, &atStart, 0));
  auto draws = qvtest::ui::TakeTestThemeDraws();
  // Draw order is arrow, track, thumb, gripper, track, arrow; the indexes below depend on it.
  ASSERT_EQ(6u, draws.size());
  EXPECT_EQ(9, draws[0].state);
  EXPECT_EQ(SBP_UPPERTRACKHORZ, draws[1].part);
  EXPECT_EQ(SBP_THUMBBTNHORZ, draws[2].part);
  EXPECT_EQ(SBP_GRIPPERHORZ, draws[3].part);
  EXPECT_EQ(SBP_LOWERTRACKHORZ, draws[4].part);
  EXPECT_EQ(13, draws[5].state);
  SCROLLINFO atEnd = Info(0, 100, 20, 80);
  ASSERT_EQ(S_OK, look->DrawHorzScrollBar(&bar, &atEnd, 1));
  draws = qvtest::ui::TakeTestThemeDraws();
  EXPECT_EQ(13, draws.back().state);
  SCROLLINFO middle = Info(0, 100, 20, 40);
  ASSERT_EQ(S_OK, look->DrawHorzScrollBar(&bar, &middle, 0));
  // Away from both ends the press shows: left arrow base 8 plus pressed 3 is 11.
  EXPECT_EQ(11, qvtest::ui::TakeTestThemeDraws()[0].state);
  RECT vbar{0, 0, 17, 200};
  ASSERT_EQ(S_OK, look->DrawVertScrollBar(&vbar, &middle, 5));
  draws = qvtest::ui::TakeTestThemeDraws();
  EXPECT_EQ(SBP_THUMBBTNVERT, draws[2].part);
  EXPECT_EQ(3, draws[2].state);
}

TEST_F(Themed, ScrollBarsCapture) {
  Look<iDrawFrameWXP> look;
  Canvas canvas(200, 60);
  canvas.Begin(look->AsDrawFrame());
  SCROLLINFO info = Info(0, 100, 20, 40);
  RECT horz{0, 0, 200, 17}, vert{180, 20, 197, 60};
  // One image covers both directions: a pressed thumb on the horizontal bar and a pressed second
  // arrow on a vertical bar just 40 pixels high.
  ASSERT_EQ(S_OK, look->DrawHorzScrollBar(&horz, &info, 5));
  ASSERT_EQ(S_OK, look->DrawVertScrollBar(&vert, &info, 1));
  usertest::ExpectMatchesGolden(canvas.Bitmap(), "look_scrollbars_themed");
}

TEST_F(Themed, FailingFirstPartFallsBackToTheDefaultBar) {
  qvtest::ui::TestTheme failing;
  // The arrow is the first part a bar draws. If it fails, the whole bar goes to the default look
  // and no theme draw is recorded.
  failing.failPart = SBP_ARROWBTN;
  Use(failing);
  Look<iDrawFrameWXP> look;
  Canvas themed(200, 17);
  SCROLLINFO info = Info(0, 100, 20, 40);
  RECT bar{0, 0, 200, 17};
  themed.Begin(look->AsDrawFrame());
  ASSERT_EQ(S_OK, look->DrawHorzScrollBar(&bar, &info, -1));
  EXPECT_TRUE(qvtest::ui::TakeTestThemeDraws().empty());
  // The default bar: the left arrow box's gradient runs from colour 29 to colour 30.
  int a = GetSystemMetrics(SM_CXHSCROLL);
  COLORREF from = look->GetColor(29), to = look->GetColor(30), expected = 0;
  for (int shift : {0, 8, 16}) {
    int c1 = (from >> shift) & 0xFF, c2 = (to >> shift) & 0xFF;
    // Pixel 1 is step 1 of a - 1 in the gradient, worked out per channel. With a = 17, a channel
    // going from 100 to 200 gives 100 + MulDiv(100, 1, 16) = 106.
    expected |= static_cast<COLORREF>(c1 + MulDiv(c2 - c1, 1, a - 1)) << shift;
  }
  EXPECT_EQ(expected, themed.At(1, 8));
  // 0x00123456 is the colour of canvas pixels nobody painted, so the middle of the bar was drawn
  // too.
  EXPECT_NE(0x00123456u, themed.At(100, 8));
  // A later part failing leaves only that part undrawn.
  failing.failPart = SBP_THUMBBTNHORZ;
  Use(failing);
  ASSERT_EQ(S_OK, look->DrawHorzScrollBar(&bar, &info, -1));
  // Six parts less the failing thumb; by now the bar has begun themed and does not switch looks.
  EXPECT_EQ(5u, qvtest::ui::TakeTestThemeDraws().size());
}

TEST_F(Themed, StaleHandlesAreOpenedAgainOnce) {
  qvtest::ui::TestTheme stale;
  // One draw fails on its handle. The look then opens its six theme classes again and repeats the
  // draw, which succeeds and is recorded once.
  stale.handleFailures = 1;
  Use(stale);
  Look<iDrawFrameWXP> look;
  Canvas canvas(20, 20);
  canvas.Begin(look->AsDrawFrame());
  int opened = qvtest::ui::TestThemeOpenCount();
  RECT r{0, 0, 20, 20};
  ASSERT_EQ(S_OK, look->DrawControl(&r, DFC_SCROLL, 8));
  EXPECT_EQ(opened + 6, qvtest::ui::TestThemeOpenCount());
  EXPECT_EQ(1u, qvtest::ui::TakeTestThemeDraws().size());
  // Failing again after reopening: the default look draws.
  stale.handleFailures = 2;
  Use(stale);
  ASSERT_EQ(S_OK, look->DrawControl(&r, DFC_SCROLL, 8));
  // The expected count is 6 and not `opened` + 12, because installing a theme starts the count
  // afresh. The look reopens one time and then gives up on the theme.
  EXPECT_EQ(6, qvtest::ui::TestThemeOpenCount());
  EXPECT_TRUE(qvtest::ui::TakeTestThemeDraws().empty());
}

TEST_F(Themed, FrameNeverPaintsTheClientAreaAndRestoresTheClip) {
  Look<iDrawFrameWXP> look;
  for (bool withRegion : {true, false}) {
    Canvas canvas(300, 200);
    HRGN region = CreateRectRgn(0, 0, 300, 200);
    // SelectClipRgn works on a copy, so `region` still belongs to the test and is deleted at the
    // end of the pass.
    if (withRegion) SelectClipRgn(canvas.Dc(), region);
    canvas.Begin(look->AsDrawFrame());
    NC_FRAME frame{};
    frame.size = sizeof frame;
    frame.flags = NCFRAME_CLIENTRECT;
    frame.style = WS_OVERLAPPEDWINDOW | WS_HSCROLL | WS_VSCROLL;
    frame.exStyle = WS_EX_CLIENTEDGE;
    frame.window = RECT{0, 0, 300, 200};
    frame.vert = Info(0, 100, 30, 10);
    frame.horz = Info(0, 100, 30, 10);
    frame.vertPressed = frame.horzPressed = -1;
    ASSERT_EQ(S_OK, look->DrawNonClientFrame(&frame));
    int caption = GetSystemMetrics(SM_CYCAPTION), bar = GetSystemMetrics(SM_CXVSCROLL);
    // A border of 6 on each side, the caption on top, the bars right and bottom, with one bar
    // width used for both. A caption of 26 and bars of 17 would give {6, 32, 277, 177}.
    RECT client{6, 6 + caption, 300 - 6 - bar, 200 - 6 - bar};
    // With NCFRAME_CLIENTRECT the call writes the client rectangle back over the window rectangle
    // it was given.
    EXPECT_EQ(client, frame.window);
    for (int y = client.top; y < client.bottom; y += 5)
      for (int x = client.left; x < client.right; x += 5) ASSERT_EQ(0x00123456u, canvas.At(x, y)) << x << "," << y;
    EXPECT_NE(0x00123456u, canvas.At(1, 1));
    // GetClipRgn fills an existing region, so an empty one is made first. Both passes expect a
    // result of 1 and the full canvas as its box.
    HRGN after = CreateRectRgn(0, 0, 0, 0);
    ASSERT_EQ(1, GetClipRgn(canvas.Dc(), after));
    RECT box{};
    GetRgnBox(after, &box);
    EXPECT_EQ((RECT{0, 0, 300, 200}), box);
    DeleteObject(after);
    DeleteObject(region);
  }
}

TEST_F(Themed, SystemColoursComeFromTheTheme) {
  Look<iDrawFrameWXP> themed;
  EXPECT_EQ(qvtest::ui::TestThemeColor(2, WP_CAPTION, 1), themed->GetSystemColor(COLOR_ACTIVECAPTION));
  EXPECT_EQ(qvtest::ui::TestThemeSysColor(COLOR_BTNFACE), themed->GetSystemColor(COLOR_BTNFACE));
  // A COLORREF keeps red in the low byte: this is red 0x46, green 0x82, blue 0xB4.
  EXPECT_EQ(0xB48246u, themed->GetSystemColor(COLOR_HIGHLIGHT));
  Look<iDrawFrameW7> composed;
  EXPECT_EQ(qvtest::ui::TestThemeColor(2, WP_DIALOG, 0), composed->GetSystemColor(COLOR_BTNFACE));
}

// `weight` is the share of the colorization colour in the mix, where 255 leaves nothing of the
// face.
struct TintCase {
  std::string name;
  DWORD argb;
  BOOL opaque;
  int weight;
};

class CompositionTint : public testing::TestWithParam<TintCase> {};

TEST_P(CompositionTint, MixesTheColorizationColourIntoTheFace) {
  const TintCase &c = GetParam();
  qvtest::ui::TestTheme theme;
  theme.composition = true;
  theme.colorization = c.argb;
  theme.opaqueBlend = c.opaque;
  qvtest::ui::UseTestTheme(theme);
  {
    Look<iDrawFrameW7> look;
    // The theme's colour is ARGB while a COLORREF has red lowest, so red and blue trade places:
    // 0xFF1060C0 becomes 0xC06010.
    COLORREF swapped = ((c.argb >> 16) & 0xFF) | (c.argb & 0xFF00) | ((c.argb & 0xFF) << 16);
    COLORREF face = qvtest::ui::TestThemeColor(2, WP_DIALOG, 0);
    EXPECT_EQ(RefMix(face, swapped, c.weight), look->GetColor(7));
    if (c.weight == 255) {
      EXPECT_EQ(swapped, look->GetColor(7));
    }
  }
  qvtest::ui::UseNoTheme();
  Look<iDrawFrameW7> withoutComposition;
  // Without composition there is nothing to mix, and the look answers with a fixed colour.
  EXPECT_EQ(0xDEC4B0u, withoutComposition->GetColor(7));
}

// The weight is not the alpha byte itself: alpha 0x80 is 128 but is expected to weigh 160, while
// 0xFF weighs 255 whether or not the blend is opaque.
INSTANTIATE_TEST_SUITE_P(Colorization, CompositionTint,
                         testing::Values(TintCase{"opaque", 0xFF1060C0, TRUE, 255},
                                         TintCase{"alpha_80", 0x801060C0, FALSE, 160},
                                         TintCase{"alpha_ff_translucent", 0xFF1060C0, FALSE, 255}),
                         qvtest::ByName);

}  // namespace
}  // namespace looktest
