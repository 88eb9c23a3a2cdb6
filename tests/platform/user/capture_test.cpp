// Drawing into windows: window DCs over the top-level surface, the paint cycle with pixels,
// the classic frame, WM_PRINT and capture to PNG.
#include <fstream>
#include <gtest/gtest.h>

#include "recorder.h"
#include "support/test_env.h"

using namespace usertest;

namespace {

// Paints child windows solid red and reads pixels back through client, window and memory DCs and
// from a PNG file, to check where drawing lands. RedProc gives the same picture for painting and
// for printing, so both paths can be checked against one colour. Tests that read a window's pixels
// call UpdateWindow first, since a pending paint would leave old contents. COLORREF keeps red in
// its lowest byte, hence 0x000000FF.
constexpr COLORREF kRed = 0x000000FF;

// WM_PAINT needs the BeginPaint and EndPaint pair, which also clears the update region.
// WM_PRINTCLIENT brings the caller's DC in wParam, so it is drawn into but not ended here.
LRESULT CALLBACK RedProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_PAINT || m == WM_PRINTCLIENT) {
    PAINTSTRUCT ps{};
    HDC dc = m == WM_PAINT ? BeginPaint(h, &ps) : reinterpret_cast<HDC>(w);
    RECT r;
    GetClientRect(h, &r);
    HBRUSH red = CreateSolidBrush(kRed);
    FillRect(dc, &r, red);
    DeleteObject(red);
    if (m == WM_PAINT) EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProcW(h, m, w, l);
}

// The static initializer registers the class on the first call only, as a second registration of
// the same name would fail. The rectangle holds edges, so width and height are computed from it.
HWND RedChild(HWND parent, RECT r) {
  static bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = RedProc;
    wc.lpszClassName = u"Red";
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
  return CreateWindowExW(0, u"Red", u"", WS_CHILD | WS_VISIBLE, r.left, r.top, r.right - r.left, r.bottom - r.top,
                         parent, nullptr, nullptr, nullptr);
}

// The point is relative to the client area, or to the window's outer corner when whole is true.
COLORREF PixelOf(HWND w, int x, int y, bool whole = false) {
  HDC dc = whole ? GetWindowDC(w) : GetDC(w);
  COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(w, dc);
  return c;
}

TEST(Drawing, PaintCycleDrawsIntoTheTopLevelSurface) {
  HWND top = MakeTop(WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, {100, 100, 400, 300});
  HWND child = RedChild(top, {10, 10, 60, 40});
  UpdateWindow(top);
  EXPECT_EQ(PixelOf(child, 5, 5), kRed);
  EXPECT_EQ(PixelOf(top, 15, 15), CLR_INVALID);  // WS_CLIPCHILDREN: not the parent's to draw
  // The frame takes 8 pixels on the left and 31 on top, so client point (15, 15) is (23, 46) here.
  // The child starts at client (10, 10) and covers it.
  EXPECT_EQ(PixelOf(top, 8 + 15, 31 + 15, true), kRed);  // the child's pixels in the window DC
  EXPECT_EQ(PixelOf(top, 100, 100), GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(PixelOf(top, 8, 15, true), GetSysColor(COLOR_ACTIVECAPTION));  // where the caption's gradient starts
  HDC dc = GetDC(child);
  EXPECT_EQ(WindowFromDC(dc), child);
  ReleaseDC(child, dc);
  DestroyWindow(top);
}

TEST(Drawing, PrintWindowDrawsTheTreeIntoAnyDC) {
  HWND top = MakeTop(WS_POPUP | WS_VISIBLE, {0, 0, 100, 80});
  RedChild(top, {20, 20, 40, 40});
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bits = CreateCompatibleBitmap(screen, 100, 80);
  // The previous bitmap is kept so it can be selected back below, because a bitmap should not be
  // deleted while a DC still holds it.
  HGDIOBJ old = SelectObject(memory, bits);
  ReleaseDC(nullptr, screen);
  ASSERT_TRUE(PrintWindow(top, memory, 0));
  // The child covers 20 to 40 both ways, so (30, 30) is inside it and (5, 5) shows the parent's
  // background.
  EXPECT_EQ(GetPixel(memory, 30, 30), kRed);
  EXPECT_EQ(GetPixel(memory, 5, 5), GetSysColor(COLOR_WINDOW));
  SelectObject(memory, old);
  DeleteObject(bits);
  DeleteDC(memory);
  DestroyWindow(top);
}

TEST(Drawing, CaptureWritesThePaintedWindowAsPng) {
  HWND top = MakeTop(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {50, 50, 250, 200});
  RedChild(top, {0, 0, 30, 30});
  std::string path = qvtest::Home() + "/capture.png";
  ASSERT_TRUE(qvtest::ui::CaptureWindow(top, path));
  std::ifstream in(path, std::ios::binary);
  // A PNG starts with an 8-byte signature, then the IHDR chunk's length and type. Width and height
  // follow at offsets 16 and 20, high byte first. The window spans 50 to 250 and 50 to 200, hence
  // 200 by 150.
  unsigned char head[24] = {};
  in.read(reinterpret_cast<char *>(head), sizeof head);
  ASSERT_TRUE(in);
  EXPECT_EQ(head[1], 'P');
  EXPECT_EQ((head[16] << 24) | (head[17] << 16) | (head[18] << 8) | head[19], 200);  // width
  EXPECT_EQ((head[20] << 24) | (head[21] << 16) | (head[22] << 8) | head[23], 150);  // height
  EXPECT_FALSE(qvtest::ui::CaptureWindow(reinterpret_cast<HWND>(0x1234), path));
  DestroyWindow(top);
}

TEST(Drawing, ScrollWindowMovesPixels) {
  HWND top = MakeTop(WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
  HWND child = RedChild(top, {0, 0, 100, 100});
  UpdateWindow(top);
  HDC dc = GetDC(child);
  HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  // The white band fills rows 0 to 9 and scrolling by 20 moves it to rows 20 to 29. Row 25 is then
  // white, and row 35 shows what was red row 15.
  RECT band{0, 0, 100, 10};
  FillRect(dc, &band, white);
  ReleaseDC(child, dc);
  ScrollWindowEx(child, 0, 20, nullptr, nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(PixelOf(child, 50, 25), 0x00FFFFFFu);
  EXPECT_EQ(PixelOf(child, 50, 35), kRed);
  DestroyWindow(top);
}

TEST(Drawing, NonClientMetricsUseLogFonts) {
  NONCLIENTMETRICSW m{};
  m.cbSize = sizeof m;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0));
  EXPECT_EQ(m.iScrollWidth, 17);
  EXPECT_EQ(m.iPaddedBorderWidth, 4);
  // A negative height gives the character height rather than the cell height.
  EXPECT_LT(m.lfMessageFont.lfHeight, 0);
  EXPECT_NE(LoadCursorW(nullptr, IDC_ARROW), nullptr);
}

}  // namespace
