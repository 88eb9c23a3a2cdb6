// The toolbar control: buttons and their states, clicks, check groups, drop-downs, hot items,
// sizes and hit tests, custom draw, toolbars from toolbar resources and their tips.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "bars_ids.h"
#include "recorder.h"

using namespace usertest;

namespace {

// Builds toolbars from button arrays or from a resource, sends them toolbar messages and mouse
// input, and checks the results, the geometry and the notifications. BarTap stands in for the
// parent: it turns each WM_NOTIFY into a Note, stores each WM_COMMAND and answers with values that
// a test sets beforehand. These records and answers are globals because the tap is a plain
// function, so the fixture resets them before each test. Mouse tests go from a button index
// through its rectangle to a screen point, then click or move and pump before they read the
// records.
constexpr int kId = 7;

// One notification flattened into a common shape; fields that a code does not use stay 0.
struct Note {
  UINT code;
  int item = 0;     // TBN_DROPDOWN iItem, TBN_GETINFOTIPW iItem, NM_CLICK dwItemSpec
  int oldItem = 0;  // TBN_HOTITEMCHANGE idOld
  int newItem = 0;  // TBN_HOTITEMCHANGE idNew
  DWORD flags = 0;
  DWORD stage = 0;  // NM_CUSTOMDRAW
  UINT itemState = 0;
};
std::vector<Note> g_notes;
std::vector<WPARAM> g_commands;
// What BarTap returns for the matching notification; set these before the input that triggers it.
LRESULT g_dropAnswer = TBDDRET_DEFAULT;
LRESULT g_hotAnswer = 0;
LRESULT g_prepaintAnswer = CDRF_DODEFAULT;
const char16_t *g_infoTip = u"";

// Commands are recorded but left unhandled, while notifications are marked handled so that the
// answer chosen here reaches the toolbar.
LRESULT BarTap(HWND, UINT m, WPARAM w, LPARAM l, bool *handled) {
  if (m == WM_COMMAND) {
    g_commands.push_back(w);
    return 0;
  }
  if (m != WM_NOTIFY) return 0;
  auto *hdr = reinterpret_cast<NMHDR *>(l);
  Note note{hdr->code};
  LRESULT answer = 0;
  switch (hdr->code) {
    case TBN_DROPDOWN: note.item = reinterpret_cast<NMTOOLBARW *>(l)->iItem; answer = g_dropAnswer; break;
    case TBN_HOTITEMCHANGE: {
      auto *hot = reinterpret_cast<NMTBHOTITEM *>(l);
      note.oldItem = hot->idOld, note.newItem = hot->idNew, note.flags = hot->dwFlags;
      answer = g_hotAnswer;
      break;
    }
    case TBN_GETINFOTIPW: {
      auto *tip = reinterpret_cast<NMTBGETINFOTIPW *>(l);
      note.item = tip->iItem;
      std::u16string text = g_infoTip;
      std::copy(text.begin(), text.end(), tip->pszText);
      tip->pszText[text.size()] = 0;
      break;
    }
    case NM_CLICK: note.item = static_cast<int>(reinterpret_cast<NMMOUSE *>(l)->dwItemSpec); break;
    case NM_CUSTOMDRAW: {
      auto *cd = reinterpret_cast<NMTBCUSTOMDRAW *>(l);
      note.stage = cd->nmcd.dwDrawStage;
      note.item = static_cast<int>(cd->nmcd.dwItemSpec);
      note.itemState = cd->nmcd.uItemState;
      // Only the first stage gets the configured answer, as it decides whether item and postpaint
      // stages follow; later stages get the default.
      answer = cd->nmcd.dwDrawStage == CDDS_PREPAINT ? g_prepaintAnswer : CDRF_DODEFAULT;
      break;
    }
  }
  g_notes.push_back(note);
  *handled = true;
  return answer;
}

// Defaults give an enabled push button without text. `text` is a string pool index or a string
// pointer, and -1 means none.
TBBUTTON Button(int image, int command, BYTE style = BTNS_BUTTON, BYTE state = TBSTATE_ENABLED, INT_PTR text = -1) {
  TBBUTTON b{};
  b.iBitmap = image;
  b.idCommand = command;
  b.fsState = state;
  b.fsStyle = style;
  // A value derived from the command, so a test can tell that the data travelled with its button:
  // 102 gives 1020.
  b.dwData = static_cast<DWORD_PTR>(command) * 10;
  b.iString = text;
  return b;
}

// Fixture that resets the shared records and answers, then installs BarTap. Its helpers address
// buttons by index, while most toolbar messages take the command id.
class Toolbar : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    g_notes.clear();
    g_commands.clear();
    g_dropAnswer = TBDDRET_DEFAULT;
    g_hotAnswer = 0;
    g_prepaintAnswer = CDRF_DODEFAULT;
    g_infoTip = u"";
    SetTap(BarTap);
  }
  HWND Make(DWORD style, const std::vector<TBBUTTON> &buttons) {
    HWND bar = MakeControl(TOOLBARCLASSNAMEW, style, {0, 0, 300, 30}, kId);
    // Tells the control which TBBUTTON layout the caller uses; it has to come before buttons are
    // added.
    SendMessageW(bar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    // The control receives a count and a bare array; an empty vector adds nothing.
    SendMessageW(bar, TB_ADDBUTTONSW, buttons.size(), reinterpret_cast<LPARAM>(buttons.data()));
    return bar;
  }
  static RECT ItemRect(HWND bar, int index) {
    // Starts zeroed, so a button whose rectangle is refused yields an empty one.
    RECT r{};
    SendMessageW(bar, TB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
    return r;
  }
  // The screen point at (dx, dy) from the top-left of button `index`.
  static POINT OnButton(HWND bar, int index, int dx = 5, int dy = 5) {
    RECT r = ItemRect(bar, index);
    POINT p{r.left + dx, r.top + dy};
    ClientToScreen(bar, &p);
    return p;
  }
  // `dx` selects the part of the button to hit, such as the arrow of a drop-down. The Pump
  // delivers the queued input, so records are complete on return.
  void ClickButton(HWND bar, int index, int dx = 5) {
    POINT p = OnButton(bar, index, dx);
    qvtest::ui::Click(p.x, p.y);
    qvtest::ui::Pump();
  }
  // Leaves out custom draw notes, whose number depends on how often the bar was painted. `only`
  // narrows the result to one code; 0 keeps the rest.
  std::vector<UINT> Codes(UINT only = 0) const {
    std::vector<UINT> codes;
    for (const Note &n : g_notes)
      if (n.code != NM_CUSTOMDRAW && (!only || n.code == only)) codes.push_back(n.code);
    return codes;
  }
};

// Pins the field offsets that callers and control must share. In NMTTDISPINFOW, for example, a
// 24-byte header, an 8-byte pointer and 80 two-byte characters put `hinst` at 24 + 8 + 160 = 192.
TEST(ToolbarRecords, KeepTheirSixtyFourBitLayout) {
  EXPECT_EQ(offsetof(TBBUTTON, fsState), 8u);
  EXPECT_EQ(offsetof(TBBUTTON, dwData), 16u);
  EXPECT_EQ(offsetof(TBBUTTON, iString), 24u);
  EXPECT_EQ(offsetof(TBBUTTONINFOW, lParam), 24u);
  EXPECT_EQ(offsetof(TTTOOLINFOW, lpszText), 48u);
  EXPECT_EQ(offsetof(NMTTDISPINFOW, hinst), 192u);
  EXPECT_EQ(offsetof(NMTOOLBARW, rcButton), 80u);
}

TEST_F(Toolbar, ButtonsAreAddedInsertedFoundAndDeleted) {
  HWND bar = Make(0, {Button(0, 101), Button(0, 0, BTNS_SEP), Button(1, 102)});
  EXPECT_EQ(SendMessageW(bar, TB_BUTTONCOUNT, 0, 0), 3);
  TBBUTTON extra = Button(2, 103);
  // Inserting at 1 moves the separator to 2 and button 102 to 3; deleting index 1 below brings 102
  // back to 2.
  EXPECT_TRUE(SendMessageW(bar, TB_INSERTBUTTONW, 1, reinterpret_cast<LPARAM>(&extra)));
  EXPECT_EQ(SendMessageW(bar, TB_COMMANDTOINDEX, 103, 0), 1);
  EXPECT_EQ(SendMessageW(bar, TB_COMMANDTOINDEX, 102, 0), 3);
  EXPECT_EQ(SendMessageW(bar, TB_COMMANDTOINDEX, 999, 0), -1);
  TBBUTTON got{};
  ASSERT_TRUE(SendMessageW(bar, TB_GETBUTTON, 3, reinterpret_cast<LPARAM>(&got)));
  EXPECT_EQ(got.idCommand, 102);
  EXPECT_EQ(got.iBitmap, 1);
  EXPECT_EQ(got.dwData, 1020u);
  EXPECT_TRUE(SendMessageW(bar, TB_DELETEBUTTON, 1, 0));
  EXPECT_EQ(SendMessageW(bar, TB_COMMANDTOINDEX, 102, 0), 2);
  EXPECT_FALSE(SendMessageW(bar, TB_DELETEBUTTON, 9, 0));
  EXPECT_FALSE(SendMessageW(bar, TB_GETBUTTON, 9, reinterpret_cast<LPARAM>(&got)));
}

TEST_F(Toolbar, StateMessagesSetAndReportEachBit) {
  // State 0, without even the enabled bit, so each case can start from "not set".
  HWND bar = Make(0, {Button(0, 101, BTNS_BUTTON, 0)});
  struct Case {
    UINT set, is;
    BYTE bit;
  } cases[] = {{TB_ENABLEBUTTON, TB_ISBUTTONENABLED, TBSTATE_ENABLED},
               {TB_CHECKBUTTON, TB_ISBUTTONCHECKED, TBSTATE_CHECKED},
               {TB_PRESSBUTTON, TB_ISBUTTONPRESSED, TBSTATE_PRESSED},
               {TB_HIDEBUTTON, TB_ISBUTTONHIDDEN, TBSTATE_HIDDEN},
               {TB_INDETERMINATE, TB_ISBUTTONINDETERMINATE, TBSTATE_INDETERMINATE},
               {TB_MARKBUTTON, TB_ISBUTTONHIGHLIGHTED, TBSTATE_MARKED}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bit);
    EXPECT_EQ(SendMessageW(bar, c.is, 101, 0), FALSE);
    EXPECT_TRUE(SendMessageW(bar, c.set, 101, MAKELPARAM(TRUE, 0)));
    EXPECT_EQ(SendMessageW(bar, c.is, 101, 0), TRUE);
    EXPECT_EQ(SendMessageW(bar, TB_GETSTATE, 101, 0) & c.bit, c.bit);
    SendMessageW(bar, c.set, 101, MAKELPARAM(FALSE, 0));
    // The whole state is compared, not just the bit: a case must leave nothing behind for the next
    // one.
    EXPECT_EQ(SendMessageW(bar, TB_GETSTATE, 101, 0), 0);
    EXPECT_FALSE(SendMessageW(bar, c.set, 999, MAKELPARAM(TRUE, 0)));
    // An unknown command reports -1, which keeps it apart from a button whose bit is merely clear.
    EXPECT_EQ(SendMessageW(bar, c.is, 999, 0), -1);
  }
  EXPECT_TRUE(SendMessageW(bar, TB_SETSTATE, 101, MAKELPARAM(TBSTATE_ENABLED | TBSTATE_CHECKED, 0)));
  EXPECT_EQ(SendMessageW(bar, TB_GETSTATE, 101, 0), TBSTATE_ENABLED | TBSTATE_CHECKED);
  EXPECT_EQ(SendMessageW(bar, TB_GETSTATE, 999, 0), -1);
}

