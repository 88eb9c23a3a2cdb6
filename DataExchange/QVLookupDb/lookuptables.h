// The look-up module's typed tables: every record set a stored procedure returns is copied into
// an array of fixed records whose texts live in a shared string pool (CStringPool). Tables with
// a look-up index sort a list of record numbers by the records' first 32-bit field once per load
// and find keys by binary search without moving the records; joins pair the records of two
// tables with equal keys into a sink. iTable<R> shows a table in a grid.
#pragma once
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include <interfaces/exchange.h>
#include <interfaces/tabledata.h>

#include "lookupquery.h"
#include "objects/arr.h"
#include "objects/sqltable.h"
#include "objects/unk.h"
#include "stringpool.h"
#include "threadhost.h"
#include "grid/tableview.h"

// ---- records (texts are pooled and never freed with the row) ----

struct RECORD_ATTRIBUTE {
  LONG termId;    // the key (result column 1)
  LONG secondId;  // result column 0
  const WCHAR *text;
};
struct RECORD_TERMLIST {
  LONG entryId;  // the key (result column 0)
  LONG termId;   // result column 1
  const WCHAR *text;  // result column 3
};
struct RECORD_ENTRYID {
  LONG entryId;
  LONG termId;  // 0 where only entries are listed
};
struct RECORD_INDIVIDUALVALUES {
  LONG fieldId;  // the key (column 2)
  LONG valueId;  // column 1
  LONG entryId;  // column 4
  LONG termId;   // column 3
  const WCHAR *value;  // column 5
};
struct RECORD_INDIVIDUALFIELDS {
  LONG fieldId;  // the key (column 0)
  LONG level;    // column 1
  LONG type;     // column 3
  const WCHAR *name;  // column 2
  DWORD flags;   // bit k: column 4 + k is nonzero
};
struct _RECORD_USERRIGHTS {
  LONG rights[7];  // columns 0 to 6; rights[5] is the write right
};
// RECORD_TERMITEM (term id from column 0, text from column 1) is the class library's.
struct _RECORD_CATALOGITEM {
  const WCHAR *display;  // column 2
  const WCHAR *value;    // column 3
};
// One row of the field-value join: from the value row and the field definition.
struct RECORD_FIELDVALUES {
  LONG fieldId;
  const WCHAR *name;
  const WCHAR *value;
  LONG type;
};
static_assert(sizeof(RECORD_FIELDVALUES) == 32);

// One property of a term or an entry: of a value row and its field. The state is the term
// editing page's: bit 0 new (not yet stored), bit 1 changed, bit 2 deleted; 0 elsewhere.
struct RECORD_FIELDVALUES_EXT {
  LONG fieldId;        // 0 in a fresh new row
  const WCHAR *name;   // pooled
  LONG valueId;        // 0 for a value not yet stored
  const WCHAR *value;  // pooled
  LONG termId;
  DWORD state;
};

// The first 32-bit field of a record: the key of the look-up index.
template <class R>
LONG FirstKey(const R &record) {
  LONG key;
  std::memcpy(&key, &record, sizeof key);
  return key;
}

// ---- tables ----

// An array of records with the number of them in use.
template <class R>
class tTable {
 public:
  tTable() = default;
  tTable(const tTable &) = delete;
  tTable &operator=(const tTable &) = delete;
  virtual ~tTable() = default;

  UINT RecordCount() const { return count; }
  const R &Record(UINT i) const { return records[i]; }
  R &Record(UINT i) { return records[i]; }
  // Appends a record (growing as needed).
  void Append(const R &record) { *records.Append(count) = record; }

 protected:
  // Room for at least n records; a count beyond kReserveLimit reserves that many, and the table
  // grows as records come (a record set's count is not trusted with memory).
  static constexpr UINT kReserveLimit = 65536;
  void Reserve(ULONG n) {
    const UINT wanted = n < kReserveLimit ? UINT(n) : kReserveLimit;
    if (records.Count() < wanted) records.SetSize(wanted);
  }

  tArr<R> records;
  UINT count = 0;
};

// The join sink: takes pairs (A record, B record) between Begin and End.
template <class A, class B>
class vtSQL_JOIN {
 public:
  virtual ~vtSQL_JOIN() = default;
  virtual void Add(const A &a, const B &b) = 0;
  virtual void Begin(const tTable<B> &other, vThreadHost *host) = 0;
  virtual int End() = 0;
};

// A table filled from a record set through the loading base.
template <class R>
class vtSQLTable : public vSQLTable, public tTable<R> {
 public:
  explicit vtSQLTable(CStringPool *pool) : vSQLTable(pool) {}

