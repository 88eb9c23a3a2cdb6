// The segment grid's editing: which of cut, copy and paste can run, typing (Enter as CR LF,
// other control characters ignored), cut and paste through the clipboard and the undo stack,
// the run's segment filter keeping a segment from changing, and the learned translations
// offered for an empty target.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <win32/win32.h>
#include <interfaces/checkrun.h>
#include <interfaces/edithost.h>
#include <interfaces/learning.h>

#include "grid/editing.h"
#include "grid/editview.h"
#include "gridfakes.h"
#include "mainwnd/cliptext.h"

namespace grideditingtest {

using gridfakes::FAKE_ROW;
using gridfakes::FakeDocument;
using gridfakes::FakeHost;

// The learned translations of one source text.
class FakeLexicon final : public bUnk, public ILearnWordsPlugins, public ILearnWordsEnum {
 public:
  // Holds its own copy of the target texts, so changing the lexicon's list later leaves an
  // enumeration that was already handed out as it was.
  class Matches final : public bUnk, public ILearnMatchingEnum {
   public:
    explicit Matches(std::vector<std::u16string> given) : targets(std::move(given)) {}
    HRESULT QueryInterface(REFIID riid, void **ppv) override { return bUnk::QueryInterface(riid, ppv); }
    QV_UNK_FORWARD(bUnk)
    HRESULT GetCount(ULONG *count) override {
      *count = static_cast<ULONG>(targets.size());
      // An empty list is still a success: the count is written as 0 and S_FALSE tells the caller
      // there is nothing to fetch.
      return targets.empty() ? S_FALSE : S_OK;
    }
    HRESULT GetItem(ULONG index, IMalloc *allocator, WORD_PAIR *pair) override {
      // The caller has to set the pair's size before the call. A size left at 0 is refused just
      // like an index past the end.
      if (index >= targets.size() || !pair || pair->size < sizeof(WORD_PAIR)) return E_INVALIDARG;
      pair->flags = WORD_PAIR_TARGET;
      // The text is allocated with the caller's allocator, so the caller frees it. The flags above
      // mark the target alone, as no source is filled in.
      pair->target = gridfakes::CopyText(allocator, targets[index]);
      return S_OK;
    }
    std::vector<std::u16string> targets;
  };
  // Each interface base has its own place in the object, so the pointer must be cast to the base
  // asked for. Other identifiers are left to bUnk.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_ILearnWordsPlugins)) {
      *ppv = static_cast<ILearnWordsPlugins *>(this);
    } else if (ppv && IsEqualGuid(riid, IID_ILearnWordsEnum)) {
      *ppv = static_cast<ILearnWordsEnum *>(this);
    } else {
      return bUnk::QueryInterface(riid, ppv);
    }
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetWordCount(ULONG *count) override { return *count = 0, S_OK; }
  HRESULT GetWord(ULONG, IMalloc *, WORD_PAIR *) override { return E_NOTIMPL; }
  HRESULT ContainsWord(const WORD_PAIR *, IMalloc *, WORD_PAIR *) override { return S_FALSE; }
  HRESULT AddWord(const WORD_PAIR *) override { return E_NOTIMPL; }
  HRESULT FindMatches(const WCHAR *word, ILearnMatchingEnum **matches) override {
    // Recorded before the source is compared, so a lookup that finds nothing also leaves a trace.
    // An empty list therefore proves that the lexicon was not consulted.
    asked.push_back(word ? word : u"");
    // The match is exact, and on failure the out pointer is left unwritten, so a caller must look
    // at the result first.
    if (!word || std::u16string(word) != source) return E_FAIL;
    *matches = new Matches(targets);
    return S_OK;
  }
  HRESULT Reserved(const WCHAR *, void **) override { return E_FAIL; }
  std::u16string source;
  std::vector<std::u16string> targets;
  std::vector<std::u16string> asked;
};

