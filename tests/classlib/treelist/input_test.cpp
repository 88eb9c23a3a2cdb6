// Tree-list input: the selection modes, SetSelection, the hit tests, mouse, keys, commands,
// the header divider, the in-place editor, touch panning and the drop target.
#include <memory>
#include <string>
#include <gtest/gtest.h>
#include <win32/qvtest.h>
#include <win32/win32.h>

#include "treelist/fakedata.h"
#include "treelist/treelistview.h"

namespace {

// Drives a real tree-list view with synthetic input and direct calls, then compares its selection,
// anchor, columns and scroll position with what is expected. A test calls Flat for the data, may
// change its tables, and then calls Make, which builds the host and the view and clears the
// recorded events. Input goes into the message queue and takes effect when Run hands it to the
// view, while gestures and commands are sent straight to its window. The outcome is read through
// Rows, Anchor and the events object. Tables of cases cover the selection modes, the hit tests and
// the editor's movement.
constexpr DWORD kBegin = 1, kEnd = 2, kPan = 4;  // gesture identifiers

using treelisttest::Column;
using treelisttest::Events;
using treelisttest::FakeData;
using treelisttest::Host;

// Holds one counted reference each to view and data, given back in TearDown. The events object is
// a plain member, so it is still there when the view is released.
class Input : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::ui::Pump();
    // With 40 ms, separate clicks in a test are less easily joined into a double click. The
    // setting is system-wide, so TearDown puts back 500, the Windows default.
    SetDoubleClickTime(40);
  }
  void TearDown() override {
    // The view goes first, while its host window and data still exist. Tests that release these
    // themselves set the pointers to null, so nothing is released twice.
    if (view) view->Release();
    host.reset();
    if (data) data->Release();
    qvtest::ui::Pump();
    SetDoubleClickTime(500);
  }
  // Column 0 a tree, 1 editable, 2 plain, 3 editable multi-line; `rows` top-level items with
  // the children given as (parent, count).
  FakeData *Flat(unsigned rows) {
    data = new FakeData;
    data->columns = {Column{u"Tree", TLIF_TREE}, Column{u"Edit", TLIF_EDITABLE}, Column{u"Plain", 0},
                     Column{u"Lines", TLIF_EDITABLE | TLIF_MULTILINE}};
    data->parents.assign(rows, -1);
    data->defaultText = [](unsigned column, unsigned item) {
      // Column 1 of item 27 reads "c1rb", as 27 % 26 = 1 gives 'b'; the texts repeat after 26
      // items.
      return std::u16string(u"c") + char16_t(u'0' + column) + u"r" + char16_t(u'a' + item % 26);
    };
    return data;
  }
  // Needs Flat first, as data is handed to the view before Create. A failed ASSERT here leaves
  // only Make, not the test that called it. The closing Forget drops what creation itself
  // reported, so tests count from zero.
  void Make(int style = TLVS_MULTISELECT, int width = 500, int height = 300) {
    host = std::make_unique<Host>(width, height);
    view = new iTreeListView;
    view->SetStyle(style);
    view->SetEvents(&events);
    view->SetData(data);
    ASSERT_EQ(view->Create(host.get(), nullptr), S_OK);
    qvtest::ui::Pump();
    events.Forget();
  }
  // Gives the selection as row numbers in the view's own order. The view answers with items, which
  // RowOfItem turns into rows; the two differ once a collapsed branch hides items.
  std::vector<unsigned> Rows() {
    int n = 0;
    view->GetSelectedCount(&n);
    std::vector<unsigned> rows;
    for (int i = 0; i < n; ++i) {
      int column = 0, item = 0;
      view->GetSelectedItem(unsigned(i), &column, &item);
      rows.push_back(view->RowOfItem(unsigned(item)));
    }
    return rows;
  }
  // A negative dx means the middle of the cell, otherwise the distance from its left edge. The
  // result is in screen coordinates, as the input functions need, and the row is not scrolled into
  // sight first.
  POINT CellPoint(unsigned column, unsigned row, int dx = -1) {
    RECT r{};
    view->CellRect(column, row, &r);
    POINT p{dx < 0 ? (r.left + r.right) / 2 : r.left + dx, (r.top + r.bottom) / 2};
    ClientToScreen(view->Window(), &p);
    return p;
  }
  // The modifiers go down before the click and up after it, in reverse order, and only then does
  // Run take the messages.
  void Click(POINT p, bool shift = false, bool ctrl = false) {
    if (shift) qvtest::ui::KeyDown(VK_SHIFT);
    if (ctrl) qvtest::ui::KeyDown(VK_CONTROL);
    qvtest::ui::Click(p.x, p.y);
    if (ctrl) qvtest::ui::KeyUp(VK_CONTROL);
    if (shift) qvtest::ui::KeyUp(VK_SHIFT);
    Run();
  }
  // The program's loop: the view's accelerators first.
  void Run() {
    MSG msg{};
    // Peeking ends the loop when the queue is empty, where GetMessage would block the test. A
    // WM_QUIT found here is removed and not posted again.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) break;
      // A message the view takes as an accelerator must not be dispatched too, or one key press
      // would act twice.
      if (!view->TranslateAccelerator(&msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
  }
  void Key(WORD key, bool shift = false, bool ctrl = false) {
    qvtest::ui::Press(key, shift, ctrl);
    Run();
  }
  // The middle of the header band over the right edge of a column, in screen coordinates.
  POINT DividerPoint(unsigned column) {
    RECT client{};
    GetClientRect(view->Window(), &client);
    // The left edge of the next column is the right edge of this one, and Origin adds the sideways
    // scrolling. The header lies above the client area, so half its height is subtracted from the
    // client's top.
    POINT edge{int(view->ColumnLeft(column + 1)) + view->Origin().x, client.top};
    ClientToScreen(view->Window(), &edge);
    edge.y -= view->HeaderHeight() / 2;
    return edge;
  }
  // Sends a gesture message whose record the fake gesture function hands out.
  void Gesture(DWORD id, short x, short y);
  // Clears with mode 0 and row -1, toggles the rows on one by one, then moves the anchor with mode
  // 3. It needs TLVS_MULTISELECT, because a toggle in a single-selection view replaces the
  // selection. A row listed twice would end up off again.
  void Select(const std::vector<unsigned> &rows, int anchorRow) {
    view->SelectRow(-1, false, 0);
    for (unsigned r : rows) view->SelectRow(int(r), false, 1);
    view->SelectRow(anchorRow, false, 3);
    events.Forget();
  }

  FakeData *data = nullptr;
  Events events;
  std::unique_ptr<Host> host;
  iTreeListView *view = nullptr;
};

// ---- SelectRow -----------------------------------------------------------------------------

struct ModeCase {
  const char *name;
  int style;
  std::vector<unsigned> before;
  // The anchor is where the case starts; row and mode go to SelectRow, and row is also the anchor
  // expected afterwards, even when it is -1.
  int anchor, row, mode;
  std::vector<unsigned> after;
  std::vector<unsigned> unselected;
};

class SelectRowModes : public Input, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(SelectRowModes, GiveTheSelectionAndEvents) {
  const ModeCase &c = GetParam();
  Flat(12);
  Make(c.style);
  // The starting selection is built by toggling, which needs multi-selection even for a
  // single-selection case. The case's own style comes back before the call under test.
  view->SetStyle(TLVS_MULTISELECT);
  Select(c.before, c.anchor);
  view->SetStyle(c.style);
  events.Forget();
  view->SelectRow(c.row, false, c.mode);
  EXPECT_EQ(Rows(), c.after);
  EXPECT_EQ(view->Anchor(), c.row);
  // The events report items and the table lists rows; they compare directly because in a flat list
  // item n is in row n.
  EXPECT_EQ(events.unselected, c.unselected);
  // An unchanged selection must raise no event, as when only the anchor moves; any change raises
  // exactly one.
  EXPECT_EQ(events.selections.size(), c.after == c.before ? 0u : 1u);
}

// Mode 0 replaces, 1 toggles, 2 extends from the anchor and 3 moves the anchor alone. A range
// leaves out the anchor's own row: from anchor 3 to row 7 it adds 4 to 7 and keeps the selected 1.
// Without TLVS_MULTISELECT mode 1 acts as mode 0 and mode 3 as mode 2.
const ModeCase kModes[] = {
    {"plain", TLVS_MULTISELECT, {2, 5}, 5, 7, 0, {7}, {2, 5}},
    {"plain_none", TLVS_MULTISELECT, {2, 5}, 5, -1, 0, {}, {2, 5}},
    {"toggle_off", TLVS_MULTISELECT, {2, 5}, 5, 2, 1, {5}, {2}},
    {"toggle_on", TLVS_MULTISELECT, {2, 5}, 5, 9, 1, {2, 5, 9}, {}},
    {"range_down", TLVS_MULTISELECT, {1}, 3, 7, 2, {1, 4, 5, 6, 7}, {}},
    {"range_up", TLVS_MULTISELECT, {9}, 6, 3, 2, {3, 4, 5, 9}, {}},
    {"anchor_only", TLVS_MULTISELECT, {2, 5}, 5, 8, 3, {2, 5}, {}},
    {"single_toggle_is_plain", 0, {4}, 4, 6, 1, {6}, {4}},
    {"single_ctrl_shift_is_range", 0, {4}, 4, 6, 3, {4, 5, 6}, {}},
};

// Names the tests after the cases. GoogleTest wants such names unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Table, SelectRowModes, ::testing::ValuesIn(kModes),
                         [](const ::testing::TestParamInfo<ModeCase> &info) { return std::string(info.param.name); });

