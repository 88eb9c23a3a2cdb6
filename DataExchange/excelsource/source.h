// iExchangeXLS: one worksheet of one workbook as a table of pooled texts, read and written
// through the spreadsheet program's automation ("Excel.Application").
#pragma once
#include <atomic>
#include <string>
#include <vector>
#include <win32/oleauto.h>
#include "automation/automate.h"
#include "connect.h"
#include <interfaces/exchange.h>
#include <interfaces/node.h>
#include <interfaces/plugin.h>
#include <interfaces/scriptfilter.h>
#include <interfaces/tabledata.h>
#include <interfaces/treelist.h>
#include "automation/dispatch.h"
#include "grid/tableview.h"
#include "objects/hostdepends.h"
#include "objects/sourcenode.h"
#include "objects/strpool.h"
#include "objects/unk.h"
#include "windows/proppage.h"
#include "objects/watchfile.h"
#include "update.h"

// Excel's member numbers used by the source.
enum : DISPID {
  XLDISP_VALUE = 6,
  XLDISP_SHEETS_COUNT = 118,
  XLDISP_SHEETS_ITEM = 170,
  XLDISP_WORKBOOKS_ADD = 181,
  XLDISP_SAVED = 298,
  XLDISP_QUIT = 302,
  XLDISP_ACTIVE_SHEET = 307,
  XLDISP_ACTIVE_WORKBOOK = 308,
  XLDISP_DISPLAY_ALERTS = 343,
  XLDISP_USED_RANGE = 412,
  XLDISP_SHEETS = 485,
  XLDISP_WORKBOOKS = 572,
  XLDISP_WORKBOOKS_OPEN = 682,
};

// SaveAs file formats: the binary workbook and the OOXML workbook.
enum : INT { XLFORMAT_WORKBOOK_NORMAL = -4143, XLFORMAT_OPENXML_WORKBOOK = 51 };

class iRecordXLS;
class iExchangeXLSfiltered;
class iFilterExternal;

// The data source's identity: IPersist answers it, and QueryInterface for it gives the
// object itself (the plug-in recognises its sources by it).
QV_DEFINE_GUID(CLSID_XlsDataSource, 0x3D6838D9, 0xAB92, 0x420F, 0x86, 0x31, 0xB4, 0xDD, 0x6D, 0x58, 0x96, 0xED);


// Results of numbered values: a text with its zero (TYPE_E_BUFFERTOOSMALL below twice its
// length plus 2 bytes, the size left as it was; else the size becomes twice the length),
// a 32-bit number (4 bytes).
HRESULT PutTextResult(const WCHAR *text, void *buffer, ULONG *size);
HRESULT PutUInt32Result(DWORD value, void *buffer, ULONG *size);

// How the source starts the spreadsheet program: "Excel.Application" through
// StartAutomationServer unless another starter is set (fuzz targets and tests set a stand-in
// of their own; null restores the default). Not for use while sources work.
typedef HRESULT (*PFN_START_SPREADSHEET)(IDispatch **application);
void SetSpreadsheetStarter(PFN_START_SPREADSHEET starter);

class CChartControl;