// The run's segment filter: answers every segment with one value and keeps the indexes asked.
class FakeRunFilter final : public bUnk, public IProcessFilter {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override { return bUnk::QueryInterface(riid, ppv); }
  QV_UNK_FORWARD(bUnk)
  HRESULT SkipSegment(SEGMENT_PROPERTIES *, SEGMENT_DATA *) override { return S_OK; }
  HRESULT SkipSegmentRecord(SEGMENT_DATA *data) override {
    // A call without data is kept as -1, so the list has one entry for each call and its length
    // can be relied on.
    asked.push_back(data ? static_cast<int>(data->index) : -1);
    return answer;
  }
  HRESULT SetRunPlugins(IProcessSegments **, DWORD) override { return S_OK; }
  HRESULT answer = S_OK;
  std::vector<int> asked;
};

// The editor host's edit settings: one kind refused.
class FakeEditHost final : public bUnk, public IQVEditHost, public IEditHostSettings {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IQVEditHost)) {
      *ppv = static_cast<IQVEditHost *>(this);
    } else if (ppv && IsEqualGuid(riid, IID_IEditHostSettings)) {
      *ppv = static_cast<IEditHostSettings *>(this);
    } else {
      return bUnk::QueryInterface(riid, ppv);
    }
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetImportFile(LONG, WCHAR *, ULONG *) override { return 2; }
  HRESULT IsAllowed(LONG) override { return S_OK; }
  HRESULT Notify(LONG, IUnknown *) override { return E_NOTIMPL; }
  // Going by the refusals in the test's table, kind 1 is copying, 2 pasting and 3 cutting. With
  // refused left at 0 all three are allowed.
  HRESULT AskEdit(LONG kind) override { return kind == refused ? S_FALSE : S_OK; }
  HRESULT AskMode(LONG) override { return S_FALSE; }
  HRESULT GetSettingsObject(REFIID, void **ppv) override {
    if (ppv) *ppv = nullptr;
    return E_NOINTERFACE;
  }
  LONG refused = 0;
};

// The fakes' host with what the editing asks besides: the run's filter, the user lexicon and
// the edit settings, each only when the test gives it.
class EditingHost final : public bUnk, public IHostDepends {
 public:
  // Takes a reference of its own on the wrapped host, which the destructor gives back. The fixture
  // still has to release the one it got from new.
  explicit EditingHost(FakeHost *inner) : inner(inner) { inner->AddRef(); }
  // The filter, lexicon and settings belong to this host once a test stores them here: the tests
  // assign a fresh object and do not release it themselves.
  ~EditingHost() override {
    inner->Release();
    if (filter) filter->Release();
    if (lexicon) lexicon->Release();
    if (settings) settings->Release();
  }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IHostDepends)) {
      *ppv = static_cast<IHostDepends *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetHost(IUnknown *) override { return S_OK; }
  // Answers three interfaces itself and passes the rest on to the wrapped host, which supplies the
  // broadcast, the undo stack and the suggestion list.
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override {
    IUnknown *face = nullptr;
    // Casting a null pointer to a base gives null again, so a fake the test did not set ends in
    // E_NOINTERFACE below instead of a bad pointer.
    if (IsEqualGuid(riid, IID_IProcessFilter)) face = static_cast<IProcessFilter *>(filter);
    else if (IsEqualGuid(riid, IID_ILearnWordsPlugins)) face = static_cast<ILearnWordsPlugins *>(lexicon);
    else if (IsEqualGuid(riid, IID_IQVEditHost)) face = static_cast<IQVEditHost *>(settings);
    else return inner->QueryHostInterface(riid, ppv);
    *ppv = nullptr;
    if (!face) return E_NOINTERFACE;
    face->AddRef();
    *ppv = face;
    return S_OK;
  }
  FakeHost *inner;
  FakeRunFilter *filter = nullptr;
  FakeLexicon *lexicon = nullptr;
  FakeEditHost *settings = nullptr;
};

// A command state that keeps the enable answer and the menu text.
class TextState final : public bUnk, public ICommandState2 {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override { return bUnk::QueryInterface(riid, ppv); }
  QV_UNK_FORWARD(bUnk)
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Enable(BOOL on) override {
    enabled = on ? 1 : 0;
    return S_OK;
  }
  HRESULT Show(BOOL) override { return S_OK; }
  HRESULT SetCheck(BOOL) override { return S_OK; }
  HRESULT SetRadio(BOOL) override { return S_OK; }
  HRESULT SetToolTip(const WCHAR *) override { return S_OK; }
  HRESULT SetText(const WCHAR *given) override {
    // Kept apart from the text, so that setting an empty or null text still counts as having been
    // called.
    texted = true;
    text = given ? given : u"";
    return S_OK;
  }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  // Stays -1 until Enable is called. A command that gives no answer therefore fails a comparison
  // with 0 as well as one with 1.
  int enabled = -1;
  bool texted = false;
  std::u16string text;
};

