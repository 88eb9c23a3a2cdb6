// vSQLTable: a record set loaded row by row into a derived table, texts pooled and numbers read.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "objects/sqltable.h"

namespace {

using Rows = std::vector<std::vector<std::u16string>>;

// One row whose cells are addressed by index. A row shorter than the columns asked for answers
// E_INVALIDARG for the absent ones, which is how the tests produce a column that cannot be read.
class CFakeRecord final : public bUnk, public IRecordQV {
 public:
  explicit CFakeRecord(std::vector<std::u16string> cells) : cells(std::move(cells)) {}
  HRESULT QueryInterface(REFIID, void **) override { return E_NOINTERFACE; }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetValue(LONG field, IMalloc *allocator, WCHAR **text, ULONG *length) override {
    // A refused field leaves *text and *length as the caller had them.
    if (field < 0 || size_t(field) >= cells.size()) return E_INVALIDARG;
    const std::u16string &cell = cells[size_t(field)];
    *text = static_cast<WCHAR *>(allocator->Alloc((cell.size() + 1) * sizeof(WCHAR)));
    // The copy takes the closing zero along while *length leaves it out: u"Koagel" fills 7
    // characters and reports 6. The block comes from the caller's allocator and the record keeps
    // no pointer to it.
    std::memcpy(*text, cell.c_str(), (cell.size() + 1) * sizeof(WCHAR));
    *length = ULONG(cell.size());
    return S_OK;
  }
  HRESULT SetValue(LONG, const WCHAR *, ULONG) override { return E_NOTIMPL; }

 private:
  std::vector<std::u16string> cells;
};

// A cursor over fixed rows: MoveTo sets `at`, GetRecord reads there without moving and
// GetNextRecord reads and steps on.
class CFakeRecords final : public bUnk, public IRecordSetQV {
 public:
  explicit CFakeRecords(Rows rows, bool countable = true) : rows(std::move(rows)), countable(countable) {}
  HRESULT QueryInterface(REFIID, void **) override { return E_NOINTERFACE; }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetFieldName(LONG, IMalloc *, WCHAR **, ULONG *) override { return E_NOTIMPL; }
  HRESULT FindRecord(LONG, const WCHAR *, PFN_RECORD_MATCH, void *, IRecordSetQV **) override { return E_NOTIMPL; }
  HRESULT NewRecord(IRecordQV **) override { return E_NOTIMPL; }
  HRESULT UpdateRecord(IRecordQV *) override { return E_NOTIMPL; }
  HRESULT AddRecord(IRecordQV *) override { return E_NOTIMPL; }
  HRESULT GetRecordCount(ULONG *count) override {
    *count = ULONG(rows.size());
    // The count is written even when the call fails, so a loader has to go by the HRESULT and not
    // by the number.
    return countable ? S_OK : E_FAIL;
  }
  HRESULT MoveTo(ULONG position) override {
    // The position is kept even when it lies past the end; GetRecord then fails until the next
    // good MoveTo.
    at = position;
    return at < rows.size() ? S_OK : E_FAIL;
  }
  HRESULT GetRecord(IRecordQV **record) override {
    if (at >= rows.size()) return E_FAIL;
    *record = new CFakeRecord(rows[at]);
    return S_OK;
  }
  HRESULT GetNextRecord(IRecordQV **record) override {
    HRESULT hr = GetRecord(record);
    // Only a successful read advances, so at the end the cursor stays at rows.size() and further
    // calls keep failing.
    if (SUCCEEDED(hr)) ++at;
    return hr;
  }

 private:
  Rows rows;
  bool countable;
  size_t at = 0;
};

// Terms: column 0 a number, column 1 a text.
class CTermTable final : public vSQLTable {
 public:
  using vSQLTable::vSQLTable;
  bool refuse = false;
  ULONG expected = 0;
  std::vector<std::pair<LONG, const WCHAR *>> terms;
  int unreadable = 0;

