// iDataSourceFactory: the data source a script gets from the plug-in's "DataSource": a full
// Excel source that a script points at a workbook and connects through the plug-in.
#pragma once
#include <string>
#include "source.h"

class iExchangeXLSPlugIn;
class iPropertyPageDispatch;

class iDataSourceFactory : public iExchangeXLS {
 public:
  static constexpr const WCHAR *kMembers =
      u"PropertyPage,Connect,Error,FileName,Sheet,HeaderRow,SkipRows,SortColumn,FilterFactory";
  enum Member { kPropertyPage, kConnect, kError, kFileName, kSheet, kHeaderRow, kSkipRows, kSortColumn, kFilterFactory };

  // Holds a reference to the plug-in (null: a factory that cannot connect).
  explicit iDataSourceFactory(iExchangeXLSPlugIn *plugin);
  ~iDataSourceFactory() override;

  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  // `new`: a factory of the same plug-in; an argument is parsed as its edited connection.
  HRESULT Construct(DISPPARAMS *params, VARIANT *result) override;
  // The edited connection's text.
  HRESULT ToString(DISPPARAMS *params, VARIANT *result) override;

  // The edited connection opened through the plug-in as ITableDataW, sorted by SortColumn
  // when it is set; VT_NULL when it cannot be opened.
  HRESULT Connect(VARIANT *result);

 private:
  // A number part of the edited connection: written from the argument (the fallback when it
  // does not convert), read as a number (the fallback when missing or empty).
  HRESULT NumberPart(const WCHAR *part, int fallback, WORD flags, DISPPARAMS *params, VARIANT *result);

  iExchangeXLSPlugIn *plugin;
  iPropertyPageDispatch *pageDispatch = nullptr;
  std::u16string error;
  ULONG sortColumn = ULONG(-1);
};
