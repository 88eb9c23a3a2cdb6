// The grid's default data, its string arrays, the string table's row count and the two
// bridges between data handlers and ITableDataW.
#include <string>
#include <gtest/gtest.h>

#include "csv/csvio.h"
#include "grid/chartdata.h"
#include "objects/alloc.h"
#include "objects/strings.h"

namespace {

// Checks the grid's own cell storage and then the adapters that let a data handler pass for table
// data and table data pass for a handler. Calls run through one adapter or through both in a row,
// so a value has to survive the change between plain results and HRESULTs. A recording handler
// shows what arrives at the far end, and a failing source shows what is left when no answer can be
// used. Texts are compared through a helper that makes a null pointer visible instead of building
// a string from it.
std::u16string Text(const WCHAR *text) { return text ? std::u16string(text) : std::u16string(u"(null)"); }

TEST(GridDefaultData, NoColumnsMeansNoRows) {
  ccData data(0, 7);
  int columns = -1, rows = -1;
  data.GetSize(&columns, &rows);
  // Rows without a column hold no cell, so the 7 rows asked for are reported as 0.
  EXPECT_EQ(0, columns);
  EXPECT_EQ(0, rows);
}

TEST(GridDefaultData, GrowsToThreeByFiveAndStoresTexts) {
  ccData data(1, 5);
  // A non-zero answer means that the size changed; asking for the same size again below answers 0.
  EXPECT_NE(0, data.SetSize(3, 5));
  int columns = 0, rows = 0;
  data.GetSize(&columns, &rows);
  EXPECT_EQ(3, columns);
  EXPECT_EQ(5, rows);
  EXPECT_EQ(g_emptyText, data.GetText(2, 4));
  EXPECT_EQ(1, data.SetText(2, 4, u"neu"));
  EXPECT_EQ(u"neu", Text(data.GetText(2, 4)));
  EXPECT_EQ(0, data.SetSize(3, 5));  // the same size changes nothing
  // Valid columns are 0 to 2 and rows 0 to 4, so column 3 and row 5 are each the first index
  // outside. Writing there answers 0, reading gives the shared empty text.
  EXPECT_EQ(0, data.SetText(3, 0, u"x"));
  EXPECT_EQ(0, data.SetText(0, 5, u"x"));
  EXPECT_EQ(g_emptyText, data.GetText(9, 9));
  EXPECT_NE(0, data.SetSize(1, 2));  // shrinking frees the dropped texts
  data.GetSize(&columns, &rows);
  EXPECT_EQ(1, columns);
  EXPECT_EQ(2, rows);
}

TEST(GridDefaultData, EqualTextAnswersZero) {
  ccData data(1, 1);
  ASSERT_EQ(1, data.SetText(0, 0, u"abc"));
  EXPECT_EQ(0, data.SetText(0, 0, u"abc"));
  // Both a longer text and a mere beginning of the old one count as changes, so comparing up to
  // the shorter length would not do. Null empties the cell, which is why the empty text after it
  // changes nothing.
  EXPECT_EQ(1, data.SetText(0, 0, u"abcd"));
  EXPECT_EQ(1, data.SetText(0, 0, u"ab"));
  EXPECT_EQ(1, data.SetText(0, 0, nullptr));
  EXPECT_EQ(0, data.SetText(0, 0, u""));
}

TEST(GridDefaultData, TitlesShareOneBuffer) {
  ccData data(1, 1);
  const WCHAR *first = data.GetColumnTitle(7);
  EXPECT_EQ(u"7", Text(first));
  const WCHAR *second = data.GetRowTitle(1234);
  // The second title overwrites the first, whatever mix of column and row was asked for. A caller
  // that needs two titles at once has to copy the first.
  EXPECT_EQ(first, second);
  EXPECT_EQ(u"1234", Text(first));
  EXPECT_EQ(u"0", Text(data.GetColumnTitle(0)));
}

TEST(StringArrayRows, SetAtFillsAndSetSizeFrees) {
  CStrArray a;
  a.SetSorted(true);
  // Setting index 3 of an empty array creates entries 0 to 2 as empty texts. A real change also
  // drops the sorted mark, as the order may no longer hold; an equal text keeps it.
  EXPECT_EQ(1, a.SetAt(3, u"vier"));
  EXPECT_FALSE(a.Sorted());
  ASSERT_EQ(4u, a.Count());
  EXPECT_EQ(g_emptyText, a.GetString(0));
  EXPECT_EQ(u"vier", Text(a.GetString(3)));
  a.SetSorted(true);
  EXPECT_EQ(0, a.SetAt(3, u"vier"));
  EXPECT_TRUE(a.Sorted());  // nothing changed
  EXPECT_EQ(6u, a.SetSize(6));
  EXPECT_EQ(g_emptyText, a.GetString(5));
  EXPECT_EQ(2u, a.SetSize(2));
  EXPECT_EQ(0u, a.SetSize(0));
  WCHAR *copy = CStrArray::AllocString(u"kopie");
  EXPECT_EQ(u"kopie", Text(copy));
  // The copy belongs to the caller and goes back to the allocator it came from.
  DefaultAlloc()->Free(copy);
}

TEST(StringTableRows, SetRowCountFillsAndMarksChanged) {
  tStrPool<WCHAR> pool;
  dbcsvIO table(&pool, DefaultAlloc());
  const WCHAR *names[] = {u"A", u"B"};
  table.AddColumns(names, 2, TRUE);
  table.SetRowCount(3, TRUE);
  EXPECT_EQ(3u, table.RowCount());
  // New rows have to be readable at once: the last row's second column is an empty text, not null.
  EXPECT_EQ(u"", Text(table.Cell(2, 1)));
  table.SetRowCount(1, FALSE);
  EXPECT_EQ(1u, table.RowCount());
}

// A handler that records calls and answers what it was told.
class Recorder : public vChartDataDefaults {
 public:
  void GetSize(int *columns, int *rows) override {
    *columns = 2;
    *rows = 3;
  }
  int SetText(unsigned column, unsigned row, const WCHAR *text) override {
    // Text, column and row go into one string: x at column 1, row 2 gives x@12. One character per
    // index is enough for indexes up to 9, and the text must not be null.
    last = std::u16string(text) + u"@" + char16_t(u'0' + column) + char16_t(u'0' + row);
    return 1;
  }
  const WCHAR *GetText(unsigned, unsigned) override { return u"t"; }
  const WCHAR *GetColumnTitle(unsigned) override { return u"c"; }
  const WCHAR *GetRowTitle(unsigned) override { return u"r"; }
  int GetCellFlags(unsigned column, unsigned) override { return column == 1 ? CCF_READONLY : 0; }
  int GetColumnInfo(unsigned, int kind) override { return kind == CCI_EXTRAWIDTH ? 16 : 0; }
  std::u16string last;
};

TEST(GridDataBridges, HandlerAsTableData) {
  Recorder handler;
  // The handler lives on the stack and the adapter keeps only its address. Detach has to come
  // before the handler goes, while the adapter itself lives until its last reference is released.
  auto *face = new iChartTableData(&handler);
  int columns = 0, rows = 0, value = -1;
  EXPECT_EQ(S_OK, face->GetSize(&columns, &rows));
  EXPECT_EQ(3, rows);
  EXPECT_EQ(E_POINTER, face->GetSize(&columns, nullptr));
  EXPECT_EQ(S_OK, face->SetText(1, 2, u"x"));
  EXPECT_EQ(u"x@12", handler.last);
  EXPECT_EQ(E_FAIL, face->SetSize(2, 4));  // the handler refuses
  EXPECT_EQ(S_OK, face->GetCellFlags(1, 0, &value));
  EXPECT_EQ(CCF_READONLY, value);
  EXPECT_EQ(S_OK, face->GetColumnInfo(0, CCI_EXTRAWIDTH, &value));
  EXPECT_EQ(16, value);
  EXPECT_EQ(E_INVALIDARG, face->DrawCell(nullptr, nullptr, 0, 0, 0));
  EXPECT_EQ(E_INVALIDARG, face->BeginEdit(0, 0, nullptr));
  EXPECT_EQ(E_FAIL, face->DeleteRow(0));
  EXPECT_EQ(S_OK, face->ResetView());
  face->Detach();
  // A detached adapter may still be held by others, so it keeps answering: with E_FAIL, or with
  // the shared empty text where a pointer is expected.
  EXPECT_EQ(E_FAIL, face->GetSize(&columns, &rows));
  EXPECT_EQ(g_emptyText, face->GetText(0, 0));
  EXPECT_EQ(E_FAIL, face->GetCellFlags(0, 0, &value));
  face->Release();
}

// Table data whose every answer fails.
class FailingData : public iChartTableData {
 public:
  // With no handler behind it, the base class answers like a detached adapter; only GetSize needs
  // a version of its own.
  FailingData() : iChartTableData(nullptr) {}
  HRESULT GetSize(int *columns, int *rows) override {
    *columns = 5;  // garbage left behind by a failing source
    *rows = 5;
    return E_FAIL;
  }
};

TEST(GridDataBridges, FailingTableDataIsEmptyAndPlain) {
  auto *data = new FailingData;
  {
    cTableDataHandler handler(data);
    int columns = -1, rows = -1;
    handler.GetSize(&columns, &rows);
    // The 5 by 5 left behind must not get through: after a failure the handler reports 0 by 0,
    // plain cells and empty texts.
    EXPECT_EQ(0, columns);
    EXPECT_EQ(0, rows);
    EXPECT_EQ(0, handler.GetCellFlags(0, 0));
    EXPECT_EQ(0, handler.GetColumnInfo(0, CCI_EXTRAWIDTH));
    EXPECT_EQ(g_emptyText, handler.GetText(0, 0));
    EXPECT_EQ(0, handler.SetText(0, 0, u"x"));
  }
  data->Release();
}

TEST(GridDataBridges, TableDataAsHandler) {
  Recorder inner;
  auto *face = new iChartTableData(&inner);
  cTableDataHandler handler(face);
  face->Release();  // the handler holds its own reference
  int columns = 0, rows = 0;
  handler.GetSize(&columns, &rows);
  EXPECT_EQ(2, columns);
  // The answer 1 of the inner handler becomes S_OK in the table data and 1 again here.
  EXPECT_EQ(1, handler.SetText(0, 1, u"y"));
  EXPECT_EQ(u"y@01", inner.last);
  EXPECT_EQ(CCF_READONLY, handler.GetCellFlags(1, 1));
  EXPECT_EQ(u"c", Text(handler.GetColumnTitle(0)));
}

}  // namespace