class iExchangeXLS : public bDispatch,
                     public IRecordSetQVUpdate,
                     public biPropertyPage,
                     public bHostDepends,
                     public vTableView,
                     public ITableEditSettings,
                     public vSourceNode,
                     public IPreparePack,
                     public IPersist,
                     public IExchangeDataInfo,
                     public IExchangeDataCommand,
                     public IQVScriptFilterNotify,
                     public CWatchFile,
                     public vXlsCommandDataInfo {
 public:
  // Source flags.
  enum : DWORD { kModified = 1, kLoaded = 2, kNewWorkbook = 4 };
  // Row flags.
  enum : BYTE { kRowChanged = 1, kRowNew = 2 };
  // The rows of a sheet in each workbook format: the binary workbook's and the OOXML workbook's.
  static constexpr ULONG kSheetRowsXls = 65536, kSheetRowsXlsx = 1048576;

  iExchangeXLS();
  iExchangeXLS(const iExchangeXLS &) = delete;
  iExchangeXLS &operator=(const iExchangeXLS &) = delete;
  // Saves what changed (save mode 0 only), stops the watch, clears the table.
  ~iExchangeXLS() override;

  // Loads the worksheet the connection names (passed by value); S_OK or E_FAIL.
  HRESULT Load(CConnectURI &connection);
  HRESULT Load(const WCHAR *text);
  // Writes the changed rows into the workbook the connection names. Only a save that wrote
  // them all clears the changed state; a changed row past the format's last sheet row fails
  // the save before anything is written.
  HRESULT Save(CConnectXLS &connection);
  HRESULT SaveLoaded();
  // Stops the watch, frees the table, empties both connections, clears the modified flag.
  HRESULT ClearTable();
  // Sets the source up to create a new workbook; E_FAIL for an empty text.
  HRESULT PrepareNewWorkbook(const WCHAR *text);
  // Splits the cells of a column at the first occurrence of the separator, from row
  // `firstRow` on and passing over row `headerRow` (none when negative).
  void SplitTerms(const WCHAR *separator, int column, size_t firstRow = 0, int headerRow = -1);
  UINT SetRowCount(UINT n);
  UINT SetColumnCount(UINT n);
  // The header row's cell (loaded connection), else a label of capital letters.
  const WCHAR *GetColumnTitle(UINT column);
  // The same over the edited connection's header row.
  const WCHAR *GetEditedColumnTitle(UINT column);
  void SetError(const WCHAR *text) { errorText = text ? text : u""; }
  const std::u16string &ErrorText() const { return errorText; }

  // ---- IRecordSetQVUpdate: a column by name (new workbooks only), the record count ----
  HRESULT Reserved1() override { return S_OK; }
  HRESULT Reserved2() override { return S_OK; }
  HRESULT Save() override;
  HRESULT Reserved4() override { return S_OK; }
  HRESULT AddColumn(const WCHAR *name, LONG *index) override;
  HRESULT SetRecordCount(ULONG n) override;

  // Edited connection equals the loaded one and the modified flag is clear.
  bool IsUnchanged() const;
  void SetModified(bool on);

  // ---- Data positions: table row = position + "sr" of the loaded connection ----
  // The rows before the records (negative "sr" counts as 0).
  UINT FirstRow() const { return UINT(loaded.GetFirstRow() < 0 ? 0 : loaded.GetFirstRow()); }
  // The data rows: the row count minus "sr", 0 when not larger.
  UINT DataRowCount() const { return RowCount() > FirstRow() ? RowCount() - FirstRow() : 0; }
  // The table row of a data position, through the sort index while it is as long as the
  // column; reads and writes of a position both go there.
  UINT TableRowOf(UINT column, UINT position) const;
  // ---- ITableDataW over data positions (each under the lock) ----
  // The view answers IRecordSetQV and ITableDataW (E_NOINTERFACE before the first filter
  // pass); the source's own parts; then the page's interfaces, then the scripting part's.
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bDispatch)

  // ---- scripting: "Name" ("DataSourceXML"); `new` gives another source ----
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  HRESULT Construct(DISPPARAMS *params, VARIANT *result) override;

  // ---- IPersist ----
  HRESULT GetClassID(CLSID *clsid) override;
  // ---- IPreparePack: the workbook a project package carries ----
  HRESULT Begin(int) override { return S_OK; }
  // E_INVALIDARG for an index other than 0, E_POINTER; TYPE_E_BUFFERTOOSMALL unless the
  // count is greater than the loaded path's length; the count becomes the length.
  HRESULT GetFileName(ULONG index, WCHAR *buffer, ULONG *size) override;
  // The path becomes the edited connection's, and the connection is set anew (reloads).
  HRESULT SetFileName(ULONG index, const WCHAR *path) override;
  // ---- INode: the script filter's node follows the source ----
  HRESULT GetNext(INode **node) override;
  // ---- IQVScriptFilterNotify: an expression changed on the script filter's page ----
  // E_FAIL without a factory, E_INVALIDARG for no kind; the changed expressions go into
  // both connections, and a change of the loaded one runs the filter pass.
  HRESULT FilterChanged(REFGUID kind) override;
  // ---- IHostDepends (the source's and its page's) ----
  HRESULT SetHost(IUnknown *host) override;
  // IQVScriptFilterDispatch: the row object at the record-set part's position; any other
  // interface goes up the page's host chain.
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override;

  // ---- the page's hooks (dialog 201) ----
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *, int) override { return 0; }
  void OnLoadValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void OnSaveValues(IQVXmlDocument *, IQVXmlNode *) override {}
  // Shows the controls of the page's mode, fills the lists and shows the values.
  void FillControls(HWND window) override;
  // "ss" from the sheet list, the values read back; a changed edited connection reloads.
  void ReadControls(HWND window) override;
  void OnCommand(WPARAM *wParam, LPARAM *lParam) override;
  // S_OK once a load completed, else E_FAIL; the hint is the last load failure's text.
  HRESULT Validate() override;
  HRESULT GetHint(WCHAR **hint) override;
  // The page's controls 114 to 119 show above user level 0, 124 to 129 at level 0.
  bool AdvancedPage() const;
  void SetPageUserMode(DWORD mode) { userMode = mode; }
  HWND PageWindow() const { return hwnd; }
  // Page parts, each doing nothing while the page has no window.
  void FillPageLists();
  void ShowPageValues();
  void ReadPageValues();
  // The separator box read into the loaded connection (the page marked changed when it differs).
  void ReadPageSeparator();
  // The page's own message asking for a command-state update: wParam a control's id (0 for
  // every control), lParam the direction (non-zero shows the values, 0 reads them back).
  static constexpr UINT kUpdatePageMessage = 0x8040;
  void OnUpdatePage(WPARAM *wParam, LPARAM *lParam);
  // One control's value shown or read back (the controls that exchange a value).
  void UpdatePageControl(UINT id, bool show);
  // The page's values read back before values 13 to 16 and 25 answer: on the page's own
  // thread only; other threads answer what the page took in when its controls changed.
  void TakePageValues();
  bool OnPageThread() const;
  // Loads a copy of the edited connection when it differs from the loaded one.
  bool ReloadFromPage();
  // A new header row (from the number edit or the list), with the first data row following it.
  void PageHeaderRowChanged(int row, bool fromEdit);
  void PageFirstRowChanged(int row, bool fromEdit);
  void PageBrowse();
  // The page's site is told that the page changed (PROPPAGESTATUS_DIRTY), when there is one.
  void TellSiteChanged();
  // The column count and the data rows; E_POINTER.
  HRESULT GetSize(int *columns, int *rows) override;
  // E_POINTER, E_INVALIDARG outside, S_FALSE for the text already there; else the cell
  // takes the pooled text and its row is marked changed.
  HRESULT SetText(int column, int position, const WCHAR *text) override;
  // The cell at a data position; the empty text outside the table.
  const WCHAR *GetText(int column, int position) override;
  const WCHAR *GetColumnTitle(int column) override { return column < 0 ? u"" : GetColumnTitle(UINT(column)); }
  HRESULT Sort(int column) override {
    SortByColumn(column);
    return S_OK;
  }

  // ---- The source's own record-set operations (the view passes them on) ----
  // A record set (iRecordSetXLS) of the rows FindRows takes; S_FALSE and none when it
  // takes none; E_POINTER, E_INVALIDARG, E_OUTOFMEMORY.
  HRESULT FindRecord(LONG column, const WCHAR *text, PFN_RECORD_MATCH match, void *user, IRecordSetQV **records);
  // A new record bound to the source's table at row -1 (one empty value per column).
  HRESULT NewRecord(IRecordQV **record);
  // The record's values go to the pending store: every call adds a record. E_INVALIDARG
  // for null or a record of another module.
  HRESULT UpdateRecord(IRecordQV *record);
  // Sorts the rows from "sr" on by the column's texts (ordinal), the pending records
  // committed first; a column outside leaves no sorted column.
  void SortByColumn(int column);
  int SortedColumn() const { return sortColumn; }
  const std::vector<UINT> &SortIndex() const { return sortIndex; }
  // The table rows whose cell in the column equals the text (ordinal), in sort order,
  // taken while the callback (cell, text, user) gives 0 (no callback: all); the column
  // is sorted first. E_INVALIDARG for a column outside, S_FALSE when none was taken.
  HRESULT FindRows(int column, const WCHAR *text, int (*match)(const WCHAR *, const WCHAR *, void *), void *user,
                   std::vector<UINT> &rows);
  // A record's values wait in the pending store (pooled, cut or padded to the column
  // count) until a sort, a save or a column addition commits them.
  void AppendPending(const WCHAR *const *values, UINT n);
  UINT PendingCount() const { return UINT(pending.size()); }
  // ---- IExchangeDataInfo ----
  // The edited connection's whole text in allocator memory; E_POINTER.
  HRESULT GetConnection(IMalloc *allocator, WCHAR **text, ULONG *length) override;
  // An empty text changes nothing (S_OK); else the text becomes the edited connection and
  // the workbook is loaded with a copy of it (the load's result).
  HRESULT SetConnection(const WCHAR *text) override;

  // ---- IExchangeDataCommand: numbered values over the loaded connection ----
  // 5, 6 texts; 11 to 14 numbers (13 and 14 clear the side's term text); 15, 16 column
  // names (the index becomes the first column of that title, -1 for none). E_POINTER,
  // E_INVALIDARG for a short number or another value.
  HRESULT SetValue(DWORD code, const void *data, ULONG size) override;
  HRESULT GetValue(DWORD code, void *buffer, ULONG *size) override;
  // Kind 1 E_NOINTERFACE; kinds 18 and 20 a property enumerator over the loaded column
  // names (18 without property columns, for its IPropertiesOfItem part; 20 with them) for
  // IPropertyENUM, else E_NOINTERFACE; other kinds E_INVALIDARG.
  HRESULT GetObject(DWORD kind, REFIID riid, void **out) override;
  HRESULT Execute(DWORD, DWORD_PTR, DWORD_PTR) override { return E_NOTIMPL; }

  // ---- The record-set part's own position (record r is table row r + "sr") ----
  // E_POINTER; the number of data rows.
  HRESULT GetRecordCount(ULONG *count);
  // S_FALSE without columns or past the data rows, else S_OK; the position is kept.
  HRESULT MoveTo(ULONG position);
  ULONG Position() const { return recordPosition; }
  // The column title in allocator memory with room for four characters more; E_POINTER,
  // E_INVALIDARG for a column outside the table.
  HRESULT GetFieldName(LONG column, IMalloc *allocator, WCHAR **text, ULONG *length);
  // The script filter can be had (values 21 to 24 and 26 to 29 need it).
  bool FilterAvailable() { return SUCCEEDED(EnsureFilterFactory()); }
  // ---- the script filter ----
  // A factory is held (and given the expressions) or made from QVScriptFilter and bound;
  // the loader's failure, E_FAIL when still none is held.
  HRESULT EnsureFilterFactory();
  // The held factory is let go (its host cleared) and the given one held, its host set to
  // the source's connector; with give it gets the expressions. Null lets go only.
  void SetFilterFactory(IQVScriptFilterFactory *factory, bool give);
  IQVScriptFilterFactory *FilterFactory() const { return factory; }
  // The six expressions of the loaded connection, kinds 1 to 6.
  void ApplyExpressions();
  // At least one of the six filter parts of the loaded connection is not empty.
  bool HasFilterParts() const;
  // The row object of the filter scripts (made when missing; null when it cannot be).
  iFilterExternal *RowObject();
  // The first column whose title (loaded header row) is the name; -1 for none.
  int FindColumnByTitle(const WCHAR *name);

  // The filter pass: the view (kept when only the source holds it, else detached and made
  // anew) shows the rows that pass; without filters every data row (S_FALSE).
  HRESULT RefreshView();
  // The view, null before the first pass (no reference).
  iExchangeXLSfiltered *View() const { return view; }

  // Table access (table rows, no "sr").
  UINT ColumnCount() const { return UINT(columns.size()); }
  UINT RowCount() const { return columns.empty() ? 0 : UINT(columns[0].size()); }
  const WCHAR *Cell(UINT column, UINT row) const;
  // Cell under the table lock.
  const WCHAR *LockedCell(UINT column, UINT row) const {
    CLock lock(this);
    return Cell(column, row);
  }
  // S_FALSE when the cell holds the text already; the row's changed bit is set.
  HRESULT SetCell(UINT column, UINT row, const WCHAR *text);
  BYTE RowFlag(UINT row) const { return row < rowFlags.size() ? rowFlags[row] : 0; }
  const std::vector<const WCHAR *> &SheetNames() const { return sheetNames; }
  DWORD Flags() const { return flags; }
  void SetSaveMode(DWORD mode) { saveMode = mode; }
  DWORD SaveMode() const { return saveMode; }
  CConnectXLS &EditedConnection() { return edited; }
  CXlsCommandData &LoadedConnection() { return loaded; }
  UINT InitCount() const { return initCount.Count(); }
  // Where the table's first cell stands in the sheet (1-based row and column).
  LONG OriginRow() const { return originRow; }
  LONG OriginColumn() const { return originColumn; }
  // The workbook file changed since it was loaded: the watch (started by a load) only
  // marks it, on its own thread; the next search reloads it here, unless the table holds
  // unsaved changes (those are not dropped; it stays marked).
  bool IsStale() const { return stale.load(); }
  // S_OK when it reloaded, S_FALSE when there was nothing to do or changes were kept.
  HRESULT ReloadIfStale();

  // The table lock (a mutex: re-entrant on its thread).
  void Lock() const;
  void Unlock() const;

  // vXlsCommandDataInfo
  const WCHAR *GetColumnName(int column) override { return GetEditedColumnTitle(UINT(column)); }

  // ---- ITableEdit: the source's own table-edit part (used inside, not handed out) ----
  class CTableEditPart final : public ITableEdit {
   public:
    explicit CTableEditPart(iExchangeXLS *owner) : owner(owner) {}
    HRESULT QueryInterface(REFIID riid, void **ppv) override { return owner->QueryInterface(riid, ppv); }
    ULONG AddRef() override { return owner->AddRef(); }
    ULONG Release() override { return owner->Release(); }
    // The page's window: S_FALSE when it is none.
    HRESULT GetWindow(HWND *window) override;
    HRESULT CreateWindowed() override { return E_FAIL; }
    // E_POINTER, E_FAIL without a window.
    HRESULT GetWindowRect(RECT *rect) override;
    // The page window moved and repainted; E_INVALIDARG for null, E_FAIL without a window.
    HRESULT Move(const RECT *rect) override;
    // The grid of the table (with the source's data handler) as a child of the parent.
    HRESULT Create(DWORD style, DWORD gridStyle, HWND parent, const RECT *rect) override;
    // The grid's keys while it has the focus: S_OK when the grid took the message, else S_FALSE.
    HRESULT TranslateAccelerator(MSG *message) override;
    // The grid shows the table again; E_NOTIMPL.
    HRESULT Load(IStream *stream) override;
    HRESULT Save(ISequentialStream *stream, DWORD flags, DWORD reserved, WCHAR separator) override;
    // The table emptied (as the source's own clear: no connection, nothing changed) and the
    // grid shown anew; S_OK.
    HRESULT Clear() override;
    HRESULT FindOrAddColumn(const WCHAR *title, int *column) override;
    HRESULT AddRow(int *row) override;
    // The table's rows ("sr" not subtracted).
    HRESULT GetRowCount(int *count) override;
    // The cell of a table row (no "sr", no sort) in allocator memory.
    HRESULT GetText(int column, int row, IMalloc *allocator, WCHAR **text) override;
    // A table row's cell: E_POINTER, E_INVALIDARG outside, S_FALSE for the same text; the row
    // is marked changed, so that the edit is written back.
    HRESULT SetText(int column, int row, const WCHAR *text) override;
    HRESULT SortByColumn(int column) override;
    HRESULT FindRow(const WCHAR *key, int occurrence, int column, const WCHAR **text) override;
    // 1 while unchanged (IsUnchanged), else 0.
    HRESULT IsModified() override { return owner->IsUnchanged() ? S_FALSE : S_OK; }
    HRESULT SetModified(BOOL flag) override;

   private:
    iExchangeXLS *owner;
  };
  ITableEdit *TableEdit() { return &tableEdit; }
  // ---- ITableEditSettings: the grid's column widths (E_FAIL without a grid) ----
  HRESULT GetColumnWidths(int *widths, int count) override;
  HRESULT SetColumnWidths(const int *widths, int count) override;
  // The grid, null until Create made it.
  CChartControl *Grid() const { return grid; }
  // The grid shows the table anew (after a load, a new workbook, committed records); called
  // on another thread than the grid's, the refresh is posted to the grid's thread.
  void RefreshGrid();

  // The grid's data: the table's records (sheet row = row + "sr", never through the sort).
  class CDH : public vChartDataDefaults {
   public:
    explicit CDH(iExchangeXLS *owner) : owner(owner) {}
    void GetSize(int *columns, int *rows) override;
    int SetText(unsigned column, unsigned row, const WCHAR *text) override;
    const WCHAR *GetText(unsigned column, unsigned row) override;
    const WCHAR *GetColumnTitle(unsigned column) override;
    // The row number as given.
    const WCHAR *GetRowTitle(unsigned row) override;
    int GetColumnInfo(unsigned index, int kind) override;

   private:
    iExchangeXLS *owner;
    WCHAR rowTitle[32] = {};
  };
  CDH &DataHandler() { return dataHandler; }

 protected:
  void OnFileChanged(const std::u16string &path) override;

 private:
  HWND PageControl(UINT id) const;
  void FillFirstRowList();
  void FillColumnLists();
  void SetSpinRanges();
  // Holds the table lock for its scope.
  class CLock {
   public:
    explicit CLock(const iExchangeXLS *owner) : owner(owner) { owner->Lock(); }
    ~CLock() { owner->Unlock(); }
    CLock(const CLock &) = delete;
    CLock &operator=(const CLock &) = delete;

   private:
    const iExchangeXLS *owner;
  };
  const WCHAR *ColumnTitle(UINT column, int headerRow);
  HRESULT ReadSheet(IDispatch *application, bool *readAll);
  HRESULT WriteSheet(IDispatch *application, CConnectXLS &connection);
  void FreeTable();
  // The pending records go into the table as new rows (flags 3).
  void CommitPending();

  CConnectXLS edited;
  CXlsCommandData loaded;
  tStrPool<WCHAR> pool;
  const WCHAR *empty = pool.Empty();  // the pooled empty text of every empty cell
  const WCHAR *Empty() const { return empty ? empty : u""; }
  std::vector<std::vector<const WCHAR *>> columns;
  std::vector<BYTE> rowFlags;
  std::vector<const WCHAR *> sheetNames;
  std::vector<std::vector<const WCHAR *>> pending;
  std::vector<UINT> sortIndex;
  int sortColumn = -1;
  iExchangeXLSfiltered *view = nullptr;
  IQVScriptFilterFactory *factory = nullptr;
  bool factoryTried = false;  // the module was asked once and could not give one
  CDH dataHandler{this};
  static MessageMap map_;
  static MessageMapEntry entries_[1];
  CTableEditPart tableEdit{this};
  CChartControl *grid = nullptr;
  bool pageBusy = false;      // the page writes its own controls: their notices are not edits
  iFilterExternal *rowObject = nullptr;
  ULONG recordPosition = 0;
  DWORD flags = 0;
  DWORD saveMode = 0;
  std::u16string errorText;
  CComInitCount initCount;
  HANDLE mutex = nullptr;
  LONG originRow = 1, originColumn = 1;
  std::atomic<bool> stale{false};
  WCHAR label[16] = {};
};

// Holds an Excel source's table lock for a scope.
class CXlsLock {
 public:
  explicit CXlsLock(const iExchangeXLS *source) : source(source) { source->Lock(); }
  ~CXlsLock() { source->Unlock(); }
  CXlsLock(const CXlsLock &) = delete;
  CXlsLock &operator=(const CXlsLock &) = delete;

 private:
  const iExchangeXLS *source;
};
