// The owner-drawn menu bar: layout and accelerator tables from a menu, the bar's commands,
// hot tracking under the test clock, moving from an open popup to its neighbour, popups kept
// inside the work area, and what the bar looks like.
#include <deque>
#include <functional>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <win32/win32.h>
#include <win32/qvtest.h>

#include "user/golden.h"
#include "windows/menubar.h"

namespace {

constexpr UINT kBarId = 77;

// What the bar's parent heard.
struct Heard {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
std::vector<Heard> g_heard;

LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND || message == WM_INITMENUPOPUP || message == WM_INITMENU)
    g_heard.push_back(Heard{message, wParam, lParam});
  return DefWindowProcW(window, message, wParam, lParam);
}

const WCHAR *ParentClass() {
  static bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &ParentProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = u"QVMenuBarParent";
    return RegisterClassExW(&wc) != 0;
  }();
  return registered ? u"QVMenuBarParent" : nullptr;
}

// A bar whose menu loop runs the test's steps while it waits, and which has a map of its own
// with command 109, so that the keyed route can be seen.
class TestBar : public CMenuBar {
 public:
  TestBar() { LinkMessageMap(map_, entries_); }
  const MessageMap *GetMessageMap() override { return &map_; }

  void RouteMessage(UINT message, WPARAM *wParam, LPARAM *lParam) override {
    if (message != WM_ENTERIDLE || *wParam != MSGF_MENU) {
      CMenuBar::RouteMessage(message, wParam, lParam);
      return;
    }
    PostMessageW(hwnd, WM_NULL, 0, 0);  // a step that queues nothing still gets the next one run
    popups.push_back(reinterpret_cast<HWND>(*lParam));
    if (steps.empty()) {
      EndMenu();
      return;
    }
    auto step = steps.front();
    steps.pop_front();
    step(reinterpret_cast<HWND>(*lParam));
  }
  void On109(WPARAM *, LPARAM *) { ++keyed109; }

  std::deque<std::function<void(HWND popup)>> steps;
  std::vector<HWND> popups;
  int keyed109 = 0;

 private:
  static MessageMap map_;
  static MessageMapEntry entries_[1];
};
MessageMap TestBar::map_{};
MessageMapEntry TestBar::entries_[1] = {MapEntry(MessageKey(109, WM_COMMAND), &TestBar::On109)};

HMENU Popup(std::initializer_list<std::pair<const char16_t *, UINT>> items) {
  HMENU menu = CreatePopupMenu();
  for (const auto &item : items) AppendMenuW(menu, MF_STRING, item.second, item.first);
  return menu;
}

// "&File", "&&Edit" (two ampersands), "View" (none), "Tool&s" (mnemonic last), "&Help" greyed.
HMENU FixtureMenu() {
  HMENU bar = CreateMenu();
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(Popup({{u"&Open", 201}, {u"&Save", 202}})), u"&File");
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(Popup({{u"Cu&t", 211}})), u"&&Edit");
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(Popup({{u"Zoom", 221}})), u"View");
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(Popup({{u"Options", 231}})), u"Tool&s");
  AppendMenuW(bar, MF_POPUP | MF_GRAYED, reinterpret_cast<UINT_PTR>(Popup({{u"About", 241}})), u"&Help");
  return bar;
}

std::vector<ACCEL> Entries(HACCEL table) {
  int n = CopyAcceleratorTableW(table, nullptr, 0);
  std::vector<ACCEL> out(static_cast<size_t>(n > 0 ? n : 0));
  if (n > 0) CopyAcceleratorTableW(table, out.data(), n);
  for (ACCEL &a : out) a.fVirt &= 0x7F;
  return out;
}

std::string Describe(const std::vector<ACCEL> &entries) {
  std::string out;
  for (const ACCEL &a : entries)
    out += std::to_string(a.fVirt) + ":" + std::to_string(a.key) + ">" + std::to_string(a.cmd) + " ";
  return out;
}

