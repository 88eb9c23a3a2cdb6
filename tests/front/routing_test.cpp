// Command routing: the frame's, the core's and the frame host's ranges, their state queries,
// and the frame's own commands and states.
#include <gtest/gtest.h>

#include <interfaces/frame.h>
#include <win32/qvtest.h>
#include "commands.h"
#include "fakes.h"
#include "frame.h"
#include "framehost.h"
#include "frontids.h"
#include "fronttexts.h"
#include "lang/multilang.h"

namespace {

// A window object the core attaches to the frame host (the editor's, while it is open).
class FakeHostWindow final : public bUnk, public IFrameHostWindow, public IFrameClient {
 public:
  // IUnknown is answered through the IFrameHostWindow base, so each query for it gives the same
  // pointer, as COM identity requires. The out pointer is cleared first, so a refused interface
  // leaves null behind.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IFrameHostWindow) || IsEqualGuid(riid, IID_IUnknown))
      *ppv = static_cast<IFrameHostWindow *>(this);
    else if (IsEqualGuid(riid, IID_IFrameClient))
      *ppv = static_cast<IFrameClient *>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  // Both interfaces bring their own AddRef and Release; forwarding them to bUnk gives the object
  // one count whichever interface pointer is used.
  ULONG AddRef() override { return bUnk::AddRef(); }
  ULONG Release() override { return bUnk::Release(); }
  HRESULT SetHostWindow(IUnknown *) override { return S_OK; }
  HRESULT TranslateAccelerator(MSG *) override { return S_FALSE; }
  HRESULT SetFrameHost(IUnknown *) override { return S_OK; }
  HRESULT GetMenu(HMENU *) override { return E_NOTIMPL; }
  // Keeps the id exactly as it arrives, so a test can see what the routing subtracted on the way
  // here.
  HRESULT OnCommand(IUnknown *, UINT id) override {
    commands.push_back(id);
    return S_OK;
  }
  HRESULT GetCommandState(IUnknown *, UINT id, ICommandState2 *) override {
    states.push_back(id);
    return S_FALSE;  // not this window's: disabled
  }
  HRESULT QueryClose() override { return S_OK; }
  HRESULT IsBusy() override { return S_OK; }
  HRESULT Start() override { return S_OK; }
  HRESULT ApplySettings() override { return S_OK; }
  HRESULT ProcessCommandLine(const WCHAR *) override { return S_OK; }
  std::vector<UINT> commands, states;
};

// Runs a real frame window with a recording core on one side and a recording host window on the
// other. Each test sends an id in through the frame and then reads which recorder got it, and with
// what number.
class Routing : public ::testing::Test {
 protected:
  void SetUp() override {
    FrontTexts().Bind(GetModuleHandleW(nullptr));
    core = new FakeCore;
    frame = new CFrame(GetModuleHandleW(nullptr), core);
    // The window must exist before anything is sent, because Command() and State() both work
    // through its handle.
    ASSERT_TRUE(frame->CreateFrameWindow(SW_SHOWNORMAL));
    qvtest::ui::Pump();
    attached = new FakeHostWindow;
    frame->Host()->SetHostWindow(static_cast<IFrameHostWindow *>(attached));
  }
  void TearDown() override {
    // The frame goes first, while the fixture's own references still keep the core and the host
    // window alive for whatever its destructor does with them.
    delete frame;
    attached->Release();
    core->Release();
  }
  // The id travels in the low word of wParam, so this way in carries ids up to 0xFFFF only; a zero
  // high word marks the command as coming from a menu. SendMessageW returns after the frame has
  // handled it, and the pump then runs whatever was posted meanwhile.
  void Command(UINT id) {
    SendMessageW(frame->GetHwnd(), WM_COMMAND, MAKEWPARAM(id, 0), 0);
    qvtest::ui::Pump();
  }
  // The state of one id as a menu item of a menu that holds it: 1 enabled, 0 greyed, -1 not asked.
  int State(UINT id) {
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, id, u"item");
    // For a menu item the menu handle is passed in the window parameter, hence the cast.
    CmdUI ui(CMDUI_MENUITEM, reinterpret_cast<HWND>(menu), frame->GetHwnd(), CMDUI_WRITE | CMDUI_SHOWN);
    ui.id = id;
    ui.Query(frame->GetHwnd());
    // The handled flag is tested first: without it a query nobody answered would look like an
    // enabled item, since the grey bit is clear in both cases.
    int state = (ui.result & CMDUI_HANDLED) ? ((ui.menuState & MFS_GRAYED) ? 0 : 1) : -1;
    DestroyMenu(menu);
    return state;
  }
  FakeCore *core = nullptr;
  CFrame *frame = nullptr;
  FakeHostWindow *attached = nullptr;
};

