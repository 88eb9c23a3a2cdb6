// The error list as a table: cell texts, sizes, edits, flags, header sorting and grouping.
#include <string>
#include <vector>
#include "listfixture.h"
#include "support/test_names.h"

using namespace errtest;

// Declared at global scope on purpose of linkage: inside the unnamed namespace below it would name
// a different function, local to this file.
void BindCoreTexts();

namespace {

// Both interface pointers are views of the one list that the base fixture creates, so its SetUp
// must run first. They are plain casts without a reference of their own and must not be released.
// Columns are addressed by position among the visible ones, with the row as second argument.
class TableTest : public ListTest {
 protected:
  void SetUp() override {
    ListTest::SetUp();
    BindCoreTexts();
    tree = static_cast<ITreeListDataW *>(list);
    grid = static_cast<ITableDataW *>(list);
  }
  // A finding with every displayed field.
  HRESULT AddFull(int32_t segment, const WCHAR *type, const WCHAR *message, const WCHAR *value, int32_t weight,
                  int32_t state, int32_t group = -1) {
    // The flags tell the list which fields of the record are filled; a field set without its flag
    // would not be announced. A group of -1 means none.
    ERROR_INFO info = Info(ERRINFO_SEGMENT | ERRINFO_ERRORTYPE | ERRINFO_MESSAGE | ERRINFO_VALUE | ERRINFO_WEIGHT |
                           ERRINFO_STATE | ERRINFO_GROUP | ERRINFO_DISPLAYVALUE | ERRINFO_ERRORID);
    info.segment = segment;
    info.errorType = type;
    info.message = message;
    info.value = value;
    info.weight = weight;
    info.state = state;
    info.errorGroup = group;
    info.displayValue = u"Category";
    info.errorId = u"1.2.0";
    return report->AddError(&info);
  }
  std::u16string Text(unsigned position, unsigned row) {
    const WCHAR *text = nullptr;
    EXPECT_EQ(tree->GetText(position, row, &text), S_OK);
    // A null result gets a text of its own, so that it differs from an empty cell and no string is
    // built from null.
    return text ? text : u"(null)";
  }
  std::u16string Title(unsigned position) {
    const WCHAR *text = nullptr;
    EXPECT_EQ(tree->GetColumnTitle(position, &text), S_OK);
    return text ? text : u"(null)";
  }
  // The entry numbers ("#" texts) of the rows, "-" for a group header.
  std::vector<std::u16string> Numbers() {
    // The number is read at position 0, so tests that use this must keep the number column first.
    // A negative entry marks a row that is only a group header.
    std::vector<std::u16string> out;
    for (ULONG r = 0; r < list->RowCount(); ++r) {
      const LONG v = list->RowEntry(r);
      out.push_back(v >= 0 && list->Entry(static_cast<ULONG>(v)) ? std::u16string(grid->GetText(0, static_cast<int>(r)))
                                                                : u"-");
    }
    return out;
  }
  // Clicks the header at a position the way the view counts: the stored mode plus one.
  void Click(int position) { list->HeaderClick(position, list->SortMode() + 1); }