TEST_F(Toolbar, TextsComeFromThePoolOrThePointer) {
  HWND bar = Make(0, {});
  // The strings form a list ended by an empty one; the literal's own terminator supplies that last
  // zero. The result is the index of the first string added: 0 here, then 2, because two are
  // already in the pool.
  EXPECT_EQ(SendMessageW(bar, TB_ADDSTRINGW, 0, reinterpret_cast<LPARAM>(u"Open\0Save\0")), 0);
  EXPECT_EQ(SendMessageW(bar, TB_ADDSTRINGW, 0, reinterpret_cast<LPARAM>(u"Print\0")), 2);
  // One button for each kind of text: pool index 1 ("Save"), a direct pointer, and none.
  std::vector<TBBUTTON> buttons{Button(0, 101, BTNS_BUTTON, TBSTATE_ENABLED, 1),
                                Button(1, 102, BTNS_BUTTON, TBSTATE_ENABLED, reinterpret_cast<INT_PTR>(u"Own")),
                                Button(2, 103)};
  SendMessageW(bar, TB_ADDBUTTONSW, buttons.size(), reinterpret_cast<LPARAM>(buttons.data()));
  WCHAR text[32];
  EXPECT_EQ(SendMessageW(bar, TB_GETBUTTONTEXTW, 101, reinterpret_cast<LPARAM>(text)), 4);
  EXPECT_EQ(std::u16string(text), u"Save");
  // A null buffer asks for the length only.
  EXPECT_EQ(SendMessageW(bar, TB_GETBUTTONTEXTW, 102, 0), 3);
  EXPECT_EQ(SendMessageW(bar, TB_GETBUTTONTEXTW, 103, reinterpret_cast<LPARAM>(text)), 0);
  EXPECT_EQ(SendMessageW(bar, TB_GETBUTTONTEXTW, 999, reinterpret_cast<LPARAM>(text)), -1);
  // With a module in wParam, lParam is a string resource id. The pool holds three strings by now,
  // so the new one gets index 3.
  EXPECT_EQ(SendMessageW(bar, TB_ADDSTRINGW, reinterpret_cast<WPARAM>(GetModuleHandleW(nullptr)), IDS_BAR_TIP), 3);
}