  // Load that stops before the next record once the host says not to go on.
  int LoadCancellable(vThreadHost *host, IRecordSetQV *set) {
    ULONG n = 0;
    if (!set || FAILED(set->GetRecordCount(&n)) || !BeginRows(n)) return 0;
    if (SUCCEEDED(set->MoveTo(0))) {
      for (ULONG taken = 0; taken < n; ++taken) {
        if (host && !host->ShouldContinue()) break;
        IRecordQV *record = nullptr;
        if (FAILED(set->GetNextRecord(&record)) || !record) break;
        AddRow(record);
        record->Release();
      }
    }
    return EndRows();
  }

 protected:
  int EndRows() override { return int(this->count); }
  // The slot of the next record (not yet counted).
  R &Next() {
    if (this->count >= this->records.Count()) this->records.SetSize(this->count + this->count / 2 + 8);
    return this->records[this->count];
  }
};

// The look-up index over a table's first 32-bit field.
template <class R>
class tLookUpIndex {
 public:
  explicit tLookUpIndex(const tTable<R> &table) : table(table) {}
  tLookUpIndex(const tLookUpIndex &) = delete;
  tLookUpIndex &operator=(const tLookUpIndex &) = delete;

  void MarkStale() { stale = true; }
  // The record whose key equals key (one of them when there are several), or null.
  const R *Find(LONG key) {
    UINT at = LowerBound(key);
    return at < indexLength && FirstKey(table.Record(index[at])) == key ? &table.Record(index[at]) : nullptr;
  }
  // How many records have the key; *first is the index position of the first of them.
  UINT EqualRange(LONG key, UINT *first) {
    UINT at = LowerBound(key), n = 0;
    while (at + n < indexLength && FirstKey(table.Record(index[at + n])) == key) ++n;
    if (first) *first = at;
    return n;
  }
  // The record at an index position.
  const R &AtIndex(UINT position) const { return table.Record(index[position]); }

 private:
  void Build() {
    indexLength = table.RecordCount();
    index.SetSize(indexLength);
    for (UINT i = 0; i < indexLength; ++i) index[i] = i;
    // Keys in ascending order; plain comparison, never a difference that could overflow.
    std::sort(index.Items(), index.Items() + indexLength,
              [this](unsigned a, unsigned b) { return FirstKey(table.Record(a)) < FirstKey(table.Record(b)); });
    stale = false;
  }
  UINT LowerBound(LONG key) {
    if (stale || indexLength != table.RecordCount()) Build();
    UINT low = 0, high = indexLength;
    while (low < high) {
      UINT mid = low + (high - low) / 2;
      if (FirstKey(table.Record(index[mid])) < key)
        low = mid + 1;
      else
        high = mid;
    }
    return low;
  }

  const tTable<R> &table;
  tArr<unsigned> index;
  UINT indexLength = 0;
  bool stale = true;
};

// Attributes of terms (AttributeList), looked up by term id.
class CLookUpAttribute : public vtSQLTable<RECORD_ATTRIBUTE>, public tLookUpIndex<RECORD_ATTRIBUTE> {
 public:
  explicit CLookUpAttribute(CStringPool *pool) : vtSQLTable(pool), tLookUpIndex(static_cast<const tTable &>(*this)) {}

 protected:
  bool BeginRows(ULONG n) override;
  HRESULT AddRow(IRecordQV *record) override;
};

// The terms of one language (term lists), looked up and joined by entry id.
class CLookUpItems : public vtSQLTable<RECORD_TERMLIST>, public tLookUpIndex<RECORD_TERMLIST> {
 public:
  explicit CLookUpItems(CStringPool *pool) : vtSQLTable(pool), tLookUpIndex(static_cast<const tTable &>(*this)) {}
  // Each record with every record of `other` of the same entry id; the number of pairs.
  int Join(vtSQL_JOIN<RECORD_TERMLIST, RECORD_TERMLIST> &sink, CLookUpItems &other);

 protected:
  bool BeginRows(ULONG n) override;
  HRESULT AddRow(IRecordQV *record) override;
};

// The entry ids of a term (GetEntryIdByTerm).
class CEntryID : public vtSQLTable<RECORD_ENTRYID> {
 public:
  explicit CEntryID(CStringPool *pool) : vtSQLTable(pool) {}

 protected:
  bool BeginRows(ULONG n) override;
  HRESULT AddRow(IRecordQV *record) override;
};

// The user's rights in one language: only the first row counts.
class CUserRights : public vtSQLTable<_RECORD_USERRIGHTS> {
 public:
  explicit CUserRights(CStringPool *pool) : vtSQLTable(pool) {}

 protected:
  bool BeginRows(ULONG n) override;
  HRESULT AddRow(IRecordQV *record) override;
};

// The terms an entry has in one language, in result order.
class CEntryIDItems : public vtSQLTable<RECORD_TERMITEM> {
 public:
  explicit CEntryIDItems(CStringPool *pool) : vtSQLTable(pool) {}

