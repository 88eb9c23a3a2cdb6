// Tree-list geometry: column and row sizes from the data, measuring, expanding and collapsing,
// the expand-state bits, smooth scrolling, the scroll records and the walk over parents.
#include <cstring>
#include <memory>
#include <gtest/gtest.h>
#include <win32/qvtest.h>
#include <win32/win32.h>

#include "treelist/fakedata.h"
#include "treelist/treelistview.h"

namespace {

using treelisttest::Column;
using treelisttest::Events;
using treelisttest::FakeData;
using treelisttest::Host;

// Measures "X" at run time in the font the expected sizes are built on, so the tests hold whatever
// Arial the system supplies. A row is expected to be this height plus 5, the header this height
// plus 4.
int HeightOfX() {
  LOGFONTW f{};
  f.lfHeight = 24;
  std::memcpy(f.lfFaceName, u"Arial", sizeof(u"Arial"));
  HFONT font = CreateFontIndirectW(&f);
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE x{};
  GetTextExtentPoint32W(dc, u"X", 1, &x);
  // The font has to leave the DC before DeleteObject, because GDI does not delete a font that is
  // still selected.
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  DeleteObject(font);
  return x.cy;
}

class TreeList : public ::testing::Test {
 protected:
  // Releases the view before its host window and the data, and pumps the messages left over from
  // closing. Tests that loop over cases call it by hand. It leaves view and data pointing at
  // released objects, so such a loop must null or replace both before the next call.
  void TearDown() override {
    if (view) view->Release();
    host.reset();
    if (data) data->Release();
    qvtest::ui::Pump();
  }
  // The fixture owns the first reference of the new object and TearDown gives it back. A previous
  // object is overwritten without a release, so the caller has to release it first.
  FakeData *Data(std::vector<Column> columns, std::vector<int> parents) {
    data = new FakeData;
    data->columns = std::move(columns);
    data->parents = std::move(parents);
    return data;
  }
  // Style, events and data are set before Create, so events raised while the start layout is built
  // already reach the events member. Without an earlier Data call the view starts with null data.
  void Make(int width = 400, int height = 300, int style = TLVS_MULTISELECT) {
    host = std::make_unique<Host>(width, height);
    view = new iTreeListView;
    view->SetStyle(style);
    view->SetEvents(&events);
    view->SetData(data);
    ASSERT_EQ(view->Create(host.get(), nullptr), S_OK);
  }
  // Whether the point of the view's client area waits to be painted.
  bool Invalid(int x, int y) {
    // GetUpdateRgn fills an existing region, hence the empty one made first. FALSE asks for no
    // background erase, so the query does not disturb what is being tested.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    GetUpdateRgn(view->Window(), region, FALSE);
    bool inside = PtInRegion(region, x, y);
    DeleteObject(region);
    return inside;
  }

