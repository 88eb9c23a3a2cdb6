// The single-check result page without its window: a fresh list per run, the row order that
// narrowing leaves, the table data and events mapped through it, the validity and the
// layout the checks prefer.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "fakeframe.h"
#include "listpages.h"
#include "singleresult.h"

namespace {

struct Row {
  const WCHAR *type, *message;
};

// Each test starts with a page that has run once, so the list exists before the test body. The
// fixture holds one reference to the page and drops it in TearDown; interface pointers a test
// obtains from the page must be released by that test.
class SingleResult : public ::testing::Test {
 protected:
  void SetUp() override {
    BindCoreTexts();
    page = new iPageSingleResult;
    page->Run();
  }
  void TearDown() override { page->Release(); }
  iErrorList *List() const { return ErrorListOf(page->List()); }
  // Findings with a type and a message; the table shows #, type and message.
  void Fill(const std::vector<Row> &rows) {
    IErrorList *list = page->List();
    // A failed ASSERT in this helper leaves Fill, not the calling test, which goes on with
    // whatever was filled so far.
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->BeginFile(u"/d/a.xlf", nullptr, nullptr), S_OK);
    int32_t segment = 0;
    for (const Row &r : rows) {
      ERROR_INFO info{};
      info.size = sizeof(info);
      info.flags = ERRINFO_SEGMENT | ERRINFO_ERRORTYPE | ERRINFO_MESSAGE;
      // Segments count up from 0 with the findings, so before any filter or narrowing the index in
      // the vector, the entry number and the list row agree.
      info.segment = segment++;
      info.errorType = r.type;
      info.message = r.message;
      ASSERT_EQ(list->AddError(&info), S_OK);
    }
    // The row order is taken last, because it refers to rows of the table that the calls before it
    // lay out.
    List()->Commit();
    List()->RebuildTable();
    // These three columns fix the positions used by the tests: 0 is the number, 1 the type, 2 the
    // message.
    List()->SetVisibleColumns({ECI_NUMBER, ECI_ERRORTYPE, ECI_ERRORMESSAGE});
    page->AllRows();
  }
  // Reads the page's map from its own row to the list's row, in display order.
  std::vector<ULONG> Rows() const {
    std::vector<ULONG> rows;
    for (ULONG r = 0; r < page->Order().Used(); ++r) rows.push_back(page->Order().ListRow(r));
    return rows;
  }
  template <class T>
  T *Face(REFIID riid) {
    // The caller owns the returned reference. ASSERT cannot be used in a function that returns a
    // value, so a failed query is only recorded here and callers check for null before using the
    // pointer.
    T *face = nullptr;
    EXPECT_EQ(static_cast<IPropertyPage *>(page)->QueryInterface(riid, reinterpret_cast<void **>(&face)), S_OK);
    return face;
  }

  iPageSingleResult *page = nullptr;
};

// Type 12 stands in rows 0 and 2, while 120 in row 1 merely starts with it; the messages of rows
// 0, 1 and 3 contain bc. The expected row numbers in the tests below depend on this order.
const std::vector<Row> kRows = {{u"12", u"abc"}, {u"120", u"xbcx"}, {u"12", u"b"}, {u"7", u"bc"}};

struct NarrowCase {
  const char *name;
  const WCHAR *first, *second;
  std::vector<ULONG> rows;
};

class Narrowing : public SingleResult, public ::testing::WithParamInterface<NarrowCase> {};

TEST_P(Narrowing, KeepsTheRowsThatMeetBothTexts) {
  const NarrowCase &c = GetParam();
  Fill(kRows);
  page->NarrowRows(c.first, c.second);
  EXPECT_EQ(Rows(), c.rows);
}

