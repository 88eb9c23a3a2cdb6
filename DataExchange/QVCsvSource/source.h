// iExchangeCSV: one open CSV word list (its connection, table, record view, records, values
// and commands), and iRecordCSV, one record read from it.
#pragma once
#include <string>
#include <vector>
#include <interfaces/exchange.h>
#include <interfaces/node.h>
#include <interfaces/plugin.h>
#include <interfaces/scriptfilter.h>
#include <interfaces/treelist.h>
#include "automation/dispatch.h"
#include "grid/tableview.h"
#include "csv/connecturi.h"
#include "csv/csvio.h"
#include "objects/hostdepends.h"
#include "objects/sourcenode.h"
#include "objects/strpool.h"
#include "objects/unk.h"
#include "objects/watchfile.h"
#include "windows/proppage.h"

// The CSV source's connection: the file path, "dr", "hr" and the four filter expressions.
class CCsvURI : public CConnectURI {
 public:
  CCsvURI() : CConnectURI(0) {}
  // A decimal part; `fallback` when absent or empty.
  int Number(const WCHAR *name, int fallback) const;
  // First data row (1 when absent, empty or below 1) and headline row (0 when absent or below 0).
  int FirstDataRow() const;
  int HeadlineRow() const;
  // True when one of "stf", "ttf", "spr", "tpr" is not empty.
  bool HasFilters() const;
};

// The plug-in identity the data source answers through IPersist.
QV_DEFINE_GUID(CLSID_CsvDataSource, 0x295C64AD, 0x5F55, 0x4E8C, 0x83, 0xAE, 0x90, 0x5F, 0xAC, 0x22, 0x96, 0xAB);
// The records' own identity: the data source takes back only its own records.
QV_DEFINE_GUID(IID_CsvRecordIdentity, 0x22B0128A, 0xD5BB, 0x46A8, 0x94, 0x9D, 0x81, 0x30, 0x98, 0x4E, 0xE1, 0xA0);

class iExchangeCSV;
class iFilterExternal;
class iTableEditControl;
class iExchangeDataEdit;
class iRecordData;

class iRecordCSV : public bUnk, public IRecordQV {
 public:
  // Record number -1: a new record with empty values.
  iRecordCSV(iExchangeCSV *source, LONG record);
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT GetValue(LONG field, IMalloc *allocator, WCHAR **text, ULONG *length) override;
  HRESULT SetValue(LONG field, const WCHAR *text, ULONG length) override;

  // Reads every value of the record again (the data source's lock held by the caller).
  void Fill(LONG record);
  // The data source lets go of the record: later reads of unread values fail.
  void Detach();
  LONG Record() const { return record; }
  void SetRecord(LONG number) { record = number; }
  size_t ValueCount() const { return values.size(); }
  // Null for a value not read or not set.
  const std::u16string *Value(size_t field) const { return field < values.size() && present[field] ? &values[field] : nullptr; }

 private:
  iExchangeCSV *source;
  LONG record;
  std::vector<std::u16string> values;
  std::vector<bool> present;
};

// The records a search found, in the sort order of the searched field.
class iRecordSetCSV : public bUnk, public IRecordSetQV {
 public:
  iRecordSetCSV(iExchangeCSV *source, std::vector<ULONG> records);
  ~iRecordSetCSV() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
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

 private:
  iExchangeCSV *source;
  std::vector<ULONG> records;  // record numbers
  size_t cursor = 0;
  iRecordCSV *cached = nullptr;
};

