// iErrorList: the core's one store of findings. Check plug-ins and the run add to it
// through IErrorList; reports, the editor and scripts read it through IErrorListReport,
// the run's summary and the replacement and group enumerations. New entries wait in a
// pending list during a run and join the committed entries in the commit step.
#pragma once
#include <iterator>
#include <string>
#include <vector>
#include <interfaces/errorlist.h>
#include <interfaces/importfilter.h>
#include <interfaces/language.h>
#include <interfaces/plugin.h>
#include <interfaces/tabledata.h>
#include <interfaces/treelist.h>
#include "filetable.h"
#include "listpages.h"
#include "markuphost.h"
#include "tablesort.h"
#include "automation/dispatch.h"
#include "objects/alloc.h"
#include "objects/hostdepends.h"
#include "objects/strpool.h"
#include "objects/unk.h"
#include "windows/disparray.h"

class CProgressState;
class iErrrorListRow;
struct ICommentFiles;
struct IQVXmlDocument;
struct IQVXmlNode;
struct IFrameTable;
struct IFrameSegmentHTMLView;
struct IFrameHost;
struct IFrameStatus;
struct IFrameSegmentDisplay;
class CSegmentArray;
struct DISPLAY_REQUEST;

// One finding as the list keeps it. The list owns one reference to importFilter and one
// to plugIn; interned texts own nothing.
struct ERROR_ITEM {
  const WCHAR *sourceFile;
  const WCHAR *targetFile;  // the same pointer as sourceFile for a single document
  IUnknown *importFilter;
  int32_t segment;
  int32_t sourceStart, sourceEnd, targetStart, targetEnd;
  const WCHAR *errorType;
  const WCHAR *message;
  const WCHAR *value;
  int32_t param;
  int32_t weight;
  int32_t state;
  IUnknown *plugIn;
  int32_t sourceLcid, targetLcid;
  const WCHAR *comment;  // null for none
  int32_t externalMatch;
  int32_t errorGroup;
  const WCHAR *displayValue;
  const WCHAR *errorId;
  int32_t aux1, aux2;
  uint32_t matchFlags;
};

// The list's copy of a replacement.
struct REPLACE_ITEM {
  enum : uint32_t { kKey3 = 0x1, kKey4 = 0x2, kKeyId = 0x4, kFileIndex = 0x8 };
  uint32_t mask;
  int32_t kind;
  int32_t segment;
  int32_t key1, key2;
  const WCHAR *text;
  int32_t key3;
  int32_t entry;  // the entry it belongs to, -1 for none
  int32_t key4;
  GUID keyId;
  int32_t fileIndex;
};

// The creation record of the list's class factory function: two options, both 1.
struct ERRORLIST_CREATE {
  DWORD flags;
  DWORD option;
};

// The open project, a host service; its document list (IEnumProjectFiles, asked through the
// project's host look-up) gives a document's 0-based position in the project.
QV_DEFINE_GUID(IID_IProjectDocumentHost, 0x4296BAC3, 0xE5C6, 0x4FE5, 0x9C, 0xB3, 0xE2, 0x9A, 0x83, 0x6B, 0x5A, 0x8B);

// Internal identity query: the object itself (core code only).
QV_DEFINE_GUID(IID_iErrorListSelf, 0x5C1E7A20, 0x3B9D, 0x4E61, 0x9A, 0x0F, 0x6D, 0x2B, 0x81, 0x4C, 0xE7, 0x13);

// The two interfaces whose Reset would otherwise share one slot body.
struct vErrorSummarySet : IErrorSummarySet {
  HRESULT Reset() final { return ResetSummary(); }
  virtual HRESULT ResetSummary() = 0;
};
struct vErrorGroupEnum : IErrorGroupEnum {
  HRESULT Reset() final { return ResetGroupCursor(); }
  HRESULT Free(SEGMENT_DATA *segment, ERROR_INFO *info) final { return FreeGroupRecords(segment, info); }
  virtual HRESULT ResetGroupCursor() = 0;
  virtual HRESULT FreeGroupRecords(SEGMENT_DATA *segment, ERROR_INFO *info) = 0;
};
struct vReplacementEnum : IReplacementEnum {
  HRESULT GetCount(ULONG *count) final { return GetReplacementCount(count); }
  virtual HRESULT GetReplacementCount(ULONG *count) = 0;
};

