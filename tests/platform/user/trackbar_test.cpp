// The trackbar control: range, position, tics and selection; keys and the mouse with the
// WM_HSCROLL/WM_VSCROLL codes they send; custom draw of its parts.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "recorder.h"

using namespace usertest;

namespace {

constexpr int kId = 8;

class Trackbar : public ControlTest {
 protected:
  // Creates a trackbar, by default a horizontal one of 200 by 40. The log is cleared afterwards,
  // so tests see only the messages that follow creation.
  HWND Make(DWORD style = 0, RECT r = {10, 10, 210, 50}) {
    HWND bar = MakeControl(TRACKBAR_CLASSW, style, r, kId);
    Log().clear();
    return bar;
  }
  // (code, position word) of the scroll messages the parent got from `bar`.
  std::vector<std::pair<int, int>> Scrolls(HWND bar, UINT message = WM_HSCROLL) const {
    // Matching the handle in lParam keeps other controls' scrolls out. The position word is filled
    // only for the thumb codes and is 0 for the rest.
    std::vector<std::pair<int, int>> out;
    for (const Seen &s : Log())
      if (s.hwnd == parent_ && s.message == message && reinterpret_cast<HWND>(s.lParam) == bar)
        out.emplace_back(LOWORD(s.wParam), HIWORD(s.wParam));
    return out;
  }
  static int Pos(HWND bar) { return static_cast<int>(SendMessageW(bar, TBM_GETPOS, 0, 0)); }
};

TEST_F(Trackbar, RangePositionPageAndLine) {
  HWND bar = Make();
  EXPECT_EQ(SendMessageW(bar, TBM_GETRANGEMIN, 0, 0), 0);
  EXPECT_EQ(SendMessageW(bar, TBM_GETRANGEMAX, 0, 0), 100);
  EXPECT_EQ(SendMessageW(bar, TBM_GETPAGESIZE, 0, 0), 20);
  EXPECT_EQ(SendMessageW(bar, TBM_GETLINESIZE, 0, 0), 1);
  // Each row starts from the state the previous one left. The new range 10 to 50 pulls the
  // position from 0 up to 10, 99 is clamped to 50, a maximum of 40 pulls it down to 40, and -500
  // ends at the minimum of -200. That last row passes FALSE, which skips the redraw but still
  // moves the position.
  struct Case {
    UINT message;
    WPARAM w;
    LPARAM l;
    int min, max, pos;
  } cases[] = {{TBM_SETRANGE, TRUE, MAKELPARAM(10, 50), 10, 50, 10},
               {TBM_SETPOS, TRUE, 30, 10, 50, 30},
               {TBM_SETPOS, TRUE, 99, 10, 50, 50},
               {TBM_SETRANGEMAX, TRUE, 40, 10, 40, 40},
               {TBM_SETRANGEMIN, TRUE, -200, -200, 40, 40},
               {TBM_SETPOS, FALSE, -500, -200, 40, -200}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    SendMessageW(bar, c.message, c.w, c.l);
    EXPECT_EQ(SendMessageW(bar, TBM_GETRANGEMIN, 0, 0), c.min);
    EXPECT_EQ(SendMessageW(bar, TBM_GETRANGEMAX, 0, 0), c.max);
    EXPECT_EQ(Pos(bar), c.pos);
  }
  // The setters return the old value. It is still 20 although the range is now 240 wide, so
  // changing the range left the page size alone.
  EXPECT_EQ(SendMessageW(bar, TBM_SETPAGESIZE, 0, 5), 20);
  EXPECT_EQ(SendMessageW(bar, TBM_SETLINESIZE, 0, 2), 1);
  EXPECT_EQ(SendMessageW(bar, TBM_GETPAGESIZE, 0, 0), 5);
  EXPECT_TRUE(Scrolls(bar).empty()) << "messages move the thumb without notifying";
}

TEST_F(Trackbar, TicsAndSelection) {
  HWND bar = Make(TBS_ENABLESELRANGE);
  EXPECT_EQ(SendMessageW(bar, TBM_GETNUMTICS, 0, 0), 2) << "both ends";
  // Set out of order on purpose: index 0 must give 20 and index 1 must give 60, so the tics are
  // kept sorted. 200 lies outside 0 to 100 and is refused, and the count becomes the two ends plus
  // two.
  EXPECT_TRUE(SendMessageW(bar, TBM_SETTIC, 0, 60));
  EXPECT_TRUE(SendMessageW(bar, TBM_SETTIC, 0, 20));
  EXPECT_FALSE(SendMessageW(bar, TBM_SETTIC, 0, 200));
  EXPECT_EQ(SendMessageW(bar, TBM_GETNUMTICS, 0, 0), 4);
  EXPECT_EQ(SendMessageW(bar, TBM_GETTIC, 0, 0), 20);
  EXPECT_EQ(SendMessageW(bar, TBM_GETTIC, 5, 0), -1);
  // The array belongs to the control and holds only the tics that were set, not the two ends.
  auto *tics = reinterpret_cast<const int *>(SendMessageW(bar, TBM_GETPTICS, 0, 0));
  ASSERT_NE(tics, nullptr);
  EXPECT_EQ(tics[1], 60);
  // These are pixel positions, not values. Tics at 20 and 60 must rise from left to right and lie
  // strictly inside the channel.
  LRESULT first = SendMessageW(bar, TBM_GETTICPOS, 0, 0), second = SendMessageW(bar, TBM_GETTICPOS, 1, 0);
  EXPECT_GT(second, first);
  RECT channel{};
  SendMessageW(bar, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
  EXPECT_GT(first, channel.left);
  EXPECT_LT(second, channel.right);
  SendMessageW(bar, TBM_CLEARTICS, TRUE, 0);
  EXPECT_EQ(SendMessageW(bar, TBM_GETNUMTICS, 0, 0), 2);
  // Start and end are packed into the low and high word. The selection needs TBS_ENABLESELRANGE,
  // given at creation.
  SendMessageW(bar, TBM_SETSEL, TRUE, MAKELPARAM(10, 30));
  EXPECT_EQ(SendMessageW(bar, TBM_GETSELSTART, 0, 0), 10);
  EXPECT_EQ(SendMessageW(bar, TBM_GETSELEND, 0, 0), 30);
  SendMessageW(bar, TBM_CLEARSEL, TRUE, 0);
  EXPECT_EQ(SendMessageW(bar, TBM_GETSELEND, 0, 0), 0);
  HWND ticked = Make(TBS_AUTOTICKS);
  // One tic every 10 from 0 to 100 gives nine inner ones and the two ends, 11 in all.
  SendMessageW(ticked, TBM_SETTICFREQ, 10, 0);
  EXPECT_EQ(SendMessageW(ticked, TBM_GETNUMTICS, 0, 0), 11);
}

TEST_F(Trackbar, KeysMoveAndNotify) {
  HWND bar = Make();
  SendMessageW(bar, TBM_SETPOS, TRUE, 50);
  SetFocus(bar);
  qvtest::ui::Pump();
  // The rows continue from the start at 50: 51, 52, 51, 50, then a page of 20 up to 70 and back to
  // 50, then the two ends. Reordering them would change the expected positions.
  struct Case {
    WORD key;
    int pos;
    int code;
  } cases[] = {{VK_RIGHT, 51, TB_LINEDOWN}, {VK_DOWN, 52, TB_LINEDOWN}, {VK_LEFT, 51, TB_LINEUP},
               {VK_UP, 50, TB_LINEUP},      {VK_NEXT, 70, TB_PAGEDOWN}, {VK_PRIOR, 50, TB_PAGEUP},
               {VK_END, 100, TB_BOTTOM},    {VK_HOME, 0, TB_TOP}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.key);
    Log().clear();
    qvtest::ui::Press(c.key);
    qvtest::ui::Pump();
    EXPECT_EQ(Pos(bar), c.pos);
    // One key gives one movement code, then TB_ENDTRACK when it is released.
    EXPECT_EQ(Scrolls(bar), (std::vector<std::pair<int, int>>{{c.code, 0}, {TB_ENDTRACK, 0}}));
  }
  // At the end nothing moves, so only the end of the key is reported.
  Log().clear();
  qvtest::ui::Press(VK_HOME);
  qvtest::ui::Pump();
  EXPECT_EQ(Scrolls(bar), (std::vector<std::pair<int, int>>{{TB_ENDTRACK, 0}}));
}

TEST_F(Trackbar, VerticalTrackbarSendsVerticalScrollsAndDownIsLeftTurnsKeys) {
  HWND bar = Make(TBS_VERT | TBS_DOWNISLEFT, {10, 10, 50, 210});
  SendMessageW(bar, TBM_SETPOS, TRUE, 50);
  SetFocus(bar);
  // TBS_DOWNISLEFT makes Down lower the value from 50 to 49. The code follows the effect and not
  // the key, hence TB_LINEUP.
  qvtest::ui::Press(VK_DOWN);
  qvtest::ui::Pump();
  EXPECT_EQ(Pos(bar), 49);
  EXPECT_EQ(Scrolls(bar, WM_VSCROLL), (std::vector<std::pair<int, int>>{{TB_LINEUP, 0}, {TB_ENDTRACK, 0}}));
  EXPECT_TRUE(Scrolls(bar, WM_HSCROLL).empty());
  RECT thumb{};
  SendMessageW(bar, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
  // Rules out an empty rectangle, which would otherwise satisfy the comparison below.
  EXPECT_GT(thumb.bottom - thumb.top, 0);
  EXPECT_LT(thumb.bottom - thumb.top, thumb.right - thumb.left) << "lying across a vertical channel";
}

TEST_F(Trackbar, ThumbDragTracksAndChannelClickPages) {
  HWND bar = Make();
  RECT thumb{}, channel{};
  SendMessageW(bar, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
  SendMessageW(bar, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
  // Grabbing the thumb at its centre and staying on the same height makes the channel's middle
  // stand for 50. The check allows 1 either way for rounding from pixels.
  POINT from{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
  POINT to{(channel.left + channel.right) / 2, from.y};
  ClientToScreen(bar, &from);
  ClientToScreen(bar, &to);
  qvtest::ui::Drag(from, to, 2);
  qvtest::ui::Pump();
  int pos = Pos(bar);
  EXPECT_NEAR(pos, 50, 1);
  auto scrolls = Scrolls(bar);
  // Guards the indexing below. The sequence is tracking codes, then the final position, then the
  // end.
  ASSERT_GE(scrolls.size(), 3u);
  EXPECT_EQ(scrolls[0].first, TB_THUMBTRACK);
  EXPECT_EQ(scrolls[scrolls.size() - 2], std::make_pair(static_cast<int>(TB_THUMBPOSITION), pos));
  EXPECT_EQ(scrolls.back().first, TB_ENDTRACK);
  Log().clear();
  // Three pixels inside the channel's end, well to the right of the thumb. The height is computed
  // again from the thumb's rectangle because `from` already holds screen coordinates.
  POINT right{channel.right - 3, (thumb.top + thumb.bottom) / 2};
  ClientToScreen(bar, &right);
  qvtest::ui::Click(right.x, right.y);
  qvtest::ui::Pump();
  EXPECT_EQ(Pos(bar), pos + 20);
  EXPECT_EQ(Scrolls(bar), (std::vector<std::pair<int, int>>{{TB_PAGEDOWN, 0}, {TB_ENDTRACK, 0}}));
}

std::vector<std::pair<DWORD, DWORD_PTR>> g_stages;

// Records every custom draw stage of the control with its part. Item stages arrive only because
// the answer to CDDS_PREPAINT asks for them. Skipping the default drawing of the thumb does not
// remove its stage from the list.
LRESULT StageTap(HWND, UINT m, WPARAM, LPARAM l, bool *handled) {
  if (m != WM_NOTIFY || reinterpret_cast<NMHDR *>(l)->code != NM_CUSTOMDRAW) return 0;
  auto *cd = reinterpret_cast<NMCUSTOMDRAW *>(l);
  g_stages.emplace_back(cd->dwDrawStage, cd->dwItemSpec);
  *handled = true;
  if (cd->dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
  return cd->dwItemSpec == TBCD_THUMB ? CDRF_SKIPDEFAULT : CDRF_DODEFAULT;
}

TEST_F(Trackbar, CustomDrawAsksForTicsChannelAndThumb) {
  HWND bar = Make();
  // Finishes the painting left over from creation, so that the list holds a single paint.
  qvtest::ui::Pump();
  g_stages.clear();
  SetTap(StageTap);
  InvalidateRect(bar, nullptr, TRUE);
  // Paints at once without the message loop, so the stages are complete when compared. The order
  // of the parts is checked too.
  UpdateWindow(bar);
  EXPECT_EQ(g_stages, (std::vector<std::pair<DWORD, DWORD_PTR>>{{CDDS_PREPAINT, 0},
                                                                  {CDDS_ITEMPREPAINT, TBCD_TICS},
                                                                  {CDDS_ITEMPREPAINT, TBCD_CHANNEL},
                                                                  {CDDS_ITEMPREPAINT, TBCD_THUMB}}));
}

}  // namespace
