// The property rows of a term held in memory: the read-only view without the write right, the
// merge with the field definitions, the fresh row, deleting and re-adding fields, the default
// values and the write-back's calls.
#include <gtest/gtest.h>

#include <string>

#include "termproperties.h"

namespace {

// Builds the property rows of entry 7 and term 71 from field definitions and stored values, then
// checks by row index what is shown, what may be edited and what a save would send. The tests
// create a CTermPropertyRows over a pool and a definition table, let Merge bring in the values,
// and then add, change or delete rows. The rows are handed pointers to both pool and definitions,
// so these are declared first and outlive them.
struct Pooled {
  CStringPool *pool = new CStringPool;
  ~Pooled() { pool->Release(); }
};

constexpr LONG kWriter[7] = {1, 1, 1, 1, 1, 1, 1};
// Differs from kWriter only at index 5, so that one number decides between the read-only view and
// the editable one.
constexpr LONG kReader[7] = {1, 1, 1, 1, 1, 0, 1};

// Definitions: 1 Status (list), 2 Definition (text, several rows), 3 Created (date), 4 Picture,
// 5 Internal (level 2).
struct Definitions : tTable<RECORD_INDIVIDUALFIELDS> {
  Definitions() {
    Append({1, 3, 5, u"Status", 0});
    // Only this definition ends in 2 rather than 0; the fresh-row test counts on it still being
    // offered while a row already shows it.
    Append({2, 3, 1, u"Definition", 2});
    Append({3, 3, 4, u"Created", 0});
    Append({4, 3, 6, u"Picture", 0});
    Append({5, 2, 1, u"Internal", 0});
  }
};

// Values of entry 7: Status and Definition of term 71, a value of field 9 (no definition) and
// one of another term.
struct Values : tTable<RECORD_INDIVIDUALVALUES> {
  Values() {
    // The order is field id, value id, entry id, term id, text. Value id 11 is what the re-adding
    // test looks for in the restored row.
    Append({1, 11, 7, 71, u"approved"});
    Append({2, 12, 7, 71, u"A mass of blood"});
    Append({9, 13, 7, 71, u"hidden"});
    Append({1, 14, 7, 72, u"forbidden"});
  }
};

class CFixedDay final : public CTermPropertyRows {
 public:
  using CTermPropertyRows::CTermPropertyRows;

