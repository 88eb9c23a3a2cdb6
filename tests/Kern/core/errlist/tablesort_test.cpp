// The error table's row logic: text order, header clicks, comment cells, sorting, grouping.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <interfaces/treelist.h>
#include "support/test_names.h"
#include "tablesort.h"

namespace {

// ---- number-aware order ----

struct OrderCase {
  const char *name;
  const WCHAR *a;
  const WCHAR *b;
  int sign;  // of CompareNumberAware(a, b)
};

// Each row is checked in both directions. As plain text "10" would sort before "9", because its
// first code unit is lower, so the first two rows fail unless the digits are read as a number.
const OrderCase kOrderCases[] = {
    {"nine before ten", u"9", u"10", -1},
    {"nine percent before ten percent", u"9 %", u"10 %", -1},
    {"number before text without", u"12) a.xlf", u"a.xlf", -1},
    {"text without after number", u"abc", u"3", 1},
    {"equal numbers compare the rest", u"2) b", u"2) a", 1},
    {"equal texts", u"7 x", u"7 x", 0},
    {"negative before positive", u"-5", u"4", -1},
    {"leading blanks read as the number", u" 3", u"20", -1},
    {"texts without numbers by code unit", u"Zebra", u"apple", -1},
    {"code units unsigned", u"\xE9", u"z", 1},
    {"empty before text", u"", u"a", -1},
    {"null is empty", nullptr, u"", 0},
};

class NumberAwareOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(NumberAwareOrder, OrdersAsDescribed) {
  const auto &c = GetParam();
  const int order = CompareNumberAware(c.a, c.b);
  EXPECT_EQ((order > 0) - (order < 0), c.sign);
  // Swapped arguments must give the opposite sign, since a sort needs an order that agrees with
  // itself from both sides.
  const int reverse = CompareNumberAware(c.b, c.a);
  EXPECT_EQ((reverse > 0) - (reverse < 0), -c.sign);
}

INSTANTIATE_TEST_SUITE_P(Texts, NumberAwareOrder, ::testing::ValuesIn(kOrderCases), qvtest::ByName);

// ---- header clicks: a column's clicks from a reset list ----

struct ClickCase {
  const char *name;
  int column;
  std::vector<SORT_REQUEST> expected;  // one per click
};

// Each pair is a column and a mode: 0 ascending, 1 descending, 2 grouped. Where a row has several
// clicks, its last pair repeats the first to show that the cycle starts again.
const ClickCase kClickCases[] = {
    {"number descending on the second click", ECI_NUMBER, {{0, 0}, {0, 1}, {0, 0}}},
    {"segment", ECI_SEGMENT, {{1, 0}, {1, 1}, {1, 0}}},
    {"type groups on the third click", ECI_ERRORTYPE, {{2, 0}, {2, 1}, {2, 2}, {2, 0}}},
    {"message groups on the third click", ECI_ERRORMESSAGE, {{3, 0}, {3, 1}, {3, 2}, {3, 0}}},
    {"value", ECI_ERRORVALUE, {{4, 0}, {4, 1}, {4, 0}}},
    {"weight", ECI_WEIGHT, {{5, 0}, {5, 1}, {5, 0}}},
    {"state", ECI_STATE, {{6, 0}, {6, 1}, {6, 0}}},
    {"comment", ECI_COMMENT, {{7, 0}, {7, 1}, {7, 0}}},
    {"group column sorts by type", ECI_GROUPED, {{2, 0}}},
};

class HeaderClicks : public ::testing::TestWithParam<ClickCase> {};

// The view's click count is the stored mode raised by one; the sort stores the mode it used.
TEST_P(HeaderClicks, GiveTheSortModes) {
  const auto &c = GetParam();
  // No column is sorted at first, so the count of 1 passed with the first click must still give
  // mode 0. For the type column the next clicks pass 1, 2 and 3 and must give modes 1, 2 and 0.
  int sortColumn = -1, mode = 0;
  for (size_t i = 0; i < c.expected.size(); ++i) {
    const SORT_REQUEST got = SortForClick(c.column, sortColumn, mode + 1);
    EXPECT_EQ(got.column, c.expected[i].column) << "click " << i + 1;
    EXPECT_EQ(got.mode, c.expected[i].mode) << "click " << i + 1;
    sortColumn = got.column;
    mode = got.mode;
  }
}

INSTANTIATE_TEST_SUITE_P(Columns, HeaderClicks, ::testing::ValuesIn(kClickCases), qvtest::ByName);

// ---- comment cells ----

TEST(CommentCell, LongCommentEndsInThreeFullStops) {
  const std::u16string comment(200, u'c');
  WCHAR cell[kCommentCellChars];
  CommentCellText(comment.c_str(), cell);
  // 124 characters and three full stops make 127, so with the terminator the cell needs room for
  // 128.
  EXPECT_EQ(std::u16string(cell), std::u16string(124, u'c') + u"...");
}

TEST(CommentCell, CutAtTheFirstLineEnd) {
  WCHAR cell[kCommentCellChars];
  // CR LF, LF alone and CR alone each end the shown text, and a cut at a line end adds no full
  // stops.
  for (const WCHAR *comment : {u"0123456789\r\nrest", u"0123456789\nrest", u"0123456789\rrest"}) {
    CommentCellText(comment, cell);
    EXPECT_EQ(std::u16string(cell), u"0123456789");
  }
  // The cell still holds the ten digits here, so a null comment has to write an empty text and not
  // leave the buffer alone.
  CommentCellText(nullptr, cell);
  EXPECT_EQ(std::u16string(cell), u"");
  const std::u16string exact(126, u'x');  // shorter than the cut: unchanged
  CommentCellText(exact.c_str(), cell);
  EXPECT_EQ(std::u16string(cell), exact);
}

// ---- grid cell flags ----

TEST(GridFlags, FromItemFlags) {
  EXPECT_EQ(GridCellFlags(TLIF_COLLAPSED), CCF_NOEDIT | CCF_READONLY);
  EXPECT_EQ(GridCellFlags(TLIF_COLLAPSED | TLIF_OWNERDRAW), CCF_NOEDIT | CCF_READONLY | CCF_OWNERDRAW);
  // TLIF_EDITABLE alone clears both edit locks; with TLIF_READONLY beside it CCF_NOEDIT comes
  // back, but not CCF_READONLY.
  EXPECT_EQ(GridCellFlags(TLIF_EDITABLE), 0);
  EXPECT_EQ(GridCellFlags(TLIF_EDITABLE | TLIF_READONLY), CCF_NOEDIT);
}

// ---- sorting by texts ----

TEST(RowSort, ByTextsWithTiesInEntryOrder) {
  const WCHAR *same = u"5 %";
  const std::vector<const WCHAR *> texts = {u"10 %", same, u"9 %", same, u"none"};
  // The rows start in reverse, so a merely stable sort would leave entry 3 before entry 1;
  // breaking the tie by entry number gives 1, 3.
  std::vector<uint32_t> rows = {4, 3, 2, 1, 0};
  SortRowsByTexts(rows, texts, false);
  EXPECT_EQ(rows, (std::vector<uint32_t>{1, 3, 2, 0, 4}));
  // Descending turns round the texts but not the ties: entry 1 still comes before entry 3, which a
  // plain reversal of the ascending result would not give.
  SortRowsByTexts(rows, texts, true);
  EXPECT_EQ(rows, (std::vector<uint32_t>{4, 0, 2, 1, 3}));
}

// ---- grouping ----

struct GroupShape {
  // An entry number below the entry count, or the count plus the header's index in headers.
  std::vector<uint32_t> rows;
  // For each row the position of its parent within rows, not the parent's value; -1 at the top
  // level.
  std::vector<int32_t> parents;
  std::vector<std::u16string> headers;
};

// Sorts the entries and builds their tree. levels holds one text list per key level, outermost
// first, and must not be empty; segments needs an item per entry. keys keeps only the lists'
// addresses, so levels has to outlive it.
GroupShape Group(const std::vector<std::vector<const WCHAR *>> &levels, std::vector<int32_t> segments,
                 std::vector<const WCHAR *> *deepestOut = nullptr) {
  GroupKeys keys;
  for (const auto &level : levels) keys.push_back(&level);
  const auto count = static_cast<uint32_t>(levels.front().size());
  std::vector<uint32_t> rows;
  for (uint32_t v = 0; v < count; ++v) rows.push_back(v);
  // The tree is built from this order, which puts entries with equal keys side by side and, among
  // them, the lower segment first.
  SortRowsForGrouping(rows, keys, [&](uint32_t v) { return segments[v]; });
  GROUP_TREE tree;
  std::vector<const WCHAR *> deepest(count, nullptr);
  BuildGroupTree(rows, keys, count, tree, deepest);
  GroupShape shape;
  shape.rows = tree.rows;
  for (const auto &link : tree.links) {
    EXPECT_EQ(link.flags, TLIF_COLLAPSED);
    shape.parents.push_back(link.parent);
  }
  for (const WCHAR *h : tree.headers) shape.headers.emplace_back(h);
  EXPECT_EQ(tree.links.size(), tree.rows.size());
  if (deepestOut) *deepestOut = deepest;
  return shape;
}

TEST(Grouping, UniqueKeysHangWithoutHeader) {
  const GroupShape shape = Group({{u"Tags", u"Numbers"}}, {0, 1});
  EXPECT_EQ(shape.rows, (std::vector<uint32_t>{1, 0}));
  EXPECT_EQ(shape.parents, (std::vector<int32_t>{-1, -1}));
  EXPECT_TRUE(shape.headers.empty());
}

TEST(Grouping, SharedKeysUnderOneHeaderSortedBySegment) {
  const GroupShape shape = Group({{u"B", u"A", u"B", u"C"}}, {7, 0, 3, 1});
  // Header 0 ("B", value 4 + 0) before its entries 2 (segment 3) and 0 (segment 7).
  EXPECT_EQ(shape.rows, (std::vector<uint32_t>{1, 4, 2, 0, 3}));
  EXPECT_EQ(shape.parents, (std::vector<int32_t>{-1, -1, 1, 1, -1}));
  EXPECT_EQ(shape.headers, (std::vector<std::u16string>{u"B"}));
}

TEST(Grouping, ThreeKeyLevels) {
  // Types, messages, values of five entries.
  const std::vector<std::vector<const WCHAR *>> levels = {
      {u"T", u"T", u"T", u"T", u"U"},
      {u"m1", u"m1", u"m1", u"m2", u"m1"},
      {u"v", u"v", u"w", u"v", u"v"},
  };
  std::vector<const WCHAR *> deepest;
  const GroupShape shape = Group(levels, {0, 1, 2, 3, 4}, &deepest);
  // T
  //   m1
  //     v: entries 0, 1
  //     entry 2 (its value unique)
  //   m2
  //     entry 3 (unique on the deepest level: no value header)
  // U
  //   m1
  //     entry 4
  const uint32_t n = 5;
  EXPECT_EQ(shape.rows, (std::vector<uint32_t>{n + 0, n + 1, n + 2, 0, 1, 2, n + 3, 3, n + 4, n + 5, 4}));
  EXPECT_EQ(shape.parents, (std::vector<int32_t>{-1, 0, 1, 2, 2, 1, 0, 6, -1, 8, 9}));
  // "m1" appears twice because a message header belongs to its type. Entry 4 is alone under "U"
  // yet gets type and message headers, as only the deepest level leaves out the header of a unique
  // key.
  EXPECT_EQ(shape.headers, (std::vector<std::u16string>{u"T", u"m1", u"v", u"m2", u"U", u"m1"}));
  // Entries 2 and 4 have no value header above them, so their value has to come back through
  // deepest.
  EXPECT_EQ(std::u16string(deepest[2]), u"w");
  EXPECT_EQ(std::u16string(deepest[4]), u"v");
}

}  // namespace