// ---- SetSelection --------------------------------------------------------------------------

TEST_F(Input, SetSelectionReportsStaleRowsAndRevealsCollapsedItems) {
  Flat(4);
  // Items 1 and 2 lie under 0, and 4 under 3. The order is depth first, so with everything open
  // item n is in row n.
  data->parents = {-1, 0, 0, -1, 3};
  data->cellFlags[{0, 3}] = TLIF_TREE | TLIF_COLLAPSED;
  Make();
  ASSERT_EQ(view->RowCount(), 4u);  // item 4 hidden under item 3
  int columns[2] = {-1, -1};
  // The first call passes a count of 1 and selects only item 4, whose parent has to open for it;
  // the later call takes both.
  unsigned items[2] = {4, 1};
  EXPECT_EQ(view->SetSelection(columns, items, 1), S_OK);
  EXPECT_EQ(view->RowCount(), 5u);
  EXPECT_EQ(Rows(), std::vector<unsigned>{4});
  ASSERT_EQ(events.selections.size(), 1u);
  EXPECT_EQ(events.selections[0], std::vector<unsigned>{4});

  // Collapsing item 3 leaves row 4 stale: reported as -1/-1 and never as an item.
  view->SetSelection(columns, items, 2);
  // The selected rows are 1 and 4, and closing item 3 leaves only rows 0 to 3.
  view->CollapseItem(3, false);
  int column = 0, item = 0;
  ASSERT_EQ(view->GetSelectedItem(1, &column, &item), S_OK);
  EXPECT_EQ(column, -1);
  EXPECT_EQ(item, -1);
  events.Forget();
  unsigned one = 2;
  view->SetSelection(columns, &one, 1);
  ASSERT_EQ(events.selections.size(), 1u);
  EXPECT_EQ(events.selections[0], std::vector<unsigned>{2});
  EXPECT_EQ(events.unselected, std::vector<unsigned>{1});  // the stale row has no item
}

