// The typography page's rows: type and spaces names both ways, decoding and writing rows of
// a character table, and the spacing preview of a row with its partner.
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "tabledata.h"
#include "typography_rows.h"

namespace {

// Runs the typography row functions without a page or a window. CTable builds a small character
// table in memory, ReadTypographyRow and WriteTypographyRow move CharRow values out of it and into
// it, and the preview functions turn characters into strings that are compared whole. The T and S
// cells hold names from two separate lists, so "both" reads as 0 in T and as 3 in S. In a preview,
// kMark makes a blank beside a character visible.
constexpr WCHAR kMark = 0x2017;

// A character table with the columns C, O, T and S and the rows given.
struct CTable {
  explicit CTable(const std::vector<std::vector<const WCHAR *>> &rows) {
    // Cells pair with the names by position, so a row is given in the order C, O, T, S. The member
    // initializer has made the table before this body runs.
    for (const auto &row : rows) table->AppendRowByNames({u"C", u"O", u"T", u"S"}, row);
  }
  ~CTable() { table->Release(); }
  iParseTable_TableData *table = new iParseTable_TableData;
};

TEST(TypographyRows, TypeNamesBothWays) {
  const struct {
    int value;
    const WCHAR *name;
  } types[] = {{0, u"both"}, {1, u"left"}, {2, u"right"}, {3, u"ignore"}, {4, u"segleft"}, {5, u"segright"}};
  for (const auto &t : types) {
    EXPECT_EQ(TypographyTypeValue(t.name), t.value) << t.value;
    EXPECT_EQ(std::u16string(TypographyTypeName(t.value)), t.name) << t.value;
  }
  // The answer 0 is also the value of "both", so a caller cannot tell an unknown name from that
  // one.
  EXPECT_EQ(TypographyTypeValue(u"sideways"), 0) << "an unknown name reads as 0";
  EXPECT_EQ(TypographyTypeValue(nullptr), 0);
  EXPECT_EQ(std::u16string(TypographyTypeName(6)), u"both") << "an unknown value is written as the first name";
  EXPECT_EQ(std::u16string(TypographyTypeName(-1)), u"both");
  const struct {
    int value;
    const WCHAR *name;
  } spaces[] = {{0, u"none"}, {1, u"left"}, {2, u"right"}, {3, u"both"}, {4, u"ignore"}};
  for (const auto &s : spaces) {
    EXPECT_EQ(TypographySpacesValue(s.name), s.value) << s.value;
    EXPECT_EQ(std::u16string(TypographySpacesName(s.value)), s.name) << s.value;
  }
  EXPECT_EQ(TypographySpacesValue(u"lots"), 0);
  // 5 is the first value past the spaces names, which end at 4.
  EXPECT_EQ(std::u16string(TypographySpacesName(5)), u"none");
}

TEST(TypographyRows, RowsReadAndWritten) {
  CTable t({{u"\u00AB", u"\u00BB", u"left", u"right"}, {u"!", u"", u"odd", u"both"}});
  CharRow row;
  ASSERT_TRUE(ReadTypographyRow(*t.table, 0, &row));
  EXPECT_EQ(row.character, u'\u00AB');
  EXPECT_EQ(row.partner, u'\u00BB');
  EXPECT_EQ(row.type, 1);
  EXPECT_EQ(row.spaces, 2);
  // The same CharRow is read into again, so an empty partner must overwrite the U+00BB left from
  // row 0.
  ASSERT_TRUE(ReadTypographyRow(*t.table, 1, &row));
  EXPECT_EQ(row.partner, 0) << "an empty partner is none";
  EXPECT_EQ(row.type, 0) << "a name not in the table shows type 0";
  EXPECT_FALSE(ReadTypographyRow(*t.table, 2, &row)) << "past the rows";
  EXPECT_FALSE(ReadTypographyRow(*t.table, -1, &row));

  // Adding a character that is already there adds a second row for it.
  CharRow again{u'!', 0, 9, 3};
  // An index equal to the row count appends: with two rows, index 2 is written and returned.
  EXPECT_EQ(WriteTypographyRow(*t.table, again, t.table->Rows()), 2);
  ASSERT_EQ(t.table->Rows(), 3);
  EXPECT_EQ(std::u16string(t.table->Cell(t.table->ColumnNamed(u"T"), 2)), u"both") << "an unknown type as \"both\"";
  EXPECT_EQ(std::u16string(t.table->Cell(t.table->ColumnNamed(u"S"), 2)), u"both");
  EXPECT_EQ(std::u16string(t.table->Cell(t.table->ColumnNamed(u"O"), 2)), u"") << "no partner: an empty cell";
  CharRow rewritten{u'?', u'\u00BF', 2, 1};
  // An index below the count overwrites that row, here the one that held "!".
  EXPECT_EQ(WriteTypographyRow(*t.table, rewritten, 1), 1);
  ASSERT_TRUE(ReadTypographyRow(*t.table, 1, &row));
  EXPECT_EQ(row.character, u'?');
  EXPECT_EQ(row.partner, u'\u00BF');
  EXPECT_EQ(row.type, 2);
  EXPECT_EQ(row.spaces, 1);

  auto *bare = new iParseTable_TableData;
  EXPECT_FALSE(ReadTypographyRow(*bare, 0, &row)) << "no C column";
  EXPECT_EQ(WriteTypographyRow(*bare, again, 0), -1) << "a table without columns cannot grow";
  bare->Release();
}

TEST(TypographyRows, SpacingPreview) {
  const struct {
    int spaces;
    std::u16string expected;
  } cases[] = {
      {0, {kMark, u'x', kMark}},
      {1, {kMark, u' ', u'x', kMark}},
      {2, {kMark, u'x', u' ', kMark}},
      {3, {kMark, u' ', u'x', u' ', kMark}},
      {4, {kMark, u'x', kMark}},
  };
  for (const auto &c : cases) EXPECT_EQ(BuildSpacingPreview(u'x', c.spaces), c.expected) << c.spaces;
  // Without a character even the marks are left out, although spaces 3 asks for blanks on both
  // sides.
  EXPECT_EQ(BuildSpacingPreview(0, 3), u"");
}

TEST(TypographyRows, PreviewOfAQuotationPair) {
  CTable t({{u"\u00AB", u"\u00BB", u"left", u"right"}, {u"\u00BB", u"\u00AB", u"right", u"left"},
            {u"(", u")", u"left", u"none"}, {u")", u"(", u"left", u"none"}});
  // Row 0 has its blank on the right and row 1 on the left, so two marks meet between the blanks.
  const std::u16string pair{kMark, u'\u00AB', u' ', kMark, kMark, u' ', u'\u00BB', kMark};
  EXPECT_EQ(TypographyRowPreview(*t.table, 0), pair) << "the left mark, then its partner's own row";
  const std::u16string fromRight{kMark, u'\u00AB', u' ', kMark, kMark, u' ', u'\u00BB', kMark};
  EXPECT_EQ(TypographyRowPreview(*t.table, 1), fromRight) << "the partner first, the right mark last";
  const std::u16string lone{kMark, u'(', kMark, u')'};
  // Rows 2 and 3 are both of type "left", so ")" follows without marks of its own.
  EXPECT_EQ(TypographyRowPreview(*t.table, 2), lone) << "a partner row of the same side: the partner alone";
  EXPECT_EQ(TypographyRowPreview(*t.table, 9), u"");
}

}  // namespace