  ITreeListDataW *tree = nullptr;
  ITableDataW *grid = nullptr;
};

// The faces obtained by query must be the same addresses as the casts; each query adds a reference
// that is given back at once.
TEST_F(TableTest, AnswersBothTableFaces) {
  IUnknown *face = nullptr;
  ASSERT_EQ(report->QueryInterface(IID_ITreeListData, reinterpret_cast<void **>(&face)), S_OK);
  EXPECT_EQ(face, static_cast<IUnknown *>(tree));
  face->Release();
  ASSERT_EQ(report->QueryInterface(IID_ITableDataW, reinterpret_cast<void **>(&face)), S_OK);
  EXPECT_EQ(face, static_cast<IUnknown *>(grid));
  face->Release();
}

TEST_F(TableTest, EmptyListHasColumnsAndNoRows) {
  ASSERT_EQ(grid->ResetView(), S_OK);
  int columns = -1, rows = -1;
  EXPECT_EQ(tree->GetSize(&columns, &rows), S_OK);
  EXPECT_EQ(columns, 8);
  EXPECT_EQ(rows, 0);
  EXPECT_EQ(tree->GetSize(nullptr, &rows), E_POINTER);
  // Row 0 does not exist and position 8 lies past the eight columns, yet both are answered with
  // S_OK and an empty text, not with an error.
  for (unsigned c = 0; c < 9; ++c) EXPECT_EQ(Text(c, 0), u"");
  EXPECT_EQ(Title(2), u"Error type");
  EXPECT_EQ(Title(8), u"");
}

// ---- the cell texts, one case per column ----

struct CellCase {
  // The column is an ECI number, not a position. The segment, weight, state and group are what the
  // finding is made with, and expected is the text of the single cell shown.
  const char *name;
  int column;
  int32_t segment;
  int32_t weight;
  int32_t state;
  int32_t group;
  const WCHAR *expected;
};

// Segments are shown counted from one with a space behind them: 0 gives 1, and -1 for no segment
// gives 0. The number column counts entries, so it shows 1 even for segment 4. Of the file's path
// only the last part remains, behind an index.
const CellCase kCellCases[] = {
    {"number", ECI_NUMBER, 4, 0, 1, -1, u"1"},
    {"segment zero shows one", ECI_SEGMENT, 0, 0, 1, -1, u"1 "},
    {"no segment shows zero", ECI_SEGMENT, -1, 0, 1, -1, u"0 "},
    {"type", ECI_ERRORTYPE, 0, 0, 1, -1, u"Type"},
    {"message", ECI_ERRORMESSAGE, 0, 0, 1, -1, u"Message"},
    {"value", ECI_ERRORVALUE, 0, 0, 1, -1, u"Value"},
    {"weight", ECI_WEIGHT, 0, 85, 1, -1, u"85 %"},
    {"state undefined", ECI_STATE, 0, 0, 0, -1, u""},
    {"state error", ECI_STATE, 0, 0, 1, -1, u"Error"},
    {"state no error", ECI_STATE, 0, 0, 2, -1, u"No error"},
    {"state KO", ECI_STATE, 0, 0, 3, -1, u"KO error"},
    {"state edited", ECI_STATE, 0, 0, 4, -1, u"Edited"},
    {"state cleaned", ECI_STATE, 0, 0, 5, -1, u"Cleaned"},
    {"state potentially", ECI_STATE, 0, 0, 6, -1, u"Potentially"},
    {"state reference", ECI_STATE, 0, 0, 7, -1, u"Reference"},
    {"file outside a project", ECI_IMPORTFILE, 0, 0, 1, -1, u"0) a.xlf"},
    {"no group", ECI_ERRORGROUP, 0, 0, 1, -1, u""},
    {"group", ECI_ERRORGROUP, 0, 0, 1, 12, u"12"},
    {"category", ECI_DISPLAYVALUE, 0, 0, 1, -1, u"Category"},
    {"error id", ECI_EID, 0, 0, 1, -1, u"1.2.0"},
    {"comment icon mode", ECI_COMMENT, 0, 0, 1, -1, u""},
};

class CellTexts : public TableTest, public ::testing::WithParamInterface<CellCase> {};

TEST_P(CellTexts, ShowTheEntry) {
  const auto &c = GetParam();
  report->BeginFile(u"C:\\work\\docs\\a.xlf", nullptr, nullptr);
  ASSERT_EQ(AddFull(c.segment, u"Type", u"Message", u"Value", c.weight, c.state, c.group), S_OK);
  list->SetDisplayFlags(1);  // comments as icons
  ASSERT_EQ(grid->ResetView(), S_OK);
  // With a single visible column, position 0 is the column under test, whichever it is. Both
  // interfaces must then give the same text.
  list->SetVisibleColumns({c.column});
  EXPECT_EQ(Text(0, 0), std::u16string(c.expected));
  EXPECT_EQ(std::u16string(grid->GetText(0, 0)), std::u16string(c.expected));
}

// The case names contain spaces, which gtest does not allow in test names, so they pass through
// ByName first.
INSTANTIATE_TEST_SUITE_P(Columns, CellTexts, ::testing::ValuesIn(kCellCases), qvtest::ByName);

// As text, a comment shows its first line only, and a long one is cut to 124 characters plus three
// dots, 127 in all. In icon mode the cell gives no text and is marked for owner drawing instead.
// Switching between the modes needs no rebuild.
TEST_F(TableTest, CommentsAsTextAreCut) {
  ASSERT_EQ(AddFull(0, u"T", u"M", u"V", 0, 1), S_OK);
  ASSERT_EQ(AddFull(1, u"T", u"M", u"V", 0, 1), S_OK);
  // Comments are set by entry number, so the findings are committed first.
  list->Commit();
  const std::u16string longComment(200, u'k');
  ASSERT_EQ(report->SetComment(0, longComment.c_str()), S_OK);
  ASSERT_EQ(report->SetComment(1, u"first line\r\nsecond"), S_OK);
  ASSERT_EQ(grid->ResetView(), S_OK);
  list->SetVisibleColumns({ECI_NUMBER, ECI_COMMENT});
  list->SetDisplayFlags(1);
  int flags = 0;
  EXPECT_EQ(tree->GetItemInfo(1, 0, &flags), S_OK);
  EXPECT_EQ(flags, TLIF_COLLAPSED | TLIF_OWNERDRAW);  // icons first
  EXPECT_EQ(Text(1, 0), u"");
  list->SetDisplayFlags(2);
  EXPECT_EQ(Text(1, 0), std::u16string(124, u'k') + u"...");
  EXPECT_EQ(Text(1, 1), u"first line");
  EXPECT_EQ(tree->GetItemInfo(1, 0, &flags), S_OK);
  EXPECT_EQ(flags, TLIF_COLLAPSED);
}

// An edit lives in the table's copy of the cell: the finding keeps T, and ResetView builds the
// cells from the findings again. Code that needs the edit after a rebuild cannot get it from here.
TEST_F(TableTest, EditsStayInTheTableOnly) {
  ASSERT_EQ(AddFull(0, u"T", u"M", u"V", 0, 1), S_OK);
  ASSERT_EQ(grid->ResetView(), S_OK);
  EXPECT_EQ(tree->SetText(2, 0, u"Edited type"), S_OK);
  EXPECT_EQ(Text(2, 0), u"Edited type");
  ERROR_INFO info = Info(0);
  ASSERT_EQ(report->GetError(0, &info), S_OK);
  EXPECT_EQ(std::u16string(info.errorType), u"T");
  EXPECT_EQ(tree->SetText(0, 0, u"x"), E_FAIL);   // "#" has no texts of its own
  EXPECT_EQ(tree->SetText(2, 1, u"x"), E_FAIL);   // no such row
  EXPECT_EQ(tree->SetText(20, 0, u"x"), E_FAIL);  // no such column
  ASSERT_EQ(grid->ResetView(), S_OK);
  EXPECT_EQ(Text(2, 0), u"T");  // a rebuild forgets edits
}

TEST_F(TableTest, GridAnswers) {
  ASSERT_EQ(AddFull(0, u"T", u"M", u"V", 0, 1), S_OK);
  ASSERT_EQ(grid->ResetView(), S_OK);
  int flags = -1, value = -1;
  EXPECT_EQ(grid->GetCellFlags(2, 0, &flags), S_OK);
  EXPECT_EQ(flags, CCF_NOEDIT | CCF_READONLY);
  EXPECT_EQ(grid->GetCellFlags(2, 5, &flags), E_FAIL);
  // The flags were non-zero after the call before, so 0 shows that the failing call clears its
  // result.
  EXPECT_EQ(flags, 0);
  // A row title is simply the number asked for, even though the table has one row.
  EXPECT_EQ(std::u16string(grid->GetRowTitle(17)), u"17");
  EXPECT_EQ(std::u16string(grid->GetColumnTitle(5)), u"Probability");
  EXPECT_EQ(grid->GetColumnInfo(5, CCI_ALIGN, &value), S_OK);
  // The weight column, shown as Probability, is aligned differently from the text columns, which
  // answer 0.
  EXPECT_EQ(value, 2);
  EXPECT_EQ(grid->GetColumnInfo(2, CCI_ALIGN, &value), S_OK);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(grid->GetColumnInfo(2, CCI_ENTERCOMMAND, &value), S_OK);
  EXPECT_EQ(value, 102);
  EXPECT_EQ(grid->GetColumnInfo(2, CCI_TEXTMARGIN, &value), E_INVALIDARG);
  EXPECT_EQ(grid->GetColumnInfo(2, 0, &value), E_INVALIDARG);
  EXPECT_EQ(grid->SetSize(1, 1), E_NOTIMPL);
}

TEST_F(TableTest, RowsAreColouredByState) {
  // A COLORREF keeps red in the lowest byte, so 0x0000FF is red and 0x00C000 green. States 0 and 4
  // have no colour of their own and follow the system's text colour, which is why it is asked for
  // here and not written as a number.
  const struct {
    int32_t state;
    COLORREF colour;
  } kColours[] = {{1, 0x0000FF}, {2, 0x00C000}, {3, 0x0000C0}, {6, 0x8B008B}, {7, 0x00C000},
                  {0, GetSysColor(COLOR_WINDOWTEXT)}, {4, GetSysColor(COLOR_WINDOWTEXT)}};
  for (const auto &k : kColours) ASSERT_EQ(AddFull(0, u"T", u"M", u"V", 0, k.state), S_OK);
  ASSERT_EQ(grid->ResetView(), S_OK);
  for (unsigned r = 0; r < std::size(kColours); ++r) {
    // The preset 1 is none of the fixed colours, so a call that returns S_OK without writing would
    // be noticed.
    COLORREF colour = 1;
    EXPECT_EQ(tree->GetTextColor(0, r, &colour), S_OK);
    EXPECT_EQ(colour, kColours[r].colour) << "state " << kColours[r].state;
  }
  COLORREF colour = 0;
  EXPECT_EQ(tree->GetTextColor(0, 99, &colour), E_NOTIMPL);
  EXPECT_EQ(tree->GetTextColor(0, 0, nullptr), E_POINTER);
}

// ---- sorting and grouping by header clicks ----

class SortTest : public TableTest {
 protected:
  // The four findings give each sort a different result: types contain a tie, weights a tie and a
  // value of three digits, and segments run against the entry order. ResetView turns the findings
  // into rows before the first click.
  void SetUp() override {
    TableTest::SetUp();
    // Types B, A, B, C (C unique); weights 10, 9, 100, 9; segments 3, 2, 1, 0.
    ASSERT_EQ(AddFull(3, u"B", u"m", u"v", 10, 1), S_OK);
    ASSERT_EQ(AddFull(2, u"A", u"m", u"v", 9, 2), S_OK);
    ASSERT_EQ(AddFull(1, u"B", u"m", u"v", 100, 3), S_OK);
    ASSERT_EQ(AddFull(0, u"C", u"m", u"v", 9, 7), S_OK);
    ASSERT_EQ(grid->ResetView(), S_OK);
  }
};

using Rows = std::vector<std::u16string>;

// Click passes the stored mode plus one, so the first click on a column is mode 1, ascending, and
// the next is mode 2, descending.
TEST_F(SortTest, NumberDescendsOnTheSecondClick) {
  Click(0);
  EXPECT_EQ(Numbers(), (Rows{u"1", u"2", u"3", u"4"}));
  Click(0);
  EXPECT_EQ(Numbers(), (Rows{u"4", u"3", u"2", u"1"}));
}

// Weights compare as numbers; as texts, 10 and 100 would come before 9. A second click does not
// turn the order round, and equal weights stay in entry order.
TEST_F(SortTest, WeightSortsAscendingTwice) {
  Click(5);
  EXPECT_EQ(Numbers(), (Rows{u"2", u"4", u"1", u"3"}));  // 9, 9 (entry order), 10, 100
  Click(5);
  EXPECT_EQ(Numbers(), (Rows{u"2", u"4", u"1", u"3"}));
}

// The segments 3, 2, 1, 0 of entries 1 to 4 make the ascending order the reverse of the entry
// order.
TEST_F(SortTest, SegmentColumnSortsBySegment) {
  Click(1);
  EXPECT_EQ(Numbers(), (Rows{u"4", u"3", u"2", u"1"}));
  Click(1);
  EXPECT_EQ(Numbers(), (Rows{u"1", u"2", u"3", u"4"}));
}

TEST_F(SortTest, TypeClicksSortThenGroupThenTheGroupColumnEndsIt) {
  Click(2);
  EXPECT_EQ(Numbers(), (Rows{u"2", u"1", u"3", u"4"}));
  Click(2);
  // Descending is not the ascending list reversed: entries 1 and 3 share type B and keep their
  // entry order.
  EXPECT_EQ(Numbers(), (Rows{u"4", u"1", u"3", u"2"}));
  Click(2);
  ASSERT_TRUE(list->Grouped());
  // Type, message and value stand together: one group column under the joined title.
  EXPECT_EQ(list->VisibleColumns(), (std::vector<int>{0, 1, ECI_GROUPED, 5, 6, 8}));
  EXPECT_EQ(Title(2), u"Error type / Error message / Value");
  // A: headers A / m, then entry 2 (its value has no header, being the only one); B: headers
  // B / m / v over entries 3 and 1 (by segment); C as A.
  EXPECT_EQ(Numbers(), (Rows{u"-", u"-", u"2", u"-", u"-", u"-", u"3", u"1", u"-", u"-", u"4"}));
  // Row 0 is the header A and has no parent, which is told by S_FALSE. Row 2 is entry 2, which
  // hangs under the header m in row 1.
  unsigned parent = 99;
  EXPECT_EQ(tree->GetParent(0, &parent), S_FALSE);
  EXPECT_EQ(tree->GetParent(2, &parent), S_OK);
  EXPECT_EQ(parent, 1u);
  EXPECT_EQ(Text(2, 0), u"A");
  EXPECT_EQ(Text(2, 1), u"m");
  EXPECT_EQ(Text(2, 2), u"v");  // an entry's deepest key
  // Only the group column carries the tree flag here, since it is the one that shows the nesting.
  int flags = 0;
  EXPECT_EQ(tree->GetItemInfo(2, 0, &flags), S_OK);
  EXPECT_EQ(flags, TLIF_COLLAPSED | TLIF_TREE);
  // The group column sorts by type ascending and removes the tree.
  Click(2);
  EXPECT_FALSE(list->Grouped());
  EXPECT_EQ(list->VisibleColumns(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 8}));
  EXPECT_EQ(Numbers(), (Rows{u"2", u"1", u"3", u"4"}));
  // Without grouping there are no parents at all, so the question itself is invalid; S_FALSE is
  // kept for a top row of a tree.
  EXPECT_EQ(tree->GetParent(0, &parent), E_INVALIDARG);
  EXPECT_EQ(Title(2), u"Error type");
}

