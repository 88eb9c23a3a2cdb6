// The term filters of a MultiTerm source: ApplyTermFilters runs the six expressions of the
// connection text (compiled and run by the script filter module, against the term table's
// read-only language row objects) over every row, and iBigTableFiltered is the result: the
// kept rows with four flag columns behind the table's own.
#pragma once
#include <vector>

#include <interfaces/exchange.h>
#include <interfaces/scriptfilter.h>
#include <interfaces/tabledata.h>

#include "automation/dispatch.h"

class iBigTable;

enum : DWORD {
  TERMFLAG_SOURCE_PROHIBITED = 1,
  TERMFLAG_TARGET_PROHIBITED = 2,
  TERMFLAG_SOURCE_CASE = 4,
  TERMFLAG_TARGET_CASE = 8,
};

// E_POINTER without table, factory or out; E_FAIL for a table that is not a term table of
// this module; E_OUTOFMEMORY when the view cannot be made.
HRESULT ApplyTermFilters(IUnknown *table, IQVScriptFilterFactory *factory, const WCHAR *connection,
                         IRecordSetQV **out);

class iBigTableFiltered final : public bDispatch, public ITableDataW, public IRecordSetQV {
 public:
  iBigTableFiltered(iBigTable *table, std::vector<ULONG> rows, std::vector<DWORD> flags);
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDispatch::AddRef(); }
  ULONG Release() override { return bDispatch::Release(); }

  // ---- ITableDataW ----
  HRESULT GetSize(int *columns, int *rows) override;
  HRESULT SetSize(int, int) override { return E_NOTIMPL; }
  HRESULT SetText(int column, int row, const WCHAR *text) override;
  const WCHAR *GetText(int column, int row) override;
  HRESULT PasteCell(int column, int row, IDataObject *data) override;
  HRESULT Reserved2(void **out) override;
  HRESULT SetCellState(int column, int row, int state) override;
  HRESULT GetCellFlags(int column, int row, int *flags) override;
  const WCHAR *GetColumnTitle(int column) override;
  const WCHAR *GetRowTitle(int row) override;
  HRESULT GetColumnInfo(int, int, int *) override { return E_NOTIMPL; }
  HRESULT DrawCell(HDC dc, const RECT *rect, int column, int row, DWORD state) override;
  HRESULT Sort(int) override { return E_NOTIMPL; }
  HRESULT DeleteRow(int) override { return E_NOTIMPL; }
  HRESULT BeginEdit(int column, int row, const RECT *rect) override;
  HRESULT PreDrawCell(HDC dc, int column, int row, const RECT *rect) override;
  HRESULT PostDrawCell(HDC dc, int column, int row, const RECT *rect) override;
  HRESULT ResetView() override;
  HRESULT SaveView() override;

  // ---- IRecordSetQV ----
  HRESULT GetFieldName(LONG field, IMalloc *allocator, WCHAR **text, ULONG *length) override;
  HRESULT FindRecord(LONG, const WCHAR *, PFN_RECORD_MATCH, void *, IRecordSetQV **) override { return E_NOTIMPL; }
  HRESULT NewRecord(IRecordQV **record) override;
  HRESULT UpdateRecord(IRecordQV *record) override;
  HRESULT AddRecord(IRecordQV *record) override;
  HRESULT GetRecordCount(ULONG *count) override;
  HRESULT MoveTo(ULONG position) override;
  HRESULT GetRecord(IRecordQV **record) override;
  HRESULT GetNextRecord(IRecordQV **record) override;

  // E_INVALIDARG past the rows, E_FAIL for a flag column, else S_OK with the table's row.
  HRESULT MapCell(int column, int row, int *mapped) const;

 private:
  ~iBigTableFiltered() override;

  iBigTable *table;
  std::vector<ULONG> rowMap;
  std::vector<DWORD> flags;
  ULONG current = 0;
  int tableColumns = 0, tableRows = 0;
};