// The file indexes 4, 5 and 6 differ from the row numbers 0, 1 and 2, so code that confuses the
// two is caught. Row 1 is the one with an empty target.
std::vector<FAKE_ROW> Rows() {
  std::vector<FAKE_ROW> rows(3);
  rows[0] = {u"first source", u"abcd", {}, {}, 4, u""};
  rows[1] = {u"Haus", u"", {}, {}, 5, u""};
  rows[2] = {u"Baum", u"tree", {}, {}, 6, u""};
  return rows;
}

class GridEditing : public ::testing::Test {
 protected:
  // The view gets its host before the document, so the host can already be asked when the load
  // event arrives. The second half of that event is sent only if the first answers S_OK, as the
  // editor window does it.
  void SetUp() override {
    view = new iEditView;
    fakes = new FakeHost(true);
    host = new EditingHost(fakes);
    view->SetHost(static_cast<IHostDepends *>(host));
    document = new FakeDocument(Rows());
    EDITEVENT_FILES files{static_cast<IEditDocument *>(document), 0, nullptr};
    if (view->OnEvent(nullptr, EDITEVENT_FILESLOADED, &files) == S_OK)
      view->OnAfterEvent(nullptr, EDITEVENT_FILESLOADED, &files);
  }
  // The view goes first because it uses the host and the document. Close then unties the undo
  // stack from the fake host, without which the two would keep each other in use.
  void TearDown() override {
    view->Release();
    fakes->Close();
    host->Release();
    fakes->Release();
    document->Release();
  }
  // Writes straight into the view's caret without any range check, which is what lets a test put
  // it on a row that does not exist.
  void Place(int row, UINT column, int anchor, int caret) {
    TEXT_POSITION &c = view->SelectionObject()->Caret();
    c.row = row;
    c.column = column;
    c.anchor = anchor;
    c.caret = caret;
  }
  const TEXT_POSITION &Caret() { return view->SelectionObject()->Caret(); }
  // Passing a state object turns the command into a query, while a null state runs it, as Run
  // does. The caller has to release the returned state.
  TextState *Ask(UINT command) {
    auto *state = new TextState;
    EXPECT_EQ(view->HandleCommand(command, state), S_OK) << command;
    return state;
  }
  int Enabled(UINT command) {
    TextState *state = Ask(command);
    // Read before the release, which may destroy the state.
    const int answer = state->enabled;
    state->Release();
    return answer;
  }
  void Run(UINT command) { EXPECT_EQ(view->HandleCommand(command, nullptr), S_OK) << command; }

  iEditView *view = nullptr;
  FakeHost *fakes = nullptr;
  EditingHost *host = nullptr;
  FakeDocument *document = nullptr;
};

