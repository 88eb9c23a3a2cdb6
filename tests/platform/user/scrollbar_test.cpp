// The ScrollBar control: SBM_* and the scroll functions with SB_CTL, clicks and keys that become
// WM_VSCROLL / WM_HSCROLL requests to the parent, alignment styles.
#include <gtest/gtest.h>

#include "recorder.h"

using namespace usertest;

namespace {

// Puts a scroll bar control into a popup parent and checks both its stored state and the requests
// it sends. Make creates the bar, simulated mouse and key input goes through the ui helpers, and
// Requests reads back from the shared log what the parent received. Input needs a Pump before the
// log is read, and tests clear the log first so that earlier messages do not count. The test clock
// is installed before any window exists.
class ScrollBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::ui::UseTestClock();
    parent_ = MakeTop(WS_POPUP | WS_VISIBLE, {100, 100, 400, 400});
    qvtest::ui::Pump();
  }
  void TearDown() override { DestroyWindow(parent_); }
  // The rectangle holds edges in the parent's client area and is turned into a width and height:
  // the default bar is 17 by 150 pixels. The child id, 5, travels in the menu argument.
  HWND Make(DWORD style, RECT r = {10, 10, 27, 160}) {
    return CreateWindowExW(0, u"ScrollBar", u"", WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.right - r.left,
                           r.bottom - r.top, parent_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(5)), nullptr,
                           nullptr);
  }
  // The scroll requests the parent got from `bar`.
  std::vector<int> Requests(HWND bar, UINT message = WM_VSCROLL) {
    std::vector<int> out;
    for (const Seen &s : Log())
      if (s.hwnd == parent_ && s.message == message && reinterpret_cast<HWND>(s.lParam) == bar)
        out.push_back(LOWORD(s.wParam));
    return out;
  }
  HWND parent_ = nullptr;
};

TEST_F(ScrollBarTest, MessagesAndScrollFunctionsShareTheState) {
  HWND bar = Make(SBS_VERT);
  int min = -1, max = -1;
  ASSERT_TRUE(GetScrollRange(bar, SB_CTL, &min, &max));
  EXPECT_EQ(min, 0);
  EXPECT_EQ(max, 0) << "a control starts with an empty range";
  SendMessageW(bar, SBM_SETRANGE, 0, 100);
  EXPECT_EQ(SendMessageW(bar, SBM_SETPOS, 30, TRUE), 0);
  EXPECT_EQ(SendMessageW(bar, SBM_GETPOS, 0, 0), 30);
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 30);
  // SIF_PAGE limits the call to the page size, so the zeros in the other fields do not reset range
  // or position.
  SCROLLINFO si{sizeof si, SIF_PAGE, 0, 0, 10, 0, 0};
  SetScrollInfo(bar, SB_CTL, &si, TRUE);
  // Returns the old position, 30. The new one is held at 100 - 10 + 1 = 91, where the last page
  // ends at the maximum.
  EXPECT_EQ(SetScrollPos(bar, SB_CTL, 500, TRUE), 30);
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 91) << "clamped to max - page + 1";
  si = SCROLLINFO{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(SendMessageW(bar, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(&si)));
  EXPECT_EQ(si.nMax, 100);
  EXPECT_EQ(si.nPage, 10u);
  INT lo = 0, hi = 0;
  SendMessageW(bar, SBM_GETRANGE, reinterpret_cast<WPARAM>(&lo), reinterpret_cast<LPARAM>(&hi));
  EXPECT_EQ(hi, 100);
  SCROLLBARINFO info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetScrollBarInfo(bar, OBJID_CLIENT, &info));
  EXPECT_EQ(info.dxyLineButton, 17);
  EXPECT_EQ(info.rgstate[0], 0u);
  EXPECT_TRUE(EnableScrollBar(bar, SB_CTL, ESB_DISABLE_BOTH));
  ASSERT_TRUE(GetScrollBarInfo(bar, OBJID_CLIENT, &info));
  EXPECT_EQ(info.rgstate[0], static_cast<DWORD>(STATE_SYSTEM_UNAVAILABLE));
  EXPECT_EQ(SendMessageW(bar, WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS);
  EXPECT_EQ(GetScrollPos(parent_, SB_VERT), 0) << "the parent's own bar is untouched";
}

