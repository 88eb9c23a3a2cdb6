// The logo window, the checks toolbar's plate and the plug-in bar's window: colours as drawn,
// the fixed track size, the plate as it is reduced, and the bar's listener.
#include <gtest/gtest.h>

#include <vector>
#include <win32/qvtest.h>
#include <win32/toolbar.h>
#include "checksbar.h"
#include "fronttexts.h"
#include "lang/multilang.h"
#include "logo.h"
#include "pluginbar.h"
#include "testbars.h"
#include "user/golden.h"
#include "windows/winhelpers.h"

namespace {

// A 32-bit drawing surface the tests read back pixel by pixel.
class Surface {
 public:
  // The screen DC is only the pattern for the memory DC. CreateDIBSection fills in bits, so what
  // GDI draws on dc can be read straight from memory by At.
  Surface(int width, int height) : width(width), height(height) {
    screen = GetDC(nullptr);
    dc = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height makes the bitmap top-down: row 0 is the top one, and At can index with y *
    // width + x. Rows of 32-bit pixels need no padding.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, reinterpret_cast<void **>(&bits), nullptr, 0);
    old = SelectObject(dc, bitmap);
  }
  ~Surface() {
    // The first bitmap goes back into the DC before the deletes, because a bitmap still selected
    // into a DC cannot be deleted.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
  }
  COLORREF At(int x, int y) const {
    // The DIB stores a pixel as 0x00RRGGBB, a COLORREF is 0x00BBGGRR, so red and blue change
    // places: 0x00FF0000 in memory comes back as 0x000000FF. There is no range check; x and y must
    // lie inside the surface.
    DWORD p = bits[size_t(y) * size_t(width) + size_t(x)];
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
  }
  HDC dc = nullptr;
  int width, height;

 private:
  HDC screen = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  DWORD *bits = nullptr;
};

class LogoWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    FrontTexts().Bind(GetModuleHandleW(nullptr));
    bWnd::RegisterWindowClass(GetModuleHandleW(nullptr));
    // The logo and the bars are child windows and need a parent. It is visible, so that children
    // with WS_VISIBLE really show and can be painted.
    parent = CreateWindowExW(0, u"Static", u"parent", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(parent, nullptr);
  }
  // Windows destroys child windows together with their parent, so a child still there at this
  // point goes too.
  void TearDown() override { DestroyWindow(parent); }
  HWND parent = nullptr;
};

