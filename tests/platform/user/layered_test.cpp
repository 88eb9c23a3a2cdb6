// Layered windows: the picture given to UpdateLayeredWindow blended over what lies below it in
// window captures, with per-pixel and constant alpha, following the window and its visibility.
#include <algorithm>
#include <string>
#include <gtest/gtest.h>
#include <win32/qvtest.h>
#include <win32/win32.h>

#include "gdi/surface_dc.h"
#include "support/test_env.h"

namespace {

// The three channels differ, so a mix-up of red and blue cannot pass unnoticed.
constexpr COLORREF kGround = RGB(64, 128, 192);

LRESULT CALLBACK GroundProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  // The class has no background brush, so the ground colour comes from here alone. wParam is the
  // DC to fill, and returning 1 says that the erasing is done.
  if (m == WM_ERASEBKGND) {
    RECT r{};
    GetClientRect(h, &r);
    HBRUSH brush = CreateSolidBrush(kGround);
    FillRect(reinterpret_cast<HDC>(w), &r, brush);
    DeleteObject(brush);
    return 1;
  }
  return DefWindowProcW(h, m, w, l);
}

const WCHAR *GroundClass() {
  // The static initializer registers the class on the first call only; registering the same name
  // again would fail.
  static bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = GroundProc;
    wc.lpszClassName = u"LayeredGround";
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
  return u"LayeredGround";
}

// A 2 x 2 source picture in a memory DC: four premultiplied 0xAARRGGBB pixels, row by row.
class Source {
 public:
  explicit Source(const uint32_t (&pixels)[4]) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = 2;
    // A negative height makes the rows run from the top down, so pixels[0] is the top left pixel.
    info.bmiHeader.biHeight = -2;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // One copy is enough for both rows: at 32 bits a row of two pixels is 8 bytes, with no
    // padding.
    std::copy(pixels, pixels + 4, static_cast<uint32_t *>(bits));
    old = SelectObject(dc, bitmap);
  }
  ~Source() {
    // The old bitmap goes back in first, because a bitmap still selected into a DC cannot be
    // deleted.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  HDC dc;

 private:
  HBITMAP bitmap;
  HGDIOBJ old;
};

// The ground is 40 x 30 at (100, 100) and the 2 x 2 layer starts at (110, 105), so in a capture of
// the ground the picture covers (10, 5) to (11, 6).
class LayeredTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ground = CreateWindowExW(0, GroundClass(), u"", WS_POPUP | WS_VISIBLE, 100, 100, 40, 30, nullptr, nullptr,
                             nullptr, nullptr);
    layer = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOPMOST, GroundClass(), u"", WS_POPUP, 110, 105, 2, 2, nullptr,
                            nullptr, nullptr, nullptr);
    // Shows the layer without activating it.
    ShowWindow(layer, SW_SHOWNA);
  }
  void TearDown() override {
    DestroyWindow(layer);
    DestroyWindow(ground);
  }
  BOOL Update(const uint32_t (&pixels)[4], BYTE constantAlpha, BYTE format, DWORD flags, POINT *to = nullptr) {
    // The source lives only for this call, so what later captures show is the picture the window
    // has kept. With a null `to` the window stays where it is.
    Source source(pixels);
    POINT zero{0, 0};
    SIZE size{2, 2};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, constantAlpha, format};
    return UpdateLayeredWindow(layer, nullptr, to, &size, source.dc, &zero, 0, &blend, flags);
  }
  // The pixel at (x, y) of a capture of `window`.
  COLORREF Captured(HWND window, int x, int y) {
    // Each capture goes through the same file, so only the latest one can be read back.
    std::string path = qvtest::Home() + "/layered.png";
    EXPECT_TRUE(qvtest::ui::CaptureWindow(window, path));
    HBITMAP image = qv::gdi::ReadPng(path);
    // CLR_INVALID equals no RGB value, so a capture that cannot be read fails the caller's
    // comparison.
    if (!image) return CLR_INVALID;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, image);
    COLORREF c = GetPixel(dc, x, y);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(image);
    return c;
  }
  HWND ground = nullptr, layer = nullptr;
};

struct BlendCase {
  const char *name;
  // Premultiplied means the colour is already scaled by alpha: 0x80000080 is full blue at alpha
  // 128, stored as blue 128.
  uint32_t pixel;  // premultiplied 0xAARRGGBB
  BYTE constantAlpha;
  // AC_SRC_ALPHA makes the pixel's own alpha count; with 0 the picture is taken as opaque and only
  // the constant blends it.
  BYTE format;
  DWORD flags;
  // Fractions are dropped. For opaque red with constant 128, the source gives 128 and the ground
  // keeps 127/255: red is 128 + 31 = 159, green 63 and blue 95.
  COLORREF expected;  // over kGround
};

class LayeredBlend : public LayeredTest, public ::testing::WithParamInterface<BlendCase> {};

TEST_P(LayeredBlend, PixelOverTheGround) {
  const BlendCase &c = GetParam();
  uint32_t pixels[4] = {c.pixel, c.pixel, c.pixel, c.pixel};
  ASSERT_TRUE(Update(pixels, c.constantAlpha, c.format, c.flags));
  // The layer's lower right pixel, at screen (111, 106). All four pixels are equal, so any of them
  // would do.
  COLORREF got = Captured(ground, 11, 6);
  EXPECT_EQ(GetRValue(got), GetRValue(c.expected));
  EXPECT_EQ(GetGValue(got), GetGValue(c.expected));
  EXPECT_EQ(GetBValue(got), GetBValue(c.expected));
}

