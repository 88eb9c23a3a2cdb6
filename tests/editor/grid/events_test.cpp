// The segment grid's editor events: attaching a document, rebuilding the rows with and
// without the caret, the caret segment's comment with the comment pane, and its findings
// with the suggestion list.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>
#include <win32/win32.h>

#include "grid/editview.h"
#include "gridfakes.h"

namespace grideventstest {

using gridfakes::FAKE_ROW;
using gridfakes::FakeDocument;
using gridfakes::FakeHost;
using gridfakes::FakeMarkupHost;

// The file indexes 7, 8 and 9 are distinct from the row numbers, and row 0 alone has a comment, so
// the tests can tell which row was used.
std::vector<FAKE_ROW> ThreeRows() {
  std::vector<FAKE_ROW> rows(3);
  rows[0] = {u"one", u"eins", {}, {}, 7, u"a comment"};
  rows[1] = {u"two", u"zwei", {}, {}, 8, u""};
  rows[2] = {u"three", u"drei", {}, {}, 9, u""};
  return rows;
}

// A view without a window, attached to a document of three rows through event 105 as the
// editor window delivers it.
class GridEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    view = new iEditView;
    // This host has no undo stack, so these tests cover events and not editing. Close in TearDown
    // then has nothing to do.
    host = new FakeHost(false);
    view->SetHost(static_cast<IHostDepends *>(host));
    document = new FakeDocument(ThreeRows());
    Attach(static_cast<IEditDocument *>(document));
  }
  void TearDown() override {
    view->Release();
    host->Close();
    host->Release();
    document->Release();
  }
  void Attach(IUnknown *site) {
    // The event data lives on the stack and is gone when this returns, so it is valid for the two
    // calls below and no longer.
    EDITEVENT_FILES files{site, 0, nullptr};
    if (view->OnEvent(nullptr, EDITEVENT_FILESLOADED, &files) == S_OK)
      view->OnAfterEvent(nullptr, EDITEVENT_FILESLOADED, &files);
  }
  // Both parts of an event, the after-event part only when the first answered S_OK.
  void Deliver(UINT code, void *data) {
    if (view->OnEvent(nullptr, code, data) == S_OK) view->OnAfterEvent(nullptr, code, data);
  }
  TEXT_POSITION &Caret() { return view->SelectionObject()->Caret(); }
  // Sets the caret without telling the view, so nothing is refreshed until the next event is
  // delivered.
  void PlaceCaret(int row, int anchor, int caret) {
    Caret().row = row;
    Caret().column = TEXTPOS_TARGET;
    Caret().anchor = anchor;
    Caret().caret = caret;
  }

  iEditView *view = nullptr;
  FakeHost *host = nullptr;
  FakeDocument *document = nullptr;
};

TEST_F(GridEvents, EventsActAsTheirCodesSay) {
  struct Case {
    const char *what;
    std::function<void()> event;
    bool attached;
    UINT rowCount;
    int caretRow, anchor, caret;
    int clears;
  };
  uint32_t keep = 1, dontKeep = 0;
  // The third number selects the finding, counted from 0, so -1 means none.
  int32_t noFinding[3] = {0, 0, -1};
  const Case cases[] = {
      {"102 with bit 0 keeps the caret", [&] { view->OnEvent(nullptr, EDITEVENT_ROWSCHANGED, &keep); }, true, 3, 2, 1,
       3, 1},
      {"102 without bit 0 puts the caret at row 0, position 0",
       [&] { view->OnEvent(nullptr, EDITEVENT_ROWSCHANGED, &dontKeep); }, true, 3, 0, 0, 0, 0},
      {"112 while a document is being attached does nothing",
       [&] {
         // Sends only the first half of event 105, which leaves the attaching unfinished when 112
         // arrives. The one expected clear comes from 105, and the caret stays at 2, 1, 3.
         EDITEVENT_FILES files{static_cast<IEditDocument *>(document), 0, nullptr};
         view->OnEvent(nullptr, EDITEVENT_FILESLOADED, &files);
         IUnknown *none = nullptr;
         Deliver(EDITEVENT_APPLYFILTER, &none);
       },
       true, 3, 2, 1, 3, 1},
      {"112 otherwise rebuilds the rows without the caret",
       [&] {
         IUnknown *none = nullptr;
         Deliver(EDITEVENT_APPLYFILTER, &none);
       },
       true, 3, 0, 0, 0, 0},
      {"129 with finding -1 does nothing", [&] { Deliver(129, noFinding); }, true, 3, 2, 1, 3, 0},
      {"105 with a null site leaves the view without a document", [&] { Attach(nullptr); }, false, 0, 0, 0, 0, 1},
  };
  for (const Case &c : cases) {
    // Each case starts from a fresh attach, since an earlier one may have moved the caret or left
    // the attaching half done. The clear counter is reset afterwards because attaching can raise
    // it.
    Attach(static_cast<IEditDocument *>(document));
    PlaceCaret(2, 1, 3);
    host->clears = 0;
    c.event();
    EXPECT_EQ(view->Document() != nullptr, c.attached) << c.what;
    EXPECT_EQ(view->Rows().Count(), c.rowCount) << c.what;
    EXPECT_EQ(Caret().row, c.caretRow) << c.what;
    EXPECT_EQ(Caret().column, UINT(TEXTPOS_TARGET)) << c.what;
    EXPECT_EQ(Caret().anchor, c.anchor) << c.what;
    EXPECT_EQ(Caret().caret, c.caret) << c.what;
    EXPECT_EQ(host->clears, c.clears) << c.what;
  }
}

