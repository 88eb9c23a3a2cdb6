// The list view: items and sub-items, states and their notifications, check boxes, sorting,
// hit tests, label editing, the keyboard and mouse, owner data, columns and image lists.
#include <gtest/gtest.h>

#include "listview_support.h"

using namespace lvtest;
using qvtest::ui::Press;
using qvtest::ui::Pump;

namespace {

using Codes_ = std::vector<UINT>;

TEST_F(ListTest, InsertSetGetAndDeleteItems) {
  HWND list = MakeList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(Add(list, u"alpha", 10, u"1 KB"), 0);
  EXPECT_EQ(Add(list, u"gamma", 30), 1);
  // The insertion at index 1 pushes "gamma" from 1 to 2, which the texts read back below confirm.
  // The state goes in through the state and stateMask pair: INDEXTOSTATEIMAGEMASK(2) is 0x2000 and
  // LVIS_CUT is 0x0004, so the item must report 0x2004 under the default mask of State().
  LVITEMW mid{};
  mid.mask = LVIF_TEXT | LVIF_PARAM | LVIF_STATE;
  mid.iItem = 1;
  mid.pszText = const_cast<LPWSTR>(u"beta");
  mid.lParam = 20;
  mid.state = INDEXTOSTATEIMAGEMASK(2) | LVIS_CUT;
  mid.stateMask = LVIS_STATEIMAGEMASK | LVIS_CUT;
  EXPECT_EQ(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&mid)), 1);
  EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 3);
  EXPECT_EQ(Text(list, 1), u"beta");
  EXPECT_EQ(Text(list, 2), u"gamma");
  EXPECT_EQ(Text(list, 0, 1), u"1 KB");
  EXPECT_EQ(Text(list, 2, 1), u"");
  EXPECT_EQ(State(list, 1), INDEXTOSTATEIMAGEMASK(2) | LVIS_CUT);

  // Four characters of room leave three for text and one for the terminator, so "gamma" comes back
  // as "gam". The call still succeeds, since a short buffer is not an error.
  WCHAR buffer[4] = {};
  LVITEMW get{};
  get.mask = LVIF_TEXT | LVIF_PARAM | LVIF_STATE;
  get.iItem = 2;
  get.pszText = buffer;
  get.cchTextMax = 4;  // the text is cut to the buffer
  get.stateMask = ~0u;
  ASSERT_TRUE(SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&get)));
  EXPECT_EQ(std::u16string(buffer), u"gam");
  EXPECT_EQ(get.lParam, 30);

  // A sub-item beyond the columns is refused.
  LVITEMW far{};
  far.mask = LVIF_TEXT;
  far.iItem = 0;
  far.iSubItem = 5;
  far.pszText = const_cast<LPWSTR>(u"x");
  EXPECT_FALSE(SendMessageW(list, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&far)));
  // A null record must be refused with -1, because 0 would be a valid index for a new item.
  EXPECT_EQ(SendMessageW(list, LVM_INSERTITEMW, 0, 0), -1);

  // Clearing here leaves just the deletions' notifications to compare. Index 7 does not exist, so
  // that call fails without telling the parent, and one LVN_DELETEITEM remains for the two calls.
  // "gamma" then slides from index 2 back to 1.
  Notes().clear();
  EXPECT_TRUE(SendMessageW(list, LVM_DELETEITEM, 1, 0));
  EXPECT_FALSE(SendMessageW(list, LVM_DELETEITEM, 7, 0));
  EXPECT_EQ(Codes(), (Codes_{LVN_DELETEITEM}));
  EXPECT_EQ(Notes()[0].item, 1);
  EXPECT_EQ(Text(list, 1), u"gamma");
}

// The parent's answer to LVN_DELETEALLITEMS decides whether it hears about the items one by one.
// TRUE suppresses the LVN_DELETEITEM messages, while FALSE produces two of them for the two items.
// The answer affects the notifications alone: the list ends up empty in both cases.
TEST_F(ListTest, DeleteAllAsksOnceOrPerItem) {
  struct Case {
    LRESULT answer;
    Codes_ codes;
  } cases[] = {{TRUE, {LVN_DELETEALLITEMS}}, {FALSE, {LVN_DELETEALLITEMS, LVN_DELETEITEM, LVN_DELETEITEM}}};
  for (const Case &c : cases) {
    HWND list = MakeList();
    Add(list, u"a");
    Add(list, u"b");
    Notes().clear();
    // The lambda refers to the loop's current case, so it is reset before that case goes out of
    // scope. The notes are cleared after the two insertions for a similar reason: the comparison
    // covers the whole sequence of codes.
    Answer() = [&](NMHDR *h) -> LRESULT { return h->code == LVN_DELETEALLITEMS ? c.answer : 0; };
    EXPECT_TRUE(SendMessageW(list, LVM_DELETEALLITEMS, 0, 0));
    EXPECT_EQ(Codes(), c.codes);
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 0);
    Answer() = nullptr;
    DestroyWindow(list);
  }
}

// The texts arrive out of order, so the positions checked here come from comparing texts. "fig" is
// added last but must land between "Apple" and "pear".
TEST_F(ListTest, SortedStylesInsertInTextOrder) {
  HWND up = MakeList(LVS_REPORT | LVS_SORTASCENDING);
  for (auto *t : {u"pear", u"Apple", u"fig"}) Add(up, t);
  EXPECT_EQ(Text(up, 0), u"Apple");
  EXPECT_EQ(Text(up, 1), u"fig");
  EXPECT_EQ(Text(up, 2), u"pear");
}

