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

const GUID kLow = {0x01000000, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
const GUID kMiddle = {0x02000000, 0, 0, {0, 0, 0, 0, 0, 0, 0, 2}};
const GUID kHigh = {0x03000000, 0, 0, {0, 0, 0, 0, 0, 0, 0, 3}};
const GUID kNew = {0x01000000, 0, 0, {0, 0, 0, 0, 0, 0, 0, 5}};  // after kLow, before kMiddle (raw bytes)

// A table in memory: columns by title, cells by column and row.
class CFakeTable final : public bUnk, public ITableEdit {
 public:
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
  HRESULT Clear() override {
    cells.clear();
    rows = 0;
    return S_OK;
  }
  HRESULT FindOrAddColumn(const WCHAR *title, int *column) override {
    for (size_t i = 0; i < titles.size(); ++i)
      if (titles[i] == title) return (*column = static_cast<int>(i), S_OK);
    titles.push_back(title);
    *column = static_cast<int>(titles.size() - 1);
    return S_OK;
  }
  HRESULT AddRow(int *row) override { return (*row = rows++, S_OK); }
  HRESULT GetRowCount(int *count) override { return (*count = rows, S_OK); }
  HRESULT GetText(int column, int row, IMalloc *allocator, WCHAR **text) override {
    std::u16string cell = Cell(column, row);
    *text = static_cast<WCHAR *>(allocator->Alloc((cell.size() + 1) * sizeof(WCHAR)));
    std::copy(cell.c_str(), cell.c_str() + cell.size() + 1, *text);
    return S_OK;
  }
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
  std::u16string Cell(const std::u16string &title, int row) const {
    for (size_t i = 0; i < titles.size(); ++i)
      if (titles[i] == title) return Cell(static_cast<int>(i), row);
    return u"<no column>";
  }

  std::vector<std::u16string> titles;
  std::map<std::pair<int, int>, std::u16string> cells;
  int rows = 0;
};

const WCHAR *const kTitles[] = {u"Check", u"Weight", u"EID"};

// Three installed checks and one that is gone; added out of class-id order.
void Rows(CReportExchange &record) {
  record.SetWeightRow(kHigh, 30, u"Tags");
  record.SetWeightRow(kLow, 10, u"Numbers");
  record.SetWeightRow(kMiddle, 20, u"Gone");
  record.SetRowDetails(kHigh, u"3.1", 1);
  record.SetRowDetails(kLow, u"1.2", 1);
  record.SetRowDetails(kMiddle, u"2.7", 0);
}

LONG WeightOf(CReportExchange &record, REFGUID clsid) {
  LONG weight = -1;
  record.GetWeight(clsid, &weight);
  return weight;
}

struct FillCase {
  const char *name;
  UINT columns;
  std::vector<std::u16string> row0, row1;  // cells by column title
};

class WeightsTable : public ::testing::TestWithParam<FillCase> {};

TEST_P(WeightsTable, ShowsThePresentRowsInClassIdOrder) {
  const FillCase &c = GetParam();
  CReportExchange record;
  Rows(record);
  CFakeTable table;
  table.SetText(0, 0, u"stale");
  table.rows = 4;
  EXPECT_EQ(record.FillTable(&table, kTitles, c.columns), 1);
  EXPECT_EQ(table.rows, 2);
  ASSERT_EQ(table.titles.size(), c.columns);
  for (UINT k = 0; k < c.columns; ++k) {
    EXPECT_EQ(table.Cell(kTitles[k], 0), c.row0[k]) << k;
    EXPECT_EQ(table.Cell(kTitles[k], 1), c.row1[k]) << k;
  }
  EXPECT_EQ(record.TableRowOf(0), 0u);            // kLow
  EXPECT_EQ(record.TableRowOf(1), 0xFFFFFFFFu);   // kMiddle, not installed
  EXPECT_EQ(record.TableRowOf(2), 1u);            // kHigh
}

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
  record.ClearWeights();
  EXPECT_EQ(record.TableRowOf(0), 0xFFFFFFFFu);
}

}  // namespace