// With message and value hidden, the type is the only key, so there is one level of headers at
// most. A header stands only over a type shared by several entries: B in row 1 has entries 3 and 1
// below it in rows 2 and 3, ordered by segment, while rows 0 and 4 are entries without a parent.
TEST_F(SortTest, UniqueTypesAloneHangAtTheTop) {
  list->SetVisibleColumns({0, 2, 6});
  Click(1);
  Click(1);
  Click(1);
  ASSERT_TRUE(list->Grouped());
  EXPECT_EQ(Title(1), u"Error type");
  // A and C unique: no header; B: a header over entries 3 and 1.
  EXPECT_EQ(Numbers(), (Rows{u"2", u"-", u"3", u"1", u"4"}));
  unsigned parent = 99;
  EXPECT_EQ(tree->GetParent(0, &parent), S_FALSE);
  EXPECT_EQ(tree->GetParent(4, &parent), S_FALSE);
  EXPECT_EQ(tree->GetParent(3, &parent), S_OK);
  EXPECT_EQ(parent, 1u);
}

// ResetView must forget the mode along with the column. Were mode 2 kept, the next click would
// arrive as 3 and the two clicks would not end in descending order.
TEST_F(SortTest, ResetViewForgetsTheSort) {
  Click(0);
  Click(0);
  ASSERT_EQ(list->SortColumn(), 0);
  ASSERT_EQ(grid->ResetView(), S_OK);
  EXPECT_EQ(list->SortColumn(), -1);
  EXPECT_EQ(Numbers(), (Rows{u"1", u"2", u"3", u"4"}));
  Click(0);
  Click(0);
  EXPECT_EQ(Numbers(), (Rows{u"4", u"3", u"2", u"1"}));
}

}  // namespace