TEST_F(Toolbar, ButtonInfoByCommandOrIndex) {
  HWND bar = Make(0, {Button(0, 101), Button(1, 102)});
  TBBUTTONINFOW info{};
  info.cbSize = sizeof info;
  info.dwMask = TBIF_TEXT | TBIF_IMAGE | TBIF_LPARAM | TBIF_STATE;
  info.pszText = const_cast<LPWSTR>(u"Named");
  info.iImage = 5;
  info.lParam = 77;
  info.fsState = TBSTATE_ENABLED | TBSTATE_CHECKED;
  EXPECT_TRUE(SendMessageW(bar, TB_SETBUTTONINFOW, 102, reinterpret_cast<LPARAM>(&info)));
  // Room for three characters and the terminator, so "Named" comes back as "Nam".
  WCHAR text[4];
  TBBUTTONINFOW got{};
  got.cbSize = sizeof got;
  // TBIF_BYINDEX makes wParam a position; without it, as in the TB_SETBUTTONINFOW call above,
  // wParam is a command id.
  got.dwMask = TBIF_BYINDEX | TBIF_COMMAND | TBIF_TEXT | TBIF_IMAGE | TBIF_LPARAM | TBIF_STATE;
  got.pszText = text;
  got.cchText = 4;
  // Success returns the button's index, so failure has to be -1 and not 0.
  EXPECT_EQ(SendMessageW(bar, TB_GETBUTTONINFOW, 1, reinterpret_cast<LPARAM>(&got)), 1);
  EXPECT_EQ(got.idCommand, 102);
  EXPECT_EQ(std::u16string(text), u"Nam");
  EXPECT_EQ(got.iImage, 5);
  EXPECT_EQ(got.lParam, 77u);
  EXPECT_EQ(got.fsState, TBSTATE_ENABLED | TBSTATE_CHECKED);
  got.dwMask = TBIF_COMMAND;
  EXPECT_EQ(SendMessageW(bar, TB_GETBUTTONINFOW, 999, reinterpret_cast<LPARAM>(&got)), -1);
  // Command 101 exists, so the failure can only come from the wrong structure size.
  got.cbSize = 12;
  EXPECT_EQ(SendMessageW(bar, TB_GETBUTTONINFOW, 101, reinterpret_cast<LPARAM>(&got)), -1);
}

