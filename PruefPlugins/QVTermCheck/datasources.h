// Term data sources: the entries that name an exchange module, a connection text and a
// field map; the module list they are opened through; the term table that loading
// builds from their records, its sort orders and the look-ups of terms at a segment
// word position. The look-ups run on the check worker thread and touch only the table
// and the caller's word tables.
#pragma once
#include <memory>
#include <string>
#include <vector>
#include <interfaces/exchange.h>
#include <interfaces/language.h>
#include <interfaces/xmldom.h>
#include <win32/types.h>
#include "behaviour.h"
#include "lang/multilang.h"
#include "objects/alloc.h"
#include "objects/arr.h"
#include "objects/ptrlistpool.h"
#include "objects/strpool.h"
#include "objects/unk.h"
#include "termindex.h"
#include "termview.h"
#include "varianten.h"
#include "windows/blind.h"
#include "windows/cmdui.h"
#include "windows/proppage.h"

// Per-row flags of a loaded term.
enum : DWORD {
  TF_SOURCE_CASE = 0x1,
  TF_TARGET_CASE = 0x2,
  TF_SOURCE_PROHIBITED = 0x4,
  TF_TARGET_PROHIBITED = 0x8,
  TF_PREFERRED = 0x10,
};
struct TERMFLAGS {
  DWORD flags;
  DWORD reserved;
};

// The exchange modules the host has loaded: {module, class id}, looked up by class id.
class CExchangeList {
 public:
  CExchangeList() = default;
  CExchangeList(const CExchangeList &) = delete;
  CExchangeList &operator=(const CExchangeList &) = delete;
  ~CExchangeList() { Clear(); }
  // Keeps the module with a reference; its class id from IPersist. false without one.
  bool Add(IExchangeData *module);
  void Add(IExchangeData *module, REFCLSID clsid);
  IExchangeData *Find(REFCLSID clsid) const;
  UINT Count() const { return items.Count(); }
  IExchangeData *Module(UINT i) const { return items[i].module; }
  const GUID &ClassId(UINT i) const { return items[i].clsid; }
  void Clear();

 private:
  struct ITEM {
    IExchangeData *module;
    GUID clsid;
  };
  tArr<ITEM> items;
};

// A word-list learning module (answers ILearnWordsPlugins); false for null.
bool IsWordListModule(IExchangeData *module);
// The title of the module's property page; empty without one.
void ModuleTitleOf(IExchangeData *module, tArr<WCHAR> &title);

// The check's message log (the skipped-term notices).
class vTermLog {
 public:
  virtual ~vTermLog() = default;
  virtual void Message(const WCHAR *text) = 0;
};

// The book configurations of the plug-in: by index (for the enumerators) and by code.
class vGetConfig {
 public:
  virtual ~vGetConfig() = default;
  virtual CBookConfiguration *ConfigAt(UINT index) = 0;
  // The book's own configuration, or the common one (code 0, or no own one).
  virtual CBookConfiguration *ConfigByCode(DWORD code) = 0;
};

class bEnumBehaviourConfig : public vEnumLangTermBehaviour {
 public:
  explicit bEnumBehaviourConfig(vGetConfig &c) : configs(c) {}

 protected:
  vGetConfig &configs;
};
class CEnumBehaviourConfigSource : public bEnumBehaviourConfig {
 public:
  using bEnumBehaviourConfig::bEnumBehaviourConfig;
  CLangTermBehaviour *At(UINT i) override {
    CBookConfiguration *c = configs.ConfigAt(i);
    return c ? &c->source : nullptr;
  }
};
class CEnumBehaviourConfigTarget : public bEnumBehaviourConfig {
 public:
  using bEnumBehaviourConfig::bEnumBehaviourConfig;
  CLangTermBehaviour *At(UINT i) override {
    CBookConfiguration *c = configs.ConfigAt(i);
    return c ? &c->target : nullptr;
  }
};


