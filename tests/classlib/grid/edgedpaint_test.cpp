// What the drawn frame paints: arrow buttons (small ones drawn at twice their size and
// shrunk), grip dots on a long thumb, and the corner between the bars as a size grip or in
// the thumb gradient; read back from the surfaces.
#include <gtest/gtest.h>
#include <win32/win32.h>

#include <string>
#include <vector>
#include "user/golden.h"
#include "windows/wheelscroll.h"

namespace {

// The buttons of each size, state and direction side by side on the face colour.
TEST(EdgedPaint, ArrowButtonsAtEverySizeLookAsDesigned) {
  const int sizes[] = {12, 17, 24, 50, 60};
  const DWORD states[] = {0, 0x200, 0x100, 0x4000};
  // Per size there are four directions and a gap of 4 pixels: 4 * (12 + 17 + 24 + 50 + 60) + 5 * 4
  // = 672.
  int width = 0;
  for (int size : sizes) width += 4 * size + 4;
  // One row of 64 pixels per state, enough for the largest button of 60; four rows make 256.
  const int height = static_cast<int>(std::size(states)) * 64;
  BITMAPINFO info{};
  // The negative height makes the bitmap top-down, so that row 0 in memory is the top line.
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void *bits = nullptr;
  HBITMAP image = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(image, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, image);
  RECT all{0, 0, width, height};
  HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
  FillRect(dc, &all, face);
  DeleteObject(face);
  for (size_t row = 0; row < std::size(states); ++row) {
    int x = 0;
    for (int size : sizes) {
      for (int direction = 0; direction < 4; ++direction) {
        RECT button{x, static_cast<int>(row) * 64, x + size, static_cast<int>(row) * 64 + size};
        DrawScrollArrow(dc, button, direction, states[row], 1, GetSysColor(COLOR_BTNHIGHLIGHT),
                        GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNFACE));
        x += size;
      }
      x += 4;
    }
  }
  // The bitmap must be out of the device context before the context is deleted and before the
  // comparison uses it, as a bitmap can be selected into one context at a time.
  SelectObject(dc, old);
  DeleteDC(dc);
  usertest::ExpectMatchesGolden(image, "edged_arrows");
  DeleteObject(image);
}

LRESULT CALLBACK EdgedPaintProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

const WCHAR *EdgedPaintClass() {
  // The static local registers the class on the first call and remembers the outcome. After a
  // failure the null name makes CreateWindowExW fail, which the assertions in Make report.
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = EdgedPaintProc;
    wc.lpszClassName = u"EdgedPaintWindow";
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    return RegisterClassW(&wc) != 0;
  }();
  return registered ? u"EdgedPaintWindow" : nullptr;
}