// The ids sit on both sides of each range limit. The core owns 1000 to 1999 and receives the id
// less 1000; the host window owns 2000 to 0xFFFE and receives it less 2000, so 65534 arrives as
// 63534.
TEST_F(Routing, CommandsGoToTheirRangesOwner) {
  const struct {
    const char *name;
    UINT id;
    std::vector<UINT> core, hostWindow;
  } cases[] = {
      {"999 stays with the frame", 999, {}, {}},
      {"1000 reaches the core as 0", 1000, {0}, {}},
      {"1999 reaches the core as 999", 1999, {999}, {}},
      {"2000 reaches the host window as 0", 2000, {}, {0}},
      {"65534 reaches the host window", 0xFFFE, {}, {0xFFFE - 2000}},
      {"0xFFFF stays with the frame", 0xFFFF, {}, {}},
  };
  for (const auto &c : cases) {
    // The recorders append, so without clearing them an id from the previous case would show up in
    // this one.
    core->commands.clear();
    attached->commands.clear();
    Command(c.id);
    EXPECT_EQ(core->commands, c.core) << c.name;
    EXPECT_EQ(attached->commands, c.hostWindow) << c.name;
  }
}

// Queries are renumbered like commands: 1201 is asked of the core as 201, and 2005 of the host
// window as 5. 0xF060 lies numerically within the host's command range, yet its state is asked of
// neither.
TEST_F(Routing, StateQueriesGoToTheirRangesOwner) {
  core->stateResult = S_OK;
  const struct {
    const char *name;
    UINT id;
    std::vector<UINT> core;
    int state;
  } cases[] = {
      {"the frame's exit", CMD_EXIT, {}, 1},
      {"a core command", 1201, {201}, 1},
      {"a host command the window disowns", 2005, {}, 0},
      {"a system command id is not answered", 0xF060, {}, -1},
  };
  for (const auto &c : cases) {
    core->states.clear();
    EXPECT_EQ(State(c.id), c.state) << c.name;
    EXPECT_EQ(core->states, c.core) << c.name;
  }
  // This list is not cleared between cases, so it also proves that the other three ids never got
  // to the host window.
  EXPECT_EQ(attached->states, std::vector<UINT>{5});
}

// These ids do not fit in 16 bits, so they are handed to QueryState directly. The core must see
// 65537 itself, with no range start taken off.
TEST_F(Routing, TheSpecialStatesReachTheCoreWhole) {
  CmdUI ui(CMDUI_MENUITEM, nullptr, frame->GetHwnd(), CMDUI_WRITE | CMDUI_SHOWN);
  core->states.clear();  // the report tab's probes at the frame's state passes
  frame->QueryState(65537, &ui);
  EXPECT_EQ(core->states, std::vector<UINT>{65537});
  // A refusal disables.
  core->stateResult = S_FALSE;
  // A new CmdUI is used so that nothing left from the first answer can decide the check.
  CmdUI refused(CMDUI_MENUITEM, nullptr, frame->GetHwnd(), CMDUI_WRITE | CMDUI_SHOWN);
  frame->QueryState(65541, &refused);
  EXPECT_TRUE(refused.menuState & MFS_GRAYED);
}

