// The ListBox control: LB_* answers, sorting, finding, multiple selection, keyboard and mouse
// with their notifications, owner-drawn items, layout and scrolling.
#include <gtest/gtest.h>

#include <string>

#include "recorder.h"

using namespace usertest;

namespace {

// Every list box here is created with this id. Codes checks it in the low word of each WM_COMMAND,
// and the fixed owner-draw test expects it as CtlID.
constexpr int kId = 7;

class ListBoxTest : public ControlTest {
 protected:
  // The rectangle holds edges, not a position and size: {10, 10, 110, 40} gives a box 100 wide and
  // 30 high.
  HWND Make(DWORD style, RECT r = {10, 10, 160, 170}) { return MakeControl(u"ListBox", style, r, kId); }
};

LRESULT Add(HWND lb, const char16_t *text) { return SendMessageW(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)); }

// Asks for the length first, gives the buffer one extra unit for the terminator LB_GETTEXT writes,
// then trims it off. A negative answer turns into "<err>", so a bad index shows up as a plain
// mismatch instead of a huge allocation.
std::u16string TextOf(HWND lb, int index) {
  LRESULT n = SendMessageW(lb, LB_GETTEXTLEN, index, 0);
  if (n < 0) return u"<err>";
  std::u16string s(static_cast<size_t>(n) + 1, u'\0');
  SendMessageW(lb, LB_GETTEXT, index, reinterpret_cast<LPARAM>(s.data()));
  s.resize(static_cast<size_t>(n));
  return s;
}

std::vector<std::u16string> Texts(HWND lb) {
  std::vector<std::u16string> out;
  for (int i = 0; i < SendMessageW(lb, LB_GETCOUNT, 0, 0); ++i) out.push_back(TextOf(lb, i));
  return out;
}

// The notification codes `from` sent to its parent, in order.
std::vector<int> Codes(HWND from) {
  std::vector<int> out;
  for (const Seen &s : Log())
    if (s.message == WM_COMMAND && reinterpret_cast<HWND>(s.lParam) == from) {
      // This check does not stop the test, so a wrong id is reported and the code is still
      // collected.
      EXPECT_EQ(LOWORD(s.wParam), kId);
      // The cast to short keeps the sign of the high word: a code such as LBN_ERRSPACE (-2) would
      // otherwise come out as 65534.
      out.push_back(static_cast<short>(HIWORD(s.wParam)));
    }
  return out;
}

// The screen point in the middle of item `index` (first column).
POINT ItemPoint(HWND lb, int index) {
  // LB_GETITEMRECT answers in client coordinates while the simulated mouse takes screen
  // coordinates. Callers pass items that are in view, because the rectangle of one scrolled away
  // lies outside the client area.
  RECT r{};
  SendMessageW(lb, LB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r));
  POINT p{r.left + 20, (r.top + r.bottom) / 2};
  ClientToScreen(lb, &p);
  return p;
}

// One message with the answer it must give. A table of steps runs in order against a single list
// box, so each row depends on the state left by the rows above it, and `what` names the row that
// failed.
struct Step {
  const char *what;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT expected;
};

LPARAM Text(const char16_t *s) { return reinterpret_cast<LPARAM>(s); }

