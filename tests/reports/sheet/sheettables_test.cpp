// The Excel report's six tables: report columns by the display switches, listed rows by
// state, the counters' figures with and without a summary, the verdict and the groups.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>
#include "fakes.h"
#include "htmlfakes.h"
#include "sheettables.h"

namespace {

const GUID kSpell = {0x11111111, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
const GUID kTerms = {0x22222222, 0, 0, {0, 0, 0, 0, 0, 0, 0, 2}};

// Settings of the run: values by key (a missing key answers S_FALSE) and weights.
class CRunSettings : public bUnk, public IReportExchange {
 public:
  // By default each display switch is on and grouping is off, so a test changes just the setting
  // it is about. The levels are percentages: a relation up to 2 is good, up to 5 accepted, above
  // that rejected.
  CRunSettings() {
    for (int key : {ReportKey::ShowSource, ReportKey::ShowTarget, ReportKey::ShowErrorName, ReportKey::ShowErrorValue,
                    ReportKey::ShowComments, ReportKey::ShowErrorState, ReportKey::ShowErrorMessage,
                    ReportKey::ShowCategory, ReportKey::ShowUndefined, ReportKey::ShowIsError, ReportKey::ShowNoError,
                    ReportKey::ShowKOError, ReportKey::ShowPossibly, ReportKey::UndefinedIsError})
      values[key] = 1;
    values[ReportKey::GroupErrors] = 0;
    values[ReportKey::LevelGood] = 2;
    values[ReportKey::LevelAccept] = 5;
  }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (IsEqualGuid(riid, IID_IReportExchange)) {
      *ppv = static_cast<IReportExchange *>(this);
      // The caller receives a counted reference, as COM requires of QueryInterface, and has to
      // release it.
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetValue(int key, LONG *value) override {
    auto it = values.find(key);
    // S_FALSE is a success code, so SUCCEEDED does not tell a missing key from a found one. The
    // value is left as the caller set it.
    if (it == values.end()) return S_FALSE;
    *value = it->second;
    return S_OK;
  }
  HRESULT SetValue(int key, LONG value) override {
    values[key] = value;
    return S_OK;
  }
  // Texts, weight identifiers and weight changes are refused by these settings; the tables have to
  // be built from values and weights alone.
  HRESULT GetText(int, WCHAR *, ULONG) override { return E_NOTIMPL; }
  HRESULT SetText(int, const WCHAR *) override { return E_NOTIMPL; }
  HRESULT GetWeightId(ULONG, GUID *) override { return E_NOTIMPL; }
  // Compares the identifiers one by one and takes the first match. A check without an entry
  // answers S_FALSE and leaves the weight untouched.
  HRESULT GetWeight(REFGUID clsid, LONG *weight) override {
    for (const auto &w : weights)
      if (IsEqualGuid(w.first, clsid)) return *weight = w.second, S_OK;
    return S_FALSE;
  }
  HRESULT SetWeight(REFGUID, LONG) override { return E_NOTIMPL; }
  std::map<int, LONG> values;
  std::vector<std::pair<GUID, LONG>> weights;
};

// The row list with the reporting check and the category of each row.
class CCheckedList : public htest::CRowList {
 public:
  using CRowList::CRowList;
  // The base fills in the row first, then the check and the category are added with the flags that
  // mark them as present. Either vector may be shorter than the rows: a single category, for
  // example, belongs to row 0 and the other rows stay without one.
  HRESULT GetError(ULONG index, ERROR_INFO *info) override {
    HRESULT hr = CRowList::GetError(index, info);
    if (SUCCEEDED(hr) && index < plugIns.size() && plugIns[index]) {
      info->flags |= ERRINFO_PLUGIN;
      // Handed out without AddRef; the fixture's own reference keeps the check alive while the
      // tables are built.
      info->plugIn = plugIns[index];
    }
    if (SUCCEEDED(hr) && index < categories.size() && !categories[index].empty()) {
      info->flags |= ERRINFO_DISPLAYVALUE;
      // Points into the string held by this list, so the categories must not change while a caller
      // still uses the info.
      info->displayValue = categories[index].c_str();
    }
    return hr;
  }
  std::vector<IUnknown *> plugIns;
  std::vector<std::u16string> categories;
};

// Makes a finding with the given type and state. The segment counts from zero, while the report
// shows it counted from one.
htest::Row R(const char16_t *type, LONG state, int32_t segment = 0, const char16_t *message = u"") {
  htest::Row row;
  row.type = type;
  row.message = message;
  row.state = state;
  row.segment = segment;
  return row;
}

// Copies the cells of one column into strings of their own, so they can be compared as a whole and
// do not depend on the table after the next build.
std::vector<std::u16string> Column(const CReportTable &table, int column) {
  std::vector<std::u16string> cells;
  for (int r = 0; r < table.GetRowCount(); ++r) cells.emplace_back(table.GetCell(r, column));
  return cells;
}
std::vector<std::u16string> Titles(const CReportTable &table) {
  std::vector<std::u16string> titles;
  for (int c = 0; c < table.GetColumnCount(); ++c) titles.emplace_back(table.GetColumnTitle(c));
  return titles;
}
// Column 0 holds the titles and column 1 the figures. The rows used in the tests are 2 for the
// errors, 5 for the points, 6 for the relation, 7 for the KO errors and 8 for the result.
std::u16string Figure(const CReportTable &summary, int row) { return summary.GetCell(row, 1); }

struct SheetTables : ::testing::Test {
  void SetUp() override {
    spell = new rtest::CFakeCheck(kSpell, {});
    terms = new rtest::CFakeCheck(kTerms, {});
    host = new rtest::CFakeHost;
    // The terms check is added first although its identifier is the larger one. The expected
    // figures still begin with the spelling check, which shows that the host's order does not
    // decide the order of the rows.
    host->Add(static_cast<IPersist *>(terms));
    host->Add(static_cast<IPersist *>(spell));
    settings.weights = {{kSpell, 2}, {kTerms, 3}};
  }
  void TearDown() override {
    host->Release();
    spell->Release();
    terms->Release();
  }
  IUnknown *Spell() { return static_cast<IPersist *>(spell); }
  IUnknown *Terms() { return static_cast<IPersist *>(terms); }
  // Builds into the same tables each time, so a test that builds twice also shows that nothing is
  // carried over from the run before. Without a summary the figures come from the list's counters
  // and the weights.
  bool Build(CCheckedList &list, IReportSummary *summary = nullptr) {
    return tables.BuildTables(&settings, &list, static_cast<IEnumProcessSegments *>(host), summary);
  }
  rtest::CFakeCheck *spell, *terms;
  rtest::CFakeHost *host;
  CRunSettings settings;
  CSheetTables tables;
};

TEST_F(SheetTables, ReportColumnsFollowTheDisplaySwitches) {
  CCheckedList list;
  ASSERT_TRUE(Build(list));
  EXPECT_EQ(Titles(tables.report),
            (std::vector<std::u16string>{u"File name", u"Segment No", u"Typ", u"Message", u"Description",
                                         u"Error category", u"Source segment", u"Target segment", u"Comment",
                                         u"Status"}));
  EXPECT_EQ(tables.report.GetColumnType(1), CReportTable::TYPE_NUMBER);
  EXPECT_EQ(tables.Columns().status, 9);

  for (int key : {ReportKey::ShowSource, ReportKey::ShowTarget, ReportKey::ShowErrorName, ReportKey::ShowErrorValue,
                  ReportKey::ShowComments, ReportKey::ShowErrorState, ReportKey::ShowErrorMessage,
                  ReportKey::ShowCategory})
    settings.values[key] = 0;
  ASSERT_TRUE(Build(list));
  EXPECT_EQ(Titles(tables.report), (std::vector<std::u16string>{u"File name", u"Segment No"}));
  // A column that is switched off has the index -1, so an index from Columns() must be checked
  // before it is used to read a cell. File name and segment number remain even with all eight of
  // these switches off.
  EXPECT_EQ(tables.Columns().errorName, -1);
  EXPECT_EQ(tables.Columns().status, -1);
}

TEST_F(SheetTables, WithoutErrorListNothingIsBuilt) {
  // The missing list is noticed before any column is made, so the report table stays entirely
  // empty.
  EXPECT_FALSE(tables.BuildTables(&settings, nullptr, static_cast<IEnumProcessSegments *>(host), nullptr));
  EXPECT_EQ(tables.report.GetColumnCount(), 0);
}

TEST_F(SheetTables, ListedRowsByStateWithTheirTexts) {
  // One finding for each known state, and a last one with state 5, which has no name of its own.
  // It is listed as undefined and disappears together with state 0 when ShowUndefined is off.
  CCheckedList list({R(u"Spelling", 1, 4, u"m1"), R(u"Terms", 2), R(u"Terms", 3), R(u"Spelling", 6), R(u"Other", 0),
                     R(u"Other", 5)});
  list.rows[0].source = u"Quelle";
  list.rows[0].target = u"Target";
  list.rows[0].comment = u"checked";
  list.rows[0].value = u"teh";
  list.categories = {u"Style"};
  ASSERT_TRUE(Build(list));
  const auto &c = tables.Columns();
  ASSERT_EQ(tables.report.GetRowCount(), 6);
  EXPECT_EQ(Column(tables.report, c.status),
            (std::vector<std::u16string>{u"Error", u"No error", u"KO error", u"Potentially", u"Undefined",
                                         u"Undefined"}));
  EXPECT_EQ(std::u16string(tables.report.GetCell(0, c.fileName)), u"/p/doc.ttx");
  // Segment 4 of the row is shown as 5.
  EXPECT_EQ(std::u16string(tables.report.GetCell(0, c.segment)), u"5");
  EXPECT_EQ(std::u16string(tables.report.GetCell(0, c.errorName)), u"Spelling");
  EXPECT_EQ(std::u16string(tables.report.GetCell(0, c.message)), u"m1");
  EXPECT_EQ(std::u16string(tables.report.GetCell(0, c.errorValue)), u"teh");
  EXPECT_EQ(std::u16string(tables.report.GetCell(0, c.category)), u"Style");
  EXPECT_EQ(std::u16string(tables.report.GetCell(0, c.source)), u"Quelle");
  EXPECT_EQ(std::u16string(tables.report.GetCell(0, c.target)), u"Target");
  EXPECT_EQ(std::u16string(tables.report.GetCell(0, c.comment)), u"checked");

  // Each state is listed only with its switch; potentially only with ShowPossibly.
  struct Case {
    int key;
    std::vector<std::u16string> statuses;
  } cases[] = {
      {ReportKey::ShowIsError, {u"No error", u"KO error", u"Potentially", u"Undefined", u"Undefined"}},
      {ReportKey::ShowNoError, {u"Error", u"KO error", u"Potentially", u"Undefined", u"Undefined"}},
      {ReportKey::ShowKOError, {u"Error", u"No error", u"Potentially", u"Undefined", u"Undefined"}},
      {ReportKey::ShowPossibly, {u"Error", u"No error", u"KO error", u"Undefined", u"Undefined"}},
      {ReportKey::ShowUndefined, {u"Error", u"No error", u"KO error", u"Potentially"}},
  };
  for (const Case &k : cases) {
    settings.values[k.key] = 0;
    ASSERT_TRUE(Build(list));
    EXPECT_EQ(Column(tables.report, tables.Columns().status), k.statuses) << k.key;
    // Switched on again so that the next case leaves out its own state and no other.
    settings.values[k.key] = 1;
  }
}

TEST_F(SheetTables, FiguresFromTheCountersWithoutSummary) {
  CCheckedList list({R(u"Spelling", 1), R(u"Spelling", 1), R(u"Spelling", 2), R(u"Terms", 3), R(u"Terms", 6)});
  // One check per row, in the order of the rows: three findings for spelling and two for terms.
  list.plugIns = {Spell(), Spell(), Spell(), Terms(), Terms()};
  list.segments = 12;
  list.sourceWords = 200;
  ASSERT_TRUE(Build(list));

  // Checks: by class identifier, all five counters.
  EXPECT_EQ(Column(tables.checks, 1), (std::vector<std::u16string>{u"3", u"2"}));
  // Status: undefined, error, no error, KO error.
  EXPECT_EQ(Column(tables.status, 0), (std::vector<std::u16string>{u"Undefined", u"Error", u"No error", u"KO error"}));
  // No row has state 0; the one undefined finding is the row with state 6. It is listed as
  // "Potentially" but counted as undefined here.
  EXPECT_EQ(Column(tables.status, 1), (std::vector<std::u16string>{u"1", u"2", u"1", u"1"}));
  // Quality: E = undefined + error + KO = 4; the no-error finding makes 75 %.
  EXPECT_EQ(Column(tables.quality, 1), (std::vector<std::u16string>{u"3 (75 %)", u"2 (50 %)"}));
  EXPECT_EQ(Column(tables.quality, 2), (std::vector<std::u16string>{u"2", u"3"}));
  // Points are the findings times the weight: 3 x 2 for spelling and 2 x 3 for terms, 12 together.
  // The no-error finding is counted in as well, though E leaves it out.
  EXPECT_EQ(Column(tables.quality, 3), (std::vector<std::u16string>{u"6", u"6"}));
  // Summary: S, W, E, levels, P, R = 12 x 100 / 200, K, result.
  EXPECT_EQ(Column(tables.summary, 1), (std::vector<std::u16string>{u"12", u"200", u"4", u"2 %", u"5 %", u"12",
                                                                     u"6.0 %", u"1", u"KO error - rejected"}));
  EXPECT_EQ(Column(tables.summary, 0)[6], u"Relation (weighted points/words):");

  // A reset counter (the switch answers 0) drops out of the totals.
  settings.values[ReportKey::ShowKOError] = 0;
  ASSERT_TRUE(Build(list));
  EXPECT_EQ(Column(tables.status, 1), (std::vector<std::u16string>{u"1", u"2", u"1", u"0"}));
  EXPECT_EQ(Figure(tables.summary, 7), u"0");
}

TEST_F(SheetTables, VerdictComparesStrictly) {
  // Two error findings of weight 2: P = 4; R = 400 / W.
  struct Case {
    // The words are the divisor of the relation: with 80 words, 4 x 100 / 80 gives 5.0, which is
    // not above the acceptable level of 5. With 0 words nothing can be divided, hence the question
    // mark and the empty result.
    ULONG words;
    const char16_t *relation, *result;
  } cases[] = {
      {400, u"1.0 %", u"Good"},       // below good
      {200, u"2.0 %", u"Good"},       // equal to good: not above
      {100, u"4.0 %", u"Accepted"},   // between
      {80, u"5.0 %", u"Accepted"},    // equal to acceptable: not above
      {40, u"10.0 %", u"Rejected"},   // above
      {0, u"?", u""},                 // no words: no verdict
  };
  for (const Case &k : cases) {
    CCheckedList list({R(u"Spelling", 1), R(u"Spelling", 1)});
    list.plugIns = {Spell(), Spell()};
    list.sourceWords = k.words;
    ASSERT_TRUE(Build(list));
    EXPECT_EQ(Figure(tables.summary, 6), k.relation) << k.words;
    EXPECT_EQ(Figure(tables.summary, 8), k.result) << k.words;
  }
}

TEST_F(SheetTables, EmptyListGivesHeaderOnlyAndGoodWithWords) {
  CCheckedList list;
  ASSERT_TRUE(Build(list));
  EXPECT_EQ(tables.report.GetRowCount(), 0);
  EXPECT_EQ(Column(tables.status, 1), (std::vector<std::u16string>{u"0", u"0", u"0", u"0"}));
  // No findings means 0 points and a relation of 0, which is below the good level. This needs a
  // word count above zero in the list, since without words the result would be empty.
  EXPECT_EQ(Figure(tables.summary, 8), u"Good");
}

TEST_F(SheetTables, FiguresFromTheSummary) {
  htest::CTreeSummary summary;
  // The entries form a tree by their keys, with the root under the empty key and the children
  // named at the end of each entry. The quality rows come from the second level, 1.1, 1.2 and 2.1;
  // the groups 1 and 2 and the deeper 1.1.1 give no row.
  summary.entries[u""] = {u"", u"", 10, 30, 0, -1, 0, 0, true, {u"1", u"2"}};
  summary.entries[u"1"] = {u"Language", u"", 6, 20, 0, -1, 0, 0, true, {u"1.1", u"1.2"}};
  summary.entries[u"2"] = {u"Terms", u"", 4, 10, 0, -1, 0, 0, true, {u"2.1"}};
  summary.entries[u"1.1"] = {u"Spelling", u"", 5, 15, 2, 3, 0, 0, true, {u"1.1.1"}};
  summary.entries[u"1.2"] = {u"", u"Grammar", 1, 5, 0, -1, 0, 0, true, {}};
  summary.entries[u"2.1"] = {u"", u"Glossary", 4, 10, 0, 1, 0, 0, false, {}};
  CCheckedList list({R(u"Spelling", 1)});
  list.plugIns = {Spell()};
  list.sourceWords = 1000;
  ASSERT_TRUE(Build(list, &summary));
  // Where the first text of an entry is empty the second one is shown, as for Grammar and
  // Glossary.
  EXPECT_EQ(Column(tables.quality, 0), (std::vector<std::u16string>{u"Spelling", u"Grammar", u"Glossary"}));
  EXPECT_EQ(Column(tables.quality, 1), (std::vector<std::u16string>{u"5 (50 %)", u"1 (10 %)", u"4 (40 %)"}));
  // Spelling shows its 3, while the -1 of Grammar gives an empty cell. Glossary carries a 1 but
  // its flag is false, and the cell reads "n.a.".
  EXPECT_EQ(Column(tables.quality, 2), (std::vector<std::u16string>{u"3", u"", u"n.a."}));
  // Spelling shows 15 + 2 = 17. The rows therefore add up to 32, while the total in the summary
  // table stays at 30, without the extra 2.
  EXPECT_EQ(Column(tables.quality, 3), (std::vector<std::u16string>{u"17", u"5", u"10"}));
  // E = 10, P = 30, R = 30 x 100 / 1000; the status table keeps the counters' totals.
  EXPECT_EQ(Figure(tables.summary, 2), u"10");
  EXPECT_EQ(Figure(tables.summary, 5), u"30");
  EXPECT_EQ(Figure(tables.summary, 6), u"3.0 %");
  EXPECT_EQ(Figure(tables.summary, 8), u"Accepted");
  // The list has a single error finding, and that is what the status table counts, although the
  // summary speaks of 10 errors.
  EXPECT_EQ(Column(tables.status, 1), (std::vector<std::u16string>{u"0", u"1", u"0", u"0"}));
}

TEST_F(SheetTables, GroupsByErrorNameOnlyWithItsColumn) {
  // The names alternate and the segments are out of order, so both sortings show: the groups go by
  // name, with Spelling before Terms although Terms comes first in the list, and the rows within a
  // group go by segment.
  CCheckedList list({R(u"Terms", 1, 3), R(u"Spelling", 1, 9), R(u"Terms", 1, 1), R(u"Spelling", 1, 2)});
  settings.values[ReportKey::GroupErrors] = 1;
  ASSERT_TRUE(Build(list));
  ASSERT_EQ(tables.groups.GetGroupCount(), 2);
  EXPECT_EQ(std::u16string(tables.groups.GetGroupText(0)), u"Spelling");
  EXPECT_EQ(tables.groups.GetGroupRow(0, 0), 3);  // segment 3 before segment 10
  EXPECT_EQ(tables.groups.GetGroupRow(0, 1), 1);
  // Group rows are row indexes of the report table. Terms has rows 0 and 2 with segments 3 and 1,
  // so row 2 leads.
  EXPECT_EQ(tables.groups.GetGroupRow(1, 0), 2);

  // Grouping needs the error name column: with it hidden there are no groups, even though
  // GroupErrors is still 1.
  settings.values[ReportKey::ShowErrorName] = 0;
  ASSERT_TRUE(Build(list));
  EXPECT_EQ(tables.groups.GetGroupCount(), 0);
  settings.values[ReportKey::ShowErrorName] = 1;
  settings.values[ReportKey::GroupErrors] = 0;
  ASSERT_TRUE(Build(list));
  EXPECT_EQ(tables.groups.GetGroupCount(), 0);
}

}  // namespace