TEST_F(Input, SelectAllOnlyWithMultiSelection) {
  // Each round builds its own data and view and ends by releasing them and clearing the pointers,
  // so the next Flat and Make lose nothing.
  for (int style : std::vector<int>{TLVS_MULTISELECT, 0}) {
    SCOPED_TRACE(style);
    Flat(5);
    Make(style);
    view->SelectRow(1, false, 0);
    events.Forget();
    SetFocus(view->Window());
    Key('A', false, true);
    // Without multi-selection Ctrl+A leaves row 1 as it was.
    EXPECT_EQ(Rows(), style ? std::vector<unsigned>({0, 1, 2, 3, 4}) : std::vector<unsigned>{1});
    view->Release();
    view = nullptr;
    data->Release();
    data = nullptr;
  }
}

// ---- hit tests -------------------------------------------------------------------------------

struct HitCase {
  const char *name;
  int flags;
  // The depth of the tested item, which is also its item number and its row.
  unsigned level;
  // Each level moves the parts 16 pixels right: at level 2 the expand button is hit at 32 + 3 = 35
  // and missed at 32 + 1 = 33.
  int x;       // from the cell's left edge
  // In the cases, 1 is editable text, 2 the rest of the cell, 3 the expand button and 4 the check
  // box. Text without TLIF_EDITABLE counts as 2.
  int code;
};

class TreeCellHits : public Input, public ::testing::WithParamInterface<HitCase> {};

TEST_P(TreeCellHits, GiveTheCode) {
  const HitCase &c = GetParam();
  Flat(1);
  data->columns[0].title = u"Tree wide enough for a level-two check box and text";
  data->parents.clear();
  // Builds a chain in which each item is the child of the one before. Level 2 gives the parents
  // -1, 0, 1, and the line after the loop adds 2, a child for the tested item, without which there
  // would be nothing to expand.
  for (unsigned l = 0; l <= c.level; ++l) data->parents.push_back(int(l) - 1);
  data->parents.push_back(int(c.level));  // the item under test has a child
  data->cellFlags[{0, c.level}] = c.flags;
  Make();
  // Both start at 9, a value no case expects, so an output left unwritten fails the test.
  unsigned row = c.level, column = 9, hitRow = 9;
  RECT cell{};
  ASSERT_TRUE(view->CellRect(0, row, &cell));
  int mid = (cell.top + cell.bottom) / 2;
  EXPECT_EQ(view->HitTestClient(cell.left + c.x, mid, &column, &hitRow), c.code);
  EXPECT_EQ(column, 0u);
  EXPECT_EQ(hitRow, row);
}

// The check box of the default metrics is 14 wide: text from 16 L + 38.
const HitCase kHits[] = {
    {"text_level0", TLIF_TREE | TLIF_EDITABLE, 0, 20, 1},
    {"before_text_level0", TLIF_TREE | TLIF_EDITABLE, 0, 16, 2},
    {"expand_level0", TLIF_TREE | TLIF_EDITABLE, 0, 8, 3},
    {"expand_level2", TLIF_TREE, 2, 32 + 3, 3},
    {"left_of_expand_level2", TLIF_TREE, 2, 32 + 1, 2},
    {"checkbox_level1", TLIF_TREE | TLIF_CHECKBOX | TLIF_EDITABLE, 1, 16 + 25, 4},
    {"text_after_checkbox_level1", TLIF_TREE | TLIF_CHECKBOX | TLIF_EDITABLE, 1, 16 + 14 + 24, 1},
    {"not_editable_text", TLIF_TREE | TLIF_CHECKBOX, 1, 16 + 60, 2},
};

INSTANTIATE_TEST_SUITE_P(Table, TreeCellHits, ::testing::ValuesIn(kHits),
                         [](const ::testing::TestParamInfo<HitCase> &info) { return std::string(info.param.name); });

// ---- mouse -------------------------------------------------------------------------------------

