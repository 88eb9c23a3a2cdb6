// The weights table of the common report settings record: which rows it shows, in which
// columns, and how edited weights come back.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>
#include <win32/win32.h>
#include "objects/unk.h"
#include "reports/reportexchange.h"

namespace {

// The first fields alone put kLow, kMiddle and kHigh in order, and their lower three bytes are
// zero, so comparing them as numbers or byte by byte gives the same sequence. kNew repeats kLow's
// first field and differs in the last byte, 5 against 1.
const GUID kLow = {0x01000000, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
const GUID kMiddle = {0x02000000, 0, 0, {0, 0, 0, 0, 0, 0, 0, 2}};
const GUID kHigh = {0x03000000, 0, 0, {0, 0, 0, 0, 0, 0, 0, 3}};
const GUID kNew = {0x01000000, 0, 0, {0, 0, 0, 0, 0, 0, 0, 5}};  // after kLow, before kMiddle (raw bytes)

// A table in memory: columns by title, cells by column and row.
class CFakeTable final : public bUnk, public ITableEdit {
 public:
  // The output is cleared before the lookup. ITableEdit is answered here and counted by the AddRef
  // below; for other ids bUnk's answer is returned directly, so that AddRef is not reached for
  // them.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_ITableEdit)) *ppv = static_cast<ITableEdit *>(this);
    else return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetWindow(HWND *) override { return E_NOTIMPL; }
  HRESULT CreateWindowed() override { return E_NOTIMPL; }
  HRESULT GetWindowRect(RECT *) override { return E_NOTIMPL; }
  HRESULT Move(const RECT *) override { return E_NOTIMPL; }
  HRESULT Create(DWORD, DWORD, HWND, const RECT *) override { return E_NOTIMPL; }
  HRESULT TranslateAccelerator(MSG *) override { return S_FALSE; }
  HRESULT Load(IStream *) override { return E_NOTIMPL; }
  HRESULT Save(ISequentialStream *, DWORD, DWORD, WCHAR) override { return E_NOTIMPL; }
  // Drops the cells and the row count but keeps the titles, so a column that was added before
  // keeps its number after a refill.
  HRESULT Clear() override {
    cells.clear();
    rows = 0;
    return S_OK;
  }
  // A column's number is its position in titles. The title must match exactly; an unknown one is
  // appended, so the columns stand in the order in which they were first asked for.
  HRESULT FindOrAddColumn(const WCHAR *title, int *column) override {
    for (size_t i = 0; i < titles.size(); ++i)
      if (titles[i] == title) return (*column = static_cast<int>(i), S_OK);
    titles.push_back(title);
    *column = static_cast<int>(titles.size() - 1);
    return S_OK;
  }
  // The new row's index is the count before the increment: 0 in an empty table, then 1, and so on.
  HRESULT AddRow(int *row) override { return (*row = rows++, S_OK); }
  HRESULT GetRowCount(int *count) override { return (*count = rows, S_OK); }
  // The text is a copy from the caller's allocator, with room for the closing zero: u"40" takes
  // three characters. A cell that was not set comes back as an empty string, not as an error.
  HRESULT GetText(int column, int row, IMalloc *allocator, WCHAR **text) override {
    std::u16string cell = Cell(column, row);
    *text = static_cast<WCHAR *>(allocator->Alloc((cell.size() + 1) * sizeof(WCHAR)));
    std::copy(cell.c_str(), cell.c_str() + cell.size() + 1, *text);
    return S_OK;
  }
  // Writes the cell without looking at the row count, so a test can plant text in a row that
  // AddRow has not handed out.
  HRESULT SetText(int column, int row, const WCHAR *text) override {
    cells[{column, row}] = text;
    return S_OK;
  }
  HRESULT SortByColumn(int) override { return E_NOTIMPL; }
  HRESULT FindRow(const WCHAR *, int, int, const WCHAR **) override { return E_NOTIMPL; }
  HRESULT IsModified() override { return S_FALSE; }
  HRESULT SetModified(BOOL) override { return S_OK; }

  std::u16string Cell(int column, int row) const {
    auto found = cells.find({column, row});
    return found == cells.end() ? u"" : found->second;
  }
  // Looks a cell up by its column title. The marker text for a missing column differs from the
  // empty string of an unset cell, so a failed comparison tells the two apart.
  std::u16string Cell(const std::u16string &title, int row) const {
    for (size_t i = 0; i < titles.size(); ++i)
      if (titles[i] == title) return Cell(static_cast<int>(i), row);
    return u"<no column>";
  }

  std::vector<std::u16string> titles;
  // The key is column first, then row, the same order as the arguments of GetText and SetText.
  std::map<std::pair<int, int>, std::u16string> cells;
  int rows = 0;
};

// The tests pass a count along with this array, so a count of 2 takes Check and Weight. In a table
// filled from empty, the weight is therefore column 1.
const WCHAR *const kTitles[] = {u"Check", u"Weight", u"EID"};

// Three installed checks and one that is gone; added out of class-id order.
void Rows(CReportExchange &record) {
  record.SetWeightRow(kHigh, 30, u"Tags");
  record.SetWeightRow(kLow, 10, u"Numbers");
  record.SetWeightRow(kMiddle, 20, u"Gone");
  record.SetRowDetails(kHigh, u"3.1", 1);
  record.SetRowDetails(kLow, u"1.2", 1);
  // The last argument is the presence mark. With 0 the row stays in the record with its weight of
  // 20 but is left out of the table.
  record.SetRowDetails(kMiddle, u"2.7", 0);
}

// Starts from -1, which is outside the 0 to 100 that edited weights are held to, so a lookup that
// fails without writing is not mistaken for a weight of 0.
LONG WeightOf(CReportExchange &record, REFGUID clsid) {
  LONG weight = -1;
  record.GetWeight(clsid, &weight);
  return weight;
}

// The test indexes row0 and row1 by column number, so each must hold at least as many texts as
// columns says.
struct FillCase {
  const char *name;
  UINT columns;
  std::vector<std::u16string> row0, row1;  // cells by column title
};

// The parameterised cases run under the prefix of their instantiation, as Columns/WeightsTable.
// The plain tests below that use the name WeightsTable therefore form a suite of their own.
class WeightsTable : public ::testing::TestWithParam<FillCase> {};

TEST_P(WeightsTable, ShowsThePresentRowsInClassIdOrder) {
  const FillCase &c = GetParam();
  CReportExchange record;
  Rows(record);
  CFakeTable table;
  // The table starts out dirty: a fill that appended to the four old rows would end with six
  // instead of the two expected below.
  table.SetText(0, 0, u"stale");
  table.rows = 4;
  EXPECT_EQ(record.FillTable(&table, kTitles, c.columns), 1);
  EXPECT_EQ(table.rows, 2);
  ASSERT_EQ(table.titles.size(), c.columns);
  for (UINT k = 0; k < c.columns; ++k) {
    EXPECT_EQ(table.Cell(kTitles[k], 0), c.row0[k]) << k;
    EXPECT_EQ(table.Cell(kTitles[k], 1), c.row1[k]) << k;
  }
  // TableRowOf takes a row number of the record, counted in class-id order, and gives the table
  // row it was shown in. The hidden middle row has none and answers 0xFFFFFFFF, so record row 2
  // maps to table row 1.
  EXPECT_EQ(record.TableRowOf(0), 0u);            // kLow
  EXPECT_EQ(record.TableRowOf(1), 0xFFFFFFFFu);   // kMiddle, not installed
  EXPECT_EQ(record.TableRowOf(2), 1u);            // kHigh
}

// The three cases take one, two and three titles from the front of kTitles. The name of each case
// becomes part of the test name, so it must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Columns, WeightsTable,
                         ::testing::Values(FillCase{"name_only", 1, {u"Numbers"}, {u"Tags"}},
                                           FillCase{"name_and_weight", 2, {u"Numbers", u"10"}, {u"Tags", u"30"}},
                                           FillCase{"with_error_ids", 3, {u"Numbers", u"10", u"1.2"},
                                                    {u"Tags", u"30", u"3.1"}}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(WeightsTable, NoTableFillsNothing) {
  CReportExchange record;
  Rows(record);
  EXPECT_EQ(record.FillTable(nullptr, kTitles, 3), 0);
  EXPECT_EQ(record.ReadTable(nullptr, kTitles, 3), 0);
}

TEST(WeightsTable, EditedWeightsComeBackClampedIntoTheirRows) {
  CReportExchange record;
  Rows(record);
  CFakeTable table;
  record.FillTable(&table, kTitles, 3);
  // Column 1 is the weight. 250 lies above the range and comes back as 100, and a text without a
  // number comes back as 0. Table row 1 belongs to record row 2, so using the table row as a
  // record index would wrongly change kMiddle.
  table.SetText(1, 0, u"250");  // Numbers
  table.SetText(1, 1, u"x");    // Tags
  EXPECT_EQ(record.ReadTable(&table, kTitles, 3), 1);
  EXPECT_EQ(WeightOf(record, kLow), 100);
  EXPECT_EQ(WeightOf(record, kHigh), 0);
  EXPECT_EQ(WeightOf(record, kMiddle), 20);  // not shown: kept
}

// A row added after the fill (a weight set for a new check) is not in the table: the
// edited weights still reach the rows they were shown for.
TEST(WeightsTable, ARowAddedAfterTheFillLeavesTheTableRowsInPlace) {
  CReportExchange record;
  Rows(record);
  CFakeTable table;
  record.FillTable(&table, kTitles, 3);
  // The record now runs kLow, kNew, kMiddle, kHigh, which moves kHigh from record row 2 to 3. The
  // 60 entered in table row 1 must still reach it, so the row map has to follow the insertion.
  record.SetWeight(kNew, 5);  // sorts between kLow and kMiddle
  table.SetText(1, 0, u"40");
  table.SetText(1, 1, u"60");
  record.ReadTable(&table, kTitles, 3);
  EXPECT_EQ(WeightOf(record, kLow), 40);
  EXPECT_EQ(WeightOf(record, kNew), 5);
  EXPECT_EQ(WeightOf(record, kMiddle), 20);
  EXPECT_EQ(WeightOf(record, kHigh), 60);
}

TEST(WeightsTable, ClearingTheWeightsEmptiesTheRowMap) {
  CReportExchange record;
  Rows(record);
  CFakeTable table;
  record.FillTable(&table, kTitles, 3);
  // Before this call record row 0 was shown in table row 0. Without the rows the old map entry
  // must not survive, or a later read could follow it to a row that is gone.
  record.ClearWeights();
  EXPECT_EQ(record.TableRowOf(0), 0xFFFFFFFFu);
}

}  // namespace

namespace {

// A holder over a record, as another page or a report answers IReportExchange.
class CSource final : public bUnk, public IReportExchange {
 public:
  // Keeps a reference, not a copy: calls through the interface act on the record itself, which
  // must outlive this holder.
  explicit CSource(CReportExchange &record) : record(record) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IReportExchange)) *ppv = static_cast<IReportExchange *>(this);
    else return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetValue(int key, LONG *value) override { return record.GetValue(key, value); }
  HRESULT SetValue(int key, LONG value) override { return record.SetValue(key, value); }
  HRESULT GetText(int key, WCHAR *buffer, ULONG capacity) override {
    // Notes the buffer size of each text request, so that a test can check how much room the copy
    // offers its source.
    rooms.push_back(capacity);
    return record.GetText(key, buffer, capacity);
  }
  HRESULT SetText(int key, const WCHAR *text) override { return record.SetText(key, text); }
  HRESULT GetWeightId(ULONG index, GUID *clsid) override { return record.GetWeightId(index, clsid); }
  HRESULT GetWeight(REFGUID clsid, LONG *weight) override { return record.GetWeight(clsid, weight); }
  HRESULT SetWeight(REFGUID clsid, LONG weight) override { return record.SetWeight(clsid, weight); }
  CReportExchange &record;
  std::vector<ULONG> rooms;
};

std::u16string TextOf(CReportExchange &record, int key) {
  // The buffer is filled with a visible character, so text that was not written or not terminated
  // shows up in the comparison. The string returned below ends at the first zero.
  std::u16string buffer(CReportExchange::kStoredTextRoom, u'#');
  if (record.GetText(key, buffer.data(), CReportExchange::kStoredTextRoom) != S_OK) return u"<fail>";
  return std::u16string(buffer.c_str());
}

TEST(ReportSettingsCopy, TakesTextsOfTheLongestStoredLengthWhole) {
  CReportExchange from;
  // 771 characters and the closing zero make 772, the room that each request must offer. With a
  // smaller buffer the longest text could not come over whole.
  std::u16string longest(771, u'n');
  from.SetText(ReportKey::Translator, longest.c_str());
  from.SetText(ReportKey::LevelGood, u"85");
  from.SetValue(ReportKey::Overwrite, 1);
  from.SetWeight(kLow, 70);
  CSource source(from);
  CReportExchange to;
  EXPECT_EQ(to.CopyFrom(&source), 1);
  EXPECT_EQ(TextOf(to, ReportKey::Translator), longest);
  EXPECT_EQ(TextOf(to, ReportKey::LevelGood), u"85");
  EXPECT_EQ(TextOf(to, ReportKey::Overwrite), u"1");
  EXPECT_EQ(WeightOf(to, kLow), 70);
  // Without a recorded request the loop below would check nothing and still pass.
  ASSERT_FALSE(source.rooms.empty());
  for (ULONG room : source.rooms) EXPECT_EQ(room, 772u);
}

TEST(ReportSettingsCopy, FromItselfChangesNothing) {
  CReportExchange record;
  record.SetText(ReportKey::Customer, u"Client");
  record.SetText(ReportKey::LevelAccept, u"9");
  record.SetWeight(kHigh, 33);
  // Source and target are the same record here, so a copy that emptied its target before reading
  // the source would lose the texts and the weight.
  CSource self(record);
  EXPECT_EQ(record.CopyFrom(&self), 1);
  EXPECT_EQ(TextOf(record, ReportKey::Customer), u"Client");
  EXPECT_EQ(TextOf(record, ReportKey::LevelAccept), u"9");
  EXPECT_EQ(WeightOf(record, kHigh), 33);
  EXPECT_FALSE(record.IsBusy());
}

}  // namespace