 protected:
  // A fixed day makes the default of a date field predictable: 5, 3 and 2026 become "05.03.2026"
  // when Created is added.
  void Today(int *day, int *month, int *year) const override {
    *day = 5;
    *month = 3;
    *year = 2026;
  }
};

std::u16string Name(const CTermPropertyRows &rows, UINT i) { return rows.Record(i).name; }
std::u16string Value(const CTermPropertyRows &rows, UINT i) { return rows.Record(i).value; }

TEST(LookUpTermProperties, WithoutTheWriteRightEveryCellIsReadOnlyAndNoEmptyRowIsAdded) {
  Pooled p;
  Definitions fields;
  CTermPropertyRows rows(p.pool, &fields, kReader, 1033, 7, 71);
  rows.Merge(Values());
  ASSERT_EQ(rows.VisibleCount(), 2u) << "the value without a definition and the other term's are not shown";
  EXPECT_EQ(rows.AddEmptyRows(3), 12);
  EXPECT_EQ(rows.VisibleCount(), 2u);
  for (UINT r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c) {
      DWORD flags = 0;
      ASSERT_EQ(rows.CellFlags(c, r, &flags), S_OK);
      EXPECT_EQ(flags, 1u) << "row " << r << " column " << c;
    }
}

TEST(LookUpTermProperties, TheCellFlagsOfAWriter) {
  Pooled p;
  Definitions fields;
  CTermPropertyRows rows(p.pool, &fields, kWriter, 1033, 7, 71);
  // With the write right, Merge itself leaves an empty row after the two values; no call of
  // AddEmptyRows is needed.
  rows.Merge(Values());
  ASSERT_EQ(rows.VisibleCount(), 3u) << "two values and one empty row";
  struct Case {
    int column;
    UINT row;
    HRESULT hr;
    // 33 is 32 for the drop button plus 1, the same read-only bit that a reader gets in both
    // columns.
    DWORD flags;
  } cases[] = {
      {0, 0, S_OK, 33}, {1, 0, S_OK, 33},  // the list field: drop button, not typed into
      {0, 1, S_OK, 33}, {1, 1, S_OK, 0},   // the text field
      {1, 2, S_OK, 0},  {2, 0, S_OK, 8},   // the empty row, a column past the value
      {0, 3, E_INVALIDARG, 0},
  };
  for (const Case &c : cases) {
    DWORD flags = 0;
    EXPECT_EQ(rows.CellFlags(c.column, c.row, &flags), c.hr) << c.column << "," << c.row;
    EXPECT_EQ(flags, c.flags) << c.column << "," << c.row;
  }
  EXPECT_EQ(rows.CellFlags(0, 0, nullptr), E_POINTER);
}

TEST(LookUpTermProperties, AFreshRowTakesAValueOnlyOnceAFieldIsChosen) {
  Pooled p;
  Definitions fields;
  CFixedDay rows(p.pool, &fields, kWriter, 1033, 7, 71);
  rows.Merge(Values());
  EXPECT_EQ(rows.AddEmptyRows(5), 1) << "there is already an empty row";
  EXPECT_EQ(rows.SetField(CTermPropertyRows::kValue, 2, u"typed", -1), E_INVALIDARG);
  // The argument is the index into Definitions, counted from 0, and not the field id: 0 is Status
  // with id 1, 4 is Internal with id 5.
  EXPECT_FALSE(rows.OffersField(0)) << "Status is shown already";
  EXPECT_TRUE(rows.OffersField(1)) << "Definition may occur in several rows";
  EXPECT_FALSE(rows.OffersField(3)) << "pictures cannot be edited";
  EXPECT_FALSE(rows.OffersField(4)) << "level 2";
  ASSERT_TRUE(rows.AddField(2, 2));
  EXPECT_EQ(Name(rows, 2), u"Created");
  EXPECT_EQ(Value(rows, 2), u"05.03.2026");
  // A default value counts as a change, so the row is due for writing although nothing was typed.
  EXPECT_EQ(rows.Record(2).state, DWORD(CTermPropertyRows::kRowNew | CTermPropertyRows::kRowChanged));
  EXPECT_EQ(rows.SetField(CTermPropertyRows::kValue, 2, u"06.03.2026", -1), 0);
  // The length 10 cuts the text to "06.03.2026", which the row already holds.
  EXPECT_EQ(rows.SetField(CTermPropertyRows::kValue, 2, u"06.03.2026xyz", 10), 1) << "the same text";
  // Row 2 has become Created, so no empty row is left. One row is added, which takes the count
  // from 3 to 4, and the answer is 0 instead of the earlier 1.
  EXPECT_EQ(rows.AddEmptyRows(4), 0);
  EXPECT_EQ(rows.VisibleCount(), 4u);
}

TEST(LookUpTermProperties, ReAddingADeletedFieldRestoresItsStoredRow) {
  Pooled p;
  Definitions fields;
  CTermPropertyRows rows(p.pool, &fields, kWriter, 1033, 7, 71);
  rows.Merge(Values());
  // The record is kept and only hidden, so the rows below move up and Definition goes from row 1
  // to row 0.
  ASSERT_TRUE(rows.DeleteRow(0));
  ASSERT_EQ(rows.VisibleCount(), 2u);
  EXPECT_EQ(Name(rows, 0), u"Definition");
  EXPECT_TRUE(rows.OffersField(0)) << "Status is no longer shown";
  // The visible row comes first and the definition index second: row 1, until now the empty one,
  // and index 0, Status.
  ASSERT_TRUE(rows.AddField(1, 0));
  ASSERT_EQ(rows.VisibleCount(), 3u);
  EXPECT_EQ(Name(rows, 1), u"Status");
  EXPECT_EQ(Value(rows, 1), u"approved");
  EXPECT_EQ(rows.Record(1).valueId, 11);
  EXPECT_EQ(rows.Record(1).state, 0u);
  EXPECT_TRUE(CTermPropertyRows::IsEmpty(rows.Record(2))) << "the empty row follows";
  // Still Status, Definition and the empty row: re-adding reused the hidden record and made no
  // second one.
  EXPECT_EQ(rows.RecordCount(), 3u);
}

TEST(LookUpTermProperties, DeletingANeverWrittenRowMakesNoCall) {
  Pooled p;
  Definitions fields;
  CTermPropertyRows rows(p.pool, &fields, kWriter, 1033, 7, 71);
  rows.Merge(tTable<RECORD_INDIVIDUALVALUES>());
  ASSERT_TRUE(rows.AddField(0, 1));
  // The row never got a value id from the server, so after the deletion there is nothing to insert
  // or to remove.
  ASSERT_TRUE(rows.DeleteRow(0));
  CLookUpQuery noServer;  // any call would fail: there is no factory
  EXPECT_EQ(rows.SaveChanges(noServer), 1);
  EXPECT_EQ(rows.errorCode, 0);
}

}  // namespace
