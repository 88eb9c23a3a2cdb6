// A tree-list view over 2,000 items in three levels, end to end: a tree column with check
// boxes and collapsed items, a multi-line column, an owner-drawn column and a fill column;
// its capture, the expand-state round trip, revealing an item, column widths and a new font.
#include <cstring>
#include <memory>
#include <string>
#include <gtest/gtest.h>
#include <win32/qvtest.h>
#include <win32/win32.h>

#include "treelist/fakedata.h"
#include "treelist/treelistview.h"
#include "user/golden.h"

namespace {

using treelisttest::Column;
using treelisttest::Events;
using treelisttest::FakeData;
using treelisttest::Host;

constexpr unsigned kTops = 80, kChildren = 4, kGrandChildren = 5;
constexpr unsigned kPerTop = 1 + kChildren * (1 + kGrandChildren);

// 80 top-level items, each with 4 children of 5 children: 2,000 items. Every third top-level
// item and every first child start collapsed.
FakeData *ThreeLevels() {
  auto *data = new FakeData;
  data->columns = {Column{u"Segment", TLIF_TREE | TLIF_SORTUP}, Column{u"Note", TLIF_MULTILINE | TLIF_SORTDOWN},
                   Column{u"Score", TLIF_OWNERDRAW, 60}, Column{u"Comment", TLIF_FILLWIDTH, 150}};
  for (unsigned t = 0; t < kTops; ++t) {
    unsigned top = unsigned(data->parents.size());
    data->parents.push_back(-1);
    data->cellFlags[{0, top}] = TLIF_TREE | TLIF_CHECKBOX | (t % 3 == 0 ? TLIF_COLLAPSED : 0) | (t % 2 ? TLIF_CHECKED : 0);
    for (unsigned c = 0; c < kChildren; ++c) {
      unsigned child = unsigned(data->parents.size());
      data->parents.push_back(int(top));
      data->cellFlags[{0, child}] = TLIF_TREE | TLIF_CHECKBOX | (c == 0 ? TLIF_COLLAPSED : 0) | (c == 2 ? TLIF_CHECKED : 0);
      for (unsigned g = 0; g < kGrandChildren; ++g) {
        unsigned leaf = unsigned(data->parents.size());
        data->parents.push_back(int(child));
        data->cellFlags[{0, leaf}] = TLIF_TREE | TLIF_CHECKBOX;
      }
    }
  }
  data->defaultText = [](unsigned column, unsigned item) -> std::u16string {
    std::u16string number;
    for (unsigned n = item + 1; n; n /= 10) number.insert(number.begin(), char16_t(u'0' + n % 10));
    switch (column) {
      case 0:
        return u"Segment " + number;
      case 1:
        return item % 7 == 0 ? u"Two lines\nof note" : u"Note";
      case 3:
        return u"Comment on " + number;
      default:
        return u"";
    }
  };
  return data;
}

HFONT SmallFont() {
  LOGFONTW f{};
  f.lfHeight = -12;
  std::memcpy(f.lfFaceName, u"DejaVu Sans", sizeof(u"DejaVu Sans"));
  return CreateFontIndirectW(&f);
}

TEST(TreeListEndToEnd, ThreeLevelsOfTwoThousandItems) {
  FakeData *data = ThreeLevels();
  ASSERT_EQ(data->parents.size(), 2000u);
  Events events;
  Host host(560, 380);
  auto *view = new iTreeListView;
  view->SetStyle(TLVS_MULTISELECT | TLVS_MEASURE);
  view->SetEvents(&events);
  view->SetData(data);
  ASSERT_EQ(view->Create(&host, nullptr), S_OK);

  // Every third top-level item closed with its subtree; every first child closed.
  unsigned closedTops = (kTops + 2) / 3;
  unsigned expectedRows = kTops + (kTops - closedTops) * (kChildren + (kChildren - 1) * kGrandChildren);
  EXPECT_EQ(view->RowCount(), expectedRows);
  EXPECT_TRUE(GetWindowLongPtrW(view->Window(), GWL_STYLE) & WS_VSCROLL);

  // A new font rescales the rows of the standard height and every column.
  TEXTMETRICW before{}, after{};
  HDC dc = GetDC(view->Window());
  HGDIOBJ old = SelectObject(dc, view->Font());
  GetTextMetricsW(dc, &before);
  HFONT small = SmallFont();
  SelectObject(dc, small);
  GetTextMetricsW(dc, &after);
  SelectObject(dc, old);
  ReleaseDC(view->Window(), dc);
  int standard = -1;
  for (unsigned r = 0; r < 20 && standard < 0; ++r)
    if (view->RowHeight(r) == before.tmHeight + 5) standard = int(r);
  int widthBefore = view->ColumnWidth(1);
  SendMessageW(view->Window(), WM_SETFONT, reinterpret_cast<WPARAM>(small), TRUE);
  EXPECT_EQ(view->HeaderHeight(), after.tmHeight + 2);
  if (standard >= 0) {
    EXPECT_GE(view->RowHeight(unsigned(standard)), after.tmHeight + 5);
  }
  EXPECT_GE(view->ColumnWidth(1), MulDiv(widthBefore - 1, after.tmAveCharWidth, before.tmAveCharWidth) + 1);

  // Fill columns keep their width when the others change.
  int fillRight = view->TotalWidth();
  const int widths[4] = {view->ColumnWidth(0) + 30, 0, 0, 5};
  EXPECT_EQ(view->SetColumnWidths(widths, 4), S_OK);
  EXPECT_EQ(view->TotalWidth(), fillRight);
  unsigned item = 4;  // a leaf of the first child of the closed first top-level item
  int column = 0;
  events.expanded.clear();
  EXPECT_EQ(view->SetSelection(&column, &item, 1), S_OK);
  EXPECT_EQ(events.expanded.size(), 2u);
  EXPECT_EQ(view->ItemOfRow(4), 4u);
  EXPECT_EQ(view->Origin().y, 0);
  SetFocus(view->Window());
  usertest::ExpectMatchesGolden(view->Window(), "classlib_treelist_view");

  // The expand state read back after a change and written again restores the rows.
  std::vector<unsigned char> saved(250);
  unsigned size = unsigned(saved.size());
  ASSERT_EQ(view->GetExpandState(saved.data(), &size), S_OK);
  EXPECT_EQ(size, 250u);
  unsigned rows = view->RowCount();
  view->CollapseItem(0, true);
  EXPECT_LT(view->RowCount(), rows);
  ASSERT_EQ(view->SetExpandState(saved.data(), size), S_OK);
  EXPECT_EQ(view->RowCount(), rows);

  view->Release();
  data->Release();
  DeleteObject(small);
}

}  // namespace
