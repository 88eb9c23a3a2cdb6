// The look-up module's typed tables over record sets held in memory: the row hooks with their
// unreadable columns, the look-up index, joins with cancellation, SortUnique and the grid views.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include <win32/kernel.h>
#include <win32/sync.h>

#include "lookuptables.h"
#include "memoryrecords.h"

namespace {

// A cell made here has a value, even when it is u"0", while kMissing is a column without one. Rows
// in these tests may also end early, as {C(u"3")} does, which is a third way for a column to be
// unreadable.
MemoryCell C(const char16_t *text) { return std::u16string(text); }
const MemoryCell kMissing = std::nullopt;

// Holds one reference to the pool and gives it back on destruction. Declare it first in a test:
// locals are destroyed in reverse order, so the tables built on the pool go before it. Don't copy
// it, since each copy would release the same reference.
struct Pooled {
  CStringPool *pool = new CStringPool;
  ~Pooled() { pool->Release(); }
};

// Hands back what Load returned for this set alone, not a running total: the rights table below
// gives 1 and then 0 on a further load. The set is released before the caller reads the table, so
// records must stay readable without it.
template <class T>
int LoadRows(T &table, std::vector<MemoryRow> rows) {
  auto *set = new CMemoryRecords(std::move(rows));
  const int n = table.Load(set);
  set->Release();
  return n;
}

TEST(LookUpTables, FindOnAnEmptyTableAndOnDuplicateAndExtremeKeys) {
  Pooled p;
  CLookUpItems items(p.pool);
  EXPECT_EQ(LoadRows(items, {}), 0);
  EXPECT_EQ(items.Find(7), nullptr);
  // Keys far apart: their difference does not fit 32 bits, the order must still hold.
  EXPECT_EQ(LoadRows(items, {{C(u"7"), C(u"1"), C(u"x"), C(u"a")},
                             {C(u"2147483647"), C(u"2"), C(u"x"), C(u"b")},
                             {C(u"-2147483648"), C(u"3"), C(u"x"), C(u"c")},
                             {C(u"7"), C(u"4"), C(u"x"), C(u"d")},
                             {C(u"-5"), C(u"5"), C(u"x"), C(u"e")},
                             {C(u"1000000000"), C(u"6"), C(u"x"), C(u"f")},
                             {C(u"-1000000000"), C(u"7"), C(u"x"), C(u"g")}}),
            7);
  // The key 7 is tested apart from these, because it occurs twice and either row may be found. For
  // the extremes, 2147483647 minus -2147483648 is 4294967295, which wraps to -1 in 32 bits, so an
  // order made by subtracting would put them the wrong way round and the search would miss them.
  const struct {
    LONG key;
    const char16_t *text;  // null: absent
  } cases[] = {{INT_MAX, u"b"}, {INT_MIN, u"c"}, {-5, u"e"}, {1000000000, u"f"}, {-1000000000, u"g"}, {0, nullptr}};
  for (const auto &c : cases) {
    const RECORD_TERMLIST *found = items.Find(c.key);
    if (!c.text) {
      EXPECT_EQ(found, nullptr) << c.key;
    } else {
      ASSERT_NE(found, nullptr) << c.key;
      EXPECT_EQ(std::u16string(found->text), c.text);
    }
  }
  const RECORD_TERMLIST *seven = items.Find(7);
  ASSERT_NE(seven, nullptr);
  EXPECT_TRUE(std::u16string(seven->text) == u"a" || std::u16string(seven->text) == u"d");
  // 99 lies outside the seven rows, so the reads below can succeed only if EqualRange wrote the
  // index. In ascending order the two 7s stand side by side at 3 and 4, after -2147483648,
  // -1000000000 and -5.
  UINT first = 99;
  EXPECT_EQ(items.EqualRange(7, &first), 2u);
  EXPECT_EQ(items.AtIndex(first).entryId, 7);
  EXPECT_EQ(items.AtIndex(first + 1).entryId, 7);
}

TEST(LookUpTables, ARowWithAnUnreadableColumnIsLeftOut) {
  Pooled p;
  CLookUpAttribute attributes(p.pool);
  // Only the first row is complete. The second has its second column missing and the third stops
  // after one column; both are dropped whole, and the load still goes on and counts 1.
  EXPECT_EQ(LoadRows(attributes, {{C(u"1"), C(u"71"), C(u"approved")}, {C(u"2"), kMissing, C(u"x")}, {C(u"3")}}), 1);
  ASSERT_NE(attributes.Find(71), nullptr);
  EXPECT_EQ(attributes.Find(71)->secondId, 1);
  CIndividualValuesEntry values(p.pool);
  EXPECT_EQ(LoadRows(values, {{C(u"1031"), C(u"3"), C(u"2"), C(u"71"), C(u"7"), kMissing},
                              {C(u"1031"), C(u"4"), C(u"2"), C(u"71"), C(u"7"), C(u"kept")}}),
            1);
  // The first row fails on its last column alone, and the kept row then takes index 0: dropped
  // rows leave no gap in the record numbers.
  EXPECT_EQ(values.Record(0).valueId, 4);
  CEntryIDItems terms(p.pool);
  EXPECT_EQ(LoadRows(terms, {{C(u"71"), C(u"clot")}, {C(u"72")}, {C(u"73"), C(u"Koagel")}}), 2);
  EXPECT_EQ(std::u16string(terms.Record(1).text), u"Koagel");
  CCatalogItems catalog(p.pool);
  EXPECT_EQ(LoadRows(catalog, {{C(u"1"), C(u"1"), C(u"Approved"), C(u"approved")}, {C(u"2"), C(u"1"), C(u"x")}}), 1);
  CEntryID ids(p.pool);
  EXPECT_EQ(LoadRows(ids, {{kMissing}, {C(u"8")}}), 1);
  EXPECT_EQ(ids.Record(0).entryId, 8);
}

TEST(LookUpTables, FieldDefinitionFlagsFollowTheirColumns) {
  Pooled p;
  CIndividualFields fields(p.pool);
  // id, level, name, type, then the five flag columns.
  EXPECT_EQ(LoadRows(fields, {{C(u"1"), C(u"3"), C(u"Status"), C(u"5"), C(u"1"), kMissing, C(u"1"), C(u"1"), C(u"1")},
                              {C(u"2"), C(u"3"), C(u"Note"), C(u"1"), kMissing, C(u"0"), kMissing, kMissing, kMissing},
                              {C(u"3"), C(u"3"), C(u"Short"), C(u"1")},
                              {C(u"4"), kMissing, C(u"Gone"), C(u"1"), C(u"1"), C(u"1"), C(u"1"), C(u"1"), C(u"1")}}),
            3);
  // Row 3 has none of the flag columns and gets 0x2, while row 2 has a "0" in column 5 and gets
  // 0x0. So that one bit is set when its column is missing, and the other four are clear when
  // theirs are.
  EXPECT_EQ(fields.Find(1)->flags, 0x1Fu);  // column 5 missing: several rows allowed
  EXPECT_EQ(fields.Find(2)->flags, 0x0u);
  EXPECT_EQ(fields.Find(3)->flags, 0x2u);
  EXPECT_EQ(fields.Find(4), nullptr);
  EXPECT_EQ(fields.FieldIdByName(u"Note"), 2);
  // 0 is the answer for a name that is not in the table.
  EXPECT_EQ(fields.FieldIdByName(u"Unknown"), 0);
}

TEST(LookUpTables, NoRightsRowLeavesTheTableEmpty) {
  Pooled p;
  CUserRights rights(p.pool);
  EXPECT_EQ(LoadRows(rights, {}), 0);
  EXPECT_EQ(LoadRows(rights, {{C(u"1"), C(u"0"), C(u"1"), C(u"0"), C(u"1"), C(u"1"), C(u"0")}}), 1);
  EXPECT_EQ(rights.Record(0).rights[5], 1);
  // Three of the seven columns are not enough: the row is dropped, so no half-read set of rights
  // comes into use.
  EXPECT_EQ(LoadRows(rights, {{C(u"1"), C(u"0"), C(u"1")}}), 0);
}

// Counts the calls a join makes on its receiver: Begin once, Add for a value whose field exists,
// End once. The number End returns is what the tests get back from the join.
class CValueFieldPairs final : public vtSQL_JOIN<RECORD_INDIVIDUALVALUES, RECORD_INDIVIDUALFIELDS> {
 public:
  void Add(const RECORD_INDIVIDUALVALUES &, const RECORD_INDIVIDUALFIELDS &) override { ++pairs; }
  void Begin(const tTable<RECORD_INDIVIDUALFIELDS> &, vThreadHost *) override { ++begun; }
  int End() override {
    ++ended;
    return pairs;
  }
  int pairs = 0, begun = 0, ended = 0;
};

TEST(LookUpTables, AJoinOfValuesWithFieldsEndsAlsoWhenCancelled) {
  Pooled p;
  CIndividualFields fields(p.pool);
  LoadRows(fields, {{C(u"1"), C(u"3"), C(u"Status"), C(u"5"), C(u"0"), C(u"0"), C(u"0"), C(u"0"), C(u"0")},
                    {C(u"2"), C(u"3"), C(u"Note"), C(u"1"), C(u"0"), C(u"0"), C(u"0"), C(u"0"), C(u"0")}});
  CIndividualValuesEntry values(p.pool);
  LoadRows(values, {{C(u"0"), C(u"1"), C(u"1"), C(u"71"), C(u"7"), C(u"a")},
                    {C(u"0"), C(u"2"), C(u"2"), C(u"71"), C(u"7"), C(u"b")},
                    {C(u"0"), C(u"3"), C(u"9"), C(u"71"), C(u"7"), C(u"c")}});
  CValueFieldPairs all;
  // The third column names the field. Values 1 and 2 find fields 1 and 2, value 3 asks for field
  // 9, which is not loaded, so two pairs come out of three values.
  EXPECT_EQ(JoinValuesWithFields(values, all, fields, nullptr), 2);
  // Manual reset and signalled from the start, so the event stays set for the join and for the
  // load after it; an auto-reset event would be used up by the first wait.
  HANDLE stop = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  vThreadHost host;
  host.Init(stop);
  CValueFieldPairs cancelled;
  EXPECT_EQ(JoinValuesWithFields(values, cancelled, fields, &host), 0);
  // Begin and End stay paired even without a single Add, so a receiver can let go in End of what
  // it took in Begin.
  EXPECT_EQ(cancelled.begun, 1);
  EXPECT_EQ(cancelled.ended, 1);
  // A cancelled load stops before its first record.
  CIndividualValuesEntry none(p.pool);
  auto *set = new CMemoryRecords({{C(u"0"), C(u"1"), C(u"1"), C(u"71"), C(u"7"), C(u"a")}});
  EXPECT_EQ(none.LoadCancellable(&host, set), 0);
  // The same set gives its one record now, which shows that the cancelled load took nothing from
  // it.
  EXPECT_EQ(none.LoadCancellable(nullptr, set), 1);
  set->Release();
  // The host lives until the end of the test, so it must let go of the event before the handle is
  // closed.
  host.Init(nullptr);
  CloseHandle(stop);
}

TEST(LookUpTables, SortUniqueKeepsOneOfEachFieldAndText) {
  Pooled p;
  const WCHAR *a = p.pool->AddN(u"a", 1), *b = p.pool->AddN(u"b", 1);
  // The equal texts share one pool address, which is what makes the first two records duplicates.
  RECORD_FIELDVALUES records[] = {{1, u"F", a, 1}, {1, u"F", a, 1}, {1, u"F", b, 1}, {2, u"G", a, 1}};
  // The survivors are moved to the front in order, and the result is their number: (1, a) twice,
  // (1, b) and (2, a) become three, with field 2 last at index 2. Read nothing beyond that count.
  ASSERT_EQ(SortUnique(records, 4), 3u);
  EXPECT_EQ(records[2].fieldId, 2);
  // Two texts whose addresses agree in their low 32 bits are still two values. (The texts are
  // only compared by address, never read.)
  const auto base = reinterpret_cast<uintptr_t>(a);
  // Adds 4294967296, so only the upper half of the address changes. This needs 64-bit addresses.
  const WCHAR *far = reinterpret_cast<const WCHAR *>(base + (uintptr_t(1) << 32));
  RECORD_FIELDVALUES apart[] = {{1, u"F", a, 1}, {1, u"F", far, 1}};
  EXPECT_EQ(SortUnique(apart, 2), 2u);
  EXPECT_EQ(SortUnique(apart, 0), 0u);
}

TEST(LookUpTables, TheGridViewsShowTheirThreeColumns) {
  Pooled p;
  auto *values = new CIndividualValuesEntry(p.pool);
  LoadRows(*values, {{C(u"0"), C(u"3"), C(u"2"), C(u"71"), C(u"7"), C(u"A mass")}});
  // With true the view takes over the table, which is why the test never deletes it. The table on
  // the stack further down is passed with false, since the view must not free that one.
  auto *view = new iTable<RECORD_INDIVIDUALVALUES>(values, true);
  int columns = 0, rows = 0;
  EXPECT_EQ(view->GetSize(&columns, &rows), S_OK);
  EXPECT_EQ(columns, 3);
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(std::u16string(view->GetText(0, 0)), u"2");
  EXPECT_EQ(std::u16string(view->GetText(1, 0)), u"71");
  EXPECT_EQ(std::u16string(view->GetText(2, 0)), u"A mass");
  // Cells outside the table give an empty text rather than an error: there is only row 0, and the
  // columns end at 2. The column comes first in the arguments.
  EXPECT_EQ(std::u16string(view->GetText(2, 1)), u"");
  EXPECT_EQ(std::u16string(view->GetText(3, 0)), u"");
  EXPECT_EQ(std::u16string(view->GetColumnTitle(1)), u"TermID");
  EXPECT_EQ(std::u16string(view->GetColumnTitle(3)), u"");
  EXPECT_EQ(view->Sort(0), E_NOTIMPL);
  view->Release();

  tTable<RECORD_FIELDVALUES> joined;
  joined.Append({-12, u"Status", u"approved", 5});
  auto *fieldView = new iTable<RECORD_FIELDVALUES>(&joined, false);
  EXPECT_EQ(std::u16string(fieldView->GetText(0, 0)), u"-12");
  EXPECT_EQ(std::u16string(fieldView->GetText(1, 0)), u"Status");
  EXPECT_EQ(std::u16string(fieldView->GetColumnTitle(1)), u"IndividualFieldName");
  fieldView->Release();
  // Without a table the size cannot be told and GetSize fails, but a cell can still be asked for
  // and is empty.
  auto *empty = new iTable<RECORD_FIELDVALUES>(nullptr, false);
  EXPECT_EQ(empty->GetSize(&columns, &rows), E_FAIL);
  EXPECT_EQ(std::u16string(empty->GetText(0, 0)), u"");
  empty->Release();
}

}  // namespace
