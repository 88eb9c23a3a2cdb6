// iDataSourceFactory: the data source a script gets from the plug-in's "DataSource": a full
// CSV source that a script points at a file ("FileName") and connects ("Connect").
#pragma once
#include <string>
#include "source.h"

class iExchangeCSVPlugIn;
class iPropertyPageDispatch;

class iDataSourceFactory : public iExchangeCSV {
 public:
  static constexpr const WCHAR *kMembers = u"PropertyPage,Connect,Error,FileName,SortColumn,UserLevel";
  enum Member { kPropertyPage, kConnect, kError, kFileName, kSortColumn, kUserLevel };

  // Holds a reference to the plug-in (null: a factory that cannot connect); the plug-in's
  // separator is the new source's.
  explicit iDataSourceFactory(iExchangeCSVPlugIn *plugin);
  ~iDataSourceFactory() override;

  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  // `new`: a factory of the same plug-in; an argument is parsed as its current connection.
  HRESULT Construct(DISPPARAMS *params, VARIANT *result) override;
  // The current connection's text.
  HRESULT ToString(DISPPARAMS *params, VARIANT *result) override;

  // The edited connection opened through the plug-in (cached there) as ITableDataW, sorted
  // by SortColumn when it is set; VT_NULL without connection or when it cannot be opened.
  HRESULT Connect(VARIANT *result);
  ULONG SortColumn() const { return sortColumn; }

 private:
  HRESULT PutFileName(DISPPARAMS *params);

  iExchangeCSVPlugIn *plugin;
  iPropertyPageDispatch *pageDispatch = nullptr;
  std::u16string error;
  ULONG sortColumn = ULONG(-1);
};
