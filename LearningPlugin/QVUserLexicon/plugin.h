// iQVUserLexiconPlugIn of QVUserLexicon: the user book, a table of term pairs kept in a
// "book-csv" file through the CSV source module. The plug-in opens, creates and saves the
// book, offers it as a term source, as word lists and a dictionary, and marks its terms in
// segment texts.
#pragma once
#include <atomic>
#include <string>
#include <vector>
#include <interfaces/exchange.h>
#include <interfaces/learning.h>
#include <interfaces/markup.h>
#include <interfaces/tabledata.h>
#include <interfaces/treelist.h>
#include "automation/dispatch.h"
#include "csv/connecturi.h"
#include "objects/alloc.h"
#include "objects/arr.h"
#include "objects/unk.h"
#include "windows/proppage.h"

QV_DEFINE_GUID(CLSID_QVUserLexicon, 0x39C872EA, 0xA80D, 0xA3FC, 0xAD, 0x1C, 0x5F, 0xC2, 0xA9, 0xC0, 0x60, 0x30);
QV_DEFINE_GUID(CLSID_QVUserLexiconConnection, 0xA63B718E, 0x135A, 0xCAC1, 0xB2, 0xB4, 0x76, 0xF2, 0x6F, 0xC7, 0xE6,
               0xE6);

class bMultiLangModule;
bMultiLangModule &UserLexiconTexts();

class iTableFieldDefinition;
class iRecordQV;
class iQVUserLexiconExchangeDataInfo;
class iDelegateIWindow;
class iQVUserLexiconSideBar;

// The book's connection: the main text is the file path.
class CBookURI : public CConnectURI {
 public:
  CBookURI() : CConnectURI(u'&') {}
  // The text after the last "." of the main text when no separator follows it.
  std::u16string GetExtension() const;
  // Appends "." and the extension unless the main text is empty or has it (ignoring case).
  void EnsureExtension(const WCHAR *extension);
  // Same main text and every part of each with an equal value in the other.
  bool Equals(const CConnectURI &other) const;
};

// The logical columns of a book to the table columns that carry them (-1: none).
class BookColumnMap {
 public:
  enum : UINT { kSource, kTarget, kCaseSource, kCaseTarget, kSegmentSource, kSegmentTarget };
  static const WCHAR *const kNames[6];
  BookColumnMap() { Reset(4); }
  void Reset(UINT count);
  // The names given to the table, then the table's titles matched against them.
  void Map(IUnknown *table, bool realizeSegments);
  UINT Count() const { return count; }
  // The table column of a logical column; -1 outside the map.
  int Column(LONG logical) const { return logical >= 0 && ULONG(logical) < count ? columns[logical] : -1; }

 private:
  UINT count = 4;
  int columns[6];
};

