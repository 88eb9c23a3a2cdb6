// The SQL Server module's data objects: iExchangeData (one connection text, its query run
// once, the result as a record set), iRecordMsSQL (one row of it), iExchangeDataDB (the
// connection parts one by one, and statements with bound values) and iCommitNotifier (the
// data objects' way back to the plug-in object that made them).
#pragma once
#include <mutex>
#include <vector>

#include <interfaces/exchange.h>
#include <interfaces/exchangeslots.h>
#include <interfaces/tabledata.h>

#include "automation/dispatch.h"
#include "minidb.h"
#include "objects/connecttext.h"
#include "objects/unk.h"
#include "objects/serverscan.h"
#include "windows/textspage.h"
#include "grid/tableview.h"

class iQVSqlServerSourcePlugin;

// Reference-counted; holds a plain pointer back to the plug-in object, cleared when it ends.
class iCommitNotifier final : public bUnk {
 public:
  explicit iCommitNotifier(iQVSqlServerSourcePlugin *owner) : plugin(owner) {}
  // Flushes the plug-in object's sources; E_FAIL once it has ended.
  HRESULT OnCommit();
  // Leaves `text` as the plug-in object's error text (IExchangeDataCommand::GetValue kind 2).
  void ReportError(const std::u16string &text);
  void Detach();

 private:
  std::mutex lock;
  iQVSqlServerSourcePlugin *plugin;
};

// Hands out a zero-ended copy from the allocator with its length; E_POINTER for a null argument.
HRESULT HandOutPart(const std::u16string &part, IMalloc *allocator, WCHAR **text, ULONG *length);

class iExchangeData : public bDispatch,
                      public bPartsInfo,
                      public vTableView,
                      public IRecordSetQV,
                      public IDataBaseCommandQV,
                      public biTextsPage {
 public:
  // Parses the text (SQL Server form) and, when it names a host, runs its query at once.
  iExchangeData(const WCHAR *connection, iCommitNotifier *notifier);
  ~iExchangeData() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bDispatch)

  // ---- scripting: "Name", "Begin" (to the first row: true when there is one), "Next" (the
  // current record, then on; null past the last); the text: the connection text as
  // GetConnectionText gives it ----
  static constexpr const WCHAR *kMembers = u"Name,Begin,Next";
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  HRESULT ToString(DISPPARAMS *params, VARIANT *result) override;

  // ---- ITableDataW: the result as a read-only grid (reads under the lock) ----
  HRESULT GetSize(int *columns, int *rows) override;
  HRESULT SetText(int column, int row, const WCHAR *text) override;  // S_FALSE: nothing is stored
  const WCHAR *GetText(int column, int row) override;
  const WCHAR *GetColumnTitle(int column) override;

  // ---- IExchangeDataInfo ----
  // The SQL Server form of the parts with the time-out option (the runner's time-out) and
  // without the password, which the module keeps in memory for the text's host and user.
  HRESULT GetConnectionText(IMalloc *allocator, WCHAR **text, ULONG *length) override;
  HRESULT SetConnection(const WCHAR *) override { return E_NOTIMPL; }
  // ---- IRecordSetQV over the runner's result ----
  HRESULT GetFieldName(LONG field, IMalloc *allocator, WCHAR **text, ULONG *length) override;
  HRESULT FindRecord(LONG, const WCHAR *, PFN_RECORD_MATCH, void *, IRecordSetQV **) override { return E_NOTIMPL; }
  // A record of empty values for every column, kept apart from the result.
  HRESULT NewRecord(IRecordQV **record) override;
  // Kept with the object; nothing is written to the server.
  HRESULT UpdateRecord(IRecordQV *record) override;
  HRESULT AddRecord(IRecordQV *) override { return E_NOTIMPL; }
  HRESULT GetRecordCount(ULONG *count) override;
  HRESULT MoveTo(ULONG position) override;
  HRESULT GetRecord(IRecordQV **record) override;
  HRESULT GetNextRecord(IRecordQV **record) override;

  // ---- IDataBaseCommandQV ----
  HRESULT Reserved3() override { return S_OK; }
  HRESULT Reserved4() override { return S_OK; }
  // Tells the plug-in object, which lets its cached sources go.
  HRESULT Commit() override;
  HRESULT Reserved6() override { return E_NOTIMPL; }
  // CMiniDB::ExecuteCommand over the object's connection parts.
  HRESULT ExecuteSQL(const WCHAR *text, ULONG length, EXCEPINFO *excep) override;
  HRESULT Reserved8() override { return E_FAIL; }

  // ---- the page (dialog 202): the connection parts, checked when a field loses focus ----
  HRESULT Validate() override;  // the query of the page values: S_OK when it gave a result
  HRESULT GetIconLocation(UINT, LPWSTR, UINT, int *, UINT *) override { return E_NOTIMPL; }
  void OnLoadValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void OnSaveValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void FillControls(HWND window) override;
  void ReadControls(HWND window) override;
  void OnCommand(WPARAM *wParam, LPARAM *lParam) override;
  void OnTimer(WPARAM *wParam, LPARAM *lParam) override;
  // 0: the controls into the values, 1: the values (and the error text) into the controls.
  void UpdateControls(int direction);
  // The runner's query of the values, under the lock.
  void Requery();
  bool IsResultShown() const { return true; }

  // The parts as SQL Server form without the option section (the cache's key).
  std::u16string CacheKey() const { return values.Build(false); }
  const CConnectText &Values() const { return values; }
  CMiniDB &Runner() { return runner; }
  std::mutex &Lock() { return lock; }
  iCommitNotifier *Notifier() const { return notifier; }

 private:
  friend class iRecordMsSQL;
  const WCHAR *Title() override;

 protected:
  // The scripting data source (iDataSourceFactory) sets the parts and runs the runner itself.
  CConnectText values;
  CServerScan scan;
  std::mutex lock;  // the runner and its result
  CMiniDB runner;

 private:
  std::vector<IRecordQV *> pending;
  class iRecordMsSQL *cached = nullptr;
  iCommitNotifier *notifier = nullptr;
};