TEST_F(Input, ClicksBelowTheRowsChangeNothingRightOfTheColumnsClear) {
  Flat(3);
  Make();
  view->SelectRow(1, false, 0);
  events.Forget();
  // Row 2 is the last row, so 200 pixels further down lies beneath the rows.
  POINT below = CellPoint(1, 2);
  below.y += 200;
  Click(below);
  EXPECT_EQ(Rows(), std::vector<unsigned>{1});
  EXPECT_TRUE(events.selections.empty());
  RECT last{};
  view->CellRect(3, 1, &last);
  // Level with the selected row 1, but 20 pixels past the last column: here the click clears the
  // selection.
  POINT right{last.right + 20, (last.top + last.bottom) / 2};
  ClientToScreen(view->Window(), &right);
  Click(right);
  EXPECT_TRUE(Rows().empty());
}

TEST_F(Input, ModifiedClicksFollowTheModes) {
  Flat(10);
  // The taller window keeps rows 7 and 9 within reach of the mouse, as CellPoint does not scroll.
  Make(TLVS_MULTISELECT, 500, 600);
  Click(CellPoint(2, 3));
  // Shift extends from the anchor the first click left at row 3. The clicks use column 2 because
  // it is not editable, so no editor can open.
  Click(CellPoint(2, 7), true);
  EXPECT_EQ(Rows(), std::vector<unsigned>({3, 4, 5, 6, 7}));
  Click(CellPoint(2, 5), false, true);
  EXPECT_EQ(Rows(), std::vector<unsigned>({3, 4, 6, 7}));
  events.Forget();
  // Ctrl and Shift together move only the anchor: no selection event, though the mouse events are
  // still reported.
  Click(CellPoint(2, 9), true, true);
  EXPECT_EQ(Rows(), std::vector<unsigned>({3, 4, 6, 7}));
  EXPECT_EQ(view->Anchor(), 9);
  EXPECT_TRUE(events.selections.empty());
  ASSERT_EQ(events.mouse.size(), 2u);
  EXPECT_EQ(events.mouse[0], (Events::Mouse{WM_LBUTTONDOWN, 2, 9}));
  EXPECT_EQ(events.mouse[1], (Events::Mouse{WM_LBUTTONUP, 2, 9}));
}

TEST_F(Input, DoubleClickTogglesUnlessTheEventsHandleIt) {
  struct Case {
    const char *name;
    bool withEvents;
    HRESULT answer;
    bool toggles;
  };
  // S_OK from OnMouse means the program has dealt with the double click, so the three rows stay.
  // S_FALSE, or no events object, lets the view close item 0, which hides item 1 and leaves two
  // rows.
  const Case cases[] = {{"handled", true, S_OK, false}, {"declined", true, S_FALSE, true}, {"no events", false, S_OK, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Flat(2);
    data->parents = {-1, 0, -1};
    Make();
    if (!c.withEvents) view->SetEvents(nullptr);
    events.mouseAnswer = c.answer;
    qvtest::ui::UseTestClock();
    POINT p = CellPoint(2, 0);
    qvtest::ui::DoubleClick(p.x, p.y);
    Run();
    qvtest::ui::UseRealClock();
    EXPECT_EQ(view->RowCount(), c.toggles ? 2u : 3u);
    view->Release();
    view = nullptr;
    data->Release();
    data = nullptr;
  }
}

// A double click on a row not selected: the view hears the press, the release, the double
// click and the release, as the system sends them, and the row is selected before it opens,
// even when another part of the program looked at the queue for moves only in between.
TEST_F(Input, ADoubleClickOnAnUnselectedRowSelectsItBeforeTheDoubleClick) {
  Flat(3);
  Make();
  // Another row is selected first, so the double click has a selection to change.
  view->SelectRow(0, false, 0);
  qvtest::ui::UseTestClock();
  // Puts 1000 ms, far above the 40 ms double-click time, between earlier input and this, so the
  // first press cannot count as a second click.
  qvtest::ui::AdvanceClock(1000);
  events.Forget();
  const POINT p = CellPoint(2, 2);
  qvtest::ui::DoubleClick(p.x, p.y);
  MSG msg{};
  // The first move is taken; the next look passes the press over and leaves it queued.
  EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE));
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE));
  Run();
  qvtest::ui::UseRealClock();
  const std::vector<Events::Mouse> order = {{WM_LBUTTONDOWN, 2, 2}, {WM_LBUTTONUP, 2, 2}, {WM_LBUTTONDBLCLK, 2, 2},
                                            {WM_LBUTTONUP, 2, 2}};
  EXPECT_EQ(events.mouse, order);
  EXPECT_EQ(Rows(), std::vector<unsigned>{2});
}

// ---- keys --------------------------------------------------------------------------------------

TEST_F(Input, KeysMoveTheAnchor) {
  Flat(40);
  Make();
  // Keyboard input goes to the window with the focus.
  SetFocus(view->Window());
  view->SelectRow(3, false, 0);
  Key(VK_DOWN);
  EXPECT_EQ(view->Anchor(), 4);
  Key(VK_UP);
  Key(VK_UP);
  EXPECT_EQ(view->Anchor(), 2);
  Key(VK_END);
  EXPECT_EQ(view->Anchor(), 39);
  Key(VK_HOME);
  EXPECT_EQ(view->Anchor(), 0);
  Key(VK_UP);
  EXPECT_EQ(view->Anchor(), 0);
  Key(VK_NEXT);
  // The size of a page depends on the font and the window, so only bounds are checked: more than
  // three rows, but not the whole list.
  int page = view->Anchor();
  EXPECT_GT(page, 3);
  EXPECT_LT(page, 39);
  Key(VK_PRIOR);
  EXPECT_EQ(view->Anchor(), 0);
  // Without Shift each move replaces the selection, so only the last row reached is left.
  EXPECT_EQ(Rows(), std::vector<unsigned>{0});
}

