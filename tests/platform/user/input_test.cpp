// Input through SendInput: hit testing, activation by click, double clicks, capture, keys,
// focus, caption buttons, scroll bars, mouse leave and the wheel.
#include <gtest/gtest.h>

#include "recorder.h"

using namespace usertest;

namespace {

// Filters the shared log down to one window and the listed messages. Arrival order is kept, so
// tests may index the result, and the entries are copies, so a later Log().clear() does not touch
// them.
std::vector<Seen> Of(HWND w, std::initializer_list<UINT> messages) {
  std::vector<Seen> out;
  for (const Seen &s : Log())
    if (s.hwnd == w && std::find(messages.begin(), messages.end(), s.message) != messages.end()) out.push_back(s);
  return out;
}

TEST(Input, ClickGoesToTheChildUnderTheCursorInClientCoordinates) {
  // The click times then come from a clock the tests control, not from how fast the machine runs.
  qvtest::ui::UseTestClock();
  HWND top = MakeTop(WS_POPUP | WS_VISIBLE, {100, 100, 400, 300});
  HWND child = MakeChild(top, 1, {10, 20, 110, 70});
  qvtest::ui::Pump();
  Log().clear();
  qvtest::ui::Click(150, 150);
  qvtest::ui::Pump();
  auto seen = Of(child, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_SETCURSOR});
  // One press, one release and at least one WM_SETCURSOR. The cursor message may come more than
  // once, so the button messages are counted on their own below.
  ASSERT_GE(seen.size(), 3u);
  std::vector<UINT> got;
  for (const Seen &s : seen) got.push_back(s.message);
  EXPECT_EQ(std::count(got.begin(), got.end(), WM_LBUTTONDOWN), 1);
  EXPECT_EQ(std::count(got.begin(), got.end(), WM_LBUTTONUP), 1);
  for (const Seen &s : seen) {
    if (s.message != WM_LBUTTONDOWN) continue;
    // A popup without a border has its client origin at its window origin, so the child starts at
    // screen (110, 120): 150 - 110 = 40 across and 150 - 120 = 30 down.
    EXPECT_EQ(GET_X_LPARAM(s.lParam), 40);
    EXPECT_EQ(GET_Y_LPARAM(s.lParam), 30);
    EXPECT_TRUE(s.wParam & MK_LBUTTON);
  }
  DestroyWindow(top);
}

TEST(Input, ClickActivatesAnInactiveWindow) {
  HWND first = MakeTop(WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
  HWND second = MakeTop(WS_POPUP | WS_VISIBLE, {200, 0, 300, 100});
  // The window created last holds the activation, which leaves the first one inactive for the
  // click.
  EXPECT_EQ(GetActiveWindow(), second);
  Log().clear();
  qvtest::ui::Click(50, 50);
  qvtest::ui::Pump();
  EXPECT_EQ(GetActiveWindow(), first);
  // WM_MOUSEACTIVATE has to come first, since its answer decides whether the click activates the
  // window at all.
  auto acts = Of(first, {WM_MOUSEACTIVATE, WM_ACTIVATE});
  ASSERT_EQ(acts.size(), 2u);
  EXPECT_EQ(acts[0].message, static_cast<UINT>(WM_MOUSEACTIVATE));
  // The low word tells how the window became active; WA_CLICKACTIVE sets a mouse click apart from
  // activation by a call or the keyboard.
  EXPECT_EQ(LOWORD(acts[1].wParam), WA_CLICKACTIVE);
  // Activation also raises the window: with a null parent, GetTopWindow gives the top-level window
  // highest in the Z order.
  EXPECT_EQ(GetTopWindow(nullptr), first);
  DestroyWindow(first);
  DestroyWindow(second);
}

TEST(Input, DoubleClickNeedsTheClassStyleAndTheTime) {
  qvtest::ui::UseTestClock();
  HWND w = MakeTop(WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
  qvtest::ui::Pump();
  Log().clear();
  qvtest::ui::DoubleClick(10, 10);
  qvtest::ui::Pump();
  std::vector<UINT> got;
  for (const Seen &s : Of(w, {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK})) got.push_back(s.message);
  // The second press arrives as WM_LBUTTONDBLCLK in place of a second WM_LBUTTONDOWN, not in
  // addition to it.
  EXPECT_EQ(got, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}));

  Log().clear();
  // This press follows a finished double click with no clock step here, and must still be plain: a
  // double click does not serve as the first half of another.
  qvtest::ui::Click(10, 10);
  // Both clicks hit the same point, so the time alone, one millisecond past the limit, keeps them
  // from pairing.
  qvtest::ui::AdvanceClock(GetDoubleClickTime() + 1);
  qvtest::ui::Click(10, 10);
  qvtest::ui::Pump();
  got.clear();
  for (const Seen &s : Of(w, {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK})) got.push_back(s.message);
  EXPECT_EQ(got, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDOWN}));
  DestroyWindow(w);
}

