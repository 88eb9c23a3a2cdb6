// Tints, horizontal gradients, wheel scrolling and off-screen painting.
#include <gtest/gtest.h>
#include <win32/win32.h>

#include <utility>
#include <vector>
#include "windows/memdc.h"
#include "windows/tint.h"
#include "windows/wheelscroll.h"

namespace {

TEST(Blend, ChannelFromTheTable) {
  EXPECT_EQ(BlendChannel(200, 100, 192), 174);
  EXPECT_EQ(BlendChannel(255, 255, 128), 255);
  EXPECT_EQ(BlendChannel(37, 200, 255), 37);
  EXPECT_EQ(BlendChannel(37, 200, 0), 200);
}

TEST(Blend, RowsOfThreePixelsKeepTheirPadding) {
  EXPECT_EQ(DibStride(3, 24), 12u);
  EXPECT_EQ(DibStride(3, 32), 12u);
  std::vector<uint8_t> pixels(24, 0xEE);
  for (int i : {9, 10, 11, 21, 22, 23}) pixels[size_t(i)] = 0x5A;
  TintDib24(pixels.data(), 3, 2, RGB(0, 0, 0), 128);
  for (int i = 0; i < 24; ++i) {
    bool padding = (i % 12) >= 9;
    EXPECT_EQ(pixels[size_t(i)], padding ? 0x5A : BlendChannel(0xEE, 0, 128)) << "byte " << i;
  }
}

TEST(Blend, FourthByteOf32BitPixelsStays) {
  uint8_t pixel[4] = {10, 20, 30, 99};
  TintDib32(pixel, 1, 1, RGB(255, 0, 0), 0);
  EXPECT_EQ(pixel[0], 0);
  EXPECT_EQ(pixel[1], 0);
  EXPECT_EQ(pixel[2], 255);
  EXPECT_EQ(pixel[3], 99);
}

class DcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HDC screen = GetDC(nullptr);
    dc = CreateCompatibleDC(screen);
    bitmap = CreateCompatibleBitmap(screen, 300, 20);
    ReleaseDC(nullptr, screen);
    old = SelectObject(dc, bitmap);
    Fill(RGB(255, 255, 255));
  }
  void TearDown() override {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  void Fill(COLORREF colour) {
    RECT all{0, 0, 300, 20};
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &all, brush);
    DeleteObject(brush);
  }
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
};

TEST_F(DcTest, TintBlendsOnlyTheRectangle) {
  RECT r{2, 2, 5, 4};
  TintRect(dc, &r, RGB(0, 0, 0), 192);
  int v = BlendChannel(255, 0, 192);
  EXPECT_EQ(GetPixel(dc, 2, 2), RGB(v, v, v));
  EXPECT_EQ(GetPixel(dc, 4, 3), RGB(v, v, v));
  EXPECT_EQ(GetPixel(dc, 5, 3), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 2, 4), RGB(255, 255, 255));
}

TEST(Tint, MonochromeDeviceIsLeftAlone) {
  HDC mono = CreateCompatibleDC(nullptr);  // holds a monochrome bitmap
  HBITMAP bits = CreateBitmap(8, 8, 1, 1, nullptr);
  HGDIOBJ old = SelectObject(mono, bits);
  PatBlt(mono, 0, 0, 8, 8, WHITENESS);
  RECT r{0, 0, 8, 8};
  TintRect(mono, &r, RGB(0, 0, 0), 0);
  EXPECT_EQ(GetPixel(mono, 3, 3), RGB(255, 255, 255));
  SelectObject(mono, old);
  DeleteObject(bits);
  DeleteDC(mono);
}

TEST_F(DcTest, GradientRunsOverTheWholeAreaWhateverIsClipped) {
  RECT area{0, 0, 256, 10}, clip{128, 0, 256, 10};
  FillHorizontalGradientRect(dc, &area, &clip, RGB(0, 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 127, 5), RGB(255, 255, 255));  // outside the clip: untouched
  EXPECT_EQ(GetPixel(dc, 128, 5), RGB(128, 128, 128));
  EXPECT_EQ(GetPixel(dc, 255, 9), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 200, 0), GetPixel(dc, 200, 9));
}

TEST_F(DcTest, GradientOnePixelWideTakesTheFirstColour) {
  Fill(RGB(1, 2, 3));
  RECT area{10, 0, 11, 10}, clip{0, 0, 300, 20};
  FillHorizontalGradientRect(dc, &area, &clip, RGB(40, 80, 120), RGB(200, 100, 50));
  EXPECT_EQ(GetPixel(dc, 10, 4), RGB(40, 80, 120));
  EXPECT_EQ(GetPixel(dc, 11, 4), RGB(1, 2, 3));
}

// ---- wheel ----

class Scroller : public bWndWheelScroll {
 public:
  void ScrollContent(HWND, int dx, int dy, SCROLLINFO *h, SCROLLINFO *v) override {
    moves.push_back(POINT{dx, dy});
    sawVertical = v != nullptr;
    sawHorizontal = h != nullptr;
  }
  std::vector<POINT> moves;
  bool sawVertical = false, sawHorizontal = false;
};