// Selection and focus are set together on item 0 and then on item 2. With multiple selection both
// items stay selected, while LVS_SINGLESEL drops item 0 when item 2 is selected. The focus belongs
// to one item at a time in either style, so it ends on item 2 in both cases.
TEST_F(ListTest, StateChangesNotifyAndKeepTheirRules) {
  struct Case {
    const char *name;
    DWORD style;
    std::vector<int> select;  // items selected one after another
    std::vector<int> selected;
  } cases[] = {
      {"multiple", LVS_REPORT, {0, 2}, {0, 2}},
      {"single", LVS_REPORT | LVS_SINGLESEL, {0, 2}, {2}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    HWND list = MakeList(c.style);
    for (auto *t : {u"a", u"b", u"c"}) Add(list, t);
    for (int i : c.select) {
      LVITEMW st{};
      st.state = st.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
      EXPECT_TRUE(SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&st)));
    }
    EXPECT_EQ(With(list, LVIS_SELECTED), c.selected);
    EXPECT_EQ(With(list, LVIS_FOCUSED), std::vector<int>{2});
    EXPECT_EQ(SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0), static_cast<LRESULT>(c.selected.size()));
    // LVM_GETNEXTITEM excludes the item it starts from. Starting at -1 therefore considers item 0
    // too and yields the first selected item, 0 or 2 depending on the case. The search for the
    // focus can start at 0 because the focused item lies after it.
    EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), c.selected.front());
    EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, 0, LVNI_FOCUSED), 2);
    DestroyWindow(list);
  }
}

// A state change is announced twice: LVN_ITEMCHANGING before it happens, when the parent can still
// veto it, and LVN_ITEMCHANGED afterwards with the old and new states. Here the second note must
// show a move from 0 to LVIS_SELECTED.
TEST_F(ListTest, ItemChangingPrecedesChangedAndMayRefuse) {
  HWND list = MakeList();
  Add(list, u"a");
  Notes().clear();
  LVITEMW st{};
  st.state = st.stateMask = LVIS_SELECTED;
  SendMessageW(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&st));
  ASSERT_EQ(Codes(), (Codes_{LVN_ITEMCHANGING, LVN_ITEMCHANGED}));
  EXPECT_EQ(Notes()[1].changed, static_cast<UINT>(LVIF_STATE));
  EXPECT_EQ(Notes()[1].newState, static_cast<UINT>(LVIS_SELECTED));
  EXPECT_EQ(Notes()[1].oldState, 0u);
  // The same state again changes nothing and says nothing.
  Notes().clear();
  SendMessageW(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&st));
  EXPECT_TRUE(Notes().empty());

  // The comparison yields 1 for LVN_ITEMCHANGING, and a nonzero answer refuses the change.
  // stateMask still holds LVIS_SELECTED, so a state of 0 asks to deselect the item. After the
  // refusal it must still be selected.
  Answer() = [](NMHDR *h) -> LRESULT { return h->code == LVN_ITEMCHANGING; };
  st.state = 0;
  EXPECT_FALSE(SendMessageW(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&st)));
  EXPECT_EQ(State(list, 0, LVIS_SELECTED), static_cast<UINT>(LVIS_SELECTED));
  // Text changes pass through the same veto as state changes. The zeroed record addresses item 0,
  // sub-item 0, whose text must remain "a" after the refused call.
  LVITEMW text{};
  text.mask = LVIF_TEXT;
  text.pszText = const_cast<LPWSTR>(u"b");
  EXPECT_FALSE(SendMessageW(list, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&text)));
  EXPECT_EQ(Text(list, 0), u"a");
}