TEST_F(ScrollBarTest, ClicksBecomeRequestsToTheParent) {
  HWND bar = Make(SBS_VERT);
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 0, 0};
  SetScrollInfo(bar, SB_CTL, &si, TRUE);
  RECT r;
  GetWindowRect(bar, &r);
  struct Case {
    int y;  // from the top of the bar
    int request;
  } cases[] = {{5, SB_LINEUP}, {145, SB_LINEDOWN}, {100, SB_PAGEDOWN}};
  for (const Case &c : cases) {
    Log().clear();
    qvtest::ui::AdvanceClock(1000);
    qvtest::ui::Click(r.left + 8, r.top + c.y);
    qvtest::ui::Pump();
    EXPECT_EQ(Requests(bar), (std::vector<int>{c.request, SB_ENDSCROLL})) << "at " << c.y;
  }
  Log().clear();
  qvtest::ui::AdvanceClock(1000);
  // Starts just below the upper button, where the thumb lies while the position is still near 0.
  qvtest::ui::Drag({r.left + 8, r.top + 20}, {r.left + 8, r.top + 80}, 2);
  qvtest::ui::Pump();
  std::vector<int> drag = Requests(bar);
  ASSERT_GE(drag.size(), 3u);
  EXPECT_EQ(drag.front(), SB_THUMBTRACK);  // moves may be coalesced: at least one
  EXPECT_EQ(std::vector<int>(drag.end() - 2, drag.end()), (std::vector<int>{SB_THUMBPOSITION, SB_ENDSCROLL}));
  for (const Seen &s : Log())
    if (s.message == WM_VSCROLL && LOWORD(s.wParam) == SB_THUMBPOSITION) {
      EXPECT_GT(HIWORD(s.wParam), 30);
    }
  // The bar must give the mouse capture back when the drag ends.
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ScrollBarTest, KeysBecomeRequestsWithTheFocus) {
  HWND bar = Make(SBS_HORZ | WS_TABSTOP, {10, 10, 160, 27});
  SetFocus(bar);
  qvtest::ui::Pump();
  Log().clear();
  for (WORD vk : {VK_RIGHT, VK_PRIOR, VK_HOME, VK_END}) qvtest::ui::Press(vk);
  qvtest::ui::Pump();
  // SB_LINEDOWN and SB_TOP share their values with SB_LINERIGHT and SB_LEFT, so the vertical names
  // serve for WM_HSCROLL.
  EXPECT_EQ(Requests(bar, WM_HSCROLL), (std::vector<int>{SB_LINEDOWN, SB_ENDSCROLL, SB_PAGEUP, SB_ENDSCROLL, SB_TOP,
                                                         SB_ENDSCROLL, SB_BOTTOM, SB_ENDSCROLL}));
}

TEST_F(ScrollBarTest, AlignmentStylesGiveTheStandardThickness) {
  HWND bottom = Make(SBS_HORZ | SBS_BOTTOMALIGN, {10, 10, 110, 90});
  RECT r;
  GetClientRect(bottom, &r);
  // The 80 pixels asked for give way to the system height, while the bottom edge stays at 90, or
  // 190 on screen with the parent at 100.
  EXPECT_EQ(r.bottom, GetSystemMetrics(SM_CYHSCROLL));
  GetWindowRect(bottom, &r);
  EXPECT_EQ(r.bottom, 100 + 90);
  HWND grip = Make(SBS_SIZEGRIP | SBS_SIZEBOXBOTTOMRIGHTALIGN, {10, 10, 110, 90});
  GetWindowRect(grip, &r);
  EXPECT_EQ(r.right - r.left, GetSystemMetrics(SM_CXVSCROLL));
  // WM_NCHITTEST takes screen coordinates, hence the window rectangle. The answer makes the grip
  // act as the corner of a sizing border.
  EXPECT_EQ(SendMessageW(grip, WM_NCHITTEST, 0, MAKELPARAM(r.left + 2, r.top + 2)), HTBOTTOMRIGHT);
}

}  // namespace