TEST_F(Toolbar, GeometryFollowsSizesSeparatorsAndHiddenButtons) {
  HWND bar = Make(CCS_NODIVIDER, {Button(0, 101), Button(0, 0, BTNS_SEP), Button(1, 102), Button(2, 103)});
  EXPECT_EQ(SendMessageW(bar, TB_GETBUTTONSIZE, 0, 0), MAKELONG(24, 22));
  EXPECT_EQ(ItemRect(bar, 0).right, 24);
  EXPECT_EQ(ItemRect(bar, 1).right - ItemRect(bar, 1).left, 8);
  // A 24-wide button and an 8-wide separator put the next button at 32; with three buttons the bar
  // is 3 * 24 + 8 = 80 wide.
  EXPECT_EQ(ItemRect(bar, 2).left, 32);
  SIZE size{};
  SendMessageW(bar, TB_GETMAXSIZE, 0, reinterpret_cast<LPARAM>(&size));
  EXPECT_EQ(size.cx, 80);
  EXPECT_EQ(size.cy, 22);
  // A hidden button takes no room and has no rectangle: 103 moves from 56 to 32, yet keeps its
  // index 3 in the hit test.
  SendMessageW(bar, TB_HIDEBUTTON, 102, TRUE);
  RECT r;
  EXPECT_FALSE(SendMessageW(bar, TB_GETRECT, 102, reinterpret_cast<LPARAM>(&r)));
  EXPECT_TRUE(SendMessageW(bar, TB_GETRECT, 103, reinterpret_cast<LPARAM>(&r)));
  EXPECT_EQ(r.left, 32);
  // x = 40 lies in button 103 (32 to 56), 27 in the separator (24 to 32), and 200 beyond the last
  // button.
  POINT inButton{40, 5}, inSeparator{27, 5}, outside{200, 5};
  EXPECT_EQ(SendMessageW(bar, TB_HITTEST, 0, reinterpret_cast<LPARAM>(&inButton)), 3);
  EXPECT_EQ(SendMessageW(bar, TB_HITTEST, 0, reinterpret_cast<LPARAM>(&inSeparator)), -1);
  EXPECT_EQ(SendMessageW(bar, TB_HITTEST, 0, reinterpret_cast<LPARAM>(&outside)), -1);
  SendMessageW(bar, TB_SETBITMAPSIZE, 0, MAKELONG(24, 24));
  SendMessageW(bar, TB_SETBUTTONSIZE, 0, MAKELONG(40, 36));
  EXPECT_EQ(SendMessageW(bar, TB_GETBUTTONSIZE, 0, 0), MAKELONG(40, 36));
  SendMessageW(bar, TB_SETBUTTONSIZE, 0, MAKELONG(10, 10));
  // The floor is the image plus 8 across and 7 down: 24 + 8 = 32 and 24 + 7 = 31.
  EXPECT_EQ(SendMessageW(bar, TB_GETBUTTONSIZE, 0, 0), MAKELONG(32, 31)) << "never smaller than the image";
}

