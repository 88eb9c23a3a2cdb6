// The paged status bar: pages by name, texts and flashed messages under the test clock,
// line boxes, scrolling, notifications with the page menu, and the grip decision.
#include <gtest/gtest.h>
#include <win32/qvtest.h>
#include <win32/win32.h>

#include <string>
#include <vector>

#include "bars/statusbar.h"

namespace {

std::vector<UINT> g_beeps;
BOOL CountBeep(UINT type) {
  g_beeps.push_back(type);
  return TRUE;
}
DWORD TestTicks() { return DWORD(qvtest::ui::ClockNow()); }

// The bar's parent: records notifications and answers them with `answer`.
class Frame : public bWnd {
 public:
  std::vector<STATUS_NOTIFY> notes;
  LRESULT answer = 1;
  void RouteMessage(UINT message, WPARAM *wParam, LPARAM *lParam) override {
    if (message == WM_NOTIFY) {
      notes.push_back(*reinterpret_cast<STATUS_NOTIFY *>(*lParam));
      SetResult(answer);
      return;
    }
    bWnd::RouteMessage(message, wParam, lParam);
  }
};

class StatusBar : public ::testing::Test {
 protected:
  void SetUp() override {
    g_beeps.clear();
    qvtest::ui::UseTestClock();
    frame.SetClassName(bWnd::WindowClassName());
    ASSERT_TRUE(frame.Create(WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, 0, u"frame", 60, 60, 420, 200, 0, nullptr));
    bar.Window()->beep = &CountBeep;
    bar.Window()->ticks = &TestTicks;
  }
  void TearDown() override {
    if (IsWindow(frame.GetHwnd())) DestroyWindow(frame.GetHwnd());
    qvtest::ui::UseRealClock();
  }
  void Make() { ASSERT_TRUE(bar.Create(nullptr, frame.GetHwnd(), u"Status")); }
  void Run(int milliseconds) {
    for (int t = 0; t < milliseconds; t += 10) {
      qvtest::ui::AdvanceClock(10);
      qvtest::ui::Pump();
    }
  }
  CSTBpriv &W() { return *bar.Window(); }
  Frame frame;
  CStatusBar bar;
};

TEST_F(StatusBar, PagesByExactName) {
  EXPECT_EQ(W().names, (CSTBpriv::StringArray{u"Status"}));
  EXPECT_EQ(W().texts, (CSTBpriv::StringArray{u""}));
  EXPECT_EQ(bar.AddPage(5, u"Status"), 0);
  EXPECT_EQ(W().names.size(), 1u);
  EXPECT_EQ(bar.AddPage(0, u"status"), 0);
  EXPECT_EQ(W().names, (CSTBpriv::StringArray{u"status", u"Status"}));
  EXPECT_EQ(W().mainPage, 1);
  EXPECT_EQ(bar.RemovePage(u"Find"), 0);
  EXPECT_EQ(bar.RemovePage(u"status"), 1);
  EXPECT_EQ(W().names.size(), 1u);
  EXPECT_EQ(bar.SetText(3, u"x", 0, 0), 0);
}

TEST_F(StatusBar, WarningIconAndBeepUnlessSuppressed) {
  Make();
  EXPECT_EQ(bar.SetText(0, u"x", 0, 0x30), 1);
  EXPECT_EQ(W().shown, u"x");
  EXPECT_EQ(W().icon, LoadIconW(nullptr, IDI_WARNING));
  EXPECT_EQ(g_beeps, (std::vector<UINT>{0x30}));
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
  Run(5900);
  EXPECT_EQ(W().shown, u"message");
  Run(300);
  EXPECT_EQ(W().shown, u"page");
  EXPECT_EQ(W().flashTimer, 0u);
}

TEST_F(StatusBar, KindThreeBlinksSixHundredOnTwoHundredOff) {
  Make();
  bar.SetText(0, u"page", 0, 0);
  bar.SetText(0, u"blink", 3, 0);
  // Sampled in the middle of every 200 ms step: on, on, on, off, on, on, on, off ...
  std::string pattern;
  qvtest::ui::AdvanceClock(100);
  qvtest::ui::Pump();
  for (int step = 0; step < 8; ++step) {
    pattern += W().shown == u"blink" ? '1' : '0';
    Run(200);
  }
  EXPECT_EQ(pattern, "11101110");
  Run(6000);
  EXPECT_EQ(W().shown, u"page");
}

TEST_F(StatusBar, KindTwoBlinksUntilTheNextText) {
  Make();
  bar.SetText(0, u"page", 0, 0);
  bar.SetText(0, u"busy", 2, 0);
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
  EXPECT_EQ(W().lineMode[0] & 1, 1u);
  EXPECT_EQ(W().Lines(), (std::vector<std::u16string>{u"a", u"", u"c"}));
  bar.SetLine(0, 1, u"b", 0, 0);
  EXPECT_EQ(W().texts[0], u"a\nb\nc");
  // Three boxes side by side: each hit gives its line.
  const RECT area = W().TextArea();
  std::vector<int> found;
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
  while (true) {
    text += u"i";
    W().ShowText(text.c_str());
    if (W().textWidth > area.right - area.left) break;
  }
  W().textWidth = area.right - area.left + 1;
  W().scrollOffset = 0;
  bar.SetText(0, text.c_str(), 0, 0);
  ASSERT_NE(W().scrollTimer, 0u);
  W().textWidth = area.right - area.left + 7;  // room for two steps
  W().scrollOffset = 0;
  W().scrollStep = 3;
  std::vector<int> offsets;
  for (int i = 0; i < 4; ++i) {
    Run(55);
    offsets.push_back(W().scrollOffset);
  }
  EXPECT_EQ(offsets, (std::vector<int>{3, 6, 7, 4}));
}

TEST_F(StatusBar, RightClickOnTheNameNotifiesAndOpensThePageMenuWhenAnsweredZero) {
  Make();
  EXPECT_EQ(W().BuildPageMenu(), nullptr);  // one page: no menu
  bar.AddPage(1, u"Find");
  HMENU menu = W().BuildPageMenu();
  ASSERT_TRUE(menu);
  EXPECT_EQ(GetMenuItemCount(menu), 2);
  EXPECT_EQ(GetMenuState(menu, 0, MF_BYPOSITION) & MF_CHECKED, UINT(MF_CHECKED));
  DestroyMenu(menu);
  RECT client{};
  GetClientRect(bar.GetHwnd(), &client);
  const int y = client.bottom / 2;
  const int nameX = W().pageButton.right - W().pageButton.left + 2 * W().margins.left + 2;
  frame.answer = 1;
  SendMessageW(bar.GetHwnd(), WM_RBUTTONUP, 0, MAKELPARAM(nameX, y));
  ASSERT_EQ(frame.notes.size(), 1u);
  EXPECT_EQ(int(frame.notes[0].header.code), STATUS_RCLICK);
  EXPECT_EQ(frame.notes[0].part, CSTBpriv::kPageName);
  EXPECT_EQ(frame.notes[0].header.hwndFrom, bar.GetHwnd());
  EXPECT_EQ(W().currentPage, 0);
  // Answered 0: the menu opens; Down, Down, Return picks "Find".
  frame.answer = 0;
  qvtest::ui::Press(VK_DOWN);
  qvtest::ui::Press(VK_DOWN);
  qvtest::ui::Press(VK_RETURN);
  SendMessageW(bar.GetHwnd(), WM_RBUTTONUP, 0, MAKELPARAM(nameX, y));
  EXPECT_EQ(frame.notes.size(), 2u);
  EXPECT_EQ(W().currentPage, 1);
}

TEST_F(StatusBar, GripOnlyWhenTheTopWindowIsNotMaximised) {
  Make();
  SendMessageW(bar.GetHwnd(), WM_SIZE, 0, 0);
  EXPECT_NE(W().state & 2, 0u);
  ShowWindow(frame.GetHwnd(), SW_MAXIMIZE);
  RECT client{};
  GetClientRect(frame.GetHwnd(), &client);
  MoveWindow(bar.GetHwnd(), 0, client.bottom - W().barHeight, client.right, W().barHeight, TRUE);
  EXPECT_EQ(W().state & 2, 0u);
  // The grip answers HTBOTTOMRIGHT below its diagonal only.
  ShowWindow(frame.GetHwnd(), SW_RESTORE);
  GetClientRect(frame.GetHwnd(), &client);
  MoveWindow(bar.GetHwnd(), 0, client.bottom - W().barHeight, client.right, W().barHeight, TRUE);
  ASSERT_NE(W().state & 2, 0u);
  POINT corner{W().grip.right - 1, W().grip.bottom - 1};
  ClientToScreen(bar.GetHwnd(), &corner);
  EXPECT_EQ(SendMessageW(bar.GetHwnd(), WM_NCHITTEST, 0, MAKELPARAM(corner.x, corner.y)), HTBOTTOMRIGHT);
}

}  // namespace