// A child with both bars at its parent's client bottom-right corner, its frame painted by
// the drawn frame.
class EdgedWindow : public ::testing::Test {
 protected:
  // Builds parent and child, sets both bars and paints the frame. A caller that measures thumbs
  // must first set edgedPage to the same page, since the geometry helpers work from that member.
  void Make(DWORD parentStyle, bool atCorner, int page) {
    parent = CreateWindowExW(0, EdgedPaintClass(), u"parent", parentStyle | WS_VISIBLE, 10, 10, 420, 320, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    RECT client{};
    GetClientRect(parent, &client);
    // The child is 300 by 200. Its bottom edge always meets the client area's bottom; its right
    // edge does so at the corner, or stops 10 pixels short of it.
    const int x = client.right - 300 - (atCorner ? 0 : 10), y = client.bottom - 200;
    window = CreateWindowExW(0, EdgedPaintClass(), u"", WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL, x, y, 300, 200,
                             parent, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    for (int bar : {SB_HORZ, SB_VERT}) {
      // Range 0 to 100 at position 0. The position puts the thumb directly behind the first arrow
      // button, which the thumb helpers below rely on.
      SCROLLINFO bar_info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 100, UINT(page), 0, 0};
      edged.SetBarInfo(window, bar, &bar_info, FALSE);
    }
    // Pending paint messages are worked off first. The frame is then painted by a direct call, as
    // the window procedure passes everything to DefWindowProcW and knows nothing of the drawn
    // frame.
    UpdateWindow(parent);
    edged.OnNcPaint(window);
  }
  void TearDown() override {
    // Destroying the parent takes the child with it. Tests that destroy it inside a loop set the
    // pointer to null so that it is not destroyed twice.
    if (parent) DestroyWindow(parent);
  }
  // Pixels of the colour within the rectangle (window coordinates).
  int Count(const RECT &area, COLORREF colour) const {
    // A window DC has its origin at the window's outer top-left corner, matching the coordinates
    // that the helpers below return; a client DC would be clipped to the client area.
    HDC dc = GetWindowDC(window);
    int found = 0;
    for (int y = area.top; y < area.bottom; ++y)
      for (int x = area.left; x < area.right; ++x) found += GetPixel(dc, x, y) == colour;
    ReleaseDC(window, dc);
    return found;
  }
  // The horizontal thumb's middle part, away from its frame, in window coordinates.
  RECT HorizontalThumbMiddle() const {
    // Recomputes the thumb from the system metrics. With bars and buttons of 17, the button takes
    // 19 and the track is 300 - 2 - 17 - 38 = 243. Page 50 gives a thumb of 50 * 242 / 100 = 121,
    // centred at 19 + 60 = 79 across and 200 - 2 - 8 = 190 down.
    const int button = GetSystemMetrics(SM_CXHSCROLL) + 2, bar = GetSystemMetrics(SM_CYHSCROLL);
    RECT w{};
    GetWindowRect(window, &w);
    const int height = w.bottom - w.top, track = (w.right - w.left) - 2 - GetSystemMetrics(SM_CXVSCROLL) - 2 * button;
    const int thumbLength = std::max(10, edgedPage * (track - 1) / 100);
    const int centreX = button + thumbLength / 2, centreY = height - 2 - bar / 2;
    return RECT{centreX - 8, centreY - 5, centreX + 8, centreY + 5};
  }
  RECT VerticalThumbMiddle() const {
    // The same sum with the axes exchanged: with metrics of 17 the track is 200 - 2 - 17 - 38 =
    // 143 and the thumb 50 * 142 / 100 = 71 long.
    const int button = GetSystemMetrics(SM_CYVSCROLL) + 2, bar = GetSystemMetrics(SM_CXVSCROLL);
    RECT w{};
    GetWindowRect(window, &w);
    const int width = w.right - w.left, track = (w.bottom - w.top) - 2 - GetSystemMetrics(SM_CYHSCROLL) - 2 * button;
    const int thumbLength = std::max(10, edgedPage * (track - 1) / 100);
    const int centreX = width - 2 - bar / 2, centreY = button + thumbLength / 2;
    return RECT{centreX - 5, centreY - 8, centreX + 5, centreY + 8};
  }
  RECT Corner() const {
    RECT w{};
    GetWindowRect(window, &w);
    const int width = w.right - w.left, height = w.bottom - w.top;
    // The area where the two bars would meet, 2 pixels in from the right and bottom edges: with
    // bars of 17 it runs from 281 to 298 across and from 181 to 198 down.
    return RECT{width - 2 - GetSystemMetrics(SM_CXVSCROLL), height - 2 - GetSystemMetrics(SM_CYHSCROLL), width - 2,
                height - 2};
  }
  wndEdged edged;
  HWND parent = nullptr, window = nullptr;
  int edgedPage = 50;
};

TEST_F(EdgedWindow, ALongThumbCarriesGripDotsAShortOneNone) {
  struct Case {
    int page;
    bool dots;
  };
  for (const Case &c : {Case{50, true}, Case{1, false}}) {
    SCOPED_TRACE(c.page);
    // Has to happen before the helpers are called. Page 1 works out to 1 * 242 / 100 = 2 pixels on
    // a track of 243, which the minimum raises to 10.
    edgedPage = c.page;
    Make(WS_OVERLAPPEDWINDOW, true, c.page);
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW), light = GetSysColor(COLOR_BTNHIGHLIGHT);
    for (const RECT &middle : {HorizontalThumbMiddle(), VerticalThumbMiddle()}) {
      if (c.dots) {
        EXPECT_GT(Count(middle, shadow), 0) << "the dots in the shadow colour";
        EXPECT_GT(Count(middle, light), 0) << "and their highlight beside them";
      } else {
        // The inside of the ten-pixel thumb, away from its frame lines.
        const int cx = (middle.left + middle.right) / 2, cy = (middle.top + middle.bottom) / 2;
        // The middle rectangle is 16 pixels long and would reach past a ten-pixel thumb into its
        // frame lines, which may use the same shadow colour, so a 6 by 6 area at its centre is
        // counted.
        EXPECT_EQ(Count(RECT{cx - 3, cy - 3, cx + 3, cy + 3}, shadow), 0) << "a ten-pixel thumb has no dots";
      }
    }
    DestroyWindow(parent);
    parent = nullptr;
  }
}