class iQVUserLexiconPlugIn : public bDispatch,
                             public IPlugIn,
                             public ILearnPlugins,
                             public ILearnWordsPlugins,
                             public ILearnWordsEnum,
                             public IPersist,
                             public IExchangeData,
                             public IExchangeDataCommand,
                             public IRecordSetQV,
                             public IBilingualMarkupHost,
                             public biPropertyPage {
 public:
  static constexpr const WCHAR *kMembers = u"DoModal,DataURI,CLSID,SideBar,IsDirty,MarkMatches,RealizeSegments";
  enum Member { kDoModal, kDataURI, kCLSID, kSideBar, kIsDirty, kMarkMatches, kRealizeSegments };
  enum : UINT { kGrid = 101, kLoad = 102, kSave = 103, kFileEdit = 104, kNew = 105, kAddRow = 1001, kDeleteRow = 1002 };
  static constexpr COLORREF kMarkColor = 15128749;

  iQVUserLexiconPlugIn();
  ~iQVUserLexiconPlugIn() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDispatch::AddRef(); }
  ULONG Release() override { return bDispatch::Release(); }

  // ---- scripting ----
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  HRESULT Construct(DISPPARAMS *params, VARIANT *result) override;

  // ---- IPlugIn (SetHost is IHostDepends::SetHost too) ----
  HRESULT SetHost(IUnknown *host) override;
  HRESULT SetLanguage(LANGID language) override;
  HRESULT GetOrder(LONG *order) override;
  HRESULT GetClassID(CLSID *clsid) override;

  // ---- ILearnPlugins: the row count; no list items ----
  HRESULT GetCount(ULONG *count) override;
  HRESULT GetItem(ULONG, IMalloc *, LEARN_ITEM *) override { return E_NOTIMPL; }
  HRESULT Reserved1(DWORD, DWORD, void *) override { return E_NOTIMPL; }
  HRESULT Reserved2(DWORD, DWORD, void *) override { return E_NOTIMPL; }
  // ---- ILearnWordsPlugins ----
  HRESULT GetWordCount(ULONG *count) override;
  HRESULT GetWord(ULONG row, IMalloc *allocator, WORD_PAIR *pair) override;
  HRESULT ContainsWord(const WORD_PAIR *pair, IMalloc *allocator, WORD_PAIR *answer) override;
  HRESULT AddWord(const WORD_PAIR *pair) override;
  // ---- ILearnWordsEnum ----
  HRESULT FindMatches(const WCHAR *word, ILearnMatchingEnum **matches) override;
  HRESULT Reserved(const WCHAR *, void **out) override { return out ? E_FAIL : E_POINTER; }

  // ---- IExchangeData ----
  HRESULT OpenSource(const WCHAR *connection, REFIID riid, void **out) override;
  HRESULT ChooseSource(HWND owner, IMalloc *allocator, const WCHAR *current, WCHAR **text, ULONG *length) override;
  // ---- IExchangeDataCommand ----
  HRESULT SetValue(DWORD code, const void *data, ULONG size) override;
  HRESULT GetValue(DWORD code, void *buffer, ULONG *size) override;
  HRESULT GetObject(DWORD code, REFIID riid, void **out) override;
  HRESULT Execute(DWORD, DWORD_PTR, DWORD_PTR) override { return E_NOTIMPL; }
  // ---- IRecordSetQV: logical fields ----
  HRESULT GetFieldName(LONG field, IMalloc *allocator, WCHAR **text, ULONG *length) override;
  HRESULT FindRecord(LONG, const WCHAR *, PFN_RECORD_MATCH, void *, IRecordSetQV **) override { return E_NOTIMPL; }
  HRESULT NewRecord(IRecordQV **) override { return E_NOTIMPL; }
  HRESULT UpdateRecord(IRecordQV *) override { return E_NOTIMPL; }
  HRESULT AddRecord(IRecordQV *) override { return E_NOTIMPL; }
  HRESULT GetRecordCount(ULONG *count) override { return GetCount(count); }
  HRESULT MoveTo(ULONG position) override;
  HRESULT GetRecord(IRecordQV **record) override;
  HRESULT GetNextRecord(IRecordQV **record) override;

  // ---- IBilingualMarkupHost: slots 4 and 5 mark book terms (MARKUP_TEXT_INFO) ----
  HRESULT SetSite(IUnknown *) override { return E_NOTIMPL; }
  HRESULT GetSourceInfo(const MARKUP_KEY *key, MARKUP_SOURCE_INFO *info) override;
  HRESULT GetTargetInfo(const MARKUP_KEY *key, MARKUP_TARGET_INFO *info) override;
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  HRESULT Reserved3() override { return E_NOTIMPL; }

  // ---- the book page (dialog 101) ----
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *buffer, int capacity) override;
  HRESULT GetIconLocation(UINT flags, LPWSTR file, UINT capacity, int *index, UINT *outFlags) override {
    return biPropertyPage::GetIconLocation(flags, file, capacity, index, outFlags);
  }
  HRESULT Extract(LPCWSTR, UINT, HICON *, HICON *, UINT) override { return E_NOTIMPL; }
  void OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void FillControls(HWND window) override;
  void ReadControls(HWND window) override;
  void OnInitDialog() override;
  void OnCommand(WPARAM *wParam, LPARAM *lParam) override;
  // A run ended other than with OK drops the edits: the book is read again from its file.
  int DoModal(HWND parent) override;

  // ---- the book ----
  // Open: the CSV module, the table and a file path.
  bool IsOpen() const { return csvModule && openTable && *bookURI.GetMainText(); }
  IUnknown *OpenTable() const { return openTable; }
  const CBookURI &BookURI() const { return bookURI; }
  // The book URI with its parts, as a connection text.
  std::u16string BookConnection() { return bookURI.Format(); }
  void SetBookPath(const WCHAR *path) { bookURI.SetMainText(path); }
  const BookColumnMap &ColumnMap() const { return columnMap; }
  bool MarkMatches() const { return markMatches != 0; }
  void SetMarkMatches(bool on) { markMatches = on ? 1 : 0; }
  void SetRealizeSegments(bool on) { realizeSegments = on ? 1 : 0; }

  HRESULT EnsureModules();
  // The CSV module's table of a book file (one reference), or null. An existing file the
  // module could not read (its table has no columns) is refused, so that the save when the
  // book ends cannot write an empty table over it.
  IUnknown *OpenBookTable(const WCHAR *path);
  void BindCsvModule(IExchangeData *module);
  void OpenBook(CConnectURI &uri);
  void AttachTable(IUnknown *table, CConnectURI &uri);
  // The table into its file, then the definition beside it (only after the table was
  // written): S_OK, or the failure of the table's save (the file stays as it was).
  HRESULT SaveBook();
  // SaveBook before another book takes the place of this one: false (the message shown
  // and logged) when the book could not be written, so that it stays open.
  bool SavedBeforeSwitch(HWND owner);
  // The failed save in the host's log and, with an owner, in a message box.
  void ReportSaveFailure(HWND owner, HRESULT hr);
  // The last failed save as the user was told (empty: none).
  const std::u16string &LastProblem() const { return lastProblem; }
  // IDYES, IDNO or IDCANCEL; IDNO without a book or when it is unchanged.
  int AskSave(HWND owner);
  void LoadBook(HWND owner);
  void SaveBookAs(HWND owner);
  void NewBook(HWND owner);
  // The DataURI member's put: the answer is the (new) book path.
  void PutDataURI(const WCHAR *text);
  // S_OK added, S_FALSE when the pair is there or the row could not be added.
  HRESULT AddPair(const WCHAR *source, const WCHAR *target, const WCHAR *segmentSource, const WCHAR *segmentTarget);
  // The book's table as a grid table (one reference), or null.
  ITableDataW *TableData() const;
  // A module's object: from the binaries folder of the host's profile, else by bare name.
  static HRESULT GetModuleObject(IUnknown *host, const WCHAR *module, REFIID riid, void **out);
  // The definition's file beside the book.
  std::u16string DefinitionPath() const;
  // The record set part for records.
  IRecordSetQV *RecordSet() { return this; }
  // The grid view of the page, or null (no reference added).
  ITreeListView *GridView() const { return gridView; }
  iDelegateIWindow *GridWindow() const { return gridWindow; }
  iTableFieldDefinition *Definition() const { return definition; }
  // The side bar, made on the first request and kept (no reference added), or null.
  iQVUserLexiconSideBar *SideBar();

 private:
  HRESULT FindNextMark(int termColumn, int caseColumn, ITableDataW *table, const MARKUP_KEY *key,
                       MARKUP_TEXT_INFO *info);
  HRESULT MarkSide(bool target, const MARKUP_KEY *key, void *info);
  // The definition let go: back pointer cleared, released.
  void DropDefinition();
  HRESULT EnsureDefinition();
  HRESULT TextValue(const WCHAR *text, void *buffer, ULONG *size);
  void RefreshPage();
  HRESULT AskFileName(HWND owner, bool overwritePrompt, const WCHAR *initial, std::u16string &chosen);
  HRESULT ConnectionObject(void **out);
  // A new grid adapter of the open table (none without a table) for the grid view.
  void ShowGridData();

  iMallocHeap *allocator = nullptr;
  ITreeListView *gridView = nullptr;
  // The page's window for the grid's adapters; cut off before it is let go.
  iDelegateIWindow *gridWindow = nullptr;
  IExchangeData *csvModule = nullptr;
  IUnknown *openTable = nullptr;
  iQVUserLexiconExchangeDataInfo *connection = nullptr;
  iTableFieldDefinition *definition = nullptr;
  BookColumnMap columnMap;
  CBookURI bookURI;
  // The mark search: last column, last segment, start offset, current row, end of the last match.
  int lastColumn = -1, lastSegment = -1, startOffset = 0, markRow = 0, lastEnd = 0;
  DWORD markMatches = 0, realizeSegments = 0;
  std::u16string lastProblem;
  ULONG currentRow = 0;
  iRecordQV *cachedRecord = nullptr;
  bool settingHost = false;
  iQVUserLexiconSideBar *sideBar = nullptr;
};

