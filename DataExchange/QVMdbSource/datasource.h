// iDataSource: one Access database connection of the MDB module. It holds the connection
// parts, runs the query in the broker program and offers the result table, read in place from
// the broker's shared section, as a grid table, a record set and to scripts; the project packer
// carries its database file along.
#pragma once
#include <string>

#include <interfaces/exchange.h>
#include <interfaces/plugin.h>
#include <interfaces/tabledata.h>

#include "automation/dispatch.h"
#include "brokerclient.h"
#include "objects/unk.h"
#include "partsobject.h"
#include "grid/tableview.h"

class iDataSource final : public bDispatch,
                          public vTableView,
                          public IRecordSetQV,
                          public bConnectionPartsObject,
                          public IPreparePack {
 public:
  iDataSource() = default;
  // The text is read into the parts; nothing runs yet.
  explicit iDataSource(const WCHAR *connection);
  ~iDataSource() override = default;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bDispatch)

  // Lets go of the previous result and runs the parts' query in the broker: S_OK when a
  // result table is mapped afterwards, E_FAIL otherwise.
  HRESULT RunQuery();
  bool HasResult() const { return hasResult; }
  // A caller other than the module's list holds the object.
  bool IsInUse() const { return refcount.load() > 1; }
  // Data rows of the result (0 without one).
  ULONG RecordCount() const { return hasResult ? query.Table().RecordCount() : 0; }
  ULONG Position() const { return position; }
  // How often a query went to the broker (test support).
  int QueryRuns() const { return queryRuns; }

  // ---- ITableDataW: the result as a read-only grid ----
  HRESULT GetSize(int *columns, int *rows) override;
  const WCHAR *GetText(int column, int row) override;
  const WCHAR *GetColumnTitle(int column) override;

  // ---- IRecordSetQV: the data rows as records ----
  HRESULT GetFieldName(LONG field, IMalloc *allocator, WCHAR **text, ULONG *length) override;
  HRESULT FindRecord(LONG, const WCHAR *, PFN_RECORD_MATCH, void *, IRecordSetQV **) override { return E_NOTIMPL; }
  HRESULT NewRecord(IRecordQV **) override { return E_NOTIMPL; }
  HRESULT UpdateRecord(IRecordQV *) override { return E_NOTIMPL; }
  HRESULT AddRecord(IRecordQV *) override { return E_NOTIMPL; }
  HRESULT GetRecordCount(ULONG *count) override;
  HRESULT MoveTo(ULONG position) override;
  HRESULT GetRecord(IRecordQV **record) override;
  HRESULT GetNextRecord(IRecordQV **record) override;

  // ---- IPreparePack: the database file ----
  HRESULT Begin(int) override { return S_OK; }
  HRESULT GetFileName(ULONG index, WCHAR *buffer, ULONG *size) override;
  HRESULT SetFileName(ULONG index, const WCHAR *path) override;

  // ---- scripting: "DataBase", "SQL" (set with an argument, then the part), "Connect" (the
  // query: this object or null), "ErrorTable" (null); the value called with (column, row) gives
  // a cell's text, without arguments the number of records ----
  static constexpr const WCHAR *kMembers = u"DataBase,SQL,Connect,ErrorTable";
  enum Member { kDataBase, kSql, kConnect, kErrorTable };
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  HRESULT Construct(DISPPARAMS *params, VARIANT *result) override;
  HRESULT CallValue(DISPPARAMS *params, VARIANT *result) override;

 private:
  void OnPartChanged() override { queryFailed = false; }
  HRESULT OnConnectionRead(bool withSql) override { return withSql ? RunQuery() : E_FAIL; }
  // The implicit query of the operations that need a result: run once when there is none; a
  // query that failed is not run again until a part changes or the query is run explicitly.
  void EnsureResult();
  void ReleaseResult();
  HRESULT PartMember(std::u16string &part, DISPPARAMS *params, VARIANT *result);

  jet::CBrokerQuery query;
  bool hasResult = false;
  bool queryFailed = false;
  int queryRuns = 0;
  ULONG position = 0;
};

// The folder of the module's own file (ending with its separator): where the broker program is.
void SetModuleInstance(HINSTANCE instance);
std::u16string ModuleFolder();