// The check box is the item's state image: index 1 is unchecked and index 2 is checked. The
// extended style alone must supply the image list and give new items index 1, as the test sets
// neither.
TEST_F(ListTest, CheckBoxesToggleWithClickAndSpace) {
  HWND list = MakeList(LVS_REPORT, LVS_EX_CHECKBOXES);
  for (auto *t : {u"a", u"b", u"c"}) Add(list, t);
  EXPECT_NE(SendMessageW(list, LVM_GETIMAGELIST, LVSIL_STATE, 0), 0);
  EXPECT_EQ(State(list, 0, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1u));
  // The left field of the rectangle carries the LVIR_ code into LVM_GETITEMRECT and is overwritten
  // with a coordinate on return. The state image sits directly left of the icon area, so a point 8
  // pixels left of the icon's edge falls on the box. The hit test confirms that before the click
  // relies on it.
  RECT r{LVIR_ICON, 0, 0, 0};
  SendMessageW(list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
  POINT box{r.left - 8, (r.top + r.bottom) / 2};
  LVHITTESTINFO hit{box, 0, -1, 0, 0};
  EXPECT_EQ(SendMessageW(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), 1);
  EXPECT_EQ(hit.flags, static_cast<UINT>(LVHT_ONITEMSTATEICON));
  Notes().clear();
  ClickAt(list, box);
  EXPECT_EQ(State(list, 1, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(2u));
  EXPECT_EQ(Codes(), (Codes_{LVN_ITEMCHANGING, LVN_ITEMCHANGED, NM_CLICK}));
  EXPECT_EQ(Notes()[1].newState & LVIS_STATEIMAGEMASK, INDEXTOSTATEIMAGEMASK(2u));
  EXPECT_TRUE(With(list, LVIS_SELECTED).empty());  // the box does not select

  // Space toggles every selected item when the focus is among them.
  RECT label{LVIR_LABEL, 0, 0, 0};
  SendMessageW(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&label));
  ClickAt(list, {label.left + 5, label.top + 2});
  // The click on the label selects item 0, and Shift+Down extends the selection to item 1, whose
  // box is already checked. Space then flips the boxes individually: item 0 goes from image 1 to 2
  // and item 1 from 2 back to 1. Copying one common state to both would fail these checks.
  Press(VK_DOWN, true);
  Press(VK_SPACE);
  Pump();
  EXPECT_EQ(State(list, 0, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(2u));
  EXPECT_EQ(State(list, 1, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1u));
}

// A positive result places the first argument later, so larger item data comes first: for 1 and 3
// the result is 2, and 3 precedes 1. The values used here are small, so the difference fits in an
// int.
int CALLBACK ByParamDescending(LPARAM a, LPARAM b, LPARAM) { return static_cast<int>(b - a); }
// LVM_SORTITEMSEX hands the callback item indexes, which mean nothing without the list they belong
// to. ByText finds that list here, so this must be set before the sort starts.
HWND g_sorted = nullptr;
// The comparison reads both texts back from the list while it is being sorted, so indexes must
// keep referring to the right items until the sort is done. The zeroed iSubItem selects the first
// column, and lstrcmpiW ignores case.
int CALLBACK ByText(LPARAM a, LPARAM b, LPARAM) {
  WCHAR x[32] = {}, y[32] = {};
  LVITEMW get{};
  get.cchTextMax = 32;
  get.pszText = x;
  SendMessageW(g_sorted, LVM_GETITEMTEXTW, static_cast<WPARAM>(a), reinterpret_cast<LPARAM>(&get));
  get.pszText = y;
  SendMessageW(g_sorted, LVM_GETITEMTEXTW, static_cast<WPARAM>(b), reinterpret_cast<LPARAM>(&get));
  return lstrcmpiW(x, y);
}
// This claims that the first argument is greater whichever way round a pair is given, so no order
// can satisfy it. A sort using it must still finish and lose no item.
int CALLBACK Inconsistent(LPARAM, LPARAM, LPARAM) { return 1; }

TEST_F(ListTest, SortItemsByDataOrByIndex) {
  HWND list = MakeList();
  Add(list, u"b", 2, u"two");
  Add(list, u"c", 3, u"three");
  Add(list, u"a", 1, u"one");
  // Item 1, "c", is selected before sorting so that the test can follow it. Descending data turns
  // the order b, c, a (2, 3, 1) into c, b, a, and the selection must move with "c" to index 0
  // instead of staying at index 1.
  LVITEMW st{};
  st.state = st.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(list, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&st));  // "c"
  EXPECT_TRUE(SendMessageW(list, LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(&ByParamDescending)));
  EXPECT_EQ(Text(list, 0), u"c");
  EXPECT_EQ(Text(list, 2), u"a");
  EXPECT_EQ(Text(list, 2, 1), u"one");  // sub-items travel with their items
  EXPECT_EQ(With(list, LVIS_SELECTED), std::vector<int>{0});
  g_sorted = list;
  EXPECT_TRUE(SendMessageW(list, LVM_SORTITEMSEX, 0, reinterpret_cast<LPARAM>(&ByText)));
  EXPECT_EQ(Text(list, 0), u"a");
  EXPECT_EQ(Text(list, 1), u"b");
  EXPECT_EQ(Text(list, 2), u"c");
  // A comparison that contradicts itself still leaves every item once.
  EXPECT_TRUE(SendMessageW(list, LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(&Inconsistent)));
  EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 3);
  // A null comparison function is refused, as there is nothing to sort by.
  EXPECT_FALSE(SendMessageW(list, LVM_SORTITEMS, 0, 0));
}

// The search starts after the given index, with -1 meaning from the beginning. A plain string
// search needs the whole text, ignoring case, so "ap" finds nothing until LVFI_PARTIAL is set.
// From -1 it then finds "Apple" at 0 and from 0 "apricot" at 1. From 1 it fails unless LVFI_WRAP
// lets it continue at the top and return 0.
TEST_F(ListTest, FindItemByTextPrefixAndData) {
  HWND list = MakeList();
  Add(list, u"Apple", 5);
  Add(list, u"apricot", 6);
  Add(list, u"Banana", 7);
  struct Case {
    UINT flags;
    const char16_t *text;
    LPARAM param;
    int start, want;
  } cases[] = {
      {LVFI_STRING, u"banana", 0, -1, 2},    {LVFI_STRING, u"ap", 0, -1, -1},
      {LVFI_PARTIAL, u"ap", 0, -1, 0},       {LVFI_PARTIAL, u"ap", 0, 0, 1},
      {LVFI_PARTIAL, u"ap", 0, 1, -1},       {LVFI_PARTIAL | LVFI_WRAP, u"ap", 0, 1, 0},
      {LVFI_PARAM, nullptr, 6, -1, 1},
  };
  for (const Case &c : cases) {
    LVFINDINFOW f{c.flags, c.text, c.param, {0, 0}, 0};
    EXPECT_EQ(SendMessageW(list, LVM_FINDITEMW, static_cast<WPARAM>(c.start), reinterpret_cast<LPARAM>(&f)), c.want);
  }
}

