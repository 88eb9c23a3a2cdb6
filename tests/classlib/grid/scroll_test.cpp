// The scroll base, the drawn frame's hit codes, the colour helpers and the mouse capture's
// window procedure.
#include <vector>
#include <gtest/gtest.h>
#include <win32/qvtest.h>
#include <win32/win32.h>

#include "windows/wheelscroll.h"

namespace {

// The last position from which a full page fits is nMax - nPage + 1 = 99 - 20 + 1 = 80.
// ClampScrollPos writes the clamped position back into the struct and returns the correction,
// clamped minus asked: 80 - 500 = -420, and 0 - (-5) = 5.
TEST(ScrollBase, ClampScrollPos) {
  SCROLLINFO info{};
  info.nMin = 0;
  info.nMax = 99;
  info.nPage = 20;
  info.nPos = 500;
  EXPECT_EQ(-420, vScrollWnd::ClampScrollPos(&info));
  EXPECT_EQ(80, info.nPos);
  info.nPos = -5;
  EXPECT_EQ(5, vScrollWnd::ClampScrollPos(&info));
  EXPECT_EQ(0, info.nPos);
}

// A scroll base over stored bars that records every content move and pause.
class Recorder : public vScrollWnd {
 public:
  // Both bars run from 0 to 999 with a page of 100, so the last position is 999 - 100 + 1 = 900.
  // The array is indexed by SB_HORZ (0) and SB_VERT (1).
  Recorder() {
    for (auto &bar : bars) {
      bar = SCROLLINFO{};
      bar.cbSize = sizeof bar;
      bar.nMax = 999;
      bar.nPage = 100;
    }
  }
  BOOL ScrollContent(HWND, int dx, int dy, const RECT *, const RECT *) override {
    moves.push_back(POINT{dx, dy});
    return TRUE;
  }
  BOOL GetScrollInfo(HWND, int bar, SCROLLINFO *info) override {
    // The whole-struct copy below would replace the caller's fMask with the stored 0, so the mask
    // is kept aside and put back.
    UINT mask = info->fMask;
    *info = bars[bar];
    info->fMask = mask;
    return TRUE;
  }
  // Takes over just the fields named in fMask and stores the position as given, without clamping,
  // so the tests see the exact position the scroll code worked out.
  int SetScrollInfo(HWND, int bar, const SCROLLINFO *info, BOOL) override {
    if (info->fMask & SIF_POS) bars[bar].nPos = info->nPos;
    if (info->fMask & SIF_RANGE) {
      bars[bar].nMin = info->nMin;
      bars[bar].nMax = info->nMax;
    }
    if (info->fMask & SIF_PAGE) bars[bar].nPage = info->nPage;
    return bars[bar].nPos;
  }
  BOOL GetClientRect(HWND, RECT *r) override {
    *r = client;
    return TRUE;
  }
  // A bar costs 17 pixels of client area here, whatever the system's settings are.
  int GetMetric(HWND, int) override { return 17; }
  BOOL ShowScrollBar(HWND, int bar, BOOL show) override {
    // Keeps the inherited shownBars up to date in place of a real window's style; BarDecisions
    // reads its result there. A bar other than SB_HORZ counts as the vertical one.
    shownBars = show ? (shownBars | (bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL))
                     : (shownBars & ~DWORD(bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL));
    return TRUE;
  }
  // Counts instead of waiting, so a smooth scroll runs through without delay.
  void StepPause() override { ++pauses; }
  SCROLLINFO bars[2];
  RECT client{0, 0, 200, 100};
  std::vector<POINT> moves;
  int pauses = 0;
};

// An eighth of 100 is 12 in whole numbers; eight steps make 96 and a ninth moves the remaining 4,
// with one pause fewer than moves. Content moves against the scroll direction, so the moves and
// the origin go negative while the bar's position grows.
TEST(ScrollBase, SmoothScrollStepsAnEighth) {
  Recorder r;
  POINT origin{};
  HWND any = reinterpret_cast<HWND>(1);
  r.SmoothScroll(any, 0, 100, &origin);
  ASSERT_EQ(9u, r.moves.size());
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(-12, r.moves[i].y) << i;
  EXPECT_EQ(-4, r.moves[8].y);
  EXPECT_EQ(8, r.pauses);
  EXPECT_EQ(100, r.bars[SB_VERT].nPos);
  EXPECT_EQ(-100, origin.y);
}

// From 890 there are 10 of the asked 100 left before the last position, 900. The moves must add up
// to the same 10, or the content and the bar would drift apart.
TEST(ScrollBase, SmoothScrollStopsWhereClampingWould) {
  Recorder r;
  r.bars[SB_VERT].nPos = 890;
  POINT origin{0, -890};
  r.SmoothScroll(reinterpret_cast<HWND>(1), 0, 100, &origin);
  EXPECT_EQ(900, r.bars[SB_VERT].nPos);
  int total = 0;
  for (POINT m : r.moves) total += m.y;
  EXPECT_EQ(-10, total);
}

struct BarCase {
  // Becomes part of the googletest name, which may hold just letters, digits and underscores,
  // hence no spaces here.
  const char *name;
  RECT content;
  DWORD shown;
};

class BarDecisions : public ::testing::TestWithParam<BarCase> {};

TEST_P(BarDecisions, ShowsTheBarsTheContentNeeds) {
  Recorder r;
  POINT origin{};
  RECT content = GetParam().content;
  r.UpdateScrollBars(reinterpret_cast<HWND>(1), &content, &origin);
  EXPECT_EQ(GetParam().shown, r.shownBars);
}

// The client area is 200 x 100. A width of 201 needs the horizontal bar, which leaves 100 - 17 =
// 83 rows: 80 still fit, 90 do not and bring the vertical bar too. A height of 101 needs the
// vertical bar, which leaves 183 columns, enough for 150.
INSTANTIATE_TEST_SUITE_P(Grid, BarDecisions,
                         ::testing::Values(BarCase{"Fits", {0, 0, 200, 100}, 0},
                                           BarCase{"OnePixelWider", {0, 0, 201, 80}, DWORD(WS_HSCROLL)},
                                           BarCase{"WiderAndTallUnderTheBar", {0, 0, 201, 90}, DWORD(WS_HSCROLL | WS_VSCROLL)},
                                           BarCase{"Taller", {0, 0, 150, 101}, DWORD(WS_VSCROLL)}),
                         [](const ::testing::TestParamInfo<BarCase> &info) { return std::string(info.param.name); });

// The amounts are relative to nPos. A line is 12; a page is the bar's 100 less one line, 88, so a
// strip of the old view stays visible. From 50, SB_TOP gives -50 and the thumb at 70 gives 20.
TEST(ScrollBase, ScrollAmountByCode) {
  Recorder r;
  r.bars[SB_HORZ].nPos = 50;
  r.bars[SB_HORZ].nTrackPos = 70;
  HWND any = reinterpret_cast<HWND>(1);
  EXPECT_EQ(-12, r.ScrollAmount(any, SB_HORZ, SB_LINELEFT));
  EXPECT_EQ(88, r.ScrollAmount(any, SB_HORZ, SB_PAGERIGHT));
  EXPECT_EQ(-50, r.ScrollAmount(any, SB_HORZ, SB_TOP));
  EXPECT_EQ(20, r.ScrollAmount(any, SB_HORZ, SB_THUMBTRACK));
  EXPECT_EQ(0, r.ScrollAmount(any, SB_HORZ, SB_ENDSCROLL));
}

// Ten percent more turns 250 into 275, which is capped at 255. The average is (0 + 100 + 200) / 3
// = 100.
TEST(DrawnFrameColours, ScaleAndAverage) {
  EXPECT_EQ(RGB(110, 220, 255), ScaleColorPercent(RGB(100, 200, 250), 10));
  EXPECT_EQ(100, AverageBrightness(RGB(0, 100, 200)));
  // Brightness 192 of a colour whose average is 100.
  COLORREF lighter = ScaleColorBrightness(RGB(0, 100, 200), 192);
  // Lightening shrinks each channel's distance from 255 by the ratio (255 - 192) / (255 - 100) =
  // 63 / 155. Red 0 becomes 255 - 104 = 151 and blue 200 becomes 255 - 22 = 233.
  EXPECT_EQ(255 - MulDiv(255, 63, 155), GetRValue(lighter));
  EXPECT_EQ(255 - MulDiv(55, 63, 155), GetBValue(lighter));
}

// ---- the capture's window procedure ----

struct Seen {
  std::vector<UINT> messages;
  std::vector<LONG_PTR> userData;
};
// A window procedure gets no pointer to the fixture, so it finds the running test's record through
// this global; null means nothing is recorded.
Seen *g_seen = nullptr;

// Records messages from WM_USER up, together with the user data visible at that moment, and
// answers them with 7 so a test can tell that this procedure's own result came back.
LRESULT CALLBACK Own(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (g_seen && message >= WM_USER) {
    g_seen->messages.push_back(message);
    g_seen->userData.push_back(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_USER + 1) SendMessageW(window, WM_USER + 2, 0, 0);  // nested
    return 7;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

class CaptureProc : public ::testing::Test {
 protected:
  // RegisterClassW fails from the second test on because the class already exists; the result is
  // ignored, as the first registration serves. The user data must be set before Begin, which puts
  // the capture's own pointer in that slot.
  void SetUp() override {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Own;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = u"CaptureProcTest";
    RegisterClassW(&wc);
    window = CreateWindowExW(0, u"CaptureProcTest", u"", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                             nullptr, nullptr);
    SetWindowLongPtrW(window, GWLP_USERDATA, 1234);
    g_seen = &seen;
    POINT start{};
    DWORD keys = 0;
    capture.Begin(window, &start, &keys);
  }
  // End comes first because it needs the window alive. Clearing g_seen stops the recording before
  // the fixture's members go away.
  void TearDown() override {
    capture.End();
    g_seen = nullptr;
    DestroyWindow(window);
  }
  HWND window = nullptr;
  CMouseCapture capture;
  Seen seen;
};

TEST_F(CaptureProc, MouseMessagesNeverReachTheWindow) {
  EXPECT_EQ(0, SendMessageW(window, WM_LBUTTONUP, 0, 0));
  EXPECT_TRUE(seen.messages.empty());
}

// While the window's own procedure runs, it must find its own 1234 in the user data slot, in the
// nested call as well. Once the outer call is over, the slot holds the capture's address again,
// without which the capture could not find itself on the next message.
TEST_F(CaptureProc, OwnProcedureRunsWithOwnUserDataAlsoWhenNested) {
  EXPECT_EQ(7, SendMessageW(window, WM_USER + 1, 0, 0));
  ASSERT_EQ(2u, seen.messages.size());
  EXPECT_EQ(UINT(WM_USER + 2), seen.messages[1]);
  EXPECT_EQ(1234, seen.userData[0]);
  EXPECT_EQ(1234, seen.userData[1]);
  EXPECT_EQ(reinterpret_cast<LONG_PTR>(&capture), GetWindowLongPtrW(window, GWLP_USERDATA));
}

struct FlagCase {
  const char *name;
  UINT message;
  WPARAM wParam;
  // The window handle exists only once SetUp has run, so the table says whether to pass it instead
  // of holding it.
  bool lParamIsWindow;
  DWORD expected;
};

// WithParamInterface adds the parameter alone; TestWithParam would bring in a second
// ::testing::Test base beside the one from CaptureProc.
class CaptureFlags : public CaptureProc, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(CaptureFlags, SetsWhatTheMessageMeans) {
  const FlagCase &c = GetParam();
  SendMessageW(window, c.message, c.wParam, c.lParamIsWindow ? reinterpret_cast<LPARAM>(window) : 0);
  // The mask leaves out other state bits, so a case checks these two flags alone.
  EXPECT_EQ(c.expected, capture.state & (CMouseCapture::kCancelled | CMouseCapture::kLost));
}

// For WM_ACTIVATEAPP, wParam 0 means the application is losing activation. For WM_CAPTURECHANGED,
// lParam names the window gaining the capture, so the window itself there is no loss.
INSTANTIATE_TEST_SUITE_P(Grid, CaptureFlags,
                         ::testing::Values(FlagCase{"CancelMode", WM_CANCELMODE, 0, false, CMouseCapture::kCancelled},
                                           FlagCase{"AppDeactivated", WM_ACTIVATEAPP, 0, false, CMouseCapture::kCancelled},
                                           FlagCase{"AppActivated", WM_ACTIVATEAPP, 1, false, 0},
                                           FlagCase{"CaptureToOther", WM_CAPTURECHANGED, 0, false, CMouseCapture::kLost},
                                           FlagCase{"CaptureToItself", WM_CAPTURECHANGED, 0, true, 0}),
                         [](const ::testing::TestParamInfo<FlagCase> &info) { return std::string(info.param.name); });

}  // namespace

namespace {

// 0x1E is the four bits 0x02, 0x04, 0x08 and 0x10, the answer when no edge was chosen. Bit 0x01
// lies outside them and must come through from the style.
TEST(DrawnFrameEdges, NoEdgeBitMeansAllFour) {
  wndEdged edged;
  EXPECT_EQ(0x1Eu, edged.Edges());
  edged.SetEdgeStyle(nullptr, 0x1, 0);
  EXPECT_EQ(0x1u, edged.Edges() & 0x1);
}

// A window that counts the scroll messages it is sent.
struct Counted {
  int vertical = 0, horizontal = 0;
  WPARAM lastCode = 0;
};
Counted *g_counted = nullptr;

// Counts the scroll messages and still passes them on, so default handling is unchanged. lastCode
// holds the whole wParam of the latest WM_VSCROLL.
LRESULT CALLBACK Counting(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (g_counted && message == WM_VSCROLL) {
    ++g_counted->vertical;
    g_counted->lastCode = wParam;
  }
  if (g_counted && message == WM_HSCROLL) ++g_counted->horizontal;
  return DefWindowProcW(window, message, wParam, lParam);
}

class WheelWindow : public ::testing::Test {
 protected:
  // The visible window covers 0 to 100 on both screen axes, which decides whether a wheel
  // message's screen position is over it.
  void SetUp() override {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Counting;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = u"WheelCountTest";
    RegisterClassW(&wc);
    window = CreateWindowExW(0, u"WheelCountTest", u"", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr,
                             nullptr, nullptr);
    g_counted = &counted;
  }
  void TearDown() override {
    g_counted = nullptr;
    DestroyWindow(window);
  }
  HWND window = nullptr;
  Counted counted;
  wndWheel wheel;
};

// A delta of -120 is one notch towards the user: with Control it becomes three SB_LINEDOWN
// messages. The message at (500, 500) lies outside the window and is not handled. With Shift one
// notch sends a single horizontal message.
TEST_F(WheelWindow, ControlScrollsThreeLines) {
  LRESULT result = 1;
  ASSERT_TRUE(wheel.HandleMessage(window, WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, WORD(-120)), MAKELPARAM(50, 50), &result));
  EXPECT_EQ(3, counted.vertical);
  EXPECT_EQ(WPARAM(SB_LINEDOWN), counted.lastCode);
  EXPECT_FALSE(wheel.HandleMessage(window, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(500, 500), &result));
  ASSERT_TRUE(wheel.HandleMessage(window, WM_MOUSEWHEEL, MAKEWPARAM(MK_SHIFT, 120), MAKELPARAM(50, 50), &result));
  EXPECT_EQ(1, counted.horizontal);
}

// The point lies 300 pixels below the origin, so the first tick sends one line down and leaves 46
// in the vertical accumulator. That rest carries over to the next tick.
TEST_F(WheelWindow, AutoScrollAccumulatesBeyondTheDeadZone) {
  wheel.origin = POINT{100, 100};
  wheel.AutoScrollTick(window, POINT{100, 400});
  EXPECT_EQ(1, counted.vertical);
  EXPECT_EQ(46, wheel.accumulated[1]);
  EXPECT_EQ(WPARAM(SB_LINEDOWN), counted.lastCode);
  wheel.AutoScrollTick(window, POINT{110, 400});  // 10 pixels across stay in the dead zone
  EXPECT_EQ(0, counted.horizontal);
  EXPECT_EQ(2, counted.vertical);
}

// A modal wait that swallowed WM_QUIT would keep the outer message loop running. WaitMove
// therefore returns 0 and the message, with its exit code 7, is still there to peek. PM_REMOVE
// also keeps it from reaching later tests.
TEST_F(WheelWindow, CaptureWaitEndsOnQuitAndLeavesItQueued) {
  CMouseCapture capture;
  POINT start{}, at{};
  DWORD keys = 0;
  capture.Begin(window, &start, &keys);
  PostQuitMessage(7);
  EXPECT_EQ(0, capture.WaitMove(WM_LBUTTONUP, &at, &keys));
  capture.End();
  MSG msg{};
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(WPARAM(7), msg.wParam);
}

}  // namespace