class MenuBar : public ::testing::Test {
 protected:
  void SetUp() override { Make({100, 100, 700, 300}); }
  void Make(RECT place) {
    g_heard.clear();
    parent = CreateWindowExW(0, ParentClass(), u"Parent", WS_POPUP | WS_VISIBLE, place.left, place.top,
                             place.right - place.left, place.bottom - place.top, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(parent, nullptr);
    bar.SetMenu(FixtureMenu());
    ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE, parent, 0, u"", 0, 0, place.right - place.left, 30, kBarId, nullptr));
    qvtest::ui::Pump();
    // Created with a menu: the parent was asked to prepare it.
    ASSERT_FALSE(g_heard.empty());
    EXPECT_EQ(g_heard[0].message, static_cast<UINT>(WM_INITMENU));
    EXPECT_EQ(g_heard[0].wParam, reinterpret_cast<WPARAM>(bar.Menu()));
    g_heard.clear();
  }
  void TearDown() override {
    if (parent) DestroyWindow(parent);
    qvtest::ui::Pump();
    qvtest::ui::UseRealClock();
  }
  void Command(UINT id) { SendMessageW(bar.GetHwnd(), WM_COMMAND, MAKEWPARAM(id, 0), 0); }
  POINT ScreenCentre(int position) {
    RECT r{};
    EXPECT_TRUE(bar.GetItemRect(position, &r));
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(bar.GetHwnd(), &p);
    return p;
  }
  std::vector<HMENU> OpenedPopups() {
    std::vector<HMENU> out;
    for (const Heard &h : g_heard)
      if (h.message == WM_INITMENUPOPUP) out.push_back(reinterpret_cast<HMENU>(h.wParam));
    return out;
  }
  HMENU Sub(int position) { return GetSubMenu(bar.Menu(), position); }

  HWND parent = nullptr;
  TestBar bar;
};

TEST_F(MenuBar, BuildsBothAcceleratorTablesFromTheMnemonics) {
  const std::string activation = Describe({{FVIRTKEY | FALT, VK_MENU, 100},
                                           {FVIRTKEY, VK_F10, 100},
                                           {FVIRTKEY | FALT, 'F', 110},
                                           {FVIRTKEY | FALT, '&', 111}});
  EXPECT_EQ(Describe(Entries(bar.MnemonicAccelerators())), activation);
  const std::string navigation =
      activation + Describe({{FVIRTKEY, VK_LEFT, 101},
                             {FVIRTKEY, VK_RIGHT, 102},
                             {FVIRTKEY, VK_DOWN, 103},
                             {FVIRTKEY, VK_RETURN, 103},
                             {FVIRTKEY, VK_ESCAPE, 104}});
  EXPECT_EQ(Describe(Entries(bar.NavigationAccelerators())), navigation);
  EXPECT_EQ(bar.ActiveAccelerators(), bar.MnemonicAccelerators());

  // The focus switches to the navigation table and back.
  SetFocus(bar.GetHwnd());
  EXPECT_EQ(bar.ActiveAccelerators(), bar.NavigationAccelerators());
  SetFocus(parent);
  EXPECT_EQ(bar.ActiveAccelerators(), bar.MnemonicAccelerators());
}

