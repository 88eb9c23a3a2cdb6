// Grid layout and behaviour without input: part rectangles, hit codes, cursor moves,
// the editor's rules, the column menu's widths and long cell texts.
#include <memory>
#include <string>
#include <gtest/gtest.h>
#include <win32/qvtest.h>
#include <win32/win32.h>

#include "grid/chart.h"
#include "grid/gridhost.h"

namespace {

using gridtest::Listener;
using gridtest::Parent;
using gridtest::Table;

// RECT is a plain Windows structure without a comparison operator.
bool Equal(const RECT &a, const RECT &b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Part 1 is the cell area, 3 the column header and 4 the row header. Without a window there is no
// client area to measure, so the parts are laid out in a square of 100 by 100; a header switched
// off shrinks to an empty strip.
TEST(GridParts, WithoutWindowUsesAHundredSquare) {
  CChartControl grid;
  RECT r{};
  grid.GetPartRect(&r, 1);
  EXPECT_TRUE(Equal(r, RECT{grid.RowHeaderWidth(), grid.ColumnHeaderHeight(), 100, 100}));
  grid.SetStyle(CHS_NOCOLUMNHEADER);
  grid.GetPartRect(&r, 3);
  EXPECT_EQ(r.top, r.bottom);
  grid.GetPartRect(&r, 1);
  EXPECT_EQ(0, r.top);  // the first row starts at the client's top
  grid.SetStyle(CHS_NOROWHEADER);
  grid.GetPartRect(&r, 4);
  EXPECT_EQ(r.left, r.right);
}

// No data handler is set here, so the grid's built-in one answers.
TEST(GridParts, NewGridShowsOneEmptyCellTitledZero) {
  CChartControl grid;
  EXPECT_EQ(1, grid.ColumnCount());
  EXPECT_EQ(1, grid.RowCount());
  EXPECT_EQ(std::u16string(u"0"), grid.DataHandler()->GetColumnTitle(0));
  EXPECT_EQ(std::u16string(u""), grid.DataHandler()->GetText(0, 0));
}

TEST(GridParts, CurrentCellRectCutAtTheRightOnly) {
  Table table(3, 20);
  CChartControl grid;
  grid.SetDataHandler(&table);
  grid.SetStyle(CHS_NOROWHEADER | CHS_NOCOLUMNHEADER);
  // Column 0 keeps the standard width of 50, so column 1 runs from 50 to 130 and its rectangle is
  // cut at 100.
  grid.SetColumnWidth(1, 80, FALSE);  // 50 + 80 reaches beyond 100
  grid.current = tagCELL{1, 9};
  RECT r{};
  grid.GetPartRect(&r, 8);
  EXPECT_EQ(50, r.left);
  EXPECT_EQ(100, r.right);
  EXPECT_GT(r.bottom, 100);  // the bottom is not cut
  // Column -1 means the whole row, whose rectangle spans the full width.
  grid.current = tagCELL{-1, 0};
  grid.GetPartRect(&r, 8);
  EXPECT_EQ(0, r.left);
  EXPECT_EQ(100, r.right);
}

TEST(GridWidths, TenPixelsAtLeastAndNoChangeAnswersZero) {
  Table table(3, 2);
  CChartControl grid;
  grid.SetDataHandler(&table);
  // The answer is the change in width, not the new width: 3 is raised to the minimum of 10, and 10
  // - 50 = -40. Asking for 10 again changes nothing and gives 0.
  EXPECT_EQ(-40, grid.SetColumnWidth(1, 3, FALSE));
  EXPECT_EQ(0, grid.SetColumnWidth(1, 10, FALSE));
  int widths[3] = {};
  // The range 0 to 9 is cut to the three columns there are, so the small array suffices; the
  // result is the number written.
  EXPECT_EQ(3, grid.GetColumnWidths(widths, 0, 9));
  EXPECT_EQ(10, widths[1]);
  // Column 5 does not exist, which also answers 0.
  EXPECT_EQ(0, grid.SetColumnWidth(5, 30, FALSE));
}

TEST(GridWidths, RowTitlesTakeDataColumnZero) {
  Table table(3, 4);
  table.rowTitles = true;
  CChartControl grid;
  grid.SetStyle(CHS_ROWTITLES);
  grid.SetDataHandler(&table);
  EXPECT_EQ(2, grid.ColumnCount());
}

class GridWindow : public ::testing::Test {
 protected:
  // Tests call this first, with the styles they need. The ASSERT leaves only this function when
  // creation fails, not the calling test.
  void Make(int columns, int rows, DWORD windowStyle, int width = 400, int height = 300) {
    parent = std::make_unique<Parent>(width + 40, height + 40);
    table = std::make_unique<Table>(columns, rows);
    grid = std::make_unique<CChartControl>();
    RECT r{0, 0, width, height};
    ASSERT_TRUE(grid->Create(WS_CHILD | WS_VISIBLE | windowStyle, &r, parent->window));
    grid->SetDataHandler(table.get());
    qvtest::ui::Pump();
  }
  // The grid goes first: it points to the table and is a child of the parent's window.
  void TearDown() override {
    grid.reset();
    table.reset();
    parent.reset();
  }
  std::unique_ptr<Parent> parent;
  std::unique_ptr<Table> table;
  std::unique_ptr<CChartControl> grid;
};

// A distance in pixels from the column's right edge, negative to the left, with the hit code
// expected there.
struct HitCase {
  const char *name;
  int dx;
  int code;
};

class GridHits : public GridWindow, public ::testing::WithParamInterface<HitCase> {};

// Code 6 is the border where a column can be gripped, 3 the header beside it. One pixel to the
// right and two to the left still belong to the border, three on either side do not.
TEST_P(GridHits, BesideAColumnBorder) {
  Make(4, 3, 0);
  RECT cell{};
  grid->GetCellRect(1, 0, &cell);
  int border = cell.right + 1;  // the column's right edge: one past its grid line
  tagCELL found{};
  EXPECT_EQ(GetParam().code, grid->HitTest(POINT{border + GetParam().dx, 2}, &found));
  if (GetParam().code == 6) {
    // The border belongs to the column on its left, even when the point already lies over column
    // 2.
    EXPECT_EQ(1, found.column);
  }
}

INSTANTIATE_TEST_SUITE_P(Grid, GridHits,
                         ::testing::Values(HitCase{"OneRight", 1, 6}, HitCase{"ThreeRight", 3, 3},
                                           HitCase{"TwoLeft", -2, 6}, HitCase{"ThreeLeft", -3, 3}),
                         [](const ::testing::TestParamInfo<HitCase> &info) { return std::string(info.param.name); });

// Code 5 is the corner, 2 a cell, 4 the row header and 0 no part at all, including points outside
// the client area.
TEST_F(GridWindow, HitCodesOfTheParts) {
  Make(4, 3, 0);
  tagCELL found{};
  EXPECT_EQ(5, grid->HitTest(POINT{2, 2}, &found));
  RECT cell{};
  grid->GetCellRect(2, 1, &cell);
  EXPECT_EQ(2, grid->HitTest(POINT{cell.left + 3, cell.top + 3}, &found));
  EXPECT_EQ(2, found.column);
  EXPECT_EQ(1, found.row);
  EXPECT_EQ(4, grid->HitTest(POINT{2, cell.top + 3}, &found));
  EXPECT_EQ(0, grid->HitTest(POINT{390, 290}, &found));  // beyond the last column and row
  EXPECT_EQ(0, grid->HitTest(POINT{-1, 5}, &found));
}

TEST_F(GridWindow, RightOnTheLastColumnWrapsToTheNextRow) {
  Make(3, 4, 0);
  grid->SetCurrentCell(2, 0, 0);
  // TRUE as third argument lets a step off the row's end go on in the next row, even without
  // CHS_WRAP: (2, 0) becomes (0, 1), and backwards (0, 0) becomes (2, 3).
  EXPECT_NE(0, grid->MoveCursor(1, 0, TRUE, 0));
  EXPECT_EQ(0, grid->Current().column);
  EXPECT_EQ(1, grid->Current().row);
  grid->SetCurrentCell(0, 0, 0);
  grid->MoveCursor(-1, 0, TRUE, 0);  // before the first cell: the last row
  EXPECT_EQ(2, grid->Current().column);
  EXPECT_EQ(3, grid->Current().row);
}

// A step past the last cell first asks the table for one more row through SetSize. If it refuses,
// the cursor returns to row 0; if it agrees, four rows become five and the cursor enters row 4.
TEST_F(GridWindow, WrapPastTheLastRowAsksTheDataOrWrapsAround) {
  Make(3, 4, CHS_WRAP);
  grid->SetCurrentCell(2, 3, 0);
  grid->MoveCursor(1, 0, TRUE, 0);  // refused: back to the first row
  EXPECT_GE(table->sizeRequests, 1);
  EXPECT_EQ(0, grid->Current().row);
  table->growable = true;
  grid->SetCurrentCell(2, 3, 0);
  grid->MoveCursor(1, 0, TRUE, 0);
  EXPECT_EQ(5, table->rowCount);
  EXPECT_EQ(5, grid->RowCount());
  EXPECT_EQ(0, grid->Current().column);
  EXPECT_EQ(4, grid->Current().row);
}

TEST_F(GridWindow, WithoutWrapTheCursorStopsAtTheEdges) {
  Make(3, 4, 0);
  grid->SetCurrentCell(2, 3, 0);
  // Zero reports that the cursor did not move; the position checked below stays at the last cell.
  EXPECT_EQ(0, grid->MoveCursor(1, 0, FALSE, 0));
  EXPECT_EQ(0, grid->MoveCursor(0, 1, FALSE, 0));
  EXPECT_EQ(2, grid->Current().column);
  EXPECT_EQ(3, grid->Current().row);
}

TEST_F(GridWindow, LeavingAtTheEdgeFocusesTheNextTabStop) {
  Make(2, 2, 0);
  grid->SetStyle(grid->Style() | CHS_LEAVEATEDGE | CHS_LEAVEATEDGE2);
  // Has no WS_TABSTOP and comes before the button, so the search for the next stop must pass over
  // it.
  HWND plain = CreateWindowExW(0, u"Static", u"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, parent->window, nullptr,
                               nullptr, nullptr);
  HWND next = CreateWindowExW(0, u"Button", u"OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 10, 10, parent->window,
                              nullptr, nullptr, nullptr);
  grid->SetCurrentCell(1, 1, 0);
  grid->MoveCursor(1, 0, FALSE, 0);
  EXPECT_EQ(next, GetFocus());
  DestroyWindow(next);
  DestroyWindow(plain);
}

// The last two members are the expected result; readOnly is compared only when the editor is
// shown.
struct EditorCase {
  const char *name;
  DWORD style;
  bool readOnlyCell, noEditCell;
  bool shown, readOnly;
};

class GridEditorRules : public GridWindow, public ::testing::WithParamInterface<EditorCase> {};

TEST_P(GridEditorRules, EditorFollowsStyleAndFlags) {
  const EditorCase &c = GetParam();
  Make(3, 3, c.style);
  // The flags have to be set before SetCurrentCell, since that call opens the editor by them.
  if (c.readOnlyCell) table->readOnlyColumn = 1;
  if (c.noEditCell) table->noEditColumn = 1;
  SetFocus(grid->Window());
  grid->SetCurrentCell(1, 1, 0);
  HWND edit = grid->EditWindow();
  // A missing edit window and a hidden one both count as not shown.
  bool visible = edit && IsWindowVisible(edit);
  EXPECT_EQ(c.shown, visible);
  if (visible) {
    EXPECT_EQ(c.readOnly, (GetWindowLongPtrW(edit, GWL_STYLE) & ES_READONLY) != 0);
  }
}

// The cell's flags narrow what the style permits: a read-only cell still shows its editor but
// locked, while a no-edit cell shows none even under CHS_EDITABLE. CHS_EDITONCURRENT alone gives a
// locked editor everywhere.
INSTANTIATE_TEST_SUITE_P(
    Grid, GridEditorRules,
    ::testing::Values(EditorCase{"Editable", CHS_EDITABLE, false, false, true, false},
                      EditorCase{"ReadOnlyCellUnderEditable", CHS_EDITABLE, true, false, true, true},
                      EditorCase{"ViewOnlyStyle", CHS_EDITONCURRENT, false, false, true, true},
                      EditorCase{"NoEditCell", CHS_EDITABLE, false, true, false, false},
                      EditorCase{"NoEditingStyle", 0, false, false, false, false}),
    [](const ::testing::TestParamInfo<EditorCase> &info) { return std::string(info.param.name); });

TEST_F(GridWindow, UnchangedTextStoresNothing) {
  Make(3, 3, CHS_EDITABLE);
  Listener listener;
  grid->SetNotifyHandler(&listener);
  SetFocus(grid->Window());
  grid->SetCurrentCell(1, 1, 0);
  ASSERT_TRUE(grid->EditWindow());
  // Leaving the cell is the moment when an edited text would be stored; here the editor still
  // holds "c1r1".
  grid->MoveCursor(1, 0, TRUE, 0);
  EXPECT_TRUE(table->setTexts.empty());
  EXPECT_TRUE(listener.changed.empty());
  // The listener is local and dies before TearDown destroys the grid, so it must be detached here.
  grid->SetNotifyHandler(nullptr);
}

TEST_F(GridWindow, ViewOnlyEditorNeverStores) {
  Make(3, 3, CHS_EDITONCURRENT);
  SetFocus(grid->Window());
  grid->SetCurrentCell(1, 1, 0);
  ASSERT_TRUE(grid->EditWindow());
  // ES_READONLY stops only the user's typing; SetWindowTextW still changes the text. So the editor
  // really differs from the cell, and the grid itself must decline to store it.
  SetWindowTextW(grid->EditWindow(), u"anders");
  grid->MoveCursor(1, 0, TRUE, 0);
  EXPECT_TRUE(table->setTexts.empty());
}

// A grid whose column menu answers a chosen command instead of tracking a popup.
class MenuGrid : public CChartControl {
 public:
  // Notes the texts of the menu's items before answering, so a test can check what was offered.
  // The list is cleared on each call; if it stays empty, no menu was tracked.
  UINT TrackColumnMenu(HMENU menu, POINT) override {
    items.clear();
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
      WCHAR text[64] = {};
      GetMenuStringW(menu, UINT(i), text, 64, MF_BYPOSITION);
      items.emplace_back(text);
    }
    return answer;
  }
  UINT answer = 0;
  std::vector<std::u16string> items;
};

TEST(GridColumnMenu, StandardWidthIsHalfTheClient) {
  Parent parent(700, 300);
  Table table(3, 3);
  table.info[CCI_HEADERMENU] = 1;
  MenuGrid grid;
  RECT r{0, 0, 601, 200};
  ASSERT_TRUE(grid.Create(WS_CHILD | WS_VISIBLE, &r, parent.window));
  // Takes the window's edges away, so that the client area is as wide as the window; the ASSERT on
  // 601 below relies on it.
  grid.SetEdgeStyle(grid.Window(), 0x1, 0x1E);
  grid.SetDataHandler(&table);
  RECT client{};
  GetClientRect(grid.Window(), &client);
  ASSERT_EQ(601, client.right);
  RECT cell{};
  grid.GetCellRect(0, -1, &cell);
  // Command 2 is the standard width: half the client width in whole pixels, 601 / 2 = 300.
  grid.answer = 2;
  grid.OnRButtonDown(0, POINT{cell.left + 5, 3});
  // An ASSERT, because the checks below index up to item 3.
  ASSERT_GE(grid.items.size(), 4u);
  EXPECT_EQ(u"Sortieren", grid.items[0]);
  EXPECT_EQ(u"Standardbreite", grid.items[2]);
  EXPECT_EQ(u"Optimale Breite", grid.items[3]);
  int widths[1] = {};
  grid.GetColumnWidths(widths, 0, 0);
  EXPECT_EQ(300, widths[0]);
}

// Two ways in which a chosen sort has no effect: the parent's nonzero answer to CHN_HEADERMENU
// keeps the menu from appearing, and a table that returns 0 from Sort leaves the selection as it
// was.
TEST(GridColumnMenu, ParentCanCancelAndRefusedSortChangesNothing) {
  Parent parent(500, 300);
  Table table(3, 5);
  table.info[CCI_HEADERMENU] = 1;
  table.sortable = false;
  MenuGrid grid;
  RECT r{0, 0, 400, 200};
  ASSERT_TRUE(grid.Create(WS_CHILD | WS_VISIBLE | CHS_MULTISELECT, &r, parent.window));
  grid.SetDataHandler(&table);
  tagCELL cells[] = {{0, 1}, {0, 3}};
  grid.SetSelection(cells, 2);
  RECT cell{};
  grid.GetCellRect(0, -1, &cell);
  parent.answers[CHN_HEADERMENU] = 1;
  grid.answer = 1;
  grid.OnRButtonDown(0, POINT{cell.left + 5, 3});
  EXPECT_TRUE(grid.items.empty());
  EXPECT_EQ(0, table.sorts);
  parent.answers.clear();
  grid.OnRButtonDown(0, POINT{cell.left + 5, 3});
  // The table counts the request even though it refuses it. A sort carried out would have turned
  // rows 1 and 3 into 3 and 1.
  EXPECT_EQ(1, table.sorts);
  EXPECT_EQ(1, grid.Selection()[0].row);
  EXPECT_EQ(3, grid.Selection()[1].row);
}

// A long text goes out in several parts, and the result is the number drawn. With a paint area
// only 50 pixels wide the first part already reaches past its right edge, so the other two are
// left out.
TEST(GridText, LongTextDrawnInThreeParts) {
  std::u16string text(2500, u'x');
  HDC dc = CreateCompatibleDC(nullptr);
  RECT box{0, 0, 100000, 20}, paint{0, 0, 100000, 20};
  EXPECT_EQ(3, DrawCellText(dc, 2, 0, box, text.c_str(), int(text.size()), paint));
  RECT narrow{0, 0, 50, 20};
  EXPECT_EQ(1, DrawCellText(dc, 2, 0, box, text.c_str(), int(text.size()), narrow));
  DeleteDC(dc);
}

}  // namespace

namespace {

// Table data whose size query fails after writing garbage.
class BrokenSize : public iChartTableData {
 public:
  BrokenSize() : iChartTableData(nullptr) {}
  // The sizes written are plausible on purpose: a handler that ignored the failure code would show
  // a grid of 4 by 4 instead of an empty one.
  HRESULT GetSize(int *columns, int *rows) override {
    *columns = 4;
    *rows = 4;
    return E_FAIL;
  }
};

TEST(GridTableData, FailingSizeShowsAnEmptyGrid) {
  auto *data = new BrokenSize;
  cTableDataHandler handler(data);
  // Gives up the test's own reference; from here the handler's reference keeps the data alive.
  data->Release();
  CChartControl grid;
  grid.SetDataHandler(&handler);
  EXPECT_EQ(0, grid.ColumnCount());
  EXPECT_EQ(0, grid.RowCount());
  // Detached while the handler still exists, so the grid ends without a pointer to it.
  grid.SetDataHandler(nullptr);
}

}  // namespace
