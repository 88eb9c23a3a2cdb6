// The owner-drawn toolbar, its tip window and the tip's drop shadow: geometry, presses,
// images, state updates from the owner, tip texts and timing, and the shadow's alpha plane.
#include <gtest/gtest.h>
#include <win32/qvtest.h>
#include <win32/toolbar.h>
#include <win32/win32.h>

#include <functional>
#include <string>
#include <vector>

#include "bars/shadow.h"
#include "bars/toolbar.h"
#include "bars/toolbar2.h"
#include "gdi/surface_dc.h"
#include "image/dib.h"
#include "support/test_env.h"
#include "user/golden.h"
#include "windows/cmdui.h"
#include "windows/windows_rc.h"
#include "windows/winhelpers.h"

namespace {

// The toolbar's parent: counts the commands it gets and answers the command-state query
// through a test's function.
class Owner : public bWnd {
 public:
  std::vector<std::pair<WPARAM, LPARAM>> commands;
  std::function<void(UINT, vEx *)> answer;
  void RouteMessage(UINT message, WPARAM *wParam, LPARAM *lParam) override {
    if (message == WM_COMMAND) {
      commands.emplace_back(*wParam, *lParam);
      return;
    }
    if (message == CmdUIMessage()) {
      if (answer) answer(UINT(*wParam & 0xFFFF), reinterpret_cast<vEx *>(*lParam));
      return;
    }
    bWnd::RouteMessage(message, wParam, lParam);
  }
};

TOOLBUTTON2 Button(int image, int command, BYTE state = TBSTATE_ENABLED, const WCHAR *text = nullptr) {
  TOOLBUTTON2 b{};
  b.image = image;
  b.command = command;
  b.state = state;
  b.text = text;
  return b;
}
TOOLBUTTON2 Separator(BYTE state = 0) {
  TOOLBUTTON2 b{};
  b.style = TOOLBUTTON2_SEPARATOR;
  b.state = state;
  return b;
}

// A strip of 16 x 16 images, image i filled with colours[i]: 24-bit, or 4-bit with the
// colours as its table.
HBITMAP Strip(int bits, const std::vector<COLORREF> &colours) {
  CDib dib;
  const int count = int(colours.size());
  if (!dib.Create(16 * count, 16, bits)) return nullptr;
  if (bits == 4) {
    for (int i = 0; i < count; ++i)
      dib.ColorTable()[i] = RGBQUAD{GetBValue(colours[size_t(i)]), GetGValue(colours[size_t(i)]),
                                    GetRValue(colours[size_t(i)]), 0};
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16 * count; x += 2) {
        const BYTE index = BYTE(x / 16);
        dib.Row(y)[x / 2] = BYTE(index << 4 | index);
      }
    return dib.CreateBitmap();
  }
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16 * count; ++x) {
      BYTE *p = dib.Row(y) + 3 * x;
      const COLORREF c = colours[size_t(x / 16)];
      p[0] = GetBValue(c);
      p[1] = GetGValue(c);
      p[2] = GetRValue(c);
    }
  return dib.CreateBitmap();
}

class Toolbar : public ::testing::Test {
 protected:
  void SetUp() override {
    owner.SetClassName(bWnd::WindowClassName());
    ASSERT_TRUE(owner.Create(WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, 0, u"frame", 100, 100, 400, 200, 0, nullptr));
    ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE, owner.GetHwnd(), 0, u"", 0, 0, 300, 30, 7, nullptr));
  }
  void TearDown() override {
    if (IsWindow(owner.GetHwnd())) DestroyWindow(owner.GetHwnd());
  }
  void Load(std::vector<TOOLBUTTON2> buttons, HBITMAP strip = nullptr, int images = 0) {
    bar.SetButtons(buttons.data(), int(buttons.size()), strip, images, false);
  }
  LRESULT Mouse(UINT message, int x, int y, WPARAM keys = 0) {
    return SendMessageW(bar.GetHwnd(), message, keys, MAKELPARAM(x, y));
  }
  void Click(int x, int y) {
    Mouse(WM_LBUTTONDOWN, x, y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, x, y);
  }
  Owner owner;
  CToolBar2 bar;
};