TEST_F(Toolbar, WrapableToolbarBreaksRowsAtItsWidth) {
  HWND bar = Make(TBSTYLE_WRAPABLE | CCS_NORESIZE | CCS_NODIVIDER,
                  {Button(0, 101), Button(0, 102), Button(0, 103), Button(0, 104, BTNS_BUTTON, TBSTATE_ENABLED | TBSTATE_WRAP),
                   Button(0, 105)});
  // Two buttons of 24 fit into 60 while a third would end at 72, so index 2 opens the second row
  // at y = 22.
  SetWindowPos(bar, nullptr, 0, 0, 60, 100, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ(SendMessageW(bar, TB_GETROWS, 0, 0), 3);
  EXPECT_EQ(ItemRect(bar, 2).top, 22);
  EXPECT_EQ(ItemRect(bar, 4).top, 44) << "TBSTATE_WRAP ends the row";
}

TEST_F(Toolbar, ClickSendsCommandAndTogglesChecks) {
  // The third button has state 0 and is therefore disabled: clicking it must yield neither a
  // command nor NM_CLICK.
  HWND bar = Make(0, {Button(0, 101), Button(1, 102, BTNS_CHECK), Button(2, 103, BTNS_BUTTON, 0)});
  ClickButton(bar, 0);
  ClickButton(bar, 1);
  ClickButton(bar, 2);
  EXPECT_EQ(g_commands, (std::vector<WPARAM>{MAKEWPARAM(101, BN_CLICKED), MAKEWPARAM(102, BN_CLICKED)}));
  EXPECT_EQ(Codes(NM_CLICK), (std::vector<UINT>{NM_CLICK, NM_CLICK}));
  EXPECT_EQ(SendMessageW(bar, TB_ISBUTTONCHECKED, 102, 0), TRUE);
  ClickButton(bar, 1);
  EXPECT_EQ(SendMessageW(bar, TB_ISBUTTONCHECKED, 102, 0), FALSE);
  // A press on one button and a release on another clicks nothing.
  g_commands.clear();
  // Afterwards 101 must not stay pressed either, although its release came elsewhere.
  qvtest::ui::Drag(OnButton(bar, 0), OnButton(bar, 1));
  qvtest::ui::Pump();
  EXPECT_TRUE(g_commands.empty());
  EXPECT_EQ(SendMessageW(bar, TB_ISBUTTONPRESSED, 101, 0), FALSE);
}

TEST_F(Toolbar, CheckGroupKeepsOneButtonChecked) {
  HWND bar = Make(0, {Button(0, 101, BTNS_CHECKGROUP), Button(1, 102, BTNS_CHECKGROUP), Button(2, 103, BTNS_CHECKGROUP),
                      Button(3, 104, BTNS_CHECK)});
  // Checked before the group is used, so the last check can show that group changes leave it
  // alone.
  SendMessageW(bar, TB_CHECKBUTTON, 104, TRUE);
  ClickButton(bar, 0);
  ClickButton(bar, 2);
  EXPECT_EQ(SendMessageW(bar, TB_ISBUTTONCHECKED, 101, 0), FALSE);
  EXPECT_EQ(SendMessageW(bar, TB_ISBUTTONCHECKED, 103, 0), TRUE);
  ClickButton(bar, 2);
  EXPECT_EQ(SendMessageW(bar, TB_ISBUTTONCHECKED, 103, 0), TRUE) << "a checked group button stays checked";
  // Checking by message must clear the rest of the group just as a click does.
  SendMessageW(bar, TB_CHECKBUTTON, 102, TRUE);
  EXPECT_EQ(SendMessageW(bar, TB_ISBUTTONCHECKED, 103, 0), FALSE);
  EXPECT_EQ(SendMessageW(bar, TB_ISBUTTONCHECKED, 104, 0), TRUE) << "outside the group";
}

TEST_F(Toolbar, DropDownsNotifyAndAnswersDecide) {
  HWND bar = Make(0, {Button(0, 101, BTNS_DROPDOWN), Button(1, 102, BTNS_WHOLEDROPDOWN), Button(2, 103, BTNS_DROPDOWN)});
  SendMessageW(bar, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_DRAWDDARROWS);
  // The arrow adds 14 to the button's 24, so dx = 30 hits the arrow (24 to 38) and dx = 5 the
  // button part.
  EXPECT_EQ(ItemRect(bar, 0).right - ItemRect(bar, 0).left, 24 + 14);
  // `codes` is the exact order of drop-down and click notes, `commands` the number of WM_COMMAND
  // messages.
  struct Case {
    int index, dx;
    LRESULT answer;
    std::vector<UINT> codes;
    size_t commands;
  } cases[] = {
      {0, 5, TBDDRET_DEFAULT, {NM_CLICK}, 1},                           // the button part
      {0, 30, TBDDRET_DEFAULT, {TBN_DROPDOWN}, 0},                      // the arrow part
      {0, 30, TBDDRET_TREATPRESSED, {TBN_DROPDOWN, NM_CLICK}, 1},       // arrow taken as a press
      {1, 5, TBDDRET_NODEFAULT, {TBN_DROPDOWN}, 0},                     // whole drop-down
  };
  for (const Case &c : cases) {
    // Index and offset in one number: 30 is the arrow of the first button, 105 the second button.
    SCOPED_TRACE(c.index * 100 + c.dx);
    g_notes.clear();
    g_commands.clear();
    g_dropAnswer = c.answer;
    ClickButton(bar, c.index, c.dx);
    // Other notes, such as hot item changes caused by the mouse, are dropped before comparing.
    std::vector<UINT> codes;
    for (UINT code : Codes())
      if (code == TBN_DROPDOWN || code == NM_CLICK) codes.push_back(code);
    EXPECT_EQ(codes, c.codes);
    EXPECT_EQ(g_commands.size(), c.commands);
  }
  // g_notes still holds the last case, the whole drop-down at index 1, so the note must name
  // command 102.
  auto drop = std::find_if(g_notes.begin(), g_notes.end(), [](const Note &n) { return n.code == TBN_DROPDOWN; });
  ASSERT_NE(drop, g_notes.end());
  EXPECT_EQ(drop->item, 102);
}

TEST_F(Toolbar, HotItemFollowsTheMouseUnlessRefused) {
  HWND bar = Make(TBSTYLE_FLAT, {Button(0, 101), Button(1, 102), Button(2, 103, BTNS_BUTTON, 0)});
  POINT p = OnButton(bar, 0);
  qvtest::ui::MoveTo(p.x, p.y);
  qvtest::ui::Pump();
  EXPECT_EQ(SendMessageW(bar, TB_GETHOTITEM, 0, 0), 0);
  p = OnButton(bar, 1);
  qvtest::ui::MoveTo(p.x, p.y);
  qvtest::ui::Pump();
  // Collected before the move to the disabled button, so exactly two changes are expected:
  // entering 101, then 101 to 102.
  std::vector<Note> hot;
  for (const Note &n : g_notes)
    if (n.code == TBN_HOTITEMCHANGE) hot.push_back(n);
  ASSERT_EQ(hot.size(), 2u);
  EXPECT_EQ(hot[0].newItem, 101);
  EXPECT_EQ(hot[0].flags, DWORD(HICF_MOUSE | HICF_ENTERING));
  EXPECT_EQ(hot[1].oldItem, 101);
  EXPECT_EQ(hot[1].newItem, 102);
  p = OnButton(bar, 2);
  qvtest::ui::MoveTo(p.x, p.y);
  qvtest::ui::Pump();
  EXPECT_EQ(SendMessageW(bar, TB_GETHOTITEM, 0, 0), -1) << "disabled buttons are never hot";
  // A nonzero answer vetoes the change: the message returns the previous hot item, -1, and it
  // stays -1.
  g_hotAnswer = 1;
  EXPECT_EQ(SendMessageW(bar, TB_SETHOTITEM, 0, 0), -1);
  EXPECT_EQ(SendMessageW(bar, TB_GETHOTITEM, 0, 0), -1);
  g_hotAnswer = 0;
  // With the veto lifted the same kind of request succeeds. The message takes an index, while the
  // notes carry command ids.
  SendMessageW(bar, TB_SETHOTITEM, 1, 0);
  EXPECT_EQ(SendMessageW(bar, TB_GETHOTITEM, 0, 0), 1);
}

TEST_F(Toolbar, CustomDrawAsksForEachButton) {
  HWND bar = Make(0, {Button(0, 101), Button(0, 0, BTNS_SEP), Button(1, 102, BTNS_CHECK, TBSTATE_CHECKED)});
  // Gets the first painting out of the way, so the notes below come from one repaint.
  qvtest::ui::Pump();
  g_notes.clear();
  g_prepaintAnswer = CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
  InvalidateRect(bar, nullptr, TRUE);
  // Paints at once, without waiting for the queue, so the notes are ready for the loop.
  UpdateWindow(bar);
  std::vector<std::pair<DWORD, int>> stages;
  UINT checkedState = 0;
  for (const Note &n : g_notes) {
    if (n.code != NM_CUSTOMDRAW) continue;
    stages.emplace_back(n.stage, n.item);
    if (n.item == 102) checkedState = n.itemState;
  }
  // The separator gets no item stage, and the bar's own stages carry item 0.
  EXPECT_EQ(stages, (std::vector<std::pair<DWORD, int>>{
                        {CDDS_PREPAINT, 0}, {CDDS_ITEMPREPAINT, 101}, {CDDS_ITEMPREPAINT, 102}, {CDDS_POSTPAINT, 0}}));
  // The button was made with TBSTATE_CHECKED alone; the missing enabled bit shows up as
  // CDIS_DISABLED.
  EXPECT_EQ(checkedState, UINT(CDIS_CHECKED | CDIS_DISABLED));
}

TEST_F(Toolbar, DisabledImagesAreGreyedFromTheNormalList) {
  HWND bar = QvCreateToolbarFromResourceW(parent_, WS_VISIBLE | CCS_NODIVIDER, kId, GetModuleHandleW(nullptr),
                                          MAKEINTRESOURCEW(IDR_BARS));
  ASSERT_NE(bar, nullptr);
  // The resource supplies only normal images, so the disabled look has to be derived from them.
  SendMessageW(bar, TB_ENABLEBUTTON, ID_BAR_BLUE, FALSE);
  RECT client;
  GetClientRect(bar, &client);
  HDC screen = GetDC(bar);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
  HGDIOBJ old = SelectObject(dc, bitmap);
  // Draws into a memory bitmap, so the pixels do not depend on what is visible on screen.
  SendMessageW(bar, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
  RECT red = ItemRect(bar, 0), blue = ItemRect(bar, 1);
  // The middle of each image: red stays red, the blue disc turns into the shadow colour.
  COLORREF redPixel = GetPixel(dc, (red.left + red.right) / 2, red.top + 3 + 7);
  COLORREF bluePixel = GetPixel(dc, (blue.left + blue.right) / 2, blue.top + 3 + 7);
  EXPECT_EQ(redPixel, RGB(220, 0, 0));
  EXPECT_EQ(bluePixel, GetSysColor(COLOR_3DSHADOW));
  // The bitmap must be out of the DC before it is deleted.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(bar, screen);
}

TEST_F(Toolbar, ResourceToolbarHasItsButtonsAndImages) {
  QVTOOLBARRESOURCE res{};
  ASSERT_TRUE(QvReadToolbarResourceW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_BARS), &res));
  EXPECT_EQ(res.wVersion, 1);
  EXPECT_EQ(res.wWidth, 16);
  EXPECT_EQ(res.wHeight, 15);
  ASSERT_EQ(res.wItemCount, 5);
  // An item of 0 in the resource stands for a separator, as the button at index 2 confirms below.
  EXPECT_EQ(res.items[2], 0);
  EXPECT_FALSE(QvReadToolbarResourceW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(999), &res));
  HWND bar = QvCreateToolbarFromResourceW(parent_, WS_VISIBLE | TBSTYLE_FLAT, kId, GetModuleHandleW(nullptr),
                                          MAKEINTRESOURCEW(IDR_BARS));
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(SendMessageW(bar, TB_BUTTONCOUNT, 0, 0), 5);
  TBBUTTON b{};
  SendMessageW(bar, TB_GETBUTTON, 2, reinterpret_cast<LPARAM>(&b));
  EXPECT_EQ(b.fsStyle, BTNS_SEP);
  SendMessageW(bar, TB_GETBUTTON, 4, reinterpret_cast<LPARAM>(&b));
  EXPECT_EQ(b.idCommand, ID_BAR_CROSS);
  // Separators use up no image: the button at index 4 is the fourth real one and gets image 3, so
  // the list holds 4 images for 5 items.
  EXPECT_EQ(b.iBitmap, 3);
  auto images = reinterpret_cast<HIMAGELIST>(SendMessageW(bar, TB_GETIMAGELIST, 0, 0));
  EXPECT_EQ(ImageList_GetImageCount(images), 4);
  RECT r;
  GetWindowRect(bar, &r);
  RECT pr;
  GetClientRect(parent_, &pr);
  EXPECT_EQ(r.right - r.left, pr.right) << "the toolbar spans its parent";
}

}  // namespace
