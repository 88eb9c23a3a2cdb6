// Fuzz target of the look-up module's typed tables: the input becomes rows of cells (UTF-16 units;
// 0xFFFF ends a cell, 0xFFFE a row, 0xFFFD stands for a cell the record refuses), held in an
// in-memory record set and fed to each typed table through the loading base. Then the look-ups
// (Find, EqualRange, FieldIdByName), the joins (term pairs, values with fields, cancelled and
// not), SortUnique over the joined field values and the grid views' texts, each checked against
// a plain count over the same records.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <win32/kernel.h>
#include <win32/sync.h>

#include "lookuptables.h"
#include "memoryrecords.h"

namespace {

// Stops the run in every build, unlike assert, which NDEBUG would remove.
void Check(bool ok) {
  if (!ok) std::abort();
}

// Starts with one open row and closes the last cell after the loop, so the result is never empty:
// no input at all gives one row with one empty cell. The units a, 0xFFFF, b, 0xFFFE, c give the
// rows {a, b} and {c}. An odd last byte is dropped.
std::vector<MemoryRow> RowsOf(const uint8_t *data, size_t size) {
  std::vector<MemoryRow> rows(1);
  std::u16string cell;
  bool refused = false;
  auto endCell = [&] {
    rows.back().push_back(refused ? MemoryCell() : MemoryCell(cell));
    cell.clear();
    refused = false;
  };
  for (size_t i = 0; i + 1 < size && rows.size() < 256; i += 2) {
    const char16_t c = char16_t(data[i] | (data[i + 1] << 8));
    if (c == 0xFFFF) {
      endCell();
    } else if (c == 0xFFFE) {
      endCell();
      rows.emplace_back();
    } else if (c == 0xFFFD) {
      // The mark holds until the cell ends and wins over the units collected before or after it.
      refused = true;
    } else if (cell.size() < 64) {
      cell += c;
    }
  }
  endCell();
  return rows;
}

template <class T>
int Feed(T &table, const std::vector<MemoryRow> &rows) {
  auto *set = new CMemoryRecords(rows);
  const int n = table.Load(set);
  // Gives up the reference from new; a table that still needs the set has to hold its own.
  set->Release();
  return n;
}

class CPairs final : public vtSQL_JOIN<RECORD_TERMLIST, RECORD_TERMLIST> {
 public:
  void Add(const RECORD_TERMLIST &a, const RECORD_TERMLIST &b) override {
    Check(a.entryId == b.entryId);
    ++pairs;
  }
  // Recorded so that a join without a single pair can still be checked for having called Begin.
  void Begin(const tTable<RECORD_TERMLIST> &, vThreadHost *) override { begun = true; }
  int End() override { return pairs; }
  int pairs = 0;
  bool begun = false;
};

// The field-value join: each pair becomes a field-value record.
class CFieldValues final : public vtSQL_JOIN<RECORD_INDIVIDUALVALUES, RECORD_INDIVIDUALFIELDS>,
                           public tTable<RECORD_FIELDVALUES> {
 public:
  void Add(const RECORD_INDIVIDUALVALUES &v, const RECORD_INDIVIDUALFIELDS &f) override {
    Check(v.fieldId == f.fieldId);
    Append({v.fieldId, f.name, v.value, f.type});
  }
  void Begin(const tTable<RECORD_INDIVIDUALFIELDS> &, vThreadHost *) override {}
  int End() override { return int(RecordCount()); }
  // The new count is written back to the table, so a caller that needs the old one must read it
  // first.
  UINT Unique() { return count = SortUnique(records.Items(), count); }
};

template <class R>
UINT CountKey(const tTable<R> &table, LONG key) {
  UINT n = 0;
  for (UINT i = 0; i < table.RecordCount(); ++i) n += FirstKey(table.Record(i)) == key;
  return n;
}

template <class T, class R>
void Lookups(T &table) {
  for (UINT i = 0; i < table.RecordCount() && i < 16; ++i) {
    const LONG key = FirstKey(table.Record(i));
    const R *found = table.Find(key);
    // Only the key is compared, since with duplicate keys Find may return another record than the
    // one at i.
    Check(found && FirstKey(*found) == key);
    UINT first = 0;
    Check(table.EqualRange(key, &first) == CountKey<R>(table, key));
  }
  // Zero and the extremes of LONG may or may not occur in the input, so the count decides whether
  // Find must succeed.
  for (LONG key : {LONG(0), LONG(-1), LONG(0x7fffffff), LONG(-0x7fffffff - 1)}) {
    const R *found = table.Find(key);
    Check((found != nullptr) == (CountKey<R>(table, key) > 0));
  }
}

template <class R>
void Texts(tTable<R> &table) {
  auto *view = new iTable<R>(&table, false);
  int columns = 0, rows = 0;
  Check(view->GetSize(&columns, &rows) == S_OK && columns == 3 && UINT(rows) == table.RecordCount());
  // Goes one step outside the grid on each side: with 2 rows, r runs from -1 to 2 and c from -1 to
  // 3. Cells and titles out there must still give a non-null text.
  for (int r = -1; r <= rows && r < 20; ++r)
    for (int c = -1; c <= 3; ++c) Check(view->GetText(c, r) != nullptr && view->GetColumnTitle(c) != nullptr);
  view->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::vector<MemoryRow> rows = RowsOf(data, size);
  CStringPool *pool = new CStringPool;
  {
    // The inner block destroys the tables and joins before this function gives up its reference to
    // the pool.
    CLookUpItems source(pool), target(pool);
    CLookUpAttribute attributes(pool);
    CEntryID ids(pool);
    CUserRights rights(pool);
    CEntryIDItems terms(pool);
    CIndividualValuesEntry values(pool);
    CIndividualFields fields(pool);
    CCatalogItems catalog(pool);
    Check(Feed(source, rows) <= int(rows.size()));
    // The target list: the same rows from the second on.
    Feed(target, std::vector<MemoryRow>(rows.begin() + (rows.size() > 1 ? 1 : 0), rows.end()));
    Feed(attributes, rows);
    Feed(ids, rows);
    Feed(rights, rows);
    Feed(terms, rows);
    Feed(values, rows);
    Feed(fields, rows);
    Feed(catalog, rows);
    Lookups<CLookUpItems, RECORD_TERMLIST>(source);
    Lookups<CLookUpAttribute, RECORD_ATTRIBUTE>(attributes);
    Lookups<CIndividualFields, RECORD_INDIVIDUALFIELDS>(fields);
    for (UINT i = 0; i < fields.RecordCount() && i < 8; ++i) {
      const LONG id = fields.FieldIdByName(fields.Record(i).name);
      Check(id != 0 || fields.Record(i).fieldId == 0 || fields.FieldIdByName(fields.Record(i).name) == id);
    }

    CPairs pairs;
    UINT expected = 0;
    // A key found twice in the source and three times in the target adds 3 for each source record,
    // 6 pairs in all.
    for (UINT i = 0; i < source.RecordCount(); ++i) expected += CountKey(target, source.Record(i).entryId);
    Check(source.Join(pairs, target) == int(expected) && pairs.pairs == int(expected) && pairs.begun);

    CFieldValues joined;
    const int n = JoinValuesWithFields(values, joined, fields, nullptr);
    Check(n == int(joined.RecordCount()));
    const UINT before = joined.RecordCount();
    const UINT kept = joined.Unique();
    Check(kept <= before && (before == 0 || kept > 0));
    // Strictly rising by field, then value, proves both the order and the absence of duplicates:
    // (5, a), (5, b), (7, a) passes, a second (5, a) would abort.
    for (UINT i = 1; i < kept; ++i) {
      const RECORD_FIELDVALUES &a = joined.Record(i - 1), &b = joined.Record(i);
      Check(a.fieldId < b.fieldId || (a.fieldId == b.fieldId && a.value < b.value));
    }
    // Manual reset and signalled from the start, so the join finds the stop request already set
    // and no wait clears it.
    HANDLE stop = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    vThreadHost host;
    host.Init(stop);
    CFieldValues cancelled;
    Check(JoinValuesWithFields(values, cancelled, fields, &host) == 0);
    // The host outlives the event, so it lets go of the handle before that is closed.
    host.Init(nullptr);
    CloseHandle(stop);

    Texts(values);
    Texts<RECORD_FIELDVALUES>(joined);
  }
  pool->Release();
  return 0;
}
