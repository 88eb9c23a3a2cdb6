// The segment grid's navigation: the vertical commands and their can-run answers, Page
// Down's landing row, going to a row or a range from scripts, showing a finding of the
// check, the select events and the position interface.
#include "positionfixture.h"

#include <interfaces/markup.h>

namespace gridposition {

// Moves the position through the view's different entrances: numbered commands, the Selection
// object's dispatch members, ITextPosition, the markup site and events. Whatever the entrance, the
// result is checked in the same state, mainly Caret(), with SelectedRows() and the host's events
// where they matter. Tests place the caret first, so that a refused call can be told from one that
// moved, and clear the events after that where they are checked. The helpers hide the COM packing
// of arguments and the asking form of a command.
class GridNavigation : public GridPosition {
 protected:
  // Row 1's source is ten characters long.
  void AttachRows(UINT count) {
    std::vector<ROW> rows = PlainRows(count);
    // Needs a count of at least 2, as row 1 is written without a check.
    rows[1].source = u"abcdefghij";
    Attach(new TextDocument(rows));
  }
  // A member of the Selection object called with the arguments in call order.
  HRESULT CallSelection(DISPID member, std::vector<LONG> args, WORD flags = DISPATCH_METHOD) {
    // IDispatch takes arguments in reverse, so Target(2, 6) is passed as values[0] = 6 and
    // values[1] = 2.
    std::vector<VARIANT> values(args.size());
    for (size_t i = 0; i < args.size(); ++i) {
      VariantInit(&values[i]);
      values[i].vt = VT_I4;
      values[i].lVal = args[args.size() - 1 - i];  // last argument first
    }
    // A property put must name its new value with DISPID_PROPERTYPUT, as the single named
    // argument; a method call has no named arguments.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{values.data(), flags == DISPATCH_PROPERTYPUT ? &named : nullptr, UINT(values.size()),
                      flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
    VARIANT result;
    VariantInit(&result);
    const HRESULT hr = view->SelectionObject()->InvokeEx(member, 0, flags, &params, &result, nullptr, nullptr);
    VariantClear(&result);
    return hr;
  }
  // The caller owns the returned reference and must release it. A failed query does not stop the
  // test here, so the caller also checks for null.
  ITextPosition *Position() {
    ITextPosition *position = nullptr;
    EXPECT_EQ(view->QueryInterface(IID_ITextPosition, reinterpret_cast<void **>(&position)), S_OK);
    return position;
  }
  // Passing a state record makes HandleCommand only answer whether the command can run; passing
  // null runs it. The answer is copied out before the record is released.
  int Enabled(UINT command) {
    auto *state = new StateRecord;
    EXPECT_EQ(view->HandleCommand(command, state), S_OK);
    const int enabled = state->enabled;
    state->Release();
    return enabled;
  }
};

// Member numbers of the Selection object: kSegment is set as a property, while kSource and kTarget
// are called as methods with one or two offsets.
enum : DISPID { kSegment = 3, kSource = 7, kTarget = 8 };

TEST_F(GridNavigation, UpOnTheFirstRowAndDownOnTheLastAreDisabled) {
  AttachRows(5);
  struct Case {
    const char *what;
    int row;
    bool rowMode;
    // As the cases show, 2003 is Up, 2004 Down, 2009 and 2010 the same with Shift, and 2011 Page
    // Up.
    UINT command;
    int enabled;
  } cases[] = {
      {"Up on the first row", 0, false, 2003, 0},
      {"Down on the first row", 0, false, 2004, 1},
      {"Down on the last row", 4, false, 2004, 0},
      {"Up on the last row", 4, false, 2003, 1},
      {"Shift+Up outside row selection mode", 3, false, 2009, 0},
      {"Shift+Up in row selection mode", 3, true, 2009, 1},
      {"Shift+Down on the last row in row selection mode", 4, true, 2010, 0},
      {"Page Up on the first row", 0, false, 2011, 0},
  };
  for (const Case &c : cases) {
    // The mode matters to the answer: on row 3, command 2009 is disabled outside row selection
    // mode and enabled in it.
    view->SetRowSelect(c.rowMode ? 1 : 0);
    SetCaret(c.row, TEXTPOS_TARGET, 0, 0);
    host->events.clear();
    EXPECT_EQ(Enabled(c.command), c.enabled) << c.what;
    EXPECT_EQ(Caret().row, c.row) << c.what << ": asking changes nothing";
    EXPECT_TRUE(host->events.empty()) << c.what;
  }
  view->SetRowSelect(0);
  // Down runs: the next row with the caret at its start.
  SetCaret(1, TEXTPOS_TARGET, 4, 6);
  // The old selection 4..6 must not be carried along: the new row starts with an empty range at 0.
  ASSERT_EQ(view->HandleCommand(2004, nullptr), S_OK);
  EXPECT_EQ(Caret().row, 2);
  EXPECT_EQ(Caret().anchor, 0);
  EXPECT_EQ(Caret().caret, 0);
  ASSERT_EQ(view->SelectedRows().size(), 1u);
  EXPECT_EQ(view->SelectedRows()[0], 2u);
  // Disabled, it does nothing.
  SetCaret(4, TEXTPOS_TARGET, 0, 0);
  host->events.clear();
  // A disabled command still returns S_OK, so the result does not tell whether it moved; the caret
  // and the events do.
  ASSERT_EQ(view->HandleCommand(2004, nullptr), S_OK);
  EXPECT_EQ(Caret().row, 4);
  EXPECT_TRUE(host->events.empty());
}

TEST_F(GridNavigation, ScriptRangesAreLimitedToTheCellAndFollowTheRowMode) {
  AttachRows(5);
  struct Case {
    const char *what;
    DISPID member;
    std::vector<LONG> args;
    bool rowMode;
    uint32_t column;
    int anchor, caret;
  } cases[] = {
      {"Target(5) selects an empty range at 5", kTarget, {5}, false, TEXTPOS_TARGET, 5, 5},
      {"Source(3, 99) on a ten-character source selects 3..10", kSource, {3, 99}, false, TEXTPOS_SOURCE, 3, 10},
      {"Target(6, 2) is put in order", kTarget, {6, 2}, false, TEXTPOS_TARGET, 2, 6},
      {"Target(2, 6) in row selection mode puts both ends at 6", kTarget, {2, 6}, true, TEXTPOS_TARGET, 6, 6},
  };
  for (const Case &c : cases) {
    view->SetRowSelect(c.rowMode ? 1 : 0);
    // Row 1 is the one with the short source, so an end of 99 is cut to 10 there.
    SetCaret(1, TEXTPOS_TARGET, 0, 0);
    host->events.clear();
    EXPECT_EQ(CallSelection(c.member, c.args), S_OK) << c.what;
    EXPECT_EQ(Caret().row, 1) << c.what;
    EXPECT_EQ(Caret().column, c.column) << c.what;
    // The ends are sorted and limited to the text. In row selection mode they also collapse onto
    // the later one, so 2 and 6 give 6..6.
    EXPECT_EQ(Caret().anchor, c.anchor) << c.what;
    EXPECT_EQ(Caret().caret, c.caret) << c.what;
    EXPECT_FALSE(host->events.empty()) << c.what;
  }
  view->SetRowSelect(0);
  // Segment goes to a row; a row past the rows is refused.
  EXPECT_EQ(CallSelection(kSegment, {3}, DISPATCH_PROPERTYPUT), S_OK);
  EXPECT_EQ(Caret().row, 3);
  // Rows run from 0 to 4, so 5 is the first one past the end; -1 is refused with the same code,
  // and neither moves the caret.
  EXPECT_EQ(view->GoTo(1, 5, 5), EDITDOC_PAST_END);
  EXPECT_EQ(view->GoTo(1, -1, -1), EDITDOC_PAST_END);
  EXPECT_EQ(Caret().row, 3);
  // A first argument of 7 is refused with E_FAIL, a different code from the one for a row out of
  // range.
  EXPECT_EQ(view->GoTo(7, 0, 0), E_FAIL);
}

TEST_F(GridNavigation, AFindingIsShownAtItsRangeOrItsWholeTarget) {
  // Set before the document is attached, because the view looks up IBilingualMarkupHost at its
  // host during the attach.
  host->findings = true;
  AttachRows(5);
  IBilingualMarkupSite *site = nullptr;
  ASSERT_EQ(view->QueryInterface(IID_IBilingualMarkupSite, reinterpret_cast<void **>(&site)), S_OK);
  struct Case {
    const char *what;
    const WCHAR *file;
    int segment;
    bool located;
    HRESULT result;
    int row, anchor, caret;
  } cases[] = {
      {"a located finding selects its range", u"a.ttx", 3, true, S_OK, 3, 6, 13},
      {"a finding that cannot be located selects the whole target", u"a.ttx", 2, false, S_OK, 2, 0, 18},
      {"a finding of another file is not shown", u"b.ttx", 1, true, E_FAIL, 0, 0, 0},
  };
  for (const Case &c : cases) {
    // Starting in the source of row 0 makes a refusal visible: a shown finding ends in the target,
    // a refused one leaves the column alone.
    SetCaret(0, TEXTPOS_SOURCE, 0, 0);
    host->located = c.located;
    // The range is set even when the host cannot locate the finding; the expected 0..18 then shows
    // that 6..13 was not used.
    host->start = 6;
    host->end = 13;
    const MARKUP_KEY key{c.file, c.segment, 0};
    EXPECT_EQ(site->ShowFinding(&key), c.result) << c.what;
    EXPECT_EQ(Caret().row, c.row) << c.what;
    EXPECT_EQ(Caret().column, c.result == S_OK ? TEXTPOS_TARGET : TEXTPOS_SOURCE) << c.what;
    EXPECT_EQ(Caret().anchor, c.anchor) << c.what;
    EXPECT_EQ(Caret().caret, c.caret) << c.what;
  }
  EXPECT_EQ(site->ShowFinding(nullptr), E_POINTER);
  site->Release();
}

TEST_F(GridNavigation, WithoutTheFindingsListNoFindingIsShown) {
  AttachRows(5);
  const MARKUP_KEY key{u"a.ttx", 3, 0};
  EXPECT_EQ(view->ShowFinding(&key), E_FAIL);
  // Without the list even a null key gives E_FAIL instead of the E_POINTER seen above, so the
  // missing list decides before the key is looked at.
  EXPECT_EQ(view->ShowFinding(nullptr), E_FAIL);
}

TEST_F(GridNavigation, SetPositionRefusesRowMinusOneAndKeepsAGivenRowVisible) {
  AttachRows(40);
  ITextPosition *position = Position();
  ASSERT_NE(position, nullptr);
  SetCaret(2, TEXTPOS_TARGET, 1, 3);
  host->events.clear();
  TEXT_POSITION record{};
  record.size = sizeof record;
  record.flags = TEXTPOS_ROW | TEXTPOS_COLUMN | TEXTPOS_RANGE;
  record.row = -1;
  record.column = TEXTPOS_SOURCE;
  // One bad field refuses the whole record: the valid source column is not applied either, as the
  // checks below confirm.
  EXPECT_EQ(position->SetPosition(&record), E_INVALIDARG);
  EXPECT_EQ(position->SetPosition(nullptr), E_POINTER);
  record.row = 30;
  // The row is a good one by now, so only the wrong size can cause the refusal.
  record.size = 63;
  EXPECT_EQ(position->SetPosition(&record), E_INVALIDARG);
  EXPECT_EQ(Caret().row, 2);
  EXPECT_EQ(Caret().column, TEXTPOS_TARGET);
  EXPECT_EQ(Caret().caret, 3);
  EXPECT_TRUE(host->events.empty());
  // Row 30 lies below the window: it is scrolled into view and becomes the selected row.
  record.size = sizeof record;
  EXPECT_EQ(position->SetPosition(&record), S_OK);
  EXPECT_EQ(Caret().row, 30);
  EXPECT_EQ(Caret().column, TEXTPOS_SOURCE);
  ASSERT_EQ(view->SelectedRows().size(), 1u);
  EXPECT_EQ(view->SelectedRows()[0], 30u);
  RECT client{}, cell{};
  GetClientRect(view->Window(), &client);
  ASSERT_EQ(view->GetCellRect(nullptr, 1, 30, &cell, false), 1);
  EXPECT_GE(cell.top, client.top);
  EXPECT_LE(cell.bottom, client.bottom);
  // Row, column and range change in one step and are reported by a single event.
  EXPECT_EQ(host->events.size(), 1u);
  // GetPosition hands the record back.
  TEXT_POSITION read{};
  read.size = sizeof read;
  EXPECT_EQ(position->GetPosition(&read), S_OK);
  EXPECT_EQ(read.row, 30);
  // GetPosition checks the size as well, so a caller must fill it in before reading.
  read.size = 0;
  EXPECT_EQ(position->GetPosition(&read), E_INVALIDARG);
  position->Release();
}

TEST_F(GridNavigation, PageDownLandsTwoRowsBeforeTheEndOfTheBandBelowTheWindow) {
  AttachRows(100);
  SetCaret(0, TEXTPOS_TARGET, 0, 0);
  RECT client{};
  GetClientRect(view->Window(), &client);
  CRowTable rows;
  view->CopyRows(&rows);
  UINT first = 0, end = 0;
  // Subtracting OriginY turns client y into row table y. With a client area from 0 to 300 and an
  // origin of 0, the band is 300 to 600, one window height below the visible part. It is worked
  // out before the command, which may scroll and change the origin.
  rows.RowsIn(client.bottom - view->OriginY(), 2 * client.bottom - view->OriginY() - client.top, &first, &end);
  ASSERT_GT(end, 2u);
  // If the band's end came back as 20, the caret would land on row 18. The check above keeps the
  // result from falling to 0 or below.
  const int expected = int(end) - 2;
  EXPECT_EQ(Enabled(2012), 1);
  ASSERT_EQ(view->HandleCommand(2012, nullptr), S_OK);
  EXPECT_EQ(Caret().row, expected);
  // The row is shown, and it joined the rows selected before.
  RECT cell{};
  EXPECT_EQ(view->GetCellRect(nullptr, 1, expected, &cell, false), 1);
  EXPECT_LE(cell.bottom, client.bottom);
  EXPECT_EQ(view->LastVisibleTop(), rows.GetTop(UINT(expected)));
}

TEST_F(GridNavigation, TheSelectEventsMoveToTheirRowAndRange) {
  AttachRows(5);
  SetCaret(0, TEXTPOS_SOURCE, 0, 0);
  // The column field is 0, but without a column flag it is not read as the source; the target is
  // taken.
  GRID_SELECT_EVENT select{GRIDSELECT_ROW | GRIDSELECT_RANGE, 3, 0, 2, 7};
  EXPECT_EQ(view->OnEvent(nullptr, iEditView::kSelectEvent, &select), S_OK);
  EXPECT_EQ(Caret().row, 3);
  EXPECT_EQ(Caret().column, TEXTPOS_TARGET) << "no column given: the target";
  EXPECT_EQ(Caret().anchor, 2);
  EXPECT_EQ(Caret().caret, 7);
  // A row the grid does not show is not taken.
  GRID_SELECT_EVENT outside{GRIDSELECT_ROW, 9, 0, 0, 0};
  view->OnEvent(nullptr, iEditView::kSelectEvent, &outside);
  EXPECT_EQ(Caret().row, 3);
  // The current search hit: its row, column and range.
  HIT_RECORD hit{0, 0, 1, 0, 4, 3, 1};
  EXPECT_EQ(view->OnEvent(nullptr, EDITEVENT_CURRENTHIT, &hit), S_OK);
  EXPECT_EQ(Caret().row, 1);
  EXPECT_EQ(Caret().column, TEXTPOS_SOURCE);
  EXPECT_EQ(Caret().anchor, 4);
  EXPECT_EQ(Caret().caret, 7);
  // An event without data is accepted with S_OK.
  EXPECT_EQ(view->OnEvent(nullptr, iEditView::kSelectEvent, nullptr), S_OK);
}

}  // namespace gridposition