TEST_F(GridEditing, CutCopyAndPasteCanRunByColumnSelectionAndEditSettings) {
  struct Case {
    const char *what;
    UINT column;
    int anchor, caret;
    LONG refusedKind;
    int cut, copy, paste;
  };
  // Row 0's target is "abcd", so 1 to 3 selects "bc" and 2 to 2 selects nothing. Pasting needs no
  // selection, hence the 1 for paste in the second case.
  const Case cases[] = {
      {"target with a selection", TEXTPOS_TARGET, 1, 3, 0, 1, 1, 1},
      {"an empty selection: no cut, no copy", TEXTPOS_TARGET, 2, 2, 0, 0, 0, 1},
      {"source column: only copy", TEXTPOS_SOURCE, 0, 5, 0, 0, 1, 0},
      {"cutting refused by the edit settings", TEXTPOS_TARGET, 1, 3, 3, 0, 1, 1},
      {"copying refused", TEXTPOS_TARGET, 1, 3, 1, 1, 0, 1},
      {"pasting refused", TEXTPOS_TARGET, 1, 3, 2, 1, 1, 0},
  };
  host->settings = new FakeEditHost;
  for (const Case &c : cases) {
    // The same settings object changes its answer between cases, so a result remembered from the
    // previous case would show up as a failure.
    host->settings->refused = c.refusedKind;
    Place(0, c.column, c.anchor, c.caret);
    EXPECT_EQ(Enabled(203), c.cut) << c.what;
    EXPECT_EQ(Enabled(204), c.copy) << c.what;
    EXPECT_EQ(Enabled(205), c.paste) << c.what;
  }
  // A disabled command still has its menu text.
  Place(0, TEXTPOS_SOURCE, 0, 0);
  TextState *state = Ask(203);
  EXPECT_EQ(state->enabled, 0);
  EXPECT_TRUE(state->texted);
  state->Release();
  // Past the rows nothing can run.
  Place(7, TEXTPOS_TARGET, 0, 1);
  // Row 7 does not exist in a document of three rows, so even a non-empty range from 0 to 1 leaves
  // all three commands disabled.
  EXPECT_EQ(Enabled(203), 0);
  EXPECT_EQ(Enabled(204), 0);
  EXPECT_EQ(Enabled(205), 0);
}

TEST_F(GridEditing, TypingPutsCharactersAndEnterAsCrLfAndIgnoresOtherControlCharacters) {
  struct Case {
    const char *what;
    WCHAR character;
    int anchor, caret;
    std::u16string target;
    int caretAfter;
  };
  // Typing over 1 to 3 of "abcd" drops "bc" and puts "x", giving "axd" with the caret at 2. Enter
  // at 2 adds two characters, so the caret lands at 4, not 3.
  const Case cases[] = {
      {"a letter replaces the selection", u'x', 1, 3, u"axd", 2},
      {"a letter at the caret", u'y', 4, 4, u"abcdy", 5},
      {"Enter puts CR LF", 13, 2, 2, u"ab\r\ncd", 4},
      {"TAB is ignored", 9, 2, 2, u"abcd", 2},
      {"Escape is ignored", 27, 2, 2, u"abcd", 2},
      {"Ctrl+A's character is ignored", 1, 2, 2, u"abcd", 2},
      {"Backspace takes the character before the caret", 8, 2, 2, u"acd", 1},
  };
  for (const Case &c : cases) {
    // The cases share row 0, so its text is put back before each of them.
    document->rows[0].target = u"abcd";
    Place(0, TEXTPOS_TARGET, c.anchor, c.caret);
    view->OnChar(c.character, 0);
    EXPECT_EQ(document->rows[0].target, c.target) << c.what;
    // Anchor and caret must agree after a key: typing leaves no selection behind.
    EXPECT_EQ(Caret().anchor, c.caretAfter) << c.what;
    EXPECT_EQ(Caret().caret, c.caretAfter) << c.what;
  }
}

TEST_F(GridEditing, TypedCharactersAreUndoneAndRedoneByTheStack) {
  // Selects the whole target, so one key both removes four characters and adds one. The undo below
  // has to bring back "abcd" in a single step.
  Place(0, TEXTPOS_TARGET, 0, 4);
  view->OnChar(u'z', 0);
  EXPECT_EQ(document->rows[0].target, u"z");
  // Replacing the selection is announced as one change, not as a removal followed by an insertion.
  EXPECT_EQ(fakes->Heard(EDITEVENT_TEXTCHANGED), 1);
  ASSERT_EQ(fakes->undo->Undo(), S_OK);
  EXPECT_EQ(document->rows[0].target, u"abcd");
  ASSERT_EQ(fakes->undo->Redo(), S_OK);
  EXPECT_EQ(document->rows[0].target, u"z");
}

TEST_F(GridEditing, InRowSelectionModeTypingChangesNothing) {
  Place(0, TEXTPOS_TARGET, 0, 0);
  view->SetRowSelect(1);
  view->OnChar(u'q', 0);
  view->OnChar(13, 0);
  EXPECT_EQ(document->rows[0].target, u"abcd");
  // Counting the writes also catches a view that stores the same text again, which comparing the
  // text alone would miss.
  EXPECT_EQ(document->writes, 0);
}

