// The list refill helper's item data and text access and its owner-drawn list items, with
// and without a frame-drawing object from the item source.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <win32/qvtest.h>

#include "controls.h"
#include "lookframe.h"
#include "windows/checklist.h"

namespace {
using namespace controltest;

// Refills list boxes through CListFill and reads the result back from the control. A refill runs
// from BeginList through SetFillCount and the item writers to EndList: items already in the list
// are reused by index, and those behind the last written one are gone afterwards. The drawing test
// adds a Source, which either lends a LookFrame that records the calls or lends none, so that the
// system colours have to do the work.
const WCHAR *const kNames[] = {u"zero", u"one", u"two", u"three", u"four"};

// Hands out a look for every item (or none) and texts for odd item ids.
class Source : public vListItemSource {
 public:
  explicit Source(LookFrame *look) : look(look) {}
  // The caller receives its own reference and has to release it. Without a look the query fails
  // with a null result, which sends the drawing down its fallback path.
  HRESULT QueryItemDrawFrame(const DRAWITEMSTRUCT *, IDrawFrame **out) override {
    *out = nullptr;
    if (!look) return E_NOINTERFACE;
    look->AddRef();
    *out = look;
    return S_OK;
  }
  const WCHAR *GetItemText(UINT id, ULONG_PTR) override { return id % 2 ? u"from source" : nullptr; }
  // Borrowed: the test keeps the first reference and releases it after the last drawing.
  LookFrame *look;
};

struct ListFill : ::testing::Test {
  // The lists are children of the panel, and each test adds only the styles it needs.
  HWND List(DWORD style = 0) {
    return CreateWindowExW(0, u"ListBox", u"", WS_CHILD | WS_VISIBLE | style, 5, 5, 120, 120, panel.GetHwnd(), nullptr,
                           nullptr, nullptr);
  }
  CPanel panel;
};

TEST_F(ListFill, ItemDataOnlyWriterKeepsItemsThroughTheEnd) {
  HWND list = List(LBS_OWNERDRAWFIXED | LBS_HASSTRINGS);
  for (int i = 0; i < 5; ++i) SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kNames[i]));
  CListFill fill(list);
  ASSERT_TRUE(fill.BeginList());
  // Declares none of the five existing items as filled. Until EndList, GetListCount answers the
  // number filled so far, not what the control still holds.
  fill.SetFillCount(0);
  EXPECT_EQ(fill.GetListCount(), 0);
  fill.SetListItemData(0, 70, FALSE);
  EXPECT_EQ(fill.Filled(), 1);
  fill.SetListItemData(1, 71, TRUE);
  fill.SetListItemData(2, 72, FALSE);
  EXPECT_EQ(fill.GetListCount(), 3);
  fill.EndList();
  // Three of the five items were written, so the refill ends with three. They are the old items
  // with new data.
  ASSERT_EQ(fill.GetListCount(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(fill.GetListItemData(i), 70 + i);
  std::u16string text;
  EXPECT_EQ(fill.GetListItemText(1, text), 3);
  EXPECT_EQ(text, u"one");  // only the data changed
  // An index behind the end returns 0 and also clears the text left by the previous call.
  EXPECT_EQ(fill.GetListItemText(9, text), 0);
  EXPECT_TRUE(text.empty());
  DestroyWindow(list);
}

TEST_F(ListFill, EmptyListGetsEveryItem) {
  HWND list = List();
  CListFill fill(list);
  ASSERT_TRUE(fill.BeginList());
  fill.SetFillCount(0);
  // There is no old item to reuse, so writing only data also has to add an item. Together with the
  // next write this makes two.
  fill.SetListItemData(0, 5, FALSE);
  fill.SetListItem(1, u"b", 6, FALSE);
  fill.EndList();
  EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(fill.GetListItemData(1), 6);
  DestroyWindow(list);
}

TEST_F(ListFill, WriterAnswersTheItemsIndexAndResetEmptiesTheList) {
  HWND list = List();
  CListFill fill(list);
  ASSERT_TRUE(fill.BeginList());
  EXPECT_EQ(fill.SetListItem(0, u"a", 1, FALSE), 0);
  EXPECT_EQ(fill.SetListItem(1, u"b", 2, FALSE), 1);
  // Index 0 was already written in this refill, so its item is exchanged and the answer is again
  // 0, not a new index 2.
  EXPECT_EQ(fill.SetListItem(0, u"c", 3, TRUE), 0);  // replaced in place
  fill.EndList();
  fill.ResetList();
  EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(fill.Items(), 0);
  EXPECT_EQ(fill.Filled(), 0);
  DestroyWindow(list);
}

TEST_F(ListFill, SelectedItemDataAndTheDefault) {
  HWND list = List();
  CListFill fill(list);
  fill.BeginList();
  fill.SetListItem(0, u"a", 40, FALSE);
  fill.SetListItem(1, u"b", 41, FALSE);
  fill.EndList();
  // Nothing is selected yet, so the caller's default comes back.
  EXPECT_EQ(fill.GetSelectedItemData(-1), -1);
  fill.SetListSel(1);
  EXPECT_EQ(fill.GetSelectedItemData(-1), 41);
  DestroyWindow(list);
}

TEST_F(ListFill, DestroyedControlAnswersZeroAndKeepsItsCounts) {
  HWND list = List();
  CListFill fill(list);
  fill.BeginList();
  fill.SetListItem(0, u"a", 1, FALSE);
  // The window goes away in the middle of a refill, so the calls below work on a dead handle.
  DestroyWindow(list);
  fill.SetListItemData(3, 9, TRUE);
  // -1 tells the caller that no item was written. The counts checked below stay at the one item
  // from before.
  EXPECT_EQ(fill.SetListItem(4, u"b", 2, TRUE), -1);
  fill.SetFillCount(0);
  fill.ResetList();
  fill.ResetCombo();
  EXPECT_EQ(fill.Items(), 1);
  EXPECT_EQ(fill.Filled(), 1);
  EXPECT_EQ(fill.GetListCount(), 0);
  // A destroyed control answers 0, unlike a living list without a selection, which gives the
  // default.
  EXPECT_EQ(fill.GetSelectedItemData(-1), 0);
  EXPECT_EQ(fill.GetListItemData(0), 0);
  std::u16string text = u"x";
  EXPECT_EQ(fill.GetListItemText(0, text), 0);
  EXPECT_TRUE(text.empty());
  MEASUREITEMSTRUCT measure{};
  // A marker value that shows the height is left alone when there is no control to measure for.
  measure.itemHeight = 77;
  fill.MeasureListItem(&measure);
  EXPECT_EQ(measure.itemHeight, 77u);
}

TEST_F(ListFill, OwnerDrawnListRefilledFromFiveToThreeDrawsItsFocusedItemThroughTheLook) {
  HWND list = List(LBS_OWNERDRAWFIXED | LBS_HASSTRINGS);
  for (int i = 0; i < 5; ++i) SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kNames[i]));
  CListFill fill(list);
  fill.BeginList();
  fill.SetFillCount(0);
  // The names are written in reverse, so the old items get new texts: "four", "three" and "two"
  // with the data 0, 1 and 2.
  for (int i = 0; i < 3; ++i) fill.SetListItem(i, kNames[4 - i], i, FALSE);
  fill.EndList();
  ASSERT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 3);
  MEASUREITEMSTRUCT measure{};
  fill.MeasureListItem(&measure);
  EXPECT_GT(measure.itemHeight, 2u);

  HDC screen = GetDC(list);
  // Drawing goes into a memory bitmap, so single pixels can be read back whatever is on the
  // screen.
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 120, 20);
  HGDIOBJ old = SelectObject(dc, bitmap);
  DRAWITEMSTRUCT item{};
  item.CtlType = ODT_LISTBOX;
  item.hwndItem = list;
  item.hDC = dc;
  item.rcItem = RECT{0, 0, 120, 20};
  auto *look = new LookFrame;
  Source withLook(look), plain(nullptr);
  // The expected pairs are kind and state as LookFrame records them. A selected item draws one
  // control, focus adds DFCS_HOT to its state, and an item with neither draws none.
  struct Case {
    UINT id, state;
    std::vector<std::pair<UINT, UINT>> controls;
  } cases[] = {
      {1, ODS_FOCUS | ODS_SELECTED, {{102u, UINT(DFCS_HOT | DFCS_TRANSPARENT)}}},
      {0, ODS_SELECTED, {{102u, UINT(DFCS_TRANSPARENT)}}},
      {2, 0, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.id);
    look->controls.clear();
    // The look's draw counter runs on over all cases, so each case compares with the value before
    // it.
    const int draws = look->draws;
    item.itemID = c.id;
    item.itemState = c.state;
    fill.DrawListItem(&withLook, &item);
    EXPECT_EQ(look->controls, c.controls);
    // The look is opened once for each item, even when no control is drawn, as for item 2.
    EXPECT_EQ(look->draws, draws + 1);
  }
  // Without a look: the system's highlight fills a selected item.
  item.itemID = 0;
  item.itemState = ODS_SELECTED;
  fill.DrawListItem(&plain, &item);
  EXPECT_EQ(GetPixel(dc, 60, 1), GetSysColor(COLOR_HIGHLIGHT));
  item.itemState = 0;
  fill.DrawListItem(&plain, &item);
  EXPECT_EQ(GetPixel(dc, 60, 1), GetSysColor(COLOR_WINDOW));
  // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
  // back first.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(list, screen);
  look->Release();
  DestroyWindow(list);
}

}  // namespace