TEST_F(ListTest, HitTestsFindItemsPartsAndColumns) {
  HWND list = MakeList(LVS_REPORT, 0);
  // The image list contains no images yet, but its 16-pixel width is enough to reserve the icon
  // area that the rectangles below depend on. Without LVS_SHAREIMAGELISTS the list view takes
  // ownership of it.
  HIMAGELIST small = ImageList_Create(16, 16, ILC_COLOR32, 1, 0);
  SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(small));
  Add(list, u"first", 0, u"1");
  Add(list, u"second", 0, u"2");
  RECT row{LVIR_BOUNDS, 0, 0, 0}, icon{LVIR_ICON, 0, 0, 0}, label{LVIR_LABEL, 0, 0, 0}, sub{};
  SendMessageW(list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&row));
  SendMessageW(list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&icon));
  SendMessageW(list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&label));
  // LVM_GETSUBITEMRECT takes two inputs through the rectangle: top holds the sub-item index and
  // left holds the LVIR_ code. Sub-item 1 must span the second column, which starts at 100 and
  // ends at 100 + 80 = 180.
  sub.top = 1;
  sub.left = LVIR_BOUNDS;
  ASSERT_TRUE(SendMessageW(list, LVM_GETSUBITEMRECT, 1, reinterpret_cast<LPARAM>(&sub)));
  EXPECT_EQ(icon.right - icon.left, 16);
  EXPECT_EQ(label.left, icon.right);
  EXPECT_EQ(label.right, 100);
  EXPECT_EQ(sub.left, 100);
  EXPECT_EQ(sub.right, 180);
  EXPECT_EQ(row.right, 180);
  int y = (row.top + row.bottom) / 2;
  // Without full-row selection, LVM_HITTEST recognises an item in its first column alone, so the
  // same point over column 1 is a miss there and a hit for LVM_SUBITEMHITTEST. The point at x =
  // 250 is inside the 300-pixel window but past the last column at 180. The points at y = -5 and x
  // = 400 are outside the window and report a direction.
  struct Case {
    POINT p;
    bool subItems;
    UINT flags;
    int item, sub;
  } cases[] = {
      {{icon.left + 2, y}, false, LVHT_ONITEMICON, 1, 0},
      {{label.left + 4, y}, false, LVHT_ONITEMLABEL, 1, 0},
      {{sub.left + 4, y}, false, LVHT_NOWHERE, -1, 0},
      {{sub.left + 4, y}, true, LVHT_ONITEMLABEL, 1, 1},
      {{250, y}, true, LVHT_NOWHERE, -1, 0},
      {{20, 190}, false, LVHT_NOWHERE, -1, 0},
      {{20, -5}, false, LVHT_ABOVE, -1, 0},
      {{400, 20}, false, LVHT_TORIGHT, -1, 0},
  };
  for (const Case &c : cases) {
    // Item and sub-item start at 99, a value that no case expects, so a result field that the
    // control leaves unwritten shows up as a failure. A miss must actively store -1.
    LVHITTESTINFO hit{c.p, 0, 99, 99, 0};
    UINT m = c.subItems ? LVM_SUBITEMHITTEST : LVM_HITTEST;
    EXPECT_EQ(SendMessageW(list, m, 0, reinterpret_cast<LPARAM>(&hit)), c.item) << c.p.x << "," << c.p.y;
    EXPECT_EQ(hit.flags, c.flags) << c.p.x << "," << c.p.y;
    EXPECT_EQ(hit.iItem, c.item);
    if (c.subItems) {
      EXPECT_EQ(hit.iSubItem, c.sub);
    }
  }
  DestroyWindow(list);
  EXPECT_FALSE(ImageList_Destroy(small));  // the list owned it and destroyed it
}

TEST_F(ListTest, SharedImageListsOutliveTheList) {
  HWND list = MakeList(LVS_REPORT | LVS_SHAREIMAGELISTS);
  HIMAGELIST small = ImageList_Create(16, 16, ILC_COLOR32, 1, 0);
  // Setting an image list returns the previous one, so the first call yields 0.
  EXPECT_EQ(SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(small)), 0);
  EXPECT_EQ(SendMessageW(list, LVM_GETIMAGELIST, LVSIL_SMALL, 0), reinterpret_cast<LRESULT>(small));
  DestroyWindow(list);
  EXPECT_EQ(ImageList_GetImageCount(small), 0);
  // With LVS_SHAREIMAGELISTS the caller keeps ownership. Destroying the image list succeeds here
  // because the list view did not do so, and it is the caller's duty to release it.
  EXPECT_TRUE(ImageList_Destroy(small));
}

