// vSQLTable / vtSQLTable of the MultiTerm module: typed tables filled from a record set. Every
// text cell is pooled in a string pool that several tables may share (under the pool's mutex);
// rows hold pointers into it. A table keeps at most the count that the record set reported.
// (The class library's vSQLTable, the look-up database's loading base, has other steps: this
// one lives in the module's namespace.)
#pragma once
#include <atomic>
#include <mutex>
#include <vector>

#include <interfaces/exchange.h>

#include "objects/alloc.h"
#include "objects/strpool.h"

namespace multiterm {

// The reference-counted pool that tables share; made with one reference.
class CSharedStrPool {
 public:
  CSharedStrPool() = default;
  CSharedStrPool(const CSharedStrPool &) = delete;
  CSharedStrPool &operator=(const CSharedStrPool &) = delete;
  void AddRef() { ++refs; }
  void Release() {
    if (--refs == 0) delete this;
  }
  // The pooled copy of n characters, under the mutex.
  const WCHAR *AddN(const WCHAR *text, int n) {
    std::lock_guard<std::mutex> held(lock);
    return pool.AddN(text, n);
  }

 private:
  ~CSharedStrPool() = default;
  std::atomic<LONG> refs{1};
  std::mutex lock;
  tStrPool<WCHAR> pool;
};

class vSQLTable {
 public:
  // Built on the given pool (a reference added), or on a new one of its own when it is null.
  explicit vSQLTable(CSharedStrPool *pool = nullptr);
  vSQLTable(const vSQLTable &) = delete;
  vSQLTable &operator=(const vSQLTable &) = delete;
  virtual ~vSQLTable();

  // Room for `count` rows, none stored; nonzero when it is ready.
  virtual int Prepare(ULONG count) = 0;
  virtual ULONG GetRowCount() const = 0;
  // One record into the next row: 1 when stored, 0 when a cell could not be read (or no room).
  virtual int AddRow(IRecordQV *record) = 0;

  // Fills the table from the record set; the rows stored (0 when the count cannot be read).
  ULONG Load(IRecordSetQV *records);
  // The column's text, pooled; E_FAIL when the column cannot be read.
  HRESULT ReadText(IRecordQV *record, LONG column, const WCHAR **out);
  // The column's decimal text as a number; E_FAIL when the column cannot be read.
  HRESULT ReadInt(IRecordQV *record, LONG column, LONG *out);
  CSharedStrPool *Pool() const { return pool; }

 protected:
  CSharedStrPool *pool;
  iMallocHeap *heap;
};

// Row store over a row record: ReadRow reads one record's cells into a row.
template <class R>
class vtSQLTable : public vSQLTable {
 public:
  using vSQLTable::vSQLTable;
  int Prepare(ULONG count) override {
    rows.clear();
    rows.reserve(count);
    limit = count;
    return 1;
  }
  ULONG GetRowCount() const override { return ULONG(rows.size()); }
  int AddRow(IRecordQV *record) override {
    if (!record || rows.size() >= limit) return 0;
    R row{};
    if (!ReadRow(record, row)) return 0;
    rows.push_back(row);
    return 1;
  }
  const R &Row(ULONG index) const { return rows[index]; }

 protected:
  virtual bool ReadRow(IRecordQV *record, R &row) = 0;

 private:
  std::vector<R> rows;
  ULONG limit = 0;
};

}  // namespace multiterm
