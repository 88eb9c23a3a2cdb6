// iDataSourceFactory: the scripts' SQL Server data source. A data object without a
// connection text whose parts a script sets member by member (the same parts its page,
// dialog 202, edits); it opens a source through the plug-in object (Connect), runs commands,
// quotes values for SQL literals and reads a failed connection as a small table (iErrorTable).
#pragma once
#include <string>
#include <vector>

#include <interfaces/tabledata.h>

#include "automation/dispatch.h"
#include "datasource.h"
#include "minidb.h"
#include "objects/connecttext.h"
#include "objects/unk.h"
#include "grid/tableview.h"

class iQVSqlServerSourcePlugin;
class iPropertyPageDispatch;

class iDataSourceFactory final : public iExchangeData {
 public:
  // The plug-in object may be absent: Connect and PropertyPage then fail.
  explicit iDataSourceFactory(iQVSqlServerSourcePlugin *plugin);
  ~iDataSourceFactory() override;
  // Its page (IPropertyPage) and the scripting interfaces; nothing else.
  HRESULT QueryInterface(REFIID riid, void **ppv) override;

  static constexpr const WCHAR *kMembers =
      u"PropertyPage,Connect,Host,User,Password,DataBase,SQL,Error,ErrorTable,Command,EncodeValue,TimeOut";
  enum Member { kPropertyPage, kConnect, kHost, kUser, kPassword, kDataBase, kSQL, kError, kErrorTable, kCommand,
                kEncodeValue, kTimeOut };
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  HRESULT Construct(DISPPARAMS *params, VARIANT *result) override;

  // The connection text of the parts with the time-out option (the runner's time-out).
  std::u16string ConnectionText() const;

 private:
  HRESULT PartMember(CConnectText::Part part, WORD flags, DISPPARAMS *params, VARIANT *result);

  iQVSqlServerSourcePlugin *plugin;  // counted
  iPropertyPageDispatch *pageDispatch = nullptr;  // made on the first read, one reference
  std::u16string error;
};

// Every apostrophe doubled, for use inside an SQL string literal.
std::u16string EncodeSqlValue(const std::u16string &text);

// Title and value rows describing a connection; the password is shown as asterisks only.
class iErrorTable final : public bUnk, public vTableView {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  void AddRow(const std::u16string &title, const std::u16string &value) { rows.push_back({title, value}); }

  HRESULT GetSize(int *columns, int *rows) override;
  const WCHAR *GetText(int column, int row) override;
  HRESULT GetCellFlags(int, int, int *flags) override;
  const WCHAR *GetColumnTitle(int column) override;
  HRESULT GetColumnInfo(int column, int kind, int *value) override;
  // Column 1 (the values) is drawn in red.
  HRESULT PreDrawCell(HDC dc, int column, int row, const RECT *rect) override;

 private:
  struct ERRROW {
    std::u16string title, value;
  };
  std::vector<ERRROW> rows;
};
