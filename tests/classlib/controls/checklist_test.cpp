// Check lists, radio lists, the list-box refill, check-box trees and the choice list,
// driven by the window system's input where the user's clicks and keys matter.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <win32/qvtest.h>

#include "controls.h"
#include "lookframe.h"
#include "windows/checklist.h"

namespace {
using namespace controltest;

// Fills check lists, radio lists, list boxes, trees and choice lists in windows of a CPanel, works
// them with messages, clicks and keys, and reads the result back from the controls. Check values
// and state images differ by one: 0, 1 and 2 (mixed) show as images 1, 2 and 3. A click or key
// reaches the control, whose notification goes to CPanel::Notify, and that picks the handler by
// panel.kind and counts changes. So a test sets the kind before it sends input, and prepares a
// control before it fills it.
const WCHAR *const kNames[] = {u"zero", u"one", u"two", u"three", u"four", u"five", u"six", u"seven"};

// The row goes in wParam, while column, buffer and size come from the record. The buffer starts
// zeroed, so a row without text reads as an empty string; texts over 63 characters would be cut.
std::u16string ItemText(HWND list, int i) {
  WCHAR text[64]{};
  LVITEMW item{};
  item.iSubItem = 0;
  item.pszText = text;
  item.cchTextMax = 64;
  SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
  return text;
}

int Count(HWND list) { return static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); }

// The panel is a member, so its window exists before SetUp and goes after TearDown. The test clock
// moves only as the tests tell it, which lets Click and DoubleClick decide whether two clicks
// belong together.
struct Lists : ::testing::Test {
  void SetUp() override { qvtest::ui::UseTestClock(); }
  void TearDown() override { qvtest::ui::UseRealClock(); }
  CPanel panel;
};

TEST_F(Lists, RefillsShrinkAndGrowWithoutHeader) {
  HWND list = panel.AddList(LVS_REPORT);
  auto *look = new LookFrame;
  ListViewPrepareChecks(list, look, FALSE);
  EXPECT_EQ(static_cast<COLORREF>(SendMessageW(list, LVM_GETBKCOLOR, 0, 0)), kLookBack);
  EXPECT_EQ(static_cast<COLORREF>(SendMessageW(list, LVM_GETTEXTCOLOR, 0, 0)), kLookText);
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(list, WM_GETFONT, 0, 0)), look->font);
  HIMAGELIST images = reinterpret_cast<HIMAGELIST>(SendMessageW(list, LVM_GETIMAGELIST, LVSIL_STATE, 0));
  ASSERT_NE(images, nullptr);
  // One image for each of the values 0, 1 and 2, each as wide as the look's glyph.
  EXPECT_EQ(ImageList_GetImageCount(images), 3);
  int cx = 0, cy = 0;
  ImageList_GetIconSize(images, &cx, &cy);
  EXPECT_EQ(cx, look->glyph);

  // The eighth row has the mixed value 2, so it must show image 3 below.
  const DWORD states[8] = {1, 0, 1, 0, 1, 0, 1, 2};
  ListViewFillChecks(list, kNames, states, 8, nullptr);
  EXPECT_EQ(Count(list), 8);
  EXPECT_TRUE(GetWindowLongW(list, GWL_STYLE) & LVS_NOCOLUMNHEADER);
  EXPECT_EQ(ListImage(list, 7), 3u);
  // Shrinks eight rows to five. The names start at kNames + 3, so stale texts would show: row 0
  // must change from "zero" to "three".
  ListViewFillChecks(list, kNames + 3, states, 5, nullptr);
  ASSERT_EQ(Count(list), 5);
  EXPECT_EQ(ItemText(list, 0), u"three");
  EXPECT_EQ(ItemText(list, 4), u"seven");
  // Grows the list again from five rows to eight. The title brings back the column header that a
  // null title hides.
  ListViewFillChecks(list, kNames, states, 8, u"Options");
  ASSERT_EQ(Count(list), 8);
  EXPECT_EQ(ItemText(list, 7), u"seven");
  EXPECT_FALSE(GetWindowLongW(list, GWL_STYLE) & LVS_NOCOLUMNHEADER);
  // The array is both old and new state: changed tells whether the values read differ from those
  // it held. All zeros differ from 1, 0, 1, ..., so it must come back TRUE.
  DWORD read[8]{};
  BOOL changed = FALSE;
  EXPECT_EQ(ListViewGetCheckStates(list, read, 8, &changed), 8);
  EXPECT_TRUE(changed);
  EXPECT_EQ(std::vector<DWORD>(read, read + 8), std::vector<DWORD>(states, states + 8));
  look->Release();
}

