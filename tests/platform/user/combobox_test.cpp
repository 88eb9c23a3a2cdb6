// The ComboBox control: CB_* answers, the drop-down list opened and closed by mouse, keys and
// messages with its notifications in order, keys on a closed list, owner-drawn combos, edit parts.
#include <gtest/gtest.h>

#include <string>

#include "recorder.h"

using namespace usertest;

namespace {

// Drives combo boxes with messages, mouse and keys, and checks both their answers and the
// notifications sent to the parent. Make and MakeFilled create the control and then empty the
// shared log, so Codes returns what the test's own steps caused. Simulated input is only queued:
// Pump has to run before its effects are checked. ListOf and ListItemPoint reach the separate list
// window, and the owner-draw test collects its messages through a tap and two globals.
constexpr int kId = 9;

class ComboBoxTest : public ControlTest {
 protected:
  // The default rectangle is 150 high. For the drop-down kinds that is the height with the list
  // open, not that of the closed control. Clearing the log last removes the messages of creation.
  HWND Make(DWORD style, RECT r = {10, 10, 160, 160}) {
    HWND c = MakeControl(u"ComboBox", WS_TABSTOP | style, r, kId);
    Log().clear();
    return c;
  }
  // Without CBS_SORT the items keep this order: red is 0, green 1, blue 2 and cyan 3. The tests
  // rely on these indexes.
  HWND MakeFilled(DWORD style) {
    HWND c = Make(style);
    for (const char16_t *s : {u"red", u"green", u"blue", u"cyan"})
      SendMessageW(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    Log().clear();
    return c;
  }
};

LPARAM Text(const char16_t *s) { return reinterpret_cast<LPARAM>(s); }

// Picks the WM_COMMAND messages whose lParam is this control and returns their codes in order of
// arrival. The high word is read as a signed short, so a negative notification code keeps its
// sign.
std::vector<int> Codes(HWND from) {
  std::vector<int> out;
  for (const Seen &s : Log())
    if (s.message == WM_COMMAND && reinterpret_cast<HWND>(s.lParam) == from) {
      EXPECT_EQ(LOWORD(s.wParam), kId);
      out.push_back(static_cast<short>(HIWORD(s.wParam)));
    }
  return out;
}

// GetComboBoxInfo needs cbSize filled in beforehand. A failed call gives null.
HWND ListOf(HWND combo) {
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  return GetComboBoxInfo(combo, &info) ? info.hwndList : nullptr;
}

// The item rectangle is in the list's client coordinates, while the simulated mouse takes screen
// coordinates. The point lies 10 pixels in from the left at half the item's height.
POINT ListItemPoint(HWND combo, int index) {
  HWND list = ListOf(combo);
  RECT r{};
  SendMessageW(list, LB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r));
  POINT p{r.left + 10, (r.top + r.bottom) / 2};
  ClientToScreen(list, &p);
  return p;
}

// Holds at most 63 characters and the null; longer text would be cut.
std::u16string WindowText(HWND w) {
  WCHAR buffer[64] = {};
  GetWindowTextW(w, buffer, 64);
  return buffer;
}

// Looks the class up without creating a window, so tests of combos with an edit part can skip
// themselves when it is missing.
bool HaveEdit() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  return GetClassInfoExW(nullptr, u"Edit", &wc) != 0;
}

// One message with its parameters and expected result; the text names the row when a check fails.
struct Step {
  const char *what;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT expected;
};

