// The segment grid's hit test, caret and mouse selection: columns and rows a point hits,
// where the caret is shown, and what clicks, double, triple and fourth clicks, presses
// inside the selection and Shift+clicks do to the position and the caret events.
#include "positionfixture.h"

namespace gridposition {

// Each test attaches a TextDocument, turns rows, slots and character offsets into client points,
// and feeds them to Hittest or to the view's window as left-button and move messages. The outcome
// is read back from the view, through Caret() and SelectedRows(), and from the events the host
// recorded. Where events are counted, the caret is placed first and host->events emptied after it,
// so that only the step under test counts. Points on characters need readable text, so they are
// taken before a row is made to fail.
class GridMouse : public GridPosition {};

TEST_F(GridMouse, TheHitTestAnswersByColumnAndRow) {
  Attach(new TextDocument(PlainRows(5)));
  // The last of the five rows fails for the last case of the table: the hit still names slot 2 and
  // row 4, just without a character.
  document->failingRow = 4;
  RECT client{};
  GetClientRect(view->Window(), &client);
  int edges[4];
  // Four edges bound three slots, and a slot includes its right edge but not its left one: x =
  // edges[0] is still slot 0, edges[1] is slot 1, edges[1] + 1 is slot 2, and edges[3] + 1 is slot
  // 4, outside the grid.
  view->ColumnEdges(client.right, edges);
  const int y2 = SlotPoint(1, 2).y;
  // The total height serves directly as a client y, which relies on the view not being scrolled. A
  // point there reports the row count, 5, as its row.
  const int below = view->TotalHeight() + 10;
  struct Case {
    const char *what;
    int x, y;
    int result, slot, row;  // row -2: not looked at
  } cases[] = {
      {"left of the grid", edges[0], y2, iEditView::kHitNone, 0, -2},
      {"the source/target border belongs to the source", edges[1], y2, iEditView::kHitRow, 1, 2},
      {"one pixel right of it is the target", edges[1] + 1, y2, iEditView::kHitRow, 2, 2},
      {"the extra column is a row without character", edges[2] + 5, y2, iEditView::kHitRow, 3, 2},
      {"right of the grid", edges[3] + 1, y2, iEditView::kHitNone, 4, -2},
      {"below the last row", edges[1] + 20, below, iEditView::kHitNone, 2, 5},
      {"a row that cannot be read is a row without character", edges[1] + 20, SlotPoint(2, 4).y, iEditView::kHitRow,
       2, 4},
  };
  for (const Case &c : cases) {
    iEditView::HIT hit;
    EXPECT_EQ(view->Hittest(c.x, c.y, &hit), c.result) << c.what;
    // The slot is compared for the kHitNone cases too, so the hit test must fill it in even when
    // it hits nothing.
    EXPECT_EQ(hit.slot, c.slot) << c.what;
    if (c.row != -2) {
      EXPECT_EQ(hit.row, c.row) << c.what;
    }
  }
  // A character of the target: its position.
  const POINT p = CharacterPoint(3, TEXTPOS_TARGET, 6);
  iEditView::HIT hit;
  EXPECT_EQ(view->Hittest(p.x, p.y, &hit), iEditView::kHitCharacter);
  EXPECT_EQ(hit.slot, 2);
  EXPECT_EQ(hit.row, 3);
  // A character hit is an empty range, 6 to 6; a tag hit spans its character, as 2 to 3 in the tag
  // test below.
  EXPECT_EQ(hit.start, 6);
  EXPECT_EQ(hit.end, 6);
}

TEST_F(GridMouse, ClicksMoveThePositionAsTheirKindAndKeysSay) {
  // Targets "delta epsilon zeta": "epsilon" is [6, 13), the text 18 long.
  enum Where { kTargetCharacter, kSourceCharacter, kExtraColumn, kBelowLastRow, kBorder };
  struct Case {
    const char *what;
    // Columns are plain numbers here, 0 for the source and 1 for the target, and are cast where
    // they meet the unsigned TEXTPOS values.
    int startRow, startColumn, startAnchor, startCaret;
    Where where;
    int row, k;  // the row and character clicked
    DWORD keys;
    int clicks;
    bool pressInsideSelection;  // the press alone changes nothing
    int row2, column2, anchor2, caret2;  // anchor2 -1: not looked at
    // The total over all clicks of a case. At character 8 the selection goes 8..8, 6..13, 0..18
    // and back to 8..8 with four clicks; each step adds two events, hence 4, 6 and 8 for two,
    // three and four clicks.
    size_t events;
  } cases[] = {
      {"a click on a target character puts the caret before it", 0, 1, 0, 0, kTargetCharacter, 3, 4, 0, 1, false, 3, 1,
       4, 4, 2},
      {"a click on the source/target border goes to the source", 0, 1, 0, 0, kBorder, 2, 0, 0, 1, false, 2, 0, -1, -1,
       2},
      {"a click below the last row changes nothing", 1, 1, 2, 2, kBelowLastRow, 5, 0, 0, 1, false, 1, 1, 2, 2, 0},
      {"a click on the extra column selects its row with an empty target selection", 1, 0, 2, 5, kExtraColumn, 3, 0,
       0, 1, false, 3, 1, 0, 0, 3},
      {"a press inside the selection waits for the release", 2, 1, 0, 10, kTargetCharacter, 2, 3, 0, 1, true, 2, 1, 3,
       3, 2},
      {"a double click selects the word", 2, 1, 0, 0, kTargetCharacter, 2, 8, 0, 2, false, 2, 1, 6, 13, 4},
      {"a triple click selects the whole cell", 2, 1, 0, 0, kTargetCharacter, 2, 8, 0, 3, false, 2, 1, 0, 18, 6},
      {"a fourth click starts anew as a single click", 2, 1, 0, 0, kTargetCharacter, 2, 8, 0, 4, false, 2, 1, 8, 8, 8},
      {"Shift+click in the current cell extends the selection", 2, 1, 3, 3, kTargetCharacter, 2, 8, MK_SHIFT, 1, false,
       2, 1, 3, 8, 2},
      {"Shift+click in the other column of the current row does nothing", 2, 1, 3, 3, kSourceCharacter, 2, 8,
       MK_SHIFT, 1, false, 2, 1, 3, 3, 0},
      {"Ctrl+click selects the word", 0, 1, 0, 0, kTargetCharacter, 2, 8, MK_CONTROL, 1, false, 2, 1, 6, 13, 2},
      {"a click on the position already current sends nothing", 2, 1, 8, 8, kTargetCharacter, 2, 8, 0, 1, false, 2, 1,
       8, 8, 0},
      {"a click on a row that cannot be read leaves the caret", 1, 1, 2, 2, kTargetCharacter, 4, 3, 0, 1, false, 1, 1,
       2, 2, 0},
  };
  // One document serves all cases, so whatever a case leaves behind has to be reset at the top of
  // the loop.
  Attach(new TextDocument(PlainRows(5)));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The points are taken while every row reads.
    document->failingRow = -1;
    POINT p{};
    switch (c.where) {
      case kTargetCharacter: p = CharacterPoint(c.row, TEXTPOS_TARGET, c.k); break;
      case kSourceCharacter: p = CharacterPoint(c.row, TEXTPOS_SOURCE, c.k); break;
      case kExtraColumn: p = SlotPoint(3, c.row); break;
      case kBelowLastRow: p = POINT{SlotPoint(2, 0).x, view->TotalHeight() + 5}; break;
      case kBorder: {
        RECT cell{};
        // The right edge is the last x that belongs to the source; 8 pixels down from the top puts
        // the point inside the row.
        view->GetCellRect(nullptr, 1, c.row, &cell, false);
        p = POINT{cell.right, cell.top + 8};
        break;
      }
    }
    // The row starts to fail only after CharacterPoint has read its text, so that just the click
    // meets the failure. Only the last case clicks row 4.
    if (c.where == kTargetCharacter && c.row == 4) document->failingRow = 4;
    SetCaret(c.startRow, uint32_t(c.startColumn), c.startAnchor, c.startCaret);
    // Every case starts a new click sequence.
    view->Clicks().state = 0;
    // The flags hold kPending between a press and its release; left set, it would carry one case's
    // waiting press into the next.
    view->Clicks().flags = 0;
    host->events.clear();
    const LPARAM at = MAKELPARAM(p.x, p.y);
    // Every click is a plain down and up pair without WM_LBUTTONDBLCLK, so the view has to
    // recognise double and triple clicks by its own counting.
    for (int i = 0; i < c.clicks; ++i) {
      SendMessageW(view->Window(), WM_LBUTTONDOWN, MK_LBUTTON | c.keys, at);
      // With 0..10 selected, a press on character 3 must leave the selection whole, as a drag of
      // it could follow; only the release collapses it to 3..3.
      if (c.pressInsideSelection) {
        EXPECT_EQ(Caret().anchor, c.startAnchor) << "the press alone";
        EXPECT_EQ(Caret().caret, c.startCaret) << "the press alone";
        EXPECT_TRUE(host->events.empty()) << "the press alone";
      }
      // MK_LBUTTON is left out because the button is already up when Windows reports the release.
      SendMessageW(view->Window(), WM_LBUTTONUP, c.keys, at);
    }
    EXPECT_EQ(Caret().row, c.row2);
    EXPECT_EQ(int(Caret().column), c.column2);
    // The border case skips this check, since the character nearest the border is not fixed by the
    // case.
    if (c.anchor2 >= 0) {
      EXPECT_EQ(Caret().anchor, c.anchor2);
      EXPECT_EQ(Caret().caret, c.caret2);
    }
    EXPECT_EQ(host->events.size(), c.events);
    for (const GRID_CARET_EVENT &e : host->events) {
      // An object with several interface bases has several IUnknown pointers. The cast through
      // IHostDepends picks the one the event carries; another path would give a different address.
      EXPECT_EQ(e.view, static_cast<IUnknown *>(static_cast<IHostDepends *>(view)));
      // This holds for each event, not just the last: none may still report the row the caret came
      // from.
      EXPECT_EQ(e.row, Caret().row);
    }
    if (!host->events.empty()) {
      const GRID_CARET_EVENT &last = host->events.back();
      EXPECT_EQ(last.target, int(Caret().column == TEXTPOS_TARGET));
      EXPECT_EQ(last.anchor, Caret().anchor);
      EXPECT_EQ(last.caret, Caret().caret);
    }
    EXPECT_EQ(GetCapture(), nullptr) << "the release lets the mouse go";
  }
  // The last case leaves row 4 failing; every row reads again before the fixture is torn down.
  document->failingRow = -1;
}