TEST_F(Toolbar, CellsSeparatorsAndHitEdges) {
  Load({Button(0, 11), Separator(), Button(1, 12), Button(2, 13)});
  const RECT expected[] = {{2, 2, 22, 22}, {24, 2, 28, 22}, {30, 2, 50, 22}, {52, 2, 72, 22}};
  ASSERT_EQ(bar.VisibleCount(), 4);
  for (int v = 0; v < 4; ++v) {
    const RECT r = bar.GetButtonRect(v);
    EXPECT_TRUE(EqualRect(&r, &expected[v])) << "cell " << v << ": " << r.left << "," << r.top << "," << r.right
                                             << "," << r.bottom;
  }
  EXPECT_EQ(bar.minimum.cx, 4 + 20 + 2 + 4 + 2 + 20 + 2 + 20);
  EXPECT_EQ(bar.minimum.cy, 24);
  struct Hit {
    int x, y, index;
  } hits[] = {{2, 10, -1},  {3, 10, 0},  {21, 10, 0},  {22, 10, -1}, {23, 10, -1}, {25, 10, 1},
              {31, 2, 2},   {31, 21, 2}, {31, 1, -1},  {31, 22, -1}, {71, 10, 3},  {72, 10, -1}};
  for (const Hit &h : hits) EXPECT_EQ(bar.HitTest(POINT{h.x, h.y}), h.index) << h.x << "," << h.y;
  MINMAXINFO info{};
  SendMessageW(bar.GetHwnd(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.ptMinTrackSize.x, 74);
  EXPECT_EQ(info.ptMaxTrackSize.y, 24);
}

TEST_F(Toolbar, ReleaseOnTheButtonSendsOneCommandAndBesideItNone) {
  Load({Button(0, 11), Button(1, 12)});
  Click(10, 10);
  ASSERT_EQ(owner.commands.size(), 1u);
  EXPECT_EQ(LOWORD(owner.commands[0].first), 11);
  EXPECT_EQ(owner.commands[0].second, reinterpret_cast<LPARAM>(bar.GetHwnd()));
  EXPECT_EQ(bar.pressed, -1);
  EXPECT_EQ(bar.VisibleButton(0).state & TBSTATE_PRESSED, 0);
  // Pressed on the first, released on the second or in the gap: nothing.
  Mouse(WM_LBUTTONDOWN, 10, 10, MK_LBUTTON);
  EXPECT_EQ(bar.pressed, 0);
  EXPECT_NE(bar.VisibleButton(0).state & TBSTATE_PRESSED, 0);
  Mouse(WM_LBUTTONUP, 23, 10);
  EXPECT_EQ(owner.commands.size(), 1u);
  EXPECT_EQ(bar.pressed, -1);
}

TEST_F(Toolbar, LockedPressNeitherFollowsNorReleases) {
  Load({Button(0, 11), Button(1, 12)});
  Mouse(WM_LBUTTONDOWN, 10, 10, MK_LBUTTON);
  bar.stateBits |= 2;
  Mouse(WM_MOUSEMOVE, 35, 10, MK_LBUTTON);
  EXPECT_EQ(bar.pressed, 0);
  Mouse(WM_LBUTTONUP, 35, 10);
  EXPECT_EQ(bar.pressed, 0);
  EXPECT_NE(bar.VisibleButton(0).state & TBSTATE_PRESSED, 0);
  EXPECT_TRUE(owner.commands.empty());
}

TEST_F(Toolbar, DisabledButtonSendsNothingAndHasAGreyImage) {
  const COLORREF colour = RGB(200, 40, 10);
  Load({Button(0, 11, 0)}, Strip(24, {colour}), 1);
  Click(10, 10);
  EXPECT_TRUE(owner.commands.empty());
  ASSERT_EQ(bar.grey.BitCount(), 32);
  const BYTE *pixel = bar.grey.Row(3) + 4 * 5;
  const int level = 64 + (200 + 40 + 10) * 127 / 766;
  EXPECT_EQ(pixel[0], level);
  EXPECT_EQ(pixel[1], level);
  EXPECT_EQ(pixel[2], level);
  EXPECT_EQ(pixel[3], 255);
}

TEST_F(Toolbar, ButtonFaceOfAStripBelow32BitsIsTransparent) {
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  for (int bits : {24, 4}) {
    SCOPED_TRACE(bits);
    Load({Button(0, 11), Button(1, 12)}, Strip(bits, {face, RGB(0, 0, 0)}), 2);
    ASSERT_EQ(bar.images.BitCount(), 32);
    EXPECT_EQ(bar.cell.cx, 16);
    EXPECT_EQ(bar.images.Row(4)[4 * 3 + 3], 0);        // image 0: the face colour
    EXPECT_EQ(bar.images.Row(4)[4 * 20 + 3], 255);     // image 1: black
    EXPECT_EQ(bar.grey.Row(4)[4 * 3 + 3], 0);
  }
}

TEST_F(Toolbar, StateUpdateTakesAnswersDisablesTheRestAndRebuildsTheVisibleList) {
  Load({Button(0, 11), Separator(), Button(1, 12), Separator(), Separator(), Button(2, 13), Separator(TBSTATE_HIDDEN),
        Button(3, 14)});
  owner.answer = [](UINT id, vEx *record) {
    if (id == 11) record->Enable(1);
    if (id == 12) record->Show(0);
    if (id == 14) record->SetCheck(1);
  };
  bar.UpdateStates(owner.GetHwnd(), CmdUIMessage(), 1);
  std::vector<int> commands;
  for (int v = 0; v < bar.VisibleCount(); ++v)
    commands.push_back(bar.VisibleButton(v).style ? 0 : bar.VisibleButton(v).command);
  // 12 hidden; the separator after the first separator and the hidden one left out.
  EXPECT_EQ(commands, (std::vector<int>{11, 0, 13, 14}));
  EXPECT_NE(bar.buttons[0].state & TBSTATE_ENABLED, 0);
  EXPECT_EQ(bar.buttons[5].state & TBSTATE_ENABLED, 0);  // 13 not answered
  EXPECT_EQ(bar.buttons[7].state, TBSTATE_ENABLED | TBSTATE_CHECKED);
  // Mode 0 does nothing.
  owner.answer = nullptr;
  bar.UpdateStates(owner.GetHwnd(), CmdUIMessage(), 0);
  EXPECT_NE(bar.buttons[0].state & TBSTATE_ENABLED, 0);
}

TEST_F(Toolbar, TipTextFromTheOwnerBeforeTheButtonsOwn) {
  static const WCHAR own[] = u"Own text";
  Load({Button(0, 11, TBSTATE_ENABLED, own), Button(1, 12, TBSTATE_ENABLED, own)});
  owner.answer = [](UINT id, vEx *record) {
    if (id == 12) {
      record->SetText(u"first");
      record->SetText(u"ignored");
    }
  };
  EXPECT_EQ(bar.GetTipText(0), u"Own text");
  EXPECT_EQ(bar.GetTipText(1), u"first");
  EXPECT_EQ(bar.GetTipText(2), u"");
  owner.answer = [](UINT, vEx *record) {
    record->SetText(u"a");
    record->PutText(u"replaced");
  };
  EXPECT_EQ(bar.GetTipText(0), u"replaced");
}

TEST_F(Toolbar, TextGivenAsAnOffsetFromTheDescriptorArray) {
  struct Block {
    TOOLBUTTON2 button;
    WCHAR text[8];
  } block{Button(0, 11), u"offset"};
  block.button.text = reinterpret_cast<const WCHAR *>(offsetof(Block, text));
  bar.SetButtons(&block.button, 1, nullptr, 0, false);
  EXPECT_EQ(bar.ButtonText(bar.VisibleButton(0)), u"offset");
}

TEST_F(Toolbar, TipAppearsAfterTheDelayAndGoesAfterTwoSeconds) {
  static const WCHAR own[] = u"Open";
  Load({Button(0, 11, TBSTATE_ENABLED, own)});
  owner.answer = [](UINT, vEx *record) { record->SetText(u"Open file"); };
  qvtest::ui::UseTestClock();
  POINT at{10, 10};
  ClientToScreen(bar.GetHwnd(), &at);
  qvtest::ui::MoveTo(at.x, at.y);
  qvtest::ui::Pump();
  EXPECT_EQ(bar.hot, 0);
  EXPECT_FALSE(bar.tip.GetHwnd());
  qvtest::ui::AdvanceClock(300);
  qvtest::ui::Pump();
  EXPECT_FALSE(bar.tip.GetHwnd());
  qvtest::ui::AdvanceClock(40);
  qvtest::ui::Pump();
  ASSERT_TRUE(bar.tip.GetHwnd());
  EXPECT_TRUE(IsWindowVisible(bar.tip.GetHwnd()));
  EXPECT_EQ(bar.tip.text, u"Open file");
  EXPECT_TRUE(bar.tip.shadow.GetHwnd());
  qvtest::ui::AdvanceClock(2010);
  qvtest::ui::Pump();
  EXPECT_FALSE(bar.tip.GetHwnd());
  qvtest::ui::UseRealClock();
}

TEST_F(Toolbar, TipGoesAtOnceWhenTheButtonGoesDown) {
  static const WCHAR own[] = u"Open";
  Load({Button(0, 11, TBSTATE_ENABLED, own)});
  qvtest::ui::UseTestClock();
  POINT at{10, 10};
  ClientToScreen(bar.GetHwnd(), &at);
  qvtest::ui::MoveTo(at.x, at.y);
  qvtest::ui::Pump();
  qvtest::ui::AdvanceClock(340);
  qvtest::ui::Pump();
  ASSERT_TRUE(bar.tip.GetHwnd());
  Mouse(WM_LBUTTONDOWN, 10, 10, MK_LBUTTON);
  EXPECT_FALSE(bar.tip.GetHwnd());
  EXPECT_EQ(bar.pressed, 0);
  Mouse(WM_LBUTTONUP, 10, 10);
  qvtest::ui::UseRealClock();
}

TEST_F(Toolbar, LeaveCheckEvery33msDropsTheHotAndThePressedButton) {
  Load({Button(0, 11), Button(1, 12)});
  qvtest::ui::UseTestClock();
  POINT inside{10, 10}, outside{10, 150};
  ClientToScreen(bar.GetHwnd(), &inside);
  ClientToScreen(bar.GetHwnd(), &outside);
  // The first move starts the check at t = 0; the pump at 40 ms runs it, the next one is
  // due 33 ms later, at 73 ms.
  qvtest::ui::MoveTo(inside.x, inside.y);
  qvtest::ui::Pump();
  ASSERT_EQ(bar.hot, 0);
  EXPECT_NE(bar.stateBits & 1, 0u);
  qvtest::ui::AdvanceClock(40);
  qvtest::ui::Pump();
  EXPECT_EQ(bar.hot, 0);  // still inside
  // Then the pointer leaves (the move goes to the owner): nothing until the check at 73 ms.
  qvtest::ui::MoveTo(outside.x, outside.y);
  qvtest::ui::AdvanceClock(30);
  qvtest::ui::Pump();
  EXPECT_EQ(bar.hot, 0);
  qvtest::ui::AdvanceClock(5);
  qvtest::ui::Pump();
  EXPECT_EQ(bar.hot, -1);
  EXPECT_EQ(bar.stateBits & 1, 0u);
  // A pressed button that is not locked is released the same way.
  qvtest::ui::MoveTo(inside.x, inside.y);
  qvtest::ui::Pump();
  bar.SetPressed(1);
  qvtest::ui::MoveTo(outside.x, outside.y);
  qvtest::ui::AdvanceClock(40);
  qvtest::ui::Pump();
  EXPECT_EQ(bar.pressed, -1);
  EXPECT_EQ(bar.VisibleButton(1).state & TBSTATE_PRESSED, 0);
  qvtest::ui::UseRealClock();
}

// The owner with the tip over it as the screen shows them: the owner's capture with the
// layered shadow composited, the tip's own picture put on it within the tip's region.
TEST_F(Toolbar, TipWithItsSoftShadowAsCaptured) {
  static const WCHAR own[] = u"Open";
  Load({Button(0, 11, TBSTATE_ENABLED, own)});
  owner.answer = [](UINT, vEx *record) { record->SetText(u"Open a file"); };
  qvtest::ui::UseTestClock();
  POINT at{10, 10};
  ClientToScreen(bar.GetHwnd(), &at);
  qvtest::ui::MoveTo(at.x, at.y);
  qvtest::ui::Pump();
  qvtest::ui::AdvanceClock(340);
  qvtest::ui::Pump();
  HWND tip = bar.tip.GetHwnd();
  ASSERT_TRUE(tip);
  ASSERT_TRUE(bar.tip.shadow.GetHwnd());
  EXPECT_TRUE(IsWindowVisible(bar.tip.shadow.GetHwnd()));
  const std::string ownerShot = qvtest::Home() + "/tip-owner.png", tipShot = qvtest::Home() + "/tip-alone.png";
  ASSERT_TRUE(qvtest::ui::CaptureWindow(owner.GetHwnd(), ownerShot));
  ASSERT_TRUE(qvtest::ui::CaptureWindow(tip, tipShot));
  HBITMAP picture = qv::gdi::ReadPng(ownerShot), tipPicture = qv::gdi::ReadPng(tipShot);
  ASSERT_TRUE(picture && tipPicture);
  RECT ownerRect{}, tipRect{};
  GetWindowRect(owner.GetHwnd(), &ownerRect);
  GetWindowRect(tip, &tipRect);
  HDC to = CreateCompatibleDC(nullptr), from = CreateCompatibleDC(nullptr);
  HGDIOBJ oldTo = SelectObject(to, picture), oldFrom = SelectObject(from, tipPicture);
  const POINT offset{tipRect.left - ownerRect.left, tipRect.top - ownerRect.top};
  HRGN shape = CreateRectRgn(0, 0, 0, 0);
  if (GetWindowRgn(tip, shape) != ERROR) {
    OffsetRgn(shape, offset.x, offset.y);
    SelectClipRgn(to, shape);
  }
  DeleteObject(shape);
  BitBlt(to, offset.x, offset.y, tipRect.right - tipRect.left, tipRect.bottom - tipRect.top, from, 0, 0, SRCCOPY);
  SelectClipRgn(to, nullptr);
  // The shadow darkens the owner beside and below the tip, not above it.
  const COLORREF below = GetPixel(to, offset.x + 10, offset.y + (tipRect.bottom - tipRect.top) + 1);
  const COLORREF above = GetPixel(to, offset.x + 10, offset.y - 3);
  auto sum = [](COLORREF c) { return GetRValue(c) + GetGValue(c) + GetBValue(c); };
  EXPECT_LT(sum(below), sum(above));
  SelectObject(to, oldTo);
  SelectObject(from, oldFrom);
  DeleteDC(to);
  DeleteDC(from);
  usertest::ExpectMatchesGolden(picture, "classlib_bars_tip_shadow");
  DeleteObject(picture);
  DeleteObject(tipPicture);
  qvtest::ui::UseRealClock();
}

TEST(SimpleTip, NearTheRightEdgeMovesLeftIntoTheWorkArea) {
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  CSimpleTip tip;
  const RECT r = tip.ComputeRect(work.right - 5, work.top + 10, u"a tip text");
  EXPECT_EQ(r.right, work.right);
  EXPECT_GT(r.right - r.left, 16);
  EXPECT_EQ(r.top, work.top + 10);
}

// A 20 x 10 owner as the tip's shadow sees it: extension 4, offset 2, opacity 128.
std::vector<uint32_t> TipShadow(COLORREF colour) {
  const int w = 28, h = 18;
  std::vector<BYTE> source(size_t(w * h), 0);
  for (int y = 4; y < 14; ++y)
    for (int x = 4; x < 24; ++x) source[size_t(y * w + x)] = 128;
  return CWndShadow::ShadePixels(source, w, h, 4, 4, 2, 2, 128, colour);
}

TEST(WndShadow, AlphaPlaneIsBlurredAndTransparentUnderTheOwner) {
  const std::vector<uint32_t> pixels = TipShadow(RGB(255, 0, 0));
  auto alpha = [&](int x, int y) { return int(pixels[size_t(y * 28 + x)] >> 24); };
  // Under the owner (source at +2, +2 inside it): fully transparent.
  for (int y = 2; y < 12; ++y)
    for (int x = 2; x < 22; ++x) ASSERT_EQ(pixels[size_t(y * 28 + x)], 0u) << x << "," << y;
  // Beside the owner the blurred alpha fades outwards, below the opacity.
  EXPECT_GT(alpha(22, 7), 0);
  EXPECT_LT(alpha(22, 7), 128);
  EXPECT_GT(alpha(22, 7), alpha(24, 7));
  EXPECT_GE(alpha(24, 7), alpha(26, 7));
  EXPECT_EQ(alpha(27, 17), 0);
  // The weights: at (22, 7) the kernel reaches columns 18..25 and rows 3..10.
  long long inside = 0, all = 0;
  for (int dy = -4; dy < 4; ++dy)
    for (int dx = -4; dx < 4; ++dx) {
      const int w = std::max(0, 16 - dx * dx - dy * dy);
      all += w;
      if (22 + dx >= 4 && 22 + dx < 24 && 7 + dy >= 4 && 7 + dy < 14) inside += w;
    }
  EXPECT_EQ(alpha(22, 7), int(inside * 128 / all));
  // The colour is premultiplied by the alpha.
  const uint32_t p = pixels[size_t(7 * 28 + 22)];
  EXPECT_EQ(int((p >> 16) & 0xFF), alpha(22, 7));
  EXPECT_EQ(p & 0xFFFF, 0u);
}

TEST(WndShadow, NoShadowWithoutUpdateLayeredWindow) {
  HWND owner = CreateWindowExW(WS_EX_TOOLWINDOW, bWnd::WindowClassName(), u"tip", WS_POPUP | WS_VISIBLE, 50, 50, 20,
                               10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(owner);
  {
    CWndShadow shadow;
    shadow.updateLayered = nullptr;
    EXPECT_FALSE(shadow.Create(owner));
    EXPECT_FALSE(shadow.GetHwnd());
    CWndShadow drawn;
    ASSERT_TRUE(drawn.Create(owner));
    RECT r{};
    GetWindowRect(drawn.GetHwnd(), &r);
    EXPECT_EQ(r.left, 50 + 3 - 5);
    EXPECT_EQ(r.right - r.left, 30);
    EXPECT_EQ(drawn.lastSize.cx, 30);
    EXPECT_NE(GetWindowLongPtrW(drawn.GetHwnd(), GWL_EXSTYLE) & WS_EX_LAYERED, 0);
  }
  DestroyWindow(owner);
}

TEST(SimpleTip, KeptInsideTheWorkAreaNearEveryEdge) {
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  CSimpleTip tip;
  const RECT wide = tip.ComputeRect(work.left + 100, work.top + 100, u"a tip text");
  const int w = wide.right - wide.left, h = wide.bottom - wide.top;
  struct Case {
    const char *name;
    int x, y;
    int left, top;  // where the tip ends up
  } cases[] = {
      {"inside", work.left + 100, work.top + 100, work.left + 100, work.top + 100},
      {"near the right edge", work.right - 5, work.top + 10, work.right - w, work.top + 10},
      {"near the bottom edge", work.left + 10, work.bottom - 3, work.left + 10, work.bottom - h},
      {"in the lower right corner", work.right - 1, work.bottom - 1, work.right - w, work.bottom - h},
      {"left of the work area", work.left - 40, work.top + 10, work.left, work.top + 10},
      {"above the work area", work.left + 10, work.top - 40, work.left + 10, work.top},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const RECT r = tip.ComputeRect(c.x, c.y, u"a tip text");
    EXPECT_EQ(r.left, c.left);
    EXPECT_EQ(r.top, c.top);
    EXPECT_EQ(r.right - r.left, w);
    EXPECT_EQ(r.bottom - r.top, h);
  }
  // Without a text the tip is 256 x 16 and the margins.
  tip.SetMargins(3, 5, 7, 11);
  const RECT empty = tip.ComputeRect(work.left + 10, work.top + 10, u"");
  EXPECT_EQ(empty.right - empty.left, 256 + 3 + 7);
  EXPECT_EQ(empty.bottom - empty.top, 16 + 5 + 11);
}

int g_layeredUpdates = 0;
BOOL CountingUpdate(HWND window, HDC screen, POINT *at, SIZE *size, HDC source, POINT *from, COLORREF key,
                    BLENDFUNCTION *blend, DWORD flags) {
  ++g_layeredUpdates;
  return UpdateLayeredWindow(window, screen, at, size, source, from, key, blend, flags);
}

TEST(SimpleTip, ShadowFollowsAndIsRenderedOnlyForANewSize) {
  HWND below = CreateWindowExW(0, bWnd::WindowClassName(), u"below", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr,
                               nullptr, nullptr, nullptr);
  ASSERT_TRUE(below);
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  CSimpleTip tip;
  tip.SetRoundCorners(5, 5);
  tip.shadow.updateLayered = &CountingUpdate;
  g_layeredUpdates = 0;
  // Near the lower right corner: the tip stays inside the work area, its shadow behind it.
  EXPECT_EQ(tip.ShowAt(below, work.right - 2, work.bottom - 2, u"Near the corner"), 1);
  HWND window = tip.GetHwnd(), shadow = tip.shadow.GetHwnd();
  ASSERT_TRUE(window && shadow);
  EXPECT_TRUE(IsWindowVisible(shadow));
  RECT r{}, s{};
  GetWindowRect(window, &r);
  GetWindowRect(shadow, &s);
  EXPECT_EQ(r.right, work.right);
  EXPECT_EQ(r.bottom, work.bottom);
  const RECT expected = tip.shadow.GetShadowRect(window);
  EXPECT_TRUE(EqualRect(&s, &expected));
  EXPECT_EQ(s.left, r.left + 2 - 4);
  EXPECT_EQ(s.bottom, r.bottom + 2 + 4);
  EXPECT_EQ(GetWindow(window, GW_HWNDNEXT), shadow);
  const int rendered = g_layeredUpdates;
  EXPECT_GE(rendered, 1);
  // Moved without a new size: repositioned, not rendered again.
  EXPECT_EQ(tip.ShowAt(below, work.left + 40, work.top + 30, u"Near the corner"), 1);
  GetWindowRect(shadow, &s);
  EXPECT_EQ(s.left, work.left + 40 + 2 - 4);
  EXPECT_EQ(g_layeredUpdates, rendered);
  SetWindowPos(window, nullptr, work.left + 60, work.top + 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_EQ(g_layeredUpdates, rendered);
  // A longer text makes a wider tip: rendered once more.
  tip.ShowAt(below, work.left + 40, work.top + 30, u"Near the corner, and a good deal longer");
  EXPECT_EQ(g_layeredUpdates, rendered + 1);
  // Clicks go through the tip and its shadow.
  EXPECT_EQ(SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(r.left + 3, r.top + 3)), HTTRANSPARENT);
  EXPECT_NE(GetWindowLongPtrW(shadow, GWL_EXSTYLE) & WS_EX_TRANSPARENT, 0);
  // Hiding the tip destroys both windows.
  tip.Destroy();
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(IsWindow(shadow));
  DestroyWindow(below);
}

TEST_F(Toolbar, DoUIWithoutAnAnswerDisablesButKeepsCheckedAndHidden) {
  Load({Button(0, 11, TBSTATE_ENABLED | TBSTATE_CHECKED), Button(1, 12, TBSTATE_ENABLED | TBSTATE_HIDDEN),
        Button(2, 13, TBSTATE_ENABLED)});
  bar.DoUI(owner.GetHwnd(), CmdUIMessage(), 1);
  EXPECT_EQ(bar.buttons[0].state, TBSTATE_CHECKED);
  EXPECT_EQ(bar.buttons[1].state, TBSTATE_HIDDEN);
  EXPECT_EQ(bar.buttons[2].state, 0);
  EXPECT_EQ(bar.VisibleCount(), 2);
  // Apply 0 does nothing.
  owner.answer = [](UINT, vEx *record) { record->Enable(1); };
  bar.DoUI(owner.GetHwnd(), CmdUIMessage(), 0);
  EXPECT_EQ(bar.buttons[2].state, 0);
  bar.DoUI(owner.GetHwnd(), CmdUIMessage(), 1);
  EXPECT_EQ(bar.buttons[2].state, TBSTATE_ENABLED);
}

TEST_F(Toolbar, DoubledSeparatorsAppearOnce) {
  struct Case {
    const char *name;
    std::vector<TOOLBUTTON2> buttons;
    std::vector<int> shown;  // commands, 0 for a separator
  } cases[] = {
      {"two in a row", {Button(0, 11), Separator(), Separator(), Button(1, 12)}, {11, 0, 12}},
      {"around a hidden button", {Button(0, 11), Separator(), Button(1, 12, TBSTATE_HIDDEN), Separator(), Button(2, 13)},
       {11, 0, 13}},
      {"a hidden one between", {Button(0, 11), Separator(TBSTATE_HIDDEN), Separator(), Button(1, 12)}, {11, 0, 12}},
      {"three in a row", {Separator(), Separator(), Separator(), Button(0, 11)}, {0, 11}},
  };
  owner.answer = [](UINT, vEx *record) { record->Enable(1); };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Load(c.buttons);
    bar.DoUI(owner.GetHwnd(), CmdUIMessage(), 1);
    std::vector<int> shown;
    for (int v = 0; v < bar.VisibleCount(); ++v)
      shown.push_back(bar.VisibleButton(v).style ? 0 : bar.VisibleButton(v).command);
    EXPECT_EQ(shown, c.shown);
  }
}

// A toolbar that counts its clicks instead of sending them.
class ClickCounter : public CToolBar2 {
 public:
  std::vector<int> clicked;
  void OnClick(int, int command) override { clicked.push_back(command); }
};

TEST(Toolbar2, CreatedNamedWithColoursClearedAndClicksThroughOnClick) {
  Owner owner;
  owner.SetClassName(bWnd::WindowClassName());
  ASSERT_TRUE(owner.Create(WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, 0, u"frame", 100, 100, 400, 200, 0, nullptr));
  ClickCounter bar;
  ASSERT_TRUE(bar.Create(owner.GetHwnd()));
  WCHAR name[32]{};
  GetWindowTextW(bar.GetHwnd(), name, 32);
  EXPECT_EQ(std::u16string(name), u"toolbar");
  EXPECT_NE(GetWindowLongPtrW(bar.GetHwnd(), GWL_EXSTYLE) & WS_EX_CONTROLPARENT, 0);
  EXPECT_TRUE(IsWindowVisible(bar.GetHwnd()));
  MoveWindow(bar.GetHwnd(), 0, 0, 300, 30, TRUE);
  // The checked faces follow the face colour.
  bar.SetColors(RGB(250, 250, 250), RGB(120, 130, 140));
  EXPECT_EQ(bar.checkedDark, ShadeColor(RGB(120, 130, 140), -30));
  EXPECT_EQ(bar.checkedLight, ShadeColor(RGB(120, 130, 140), 30));
  bar.SetPressedColor(RGB(1, 2, 3));
  EXPECT_EQ(bar.pressedColor, RGB(1, 2, 3));
  TOOLBUTTON2 buttons[2]{};
  buttons[0].command = 11, buttons[0].state = TBSTATE_ENABLED;
  buttons[1].command = 12, buttons[1].image = 1, buttons[1].state = TBSTATE_ENABLED;
  bar.SetButtons(buttons, 2, Strip(24, {RGB(255, 0, 0), RGB(0, 0, 255)}), 2, false);
  SendMessageW(bar.GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
  SendMessageW(bar.GetHwnd(), WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
  EXPECT_EQ(bar.clicked, (std::vector<int>{11}));
  EXPECT_TRUE(owner.commands.empty());
  // Cleared: no buttons, images, minimum size or answered texts.
  bar.tipPool.insert(u"answered");
  bar.Clear();
  EXPECT_EQ(bar.VisibleCount(), 0);
  EXPECT_TRUE(bar.buttons.empty());
  EXPECT_TRUE(bar.images.IsEmpty());
  EXPECT_TRUE(bar.grey.IsEmpty());
  EXPECT_EQ(bar.imageCount, 0);
  EXPECT_EQ(bar.minimum.cx, 0);
  EXPECT_EQ(bar.minimum.cy, 0);
  EXPECT_EQ(bar.hot, -1);
  EXPECT_EQ(bar.pressed, -1);
  EXPECT_TRUE(bar.tipPool.empty());
  EXPECT_EQ(bar.ButtonText(0), u"");
  DestroyWindow(owner.GetHwnd());
}

// ---- the toolbar band ----

class Band : public ::testing::Test {
 protected:
  void SetUp() override { MakeOwner(WS_OVERLAPPEDWINDOW | WS_VISIBLE); }
  void TearDown() override {
    if (IsWindow(owner.GetHwnd())) DestroyWindow(owner.GetHwnd());
  }
  void MakeOwner(DWORD style) {
    owner.SetClassName(bWnd::WindowClassName());
    ASSERT_TRUE(owner.Create(style, nullptr, 0, u"frame", 100, 100, 400, 200, 0, nullptr));
  }
  void Make(UINT first) {
    ASSERT_TRUE(band.Create(owner.GetHwnd(), first));
    MoveWindow(band.GetHwnd(), 0, 0, 380, 40, TRUE);
    ShowWindow(band.GetHwnd(), SW_SHOWNA);
  }
  RECT Placed(size_t i) {
    RECT r{};
    GetWindowRect(band.windows[i], &r);
    MapWindowPoints(nullptr, band.GetHwnd(), reinterpret_cast<POINT *>(&r), 2);
    return r;
  }
  // The tip the band answers for button `index` of toolbar `i`, asked as its toolbar asks.
  std::u16string Tip(size_t i, int index) {
    TBBUTTON button{};
    EXPECT_TRUE(SendMessageW(band.windows[i], TB_GETBUTTON, WPARAM(index), reinterpret_cast<LPARAM>(&button)));
    WCHAR buffer[INFOTIPSIZE]{};
    NMTBGETINFOTIPW tip{};
    tip.hdr.hwndFrom = band.windows[i];
    tip.hdr.idFrom = band.ids[i];
    tip.hdr.code = UINT(TBN_GETINFOTIPW);
    tip.pszText = buffer;
    tip.cchTextMax = INFOTIPSIZE;
    tip.iItem = button.idCommand;
    tip.lParam = LPARAM(button.dwData);
    const LRESULT length = SendMessageW(band.GetHwnd(), WM_NOTIFY, tip.hdr.idFrom, reinterpret_cast<LPARAM>(&tip));
    EXPECT_EQ(length, LRESULT(std::u16string(buffer).size()));
    return buffer;
  }
  Owner owner;
  CToolBar band;
};

TEST_F(Band, TipsFromTheTextsByCommandIdPlus1000) {
  Make(IDR_BANDLEFT);
  band.AddToolbar(IDR_BANDRIGHT, true);
  ASSERT_EQ(band.windows.size(), 2u);
  struct Case {
    size_t toolbar;
    int index;
    std::u16string tip;
  } cases[] = {
      {0, 0, u"Red from the texts"},  // 410: text 1410
      {0, 1, u"#1411"},               // 411: no text 1411
      {1, 0, u"#1234"},               // 234
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(Tip(c.toolbar, c.index), c.tip);
  }
  // Another notification is not a tip request.
  NMHDR other{band.windows[0], IDR_BANDLEFT, UINT(TBN_HOTITEMCHANGE)};
  EXPECT_EQ(SendMessageW(band.GetHwnd(), WM_NOTIFY, IDR_BANDLEFT, reinterpret_cast<LPARAM>(&other)), 0);
}

TEST_F(Band, RightGroupKeptWhenCreateRebuildsTheRecordedToolbars) {
  // Recorded before the window exists: one for the right, one for the left.
  EXPECT_EQ(band.AddToolbar(IDR_BANDRIGHT, true), 1);
  EXPECT_EQ(band.AddToolbar(IDR_BANDMORE, false), 1);
  EXPECT_EQ(band.AddToolbar(IDR_BANDMORE, true), 0);  // twice: refused
  EXPECT_EQ(band.ids, (std::vector<UINT>{IDR_BANDMORE, IDR_BANDRIGHT}));
  EXPECT_EQ(band.count, 1);
  Make(IDR_BANDLEFT);
  EXPECT_EQ(band.ids, (std::vector<UINT>{IDR_BANDLEFT, IDR_BANDMORE, IDR_BANDRIGHT}));
  EXPECT_EQ(band.count, 2);
  ASSERT_EQ(band.windows.size(), 3u);
  for (HWND window : band.windows) EXPECT_TRUE(IsWindowVisible(window));
  const RECT first = Placed(0), second = Placed(1), right = Placed(2);
  EXPECT_EQ(first.left, 1);
  EXPECT_EQ(first.top, 1);
  EXPECT_EQ(second.left, first.right);
  EXPECT_EQ(right.right, 380);
  EXPECT_GT(right.left, second.right);
  EXPECT_EQ(first.bottom - first.top, int(band.bandHeight) + 8);
  EXPECT_EQ(band.totalWidth, UINT((first.right - first.left) + (second.right - second.left) + (right.right - right.left) + 4));
  // A missing resource is left out and not recorded; the row keeps its order.
  EXPECT_EQ(band.AddToolbar(999, false), 1);
  EXPECT_EQ(band.windows.size(), 3u);
  EXPECT_EQ(band.ids.size(), 3u);
  // The band's height limits follow its toolbars.
  MINMAXINFO info{};
  SendMessageW(band.GetHwnd(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.ptMinTrackSize.y, 1 + 0 + 8 + int(band.bandHeight));
  EXPECT_EQ(info.ptMaxTrackSize.y, info.ptMinTrackSize.y);
  EXPECT_EQ(info.ptMinTrackSize.x, int(band.totalWidth) + 1);
  EXPECT_EQ(info.ptMaxTrackSize.x, INT_MAX);
}

TEST_F(Band, ButtonListStoredBeforeCreateMakesOneToolbarWithItsTexts) {
  // Texts as pointers and as offsets from the start of the array.
  struct Block {
    TBBUTTON buttons[3];
    WCHAR text[8];
  } block{};
  std::memcpy(block.text, u"Offset", sizeof(u"Offset"));
  block.buttons[0].idCommand = 501, block.buttons[0].iString = reinterpret_cast<INT_PTR>(u"Pointer");
  block.buttons[1].fsStyle = BTNS_SEP, block.buttons[1].iString = -1;  // no text
  block.buttons[2].idCommand = 502, block.buttons[2].iBitmap = 1;
  block.buttons[2].iString = INT_PTR(offsetof(Block, text));
  band.SetButtons(block.buttons, 3, Strip(24, {RGB(255, 0, 0), RGB(0, 0, 255)}), 2);
  EXPECT_EQ(band.HasButtons(), 1);
  std::memset(&block, 0, sizeof(block));  // the band keeps its own copy
  Make(IDR_BANDLEFT);
  ASSERT_EQ(band.windows.size(), 1u);
  EXPECT_EQ(band.ids, (std::vector<UINT>{0u}));
  EXPECT_EQ(SendMessageW(band.windows[0], TB_BUTTONCOUNT, 0, 0), 3);
  EXPECT_EQ(Tip(0, 0), u"Pointer");
  EXPECT_EQ(Tip(0, 1), u"");
  EXPECT_EQ(Tip(0, 2), u"Offset");
  EXPECT_GE(band.bandHeight, 16u);
  EXPECT_EQ(Placed(0).bottom - Placed(0).top, int(band.bandHeight) + 8);
  // Built again at run time: the old toolbar goes.
  TBBUTTON one{};
  one.idCommand = 503;
  EXPECT_EQ(band.CreateButtons(&one, 1, Strip(24, {RGB(0, 255, 0)}), 1), 1);
  ASSERT_EQ(band.windows.size(), 1u);
  EXPECT_EQ(SendMessageW(band.windows[0], TB_BUTTONCOUNT, 0, 0), 1);
  EXPECT_EQ(band.storedCount, 1);
}

TEST_F(Band, ClicksReachTheParentOnceTheParentEnablesThem) {
  owner.answer = [](UINT id, vEx *record) {
    if (id == ID_BAND_RED) record->Enable(1);
  };
  Make(IDR_BANDLEFT);
  RECT red{}, blue{};
  SendMessageW(band.windows[0], TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&red));
  SendMessageW(band.windows[0], TB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&blue));
  EXPECT_TRUE(SendMessageW(band.windows[0], TB_ISBUTTONENABLED, ID_BAND_RED, 0));
  EXPECT_FALSE(SendMessageW(band.windows[0], TB_ISBUTTONENABLED, ID_BAND_BLUE, 0));
  auto click = [&](const RECT &r) {
    POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(band.windows[0], &at);
    qvtest::ui::Click(at.x, at.y);
    qvtest::ui::Pump();
  };
  click(red);
  click(blue);
  ASSERT_EQ(owner.commands.size(), 1u);
  EXPECT_EQ(LOWORD(owner.commands[0].first), ID_BAND_RED);
}

TEST_F(Band, StateWalkAnsweredByTheParentDoesNotStartAgainWhileItRuns) {
  int asked = 0;
  owner.answer = [&](UINT, vEx *record) {
    ++asked;
    record->Enable(1);
    band.UpdateCmdUI(1);  // a walk while one runs does nothing
  };
  Make(IDR_BANDMORE);
  asked = 0;
  band.UpdateCmdUI(1);
  EXPECT_EQ(asked, 2);  // the toolbar window and its one button, once each
  EXPECT_TRUE(SendMessageW(band.windows[0], TB_ISBUTTONENABLED, ID_BAND_MORE, 0));
}

TEST_F(Band, DragsACaptionlessTopWindowOnly) {
  DestroyWindow(owner.GetHwnd());
  struct Case {
    const char *name;
    DWORD style;
    bool moves;
  } cases[] = {
      {"without a caption", WS_POPUP | WS_VISIBLE | WS_THICKFRAME, true},
      {"with a caption", WS_OVERLAPPEDWINDOW | WS_VISIBLE, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    MakeOwner(c.style);
    CToolBar dragged;
    ASSERT_TRUE(dragged.Create(owner.GetHwnd(), IDR_BANDMORE));
    MoveWindow(dragged.GetHwnd(), 0, 0, 380, 40, TRUE);
    ShowWindow(dragged.GetHwnd(), SW_SHOWNA);
    RECT before{}, after{};
    GetWindowRect(owner.GetHwnd(), &before);
    POINT from{300, 20};  // the band itself, right of its toolbar
    ClientToScreen(dragged.GetHwnd(), &from);
    qvtest::ui::Drag(from, POINT{from.x + 30, from.y + 20}, 5);
    qvtest::ui::Pump();
    GetWindowRect(owner.GetHwnd(), &after);
    EXPECT_EQ(after.left - before.left, c.moves ? 30 : 0);
    EXPECT_EQ(after.top - before.top, c.moves ? 20 : 0);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    DestroyWindow(owner.GetHwnd());
  }
}

TEST_F(Band, BackgroundInItsColourOrAGradient) {
  Make(IDR_BANDLEFT);
  band.AddToolbar(IDR_BANDRIGHT, true);
  qvtest::ui::Pump();
  usertest::ExpectMatchesGolden(band.GetHwnd(), "classlib_toolbar_band");
  band.background = 0;
  RedrawWindow(band.GetHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  qvtest::ui::Pump();
  usertest::ExpectMatchesGolden(band.GetHwnd(), "classlib_toolbar_band_gradient");
}

// A window that counts the presses it gets.
class PressCounter : public bWnd {
 public:
  int presses = 0;
  void RouteMessage(UINT message, WPARAM *wParam, LPARAM *lParam) override {
    if (message == WM_LBUTTONDOWN) ++presses;
    bWnd::RouteMessage(message, wParam, lParam);
  }
};

TEST(SimpleTip, ClicksOnTheTipAndItsShadowReachTheWindowBelow) {
  PressCounter below;
  below.SetClassName(bWnd::WindowClassName());
  ASSERT_TRUE(below.Create(WS_POPUP | WS_VISIBLE, nullptr, 0, u"below", 100, 100, 300, 200, 0, nullptr));
  CSimpleTip tip;
  ASSERT_EQ(tip.ShowAt(below.GetHwnd(), 150, 150, u"Over the window"), 1);
  RECT r{};
  GetWindowRect(tip.GetHwnd(), &r);
  // Beside the tip, on the tip, and on its shadow at the lower right.
  const POINT points[] = {{110, 110}, {(r.left + r.right) / 2, (r.top + r.bottom) / 2}, {r.right + 2, r.bottom + 2}};
  for (const POINT &at : points) {
    const int before = below.presses;
    qvtest::ui::Click(at.x, at.y);
    qvtest::ui::Pump();
    EXPECT_EQ(below.presses, before + 1) << at.x << "," << at.y;
  }
  // The shadow's own messages reach it: it never takes the activation.
  EXPECT_EQ(SendMessageW(tip.shadow.GetHwnd(), WM_MOUSEACTIVATE, WPARAM(below.GetHwnd()), 0), MA_NOACTIVATEANDEAT);
  EXPECT_EQ(SendMessageW(tip.shadow.GetHwnd(), WM_ACTIVATE, WA_ACTIVE, 0), 1);
  tip.Destroy();
  DestroyWindow(below.GetHwnd());
}

}  // namespace