// Global because a hook procedure gets no user pointer; the test sets it to zero before each hook
// is installed.
int g_pressHooks = 0;
LRESULT CALLBACK CountPressHooks(int code, WPARAM wParam, LPARAM lParam) {
  // HC_ACTION means the message is being removed from the queue; a look that leaves it there
  // reports HC_NOREMOVE and is not counted.
  if (code == HC_ACTION && wParam == WM_LBUTTONDOWN) ++g_pressHooks;
  // Passing the call on returns the next hook's result; a nonzero value of its own would swallow
  // the press being counted.
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// The WM_SETCURSOR a window got for a left press.
size_t PressCursorChecks(HWND w) {
  // The high word of WM_SETCURSOR's lParam is the mouse message that caused it, so cursor checks
  // made for moves or the release are left out.
  size_t n = 0;
  for (const Seen &s : Of(w, {WM_SETCURSOR}))
    if (HIWORD(s.lParam) == WM_LBUTTONDOWN) ++n;
  return n;
}

// Looks at the queue that take the moves only, or only another window's messages, pass the
// presses over and leave them as they were: the second click, a while after the first, is a
// plain press, not the second of a double click, however often the queue was looked at.
TEST(Input, APressPassedOverByAFilteredLookStaysAPress) {
  qvtest::ui::UseTestClock();
  HWND w = MakeTop(WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
  HWND other = MakeTop(WS_POPUP | WS_VISIBLE, {200, 0, 300, 100});
  // Each case is a filter that must miss the press: either a message range holding only moves, or
  // another window with 0, 0, which means no limit on the message.
  const struct {
    const char *look;
    HWND window;
    UINT first, last;
    int looks;
  } cases[] = {
      {"moves only, once", nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, 1},
      {"moves only, twice", nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, 2},
      {"moves only, three times", nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, 3},
      {"another window", other, 0, 0, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.look);
    qvtest::ui::Pump();
    // Moves past the press of the previous case, so that the click below cannot pair with it as a
    // double click.
    qvtest::ui::AdvanceClock(GetDoubleClickTime() + 1);
    // Brings the cursor to the spot early, so that the cursor checks of this move are logged
    // before the log is cleared.
    qvtest::ui::MoveTo(10, 10);
    qvtest::ui::Pump();
    Log().clear();
    qvtest::ui::Click(10, 10);
    MSG msg{};
    // A move left in the queue would match the first filtered look below and make its EXPECT_FALSE
    // fail.
    PeekMessageW(&msg, nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE);  // the click's move, if any
    g_pressHooks = 0;
    // Installed after the peek above and for this thread only, so the count covers just the
    // filtered looks and the final Pump.
    HHOOK hook = SetWindowsHookExW(WH_MOUSE, CountPressHooks, nullptr, GetCurrentThreadId());
    for (int k = 0; k < c.looks; ++k) EXPECT_FALSE(PeekMessageW(&msg, c.window, c.first, c.last, PM_REMOVE));
    // Nothing was sent for the press and no hook heard of it while it stayed queued.
    EXPECT_EQ(PressCursorChecks(w), 0u);
    // Activation by click belongs to taking the press as well, so WM_MOUSEACTIVATE must not have
    // been sent yet.
    EXPECT_TRUE(Of(w, {WM_MOUSEACTIVATE}).empty());
    EXPECT_EQ(g_pressHooks, 0);
    // The unfiltered Pump takes the press at last; the hook stays installed across it so that this
    // one removal is counted.
    qvtest::ui::Pump();
    UnhookWindowsHookEx(hook);
    std::vector<UINT> got;
    for (const Seen &s : Of(w, {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK})) got.push_back(s.message);
    // If a look had already noted the press as a first click, the press would pair with itself
    // here and come out as WM_LBUTTONDBLCLK.
    EXPECT_EQ(got, (std::vector<UINT>{WM_LBUTTONDOWN}));
    EXPECT_EQ(PressCursorChecks(w), 1u) << "taken once, the press set the cursor once";
    EXPECT_EQ(g_pressHooks, 1);
  }
  DestroyWindow(w);
  DestroyWindow(other);
}

TEST(Input, CaptureTakesTheMouseAnywhere) {
  HWND w = MakeTop(WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
  HWND other = MakeTop(WS_POPUP | WS_VISIBLE, {300, 300, 400, 400});
  qvtest::ui::Pump();
  SetCapture(w);
  EXPECT_EQ(GetCapture(), w);
  Log().clear();
  // The point lies inside the other window, which would get the move if there were no capture.
  qvtest::ui::MoveTo(350, 350);
  qvtest::ui::Pump();
  auto moves = Of(w, {WM_MOUSEMOVE});
  ASSERT_EQ(moves.size(), 1u);
  // Coordinates stay relative to the capturing window, whose origin is (0, 0), even though 350 is
  // far outside its 100 pixel width.
  EXPECT_EQ(GET_X_LPARAM(moves[0].lParam), 350);
  EXPECT_TRUE(Of(other, {WM_MOUSEMOVE}).empty());
  SetCapture(other);
  // No Pump is needed: WM_CAPTURECHANGED is sent during SetCapture, and its lParam names the
  // window that gains the capture.
  auto changed = Of(w, {WM_CAPTURECHANGED});
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(reinterpret_cast<HWND>(changed[0].lParam), other);
  ReleaseCapture();
  EXPECT_EQ(GetCapture(), nullptr);
  DestroyWindow(w);
  DestroyWindow(other);
}

TEST(Input, CaptionCloseButtonClosesTheWindow) {
  HWND w = MakeTop(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {100, 100, 500, 400});
  qvtest::ui::Pump();
  Log().clear();
  // 12 pixels in from the right edge at 500 and 12 down from the top at 100, which falls on the
  // close button.
  qvtest::ui::Click(488, 112);
  qvtest::ui::Pump();
  bool sawClose = false;
  // The system uses the low four bits of a WM_SYSCOMMAND wParam for itself, so they are masked off
  // before comparing.
  for (const Seen &s : Log())
    if (s.message == WM_SYSCOMMAND && (s.wParam & 0xFFF0) == SC_CLOSE) sawClose = true;
  EXPECT_TRUE(sawClose);
  // The default handling goes from SC_CLOSE through WM_CLOSE to DestroyWindow, which is why this
  // test does not destroy the window at its end.
  EXPECT_FALSE(IsWindow(w));
}

TEST(Input, TypingMakesKeysAndCharacters) {
  HWND w = MakeTop(WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
  qvtest::ui::Pump();
  ASSERT_EQ(GetFocus(), w);
  Log().clear();
  qvtest::ui::Type(u"Hi!\u00e9");
  qvtest::ui::Pump();
  std::u16string chars;
  for (const Seen &s : Of(w, {WM_CHAR})) chars += static_cast<char16_t>(s.wParam);
  EXPECT_EQ(chars, u"Hi!\u00e9");
  auto downs = Of(w, {WM_KEYDOWN});
  ASSERT_FALSE(downs.empty());
  // The capital H needs Shift, whose key goes down first. Letter keys have the code of the capital
  // letter, so 'H' is right for either case.
  EXPECT_EQ(downs[0].wParam, static_cast<WPARAM>(VK_SHIFT));
  EXPECT_EQ(downs[1].wParam, static_cast<WPARAM>('H'));
  // Shift must be let go again after typing, or it would alter the keys that follow.
  EXPECT_FALSE(GetKeyState(VK_SHIFT) & 0x8000);
  DestroyWindow(w);
}

TEST(Input, KeyStateFollowsTakenMessagesAndAltMakesSystemKeys) {
  HWND w = MakeTop(WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
  qvtest::ui::Pump();
  qvtest::ui::KeyDown(VK_CONTROL);
  // GetAsyncKeyState sees the key as soon as it is sent, while GetKeyState changes only as the
  // thread takes the key messages from its queue.
  EXPECT_TRUE(GetAsyncKeyState(VK_CONTROL) & 0x8000);
  EXPECT_FALSE(GetKeyState(VK_CONTROL) & 0x8000);  // not taken yet
  qvtest::ui::Pump();
  EXPECT_TRUE(GetKeyState(VK_CONTROL) & 0x8000);
  qvtest::ui::KeyUp(VK_CONTROL);
  qvtest::ui::Pump();
  EXPECT_FALSE(GetKeyState(VK_CONTROL) & 0x8000);

  Log().clear();
  qvtest::ui::Press('X', false, false, true);
  qvtest::ui::Pump();
  auto sys = Of(w, {WM_SYSKEYDOWN, WM_SYSCHAR});
  ASSERT_GE(sys.size(), 2u);
  bool sawX = false;
  // Alt itself arrives as WM_SYSKEYDOWN too, so wParam picks out the X. Bit 29 of lParam is the
  // context code, set while Alt is held.
  for (const Seen &s : sys)
    if (s.message == WM_SYSKEYDOWN && s.wParam == 'X') sawX = (s.lParam & (1 << 29)) != 0;
  EXPECT_TRUE(sawX);
  DestroyWindow(w);
}

TEST(Input, FocusMovesWithKillFocusFirst) {
  HWND top = MakeTop(WS_POPUP | WS_VISIBLE, {0, 0, 200, 200});
  HWND a = MakeChild(top, 1, {0, 0, 50, 50});
  HWND b = MakeChild(top, 2, {60, 0, 110, 50});
  SetFocus(a);
  Log().clear();
  // SetFocus returns the window that had the focus before and sends both messages before it
  // returns, so the log can be read without a Pump.
  EXPECT_EQ(SetFocus(b), a);
  // Both children share one active top-level window, so no activation messages come between the
  // two.
  ASSERT_EQ(Log().size(), 2u);
  EXPECT_EQ(Log()[0].hwnd, a);
  EXPECT_EQ(Log()[0].message, static_cast<UINT>(WM_KILLFOCUS));
  EXPECT_EQ(Log()[1].hwnd, b);
  EXPECT_EQ(Log()[1].message, static_cast<UINT>(WM_SETFOCUS));
  // Disabling the window that has the focus leaves the focus with no window instead of handing it
  // to the parent or a sibling.
  EnableWindow(b, FALSE);
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_FALSE(IsWindowEnabled(b));
  EXPECT_EQ(SetFocus(b), nullptr);
  DestroyWindow(top);
}

TEST(Input, ScrollBarClicksAndThumbDrag) {
  HWND w = MakeTop(WS_POPUP | WS_VISIBLE | WS_VSCROLL, {0, 0, 200, 200});
  // Range 0 to 99 with a page of 10: the last position that still shows a full page is 99 - 10 + 1
  // = 90.
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 0, 0};
  SetScrollInfo(w, SB_VERT, &si, TRUE);
  qvtest::ui::Pump();
  Log().clear();
  qvtest::ui::Click(190, 190);  // the down arrow
  qvtest::ui::Pump();
  auto scrolls = Of(w, {WM_VSCROLL});
  // The press gives the line step and the release gives SB_ENDSCROLL, so one click makes two
  // messages.
  ASSERT_EQ(scrolls.size(), 2u);
  EXPECT_EQ(LOWORD(scrolls[0].wParam), SB_LINEDOWN);
  EXPECT_EQ(LOWORD(scrolls[1].wParam), SB_ENDSCROLL);

  Log().clear();
  qvtest::ui::Click(190, 100);  // the track below the thumb
  qvtest::ui::Pump();
  scrolls = Of(w, {WM_VSCROLL});
  ASSERT_FALSE(scrolls.empty());
  EXPECT_EQ(LOWORD(scrolls[0].wParam), SB_PAGEDOWN);

  Log().clear();
  SCROLLBARINFO sbi{sizeof sbi, {}, 0, 0, 0, 0, {}};
  ASSERT_TRUE(GetScrollBarInfo(w, OBJID_VSCROLL, &sbi));
  // xyThumbTop and xyThumbBottom count from the top of the bar, so the bar's screen top is added
  // to their midpoint to grab the thumb in its middle.
  int thumb = sbi.rcScrollBar.top + (sbi.xyThumbTop + sbi.xyThumbBottom) / 2;
  qvtest::ui::Drag({190, thumb}, {190, 199}, 3);
  qvtest::ui::Pump();
  scrolls = Of(w, {WM_VSCROLL});
  // The least a drag can give is one SB_THUMBTRACK, then SB_THUMBPOSITION on release, then
  // SB_ENDSCROLL; the last two are therefore read from the end.
  ASSERT_GE(scrolls.size(), 3u);
  EXPECT_EQ(LOWORD(scrolls[0].wParam), SB_THUMBTRACK);
  EXPECT_EQ(LOWORD(scrolls[scrolls.size() - 2].wParam), SB_THUMBPOSITION);
  EXPECT_EQ(HIWORD(scrolls[scrolls.size() - 2].wParam), 90);  // max - page + 1
  EXPECT_EQ(LOWORD(scrolls.back().wParam), SB_ENDSCROLL);
  // Dragging the thumb captures the mouse, and the release must give it back.
  EXPECT_EQ(GetCapture(), nullptr);
  DestroyWindow(w);
}

// A window that moves its rectangle in before the default WM_NCCALCSIZE processing has its
// scroll bar at the moved place: hit test, arrow clicks and the thumb drag all use it.
LRESULT MovedFrameTap(HWND h, UINT message, WPARAM wParam, LPARAM lParam, bool *handled) {
  // For everything else `handled` is left alone. A null lParam carries no rectangle to move.
  if (message != WM_NCCALCSIZE || !lParam) return 0;
  // With wParam true, lParam points to NCCALCSIZE_PARAMS, whose first rectangle is the proposed
  // window; with wParam false it is a plain RECT.
  RECT *r = wParam ? &reinterpret_cast<NCCALCSIZE_PARAMS *>(lParam)->rgrc[0] : reinterpret_cast<RECT *>(lParam);
  r->left += 30;
  r->top += 20;
  r->right -= 20;
  r->bottom -= 20;
  *handled = true;
  // Called after the shrink, so the default processing takes the scroll bar's width off the moved
  // rectangle: (0, 0, 200, 200) has become (30, 20, 180, 180).
  return DefWindowProcW(h, message, wParam, lParam);
}

TEST(Input, ScrollBarOfAMovedFrameRectangle) {
  // Must be in place before MakeTop, because the frame is first calculated while the window is
  // being created.
  SetTap(MovedFrameTap);
  struct TapOff {
    // A failed ASSERT returns from the test early; the destructor still removes the tap, so later
    // tests get ordinary frames.
    ~TapOff() { SetTap(nullptr); }
  } tapOff;
  HWND w = MakeTop(WS_POPUP | WS_VISIBLE | WS_VSCROLL, {0, 0, 200, 200});
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 0, 0};
  SetScrollInfo(w, SB_VERT, &si, TRUE);
  qvtest::ui::Pump();
  const int bar = GetSystemMetrics(SM_CXVSCROLL);
  RECT client{};
  GetClientRect(w, &client);
  POINT origin{0, 0};
  ClientToScreen(w, &origin);
  EXPECT_EQ(origin.x, 30);
  EXPECT_EQ(origin.y, 20);
  // The moved rectangle is 180 - 30 = 150 wide and 180 - 20 = 160 high, and the vertical bar takes
  // its width from the right side only.
  EXPECT_EQ(client.right, 150 - bar);
  EXPECT_EQ(client.bottom, 160);
  SCROLLBARINFO sbi{sizeof sbi, {}, 0, 0, 0, 0, {}};
  ASSERT_TRUE(GetScrollBarInfo(w, OBJID_VSCROLL, &sbi));
  EXPECT_EQ(sbi.rcScrollBar.left, 180 - bar);
  EXPECT_EQ(sbi.rcScrollBar.top, 20);
  EXPECT_EQ(sbi.rcScrollBar.right, 180);
  EXPECT_EQ(sbi.rcScrollBar.bottom, 180);
  const struct {
    // Screen points, which equal window points here since the window sits at (0, 0). Points inside
    // the window but outside the moved rectangle give HTBORDER; (250, 100) is outside the window
    // altogether.
    POINT p;
    LRESULT hit;
  } hits[] = {{{170, 100}, HTVSCROLL}, {{190, 100}, HTBORDER}, {{100, 10}, HTBORDER}, {{100, 100}, HTCLIENT},
              {{250, 100}, HTNOWHERE}};
  for (const auto &c : hits)
    EXPECT_EQ(SendMessageW(w, WM_NCHITTEST, 0, MAKELPARAM(c.p.x, c.p.y)), c.hit) << c.p.x << "," << c.p.y;

  Log().clear();
  // The moved bar ends at 180, so y = 172 is 8 pixels above its lower end, inside the arrow.
  qvtest::ui::Click(170, 172);  // the down arrow at the moved place
  qvtest::ui::Pump();
  auto scrolls = Of(w, {WM_VSCROLL});
  ASSERT_EQ(scrolls.size(), 2u);
  EXPECT_EQ(LOWORD(scrolls[0].wParam), SB_LINEDOWN);
  EXPECT_EQ(LOWORD(scrolls[1].wParam), SB_ENDSCROLL);

  Log().clear();
  ASSERT_TRUE(GetScrollBarInfo(w, OBJID_VSCROLL, &sbi));
  const int thumb = sbi.rcScrollBar.top + (sbi.xyThumbTop + sbi.xyThumbBottom) / 2;
  // The drag ends at 199, below the bar's end at 180; the position must still stop at its limit of
  // 90.
  qvtest::ui::Drag({170, thumb}, {170, 199}, 3);
  qvtest::ui::Pump();
  scrolls = Of(w, {WM_VSCROLL});
  ASSERT_GE(scrolls.size(), 3u);
  EXPECT_EQ(LOWORD(scrolls[0].wParam), SB_THUMBTRACK);
  EXPECT_EQ(LOWORD(scrolls[scrolls.size() - 2].wParam), SB_THUMBPOSITION);
  EXPECT_EQ(HIWORD(scrolls[scrolls.size() - 2].wParam), 90);  // max - page + 1
  EXPECT_EQ(LOWORD(scrolls.back().wParam), SB_ENDSCROLL);
  EXPECT_EQ(GetCapture(), nullptr);
  DestroyWindow(w);
}

TEST(Input, ScrollInfoClampsAndHides) {
  HWND w = MakeTop(WS_POPUP | WS_VSCROLL, {0, 0, 200, 200});
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 500, 0};
  // The wanted position 500 is cut to 99 - 10 + 1 = 90, and SetScrollInfo returns the position
  // after that cut.
  EXPECT_EQ(SetScrollInfo(w, SB_VERT, &si, FALSE), 90);
  // SetScrollPos returns the previous position, so 90 is the old value here; the -5 is cut to 0,
  // as the next line shows.
  EXPECT_EQ(SetScrollPos(w, SB_VERT, -5, FALSE), 90);
  EXPECT_EQ(GetScrollPos(w, SB_VERT), 0);
  // Range 0 to 9 holds ten units and the page covers all ten, so the highest position is 9 - 10 +
  // 1 = 0.
  si = SCROLLINFO{sizeof si, SIF_RANGE | SIF_PAGE, 0, 9, 10, 0, 0};
  SetScrollInfo(w, SB_VERT, &si, FALSE);
  EXPECT_FALSE(GetWindowLongW(w, GWL_STYLE) & WS_VSCROLL);  // nothing to scroll: hidden
  DestroyWindow(w);
}

TEST(Input, MouseLeaveAfterTracking) {
  HWND a = MakeTop(WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
  HWND b = MakeTop(WS_POPUP | WS_VISIBLE, {100, 0, 200, 100});
  // The cursor must be inside the window before tracking starts; a request for a window it is not
  // over brings WM_MOUSELEAVE at once.
  qvtest::ui::MoveTo(50, 50);
  qvtest::ui::Pump();
  TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, a, 0};
  ASSERT_TRUE(TrackMouseEvent(&tme));
  Log().clear();
  qvtest::ui::MoveTo(150, 50);
  qvtest::ui::Pump();
  EXPECT_EQ(Of(a, {WM_MOUSELEAVE}).size(), 1u);
  DestroyWindow(a);
  DestroyWindow(b);
}

TEST(Input, WheelGoesToTheFocusAndChildrenPassItUp) {
  HWND top = MakeTop(WS_POPUP | WS_VISIBLE, {0, 0, 200, 200});
  HWND child = MakeChild(top, 1, {0, 0, 50, 50});
  SetFocus(child);
  Log().clear();
  // The wheel follows the keyboard focus and not the cursor, so the test does not place the cursor
  // first.
  qvtest::ui::Wheel(-WHEEL_DELTA);
  qvtest::ui::Pump();
  auto atChild = Of(child, {WM_MOUSEWHEEL});
  ASSERT_EQ(atChild.size(), 1u);
  // The amount is the signed high word of wParam; the macro keeps the minus sign, which HIWORD
  // alone would lose.
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(atChild[0].wParam), -WHEEL_DELTA);
  EXPECT_EQ(Of(top, {WM_MOUSEWHEEL}).size(), 1u);  // DefWindowProc passed it to the parent
  DestroyWindow(top);
}

TEST(Input, MouseHookCanSwallowClicks) {
  HWND w = MakeTop(WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
  qvtest::ui::Pump();
  // Returns nonzero for a left press, which discards the message, and zero for everything else,
  // which lets it through.
  HHOOK hook = SetWindowsHookExW(
      WH_MOUSE, [](int, WPARAM message, LPARAM) -> LRESULT { return message == WM_LBUTTONDOWN; }, nullptr, 0);
  Log().clear();
  qvtest::ui::Click(10, 10);
  qvtest::ui::Pump();
  EXPECT_TRUE(Of(w, {WM_LBUTTONDOWN}).empty());
  // Only the press is swallowed; the release of the same click still reaches the window.
  EXPECT_EQ(Of(w, {WM_LBUTTONUP}).size(), 1u);
  // Left installed, the hook would take the left presses of later tests as well.
  UnhookWindowsHookEx(hook);
  DestroyWindow(w);
}

}  // namespace

namespace {

// The extra information given with input is what GetMessageExtraInfo reports for the
// message taken from it; posted messages have none.
TEST(Input, ExtraInformationComesWithTheMessage) {
  HWND top = MakeTop(WS_POPUP | WS_VISIBLE, {100, 100, 400, 300});
  SetFocus(top);
  qvtest::ui::Pump();
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = 'Q';
  in.ki.dwExtraInfo = 0x5150;
  // With no flags set the input is a key press; it goes to the queue of the window that has the
  // focus.
  SendInput(1, &in, sizeof in);
  MSG msg{};
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
  // The value belongs to the message this thread took last, so it has to be read before the next
  // PeekMessageW.
  EXPECT_EQ(GetMessageExtraInfo(), 0x5150);
  PostMessageW(top, WM_USER, 0, 0);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_REMOVE));
  // Zero shows that taking the posted message replaced the key's 0x5150 instead of leaving it
  // behind.
  EXPECT_EQ(GetMessageExtraInfo(), 0);
  DestroyWindow(top);
}

}  // namespace