TEST_F(ListBoxTest, MessagesAnswerAsWindowsDoes) {
  HWND lb = Make(LBS_NOTIFY | WS_VSCROLL);
  // The rows build one, two, three, four, select index 2 and then delete index 0. The selection
  // stays on "three", now index 1, which is also where "TH" is found later. Clearing with -1
  // answers LB_ERR even though it works, so the row after it checks the effect.
  const Step steps[] = {
      {"empty count", LB_GETCOUNT, 0, 0, 0},
      {"no selection", LB_GETCURSEL, 0, 0, LB_ERR},
      {"add", LB_ADDSTRING, 0, Text(u"one"), 0},
      {"add", LB_ADDSTRING, 0, Text(u"three"), 1},
      {"insert in the middle", LB_INSERTSTRING, 1, Text(u"two"), 1},
      {"insert at the end", LB_INSERTSTRING, static_cast<WPARAM>(-1), Text(u"four"), 3},
      {"insert past the end", LB_INSERTSTRING, 9, Text(u"x"), LB_ERR},
      {"count", LB_GETCOUNT, 0, 0, 4},
      {"text length", LB_GETTEXTLEN, 2, 0, 5},
      {"text length out of range", LB_GETTEXTLEN, 4, 0, LB_ERR},
      {"select", LB_SETCURSEL, 2, 0, 2},
      {"selected", LB_GETCURSEL, 0, 0, 2},
      {"is selected", LB_GETSEL, 2, 0, 1},
      {"is not selected", LB_GETSEL, 1, 0, 0},
      {"select out of range", LB_SETCURSEL, 8, 0, LB_ERR},
      {"selection kept", LB_GETCURSEL, 0, 0, 2},
      {"multi-selection only", LB_SETSEL, TRUE, 1, LB_ERR},
      {"multi-selection only", LB_GETSELCOUNT, 0, 0, LB_ERR},
      {"item data", LB_SETITEMDATA, 1, 0x1234, TRUE},
      {"item data back", LB_GETITEMDATA, 1, 0, 0x1234},
      {"item data out of range", LB_GETITEMDATA, 5, 0, LB_ERR},
      {"delete before the selection", LB_DELETESTRING, 0, 0, 3},
      {"selection moves with its item", LB_GETCURSEL, 0, 0, 1},
      {"delete out of range", LB_DELETESTRING, 3, 0, LB_ERR},
      {"top index", LB_GETTOPINDEX, 0, 0, 0},
      {"top index out of range", LB_SETTOPINDEX, 3, 0, LB_ERR},
      {"clear the selection", LB_SETCURSEL, static_cast<WPARAM>(-1), 0, LB_ERR},
      {"cleared", LB_GETCURSEL, 0, 0, LB_ERR},
      {"tab stops need the style", LB_SETTABSTOPS, 0, 0, FALSE},
      {"height of the font", LB_SETITEMHEIGHT, 0, MAKELPARAM(300, 0), LB_ERR},
      {"find", LB_FINDSTRING, static_cast<WPARAM>(-1), Text(u"TH"), 1},
      {"reset", LB_RESETCONTENT, 0, 0, TRUE},
      {"empty again", LB_GETCOUNT, 0, 0, 0},
  };
  for (const Step &s : steps) EXPECT_EQ(SendMessageW(lb, s.message, s.wParam, s.lParam), s.expected) << s.what;
  EXPECT_EQ(SendMessageW(lb, WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS | DLGC_WANTCHARS);
  // The box has LBS_NOTIFY, so an empty list of codes shows that changing the selection by message
  // stays silent; the key and click tests show that user input does report.
  EXPECT_TRUE(Codes(lb).empty()) << "messages do not notify";
}

TEST_F(ListBoxTest, SortedListsSortWithoutCaseButInsertWhereTold) {
  HWND lb = Make(LBS_SORT);
  for (const char16_t *s : {u"pear", u"Banana", u"apple", u"cherry", u"banana"}) Add(lb, s);
  // "Banana" and "banana" compare equal without case, so the one added later lands behind the
  // earlier one.
  EXPECT_EQ(Texts(lb), (std::vector<std::u16string>{u"apple", u"Banana", u"banana", u"cherry", u"pear"}));
  // LB_INSERTSTRING obeys its index even with LBS_SORT, which leaves the list out of order from
  // here on.
  EXPECT_EQ(SendMessageW(lb, LB_INSERTSTRING, 0, Text(u"zebra")), 0);
  EXPECT_EQ(TextOf(lb, 0), u"zebra");
  // The list is zebra, apple, Banana, banana, cherry, pear. Halving the range looks at index 3, 5
  // and 4 and ends at 5; a walk from the top would stop at "zebra" and give 0.
  EXPECT_EQ(Add(lb, u"date"), 5);  // after "cherry": the search assumes a sorted list
}

TEST_F(ListBoxTest, FindStringMatchesPrefixesAndExactTexts) {
  HWND lb = Make(0);
  for (const char16_t *s : {u"Alpha", u"alphabet", u"Beta", u"alp"}) Add(lb, s);
  // wParam is the index the search starts after, with -1 for the very beginning. Starting after 3,
  // the last item, wraps round and finds "Alpha" at 0 before coming back to "alp" itself.
  const Step steps[] = {
      {"prefix from the start", LB_FINDSTRING, static_cast<WPARAM>(-1), Text(u"alp"), 0},
      {"prefix after item 0", LB_FINDSTRING, 0, Text(u"ALP"), 1},
      {"prefix wraps around", LB_FINDSTRING, 3, Text(u"alp"), 0},
      {"no prefix", LB_FINDSTRING, static_cast<WPARAM>(-1), Text(u"gamma"), LB_ERR},
      {"exact without case", LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), Text(u"ALPHABET"), 1},
      {"exact is whole", LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), Text(u"alpha"), 0},
      {"exact after the match", LB_FINDSTRINGEXACT, 0, Text(u"alp"), 3},
      {"exact misses prefixes", LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), Text(u"Bet"), LB_ERR},
      {"select by prefix", LB_SELECTSTRING, static_cast<WPARAM>(-1), Text(u"b"), 2},
      {"selected by prefix", LB_GETCURSEL, 0, 0, 2},
      {"select misses", LB_SELECTSTRING, static_cast<WPARAM>(-1), Text(u"x"), LB_ERR},
      {"selection unchanged", LB_GETCURSEL, 0, 0, 2},
  };
  for (const Step &s : steps) EXPECT_EQ(SendMessageW(lb, s.message, s.wParam, s.lParam), s.expected) << s.what;
}