// Enter and loss of focus both offer the new text to the parent, and the label changes if the
// answer to LVN_ENDLABELEDITW is TRUE. Escape reports a null text instead, and then even TRUE
// leaves "item" in place. The edit control must be gone after each of these endings, whether or
// not the text was accepted.
TEST_F(ListTest, LabelEditingEndsWithEnterEscapeOrFocusLoss) {
  struct Case {
    const char *name;
    int end;  // VK_RETURN, VK_ESCAPE or 0 for moving the focus away
    LRESULT answer;
    bool nullText;
    std::u16string after;
  } cases[] = {
      {"enter", VK_RETURN, TRUE, false, u"renamed"},
      {"enter refused", VK_RETURN, FALSE, false, u"item"},
      {"escape", VK_ESCAPE, TRUE, true, u"item"},
      {"focus", 0, TRUE, false, u"renamed"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    HWND list = MakeList(LVS_REPORT | LVS_EDITLABELS);
    // This second control gives the focus somewhere to go in the case without an ending key. It
    // lies below the list, whose bottom edge is at 210.
    HWND other = MakeControl(u"Edit", 0, {10, 250, 100, 270}, 8);
    Add(list, u"item");
    Answer() = [&](NMHDR *h) -> LRESULT { return h->code == LVN_ENDLABELEDITW ? c.answer : 0; };
    HWND edit = reinterpret_cast<HWND>(SendMessageW(list, LVM_EDITLABELW, 0, 0));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(SendMessageW(list, LVM_GETEDITCONTROL, 0, 0), reinterpret_cast<LRESULT>(edit));
    EXPECT_EQ(GetFocus(), edit);
    qvtest::ui::Type(u"renamed");
    Pump();
    if (c.end) Press(static_cast<WORD>(c.end));
    else SetFocus(other);
    Pump();
    EXPECT_FALSE(IsWindow(edit));
    EXPECT_EQ(SendMessageW(list, LVM_GETEDITCONTROL, 0, 0), 0);
    // The notes also hold insertions, state changes and the like, so the editing pair is picked
    // out first. Exactly two entries mean that closing the editor did not report the end twice,
    // for example once for Enter and again when the edit control lost the focus.
    std::vector<Note> ends;
    for (const Note &n : Notes())
      if (n.code == LVN_BEGINLABELEDITW || n.code == LVN_ENDLABELEDITW) ends.push_back(n);
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0].text, u"item");
    EXPECT_EQ(ends[1].nullText, c.nullText);
    if (!c.nullText) {
      EXPECT_EQ(ends[1].text, u"renamed");
    }
    EXPECT_EQ(Text(list, 0), c.after);
    Answer() = nullptr;
    // The next case counts the begin and end notes from its start without clearing first, so this
    // case's pair has to be removed here.
    Notes().clear();
    DestroyWindow(other);
    DestroyWindow(list);
  }
}

TEST_F(ListTest, BeginLabelEditMayRefuse) {
  HWND list = MakeList(LVS_REPORT | LVS_EDITLABELS);
  Add(list, u"item");
  // The answer is 1 for LVN_BEGINLABELEDITW, which forbids editing. LVM_EDITLABELW then returns
  // null and no edit control may remain. An item index past the end gives null as well.
  Answer() = [](NMHDR *h) -> LRESULT { return h->code == LVN_BEGINLABELEDITW; };
  EXPECT_EQ(SendMessageW(list, LVM_EDITLABELW, 0, 0), 0);
  EXPECT_EQ(SendMessageW(list, LVM_GETEDITCONTROL, 0, 0), 0);
  EXPECT_EQ(SendMessageW(list, LVM_EDITLABELW, 5, 0), 0);
}

TEST_F(ListTest, SecondClickOnTheCurrentItemEditsItsLabel) {
  HWND list = MakeList(LVS_REPORT | LVS_EDITLABELS);
  Add(list, u"item");
  RECT label{LVIR_LABEL, 0, 0, 0};
  SendMessageW(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&label));
  // The first click makes the item current and must not start editing. The second click lands on
  // the same spot, but it may still turn out to be half of a double click, so the editor must not
  // appear immediately.
  ClickAt(list, {label.left + 4, label.top + 2});
  EXPECT_EQ(SendMessageW(list, LVM_GETEDITCONTROL, 0, 0), 0);
  ClickAt(list, {label.left + 4, label.top + 2});
  EXPECT_EQ(SendMessageW(list, LVM_GETEDITCONTROL, 0, 0), 0);  // a timer past the double-click time opens it
  Pump();
  EXPECT_NE(SendMessageW(list, LVM_GETEDITCONTROL, 0, 0), 0);
}

TEST_F(ListTest, KeyboardMovesFocusAndSelection) {
  struct Step {
    WORD key;
    bool shift, ctrl;
    std::vector<int> selected;
    int focus;
  };
  // The steps build on each other, each starting from the selection and focus left by the previous
  // one. Shift extends from an anchor: after the plain move to 1, Shift+Down twice gives 1 to 3,
  // and Shift+Up shrinks that to 1 and 2. Ctrl+End moves the focus alone, and Ctrl+Space then adds
  // item 5. Home resets the anchor to 0, so the final Shift+End selects all six.
  std::vector<Step> steps = {
      {VK_DOWN, false, false, {0}, 0},        // no focus yet: the first item
      {VK_DOWN, false, false, {1}, 1},        {VK_DOWN, true, false, {1, 2}, 2},
      {VK_DOWN, true, false, {1, 2, 3}, 3},   {VK_UP, true, false, {1, 2}, 2},
      {VK_END, false, true, {1, 2}, 5},       {VK_SPACE, false, true, {1, 2, 5}, 5},
      {VK_HOME, false, false, {0}, 0},        {VK_UP, false, false, {0}, 0},
      {VK_END, true, false, {0, 1, 2, 3, 4, 5}, 5},
  };
  HWND list = MakeList();
  for (auto *t : {u"a", u"b", u"c", u"d", u"e", u"f"}) Add(list, t);
  SetFocus(list);
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    Notes().clear();
    Press(steps[i].key, steps[i].shift, steps[i].ctrl);
    Pump();
    // This guards the front() call below. LVN_KEYDOWN must be the first note, so the parent hears
    // of the key before any state change it causes. That holds even for Up on the first item,
    // where neither selection nor focus moves.
    ASSERT_FALSE(Notes().empty());
    EXPECT_EQ(Notes().front().code, static_cast<UINT>(LVN_KEYDOWN));
    EXPECT_EQ(With(list, LVIS_SELECTED), steps[i].selected);
    EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), steps[i].focus);
  }
  Notes().clear();
  Press(VK_RETURN);
  Pump();
  EXPECT_EQ(Codes(), (Codes_{LVN_KEYDOWN, NM_RETURN, LVN_ITEMACTIVATE}));
  // Typing finds an item by its first letters.
  Press('D');
  Pump();
  // The focus was on item 5 after the last step, so reaching "d" at index 3 requires the search to
  // continue from the top of the list.
  EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), 3);
}