TEST_F(Lists, SpaceTogglesSelectedItemsButNotCutOnes) {
  HWND list = panel.AddList(LVS_REPORT);
  ListViewPrepareChecks(list, nullptr, FALSE);
  const DWORD states[4] = {0, 0, 1, 0};
  ListViewFillChecks(list, kNames, states, 4, nullptr);
  const DWORD available[4] = {1, 1, 1, 0};
  ListViewSetAvailable(list, available, 4);
  for (int i : {1, 2, 3}) ListView_SetItemState(list, i, LVIS_SELECTED, LVIS_SELECTED);
  // Row 0 is deselected expressly, so that its unchanged image shows that the space key leaves
  // unselected rows alone.
  ListView_SetItemState(list, 0, 0, LVIS_SELECTED);
  // Keys go to the window with the focus, so the list needs it before PressKey.
  SetFocus(list);
  PressKey(VK_SPACE);
  // Each selected row flips on its own: row 1 goes from 0 to 1 (image 2) and row 2 from 1 to 0
  // (image 1). They do not all take one common value.
  EXPECT_EQ(ListImage(list, 0), 1u);
  EXPECT_EQ(ListImage(list, 1), 2u);
  EXPECT_EQ(ListImage(list, 2), 1u);
  EXPECT_EQ(ListImage(list, 3), 1u) << "cut: not available";
  // One key press counts as one change, although two rows flipped.
  EXPECT_EQ(panel.changes, 1);
}

TEST_F(Lists, LabelClickDoesNotToggleDoubleClickDoes) {
  HWND list = panel.AddList(LVS_REPORT);
  ListViewPrepareChecks(list, nullptr, FALSE);
  const DWORD states[3] = {0, 0, 0};
  ListViewFillChecks(list, kNames, states, 3, nullptr);
  Click(ListPoint(list, 1, LVHT_ONITEMLABEL));
  EXPECT_EQ(ListImage(list, 1), 1u);
  // The click before it does not pair with this one, as each helper first moves the clock on.
  DoubleClick(ListPoint(list, 1, LVHT_ONITEMLABEL));
  EXPECT_EQ(ListImage(list, 1), 2u);
  Click(ListPoint(list, 2, LVHT_ONITEMSTATEICON));
  EXPECT_EQ(ListImage(list, 2), 2u);
  EXPECT_EQ(ListView_GetNextItem(list, -1, LVNI_SELECTED), 2) << "the clicked item is selected";
  // The double click on the label and the click on the state icon count; the single click on the
  // label does not.
  EXPECT_EQ(panel.changes, 2);
}

TEST_F(Lists, RadioKeysAndClicks) {
  // Without this the panel would pass the notifications to the check-list handler, its default.
  panel.kind = CPanel::kRadios;
  HWND list = panel.AddList(LVS_REPORT | LVS_SINGLESEL);
  ListViewPrepareRadios(list, nullptr, FALSE);
  ListViewFillRadios(list, kNames, 4, 0, nullptr, TRUE);
  EXPECT_EQ(ListViewGetRadio(list), 0);
  // Selecting a row is not choosing it: the radio moves to row 2 only with the space key that
  // follows.
  ListViewSelectItem(list, 2);
  SetFocus(list);
  PressKey(VK_SPACE);
  EXPECT_EQ(ListViewGetRadio(list), 2);
  EXPECT_EQ(ListImage(list, 0), 1u);
  Click(ListPoint(list, 1, LVHT_ONITEMSTATEICON));
  EXPECT_EQ(ListViewGetRadio(list), 1);
  Click(ListPoint(list, 1, LVHT_ONITEMSTATEICON));
  EXPECT_EQ(ListViewGetRadio(list), 1) << "the chosen item stays chosen";
  // Three inputs but two changes, since the click on the row already chosen counts for nothing.
  EXPECT_EQ(panel.changes, 2);
}