TEST_F(GridEvents, TheAnswersSayWhichEventsHaveAnAfterEventPart) {
  uint32_t zero = 0, one = 1, two = 2;
  int mode = 3;
  struct Case {
    UINT code;
    void *data;
    HRESULT answer;
  };
  // Code 118 accepts 0 and 1 but refuses 2, and a null pointer is refused for 126 and the position
  // event.
  const Case cases[] = {
      {EDITEVENT_REFRESH, nullptr, 1}, {EDITEVENT_ROWSCHANGED, &zero, 1}, {103, &zero, S_OK},
      {EDITEVENT_FILTERRECORD, &zero, S_OK}, {EDITEVENT_SEARCHING, &one, 1}, {117, &mode, 1},
      {118, &zero, S_OK}, {118, &one, S_OK}, {118, &two, E_INVALIDARG}, {126, nullptr, E_INVALIDARG},
      {EDITEVENT_TEXTCHANGED, &zero, E_INVALIDARG}, {iEditView::kPositionEvent, nullptr, E_INVALIDARG},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(view->OnEvent(nullptr, c.code, c.data), c.answer) << c.code;
    // The second part is called here whatever the first answered. Even a code that answered S_OK
    // has nothing to do afterwards and must say E_INVALIDARG.
    EXPECT_EQ(view->OnAfterEvent(nullptr, c.code, c.data), E_INVALIDARG) << c.code;
  }
  // Shows that event 117 was acted on and not merely answered: the mode passed in was 3.
  EXPECT_EQ(view->DisplayMode(), 3);
}

TEST_F(GridEvents, AfterADocumentChangeTheCaretRowIsTheSelectedRow) {
  // Row 0's segment has index 7 in its file: the selected row is the caret's row 0.
  EXPECT_EQ(view->SelectedRows(), (std::vector<UINT>{0}));
  // Moves the caret away first. If attaching did not reset it, the selected row would come out as
  // 2.
  PlaceCaret(2, 0, 0);
  Attach(static_cast<IEditDocument *>(document));
  EXPECT_EQ(view->SelectedRows(), (std::vector<UINT>{0}));
  EXPECT_EQ(view->FirstSelectedRow(), 0);
}

TEST_F(GridEvents, AnEventTheViewSentItselfIsOnlyTakenAfterwards) {
  PlaceCaret(2, 1, 3);
  uint32_t dontKeep = 0;
  // The view has more than one interface base, so the cast names the one whose IUnknown serves as
  // the sender's identity.
  IUnknown *self = static_cast<IEditorEvents *>(view);
  EXPECT_EQ(view->OnEvent(self, EDITEVENT_ROWSCHANGED, &dontKeep), S_OK);
  EXPECT_EQ(Caret().row, 2);
  // The work is done in this second part, moving the caret from row 2 to row 0, although the
  // answer is E_INVALIDARG. The result is thus no sign that nothing happened.
  EXPECT_EQ(view->OnAfterEvent(self, EDITEVENT_ROWSCHANGED, &dontKeep), E_INVALIDARG);
  EXPECT_EQ(Caret().row, 0);
}