#include "fakes.h"

namespace {

// A check with a settings page of the given title; as a segment filter it also answers
// IProcessFilter.
class CPageCheck final : public rtest::CFakeCheck, public IPropertyPage {
 public:
  CPageCheck(const GUID &clsid, std::u16string id, std::u16string title, bool filter = false)
      : CFakeCheck(clsid, {std::move(id)}), title(std::move(title)), filter(filter) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (IsEqualGuid(riid, IID_IPropertyPage) || (filter && IsEqualGuid(riid, IID_IProcessFilter))) {
      *ppv = static_cast<IPropertyPage *>(this);
      AddRef();
      return S_OK;
    }
    return CFakeCheck::QueryInterface(riid, ppv);
  }
  // Both bases declare AddRef and Release. Forwarding the pair to CFakeCheck gives the object one
  // count, whichever interface a caller holds.
  ULONG AddRef() override { return CFakeCheck::AddRef(); }
  ULONG Release() override { return CFakeCheck::Release(); }
  HRESULT SetPageSite(IPropertyPageSite *) override { return S_OK; }
  HRESULT Activate(HWND, LPCRECT, BOOL) override { return E_NOTIMPL; }
  HRESULT Deactivate() override { return E_NOTIMPL; }
  // Fills in the title and leaves the other fields as the caller passed them. The title is task
  // memory, which by the COM rule the caller frees with CoTaskMemFree.
  HRESULT GetPageInfo(PROPPAGEINFO *info) override {
    info->pszTitle = static_cast<LPOLESTR>(CoTaskMemAlloc((title.size() + 1) * sizeof(WCHAR)));
    std::copy(title.c_str(), title.c_str() + title.size() + 1, info->pszTitle);
    return S_OK;
  }
  HRESULT SetObjects(ULONG, IUnknown **) override { return S_OK; }
  HRESULT Show(UINT) override { return S_OK; }
  HRESULT Move(LPCRECT) override { return S_OK; }
  HRESULT IsPageDirty() override { return S_FALSE; }
  HRESULT Apply() override { return S_OK; }
  HRESULT Help(LPCOLESTR) override { return E_NOTIMPL; }
  HRESULT TranslateAccelerator(MSG *) override { return S_FALSE; }