TEST_F(MenuBar, LaysItemsOutSideBySideAndFixesItsHeight) {
  RECT first{}, second{};
  ASSERT_TRUE(bar.GetItemRect(0, &first));
  ASSERT_TRUE(bar.GetItemRect(1, &second));
  EXPECT_EQ(second.left, first.right);
  EXPECT_FALSE(bar.GetItemRect(5, &first));
  MINMAXINFO info{};
  info.ptMaxTrackSize = POINT{5000, 5000};
  SendMessageW(bar.GetHwnd(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.ptMinTrackSize.x, bar.ItemsWidth() + 2);
  EXPECT_EQ(info.ptMinTrackSize.y, bar.BarHeight() + 8);
  EXPECT_EQ(info.ptMaxTrackSize.y, bar.BarHeight() + 8);
  EXPECT_EQ(info.ptMaxTrackSize.x, 5000);
  // Setting the shown menu again only lays out; the greyed item is never selected.
  bar.SetMenu(bar.Menu());
  EXPECT_TRUE(IsMenu(bar.Menu()));
  EXPECT_EQ(bar.NextSelectable(3), 0);
  EXPECT_EQ(bar.PreviousSelectable(0), 3);
}

TEST_F(MenuBar, CommandsSelectMoveAndOpen) {
  Command(100);  // Alt or F10: the first item, not opened
  EXPECT_EQ(bar.SelectedItem(), 0);
  EXPECT_TRUE(OpenedPopups().empty());
  Command(101);  // Left from the first: the last selectable one
  EXPECT_EQ(bar.SelectedItem(), 3);
  Command(102);  // Right from the last: wraps to the first
  EXPECT_EQ(bar.SelectedItem(), 0);
  Command(100);  // with an item selected: nothing
  EXPECT_EQ(bar.SelectedItem(), 0);
  Command(104);
  EXPECT_EQ(bar.SelectedItem(), 0);
  Command(103);  // opens the selected item; the loop ends at its first idle turn
  EXPECT_EQ(OpenedPopups(), std::vector<HMENU>{Sub(0)});
  EXPECT_EQ(bar.State() & MBS_TRACKING, 0u);

  g_heard.clear();
  Command(109);  // below 110: the keyed route
  EXPECT_EQ(bar.keyed109, 1);
  EXPECT_TRUE(OpenedPopups().empty());
  Command(111);  // item 1
  EXPECT_EQ(OpenedPopups(), std::vector<HMENU>{Sub(1)});
  g_heard.clear();
  Command(115);  // past the last item
  Command(200);
  EXPECT_TRUE(OpenedPopups().empty());
}

TEST_F(MenuBar, AChosenCommandReachesTheParent) {
  bar.steps.push_back([](HWND) {
    qvtest::ui::Press(VK_DOWN);
    qvtest::ui::Press(VK_DOWN);
    qvtest::ui::Press(VK_RETURN);
  });
  Command(110);
  qvtest::ui::Pump();
  std::vector<WPARAM> commands;
  for (const Heard &h : g_heard)
    if (h.message == WM_COMMAND) commands.push_back(h.wParam);
  EXPECT_EQ(commands, std::vector<WPARAM>{202});
  EXPECT_EQ(bar.SelectedItem(), -1);
  // The next Alt and Down open the first popup again.
  g_heard.clear();
  Command(100);
  Command(103);
  EXPECT_EQ(OpenedPopups(), std::vector<HMENU>{Sub(0)});
}

TEST_F(MenuBar, TheTimerStopsOnceNothingIsHotOrSelected) {
  qvtest::ui::UseTestClock();
  POINT away = ScreenCentre(1);
  qvtest::ui::MoveTo(away.x, away.y + 300);
  qvtest::ui::Pump();
  Command(100);
  SetFocus(bar.GetHwnd());
  SetFocus(parent);  // losing the focus clears the selection
  EXPECT_EQ(bar.SelectedItem(), -1);
  qvtest::ui::AdvanceClock(MENUBAR_TIMER_PERIOD);
  qvtest::ui::Pump();
  EXPECT_EQ(bar.TimerId(), 0u);
}

TEST_F(MenuBar, HotTrackingFollowsThePointerUnderTheTestClock) {
  qvtest::ui::UseTestClock();
  POINT over = ScreenCentre(1);
  qvtest::ui::MoveTo(over.x, over.y);
  qvtest::ui::Pump();
  EXPECT_EQ(bar.HotItem(), 1);
  EXPECT_EQ(bar.TimerId(), MENUBAR_TIMER);
  // Leaving the bar is seen by the timer, not by a mouse message of the bar.
  qvtest::ui::MoveTo(over.x, over.y + 200);
  qvtest::ui::Pump();
  EXPECT_EQ(bar.HotItem(), 1);
  qvtest::ui::AdvanceClock(MENUBAR_TIMER_PERIOD);
  qvtest::ui::Pump();
  EXPECT_EQ(bar.HotItem(), -1);
  EXPECT_EQ(bar.TimerId(), 0u);
}

TEST_F(MenuBar, MovingToTheNeighbourOpensItsPopup) {
  POINT neighbour = ScreenCentre(1);
  bar.steps.push_back([neighbour](HWND) { qvtest::ui::MoveTo(neighbour.x, neighbour.y); });
  Command(110);
  qvtest::ui::Pump();  // the posted request opens the neighbour once the first popup ended
  EXPECT_EQ(OpenedPopups(), (std::vector<HMENU>{Sub(0), Sub(1)}));
  EXPECT_EQ(bar.State() & MBS_TRACKING, 0u);
  EXPECT_EQ(bar.PopupWindow(), nullptr);
}

// Where the popup of item 0 appears, from the bar's idle turn.
RECT PopupPlace(TestBar &bar) {
  RECT seen{};
  bar.steps.push_back([&seen](HWND popup) { GetWindowRect(popup, &seen); });
  SendMessageW(bar.GetHwnd(), WM_COMMAND, MAKEWPARAM(110, 0), 0);
  return seen;
}

TEST_F(MenuBar, PopupTooTallForTheSpaceBelowOpensAboveTheItem) {
  HMENU tall = GetSubMenu(bar.Menu(), 0);
  for (UINT i = 0; i < 60; ++i) AppendMenuW(tall, MF_STRING, 300 + i, u"Entry");
  DestroyWindow(parent);
  parent = nullptr;
  TestBar low;
  MONITORINFO mi{sizeof mi, {}, {}, 0};
  GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &mi);
  parent = CreateWindowExW(0, ParentClass(), u"Parent", WS_POPUP | WS_VISIBLE, 100, mi.rcWork.bottom - 300, 600,
                           100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  HMENU menu = CreateMenu();
  AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(tall), u"&Tall");
  RemoveMenu(bar.Menu(), 0, MF_BYPOSITION);
  low.SetMenu(menu);
  ASSERT_TRUE(low.Create(WS_CHILD | WS_VISIBLE, parent, 0, u"", 0, 0, 600, 30, kBarId, nullptr));
  RECT item{};
  ASSERT_TRUE(low.GetItemRect(0, &item));
  MapWindowPoints(low.GetHwnd(), nullptr, reinterpret_cast<POINT *>(&item), 2);
  RECT popup = PopupPlace(low);
  DestroyWindow(parent);
  parent = nullptr;
  EXPECT_EQ(popup.bottom, item.top);
  EXPECT_LE(popup.top, item.top);
}