class iExchangeCSV : public bDispatch,
                     public IRecordSetQV2,
                     public vTableView,
                     public ITableEditSettings,
                     public IExchangeDataInfo,
                     public IExchangeDataCommand,
                     public IExchangeDataModify,
                     public IQVScriptFilterNotify,
                     public IPreparePack,
                     public IExchangeDataFileBased,
                     public vSourceNode,
                     public IPersist,
                     public bHostDepends,
                     public biPropertyPage,
                     public CWatchFile {
 public:
  iExchangeCSV();
  ~iExchangeCSV() override;

  // IRecordSetQV and IRecordSetQV2 give a new dispatchable record set over this source.
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bDispatch)

  // ---- scripting: "Edit", the table editor ----
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;

  // ---- ITableEditSettings: the widths of the grid's columns ----
  HRESULT GetColumnWidths(int *widths, int count) override;
  HRESULT SetColumnWidths(const int *widths, int count) override;

  // ---- IRecordSetQV2 (the full filtered set) ----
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

  // ---- ITableDataW: the record view over the table's own columns ----
  HRESULT GetSize(int *columns, int *rows) override;
  HRESULT SetText(int column, int row, const WCHAR *text) override;
  const WCHAR *GetText(int column, int row) override;
  const WCHAR *GetColumnTitle(int column) override;

  // ---- IExchangeDataInfo ----
  HRESULT GetConnection(IMalloc *allocator, WCHAR **text, ULONG *length) override;
  HRESULT SetConnection(const WCHAR *text) override;

  // ---- IExchangeDataCommand ----
  HRESULT SetValue(DWORD code, const void *data, ULONG size) override;
  HRESULT GetValue(DWORD code, void *buffer, ULONG *size) override;
  HRESULT GetObject(DWORD kind, REFIID riid, void **out) override;
  HRESULT Execute(DWORD command, DWORD_PTR first, DWORD_PTR second) override;

  // ---- IExchangeDataModify (GetObject 32): rows are record numbers ----
  HRESULT FindRows(const WCHAR *sourceText, const WCHAR *targetText, EXCHANGE_ROWS *rows) override;
  HRESULT SetFieldValue(const EXCHANGE_ROWS *rows, const WCHAR *column, const WCHAR *text) override;
  HRESULT RemoveColumn(const EXCHANGE_ROWS *rows, const WCHAR *column, BOOL confirm) override;
  HRESULT RenameColumn(const EXCHANGE_ROWS *rows, const WCHAR *oldName, const WCHAR *newName) override;

  // ---- IPersist ----
  HRESULT GetClassID(CLSID *clsid) override;

  // ---- IPreparePack: the one file a project package carries for this source ----
  HRESULT Begin(int) override { return S_OK; }
  HRESULT GetFileName(ULONG index, WCHAR *buffer, ULONG *size) override;
  HRESULT SetFileName(ULONG index, const WCHAR *path) override;

  // ---- INode: the script filter's node follows this one (its page) ----
  HRESULT GetNext(INode **node) override;

  // ---- IExchangeDataFileBased ----
  HRESULT GetExtension(ULONG index, IMalloc *allocator, WCHAR **text, ULONG *length) override;
  HRESULT GetTypeName(IMalloc *allocator, WCHAR **text, ULONG *length) override;

  // ---- IQVScriptFilterNotify: an expression changed on the script filter's page ----
  HRESULT FilterChanged(REFGUID kind) override;

  // ---- IHostDepends: the script filter's host services (its row object, this source) ----
  // The host is the page's too.
  HRESULT SetHost(IUnknown *host) override;
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override;

  // ---- the settings page (dialog 201): the file, headline and first record, column roles ----
  enum : UINT {
    kFileName = 2002,
    kBrowse = 2003,
    kHeadline = 2005,
    kFirstRecord = 2007,
    kSourceColumnList = 2009,
    kTargetColumnList = 2011,
    kSeparatorEdit = 2013,
  };
  using bDlg::Close;
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *buffer, int capacity) override;
  void OnLoadValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void OnSaveValues(IQVXmlDocument *, IQVXmlNode *) override {}
  // Shows the controls beyond the file name only above user level 0, then fills the page.
  void FillControls(HWND window) override;
  // The file name and the separator from the controls.
  void ReadControls(HWND window) override;
  void OnCommand(WPARAM *wParam, LPARAM *lParam) override;
  // 0 (valid) only when the source and the target column are columns of the table.
  HRESULT Validate() override;
  HRESULT GetHint(WCHAR **hint) override {
    if (hint) *hint = nullptr;
    return E_NOTIMPL;
  }
  // "hr" of the edited connection; with refill the headline list is filled again. The first
  // record follows a headline at or below it.
  void SetHeadline(int headline, bool refill);
  // "dr" of the edited connection (1 for 0 or below); with refill the first-record list.
  void SetFirstRecord(int first, bool refill);
  // The lists and values of the page from the object.
  void FillPage();

  // ---- the file watch: a change of the file reloads it, unless the table has unsaved edits ----
  void OnFileChanged(const std::u16string &path) override;
  // On the grid window's thread: the reload a change of the watched file asked for.
  void ReloadWatchedFile();
  // Set after every change notice the watch handled (for callers that wait for it).
  void SetChangeNotice(HANDLE event) { changeNotice = event; }

  // ---- the object's own operations ----
  // Loads the file with the filters of `filters`; E_FAIL (nothing changed) when it cannot be
  // read, E_FAIL with an empty table when it has no column name.
  HRESULT OpenFile(const WCHAR *path, const CCsvURI &filters);
  // Loads the connection's file with its filters; on success it becomes the current connection.
  HRESULT Reopen(CCsvURI &connection);
  // Writes the table (at least its header) safely over the file: the failure is answered and
  // the table stays modified. A table without columns is not written (E_FAIL), nor one that
  // could not be read whole back over the file it was read from (ERROR_INVALID_DATA).
  HRESULT SaveToFile(const WCHAR *path, bool rewatch = true);
  // Later saves write the encoding the table was read in (UTF-16LE for a table not read).
  void KeepLoadedEncoding() { table.SetWriteEncoding(table.LoadedEncoding()); }
  // A cell by record number: S_OK for a change, S_FALSE for an equal text, else the failure.
  HRESULT SetCell(int column, int record, const WCHAR *text);
  // A cell's copy from the allocator; E_FAIL outside the records.
  HRESULT GetCell(int column, int record, IMalloc *allocator, WCHAR **text);
  // Finds or appends a column (empty cells); -1 for an empty name.
  int EnsureColumn(const WCHAR *name);
  // As EnsureColumn, for the record set's own column operation: E_INVALIDARG for an empty name.
  HRESULT AddColumn(const WCHAR *name, int *index);
  void ClearTable();
  // Stops the watch, empties the table and clears the modified bit.
  void Close();
  // Close, then the table from the stream (separator detected, CR LF lines): S_OK when it gave
  // a table with columns, else E_FAIL (empty table); E_POINTER for no stream. No records are
  // offered before the filters are applied again.
  HRESULT LoadFromStream(IStream *stream);
  // The table (pending rows merged) with the configured separator and CR LF lines; E_FAIL for a
  // table without columns, else S_OK or the stream's failure. The modified bit stays.
  HRESULT SaveToStream(ISequentialStream *stream);
  // One more table row of empty cells; *row = its number. E_FAIL without columns.
  HRESULT AppendRow(ULONG *row);
  // The table's rows (the lines after the header line).
  HRESULT GetRowCount(ULONG *rows);
  // Removes record `record` (its table line); E_INVALIDARG outside the records.
  HRESULT RemoveRecordAt(ULONG record);
  bool IsModified() const { return modified; }
  void SetModified(bool on) { modified = on; }
  ULONG RecordCount() const;
  ULONG ColumnCount() const { return table.ColumnCount(); }
  // The text of field `field` of record `record` (computed fields included); the empty text
  // outside the table.
  const WCHAR *FieldText(ULONG field, ULONG record);
  ULONG FieldCount();
  const CCsvURI &CurrentConnection() const { return current; }
  const CCsvURI &EditedConnection() const { return edited; }
  const std::vector<ULONG> &View() const { return view; }
  // Prohibited columns are offered while they are not switched off and the script filter can be had.
  bool ProhibitedColumnsAvailable();
  // The script filter's factory, loaded on first need and given the connection's expressions
  // (E_FAIL when it cannot be had).
  HRESULT EnsureFilterFactory(bool setExpressions);
  IQVScriptFilterFactory *FilterFactory() const { return factory; }
  // The record flags (bit 0 source, bit 1 target prohibited), one per record the filters ran over.
  const std::vector<DWORD> &RecordFlags() const { return recordFlags; }
  // The header name of a column (not the headline row's cell); the empty text past the header.
  const WCHAR *HeaderName(ULONG column) const;
  WCHAR Separator() const { return separator; }
  // The table editor's data for a term pair: the table's records (pending rows merged first).
  void FillRecordData(iRecordData *data, const std::u16string &sourceTerm, const std::u16string &targetTerm);
  // A new record read from record number `record` (not the cached one); E_FAIL outside.
  HRESULT RecordAt(LONG record, IRecordQV **out);
  LCID SourceLanguage() const { return sourceLanguage; }
  LCID TargetLanguage() const { return targetLanguage; }
  // The settings page's user level (its controls beyond the file name show above 0).
  int PageUserLevel() const { return int(userMode); }
  void SetPageUserLevel(int level) { userMode = DWORD(level); }
  // The grid of the table, made on first need; null when it cannot be made.
  iTableEditControl *EnsureGrid();
  // The grid shows the table again; its columns keep their widths.
  void RefreshGrid();

  // The grid's data: the raw table, every line after the header, without computed columns.
  class CDH : public vChartDataDefaults {
   public:
    explicit CDH(iExchangeCSV *owner) : owner(owner) {}
    void GetSize(int *columns, int *rows) override;
    // Only for the current column count: the rows of every column (new cells empty).
    int SetSize(unsigned columns, unsigned rows) override;
    int SetText(unsigned column, unsigned row, const WCHAR *text) override;
    const WCHAR *GetText(unsigned column, unsigned row) override;
    const WCHAR *GetColumnTitle(unsigned column) override;
    const WCHAR *GetRowTitle(unsigned) override { return u""; }
    int GetColumnInfo(unsigned index, int kind) override;

   private:
    iExchangeCSV *owner;
  };

  // The lock over table, view, flags and connections (re-entrant on its thread).
  void Lock() const;
  void Unlock() const;

 private:
  // An error entry in the host's log: the file's unsaved edits that a save did not keep.
  void LogUnsavedEdits(const std::u16string &path, HRESULT reason);
  void ApplyFilters(const CCsvURI &filters);
  // Added rows wait here until the table is handed out, searched, extended or saved.
  void AddRow(const std::vector<const WCHAR *> &values);
  void MergePending();
  HRESULT RemoveRow(UINT tableRow);
  // The record behind an IRecordQV of this module; null for a foreign one.
  static iRecordCSV *OwnRecord(IRecordQV *record);
  // Sorts the record rows (never the lines before the first record, nor the headline row) by
  // the cells of a column; the view is rebuilt after it.
  void SortRecords(UINT column);
  void SetFilterFactory(IQVScriptFilterFactory *factory, bool setExpressions);
  void SetExpressions(const CCsvURI &filters);
  iFilterExternal *RowObject();
  void SetCurrentRecord(ULONG position);
  HRESULT GetTextValue(const std::u16string &text, void *buffer, ULONG *size);
  int FindColumnExact(const WCHAR *name) const;

 protected:
  // The table gets `records` records (the lines before the first record stay, new cells
  // empty) and the filters run again; E_FAIL without columns.
  HRESULT SetRecordCount(ULONG records);
  CCsvURI current, edited;

 private:
  tStrPool<WCHAR> pool;
  dbcsvIO table;
  std::u16string misreadFrom;  // the file the table was read from when it could not take it whole
  std::vector<ULONG> view;
  std::vector<DWORD> recordFlags;
  LONG currentRecord = -1;
  int sortColumn = -1;
  std::vector<std::vector<const WCHAR *>> pending;
  int sourceColumn = 0, targetColumn = 1;
  LCID sourceLanguage = 0, targetLanguage = 0;
  DWORD flags = 0;  // bit 0: prohibited columns switched off
  WCHAR separator = u';';
  bool modified = false;
  iRecordCSV *cachedRecord = nullptr;
  IQVScriptFilterFactory *factory = nullptr;
  bool factoryTried = false;
  iFilterExternal *rowObject = nullptr;
  HANDLE mutex = nullptr;
  HANDLE changeNotice = nullptr;
  CDH dataHandler{this};
  iTableEditControl *grid = nullptr;
  iExchangeDataEdit *editor = nullptr;  // made by GetObject 1, one reference
};