TEST_F(ListTest, MouseSelectsWithCtrlAndShift) {
  HWND list = MakeList();
  for (auto *t : {u"a", u"b", u"c", u"d"}) Add(list, t);
  // This returns a point inside the label of item i in client coordinates, 3 pixels from its left
  // edge and halfway down the row.
  auto at = [&](int i) {
    RECT r{LVIR_LABEL, 0, 0, 0};
    SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
    return POINT{r.left + 3, (r.top + r.bottom) / 2};
  };
  // The plain click sets the anchor at 1, so the Shift click on 3 selects 1 to 3 and the Ctrl
  // click on 2 takes that one item out again. ClickAt takes ctrl before shift, whereas Press takes
  // shift before ctrl, so the bare flags are easy to swap.
  ClickAt(list, at(1));
  EXPECT_EQ(With(list, LVIS_SELECTED), std::vector<int>{1});
  ClickAt(list, at(3), false, true);
  EXPECT_EQ(With(list, LVIS_SELECTED), (std::vector<int>{1, 2, 3}));
  ClickAt(list, at(2), true);
  EXPECT_EQ(With(list, LVIS_SELECTED), (std::vector<int>{1, 3}));
  Notes().clear();
  ClickAt(list, {150, 180});  // below the items: nothing stays selected
  EXPECT_TRUE(With(list, LVIS_SELECTED).empty());
  auto click = std::find_if(Notes().begin(), Notes().end(), [](const Note &n) { return n.code == NM_CLICK; });
  ASSERT_NE(click, Notes().end());
  EXPECT_EQ(click->item, -1);

  // A right click selects the item under it and tells the parent, which also gets the menu key.
  Notes().clear();
  usertest::Log().clear();
  POINT right = Screen(list, at(2));
  qvtest::ui::Click(right.x, right.y, VK_RBUTTON);
  Pump();
  EXPECT_EQ(With(list, LVIS_SELECTED), std::vector<int>{2});
  auto rclick = std::find_if(Notes().begin(), Notes().end(), [](const Note &n) { return n.code == NM_RCLICK; });
  ASSERT_NE(rclick, Notes().end());
  EXPECT_EQ(rclick->item, 2);
  EXPECT_EQ(usertest::Messages({WM_CONTEXTMENU}, parent_).size(), 1u);
  // Moving the clock on keeps the earlier clicks from being counted as part of the double click
  // that follows.
  qvtest::ui::AdvanceClock(2000);

  Notes().clear();
  POINT p = Screen(list, at(0));
  qvtest::ui::DoubleClick(p.x, p.y);
  Pump();
  std::vector<UINT> codes = Codes();
  EXPECT_NE(std::find(codes.begin(), codes.end(), static_cast<UINT>(NM_DBLCLK)), codes.end());
  // Activation must be the last thing reported, after NM_DBLCLK, so a parent that opens the item
  // on activation has already seen the double click.
  EXPECT_EQ(codes.back(), static_cast<UINT>(LVN_ITEMACTIVATE));
}

TEST_F(ListTest, OwnerDataAsksForTextsAndKeepsStates) {
  HWND list = MakeList(LVS_REPORT | LVS_OWNERDATA);
  Answer() = [](NMHDR *h) -> LRESULT {
    if (h->code != LVN_GETDISPINFOW) return 0;
    auto *di = reinterpret_cast<NMLVDISPINFOW *>(h);
    // The list reads the text through the returned pointer after this handler has finished, so the
    // string has to outlive the call, hence static. The next request overwrites it. The single
    // digit is enough for the five rows, numbered 0 to 4.
    static std::u16string text;
    text = u"row " + std::u16string(1, static_cast<char16_t>(u'0' + di->item.iItem)) +
           (di->item.iSubItem ? u" sub" : u"");
    if (di->item.mask & LVIF_TEXT) di->item.pszText = const_cast<LPWSTR>(text.c_str());
    if (di->item.mask & LVIF_IMAGE) di->item.iImage = 4;
    return 0;
  };
  EXPECT_TRUE(SendMessageW(list, LVM_SETITEMCOUNT, 5, 0));
  EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 5);
  EXPECT_EQ(Text(list, 3), u"row 3");
  EXPECT_EQ(Text(list, 2, 1), u"row 2 sub");
  LVITEMW get{};
  get.mask = LVIF_IMAGE;
  get.iItem = 1;
  SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&get));
  EXPECT_EQ(get.iImage, 4);
  LVITEMW st{};
  st.state = st.stateMask = LVIS_SELECTED;
  // An index of -1 applies the state to all items at once, giving five selected rows. The parent
  // supplies texts and images, but these states are kept by the control.
  SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&st));
  EXPECT_EQ(SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0), 5);
  // With owner data the order of the rows belongs to the parent, so the list refuses to sort,
  // whatever the comparison function is.
  EXPECT_FALSE(SendMessageW(list, LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(&Inconsistent)));
}