TEST_F(MenuBar, PopupTooWideForTheSpaceToTheRightEndsAtTheItemsRightEdge) {
  DestroyWindow(parent);
  parent = nullptr;
  MONITORINFO mi{sizeof mi, {}, {}, 0};
  GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &mi);
  TestBar right;
  parent = CreateWindowExW(0, ParentClass(), u"Parent", WS_POPUP | WS_VISIBLE, mi.rcWork.right - 120, 200, 120, 100,
                           nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  HMENU menu = CreateMenu();
  AppendMenuW(menu, MF_POPUP,
              reinterpret_cast<UINT_PTR>(Popup({{u"A rather long entry that needs a wide popup menu window", 401}})),
              u"&Wide");
  right.SetMenu(menu);
  ASSERT_TRUE(right.Create(WS_CHILD | WS_VISIBLE, parent, 0, u"", 0, 0, 120, 30, kBarId, nullptr));
  RECT item{};
  ASSERT_TRUE(right.GetItemRect(0, &item));
  MapWindowPoints(right.GetHwnd(), nullptr, reinterpret_cast<POINT *>(&item), 2);
  RECT popup = PopupPlace(right);
  DestroyWindow(parent);
  parent = nullptr;
  // The system's own placement already opens it towards the left (ending at the item's left
  // edge); either way it ends no further right than the item and stays on the work area.
  EXPECT_LE(popup.right, item.right);
  EXPECT_LE(popup.right, mi.rcWork.right);
  EXPECT_GT(popup.right - popup.left, item.right - item.left);
  EXPECT_EQ(popup.top, item.bottom);
}

TEST(PopupPlacement, KeepsInsideTheWorkAreaAndClearOfTheItem) {
  const RECT work{0, 0, 1000, 800}, item{900, 700, 960, 720};
  const struct {
    const char *name;
    RECT window;
    bool moves;
    RECT expected;
  } cases[] = {
      {"fits", {900, 720, 980, 790}, false, {900, 720, 980, 790}},
      {"too tall", {900, 720, 980, 900}, true, {900, 520, 980, 700}},
      {"too wide", {900, 720, 1100, 790}, true, {760, 720, 960, 790}},
      {"straddles the item's top", {900, 690, 980, 760}, true, {900, 630, 980, 700}},
  };
  for (const auto &c : cases) {
    RECT moved{};
    EXPECT_EQ(KeepPopupInside(c.window, item, work, &moved), c.moves) << c.name;
    EXPECT_TRUE(EqualRect(&moved, &c.expected)) << c.name << ": " << moved.left << "," << moved.top << ","
                                                << moved.right << "," << moved.bottom;
  }
}

TEST_F(MenuBar, LooksAsDesigned) {
  bar.backTop = RGB(250, 250, 250);
  bar.backBottom = RGB(200, 210, 230);
  bar.textColour = RGB(0, 0, 0);
  bar.selectedBack = bar.hotBack = RGB(60, 110, 200);
  bar.selectedText = bar.hotText = RGB(255, 255, 255);
  bar.SetFont(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)), false);
  Command(100);
  qvtest::ui::Pump();
  usertest::ExpectMatchesGolden(bar.GetHwnd(), "classlib_menubar");
}

}  // namespace