struct WheelCase {
  const char *name;
  int position, page, maximum, delta;
  bool ctrl;
  int expected;  // the new position; -1: nothing scrolled
};

class Wheel : public ::testing::TestWithParam<WheelCase> {};

int Position(HWND window, int bar) {
  SCROLLINFO info{sizeof info, SIF_POS, 0, 0, 0, 0, 0};
  GetScrollInfo(window, bar, &info);
  return info.nPos;
}

TEST_P(Wheel, StepsByNotchesAndStopsAtTheEnds) {
  const WheelCase &c = GetParam();
  HWND window = CreateWindowExW(0, u"bWnd", u"w", WS_OVERLAPPED | WS_VSCROLL | WS_HSCROLL, 0, 0, 300, 300, nullptr,
                                nullptr, nullptr, nullptr);
  ASSERT_TRUE(window);
  SCROLLINFO info{sizeof info, SIF_ALL, 0, c.maximum, UINT(c.page), c.position, 0};
  SetScrollInfo(window, SB_VERT, &info, FALSE);
  SetScrollInfo(window, SB_HORZ, &info, FALSE);
  Scroller scroller;
  WPARAM w = MAKEWPARAM(c.ctrl ? MK_CONTROL : 0, WORD(short(c.delta)));
  LPARAM l = 0;
  EXPECT_EQ(scroller.OnMouseWheel(window, &w, &l), 0);
  if (c.expected < 0) {
    EXPECT_TRUE(scroller.moves.empty());
    EXPECT_EQ(Position(window, SB_VERT), c.position);
  } else {
    EXPECT_EQ(Position(window, SB_VERT), c.expected);
    ASSERT_EQ(scroller.moves.size(), 1u);
    EXPECT_EQ(scroller.moves[0].x, 0);
    EXPECT_EQ(scroller.moves[0].y, c.position - c.expected);
    EXPECT_TRUE(scroller.sawVertical);
  }
  DestroyWindow(window);
}

