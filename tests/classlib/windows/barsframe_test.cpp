// A frame window with a toolbar from the 4-bit strip fixture and a status bar with the pages
// "Status" and "Find": as painted with and without a frame-drawing object, and driven
// under the test clock (tip, click, state update, messages, boxes, page menu, scrolling).
#include <gtest/gtest.h>
#include <win32/qvtest.h>
#include <win32/toolbar.h>
#include <win32/win32.h>

#include <memory>
#include <string>
#include <vector>

#include "bars/statusbar.h"
#include "bars/toolbar2.h"
#include "image/dib.h"
#include "image/support.h"
#include "look/drawdefault.h"
#include "user/golden.h"
#include "windows/cmdui.h"

namespace {

// Answers the command state of 11 and 13 only (12 turns grey at the state update) and the
// tip text of 11; counts commands and keeps the status bar's notifications (answered 0).
class Frame : public bWnd {
 public:
  std::vector<std::pair<WPARAM, LPARAM>> commands;
  std::vector<STATUS_NOTIFY> notes;
  void RouteMessage(UINT message, WPARAM *wParam, LPARAM *lParam) override {
    if (message == CmdUIMessage()) {
      const UINT id = UINT(*wParam & 0xFFFF);
      auto *record = reinterpret_cast<vEx *>(*lParam);
      if (id == 11 || id == 13) record->Enable(1);
      if (id == 13) record->SetCheck(1);
      if (id == 11) record->SetText(u"Open a file");
      return;
    }
    if (message == WM_COMMAND) {
      commands.emplace_back(*wParam, *lParam);
      return;
    }
    if (message == WM_NOTIFY) {
      notes.push_back(*reinterpret_cast<STATUS_NOTIFY *>(*lParam));
      SetResult(0);
      return;
    }
    bWnd::RouteMessage(message, wParam, lParam);
  }
};

// The bars in their frame: buttons 11, separator, 12, 13 and the hidden 14 with images 0,
// 1, 2 and 3 of the 20-image strip; the pages "Status" and "Find".
struct Bars {
  explicit Bars(IUnknown *host) {
    frame.SetClassName(bWnd::WindowClassName());
    EXPECT_TRUE(frame.Create(WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, 0, u"bars", 80, 80, 360, 160, 0, nullptr));
    EXPECT_TRUE(toolbar.Create(WS_CHILD | WS_VISIBLE, frame.GetHwnd(), 0, u"", 0, 0, 340, 30, 5, nullptr));
    CDib strip;
    dibtest::ReadFixture("strip4rle.bmp", strip);
    EXPECT_EQ(strip.BitCount(), 4);
    TOOLBUTTON2 buttons[5]{};
    buttons[0].image = 0, buttons[0].command = 11, buttons[0].state = TBSTATE_ENABLED;
    buttons[1].style = TOOLBUTTON2_SEPARATOR;
    buttons[2].image = 1, buttons[2].command = 12, buttons[2].state = TBSTATE_ENABLED;
    buttons[3].image = 2, buttons[3].command = 13, buttons[3].state = TBSTATE_ENABLED;
    buttons[4].image = 3, buttons[4].command = 14, buttons[4].state = TBSTATE_ENABLED | TBSTATE_HIDDEN;
    toolbar.SetButtons(buttons, 5, strip.CreateBitmap(), 20, false);
    toolbar.SetHotColor(RGB(250, 210, 120));
    EXPECT_TRUE(status.Create(host, frame.GetHwnd(), u"Status"));
    EXPECT_EQ(status.AddPage(1, u"Find"), 1);
  }
  ~Bars() {
    if (IsWindow(frame.GetHwnd())) DestroyWindow(frame.GetHwnd());
  }
  POINT OnToolbar(int x, int y) {
    POINT p{x, y};
    ClientToScreen(toolbar.GetHwnd(), &p);
    return p;
  }
  POINT OnStatus(int x, int y) {
    POINT p{x, y};
    ClientToScreen(status.GetHwnd(), &p);
    return p;
  }
  void Run(int milliseconds) {
    for (int t = 0; t < milliseconds; t += 10) {
      qvtest::ui::AdvanceClock(10);
      qvtest::ui::Pump();
    }
  }
  Frame frame;
  CToolBar2 toolbar;
  CStatusBar status;
};

void RunFrame(IUnknown *host, const std::string &golden) {
  Bars bars(host);
  bars.toolbar.UpdateStates(bars.frame.GetHwnd(), CmdUIMessage(), 1);
  EXPECT_EQ(bars.toolbar.VisibleCount(), 4);
  EXPECT_EQ(bars.toolbar.VisibleButton(2).state & TBSTATE_ENABLED, 0);  // 12 not answered: grey
  bars.status.SetText(0, u"Ready", 0, 0x8040);
  bars.status.SetText(1, u"3 found", 0, 0);
  bars.status.SetLine(1, 2, u"c", 0, 0);
  SendMessageW(bars.status.GetHwnd(), WM_SIZE, 0, 0);
  qvtest::ui::Pump();
  usertest::ExpectMatchesGolden(bars.frame.GetHwnd(), golden);
}

TEST(BarsFrame, PaintsWithoutAFrameDrawingObject) {
  qvtest::ui::UseTestClock();
  RunFrame(nullptr, "classlib_bars_frame_plain");
  qvtest::ui::UseRealClock();
}

TEST(BarsFrame, PaintsThroughTheBuiltInFrameDrawingObject) {
  qvtest::ui::UseTestClock();
  IUnknown *look = nullptr;
  ASSERT_EQ(iDrawFrameDefault::CreateInstance(IID_IUnknown, reinterpret_cast<void **>(&look)), S_OK);
  RunFrame(look, "classlib_bars_frame_look");
  look->Release();
  qvtest::ui::UseRealClock();
}

BOOL NoBeep(UINT) { return TRUE; }
DWORD TestTicks() { return DWORD(qvtest::ui::ClockNow()); }

TEST(BarsFrame, DrivenUnderTheTestClock) {
  qvtest::ui::UseTestClock();
  {
    Bars bars(nullptr);
    CSTBpriv &w = *bars.status.Window();
    w.beep = &NoBeep;
    w.ticks = &TestTicks;
    qvtest::ui::Pump();

    // The pointer rests on button 11: the owner's tip text after 333 ms, with its shadow,
    // gone 2 s later.
    const POINT on = bars.OnToolbar(10, 10);
    qvtest::ui::MoveTo(on.x, on.y);
    qvtest::ui::Pump();
    bars.Run(330);
    EXPECT_FALSE(bars.toolbar.tip.GetHwnd());
    bars.Run(10);
    ASSERT_TRUE(bars.toolbar.tip.GetHwnd());
    EXPECT_EQ(bars.toolbar.tip.text, u"Open a file");
    ASSERT_TRUE(bars.toolbar.tip.shadow.GetHwnd());
    EXPECT_TRUE(IsWindowVisible(bars.toolbar.tip.shadow.GetHwnd()));
    EXPECT_NE(GetWindowLongPtrW(bars.toolbar.tip.shadow.GetHwnd(), GWL_EXSTYLE) & WS_EX_LAYERED, 0);
    bars.Run(2000);
    EXPECT_FALSE(bars.toolbar.tip.GetHwnd());

    // A click sends one command with the toolbar as lParam.
    qvtest::ui::Click(on.x, on.y);
    qvtest::ui::Pump();
    ASSERT_EQ(bars.frame.commands.size(), 1u);
    EXPECT_EQ(LOWORD(bars.frame.commands[0].first), 11);
    EXPECT_EQ(bars.frame.commands[0].second, reinterpret_cast<LPARAM>(bars.toolbar.GetHwnd()));
    // 12 is not answered: grey at the state update, and its click sends nothing.
    bars.toolbar.UpdateStates(bars.frame.GetHwnd(), CmdUIMessage(), 1);
    EXPECT_EQ(bars.toolbar.VisibleButton(2).state & TBSTATE_ENABLED, 0);
    const RECT grey = bars.toolbar.GetButtonRect(2);
    const POINT onGrey = bars.OnToolbar((grey.left + grey.right) / 2, (grey.top + grey.bottom) / 2);
    qvtest::ui::Click(onGrey.x, onGrey.y);
    qvtest::ui::Pump();
    EXPECT_EQ(bars.frame.commands.size(), 1u);

    // Kind 1 with the warning: the message and its icon for 6 s, then the page text.
    bars.status.SetText(0, u"Ready", 0, 0);
    bars.status.SetText(0, u"Saved", 1, 0x30);
    EXPECT_EQ(w.shown, u"Saved");
    EXPECT_EQ(w.icon, LoadIconW(nullptr, IDI_WARNING));
    bars.Run(5900);
    EXPECT_EQ(w.shown, u"Saved");
    bars.Run(300);
    EXPECT_EQ(w.shown, u"Ready");
    // Kind 3 blinks 600 ms on, 200 ms off.
    bars.status.SetText(0, u"Look", 3, 0);
    bars.Run(100);
    std::string pattern;
    for (int step = 0; step < 8; ++step) {
      pattern += w.shown == u"Look" ? '1' : '0';
      bars.Run(200);
    }
    EXPECT_EQ(pattern, "11101110");
    bars.Run(6000);
    EXPECT_EQ(w.shown, u"Ready");

    // Line 2 of a one-line text: three boxes.
    bars.status.SetLine(0, 2, u"c", 0, 0);
    EXPECT_EQ(w.Lines(), (std::vector<std::u16string>{u"Ready", u"", u"c"}));

    // A right click on the page name: -400 to the parent, answered 0, then the page menu.
    RECT client{};
    GetClientRect(bars.status.GetHwnd(), &client);
    const int nameX = w.pageButton.right + w.margins.left + 4;
    const POINT onName = bars.OnStatus(nameX, client.bottom / 2);
    ASSERT_EQ(w.HitTest(POINT{nameX, client.bottom / 2}, nullptr), CSTBpriv::kPageName);
    qvtest::ui::Click(onName.x, onName.y, VK_RBUTTON);
    qvtest::ui::Press(VK_DOWN);
    qvtest::ui::Press(VK_DOWN);
    qvtest::ui::Press(VK_RETURN);
    qvtest::ui::Pump();
    ASSERT_EQ(bars.frame.notes.size(), 1u);
    EXPECT_EQ(int(bars.frame.notes[0].header.code), STATUS_RCLICK);
    EXPECT_EQ(bars.frame.notes[0].part, CSTBpriv::kPageName);
    EXPECT_EQ(w.currentPage, 1);

    // A text one pixel wider than its area: 3 pixels every 55 ms.
    bars.status.SelectPage(0);
    bars.status.SetText(0, u"", 0, 0);
    w.lineMode[0] = 0;
    const RECT area = w.TextArea();
    std::u16string text;
    do {
      text += u"i";
      w.ShowText(text.c_str());
    } while (w.textWidth <= area.right - area.left);
    bars.status.SetText(0, text.c_str(), 0, 0);
    ASSERT_NE(w.scrollTimer, 0u);
    w.textWidth = area.right - area.left + 7;
    std::vector<int> offsets;
    for (int i = 0; i < 4; ++i) {
      bars.Run(55);
      offsets.push_back(w.scrollOffset);
    }
    EXPECT_EQ(offsets, (std::vector<int>{3, 6, 7, 4}));
  }
  qvtest::ui::UseRealClock();
}

}  // namespace