namespace {

int g_idleTurns = 0;

// Hides the popup at the menu's first idle turn, as an owner closing it by force does.
LRESULT CALLBACK HidingOwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ENTERIDLE && wParam == MSGF_MENU) {
    if (++g_idleTurns == 1)
      ShowWindow(reinterpret_cast<HWND>(lParam), SW_HIDE);
    else
      EndMenu();  // the loop should not have waited again
    PostMessageW(window, WM_NULL, 0, 0);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST(PopupMenuLoop, EndsWhenItsPopupIsHiddenFromOutside) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &HidingOwnerProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = u"QVHidingOwner";
  RegisterClassExW(&wc);
  HWND owner = CreateWindowExW(0, u"QVHidingOwner", u"", WS_POPUP | WS_VISIBLE, 10, 10, 100, 100, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
  HMENU popup = Popup({{u"One", 1}, {u"Two", 2}});
  g_idleTurns = 0;
  EXPECT_EQ(TrackPopupMenuEx(popup, TPM_RETURNCMD | TPM_NONOTIFY, 20, 20, owner, nullptr), 0);
  EXPECT_EQ(g_idleTurns, 1);
  DestroyMenu(popup);
  DestroyWindow(owner);
  UnregisterClassW(u"QVHidingOwner", GetModuleHandleW(nullptr));
}

// Made through the bar's own creation: a visible child named "Menu" with the given menu, or
// the menu it was given before when none is.
TEST(MenuBarCreation, ShowsTheGivenMenuOrItsOwn) {
  HWND parent = CreateWindowExW(0, u"STATIC", u"Parent", WS_POPUP, 0, 0, 400, 100, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(parent, nullptr);
  struct Case {
    const char *name;
    bool giveMenu;
  };
  for (const Case &c : {Case{"given menu", true}, Case{"own menu", false}}) {
    SCOPED_TRACE(c.name);
    CMenuBar bar;
    HMENU own = FixtureMenu();
    EXPECT_EQ(bar.SetMenu(own), 1);
    HMENU given = c.giveMenu ? FixtureMenu() : nullptr;
    RECT place{4, 6, 304, 36};
    HWND window = bar.Create(parent, &place, given);
    ASSERT_NE(window, nullptr);
    WCHAR text[16] = {};
    GetWindowTextW(window, text, 16);
    EXPECT_EQ(std::u16string(text), u"Menu");
    LONG style = static_cast<LONG>(GetWindowLongPtrW(window, GWL_STYLE));
    EXPECT_EQ(style & (WS_CHILD | WS_VISIBLE), static_cast<LONG>(WS_CHILD | WS_VISIBLE));
    EXPECT_EQ(bar.Menu(), c.giveMenu ? given : own);
    if (c.giveMenu) {
      EXPECT_FALSE(IsMenu(own));  // the bar owned the previous one
    }
    DestroyWindow(window);
  }
  DestroyWindow(parent);
}

// A font given by WM_SETFONT stays the sender's; without a font no table is built.
TEST(MenuBarCreation, AFontFromTheMessageIsNotOwnedAndNoFontMeansNoTables) {
  CMenuBar bar;
  HFONT font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, u"Arial");
  ASSERT_NE(font, nullptr);
  bar.SetMenu(FixtureMenu());
  WPARAM wParam = reinterpret_cast<WPARAM>(font);
  LPARAM lParam = 1;
  bar.OnSetFont(&wParam, &lParam);
  EXPECT_EQ(bar.Font(), font);
  EXPECT_EQ(bar.State() & MBS_OWNFONT, 0u);
  EXPECT_NE(bar.ActiveAccelerators(), nullptr);
  EXPECT_GT(bar.CharSize().cx, 0);
  bar.SetFont(nullptr, false);
  EXPECT_EQ(bar.ActiveAccelerators(), nullptr);
  EXPECT_EQ(bar.MnemonicAccelerators(), nullptr);
  EXPECT_EQ(bar.NavigationAccelerators(), nullptr);
  // The font was never the bar's: it is still usable.
  LOGFONTW described{};
  EXPECT_GT(GetObjectW(font, sizeof described, &described), 0);
  DeleteObject(font);
}

}  // namespace