INSTANTIATE_TEST_SUITE_P(Cases, Wheel,
                         ::testing::Values(WheelCase{"OneNotchUp", 100, 320, 1000, 120, false, 80},
                                           WheelCase{"OneNotchDown", 100, 320, 1000, -120, false, 120},
                                           WheelCase{"CtrlScrollsAPage", 500, 320, 1000, 120, true, 180},
                                           WheelCase{"TwoNotchesAtOnce", 100, 320, 1000, 240, false, 60},
                                           WheelCase{"SmallDeltaIsOneNotch", 100, 320, 1000, 30, false, 80},
                                           WheelCase{"StopsAtTheMinimum", 5, 320, 1000, 120, false, 0},
                                           WheelCase{"StopsAtTheEnd", 670, 320, 1000, -120, false, 680},
                                           WheelCase{"ContentThatFits", 0, 1000, 1000, -120, false, -1}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Wheel, TiltScrollsAQuarterPageSideways) {
  HWND window = CreateWindowExW(0, u"bWnd", u"w", WS_OVERLAPPED | WS_HSCROLL, 0, 0, 300, 300, nullptr, nullptr,
                                nullptr, nullptr);
  SCROLLINFO info{sizeof info, SIF_ALL, 0, 1000, 320, 100, 0};
  SetScrollInfo(window, SB_HORZ, &info, FALSE);
  Scroller scroller;
  WPARAM w = MAKEWPARAM(0, WORD(short(-120)));
  LPARAM l = 0;
  scroller.OnMouseHWheel(window, &w, &l);
  EXPECT_EQ(Position(window, SB_HORZ), 180);
  ASSERT_EQ(scroller.moves.size(), 1u);
  EXPECT_EQ(scroller.moves[0].x, -80);
  EXPECT_TRUE(scroller.sawHorizontal);
  DestroyWindow(window);
}

TEST(ScrollWnd, UncoveredStripFollowsTheDirection) {
  RECT scroll{0, 0, 100, 50}, strip{};
  ASSERT_TRUE(UncoveredStrip(scroll, scroll, 0, 10, &strip));
  EXPECT_EQ(strip.top, 0);
  EXPECT_EQ(strip.bottom, 10);
  ASSERT_TRUE(UncoveredStrip(scroll, scroll, 5, -10, &strip));
  EXPECT_EQ(strip.top, 40);
  EXPECT_EQ(strip.bottom, 50);
  EXPECT_EQ(strip.left, 5);
  EXPECT_FALSE(UncoveredStrip(scroll, scroll, 0, 0, &strip));
}

TEST(Edged, FrameRecalculatedOnlyWhenEdgeBitsChange) {
  wndEdged edged;
  EXPECT_EQ(edged.EdgeStyle(), 32u);
  EXPECT_EQ(edged.SetEdgeStyle(nullptr, 3, 0), 35u);
  EXPECT_EQ(edged.SetEdgeStyle(nullptr, 0, 32), 3u);
}

// The horizontal bar of an edged window with a 300-pixel track: the part under each pixel
// of the bar's strip, for a range of 0 to 100 with a page of one hundredth.
class EdgedBar : public ::testing::Test {
 protected:
  void SetUp() override {
    button = GetSystemMetrics(SM_CXHSCROLL) + 2;
    width = 300 + 2 * button + 2;  // the right edge takes 2 pixels
    window = CreateWindowExW(0, u"bWnd", u"w", WS_OVERLAPPED | WS_HSCROLL, 0, 0, width, 200, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(window, nullptr);
  }
  void TearDown() override { DestroyWindow(window); }
  void SetBar(int minimum, int maximum, int page, int position) {
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, minimum, maximum, UINT(page), position, 0};
    edged.SetBarInfo(nullptr, SB_HORZ, &info, FALSE);
  }
  // The parts along the track, one per pixel.
  std::vector<int> Track() {
    RECT w{};
    GetWindowRect(window, &w);
    int y = (w.bottom - w.top) - 2 - GetSystemMetrics(SM_CYHSCROLL) / 2;
    std::vector<int> parts;
    for (int x = button; x < button + 300; ++x)
      parts.push_back(edged.BarPart(window, SB_HORZ, POINT{x, y}, WS_HSCROLL));
    return parts;
  }
  static std::pair<int, int> ThumbSpan(const std::vector<int> &parts) {
    int first = -1, count = 0;
    for (int i = 0; i < static_cast<int>(parts.size()); ++i)
      if (parts[i] == 7) first = first < 0 ? i : first, ++count;
    return {first, count};
  }
  wndEdged edged;
  HWND window = nullptr;
  int button = 0, width = 0;
};

TEST_F(EdgedBar, ASmallPageStillHasATenPixelThumbWithinTheTrack) {
  for (int position : {0, 50, 99}) {
    SetBar(0, 100, 1, position);
    std::vector<int> parts = Track();
    auto [first, count] = ThumbSpan(parts);
    EXPECT_EQ(count, 10) << "position " << position;
    EXPECT_GE(first, 0);
    EXPECT_LE(first, 290) << "position " << position;
    for (int i = 0; i < first; ++i) EXPECT_EQ(parts[i], 4);
    for (int i = first + count; i < 300; ++i) EXPECT_EQ(parts[i], 5);
  }
  RECT w{};
  GetWindowRect(window, &w);
  int y = (w.bottom - w.top) - 2 - GetSystemMetrics(SM_CYHSCROLL) / 2;
  EXPECT_EQ(edged.BarPart(window, SB_HORZ, POINT{1, y}, WS_HSCROLL), 2) << "the arrow at the start";
  EXPECT_EQ(edged.BarPart(window, SB_HORZ, POINT{button + 300, y}, WS_HSCROLL), 3) << "the arrow at the end";
}

TEST_F(EdgedBar, ABarWithoutRangeHasNoThumbAndGivesThePageParts) {
  for (auto range : {std::pair{5, 5}, std::pair{10, 3}}) {
    SetBar(range.first, range.second, 1, 0);
    std::vector<int> parts = Track();
    EXPECT_EQ(ThumbSpan(parts).second, 0) << range.first << ".." << range.second;
    EXPECT_EQ(parts.front(), 4);
    EXPECT_EQ(parts.back(), 5);
  }
}

// ---- off-screen painting ----

TEST_F(DcTest, MemoryDcKeepsBrushPatternsOnTheScreenGrid) {
  HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(200, 0, 0));
  RECT direct{13, 7, 29, 17};
  FillRect(dc, &direct, hatch);  // straight on the target, pattern from (0, 0)
  std::vector<COLORREF> expected;
  for (int y = 7; y < 17; ++y)
    for (int x = 13; x < 29; ++x) expected.push_back(GetPixel(dc, x, y));
  Fill(RGB(255, 255, 255));
  {
    CMemDC memory;
    RECT r{13, 7, 29, 17};
    HDC m = memory.CMemDCOver(dc, &r, RGB(255, 255, 255), false);
    ASSERT_TRUE(m);
    POINT previous{};
    memory.SetBrushOrg(0, 0, &previous);
    EXPECT_EQ(previous.x, 13 & 7);
    EXPECT_EQ(previous.y, 7 & 7);
    FillRect(m, &r, hatch);  // drawn in the target's coordinates
  }
  size_t i = 0;
  for (int y = 7; y < 17; ++y)
    for (int x = 13; x < 29; ++x) EXPECT_EQ(GetPixel(dc, x, y), expected[i++]) << x << "," << y;
  DeleteObject(hatch);
}

TEST_F(DcTest, MemoryDcFillsAndRegionsInItsOwnCoordinates) {
  {
    CMemDC memory;
    RECT r{50, 4, 60, 14};
    memory.CMemDCOver(dc, &r, RGB(0, 0, 255), false);
    HRGN region = memory.CreateRgn(50, 4, 55, 9);
    RECT box{};
    GetRgnBox(region, &box);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.bottom, 5);
    DeleteObject(region);
  }
  EXPECT_EQ(GetPixel(dc, 50, 4), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(dc, 59, 13), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(dc, 60, 13), RGB(255, 255, 255));
}

}  // namespace