// A tag of a target is hit as a tag: a click selects it and waits for the release, when a
// drag may have begun.
TEST_F(GridMouse, AClickOnATagSelectsItAndWaitsForTheRelease) {
  std::vector<ROW> rows = PlainRows(3);
  rows[1].target = u"ab\u25C4cd zeta";
  auto *tagged = new TextDocument(rows);
  tagged->tagRow = 1;
  // The tag is the single character after "ab", so both its hit and its selection run from 2 to 3.
  tagged->tagPosition = 2;
  Attach(tagged);
  const POINT p = CharacterPoint(1, TEXTPOS_TARGET, 2);
  iEditView::HIT hit;
  ASSERT_EQ(view->Hittest(p.x, p.y, &hit), iEditView::kHitTag);
  EXPECT_EQ(hit.start, 2);
  EXPECT_EQ(hit.end, 3);
  // Starting on another row makes the click a real change; a click on the current position would
  // send no events.
  SetCaret(0, TEXTPOS_TARGET, 0, 0);
  host->events.clear();
  SendMessageW(view->Window(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
  EXPECT_EQ(Caret().row, 1);
  EXPECT_EQ(Caret().anchor, 2);
  EXPECT_EQ(Caret().caret, 3);
  EXPECT_TRUE(view->Clicks().flags & CClickCounter::kPending) << "a drag of the tag may follow";
  SendMessageW(view->Window(), WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
  EXPECT_FALSE(view->Clicks().flags & CClickCounter::kPending);
  EXPECT_EQ(Caret().anchor, 2);
  EXPECT_EQ(Caret().caret, 3);
  EXPECT_EQ(host->events.size(), 2u) << "the release changed nothing more";
}

TEST_F(GridMouse, MovingWithTheButtonDownExtendsTheSelectionWithinTheCell) {
  Attach(new TextDocument(PlainRows(5)));
  // The first two points lie in one cell, the third in the row below, to test that a drag stays in
  // the cell where it began.
  const POINT from = CharacterPoint(2, TEXTPOS_TARGET, 3), to = CharacterPoint(2, TEXTPOS_TARGET, 8),
              other = CharacterPoint(3, TEXTPOS_TARGET, 1);
  SendMessageW(view->Window(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
  SendMessageW(view->Window(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
  EXPECT_EQ(Caret().anchor, 3);
  EXPECT_EQ(Caret().caret, 8);
  // Into another row the selection does not follow.
  SendMessageW(view->Window(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(other.x, other.y));
  // The release also happens over row 3, so neither the move nor the release may take the
  // selection out of row 2.
  SendMessageW(view->Window(), WM_LBUTTONUP, 0, MAKELPARAM(other.x, other.y));
  EXPECT_EQ(Caret().row, 2);
  EXPECT_EQ(Caret().anchor, 3);
  EXPECT_EQ(Caret().caret, 8);
  // Without the button a move only shapes the cursor.
  SendMessageW(view->Window(), WM_MOUSEMOVE, 0, MAKELPARAM(from.x, from.y));
  // With a null instance LoadCursorW returns the shared system cursor, so the two handles can be
  // compared directly.
  EXPECT_EQ(view->CurrentCursor(), LoadCursorW(nullptr, IDC_IBEAM));
  EXPECT_EQ(Caret().caret, 8);
}

TEST_F(GridMouse, AClickOnTheExtraColumnMakesItsRowTheOnlySelectedRow) {
  Attach(new TextDocument(PlainRows(5)));
  Click(SlotPoint(3, 3));
  ASSERT_EQ(view->SelectedRows().size(), 1u);
  EXPECT_EQ(view->SelectedRows()[0], 3u);
  EXPECT_EQ(Caret().row, 3);
}

// While a document is being attached the row table still has the rows of the one before:
// a click then (here from the host's service look-up during the attach) leaves the
// position as it is.
TEST_F(GridMouse, AClickWhileADocumentIsAttachedLeavesThePosition) {
  Attach(new TextDocument(PlainRows(10)));
  // Row 1 exists in both documents, so a missing row cannot be why the click is ignored.
  const POINT p = CharacterPoint(1, TEXTPOS_TARGET, 2);
  SetCaret(0, TEXTPOS_TARGET, 0, 0);
  bool clicked = false;
  host->onQuery = [&](REFIID riid) {
    if (clicked || !IsEqualGuid(riid, IID_IBilingualMarkupHost)) return;
    // Set before the click, so that a further look-up caused by the click itself does not click
    // again.
    clicked = true;
    Click(p);
  };
  host->events.clear();
  Attach(new TextDocument(PlainRows(3)));
  // The handler refers to local variables of this test and must be gone before they are.
  host->onQuery = nullptr;
  // Without this check the test would also pass if the look-up never came and no click was sent.
  ASSERT_TRUE(clicked);
  EXPECT_EQ(Caret().row, 0);
  EXPECT_EQ(Caret().anchor, 0);
  EXPECT_TRUE(host->events.empty());
}

TEST_F(GridMouse, ADocumentWithoutRowsTakesNoClick) {
  Attach(new TextDocument({}));
  SetCaret(-1, TEXTPOS_TARGET, 0, 0);
  host->events.clear();
  // Both the target slot and the extra column are tried, since a click on the latter would
  // otherwise select a row.
  Click(SlotPoint(2, 0));
  Click(SlotPoint(3, 0));
  EXPECT_EQ(Caret().row, -1);
  EXPECT_TRUE(host->events.empty());
  EXPECT_TRUE(view->SelectedRows().empty());
}

TEST_F(GridMouse, TheCaretStandsAtItsCharacterInsideTheCellOrIsHidden) {
  Attach(new TextDocument(PlainRows(5)));
  RECT cell{};
  ASSERT_EQ(view->GetCellRect(nullptr, 2, 1, &cell, true), 1);
  const int start = CaretX(1, TEXTPOS_TARGET, 0), later = CaretX(1, TEXTPOS_TARGET, 5);
  EXPECT_GE(start, cell.left);
  EXPECT_GT(later, start);
  EXPECT_LT(later, cell.right);
  POINT p{};
  // GetCaretPos answers in client coordinates, the same as the cell rectangle.
  GetCaretPos(&p);
  EXPECT_GE(p.y, cell.top);
  // A click puts it where the character was clicked.
  const POINT at = CharacterPoint(1, TEXTPOS_TARGET, 5);
  Click(at);
  ASSERT_EQ(Caret().caret, 5);
  view->ShowCaret(1, 1);
  GetCaretPos(&p);
  // The caret set by a click must stand at the same x that CaretX gave for character 5.
  EXPECT_EQ(p.x, later);
}

TEST_F(GridMouse, SelectRangeKeepsTheSelectionInsideTheCellText) {
  Attach(new TextDocument(PlainRows(3)));
  SetCaret(1, TEXTPOS_SOURCE, 0, 0);
  host->events.clear();
  // The result tells whether the selection changed: 3..99 is cut to 3..16 and gives 1. Asking for
  // 3..16 again gives 0 and sends no second event.
  EXPECT_EQ(view->SelectRange(3, 99), 1);
  EXPECT_EQ(Caret().anchor, 3);
  EXPECT_EQ(Caret().caret, 16) << "the source is 16 long";
  EXPECT_EQ(view->SelectRange(3, 16), 0) << "unchanged";
  ASSERT_EQ(host->events.size(), 1u);
  EXPECT_EQ(host->events[0].target, 0);
  SetCaret(1, TEXTPOS_NOCOLUMN, 0, 0);
  EXPECT_EQ(view->SelectRange(1, 2), 0) << "no cell";
}

}  // namespace gridposition
