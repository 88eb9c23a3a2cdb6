// iExchangeCSVRecordSet: the dispatchable record set a CSV source hands out for IRecordSetQV:
// its record walk is the source's, and its grid shows the records with the computed columns.
#pragma once
#include <vector>
#include <interfaces/exchange.h>
#include <interfaces/tabledata.h>
#include "automation/dispatch.h"
#include "grid/tableview.h"

class iExchangeCSV;

class iExchangeCSVRecordSet : public bDispatch, public IRecordSetQV2, public vTableView {
 public:
  // Keeps the source alive and copies of its view and record flags as they are now.
  iExchangeCSVRecordSet(iExchangeCSV *source, std::vector<ULONG> view, std::vector<DWORD> flags);
  ~iExchangeCSVRecordSet() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDispatch::AddRef(); }
  ULONG Release() override { return bDispatch::Release(); }

  // ---- IRecordSetQV2: the source's own ----
  HRESULT GetFieldName(LONG field, IMalloc *allocator, WCHAR **text, ULONG *length) override;
  HRESULT FindRecord(LONG field, const WCHAR *text, PFN_RECORD_MATCH match, void *user,
                     IRecordSetQV **records) override;
  HRESULT NewRecord(IRecordQV **record) override;
  HRESULT UpdateRecord(IRecordQV *record) override;
  HRESULT AddRecord(IRecordQV *record) override;
  HRESULT GetRecordCount(ULONG *count) override;
  HRESULT MoveTo(ULONG position) override;
  HRESULT GetRecord(IRecordQV **record) override;
  HRESULT GetNextRecord(IRecordQV **record) override;
  HRESULT RemoveRecord(IRecordQV *record) override;

  // ---- ITableDataW: the fields of the source's records; rows are record numbers ----
  // The field count and the source's current number of view entries.
  HRESULT GetSize(int *columns, int *rows) override;
  // Read-only.
  HRESULT SetText(int, int, const WCHAR *) override { return E_FAIL; }
  // The cell, "true"/"false" for a computed field, else the empty text.
  const WCHAR *GetText(int column, int row) override;
  // The header name; "SourceProhibited" and "TargetProhibited" after the columns when the set
  // has the computed columns.
  const WCHAR *GetColumnTitle(int column) override;

  // The source's own column operation.
  HRESULT AddColumn(const WCHAR *name, int *index);
  // 2 when the copied flags were not empty (the computed columns), else 0.
  int ExtraColumns() const { return extra; }
  const std::vector<ULONG> &ViewCopy() const { return view; }

 private:
  iExchangeCSV *source;
  std::vector<ULONG> view;
  std::vector<DWORD> flags;
  int extra;
};
