// The paged status bar: pages by name, texts and flashed messages under the test clock,
// line boxes, scrolling, notifications with the page menu, and the grip decision.
#include <gtest/gtest.h>
#include <win32/qvtest.h>
#include <win32/win32.h>

#include <cstring>
#include <string>
#include <vector>

#include "bars/statusbar.h"
#include "look/drawdefault.h"
#include "user/golden.h"
#include "windows/fakedrawframe.h"

namespace {

// Beep types in the order the bar asked for them. The hook on the bar is a bare function pointer
// without a context argument, so the record has to live outside the fixture, and SetUp clears it
// for each test.
std::vector<UINT> g_beeps;
BOOL CountBeep(UINT type) {
  g_beeps.push_back(type);
  return TRUE;
}
// Gives the bar the test clock in place of real ticks, so its time comparisons move only when a
// test advances the clock.
DWORD TestTicks() { return DWORD(qvtest::ui::ClockNow()); }

// The bar's parent: records notifications and answers them with `answer`.
class Frame : public bWnd {
 public:
  // Copies, because the structure behind lParam belongs to the sender and need not outlive the
  // message.
  std::vector<STATUS_NOTIFY> notes;
  // The message result handed back to the bar: 0 lets a right click go on to the page menu, 1
  // holds it back.
  LRESULT answer = 1;
  HWND bottomBar = nullptr;  // kept along the bottom of the client area when set
  // WM_SIZE is acted on and still passed to the base class, while WM_NOTIFY ends here. The cast
  // relies on status bars being the only children that send WM_NOTIFY to this frame.
  void RouteMessage(UINT message, WPARAM *wParam, LPARAM *lParam) override {
    if (message == WM_SIZE && bottomBar) {
      RECT client{}, bar{};
      GetClientRect(hwnd, &client);
      GetWindowRect(bottomBar, &bar);
      // Keeps the bar's height, taken as a difference of screen coordinates, and gives it the full
      // client width. Without this the bar would stay behind when a drag changes the frame's
      // height.
      MoveWindow(bottomBar, 0, client.bottom - (bar.bottom - bar.top), client.right, bar.bottom - bar.top, TRUE);
    }
    if (message == WM_NOTIFY) {
      notes.push_back(*reinterpret_cast<STATUS_NOTIFY *>(*lParam));
      SetResult(answer);
      return;
    }
    bWnd::RouteMessage(message, wParam, lParam);
  }
};

// Every test starts with a visible frame and a bar object that has no window yet. Page bookkeeping
// can be tested in that state; anything that needs a window calls Make first.
class StatusBar : public ::testing::Test {
 protected:
  void SetUp() override {
    g_beeps.clear();
    qvtest::ui::UseTestClock();
    frame.SetClassName(bWnd::WindowClassName());
    ASSERT_TRUE(frame.Create(WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, 0, u"frame", 60, 60, 420, 200, 0, nullptr));
    // The hooks are set before Make, so even the first text shown in the new window uses them.
    bar.Window()->beep = &CountBeep;
    bar.Window()->ticks = &TestTicks;
  }
  // Destroying the frame also destroys its child windows, while the frame and bar objects that
  // handle the last messages still exist. The check covers a SetUp that failed before there was a
  // window.
  void TearDown() override {
    if (IsWindow(frame.GetHwnd())) DestroyWindow(frame.GetHwnd());
    qvtest::ui::UseRealClock();
  }
  // A failed assertion in here returns from Make only, not from the test that called it.
  void Make() { ASSERT_TRUE(bar.Create(nullptr, frame.GetHwnd(), u"Status")); }
  // Pumps after every 10 ms, so a timer that falls due several times is handled tick by tick. The
  // time is rounded up to whole steps: Run(55) advances 60 ms, enough for one 55 ms scroll tick.
  void Run(int milliseconds) {
    for (int t = 0; t < milliseconds; t += 10) {
      qvtest::ui::AdvanceClock(10);
      qvtest::ui::Pump();
    }
  }
  // The tests read, and at times overwrite, the bar's internal state through this.
  CSTBpriv &W() { return *bar.Window(); }
  // The mouse helpers and WM_NCHITTEST work in screen coordinates, whereas the bar's rectangles
  // are in client coordinates.
  POINT Screen(int x, int y) {
    POINT point{x, y};
    ClientToScreen(bar.GetHwnd(), &point);
    return point;
  }
  int FrameHeight() {
    RECT r{};
    GetWindowRect(frame.GetHwnd(), &r);
    return r.bottom - r.top;
  }
  Frame frame;
  CStatusBar bar;
};

TEST_F(StatusBar, PagesByExactName) {
  EXPECT_EQ(W().names, (CSTBpriv::StringArray{u"Status"}));
  EXPECT_EQ(W().texts, (CSTBpriv::StringArray{u""}));
  // The name exists already, so nothing is added and the position 5 does not matter. This call and
  // the next both return 0, so only the name list tells them apart.
  EXPECT_EQ(bar.AddPage(5, u"Status"), 0);
  EXPECT_EQ(W().names.size(), 1u);
  EXPECT_EQ(bar.AddPage(0, u"status"), 0);
  EXPECT_EQ(W().names, (CSTBpriv::StringArray{u"status", u"Status"}));
  // The insertion at 0 pushed "Status" to index 1, and mainPage follows the page rather than
  // keeping its number.
  EXPECT_EQ(W().mainPage, 1);
  EXPECT_EQ(bar.RemovePage(u"Find"), 0);
  EXPECT_EQ(bar.RemovePage(u"status"), 1);
  EXPECT_EQ(W().names.size(), 1u);
  // Only page 0 is left, so the text for page 3 is refused with 0.
  EXPECT_EQ(bar.SetText(3, u"x", 0, 0), 0);
}

TEST_F(StatusBar, WarningIconAndBeepUnlessSuppressed) {
  Make();
  // The last argument serves twice: 0x30 selects the warning icon and is also the type passed to
  // the beep hook.
  EXPECT_EQ(bar.SetText(0, u"x", 0, 0x30), 1);
  EXPECT_EQ(W().shown, u"x");
  EXPECT_EQ(W().icon, LoadIconW(nullptr, IDI_WARNING));
  EXPECT_EQ(g_beeps, (std::vector<UINT>{0x30}));
  // 0x8030 is 0x30 with the bit 0x8000 added, which silences the beep. The count stays at the one
  // beep from the first call.
  EXPECT_EQ(bar.SetText(0, u"y", 0, 0x8030), 1);
  EXPECT_EQ(W().shown, u"y");
  EXPECT_EQ(g_beeps.size(), 1u);
}

TEST_F(StatusBar, KindOneShowsTheMessageForSixSeconds) {
  Make();
  bar.SetText(0, u"page", 0, 0);
  bar.SetText(0, u"message", 1, 0x30);
  EXPECT_EQ(W().shown, u"message");
  EXPECT_EQ(W().icon, W().messageIcon);
  // 5900 ms lies just before the six seconds and the further 300 ms just after them, so the limit
  // is bracketed without depending on the exact tick.
  Run(5900);
  EXPECT_EQ(W().shown, u"message");
  Run(300);
  EXPECT_EQ(W().shown, u"page");
  EXPECT_EQ(W().flashTimer, 0u);
}

// A message beside the page stands in front of the page's line boxes, which stay in view and
// follow the page's changes while the message shows; the page alone after six seconds.
TEST_F(StatusBar, AMessageBesideThePageKeepsThePagesBoxesInView) {
  Make();
  // The cases share one bar, so each must let its message run out before the next begins. With an
  // empty page the message stands alone, without a trailing line break that would add an empty
  // box.
  const struct {
    const char *name;
    const char16_t *page, *withMessage, *changed, *withChange;
  } cases[] = {
      {"counts", u"Changed: 0\nAll: 0", u"Ready\nChanged: 0\nAll: 0", u"Changed: 0\nAll: 7",
       u"Ready\nChanged: 0\nAll: 7"},
      {"empty page", u"", u"Ready", u"All: 1", u"Ready\nAll: 1"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    bar.SetText(0, c.page, 0, 0);
    bar.SetText(0, u"Ready", 1, STATUS_BESIDE_PAGE);
    EXPECT_EQ(W().shown, c.withMessage);
    // A kind 0 text normally ends a running message, as KindTwoBlinksUntilTheNextText shows.
    // Beside the page it replaces only the page's part behind the message.
    bar.SetText(0, c.changed, 0, 0);
    EXPECT_NE(W().flashTimer, 0u) << "the page's change keeps the message";
    EXPECT_EQ(W().shown, c.withChange);
    Run(6300);
    EXPECT_EQ(W().shown, c.changed);
    EXPECT_EQ(W().flashTimer, 0u);
  }
}

TEST_F(StatusBar, KindThreeBlinksSixHundredOnTwoHundredOff) {
  Make();
  bar.SetText(0, u"page", 0, 0);
  bar.SetText(0, u"blink", 3, 0);
  // Sampled in the middle of every 200 ms step: on, on, on, off, on, on, on, off ...
  std::string pattern;
  // Half a step of offset puts the samples at 100, 300, 500, 700 ms and so on, away from the
  // moments of change. The message is on from 0 to 600 and off from 600 to 800, so the sample at
  // 700 reads '0'.
  qvtest::ui::AdvanceClock(100);
  qvtest::ui::Pump();
  for (int step = 0; step < 8; ++step) {
    pattern += W().shown == u"blink" ? '1' : '0';
    Run(200);
  }
  EXPECT_EQ(pattern, "11101110");
  // The samples took 1700 ms in all, so this ends at 7700 ms, well past the six seconds after
  // which the page returns.
  Run(6000);
  EXPECT_EQ(W().shown, u"page");
}

TEST_F(StatusBar, KindTwoBlinksUntilTheNextText) {
  Make();
  bar.SetText(0, u"page", 0, 0);
  bar.SetText(0, u"busy", 2, 0);
  // Longer than the six seconds that end kinds 1 and 3; kind 2 must still have its timer.
  Run(8000);
  EXPECT_NE(W().flashTimer, 0u);
  bar.SetText(0, u"done", 0, 0);
  EXPECT_EQ(W().flashTimer, 0u);
  EXPECT_EQ(W().shown, u"done");
}

TEST_F(StatusBar, SetLineFillsMissingLinesAndShowsBoxes) {
  Make();
  bar.SetText(0, u"a", 0, 0);
  EXPECT_EQ(bar.SetLine(0, 2, u"c", 0, 0), 1);
  EXPECT_EQ(W().texts[0], u"a\n\nc");
  // Bit 0 of the page's line mode is what shows its lines as separate boxes.
  EXPECT_EQ(W().lineMode[0] & 1, 1u);
  EXPECT_EQ(W().Lines(), (std::vector<std::u16string>{u"a", u"", u"c"}));
  bar.SetLine(0, 1, u"b", 0, 0);
  EXPECT_EQ(W().texts[0], u"a\nb\nc");
  // Three boxes side by side: each hit gives its line.
  const RECT area = W().TextArea();
  std::vector<int> found;
  // Walks along the middle of the text area and notes a line only when it differs from the last
  // one noted. Gaps between boxes are skipped, and the result also proves the order from left to
  // right.
  for (int x = area.left; x < area.right; ++x) {
    int line = -1;
    if (W().HitTest(POINT{x, (area.top + area.bottom) / 2}, &line) == CSTBpriv::kLineBox &&
        (found.empty() || found.back() != line))
      found.push_back(line);
  }
  EXPECT_EQ(found, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(bar.SetLine(4, 0, u"x", 0, 0), 0);
}

TEST_F(StatusBar, TextOnePixelTooWideScrollsThreePixelsEvery55ms) {
  Make();
  const RECT area = W().TextArea();
  // Find a text whose measured width just exceeds the area.
  std::u16string text;
  // Adding a narrow letter at a time keeps the excess over the area below one letter's width.
  // ShowText is called each round because it brings textWidth up to date.
  while (true) {
    text += u"i";
    W().ShowText(text.c_str());
    if (W().textWidth > area.right - area.left) break;
  }
  W().textWidth = area.right - area.left + 1;
  W().scrollOffset = 0;
  bar.SetText(0, text.c_str(), 0, 0);
  ASSERT_NE(W().scrollTimer, 0u);
  // Set after SetText has started the timer, so the ticks work with these forced values instead of
  // the measured width.
  W().textWidth = area.right - area.left + 7;  // room for two steps
  W().scrollOffset = 0;
  W().scrollStep = 3;
  std::vector<int> offsets;
  for (int i = 0; i < 4; ++i) {
    Run(55);
    offsets.push_back(W().scrollOffset);
  }
  // With 7 pixels of room the steps go 3, 6, then 9 is held at 7, and the next tick turns back to
  // 4.
  EXPECT_EQ(offsets, (std::vector<int>{3, 6, 7, 4}));
}

TEST_F(StatusBar, RightClickOnTheNameNotifiesAndOpensThePageMenuWhenAnsweredZero) {
  Make();
  EXPECT_EQ(W().BuildPageMenu(), nullptr);  // one page: no menu
  bar.AddPage(1, u"Find");
  // The caller owns the menu it gets and has to destroy it.
  HMENU menu = W().BuildPageMenu();
  ASSERT_TRUE(menu);
  EXPECT_EQ(GetMenuItemCount(menu), 2);
  EXPECT_EQ(GetMenuState(menu, 0, MF_BYPOSITION) & MF_CHECKED, UINT(MF_CHECKED));
  DestroyMenu(menu);
  RECT client{};
  GetClientRect(bar.GetHwnd(), &client);
  const int y = client.bottom / 2;
  // The button's width, both margins and 2 pixels more lead into the page name; the check of
  // `part` below confirms the spot.
  const int nameX = W().pageButton.right - W().pageButton.left + 2 * W().margins.left + 2;
  // With the answer 1 the notification is all that happens, and the page stays at 0.
  frame.answer = 1;
  SendMessageW(bar.GetHwnd(), WM_RBUTTONUP, 0, MAKELPARAM(nameX, y));
  ASSERT_EQ(frame.notes.size(), 1u);
  EXPECT_EQ(int(frame.notes[0].header.code), STATUS_RCLICK);
  EXPECT_EQ(frame.notes[0].part, CSTBpriv::kPageName);
  EXPECT_EQ(frame.notes[0].header.hwndFrom, bar.GetHwnd());
  EXPECT_EQ(W().currentPage, 0);
  // Answered 0: the menu opens; Down, Down, Return picks "Find".
  frame.answer = 0;
  // The keys are queued before the message is sent, because SendMessageW does not return until the
  // menu has closed. The first Down highlights item 0, the second item 1.
  qvtest::ui::Press(VK_DOWN);
  qvtest::ui::Press(VK_DOWN);
  qvtest::ui::Press(VK_RETURN);
  SendMessageW(bar.GetHwnd(), WM_RBUTTONUP, 0, MAKELPARAM(nameX, y));
  EXPECT_EQ(frame.notes.size(), 2u);
  EXPECT_EQ(W().currentPage, 1);
}

TEST_F(StatusBar, PageButtonClickOpensThePageMenu) {
  Make();
  bar.AddPage(1, u"Find");
  // Lets the bar lay itself out again with two pages before the button's rectangle is read.
  SendMessageW(bar.GetHwnd(), WM_SIZE, 0, 0);
  const RECT button = W().pageButton;
  ASSERT_GT(button.right, button.left);
  // Down, Down, Return picks the second page; a press on the button starts no drag.
  qvtest::ui::Click(Screen((button.left + button.right) / 2, (button.top + button.bottom) / 2).x,
                    Screen((button.left + button.right) / 2, (button.top + button.bottom) / 2).y);
  // Pressed before Pump, since the menu that opens in there keeps control until a key ends it.
  qvtest::ui::Press(VK_DOWN);
  qvtest::ui::Press(VK_DOWN);
  qvtest::ui::Press(VK_RETURN);
  qvtest::ui::Pump();
  EXPECT_EQ(W().currentPage, 1);
  // Unlike a right click on the name, the button opens the menu without asking the parent.
  EXPECT_TRUE(frame.notes.empty());
  // Escape cancels the menu and keeps the page.
  qvtest::ui::AdvanceClock(1000);
  qvtest::ui::Click(Screen(button.left + 2, button.top + 2).x, Screen(button.left + 2, button.top + 2).y);
  qvtest::ui::Press(VK_ESCAPE);
  qvtest::ui::Pump();
  EXPECT_EQ(W().currentPage, 1);
}

TEST_F(StatusBar, DoubleClickOnALineBoxNotifiesItsLine) {
  Make();
  bar.SetLine(0, 2, u"third", 0, 0);
  const RECT area = W().TextArea();
  const int y = (area.top + area.bottom) / 2;
  int x = area.left, line = -1;
  while (x < area.right && !(W().HitTest(POINT{x, y}, &line) == CSTBpriv::kLineBox && line == 2)) ++x;
  ASSERT_EQ(line, 2);
  const POINT at = Screen(x + 3, y);
  qvtest::ui::DoubleClick(at.x, at.y);
  qvtest::ui::Pump();
  ASSERT_EQ(frame.notes.size(), 1u);
  EXPECT_EQ(int(frame.notes[0].header.code), NM_DBLCLK);
  EXPECT_EQ(frame.notes[0].part, CSTBpriv::kLineBox);
  EXPECT_EQ(frame.notes[0].line, 2);
  // The pair is used up once it has been reported, so the next click has to start a new one.
  EXPECT_EQ(W().clickDeadline, 0u);
  // Two clicks further apart than the double-click time are two single clicks.
  qvtest::ui::Click(at.x, at.y);
  qvtest::ui::Pump();
  qvtest::ui::AdvanceClock(GetDoubleClickTime() + 10);
  qvtest::ui::Click(at.x, at.y);
  qvtest::ui::Pump();
  EXPECT_EQ(frame.notes.size(), 1u);
}

TEST_F(StatusBar, DragScrollsAWideTextAndSizesTheTopWindow) {
  Make();
  // The frame now moves the bar along with its bottom edge while the drag sizes it.
  frame.bottomBar = bar.GetHwnd();
  std::u16string text;
  for (int i = 0; i < 40; ++i) text += u"a long message ";
  bar.SetText(0, text.c_str(), 0, 0);
  const RECT area = W().TextArea();
  // At least 100 pixels of room, so the drag of 30 is not cut short by the text's end.
  ASSERT_GT(W().textWidth, area.right - area.left + 100);
  // The scrolling stopped, so that only the drag moves the text.
  KillTimer(bar.GetHwnd(), CSTBpriv::kScrollTimer);
  const int height = FrameHeight();
  // Worked out anew for each step, because the bar's place on the screen moves with the frame's
  // bottom edge.
  auto from = [&] { return Screen((area.left + area.right) / 2, (area.top + area.bottom) / 2); };
  // The steps build on each other. The second starts at offset 30 and height - 20: 30 - 80 is
  // below zero and becomes 0, and 10 pixels down give height - 10. The third is too short to count
  // as a drag.
  struct Step {
    int dx, dy, offset, height;
  } steps[] = {
      {-30, -20, 30, height - 20},  // the text follows to the left, the window loses 20 pixels
      {80, 10, 0, height - 10},     // back beyond the start: the offset stops at 0
      {-1, -1, 0, height - 10},     // within the drag distance: nothing
  };
  for (const Step &step : steps) {
    SCOPED_TRACE(step.dx);
    qvtest::ui::AdvanceClock(1000);
    const POINT start = from();
    qvtest::ui::Drag(start, POINT{start.x + step.dx, start.y + step.dy}, 5);
    qvtest::ui::Pump();
    EXPECT_EQ(W().scrollOffset, step.offset);
    EXPECT_EQ(FrameHeight(), step.height);
  }
}

TEST_F(StatusBar, DragLeavesAMaximisedTopWindowAlone) {
  Make();
  ShowWindow(frame.GetHwnd(), SW_MAXIMIZE);
  RECT client{};
  GetClientRect(frame.GetHwnd(), &client);
  // bottomBar is not set in this test, so the bar has to be placed by hand after the frame has
  // grown.
  MoveWindow(bar.GetHwnd(), 0, client.bottom - W().barHeight, client.right, W().barHeight, TRUE);
  const int height = FrameHeight();
  const RECT area = W().TextArea();
  const POINT from = Screen((area.left + area.right) / 2, (area.top + area.bottom) / 2);
  // On a frame that is not maximised this drag would take 40 pixels off the height.
  qvtest::ui::Drag(from, POINT{from.x, from.y - 40}, 4);
  qvtest::ui::Pump();
  EXPECT_EQ(FrameHeight(), height);
}

TEST_F(StatusBar, StatusFontFromTheHostsFrameDrawingService) {
  // The test keeps its own reference until the Release at the end, because it still changes the
  // object's answers between the two bars.
  auto *look = new wintest::FakeDrawFrame;
  look->answersStatusFont = true;
  look->statusFont.lfHeight = -40;
  // sizeof counts bytes and includes the terminating zero, so the face name ends properly.
  std::memcpy(look->statusFont.lfFaceName, u"Arial", sizeof(u"Arial"));
  wintest::FrameHost host(look);
  const int before = W().textHeight;
  ASSERT_TRUE(bar.Create(&host, frame.GetHwnd(), u"Status"));
  EXPECT_EQ(W().drawFrame, nullptr);  // a service only: plain drawing
  // Bit 4 says that the bar owns its font and has to delete it.
  EXPECT_NE(W().state & 4, 0u);
  LOGFONTW taken{};
  ASSERT_EQ(GetObjectW(W().font, sizeof(taken), &taken), int(sizeof(taken)));
  EXPECT_EQ(taken.lfHeight, -40);
  EXPECT_GT(W().textHeight, before);
  EXPECT_EQ(W().barHeight, W().textHeight + 12);
  // A host whose service has no status font leaves the bar's own.
  CStatusBar other;
  const HFONT own = other.Window()->font;
  look->answersStatusFont = false;
  ASSERT_TRUE(other.Create(&host, frame.GetHwnd(), u"Status"));
  EXPECT_EQ(other.Window()->font, own);
  look->Release();
}

TEST_F(StatusBar, PageGraphTakesItsRoomAndWidensItsRange) {
  Make();
  const int right = W().TextArea().right;
  W().graphs.resize(1);
  W().graphs[0].values = {2, -1, 3, 1};
  W().graphs[0].shown = true;
  // Four values take 2 * 8 + 4 + 3 = 23 pixels off the right of the text area.
  EXPECT_EQ(W().TextArea().right, right - (2 * (4 + 4) + 4 + 3));
  HDC screen = GetDC(bar.GetHwnd());
  HDC dc = CreateCompatibleDC(screen);
  // Made from the window's DC: a bitmap compatible with the fresh memory DC would be monochrome
  // and the colours would be lost.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 100, 24);
  HGDIOBJ old = SelectObject(dc, bitmap);
  const RECT all{0, 0, 100, 24};
  // Paints the ground white first, so no pixel of an earlier drawing can pass for a new one.
  auto draw = [&] {
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    W().DrawGraph(dc, all);
  };
  // A COLORREF holds blue in the high byte: red 0x50, green 0x50, blue 0x80.
  const COLORREF graph = 0x805050;
  // Range 0 to 1: the box is x 88..96, y 4..20; 2 fills its column, -1 lies below the box.
  draw();
  EXPECT_EQ(GetPixel(dc, 88, 4), graph);
  EXPECT_EQ(GetPixel(dc, 89, 19), graph);
  EXPECT_EQ(GetPixel(dc, 88, 3), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 90, 19), RGB(255, 255, 255));
  // The first drawing still used 0 to 1 and widened the range only for the next one, to the
  // smallest and largest of 2, -1, 3 and 1.
  EXPECT_EQ(W().graphs[0].minimum, -1);
  EXPECT_EQ(W().graphs[0].maximum, 3);
  // Range -1 to 3: the zero line 4 pixels above the bottom, 4 pixels a unit.
  draw();
  // The box is 16 pixels high for 4 units, which puts zero at y 16. So 2 fills y 8 to 15, -1 fills
  // 16 to 19, 3 fills 4 to 15 and 1 fills 12 to 15, in columns two pixels wide from x 88. x 96 is
  // already outside the box.
  struct Probe {
    int x, y;
    bool set;
  } probes[] = {{88, 8, true},  {88, 7, false},  {88, 16, false}, {90, 16, true}, {90, 19, true},
                {90, 15, false}, {92, 4, true},  {94, 12, true},  {94, 11, false}, {96, 12, false}};
  for (const Probe &p : probes)
    EXPECT_EQ(GetPixel(dc, p.x, p.y) == graph, p.set) << p.x << "," << p.y;
  // Selecting the page resets the range; a range of 0 to 0 draws nothing.
  bar.AddPage(1, u"Find");
  W().SelectPage(1);
  W().SelectPage(0);
  EXPECT_EQ(W().graphs[0].minimum, 0);
  EXPECT_EQ(W().graphs[0].maximum, 1);
  // Minimum and maximum are now equal, which leaves no span to scale the values by.
  W().graphs[0].maximum = 0;
  draw();
  EXPECT_EQ(GetPixel(dc, 88, 10), RGB(255, 255, 255));
  // A bitmap cannot be deleted properly while it is selected into a DC, so the old one goes back
  // first.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(bar.GetHwnd(), screen);
}

TEST_F(StatusBar, GripOnlyWhenTheTopWindowIsNotMaximised) {
  Make();
  SendMessageW(bar.GetHwnd(), WM_SIZE, 0, 0);
  // Bit 2 of the state is set while the bar shows its grip.
  EXPECT_NE(W().state & 2, 0u);
  ShowWindow(frame.GetHwnd(), SW_MAXIMIZE);
  RECT client{};
  GetClientRect(frame.GetHwnd(), &client);
  // The new position makes the bar decide again about its grip, now under a maximised frame.
  MoveWindow(bar.GetHwnd(), 0, client.bottom - W().barHeight, client.right, W().barHeight, TRUE);
  EXPECT_EQ(W().state & 2, 0u);
  // The grip answers HTBOTTOMRIGHT below its diagonal only.
  ShowWindow(frame.GetHwnd(), SW_RESTORE);
  GetClientRect(frame.GetHwnd(), &client);
  MoveWindow(bar.GetHwnd(), 0, client.bottom - W().barHeight, client.right, W().barHeight, TRUE);
  ASSERT_NE(W().state & 2, 0u);
  // Right and bottom lie outside a rectangle, so the last pixel is one less each way; it is below
  // the diagonal.
  POINT corner{W().grip.right - 1, W().grip.bottom - 1};
  ClientToScreen(bar.GetHwnd(), &corner);
  EXPECT_EQ(SendMessageW(bar.GetHwnd(), WM_NCHITTEST, 0, MAKELPARAM(corner.x, corner.y)), HTBOTTOMRIGHT);
}

TEST_F(StatusBar, TextItemsFillTheRowUpToItem63) {
  Make();
  struct Case {
    const char *name;
    int item;
    int result;
    // A row holds up to 64 items, numbered 0 to 63. Item 63 after "a" needs 63 line breaks, with
    // empty items between. A refused number leaves the text as it was.
    std::u16string row;  // the page text afterwards
  } cases[] = {
      {"item 3 of a one-item row", 3, 1, u"a\n\n\nd"},
      {"item 0 replaces the first", 0, 1, u"d"},
      {"item 63 is the last one", 63, 1, u"a" + std::u16string(63, u'\n') + u"d"},
      {"item 64 is refused", 64, 0, u"a"},
      {"a huge item number is refused", 1 << 30, 0, u"a"},
      {"a negative item is refused", -1, 0, u"a"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    bar.SetText(0, u"a", 0, 0);
    // Clears the box mode left by the case before, so the last check shows what this call alone
    // did.
    W().lineMode[0] = 0;
    EXPECT_EQ(bar.SetTextItem(0, c.item, u"d", 0, 0), c.result);
    EXPECT_EQ(W().texts[0], c.row);
    EXPECT_EQ(W().lineMode[0] & 1, c.result ? 1u : 0u);
  }
  bar.SetText(0, u"a", 0, 0);
  bar.SetTextItem(0, 3, u"d", 0, 0);
  EXPECT_EQ(W().Lines(), (std::vector<std::u16string>{u"a", u"", u"", u"d"}));
  EXPECT_EQ(bar.SetTextItem(1, 0, u"d", 0, 0), 0);  // no such page
}

TEST_F(StatusBar, PageNamesColoursAndFont) {
  EXPECT_EQ(bar.SetPageName(0, u"Main"), 0);
  // Page 7 does not exist, so the name is appended and the real index 1 comes back. The texts grow
  // along with the names, which is why SetText can use page 1 at once.
  EXPECT_EQ(bar.SetPageName(7, u"Extra"), 1);
  EXPECT_EQ(W().names, (CSTBpriv::StringArray{u"Main", u"Extra"}));
  EXPECT_EQ(W().texts.size(), 2u);
  EXPECT_EQ(bar.SetText(1, u"x", 0, 0), 1);
  EXPECT_EQ(bar.SetPageName(-1, u"None"), -1);
  Make();
  EXPECT_EQ(bar.GetWindow(), bar.GetHwnd());
  bar.SetColors(RGB(1, 2, 3), RGB(4, 5, 6));
  bar.SetTextColor(RGB(7, 8, 9));
  EXPECT_EQ(W().light, RGB(1, 2, 3));
  EXPECT_EQ(W().dark, RGB(4, 5, 6));
  EXPECT_EQ(W().textColor, RGB(7, 8, 9));
  // A font handed over owned is the bar's to delete; a font lent stays the caller's.
  LOGFONTW big{};
  big.lfHeight = -36;
  std::memcpy(big.lfFaceName, u"Arial", sizeof(u"Arial"));
  const int before = W().textHeight;
  // Ownership passes to the bar, so the test keeps no handle and must not delete this font.
  bar.SetFont(CreateFontIndirectW(&big), true);
  EXPECT_NE(W().state & 4, 0u);
  EXPECT_GT(W().textHeight, before);
  HFONT lent = CreateFontIndirectW(&big);
  // Taking a lent font clears the ownership bit, and deleting `lent` remains the test's duty.
  bar.SetFont(lent, false);
  EXPECT_EQ(W().state & 4, 0u);
  LOGFONTW still{};
  EXPECT_EQ(GetObjectW(lent, sizeof(still), &still), int(sizeof(still)));
  // The bar gets a stock font first, so it no longer uses `lent` when that is deleted.
  bar.SetFont(static_cast<HFONT>(GetStockObject(ANSI_VAR_FONT)), false);
  DeleteObject(lent);
}

TEST_F(StatusBar, KindTwoBlinksThreeTicksOnAndOneOff) {
  Make();
  bar.SetText(0, u"page", 0, 0);
  // The silent bit drops only the beep; the warning icon still comes with the message.
  bar.SetText(0, u"busy", 2, 0x8030);
  EXPECT_EQ(W().shown, u"busy");
  EXPECT_EQ(W().icon, W().messageIcon);
  EXPECT_EQ(W().messageIcon, LoadIconW(nullptr, IDI_WARNING));
  EXPECT_TRUE(g_beeps.empty());
  std::string pattern;
  qvtest::ui::AdvanceClock(100);
  qvtest::ui::Pump();
  for (int step = 0; step < 12; ++step) {
    pattern += W().shown == u"busy" ? '1' : '0';
    Run(200);
  }
  EXPECT_EQ(pattern, "111011101110");
}

TEST_F(StatusBar, ScrollingTurnsAtBothEnds) {
  Make();
  std::u16string text;
  for (int i = 0; i < 60; ++i) text += u"wide ";
  bar.SetText(0, text.c_str(), 0, 0);
  ASSERT_NE(W().scrollTimer, 0u);
  const RECT area = W().TextArea();
  W().textWidth = area.right - area.left + 7;  // two steps of room
  W().scrollOffset = 0;
  W().scrollStep = 3;
  std::vector<int> offsets;
  for (int i = 0; i < 7; ++i) {
    Run(55);
    offsets.push_back(W().scrollOffset);
  }
  // At the far end 9 is held at 7, and at the start 1 - 3 is held at 0. Each end is shown for one
  // tick before the text moves the other way.
  EXPECT_EQ(offsets, (std::vector<int>{3, 6, 7, 4, 1, 0, 3}));
}

TEST_F(StatusBar, WithoutAutomaticScrollingAWideTextStaysUntilDragged) {
  Make();
  bar.SetAutoScroll(false);
  std::u16string text;
  for (int i = 0; i < 40; ++i) text += u"a long message ";
  bar.SetText(0, text.c_str(), 0, 0);
  EXPECT_EQ(W().scrollTimer, 0u);
  Run(500);
  EXPECT_EQ(W().scrollOffset, 0);
  const RECT area = W().TextArea();
  qvtest::ui::AdvanceClock(1000);
  const POINT start = Screen((area.left + area.right) / 2, (area.top + area.bottom) / 2);
  qvtest::ui::Drag(start, POINT{start.x - 30, start.y}, 5);
  qvtest::ui::Pump();
  EXPECT_EQ(W().scrollOffset, 30);
  // The offset left by the drag must stay: no timer may take up the scrolling from there.
  Run(500);
  EXPECT_EQ(W().scrollOffset, 30);
  // Turned on again, the text starts scrolling by itself.
  bar.SetAutoScroll(true);
  // A text that fits goes in between, so the wide one arrives as a new text.
  bar.SetText(0, u"short", 0, 0);
  bar.SetText(0, text.c_str(), 0, 0);
  EXPECT_NE(W().scrollTimer, 0u);
  // A scrolling text stops when the automatic scrolling is turned off.
  Run(110);
  // Two scroll ticks have passed by now, so the offset of 0 checked below means that the text was
  // put back to its start.
  bar.SetAutoScroll(false);
  EXPECT_EQ(W().scrollTimer, 0u);
  EXPECT_EQ(W().scrollOffset, 0);
}

TEST_F(StatusBar, GripOnlyAtTheBottomRightCorner) {
  Make();
  RECT client{};
  GetClientRect(frame.GetHwnd(), &client);
  const int h = W().barHeight;
  // The grip depends on the bar's right and bottom edges both meeting those of the client area;
  // the left edge is free. The rectangles are in the frame's client coordinates.
  struct Case {
    const char *name;
    RECT bar;
    bool grip;
  } cases[] = {
      {"along the bottom", {0, client.bottom - h, client.right, client.bottom}, true},
      {"short of the right edge", {0, client.bottom - h, client.right - 10, client.bottom}, false},
      {"above the bottom edge", {0, client.bottom - h - 10, client.right, client.bottom - 10}, false},
      {"only the right part", {client.right / 2, client.bottom - h, client.right, client.bottom}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    MoveWindow(bar.GetHwnd(), c.bar.left, c.bar.top, c.bar.right - c.bar.left, c.bar.bottom - c.bar.top, TRUE);
    EXPECT_EQ((W().state & 2) != 0, c.grip);
    POINT corner{W().grip.right - 1, W().grip.bottom - 1};
    ClientToScreen(bar.GetHwnd(), &corner);
    // Checks both ways: without a grip the same corner must not offer sizing.
    EXPECT_EQ(SendMessageW(bar.GetHwnd(), WM_NCHITTEST, 0, MAKELPARAM(corner.x, corner.y)) == HTBOTTOMRIGHT, c.grip);
  }
}

// The bar alone along the bottom of its frame: an item row with a warning icon, in the
// bar's own gradients, through the built-in frame drawing object, and in one colour.
TEST_F(StatusBar, CapturedWithAndWithoutFrameDrawing) {
  IUnknown *look = nullptr;
  ASSERT_EQ(iDrawFrameDefault::CreateInstance(IID_IUnknown, reinterpret_cast<void **>(&look)), S_OK);
  struct Case {
    const char *golden;
    IUnknown *host;
    bool oneColour;
  } cases[] = {
      {"classlib_statusbar_plain", nullptr, false},
      {"classlib_statusbar_look", look, false},
      {"classlib_statusbar_one_colour", nullptr, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.golden);
    CStatusBar one;
    // This bar is not the fixture's, so it needs the beep hook of its own.
    one.Window()->beep = &CountBeep;
    ASSERT_TRUE(one.Create(c.host, frame.GetHwnd(), u"Status"));
    // Equal light and dark colours leave the gradient nothing to run between, which gives the
    // plain surface.
    if (c.oneColour) one.SetColors(RGB(210, 214, 220), RGB(210, 214, 220));
    one.SetText(0, u"Ready", 0, 0x8030);
    // Item 2 after "Ready" leaves an empty item 1, so the picture also covers an empty box.
    one.SetTextItem(0, 2, u"Changed: 3", 0, 0x8030);
    SendMessageW(frame.GetHwnd(), WM_SIZE, 0, 0);
    RECT client{};
    GetClientRect(frame.GetHwnd(), &client);
    MoveWindow(one.GetHwnd(), 0, client.bottom - one.Window()->barHeight, client.right, one.Window()->barHeight, TRUE);
    // The grip is part of the picture, so the bar has to sit in the corner before it is captured.
    ASSERT_NE(one.Window()->state & 2, 0u);
    qvtest::ui::Pump();
    // RDW_UPDATENOW paints before the call returns, so the capture sees the finished bar.
    RedrawWindow(one.GetHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    usertest::ExpectMatchesGolden(one.GetHwnd(), c.golden);
  }
  look->Release();
}

}  // namespace