TEST_F(Lists, ListFillRefillsThreeIntoFive) {
  for (bool combo : {false, true}) {
    SCOPED_TRACE(combo ? "combo box" : "list box");
    HWND box = CreateWindowExW(0, combo ? u"ComboBox" : u"ListBox", u"",
                               WS_CHILD | WS_VISIBLE | (combo ? CBS_DROPDOWNLIST : 0), 5, 5, 100, 100,
                               panel.GetHwnd(), nullptr, nullptr, nullptr);
    // List box and combo box use different message numbers for the same four steps, so they are
    // picked once here and the rest of the loop is shared.
    UINT add = combo ? CB_ADDSTRING : LB_ADDSTRING, count = combo ? CB_GETCOUNT : LB_GETCOUNT;
    UINT text = combo ? CB_GETLBTEXT : LB_GETTEXT, data = combo ? CB_GETITEMDATA : LB_GETITEMDATA;
    for (int i = 0; i < 5; ++i) SendMessageW(box, add, 0, reinterpret_cast<LPARAM>(kNames[i]));
    CListFill fill(box);
    // The fill starts on a box that already holds five items, and Items() reports those, not the
    // three to come.
    ASSERT_TRUE(combo ? fill.BeginCombo() : fill.BeginList());
    EXPECT_EQ(fill.Items(), 5);
    for (int i = 0; i < 3; ++i) {
      if (combo) fill.SetComboItem(i, kNames[5 + i], 50 + i, FALSE);
      else fill.SetListItem(i, kNames[5 + i], 50 + i, TRUE);
    }
    // Rows 0 to 2 were written over old ones. The count of 3 and the End call close the fill,
    // after which the surplus rows 3 and 4 must be gone.
    fill.SetFillCount(3);
    if (combo) fill.EndCombo();
    else fill.EndList();
    ASSERT_EQ(SendMessageW(box, count, 0, 0), 3);
    for (int i = 0; i < 3; ++i) {
      WCHAR read[32]{};
      SendMessageW(box, text, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(read));
      EXPECT_EQ(std::u16string(read), kNames[5 + i]);
      EXPECT_EQ(SendMessageW(box, data, static_cast<WPARAM>(i), 0), 50 + i);
    }
    DestroyWindow(box);
    // The fill object outlives its window here and must notice that, rather than pass on the error
    // value of a message to a dead handle.
    EXPECT_FALSE(fill.IsAlive());
    EXPECT_EQ(fill.GetListSel(), 0) << "a gone box answers 0";
  }
}

// ---- check-box trees ----

const WCHAR *const kLevel0[] = {u"A", u"A", u"B"};
const WCHAR *const kLevel1[] = {u"x", u"y", u"z"};
// Indexed by level first, then by row: row 1 is kRows[0][1], kRows[1][1], that is A, y. Rows 0 and
// 1 share the text A, so they become one parent with the children x and y.
const WCHAR *const *const kRows[] = {kLevel0, kLevel1};