TEST_F(ListBoxTest, MultipleSelectionMessages) {
  HWND lb = Make(LBS_EXTENDEDSEL);
  for (const char16_t *s : {u"a", u"b", u"c", u"d", u"e"}) Add(lb, s);
  // LB_SETSEL takes the on/off flag in wParam and the index in lParam, and answers 0 for success,
  // not the index.
  EXPECT_EQ(SendMessageW(lb, LB_SETSEL, TRUE, 1), 0);
  EXPECT_EQ(SendMessageW(lb, LB_SETSEL, TRUE, 3), 0);
  EXPECT_EQ(SendMessageW(lb, LB_SETSEL, TRUE, 7), LB_ERR);
  EXPECT_EQ(SendMessageW(lb, LB_GETSELCOUNT, 0, 0), 2);
  INT items[5] = {};
  EXPECT_EQ(SendMessageW(lb, LB_GETSELITEMS, 5, reinterpret_cast<LPARAM>(items)), 2);
  EXPECT_EQ(items[0], 1);
  EXPECT_EQ(items[1], 3);
  // wParam is the room in the array, so the answer is capped at 1 although two items are selected.
  EXPECT_EQ(SendMessageW(lb, LB_GETSELITEMS, 1, reinterpret_cast<LPARAM>(items)), 1);
  // The caret follows the last LB_SETSEL that worked; the refused call for item 7 did not move it.
  EXPECT_EQ(SendMessageW(lb, LB_GETCARETINDEX, 0, 0), 3);
  EXPECT_EQ(SendMessageW(lb, LB_SETCURSEL, 0, 0), LB_ERR);
  // Both ends are included: 0 to 2 joined with the selected 1 and 3 makes 0, 1, 2 and 3, hence a
  // count of 4. Clearing 3 down to 1 afterwards leaves just item 0.
  EXPECT_EQ(SendMessageW(lb, LB_SELITEMRANGEEX, 0, 2), 0);
  EXPECT_EQ(SendMessageW(lb, LB_GETSELCOUNT, 0, 0), 4);
  EXPECT_EQ(SendMessageW(lb, LB_SELITEMRANGEEX, 3, 1), 0);  // backwards: deselects
  EXPECT_EQ(SendMessageW(lb, LB_GETSELCOUNT, 0, 0), 1);
  // An index of -1 applies the flag to all items at once.
  EXPECT_EQ(SendMessageW(lb, LB_SETSEL, FALSE, -1), 0);
  EXPECT_EQ(SendMessageW(lb, LB_GETSELCOUNT, 0, 0), 0);
}