TEST_F(GridEvents, CommentsGoBackToTheDocumentAndTheCaretRowsCommentIsShown) {
  host->edited = u"edited";
  host->editedChanged = true;
  Deliver(113, nullptr);
  ASSERT_EQ(document->infoWrites.size(), 1u);
  EXPECT_EQ(document->infoWrites[0].row, 0u);
  EXPECT_EQ(document->rows[0].comment, u"edited");
  // The pane shows the new text, so the edit has to be stored before the row's comment is read
  // again. The other order would show "a comment".
  EXPECT_EQ(host->shown, u"edited");

  // An unchanged pane text is not written; a row without a comment empties the pane.
  host->editedChanged = false;
  PlaceCaret(1, 0, 0);
  Deliver(113, nullptr);
  EXPECT_EQ(document->infoWrites.size(), 1u);
  EXPECT_EQ(host->shown, u"");
}

TEST_F(GridEvents, TheCommentArrayShowsTheCaretSegmentOrNone) {
  host->withComments = true;
  PlaceCaret(1, 0, 0);
  Deliver(113, nullptr);
  ASSERT_EQ(host->opened.size(), 1u);
  EXPECT_EQ(host->opened[0], u"a.ttx");
  // The segment is named by file 0 and index 8, which is row 1's index in the file and not its row
  // number.
  EXPECT_EQ(host->shownSegment, std::make_pair(LONG(0), LONG(8)));
  PlaceCaret(5, 0, 0);  // no row there: no segment
  Deliver(113, nullptr);
  EXPECT_EQ(host->shownSegment, std::make_pair(LONG(-1), LONG(-1)));
}

TEST_F(GridEvents, FindingColoursTooDarkOrMissingAreRed225) {
  auto *marks = new FakeMarkupHost;
  // The last two differ by a single step of blue, which marks the limit: 30, 30, 19 is replaced
  // and 30, 30, 20 is kept.
  marks->findings = {
      {7, true, RGB(20, 20, 20), u"dark", {}},
      {7, false, 0, u"uncoloured", {}},
      {7, true, RGB(0, 120, 0), u"green", {}},
      {7, true, RGB(30, 30, 19), u"just too dark", {}},
      {7, true, RGB(30, 30, 20), u"just bright enough", {}},
  };
  host->markup = marks;
  Attach(static_cast<IEditDocument *>(document));  // the markup host is taken on a document change
  EXPECT_EQ(marks->site, static_cast<IUnknown *>(static_cast<IBilingualMarkupSite *>(view)));
  const std::vector<iEditView::CARET_FINDING> found = view->CaretFindings(MARKUP_COLOR | MARKUP_TYPE);
  // A COLORREF has red in its lowest byte, so the plain number 225 is the same as RGB(225, 0, 0).
  const COLORREF expected[] = {225, 225, RGB(0, 120, 0), 225, RGB(30, 30, 20)};
  // The sizes must agree before the loop, which indexes the expected colours by the number of
  // findings.
  ASSERT_EQ(found.size(), std::size(expected));
  for (size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i].color, expected[i]) << "finding " << i;
    EXPECT_EQ(found[i].number, static_cast<int>(i));
  }
}

TEST_F(GridEvents, AFindingsSuggestionsFillTheSuggestionList) {
  auto *marks = new FakeMarkupHost;
  // The first finding has a suggestion of its own, so choosing the wrong finding would show "a" in
  // the list.
  marks->findings = {{7, true, RGB(200, 0, 0), u"first", {u"a"}}, {7, true, RGB(200, 0, 0), u"second", {u"b", u"c"}}};
  host->markup = marks;
  Attach(static_cast<IEditDocument *>(document));
  int32_t second[3] = {0, 0, 1};
  host->clears = 0;
  Deliver(129, second);
  EXPECT_EQ(host->clears, 1);
  ASSERT_EQ(host->items.size(), 2u);
  EXPECT_EQ(host->items[0].text, u"b");
  EXPECT_EQ(host->items[1].text, u"c");
  // The index counts the suggestions within the finding from 0, so "c" has 1.
  EXPECT_EQ(host->items[1].index, 1u);
}

}  // namespace grideventstest
