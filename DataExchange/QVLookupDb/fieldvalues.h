// The field values of one language: every stored value of the language (CIndividualValuesAll),
// its join with the language's field definitions (CIndividualFieldValues: one row per field and
// distinct value, the names and types the condition checker works with), and the entry-id
// filter over combined term rows (CFilterFields).
#pragma once
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "lookupquery.h"
#include "lookuptables.h"

struct _RECORD_TERMINOLOGIE;

// A filter callback: 1 when a row passes.
template <class R>
class vtSQL_WHERE {
 public:
  virtual ~vtSQL_WHERE() = default;
  virtual int Test(const R &row) = 0;
};

// Every individual value of one language (QV_GetIndividualValues). A failed call leaves the
// table empty with the call's error.
class CIndividualValuesAll : public vtSQLTable<RECORD_INDIVIDUALVALUES>, public CErrorInfos {
 public:
  // Reads the values at once; with a worker, reading stops before the next row once the worker
  // is told to stop.
  CIndividualValuesAll(CStringPool *pool, iTableFactory *factory, LONG lcid, vThreadHost *worker);
  LONG Lcid() const { return lcid; }

 protected:
  bool BeginRows(ULONG n) override;
  HRESULT AddRow(IRecordQV *record) override;

 private:
  CLookUpQuery query;
  LONG lcid;
};

// The field-value join of one language: {field id, field name, value text, field type}, sorted by
// field id and value with one row of each equal pair.
class CIndividualFieldValues : public tTable<RECORD_FIELDVALUES>,
                               public vtSQL_JOIN<RECORD_INDIVIDUALVALUES, RECORD_INDIVIDUALFIELDS> {
 public:
  void Add(const RECORD_INDIVIDUALVALUES &value, const RECORD_INDIVIDUALFIELDS &field) override;
  void Begin(const tTable<RECORD_INDIVIDUALFIELDS> &fields, vThreadHost *host) override;
  int End() override;
  void Empty() {
    count = 0;
    Unindex();
  }
  // The first row whose field name is the text exactly, or null. The names are indexed, so a
  // look-up costs the name's length, not the table's.
  const RECORD_FIELDVALUES *FindName(const WCHAR *name) const;

 private:
  void Unindex() {
    std::lock_guard<std::mutex> held(indexLock);
    index.clear();
    indexed = false;
  }
  // Built on first use for the rows there are then, again once the rows have changed.
  void Index() const;

  mutable std::mutex indexLock;
  mutable std::unordered_map<std::u16string_view, UINT> index;  // name -> its first row
  mutable bool indexed = false;
  mutable UINT indexedCount = 0;
};

// Pairs of (entry id, term id); a combined row passes when its entry id and target term id are
// among them.
class CFilterFields : public tTable<RECORD_ENTRYID>, public vtSQL_WHERE<_RECORD_TERMINOLOGIE> {
 public:
  void Add(LONG entryId, LONG termId) {
    Append({entryId, termId});
    sorted = false;
  }
  void Empty() {
    count = 0;
    sorted = true;
  }
  int Test(const _RECORD_TERMINOLOGIE &row) override;

 private:
  bool sorted = true;
};
