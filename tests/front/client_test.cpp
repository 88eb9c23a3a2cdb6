// The client area: the client tree by layout number, the menu bar pane, focus cycling, and
// the layout commands of the frame.
#include <gtest/gtest.h>

#include <win32/qvtest.h>
#include "fakes.h"
#include "frame.h"
#include "frontids.h"
#include "fronttexts.h"
#include "lang/multilang.h"
#include "windows/winhelpers.h"

namespace {

class ClientArea : public ::testing::Test {
 protected:
  void SetUp() override {
    FrontTexts().Bind(GetModuleHandleW(nullptr));
    core = new FakeCore;
    frame = new CFrame(GetModuleHandleW(nullptr), core);
    ASSERT_TRUE(frame->CreateFrameWindow(SW_SHOWNORMAL));
    qvtest::ui::Pump();
  }
  void TearDown() override {
    delete frame;
    core->Release();
  }
  void Init(int layout) {
    RECT area;
    frame->GetClientArea(&area);
    frame->Client().Init(nullptr, nullptr, frame->GetHwnd(), &area, layout);
  }
  FakeCore *core = nullptr;
  CFrame *frame = nullptr;
};

TEST_F(ClientArea, TheTreeByLayoutNumber) {
  const struct {
    const char *name;
    int layout, kept;
    bool tree;
  } cases[] = {
      {"0 leaves the tree empty", 0, 1, false},  // the number from the frame's first build stays
      {"7 counts as 1", 7, 1, true},
      {"3 builds the same tree and keeps 3", 3, 3, true},
  };
  for (const auto &c : cases) {
    Init(1);
    Init(c.layout);
    EXPECT_EQ(frame->Client().Layout(), c.kept) << c.name;
    EXPECT_EQ(frame->Client().PaneVisible(PANE_MENUBAR), c.tree) << c.name;
    // The centre keeps its place even without its tab layout.
    EXPECT_EQ(frame->Client().PaneWindow(PANE_TABLAYOUT) != nullptr, c.tree) << c.name;
    // The frame's furniture around the centre.
    EXPECT_EQ(frame->Client().PaneWindow(PANE_TOOLBAR) != nullptr, c.tree) << c.name;
    EXPECT_EQ(frame->Client().PaneWindow(PANE_STATUSBAR) != nullptr, c.tree) << c.name;
    EXPECT_EQ(frame->Client().PaneWindow(PANE_LOGO) != nullptr, c.tree) << c.name;
  }
}

TEST_F(ClientArea, TheBottomRowTakesTheFrameColoursAndTheFrameItsIcon) {
  Init(1);
  CClient &client = frame->Client();
  // Without a host: the fall-back colours, on the status bar and on the logo beside it.
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  EXPECT_EQ(client.Logo().FirstColor(), ShadeColor(face, 10));
  EXPECT_EQ(client.Logo().SecondColor(), ShadeColor(face, -5));
  EXPECT_EQ(client.Logo().Flags(), 0u);
  EXPECT_EQ(client.StatusBar().Window()->light, ShadeColor(face, 10));
  EXPECT_EQ(client.StatusBar().Window()->dark, ShadeColor(face, -5));
  EXPECT_EQ(client.StatusBar().Window()->textColor, GetSysColor(COLOR_BTNTEXT));
  // The checks toolbar, the status bar and the logo stand in their panes by id.
  for (UINT id : {PANE_CHECKSBAR, PANE_STATUSBAR, PANE_LOGO})
    EXPECT_EQ(GetDlgCtrlID(client.PaneWindow(id)), static_cast<int>(id)) << id;
  // The frame icon from the frame's bitmaps.
  EXPECT_NE(frame->FrameIcon(), nullptr);
  // Hiding the status bar with the logo flag takes the logo along.
  client.ShowStatusBar(false, true, true);
  EXPECT_FALSE(client.PaneVisible(PANE_STATUSBAR));
  EXPECT_FALSE(client.PaneVisible(PANE_LOGO));
  client.ShowStatusBar(true, true, true);
  EXPECT_TRUE(client.PaneVisible(PANE_STATUSBAR));
  EXPECT_TRUE(client.PaneVisible(PANE_LOGO));
}

TEST_F(ClientArea, TheMenuBarSitsAboveTheCentre) {
  Init(1);
  RECT bar, centre;
  GetWindowRect(frame->Client().PaneWindow(PANE_MENUBAR), &bar);
  GetWindowRect(frame->Client().PaneWindow(PANE_TABLAYOUT), &centre);
  EXPECT_LE(bar.bottom, centre.top);
  EXPECT_GT(bar.bottom - bar.top, 0);
  EXPECT_LT(bar.bottom - bar.top, 60);
}

TEST_F(ClientArea, TabWithoutTabStopsChangesNothing) {
  Init(1);
  HWND before = GetFocus();
  frame->Client().CycleFocus(true);
  frame->Client().CycleFocus(false);
  EXPECT_EQ(GetFocus(), before);
}

TEST_F(ClientArea, TabGoesToTheFirstTabStopAndWraps) {
  Init(1);
  HWND parent = frame->Client().Window();
  HWND a = CreateWindowExW(0, u"Button", u"a", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 10, 10, parent, nullptr,
                           nullptr, nullptr);
  HWND b = CreateWindowExW(0, u"Button", u"b", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 20, 0, 10, 10, parent, nullptr,
                           nullptr, nullptr);
  SetFocus(frame->GetHwnd());
  frame->Client().CycleFocus(false);
  EXPECT_EQ(GetFocus(), a);
  frame->Client().CycleFocus(false);
  EXPECT_EQ(GetFocus(), b);
  frame->Client().CycleFocus(false);
  EXPECT_EQ(GetFocus(), a);
  frame->Client().CycleFocus(true);
  EXPECT_EQ(GetFocus(), b);
  DestroyWindow(a);
  DestroyWindow(b);
}

TEST_F(ClientArea, UseLayoutSwitchesTheNumberAndItsRadioMark) {
  Init(1);
  SendMessageW(frame->GetHwnd(), WM_COMMAND, MAKEWPARAM(153, 0), 0);
  qvtest::ui::Pump();
  EXPECT_EQ(frame->Client().Layout(), 3);
  EXPECT_TRUE(frame->Client().PaneVisible(PANE_MENUBAR));  // the menu bar came back with its menu
  EXPECT_NE(frame->Client().MenuBar().Menu(), nullptr);
}

TEST_F(ClientArea, LayoutEditingSwapsTheKeysAndEscEndsIt) {
  Init(1);
  SendMessageW(frame->GetHwnd(), WM_COMMAND, MAKEWPARAM(CMD_LAYOUTEDIT, 0), 0);
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, CMD_LAYOUTEDIT, u"Edit");
  CmdUI ui(CMDUI_MENUITEM, reinterpret_cast<HWND>(menu), frame->GetHwnd(), CMDUI_WRITE | CMDUI_SHOWN);
  ui.id = CMD_LAYOUTEDIT;
  ui.Query(frame->GetHwnd());
  EXPECT_TRUE(GetMenuState(menu, CMD_LAYOUTEDIT, MF_BYCOMMAND) & MF_CHECKED);
  // Esc, through the frame's keys, ends the editing.
  MSG key{frame->GetHwnd(), WM_KEYDOWN, VK_ESCAPE, 0, 0, {}};
  frame->PreTranslateMessage(&key);
  qvtest::ui::Pump();
  ui.Query(frame->GetHwnd());
  EXPECT_FALSE(GetMenuState(menu, CMD_LAYOUTEDIT, MF_BYCOMMAND) & MF_CHECKED);
  DestroyMenu(menu);
}

}  // namespace