// What another terminology check copies an entry through.
QV_DEFINE_GUID(IID_IDataSourceTerm, 0x918507EE, 0xAC47, 0x4F5F, 0x9A, 0x83, 0xA5, 0xCA, 0xFC, 0x50, 0xD3, 0x60);
struct IDataSourceTerm : IUnknown {
  virtual HRESULT CopyFrom(IUnknown *other) = 0;
};
// The entry object itself (answered with the iDataSource).
QV_DEFINE_GUID(IID_iDataSource, 0x1746C2B7, 0xE6D0, 0x4B09, 0xAF, 0x1C, 0x6B, 0x8E, 0xF8, 0xB3, 0x63, 0x62);
QV_DEFINE_GUID(CLSID_iDataSource, 0x8CE06C15, 0x1812, 0x487B, 0xB4, 0x1B, 0x58, 0x63, 0xD4, 0x13, 0xEA, 0x60);

// One data-source entry (its settings record and what loading asks of it). The entry is
// also its own property page ("idatasource", entrypage.cpp): the steps that choose the
// module, the source and the fields, embedded module pages, in its own frame or not.
class iDataSource : public bUnk,
                    public IDataSourceTerm,
                    public IPersist,
                    public biPropertyPage,
                    public IPropertyPageSite,
                    public vUIwnd,
                    public vBlindDelegate {
 public:
  iDataSource();
  ~iDataSource() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  // The other entry's settings record, State and term information settings; E_POINTER
  // for null, E_FAIL when it is no entry.
  HRESULT CopyFrom(IUnknown *other) override;
  HRESULT GetClassID(CLSID *id) override;
  // Settings record.
  tArr<WCHAR> connection;
  GUID clsid{};
  CStrArray fields;  // by FIELD index
  enum FIELD { F_SRC, F_DST, F_SRC_CS, F_DST_CS, F_MATCH, F_PROH_SRC, F_PROHV_SRC, F_PROH, F_PROHV, F_COUNT };
  LONG sLCID = 0, tLCID = 0;
  tArr<WCHAR> separator;  // ifSEP
  DWORD state = 3;
  int preferredColumn = -1;
  DWORD fieldUse = 0;
  // Columns for the page and the module-fixed bits (1 source, 2 target column, 4 source-
  // prohibited field and value, 8 target-prohibited field and value).
  int sourceColumn = 0, targetColumn = 1, sourceCaseColumn = -1, targetCaseColumn = -1;
  int sourceProhibitedColumn = -1, targetProhibitedColumn = -1, matchColumn = -1;
  DWORD moduleFixed = 0;
  CTermViewConfig info;  // the term information settings ("info")

 private:
  tArr<WCHAR> title;  // the last ModuleTitle

 public:
  // Takes the field map the module imposes through its command values; the number of
  // texts that changed.
  int RefreshDefaults(IExchangeData *module, bool withNames);
  // The same on a command object already open (columns from the module's record set).
  int ApplyDefaults(IExchangeData *module, IExchangeDataCommand *command, bool withNames);

  const WCHAR *Field(FIELD f) const { return fields[f]; }
  // Stores a copy; non-zero when the text changed.
  int SetField(FIELD f, const WCHAR *text);
  void SetConnection(const WCHAR *text);
  const WCHAR *Connection() const { return connection.Count() ? connection.Items() : u""; }
  // The folder a relative book path is read from (the project file's folder; empty: none).
  std::u16string baseFolder;
  // The connection as the module is handed it: a path before the first '?' that is not
  // absolute and names a file in the base folder is joined to that folder; anything else
  // goes as stored.
  std::u16string OpenText() const;
  void SetSeparatorText(const WCHAR *text);
  WCHAR SeparatorChar() const { return separator.Count() ? separator[0] : 0; }

  // One "book" element. A missing "sLCID"/"tLCID" gives the defaults given.
  void ReadSettings(IQVXmlNode *book, LONG defaultSource = 0, LONG defaultTarget = 0);
  // RefreshFromModule with names first; "ifSEP" is emptied when the module was asked for
  // its separator and gave none. S_OK, or the failure of a write.
  HRESULT WriteSettings(IQVXmlDocument *document, IQVXmlNode *book, const CExchangeList &modules);
  // Hands the module the entry's map (a side without a field name passes none) and takes
  // the field names (withNames) and separator it imposes; with module pages embedded, they
  // apply their values first and the connection and command object come from the first.
  void RefreshFromModule(const CExchangeList &modules, bool withNames = true);

  // Stores the text (n units); 0 and nothing changes when it equals the stored one.
  int SetConnectionText(const WCHAR *text, UINT n);

  bool IsUsable(LONG sourceLanguage, LONG targetLanguage) const;
  void GetLanguages(const CExchangeList &modules, LONG *source, LONG *target) const;
  // The display text of sLCID / tLCID: interface text 313 for 0, else the language's name
  // in buffer (256 characters).
  const WCHAR *SourceLanguageName(bMultiLangModule &texts, tArr<WCHAR> &buffer) const;
  const WCHAR *TargetLanguageName(bMultiLangModule &texts, tArr<WCHAR> &buffer) const;
  // The page's column indexes of the stored field names; a source or target without a
  // field of its name takes the first field the other side leaves, and its name.
  void ResolveFieldNames(const CExchangeList &modules);
  // The title of the module's property page (empty when the module is missing or has
  // none); State bit 2 follows whether the module is listed.
  const WCHAR *ModuleTitle(const CExchangeList &modules);
  // The command object's value 18 (0 when the module is missing or does not answer).
  DWORD HasTermProperties(const CExchangeList &modules);
  HRESULT OpenSource(const CExchangeList &modules, REFIID riid, void **out);
  // The term-information object of the lists over the entry's source, opened for its
  // command values and handed the entry's languages and term fields; the direction's
  // class (target to source with inverse). E_FAIL when the source does not open.
  HRESULT CreateTermPropertyFilter(const CExchangeList &modules, class iTerminologyInfoFilter **out,
                                   const class CTermViewLists &lists, bool inverse);
  int IsSameSource(REFCLSID id, const WCHAR *text) const;
  // The term information settings of the entry edited in dialog 300 over the source's
  // property enumerators (its command object's objects 18, 19 and 20).
  HRESULT EditTermPropertySettings(const CExchangeList &modules, HWND owner);

  // ---- the entry's own page (entrypage.cpp) ----
  // What the owner hands the page before it runs: the modules (they outlive the page
  // run), the prohibited sides the owning check offers (1 target, 2 source) and the user
  // mode.
  void SetPageContext(const CExchangeList *modules, DWORD offered, DWORD mode);
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  const DLGTEMPLATE *GetFrameTemplate(DWORD *size) override;
  HICON GetIcon() override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *, int) override { return 0; }
  void OnLoadValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void OnSaveValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void FillControls(HWND window) override;
  void ReadControls(HWND window) override;
  void StoreValues(HWND window) override;
  void GetPageArea(HWND frame, HWND page, RECT *area) override;
  void OnFocusMoved() override;
  void OnInitDialog() override;
  void OnNcDestroy() override;
  HRESULT IsPageDirty() override;
  HRESULT Validate() override;
  HRESULT SetHost(IUnknown *host) override;
  HRESULT TranslateAccelerator(MSG *msg) override;
  // ---- IPropertyPageSite (the module pages) ----
  HRESULT OnStatusChange(DWORD flags) override;
  HRESULT GetLocaleID(LCID *locale) override;
  HRESULT GetPageContainer(IUnknown **container) override;
  // ---- vBlindDelegate: the step sections of the section layout ----
  void PaintPanel(HWND panel) override;
  void PanelHidden(HWND panel) override;
  void PanelShown(HWND panel, BOOL firstTime) override;
  // ---- the page's message map ----
  void ExchangeEntryControl(WPARAM *wParam, LPARAM *lParam);
  void OnEntryCommand(WPARAM *wParam, LPARAM *lParam);
  void OnEntryNotify(WPARAM *wParam, LPARAM *lParam);

  // The page's state while it runs (made at the first page use).
  struct ENTRY_PAGE;
  ENTRY_PAGE *EntryPage() const { return entryPage; }
  // The step shown in the step-by-step layout (0 in the section layout or without window).
  UINT CurrentStep() const;
  bool StepByStep() const;
  // The module pages embedded now.
  UINT ModulePageCount() const;
  IPropertyPage *ModulePage(UINT i) const;
  // A control of the page's steps; null when none.
  HWND EntryItem(UINT id) const;

 private:
  ENTRY_PAGE *entryPage = nullptr;
  ENTRY_PAGE &Page();
  void ActivatePage();
  void BuildModulePages();
  void ReleaseModulePages();
  void BuildSteps();
  void DestroySteps();
  void ShowStep(int index);
  void EnterModulePages();
  void LeaveModulePages();
  void EnterFields();
  void EnableSections();
  void ChooseModule(int index);
  void Refresh(bool write, bool modified);
  void WriteControls();
  bool PageSourceValid();
  bool FirstModulePageValid() const;
  void TakeModulePageConnection();
  void RestoreBackup();
  void UpdateHeader();
  void MarkModified();
};