// The export flavour: a new CSV file written from a term list.
class iExchangeCSVExport : public iExchangeCSV, public IExchangeDataExport {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bDispatch)
  // ---- IExchangeDataExport ----
  // Empties the table (nothing left to save).
  HRESULT Clear() override;
  HRESULT SaveToStream(IStream *stream) override { return iExchangeCSV::SaveToStream(stream); }
  // The connection becomes the source's; its file is written safely (the table at least with
  // its header; never one without columns). The watch follows the new file when it ran.
  HRESULT Export(const WCHAR *connection) override;
  // Appends the names not yet in the header (exact), with empty cells in every row.
  HRESULT AddColumns(const WCHAR *const *names, ULONG count) override;
  // ---- ITableDataW: rows are record numbers ----
  // The table gets `rows` records (new cells empty); the filters run again.
  HRESULT SetSize(int columns, int rows) override;
  HRESULT DeleteRow(int record) override;
};

// Holds the data source's lock for a scope.
class CCsvLock {
 public:
  explicit CCsvLock(const iExchangeCSV *source) : source(source) { source->Lock(); }
  ~CCsvLock() { source->Unlock(); }
  CCsvLock(const CCsvLock &) = delete;
  CCsvLock &operator=(const CCsvLock &) = delete;

 private:
  const iExchangeCSV *source;
};
