// The error list's result and filter pages: the map between shown values and states, the
// result page's command states and clicks, natural order, the filter page's test per level,
// document and state, the filter pass with the table and the document question IFileFilter.
#include <string>
#include <vector>
#include <win32/commctrl.h>
#include <win32/user.h>
#include "coretexts.h"
#include "fakeframe.h"
#include "listfixture.h"
#include "listpages.h"

using namespace errtest;

namespace {

// Checks how the error list, its result page and its filter page stay in step. Fill adds findings,
// commits them and builds the table; a test then selects rows, sends commands or unchecks filter
// nodes, and reads the outcome back as entry states, shown rows or control states. Pages are
// reached through the list, which keeps them until Clear. A changed filter node has no effect on
// the rows until RecountRows, FilterChanged or a state change runs the filter pass. The short
// constants keep the tables of expected states readable.
constexpr int32_t U = ErrorState::Undefined, I = ErrorState::IsError, N = ErrorState::NoError,
                  K = ErrorState::KOError, P = ErrorState::Potentially, L = ErrorState::Locked;

TEST(ResultValues, MapStatesToShownValuesAndBack) {
  // Indexed by the state number. 4 and 5 have no shown value of their own and appear as undefined,
  // so the map loses information in this direction.
  const int shown[8] = {RESULT_UNDEFINED, RESULT_ERROR,     RESULT_NOERROR,     RESULT_KOERROR,
                        RESULT_UNDEFINED, RESULT_UNDEFINED, RESULT_POTENTIALLY, RESULT_LOCKED};
  for (int32_t state = 0; state < 8; ++state) EXPECT_EQ(ResultValueOfState(state), shown[state]) << state;
  const struct {
    int value;
    int32_t state;
  } back[] = {{RESULT_NONE, U}, {RESULT_UNDEFINED, U}, {RESULT_ERROR, I},  {RESULT_NOERROR, N},
              {RESULT_KOERROR, K}, {RESULT_POTENTIALLY, P}, {RESULT_LOCKED, U}, {RESULT_MIXED, U}};
  // The way back is no full inverse: a locked state is shown as RESULT_LOCKED, but that value
  // turns back into Undefined, as do the values for no selection and for mixed states.
  for (const auto &b : back) EXPECT_EQ(StateOfResultValue(b.value), b.state) << b.value;
}

struct OrderCase {
  const char *name;
  const WCHAR *a, *b;
  // The expected order of a against b: -1, 0 or 1.
  int sign;
};

class NaturalOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(NaturalOrder, ComparesNumbersFirst) {
  const OrderCase &c = GetParam();
  const int forward = NaturalCompare(c.a, c.b), backward = NaturalCompare(c.b, c.a);
  // Reduces the result to its sign, since a comparison may return a number of another size than 1.
  EXPECT_EQ((forward > 0) - (forward < 0), c.sign);
  // Swapping the arguments must turn the sign round; a sort relies on this, and a one-sided rule
  // for missing numbers would break it.
  EXPECT_EQ((backward > 0) - (backward < 0), -c.sign);
}

// The leading number decides first, then the rest of the text. "12b" and "12a" tie at 12, so "b"
// after "a" gives 1. "0abc" and "abc" both count as 0, and the text that really has a number goes
// first. " -3x" reads as -3 and so comes before 2.
const OrderCase kOrderCases[] = {
    {"NineBeforeTen", u"9", u"10", -1},
    {"LettersInCodeUnitOrder", u"a", u"b", -1},
    {"NoNumberCountsAsZero", u"abc", u"5x", -1},
    {"ZeroWithANumberBeforeNoNumber", u"0abc", u"abc", -1},
    {"SignAndWhiteSpaceRead", u" -3x", u"2", -1},
    {"EqualNumbersCompareTheRest", u"12b", u"12a", 1},
    {"EqualTexts", u"12", u"12", 0},
    {"NullIsEmpty", nullptr, u"", 0},
    {"HugeNumbersDoNotOverflow", u"99999999999999999999999", u"1", 1},
};

INSTANTIATE_TEST_SUITE_P(Cases, NaturalOrder, ::testing::ValuesIn(kOrderCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A finding as the page tests need it.
struct Finding {
  const WCHAR *document;
  const WCHAR *type, *message, *value;
  int32_t state;
};

class PagesTest : public FrameListTest {
 protected:
  // Destroys the window, and the page windows inside it, before the base fixture takes its own
  // objects down. ShowPage may fail after it has made the window, so the test is on parent itself.
  void TearDown() override {
    if (parent) DestroyWindow(parent);
    FrameListTest::TearDown();
  }
  // Findings of one document must stand next to each other, because a change of name starts a new
  // file. Segment numbers run on across documents, so a finding's segment equals its entry number:
  // the first finding of "/d/b.xlf" in kFindings is entry 2 with segment 2.
  void Fill(const std::vector<Finding> &findings) {
    const WCHAR *document = nullptr;
    int32_t segment = 0;
    for (const Finding &f : findings) {
      if (!document || std::u16string(document) != f.document) {
        document = f.document;
        ASSERT_EQ(report->BeginFile(document, nullptr, nullptr), S_OK);
      }
      ERROR_INFO info = Info(ERRINFO_SEGMENT | ERRINFO_ERRORTYPE | ERRINFO_MESSAGE | ERRINFO_VALUE | ERRINFO_STATE);
      info.segment = segment++;
      info.errorType = f.type;
      info.message = f.message;
      info.value = f.value;
      info.state = f.state;
      ASSERT_EQ(report->AddError(&info), S_OK);
    }
    // Runs once after the last finding: the entries are committed before the table makes its rows
    // from them.
    list->Commit();
    list->RebuildTable();
  }
  // The entries the rows show, in row order.
  std::vector<LONG> Shown() const {
    std::vector<LONG> shown;
    // A row number and an entry number differ as soon as the filter hides something; with entry 0
    // hidden, row 0 gives entry 1.
    for (ULONG r = 0; r < list->RowCount(); ++r) shown.push_back(list->RowEntry(r));
    return shown;
  }
  std::vector<int32_t> States() const {
    std::vector<int32_t> states;
    // Walks the entries and not the rows, so hidden findings are included; the first null entry
    // ends the list.
    for (ULONG v = 0; list->Entry(v); ++v) states.push_back(list->Entry(v)->state);
    return states;
  }
  // Calls the list's own event handler as the table would, with no sender. The numbers are rows;
  // the tests that use this hide nothing, so row n is entry n.
  void Select(const std::vector<unsigned> &rows) {
    static_cast<ITreeListEvents *>(list)->OnSelectionChanged(nullptr, rows.data(), static_cast<unsigned>(rows.size()));
  }
  // A page of the list (the getter's) shown over the area of a top-level window; false
  // when the list gives none.
  bool ShowPage(HRESULT (viErrorList::*get)(void **), RECT area) {
    parent = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr, nullptr,
                             nullptr);
    IPropertyPage *page = nullptr;
    // An EXPECT, because an ASSERT returns without a value and cannot stand in a function that
    // returns bool. The null test below then ends the function.
    EXPECT_EQ((static_cast<viErrorList *>(list)->*get)(reinterpret_cast<void **>(&page)), S_OK);
    if (!page) return false;
    EXPECT_EQ(page->Activate(parent, &area, FALSE), S_OK);
    page->Show(SW_SHOWNA);
    // Gives back the getter's reference. The list holds its own, which is why callers can go on
    // with list->ResultPage() or list->FilterPage().
    page->Release();
    return true;
  }
  // The result page's window inside a top-level window; user mode 2 gives the full template.
  HWND ShowResultPage(DWORD userMode = 2) {
    // Set before the page is asked for, because the page picks its template by this value: 2 gives
    // the full one, 1 the compact one.
    profile->values[QVPROF_USERMODE] = userMode;
    return ShowPage(&viErrorList::GetResultPage, RECT{0, 0, 300, 120}) ? list->ResultPage()->GetHwnd() : nullptr;
  }
  // The filter page inside a top-level window; its tree.
  HWND ShowFilterTree() {
    return ShowPage(&viErrorList::GetFilterPage, RECT{0, 0, 300, 280}) ? list->FilterPage()->Tree() : nullptr;
  }
  // A control the template lacks has a null window and so counts as disabled; a test that must
  // tell the two apart has to ask GetDlgItem as well.
  static bool Enabled(HWND page, UINT id) { return IsWindowEnabled(GetDlgItem(page, static_cast<int>(id))) != 0; }
  static bool Checked(HWND page, UINT id) { return IsDlgButtonChecked(page, static_cast<int>(id)) == BST_CHECKED; }

  HWND parent = nullptr;
};

using RP = iErrorList_CResultPage;

// Entries 0, 2 and 3 are equal findings; entry 1 differs; entry 4 is locked.
const std::vector<Finding> kFindings = {{u"/d/a.xlf", u"T", u"m", u"v", U},
                                        {u"/d/a.xlf", u"T", u"other", u"v", I},
                                        {u"/d/b.xlf", u"T", u"m", u"v", U},
                                        {u"/d/b.xlf", u"T", u"m", u"v", N},
                                        {u"/d/b.xlf", u"X", u"m", u"v", L}};

struct StateCase {
  const char *name;
  std::vector<unsigned> rows;
  bool enabled;
  // Zero equals none of the radio ids, so the comparison in the test then expects each radio
  // button to be unchecked.
  UINT checkedRadio;  // 0: none
};

class ResultPageStates : public PagesTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(ResultPageStates, FollowTheSelection) {
  const StateCase &c = GetParam();
  Fill(kFindings);
  // The page is shown before the selection is made, so the test sees it react to the selection
  // event rather than read the state when it opens.
  HWND page = ShowResultPage();
  ASSERT_NE(page, nullptr);
  // The compact template has no kUndefined button, so the checks below would fail there for the
  // wrong reason.
  ASSERT_EQ(list->ResultPage()->TemplateNumber(), RP::kFullTemplate);
  Select(c.rows);
  for (UINT id : {RP::kUndefined, RP::kError, RP::kNoError, RP::kKOError, RP::kAllUndefined, RP::kAllNoErrors,
                  RP::kAllErrors}) {
    EXPECT_EQ(Enabled(page, id), c.enabled) << id;
  }
  for (UINT id : {RP::kUndefined, RP::kError, RP::kNoError, RP::kKOError})
    EXPECT_EQ(Checked(page, id), id == c.checkedRadio) << id;
}

// Rows refer to kFindings. Rows 0 and 1 hold Undefined and IsError: the buttons stay usable, but
// no single radio button can stand for both, so none is checked. Row 4 is locked, which disables
// the commands just as an empty selection does.
const StateCase kStateCases[] = {
    {"NoSelectionDisablesEverything", {}, false, 0},
    {"LockedEntryDisablesEverything", {4}, false, 0},
    {"OneErrorChecksError", {1}, true, RP::kError},
    {"UndefinedChecksUndefined", {0}, true, RP::kUndefined},
    {"MixedStatesCheckNoRadio", {0, 1}, true, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, ResultPageStates, ::testing::ValuesIn(kStateCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(PagesTest, TheCompactTemplateServesUserModesBelowTwo) {
  Fill(kFindings);
  HWND page = ShowResultPage(1);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(list->ResultPage()->TemplateNumber(), RP::kCompactTemplate);
  // The commands for equal entries remain in the compact form, while the radio button for a single
  // state is gone.
  EXPECT_NE(GetDlgItem(page, RP::kAllErrors), nullptr);
  EXPECT_EQ(GetDlgItem(page, RP::kUndefined), nullptr);
}

struct ClickCase {
  const char *name;
  std::vector<unsigned> rows;
  UINT id;
  bool fromControl;  // a click on the control (else a command without one, as from the menu)
  bool withEqual;    // the equal-entries box
  // The states of the five entries in kFindings, in entry order, once the command has run.
  std::vector<int32_t> after;
};

class ResultPageClicks : public PagesTest, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(ResultPageClicks, SetTheStatesOfTheSelection) {
  const ClickCase &c = GetParam();
  Fill(kFindings);
  HWND page = ShowResultPage();
  ASSERT_NE(page, nullptr);
  Select(c.rows);
  // Option 1 is the equal-entries box. It is set directly and before the command, which reads it
  // to decide how far the change reaches.
  list->ResultPage()->SetOptions(c.withEqual ? 1 : 0);
  if (c.fromControl) {
    HWND control = GetDlgItem(page, static_cast<int>(c.id));
    ASSERT_NE(control, nullptr);
    // Checks the button first, as a real click would have done by the time the page hears of it;
    // sending the message alone does not move the radio mark.
    CheckRadioButton(page, RP::kUndefined, RP::kKOError, static_cast<int>(c.id));
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(c.id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
  } else {
    list->ResultPage()->Command(c.id);
  }
  // Compares the whole list, so a change that reached an entry outside the selection or its equals
  // would show up.
  EXPECT_EQ(States(), c.after);
  EXPECT_EQ(list->ResultPage()->Options(), c.withEqual ? 1u : 0u);  // the "All" buttons restore it
}

// Entries 0, 2 and 3 are equal. With the box set, kError on entry 0 also changes entry 2, which is
// undefined, but entry 3 keeps its decided NoError. kAllErrors does the same without the box.
// kAllNoErrors from entry 3 turns 0 and 2 to NoError. Entry 1 has no equals, so kAllUndefined
// resets it alone.
const ClickCase kClickCases[] = {
    {"ErrorChangesOnlyTheSelection", {0}, RP::kError, true, false, {I, I, U, N, L}},
    {"ErrorWithTheEqualBoxTakesTheUndefinedEquals", {0}, RP::kError, true, true, {I, I, I, N, L}},
    {"MenuCommandWithoutControl", {0}, RP::kKOError, false, false, {K, I, U, N, L}},
    {"AllErrorsTakesEveryEqualEntry", {0}, RP::kAllErrors, false, false, {I, I, I, N, L}},
    {"AllNoErrorsFromADecidedEntry", {3}, RP::kAllNoErrors, false, false, {N, I, N, N, L}},
    {"AllUndefinedKeepsTheBoxAsItWas", {1}, RP::kAllUndefined, false, true, {U, U, U, N, L}},
    {"LockedEntryKeepsItsState", {4}, RP::kNoError, false, false, {U, I, U, N, L}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ResultPageClicks, ::testing::ValuesIn(kClickCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(PagesTest, RemovingACorrectionTakesTheCurrentEntrysFirst) {
  Fill(kFindings);
  HWND page = ShowResultPage();
  ASSERT_NE(page, nullptr);
  REPLACEMENT r{};
  r.size = sizeof(r);
  // Fill numbered the segments through, so segment 1 belongs to entry 1, the one selected below.
  r.segment = 1;
  r.text = u"fixed";
  Select({1});
  ASSERT_EQ(report->AddReplacement(&r), S_OK);
  // Selects the same row again, so that the page works out its commands anew now that the
  // correction exists.
  Select({1});
  // Accepts a template without this button; where it is present, it must be enabled.
  EXPECT_TRUE(Enabled(page, RP::kRemoveReplacement) || !GetDlgItem(page, RP::kRemoveReplacement));
  ASSERT_TRUE(list->HasReplacement(1));
  list->ResultPage()->Command(RP::kRemoveReplacement);
  EXPECT_FALSE(list->HasReplacement(1));
}

// ---- the filter page ----

using FN = CFilterNodes;

// Seven findings with five different paths of type, message and value: entries 0 and 2 share one,
// and so do 3 and 4. The documents hold entries 0-1, 2-4 and 5-6.
const std::vector<Finding> kFilterFindings = {{u"/d/a.xlf", u"T", u"m", u"v", U},   // 0
                                              {u"/d/a.xlf", u"T", u"m", u"w", N},   // 1
                                              {u"/d/b.xlf", u"T", u"m", u"v", I},   // 2
                                              {u"/d/b.xlf", u"S", u"m", u"", K},    // 3
                                              {u"/d/b.xlf", u"S", u"m", u"", L},    // 4
                                              {u"/d/c.xlf", u"10", u"n", u"x", P},  // 5
                                              {u"/d/c.xlf", u"9", u"n", u"x", U}};  // 6

struct NodeCase {
  const char *name;
  // The node to uncheck: a path (type, message, value), else a kind with its number.
  const WCHAR *type, *message, *value;
  uint32_t kind;
  ULONG number;
  // The entries still in the table after the node is unchecked, in row order.
  std::vector<LONG> shown;
};

class FilterNodes : public PagesTest, public ::testing::WithParamInterface<NodeCase> {};

TEST_P(FilterNodes, UncheckingANodeHidesExactlyItsFindings) {
  const NodeCase &c = GetParam();
  Fill(kFilterFindings);
  iErrorList_CFilterPage *page = list->FilterPage();
  ASSERT_NE(page, nullptr);
  FN &nodes = page->Nodes();
  // A path starts with the root text, which is read from the tree itself because it is a label
  // that depends on the language. Document and state nodes are found by kind and number instead.
  const int node = c.type ? nodes.FindPath(nodes.Text(0, 0), c.type, c.message, c.value) : nodes.ExtraNode(c.kind, c.number);
  // A negative number means that no such node was found.
  ASSERT_GE(node, 0);
  nodes.SetChecked(node, false);
  // Unchecking only marks the node; this call applies the marks to the rows.
  list->RecountRows();
  EXPECT_EQ(Shown(), c.shown);
  // The count is kept apart from the rows, so both are compared.
  EXPECT_EQ(list->ShownCount(), c.shown.size());
}

// A finding is shown while its path, its document and its state are all checked. Unchecking T/m/v
// hides entries 0 and 2 although they lie in different documents. State nodes have an order of
// their own: number 1 is "No error", while state number 1 is the error state. The locked entry 4
// has no state node and stays when "Undefined" is unchecked.
const NodeCase kNodeCases[] = {
    {"OnePath", u"T", u"m", u"v", 0, 0, {1, 3, 4, 5, 6}},
    {"EmptyValueUnderItsLabel", u"S", u"m", nullptr, 0, 0, {0, 1, 2, 5, 6}},
    {"NaturalOrderPath", u"9", u"n", u"x", 0, 0, {0, 1, 2, 3, 4, 5}},
    {"SecondDocument", nullptr, nullptr, nullptr, FN::kFileNode, 1, {0, 1, 5, 6}},
    {"StateNoError", nullptr, nullptr, nullptr, FN::kStateNode, 1, {0, 2, 3, 4, 5, 6}},
    {"StateUndefined", nullptr, nullptr, nullptr, FN::kStateNode, 0, {1, 2, 3, 4, 5}},
    {"StatePotentially", nullptr, nullptr, nullptr, FN::kStateNode, 4, {0, 1, 2, 3, 4, 6}},
};

INSTANTIATE_TEST_SUITE_P(Cases, FilterNodes, ::testing::ValuesIn(kNodeCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(PagesTest, FilterNodesFollowTheTreeLayout) {
  // Binds the texts before the page makes its labels, so that the labels and the expected strings
  // below come from the same source.
  BindCoreTexts();
  Fill(kFilterFindings);
  FN &nodes = list->FilterPage()->Nodes();
  // Paths in natural order: texts without a number count as 0, "9" comes before "10".
  ASSERT_EQ(nodes.PathCount(), 5);
  // "S" and "T" count as 0 and then compare as text; 9 and 10 follow by number. "T" appears twice
  // because its values "v" and "w" are separate paths.
  const std::vector<std::u16string> types = {u"S", u"T", u"T", u"9", u"10"};
  for (int n = 0; n < 5; ++n) EXPECT_EQ(std::u16string(nodes.Text(1, n)), types[static_cast<size_t>(n)]) << n;
  // Path 0 is S/m with an empty value. The tree shows a label from the texts in its place, since a
  // blank node could not be read.
  EXPECT_EQ(std::u16string(nodes.Text(3, 0)), std::u16string(CoreTexts().GetString(1631)));
  EXPECT_EQ(std::u16string(nodes.Text(0, 0)), std::u16string(CoreTexts().GetString(1321)));
  EXPECT_EQ(nodes.ExtraCount(FN::kFileNode), 3u);
  EXPECT_EQ(nodes.ExtraCount(FN::kStateNode), 5u);
  // Node numbers run over the paths and then the extra nodes: 5 paths, 3 documents and 5 states
  // make 13.
  EXPECT_EQ(nodes.NodeCount(), 5 + 3 + 5);
  EXPECT_EQ(std::u16string(nodes.Text(0, nodes.ExtraNode(FN::kFileNode, 0))), std::u16string(CoreTexts().GetString(1460)));
  EXPECT_EQ(std::u16string(nodes.Text(1, nodes.ExtraNode(FN::kStateNode, 1))), u"No error");
  // A new tree hides nothing, so the table starts out complete.
  for (int n = 0; n < nodes.NodeCount(); ++n) EXPECT_TRUE(nodes.Checked(n)) << n;
}

struct TreeCase {
  const char *name;
  DWORD displayFlags;  // profile value 3; 0: not set (0x401 then)
  bool shown;
};

class FilterTree : public PagesTest, public ::testing::WithParamInterface<TreeCase> {};

// The tree's top level: all findings, the documents and the states; bit 8 of the display
// flags hides it.
TEST_P(FilterTree, ShowsThreeGroupsUnlessTheProfileHidesIt) {
  const TreeCase &c = GetParam();
  // With 0 the profile value is left unset, which is a different case from a value of 0 that is
  // stored.
  if (c.displayFlags) profile->values[QVPROF_APPOPTIONS] = c.displayFlags;
  Fill(kFilterFindings);
  HWND tree = ShowFilterTree();
  ASSERT_NE(tree, nullptr);
  // Reads the tree's own style bit. IsWindowVisible would also depend on the parent windows and
  // could report hidden for another reason.
  EXPECT_EQ((GetWindowLongPtrW(tree, GWL_STYLE) & WS_VISIBLE) != 0, c.shown);
  if (!c.shown) return;
  std::vector<std::u16string> top;
  // Takes the root item and then its siblings, so child nodes do not get into the list.
  for (auto item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)); item;
       item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
    WCHAR text[64] = {};
    TVITEMW record{};
    record.mask = TVIF_TEXT;
    record.hItem = item;
    record.pszText = text;
    // The size of the buffer in characters, with the closing zero.
    record.cchTextMax = 64;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&record));
    top.push_back(text);
  }
  EXPECT_EQ(top, (std::vector<std::u16string>{u"(all errors)", u"Checked files", u"Status"}));
  // 5 paths below "(all errors)" (types S, T, 9, 10 with their messages and values), 3 files, 5 states.
  EXPECT_GT(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 3 + 3 + 5);
}

// 0x501 is the default 0x401 with 0x100, which is bit 8, added.
const TreeCase kTreeCases[] = {
    {"WithoutDisplayFlags", 0, true},
    {"BitEightHides", 0x501, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, FilterTree, ::testing::ValuesIn(kTreeCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Space on a document's node in the tree unchecks it, and the table loses that document's rows.
TEST_F(PagesTest, SpaceOnAFileNodeOfTheTreeHidesTheDocument) {
  Fill(kFilterFindings);
  HWND tree = ShowFilterTree();
  ASSERT_NE(tree, nullptr);
  HWND window = list->FilterPage()->GetHwnd();
  const auto next = [&](HTREEITEM item, WPARAM how) {
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item)));
  };
  // The first item is the group of findings; its next sibling is the group of documents, whose
  // first child is "/d/a.xlf".
  HTREEITEM files = next(next(nullptr, TVGN_ROOT), TVGN_NEXT);
  HTREEITEM first = files ? next(files, TVGN_CHILD) : nullptr;
  ASSERT_NE(first, nullptr);
  // The key notification carries no item, so the node that is meant must be the selected one.
  SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(first));
  NMTVKEYDOWN key{};
  key.hdr.hwndFrom = tree;
  key.hdr.idFrom = iErrorList_CFilterPage::kTree;
  key.hdr.code = TVN_KEYDOWN;
  key.wVKey = VK_SPACE;
  // Sent to the page's window, the tree's parent, where the control would send its notifications.
  // No recount is called for here: the page's handler has to bring the table up to date.
  SendMessageW(window, WM_NOTIFY, iErrorList_CFilterPage::kTree, reinterpret_cast<LPARAM>(&key));
  EXPECT_EQ(Shown(), (std::vector<LONG>{2, 3, 4, 5, 6}));
  // Starts at 1, so the 0 expected below must have been written by the call.
  ULONG checked = 1;
  IFileFilter *filesFilter = nullptr;
  ASSERT_EQ(list->QueryHostInterface(IID_IFileFilter, reinterpret_cast<void **>(&filesFilter)), S_OK);
  EXPECT_EQ(filesFilter->GetFileChecked(0, 0, &checked), S_OK);
  EXPECT_EQ(checked, 0u);
  filesFilter->Release();
}

TEST_F(PagesTest, ALanguageChangeWritesTheTreesFixedTextsAnew) {
  Fill(kFilterFindings);
  FN &nodes = list->FilterPage()->Nodes();
  // Replaces the fixed labels with texts no language has, so that a label left out of the
  // rewriting is noticed.
  nodes.SetRootText(u"old");
  nodes.SetGroupLabel(FN::kFileNode, u"old files");
  nodes.SetGroupLabel(FN::kStateNode, u"old states");
  for (ULONG k = 0; k < FN::kStateNodes; ++k) nodes.SetExtraText(FN::kStateNode, k, u"old state");
  ASSERT_EQ(static_cast<ILangChangeNotify *>(list)->LanguageChanged(0x409), S_OK);
  // The root text is level 0 of each path, so one label has to appear in all of them.
  for (int n = 0; n < nodes.PathCount(); ++n) EXPECT_EQ(std::u16string(nodes.Text(0, n)), u"(all errors)") << n;
  EXPECT_EQ(std::u16string(nodes.Text(0, nodes.ExtraNode(FN::kFileNode, 2))), u"Checked files");
  // In the order of the state nodes, which is not the order of the state numbers.
  const std::vector<std::u16string> states = {u"Undefined", u"No error", u"Error", u"KO error", u"Potentially"};
  for (ULONG k = 0; k < FN::kStateNodes; ++k) {
    EXPECT_EQ(std::u16string(nodes.Text(0, nodes.ExtraNode(FN::kStateNode, k))), u"Status");
    EXPECT_EQ(std::u16string(nodes.Text(1, nodes.ExtraNode(FN::kStateNode, k))), states[k]);
  }
  // The document labels stay.
  EXPECT_NE(std::u16string(nodes.Text(1, nodes.ExtraNode(FN::kFileNode, 0))).find(u"a.xlf"), std::u16string::npos);
}

TEST_F(PagesTest, FileFilterAnswersThroughTheHostLookUp) {
  Fill(kFilterFindings);
  IFileFilter *files = nullptr;
  ASSERT_EQ(list->QueryHostInterface(IID_IFileFilter, reinterpret_cast<void **>(&files)), S_OK);
  ULONG count = 0;
  EXPECT_EQ(files->GetFileCount(&count), S_OK);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(files->GetFileCount(nullptr), E_POINTER);
  WCHAR *name = nullptr;
  ULONG length = 0;
  ASSERT_EQ(files->GetFileName(1, heap, &name, &length), S_OK);
  // The length counts the characters of "/d/b.xlf" without the closing zero.
  EXPECT_EQ(length, 8u);
  EXPECT_EQ(Taken(name), u"/d/b.xlf");
  // Three documents have the numbers 0 to 2, so 3 is the first invalid one.
  EXPECT_EQ(files->GetFileName(3, heap, &name, &length), FILEFILTER_INVALID_INDEX);
  EXPECT_EQ(files->GetFileName(0, nullptr, &name, &length), E_POINTER);
  // No recount follows: the answer comes from the node's check mark and not from the rows.
  list->FilterPage()->Nodes().SetChecked(list->FilterPage()->Nodes().ExtraNode(FN::kFileNode, 2), false);
  ULONG checked = 9;
  EXPECT_EQ(files->GetFileChecked(2, 0, &checked), S_OK);
  EXPECT_EQ(checked, 0u);
  EXPECT_EQ(files->GetFileChecked(0, 0, &checked), S_OK);
  EXPECT_EQ(checked, 1u);
  // The second argument must be 0 here; another value fails even for a valid document.
  EXPECT_EQ(files->GetFileChecked(0, 1, &checked), E_FAIL);
  EXPECT_EQ(files->GetFileChecked(7, 0, &checked), FILEFILTER_INVALID_INDEX);
  files->Release();
  // Once the list drops its pages, nobody answers for the documents.
  list->Clear(0);
  EXPECT_NE(list->QueryHostInterface(IID_IFileFilter, reinterpret_cast<void **>(&files)), S_OK);
}

TEST_F(PagesTest, AFilterChangeSelectsTheRememberedEntryOrNone) {
  Fill(kFilterFindings);
  // Row 2 holds entry 2 while nothing is hidden; this is the selection the list has to carry over.
  frame->selectedRow = 2;
  FN &nodes = list->FilterPage()->Nodes();
  // Hiding entry 0 keeps entry 2 shown, now in row 1.
  nodes.SetChecked(nodes.FindPath(nodes.Text(0, 0), u"T", u"m", u"v"), false);
  // Undoes the line before. No filter pass ran in between, so the pair leaves no trace in the
  // table or the selection.
  nodes.SetChecked(nodes.FindPath(nodes.Text(0, 0), u"T", u"m", u"v"), true);
  // Hides the undefined entries 0 and 6. Entries 1 to 5 remain, which puts entry 2 into row 1.
  nodes.SetChecked(nodes.ExtraNode(FN::kStateNode, 0), false);
  ASSERT_EQ(list->FilterChanged(), S_OK);
  EXPECT_EQ(frame->selectedRow, 1);
  EXPECT_EQ(CurrentOf(list), 2);
  EXPECT_EQ(list->ResultPage()->ShownValue(), RESULT_ERROR);
  // Hiding the entry itself leaves no selection.
  nodes.SetChecked(nodes.ExtraNode(FN::kFileNode, 1), false);
  // The second document held entries 2, 3 and 4, so the selected finding goes and entries 1 and 5
  // are left.
  ASSERT_EQ(list->FilterChanged(), S_OK);
  EXPECT_EQ(Shown(), (std::vector<LONG>{1, 5}));
  EXPECT_EQ(frame->selectedRow, -1);
  EXPECT_EQ(list->ResultPage()->ShownValue(), RESULT_NONE);
  // Without a table the change is refused.
  frame->hasTable = false;
  EXPECT_TRUE(FAILED(list->FilterChanged()));
}

TEST_F(PagesTest, StateChangesRunTheFilterPass) {
  Fill(kFilterFindings);
  FN &nodes = list->FilterPage()->Nodes();
  nodes.SetChecked(nodes.ExtraNode(FN::kStateNode, 1), false);  // "No error" hidden
  list->RecountRows();
  const LONG first = 0;
  // Entry 0 goes from Undefined to NoError, a state already hidden, and must leave the table
  // without a call to RecountRows.
  list->SetEntryStates(&first, 1, N, false);
  EXPECT_EQ(Shown(), (std::vector<LONG>{2, 3, 4, 5, 6}));
  // Six of seven, as just entry 6 is still undefined. Hidden entries count too, and so does the
  // locked one.
  EXPECT_EQ(list->DecidedCount(), 6u);
}

TEST_F(PagesTest, ClearingTheListReleasesThePages) {
  Fill(kFilterFindings);
  void *page = nullptr;
  EXPECT_EQ(static_cast<viErrorList *>(list)->GetFilterPage(&page), S_OK);
  ASSERT_NE(page, nullptr);
  // Gives back the test's own reference, so that Clear drops the list's hold on the page with no
  // other one from here.
  static_cast<IUnknown *>(page)->Release();
  list->Clear(0);
  EXPECT_EQ(static_cast<viErrorList *>(list)->GetResultPage(&page), E_NOINTERFACE);
  // page still held the old pointer, so null shows that the failing getter clears its output.
  EXPECT_EQ(page, nullptr);
  EXPECT_EQ(static_cast<viErrorList *>(list)->GetFilterPage(&page), E_NOINTERFACE);
}

}  // namespace