// One part of a split field.
struct LEN_STR {
  const WCHAR *text;
  UINT length;
};

// Splits value (n units) at the separator (0: none) into parts (pointing into value).
UINT SplitTerms(const WCHAR *value, UINT n, WCHAR separator, tArr<LEN_STR> &parts);
// Case-sensitivity field value: 1 case-sensitive, 0 not, -1 the behaviour's default.
int CaseValue(const WCHAR *value, UINT n);
// Prohibited and preferred tests: same length, same characters.
bool SameText(const WCHAR *value, UINT n, const WCHAR *wanted);

// One term of the loaded term table: its text (not owned), its pair number and flags.
struct _TERMITEM {
  const WCHAR *text;
  UINT pair;
  DWORD flags;
};

// A range of rows found at a word position: {first row, end row, first row, word count}.
struct _RANGE {
  UINT first, end, first2, wordCount;
};

class CDataSources : public tArr<iDataSource *> {
 public:
  CDataSources();
  ~CDataSources() override;
  CDataSources(const CDataSources &) = delete;
  CDataSources &operator=(const CDataSources &) = delete;

  void Clear();
  void ClearTerms();
  // The folder relative book paths are read from, for every entry.
  void SetBaseFolder(const std::u16string &folder);
  // The entries from the "book" children of "wordbooks" (the list cleared first); with
  // per-book configurations, each book's configuration is created and reads its "single"
  // child. Languages missing from a book are the defaults.
  void ReadBooks(IQVXmlNode *wordbooks, CBookConfigurations *configs, const WCHAR *iniPath, LONG defaultSource,
                 LONG defaultTarget);
  // Replaces the "book" children of "wordbooks" with the stored entries in list order, each
  // with a "single" child when its book has a configuration of its own. S_OK, or the
  // first failure of a write.
  HRESULT WriteBooks(IQVXmlDocument *document, IQVXmlNode *wordbooks, const CExchangeList &modules,
                     CBookConfigurations *configs);
  UINT Reserve(UINT n);
  // Builds the term table from every usable entry; the number of entries. A usable entry whose
  // records cannot be read (its server did not answer, its query failed, its file is gone) is
  // kept in UnreadSources: a file's book by its path, any other by its connection without
  // passwords. unopened (when given) receives the same for a book that did not open on the
  // second asking.
  UINT LoadTerms(CTermWordIndex &sourceIndex, CTermWordIndex &targetIndex, IParseTable *sourceParser,
                 IParseTable *targetParser, const CExchangeList &modules, vGetConfig &configs, vTermLog *log,
                 std::vector<std::u16string> *unopened = nullptr);
  // Rows (entry index -1) for the words of a learning plug-in's word source. shortest, when
  // given, takes the shortest word of the source terms that gave words ([0]) and of the
  // target terms that gave rows ([1]), for the minimum word length of the behaviours.
  UINT AddLearnedWords(IUnknown *wordSource, IParseTable *sourceParser, IParseTable *targetParser,
                       CTermWordIndex &sourceIndex, CTermWordIndex &targetIndex, const CLangTermBehaviour &sourceB,
                       const CLangTermBehaviour &targetB, int *shortest = nullptr);
  // Rows (entry index -1, flags 3) for column 0 of a table.
  UINT AddTableWords(CTermWordIndex &sourceIndex, CTermWordIndex &targetIndex, IUnknown *tableObject,
                     const CLangTermBehaviour &sourceB, const CLangTermBehaviour &targetB);
  bool IsEntryUsable(UINT entry) const;
  HRESULT OpenEntrySource(UINT entry, const CExchangeList &modules, REFIID riid, void **out);
  // 1 when the entry's source opens for IRecordSetQV.
  int CanOpenEntry(UINT entry, const CExchangeList &modules);
  // 1 when every entry with State bits 1 and 2 opens for IRecordSetQV.
  int AllEntriesOpen(const CExchangeList &modules);
  // A new entry for the module (class id from its IPersist) unless one exists, with the
  // field map the module imposes: its position + 1, else 0.
  UINT AddModuleEntry(IUnknown *module);
  // Removes the entry of every listed module that answers riid.
  void RemoveModuleEntries(REFIID riid, const CExchangeList &modules);
  int FindEntry(REFCLSID clsid) const;
  // Whether the entry goes into the settings: its module is missing or is no word-list
  // learning module. false for an index out of range.
  bool IsStoredEntry(UINT entry, const CExchangeList &modules) const;
  // The one switched-on entry whose module is present and no word-list learning module;
  // -1 when there is none or more than one.
  int FindSingleSource(const CExchangeList &modules) const;
  // The single source's OpenSource: E_NOINTERFACE without one; 1 when its module, not
  // present, was just switched on through the host's shared-data enumerator (the caller
  // asks again once the host has loaded it).
  // The dump of every usable entry's term pairs to the host's log (level 40).
  void TraceTable(const CExchangeList &modules, IUnknown *host);
  HRESULT OpenSingleSource(IUnknown *hostEnumerator, const CExchangeList &modules, REFIID riid, void **out);
  // State bit 2 of every entry follows whether its module is in the list (after the list
  // was made again, e.g. once a module was switched on).
  void RefreshPresence(const CExchangeList &modules);
  // The two objects of the first usable entry (list order) whose source answers
  // IRelationsTerminology (term list, relations): S_OK when at least one came, else E_NOINTERFACE.
  HRESULT GetLearningSink(const CExchangeList &modules, IUnknown **first, IUnknown **second);