// Over (64, 128, 192): out = source × constant / 255 + ground × (255 − alpha × constant / 255) / 255.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayeredBlend,
    ::testing::Values(BlendCase{"OpaqueRed", 0xFFFF0000u, 255, AC_SRC_ALPHA, ULW_ALPHA, RGB(255, 0, 0)},
                      BlendCase{"OpaqueRedHalfConstant", 0xFFFF0000u, 128, AC_SRC_ALPHA, ULW_ALPHA, RGB(159, 63, 95)},
                      BlendCase{"HalfBlue", 0x80000080u, 255, AC_SRC_ALPHA, ULW_ALPHA, RGB(31, 63, 223)},
                      BlendCase{"HalfBlueHalfConstant", 0x80000080u, 128, AC_SRC_ALPHA, ULW_ALPHA, RGB(47, 95, 207)},
                      BlendCase{"Transparent", 0x00000000u, 255, AC_SRC_ALPHA, ULW_ALPHA, kGround},
                      BlendCase{"ConstantOnlyIgnoresPixelAlpha", 0x00FF0000u, 128, 0, ULW_ALPHA, RGB(159, 63, 95)},
                      BlendCase{"OpaqueCopiesTheSource", 0x80000080u, 128, AC_SRC_ALPHA, ULW_OPAQUE, RGB(0, 0, 128)}),
    [](const ::testing::TestParamInfo<BlendCase> &info) { return std::string(info.param.name); });

TEST_F(LayeredTest, EachPixelOfThePictureLandsInItsPlace) {
  // Row by row: red and green above, transparent and blue below. A flipped or mirrored picture
  // would therefore show.
  uint32_t pixels[4] = {0xFFFF0000u, 0xFF00FF00u, 0x00000000u, 0xFF0000FFu};
  ASSERT_TRUE(Update(pixels, 255, AC_SRC_ALPHA, ULW_ALPHA));
  EXPECT_EQ(Captured(ground, 10, 5), RGB(255, 0, 0));
  EXPECT_EQ(Captured(ground, 11, 5), RGB(0, 255, 0));
  EXPECT_EQ(Captured(ground, 10, 6), kGround);
  EXPECT_EQ(Captured(ground, 11, 6), RGB(0, 0, 255));
  // One pixel left of the picture, and below it one past the lower right corner: nothing may spill
  // over.
  EXPECT_EQ(Captured(ground, 9, 5), kGround);
  EXPECT_EQ(Captured(ground, 12, 7), kGround);
}

TEST_F(LayeredTest, PictureFollowsTheWindowAndItsVisibility) {
  uint32_t red[4] = {0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u};
  POINT to{120, 110};
  ASSERT_TRUE(Update(red, 255, AC_SRC_ALPHA, ULW_ALPHA, &to));
  RECT at{};
  GetWindowRect(layer, &at);
  EXPECT_EQ(at.left, 120);
  EXPECT_EQ(at.top, 110);
  // The new place (120, 110) less the ground's origin (100, 100) gives (20, 10).
  EXPECT_EQ(Captured(ground, 20, 10), RGB(255, 0, 0));
  EXPECT_EQ(Captured(ground, 10, 5), kGround);
  // Moves the window without a new update, so the picture it already has must come along to (30,
  // 20).
  SetWindowPos(layer, nullptr, 130, 120, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_EQ(Captured(ground, 30, 20), RGB(255, 0, 0));
  EXPECT_EQ(Captured(ground, 20, 10), kGround);
  ShowWindow(layer, SW_HIDE);
  EXPECT_EQ(Captured(ground, 30, 20), kGround);
  // Shown again first, so that the next capture tests the destruction and not the hiding.
  ShowWindow(layer, SW_SHOWNA);
  DestroyWindow(layer);
  // Keeps TearDown from using the handle of a window that is gone.
  layer = nullptr;
  EXPECT_EQ(Captured(ground, 30, 20), kGround);
}

TEST_F(LayeredTest, ChildCaptureTakesThePartOverIt) {
  HWND child = CreateWindowExW(0, GroundClass(), u"", WS_CHILD | WS_VISIBLE, 8, 4, 10, 10, ground, nullptr, nullptr,
                               nullptr);
  uint32_t green[4] = {0xFF00FF00u, 0xFF00FF00u, 0xFF00FF00u, 0xFF00FF00u};
  ASSERT_TRUE(Update(green, 255, AC_SRC_ALPHA, ULW_ALPHA));
  // The child starts at screen (108, 104) and the layer at (110, 105), so the picture begins at
  // (2, 1) in the child; (1, 1) lies just left of it.
  EXPECT_EQ(Captured(child, 2, 1), RGB(0, 255, 0));
  EXPECT_EQ(Captured(child, 1, 1), kGround);
}

TEST_F(LayeredTest, RefusesWindowsWithoutTheLayeredStyle) {
  uint32_t red[4] = {0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u};
  Source source(red);
  POINT zero{0, 0};
  // `empty` has zero width, which must be refused even for a proper layered window.
  SIZE size{2, 2}, empty{0, 2};
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  // Cleared first, so that the error read below can only come from the refused call.
  SetLastError(0);
  EXPECT_FALSE(UpdateLayeredWindow(ground, nullptr, nullptr, &size, source.dc, &zero, 0, &blend, ULW_ALPHA));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(UpdateLayeredWindow(layer, nullptr, nullptr, &empty, source.dc, &zero, 0, &blend, ULW_ALPHA));
  // Neither refused call may leave a picture behind, and a layer that never got one shows the
  // ground through.
  EXPECT_EQ(Captured(ground, 10, 5), kGround);
}

}  // namespace