TEST_F(GridEditing, CutTakesTheSelectionToTheClipboardAndPasteSelectsWhatItPut) {
  Place(0, TEXTPOS_TARGET, 1, 3);
  Run(203);
  EXPECT_EQ(document->rows[0].target, u"ad");
  std::u16string clip;
  ASSERT_EQ(GetClipboardText(&clip), S_OK);
  EXPECT_EQ(clip, u"bc");
  // The target is now "ad", so position 2 is its end. Pasting "bc" there gives "adbc" with 2 to 4
  // selected.
  Place(0, TEXTPOS_TARGET, 2, 2);
  Run(205);
  EXPECT_EQ(document->rows[0].target, u"adbc");
  EXPECT_EQ(Caret().anchor, 2) << "the pasted text stays selected";
  EXPECT_EQ(Caret().caret, 4);
  // The paste and the cut are separate items on the stack: the first undo returns to "ad", the
  // second to "abcd".
  ASSERT_EQ(fakes->undo->Undo(), S_OK);
  EXPECT_EQ(document->rows[0].target, u"ad");
  ASSERT_EQ(fakes->undo->Undo(), S_OK);
  EXPECT_EQ(document->rows[0].target, u"abcd");
  // Copying from the source changes nothing but the clipboard.
  const int writes = document->writes;
  // Characters 0 to 5 of "first source" are "first". The write count taken before shows that the
  // document was not touched.
  Place(0, TEXTPOS_SOURCE, 0, 5);
  Run(204);
  ASSERT_EQ(GetClipboardText(&clip), S_OK);
  EXPECT_EQ(clip, u"first");
  EXPECT_EQ(document->writes, writes);
}