TEST_F(LogoWindow, ColoursAsPainted) {
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  const struct {
    const char *name;
    // A 0 stands for the button face only when both are 0; beside another colour it is plain
    // black, as the second case expects in its first row.
    COLORREF first, second;
    COLORREF top, bottom;  // the first and the last row
  } cases[] = {
      {"both 0 mean the button face, solid", 0, 0, face, face},
      {"0 and red make a gradient", 0, 0x0000FF, 0, 0x0000FF},
      {"equal colours fill solid", 0x123456, 0x123456, 0x123456, 0x123456},
  };
  for (const auto &c : cases) {
    // Each case gets a fresh logo, so no colours carry over from the one before.
    CWndLogo logo(100, 101);
    const RECT place{0, 0, 40, 30};
    ASSERT_TRUE(logo.Create(nullptr, WS_CHILD | WS_VISIBLE, parent, &place)) << c.name;
    logo.SetColors(c.first, c.second);
    Surface surface(40, 30);
    // The message carries the surface's DC, so the window paints its background there and not on
    // the screen. The answer 1 tells Windows that the background is done.
    EXPECT_EQ(SendMessageW(logo.GetHwnd(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(surface.dc), 0), 1) << c.name;
    EXPECT_EQ(surface.At(20, 0), c.top) << c.name;
    EXPECT_EQ(surface.At(20, 29), c.bottom) << c.name;
    if (c.top != c.bottom) {
      // A gradient passes through the colours between.
      const COLORREF middle = surface.At(20, 15);
      // Row 15 of 30 is about half way from 0 to 255 in red, near 127. The bounds 64 and 192 leave
      // room for how the steps are rounded.
      EXPECT_GT(GetRValue(middle), 0x40) << c.name;
      EXPECT_LT(GetRValue(middle), 0xC0) << c.name;
    }
    DestroyWindow(logo.GetHwnd());
  }
}

TEST_F(LogoWindow, EtchedLineAlongTheBottom) {
  CWndLogo logo(100, 101);
  const RECT place{0, 0, 40, 30};
  ASSERT_TRUE(logo.Create(nullptr, WS_CHILD | WS_VISIBLE, parent, &place));
  // Equal colours give a solid ground, so that a row differing from it can only be the etched
  // line.
  logo.SetColors(0x858280, 0x858280);
  logo.SetFlags(kLogoEtchedBottom);
  Surface surface(40, 30);
  SendMessageW(logo.GetHwnd(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(surface.dc), 0);
  // The line takes the last two of the 30 rows, 28 and 29, in two opposite shades of the ground;
  // row 27 must still be untouched.
  EXPECT_EQ(surface.At(5, 27), 0x858280u);
  EXPECT_EQ(surface.At(5, 28), ShadeColor(0x858280, -20));
  EXPECT_EQ(surface.At(5, 29), ShadeColor(0x858280, 20));
  DestroyWindow(logo.GetHwnd());
}

TEST_F(LogoWindow, TheTrackSizeIsTheIconSize) {
  CWndLogo logo(100, 101);
  const RECT place{0, 0, 40, 30};
  ASSERT_TRUE(logo.Create(nullptr, WS_CHILD | WS_VISIBLE, parent, &place));
  MINMAXINFO info{};
  // A large maximum is set beforehand, to show that the window overwrites it. Minimum and maximum
  // both equal to the icon leave no room for sizing.
  info.ptMaxTrackSize = POINT{5000, 5000};
  SendMessageW(logo.GetHwnd(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  const SIZE icon = logo.IconSize();
  EXPECT_EQ(info.ptMinTrackSize.x, icon.cx);
  EXPECT_EQ(info.ptMinTrackSize.y, icon.cy);
  EXPECT_EQ(info.ptMaxTrackSize.x, icon.cx);
  EXPECT_EQ(info.ptMaxTrackSize.y, icon.cy);
  DestroyWindow(logo.GetHwnd());
}

TEST_F(LogoWindow, TheIconFromTheFrameBitmaps) {
  CWndLogo logo(100, 101);
  ASSERT_NE(logo.Icon(), nullptr);
  BITMAP colour{};
  // The test loads its own copy of the first bitmap to measure it, and deletes it once GetObjectW
  // has copied the sizes out.
  HBITMAP bitmap = FrontTexts().LoadBitmap(100);
  ASSERT_NE(bitmap, nullptr);
  GetObjectW(bitmap, sizeof colour, &colour);
  DeleteObject(bitmap);
  EXPECT_EQ(logo.IconSize().cx, colour.bmWidth);
  EXPECT_EQ(logo.IconSize().cy, colour.bmHeight);
  // Painted centred on the background: the icon's opaque middle differs from the face.
  const RECT place{0, 0, 40, 30};
  ASSERT_TRUE(logo.Create(nullptr, WS_CHILD | WS_VISIBLE, parent, &place));
  logo.SetColors(0x123456, 0x123456);
  // The paint happens at once here, before the pixels are read back from the window's own DC.
  UpdateWindow(logo.GetHwnd());
  HDC dc = GetDC(logo.GetHwnd());
  // The point (1, 1) lies outside the centred icon and shows the bare ground; (20, 15) is the
  // middle of the 40 by 30 window.
  EXPECT_EQ(GetPixel(dc, 1, 1), 0x123456u);
  EXPECT_NE(GetPixel(dc, 20, 15), 0x123456u);
  ReleaseDC(logo.GetHwnd(), dc);
  DestroyWindow(logo.GetHwnd());
}

TEST_F(LogoWindow, MissingBitmapsLeaveNoIconAtSixteen) {
  // No bitmaps have these numbers. The size still falls back to 16 by 16, so code that asks for it
  // gets a usable value without an icon.
  CWndLogo logo(9001, 9002);
  EXPECT_EQ(logo.Icon(), nullptr);
  EXPECT_EQ(logo.IconSize().cx, 16);
  EXPECT_EQ(logo.IconSize().cy, 16);
}

TEST(ChecksPlate, TheReducedPlate) {
  const SIZE content{100, 20};
  const RECT margins{24, 10, 24, 10};
  const COLORREF top = 0x858280, bottom = ShadeColor(0x858280, -10);
  CDib plate;
  // The plate's size is content plus margins: 100 + 24 + 24 = 148 wide and 20 + 10 + 10 = 40 high.
  ASSERT_TRUE(MakeChecksPlate(plate, content, margins, top, bottom));
  // Drawn at three times the size, kept at the size of content and margins, 24 bits.
  EXPECT_EQ(plate.Width(), 148);
  EXPECT_EQ(plate.Height(), 40);
  EXPECT_EQ(plate.BitCount(), 24);
  // The plate's box starts half a margin in from each side: 24 / 2 = 12 and 10 / 2 = 5, then 148 -
  // 12 = 136 and 40 - 5 = 35.
  const RECT at = ChecksPlateRect(content, margins, 1);
  EXPECT_EQ(at.left, 12);
  EXPECT_EQ(at.top, 5);
  EXPECT_EQ(at.right, 136);
  EXPECT_EQ(at.bottom, 35);
  auto pixel = [&](int x, int y) {
    // Rows are counted from the bottom, so y = 0 reads row 39. A pixel is three bytes in the order
    // blue, green, red.
    const BYTE *p = plate.Row(plate.Height() - 1 - y) + 3 * x;
    return RGB(p[2], p[1], p[0]);
  };
  // Outside the plate the background's gradient; the corner of the plate's box stays
  // background too, being outside the rounded shape.
  EXPECT_EQ(pixel(2, 0), top);
  EXPECT_EQ(pixel(2, 39), bottom);
  // The box starts at (12, 5), so this point is inside it. It is compared within its own row
  // because the gradient changes from row to row.
  EXPECT_EQ(pixel(13, 6), pixel(2, 6));
  // Inside, the shaded face: lighter above, darker at the seven-twelfths split.
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  // Column 74 is the middle. The split row is 5 + 30 * 7 / 12 = 5 + 17 = 22, as the division drops
  // the half.
  const COLORREF upper = pixel(74, 9), split = pixel(74, 5 + 30 * 7 / 12);
  EXPECT_GT(GetGValue(upper), GetGValue(split));
  EXPECT_NEAR(GetGValue(split), GetGValue(ShadeColor(face, -25)), 12);
  // Smoothing leaves the outline's edge between the background and the plate.
  EXPECT_NE(pixel(74, 5), top);
  HBITMAP image = plate.CreateBitmap();
  usertest::ExpectMatchesGolden(image, "front_checks_plate");
  DeleteObject(image);
}

TEST(ChecksPlate, FixedTrackSize) {
  // The four margins differ in part, so a side counted twice or left out would show: the result is
  // 153 by 40.
  const SIZE size = ChecksTrackSize(SIZE{100, 20}, RECT{25, 11, 24, 10});
  EXPECT_EQ(size.cx, 100 + 25 + 24 + 4);
  EXPECT_EQ(size.cy, 20 + 11 + 10 - 1);
}

class Listener : public vPluginBarNotify {
 public:
  void OnBarCreated(HWND window) override { created = window; }
  void OnPagesChanged() override {}
  HWND created = nullptr;
};

TEST_F(LogoWindow, ThePluginBarTellsItsListener) {
  CPluginBar bar;
  Listener listener;
  // The listener is set before Create, since the creation itself is what gets reported.
  bar.SetNotify(&listener);
  const RECT place{0, 0, 100, 60};
  HWND window = bar.Create(nullptr, parent, &place);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(listener.created, window);
  // The upper half of the style is WS_CHILD, WS_VISIBLE, WS_CLIPSIBLINGS and WS_CLIPCHILDREN
  // together. The lower half, masked out here, depends on the window class.
  EXPECT_EQ(DWORD(GetWindowLongW(window, GWL_STYLE)) & 0xFFFF0000u, 0x56000000u);
  DestroyWindow(window);
}

// A command target that records what reaches it and enables every item but the last.
class Target : public IChecksTarget {
 public:
  // COM asks for a null result pointer when an interface is refused.
  HRESULT QueryInterface(REFIID, void **ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++count; }
  // Reaching 0 deletes nothing, as the target lives on the test's stack. The count starts at 1 for
  // the test's own reference and only shows what the bar takes and gives back.
  ULONG Release() override { return --count; }
  HRESULT OnCommand(UINT id, WPARAM, LPARAM) override {
    commands.push_back(id);
    return S_OK;
  }
  HRESULT OnCommandState(UINT id, vEx *state) override {
    state->Enable(id != ID_TEST_CUT);
    return S_OK;
  }
  ULONG count = 1;
  std::vector<UINT> commands;
};

bool Enabled(HWND toolbar, UINT id) { return SendMessageW(toolbar, TB_ISBUTTONENABLED, id, 0) != 0; }

class ChecksToolbar : public LogoWindow {
 protected:
  void Make(CToolBarEx &bar) {
    ASSERT_TRUE(bar.Create(parent, IDR_TESTBAR));
    SetWindowPos(bar.GetHwnd(), nullptr, 0, 0, 300, 60, SWP_NOZORDER | SWP_SHOWWINDOW);
    // The tests below reach the inner toolbar as windows[0], so there must be exactly one.
    ASSERT_EQ(bar.windows.size(), 1u);
  }
};

TEST_F(ChecksToolbar, FixedTrackSize) {
  CToolBarEx bar;
  Make(bar);
  MINMAXINFO info{};
  info.ptMaxTrackSize = POINT{5000, 5000};
  SendMessageW(bar.GetHwnd(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  const SIZE content = bar.ContentSize();
  EXPECT_GT(content.cx, 4 * 16);
  // No border: the margins alone, 24 at the sides and 10 above and below.
  EXPECT_EQ(info.ptMinTrackSize.x, content.cx + 24 + 24 + 4);
  // The same sum as in ChecksTrackSize: 4 more in width, 1 less in height.
  EXPECT_EQ(info.ptMinTrackSize.y, content.cy + 10 + 10 - 1);
  EXPECT_EQ(info.ptMaxTrackSize.x, info.ptMinTrackSize.x);
  EXPECT_EQ(info.ptMaxTrackSize.y, info.ptMinTrackSize.y);
  // The band's own extended style loses the control-parent bit.
  EXPECT_EQ(GetWindowLongW(bar.GetHwnd(), GWL_EXSTYLE) & WS_EX_CONTROLPARENT, 0);
  DestroyWindow(bar.GetHwnd());
}

TEST_F(ChecksToolbar, ColoursWithoutAWindowDrawNothing) {
  CToolBarEx bar;
  // Without a window there is no size to draw a plate for. The colours are set first on purpose:
  // the plate must appear once Make creates the window.
  bar.SetColors(0x858280, 0x858280);
  EXPECT_TRUE(bar.Plate().IsEmpty());
  Make(bar);
  // Made with the window, for the band's content and margins.
  EXPECT_EQ(bar.Plate().Width(), bar.ContentSize().cx + 48);
  EXPECT_EQ(bar.Plate().Height(), bar.ContentSize().cy + 20);
  DestroyWindow(bar.GetHwnd());
}

TEST_F(ChecksToolbar, StatesAndCommandsGoToTheTarget) {
  CToolBarEx bar;
  Make(bar);
  HWND toolbar = bar.windows[0];
  // Without a target every item is disabled and commands are dropped.
  bar.UpdateCmdUI(0);
  for (UINT id : {ID_TEST_NEW, ID_TEST_OPEN, ID_TEST_SAVE, ID_TEST_CUT}) EXPECT_FALSE(Enabled(toolbar, id)) << id;
  SendMessageW(bar.GetHwnd(), WM_COMMAND, ID_TEST_NEW, reinterpret_cast<LPARAM>(toolbar));
  Target target;
  bar.SetCommandTarget(&target);
  // One reference is the test's, the second the bar's.
  EXPECT_EQ(target.count, 2u);
  bar.UpdateCmdUI(0);
  EXPECT_TRUE(Enabled(toolbar, ID_TEST_NEW));
  EXPECT_TRUE(Enabled(toolbar, ID_TEST_SAVE));
  EXPECT_FALSE(Enabled(toolbar, ID_TEST_CUT));
  SendMessageW(bar.GetHwnd(), WM_COMMAND, ID_TEST_SAVE, reinterpret_cast<LPARAM>(toolbar));
  // Only the second command is listed: the ID_TEST_NEW sent before there was a target was dropped,
  // not kept for later.
  EXPECT_EQ(target.commands, std::vector<UINT>{ID_TEST_SAVE});
  DestroyWindow(bar.GetHwnd());
  // The target is declared after the bar and so goes out of scope first. The bar has to let go of
  // it before that.
  bar.SetCommandTarget(nullptr);
  EXPECT_EQ(target.count, 1u);
}

TEST_F(ChecksToolbar, TheToolbarOnItsPlate) {
  CToolBarEx bar;
  Make(bar);
  bar.SetColors(0x858280, ShadeColor(0x858280, -10));
  // The window gets exactly its track size, so the picture holds the whole plate and nothing
  // beyond it.
  const SIZE size = ChecksTrackSize(bar.ContentSize(), bar.BorderAndMargins());
  SetWindowPos(bar.GetHwnd(), nullptr, 0, 0, size.cx, size.cy, SWP_NOZORDER);
  bar.UpdateCmdUI(0);
  // RDW_UPDATENOW with RDW_ALLCHILDREN paints the band and the toolbar in it before the call
  // returns, ahead of the comparison.
  RedrawWindow(bar.GetHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  qvtest::ui::Pump();
  usertest::ExpectMatchesGolden(bar.GetHwnd(), "front_checks_toolbar");
  DestroyWindow(bar.GetHwnd());
}

}  // namespace