class iRecordMsSQL final : public bDispatch, public IRecordQV {
 public:
  iRecordMsSQL(iExchangeData *source, LONG row) : data(source), row(row) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bDispatch)
  // ---- scripting: "length" (the column count), a column by its number or its name ----
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  // E_FAIL once detached, E_INVALIDARG for a column out of range.
  HRESULT GetValue(LONG field, IMalloc *allocator, WCHAR **text, ULONG *length) override;
  HRESULT SetValue(LONG, const WCHAR *, ULONG) override { return E_NOTIMPL; }
  bool Shared() const { return refcount.load() > 1; }
  void Detach() { data = nullptr; }
  void PointAt(LONG r) { row = r; }

 private:
  iExchangeData *data;  // not counted: the data object outlives what it holds
  LONG row;
};

// A new record's own values (NewRecord); nothing of it reaches the server.
class iChangeRecordMsSQL final : public bUnk, public IRecordQV {
 public:
  explicit iChangeRecordMsSQL(unsigned columns) : values(columns) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT GetValue(LONG field, IMalloc *allocator, WCHAR **text, ULONG *length) override;
  HRESULT SetValue(LONG field, const WCHAR *text, ULONG length) override;

 private:
  std::vector<std::u16string> values;
};

// The parts one by one (IExchangeDataDB) and statements with bound values
// (IExchangeDataParams). Independent of the data object it was copied from.
class iExchangeDataDB final : public bUnk, public bPartsDB, public IExchangeDataParams {
 public:
  iExchangeDataDB(const CConnectText &from, iCommitNotifier *notifier);
  ~iExchangeDataDB() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  // ---- IExchangeDataDB ----
  // Slot 3: every part as one SQL Server text without the option section.
  HRESULT GetDatabasePart(IMalloc *allocator, WCHAR **text, ULONG *length) override;
  HRESULT SetConnection(const WCHAR *text, LONG length) override;
  HRESULT GetSQL(IMalloc *a, WCHAR **t, ULONG *l) override { return HandOutPart(parts.SQL(), a, t, l); }
  HRESULT SetSQL(const WCHAR *text, LONG length) override { return Put(CConnectText::kSQL, text, length); }
  HRESULT GetUser(IMalloc *a, WCHAR **t, ULONG *l) override { return HandOutPart(parts.User(), a, t, l); }
  HRESULT SetUser(const WCHAR *text, LONG length) override { return Put(CConnectText::kUser, text, length); }
  HRESULT GetPassword(IMalloc *a, WCHAR **t, ULONG *l) override { return HandOutPart(parts.Password(), a, t, l); }
  HRESULT SetPassword(const WCHAR *text, LONG length) override { return Put(CConnectText::kPassword, text, length); }
  // 1 Host, 2 DataBase, 3 User, 4 Password; others E_INVALIDARG.
  HRESULT GetPart(ULONG part, IMalloc *allocator, WCHAR **text, ULONG *length) override;
  HRESULT SetPart(ULONG part, const WCHAR *text, LONG length) override;
  HRESULT Reserved13() override { return E_NOTIMPL; }
  HRESULT Reserved14() override { return E_NOTIMPL; }
  // ---- IExchangeDataParams ----
  HRESULT SetParameters(ULONG count, const VARIANT *values) override;
  HRESULT Run(REFIID riid, void **out) override;

  const CConnectText &Parts() const { return parts; }

 private:
  HRESULT Put(CConnectText::Part part, const WCHAR *text, LONG length);
  void ClearParameters();

  CConnectText parts;
  std::vector<VARIANT> parameters;
  iCommitNotifier *notifier = nullptr;
};