// The clipboard takes plain text: a cut of a range holding a tag changes nothing (the tag
// would be lost on the way); a copy puts the range's plain text and leaves the tag in place.
TEST_F(GridEditing, ACutKeepsARangeHoldingATagAndACopyPutsItsPlainText) {
  constexpr WCHAR kTag = 0x25C4;
  // The target with each tag character shown as '#'.
  auto shown = [&](int row) {
    // The mark decides what counts as a tag here, not the character. The loop stops at the shorter
    // of text and marks because row 2's marks are cleared to an empty list.
    const FAKE_ROW &r = document->rows[size_t(row)];
    std::u16string out = r.target;
    for (size_t i = 0; i < out.size() && i < r.targetMarks.size(); ++i)
      if (r.targetMarks[i] & 0x80000) out[i] = u'#';
    return out;
  };
  // Range 1 to 4 of "ab#cd" is "b#c", which copies as "bc". A refused cut leaves just the paste on
  // the undo stack, giving 1 item, while a cut that works gives 2.
  struct Case {
    const char *what;
    UINT command;
    int anchor, caret;  // in "ab#cd" of row 0
    int cut;            // whether cut can run
    std::u16string row0, clip, row2;  // row 2 after a paste at its start
    UINT undoItems;
  } const cases[] = {
      {"cut of a range holding the tag", 203, 1, 4, 0, u"ab#cd", u"before", u"beforetree", 1},
      {"cut of the tag alone", 203, 2, 3, 0, u"ab#cd", u"before", u"beforetree", 1},
      {"cut of a range beside the tag", 203, 3, 5, 1, u"ab#", u"cd", u"cdtree", 2},
      {"copy of a range holding the tag", 204, 1, 4, 0, u"ab#cd", u"bc", u"bctree", 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    document->rows[0].target = std::u16string(u"ab") + kTag + u"cd";
    document->rows[0].targetMarks = {0, 0, 0x80000, 0, 0};
    document->rows[2].target = u"tree";
    document->rows[2].targetMarks.clear();
    fakes->undo->Clear();
    // A known text is on the clipboard beforehand, so a refused cut can be told from one that
    // emptied or replaced it: the later paste must then give "beforetree".
    ASSERT_EQ(PutClipboardText(u"before", 6), S_OK);
    Place(0, TEXTPOS_TARGET, c.anchor, c.caret);
    if (c.command == 203) {
      EXPECT_EQ(Enabled(203), c.cut);
    }
    // The cut is run even where it was just reported as disabled. It has to protect the tag by
    // itself, since a command can arrive without its state having been asked.
    Run(c.command);
    EXPECT_EQ(shown(0), c.row0);
    std::u16string clip;
    ASSERT_EQ(GetClipboardText(&clip), S_OK);
    EXPECT_EQ(clip, c.clip);
    Place(2, TEXTPOS_TARGET, 0, 0);
    Run(205);
    EXPECT_EQ(shown(2), c.row2);
    EXPECT_EQ(fakes->undo->Count(), c.undoItems);
  }
}

TEST_F(GridEditing, TheRunsFilterDecidesWhetherASegmentMayChange) {
  struct Case {
    const char *what;
    HRESULT answer;
    bool changes;
  };
  const Case cases[] = {
      {"0 lets it change", S_OK, true},
      {"a failure lets it change", E_FAIL, true},
      {"1 keeps it", S_FALSE, false},
      {"2 keeps it", 2, false},
  };
  // The filter is set after the document was attached, so the view has to find it through the host
  // later than that.
  host->filter = new FakeRunFilter;
  for (const Case &c : cases) {
    document->rows[2].target = u"tree";
    host->filter->answer = c.answer;
    // The asked indexes, the heard events and the undo items are all emptied for each case, as the
    // checks below count from zero.
    host->filter->asked.clear();
    fakes->codes.clear();
    fakes->undo->Clear();
    Place(2, TEXTPOS_TARGET, 0, 0);
    view->OnChar(u'k', 0);
    EXPECT_EQ(document->rows[2].target, c.changes ? u"ktree" : u"tree") << c.what;
    EXPECT_EQ(fakes->undo->Count(), c.changes ? 1u : 0u) << c.what << ": a refused item is dropped";
    // The change event is expected for the refused cases too, so hearing it does not prove that
    // the text differs.
    EXPECT_EQ(fakes->Heard(EDITEVENT_TEXTCHANGED), 1) << c.what << ": event 104 once";
    // Must stop the test here, because reading the front of an empty vector is undefined.
    ASSERT_FALSE(host->filter->asked.empty()) << c.what;
    EXPECT_EQ(host->filter->asked.front(), 6) << c.what << ": the segment's index in its file";
  }
}

TEST_F(GridEditing, LearnedTranslationsAreOfferedOnlyForAnEmptyTarget) {
  std::vector<std::u16string> list;
  Place(1, TEXTPOS_TARGET, 0, 0);
  EXPECT_EQ(view->GetSuggestions(&list), 0) << "no user lexicon";
  host->lexicon = new FakeLexicon;
  host->lexicon->source = u"Haus";
  // Of the three learned targets the empty one is left out, so the answer is 2 and the order of
  // the others is kept.
  host->lexicon->targets = {u"house", u"", u"home"};
  EXPECT_EQ(view->GetSuggestions(&list), 2);
  EXPECT_EQ(list, (std::vector<std::u16string>{u"house", u"home"}));

  // A translated target offers nothing, and the lexicon is not even asked.
  host->lexicon->source = u"Baum";
  // The lexicon now knows row 2's source, so an answer of 0 can only come from the target already
  // being filled, not from a failed lookup.
  host->lexicon->asked.clear();
  // Emptied here so that the check below also holds if the call leaves the list untouched.
  list.clear();
  Place(2, TEXTPOS_TARGET, 0, 0);
  EXPECT_EQ(view->GetSuggestions(&list), 0);
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(host->lexicon->asked.empty());
}

}  // namespace grideditingtest

#include "positionfixture.h"

namespace grideditingwindowtest {

using GridPressFocus = gridposition::GridPosition;

// A press in the grid's rows gives it the keyboard focus, also inside the active window
// (where no WM_MOUSEACTIVATE comes), so that the keys typed next reach it.
TEST_F(GridPressFocus, APressInTheRowsGivesTheGridTheFocus) {
  Attach(new gridposition::TextDocument(gridposition::PlainRows(3)));
  SetActiveWindow(parent);
  SetFocus(parent);
  // Without this precondition the final check could pass because the grid had the focus from the
  // start.
  ASSERT_EQ(GetFocus(), parent);
  Click(CharacterPoint(1, TEXTPOS_TARGET, 2));
  EXPECT_EQ(GetFocus(), view->Window());
}

}  // namespace grideditingwindowtest