TEST_F(ComboBoxTest, MessagesOfADropDownList) {
  HWND c = Make(CBS_DROPDOWNLIST | CBS_SORT);
  // The rows run in order on one control and build on each other. Sorted adding gives Apple, fig,
  // pear, so fig reports index 1. Inserting at -1 appends banana at 3 in spite of the sort style.
  // Selecting index 7 fails, and the later prefix search for "ban" sets the selection to 3.
  const Step steps[] = {
      {"add", CB_ADDSTRING, 0, Text(u"pear"), 0},
      {"add sorted", CB_ADDSTRING, 0, Text(u"Apple"), 0},
      {"add sorted", CB_ADDSTRING, 0, Text(u"fig"), 1},
      {"insert where told", CB_INSERTSTRING, static_cast<WPARAM>(-1), Text(u"banana"), 3},
      {"count", CB_GETCOUNT, 0, 0, 4},
      {"text length", CB_GETLBTEXTLEN, 1, 0, 3},
      {"text length out of range", CB_GETLBTEXTLEN, 4, 0, CB_ERR},
      {"no selection", CB_GETCURSEL, 0, 0, CB_ERR},
      {"select", CB_SETCURSEL, 2, 0, 2},
      {"selected", CB_GETCURSEL, 0, 0, 2},
      {"select out of range", CB_SETCURSEL, 7, 0, CB_ERR},
      {"prefix", CB_FINDSTRING, static_cast<WPARAM>(-1), Text(u"AP"), 0},
      {"exact", CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), Text(u"FIG"), 1},
      {"exact misses", CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), Text(u"fi"), CB_ERR},
      {"select by prefix", CB_SELECTSTRING, static_cast<WPARAM>(-1), Text(u"ban"), 3},
      {"item data", CB_SETITEMDATA, 3, 77, TRUE},
      {"item data back", CB_GETITEMDATA, 3, 0, 77},
      {"item data out of range", CB_GETITEMDATA, 9, 0, CB_ERR},
      {"no edit part", CB_SETEDITSEL, 0, MAKELPARAM(0, -1), CB_ERR},
      {"no edit part", CB_LIMITTEXT, 10, 0, CB_ERR},
      {"closed", CB_GETDROPPEDSTATE, 0, 0, FALSE},
      {"delete", CB_DELETESTRING, 0, 0, 3},
      {"delete out of range", CB_DELETESTRING, 3, 0, CB_ERR},
      {"item height of the list", CB_SETITEMHEIGHT, 0, 300, CB_ERR},
      {"dialog code", WM_GETDLGCODE, 0, 0, DLGC_WANTARROWS | DLGC_WANTCHARS},
  };
  for (const Step &s : steps) EXPECT_EQ(SendMessageW(c, s.message, s.wParam, s.lParam), s.expected) << s.what;
  EXPECT_TRUE(Codes(c).empty()) << "messages do not notify";
  // Deleting Apple moved banana from index 3 to 2, and the selection moved with it.
  EXPECT_EQ(WindowText(c), u"banana") << "the text of a drop-down list is its selection";
  // Setting the text of this kind selects the matching item, ignoring case. The list is now fig,
  // pear, banana, so PEAR selects 1, while a text without a match is an error.
  EXPECT_TRUE(SetWindowTextW(c, u"PEAR"));
  EXPECT_EQ(SendMessageW(c, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(SendMessageW(c, WM_SETTEXT, 0, Text(u"kiwi")), CB_ERR);
  EXPECT_EQ(SendMessageW(c, CB_RESETCONTENT, 0, 0), CB_OKAY);
  EXPECT_EQ(SendMessageW(c, CB_GETCOUNT, 0, 0), 0);
}

TEST_F(ComboBoxTest, PartsAndHeights) {
  HWND c = Make(CBS_DROPDOWNLIST);
  // Index -1 means the selection field; 0 and up mean items of the list.
  int field = static_cast<int>(SendMessageW(c, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));
  RECT r;
  GetWindowRect(c, &r);
  EXPECT_EQ(r.bottom - r.top, field + 6) << "a drop-down kind is as tall as its field";
  RECT dropped{};
  SendMessageW(c, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
  // The height passed at creation, 160 - 10, comes back as that of the opened control.
  EXPECT_EQ(dropped.bottom - dropped.top, 150);
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetComboBoxInfo(c, &info));
  EXPECT_EQ(info.hwndCombo, c);
  // This kind has no edit window, so the combo box itself is reported as the item part.
  EXPECT_EQ(info.hwndItem, c);
  EXPECT_EQ(info.rcButton.right - info.rcButton.left, GetSystemMetrics(SM_CXVSCROLL));
  WCHAR name[32] = {};
  GetClassNameW(info.hwndList, name, 32);
  EXPECT_EQ(std::u16string(name), u"ComboLBox");
  EXPECT_FALSE(IsWindowVisible(info.hwndList));
  EXPECT_EQ(SendMessageW(c, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), 30), CB_OKAY);
  GetWindowRect(c, &r);
  // The new field height of 30 plus the same 6 pixels around it.
  EXPECT_EQ(r.bottom - r.top, 36);
}