TEST_F(Input, ShiftDownShrinksARange) {
  Flat(10);
  Make();
  SetFocus(view->Window());
  // Shift+Down acts on the rows after the anchor, here just row 4. That row is already selected,
  // so it is switched off, and the anchor still moves to it.
  Select({3, 4}, 3);
  Key(VK_DOWN, true);
  EXPECT_EQ(Rows(), std::vector<unsigned>{3});
  EXPECT_EQ(view->Anchor(), 4);
  EXPECT_EQ(events.unselected, std::vector<unsigned>{4});
}

TEST_F(Input, SpaceTogglesCheckBoxesOfTheSelectedRows) {
  Flat(4);
  // Row 1 has two check boxes and gives two events. Row 2 is selected but has none; row 3 has one
  // but is not selected, so it must stay silent.
  data->cellFlags[{0, 1}] = TLIF_TREE | TLIF_CHECKBOX;
  data->cellFlags[{2, 1}] = TLIF_CHECKBOX;
  data->cellFlags[{0, 3}] = TLIF_TREE | TLIF_CHECKBOX;
  Make();
  SetFocus(view->Window());
  Select({1, 2}, 1);
  Key(VK_SPACE);
  EXPECT_EQ(events.cellEvents, (std::vector<std::pair<unsigned, unsigned>>{{0, 1}, {2, 1}}));
}

TEST_F(Input, ReflectionDeclinesCommands) {
  Flat(5);
  Make();
  // S_FALSE declines the command and the anchor stays at 1; the up command is answered S_OK and
  // still moves it to 0.
  events.reflect = [](unsigned command) { return command == iTreeListView::kCmdDown ? S_FALSE : S_OK; };
  view->SelectRow(1, false, 0);
  // In WM_COMMAND a high word of 1 and no window handle mark the command as coming from an
  // accelerator.
  SendMessageW(view->Window(), WM_COMMAND, MAKEWPARAM(iTreeListView::kCmdDown, 1), 0);
  EXPECT_EQ(view->Anchor(), 1);
  SendMessageW(view->Window(), WM_COMMAND, MAKEWPARAM(iTreeListView::kCmdUp, 1), 0);
  EXPECT_EQ(view->Anchor(), 0);
}

// ---- header ------------------------------------------------------------------------------------

TEST_F(Input, DividerDraggedLeftStopsAtEightPixels) {
  Flat(3);
  Make();
  int before = view->ColumnWidth(1);
  POINT edge = DividerPoint(1);
  int column = -1;
  ASSERT_EQ(view->HitTestHeader(edge.x, edge.y, &column), iTreeListView::kHeaderDivider);
  ASSERT_EQ(column, 1);
  // The target is 50 pixels left of the column's own left edge, so the width would come to -50
  // without the lower limit.
  qvtest::ui::Drag(edge, POINT{edge.x - before - 50, edge.y}, 6);
  Run();
  EXPECT_EQ(view->ColumnWidth(1), 8);
  // A capture still held after the drag would keep sending mouse input to this window.
  EXPECT_EQ(GetCapture(), nullptr);

  POINT title = DividerPoint(0);
  // Half a column left of the divider is the middle of the title, where a click counts for the
  // column and does not start a drag.
  title.x -= view->ColumnWidth(0) / 2;
  ASSERT_EQ(view->HitTestHeader(title.x, title.y, &column), iTreeListView::kHeaderColumn);
  EXPECT_EQ(column, 0);
  events.Forget();
  qvtest::ui::Click(title.x, title.y);
  Run();
  EXPECT_EQ(events.headerClicks, std::vector<unsigned>{0});
}

TEST_F(Input, ModalLoopsPostQuitAgain) {
  Flat(3);
  Make();
  // The quit message is waiting before the drag loop starts, so that loop is the one to meet it.
  PostQuitMessage(7);
  POINT edge = DividerPoint(1);
  SendMessageW(view->Window(), WM_NCLBUTTONDOWN, HTMENU, MAKELPARAM(edge.x, edge.y));
  MSG msg{};
  // If the loop kept the message, the program's outer loop would not end. The exit code 7 has to
  // come through as well.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 7u);

  // The press-and-hold test ends on it as a plain click and leaves it queued too.
  PostQuitMessage(9);
  EXPECT_EQ(view->PressAndHoldTest(10, 10, false, TLIF_EDITABLE), iTreeListView::kPressClick);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 9u);
}

TEST_F(Input, EditorBrushIsTheWindowColour) {
  Flat(2);
  Make();
  HDC dc = GetDC(view->Window());
  // An edit control sends this message to its parent to ask for its background brush.
  LRESULT brush = SendMessageW(view->Window(), WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), 0);
  ReleaseDC(view->Window(), dc);
  // GetSysColorBrush hands out a brush the system owns, so the handles can be compared and nobody
  // deletes it.
  EXPECT_EQ(reinterpret_cast<HBRUSH>(brush), GetSysColorBrush(COLOR_WINDOW));
}

