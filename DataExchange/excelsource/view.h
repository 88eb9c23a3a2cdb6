// iExchangeXLSfiltered: the rows of the source that passed its filters, as a record set and
// as a table (the source's columns, then one column per flag filter that exists).
#pragma once
#include <vector>
#include <interfaces/exchange.h>
#include <interfaces/tabledata.h>
#include "grid/tableview.h"
#include "objects/unk.h"

class iExchangeXLS;
class iRecordXLS;

class iExchangeXLSfiltered : public bUnk, public IRecordSetQV, public vTableView {
 public:
  // Row flags and extra-column bits.
  enum : DWORD { kSourceProhibited = 1, kTargetProhibited = 2, kSourceCase = 8, kTargetCase = 16 };

  explicit iExchangeXLSfiltered(iExchangeXLS *source);
  ~iExchangeXLSfiltered() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bUnk::AddRef(); }
  ULONG Release() override { return bUnk::Release(); }

  // ---- IRecordSetQV ----
  HRESULT GetFieldName(LONG field, IMalloc *allocator, WCHAR **text, ULONG *length) override;
  HRESULT FindRecord(LONG field, const WCHAR *text, PFN_RECORD_MATCH match, void *user,
                     IRecordSetQV **records) override;
  // The current record bound to the view at row -1: one empty text per view column.
  HRESULT NewRecord(IRecordQV **record) override;
  HRESULT UpdateRecord(IRecordQV *record) override;
  HRESULT AddRecord(IRecordQV *) override { return E_NOTIMPL; }
  HRESULT GetRecordCount(ULONG *count) override;
  HRESULT MoveTo(ULONG position) override;
  HRESULT GetRecord(IRecordQV **record) override;
  HRESULT GetNextRecord(IRecordQV **record) override;

  // ---- ITableDataW: rows are indexes into the row list ----
  HRESULT GetSize(int *columns, int *rows) override;
  HRESULT SetText(int column, int row, const WCHAR *text) override;
  const WCHAR *GetText(int column, int row) override;
  const WCHAR *GetColumnTitle(int column) override;

  // Re-reads the source's sizes (zero when that fails) and shows every data row (in the
  // source's order at that time), without flags or extra columns.
  void Reset();
  // The outcome of a filter pass: the rows taken (table rows, so that a later sort of the
  // source moves no row in or out of the view), their flags and the
  // extra-column bits.
  void SetRows(std::vector<UINT> rows, std::vector<DWORD> flags, DWORD extra);
  // Lets go of the source: the current record is released, the sizes zeroed; from then on
  // every call that needs the source fails.
  void Detach();
  bool Detached() const { return source == nullptr; }
  bool OnlyHeldOnce() const { return refcount.load() == 1; }
  const std::vector<UINT> &Rows() const { return rows; }
  DWORD ExtraColumns() const { return extra; }

 private:
  // The extra column at a view column index (one of the bits), 0 for none.
  DWORD ExtraAt(int column) const;
  UINT ViewColumns() const;
  HRESULT GetRecordAt(IRecordQV **record);

  iExchangeXLS *source;
  std::vector<UINT> rows;  // table rows
  std::vector<DWORD> flags;
  DWORD extra = 0;
  int columns = 0, dataRows = 0;
  size_t position = 0;
  iRecordXLS *current = nullptr;
};
