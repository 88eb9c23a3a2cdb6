// iExchangeMySQL: one MySQL connection text's SQL run through its own connection object, the
// stored result offered as a record set (IRecordSetQV), as a table (ITableDataW) and as a ready
// grid window (ITableEdit, ITableEditSettings: the object is itself the grid control); records
// are iRecordMySQL. Everything is read-only and every operation takes the object's lock.
// Scripts read it as the SQL Server module's data objects are read ("Begin", "Next", records
// by column number or name).
#pragma once
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <interfaces/exchange.h>
#include <interfaces/tabledata.h>

#include "automation/dispatch.h"
#include "grid/chart.h"
#include "mysqlconnection.h"
#include "objects/unk.h"
#include "grid/tableview.h"
#include <interfaces/treelist.h>

class iRecordMySQL;

class iExchangeMySQL : public bDispatch,
                       public IRecordSetQV,
                       public vTableView,
                       public ITableEditSettings,
                       public CChartControl {
 public:
  iExchangeMySQL();
  ~iExchangeMySQL() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bDispatch)

  // ---- scripting: "Name", "Begin" (to the first row: true when there is one), "Next" (the
  // current record, then on; null past the last) ----
  static constexpr const WCHAR *kMembers = u"Name,Begin,Next";
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;

  // Parses the MySQL form and opens it: S_OK with the result in hand, else E_FAIL.
  HRESULT Open(const WCHAR *connection);
  std::u16string ErrorText();

  // ---- IRecordSetQV ----
  HRESULT GetFieldName(LONG field, IMalloc *allocator, WCHAR **text, ULONG *length) override;
  HRESULT FindRecord(LONG, const WCHAR *, PFN_RECORD_MATCH, void *, IRecordSetQV **records) override;
  HRESULT NewRecord(IRecordQV **record) override;
  HRESULT UpdateRecord(IRecordQV *record) override;
  HRESULT AddRecord(IRecordQV *) override { return E_NOTIMPL; }
  HRESULT GetRecordCount(ULONG *count) override;
  HRESULT MoveTo(ULONG position) override;
  HRESULT GetRecord(IRecordQV **record) override;
  HRESULT GetNextRecord(IRecordQV **record) override;

  // ---- ITableDataW ----
  HRESULT GetSize(int *columns, int *rows) override;
  HRESULT SetText(int column, int row, const WCHAR *text) override;
  const WCHAR *GetText(int column, int row) override;
  const WCHAR *GetColumnTitle(int column) override;

  // ---- ITableEditSettings: the grid's column widths ----
  HRESULT GetColumnWidths(int *widths, int count) override;
  HRESULT SetColumnWidths(const int *widths, int count) override;

  // ---- ITableEdit: the grid window over the result (read-only; its own part, since its
  // SetText is not the table's) ----
  class CTableEditPart final : public ITableEdit {
   public:
    explicit CTableEditPart(iExchangeMySQL *owner) : owner(owner) {}
    HRESULT QueryInterface(REFIID riid, void **ppv) override { return owner->QueryInterface(riid, ppv); }
    ULONG AddRef() override { return owner->AddRef(); }
    ULONG Release() override { return owner->Release(); }
    // S_FALSE while there is no window.
    HRESULT GetWindow(HWND *window) override;
    HRESULT CreateWindowed() override { return E_FAIL; }
    HRESULT GetWindowRect(RECT *rect) override;
    // Moved and repainted.
    HRESULT Move(const RECT *rect) override;
    // The grid window: the style bits added to the grid's own.
    HRESULT Create(DWORD style, DWORD gridStyle, HWND parent, const RECT *rect) override;
    HRESULT TranslateAccelerator(MSG *) override { return E_NOTIMPL; }
    // The cached record goes; nothing is read (E_FAIL).
    HRESULT Load(IStream *stream) override;
    HRESULT Save(ISequentialStream *, DWORD, DWORD, WCHAR) override { return E_FAIL; }
    // The cached record goes; S_OK.
    HRESULT Clear() override;
    HRESULT FindOrAddColumn(const WCHAR *title, int *column) override;
    HRESULT AddRow(int *row) override;
    HRESULT GetRowCount(int *count) override;
    HRESULT GetText(int column, int row, IMalloc *allocator, WCHAR **text) override;
    // The text to the grid's data: S_OK when it takes it (the result never does), else E_FAIL.
    HRESULT SetText(int column, int row, const WCHAR *text) override;
    HRESULT SortByColumn(int) override { return E_FAIL; }
    HRESULT FindRow(const WCHAR *key, int occurrence, int column, const WCHAR **text) override;
    HRESULT IsModified() override { return S_FALSE; }
    HRESULT SetModified(BOOL) override { return S_OK; }

   private:
    iExchangeMySQL *owner;
  };

  // The grid's data: the result's cells, the column names as titles.
  class CDH final : public vChartDataDefaults {
   public:
    explicit CDH(iExchangeMySQL *owner) : owner(owner) {}
    void GetSize(int *columns, int *rows) override;
    const WCHAR *GetText(unsigned column, unsigned row) override;
    const WCHAR *GetColumnTitle(unsigned column) override;
    const WCHAR *GetRowTitle(unsigned) override { return u""; }
    int GetColumnInfo(unsigned index, int kind) override;

   private:
    iExchangeMySQL *owner;
  };

 private:
  HRESULT GetRecordLocked(IRecordQV **record);
  void DropCachedRecord();
  // The pooled copy of `text`, alive as long as the object.
  const WCHAR *Pooled(std::u16string text);

  // Shared with every record it makes: a record reads its values under it, also once the
  // object has gone.
  std::shared_ptr<std::recursive_mutex> lock = std::make_shared<std::recursive_mutex>();
  std::set<std::u16string> pool;
  std::vector<const WCHAR *> columnNames;
  // The same names for the records' scripting members, shared with the records.
  std::shared_ptr<const std::vector<std::u16string>> scriptNames = std::make_shared<std::vector<std::u16string>>();
  LONG currentRow = -1;
  ULONG rowCount = 0;
  iRecordMySQL *cached = nullptr;
  CMySQLConnection connection;
  CDH dataHandler{this};
  CTableEditPart tableEdit{this};
};

class iRecordMySQL final : public bDispatch, public IRecordQV {
 public:
  iRecordMySQL(iExchangeMySQL *owner, LONG row, std::shared_ptr<std::recursive_mutex> lock)
      : owner(owner), row(row), lock(std::move(lock)) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bDispatch)
  // ---- scripting: "length" (the number of values), a value by its column's number or name ----
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  HRESULT GetValue(LONG field, IMalloc *allocator, WCHAR **text, ULONG *length) override;
  HRESULT SetValue(LONG field, const WCHAR *text, ULONG length) override;

  bool Shared() const { return refcount.load() > 1; }
  // These three under the owner's lock. Another owner or row: the values go.
  void PointAt(iExchangeMySQL *to, LONG r);
  void Empty() { values.clear(); }
  std::vector<std::u16string> values;
  std::shared_ptr<const std::vector<std::u16string>> names;  // the columns' names

 private:
  iExchangeMySQL *owner;  // not counted; compared, never called
  LONG row;
  std::shared_ptr<std::recursive_mutex> lock;  // the owner's
};