// ---- editor ------------------------------------------------------------------------------------

TEST_F(Input, EditorRules) {
  Flat(30);
  // Read-only wins over editable, so BeginEdit answers 0 here, as it does for the plain column 2.
  data->cellFlags[{1, 2}] = TLIF_EDITABLE | TLIF_READONLY;
  Make();
  EXPECT_EQ(view->BeginEdit(1, 2), 0);
  EXPECT_EQ(view->Editor(), nullptr);
  EXPECT_EQ(view->BeginEdit(2, 1), 0);

  // Esc commits.
  ASSERT_EQ(view->BeginEdit(1, 1), 1);
  qvtest::ui::Type(u"new");
  Run();
  Key(VK_ESCAPE);
  EXPECT_EQ(view->Editor(), nullptr);
  EXPECT_EQ(data->texts[std::pair(1u, 1u)], u"new");

  // '&' is typed in a single-line editor.
  ASSERT_EQ(view->BeginEdit(1, 0), 1);
  qvtest::ui::Type(u"a&b");
  Run();
  EXPECT_EQ(view->EndEdit(), 1);
  EXPECT_EQ(data->texts[std::pair(1u, 0u)], u"a&b");
  // With no editor left open, EndEdit answers 0.
  EXPECT_EQ(view->EndEdit(), 0);

  // Enter inside a multi-line cell breaks the line; Tab still moves on.
  view->SelectRow(0, false, 0);
  ASSERT_EQ(view->BeginEdit(3, 0), 1);
  qvtest::ui::Type(u"one");
  Key(VK_RETURN);
  qvtest::ui::Type(u"two");
  Run();
  ASSERT_NE(view->Editor(), nullptr);
  // Column 3 is the last editable cell of row 0, so Tab goes on to column 1 of row 1.
  Key(VK_TAB);
  EXPECT_EQ(view->CurrentColumn(), 1);
  EXPECT_EQ(view->Anchor(), 1);
  // Which characters make the line break is left open. The text starts with "one", contains "two"
  // and is not 6 long, so something stands between them.
  EXPECT_EQ(data->texts[std::pair(3u, 0u)].find(u"one"), 0u);
  EXPECT_NE(data->texts[std::pair(3u, 0u)].find(u"two"), std::u16string::npos);
  EXPECT_NE(data->texts[std::pair(3u, 0u)].size(), 6u);

  // Scrolled out of the client area: closed with commit.
  ASSERT_NE(view->Editor(), nullptr);
  view->ScrollBy(0, 2000);
  EXPECT_EQ(view->Editor(), nullptr);
}

// The open editor follows its cell when the columns left of it change width or the view
// scrolls sideways: moved by the same amount, the same size, on the cell.
struct FollowCase {
  const char *name;
  // A plain function pointer is enough because the lambdas in the table capture nothing.
  void (*change)(iTreeListView *view);
  int dx;
};

// The test sets all widths to 100 and edits column 2, so only what happens to its left counts.
// Column 0 going from 100 to 130 moves the cell by +30; scrolling 20 to the right moves it by -20.
const FollowCase kFollow[] = {
    {"Column0Widened", [](iTreeListView *v) { v->SetColumnWidth(0, v->ColumnWidth(0) + 30); }, 30},
    {"Column1Narrowed", [](iTreeListView *v) { v->SetColumnWidth(1, v->ColumnWidth(1) - 10); }, -10},
    {"AllWidthsSet",
     [](iTreeListView *v) {
       const int widths[] = {130, 100, 100, 100};
       v->SetColumnWidths(widths, 4, true);
     },
     30},
    {"ScrolledRight", [](iTreeListView *v) { v->ScrollBy(20, 0); }, -20},
};

class EditorFollows : public Input, public ::testing::WithParamInterface<FollowCase> {
 protected:
  RECT EditorPlace() {
    RECT r{};
    ::GetWindowRect(view->Editor(), &r);
    // GetWindowRect answers in screen coordinates. Both corners are turned into the view's client
    // coordinates so they can be compared with CellRect.
    MapWindowPoints(nullptr, view->Window(), reinterpret_cast<POINT *>(&r), 2);
    return r;
  }
};

TEST_P(EditorFollows, ItsCell) {
  Flat(5);
  data->cellFlags[{2, 1}] = TLIF_EDITABLE;
  Make(TLVS_MULTISELECT, 250, 200);
  const int widths[] = {100, 100, 100, 100};
  view->SetColumnWidths(widths, 4, true);
  // Four columns of 100 do not fit in 250, so there is room for the sideways scroll; without it
  // that case would test nothing.
  ASSERT_GT(view->ScrollRecord(SB_HORZ).nMax, 250);
  ASSERT_EQ(view->BeginEdit(2, 1), 1);
  // Taken once the editor is open, so scrolling done while opening it does not enter the
  // difference.
  RECT before = EditorPlace();
  GetParam().change(view);
  Run();
  ASSERT_NE(view->Editor(), nullptr);
  RECT after = EditorPlace(), cell{};
  // Both edges must move by the same amount, which also shows that the width is unchanged.
  EXPECT_EQ(after.left - before.left, GetParam().dx);
  EXPECT_EQ(after.right - before.right, GetParam().dx);
  EXPECT_EQ(after.top, before.top);
  EXPECT_EQ(after.bottom, before.bottom);
  view->CellRect(2, 1, &cell);
  EXPECT_EQ(after.left, cell.left);
  EXPECT_EQ(after.top, cell.top);
}

