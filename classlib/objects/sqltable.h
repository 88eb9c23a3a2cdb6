// vSQLTable: the loading base of typed tables read from a database record set. A derived
// table says how many rows it expects (BeginRows), takes each record (AddRow) and finishes
// (EndRows); ReadText and ReadInt read one column of a record, the texts pooled in a string
// pool that several tables may share (iSharedStrPool, its own lock).
#pragma once
#include <mutex>
#include <interfaces/exchange.h>

#include "objects/alloc.h"
#include "objects/strpool.h"
#include "objects/unk.h"

class iSharedStrPool final : public bUnk {
 public:
  // The pooled copy of the first n characters; every pooling takes the lock.
  const WCHAR *AddN(const WCHAR *text, int n) {
    std::lock_guard<std::mutex> held(lock);
    return pool.AddN(text, n);
  }

 private:
  std::mutex lock;
  tStrPool<WCHAR> pool;
};

// A row of a term table (the terms an entry has in one language): the term's id from column 0
// and its text from column 1.
struct RECORD_TERMITEM {
  LONG termId;
  const WCHAR *text;
};

class vSQLTable {
 public:
  // Keeps a reference to the pool (none: ReadText fails) and makes its own allocator.
  explicit vSQLTable(iSharedStrPool *pool);
  vSQLTable(const vSQLTable &) = delete;
  vSQLTable &operator=(const vSQLTable &) = delete;
  virtual ~vSQLTable();

  // The record count, BeginRows, then every record from the first on through AddRow; the
  // result is EndRows' (0 when the count cannot be read or BeginRows refuses).
  int Load(IRecordSetQV *records);
  // The column's text pooled; E_FAIL when the column cannot be read.
  HRESULT ReadText(IRecordQV *record, LONG column, const WCHAR **out);
  // The column's decimal text as a number; E_FAIL when the column cannot be read.
  HRESULT ReadInt(IRecordQV *record, LONG column, LONG *out);
  // The row hook of a term table: the id (column 0), then the text (column 1, pooled); E_FAIL
  // at the first column that cannot be read, and the row is not to be counted.
  HRESULT ReadTermItem(IRecordQV *record, RECORD_TERMITEM &row);

 protected:
  virtual bool BeginRows(ULONG count) = 0;
  virtual int EndRows() = 0;
  virtual HRESULT AddRow(IRecordQV *record) = 0;

  iSharedStrPool *pool;
  iMallocHeap *heap;
};