 protected:
  bool BeginRows(ULONG n) override;
  HRESULT AddRow(IRecordQV *record) override;
};

// Stored property values (of one entry, or of all entries of a language).
class CIndividualValuesEntry : public vtSQLTable<RECORD_INDIVIDUALVALUES> {
 public:
  explicit CIndividualValuesEntry(CStringPool *pool) : vtSQLTable(pool) {}

 protected:
  bool BeginRows(ULONG n) override;
  HRESULT AddRow(IRecordQV *record) override;
};

// The definitions of the individual fields of one language, looked up by field id. Made with a
// factory, it loads itself; a failed call leaves it empty with the call's error.
class CIndividualFields : public vtSQLTable<RECORD_INDIVIDUALFIELDS>,
                          public tLookUpIndex<RECORD_INDIVIDUALFIELDS>,
                          public CErrorInfos {
 public:
  explicit CIndividualFields(CStringPool *pool) : vtSQLTable(pool), tLookUpIndex(static_cast<const tTable &>(*this)) {}
  CIndividualFields(CStringPool *pool, iTableFactory *factory, LONG lcid);
  // The field id of the first definition whose name equals the text exactly; 0 when none.
  LONG FieldIdByName(const WCHAR *name) const;
  LONG FieldIdOfName(const WCHAR *name) const { return FieldIdByName(name); }

 protected:
  bool BeginRows(ULONG n) override;
  HRESULT AddRow(IRecordQV *record) override;
};

// The choices of a list field.
class CCatalogItems : public vtSQLTable<_RECORD_CATALOGITEM> {
 public:
  explicit CCatalogItems(CStringPool *pool) : vtSQLTable(pool) {}

 protected:
  bool BeginRows(ULONG n) override;
  HRESULT AddRow(IRecordQV *record) override;
};

// Each value record (in storage order) with the field definitions of its field id; stops before
// the next value once the host says not to go on. The sink's End().
int JoinValuesWithFields(const tTable<RECORD_INDIVIDUALVALUES> &values,
                         vtSQL_JOIN<RECORD_INDIVIDUALVALUES, RECORD_INDIVIDUALFIELDS> &sink,
                         CIndividualFields &fields, vThreadHost *host);

// Sorts field-value records by field id, then by the identity (address) of the pooled value
// text, and keeps the first of every run of equal neighbours; the new count.
UINT SortUnique(RECORD_FIELDVALUES *records, UINT count);

// ---- the grid view of a table ----

template <class R>
class iTable final : public bUnk, public vTableView {
 public:
  // Shows the table (not copied); with `owns` the view deletes it when it ends.
  iTable(tTable<R> *shown, bool owns) : table(shown), owned(owns) {}
  ~iTable() override {
    if (owned) delete table;
    if (keeper) keeper->Release();
  }
  // The object that owns the shown table, held while the view lives.
  void KeepOwner(IUnknown *owner) {
    if (owner) owner->AddRef();
    if (keeper) keeper->Release();
    keeper = owner;
  }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IUnknown))
      *ppv = static_cast<bUnk *>(this);
    else if (IsEqualGuid(riid, IID_ITableDataW))
      *ppv = static_cast<ITableDataW *>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)

  HRESULT GetSize(int *columns, int *rows) override {
    if (!table) return E_FAIL;
    if (columns) *columns = 3;
    if (rows) *rows = int(table->RecordCount());
    return S_OK;
  }
  const WCHAR *GetText(int column, int row) override;
  const WCHAR *GetColumnTitle(int column) override;

 private:
  const WCHAR *Decimal(LONG value);
  const R *Row(int row) const {
    return table && row >= 0 && UINT(row) < table->RecordCount() ? &table->Record(UINT(row)) : nullptr;
  }

  tTable<R> *table;
  bool owned;
  IUnknown *keeper = nullptr;
  WCHAR number[32] = {};
};

template <>
const WCHAR *iTable<RECORD_INDIVIDUALVALUES>::GetText(int column, int row);
template <>
const WCHAR *iTable<RECORD_INDIVIDUALVALUES>::GetColumnTitle(int column);
template <>
const WCHAR *iTable<RECORD_FIELDVALUES>::GetText(int column, int row);
template <>
const WCHAR *iTable<RECORD_FIELDVALUES>::GetColumnTitle(int column);

template <class R>
const WCHAR *iTable<R>::Decimal(LONG value) {
  char ascii[16];
  int n = std::snprintf(ascii, sizeof ascii, "%ld", static_cast<long>(value));
  for (int i = 0; i < n && i < 31; ++i) number[i] = WCHAR(ascii[i]);
  number[n < 31 ? n : 31] = 0;
  return number;
}
