// The Excel source's connections, workbook names, column titles and the term split.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "connect.h"
#include "source.h"
#include <win32/wstring.h>

namespace {

// Checks how a connection text is taken apart, compared and written back, which paths count as
// workbooks, how a column gets its title, and how a cell holding two terms becomes two rows. The
// connection tests use CConnectXLS and CXlsCommandData alone. The title and split tests grow a
// table inside iExchangeXLS: PrepareNewWorkbook comes first, then the column and row counts, then
// the cells, and Split copies the result out before its source goes.
TEST(XlsConnection, NumbersOfTheParts) {
  // A part that is missing, empty or no number reads as its default: sheet 0, first row 0, header
  // row -1. Since "nr=0" names row 0 as the header, -1 has to stand for no header row.
  struct Case {
    const char16_t *text;
    int sheet, firstRow, headerRow;
  } cases[] = {
      {u"a.xlsx", 0, 0, -1},
      {u"a.xlsx?ss=2,sr=1,nr=0", 2, 1, 0},
      {u"a.xlsx?ss=,sr=x,nr=", 0, 0, -1},
      {u"a.xlsx?nr=-1,sr=12", 0, 12, -1},
  };
  for (const auto &c : cases) {
    CConnectXLS connection;
    connection.Parse(c.text);
    EXPECT_EQ(connection.GetSheet(), c.sheet) << qv::ToUtf8(c.text);
    EXPECT_EQ(connection.GetFirstRow(), c.firstRow) << qv::ToUtf8(c.text);
    EXPECT_EQ(connection.GetHeaderRow(), c.headerRow) << qv::ToUtf8(c.text);
  }
}

TEST(XlsConnection, SettersWriteDecimalTextAndTellAChange) {
  CConnectXLS connection;
  connection.Parse(u"a.xlsx");
  EXPECT_TRUE(connection.SetSheet(3));
  EXPECT_FALSE(connection.SetSheet(3));
  // A missing "nr" already reads as -1, yet this is a change: the part goes from absent to the
  // text "-1".
  EXPECT_TRUE(connection.SetHeaderRow(-1));
  EXPECT_TRUE(connection.SetFirstRow(10));
  // Parts are written in the order they were first set, so "nr" stands before "sr".
  EXPECT_EQ(connection.Format(), u"a.xlsx?ss=3,nr=-1,sr=10");
}

TEST(XlsConnection, EqualsComparesTextAndEveryPartBothWays) {
  CConnectXLS a, b;
  a.Parse(u"a.xlsx?ss=1,sr=2");
  // The same parts in another order still compare equal.
  b.Parse(u"a.xlsx?sr=2,ss=1");
  EXPECT_TRUE(a.Equals(b));
  // Now b has a part that a lacks. Going through a's parts alone would find no difference, so both
  // directions are asked.
  b.SetValue(u"nr", u"0");
  EXPECT_FALSE(a.Equals(b));
  EXPECT_FALSE(b.Equals(a));
  b.Parse(u"b.xlsx?ss=1,sr=2");
  EXPECT_FALSE(a.Equals(b));
  a.Clear();
  EXPECT_EQ(a.PartCount(), 0u);
  EXPECT_EQ(std::u16string(a.GetMainText()), u"");
}

TEST(XlsCommandData, SeparatorFromTheConnection) {
  CXlsCommandData data;
  EXPECT_EQ(std::u16string(data.Separator()), u";");  // a fresh one
  data.Parse(u"a.xlsx?ss=0");
  EXPECT_EQ(std::u16string(data.Separator()), u"");  // none without "sep"
  data.Parse(u"a.xlsx?sep=|x");
  // One character of "sep" counts: "|x" gives "|".
  EXPECT_EQ(std::u16string(data.Separator()), u"|");
  // ",;" is cut to "," before it is stored, which is why setting "," next reports no change.
  EXPECT_TRUE(data.SetSeparator(u",;"));
  EXPECT_FALSE(data.SetSeparator(u","));
  EXPECT_EQ(std::u16string(data.Separator()), u",");
  // A comma divides the parts of a connection, so as a value it is written as %2C.
  EXPECT_EQ(data.Format(), u"a.xlsx?sep=%2C");
  CXlsCommandData copy;
  copy.Copy(data);
  EXPECT_EQ(std::u16string(copy.Separator()), u",");
}

// A remembered term belongs to the column it was entered for: value5 goes with the source column
// and value6 with the target column. Choosing one column must leave the other side's term alone.
TEST(XlsCommandData, ChoosingAColumnEmptiesItsTerm) {
  CXlsCommandData data;
  EXPECT_EQ(data.SourceColumn(), 0);
  EXPECT_EQ(data.TargetColumn(), 1);
  data.value5 = u"house";
  data.value6 = u"Haus";
  data.SetSourceColumnName(u"en");
  EXPECT_EQ(data.value5, u"");
  EXPECT_EQ(data.value6, u"Haus");
  data.SetTargetColumn(2);
  EXPECT_EQ(data.value6, u"");
}

// Case does not matter, and neither does a dot in a folder name. The last extension decides, so
// "terms.xlsx.bak" is no workbook.
TEST(XlsWorkbookName, ExtensionOfTheLastComponent) {
  struct Case {
    const char16_t *path;
    bool workbook;
  } cases[] = {
      {u"/t/terms.xlsx", true}, {u"/t/terms.XLSX", true}, {u"/t/terms.Xls", true},  {u"/t/terms.csv", false},
      {u"/t/terms", false},     {u"/t.xlsx/terms", false}, {u"/t/terms.xlsx.bak", false}, {u"", false},
  };
  for (const auto &c : cases) EXPECT_EQ(IsWorkbookName(c.path), c.workbook) << qv::ToUtf8(c.path);
}

TEST(XlsColumnTitles, LettersWithoutHeaderRowAndTheHeaderCellsWithIt) {
  iExchangeXLS source;
  // The first letter is the column modulo 26 and the second the column divided by 26, with 0 as A.
  // Column 27 gives 1 and 1, "BB"; column 52 gives 0 and 2, "AC".
  struct Case {
    UINT column;
    const char16_t *title;
  } cases[] = {{0, u"A"}, {25, u"Z"}, {26, u"AB"}, {27, u"BB"}, {52, u"AC"}};
  for (const auto &c : cases) EXPECT_EQ(std::u16string(source.GetColumnTitle(c.column)), c.title) << c.column;

  source.PrepareNewWorkbook(u"/nonexistent/folder/new.xlsx");  // "nr" 0, "sr" 1
  LONG index = -1;
  EXPECT_EQ(source.AddColumn(u"en", &index), S_OK);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(source.SetColumnCount(2), 2u);
  EXPECT_EQ(std::u16string(source.GetColumnTitle(0)), u"en");
  EXPECT_EQ(std::u16string(source.GetColumnTitle(1)), u"B");  // an empty header cell
  EXPECT_EQ(source.AddColumn(u"en", &index), S_OK);  // found by its title
  EXPECT_EQ(index, 0);
  source.SetSaveMode(1);
}

// The split on a table built through the source's growth operations.
std::vector<std::vector<std::u16string>> Split(const std::vector<std::vector<std::u16string>> &rows) {
  iExchangeXLS source;
  source.PrepareNewWorkbook(u"/nonexistent/folder/split.xlsx");
  source.SetSaveMode(1);
  // The first row sets the width, so a case needs at least one row and none wider than the first.
  source.SetColumnCount(UINT(rows[0].size()));
  source.SetRowCount(UINT(rows.size()));
  for (UINT r = 0; r < rows.size(); ++r)
    for (UINT c = 0; c < rows[r].size(); ++c) source.SetCell(c, r, rows[r][c].c_str());
  source.SplitTerms(u";", 0);
  std::vector<std::vector<std::u16string>> out;
  for (UINT r = 0; r < source.RowCount(); ++r) {
    out.emplace_back();
    for (UINT c = 0; c < source.ColumnCount(); ++c) out.back().push_back(source.Cell(c, r));
  }
  return out;
}

TEST(XlsSplitTerms, FirstSeparatorOfEachCell) {
  using Rows = std::vector<std::vector<std::u16string>>;
  // The cell is cut at its first separator and the rest is not cut again: "a;b;c" gives "a" and
  // "b;c". An empty half makes no row, and a cell that is nothing but the separator stays as it
  // was. The new row copies the other cells and goes to the end of the table.
  struct Case {
    const char *name;
    Rows in, out;
  } cases[] = {
      {"two terms", {{u"a;b", u"x"}}, {{u"a", u"x"}, {u"b", u"x"}}},
      {"trailing separator", {{u"a;", u"x"}}, {{u"a", u"x"}}},
      {"leading separator", {{u";b", u"x"}}, {{u"b", u"x"}}},
      {"three terms", {{u"a;b;c", u"x"}}, {{u"a", u"x"}, {u"b;c", u"x"}}},
      {"only a separator", {{u";", u"x"}}, {{u";", u"x"}}},
      {"no separator", {{u"a", u"x"}, {u"c;d", u"y"}}, {{u"a", u"x"}, {u"c", u"y"}, {u"d", u"y"}}},
  };
  for (const auto &c : cases) EXPECT_EQ(Split(c.in), c.out) << c.name;
}

TEST(XlsSplitTerms, NothingForAnEmptySeparatorOrAColumnOutside) {
  iExchangeXLS source;
  source.SetSaveMode(1);
  source.PrepareNewWorkbook(u"/nonexistent/folder/split.xlsx");
  source.SetColumnCount(1);
  source.SetRowCount(1);
  source.SetCell(0, 0, u"a;b");
  source.SplitTerms(u"", 0);
  // The table has one column, so index 1 is the first one outside.
  source.SplitTerms(u";", 1);
  source.SplitTerms(u";", -1);
  EXPECT_EQ(source.RowCount(), 1u);
  EXPECT_EQ(std::u16string(source.Cell(0, 0)), u"a;b");
}

}  // namespace
