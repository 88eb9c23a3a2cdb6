// The segment grid's commands: caret steps over CR LF and words, the can-run answers, row
// selection mode, deleting through the host's undo stack and undoing it, the selected-row
// list, the Selection object's moves and texts, the range replacement's limits and the
// visible/stored position functions.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <win32/win32.h>

#include "grid/commands.h"
#include "grid/editview.h"
#include "gridfakes.h"

namespace gridcommandstest {

using gridfakes::FAKE_ROW;
using gridfakes::FakeDocument;
using gridfakes::FakeHost;

// A command state that records the enable answer.
class EnableState final : public bUnk, public ICommandState2 {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override { return bUnk::QueryInterface(riid, ppv); }
  QV_UNK_FORWARD(bUnk)
  HRESULT Reserved1() override { return E_NOTIMPL; }
  // Keeps the answer as 1 or 0, so that it can be told apart from the starting value -1.
  HRESULT Enable(BOOL on) override {
    enabled = on ? 1 : 0;
    return S_OK;
  }
  HRESULT Show(BOOL) override { return S_OK; }
  HRESULT SetCheck(BOOL) override { return S_OK; }
  HRESULT SetRadio(BOOL) override { return S_OK; }
  HRESULT SetToolTip(const WCHAR *) override { return S_OK; }
  HRESULT SetText(const WCHAR *) override { return S_OK; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  // -1 means that Enable() was not called. Enabled() hands this value on, and it matches neither 0
  // nor 1 in a test's table.
  int enabled = -1;
};

// The test tables count on these exact texts. Row 0's target has 6 characters with CR LF at 2 and
// 3. Row 1's target has 8, with word starts at 0 and 5. The mark 0x80000 hides a character, so row
// 2 shows "xy" while storing four characters. The numbers 4, 5 and 6 are the segments' indexes in
// their file.
std::vector<FAKE_ROW> Rows() {
  std::vector<FAKE_ROW> rows(3);
  rows[0] = {u"0123456789", u"ab\r\ncd", {}, {}, 4, u""};
  rows[1] = {u"two words", u"one, two", {}, {}, 5, u""};
  // A tag (two hidden characters) between "x" and "y".
  rows[2] = {u"src", u"x<>y", {}, {0, 0x80000, 0x80000, 0}, 6, u""};
  return rows;
}

class GridCommands : public ::testing::Test {
 protected:
  void SetUp() override { Open(true); }
  void TearDown() override { Close(); }
  // Builds host, document and view and announces the document to the view as loaded. reportedCount
  // can make the document count fewer rows than it stores. A test that wants another setup must
  // call Close() first, because the members are overwritten here and TearDown() closes just the
  // last set.
  void Open(bool withUndo, UINT reportedCount = UINT(-1), std::vector<FAKE_ROW> rows = Rows()) {
    view = new iEditView;
    host = new FakeHost(withUndo);
    view->SetHost(static_cast<IHostDepends *>(host));
    document = new FakeDocument(std::move(rows));
    document->reportedCount = reportedCount;
    EDITEVENT_FILES files{static_cast<IEditDocument *>(document), 0, nullptr};
    // The load event has two steps, and the second runs only when the view answered S_OK to the
    // first.
    if (view->OnEvent(nullptr, EDITEVENT_FILESLOADED, &files) == S_OK)
      view->OnAfterEvent(nullptr, EDITEVENT_FILESLOADED, &files);
  }
  void Close() {
    // The view goes first, while the host and the document it works with still exist.
    view->Release();
    host->Close();
    host->Release();
    document->Release();
  }
  TEXT_POSITION &Caret() { return view->SelectionObject()->Caret(); }
  // Writes the caret fields directly, with no checks and no events. Tests can so put the caret
  // where the view itself would refuse to go, for example on row 7 of 3 or on row -1.
  void Place(int row, UINT column, int anchor, int caret) {
    Caret().row = row;
    Caret().column = column;
    Caret().anchor = anchor;
    Caret().caret = caret;
  }
  // Passing a state object turns HandleCommand() into a question: it reports whether the command
  // could run and does not run it. Run() passes null for the same command to carry it out.
  int Enabled(UINT command) {
    auto *state = new EnableState;
    EXPECT_EQ(view->HandleCommand(command, state), S_OK) << command;
    const int answer = state->enabled;
    state->Release();
    return answer;
  }
  void Run(UINT command) { EXPECT_EQ(view->HandleCommand(command, nullptr), S_OK) << command; }
  // Calls a member of the Selection object the way a script does, with whole numbers as arguments.
  HRESULT Call(DISPID member, std::vector<LONG> arguments, WORD flags = DISPATCH_METHOD) {
    std::vector<VARIANT> values(arguments.size());
    for (size_t i = 0; i < arguments.size(); ++i) {
      VariantInit(&values[i]);
      values[i].vt = VT_I4;
      // DISPPARAMS holds its arguments in reverse, so for Source(3, 99) values[0] is 99 and
      // values[1] is 3.
      values[i].lVal = arguments[arguments.size() - 1 - i];  // last first
    }
    // In a property put the new value has to be passed as a named argument with this id. A method
    // call has no named arguments.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{values.data(), flags == DISPATCH_PROPERTYPUT ? &named : nullptr,
                      static_cast<UINT>(values.size()), flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
    VARIANT result;
    VariantInit(&result);
    const HRESULT hr = view->SelectionObject()->InvokeEx(member, 0, flags, &params, &result, nullptr, nullptr);
    VariantClear(&result);
    return hr;
  }