// The table faces: the tree-list view's data and the grid's data share names with different
// arguments; these give the list's own members distinct names.
struct vTreeListData : ITreeListDataW {
  HRESULT GetColumnTitle(unsigned column, const WCHAR **text) final { return TreeColumnTitle(column, text); }
  HRESULT GetText(unsigned column, unsigned item, const WCHAR **text) final { return TreeGetText(column, item, text); }
  HRESULT SetText(unsigned column, unsigned item, const WCHAR *text) final {
    return StoreCellText(static_cast<int>(column), static_cast<int>(item), text);
  }
  HRESULT DrawCell(HDC, unsigned, unsigned, const RECT *) final { return E_NOTIMPL; }
  virtual HRESULT TreeColumnTitle(unsigned column, const WCHAR **text) = 0;
  virtual HRESULT TreeGetText(unsigned column, unsigned item, const WCHAR **text) = 0;
  virtual HRESULT StoreCellText(int column, int item, const WCHAR *text) = 0;
};
struct vTableDataW : ITableDataW {
  HRESULT SetText(int column, int row, const WCHAR *text) final { return GridSetText(column, row, text); }
  const WCHAR *GetText(int column, int row) final { return GridGetText(column, row); }
  const WCHAR *GetColumnTitle(int column) final { return GridColumnTitle(column); }
  HRESULT DrawCell(HDC dc, const RECT *rect, int column, int row, DWORD state) final {
    return GridDrawCell(dc, rect, column, row, state);
  }
  virtual HRESULT GridSetText(int column, int row, const WCHAR *text) = 0;
  virtual const WCHAR *GridGetText(int column, int row) = 0;
  virtual const WCHAR *GridColumnTitle(int column) = 0;
  virtual HRESULT GridDrawCell(HDC dc, const RECT *rect, int column, int row, DWORD state) = 0;
};