TEST_F(ListTest, CallbackTextsAndImagesAreAskedFor) {
  HWND list = MakeList();
  LVITEMW item{};
  item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
  // These two special values make the control ask the parent whenever the text or image is needed,
  // rather than storing them. The item data is stored as usual and is passed along in the request,
  // so the parent can tell which object is meant. The captured variable checks this.
  item.pszText = LPSTR_TEXTCALLBACKW;
  item.iImage = I_IMAGECALLBACK;
  item.lParam = 42;
  SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  LPARAM seen = 0;
  Answer() = [&](NMHDR *h) -> LRESULT {
    if (h->code != LVN_GETDISPINFOW) return 0;
    auto *di = reinterpret_cast<NMLVDISPINFOW *>(h);
    seen = di->item.lParam;
    // The request comes with a buffer and its size, and the answer is copied into it within that
    // limit. Pointing pszText at the parent's own string, as the owner-data test does, is the
    // other accepted way to answer.
    if (di->item.mask & LVIF_TEXT) lstrcpynW(di->item.pszText, u"asked", di->item.cchTextMax);
    if (di->item.mask & LVIF_IMAGE) di->item.iImage = 3;
    return 0;
  };
  EXPECT_EQ(Text(list, 0), u"asked");
  EXPECT_EQ(seen, 42);
  LVITEMW get{};
  get.mask = LVIF_IMAGE;
  SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&get));
  EXPECT_EQ(get.iImage, 3);
}

TEST_F(ListTest, ColumnsInsertChangeSizeAndDelete) {
  HWND list = MakeList();
  Add(list, u"a much longer name", 0, u"1");
  HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0), 2);
  WCHAR text[16] = {};
  LVCOLUMNW get{};
  get.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
  get.pszText = text;
  get.cchTextMax = 16;
  ASSERT_TRUE(SendMessageW(list, LVM_GETCOLUMNW, 1, reinterpret_cast<LPARAM>(&get)));
  EXPECT_EQ(std::u16string(text), u"Size");
  EXPECT_EQ(get.cx, 80);
  LVCOLUMNW set{};
  // The mask names format and text, so the zero in cx is ignored and the width stays as it was.
  // The change is then read back from the header control: the buffer still holds "Size" from the
  // earlier call, so finding "Bytes" shows that the header was updated.
  set.mask = LVCF_FMT | LVCF_TEXT;
  set.fmt = LVCFMT_RIGHT;
  set.pszText = const_cast<LPWSTR>(u"Bytes");
  EXPECT_TRUE(SendMessageW(list, LVM_SETCOLUMNW, 1, reinterpret_cast<LPARAM>(&set)));
  HDITEMW hd{};
  hd.mask = HDI_TEXT | HDI_FORMAT;
  hd.pszText = text;
  hd.cchTextMax = 16;
  SendMessageW(header, HDM_GETITEMW, 1, reinterpret_cast<LPARAM>(&hd));
  EXPECT_EQ(std::u16string(text), u"Bytes");
  EXPECT_EQ(hd.fmt & HDF_JUSTIFYMASK, HDF_RIGHT);

  // LVSCW_AUTOSIZE fits the column to its widest text plus some margin. The margin is not fixed by
  // the test: the width must exceed the text's width by less than 40 pixels.
  // LVSCW_AUTOSIZE_USEHEADER behaves differently on the last column, which stretches to the client
  // area's right edge.
  EXPECT_TRUE(SendMessageW(list, LVM_SETCOLUMNWIDTH, 0, MAKELPARAM(LVSCW_AUTOSIZE, 0)));
  int wide = static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0));
  int textWidth = static_cast<int>(SendMessageW(list, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(u"a much longer name")));
  EXPECT_GT(wide, textWidth);
  EXPECT_LT(wide, textWidth + 40);
  EXPECT_TRUE(SendMessageW(list, LVM_SETCOLUMNWIDTH, 1, MAKELPARAM(LVSCW_AUTOSIZE_USEHEADER, 0)));
  RECT client;
  GetClientRect(list, &client);
  EXPECT_EQ(wide + SendMessageW(list, LVM_GETCOLUMNWIDTH, 1, 0), client.right);  // the last one fills

  // Inserting a column before a sub-item moves the sub-item along.
  LVCOLUMNW mid{};
  mid.mask = LVCF_TEXT | LVCF_WIDTH;
  mid.pszText = const_cast<LPWSTR>(u"Mid");
  mid.cx = 40;
  EXPECT_EQ(SendMessageW(list, LVM_INSERTCOLUMNW, 1, reinterpret_cast<LPARAM>(&mid)), 1);
  EXPECT_EQ(Text(list, 0, 2), u"1");
  EXPECT_TRUE(SendMessageW(list, LVM_DELETECOLUMN, 1, 0));
  EXPECT_EQ(Text(list, 0, 1), u"1");
  EXPECT_FALSE(SendMessageW(list, LVM_DELETECOLUMN, 9, 0));
  EXPECT_EQ(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0), 2);
}

TEST_F(ListTest, HeaderClickReportsTheColumnUnlessNotSortable) {
  for (DWORD style : {DWORD(LVS_REPORT), DWORD(LVS_REPORT | LVS_NOSORTHEADER)}) {
    HWND list = MakeList(style);
    HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    // The item rectangle is relative to the header, a child window of its own, so the conversion
    // to screen coordinates must use the header and not the list.
    RECT r;
    SendMessageW(header, HDM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(header, &p);
    Notes().clear();
    qvtest::ui::Click(p.x, p.y);
    Pump();
    std::vector<UINT> codes = Codes();
    bool sortable = !(style & LVS_NOSORTHEADER);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), static_cast<UINT>(LVN_COLUMNCLICK)), sortable ? 1 : 0);
    auto column = std::find_if(Notes().begin(), Notes().end(), [](const Note &n) { return n.code == LVN_COLUMNCLICK; });
    // The guard keeps a missing notification from being dereferenced, as the count above already
    // reports that failure. The sub field carries the clicked column, 1.
    if (sortable && column != Notes().end()) {
      EXPECT_EQ(column->sub, 1);
    }
    DestroyWindow(list);
  }
}

