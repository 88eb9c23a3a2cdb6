// iExchangeDataInfo: the MySQL module's connection object. It holds the five connection parts
// of one data source, shows them on its page (dialog 202: a host from the network, database,
// login, SQL and at once whether the query runs) and turns them into the MySQL form of the
// connection text. iDataSourceFactory: the scripts' data source, one connection object whose
// parts a script sets member by member and opens through the plug-in object.
#pragma once
#include <mutex>
#include <string>

#include <interfaces/exchange.h>

#include "objects/serverscan.h"
#include "automation/dispatch.h"
#include "mysqlconnection.h"
#include "objects/connecttext.h"
#include "objects/unk.h"
#include "windows/textspage.h"

class iExchangeMySQLPlugIn;
class iPropertyPageDispatch;

class iExchangeDataInfo final : public bUnk, public IExchangeDataInfo, public biTextsPage {
 public:
  // A text that is not empty is read as the MySQL form.
  explicit iExchangeDataInfo(const WCHAR *connection);
  ~iExchangeDataInfo() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  // ---- IExchangeDataInfo ----
  // The MySQL form of the parts without the password (the text callers store), from the
  // allocator with room for 8 characters more.
  HRESULT GetConnection(IMalloc *allocator, WCHAR **text, ULONG *length) override;
  HRESULT SetConnection(const WCHAR *text) override;

  // ---- the page ----
  // S_OK when the parts' query runs.
  HRESULT Validate() override;
  // Reads the controls into the parts; the page always counts as changed.
  HRESULT IsPageDirty() override;
  HRESULT GetIconLocation(UINT, LPWSTR, UINT, int *, UINT *) override { return E_NOTIMPL; }
  void OnLoadValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void OnSaveValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void FillControls(HWND window) override;
  void ReadControls(HWND window) override;
  void OnCommand(WPARAM *wParam, LPARAM *lParam) override;
  void OnTimer(WPARAM *wParam, LPARAM *lParam) override;
  void OnNcDestroy() override;

  CConnectText Parts();
  void SetPart(CConnectText::Part part, const std::u16string &text);
  // The parts' query on the connection object: true when it ran; `error` the reason ("" then).
  bool LiveCheck(std::u16string *error);

 private:
  const WCHAR *Title() override;
  // 0: the controls into the parts, 1: the parts into the controls.
  void UpdateControls(int direction);
  // The live check's outcome on the page: the error box and, in the modal frame, "OK".
  void ShowCheck();

  std::mutex lock;  // the parts and the connection object
  CConnectText values;
  CMySQLConnection connection;
  CServerScan scan{nullptr};
};

class iDataSourceFactory final : public bDispatch {
 public:
  // The plug-in object may be absent (Connect and PropertyPage then fail); a text argument
  // gives the parts.
  iDataSourceFactory(iExchangeMySQLPlugIn *plugin, const WCHAR *connection);
  ~iDataSourceFactory() override;
  // Its page (IPropertyPage), then the scripting interfaces.
  HRESULT QueryInterface(REFIID riid, void **ppv) override;

  static constexpr const WCHAR *kMembers = u"PropertyPage,Connect,Host,User,Password,DataBase,SQL,Error,ErrorTable";
  enum Member { kPropertyPage, kConnect, kHost, kUser, kPassword, kDataBase, kSQL, kError, kErrorTable };
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  HRESULT Construct(DISPPARAMS *params, VARIANT *result) override;
  // The stored form: the connection text without the password.
  HRESULT ToString(DISPPARAMS *params, VARIANT *result) override;

  iExchangeDataInfo *Info() const { return info; }

 private:
  HRESULT PartMember(CConnectText::Part part, WORD flags, DISPPARAMS *params, VARIANT *result);

  iExchangeMySQLPlugIn *plugin;                   // counted
  iExchangeDataInfo *info;                        // one reference
  iPropertyPageDispatch *pageDispatch = nullptr;  // made on the first read, one reference
};

// The script exception of a member that needs the client library: "cannot load 'libmySQL.dll'".
HRESULT MissingClientLibrary(EXCEPINFO *excep);
