// iRecordXLS (one record: pooled values read from a table row or set by the caller) and
// iRecordSetXLS (the table rows a search found).
#pragma once
#include <vector>
#include <interfaces/exchange.h>
#include <interfaces/tabledata.h>
#include "objects/recordlist.h"
#include "objects/strpool.h"
#include "objects/unk.h"

class iExchangeXLS;

// The identity that hands out the record object itself (this module's records only).
QV_DEFINE_GUID(IID_XlsRecordIdentity, 0x5BD242F3, 0x167D, 0x49FA, 0x8A, 0xA4, 0xB9, 0xE7, 0x98, 0x1B, 0x72, 0x2E);

class iRecordXLS : public bUnk, public IRecordQV {
 public:
  iRecordXLS() = default;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  // E_POINTER without out text, E_INVALIDARG without allocator; a field without value
  // E_FAIL (a field beyond the values first grows them to field + 1).
  HRESULT GetValue(LONG field, IMalloc *allocator, WCHAR **text, ULONG *length) override;
  // E_INVALIDARG for a null text or a field outside the values; else a pooled copy.
  HRESULT SetValue(LONG field, const WCHAR *text, ULONG length) override;

  // Binds to a table (a plain pointer) and a row: a new table sizes the values to its
  // column count; then each value is the table's text at the row (empty outside).
  void Bind(ITableDataW *table, int row);
  // The values of a table row of the source (no "sr", no sort).
  void BindTableRow(iExchangeXLS *source, UINT row);
  // Empties the values and forgets the table: the record answers nothing any more.
  void Forget();
  // The record object behind an interface of this module; null for another one.
  static iRecordXLS *Own(IRecordQV *record);
  UINT ValueCount() const { return UINT(values.size()); }
  const WCHAR *Value(UINT field) const { return field < values.size() ? values[field] : nullptr; }
  ITableDataW *Table() const { return table; }
  int Row() const { return row; }
  // True when only the holder keeps it (reference count 1).
  bool OnlyHeldOnce() const { return refcount.load() == 1; }

 private:
  std::vector<const WCHAR *> values;  // null: no value
  ITableDataW *table = nullptr;
  int row = -1;
  tStrPool<WCHAR> pool;
};

// A record set's current record: reused while nobody else holds it, else made anew.
iRecordXLS *ReuseRecord(iRecordXLS *&current);

class iRecordSetXLS : public bUnk, public vRecordList {
 public:
  // Holds a reference to the source for its whole life.
  iRecordSetXLS(iExchangeXLS *source, std::vector<UINT> rows);
  ~iRecordSetXLS() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  // E_POINTER; S_FALSE at or past the end; else the current record rebound to the row.
  HRESULT GetRecord(IRecordQV **record) override;
  // GetRecord, and on S_OK the position moves on by one.
  HRESULT GetNextRecord(IRecordQV **record) override;
  const std::vector<UINT> &Rows() const { return rows; }

 private:
  iExchangeXLS *source;
  std::vector<UINT> rows;  // table rows
  size_t position = 0;
  iRecordXLS *current = nullptr;
};
