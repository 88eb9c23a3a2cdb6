// The header control on its own, and list-view drawing: the custom-draw stages and a golden
// capture of check boxes with custom colours.
#include <cstdlib>
#include <gtest/gtest.h>

#include "gdi/surface_dc.h"
#include "listview_support.h"
#include "support/test_env.h"
#include "golden.h"

using namespace lvtest;
using qvtest::ui::Pump;

namespace {

using usertest::ExpectMatchesGolden;

// Three items of 60 pixels fill 0 to 180 of the 300-pixel header, leaving the rest empty. The hit
// tests, the click and the drag below all rely on these widths.
HWND MakeHeader(HWND parent) {
  HWND h = CreateWindowExW(0, WC_HEADERW, u"", WS_CHILD | WS_VISIBLE | HDS_BUTTONS, 0, 0, 300, 24, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(5)), nullptr, nullptr);
  for (int i = 0; i < 3; ++i) {
    HDITEMW item{};
    item.mask = HDI_TEXT | HDI_WIDTH | HDI_LPARAM;
    item.pszText = const_cast<LPWSTR>(i == 0 ? u"One" : i == 1 ? u"Two" : u"Three");
    item.cxy = 60;
    item.lParam = 100 + i;
    SendMessageW(h, HDM_INSERTITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
  }
  return h;
}

TEST_F(ListTest, HeaderItemsOrderLayoutAndHitTests) {
  HWND h = MakeHeader(parent_);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(SendMessageW(h, HDM_GETITEMCOUNT, 0, 0), 3);
  WCHAR text[8] = {};
  HDITEMW get{};
  get.mask = HDI_TEXT | HDI_WIDTH | HDI_LPARAM | HDI_ORDER;
  get.pszText = text;
  get.cchTextMax = 8;
  ASSERT_TRUE(SendMessageW(h, HDM_GETITEMW, 1, reinterpret_cast<LPARAM>(&get)));
  EXPECT_EQ(std::u16string(text), u"Two");
  EXPECT_EQ(get.cxy, 60);
  EXPECT_EQ(get.lParam, 101);
  EXPECT_EQ(get.iOrder, 1);

  // The array lists item indexes from left to right, so "Three" comes first and item 0 now spans
  // 60 to 120.
  int order[] = {2, 0, 1};
  EXPECT_TRUE(SendMessageW(h, HDM_SETORDERARRAY, 3, reinterpret_cast<LPARAM>(order)));
  EXPECT_EQ(SendMessageW(h, HDM_ORDERTOINDEX, 0, 0), 2);
  RECT r;
  SendMessageW(h, HDM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
  EXPECT_EQ(r.left, 60);
  // Index 0 appears twice and 2 is absent, so the call is refused and the previous order stays, as
  // the hit tests below confirm.
  int bad[] = {0, 0, 1};
  EXPECT_FALSE(SendMessageW(h, HDM_SETORDERARRAY, 3, reinterpret_cast<LPARAM>(bad)));

  // In the order 2, 0, 1, x = 30 is on item 2, and 119 is just inside the right edge of item 0,
  // where its divider is. 250 lies past the last item at 180, and y = 40 is below the 24-pixel
  // header.
  struct Case {
    POINT p;
    UINT flags;
    int item;
  } cases[] = {{{30, 5}, HHT_ONHEADER, 2}, {{119, 5}, HHT_ONDIVIDER, 0}, {{250, 5}, HHT_NOWHERE, -1},
               {{10, 40}, HHT_BELOW, -1}};
  for (const Case &c : cases) {
    HDHITTESTINFO hit{c.p, 0, 0};
    EXPECT_EQ(SendMessageW(h, HDM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), c.item);
    EXPECT_EQ(hit.flags, c.flags);
  }

  // HDM_LAYOUT places the header at the top of the area, writes that position to `pos` and moves
  // the top of `area` down by the header's height.
  RECT area{0, 0, 200, 100};
  WINDOWPOS pos{};
  HDLAYOUT layout{&area, &pos};
  ASSERT_TRUE(SendMessageW(h, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&layout)));
  EXPECT_GT(pos.cy, 0);
  EXPECT_EQ(pos.cx, 200);
  EXPECT_EQ(area.top, pos.cy);

  EXPECT_TRUE(SendMessageW(h, HDM_DELETEITEM, 0, 0));
  EXPECT_EQ(SendMessageW(h, HDM_GETITEMCOUNT, 0, 0), 2);
  // Deleting item 0 renumbers items 1 and 2 to 0 and 1, so the order 2, 0, 1 becomes 1, 0.
  int left[2] = {};
  EXPECT_TRUE(SendMessageW(h, HDM_GETORDERARRAY, 2, reinterpret_cast<LPARAM>(left)));
  EXPECT_EQ(left[0], 1);
  EXPECT_EQ(left[1], 0);
}

TEST_F(ListTest, HeaderClicksAndDividerDrags) {
  HWND h = MakeHeader(parent_);
  // x = 90 is the middle of item 1, and x = 60 is the divider that sizes item 0.
  POINT click{90, 10}, divider{60, 10};
  ClientToScreen(h, &click);
  ClientToScreen(h, &divider);
  qvtest::ui::Click(click.x, click.y);
  Pump();
  auto clicked = std::find_if(Notes().begin(), Notes().end(), [](const Note &n) { return n.code == HDN_ITEMCLICKW; });
  ASSERT_NE(clicked, Notes().end());
  EXPECT_EQ(clicked->item, 1);

  Notes().clear();
  qvtest::ui::Drag(divider, {divider.x + 30, divider.y});
  Pump();
  std::vector<UINT> codes = Codes();
  // Stops the test here if too few codes came, because front and back are not allowed on an empty
  // vector.
  ASSERT_GE(codes.size(), 3u);
  EXPECT_EQ(codes.front(), static_cast<UINT>(HDN_BEGINTRACKW));
  EXPECT_EQ(codes.back(), static_cast<UINT>(HDN_ENDTRACKW));
  EXPECT_NE(std::find(codes.begin(), codes.end(), static_cast<UINT>(HDN_TRACKW)), codes.end());
  EXPECT_NE(std::find(codes.begin(), codes.end(), static_cast<UINT>(HDN_ITEMCHANGEDW)), codes.end());
  HDITEMW get{};
  get.mask = HDI_WIDTH;
  SendMessageW(h, HDM_GETITEMW, 0, reinterpret_cast<LPARAM>(&get));
  // 60 pixels plus the drag of 30.
  EXPECT_EQ(get.cxy, 90);

  // A parent that refuses the change keeps the width.
  Answer() = [](NMHDR *n) -> LRESULT { return n->code == HDN_ITEMCHANGINGW; };
  // The mask is still HDI_WIDTH, so only the width is offered, and a non-zero answer to
  // HDN_ITEMCHANGINGW refuses it. Reading the item again replaces the 10 in `get`, so the last
  // check sees the header's own value.
  get.cxy = 10;
  EXPECT_FALSE(SendMessageW(h, HDM_SETITEMW, 0, reinterpret_cast<LPARAM>(&get)));
  SendMessageW(h, HDM_GETITEMW, 0, reinterpret_cast<LPARAM>(&get));
  EXPECT_EQ(get.cxy, 90);
}

// Custom drawing as the check lists use it: items and sub-items each asked, colours honoured.
LRESULT CustomColours(NMHDR *h) {
  if (h->code != NM_CUSTOMDRAW) return 0;
  auto *cd = reinterpret_cast<NMLVCUSTOMDRAW *>(h);
  // Each stage is asked for by the answer to the one before: the whole list first, then each item,
  // then each sub-item. Answering CDRF_DODEFAULT early would end the chain.
  switch (cd->nmcd.dwDrawStage) {
    case CDDS_PREPAINT: return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT:
      // Item 3 is left undrawn and gets no sub-item stage.
      if (cd->nmcd.dwItemSpec == 3) return CDRF_SKIPDEFAULT;
      return CDRF_NOTIFYSUBITEMDRAW;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
      // Item 1 gets red text in both columns, while item 2 gets a yellow background in the second
      // column only.
      if (cd->nmcd.dwItemSpec == 1) cd->clrText = RGB(200, 0, 0);
      if (cd->nmcd.dwItemSpec == 2 && cd->iSubItem == 1) cd->clrTextBk = RGB(255, 255, 0);
      return CDRF_NEWFONT;
  }
  return CDRF_DODEFAULT;
}

TEST_F(ListTest, CustomDrawAsksEachItemAndSubItem) {
  HWND list = MakeList(LVS_REPORT, LVS_EX_CHECKBOXES);
  for (auto *t : {u"a", u"b", u"c", u"d"}) Add(list, t, 0, u"x");
  Answer() = CustomColours;
  // Lets the first painting finish and drops its notes, so that the InvalidateRect and
  // UpdateWindow below produce exactly one pass to compare.
  Pump();
  Notes().clear();
  InvalidateRect(list, nullptr, TRUE);
  UpdateWindow(list);
  std::vector<std::tuple<DWORD, int, int>> seen;
  // dwItemSpec has no meaning in the stage for the whole list, so the item is recorded as 0 there
  // to keep the comparison stable.
  for (const Note &n : Notes())
    if (n.code == NM_CUSTOMDRAW) seen.emplace_back(n.stage, n.stage == CDDS_PREPAINT ? 0 : n.item, n.sub);
  std::vector<std::tuple<DWORD, int, int>> want = {{CDDS_PREPAINT, 0, 0}};
  for (int i = 0; i < 4; ++i) {
    want.emplace_back(CDDS_ITEMPREPAINT, i, 0);
    // Item 3 answers CDRF_SKIPDEFAULT, so its sequence ends after the item stage. In all there are
    // 1 + 3 * 3 + 1 = 11 entries.
    if (i == 3) break;
    want.emplace_back(CDDS_ITEMPREPAINT | CDDS_SUBITEM, i, 0);
    want.emplace_back(CDDS_ITEMPREPAINT | CDDS_SUBITEM, i, 1);
  }
  EXPECT_EQ(seen, want);
}

TEST_F(ListTest, CheckBoxesAndCustomColoursMatchGolden) {
  HWND list = MakeList(LVS_REPORT | LVS_SHOWSELALWAYS, LVS_EX_CHECKBOXES | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  const char16_t *names[] = {u"Spelling", u"Terminology", u"Numbers", u"Hidden"};
  const char16_t *sizes[] = {u"12", u"7", u"0", u"3"};
  for (int i = 0; i < 4; ++i) Add(list, names[i], i, sizes[i]);
  ListView_SetCheckState(list, 0, TRUE);
  ListView_SetCheckState(list, 2, TRUE);
  // LVS_SHOWSELALWAYS keeps this row marked as selected without the focus, which the test never
  // gives to the list.
  ListView_SetItemState(list, 0, LVIS_SELECTED, LVIS_SELECTED);
  Answer() = CustomColours;
  InvalidateRect(list, nullptr, TRUE);
  Pump();
  ExpectMatchesGolden(list, "listview");
}

}  // namespace