// Runs the base SetUp first, for the test clock, then adds a tree prepared for check boxes to the
// same panel.
struct Trees : Lists {
  void SetUp() override {
    Lists::SetUp();
    tree = panel.AddTree();
    EXPECT_TRUE(TreeViewPrepareChecks(tree, nullptr, 0));
  }
  // Steps n siblings on from the first top-level item and gives null when there are fewer than n +
  // 1. With A and B, Root(1) is B and Root(2) is null.
  HTREEITEM Root(int n) {
    HTREEITEM item = TreeItem(tree, nullptr, TVGN_ROOT);
    while (item && n--) item = TreeItem(tree, item, TVGN_NEXT);
    return item;
  }
  bool Expanded(HTREEITEM item) {
    return (SendMessageW(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
  }
  HWND tree = nullptr;
};

TEST_F(Trees, FillsTwoLevelsWithMixedParent) {
  const DWORD states[3] = {1, 0, 1};
  // The result counts tree items, not rows: the parents A and B and the leaves x, y and z make 5.
  EXPECT_EQ(TreeViewFillCheckTree(tree, states, kRows, 2, 3, 1), 5);
  HTREEITEM a = Root(0), b = Root(1);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(Root(2), nullptr);
  HTREEITEM x = TreeItem(tree, a, TVGN_CHILD), y = TreeItem(tree, x, TVGN_NEXT), z = TreeItem(tree, b, TVGN_CHILD);
  // A is mixed because x is checked and y is not; B takes the checked state of its only child.
  EXPECT_EQ(TreeImage(tree, a), 3u);
  EXPECT_EQ(TreeImage(tree, x), 2u);
  EXPECT_EQ(TreeImage(tree, y), 1u);
  EXPECT_EQ(TreeImage(tree, b), 2u);
  EXPECT_EQ(TreeImage(tree, z), 2u);
  EXPECT_TRUE(Expanded(a));
  EXPECT_TRUE(Expanded(b));
  EXPECT_FALSE(Expanded(x));
  HIMAGELIST images = reinterpret_cast<HIMAGELIST>(SendMessageW(tree, TVM_GETIMAGELIST, TVSIL_STATE, 0));
  // The tree's state list has four images, one more than the list view's.
  EXPECT_EQ(ImageList_GetImageCount(images), 4);
  EXPECT_FALSE(GetWindowLongW(tree, GWL_STYLE) & TVS_EDITLABELS);
  EXPECT_TRUE(GetWindowLongW(tree, GWL_STYLE) & TVS_DISABLEDRAGDROP);

  // The same tree filled with the single row (A, x): A and x are kept, the rest goes.
  const DWORD one[1] = {0};
  EXPECT_EQ(TreeViewFillCheckTree(tree, one, kRows, 2, 1, 1), 2);
  // The handles are compared, not the texts: a refill must keep the matching items instead of
  // deleting them and making new ones.
  EXPECT_EQ(Root(0), a);
  EXPECT_EQ(Root(1), nullptr);
  EXPECT_EQ(TreeItem(tree, a, TVGN_CHILD), x);
  EXPECT_EQ(TreeItem(tree, x, TVGN_NEXT), nullptr);
  // With y gone, A has only the unchecked x below it, so it turns from mixed to unchecked.
  EXPECT_EQ(TreeImage(tree, a), 1u);

  // No rows at all: every top-level item goes, not only the first.
  TreeViewFillCheckTree(tree, states, kRows, 2, 3, 1);
  EXPECT_EQ(TreeViewFillCheckTree(tree, states, kRows, 2, 0, 1), 0);
  EXPECT_EQ(Root(0), nullptr);
}

TEST_F(Trees, TogglingAMixedItemChecksItsSubtree) {
  const DWORD states[3] = {1, 0, 1};
  TreeViewFillCheckTree(tree, states, kRows, 2, 3, 1);
  HTREEITEM a = Root(0), x = TreeItem(tree, a, TVGN_CHILD), y = TreeItem(tree, x, TVGN_NEXT);
  // A mixed item turns checked, not unchecked, and takes its children along: y goes from image 1
  // to 2.
  EXPECT_TRUE(TreeViewToggleCheck(tree, a));
  EXPECT_EQ(TreeImage(tree, a), 2u);
  EXPECT_EQ(TreeImage(tree, x), 2u);
  EXPECT_EQ(TreeImage(tree, y), 2u);
  EXPECT_TRUE(TreeViewToggleCheck(tree, x));
  EXPECT_EQ(TreeImage(tree, a), 3u) << "the parent is recomputed";
  // Values are read per row, from the leaves: x gives 0 and y gives 1. The nines match no state,
  // so the first read must report a change, and the third shows whether the count of 2 is kept.
  DWORD read[3] = {9, 9, 9};
  BOOL changed = FALSE;
  EXPECT_EQ(TreeViewReadChecks(tree, read, 2, &changed), 2);
  EXPECT_TRUE(changed);
  EXPECT_EQ(read[0], 0u);
  EXPECT_EQ(read[1], 1u);
  EXPECT_EQ(read[2], 9u) << "rows beyond the count are left alone";
  // The array now holds what the tree shows, so a second read reports no change.
  EXPECT_TRUE(TreeViewReadChecks(tree, read, 2, &changed) == 2 && !changed);
}

TEST_F(Trees, KeysAndClicks) {
  const DWORD states[3] = {0, 0, 0};
  TreeViewFillCheckTree(tree, states, kRows, 2, 3, 1);
  // This notification is built by hand and given straight to the handler, so it does not count in
  // panel.changes.
  NMTVKEYDOWN key{};
  key.hdr.hwndFrom = tree;
  key.hdr.code = TVN_KEYDOWN;
  key.wVKey = VK_SPACE;
  // Starts as TRUE, so that the FALSE below proves the handler wrote it.
  BOOL changed = TRUE;
  EXPECT_TRUE(TreeViewCheckNotify(tree, &key.hdr, &changed)) << "no selection: still handled";
  EXPECT_FALSE(changed);
  HTREEITEM a = Root(0), x = TreeItem(tree, a, TVGN_CHILD), y = TreeItem(tree, x, TVGN_NEXT);
  Click(TreePoint(tree, y, TVHT_ONITEMLABEL));
  EXPECT_EQ(TreeImage(tree, y), 1u) << "one click on the label";
  DoubleClick(TreePoint(tree, y, TVHT_ONITEMLABEL));
  EXPECT_EQ(TreeImage(tree, y), 2u);
  Click(TreePoint(tree, x, TVHT_ONITEMSTATEICON));
  EXPECT_EQ(TreeImage(tree, x), 2u);
  EXPECT_EQ(TreeImage(tree, a), 2u);
  // The space key works on the caret item, so x is made that first.
  SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(x));
  SetFocus(tree);
  PressKey(VK_SPACE);
  EXPECT_EQ(TreeImage(tree, x), 1u);
  EXPECT_EQ(TreeImage(tree, a), 3u);
  // The double click on y, the click on x's icon and the space key; the single click on y's label
  // adds nothing.
  EXPECT_EQ(panel.changes, 3);
}

TEST_F(Lists, ChoiceListInRadioMode) {
  panel.kind = CPanel::kChoice;
  HWND list = panel.AddList(LVS_REPORT | LVS_SINGLESEL);
  // The mode is set before Prepare and Fill, which both depend on it: 1 gives radios, 0 check
  // boxes.
  panel.choice.SetMode(1);
  panel.choice.Prepare(list, nullptr, FALSE);
  EXPECT_EQ(SendMessageW(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0), LVS_EX_FULLROWSELECT);
  const WCHAR *const *columns[] = {kNames};
  // Two rows are set, but a radio list can show one: the first, row 1, is chosen.
  const DWORD states[3] = {0, 1, 1};
  panel.choice.Fill(list, columns, states, 3, 1, nullptr);
  EXPECT_EQ(ListViewGetRadio(list), 1);
  // Holds the states as they were passed in. The list gives back 0, 1, 0, so the third value
  // differs and changed must be TRUE.
  DWORD read[3] = {0, 1, 1};
  BOOL changed = FALSE;
  EXPECT_EQ(panel.choice.GetStates(list, read, 3, &changed), 3);
  EXPECT_EQ(std::vector<DWORD>(read, read + 3), (std::vector<DWORD>{0, 1, 0}));
  EXPECT_TRUE(changed);
  Click(ListPoint(list, 2, LVHT_ONITEMSTATEICON));
  EXPECT_EQ(ListViewGetRadio(list), 2);
  // The panel starts both fields at -2, so these values show that OnNotify reported the row
  // clicked and its new image, 2 for chosen.
  EXPECT_EQ(panel.lastItem, 2);
  EXPECT_EQ(panel.lastImage, 2);
}

TEST_F(Lists, ChoiceListInCheckModeGreysUnavailableItems) {
  panel.kind = CPanel::kChoice;
  HWND list = panel.AddList(LVS_REPORT);
  panel.choice.SetMode(0);
  panel.choice.Prepare(list, nullptr, FALSE);
  const WCHAR *const second[] = {u"a", u"b", u"c"};
  const WCHAR *const *columns[] = {kNames, second};
  const WCHAR *const headers[] = {u"Name", u"Kind"};
  const DWORD states[3] = {1, 0, 1};
  panel.choice.Fill(list, columns, states, 3, 2, headers);
  HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
  EXPECT_EQ(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0), 2);
  const DWORD available[3] = {1, 0, 1};
  panel.choice.SetAvailable(list, available, 3);
  // A drawing request for row 1, built by hand at the stage where a cell's colours can be set. The
  // handler must put grey in clrText and return CDRF_NEWFONT, which makes the control use it.
  NMLVCUSTOMDRAW draw{};
  draw.nmcd.hdr.hwndFrom = list;
  draw.nmcd.hdr.code = NM_CUSTOMDRAW;
  draw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT | CDDS_SUBITEM;
  draw.nmcd.dwItemSpec = 1;
  BOOL changed = FALSE;
  // The two null pointers show that a caller may leave out the item and image results.
  EXPECT_EQ(panel.choice.OnNotify(list, &draw.nmcd.hdr, &changed, nullptr, nullptr), CDRF_NEWFONT);
  EXPECT_EQ(draw.clrText, GetSysColor(COLOR_GRAYTEXT));
  Click(ListPoint(list, 1, LVHT_ONITEMSTATEICON));
  EXPECT_EQ(ListImage(list, 1), 1u) << "not available";
  // The same click on an available row does work: row 0 goes from checked, image 2, to unchecked,
  // image 1.
  Click(ListPoint(list, 0, LVHT_ONITEMSTATEICON));
  EXPECT_EQ(ListImage(list, 0), 1u);
}

}  // namespace