// The first text must equal the whole type, so 1 finds nothing although three types begin with it.
// The second may stand anywhere in the message, as bc does in xbcx. A null or empty text sets no
// condition, and two given texts must both hold.
const NarrowCase kNarrowCases[] = {
    {"FirstTextIsExact", u"12", nullptr, {0, 2}},
    {"SecondTextIsContained", nullptr, u"bc", {0, 1, 3}},
    {"BothTogether", u"12", u"bc", {0}},
    {"NeitherGivesAllRows", u"", nullptr, {0, 1, 2, 3}},
    {"NothingMatches", u"1", nullptr, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, Narrowing, ::testing::ValuesIn(kNarrowCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The page's rows 0, 1, 2 stand for list rows 0, 1, 3. Page row 2 must therefore show type 7, and
// selecting it must make entry 3 current; passing the row on unmapped would give entry 2.
TEST_F(SingleResult, TheTableShowsTheNarrowedRowsAndTheListSeesItsOwnRows) {
  Fill(kRows);
  page->NarrowRows(nullptr, u"bc");  // list rows 0, 1, 3
  ITreeListDataW *data = Face<ITreeListDataW>(IID_ITreeListData);
  ASSERT_NE(data, nullptr);
  int columns = 0, items = 0;
  ASSERT_EQ(data->GetSize(&columns, &items), S_OK);
  EXPECT_EQ(columns, 3);
  EXPECT_EQ(items, 3);
  const WCHAR *text = nullptr;
  ASSERT_EQ(data->GetText(1, 2, &text), S_OK);
  EXPECT_EQ(std::u16string(text), u"7");
  data->Release();
  ITreeListEvents *events = Face<ITreeListEvents>(IID_ITreeListEvents);
  ASSERT_NE(events, nullptr);
  const unsigned row = 2;
  EXPECT_EQ(events->OnSelectionChanged(nullptr, &row, 1), S_OK);
  EXPECT_EQ(List()->CurrentEntry(), 3);
  ITreeListReflectCommand *reflect = nullptr;
  ASSERT_EQ(events->QueryInterface(IID_ITreeListReflectCommand, reinterpret_cast<void **>(&reflect)), S_OK);
  // S_OK and S_FALSE are both success codes, so the answer lies in the exact value and SUCCEEDED
  // could not tell them apart.
  EXPECT_EQ(reflect->IsReflected(106), S_OK);
  EXPECT_EQ(reflect->IsReflected(100), S_FALSE);
  reflect->Release();
  events->Release();
}

// Hiding entry 0 renumbers the list rows: 0, 1, 2 now hold xbcx, b and bc. Narrowing again by bc
// gives rows 0 and 2. The old map 0, 1, 3 would show b and point past the end.
TEST_F(SingleResult, AFilterChangeInsideThePageNarrowsTheNewRowsAgain) {
  Fill(kRows);
  page->NarrowRows(nullptr, u"bc");  // list rows 0, 1, 3
  iErrorList_CFilterPage *filter = List()->FilterPage();
  ASSERT_NE(filter, nullptr);
  CFilterNodes &nodes = filter->Nodes();
  // The path begins with the text the tree itself gives for its first node, then goes down by type
  // and message to a single finding. A negative result means that no such path exists.
  const int node = nodes.FindPath(nodes.Text(0, 0), u"12", u"abc", nullptr);
  ASSERT_GE(node, 0);
  nodes.SetChecked(node, false);  // the list now shows entries 1, 2, 3
  ASSERT_EQ(List()->FilterChanged(), S_OK);
  ITreeListDataW *data = Face<ITreeListDataW>(IID_ITreeListData);
  ASSERT_NE(data, nullptr);
  int columns = 0, items = 0;
  ASSERT_EQ(data->GetSize(&columns, &items), S_OK);
  std::vector<std::u16string> messages;
  for (int item = 0; item < items; ++item) {
    const WCHAR *text = nullptr;
    ASSERT_EQ(data->GetText(2, static_cast<unsigned>(item), &text), S_OK);
    messages.push_back(text ? text : u"");
  }
  data->Release();
  EXPECT_EQ(messages, (std::vector<std::u16string>{u"xbcx", u"bc"}));
  // Back to all rows: every shown finding.
  page->AllRows();
  // Dropping the narrowing leaves the filter in force, so three rows remain, not four.
  EXPECT_EQ(Rows(), (std::vector<ULONG>{0, 1, 2}));
}

// The list reaches the frame through its host, the page. The display and table interfaces are
// handed out even without a window; only the operations that need a view answer E_NOTIMPL.
TEST_F(SingleResult, TheListAsksThePageForItsFrame) {
  Fill(kRows);
  IFrameHost *frame = nullptr;
  ASSERT_EQ(List()->QueryHostInterface(IID_IFrameHost, reinterpret_cast<void **>(&frame)), S_OK);
  IFrameSegmentDisplay *display = nullptr;
  EXPECT_EQ(frame->QuerySourceDisplay(IID_IFrameSourceDisplay, reinterpret_cast<void **>(&display)), S_OK);
  if (display) display->Release();
  IFrameTable *table = nullptr;
  EXPECT_EQ(frame->QueryTableView(IID_IFrameTable, reinterpret_cast<void **>(&table)), S_OK);
  // Without a window there is no view: the table's operations have nothing to act on.
  if (table) {
    EXPECT_EQ(table->SetSelection(0, 0), E_NOTIMPL);
    table->Release();
  }
  EXPECT_EQ(frame->UpdateCommands(), E_NOTIMPL);
  frame->Release();
}

TEST_F(SingleResult, IsANodeOfTheDialogsPageTree) {
  INode *node = Face<INode>(IID_INode);
  ASSERT_NE(node, nullptr);
  INode *child = nullptr;
  EXPECT_EQ(node->GetFirstChild(&child), S_FALSE);  // a page of its own, with nothing below
  EXPECT_EQ(child, nullptr);
  IUnknown *same = nullptr;
  ASSERT_EQ(node->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&same)), S_OK);
  // Asking the node for IPersist must lead back to the same page object, so the address is
  // compared with the page's own IPersist base.
  EXPECT_EQ(same, static_cast<IPersist *>(page));
  same->Release();
  node->Release();
}

TEST_F(SingleResult, ValidOnlyWithFindings) {
  EXPECT_EQ(static_cast<IPropertyValidate *>(page)->Validate(), S_FALSE);
  Fill(kRows);
  EXPECT_EQ(static_cast<IPropertyValidate *>(page)->Validate(), S_OK);
}

TEST_F(SingleResult, EveryRunMakesAFreshListAndCutsTheOldOne) {
  Fill(kRows);
  IErrorList *first = page->List();
  // The extra reference keeps the old list alive after Run, so its host can still be read and the
  // new list cannot be allocated at the same address, which would spoil the comparison.
  first->AddRef();
  page->Run();
  EXPECT_NE(page->List(), first);
  EXPECT_EQ(ErrorListOf(first)->Host(), nullptr);
  EXPECT_NE(List()->Host(), nullptr);
  first->Release();
}

struct LayoutCase {
  const char *name;
  std::vector<LONG> forms;  // -1: the check names no form
  bool sourceTarget;
};

class LayoutChoice : public SingleResult, public ::testing::WithParamInterface<LayoutCase> {};

// Each check object starts with the reference from new, which the test gives back at the end. The
// unknowns array only borrows the pointers.
TEST_P(LayoutChoice, FollowsThePreferencesOfTheChecks) {
  const LayoutCase &c = GetParam();
  Fill(kRows);
  std::vector<errtest::PreferredForm *> checks;
  std::vector<IUnknown *> unknowns;
  for (LONG form : c.forms) {
    checks.push_back(new errtest::PreferredForm(form));
    unknowns.push_back(static_cast<IPreferredLayout *>(checks.back()));
  }
  page->ChooseLayout(unknowns.data(), unknowns.size());
  EXPECT_EQ(page->SourceTargetLayout(), c.sourceTarget);
  const auto &shown = List()->VisibleColumns();
  // Fill shows no source column, so if one is found here, ChooseLayout has put it there.
  const bool hasTexts = std::find(shown.begin(), shown.end(), static_cast<int>(ECI_SOURCE)) != shown.end();
  EXPECT_EQ(hasTexts, c.sourceTarget);
  for (errtest::PreferredForm *check : checks) check->Release();
}

// Form 2 is chosen when every check that names a form names 2; a check with -1 does not count
// against it. A disagreement such as 2 and 1, or no named form at all, leaves the layout off.
const LayoutCase kLayoutCases[] = {
    {"BothPreferSourceAndTarget", {2, 2}, true},
    {"OnePreferenceAndOneWithout", {2, -1}, true},
    {"DifferentPreferences", {2, 1}, false},
    {"NoPreferenceAtAll", {-1}, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, LayoutChoice, ::testing::ValuesIn(kLayoutCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
