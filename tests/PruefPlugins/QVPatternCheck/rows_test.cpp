// The row table and the edit row: defaults, deleting, finding, filtering, pooled texts,
// columns, version-0 flags and the side-flag unions.
#include <gtest/gtest.h>

#include "rows.h"
#include "support.h"

using namespace pattest;

namespace {

// Builds the row through an edit row, as the page does not take part here. The target flags stay
// at the edit row's default of 1, which the union test below relies on.
void Add(CExpressionData &rows, const char16_t *src, const char16_t *dst, DWORD srcflg = 1) {
  CExpressionEdit edit;
  edit.SetSource(src);
  edit.SetTarget(dst);
  edit.SetSourceFlags(srcflg);
  rows.AddRow(edit);
}

// The texts are turned into std::u16string, which must not be given a null pointer, so a default
// row has to hold empty strings rather than null.
TEST(Rows, ANewRowFromADefaultEditRow) {
  CExpressionData rows;
  CExpressionEdit edit;
  EXPECT_EQ(rows.AddRow(edit), 0u);
  const _EXPRESSION_DATA &r = rows.Row(0);
  EXPECT_EQ(std::u16string(r.src), u"");
  EXPECT_EQ(std::u16string(r.dst), u"");
  EXPECT_EQ(std::u16string(r.name), u"");
  EXPECT_EQ(std::u16string(r.exclude), u"");
  EXPECT_EQ(r.flag, 0u);
  EXPECT_EQ(r.srcflg, 1u);
  EXPECT_EQ(r.dstflg, 1u);
  EXPECT_GE(rows.Capacity(), 34u);  // 2n + 32
}

TEST(Rows, DeleteReturnsTheRowToSelectNext) {
  const struct {
    const char *name;
    UINT rows;
    UINT deleted;
    // The index refers to the table after the deletion. Deleting row 1 of a, b, c leaves a, c and
    // answers 1, which is now c; deleting row 2 falls back to 1, the new last row. An emptied
    // table and an index past the rows both give -1.
    int next;
  } cases[] = {{"the only row", 1, 0, -1}, {"the last of three", 3, 2, 1}, {"the first of three", 3, 0, 0},
               {"the middle of three", 3, 1, 1}, {"past the rows", 2, 5, -1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    CExpressionData rows;
    for (UINT i = 0; i < c.rows; ++i) Add(rows, std::u16string(1, static_cast<char16_t>(u'a' + i)).c_str(), u"x");
    EXPECT_EQ(rows.DeleteRow(c.deleted), c.next);
  }
  CExpressionData rows;
  Add(rows, u"a", u"x");
  Add(rows, u"b", u"x");
  Add(rows, u"c", u"x");
  rows.DeleteRow(0);
  EXPECT_EQ(std::u16string(rows.Row(0).src), u"b");
  EXPECT_EQ(std::u16string(rows.Row(1).src), u"c");
  EXPECT_EQ(rows.Count(), 2u);
}

TEST(Rows, FindRowWantsSourceAndTarget) {
  CExpressionData rows;
  Add(rows, u"a", u"t");
  Add(rows, u"b", u"t");
  Add(rows, u"b", u"u");
  EXPECT_EQ(rows.FindRow(u"b", u"t"), 1);
  EXPECT_EQ(rows.FindRow(u"a", u"t"), 0);
  EXPECT_EQ(rows.FindRow(u"b", u"u"), 2);
  // A null target is no wildcard: source b exists twice, yet nothing matches.
  EXPECT_EQ(rows.FindRow(u"b", nullptr), -1);
  EXPECT_EQ(rows.FindRow(u"c", u"t"), -1);
  EXPECT_EQ(rows.FindRow(u"a", u"u"), -1);
}

TEST(Rows, EqualTextsShareOnePooledCopy) {
  CExpressionData rows;
  Add(rows, u"same", u"x");
  Add(rows, u"other", u"y");
  CExpressionEdit edit;
  rows.GetRow(1, edit);
  // The setter answers 1 when the text changes and 0 when it is the same already.
  EXPECT_EQ(edit.SetSource(u"same"), 1);
  EXPECT_EQ(edit.SetSource(u"same"), 0);
  rows.UpdateRow(1, edit);
  // This compares the pointers, not the characters: after the update row 1 must point at the very
  // copy that row 0 uses.
  EXPECT_EQ(rows.Row(0).src, rows.Row(1).src);
  // Out of range: no change, and the edit row is reset.
  EXPECT_EQ(rows.UpdateRow(9, edit), 9u);
  EXPECT_EQ(rows.GetRow(9, edit), 9u);
  EXPECT_EQ(std::u16string(edit.Data().src), u"");
  EXPECT_EQ(edit.Data().srcflg, 1u);
}

TEST(Rows, ColumnsAndTheirTexts) {
  BindTexts();
  CExpressionData rows;
  // A null list selects the eight columns in their natural order, ids 0 to 7.
  rows.SetColumns(nullptr, 0);
  ASSERT_EQ(rows.ColumnCount(), 8u);
  for (UINT i = 0; i < 8; ++i) EXPECT_EQ(rows.ColumnId(i), i);
  const UINT ids[] = {2, 0};
  rows.SetColumns(ids, 2);
  EXPECT_EQ(rows.ColumnCount(), 2u);
  EXPECT_EQ(rows.ColumnId(0), 2u);
  CExpressionEdit edit;
  edit.SetFlag(0x345);
  rows.AddRow(edit);
  // CellText takes the column id, not the position among the chosen columns: 6 and 7 are answered
  // although only 2 and 0 are set.
  EXPECT_EQ(std::u16string(rows.CellText(6, 0)), u"");
  EXPECT_EQ(std::u16string(rows.CellText(7, 0)), u"ignore");
  edit.SetFlag(0x210);
  rows.AddRow(edit);
  EXPECT_EQ(std::u16string(rows.CellText(6, 1)), u"RTL");
  EXPECT_EQ(std::u16string(rows.CellText(7, 1)), u"exclude");
  // A row index past the table gives an empty text, as does an unknown column id for the title
  // below.
  EXPECT_EQ(std::u16string(rows.CellText(7, 5)), u"");
  EXPECT_EQ(Narrow(CExpressionData::ColumnTitle(6)), "Direction");
  EXPECT_EQ(Narrow(CExpressionData::ColumnTitle(9)), "");
}

TEST(Rows, Version0Flags) {
  const struct {
    // Bits 0x40 and 0x80 move up by two places and the low bits stay: 0xC1 becomes 0x300 plus
    // 0x01. In 0x1C0 the 0x100 already present adds nothing to the result.
    DWORD in, out;
  } cases[] = {{0xC1, 0x301}, {0x40, 0x100}, {0x80, 0x200}, {0x31, 0x31}, {0x1C0, 0x300}};
  for (const auto &c : cases) EXPECT_EQ(ConvertVersion0Flags(c.in), c.out) << std::hex << c.in;
}

TEST(Rows, SideFlagUnionsOfPlainSides) {
  CExpressionData rows;
  EXPECT_EQ(rows.SourceFlagsUnion(1), 0u);
  Add(rows, u"a", u"x", 1);
  Add(rows, u"b", u"x", 0x0C);
  Add(rows, u"c", u"x", 0x14);
  // The argument names flags that exclude a row. With 1, the first row is left out and 0x0C | 0x14
  // gives 0x1C; with 0 no row is left out and its 0x01 joins in, giving 0x1D.
  EXPECT_EQ(rows.SourceFlagsUnion(1), 0x1Cu);
  EXPECT_EQ(rows.SourceFlagsUnion(0), 0x1Du);
  EXPECT_EQ(rows.TargetFlagsUnion(1), 0u);
}

class CKeepSources final : public vExDataFilter {
 public:
  // Accept below agrees to everything, so a row can only be refused here, by a source that starts
  // with x.
  BOOL AcceptRow(const _EXPRESSION_DATA &row, void *) override { return row.src[0] != u'x'; }
  void Adjust(_EXPRESSION_DATA &row) override { row.flag |= 0x100; }
  BOOL Accept(DWORD, DWORD, DWORD) override { return TRUE; }
};

TEST(Rows, FilterKeepsOrderAndAdjusts) {
  CExpressionData rows;
  Add(rows, u"a", u"1");
  Add(rows, u"x", u"2");
  Add(rows, u"b", u"3");
  CKeepSources filter;
  EXPECT_EQ(rows.FilterRows(filter), 2u);
  EXPECT_EQ(std::u16string(rows.Row(0).src), u"a");
  EXPECT_EQ(std::u16string(rows.Row(1).src), u"b");
  EXPECT_EQ(rows.Row(1).flag, 0x100u);
  CExpressionEdit edit;
  edit.SetSource(u"xy");
  // The refused edit row is emptied first and adjusted afterwards, so it ends with no source but
  // with flag 0x100.
  edit.ApplyFilter(filter, nullptr);
  EXPECT_EQ(std::u16string(edit.Data().src), u"");
  EXPECT_EQ(edit.Data().flag, 0x100u);
}

}  // namespace