 private:
  std::u16string title;
  bool filter;
};

TEST(WeightsRefresh, InstalledChecksArePresentWithTitleAndIdPrefix) {
  CReportExchange record;
  const GUID kOld = {0x04000000, 0, 0, {0, 0, 0, 0, 0, 0, 0, 9}};
  // This row starts out marked present, but the host below has no such check. The refresh must
  // take the mark away and still keep the weight of 44.
  record.SetWeightRow(kOld, 44, u"Uninstalled");
  record.SetRowDetails(kOld, u"9.9", 1);
  record.SetWeightRow(kHigh, 35, u"Old title");

  rtest::CFakeHost host;
  IUnknown *made[] = {
      static_cast<IPropertyPage *>(new CPageCheck(kHigh, u"3.1.7", u"Tags")),
      static_cast<IPropertyPage *>(new CPageCheck(kLow, u"1.2", u"Numbers")),
      static_cast<IPropertyPage *>(new CPageCheck(kMiddle, u"2.4.1", u"Segment filter", true)),
  };
  host.Add(made[0]);
  host.Add(made[1], false);  // switched off, but installed
  host.Add(made[2]);
  // Gives up the test's own references once the host has been handed the objects.
  for (IUnknown *object : made) object->Release();

  CFakeTable table;
  EXPECT_EQ(record.FillTableFromPlugins(static_cast<ITableEdit *>(&table), static_cast<IHostDepends *>(&host), kTitles, 3),
            1);
  ASSERT_EQ(table.rows, 2);  // the filter is no check; the uninstalled row is not shown
  EXPECT_EQ(table.Cell(u"Check", 0), u"Numbers");
  EXPECT_EQ(table.Cell(u"Weight", 0), u"0");  // new row
  EXPECT_EQ(table.Cell(u"EID", 0), u"1.2");
  EXPECT_EQ(table.Cell(u"Check", 1), u"Tags");
  EXPECT_EQ(table.Cell(u"Weight", 1), u"35");  // the weight stays, the title is renewed
  // The check's identifier 3.1.7 is cut to 3.1, while 1.2 above had nothing to cut.
  EXPECT_EQ(table.Cell(u"EID", 1), u"3.1");
  EXPECT_EQ(WeightOf(record, kOld), 44);
  LONG none = 0;
  // The segment filter got no row at all, so asking for its weight is an error and not a weight of
  // 0.
  EXPECT_EQ(record.GetWeight(kMiddle, &none), E_INVALIDARG);
}