  iEditView *view = nullptr;
  FakeHost *host = nullptr;
  FakeDocument *document = nullptr;
};

// The member numbers by which the tests call the Selection object.
enum : DISPID { kSegment = 3, kText = 4, kSource = 7, kTarget = 8 };

TEST_F(GridCommands, CaretStepsCrossCrLfInOneStepAndGoToWordStarts) {
  struct Case {
    const char *what;
    int row;
    UINT column;
    int anchor, caret;
    UINT command;
    int anchorAfter, caretAfter;
  };
  // Plain Left and Right on a selection do not move, they collapse it: Left to the anchor and
  // Right to the caret, whichever of the two is smaller. With anchor 5 and caret 1, Left gives 5
  // and Right gives 1. CR LF counts as one step, so Right from 2 lands on 4.
  const Case cases[] = {
      {"Right before CR LF moves two", 0, TEXTPOS_TARGET, 2, 2, 2002, 4, 4},
      {"Left after CR LF moves two back", 0, TEXTPOS_TARGET, 4, 4, 2001, 2, 2},
      {"Left collapses a selection to its anchor", 0, TEXTPOS_TARGET, 5, 1, 2001, 5, 5},
      {"Right collapses a selection to its caret", 0, TEXTPOS_TARGET, 5, 1, 2002, 1, 1},
      {"Shift+Right extends by one", 0, TEXTPOS_TARGET, 0, 1, 2008, 0, 2},
      {"End goes to the column's end", 0, TEXTPOS_TARGET, 1, 1, 2018, 6, 6},
      {"Home goes to 0", 0, TEXTPOS_TARGET, 3, 3, 2017, 0, 0},
      {"Ctrl+A selects the column's text too", 0, TEXTPOS_SOURCE, 3, 3, 2019, 0, 10},
      {"Ctrl+Right goes to the next word start", 1, TEXTPOS_TARGET, 0, 0, 2014, 5, 5},
      {"Ctrl+Left goes to the previous word start", 1, TEXTPOS_TARGET, 8, 8, 2013, 5, 5},
      {"Ctrl+Right at the end stays", 1, TEXTPOS_TARGET, 8, 8, 2014, 8, 8},
  };
  for (const Case &c : cases) {
    Place(c.row, c.column, c.anchor, c.caret);
    Run(c.command);
    EXPECT_EQ(Caret().anchor, c.anchorAfter) << c.what;
    EXPECT_EQ(Caret().caret, c.caretAfter) << c.what;
  }
}

// Words as a reader sees them, in every script: letters beyond ASCII belong to their word, and
// Thai and Japanese, written without spaces, step from dictionary word to dictionary word.
TEST_F(GridCommands, WordStepsFollowTheUnicodeWordsOfEachScript) {
  struct Case {
    const char *what;
    std::u16string target;
    int caret;
    UINT command;
    int caretAfter;
  };
  // Positions count UTF-16 units. The nine letters of the first German word and a space put the
  // next word at 10. In the Japanese text the first word takes three characters and the next one a
  // single character, which gives stops at 3 and 4. In Hindi the vowel signs count as units too,
  // so six units and a space lead to 7.
  const Case cases[] = {
      {"German: Ctrl+Right passes over the umlaut", u"verf\u00FCgbar ist", 0, 2014, 10},
      {"German: Ctrl+Left goes back to the word's start", u"verf\u00FCgbar ist", 10, 2013, 0},
      {"German: sharp s and accents are letters", u"Stra\u00DFe, caf\u00E9.", 0, 2014, 8},
      {"Russian", u"\u041F\u0440\u0438\u0432\u0435\u0442 \u043C\u0438\u0440", 0, 2014, 7},
      {"Japanese: to the next dictionary word", u"\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8", 0, 2014, 3},
      {"Japanese: katakana word after the particle", u"\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8", 3, 2014,
       4},
      {"Japanese: back to the particle", u"\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8", 6, 2013, 4},
      {"Thai: to the next dictionary word", u"\u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22", 0, 2014, 4},
      {"Hindi: a word with its vowel signs", u"\u0939\u093F\u0928\u094D\u0926\u0940 \u092A\u093E\u0920", 0, 2014, 7},
  };
  for (const Case &c : cases) {
    // Each text needs its own document, so the set opened by SetUp() or by the previous case is
    // closed first.
    Close();
    std::vector<FAKE_ROW> rows(1);
    rows[0] = {u"src", c.target, {}, {}, 1, u""};
    Open(true, UINT(-1), rows);
    Place(0, TEXTPOS_TARGET, c.caret, c.caret);
    Run(c.command);
    EXPECT_EQ(Caret().caret, c.caretAfter) << c.what;
  }
}

TEST_F(GridCommands, CtrlASelectsEveryRow) {
  for (bool rowMode : {false, true}) {
    view->SetRowSelect(rowMode ? 1 : 0);
    Place(1, rowMode ? TEXTPOS_NOCOLUMN : TEXTPOS_TARGET, 2, 2);
    Run(2019);
    // Ctrl+A selects the rows as well as the text, whether the caret is in a cell or the grid is
    // in row mode.
    EXPECT_EQ(view->SelectedRows(), (std::vector<UINT>{0, 1, 2})) << (rowMode ? "row mode" : "in a cell");
  }
  view->SetRowSelect(0);
}

TEST_F(GridCommands, ShiftRightTwiceSelectsTwoCharacters) {
  Place(1, TEXTPOS_TARGET, 0, 0);
  Run(2008);
  Run(2008);
  // The anchor must stay at 0 on both steps. If the second step started from a collapsed caret,
  // the selection would hold one character.
  EXPECT_EQ(Caret().anchor, 0);
  EXPECT_EQ(Caret().caret, 2);
  EXPECT_EQ(view->SelectionObject()->Caret().row, 1);
}

TEST_F(GridCommands, CanRunAnswers) {
  struct Case {
    const char *what;
    int row;
    UINT column;
    int anchor, caret;
    bool rowMode;
    UINT command;
    int enabled;
  };
  // Home and End are not alike: Home is disabled when the caret is at 0, but End stays enabled at
  // the end of the text. In row mode the caret and delete commands are off and Ctrl+A stays on.
  // Command 209 also needs a markup host, which this test does not supply.
  const Case cases[] = {
      {"Home at 0 is disabled", 0, TEXTPOS_TARGET, 0, 0, false, 2017, 0},
      {"Home elsewhere is enabled", 0, TEXTPOS_TARGET, 2, 2, false, 2017, 1},
      {"End at the end is enabled", 0, TEXTPOS_TARGET, 6, 6, false, 2018, 1},
      {"Right at the end without a selection is disabled", 0, TEXTPOS_TARGET, 6, 6, false, 2002, 0},
      {"Right at the end with a selection is enabled", 0, TEXTPOS_TARGET, 2, 6, false, 2002, 1},
      {"Backspace at 0 without a selection is disabled", 0, TEXTPOS_TARGET, 0, 0, false, 207, 0},
      {"Backspace with a selection is enabled", 0, TEXTPOS_TARGET, 1, 0, false, 207, 1},
      {"a caret past the rows is not editable", 7, TEXTPOS_TARGET, 1, 1, false, 2001, 0},
      {"a caret in no column is not editable", 0, TEXTPOS_NOCOLUMN, 1, 1, false, 2014, 0},
      {"2005 never runs", 0, TEXTPOS_TARGET, 1, 1, false, 2005, 0},
      {"row mode: Ctrl+A stays enabled", 0, TEXTPOS_TARGET, 1, 1, true, 2019, 1},
      {"row mode: Left", 0, TEXTPOS_TARGET, 1, 1, true, 2001, 0},
      {"row mode: Right", 0, TEXTPOS_TARGET, 1, 1, true, 2002, 0},
      {"row mode: Shift+Right", 0, TEXTPOS_TARGET, 1, 1, true, 2008, 0},
      {"row mode: Ctrl+Left", 0, TEXTPOS_TARGET, 1, 1, true, 2013, 0},
      {"row mode: Ctrl+Shift+Right", 0, TEXTPOS_TARGET, 1, 1, true, 2016, 0},
      {"row mode: Home", 0, TEXTPOS_TARGET, 1, 1, true, 2017, 0},
      {"row mode: End", 0, TEXTPOS_TARGET, 1, 1, true, 2018, 0},
      {"row mode: Backspace", 0, TEXTPOS_TARGET, 1, 2, true, 207, 0},
      {"row mode: Delete", 0, TEXTPOS_TARGET, 1, 1, true, 208, 0},
      {"209 without a markup host", 0, TEXTPOS_TARGET, 1, 1, true, 209, 0},
  };
  for (const Case &c : cases) {
    view->SetRowSelect(c.rowMode ? 1 : 0);
    Place(c.row, c.column, c.anchor, c.caret);
    EXPECT_EQ(Enabled(c.command), c.enabled) << c.what;
    EXPECT_EQ(Caret().anchor, c.anchor) << c.what << ": a state query changes nothing";
    EXPECT_EQ(Caret().caret, c.caret) << c.what;
  }
  view->SetRowSelect(0);
  // A number that is no grid command is an invalid argument, unlike 2005, which is known but
  // disabled.
  EXPECT_EQ(view->HandleCommand(4711, nullptr), E_INVALIDARG);
}

TEST_F(GridCommands, PassingCorrectionsRunsInRowModeOverTheSelectedRows) {
  host->markup = new gridfakes::FakeMarkupHost;
  view->SetRowSelect(1);
  // The markup host is what makes the difference: without one, the same command in row mode is
  // answered with 0.
  EXPECT_EQ(Enabled(209), 1);
  // Row 1 is left out on purpose. Two writes, for rows 0 and 2, show that the command follows the
  // list of selected rows and not the range between them.
  const UINT rows[] = {0, 2};
  view->SetSelection(rows, 2, nullptr, 0);
  Run(209);
  ASSERT_EQ(document->infoWrites.size(), 2u);
  EXPECT_EQ(document->infoWrites[0].row, 0u);
  EXPECT_EQ(document->infoWrites[1].row, 2u);
  EXPECT_EQ(document->infoWrites[1].flags, DWORD(SEGMENTINFO_ADDREPLACEMENT));
}

TEST_F(GridCommands, BackspaceWithASelectionDeletesThroughTheUndoStackAndUndoBringsItBack) {
  Place(1, TEXTPOS_TARGET, 3, 8);  // ", two"
  Run(207);
  EXPECT_EQ(document->rows[1].target, u"one");
  EXPECT_EQ(Caret().anchor, 3);
  EXPECT_EQ(Caret().caret, 3);
  // One deletion is one text change and one position change, however many characters go.
  EXPECT_EQ(host->Heard(EDITEVENT_TEXTCHANGED), 1);
  EXPECT_EQ(host->Heard(iEditView::kPositionEvent), 1);
  ASSERT_EQ(host->undo->Undo(), S_OK);
  EXPECT_EQ(document->rows[1].target, u"one, two");
  // Undo brings back the caret as well as the text: 8 is where it stood before the deletion, not
  // the 3 it had after it.
  EXPECT_EQ(Caret().caret, 8);
  ASSERT_EQ(host->undo->Redo(), S_OK);
  EXPECT_EQ(document->rows[1].target, u"one");

  // Delete at the end without a selection selects nothing and deletes nothing.
  Place(1, TEXTPOS_TARGET, 3, 3);
  // The redo left "one", so 3 is the end of the text. The count is taken here because the
  // deletion, undo and redo above have already written to the document.
  const int writes = document->writes;
  Run(208);
  EXPECT_EQ(document->writes, writes);
  // Backspace without a selection takes the character before the caret, CR LF as one.
  Place(0, TEXTPOS_TARGET, 4, 4);
  Run(207);
  // The caret stood behind CR LF. Taking just the LF would have left a lone CR in the text.
  EXPECT_EQ(document->rows[0].target, u"abcd");
}

// Edits reach the document through the host's undo stack. When the host has none, they are
// dropped, so no change is made that could not be undone. The command itself still answers S_OK,
// as Run() checks.
TEST_F(GridCommands, WithoutAnUndoStackTypingAndDeletingChangeNothing) {
  Close();
  Open(false);
  Place(1, TEXTPOS_TARGET, 3, 8);
  Run(207);
  view->InsertText(u"xy", 2);
  EXPECT_EQ(document->writes, 0);
  EXPECT_EQ(document->rows[1].target, u"one, two");
}

TEST_F(GridCommands, SelectedRowLists) {
  struct Case {
    const char *what;
    std::vector<UINT> add, remove;
    std::vector<UINT> expected;
    int answer;
  };
  // The answer is the number of rows that changed: adding 5 while removing 3 and 7 gives 3, and
  // empty lists give 0. The rows are not measured against the document, which has just three.
  const Case cases[] = {
      {"adding 5", {5}, {}, {3, 5, 7}, 1},
      {"removing 7", {}, {7}, {3}, 1},
      {"adding 5 and removing the old list", {5}, {3, 7}, {5}, 3},
      {"nothing given", {}, {}, {3, 7}, 0},
  };
  for (const Case &c : cases) {
    const UINT both[] = {3, 7};
    // Brings the list back to 3 and 7 from whatever the last case left. A row in both lists stays
    // selected: from 3, 5, 7 all three are to be removed and 3 and 7 added, which ends as 3, 7.
    // The list to remove is the view's own current list, so SetSelection() has to cope with input
    // it is changing.
    view->SetSelection(both, 2, view->SelectedRows().data(), static_cast<UINT>(view->SelectedRows().size()));
    ASSERT_EQ(view->SelectedRows(), (std::vector<UINT>{3, 7}));
    EXPECT_EQ(view->SetSelection(c.add.data(), static_cast<UINT>(c.add.size()), c.remove.data(),
                                 static_cast<UINT>(c.remove.size())),
              c.answer)
        << c.what;
    EXPECT_EQ(view->SelectedRows(), c.expected) << c.what;
  }
  // The last case left 3 and 7. Row 4 is not selected, so the nearest selected row before it is
  // the answer.
  EXPECT_EQ(view->FindSelectedAtOrBefore(4), 3);
}

TEST_F(GridCommands, SelectionMovesAreClampedOrRefusedBeforeAnythingChanges) {
  struct Case {
    const char *what;
    int caretRow;
    bool rowMode;
    DISPID member;
    std::vector<LONG> arguments;
    HRESULT result;
    UINT column;
    int anchor, caret;
  };
  // Arguments count visible characters and are clamped to the text. In "x<>y" the visible range 1
  // to 2 is the "y", stored at 3 to 4. A single argument sets both ends, and in row mode the range
  // collapses to its second end. For a refused call the expected column and range are those set by
  // Place(), so nothing may have moved.
  const Case cases[] = {
      {"Source(3, 99) on a 10-character source selects 3..10", 0, false, kSource, {3, 99}, S_OK, TEXTPOS_SOURCE, 3,
       10},
      {"Target(5) selects an empty range at 5", 0, false, kTarget, {5}, S_OK, TEXTPOS_TARGET,
       5, 5},
      {"Target(2, 6) in row mode puts both at 6", 0, true, kTarget, {2, 6}, S_OK, TEXTPOS_TARGET, 6, 6},
      {"Target counts visible characters: past a tag", 2, false, kTarget, {1, 2}, S_OK, TEXTPOS_TARGET, 3, 4},
      {"Target on a caret row past the rows is refused", 9, false, kTarget, {1, 2}, E_INVALIDARG, TEXTPOS_SOURCE, 0,
       0},
      {"Source with a caret row of -1 is refused", -1, false, kSource, {1, 2}, E_INVALIDARG, TEXTPOS_SOURCE, 0, 0},
  };
  for (const Case &c : cases) {
    view->SetRowSelect(c.rowMode ? 1 : 0);
    Place(c.caretRow, TEXTPOS_SOURCE, 0, 0);
    EXPECT_EQ(Call(c.member, c.arguments), c.result) << c.what;
    EXPECT_EQ(Caret().row, c.caretRow) << c.what;
    EXPECT_EQ(Caret().column, c.column) << c.what;
    EXPECT_EQ(Caret().anchor, c.anchor) << c.what;
    EXPECT_EQ(Caret().caret, c.caret) << c.what;
  }
  view->SetRowSelect(0);

  // Segment: a row of the document becomes the current and selected row; others are refused.
  Place(0, TEXTPOS_TARGET, 0, 0);
  EXPECT_EQ(Call(kSegment, {2}, DISPATCH_PROPERTYPUT), S_OK);
  EXPECT_EQ(Caret().row, 2);
  EXPECT_EQ(view->SelectedRows(), (std::vector<UINT>{2}));
  // Row 3 is the first one past the three rows. After both refusals the current row and the
  // selected row must still be 2.
  EXPECT_EQ(Call(kSegment, {3}, DISPATCH_PROPERTYPUT), E_INVALIDARG);
  EXPECT_EQ(Call(kSegment, {-1}, DISPATCH_PROPERTYPUT), E_INVALIDARG);
  EXPECT_EQ(Caret().row, 2);
  EXPECT_EQ(view->FirstSelectedRow(), 2);
}

TEST_F(GridCommands, TheSelectionsTextLeavesOutHiddenCharactersAndAPutReplacesIt) {
  // The range covers all four stored characters, two of them hidden.
  Place(2, TEXTPOS_TARGET, 0, 4);
  VARIANT text;
  VariantInit(&text);
  DISPPARAMS none{};
  ASSERT_EQ(view->SelectionObject()->InvokeEx(kText, 0, DISPATCH_PROPERTYGET, &none, &text, nullptr, nullptr), S_OK);
  ASSERT_EQ(text.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(text.bstrVal), u"xy");
  VariantClear(&text);

  Place(1, TEXTPOS_TARGET, 0, 3);
  VARIANT given;
  VariantInit(&given);
  given.vt = VT_BSTR;
  given.bstrVal = SysAllocString(u"ONE");
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS put{&given, &named, 1, 1};
  EXPECT_EQ(view->SelectionObject()->InvokeEx(kText, 0, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr), S_OK);
  // The string belongs to the caller throughout the put, and clearing the variant frees it.
  VariantClear(&given);
  EXPECT_EQ(document->rows[1].target, u"ONE, two");
}

TEST_F(GridCommands, RangeReplacementIsClampedToTheTargetAndRefusesRowsPastTheEnd) {
  struct Case {
    const char *what;
    int row;
    UINT column;
    int anchor, caret;
    HRESULT result;
    std::u16string target;
  };
  // The document reads a third row it does not count.
  Close();
  // The document now counts two rows but can still read the third. A refusal for row 2 must
  // therefore come from comparing with the row count, not from a failed read.
  Open(true, 2);
  // The ends are put in order as well as clamped. With 99 and 5 on a text of 8 characters the
  // range is 5 to 8, so "two" becomes "Z". With -4 and 3 it is 0 to 3.
  const Case cases[] = {
      {"a range past the target is clamped to it", 1, TEXTPOS_TARGET, 99, 5, S_OK, u"one, Z"},
      {"negative ends start at 0", 1, TEXTPOS_TARGET, -4, 3, S_OK, u"Z, two"},
      {"a row at the row count is refused", 2, TEXTPOS_TARGET, 0, 1, E_FAIL, u"one, two"},
      {"a row far past it is refused", 1000000, TEXTPOS_TARGET, 0, 1, E_FAIL, u"one, two"},
      {"the source is refused", 1, TEXTPOS_SOURCE, 0, 1, E_FAIL, u"one, two"},
  };
  for (const Case &c : cases) {
    // Each case starts from the same text, since a successful one has replaced part of it. The
    // marks are cleared with it so that they do not outlast the text they belonged to.
    document->rows[1].target = u"one, two";
    document->rows[1].targetMarks.clear();
    document->rows[2].target = u"one, two";
    TEXT_POSITION change{};
    change.size = sizeof change;
    change.flags = TEXTPOS_ROW | TEXTPOS_COLUMN | TEXTPOS_RANGE;
    change.row = c.row;
    change.column = c.column;
    change.anchor = c.anchor;
    change.caret = c.caret;
    UNDO_TEXT text;
    text.Assign(u"Z", 1);
    TEXT_POSITION range = change;
    UNDO_TEXT displaced;
    EXPECT_EQ(view->SetText(change, text, &range, &displaced), c.result) << c.what;
    // Row 1000000 has no text to look at, so for it row 1 is checked to be unchanged.
    EXPECT_EQ(document->rows[c.row == 2 ? 2 : 1].target, c.target) << c.what;
  }
  // A script's range on a caret row the document does not count is refused too.
  Place(2, TEXTPOS_SOURCE, 0, 0);
  EXPECT_EQ(Call(kTarget, {1, 2}), E_INVALIDARG);
  EXPECT_EQ(Caret().column, UINT(TEXTPOS_SOURCE));
  EXPECT_EQ(Caret().caret, 0);
  Close();
  Open(true);
  // Only a tag would go: nothing changes.
  TEXT_POSITION change{};
  change.size = sizeof change;
  change.row = 2;
  change.column = TEXTPOS_TARGET;
  change.anchor = 1;
  change.caret = 3;
  UNDO_TEXT empty;
  TEXT_POSITION range = change;
  UNDO_TEXT displaced;
  // The range 1 to 3 holds just the two hidden characters of the tag. The answer 1 is a success
  // code that differs from S_OK and tells the caller that nothing was changed.
  EXPECT_EQ(view->SetText(change, empty, &range, &displaced), 1);
  EXPECT_EQ(document->rows[2].target, u"x<>y");
}

TEST_F(GridCommands, GetPositionFillsWhatIsAsked) {
  Place(1, TEXTPOS_TARGET, 2, 4);
  TEXT_POSITION position{};
  position.size = sizeof position;
  // Only the file and the index in the file are asked for. The row and the range come back all the
  // same, as the checks below show.
  position.flags = TEXTPOS_FILE | TEXTPOS_INDEX;
  ASSERT_EQ(view->SelectionObject()->GetPosition(&position), S_OK);
  EXPECT_EQ(position.flags & (TEXTPOS_FILE | TEXTPOS_INDEX), uint32_t(TEXTPOS_FILE | TEXTPOS_INDEX));
  // The 5 is the index stored with row 1 in Rows(), not the row number.
  EXPECT_EQ(position.indexInFile, 5);
  EXPECT_EQ(position.file, 0);
  EXPECT_EQ(position.row, 1);
  EXPECT_EQ(position.anchor, 2);
  EXPECT_EQ(position.caret, 4);
  // A wrong record size is refused even though the rest of the record is still filled in from the
  // good call.
  position.size = 60;
  EXPECT_EQ(view->SelectionObject()->GetPosition(&position), E_INVALIDARG);
  EXPECT_EQ(view->SelectionObject()->GetPosition(nullptr), E_POINTER);
  TEXT_POSITION none{};
  none.size = sizeof none;
  none.row = -1;
  EXPECT_EQ(view->SelectionObject()->SetPosition(&none), E_INVALIDARG);
  EXPECT_EQ(Caret().row, 1);
}

TEST(GridVisiblePositions, MapBetweenVisibleAndStoredCharacters) {
  // "a", two hidden characters, "b", one hidden character.
  const DWORD marks[] = {0, 0x80000, 0x80000, 0, 0x80000};
  struct Case {
    const char *what;
    // The four functions share one signature of position, marks and text length, which lets a
    // single table drive them all.
    UINT (*function)(UINT, const DWORD *, UINT);
    UINT p;
    const DWORD *attributes;
    UINT expected;
  };
  const Case cases[] = {
      {"next visible from a hidden one", &NextVisibleChar, 1, marks, 3},
      {"next visible past the end", &NextVisibleChar, 9, marks, 5},
      {"previous visible end before hidden ones", &PrevVisibleEnd, 3, marks, 1},
      {"visible 1 starts at 3", &VisibleToRawStart, 1, marks, 3},
      {"visible 2 is past the text", &VisibleToRawStart, 2, marks, 5},
      {"visible end 0 is the first character", &VisibleToRawEnd, 0, marks, 0},
      {"visible end 1", &VisibleToRawEnd, 1, marks, 3},
      {"without attributes the input stays", &VisibleToRawStart, 2, nullptr, 2},
  };
  for (const Case &c : cases) EXPECT_EQ(c.function(c.p, c.attributes, 5), c.expected) << c.what;
  // The ends are both out of order and out of range. They come back swapped and limited to 0 and
  // 5.
  int a = 9, b = -2;
  OrderAndClamp(&a, &b, 0, 5);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 5);
}

}  // namespace gridcommandstest