// A record of the book's record set, for one row. While only the plug-in's cache holds it,
// it holds nothing; handed to a client it holds its owner until the client lets go (or,
// once the plug-in has let go of it, until it ends), so that neither keeps the other alive.
class iRecordQV final : public IRecordQV {
 public:
  iRecordQV(iQVUserLexiconPlugIn *owner, ULONG row) : owner(owner), row(row) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return ULONG(++refcount); }
  ULONG Release() override;
  HRESULT GetValue(LONG field, IMalloc *allocator, WCHAR **text, ULONG *length) override;
  HRESULT SetValue(LONG, const WCHAR *, ULONG) override { return E_FAIL; }
  LONG Count() const { return refcount; }
  void SetRow(ULONG r) { row = r; }
  ULONG Row() const { return row; }
  // One more reference for a client; the first one holds the owner.
  void HandOut();
  // The plug-in no longer caches the record (its reference follows).
  void Orphan() { orphaned = true; }
  void ClearOwner() { owner = nullptr; }

 private:
  std::atomic<LONG> refcount{1};
  iQVUserLexiconPlugIn *owner;
  ULONG row;
  bool orphaned = false;
  bool holding = false;
};

// The book's pairs for one word: rows of the table, source column 0 and target column 1.
class iMatchingSource final : public ILearnMatchingEnum {
 public:
  iMatchingSource(ITableDataW *table, std::vector<UINT> rows);
  ~iMatchingSource();
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return ULONG(++refcount); }
  ULONG Release() override;
  HRESULT GetCount(ULONG *count) override;
  HRESULT GetItem(ULONG index, IMalloc *allocator, WORD_PAIR *pair) override;

 private:
  std::atomic<LONG> refcount{1};
  ITableDataW *table;
  std::vector<UINT> rows;
  int sourceColumn = 0, targetColumn = 1;
};