INSTANTIATE_TEST_SUITE_P(Changes, EditorFollows, ::testing::ValuesIn(kFollow),
                         [](const ::testing::TestParamInfo<FollowCase> &info) { return std::string(info.param.name); });

TEST_F(Input, PressAndHoldOpensTheEditorAQuickClickDoesNot) {
  Flat(3);
  Make();
  POINT p = CellPoint(1, 1);
  // Press and release are both in the queue before Run, so the view finds the button already let
  // go and only selects the row.
  Click(p);
  EXPECT_EQ(view->Editor(), nullptr);
  EXPECT_EQ(Rows(), std::vector<unsigned>{1});
  // Held: only the press is queued.
  INPUT down{};
  down.type = INPUT_MOUSE;
  down.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  qvtest::ui::MoveTo(CellPoint(1, 2).x, CellPoint(1, 2).y);
  SendInput(1, &down, sizeof down);
  Run();
  EXPECT_NE(view->Editor(), nullptr);
  EXPECT_EQ(view->CurrentColumn(), 1);
  // Lets the button go again, so that it does not stay down for the tests that follow.
  INPUT up = down;
  up.mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(1, &up, sizeof up);
  Run();
}

// ---- touch and drop ------------------------------------------------------------------------------

std::vector<GESTUREINFO> g_gestures;
int g_closed = 0;

BOOL FakeGetGesture(HGESTUREINFO handle, PGESTUREINFO info) {
  // The handle is the index plus 1. Handle 0 wraps round to the largest size_t and fails the range
  // check below.
  size_t i = reinterpret_cast<uintptr_t>(handle) - 1;
  // As with the real function, the caller must have filled in cbSize before asking.
  if (i >= g_gestures.size() || info->cbSize != 56) return FALSE;
  *info = g_gestures[i];
  return TRUE;
}

BOOL FakeCloseGesture(HGESTUREINFO) {
  ++g_closed;
  return TRUE;
}

void Input::Gesture(DWORD id, short x, short y) {
  GESTUREINFO g{};
  g.cbSize = sizeof g;
  g.dwID = id;
  g.ptsLocation = POINTS{x, y};
  g_gestures.push_back(g);
  // After the push the size is the new record's index plus 1: the first gesture gets handle 1.
  // SendMessage returns only when the view has handled it, so a test can check right away.
  SendMessageW(view->Window(), WM_GESTURE, 0, LPARAM(g_gestures.size()));
}

TEST_F(Input, PanScrollsAndStopsAtTheEnds) {
  Flat(60);
  Make();
  view->UseGestureFunctions(&FakeGetGesture, &FakeCloseGesture);
  // Only the counter starts again; records already in g_gestures may stay, because handles are
  // counted from its current length.
  g_closed = 0;
  Gesture(kBegin, 100, 300);
  // The first pan, at the place where the gesture began, moves nothing; later ones count from the
  // point before them, so 300 to 260 scrolls by 40.
  Gesture(kPan, 100, 300);
  EXPECT_EQ(view->ScrollRecord(SB_VERT).nPos, 0);
  Gesture(kPan, 100, 260);  // the finger moves up: the content follows
  EXPECT_EQ(view->ScrollRecord(SB_VERT).nPos, 40);
  EXPECT_EQ(view->Origin().y, -40);
  // From 260 to 400 would scroll back by 140, but only 40 are there, so the position ends at 0.
  Gesture(kPan, 100, 400);  // far down: stops at the top
  EXPECT_EQ(view->ScrollRecord(SB_VERT).nPos, 0);
  Gesture(kPan, 100, -20000);  // far up: stops where position + page is the maximum
  const SCROLLINFO &s = view->ScrollRecord(SB_VERT);
  EXPECT_EQ(s.nPos + int(s.nPage), s.nMax);
  Gesture(kEnd, 0, 0);
  // One begin, four pans and one end: each handle is closed once, including those that moved
  // nothing.
  EXPECT_EQ(g_closed, 6);
  // Nothing to move: nothing happens.
  EXPECT_EQ(view->PanBy(view->Window(), 0, 0), 0);
}

TEST_F(Input, DropTargetShowsCopyAndIgnoresTheDrop) {
  Flat(1);
  Make();
  IDropTarget *target = nullptr;
  // QueryInterface adds a reference, given back by the Release at the end of the test.
  ASSERT_EQ(view->QueryInterface(IID_IDropTarget, reinterpret_cast<void **>(&target)), S_OK);
  DWORD effect = DROPEFFECT_MOVE;
  // A missing data object is refused with E_INVALIDARG, and in the next line a missing effect
  // pointer with E_POINTER.
  EXPECT_EQ(target->DragEnter(nullptr, 0, POINTL{0, 0}, &effect), E_INVALIDARG);
  EXPECT_EQ(target->DragOver(0, POINTL{0, 0}, nullptr), E_POINTER);
  EXPECT_EQ(target->DragOver(0, POINTL{0, 0}, &effect), S_FALSE);
  EXPECT_EQ(effect, DWORD(DROPEFFECT_COPY));
  // Set back to MOVE, which shows that Drop leaves the effect alone while DragOver writes COPY.
  effect = DROPEFFECT_MOVE;
  EXPECT_EQ(target->Drop(nullptr, 0, POINTL{0, 0}, &effect), S_FALSE);
  EXPECT_EQ(effect, DWORD(DROPEFFECT_MOVE));
  EXPECT_EQ(target->DragLeave(), S_FALSE);
  target->Release();
}

}  // namespace