  void SortBySource();
  void SortByTarget();

  // The first position from start below end where the whole word sequence of some rows of
  // the column occurs among the word forms; 1 and the range, 0 when none.
  int FindTerm(UINT start, const PTERMWORD *const *column, UINT rows, const CTermVarianten &words, UINT end,
               tArr<_RANGE> &ranges, UINT *rangeCount, UINT *wordCount, UINT *position) const;
  // FindTerm on the second form table, then the first when it starts earlier.
  UINT FindBestTerm(bool sourceColumn, UINT start, const CTermVarianten &first, const CTermVarianten &second,
                    UINT end, tArr<_RANGE> &ranges, UINT *rangeCount, UINT *wordCount) const;
  int FindAllTermsAt(UINT start, const PTERMWORD *const *column, UINT rows, const CTermVarianten &words, UINT end,
                     tArr<_RANGE> &ranges, UINT *rangeCount, UINT *longest, UINT *position) const;
  UINT FindAllTermsBest(bool sourceColumn, UINT start, const CTermVarianten &first, const CTermVarianten &second,
                        UINT end, tArr<_RANGE> &ranges, UINT *rangeCount, UINT *longest) const;
  // The matcher's names for the two look-ups.
  UINT LookupLongest(bool sourceColumn, UINT start, const CTermVarianten &first, const CTermVarianten &second,
                     UINT end, tArr<_RANGE> &ranges, UINT *rangeCount, UINT *wordCount) const {
    return FindBestTerm(sourceColumn, start, first, second, end, ranges, rangeCount, wordCount);
  }
  UINT LookupAll(bool sourceColumn, UINT start, const CTermVarianten &first, const CTermVarianten &second, UINT end,
                 tArr<_RANGE> &ranges, UINT *rangeCount, UINT *longest) const {
    return FindAllTermsBest(sourceColumn, start, first, second, end, ranges, rangeCount, longest);
  }

