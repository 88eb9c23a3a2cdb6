// A grid over 12 columns and 5,000 rows with row titles, a drop-button column and read-only
// cells in a dialog-like parent, driven by mouse and keyboard: its capture, the selections
// of plain, Shift and Control clicks and of the corner, the notifications, a row appended
// by Tab, a typed cell stored by Tab, and the column menu's sort.
#include <memory>
#include <string>
#include <gtest/gtest.h>
#include <win32/qvtest.h>
#include <win32/win32.h>

#include "grid/chart.h"
#include "grid/gridhost.h"
#include "user/golden.h"

namespace {

using gridtest::Listener;
using gridtest::Parent;
using gridtest::Table;

// Column menu without a popup: the handle and the point are ignored and the preset answer goes
// back as the chosen command, so no modal menu loop can block a test. Set answer before the right
// click.
class MenuGrid : public CChartControl {
 public:
  UINT TrackColumnMenu(HMENU, POINT) override { return answer; }
  UINT answer = 0;
};

// Runs the grid as a real child window under synthetic input. Each test gets its own parent, table
// and grid; the grid receives raw pointers to the table and the listener, which therefore have to
// outlive it or be detached first.
class GridEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    parent = std::make_unique<Parent>(560, 360);
    // Thirteen data columns leave twelve grid columns, because CHS_ROWTITLES takes data column 0
    // for the titles. Grid column 1 thus shows data column 2, for example "c2r0" in row 0.
    table = std::make_unique<Table>(13, 5000);  // data column 0: the row titles
    table->rowTitles = true;
    table->dropColumn = 4;
    table->readOnlyColumn = 6;
    table->info[CCI_ROWMARKER] = 1;
    table->info[CCI_HEADERMENU] = 1;
    grid = std::make_unique<MenuGrid>();
    grid->SetStyle(CHS_ROWTITLES);
    RECT r{10, 10, 530, 310};
    ASSERT_TRUE(grid->Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | CHS_EDITABLE | CHS_MULTISELECT | CHS_ROWTITLES, &r,
                             parent->window));
    grid->SetNotifyHandler(&listener);
    grid->SetDataHandler(table.get());
    SetFocus(grid->Window());
    Pump();
  }
  // The order matters: the listener is detached first, then the grid goes while its table and its
  // parent window still exist. Member destruction alone would not do, since the listener is
  // declared last and would die first.
  void TearDown() override {
    grid->SetNotifyHandler(nullptr);
    grid.reset();
    table.reset();
    parent.reset();
  }
  // The program's loop: the grid's accelerators first.
  void Pump() {
    // Each round empties the message queue and then runs the library's pump; messages posted by
    // that are picked up in the next round. The limit of four keeps the loop finite.
    for (int round = 0; round < 4; ++round) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) return;
        // A message the grid takes as an accelerator must be neither translated nor dispatched, or
        // the key would act twice. The null check allows pumping without a grid.
        if (grid && grid->PreTranslateMessage(&msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
      qvtest::ui::Pump();
    }
  }
  // Takes the middle of the cell's client rectangle and converts it to screen coordinates, which
  // the simulated clicks use. The cell has to be in view, or the click lands elsewhere.
  POINT ScreenOfCell(int column, int row) {
    RECT r{};
    grid->GetCellRect(column, row, &r);
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(grid->Window(), &p);
    return p;
  }
  // The modifiers are held around the click and released in reverse order, so that none stays down
  // for the next click.
  void ClickCell(int column, int row, bool shift = false, bool control = false) {
    POINT p = ScreenOfCell(column, row);
    if (shift) qvtest::ui::KeyDown(VK_SHIFT);
    if (control) qvtest::ui::KeyDown(VK_CONTROL);
    qvtest::ui::Click(p.x, p.y);
    if (control) qvtest::ui::KeyUp(VK_CONTROL);
    if (shift) qvtest::ui::KeyUp(VK_SHIFT);
    Pump();
  }
  std::unique_ptr<Parent> parent;
  std::unique_ptr<Table> table;
  std::unique_ptr<MenuGrid> grid;
  Listener listener;
};

TEST_F(GridEndToEnd, CaptureShowsHeadersLinesMarkerAndSelection) {
  EXPECT_EQ(12, grid->ColumnCount());
  EXPECT_EQ(5000, grid->RowCount());
  tagCELL cells[] = {{1, 2}, {1, 3}, {2, 2}};
  grid->SetSelection(cells, 3);
  // The editor is hidden before the capture, so that neither its field nor a blinking caret can
  // change the picture.
  grid->ShowEditor(FALSE, FALSE);
  Pump();
  usertest::ExpectMatchesGolden(grid->Window(), "classlib_grid_chart");
}

TEST_F(GridEndToEnd, ClicksSelectAndNotify) {
  // Drops the notices collected during set-up, so that the counts below belong to the clicks
  // alone.
  parent->notices.clear();
  ClickCell(2, 3);
  ASSERT_EQ(1, grid->SelectionCount());
  EXPECT_EQ(2, grid->Selection()[0].column);
  EXPECT_EQ(3, grid->Selection()[0].row);
  EXPECT_EQ(1, parent->Count(CHN_SELCHANGING));
  EXPECT_EQ(1, parent->Count(CHN_SELCHANGED));
  ClickCell(2, 3);  // the same cell again: nothing
  EXPECT_EQ(1, parent->Count(CHN_SELCHANGED));
  ClickCell(2, 6, true);  // Shift: the range in the column
  // From row 3, the cell clicked before, to row 6: rows 3, 4, 5 and 6 make four cells.
  EXPECT_EQ(4, grid->SelectionCount());
  ClickCell(5, 1, false, true);  // Control: added
  EXPECT_EQ(5, grid->SelectionCount());
  ClickCell(2, 4, false, true);  // Control on a selected cell among several: removed
  EXPECT_EQ(4, grid->SelectionCount());
  // The corner: the whole used area.
  POINT corner{3, 3};
  ClientToScreen(grid->Window(), &corner);
  qvtest::ui::Click(corner.x, corner.y);
  Pump();
  EXPECT_EQ(-1, grid->Current().column);
  EXPECT_EQ(-1, grid->Current().row);
  // The whole area is one entry with -1 for column and row, not one entry for every cell.
  ASSERT_EQ(1, grid->SelectionCount());
  EXPECT_EQ(-1, grid->Selection()[0].column);
}