// The book's connection object and its page (dialog 103).
class iQVUserLexiconExchangeDataInfo : public bUnk,
                                       public biPropertyPage,
                                       public IExchangeDataInfo,
                                       public IExchangeDataCommand,
                                       public IPersist {
 public:
  explicit iQVUserLexiconExchangeDataInfo(iQVUserLexiconPlugIn *plugIn);
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bUnk::AddRef(); }
  ULONG Release() override { return bUnk::Release(); }
  void ClearPlugIn() { plugIn = nullptr; }

  HRESULT GetConnection(IMalloc *allocator, WCHAR **text, ULONG *length) override;
  HRESULT SetConnection(const WCHAR *text) override;
  HRESULT SetValue(DWORD code, const void *data, ULONG size) override;
  HRESULT GetValue(DWORD code, void *buffer, ULONG *size) override;
  HRESULT GetObject(DWORD code, REFIID riid, void **out) override;
  HRESULT Execute(DWORD command, DWORD_PTR first, DWORD_PTR second) override;
  HRESULT GetClassID(CLSID *clsid) override;

  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *buffer, int capacity) override;
  HRESULT GetIconLocation(UINT flags, LPWSTR file, UINT capacity, int *index, UINT *outFlags) override {
    return biPropertyPage::GetIconLocation(flags, file, capacity, index, outFlags);
  }
  HRESULT Extract(LPCWSTR, UINT, HICON *, HICON *, UINT) override { return E_NOTIMPL; }
  void OnLoadValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void OnSaveValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void FillControls(HWND window) override;
  void ReadControls(HWND window) override;
  void OnCommand(WPARAM *wParam, LPARAM *lParam) override;

 private:
  iQVUserLexiconPlugIn *plugIn;
};