// The identifier prefix is taken from the characters the check counted, also when it
// leaves no zero behind them.
TEST(WeightsRefresh, IdPrefixTakesTheSizeAnswered) {
  CReportExchange record;
  rtest::CFakeHost host;
  auto *check = new CPageCheck(kLow, u"1.2", u"Numbers");
  check->unterminated = true;
  IUnknown *object = static_cast<IPropertyPage *>(check);
  host.Add(object);
  object->Release();
  CFakeTable table;
  EXPECT_EQ(record.FillTableFromPlugins(static_cast<ITableEdit *>(&table), static_cast<IHostDepends *>(&host), kTitles, 3),
            1);
  ASSERT_EQ(table.rows, 1);
  EXPECT_EQ(table.Cell(u"EID", 0), u"1.2");
}

TEST(WeightsRefresh, NoTableObjectGivesZeroAfterTheRefresh) {
  CReportExchange record;
  rtest::CFakeHost host;
  IUnknown *check = static_cast<IPropertyPage *>(new CPageCheck(kLow, u"1.2", u"Numbers"));
  host.Add(check);
  check->Release();
  // The host stands in the table's place, so there is nothing to fill and the answer is 0. The
  // record is refreshed all the same: kLow now has a present row with weight 0, where WeightOf
  // would give -1 if the row were missing.
  EXPECT_EQ(record.FillTableFromPlugins(static_cast<IHostDepends *>(&host), static_cast<IHostDepends *>(&host), kTitles, 3), 0);
  EXPECT_EQ(WeightOf(record, kLow), 0);
  ASSERT_EQ(record.WeightCount(), 1u);
  EXPECT_EQ(record.WeightRow(0).present, 1);
}

}  // namespace