TEST_F(ListTest, ScrollingBringsItemsIntoView) {
  HWND list = MakeList();
  for (int i = 0; i < 40; ++i) Add(list, u"row");
  int page = static_cast<int>(SendMessageW(list, LVM_GETCOUNTPERPAGE, 0, 0));
  // The arithmetic below needs a page that is larger than a few rows and smaller than the whole
  // list, as otherwise nothing would scroll.
  ASSERT_GT(page, 3);
  ASSERT_LT(page, 40);
  EXPECT_EQ(SendMessageW(list, LVM_GETTOPINDEX, 0, 0), 0);
  EXPECT_TRUE(GetWindowLongW(list, GWL_STYLE) & WS_VSCROLL);
  EXPECT_TRUE(SendMessageW(list, LVM_ENSUREVISIBLE, 30, FALSE));
  // Scrolling down moves no further than necessary, so item 30 becomes the last full row: with a
  // page of 10, the top would be 21. Scrolling up to item 2 puts it at the top instead.
  EXPECT_EQ(SendMessageW(list, LVM_GETTOPINDEX, 0, 0), 30 - page + 1);
  RECT r{LVIR_BOUNDS, 0, 0, 0};
  SendMessageW(list, LVM_GETITEMRECT, 30, reinterpret_cast<LPARAM>(&r));
  RECT client;
  GetClientRect(list, &client);
  EXPECT_LE(r.bottom, client.bottom);
  SendMessageW(list, LVM_ENSUREVISIBLE, 2, FALSE);
  EXPECT_EQ(SendMessageW(list, LVM_GETTOPINDEX, 0, 0), 2);
  // LVM_SCROLL takes pixels in report view, so three row heights move the top index from 2 to 5.
  int h = r.bottom - r.top;
  SendMessageW(list, LVM_SCROLL, 0, 3 * h);
  EXPECT_EQ(SendMessageW(list, LVM_GETTOPINDEX, 0, 0), 5);
  SendMessageW(list, WM_VSCROLL, SB_TOP, 0);
  EXPECT_EQ(SendMessageW(list, LVM_GETTOPINDEX, 0, 0), 0);
  SendMessageW(list, WM_VSCROLL, SB_BOTTOM, 0);
  EXPECT_EQ(SendMessageW(list, LVM_GETTOPINDEX, 0, 0), 40 - page);
}

TEST_F(ListTest, OtherViewsLayItemsOutInTheirGrids) {
  HWND list = MakeList(LVS_LIST);
  for (int i = 0; i < 30; ++i) Add(list, u"item");
  RECT first{LVIR_BOUNDS, 0, 0, 0}, second{LVIR_BOUNDS, 0, 0, 0};
  SendMessageW(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
  SendMessageW(list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second));
  EXPECT_EQ(second.left, first.left);  // list view: down a column first
  EXPECT_EQ(second.top, first.bottom);
  EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, 0, LVNI_BELOW), 1);
  for (DWORD view : {DWORD(LVS_SMALLICON), DWORD(LVS_ICON)}) {
    // The view is switched in place by replacing the type bits of the window style. The old bits
    // must be cleared first, because LVS_ICON is zero and could not replace anything by being
    // added.
    SetWindowLongW(list, GWL_STYLE, static_cast<LONG>((GetWindowLongW(list, GWL_STYLE) & ~LVS_TYPEMASK) | view));
    // Both rectangles are filled in again before each call, since the previous answer has
    // overwritten the LVIR_ code in left.
    SendMessageW(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&(first = {LVIR_BOUNDS, 0, 0, 0})));
    SendMessageW(list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&(second = {LVIR_BOUNDS, 0, 0, 0})));
    EXPECT_EQ(second.top, first.top);  // icon views: across a row first
    EXPECT_GT(second.left, first.left);
    EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, 0, LVNI_TORIGHT), 1);
    LVHITTESTINFO hit{{(second.left + second.right) / 2, second.top + 2}, 0, -1, 0, 0};
    EXPECT_EQ(SendMessageW(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), 1);
  }
}

TEST_F(ListTest, HoverAsksForTheInfoTip) {
  HWND list = MakeList(LVS_REPORT, LVS_EX_INFOTIP);
  Add(list, u"a");
  Add(list, u"b");
  RECT r{LVIR_LABEL, 0, 0, 0};
  SendMessageW(list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
  POINT p = Screen(list, {r.left + 4, r.top + 2});
  qvtest::ui::MoveTo(p.x, p.y);
  Pump();
  // The second move stays over the same item, one pixel further on. It must not lead to a second
  // request, so one note is expected for both moves.
  qvtest::ui::MoveTo(p.x + 1, p.y);
  Pump();
  // The tip is asked for once the tooltip's initial delay has passed.
  qvtest::ui::AdvanceClock(500);
  Pump();
  std::vector<Note> tips;
  for (const Note &n : Notes())
    if (n.code == LVN_GETINFOTIPW) tips.push_back(n);
  ASSERT_EQ(tips.size(), 1u);  // once per item
  EXPECT_EQ(tips[0].item, 1);
}

}  // namespace