// The result is 0 and not -1: a refusal by the core still counts as an answer, and it greys the
// item.
TEST_F(Routing, ACoreRefusalDisablesItsCommand) {
  core->stateResult = S_FALSE;
  EXPECT_EQ(State(1202), 0);
}

// With no owner for a range, a state query must still grey the item and a command must pass
// without a crash. The core is missing from the start; the host disappears only at EndRun(), so
// its half has to come after that call.
TEST(RoutingWithout, NoCoreDisablesItsRangeAndNoHostItsOwn) {
  FrontTexts().Bind(GetModuleHandleW(nullptr));
  CFrame frame(GetModuleHandleW(nullptr), nullptr);
  ASSERT_TRUE(frame.CreateFrameWindow(SW_SHOWNORMAL));
  CmdUI coreState(CMDUI_MENUITEM, nullptr, frame.GetHwnd(), CMDUI_WRITE);
  frame.QueryState(1201, &coreState);
  EXPECT_TRUE(coreState.menuState & MFS_GRAYED);
  WPARAM w = 1201;
  LPARAM l = 0;
  frame.OnCommand(&w, &l);  // nothing to route to: nothing happens
  frame.EndRun();           // the host is gone with the modules
  CmdUI hostState(CMDUI_MENUITEM, nullptr, nullptr, CMDUI_WRITE);
  frame.QueryState(2001, &hostState);
  EXPECT_TRUE(hostState.menuState & MFS_GRAYED);
  w = 2001;
  frame.OnCommand(&w, &l);
}

// A 0 here means that the frame did answer and disabled the item. State() looks only at the grey
// bit, so a 1 does not say that the item is still shown in its menu.
TEST_F(Routing, TheFramesOwnStates) {
  const struct {
    const char *name;
    UINT id;
    int state;
  } cases[] = {
      {"exit", CMD_EXIT, 1},
      {"menu bar without a ribbon", CMD_MENUBAR, 1},
      {"caption", CMD_CAPTION, 1},
      {"always on top", CMD_TOPMOST, 1},
      {"customize is not there", CMD_CUSTOMIZE, 0},
      {"speech mode is not there", CMD_SPEECH, 0},
      {"source segment pane of the first tab", CMD_SOURCESEGMENT, 1},
      {"select all", CMD_SELECTALL, 1},
      {"layout editing", CMD_LAYOUTEDIT, 1},
      {"layout 1", CMD_LAYOUT1, 1},
      {"help", CMD_HELP, 1},
      {"versions", CMD_VERSIONS, 1},
  };
  for (const auto &c : cases) EXPECT_EQ(State(c.id), c.state) << c.name;
}

TEST_F(Routing, CaptionAndTopMostSwitchBothWays) {
  HWND window = frame->GetHwnd();
  Command(CMD_CAPTION);
  // WS_CAPTION is made of two style bits, one of which is WS_BORDER. Comparing with the whole mask
  // keeps a window that has just a border from passing as one with a caption.
  EXPECT_NE(GetWindowLongW(window, GWL_STYLE) & WS_CAPTION, WS_CAPTION);
  Command(CMD_CAPTION);
  EXPECT_EQ(GetWindowLongW(window, GWL_STYLE) & WS_CAPTION, WS_CAPTION);
  Command(CMD_TOPMOST);
  EXPECT_TRUE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
  Command(CMD_TOPMOST);
  EXPECT_FALSE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
}