  FakeData *data = nullptr;
  Events events;
  std::unique_ptr<Host> host;
  iTreeListView *view = nullptr;
};

TEST_F(TreeList, ColumnWidthsFromTheData) {
  struct Case {
    const char *name;
    Column column;
    std::vector<int> parents;
    int width;
  };
  // An answer of 3 from the fill column still ends at the 9 of an empty title. An owner-drawn 40
  // becomes 41. Each tree level adds 16: the chain {-1, 0, 1} is three levels deep and gives 48 +
  // 10 + 1 = 59, top-level items alone give 27.
  const Case cases[] = {
      {"empty title", Column{u"", 0}, {-1}, 9},
      {"fill column answering 3", Column{u"", TLIF_FILLWIDTH, 3}, {-1}, 9},
      {"owner-drawn column", Column{u"", TLIF_OWNERDRAW, 40}, {-1}, 41},
      {"tree column three levels deep", Column{u"", TLIF_TREE}, {-1, 0, 1}, 3 * 16 + 10 + 1},
      {"tree column of top-level items", Column{u"", TLIF_TREE}, {-1, -1}, 16 + 10 + 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    view = nullptr;
    data = nullptr;
    Data({c.column}, c.parents);
    Make();
    ASSERT_EQ(view->ColumnCount(), 1u);
    EXPECT_EQ(view->ColumnWidth(0), c.width);
  }
}

TEST_F(TreeList, RowsAndHeaderFromTheHeightOfX) {
  Data({Column{u"Name", 0}, Column{u"Value", 0}}, {-1, -1, -1});
  Make();
  int x = HeightOfX();
  ASSERT_EQ(view->RowCount(), 3u);
  // Rows follow one another without a gap, so the total checked below is exactly three row
  // heights.
  for (unsigned r = 0; r < 3; ++r) EXPECT_EQ(view->RowHeight(r), x + 5);
  EXPECT_EQ(view->TotalHeight(), 3 * (x + 5));
  EXPECT_EQ(view->HeaderHeight(), x + 4);
  EXPECT_GT(view->ColumnWidth(0), 9);  // the title's width plus 10 and the grid line
}

// A multi-line text in every item: a measured row grows to two lines.
TEST_F(TreeList, LongListsAreMeasuredOnlyWhereTheyAreSeen) {
  // The two counts lie on either side of the limit: with 10000 items even the last row is
  // measured, with 10001 it keeps the plain one-line height until it is seen.
  for (unsigned items : {10000u, 10001u}) {
    SCOPED_TRACE(items);
    TearDown();
    view = nullptr;
    Data({Column{u"Text", TLIF_MULTILINE}}, std::vector<int>(items, -1));
    data->defaultText = [](unsigned, unsigned) { return std::u16string(u"first\nsecond"); };
    Make(400, 300, TLVS_MULTISELECT | TLVS_MEASURE);
    int plain = HeightOfX() + 5;
    EXPECT_GT(view->RowHeight(0), plain);
    if (items <= 10000)
      EXPECT_GT(view->RowHeight(items - 1), plain);
    else
      EXPECT_EQ(view->RowHeight(items - 1), plain);
  }
}

// Item 0 starts collapsed over `children` children; ten top-level items follow.
std::vector<int> Parents(int children) {
  // Parents(2) gives {-1, 0, 0} and ten more -1: 13 items, of which 11 are rows while item 0 is
  // collapsed.
  std::vector<int> parents{-1};
  for (int i = 0; i < children; ++i) parents.push_back(0);
  for (int i = 0; i < 10; ++i) parents.push_back(-1);
  return parents;
}

TEST_F(TreeList, ExpandingScrollsTheRowsBelowWhenTheirColoursStay) {
  // Row colours alternate. Two new rows leave every row below with its colour, so its pixels can
  // be moved; three new rows swap the colours and force a repaint.
  for (int children : {2, 3}) {
    SCOPED_TRACE(children);
    TearDown();
    view = nullptr;
    // A title wider than any item text: the column does not grow when the children come in.
    Data({Column{u"A tree column with a long title", TLIF_TREE}}, Parents(children));
    // The key is column first, then item. The cell's flags replace the column's here, so TLIF_TREE
    // is given again beside TLIF_COLLAPSED.
    data->cellFlags[{0, 0}] = TLIF_TREE | TLIF_COLLAPSED;
    data->defaultText = [](unsigned, unsigned item) { return u"item " + std::u16string(1, char16_t(u'0' + item % 10)); };
    Make();
    ASSERT_EQ(view->RowCount(), 11u);
    EXPECT_FALSE(view->IsExpanded(0));
    events.expanded.clear();
    // Paints what is pending and then validates the rest, so that an invalid point found later can
    // only come from ExpandItem.
    UpdateWindow(view->Window());
    ValidateRect(view->Window(), nullptr);
    view->ExpandItem(0, true);
    EXPECT_EQ(view->RowCount(), 11u + unsigned(children));
    ASSERT_EQ(events.expanded.size(), 1u);
    RECT client{};
    GetClientRect(view->Window(), &client);
    // Far below the new rows: scrolled pixels with an even count, repainted with an odd one.
    EXPECT_EQ(Invalid(20, client.bottom - 2), children % 2 == 1);
  }
}

TEST_F(TreeList, CollapsedStartStatesAndTheirBits) {
  // 0 { 1 { 2 }, 3 }, 4 { 5 }, 6, 7 { 8 }
  Data({Column{u"Tree", TLIF_TREE}}, {-1, 0, 1, 0, -1, 4, -1, -1, 7});
  // Closing item 4 hides only its child 5, which leaves 8 of the 9 items as rows.
  data->cellFlags[{0, 4}] = TLIF_TREE | TLIF_COLLAPSED;
  Make();
  EXPECT_EQ(view->RowCount(), 8u);
  ASSERT_EQ(events.collapsed.size(), 1u);
  EXPECT_EQ(events.collapsed[0], 4u);
  // The filler 0xEE shows which bytes the call writes. The size goes in as the room available and
  // comes back as the bytes used: 9 items need 2.
  unsigned char bits[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  unsigned size = 4;
  ASSERT_EQ(view->GetExpandState(bits, &size), S_OK);
  EXPECT_EQ(size, 2u);
  // The first item is the highest bit of the first byte: 0x80 for item 0, 0x40 for item 1 and 0x01
  // for item 7 make 0xC1. Items without children have a 0 bit.
  EXPECT_EQ(bits[0], 0xC1);  // items 0, 1 and 7 open; 4 closed
  EXPECT_EQ(bits[1], 0x00);  // item 8: the ninth bit
  EXPECT_EQ(bits[2], 0xEE);
  // A buffer that is too short is no error: the call fills the one byte it was given and leaves
  // the next alone.
  size = 1;
  bits[1] = 0xEE;
  ASSERT_EQ(view->GetExpandState(bits, &size), S_OK);
  EXPECT_EQ(size, 1u);
  EXPECT_EQ(bits[1], 0xEE);
  EXPECT_EQ(view->GetExpandState(nullptr, &size), E_INVALIDARG);
  EXPECT_EQ(view->GetExpandState(bits, nullptr), E_POINTER);

  // Round trip: 0 closed, 4 open.
  const unsigned char next[2] = {0x49, 0x00};
  ASSERT_EQ(view->SetExpandState(next, 2), S_OK);
  size = 2;
  view->GetExpandState(bits, &size);
  EXPECT_EQ(bits[0], 0x49);  // 1 keeps its bit inside the closed 0; 4 and 7 open
  // With 0 closed and 4 open the rows are 0, 4, 5, 6, 7 and 8.
  EXPECT_EQ(view->RowCount(), 6u);
}

TEST_F(TreeList, UpdateCellInsideACollapsedSubtreeIsNotLaidOut) {
  Data({Column{u"Tree", TLIF_TREE}}, {-1, 0, 0});
  data->cellFlags[{0, 0}] = TLIF_TREE | TLIF_COLLAPSED;
  Make();
  // Arguments are column, then item. Item 2 is hidden under the closed item 0 and column 1 does
  // not exist; both answer S_FALSE, not an error.
  EXPECT_EQ(view->UpdateCell(0, 2), S_FALSE);
  EXPECT_EQ(view->UpdateCell(0, 0), S_OK);
  EXPECT_EQ(view->UpdateCell(1, 0), S_FALSE);
}

TEST_F(TreeList, RevealingInsideTwoCollapsedParentsOpensTheChainAtOnce) {
  // 0 { 1 { 2 } }, 3
  Data({Column{u"Tree", TLIF_TREE}}, {-1, 0, 1, -1});
  data->cellFlags[{0, 0}] = TLIF_TREE | TLIF_COLLAPSED;
  data->cellFlags[{0, 1}] = TLIF_TREE | TLIF_COLLAPSED;
  Make();
  ASSERT_EQ(view->RowCount(), 2u);
  events.expanded.clear();
  // Item 2 is reached through 1 and 0, both closed. The events arrive from the inner parent
  // outwards, 1 before 0, and one call shows all four rows.
  view->RevealItem(2);
  EXPECT_EQ(view->RowCount(), 4u);
  EXPECT_EQ(view->ItemOfRow(2), 2u);
  ASSERT_EQ(events.expanded.size(), 2u);
  EXPECT_EQ(events.expanded[0], 1u);
  EXPECT_EQ(events.expanded[1], 0u);
}

TEST_F(TreeList, ParentsThatFormACycleCountOnlyDownwards) {
  // 0 names 2 as its parent, 1 names 0, 2 names 1: only the links to lower indexes hold.
  Data({Column{u"Tree", TLIF_TREE}}, {2, 0, 1});
  Make();
  EXPECT_EQ(view->Level(0), 0u);
  EXPECT_EQ(view->Level(1), 1u);
  EXPECT_EQ(view->Level(2), 2u);
  // Closing 0 hides 1 and 2, so the selection below has to open the chain again. A walk that
  // followed the link from 0 to 2 would never end.
  view->CollapseItem(0, true);
  EXPECT_EQ(view->RowCount(), 1u);
  unsigned item = 2;
  int column = 0;
  EXPECT_EQ(view->SetSelection(&column, &item, 1), S_OK);  // reveals 2 through its parents
  EXPECT_EQ(view->RowCount(), 3u);
  // Gives up the fixture's reference before Data overwrites the pointer; the view still holds the
  // old object until SetData exchanges it.
  data->Release();
  Data({Column{u"Tree", TLIF_TREE}}, {1, 0});  // a parent after its child: no parent
  view->SetData(data);
  data->Release();  // the view holds it
  // Without this TearDown would release the object a second time.
  data = nullptr;
  EXPECT_EQ(view->Level(0), 0u);
  EXPECT_EQ(view->Level(1), 1u);
}

TEST_F(TreeList, SmoothScrollingSteps) {
  Data({Column{u"Text", 0}}, std::vector<int>(400, -1));
  data->defaultText = [](unsigned, unsigned) { return std::u16string(u"row"); };
  Make();
  // Collects the pixels moved by each step. SmoothScroll makes the first step itself and each
  // WM_TIMER sent makes one more, so the result does not depend on real time.
  auto steps = [&](int distance) {
    std::vector<int> moves;
    int before = view->Origin().y;
    view->SmoothScroll(0, distance);
    // The origin's y goes negative as the view scrolls down, so old minus new is a positive
    // distance.
    moves.push_back(before - view->Origin().y);
    // The limit of 100 ticks ends the loop if the scroll stops short of its target.
    for (int i = 0; i < 100 && view->Origin().y != before - distance; ++i) {
      int at = view->Origin().y;
      SendMessageW(view->Window(), WM_TIMER, iTreeListView::kSmoothTimer, 0);
      moves.push_back(at - view->Origin().y);
    }
    return moves;
  };
  EXPECT_EQ(steps(5), (std::vector<int>{1, 1, 1, 1, 1}));
  // 200 pixels are 16 steps of 12, which is 192, and a last step of 8.
  std::vector<int> long_ = steps(200);
  int total = 0;
  for (size_t i = 0; i < long_.size(); ++i) {
    total += long_[i];
    if (i + 1 < long_.size()) {
      EXPECT_EQ(long_[i], 12) << i;
    }
  }
  EXPECT_EQ(total, 200);
  EXPECT_EQ(long_.back(), 8);
  // Both scrolls add up: 5 + 200.
  EXPECT_EQ(view->ScrollRecord(SB_VERT).nPos, 205);
}

TEST_F(TreeList, ScrollRecordsShorterThan28BytesAreRefused) {
  Data({Column{u"Text", 0}}, std::vector<int>(100, -1));
  Make();
  SCROLLINFO info;
  // The 0x55 filler shows what a refused read does: cbSize stays, the mask and the values become
  // 0.
  std::memset(&info, 0x55, sizeof info);
  info.cbSize = 24;
  info.fMask = SIF_ALL;
  EXPECT_FALSE(view->GetScrollInfo(view->Window(), SB_VERT, &info));
  EXPECT_EQ(info.cbSize, 24u);
  EXPECT_EQ(info.fMask, 0u);
  EXPECT_EQ(info.nMax, 0);
  info = SCROLLINFO{24, SIF_POS, 0, 0, 0, 50, 0};
  EXPECT_EQ(view->SetScrollInfo(view->Window(), SB_VERT, &info, FALSE), 0);
  EXPECT_EQ(view->ScrollRecord(SB_VERT).nPos, 0);
  // The full size is accepted, and the call returns the new position. SIF_POS alone leaves the
  // range as the view set it, which the read below confirms.
  info = SCROLLINFO{sizeof info, SIF_POS, 0, 0, 0, 50, 0};
  EXPECT_EQ(view->SetScrollInfo(view->Window(), SB_VERT, &info, FALSE), 50);
  SCROLLINFO read{sizeof read, SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(view->GetScrollInfo(view->Window(), SB_VERT, &read));
  EXPECT_EQ(read.nPos, 50);
  // The range counts from 0 and includes its end, hence the total height minus 1.
  EXPECT_EQ(read.nMax, view->TotalHeight() - 1);
}

TEST_F(TreeList, EmptyViewAndTheEmptyData) {
  Make();
  int count = -1;
  EXPECT_EQ(view->GetSelectedCount(&count), S_OK);
  EXPECT_EQ(count, 0);
  unsigned char bits[2] = {};
  unsigned size = 2;
  EXPECT_EQ(view->GetExpandState(bits, &size), S_OK);
  EXPECT_EQ(size, 0u);
  EXPECT_FALSE(GetWindowLongPtrW(view->Window(), GWL_STYLE) & (WS_VSCROLL | WS_HSCROLL));
  iTLDdummy *empty = new iTLDdummy;
  // Both start at 1 so that a sum of 0 shows they were written.
  int columns = 1, items = 1;
  EXPECT_EQ(empty->GetSize(&columns, &items), S_OK);
  EXPECT_EQ(columns + items, 0);
  EXPECT_EQ(empty->SetText(0, 0, u"x"), E_NOTIMPL);
  // The null text is checked first, so it answers E_POINTER and not E_NOTIMPL.
  EXPECT_EQ(empty->SetText(0, 0, nullptr), E_POINTER);
  unsigned parent = 77;
  EXPECT_EQ(empty->GetParent(0, &parent), S_FALSE);
  // S_FALSE means no parent, and the output keeps its old value.
  EXPECT_EQ(parent, 77u);
  EXPECT_EQ(empty->Release(), 0u);
}

TEST_F(TreeList, SetColumnWidthsKeepsFillColumnsUnlessForced) {
  Data({Column{u"A", 0}, Column{u"Fill", TLIF_FILLWIDTH, 100}, Column{u"C", 0}}, {-1});
  Make();
  int fillEdge = view->ColumnLeft(2);
  // Unforced, the 20 for the fill column is passed over, and the 0 leaves column 2 at the width it
  // had.
  const int widths[3] = {60, 20, 0};
  int before2 = view->ColumnWidth(2);
  EXPECT_EQ(view->SetColumnWidths(widths, 3), S_OK);
  EXPECT_EQ(view->ColumnWidth(0), 60);
  EXPECT_EQ(view->ColumnLeft(2), fillEdge);  // the fill column took up the change
  EXPECT_EQ(view->ColumnWidth(2), before2);
  view->SetColumnWidths(widths, 3, true);
  EXPECT_EQ(view->ColumnWidth(1), 20);
  // Goes in as the room in the array and comes back as the number of columns.
  unsigned count = 5;
  int read[5] = {};
  EXPECT_EQ(view->GetColumnWidths(read, &count), S_OK);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(read[0], 60);
}

}  // namespace

// New data with fewer rows while the view is scrolled far down (a filter leaving part of a
// long list): the view is not left past the end of the rows. The last row ends at the client's
// bottom, or the first row starts at its top when every row fits; a view not scrolled stays.
namespace {

struct ShorterDataCase {
  const char *name;
  int rowsBefore, rowsAfter;
  bool scrolledToEnd;
};
// GoogleTest finds this by its name and prints the case's name in place of the raw bytes of the
// struct.
void PrintTo(const ShorterDataCase &c, std::ostream *out) { *out << c.name; }
class TreeListShorterData : public TreeList, public ::testing::WithParamInterface<ShorterDataCase> {};

TEST_P(TreeListShorterData, TheViewIsNotLeftPastTheLastRow) {
  const ShorterDataCase &c = GetParam();
  Data({Column{u"Text", 0}}, std::vector<int>(size_t(c.rowsBefore), -1));
  data->defaultText = [](unsigned, unsigned) { return std::u16string(u"row"); };
  Make();
  // Asks for the whole height, more than there is to scroll, so the view ends at its last rows.
  if (c.scrolledToEnd) view->ScrollBy(0, view->TotalHeight());
  const int before = view->Origin().y;
  FakeData *shorter = new FakeData;
  shorter->columns = {Column{u"Text", 0}};
  shorter->parents = std::vector<int>(size_t(c.rowsAfter), -1);
  shorter->defaultText = data->defaultText;
  // The scrolled view gets the shorter data in place, which is the moment its old origin may lie
  // past the new end.
  ASSERT_EQ(view->SetData(shorter), S_OK);
  RECT client{};
  GetClientRect(view->Window(), &client);
  const int height = client.bottom - client.top;
  if (!c.scrolledToEnd) {
    EXPECT_EQ(view->Origin().y, before);
  } else if (view->TotalHeight() <= height) {
    EXPECT_EQ(view->Origin().y, 0);
  } else {
    // The origin is 0 or negative. With 1000 pixels of rows in a client of 300 it has to be -700.
    EXPECT_EQ(view->TotalHeight() + view->Origin().y, height) << "the last row ends at the client's bottom";
  }
  EXPECT_EQ(view->ScrollRecord(SB_VERT).nPos, -view->Origin().y);
  view->SetData(nullptr);
  // The fixture does not know this object, so TearDown releases only the first one.
  shorter->Release();
}

const ShorterDataCase kShorterDataCases[] = {
    {"ManyRowsLeft", 400, 50, true},
    {"AllRowsFit", 400, 5, true},
    {"NotScrolled", 400, 50, false},
};
// The names become part of the test names, so they may hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(Table, TreeListShorterData, ::testing::ValuesIn(kShorterDataCases),
                         [](const ::testing::TestParamInfo<ShorterDataCase> &info) { return std::string(info.param.name); });

}  // namespace
