// Non-client sizes, SetWindowPos and z-order, DeferWindowPos, showing states and placement.
#include <gtest/gtest.h>

#include "recorder.h"

using namespace usertest;

namespace {

// Checks where windows end up, in which order they stack and which messages they get on the way.
// Tests create windows with MakeTop and MakeChild, act on them, then read rectangles back or look
// through the messages kept in Log. Some install a tap to alter a message in flight and remove it
// again before measuring, since it stays in force until replaced. The expected numbers are for
// fixed metrics: a sizing frame of 8 pixels, a caption of 23, a menu bar of 20 and a scroll bar of
// 17.
struct FrameCase {
  DWORD style, exStyle;
  BOOL menu;
  RECT expected;  // what AdjustWindowRectEx makes of {0,0,100,100}
};

// The top offset adds the frame to what lies below it: 8 + 23 = 31 for an overlapped window, 20
// more with a menu, and 3 + 23 = 26 for the dialog frame.
TEST(Geometry, AdjustWindowRectExClassicFrames) {
  const FrameCase cases[] = {
      {WS_OVERLAPPEDWINDOW, 0, FALSE, {-8, -31, 108, 108}},
      {WS_OVERLAPPEDWINDOW, 0, TRUE, {-8, -51, 108, 108}},
      {WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_DLGMODALFRAME, FALSE, {-3, -26, 103, 103}},
      {WS_CHILD | WS_BORDER, 0, FALSE, {-1, -1, 101, 101}},
      {WS_CHILD, WS_EX_CLIENTEDGE, FALSE, {-2, -2, 102, 102}},
      {WS_POPUP, 0, FALSE, {0, 0, 100, 100}},
      {WS_CHILD | WS_VSCROLL, 0, FALSE, {0, 0, 100, 100}},  // scroll bars are not part of it
  };
  for (const FrameCase &c : cases) {
    RECT r{0, 0, 100, 100};
    AdjustWindowRectEx(&r, c.style, c.menu, c.exStyle);
    EXPECT_TRUE(EqualRect(&r, &c.expected)) << std::hex << c.style << " -> " << std::dec << r.left << "," << r.top
                                            << "," << r.right << "," << r.bottom;
  }
}

TEST(Geometry, ClientAreaAndCoordinates) {
  HWND top = MakeTop(WS_OVERLAPPEDWINDOW | WS_VSCROLL, {100, 100, 500, 400});
  RECT client;
  GetClientRect(top, &client);
  // The window is 400 wide, less 8 pixels of frame on each side and the scroll bar.
  EXPECT_EQ(client.right, 400 - 16 - 17);
  EXPECT_EQ(client.bottom, 300 - 31 - 8);
  POINT p{0, 0};
  ClientToScreen(top, &p);
  // The client origin is the window's corner plus the frame, 100 + 8, and vertically the frame and
  // caption, 100 + 31.
  EXPECT_EQ(p.x, 108);
  EXPECT_EQ(p.y, 131);
  HWND child = MakeChild(top, 1, {10, 20, 60, 70}, WS_CHILD | WS_VISIBLE | WS_BORDER);
  RECT wr;
  GetWindowRect(child, &wr);
  // A child is placed from its parent's client origin, so 108 + 10 across and 131 + 20 down.
  EXPECT_EQ(wr.left, 118);
  EXPECT_EQ(wr.top, 151);
  POINT q{0, 0};
  MapWindowPoints(child, top, &q, 1);
  EXPECT_EQ(q.x, 11);  // the child's one-pixel border
  EXPECT_EQ(q.y, 21);
  DestroyWindow(top);
}

TEST(Geometry, MoveAndSizeSendPositionMessages) {
  HWND top = MakeTop(WS_POPUP, {0, 0, 100, 100});
  // Drops the messages of creation, which would otherwise appear in the sequence below.
  Log().clear();
  MoveWindow(top, 10, 20, 200, 150, TRUE);
  // The order matters: the position is proposed, the client area computed, the change announced,
  // and only then do the move and size messages follow.
  std::vector<UINT> expected = {WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE};
  EXPECT_EQ(Messages({WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}), expected);
  // This refers to an entry inside the log, so its checks must come before the log is cleared
  // again.
  const Seen &size = Log().back();
  EXPECT_EQ(size.message, static_cast<UINT>(WM_SIZE));
  // A plain popup has no frame, so the client size equals the window size.
  EXPECT_EQ(size.lParam, MAKELPARAM(200, 150));
  Log().clear();
  SetWindowPos(top, nullptr, 30, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  // With SWP_NOSIZE the client area is not recomputed and no size message is sent.
  EXPECT_EQ(Messages({WM_NCCALCSIZE, WM_MOVE, WM_SIZE}), std::vector<UINT>{WM_MOVE});
  DestroyWindow(top);
}

TEST(Geometry, PosChangingMayChangeThePosition) {
  HWND top = MakeTop(WS_POPUP, {0, 0, 100, 100});
  SetTap([](HWND, UINT m, WPARAM, LPARAM l, bool *) -> LRESULT {
    // Writing to the structure changes the outcome: the width becomes 77 instead of 300, while the
    // untouched height goes through.
    if (m == WM_WINDOWPOSCHANGING) reinterpret_cast<WINDOWPOS *>(l)->cx = 77;
    return 0;
  });
  SetWindowPos(top, nullptr, 0, 0, 300, 300, SWP_NOMOVE | SWP_NOZORDER);
  SetTap(nullptr);
  RECT r;
  GetWindowRect(top, &r);
  EXPECT_EQ(r.right - r.left, 77);
  EXPECT_EQ(r.bottom - r.top, 300);
  DestroyWindow(top);
}

// Lists the children from the top of the z-order down, as GW_CHILD gives the topmost one.
std::vector<HWND> ChildrenOf(HWND parent) {
  std::vector<HWND> out;
  for (HWND h = GetWindow(parent, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) out.push_back(h);
  return out;
}

TEST(Geometry, ZOrderOfSiblings) {
  HWND top = MakeTop(WS_POPUP | WS_VISIBLE);
  HWND a = MakeChild(top, 1, {0, 0, 10, 10});
  HWND b = MakeChild(top, 2, {0, 0, 10, 10});
  HWND c = MakeChild(top, 3, {0, 0, 10, 10});
  EXPECT_EQ(ChildrenOf(top), (std::vector<HWND>{a, b, c}));
  SetWindowPos(c, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(ChildrenOf(top), (std::vector<HWND>{c, a, b}));
  SetWindowPos(c, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(ChildrenOf(top), (std::vector<HWND>{a, b, c}));
  // The second argument is the window to be placed behind, so a ends up directly below b.
  SetWindowPos(a, b, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(ChildrenOf(top), (std::vector<HWND>{b, a, c}));
  DestroyWindow(top);
}

TEST(Geometry, TopmostWindowsStayAbove) {
  HWND plain1 = MakeTop(WS_POPUP | WS_VISIBLE);
  HWND topmost = MakeTop(WS_POPUP | WS_VISIBLE, {0, 0, 10, 10}, WS_EX_TOPMOST);
  SetWindowPos(topmost, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  HWND plain2 = MakeTop(WS_POPUP | WS_VISIBLE);
  EXPECT_EQ(GetTopWindow(nullptr), topmost);
  // plain2 was created later and still goes below the topmost window.
  EXPECT_EQ(GetWindow(topmost, GW_HWNDNEXT), plain2);
  SetWindowPos(topmost, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_FALSE(GetWindowLongW(topmost, GWL_EXSTYLE) & WS_EX_TOPMOST);
  // With the topmost style gone, an ordinary window can rise above it.
  BringWindowToTop(plain1);
  EXPECT_EQ(GetTopWindow(nullptr), plain1);
  DestroyWindow(plain1);
  DestroyWindow(topmost);
  DestroyWindow(plain2);
}

TEST(Geometry, DeferWindowPosAppliesTheBatchAndMergesEntries) {
  HWND top = MakeTop(WS_POPUP | WS_VISIBLE, {0, 0, 300, 300});
  HWND a = MakeChild(top, 1, {0, 0, 10, 10});
  HWND b = MakeChild(top, 2, {0, 0, 10, 10});
  HDWP batch = BeginDeferWindowPos(2);
  batch = DeferWindowPos(batch, a, nullptr, 5, 6, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  batch = DeferWindowPos(batch, b, nullptr, 0, 0, 40, 50, SWP_NOMOVE | SWP_NOZORDER);
  // A second entry for the same window joins the first: the position 5, 6 comes from one and the
  // size 20 by 30 from the other, giving {5, 6, 25, 36}.
  batch = DeferWindowPos(batch, a, nullptr, 0, 0, 20, 30, SWP_NOMOVE | SWP_NOZORDER);
  ASSERT_NE(batch, nullptr);
  RECT before;
  GetWindowRect(a, &before);
  EXPECT_EQ(before.right - before.left, 10);  // nothing happens before the end
  EXPECT_TRUE(EndDeferWindowPos(batch));
  RECT ra, rb;
  GetWindowRect(a, &ra);
  GetWindowRect(b, &rb);
  // A rectangle is passed as two points, its top-left and bottom-right corners, to bring it into
  // the parent's coordinates.
  MapWindowPoints(nullptr, top, reinterpret_cast<POINT *>(&ra), 2);
  EXPECT_TRUE(EqualRect(&ra, &(const RECT &)RECT{5, 6, 25, 36}));
  EXPECT_EQ(rb.right - rb.left, 40);
  EXPECT_EQ(rb.bottom - rb.top, 50);
  // Ending the batch uses up its handle, so a second call is refused.
  EXPECT_FALSE(EndDeferWindowPos(batch));
  DestroyWindow(top);
}

TEST(Geometry, MaximizeMinimizeRestoreAndPlacement) {
  HWND top = MakeTop(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {100, 100, 500, 400});
  Log().clear();
  ShowWindow(top, SW_MAXIMIZE);
  EXPECT_TRUE(IsZoomed(top));
  RECT r;
  GetWindowRect(top, &r);
  // A maximised window hangs its 8-pixel frame over each edge of the 1920 by 1040 work area.
  EXPECT_TRUE(EqualRect(&r, &(const RECT &)RECT{-8, -8, 1928, 1048}));
  bool sawMaximized = false;
  for (const Seen &s : Log())
    if (s.message == WM_SIZE && s.wParam == SIZE_MAXIMIZED) sawMaximized = true;
  EXPECT_TRUE(sawMaximized);

  ShowWindow(top, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(top));
  WINDOWPLACEMENT wp{sizeof wp, 0, 0, {}, {}, {}};
  GetWindowPlacement(top, &wp);
  EXPECT_EQ(wp.showCmd, static_cast<UINT>(SW_SHOWMINIMIZED));
  // Remembers that the window was maximised before it was minimised, which is why the first
  // restore below zooms it and only the second returns it to its normal rectangle.
  EXPECT_TRUE(wp.flags & WPF_RESTORETOMAXIMIZED);
  EXPECT_TRUE(EqualRect(&wp.rcNormalPosition, &(const RECT &)RECT{100, 100, 500, 400}));

  ShowWindow(top, SW_RESTORE);  // back to maximised, as it was before
  EXPECT_TRUE(IsZoomed(top));
  ShowWindow(top, SW_RESTORE);
  EXPECT_FALSE(IsZoomed(top));
  GetWindowRect(top, &r);
  EXPECT_TRUE(EqualRect(&r, &(const RECT &)RECT{100, 100, 500, 400}));

  Log().clear();
  // The return value tells whether the window was visible before the call, hence true here and
  // false on the repeat.
  EXPECT_TRUE(ShowWindow(top, SW_HIDE));
  EXPECT_FALSE(IsWindowVisible(top));
  EXPECT_EQ(Messages({WM_SHOWWINDOW}), std::vector<UINT>{WM_SHOWWINDOW});
  EXPECT_FALSE(ShowWindow(top, SW_HIDE));
  DestroyWindow(top);
}

TEST(Geometry, MinMaxInfoLimitsSizing) {
  HWND top = MakeTop(WS_OVERLAPPEDWINDOW, {0, 0, 400, 400});
  SetTap([](HWND, UINT m, WPARAM, LPARAM l, bool *handled) -> LRESULT {
    if (m != WM_GETMINMAXINFO) return 0;
    // A request for 10 by 10 is raised to this minimum in both directions.
    reinterpret_cast<MINMAXINFO *>(l)->ptMinTrackSize = {250, 200};
    *handled = true;
    return 0;
  });
  SetWindowPos(top, nullptr, 0, 0, 10, 10, SWP_NOMOVE | SWP_NOZORDER);
  SetTap(nullptr);
  RECT r;
  GetWindowRect(top, &r);
  EXPECT_EQ(r.right - r.left, 250);
  EXPECT_EQ(r.bottom - r.top, 200);
  DestroyWindow(top);
}

TEST(Geometry, NonClientHitTest) {
  HWND top = MakeTop(WS_OVERLAPPEDWINDOW | WS_VSCROLL, {100, 100, 500, 400});
  struct Hit {
    POINT at;
    LRESULT expected;
  };
  // Points are in screen coordinates. The window covers 100 to 500 across, so its right frame
  // starts at 492 and the scroll bar lies from 475 up to there, which puts 484 inside it.
  const Hit hits[] = {{{300, 250}, HTCLIENT},     {{300, 115}, HTCAPTION},   {{488, 112}, HTCLOSE},
                      {{466, 112}, HTMAXBUTTON},  {{444, 112}, HTMINBUTTON}, {{112, 112}, HTSYSMENU},
                      {{102, 250}, HTLEFT},       {{498, 250}, HTRIGHT},     {{300, 398}, HTBOTTOM},
                      {{101, 101}, HTTOPLEFT},    {{498, 398}, HTBOTTOMRIGHT}, {{484, 250}, HTVSCROLL},
                      {{50, 50}, HTNOWHERE}};
  for (const Hit &h : hits)
    EXPECT_EQ(SendMessageW(top, WM_NCHITTEST, 0, MAKELPARAM(h.at.x, h.at.y)), h.expected) << h.at.x << "," << h.at.y;
  DestroyWindow(top);
}

}  // namespace