TEST_F(Routing, TheMenuBarCommandHidesAndShowsIt) {
  ASSERT_TRUE(frame->Client().PaneWindow(PANE_MENUBAR));
  // The frame's window exists but has not been restored; lay the client tree out first.
  RECT area;
  frame->GetClientArea(&area);
  // Pane visibility is read from the laid-out client tree, so this has to precede the first
  // PaneVisible() check.
  frame->Client().Init(nullptr, nullptr, frame->GetHwnd(), &area, 1);
  EXPECT_TRUE(frame->Client().PaneVisible(PANE_MENUBAR));
  Command(CMD_MENUBAR);
  EXPECT_FALSE(frame->Client().PaneVisible(PANE_MENUBAR));
  Command(CMD_MENUBAR);
  EXPECT_TRUE(frame->Client().PaneVisible(PANE_MENUBAR));
}

TEST(UserMode, TheVersionsCommandShowsAboveModeTwo) {
  // The user mode comes from the profile when the menu is built; without one it is 0.
  FrontTexts().Bind(GetModuleHandleW(nullptr));
  auto *core = new FakeCore;
  CFrame frame(GetModuleHandleW(nullptr), core);
  ASSERT_TRUE(frame.CreateFrameWindow(SW_SHOWNORMAL));
  EXPECT_EQ(frame.UserLevel(), 0);
  // The versions item is the only one in this menu, so a count of zero is enough to show that it
  // was removed.
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, CMD_VERSIONS, u"Versions");
  CmdUI ui(CMDUI_MENUITEM, reinterpret_cast<HWND>(menu), frame.GetHwnd(), CMDUI_WRITE | CMDUI_SHOWN);
  ui.id = CMD_VERSIONS;
  ui.Query(frame.GetHwnd());
  EXPECT_EQ(GetMenuItemCount(menu), 0);  // mode 0: not shown, so taken out of the menu
  DestroyMenu(menu);
  core->Release();
}

// Each of Enable, Show, SetCheck and SetRadio overwrites the same answer with its flag, and the
// probe starts as enabled. Thus Enable(FALSE) followed by Show(TRUE) ends enabled, while a lone
// SetCheck(FALSE) ends disabled.
TEST(StateProbe, EnabledUnlessTheLastEnablingCallSaidNo) {
  const struct {
    const char *name;
    void (*calls)(ICommandState2 *);
    bool enabled;
  } cases[] = {
      {"nobody called", [](ICommandState2 *) {}, true},
      {"enabled", [](ICommandState2 *s) { s->Enable(TRUE); }, true},
      {"disabled", [](ICommandState2 *s) { s->Enable(FALSE); }, false},
      {"disabled then shown", [](ICommandState2 *s) { s->Enable(FALSE), s->Show(TRUE); }, true},
      {"unchecked", [](ICommandState2 *s) { s->SetCheck(FALSE); }, false},
      {"radio on", [](ICommandState2 *s) { s->Enable(FALSE), s->SetRadio(TRUE); }, true},
  };
  for (const auto &c : cases) {
    auto *probe = new iCommandStateF;
    c.calls(probe);
    EXPECT_EQ(probe->Enabled(), c.enabled) << c.name;
    EXPECT_EQ(probe->Reserved1(), E_NOTIMPL);
    probe->Release();
  }
}

// The wrapper is reference counted and can outlive the CmdUI it points to. After Detach() a call
// still reports S_OK but changes nothing, so the item stays grey from the earlier Enable(FALSE).
TEST(StateWrapper, AKeptReferenceDoesNothingAfterTheCall) {
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, 5, u"item");
  CmdUI ui(CMDUI_MENUITEM, reinterpret_cast<HWND>(menu), nullptr, CMDUI_WRITE);
  ui.id = 5;
  auto *state = new iCommandState(&ui);
  EXPECT_EQ(state->Enable(FALSE), S_OK);
  EXPECT_TRUE(GetMenuState(menu, 5, MF_BYCOMMAND) & MF_GRAYED);
  state->Detach();
  EXPECT_EQ(state->Enable(TRUE), S_OK);
  EXPECT_TRUE(GetMenuState(menu, 5, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_EQ(state->Reserved2(), E_NOTIMPL);
  state->Release();
  DestroyMenu(menu);
}

}  // namespace