TEST_F(ListBoxTest, KeysMoveTheSelectionAndNotify) {
  HWND lb = Make(LBS_NOTIFY);
  for (const char16_t *s : {u"apple", u"banana", u"cherry", u"date"}) Add(lb, s);
  SetFocus(lb);
  qvtest::ui::Pump();
  // The keys run in sequence from a list with no selection, so the first Down selects item 0 and
  // not item 1. Down on the last item and Up on the first stay where they are.
  struct Key {
    WORD vk;
    LRESULT selected;
  } keys[] = {{VK_DOWN, 0}, {VK_DOWN, 1}, {VK_END, 3}, {VK_DOWN, 3}, {VK_HOME, 0}, {VK_UP, 0}};
  for (const Key &k : keys) {
    Log().clear();
    qvtest::ui::Press(k.vk);
    qvtest::ui::Pump();
    EXPECT_EQ(SendMessageW(lb, LB_GETCURSEL, 0, 0), k.selected) << "key " << k.vk;
  }
  // Drops the codes of the last arrow key, so that the comparison below sees only what the typed
  // letter causes.
  Log().clear();
  // A typed character jumps to an item that starts with it, here "cherry" at index 2.
  qvtest::ui::Type(u"c");
  qvtest::ui::Pump();
  EXPECT_EQ(SendMessageW(lb, LB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(Codes(lb), std::vector<int>{LBN_SELCHANGE});
  Log().clear();
  // SetFocus sends its messages before it returns, so the code can be read without pumping the
  // queue.
  SetFocus(parent_);
  EXPECT_EQ(Codes(lb), std::vector<int>{LBN_KILLFOCUS});
}

TEST_F(ListBoxTest, ClicksSelectAndDoubleClicksNotify) {
  HWND lb = Make(LBS_NOTIFY);
  for (const char16_t *s : {u"one", u"two", u"three"}) Add(lb, s);
  POINT p = ItemPoint(lb, 1);
  qvtest::ui::Click(p.x, p.y);
  qvtest::ui::Pump();
  EXPECT_EQ(GetFocus(), lb);
  EXPECT_EQ(SendMessageW(lb, LB_GETCURSEL, 0, 0), 1);
  // The press first takes the focus and then selects, and the parent hears of both in that order.
  EXPECT_EQ(Codes(lb), (std::vector<int>{LBN_SETFOCUS, LBN_SELCHANGE}));
  Log().clear();
  // Moves time on so that the next press cannot be paired with the earlier click as a double
  // click.
  qvtest::ui::AdvanceClock(1000);
  p = ItemPoint(lb, 2);
  qvtest::ui::DoubleClick(p.x, p.y);
  qvtest::ui::Pump();
  // The first press moves the selection from 1 to 2, and the second reports the double click
  // without another LBN_SELCHANGE.
  EXPECT_EQ(Codes(lb), (std::vector<int>{LBN_SELCHANGE, LBN_DBLCLK}));
  // The list box must not keep the mouse captured once the button is up, or later mouse input
  // would still go to it.
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ListBoxTest, NotificationsNeedTheNotifyStyle) {
  HWND lb = Make(0);
  Add(lb, u"one");
  POINT p = ItemPoint(lb, 0);
  qvtest::ui::Click(p.x, p.y);
  qvtest::ui::Pump();
  EXPECT_EQ(SendMessageW(lb, LB_GETCURSEL, 0, 0), 0);
  // The click did select the item, but without LBS_NOTIFY neither the focus change nor the
  // selection change reaches the parent.
  EXPECT_TRUE(Codes(lb).empty());
}

TEST_F(ListBoxTest, ExtendedSelectionWithShiftAndCtrl) {
  HWND lb = Make(LBS_EXTENDEDSEL | LBS_NOTIFY);
  for (const char16_t *s : {u"a", u"b", u"c", u"d", u"e"}) Add(lb, s);
  // Reads the selected indexes in ascending order. The lower bound of 0 turns an LB_ERR answer
  // into an empty vector, where -1 would give an end before the beginning.
  auto selected = [&] {
    INT items[5] = {};
    LRESULT n = SendMessageW(lb, LB_GETSELITEMS, 5, reinterpret_cast<LPARAM>(items));
    return std::vector<int>(items, items + std::max<LRESULT>(n, 0));
  };
  // The plain click selects item 1 and sets the anchor there; the Shift click on 3 then selects
  // everything from the anchor to 3.
  POINT p = ItemPoint(lb, 1);
  qvtest::ui::Click(p.x, p.y);
  qvtest::ui::AdvanceClock(1000);
  qvtest::ui::KeyDown(VK_SHIFT);
  p = ItemPoint(lb, 3);
  qvtest::ui::Click(p.x, p.y);
  qvtest::ui::KeyUp(VK_SHIFT);
  qvtest::ui::Pump();
  EXPECT_EQ(selected(), (std::vector<int>{1, 2, 3}));
  qvtest::ui::AdvanceClock(1000);
  qvtest::ui::KeyDown(VK_CONTROL);
  p = ItemPoint(lb, 2);
  // The Ctrl click takes item 2 out of the selection and also makes it the new anchor, which the
  // Shift+Down below starts from.
  qvtest::ui::Click(p.x, p.y);
  qvtest::ui::KeyUp(VK_CONTROL);
  qvtest::ui::Pump();
  EXPECT_EQ(selected(), (std::vector<int>{1, 3}));
  qvtest::ui::Press(VK_DOWN, true);  // Shift+Down from the anchor (2) to 3
  qvtest::ui::Pump();
  EXPECT_EQ(selected(), (std::vector<int>{2, 3}));
  // Home without Shift drops the range and selects the first item alone.
  qvtest::ui::Press(VK_HOME);
  qvtest::ui::Pump();
  EXPECT_EQ(selected(), std::vector<int>{0});
}

TEST_F(ListBoxTest, MultipleSelectionTogglesWithClicksAndSpace) {
  HWND lb = Make(LBS_MULTIPLESEL | LBS_NOTIFY);
  for (const char16_t *s : {u"a", u"b", u"c"}) Add(lb, s);
  POINT p = ItemPoint(lb, 0);
  qvtest::ui::Click(p.x, p.y);
  qvtest::ui::AdvanceClock(1000);
  p = ItemPoint(lb, 2);
  qvtest::ui::Click(p.x, p.y);
  qvtest::ui::Pump();
  // With LBS_MULTIPLESEL a plain click toggles its own item and leaves the others, so items 0 and
  // 2 are both selected without Ctrl.
  EXPECT_EQ(SendMessageW(lb, LB_GETSELCOUNT, 0, 0), 2);
  qvtest::ui::Press(VK_UP);  // moves the caret only
  qvtest::ui::Pump();
  EXPECT_EQ(SendMessageW(lb, LB_GETSELCOUNT, 0, 0), 2);
  // The caret went from 2 up to 1, so Space toggles item 1.
  qvtest::ui::Press(VK_SPACE);
  qvtest::ui::Pump();
  EXPECT_EQ(SendMessageW(lb, LB_GETSEL, 1, 0), 1);
  EXPECT_EQ(SendMessageW(lb, LB_GETSELCOUNT, 0, 0), 3);
  // One LBN_SELCHANGE for each of the two clicks and one for Space; the arrow key added none
  // because it changed no selection.
  EXPECT_EQ(Codes(lb), (std::vector<int>{LBN_SETFOCUS, LBN_SELCHANGE, LBN_SELCHANGE, LBN_SELCHANGE}));
}

// ---- owner-drawn items ------------------------------------------------------------------------
struct OwnerLog {
  // These are copies, since the structures belong to the sender and last only for the message.
  // Handles inside them, such as hDC, must not be used afterwards.
  std::vector<MEASUREITEMSTRUCT> measured;
  std::vector<DRAWITEMSTRUCT> drawn;
  std::vector<DELETEITEMSTRUCT> deleted;
};
// A global because the tap is a plain function with no context of its own. Each owner-draw test
// resets it before creating its list box, as measuring can begin during creation.
OwnerLog g_owner;

LRESULT OwnerTap(HWND, UINT m, WPARAM, LPARAM l, bool *handled) {
  if (m == WM_MEASUREITEM) {
    auto *mis = reinterpret_cast<MEASUREITEMSTRUCT *>(l);
    // Rows grow with their index: items 0, 1 and 2 get 10, 15 and 20 pixels. A fixed-height list
    // asks for item 0 alone and so uses 10 throughout.
    mis->itemHeight = mis->itemID == static_cast<UINT>(-1) ? 18 : 10 + mis->itemID * 5;
    g_owner.measured.push_back(*mis);
  } else if (m == WM_DRAWITEM) {
    g_owner.drawn.push_back(*reinterpret_cast<DRAWITEMSTRUCT *>(l));
  } else if (m == WM_DELETEITEM) {
    g_owner.deleted.push_back(*reinterpret_cast<DELETEITEMSTRUCT *>(l));
  } else {
    // `handled` stays untouched, so other messages go on to their usual treatment.
    return 0;
  }
  *handled = true;
  return TRUE;
}

TEST_F(ListBoxTest, OwnerDrawFixedMeasuresOnceAndDrawsEachVisibleItem) {
  g_owner = {};
  // The tap has to be in place before Make, because a fixed-height list sends its only
  // WM_MEASUREITEM while it is being created.
  SetTap(OwnerTap);
  HWND lb = Make(LBS_OWNERDRAWFIXED | LBS_NOINTEGRALHEIGHT, {10, 10, 110, 40});
  ASSERT_EQ(g_owner.measured.size(), 1u);
  EXPECT_EQ(g_owner.measured[0].CtlType, static_cast<UINT>(ODT_LISTBOX));
  EXPECT_EQ(g_owner.measured[0].itemID, 0u);
  EXPECT_EQ(SendMessageW(lb, LB_GETITEMHEIGHT, 0, 0), 10);
  // Without LBS_HASSTRINGS the list stores the lParam value itself and never reads it as a pointer
  // to text. LB_GETTEXT then copies that value out and answers its size in bytes, and
  // LB_FINDSTRING compares values.
  for (ULONG_PTR data : {0x11u, 0x22u, 0x33u, 0x44u}) SendMessageW(lb, LB_ADDSTRING, 0, static_cast<LPARAM>(data));
  EXPECT_EQ(g_owner.measured.size(), 1u);
  SendMessageW(lb, LB_SETCURSEL, 1, 0);
  ULONG_PTR data = 0;
  EXPECT_EQ(SendMessageW(lb, LB_GETTEXT, 2, reinterpret_cast<LPARAM>(&data)), static_cast<LRESULT>(sizeof data));
  EXPECT_EQ(data, 0x33u);
  EXPECT_EQ(SendMessageW(lb, LB_FINDSTRING, static_cast<WPARAM>(-1), 0x44), 3);
  // Forgets earlier drawing so that the count below covers a single paint.
  g_owner.drawn.clear();
  UpdateWindow(parent_);
  ASSERT_EQ(g_owner.drawn.size(), 3u);  // 30 pixels of 10-pixel items
  for (UINT i = 0; i < 3; ++i) {
    const DRAWITEMSTRUCT &d = g_owner.drawn[i];
    EXPECT_EQ(d.itemID, i);
    EXPECT_EQ(d.CtlID, static_cast<UINT>(kId));
    EXPECT_EQ(d.hwndItem, lb);
    EXPECT_EQ(d.itemAction, static_cast<UINT>(ODA_DRAWENTIRE));
    EXPECT_EQ(d.itemData, 0x11u * (i + 1));
    EXPECT_EQ(d.rcItem.top, static_cast<LONG>(i * 10));
    // Only item 1 was selected by LB_SETCURSEL above.
    EXPECT_EQ((d.itemState & ODS_SELECTED) != 0, i == 1);
  }
  SendMessageW(lb, LB_DELETESTRING, 0, 0);
  ASSERT_EQ(g_owner.deleted.size(), 1u);
  EXPECT_EQ(g_owner.deleted[0].itemData, 0x11u);
  DestroyWindow(lb);
  // One WM_DELETEITEM came from LB_DELETESTRING, and destroying the window sends one for each of
  // the three items left.
  EXPECT_EQ(g_owner.deleted.size(), 4u);
}

TEST_F(ListBoxTest, OwnerDrawVariableMeasuresEveryItem) {
  g_owner = {};
  SetTap(OwnerTap);
  // LBS_HASSTRINGS makes the list keep the texts although the owner draws them, which is why
  // TextOf works below.
  HWND lb = Make(LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS, {10, 10, 110, 60});
  g_owner.measured.clear();
  for (const char16_t *s : {u"a", u"b", u"c"}) Add(lb, s);
  ASSERT_EQ(g_owner.measured.size(), 3u);
  for (UINT i = 0; i < 3; ++i) EXPECT_EQ(g_owner.measured[i].itemID, i);
  EXPECT_EQ(SendMessageW(lb, LB_GETITEMHEIGHT, 2, 0), 20);
  RECT r{};
  SendMessageW(lb, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r));
  EXPECT_EQ(r.top, 25);  // 10 + 15
  EXPECT_EQ(r.bottom, 45);
  EXPECT_EQ(TextOf(lb, 1), u"b");
  // The answer packs the index in the low word and an "outside" flag in the high word. A y of 30
  // falls in item 2, which spans 25 to 45.
  EXPECT_EQ(HIWORD(SendMessageW(lb, LB_ITEMFROMPOINT, 0, MAKELPARAM(5, 30))), 0);
  EXPECT_EQ(LOWORD(SendMessageW(lb, LB_ITEMFROMPOINT, 0, MAKELPARAM(5, 30))), 2);
}

// ---- layout ------------------------------------------------------------------------------------
TEST_F(ListBoxTest, IntegralHeightTopIndexAndScrollBar) {
  // A throwaway list box that tells the default row height, so the sizes below follow the font
  // instead of a fixed number.
  HWND probe = Make(0);
  int h = static_cast<int>(SendMessageW(probe, LB_GETITEMHEIGHT, 0, 0));
  DestroyWindow(probe);
  ASSERT_GT(h, 4);
  // Room for four and a half rows, which the control rounds down to four.
  HWND lb = Make(WS_VSCROLL, {10, 10, 160, 10 + 4 * h + h / 2});
  RECT client;
  GetClientRect(lb, &client);
  EXPECT_EQ(client.bottom, 4 * h) << "shrunk to whole items";
  for (int i = 0; i < 10; ++i) Add(lb, u"item");
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(lb, SB_VERT, &si));
  // The range ends at the last index, 9. With a page of 4 the highest position is 9 - 4 + 1 = 6,
  // so asking for top index 9 gives 6.
  EXPECT_EQ(si.nMax, 9);
  EXPECT_EQ(si.nPage, 4u);
  EXPECT_EQ(SendMessageW(lb, LB_SETTOPINDEX, 9, 0), LB_OKAY);
  EXPECT_EQ(SendMessageW(lb, LB_GETTOPINDEX, 0, 0), 6) << "the last page stays full";
  SendMessageW(lb, LB_SETCURSEL, 1, 0);
  EXPECT_EQ(SendMessageW(lb, LB_GETTOPINDEX, 0, 0), 1) << "the selection is scrolled into view";
  // Item 1 is at the top, so one pixel into the second row is item 2, and the high word is 0.
  EXPECT_EQ(SendMessageW(lb, LB_ITEMFROMPOINT, 0, MAKELPARAM(5, h + 1)), 2);
  // The client area ends at 4 * h, so this point lies below it and the flag is set.
  EXPECT_EQ(HIWORD(SendMessageW(lb, LB_ITEMFROMPOINT, 0, MAKELPARAM(5, 4 * h + 3))), 1);
  SendMessageW(lb, WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(SendMessageW(lb, LB_GETTOPINDEX, 0, 0), 2);
  SendMessageW(lb, WM_VSCROLL, SB_BOTTOM, 0);
  EXPECT_EQ(SendMessageW(lb, LB_GETTOPINDEX, 0, 0), 6);
  EXPECT_EQ(GetScrollPos(lb, SB_VERT), 6);
  SendMessageW(lb, LB_RESETCONTENT, 0, 0);
  EXPECT_FALSE(GetWindowLongW(lb, GWL_STYLE) & WS_VSCROLL) << "nothing to scroll: the bar goes";
}

TEST_F(ListBoxTest, MultiColumnListsFlowDownThenAcross) {
  // 60 pixels of height with rows of 20 make three rows to a column. Item 4 is therefore in column
  // 1, row 1, at left 50 and top 20.
  HWND lb = Make(LBS_MULTICOLUMN | LBS_NOINTEGRALHEIGHT, {10, 10, 210, 10 + 3 * 20});
  SendMessageW(lb, LB_SETCOLUMNWIDTH, 50, 0);
  SendMessageW(lb, LB_SETITEMHEIGHT, 0, MAKELPARAM(20, 0));
  for (int i = 0; i < 8; ++i) Add(lb, u"x");
  RECT r{};
  SendMessageW(lb, LB_GETITEMRECT, 4, reinterpret_cast<LPARAM>(&r));
  EXPECT_EQ(r.left, 50);
  EXPECT_EQ(r.top, 20);
  EXPECT_EQ(GetListBoxInfo(lb), 3u);
  EXPECT_EQ(SendMessageW(lb, LB_ITEMFROMPOINT, 0, MAKELPARAM(60, 25)), 4);
  // The point is in column 2, row 2, which would be item 8. The last item is 7, so the answer is 7
  // with the outside flag.
  EXPECT_EQ(SendMessageW(lb, LB_ITEMFROMPOINT, 0, MAKELPARAM(120, 45)), MAKELONG(7, 1)) << "past the last item";
}

TEST_F(ListBoxTest, FontSetsTheItemHeight) {
  HWND lb = Make(LBS_NOINTEGRALHEIGHT);
  // A negative height asks for the character height without internal leading, so the line height
  // can differ from 30 and is measured below.
  HFONT big = CreateFontW(-30, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Arial");
  HDC dc = GetDC(lb);
  HGDIOBJ old = SelectObject(dc, big);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(lb, dc);
  SendMessageW(lb, WM_SETFONT, reinterpret_cast<WPARAM>(big), TRUE);
  EXPECT_EQ(SendMessageW(lb, WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(big));
  EXPECT_EQ(SendMessageW(lb, LB_GETITEMHEIGHT, 0, 0), tm.tmHeight);
  // The list box uses the font without owning it, so the window goes first and the font after it.
  DestroyWindow(lb);
  DeleteObject(big);
}

TEST_F(ListBoxTest, TabStopsAreDialogUnits) {
  HWND lb = Make(LBS_USETABSTOPS);
  INT stops[] = {40, 80};
  EXPECT_TRUE(SendMessageW(lb, LB_SETTABSTOPS, 2, reinterpret_cast<LPARAM>(stops)));
  // A count of 1 with no array is refused, while a count of 0 needs no array and goes back to the
  // default stops.
  EXPECT_FALSE(SendMessageW(lb, LB_SETTABSTOPS, 1, 0));
  EXPECT_TRUE(SendMessageW(lb, LB_SETTABSTOPS, 0, 0));
}

}  // namespace