 protected:
  bool BeginRows(ULONG count) override {
    expected = count;
    return !refuse;
  }
  // This becomes the result of Load. The extra 1 tells a finished load from one that never
  // started: no terms would give 1, a refused start gives 0.
  int EndRows() override { return int(terms.size()) + 1; }
  HRESULT AddRow(IRecordQV *record) override {
    LONG id = 0;
    const WCHAR *text = nullptr;
    // Anything but S_OK counts as unreadable, S_FALSE included. The id is read first, and the text
    // is not tried when the id fails.
    if (ReadInt(record, 0, &id) != S_OK || ReadText(record, 1, &text) != S_OK) {
      ++unreadable;
      return E_FAIL;
    }
    // Only the pointer is stored; the characters belong to the string pool, so the terms can be
    // read only while the pool holds them.
    terms.emplace_back(id, text);
    return S_OK;
  }
};

TEST(SqlTable, LoadsEveryRecordWithPooledTextsAndNumbers) {
  auto *pool = new iSharedStrPool;
  // The first and third rows share a text to show the pooling, and the last has no second cell, so
  // its ReadText fails.
  auto *records = new CFakeRecords(Rows{{u"12", u"Koagel"}, {u"-3", u"Größe"}, {u"7", u"Koagel"}, {u"8"}});
  {
    // The inner scope destroys the table before the records and the pool are released.
    CTermTable table(pool);
    EXPECT_EQ(table.Load(records), 4);  // EndRows: three terms + 1
    EXPECT_EQ(table.expected, 4u);
    // An ASSERT, because the lines below index the terms. It also shows that the row that failed
    // in AddRow left no entry.
    ASSERT_EQ(table.terms.size(), 3u);
    EXPECT_EQ(table.terms[0].first, 12);
    EXPECT_EQ(table.terms[1].first, -3);
    EXPECT_EQ(std::u16string(table.terms[1].second), u"Größe");
    // The pointers are compared, not the characters, so two equal copies would not pass.
    EXPECT_EQ(table.terms[0].second, table.terms[2].second);  // one pooled copy
    EXPECT_EQ(table.unreadable, 1);                           // the record without a column 1
  }
  records->Release();
  pool->Release();
}

TEST(SqlTable, AnUncountedSetOrARefusedStartLoadsNothing) {
  auto *pool = new iSharedStrPool;
  // The set does hold a row, so the 0 below can come only from the failing GetRecordCount.
  auto *uncounted = new CFakeRecords(Rows{{u"1", u"a"}}, false);
  auto *counted = new CFakeRecords(Rows{{u"1", u"a"}});
  CTermTable first(pool), second(pool);
  EXPECT_EQ(first.Load(uncounted), 0);
  EXPECT_TRUE(first.terms.empty());
  second.refuse = true;
  EXPECT_EQ(second.Load(counted), 0);
  EXPECT_TRUE(second.terms.empty());
  EXPECT_EQ(first.Load(nullptr), 0);
  uncounted->Release();
  counted->Release();
  pool->Release();
}

// The term tables' row hook: id from column 0, pooled text from column 1, or E_FAIL at the
// first column that cannot be read.
class CTermItems final : public vSQLTable {
 public:
  using vSQLTable::vSQLTable;
  using vSQLTable::ReadTermItem;

 protected:
  // The test calls ReadTermItem directly and never Load, so these three hooks play no part in it.
  bool BeginRows(ULONG) override { return true; }
  int EndRows() override { return 0; }
  HRESULT AddRow(IRecordQV *) override { return S_OK; }
};

TEST(SqlTable, ATermItemIsItsIdAndItsText) {
  auto *pool = new iSharedStrPool;
  CTermItems table(pool);
  struct Case {
    std::vector<std::u16string> cells;
    HRESULT hr;
    LONG id;
    const char16_t *text;
  } cases[] = {
      {{u"82", u"Größe"}, S_OK, 82, u"Größe"},
      {{u"9"}, E_FAIL, 9, nullptr},  // no text
      {{}, E_FAIL, -1, nullptr},     // no id
  };
  for (const Case &c : cases) {
    auto *record = new CFakeRecord(c.cells);
    // The start values show which fields were written: with the single cell u"9" the id becomes 9
    // although the call fails, and with no cells it stays -1.
    RECORD_TERMITEM row{-1, nullptr};
    EXPECT_EQ(table.ReadTermItem(record, row), c.hr) << c.cells.size();
    EXPECT_EQ(row.termId, c.id);
    // For the failing cases the text field is not looked at.
    if (c.text) {
      EXPECT_EQ(std::u16string(row.text), c.text);
    }
    record->Release();
  }
  pool->Release();
}

}  // namespace