class iErrorList : public bDispatch,
                   public IErrorListReport,
                   public vErrorSummarySet,
                   public IErrorSummary,
                   public vReplacementEnum,
                   public vErrorGroupEnum,
                   public IReplacementIndex,
                   public IErrorListAccumulate,
                   public IDataContainer,
                   public IErrorListSaveInternal,
                   public IPreparePack,
                   public vTreeListData,
                   public vTableDataW,
                   public ITreeListDataDraw,
                   public ITreeListEvents,
                   public ITableDataNotify,
                   public ILangChangeNotify,
                   public viErrorList,
                   public vDispatchIndexArrayHost,
                   public vErrorNotify,
                   public bHostDepends {
 public:
  explicit iErrorList(const ERRORLIST_CREATE &create);
  ~iErrorList() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bDispatch)

  // Scripting: "Clear,Count,EditComment,EditError,NextError,ActiveImport,Selection,NoUI,Rows".
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD kind, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  // The scripting class's own slots after the class library's: column-state records (12 bytes
  // each) put on the table's layout, and a new, empty list made as this one was
  // (E_POINTER, E_OUTOFMEMORY, E_NOINTERFACE; VT_DISPATCH on success).
  virtual HRESULT SetColumnStateBlock(const void *records, ULONG bytes);
  virtual HRESULT NewEmptyList(VARIANT *out);

  // IErrorList
  HRESULT BeginFile(const WCHAR *source, const WCHAR *target, IUnknown *importFilter) override;
  HRESULT GetSourceFile(WCHAR *buffer, ULONG *length) override;
  HRESULT GetTargetFile(WCHAR *buffer, ULONG *length) override;
  HRESULT GetImportFilter(IUnknown **importFilter) override;
  HRESULT AddError(const ERROR_INFO *info) override;
  HRESULT Reserved() override { return S_OK; }
  HRESULT AddReplacement(const REPLACEMENT *replacement) override;
  HRESULT FindReplacement(REPLACEMENT *replacement) override;
  // IErrorListReport
  HRESULT GetErrorCount(ULONG *count) override;
  HRESULT GetError(ULONG index, ERROR_INFO *info) override;
  HRESULT GetReplacement(ULONG n, REPLACEMENT *replacement) override;
  HRESULT GetSourceFileName(ULONG index, WCHAR *buffer, ULONG *length) override;
  HRESULT GetTargetFileName(ULONG index, WCHAR *buffer, ULONG *length) override;
  HRESULT GetSourceSegment(ULONG index, IMalloc *allocator, WCHAR **text) override;
  HRESULT GetTargetSegment(ULONG index, IMalloc *allocator, WCHAR **text) override;
  HRESULT QueryExtension(REFIID riid, void **ppv) override;
  HRESULT GetSegmentTotal(ULONG *count) override;
  HRESULT GetWordCount(ULONG *count, LONG kind) override;
  HRESULT SetWordCount(ULONG count, LONG kind) override;
  HRESULT GetFileLanguages(ULONG index, LCID *source, LCID *target) override;
  HRESULT GetState(ULONG index, LONG *state) override;
  HRESULT SetComment(ULONG index, const WCHAR *text) override;
  HRESULT GetComment(ULONG index, IMalloc *allocator, WCHAR **text) override;
  // IErrorSummarySet, IErrorSummary
  HRESULT ResetSummary() override;
  HRESULT AddFile(const WCHAR *source, const WCHAR *target, LCID sourceLcid, LCID targetLcid) override;
  HRESULT GetCount(LONG kind, ULONG *count) override;
  HRESULT GetItem(LONG kind, ULONG index, void *buffer, ULONG *length) override;
  // IReplacementEnum
  HRESULT GetReplacementCount(ULONG *count) override;
  HRESULT GetAt(ULONG index, IMalloc *allocator, REPLACEMENT *replacement, ULONG *size) override;
  HRESULT Free(IMalloc *allocator, REPLACEMENT *replacement, ULONG size) override;
  // IErrorGroupEnum
  HRESULT ResetGroupCursor() override;
  HRESULT Next(LONG group, SEGMENT_DATA *segment, ERROR_INFO *info) override;
  HRESULT FreeGroupRecords(SEGMENT_DATA *segment, ERROR_INFO *info) override;
  // IReplacementIndex
  HRESULT FindEntry(const REPLACEMENT *replacement, LONG *entry) override;
  // IErrorListAccumulate
  // S_OK after a merge, E_FAIL when the source is no error list.
  HRESULT AddList(IUnknown *source, DWORD stateMask) override;
  HRESULT AddOne(const ERROR_INFO *info, DWORD stateFlags) override;
  HRESULT Drop(IUnknown *filterSource) override;
  HRESULT Collect(IUnknown *filterSource) override;
  // IDataContainer
  HRESULT IsDirty() override;
  HRESULT SetDirty(int dirty) override;
  HRESULT Save(IUnknown *document, IUnknown *element, IUnknown *host, const WCHAR *baseFolder) override;
  HRESULT Load(IUnknown *document, IUnknown *element, IUnknown *host, const WCHAR *baseFolder) override;
  // IErrorListSaveInternal
  HRESULT SaveResults(iProcessResults *results) override;
  HRESULT RestoreResults(iProcessResults *results) override;
  // IPreparePack
  HRESULT Begin(int packing) override;
  HRESULT GetFileName(ULONG index, WCHAR *buffer, ULONG *size) override;
  HRESULT SetFileName(ULONG index, const WCHAR *path) override;
  // The table faces (tabledata.cpp). GetSize serves both.
  HRESULT GetSize(int *columns, int *items) override;
  HRESULT TreeColumnTitle(unsigned column, const WCHAR **text) override;
  HRESULT TreeGetText(unsigned column, unsigned item, const WCHAR **text) override;
  HRESULT StoreCellText(int column, int item, const WCHAR *text) override;
  HRESULT GetItemInfo(unsigned column, unsigned item, int *flags) override;
  HRESULT GetParent(unsigned item, unsigned *parent) override;
  HRESULT GetTextColor(unsigned column, unsigned item, COLORREF *color) override;
  HRESULT GetExtent(unsigned column, unsigned item, int size[2]) override;
  HRESULT SetSize(int, int) override { return E_NOTIMPL; }
  HRESULT GridSetText(int column, int row, const WCHAR *text) override { return StoreCellText(column, row, text); }
  const WCHAR *GridGetText(int column, int row) override;
  const WCHAR *GridColumnTitle(int column) override;
  HRESULT PasteCell(int, int, IDataObject *) override { return E_NOTIMPL; }
  HRESULT Reserved2(void **) override { return E_NOTIMPL; }
  HRESULT SetCellState(int, int, int) override { return E_NOTIMPL; }
  HRESULT GetCellFlags(int column, int row, int *flags) override;
  const WCHAR *GetRowTitle(int row) override;
  HRESULT GetColumnInfo(int column, int kind, int *value) override;
  HRESULT GridDrawCell(HDC dc, const RECT *rect, int column, int row, DWORD state) override;
  HRESULT Sort(int) override { return E_NOTIMPL; }
  HRESULT DeleteRow(int) override { return E_NOTIMPL; }
  HRESULT BeginEdit(int, int, const RECT *) override { return E_NOTIMPL; }
  // The grid's drawing hooks are the tree-list view's.
  HRESULT PreDrawCell(HDC dc, int column, int row, const RECT *rect) override {
    return PreDrawCell(dc, static_cast<unsigned>(column), static_cast<unsigned>(row), rect);
  }
  HRESULT PostDrawCell(HDC dc, int column, int row, const RECT *rect) override {
    return PostDrawCell(dc, static_cast<unsigned>(column), static_cast<unsigned>(row), rect);
  }
  HRESULT ResetView() override;
  HRESULT SaveView() override;

  // ITreeListDataDraw (tableevents.cpp)
  HRESULT PreDrawCell(HDC dc, unsigned column, unsigned item, const RECT *cell) override;
  HRESULT PostDrawCell(HDC dc, unsigned column, unsigned item, const RECT *cell) override;
  // ITreeListEvents
  HRESULT OnUnselect(ITreeListView *view, unsigned item) override;
  HRESULT OnSelectItem(ITreeListView *view, unsigned item) override;
  HRESULT OnSelectionChanged(ITreeListView *view, const unsigned *items, unsigned count) override;
  HRESULT OnMouse(ITreeListView *view, unsigned message, unsigned column, unsigned item) override;
  HRESULT OnCollapsed(ITreeListView *view, unsigned item) override;
  HRESULT OnExpanded(ITreeListView *view, unsigned item) override;
  HRESULT CellEvent(ITreeListView *, unsigned, unsigned) override { return E_NOTIMPL; }
  HRESULT OnHeaderClick(ITreeListView *view, unsigned column) override;
  HRESULT OnCreated(HWND) override { return S_OK; }
  HRESULT OnDestroyed(HWND) override { return S_OK; }
  HRESULT OnBeforeLayout(ITreeListView *view, ITreeListDataW *data) override;
  HRESULT OnAfterLayout(ITreeListView *view, ITreeListDataW *data) override;
  // ITableDataNotify
  HRESULT OnSelectCell(int column, int row) override;
  HRESULT OnUnselect(int, int) override { return S_OK; }
  HRESULT OnSelectionChanged(const unsigned *columns, const unsigned *rows, unsigned count) override;
  HRESULT OnMouse(int column, int row, unsigned message) override;
  HRESULT OnDoubleClick(int column, int row) override;
  HRESULT ReservedNotify() override { return S_OK; }
  // ILangChangeNotify
  HRESULT LanguageChanged(LANGID language) override;

  // viErrorList (tablelayout.cpp); its first slot is IErrorList's Reserved.
  HRESULT GetResultPage(void **page) override;
  HRESULT GetFilterPage(void **page) override;
  HRESULT SetLanguages(int source, int target) override;
  HRESULT GetColumnInfo(unsigned id, void *info) override;
  HRESULT ApplyColumnStates(const void *states, unsigned count, IUnknown *table) override;
  HRESULT LoadLayout(IUnknown *table) override;
  HRESULT SaveLayout(IUnknown *table) override;
  HRESULT FilterEntries(IUnknown *filter, IUnknown *unused) override;
  HRESULT GetCurrentEntry(unsigned *entry) override;
  HRESULT GetEntrySegment(unsigned entry, SEGMENT_DATA *segment, IMalloc *allocator) override;
  HRESULT CleanReplacements(IUnknown *filter) override;
  HRESULT GetTableStyle(int style, int *out) override;

  // The table's selection as entries, in row order.
  const std::vector<LONG> &SelectedEntries() const { return selectedEntries; }

  // The result and filter pages (pagelink.cpp): made anew with the table data, released
  // when the list is cleared; null while there are none.
  iErrorList_CResultPage *ResultPage() const { return resultPage; }
  iErrorList_CFilterPage *FilterPage() const { return filterPage; }
  HRESULT FilterChanged() override;
  HRESULT ResultChosen() override;
  // The rows again from the entries that the filter page shows; the decided count anew.
  void RecountRows();
  // Whether the filter page lets an entry through (always without a filter page).
  bool EntryShown(ULONG entry) const;
  // The corrections of an entry (the result page's removal takes the first).
  bool HasReplacement(LONG entry) const;
  void RemoveReplacement(LONG entry);
  // The width table by display position and the display word ("ColAutoWidth").
  const int32_t *ColumnWidths() const { return columnWidths; }
  DWORD DisplayWord() const { return displayFlags; }
  bool LayoutPending() const { return layoutPending; }
  // The group headers' bold font while a view has the data; null otherwise.
  HFONT GroupFont() const { return groupFont; }
  // The result page's state code of the selection: -1 none, 0 to 5 the selected entries'
  // common state, 10 mixed.
  int SelectionStateCode() const { return selectionStateCode; }
  // The entry the last double click asked to open; -1 for none.
  LONG OpenedEntry() const { return openedEntry; }
  // Opens the entry as a double click on its row does.
  HRESULT OpenFinding(LONG entry) { return OpenEntry(entry); }
  // The background tint of a cell of an entry (0: none).
  COLORREF CellTint(int column, LONG entry) const;

  // The table's presentation (tabledata.cpp).
  // The rows again from all entries in entry order, with fresh titles and cell texts.
  void RebuildTable();
  // Sorts by the column identifier with the mode (the effective mode is 0 unless the
  // column is the last sort's); mode 2 groups columns 2 and 3.
  void SortBy(int column, int mode, bool refresh);
  // A header click at a visible position with the view's click count.
  void HeaderClick(int position, int clicks);
  void GroupBy(int column);
  void Ungroup();
  // The entry a row shows; -1 for a group header or a row outside the table.
  LONG RowEntry(ULONG row) const;
  ULONG RowCount() const { return static_cast<ULONG>(rows.size()); }
  int SortColumn() const { return sortColumn; }
  int SortMode() const { return sortMode; }
  bool Grouped() const { return grouped; }
  const std::vector<int> &VisibleColumns() const { return visibleColumns; }
  // The shown columns in display order (a grouping in place ends first).
  void SetVisibleColumns(const std::vector<int> &columns) {
    Ungroup();
    visibleColumns = columns;
  }
  // Bit 0: automatic column widths; bit 1: comments show as text instead of an icon.
  void SetDisplayFlags(DWORD flags) { displayFlags = flags; }
  ULONG ShownCount() const { return visibleRows; }

  // IHostDepends
  HRESULT SetHost(IUnknown *host) override;
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override;

  // For the core's own parts (the run, the table, the saved list).
  // Moves the pending entries behind the committed ones; nothing when committed already.
  void Commit();
  // Mode 0 empties the list.
  // forNewRun (mode 1 only): also drops the findings without a plug-in, the run's own, which
  // the new run reports again.
  void Clear(int mode, bool forNewRun = false);
  // The languages of the current document; kept for its documents in the file table.
  void SetFileLanguages(LCID source, LCID target);
  // The table's selection: the first selected row's entry and the number of rows.
  void SetSelection(LONG entry, ULONG rows);
  // The state-change rule for one entry (profile value 6 decides what may change).
  void ChangeState(LONG index, int32_t state);
  bool Modified() const { return dirty; }
  void SetModified(bool on) { dirty = on; }
  // The save of a list without user interface reports failures to the log only.
  void SetNoUI(bool on) { noUI = on; }
  // The delay before the progress window of a large save appears (milliseconds).
  void SetProgressDelay(DWORD milliseconds) { progressDelay = milliseconds; }
  // The progress of the save that is running; null otherwise.
  const CProgressState *SaveProgress() const { return saveProgress; }
  ULONG PendingCount() const { return static_cast<ULONG>(pending.size()); }
  ULONG DecidedCount() const { return decided; }
  const ERROR_ITEM *Entry(ULONG index) const { return index < entries.size() ? &entries[index] : nullptr; }
  CErrorFileTable &Files() { return files; }
  const DWORD *CreateOptions() const { return options; }

  // The state change of several entries (the selection object's state members, the result
  // page): the entries, or with withEqual every entry whose error type, message and value
  // equal one of theirs (only Undefined ones for an Undefined entry), take the state (1, 2,
  // 3 or 6; any other value makes them Undefined); entries in state 7 keep theirs. The table
  // then selects the next Undefined row at or after the row that was current.
  void SetEntryStates(const LONG *indices, ULONG count, int32_t state, bool withEqual);
  // A new selection object holding a copy of the selected entries.
  HRESULT MakeSelection(IDispatch **out);
  // The table companions: the entry shown in the table's current row (-1 for none; the
  // current entry when the table cannot tell its selection), the
  // table position of an entry (-1 when not shown), and the selection of an entry's row
  // (the row count when the entry is not shown; the column kept).
  LONG EntryAtCurrentRow(IFrameTable *table);
  LONG TablePosition(LONG entry) const;
  void SelectEntryInTable(LONG entry, IFrameTable *table);
  // Moves the table's current row by a number of rows that show entries (0: the same row
  // again); nothing past either end.
  void NextError(INT step);
  // Panes 4 and 5: the source and target language that all selected entries share (empty
  // when they differ); into the frame's status bar when no status object is given.
  void WriteLanguagePanes(IFrameStatus *status);
  // The entry a scripting member's second argument names (EditComment, EditError).
  LONG EntryArgument(DISPPARAMS *params);
  // The owner window a scripting member's first argument names: a handle, or an object's
  // window; null otherwise.
  HWND OwnerArgument(DISPPARAMS *params);
  // Edits the comment of an entry: the comments module's page when it is installed, the
  // core's comment dialog otherwise (the list is then modified and the cell redrawn).
  void EditComment(LONG entry, HWND owner);

  // Writing corrections into documents (clean.cpp): the change log of a changed document
  // against a fresh copy from disk, the backup copy beside a document, and the document
  // saved over its file (under a temporary name, renamed once written).
  HRESULT CompareDocument(IPlugInCollection *plugIns, IUnknown *changed, const WCHAR *source, const WCHAR *target,
                          ICommentFiles *comments);
  HRESULT MakeBackup(const WCHAR *path);
  HRESULT SaveDocument(IUnknown *filter, const WCHAR *path);
  // The local time of backup names and change-log titles; null for the system's clock.
  void SetClock(void (*clock)(SYSTEMTIME *)) { localTime = clock; }

  // The text a script's row object reads: the table's column text of the entry, the full
  // comment for the comment column; empty when there is none.
  const WCHAR *RowText(int column, ULONG entry);

  // Display texts of an entry.
  void ExternalMatchText(const ERROR_ITEM &e, std::u16string &out) const;
  void WeightText(const ERROR_ITEM &e, std::u16string &out) const;
  void GroupText(const ERROR_ITEM &e, std::u16string &out) const;
  void DocumentText(const ERROR_ITEM &e, std::u16string &out);
  static const WCHAR *StateText(int32_t state);

 private:
  // Entries and records.
  // askMatch: an entry without its own external match asks the import filter (AddError).
  bool BuildEntry(const ERROR_INFO &info, ERROR_ITEM &e, bool askMatch);
  int32_t AskExternalMatch(const ERROR_INFO &info, uint32_t flags) const;
  void ReleaseEntry(ERROR_ITEM &e);
  void ReleaseEntries();
  const WCHAR *Intern(const WCHAR *text) { return text ? pool.Add(text) : pool.Empty(); }
  void FillGroupInfo(const ERROR_ITEM &e, ERROR_INFO &info) const;

  // Replacements.
  REPLACE_ITEM KeyOf(const REPLACEMENT &r) const;
  int FindKey(const REPLACE_ITEM &key, uint32_t mode) const;
  void FillReplacement(const REPLACE_ITEM &item, REPLACEMENT &r) const;
  HRESULT MarkSegmentEdited(const REPLACEMENT &r);
  // The first finding of the replacement's document and segment, -1 for none.
  int32_t SegmentEntry(const REPLACEMENT &r) const;
  bool StatesMayChange(int32_t oldState) const;
  void SetEntryState(ERROR_ITEM &e, int32_t state);

  // Documents: the kept open document and the segment texts.
  HRESULT OpenDocument(const ERROR_ITEM &e, IImportFilter **filter);
  void CloseKeptDocument();
  void ResolveLanguages(const ERROR_ITEM &e, bool pair, LCID &source, LCID &target);
  HRESULT GetSegmentText(ULONG index, IMalloc *allocator, WCHAR **text, bool target);
  void FillSegmentCache(ULONG index, IImportFilter *filter, IMalloc *allocator);
  HRESULT ReadGroupSegment(const ERROR_ITEM &e, SEGMENT_DATA &data);
  // The kept open document becomes the list's current document.
  void KeepAsCurrent();
  // Corrections written into documents (clean.cpp).
  struct CLEAN_RUN;
  bool WriteCorrection(IUnknown *filter, const ERROR_ITEM &e, const REPLACE_ITEM &r);
  void FinishDocument(CLEAN_RUN &run);
  void (*localTime)(SYSTEMTIME *) = nullptr;

  // Merging and filtering (accumulate.cpp).
  HRESULT FilterPass(IUnknown *filterSource, bool drop);
  void AppendEntry(ERROR_ITEM &e);
  // Clear in mode 1: false when the filter could not be made.
  bool DropSingleRunFindings();
  void DropFindingsWithoutPlugIn();
  // Takes out the entries whose flag is set (their references released), keeping the others
  // in their order; corrections and counters follow.
  void RemoveEntries(const std::vector<bool> &remove);

  // The saved form (persist.cpp).
  HRESULT SaveInto(IQVXmlDocument *document, IQVXmlNode *element, const WCHAR *baseFolder,
                   CProgressState &progress);
  HRESULT SaveItem(IQVXmlDocument *document, IQVXmlNode *element, const ERROR_ITEM &e);
  HRESULT SaveReplacements(IQVXmlDocument *document, IQVXmlNode *container, CProgressState &progress);
  // The window of the save's host (the list's own host when none is given): owner of the
  // progress window and of the failure message.
  HWND OwnerWindow(IUnknown *host);
  // The saved children of the scratch element become the list element's own, in place of
  // what it held; a failure leaves the element as it was.
  HRESULT TakeSavedChildren(IQVXmlNode *element, IQVXmlNode *scratch);
  // Takes a scratch element out of the list element again.
  static void DropScratch(IQVXmlDocument *document, IQVXmlNode *element, IQVXmlNode *scratch);
  void ReportSaveFailure(IUnknown *host);
  void LoadFrom(IQVXmlNode *element, IUnknown *host, const WCHAR *baseFolder);
  void LoadProjectPairs(IUnknown *host);
  // Whether a path may be handed to the package code: a document of the open project or
  // a path inside the project's folder.
  bool MayPack(const WCHAR *path);
  // A document's 0-based position in the open project; -1 when the project does not list it
  // or there is no project.
  LONG ProjectPosition(const WCHAR *path);
  // The table's titles, cell texts and rows after the entries changed.
  void RebuildTableTexts() { RebuildTable(); }
  // Two entries whose error type, message and value texts agree code unit by code unit.
  bool EqualFindings(ULONG a, ULONG b);
  // The frame host's table; null when there is none.
  IFrameTable *FrameTable();
  // Appends an entry's cell texts and row to a table that has been built.
  void AppendTableRow(ULONG index);
  const WCHAR *CellText(int column, uint32_t value);
  const WCHAR *PositionText(int column, ULONG row);
  int ColumnAt(unsigned position) const {
    return position < visibleColumns.size() ? visibleColumns[position] : -1;
  }
  bool CommentsAsText() const { return (displayFlags & 2) != 0; }

  // The row collection of "Rows" and its one row object (rows.cpp).
  UINT DispatchArrayCount(int index) override;
  HRESULT DispatchArrayItem(int index, UINT position, IDispatch **out) override;
  // The collection, made on first use; null when it cannot be made.
  iDispatchIndexArray *RowCollection();
  // The collection and the row object let go (the list is going away).
  void ReleaseRows();

  // The pages (pagelink.cpp).
  void MakePages();
  void ReleasePages();
  // The filter page's nodes from the entries and the documents' labels (filterDocuments order).
  void FillFilterPage(const std::vector<const WCHAR *> &documentLabels);
  // The fixed texts of the filter tree in the current language.
  void RewriteFilterTexts();
  // A document's place among the filter page's file nodes; -1 for none.
  LONG FilterDocument(const WCHAR *source) const;
  void TellResultPage();

  // Presentation hooks: they act only once the main window's table takes the list.
  void RefreshTable(LONG entry);
  void ResetPresentation();
  void WriteStatusPanes();
  // Drawing and events (tableevents.cpp).
  // The selection from rows of the table; E_INVALIDARG when no row gives an entry.
  HRESULT SelectRows(const unsigned *rows, unsigned count);
  // A double click on a row: S_OK when it showed a finding, S_FALSE otherwise.
  HRESULT OpenRow(LONG row);
  // Opens an entry at its place (S_FALSE for an index outside the list).
  HRESULT OpenEntry(LONG entry);
  // Opens an entry in the bilingual editor when the profile asks for it (value 11: 1 its own
  // window, 2 a tab) and the editor can open the document; false when it did not.
  bool OpenEntryInEditor(LONG entry);
  // Opens an entry at its place: the entry's import filter shows its document and selects
  // the finding's range through its script object "ResultPage".
  void OpenEntryPlace(LONG entry);
  void MouseOnCell(int column, int row, unsigned message);
  void ShowResultMenu();
  void EmptySegmentDisplays();
  void UpdateCommands();
  void DeleteGroupFont();
  // The group font and the comment mark, at the end of the list.
  void ReleaseDrawingObjects();
  // The column titles from the interface texts (the group column's stays).
  void BuildTitles();
  // Column layouts (tablelayout.cpp).
  // The tree-list view behind a table; null when it has none.
  static ITreeListView *ViewOf(IUnknown *table);
  // The view's column widths into the width table; false when none could be read.
  bool ReadColumnWidths(ITreeListView *view);
  void PushColumnWidths(ITreeListView *view);
  bool LayoutInProfile() const { return (options[0] & 1) && (options[1] & 1); }

  DWORD options[2];
  std::vector<ERROR_ITEM> entries;
  // The table's presentation.
  const WCHAR *titles[ECI_COUNT] = {};
  bool hasCellTexts[ECI_COUNT] = {};
  std::vector<const WCHAR *> cellTexts[ECI_COUNT];
  std::vector<int> visibleColumns{std::begin(kDefaultErrorColumns), std::end(kDefaultErrorColumns)};
  std::vector<int> savedVisible;
  std::vector<uint32_t> rows;
  std::vector<_LINKITEM> links;
  std::vector<const WCHAR *> groupHeaders;
  int sortColumn = -1;
  int sortMode = 0;
  bool grouped = false;
  bool segmentFormat = false;
  DWORD displayFlags = 3;  // the display word: automatic widths, comments as text
  bool layoutPending = true;  // the column layout has not reached a view yet
  HFONT groupFont = nullptr;
  HICON commentIcon = nullptr;  // loaded at its first drawing
  static constexpr UINT kCommentIcon = 5;
  // Kept by PreDrawCell for its PostDrawCell.
  COLORREF keptTextColor = 0;
  HGDIOBJ keptFont = nullptr;
  std::vector<LONG> selectedEntries;
  iErrorList_CResultPage *resultPage = nullptr;
  iErrorList_CFilterPage *filterPage = nullptr;
  std::vector<const WCHAR *> filterDocuments;  // the source documents of the entries, first seen first
  int selectionStateCode = -1;
  LONG openedEntry = -1;
  bool applyingLayout = false;  // the view's widths are not read back while a layout is put on it
  WCHAR rowTitle[48] = {};
  WCHAR cellBuffer[48] = {};
  WCHAR commentBuffer[kCommentCellChars] = {};
  std::vector<ERROR_ITEM> pending;
  bool committed = false;
  const WCHAR *currentSource = nullptr;
  const WCHAR *currentTarget = nullptr;
  LCID currentSourceLcid = 0, currentTargetLcid = 0;
  IUnknown *currentFilter = nullptr;
  LONG lastAdded = -1;
  LONG currentEntry = -1;
  ULONG selectedRows = 0;
  std::vector<REPLACE_ITEM> replacements;
  uint32_t firstMask = 0;
  ULONG segmentTotal = 0, sourceWords = 0, targetWords = 0, decided = 0, visibleRows = 0;
  tStrPool<WCHAR> pool;
  tStrPool<WCHAR> segmentPool;
  iMallocHeap *allocator;
  CErrorFileTable files;
  struct SEGMENT_CACHE {
    const WCHAR *source;
    const WCHAR *target;
  };
  std::vector<SEGMENT_CACHE> segmentCache;
  bool dirty = false;
  bool noUI = false;
  DWORD progressDelay = 222;  // the progress window's usual delay
  CProgressState *saveProgress = nullptr;  // while a save runs
  std::u16string projectFolder;  // the base folder of the last load
  bool classWarned = false;  // one log line per save for findings whose class is unknown
  // The 16 column widths of the error table, kept and saved as they are.
  int32_t columnWidths[16] = {};
  ICommentFiles *comments = nullptr;
  // The host was asked for the comments module since the last clear: a report asks for the
  // comment of every row, and a host without the module answers the same each time.
  bool commentsAsked = false;
  iDispatchIndexArray *rowCollection = nullptr;
  iErrrorListRow *cachedRow = nullptr;
  // The run's documents.
  std::vector<const WCHAR *> summarySources, summaryTargets;
  ULONG groupCursor = 0;
  // The kept open document.
  IUnknown *keptFilter = nullptr;
  const WCHAR *keptSource = nullptr;
  const WCHAR *keptTarget = nullptr;

  // ---- The segment views of findings and the markup host (findingview.cpp, markuphost.cpp) ----
 public:
  // The table's selection changed: one entry shows its segment pair and is told to the
  // editor's markup site; several show one segment each; none empties both views.
  void ShowSelectedEntries(const LONG *selected, ULONG count);
  // The segment pair of one finding (or empty views for no entry).
  void ShowEntry(LONG entry);
  // One segment per selected finding.
  void ShowEntries(const LONG *selected, ULONG count);
  LONG CurrentEntry() const { return currentEntry; }
  const CListMarkupHost &MarkupHost() const { return markup; }
  // The views' display options: the profile's option word, 0x401 without one.
  DWORD SegmentViewFlags();
  // One side of a segment set as a page, or as RTF (first segment only).
  HRESULT WriteSegmentHtml(DWORD flags, const CSegmentArray &set, IFrameSegmentHTMLView *view, bool target);
  HRESULT WriteSegmentRtf(DWORD flags, COLORREF colour, const CSegmentArray &set, IFrameSegmentDisplay *display,
                          bool target);
  // The finding as a re-check and the markup host hand it to a check: size 192, the finding's
  // fields, the list's allocator (when asked) and the list.
  void FindingInfo(const ERROR_ITEM &e, ERROR_INFO &info, bool withAllocator);

 private:
  friend class CListMarkupHost;
  struct FINDING_SEGMENT;
  // Opens the finding's document and reads its segment with classes (language objects of
  // the application); false when the segment could not be had.
  bool ReadFindingSegment(const ERROR_ITEM &e, FINDING_SEGMENT &read);
  void FreeFindingSegment(FINDING_SEGMENT &read);
  void ShowSegmentSet(const DISPLAY_REQUEST &request, IUnknown *importFilter);
  void RenderSegmentSet(CSegmentArray &set, IFrameHost *frame, DWORD flags, COLORREF colour);
  // The reporting check's suggestions for a finding, packed into one block from the caller's
  // allocator (count pointers, then the texts); the count, 0 when there are none.
  uint32_t Suggestions(ULONG entry, IMalloc *alloc, WCHAR ***block);
  CListMarkupHost markup{this};
};

