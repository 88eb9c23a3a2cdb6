// The Excel report's tables: pooled columns, grouping by sort keys and the per-check
// counters built from an error list and the check plug-ins.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <win32/proppage.h>
#include "fakes.h"
#include "objects/unk.h"
#include "tables.h"

namespace {

// A null pointer turns into the visible text "<null>", so an expectation of an empty text fails on
// null instead of crashing in the string constructor.
std::u16string Text(const WCHAR *text) { return text ? std::u16string(text) : std::u16string(u"<null>"); }

// ---- CReportTable ----

TEST(ReportTable, ColumnsRowsAndCells) {
  CReportTable table;
  EXPECT_EQ(table.AddColumn(u"File name", CReportTable::TYPE_TEXT), 0);
  EXPECT_EQ(table.AddRow(), 0);
  EXPECT_EQ(table.AddRow(), 1);
  // A later column gets as many empty cells as there are rows.
  EXPECT_EQ(table.AddColumn(u"Segment No", CReportTable::TYPE_NUMBER), 1);
  // The lookup goes by title alone. The type passed with a title already present is ignored, which
  // is why column 0 is still TYPE_TEXT below.
  EXPECT_EQ(table.AddColumn(u"File name", CReportTable::TYPE_NUMBER), 0);  // the same title: no new column
  EXPECT_EQ(table.GetColumnCount(), 2);
  EXPECT_EQ(table.GetColumnType(0), CReportTable::TYPE_TEXT);
  EXPECT_EQ(table.GetColumnType(1), CReportTable::TYPE_NUMBER);
  EXPECT_EQ(Text(table.GetColumnTitle(1)), u"Segment No");
  EXPECT_EQ(Text(table.GetCell(1, 1)), u"");

  // Cells are addressed row first, then column: the last of these calls fills row 1 of "Segment
  // No", the cell that was read as empty above.
  table.SetCell(0, 0, u"a.ttx");
  table.SetCell(1, 0, u"a.ttx");
  table.SetCell(1, 1, u"7");
  EXPECT_EQ(table.GetCell(0, 0), table.GetCell(1, 0));  // equal texts share one pointer
  EXPECT_EQ(Text(table.GetCell(1, 1)), u"7");

  // Out of range: nothing stored, the empty text read.
  table.SetCell(2, 0, u"x");
  table.SetCell(0, 5, u"x");
  table.SetCell(-1, 0, u"x");
  EXPECT_EQ(Text(table.GetCell(2, 0)), u"");
  EXPECT_EQ(Text(table.GetCell(0, -1)), u"");
  EXPECT_EQ(Text(table.GetColumnTitle(9)), u"");
  EXPECT_EQ(table.GetRowCount(), 2);

  table.Clear();
  EXPECT_EQ(table.GetColumnCount(), 0);
  EXPECT_EQ(table.GetRowCount(), 0);
}

// Capacity is counted in rows and kept per column. The 257th row is the first that does not fit
// the initial 256, so it takes the column to 512.
TEST(ReportTable, ColumnsGrowInStepsOf256Rows) {
  CReportTable table;
  table.AddColumn(u"A", CReportTable::TYPE_TEXT);
  table.AddRow();
  EXPECT_EQ(table.GetColumnCapacity(0), 256u);
  // The loop starts at 1 because one row exists already; 257 rows result, with 256 as the highest
  // row index.
  for (int i = 1; i < 257; ++i) table.AddRow();
  EXPECT_EQ(table.GetColumnCapacity(0), 512u);
  // A column added late must have room for the rows already there: 257 rows rounded up to the next
  // step of 256 give 512. With less room, the write to row 256 below would miss its cell.
  table.AddColumn(u"B", CReportTable::TYPE_TEXT);
  EXPECT_EQ(table.GetColumnCapacity(1), 512u);
  table.SetCell(256, 1, u"last");
  EXPECT_EQ(Text(table.GetCell(256, 1)), u"last");
}

// A table of error name, message and segment number rows.
struct GroupRow {
  const char16_t *name, *message, *segment;
};
// Expects an empty table. The cells are written to the fixed columns 0, 1 and 2, and the tests
// pass the same numbers as key columns, so the order of the three AddColumn calls matters.
void Fill(CReportTable &table, const std::vector<GroupRow> &rows) {
  table.AddColumn(u"Typ", CReportTable::TYPE_TEXT);
  table.AddColumn(u"Message", CReportTable::TYPE_TEXT);
  table.AddColumn(u"Segment No", CReportTable::TYPE_NUMBER);
  for (const GroupRow &r : rows) {
    int row = table.AddRow();
    table.SetCell(row, 0, r.name);
    table.SetCell(row, 1, r.message);
    table.SetCell(row, 2, r.segment);
  }
}
// Gives the table's row numbers in the order the group holds them, so a comparison checks the
// sorting as well as the membership. A group index out of range has size 0 and yields an empty
// vector.
std::vector<int> Members(const CGroupTable &groups, int i) {
  std::vector<int> rows;
  for (int j = 0; j < groups.GetGroupSize(i); ++j) rows.push_back(groups.GetGroupRow(i, j));
  return rows;
}

TEST(ReportTable, GroupsByKeyThenSecondAndThirdKeys) {
  CReportTable table;
  Fill(table, {{u"b", u"m", u"10"},
               {u"a", u"z", u"1"},
               {u"b", u"m", u"9"},   // number column: 9 before 10
               {u"B", u"m", u"1"},   // ordinal, case-sensitive: "B" before "a"
               {u"a", u"c", u"5"},
               {u"b", u"a", u"100"}});
  CGroupTable groups;
  // Column 0 forms the groups, false leaves that column in the table, and columns 1 and 2 order
  // the rows inside each group.
  table.Group(0, groups, false, 1, 2);
  ASSERT_EQ(groups.GetGroupCount(), 3);
  EXPECT_EQ(Text(groups.GetGroupText(0)), u"B");
  EXPECT_EQ(Text(groups.GetGroupText(1)), u"a");
  EXPECT_EQ(Text(groups.GetGroupText(2)), u"b");
  EXPECT_EQ(Members(groups, 0), (std::vector<int>{3}));
  EXPECT_EQ(Members(groups, 1), (std::vector<int>{4, 1}));
  // Rows 0, 2 and 5 have the key "b". Message "a" puts row 5 first; rows 2 and 0 tie on "m", so
  // the segment number decides, 9 before 10. Compared as text, "10" would come before "9" and the
  // last two would swap.
  EXPECT_EQ(Members(groups, 2), (std::vector<int>{5, 2, 0}));
  EXPECT_EQ(table.GetColumnCount(), 3);  // remove clear keeps the key column

  // Out of range.
  EXPECT_EQ(groups.GetGroupRow(3, 0), -1);
  EXPECT_EQ(groups.GetGroupRow(2, 3), -1);
  EXPECT_EQ(groups.GetGroupRow(-1, 0), -1);
  EXPECT_EQ(groups.GetGroupSize(7), 0);
  EXPECT_EQ(Text(groups.GetGroupText(7)), u"");
}

TEST(ReportTable, GroupWithoutKeyColumnOrRowsMakesNoGroups) {
  CReportTable table;
  Fill(table, {{u"a", u"m", u"1"}});
  CGroupTable groups;
  // Both -1 and 3 lie outside the columns 0 to 2 that Fill makes. The table has a row, so only the
  // key column can be the reason for the empty result; the case below has a valid key column but
  // no row.
  table.Group(-1, groups, false, 1, 2);
  EXPECT_EQ(groups.GetGroupCount(), 0);
  table.Group(3, groups, false, 1, 2);
  EXPECT_EQ(groups.GetGroupCount(), 0);

  CReportTable empty;
  empty.AddColumn(u"Typ", CReportTable::TYPE_TEXT);
  empty.Group(0, groups, false, -1, -1);
  EXPECT_EQ(groups.GetGroupCount(), 0);
}

TEST(ReportTable, EmptyKeysMakeOneGroup) {
  CReportTable table;
  // Row 0 has an explicitly empty key and row 2, added below, has a key cell that was never
  // written. Both read as the empty text and so share group 0, which sorts before "a".
  Fill(table, {{u"", u"m", u"1"}, {u"a", u"m", u"1"}});
  table.AddRow();  // never set
  CGroupTable groups;
  table.Group(0, groups, false, -1, -1);
  ASSERT_EQ(groups.GetGroupCount(), 2);
  EXPECT_EQ(Text(groups.GetGroupText(0)), u"");
  EXPECT_EQ(groups.GetGroupSize(0), 2);
}

TEST(ReportTable, GroupWithRemoveTakesTheKeyColumnOut) {
  CReportTable table;
  Fill(table, {{u"b", u"m", u"2"}, {u"a", u"n", u"1"}});
  CGroupTable groups;
  table.Group(0, groups, true, -1, -1);
  ASSERT_EQ(groups.GetGroupCount(), 2);
  EXPECT_EQ(Text(groups.GetGroupText(0)), u"a");  // the pooled text outlives the column
  // With the key column gone the others move down by one: "Message" from 1 to 0 and "Segment No"
  // from 2 to 1, each with its type and cells. The rows stay where they were, so row 1 still reads
  // "n" although its group comes first.
  EXPECT_EQ(table.GetColumnCount(), 2);
  EXPECT_EQ(Text(table.GetColumnTitle(0)), u"Message");
  EXPECT_EQ(table.GetColumnType(1), CReportTable::TYPE_NUMBER);
  EXPECT_EQ(Text(table.GetCell(1, 0)), u"n");
}

// ---- CErrorSummary ----

const GUID kCheckA = {0x10000000, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
const GUID kCheckB = {0x20000000, 0, 0, {0, 0, 0, 0, 0, 0, 0, 2}};
const GUID kCheckC = {0x30000000, 0, 0, {0, 0, 0, 0, 0, 0, 0, 3}};

// A check plug-in with a settings page whose title names it.
class CTitledCheck : public rtest::CFakeCheck, public IPropertyPage {
 public:
  CTitledCheck(const GUID &clsid, std::u16string title) : CFakeCheck(clsid, {}), title(std::move(title)) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    // The cast picks the IPropertyPage part of the object. The class has two interface bases, and
    // a plain this stored through the void pointer would point at the first one. The reference
    // added here belongs to the caller.
    if (IsEqualGuid(riid, IID_IPropertyPage)) {
      *ppv = static_cast<IPropertyPage *>(this);
      AddRef();
      return S_OK;
    }
    return CFakeCheck::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(rtest::CFakeCheck)
  HRESULT SetPageSite(IPropertyPageSite *) override { return S_OK; }
  HRESULT Activate(HWND, LPCRECT, BOOL) override { return E_NOTIMPL; }
  HRESULT Deactivate() override { return S_OK; }
  HRESULT GetPageInfo(PROPPAGEINFO *info) override {
    // The caller of GetPageInfo frees the title, so it must come from the COM task allocator and
    // not point into the member. The extra character is the terminating zero. The other fields of
    // info are left as the caller had them.
    info->pszTitle = static_cast<LPOLESTR>(CoTaskMemAlloc((title.size() + 1) * sizeof(WCHAR)));
    std::char_traits<char16_t>::copy(info->pszTitle, title.c_str(), title.size() + 1);
    return S_OK;
  }
  HRESULT SetObjects(ULONG, IUnknown **) override { return S_OK; }
  HRESULT Show(UINT) override { return S_OK; }
  HRESULT Move(LPCRECT) override { return S_OK; }
  HRESULT IsPageDirty() override { return S_FALSE; }
  HRESULT Apply() override { return S_OK; }
  HRESULT Help(LPCOLESTR) override { return E_NOTIMPL; }
  HRESULT TranslateAccelerator(MSG *) override { return S_FALSE; }
  std::u16string title;
};

// A null plugIn makes a finding that belongs to no check, and a negative state makes CStateList
// fail the state read.
rtest::Finding F(IUnknown *plugIn, LONG state) {
  rtest::Finding f;
  f.plugIn = plugIn;
  f.state = state;
  return f;
}

// The fake list with the findings' states (a state of -1 fails the read) and errors that
// fail to read.
class CStateList : public rtest::CFakeErrorList {
 public:
  using CFakeErrorList::CFakeErrorList;
  // The unreadable indexes are tested before the base is asked, so such an error fails although
  // its finding is in the list.
  HRESULT GetError(ULONG index, ERROR_INFO *info) override {
    for (ULONG bad : unreadable)
      if (bad == index) return E_FAIL;
    return CFakeErrorList::GetError(index, info);
  }
  HRESULT GetState(ULONG index, LONG *state) override {
    if (index >= findings.size() || findings[index].state < 0) return E_FAIL;
    *state = findings[index].state;
    return S_OK;
  }
  std::vector<ULONG> unreadable;
};

struct ErrorSummary : ::testing::Test {
  void SetUp() override {
    // Added out of identifier order; C has no page, D no IPersist.
    b = new CTitledCheck(kCheckB, u"Check B");
    a = new CTitledCheck(kCheckA, u"Check A");
    c = new rtest::CFakeCheck(kCheckC, {});
    host = new rtest::CFakeHost;
    // A CTitledCheck contains IUnknown more than once, so it cannot be converted to it directly.
    // The cast to IPersist settles which one is meant.
    host->Add(static_cast<IPersist *>(b));
    host->Add(static_cast<IPersist *>(a));
    host->Add(static_cast<IPersist *>(c));
  }
  // Gives back the references the fixture got from new. The host goes first, while the fixture
  // still holds the checks.
  void TearDown() override {
    host->Release();
    a->Release();
    b->Release();
    c->Release();
  }
  // The accessors use the same cast as the calls to Add, so a plug-in pointer read from the list
  // can be compared directly with them.
  IUnknown *A() { return static_cast<IPersist *>(a); }
  IUnknown *B() { return static_cast<IPersist *>(b); }
  IUnknown *C() { return static_cast<IPersist *>(c); }
  IEnumProcessSegments *Enum() { return static_cast<IEnumProcessSegments *>(host); }
  CTitledCheck *a, *b;
  rtest::CFakeCheck *c;
  rtest::CFakeHost *host;
};

TEST_F(ErrorSummary, ChecksSortedByClassIdentifierWithPageTitles) {
  // The list is empty, so the three checks can only come from the enumerator.
  CStateList list(std::vector<rtest::Finding>{});
  CErrorSummary summary;
  ASSERT_TRUE(summary.Build(&list, Enum()));
  ASSERT_EQ(summary.GetCheckCount(), 3);
  GUID id{};
  ASSERT_TRUE(summary.GetClassId(0, &id));
  EXPECT_TRUE(IsEqualGuid(id, kCheckA));
  EXPECT_EQ(Text(summary.GetName(0)), u"Check A");
  EXPECT_EQ(Text(summary.GetName(1)), u"Check B");
  EXPECT_EQ(Text(summary.GetName(2)), u"");  // no page: empty title
  EXPECT_FALSE(summary.GetClassId(3, &id));
  EXPECT_EQ(Text(summary.GetName(3)), u"");
  EXPECT_EQ(summary.GetTotal(5), 0);
  EXPECT_EQ(summary.GetIndexCount(), 0);
}

TEST_F(ErrorSummary, CountsErrorsByStateIntoTheirChecks) {
  // Not added to the host. It is declared before the list and the summary and is therefore
  // destroyed after both.
  rtest::CFakeCheck stranger({0x40000000, 0, 0, {0}}, {});  // no counter
  CStateList list({F(A(), 1),
                   F(A(), 1),
                   F(A(), 2),
                   F(B(), 3),
                   F(B(), 6),   // potentially: undefined
                   F(C(), 0),
                   F(C(), 5),   // any other state: undefined
                   F(C(), -1),  // the state read fails: undefined
                   F(static_cast<IPersist *>(&stranger), 1),
                   F(nullptr, 1),
                   F(A(), 1)});  // unreadable
  list.unreadable = {10};
  CErrorSummary summary;
  ASSERT_TRUE(summary.Build(&list, Enum()));

  struct Case {
    // Counter numbers are not state numbers: state 1 goes to counter 2 and state 2 to counter 1,
    // while 3 keeps its number. States 0, 5, 6 and a failed read go to counter 0. Counter 5 is the
    // sum. Check A with states 1, 1, 2 thus has two in counter 2, one in counter 1 and three in
    // all.
    int check;
    LONG counts[6];
  } cases[] = {
      {0, {0, 1, 2, 0, 0, 3}},
      {1, {1, 0, 0, 1, 0, 2}},
      {2, {3, 0, 0, 0, 0, 3}},
  };
  for (const Case &k : cases) {
    for (int n = 0; n <= 5; ++n) EXPECT_EQ(summary.GetCount(k.check, n), k.counts[n]) << k.check << "/" << n;
  }
  EXPECT_EQ(summary.GetCount(3, 2), 0);
  EXPECT_EQ(summary.GetCount(0, 6), 0);

  // Every readable error has an index record in list order, counted or not.
  ASSERT_EQ(summary.GetIndexCount(), 10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(summary.GetErrorIndex(i), i);
  EXPECT_EQ(summary.GetErrorIndex(10), -1);
  ERROR_INFO info{};
  ASSERT_TRUE(summary.GetError(&list, 3, &info));
  EXPECT_EQ(info.plugIn, B());
  EXPECT_FALSE(summary.GetError(&list, 10, &info));

  // Totals: all five cached by Build; the others on demand.
  EXPECT_EQ(summary.GetTotal(5), 8);
  EXPECT_EQ(summary.GetTotal(9), 8);
  // The order of these calls matters. GetTotal fills the cache of the counter it is asked for, and
  // ErrorTotal adds up what is cached, so it is 0 until the calls below have been made.
  EXPECT_EQ(summary.ErrorTotal(), 0);  // reads the caches only
  EXPECT_EQ(summary.GetTotal(0), 4);
  EXPECT_EQ(summary.GetTotal(1), 1);
  EXPECT_EQ(summary.GetTotal(2), 2);
  EXPECT_EQ(summary.GetTotal(3), 1);
  EXPECT_EQ(summary.GetTotal(4), 0);
  EXPECT_EQ(summary.ErrorTotal(), 4 + 2 + 1);  // no-error left out

  // A reset counter is zeroed with its cache; the all-five cache stays.
  summary.ResetCounter(0);
  EXPECT_EQ(summary.GetCount(2, 0), 0);
  EXPECT_EQ(summary.GetTotal(0), 0);
  EXPECT_EQ(summary.ErrorTotal(), 2 + 1);
  EXPECT_EQ(summary.GetTotal(5), 8);
  summary.ResetCounter(7);  // out of range: nothing
  EXPECT_EQ(summary.GetTotal(2), 2);
}

TEST_F(ErrorSummary, WeightsByClassIdentifier) {
  CStateList list(std::vector<rtest::Finding>{});
  CErrorSummary summary;
  ASSERT_TRUE(summary.Build(&list, Enum()));
  // Weights are set by identifier but read by sorted position: B is at 1 although it was added to
  // the host first. A check without a weight reads 0.
  summary.SetWeight(kCheckB, 30);
  summary.SetWeight(kCheckC, 5);
  summary.SetWeight({0x50000000, 0, 0, {0}}, 99);  // no entry: no change
  EXPECT_EQ(summary.GetWeight(0), 0);
  EXPECT_EQ(summary.GetWeight(1), 30);
  EXPECT_EQ(summary.GetWeight(2), 5);
  EXPECT_EQ(summary.GetWeight(3), 0);
}

TEST_F(ErrorSummary, BuildWithoutListFailsAndRebuildStartsEmpty) {
  CStateList list({F(A(), 1)});
  CErrorSummary summary;
  ASSERT_TRUE(summary.Build(&list, Enum()));
  EXPECT_EQ(summary.GetTotal(5), 1);
  // A failed Build has already dropped the earlier result, so the one error counted before is
  // gone.
  EXPECT_FALSE(summary.Build(nullptr, Enum()));
  EXPECT_EQ(summary.GetIndexCount(), 0);
  EXPECT_EQ(summary.GetTotal(5), 0);
  CStateList empty(std::vector<rtest::Finding>{});
  ASSERT_TRUE(summary.Build(&empty, Enum()));
  // Still three and not six or nine: each Build collects the checks afresh.
  EXPECT_EQ(summary.GetCheckCount(), 3);
  EXPECT_EQ(summary.GetTotal(5), 0);
}

}  // namespace