// Each bar's strip sits in a frame, dark above and left, light below and right: beside the
// arrow buttons and along the track on both sides of the thumb.
TEST_F(EdgedWindow, EachBarsStripSitsInADarkLightFrame) {
  Make(WS_OVERLAPPEDWINDOW, true, 50);
  RECT w{};
  GetWindowRect(window, &w);
  const int width = w.right - w.left, height = w.bottom - w.top;
  const int cx = GetSystemMetrics(SM_CXVSCROLL), cy = GetSystemMetrics(SM_CYHSCROLL);
  const int button = GetSystemMetrics(SM_CXHSCROLL) + 2;
  // Each strip ends where the corner begins, so neither reaches into the other bar or the corner.
  const RECT horizontal{0, height - 2 - cy, width - 2 - cx, height - 2};
  const RECT vertical{width - 2 - cx, 0, width - 2, height - 2 - cy};
  const COLORREF dark = GetSysColor(COLOR_BTNSHADOW), light = GetSysColor(COLOR_BTNHIGHLIGHT);
  struct Point {
    const char *where;
    int x, y;
    COLORREF colour;
  };
  // Two points lie at the middle of the arrow buttons and two 3 pixels inside them. With the
  // position at 0, the near inner point is beside the thumb and the far one beside the empty
  // track: 9, 22, 259 and 272 for metrics of 17.
  const int hx[] = {button / 2, button + 3, horizontal.right - button - 3, horizontal.right - button / 2};
  const int vy[] = {button / 2, button + 3, vertical.bottom - button - 3, vertical.bottom - button / 2};
  std::vector<Point> points;
  for (int x : hx) {
    points.push_back({"horizontal, top", x, static_cast<int>(horizontal.top), dark});
    // The bottom and right of a RECT are exclusive, so the last painted line is one less.
    points.push_back({"horizontal, bottom", x, static_cast<int>(horizontal.bottom - 1), light});
  }
  for (int y : vy) {
    points.push_back({"vertical, left", static_cast<int>(vertical.left), y, dark});
    points.push_back({"vertical, right", static_cast<int>(vertical.right - 1), y, light});
  }
  HDC dc = GetWindowDC(window);
  for (const Point &p : points) EXPECT_EQ(GetPixel(dc, p.x, p.y), p.colour) << p.where << " at " << p.x << "," << p.y;
  ReleaseDC(window, dc);
}

TEST_F(EdgedWindow, TheCornerIsASizeGripOnlyAtASizableParentsCorner) {
  struct Case {
    const char *name;
    DWORD parentStyle;
    bool atCorner, grip;
  };
  // The grip needs both conditions, and each of the last two cases drops one. WS_OVERLAPPEDWINDOW
  // includes the sizing frame, while WS_OVERLAPPED with WS_CAPTION does not.
  const Case cases[] = {
      {"at the sizable parent's corner", WS_OVERLAPPEDWINDOW, true, true},
      {"not at the corner", WS_OVERLAPPEDWINDOW, false, false},
      {"a parent without sizing frame", WS_OVERLAPPED | WS_CAPTION, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Make(c.parentStyle, c.atCorner, 50);
    const RECT corner = Corner();
    // The grip is drawn with highlight and shadow lines and the gradient contains neither colour
    // exactly, so their sum tells the two apart.
    const int lines = Count(corner, GetSysColor(COLOR_3DHIGHLIGHT)) + Count(corner, GetSysColor(COLOR_3DSHADOW));
    if (c.grip) {
      EXPECT_GT(lines, 0) << "the grip's lines";
      EXPECT_GT(Count(corner, GetSysColor(COLOR_3DFACE)), 0) << "on the face colour";
    } else {
      EXPECT_EQ(lines, 0);
      // The thumb gradient, top to bottom: the top row lighter than the face, the bottom darker.
      const COLORREF face = GetSysColor(COLOR_BTNFACE);
      HDC dc = GetWindowDC(window);
      // Read 2 pixels in from the left, on the first and last row of the corner.
      COLORREF top = GetPixel(dc, corner.left + 2, corner.top), bottom = GetPixel(dc, corner.left + 2, corner.bottom - 1);
      ReleaseDC(window, dc);
      // The green channel serves as the measure of lightness. Both comparisons are strict, so a
      // corner filled with the plain face colour would fail them.
      EXPECT_GT(GetGValue(top), GetGValue(face));
      EXPECT_LT(GetGValue(bottom), GetGValue(face));
    }
    // Each case needs a parent of its own style, so the windows are taken down before the next
    // Make overwrites the pointers.
    DestroyWindow(parent);
    parent = nullptr;
  }
}

}  // namespace
