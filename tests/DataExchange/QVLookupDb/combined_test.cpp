// The combined term record set from term lists in memory: the pairs of an entry, the extra
// columns and their limit, the marks of every row with a marked term, the records it hands out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <win32/com.h>

#include "memoryrecords.h"
#include "recordsetcombined.h"
#include "stringpool.h"

namespace {

// Term-list rows: entry id, term id, language, text.
std::vector<MemoryRow> Terms(const std::vector<std::vector<std::u16string>> &rows) {
  // Each inner list becomes a row of just as many columns as it names; nothing is padded, so a
  // test can pass a row that stops after the term id.
  std::vector<MemoryRow> out;
  for (const auto &row : rows) out.push_back(MemoryRow(row.begin(), row.end()));
  return out;
}

// Holds one built set for each test. Both members are raw pointers owned through their reference
// counts, so the destructor has to release them.
struct Combined {
  CStringPool *pool = new CStringPool;
  iRecordSetCombined *set = new iRecordSetCombined(pool, nullptr);
  Combined() {
    // Entry 7: two source and three target terms; entry 8: a source term only.
    auto *source = new CMemoryRecords(Terms({{u"7", u"71", u"1033", u"clot"},
                                             {u"7", u"72", u"1033", u"blood clot"},
                                             {u"8", u"81", u"1033", u"size"}}));
    auto *target = new CMemoryRecords(Terms({{u"7", u"73", u"1031", u"Gerinnsel"},
                                             {u"7", u"74", u"1031", u"Koagel"},
                                             {u"7", u"75", u"1031", u"Blutgerinnsel"}}));
    // Pairs are formed within an entry: entry 7 gives 2 x 3 = 6 rows, entry 8 has no target term
    // and gives none. The lists are released straight after, so every later read of the set runs
    // without the references held here.
    set->Build(source, target);
    source->Release();
    target->Release();
  }
  // The set was constructed with the pool, so it goes first and the pool outlives it.
  ~Combined() {
    set->Release();
    pool->Release();
  }
  // Reads one column through the COM task allocator: GetValue allocates the text, and the caller
  // frees it with the same heap. A failed read returns "(none)", which keeps an unbound record
  // apart from an empty text.
  std::u16string Value(IRecordQV *record, LONG column) {
    IMalloc *heap = nullptr;
    CoGetMalloc(1, &heap);
    WCHAR *text = nullptr;
    ULONG length = 0;
    if (record->GetValue(column, heap, &text, &length) != S_OK) return u"(none)";
    std::u16string value(text, length);
    heap->Free(text);
    return value;
  }
};

TEST(LookUpCombined, AnEntryWithTwoAndThreeTermsGivesSixRowsAndOneWithoutTargetNone) {
  Combined c;
  ULONG count = 0;
  ASSERT_EQ(c.set->GetRecordCount(&count), S_OK);
  EXPECT_EQ(count, 6u);
  int sourceSeven = 0;
  for (UINT i = 0; i < c.set->RowCount(); ++i) {
    EXPECT_EQ(c.set->Row(i).entryId, 7);
    // Term 71 is paired with 73, 74 and 75, hence three rows.
    if (c.set->Row(i).sourceTermId == 71) ++sourceSeven;
  }
  EXPECT_EQ(sourceSeven, 3);
  EXPECT_EQ(std::u16string(c.set->GetText(2, 0)), u"false");
  // Rows run from 0 to 5, so 6 is one past the end. S_FALSE passes a SUCCEEDED test, so callers
  // must compare with S_OK; GetRecord then has no row to hand out.
  EXPECT_EQ(c.set->MoveTo(6), S_FALSE);
  IRecordQV *record = nullptr;
  EXPECT_EQ(c.set->GetRecord(&record), E_FAIL);
}

TEST(LookUpCombined, ANinthExtraColumnIsRefused) {
  Combined c;
  auto *none = new CMemoryRecords({});
  for (int i = 0; i < 8; ++i) {
    const std::u16string name = u"attribute " + std::u16string(1, char16_t(u'1' + i));
    EXPECT_EQ(c.set->AddAttribute(none, name.c_str()), S_OK) << i;
  }
  EXPECT_EQ(c.set->AddAttribute(none, u"ninth"), E_FAIL);
  // Mark columns take the same places as attributes, from column 3 on, so a full set refuses them
  // too.
  EXPECT_EQ(c.set->MarkColumn(0, none, u"true", u"false"), E_FAIL);
  IMalloc *heap = nullptr;
  CoGetMalloc(1, &heap);
  WCHAR *text = nullptr;
  ULONG length = 0;
  // Columns 0 to 2 come first, which puts the eight attributes at 3 to 10 and makes 11 the first
  // invalid index.
  ASSERT_EQ(c.set->GetFieldName(10, heap, &text, &length), S_OK);
  EXPECT_EQ(std::u16string(text, length), u"attribute 8");
  heap->Free(text);
  EXPECT_EQ(c.set->GetFieldName(11, heap, &text, &length), E_INVALIDARG);
  none->Release();
}

TEST(LookUpCombined, AMarkedTermIsMarkedInEveryRowItStandsIn) {
  Combined c;
  // Target term 73 stands in two rows (with 71 and 72); source term 72 in three.
  auto *targets = new CMemoryRecords(Terms({{u"7", u"73", u"1031", u"Gerinnsel"}}));
  // The second row has an empty entry id and no language or text; term 71 must stay unmarked
  // despite it.
  auto *sources = new CMemoryRecords(Terms({{u"7", u"72", u"1033", u"blood clot"}, {u"", u"71"}}));
  EXPECT_EQ(c.set->MarkColumn(iRecordSetCombined::kProhibitTarget, targets, u"true", u"false"), S_OK);
  EXPECT_EQ(c.set->MarkColumn(iRecordSetCombined::kProhibitSource, sources, u"true", u"false"), S_OK);
  EXPECT_EQ(std::u16string(c.set->GetColumnTitle(3)), u"prohibit-target");
  EXPECT_EQ(std::u16string(c.set->GetColumnTitle(4)), u"prohibit-source");
  int targetMarks = 0, sourceMarks = 0;
  for (UINT i = 0; i < c.set->RowCount(); ++i) {
    const bool target = std::u16string(c.set->GetText(3, int(i))) == u"true";
    const bool source = std::u16string(c.set->GetText(4, int(i))) == u"true";
    EXPECT_EQ(target, c.set->Row(i).targetTermId == 73) << i;
    EXPECT_EQ(source, c.set->Row(i).sourceTermId == 72) << i;
    // The totals prove that marked rows exist at all; the comparisons above would also hold if
    // neither term stood in the set.
    targetMarks += target;
    sourceMarks += source;
  }
  EXPECT_EQ(targetMarks, 2);
  EXPECT_EQ(sourceMarks, 3);
  targets->Release();
  sources->Release();
}

// Holding the first record across the second GetRecord forces a new object, and the old one stops
// giving values although its reference is still valid.
TEST(LookUpCombined, ASecondGetRecordUnbindsTheRecordStillHeld) {
  Combined c;
  ASSERT_EQ(c.set->MoveTo(0), S_OK);
  IRecordQV *first = nullptr, *second = nullptr;
  ASSERT_EQ(c.set->GetRecord(&first), S_OK);
  EXPECT_EQ(c.Value(first, 0), u"clot");
  ASSERT_EQ(c.set->GetRecord(&second), S_OK);
  EXPECT_NE(first, second);
  EXPECT_EQ(c.Value(first, 0), u"(none)");
  EXPECT_EQ(c.Value(second, 1), u"Gerinnsel");
  first->Release();
  second->Release();
}

// Here each record is released before the next call, so the set can hand out the same object
// again. Six calls succeed after MoveTo(0), so GetNextRecord gives the current row before it steps
// on.
TEST(LookUpCombined, ALoopOfNextReusesItsRecord) {
  Combined c;
  ASSERT_EQ(c.set->MoveTo(0), S_OK);
  IRecordQV *seen = nullptr;
  std::vector<std::u16string> targets;
  for (int i = 0; i < 6; ++i) {
    IRecordQV *record = nullptr;
    ASSERT_EQ(c.set->GetNextRecord(&record), S_OK) << i;
    // Kept for comparing addresses only; it holds no reference of its own.
    if (!seen) seen = record;
    EXPECT_EQ(record, seen) << i;
    targets.push_back(c.Value(record, 1));
    record->Release();
  }
  IRecordQV *past = nullptr;
  EXPECT_EQ(c.set->GetNextRecord(&past), E_FAIL);
  EXPECT_EQ(targets.size(), 6u);
  EXPECT_EQ(targets[0], u"Gerinnsel");
}

// The order is that of the code units, not of a language: "C" (0x43) sorts before "c" (0x63), and
// U+00E4 after "a" (0x61). Null and the empty text are different values.
TEST(LookUpCombined, CompareStringsNullIsExactAndPutsNullFirst) {
  const struct Case {
    const WCHAR *a, *b;
    int sign;
  } cases[] = {
      {nullptr, nullptr, 0}, {nullptr, u"", -1}, {u"", nullptr, 1}, {u"Clot", u"clot", -1},
      {u"clot", u"clot", 0}, {u"clot", u"clots", -1}, {u"\u00e4", u"a", 1},
  };
  for (const Case &c : cases) {
    const int r = CompareStringsNull(c.a, c.b);
    // Only the sign is compared, since the size of the result is not fixed.
    EXPECT_EQ((r > 0) - (r < 0), c.sign);
  }
}

}  // namespace