TEST_F(ComboBoxTest, ClickOpensAndAClickOnAnItemSelectsAndCloses) {
  HWND c = MakeFilled(CBS_DROPDOWNLIST);
  RECT r;
  GetWindowRect(c, &r);
  // Five pixels in from the right edge is within the drop-down button.
  qvtest::ui::Click(r.right - 5, r.top + 5);
  qvtest::ui::Pump();
  EXPECT_EQ(GetFocus(), c);
  EXPECT_TRUE(SendMessageW(c, CB_GETDROPPEDSTATE, 0, 0));
  HWND list = ListOf(c);
  EXPECT_TRUE(IsWindowVisible(list));
  // With the capture, the list also hears of clicks outside its own window, which is how it knows
  // when to close.
  EXPECT_EQ(GetCapture(), list);
  RECT lr;
  GetWindowRect(list, &lr);
  EXPECT_EQ(lr.top, r.bottom) << "the list opens under the combo box";
  EXPECT_EQ(lr.left, r.left);
  EXPECT_EQ(GetActiveWindow(), parent_) << "the list does not take activation";
  EXPECT_EQ(Codes(c), (std::vector<int>{CBN_SETFOCUS, CBN_DROPDOWN}));
  Log().clear();
  POINT p = ListItemPoint(c, 2);
  // Moves the clock on by a second, past the usual double-click time of 500 ms, so the next click
  // stands alone.
  qvtest::ui::AdvanceClock(1000);
  qvtest::ui::MoveTo(p.x, p.y);
  qvtest::ui::Click(p.x, p.y);
  qvtest::ui::Pump();
  // With the mouse the list closes before the change is announced, so a handler of CBN_SELCHANGE
  // already finds it closed.
  EXPECT_EQ(Codes(c), (std::vector<int>{CBN_SELENDOK, CBN_CLOSEUP, CBN_SELCHANGE}));
  EXPECT_EQ(SendMessageW(c, CB_GETCURSEL, 0, 0), 2);
  EXPECT_FALSE(IsWindowVisible(list));
  EXPECT_FALSE(SendMessageW(c, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(WindowText(c), u"blue");
}

TEST_F(ComboBoxTest, EscapeAndClicksOutsideCancel) {
  HWND c = MakeFilled(CBS_DROPDOWNLIST);
  // Gives the cancelled lists below a selection that they must leave as it was.
  SendMessageW(c, CB_SETCURSEL, 0, 0);
  SetFocus(c);
  qvtest::ui::Pump();
  Log().clear();
  qvtest::ui::Press(VK_F4);
  qvtest::ui::Pump();
  ASSERT_TRUE(SendMessageW(c, CB_GETDROPPEDSTATE, 0, 0));
  POINT p = ListItemPoint(c, 3);
  qvtest::ui::MoveTo(p.x, p.y);  // hovering moves the highlight only
  qvtest::ui::Pump();
  // The list's own highlight is on 3 while it is open. After Escape the combo box must still
  // answer 0.
  EXPECT_EQ(SendMessageW(ListOf(c), LB_GETCURSEL, 0, 0), 3);
  qvtest::ui::Press(VK_ESCAPE);
  qvtest::ui::Pump();
  EXPECT_EQ(Codes(c), (std::vector<int>{CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}));
  EXPECT_EQ(SendMessageW(c, CB_GETCURSEL, 0, 0), 0);

  Log().clear();
  qvtest::ui::Press(VK_DOWN, false, false, true);  // Alt+Down opens too
  qvtest::ui::Pump();
  ASSERT_TRUE(SendMessageW(c, CB_GETDROPPEDSTATE, 0, 0));
  qvtest::ui::AdvanceClock(1000);
  // This point has to miss both the combo box and its list, since a click on an item would select
  // instead of cancel.
  qvtest::ui::Click(450, 450);
  qvtest::ui::Pump();
  EXPECT_EQ(Codes(c), (std::vector<int>{CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}));
  EXPECT_FALSE(SendMessageW(c, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ComboBoxTest, KeysOnAnOpenListSelectAndEnterKeeps) {
  HWND c = MakeFilled(CBS_DROPDOWNLIST);
  SetFocus(c);
  SendMessageW(c, CB_SHOWDROPDOWN, TRUE, 0);
  qvtest::ui::Pump();
  Log().clear();
  qvtest::ui::Press(VK_DOWN);
  qvtest::ui::Press(VK_DOWN);
  qvtest::ui::Pump();
  // Nothing was selected at first, so the first Down goes to 0 and the second to 1.
  EXPECT_EQ(SendMessageW(c, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(SendMessageW(c, WM_GETDLGCODE, 0, 0) & DLGC_WANTARROWS, DLGC_WANTARROWS);
  // A dialog passes the pending message along when it asks for the dialog code. An open list
  // claims Enter this way, so that the key closes the list and does not press the default button.
  MSG enter{c, WM_KEYDOWN, VK_RETURN, 0, 0, {}};
  EXPECT_TRUE(SendMessageW(c, WM_GETDLGCODE, VK_RETURN, reinterpret_cast<LPARAM>(&enter)) & DLGC_WANTMESSAGE);
  qvtest::ui::Press(VK_RETURN);
  qvtest::ui::Pump();
  // Keys report each move while the list is still open, so both changes come before the accept and
  // the close. With the mouse the change comes last.
  EXPECT_EQ(Codes(c), (std::vector<int>{CBN_SELCHANGE, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));
  EXPECT_EQ(SendMessageW(c, CB_GETCURSEL, 0, 0), 1);
}

TEST_F(ComboBoxTest, KeysOnAClosedListSelectAtOnce) {
  HWND c = MakeFilled(CBS_DROPDOWNLIST);
  SetFocus(c);
  qvtest::ui::Pump();
  Log().clear();
  qvtest::ui::Press(VK_DOWN);
  qvtest::ui::Pump();
  EXPECT_EQ(SendMessageW(c, CB_GETCURSEL, 0, 0), 0);
  // Typing a letter selects the item that starts with it, here cyan at 3.
  qvtest::ui::Type(u"c");
  qvtest::ui::Pump();
  EXPECT_EQ(SendMessageW(c, CB_GETCURSEL, 0, 0), 3);
  qvtest::ui::Press(VK_END);
  qvtest::ui::Pump();
  // Two pairs for three inputs: Down and the letter each changed the selection, while End found
  // the last item already selected and reported nothing.
  EXPECT_EQ(Codes(c), (std::vector<int>{CBN_SELENDOK, CBN_SELCHANGE, CBN_SELENDOK, CBN_SELCHANGE}));
  EXPECT_FALSE(SendMessageW(c, CB_GETDROPPEDSTATE, 0, 0));
  Log().clear();
  SetFocus(parent_);
  EXPECT_EQ(Codes(c), std::vector<int>{CBN_KILLFOCUS});
}

// ---- owner-drawn combo boxes ----------------------------------------------------------------
std::vector<MEASUREITEMSTRUCT> g_measured;
// Holds copies, because the structure behind lParam is only good while its message is handled. The
// tap fills it during painting, so tests clear it before the step they want to look at.
std::vector<DRAWITEMSTRUCT> g_drawn;

// Answers for the owner: 20 pixels for the field, which asks with item -1, and 16 for list items.
// The measure record is stored after the height is set. For other messages the handled flag is
// left alone.
LRESULT OwnerTap(HWND, UINT m, WPARAM, LPARAM l, bool *handled) {
  if (m == WM_MEASUREITEM) {
    auto *mis = reinterpret_cast<MEASUREITEMSTRUCT *>(l);
    mis->itemHeight = mis->itemID == static_cast<UINT>(-1) ? 20 : 16;
    g_measured.push_back(*mis);
  } else if (m == WM_DRAWITEM) {
    g_drawn.push_back(*reinterpret_cast<DRAWITEMSTRUCT *>(l));
  } else {
    return 0;
  }
  *handled = true;
  return TRUE;
}

TEST_F(ComboBoxTest, OwnerDrawnCombosMeasureFieldAndItems) {
  g_measured.clear();
  g_drawn.clear();
  // The tap must be in place before the control is made, as the measuring messages arrive during
  // creation.
  SetTap(OwnerTap);
  HWND c = Make(CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED);
  // With the fixed style the owner is asked twice in all, first for the field and then once for
  // all items.
  ASSERT_EQ(g_measured.size(), 2u);
  EXPECT_EQ(g_measured[0].itemID, static_cast<UINT>(-1));
  EXPECT_EQ(g_measured[0].CtlType, static_cast<UINT>(ODT_COMBOBOX));
  EXPECT_EQ(g_measured[0].CtlID, static_cast<UINT>(kId));
  EXPECT_EQ(g_measured[1].itemID, 0u);
  EXPECT_EQ(SendMessageW(c, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0), 20);
  EXPECT_EQ(SendMessageW(c, CB_GETITEMHEIGHT, 0, 0), 16);
  // Without CBS_HASSTRINGS the lParam is stored as the item's data and not read as text, so plain
  // numbers will do.
  SendMessageW(c, CB_ADDSTRING, 0, 0x51);
  SendMessageW(c, CB_ADDSTRING, 0, 0x52);
  SendMessageW(c, CB_SETCURSEL, 1, 0);
  UpdateWindow(parent_);
  ASSERT_FALSE(g_drawn.empty());
  // The last drawing shows the final state with item 1 in the field. This is a reference into the
  // vector and must not be used after the clear below.
  const DRAWITEMSTRUCT &field = g_drawn.back();
  EXPECT_EQ(field.itemID, 1u);
  EXPECT_EQ(field.itemData, 0x52u);
  EXPECT_TRUE(field.itemState & ODS_COMBOBOXEDIT);
  EXPECT_EQ(field.hwndItem, c);
  g_drawn.clear();
  SendMessageW(c, CB_SHOWDROPDOWN, TRUE, 0);
  // Forces the opened list to paint at once, giving one record for each of the two items. These
  // lack the field flag, and the second is marked as selected.
  UpdateWindow(ListOf(c));
  ASSERT_EQ(g_drawn.size(), 2u);
  EXPECT_EQ(g_drawn[0].CtlType, static_cast<UINT>(ODT_COMBOBOX));
  EXPECT_FALSE(g_drawn[0].itemState & ODS_COMBOBOXEDIT);
  EXPECT_TRUE(g_drawn[1].itemState & ODS_SELECTED);
  SendMessageW(c, CB_SHOWDROPDOWN, FALSE, 0);
}

// ---- kinds with an edit part -------------------------------------------------------------------
TEST_F(ComboBoxTest, DropDownKeepsItsEditInStepWithTheList) {
  if (!HaveEdit()) GTEST_SKIP() << "the Edit control is not built in yet";
  HWND c = MakeFilled(CBS_DROPDOWN | CBS_AUTOHSCROLL);
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetComboBoxInfo(c, &info));
  // This kind has a real edit child, so the item part differs from the combo box.
  ASSERT_NE(info.hwndItem, c);
  EXPECT_EQ(GetDlgCtrlID(info.hwndItem), 1001);
  SendMessageW(c, CB_SETCURSEL, 2, 0);
  EXPECT_EQ(WindowText(c), u"blue");
  EXPECT_EQ(WindowText(info.hwndItem), u"blue");
  EXPECT_TRUE(Codes(c).empty()) << "our own edit updates are no user edits";
  // The start goes in the low word and the end in the high word; the query below returns them as 1
  // and 3.
  EXPECT_EQ(SendMessageW(c, CB_SETEDITSEL, 0, MAKELPARAM(1, 3)), TRUE);
  DWORD start = 0, end = 0;
  SendMessageW(c, CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 1u);
  EXPECT_EQ(end, 3u);
  SetFocus(c);
  qvtest::ui::Pump();
  EXPECT_EQ(GetFocus(), info.hwndItem) << "the focus goes on to the edit part";
  Log().clear();
  qvtest::ui::Press(VK_DOWN);
  qvtest::ui::Pump();
  // The key went to the edit part, yet it moved the list's selection from blue at 2 to cyan at 3.
  EXPECT_EQ(SendMessageW(c, CB_GETCURSEL, 0, 0), 3);
  EXPECT_EQ(WindowText(c), u"cyan");
  EXPECT_EQ(Codes(c), (std::vector<int>{CBN_SELENDOK, CBN_SELCHANGE}));
  Log().clear();
  // In the edit part End moves the caret behind the text and does not select the last item, so the
  // x is appended.
  qvtest::ui::Press(VK_END);
  qvtest::ui::Type(u"x");
  qvtest::ui::Pump();
  EXPECT_EQ(WindowText(c), u"cyanx");
  EXPECT_EQ(Codes(c), (std::vector<int>{CBN_EDITUPDATE, CBN_EDITCHANGE}));
  Log().clear();
  SetFocus(parent_);
  // The edit part is what loses the focus, but the parent hears of it as a notification from the
  // combo box.
  EXPECT_EQ(Codes(c), std::vector<int>{CBN_KILLFOCUS});
}

TEST_F(ComboBoxTest, SimpleComboShowsItsListAndClicksSelect) {
  if (!HaveEdit()) GTEST_SKIP() << "the Edit control is not built in yet";
  HWND c = MakeFilled(CBS_SIMPLE);
  HWND list = ListOf(c);
  EXPECT_TRUE(IsWindowVisible(list));
  // Here the list is a child inside the control and not a popup, and it stays visible.
  EXPECT_EQ(GetParent(list), c);
  // The request is accepted although there is nothing to drop, so the state still reads as not
  // dropped.
  EXPECT_TRUE(SendMessageW(c, CB_SHOWDROPDOWN, TRUE, 0));
  EXPECT_FALSE(SendMessageW(c, CB_GETDROPPEDSTATE, 0, 0));
  RECT item{};
  SendMessageW(list, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
  POINT p{item.left + 5, item.top + 2};
  ClientToScreen(list, &p);
  qvtest::ui::Click(p.x, p.y);
  qvtest::ui::Pump();
  EXPECT_EQ(SendMessageW(c, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(WindowText(c), u"green");
  std::vector<int> codes = Codes(c);
  // The focus notification has to come first and the selection pair last. Anything in between is
  // left open, so the full sequence is not compared.
  ASSERT_GE(codes.size(), 3u);
  EXPECT_EQ(codes[0], CBN_SETFOCUS);
  EXPECT_EQ(std::vector<int>(codes.end() - 2, codes.end()), (std::vector<int>{CBN_SELENDOK, CBN_SELCHANGE}));
}

}  // namespace