// The list's class factory function: refuses aggregation, E_OUTOFMEMORY when the object
// cannot be made, else the interface asked for.
HRESULT CreateErrorList(IUnknown *outer, const ERRORLIST_CREATE *create, REFIID riid, void **ppv);
// The object behind one of the list's interfaces; null for another object.
iErrorList *ErrorListOf(IUnknown *object);

// A document path into a caller's buffer whose length is its capacity, closing zero
// included: E_POINTER, E_INVALIDARG, E_FAIL for a null path, TYPE_E_BUFFERTOOSMALL (with the
// length needed when asked), else S_OK and the path's length.
HRESULT HandOutPath(const WCHAR *path, WCHAR *buffer, ULONG *length, bool tellNeeded);

// Texts compared without regard to the case of the letters A to Z.
bool EqualNoCaseAscii(const WCHAR *a, const WCHAR *b);
bool EqualText(const WCHAR *a, const WCHAR *b);
// The class identifier an object names through IPersist.
bool ClassIdOf(IUnknown *object, GUID &clsid);
// The import filter of a plug-in object: it must answer IPlugIn, then IImportFilter. Null
// otherwise; a new reference.
IImportFilter *FilterOf(IUnknown *object);
// A finding names a target document of its own (not empty, not the source path in other case).
bool HasSeparateTarget(const ERROR_ITEM &e);
