// vRecordList: a record set that only hands out its records one after the other (the
// records a search found): GetRecord and GetNextRecord are the derived object's; field
// names, searching, new and changed records, the count and moving are not offered
// (E_NOTIMPL).
#pragma once
#include <interfaces/exchange.h>

class vRecordList : public IRecordSetQV {
 public:
  HRESULT GetFieldName(LONG, IMalloc *, WCHAR **, ULONG *) override { return E_NOTIMPL; }
  HRESULT FindRecord(LONG, const WCHAR *, PFN_RECORD_MATCH, void *, IRecordSetQV **) override { return E_NOTIMPL; }
  HRESULT NewRecord(IRecordQV **) override { return E_NOTIMPL; }
  HRESULT UpdateRecord(IRecordQV *) override { return E_NOTIMPL; }
  HRESULT AddRecord(IRecordQV *) override { return E_NOTIMPL; }
  HRESULT GetRecordCount(ULONG *) override { return E_NOTIMPL; }
  HRESULT MoveTo(ULONG) override { return E_NOTIMPL; }

 protected:
  ~vRecordList() = default;
};