TEST_F(GridEndToEnd, ColumnClickAnsweredByTheParentSelectsNothing) {
  RECT header{};
  grid->GetCellRect(3, -1, &header);
  POINT p{(header.left + header.right) / 2, 4};
  ClientToScreen(grid->Window(), &p);
  // ParentProc returns this value for the notification; nonzero tells the grid that the parent has
  // dealt with the click, so the current column stays -1.
  parent->answers[CHN_COLUMNCLICK] = 1;
  qvtest::ui::Click(p.x, p.y);
  Pump();
  EXPECT_EQ(1, parent->Count(CHN_COLUMNCLICK));
  EXPECT_EQ(-1, grid->Current().column);
  ASSERT_FALSE(listener.mouse.empty());
  parent->answers.clear();
  qvtest::ui::Click(p.x + 12, p.y);  // beside the first click: not a double click
  Pump();
  // With the answers cleared the parent returns 0 and the same header selects: column 3 with row
  // -1 stands for the whole column.
  EXPECT_EQ(3, grid->Current().column);
  EXPECT_EQ(-1, grid->Current().row);
}

TEST_F(GridEndToEnd, TypingAndTabStoresTheText) {
  ClickCell(1, 0);
  ASSERT_TRUE(grid->EditWindow());
  ASSERT_TRUE(IsWindowVisible(grid->EditWindow()));
  qvtest::ui::Type(u"neu");
  Pump();
  qvtest::ui::Press(VK_TAB);
  Pump();
  // The table records only texts that differ from the old one, so a single entry means that Tab
  // stored once.
  ASSERT_EQ(1u, table->setTexts.size());
  EXPECT_EQ(u"neu", table->setTexts[0]);
  EXPECT_EQ(u"neu", std::u16string(table->GetText(2, 0)));  // data column = grid column + 1
  ASSERT_EQ(1u, listener.changed.size());
  // The listener is told the grid's column 1, while the table stored under data column 2.
  EXPECT_EQ(1, listener.changed[0].first.column);
  EXPECT_EQ(2, grid->Current().column);
  // Start values that no selection can have, so the checks fail if the message writes nothing. The
  // editor of the next cell must have its whole text selected.
  DWORD start = 1, end = 0;
  SendMessageW(grid->EditWindow(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(0u, start);
  EXPECT_EQ(DWORD(GetWindowTextLengthW(grid->EditWindow())), end);
}

TEST_F(GridEndToEnd, TabOnTheLastCellAsksForARow) {
  grid->SetStyle(grid->Style() | CHS_WRAP);
  // By default the table refuses SetSize; now the step past cell (11, 4999) gets row 5000, and the
  // cursor goes to its first column.
  table->growable = true;
  grid->SetCurrentCell(11, 4999, 0);
  Pump();
  qvtest::ui::Press(VK_TAB);
  Pump();
  EXPECT_EQ(1, table->sizeRequests);
  EXPECT_EQ(5001, grid->RowCount());
  EXPECT_EQ(0, grid->Current().column);
  EXPECT_EQ(5000, grid->Current().row);
}

TEST_F(GridEndToEnd, ColumnMenuSortsTheSelectedRows) {
  tagCELL cells[] = {{2, 1}, {2, 5}, {2, 9}};
  grid->SetSelection(cells, 3);
  grid->answer = 1;
  RECT header{};
  grid->GetCellRect(2, -1, &header);
  // Called directly with a client point in the header. The menu's answer 1 is the sort command,
  // which hands the selected rows to the table.
  grid->OnRButtonDown(0, POINT{header.left + 4, 4});
  EXPECT_EQ(1, table->sorts);
  ASSERT_EQ(3, grid->SelectionCount());
  // Table::Sort turns rows 1, 5, 9 into 9, 5, 1, and the selection follows in that order. The
  // current cell goes along to row 9.
  EXPECT_EQ(9, grid->Selection()[0].row);
  EXPECT_EQ(1, grid->Selection()[2].row);
  EXPECT_EQ(9, grid->Current().row);
}

}  // namespace

namespace {

TEST_F(GridEndToEnd, RightArrowMovesTheCaretThenTheCell) {
  ClickCell(1, 0);
  ASSERT_TRUE(grid->EditWindow());
  // Equal start and end give a bare caret. At 1 of 4 characters the arrow still has text to cross,
  // so the cell stays; at 4 it has none, and the grid moves on.
  SendMessageW(grid->EditWindow(), EM_SETSEL, 1, 1);  // the caret inside "c2r0"
  qvtest::ui::Press(VK_RIGHT);
  Pump();
  EXPECT_EQ(1, grid->Current().column);
  SendMessageW(grid->EditWindow(), EM_SETSEL, 4, 4);  // at the end
  qvtest::ui::Press(VK_RIGHT);
  Pump();
  EXPECT_EQ(2, grid->Current().column);
}

}  // namespace