  // Rows around row that share its source (target) text, in the current order; with single
  // the row alone. Items of the rows whose flags & mask equal value; names when asked.
  struct ADJACENT_ITEM {
    const WCHAR *text;  // the other side's text
    UINT row;
    DWORD flags;
  };
  UINT AdjacentTargetsOfSource(UINT row, tArr<ADJACENT_ITEM> &items, DWORD mask, DWORD value, bool single,
                               tArr<const WCHAR *> *names, const WCHAR *wordListName);
  UINT AdjacentSourcesOfTarget(UINT row, tArr<ADJACENT_ITEM> &items, DWORD mask, DWORD value, bool single,
                               tArr<const WCHAR *> *names, const WCHAR *wordListName);

  // One item per pair whose source (target) text is pair k's stored text, ascending: the
  // other side's text, the pair and its flags. The number appended; 0 for no such pair.
  UINT TargetsOfSource(UINT k, tArr<_TERMITEM> &out) const;
  UINT SourcesOfTarget(UINT k, tArr<_TERMITEM> &out) const;

  // The display name of a row's entry: the file name of its connection text; rows of
  // word lists (or of no entry) get wordListName.
  const WCHAR *EntryName(UINT row, const WCHAR *wordListName);

  // Appends a row (texts and sequences interned here).
  void AppendRow(UINT entry, const PTERMWORD *sourceWords, UINT ns, const PTERMWORD *targetWords, UINT nt,
                 const WCHAR *sourceText, UINT sl, const WCHAR *targetText, UINT tl, const WCHAR *match, DWORD flags);