namespace {

// One session of synthetic input over a view with editable, multi-line and check-box cells.
TEST_F(Input, EndToEndSession) {
  Flat(30);
  data->cellFlags[{0, 2}] = TLIF_TREE | TLIF_CHECKBOX;
  data->cellFlags[{0, 3}] = TLIF_TREE | TLIF_CHECKBOX;
  Make(TLVS_MULTISELECT, 500, 400);
  // Clicks with modifiers.
  Click(CellPoint(2, 1));
  Click(CellPoint(2, 4), true);
  EXPECT_EQ(Rows(), std::vector<unsigned>({1, 2, 3, 4}));
  Click(CellPoint(2, 2), false, true);
  EXPECT_EQ(Rows(), std::vector<unsigned>({1, 3, 4}));
  EXPECT_EQ(events.unselected.back(), 2u);
  // Moves the anchor to 6 without a selection event, so the last one recorded is still that of the
  // Ctrl click.
  Click(CellPoint(2, 6), true, true);
  EXPECT_EQ(view->Anchor(), 6);
  EXPECT_EQ(events.selections.back(), std::vector<unsigned>({1, 3, 4}));
  // Keys move the anchor.
  Key(VK_DOWN);
  EXPECT_EQ(view->Anchor(), 7);
  Key(VK_NEXT);
  EXPECT_GT(view->Anchor(), 7);
  Key(VK_END);
  EXPECT_EQ(view->Anchor(), 29);
  // Enter on the last row wraps to row 0 and opens the editor there.
  ASSERT_EQ(view->BeginEdit(1, 29), 1);
  // Mode 3 puts the anchor on row 29 and leaves the selection alone; the editor has to stay open
  // through it.
  view->SelectRow(29, false, 3);
  ASSERT_NE(view->Editor(), nullptr);
  Key(VK_RETURN);
  EXPECT_EQ(view->Anchor(), 0);
  ASSERT_NE(view->Editor(), nullptr);
  EXPECT_EQ(view->CurrentColumn(), 1);
  // Tab and Shift+Tab go to the next and previous editable cells.
  Key(VK_TAB);
  EXPECT_EQ(view->CurrentColumn(), 3);
  EXPECT_EQ(view->Anchor(), 0);
  Key(VK_TAB);
  EXPECT_EQ(view->CurrentColumn(), 1);
  EXPECT_EQ(view->Anchor(), 1);
  Key(VK_TAB, true);
  EXPECT_EQ(view->CurrentColumn(), 3);
  EXPECT_EQ(view->Anchor(), 0);
  // 300 characters typed, then a click on a plain cell of another row commits them first.
  Key(VK_TAB);
  std::u16string typed;
  for (int i = 0; i < 300; ++i) typed += char16_t(u'a' + i % 26);
  qvtest::ui::Type(typed);
  Run();
  bool committedFirst = false;
  // Runs inside the selection event and looks whether the text is already in the table at that
  // moment. Checking after the click could not tell which came first.
  events.onSelectionChanged = [&] { committedFirst = data->texts[std::pair(1u, 1u)] == typed; };
  Click(CellPoint(2, 5));
  EXPECT_TRUE(committedFirst);
  EXPECT_EQ(view->Editor(), nullptr);
  // The lambda refers to locals of this test, while the events object lives on through TearDown.
  events.onSelectionChanged = nullptr;
  // Space toggles the check boxes of the selection.
  Select({2, 3}, 2);
  Key(VK_SPACE);
  EXPECT_EQ(events.cellEvents, (std::vector<std::pair<unsigned, unsigned>>{{0, 2}, {0, 3}}));
  // A divider dragged far left stops at 8 pixels.
  POINT edge = DividerPoint(1);
  // The drag goes 20 pixels beyond the column's left edge, which would make the width -20.
  qvtest::ui::Drag(edge, POINT{edge.x - view->ColumnWidth(1) - 20, edge.y});
  Run();
  EXPECT_EQ(view->ColumnWidth(1), 8);
  // A pan scrolls and stops at the top.
  view->UseGestureFunctions(&FakeGetGesture, &FakeCloseGesture);
  // Drops records left by other tests, so the handles start at 1 again.
  g_gestures.clear();
  // Goes to the top, so the positions below count from 0: a pan from 200 to 170 gives 30.
  view->ScrollBy(0, -100000);
  Gesture(kBegin, 50, 200);
  Gesture(kPan, 50, 200);
  Gesture(kPan, 50, 170);
  EXPECT_EQ(view->ScrollRecord(SB_VERT).nPos, 30);
  Gesture(kPan, 50, 900);
  EXPECT_EQ(view->ScrollRecord(SB_VERT).nPos, 0);
  Gesture(kEnd, 50, 0);
}

}  // namespace