  // The entries the last LoadTerms could not read: their terms are missing from the table.
  const std::vector<std::u16string> &UnreadSources() const { return unreadSources; }

  // The table.
  UINT RowCount() const { return rowCount; }
  const PTERMWORD *SourceWords(UINT r) const { return sourceWords[r]; }
  const PTERMWORD *TargetWords(UINT r) const { return targetWords[r]; }
  const WCHAR *SourceText(UINT r) const { return sourceText[r]; }
  const WCHAR *TargetText(UINT r) const { return targetText[r]; }
  const WCHAR *MatchComment(UINT r) const { return matchComment[r]; }
  DWORD Flags(UINT r) const { return flags[r].flags; }
  UINT EntryIndex(UINT r) const { return entryIndex[r]; }
  LONG SourceLanguage() const { return sourceLanguage; }
  LONG TargetLanguage() const { return targetLanguage; }
  const PTERMWORD *const *SourceColumn() const { return sourceWords.Items(); }
  const PTERMWORD *const *TargetColumn() const { return targetWords.Items(); }

 private:
  struct CReader;
  void Sort(bool bySource);
  UINT Adjacent(bool bySource, UINT row, tArr<ADJACENT_ITEM> &items, DWORD mask, DWORD value, bool single,
                tArr<const WCHAR *> *names, const WCHAR *wordListName);
  void Shrink();

  std::vector<std::u16string> unreadSources;
  tArr<UINT> entryIndex;
  tArr<const PTERMWORD *> sourceWords, targetWords;
  tArr<const WCHAR *> sourceText, targetText, matchComment;
  tArr<TERMFLAGS> flags;
  UINT rowCount = 0;
  tStrPool<WCHAR> strings;
  tPtrListPool<WCHAR> sourceSeqs, targetSeqs;
  LONG sourceLanguage = 0, targetLanguage = 0;
  iMallocHeap *heap;
  tArr<PTERMWORD> wordsA, wordsB;
  tArr<LEN_STR> partsA, partsB;
};

// The stand-in language object for a missing parser: letters are word characters.
IParseTable *NewDefaultParser();
