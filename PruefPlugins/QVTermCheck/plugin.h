// iQVP_Term3, the terminology check (source terms against the target), and its nested
// iQVPluginInvTerm (target terms against the source). The outer object is what the host
// sees; it forwards every run call to the nested one when its run mode asks for it. The
// object is its own settings page ("qvterm3").
#pragma once
#include <string>
#include <interfaces/checkrun.h>
#include <interfaces/errorlist.h>
#include <interfaces/language.h>
#include <interfaces/learning.h>
#include <interfaces/logfile.h>
#include <interfaces/node.h>
#include <interfaces/plugin.h>
#include <interfaces/segtextsource.h>
#include "automation/dispatch.h"
#include "datasources.h"
#include "errorid/erroridtable.h"
#include "learned.h"
#include "objects/filteredtext.h"
#include "objects/leafnode.h"
#include "objects/unk.h"
#include "settings/predefaliases.h"
#include "termcontext.h"
#include "termexchange.h"
#include "windows/blind.h"
#include "windows/cmdui.h"
#include "windows/proppage.h"
#include "objects/decimaltext.h"

class CBlindGroupBox;

QV_DEFINE_GUID(CLSID_QVTermCheck, 0x37199EFC, 0x4D9C, 0x4B40, 0x8D, 0x6B, 0x29, 0x31, 0x17, 0x76, 0xBA, 0x56);

// Option bits of the settings.
enum : DWORD {
  TO_EXAMINE_TAGGED = 0x3,
  TO_AUTO_CORRECT = 0x10,
  TO_SHOW_FOUND = 0x20,
  TO_USE_WORDLIST = 0x40,
  TO_LEARNING = 0x80,
  TO_RECURRING = 0x100,
  TO_RECURRING_CASE = 0x200,
  TO_INCLUDE_UT = 0x400,
  TO_RECURRING_UTSEPARATE = 0x800,
  TO_FIND_UNIQUE = 0x1000,
  TO_LIMITMESSAGE = 0x2000,
  TO_MORPHING = 0x4000,
  TO_DROPCOMPARE = 0x8000,
  TO_TERMMATCH = 0x10000,
  TO_MATCHSHOWFIELD = 0x20000,
  TO_COLLECT_RANGES = 0x40000,
  TO_SHOWALLERRORS = 0x80000,
  TO_IGNOREGROUPS = 0x100000,
  TO_SINGLECONFIG = 0x200000,
  TO_TUTORA_REFUSED = 0x400000,
  TO_TERMTEXT = 0x800000,
  TO_DEFAULT = 0x842080,
};

// The repeated-word values.
struct RECURRING_OPTIONS {
  int minLength = 2;
  DWORD excluded = 0;      // word A
  DWORD required = 0x118;  // word B
  DWORD wordChars = 0x11C;
  DWORD skipped = 0;
  int showDict = 0;
  int separatorExtras = 0;
  std::u16string separators;
  void Reset();
};

// One word of the text the repeated-word check splits.
struct STR_WORD {
  const WCHAR *text;
  UINT length;
  DWORD classes;
  UINT separated;
};

class iQVP_Term3;

// The error identifiers of one direction, in the matcher's slot order (1 to 9).
struct TERM_CALL {
  const WCHAR *ids[10];
  iQVP_Term3 *object;
  bool showAll;
};

class iQVP_Term3 : public bUnk,
                   public IPlugIn,
                   public IProcessSegments,
                   public IPersist,
                   public IPreparePack,
                   public vLeafNode,
                   public IPluginInfoEx,
                   public ITerminologyDataExchange,
                   public biPropertyPage,
                   public vGetConfig,
                   public vTermLog,
                   public bDispatch,
                   public vUIwnd,
                   public vBlindDelegate {
 public:
  // With inverse, the nested target-to-source check is made too (the module's factory).
  explicit iQVP_Term3(bool makeInverse, bool isInverse = false);
  ~iQVP_Term3() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  // ---- IPlugIn ----
  HRESULT SetHost(IUnknown *host) override;
  HRESULT SetLanguage(LANGID language) override;
  HRESULT GetOrder(LONG *order) override;
  // ---- INode: the book configuration is the one child ----
  HRESULT GetNext(INode **node) override { return None(node, E_NOINTERFACE); }
  HRESULT GetFirstChild(INode **node) override;
  HRESULT Walk(INodeWalk *walker) override;
  // ---- IProcessSegments ----
  HRESULT SetLanguages(IParseTable *source, IParseTable *target) override;
  HRESULT ProcessSegment(SEGMENT_DATA *data) override;
  HRESULT CheckSegment(SEGMENT_DATA *data, IUnknown *sink, IUnknown **result) override;
  HRESULT BeginFile(IErrorList *list, IProgress *progress) override;
  HRESULT EndFile(IProgress *progress) override;
  HRESULT BeginRun(IErrorList *list, IProgress *progress) override;
  HRESULT EndRun(IProgress *progress) override;
  // ---- IPersist ----
  HRESULT GetClassID(CLSID *clsid) override;
  // ---- IPreparePack: the files of the term books a project package carries ----
  HRESULT Begin(int packing) override;
  HRESULT GetFileName(ULONG index, WCHAR *buffer, ULONG *size) override;
  HRESULT SetFileName(ULONG index, const WCHAR *path) override;
  // ---- IPluginInfo, IPluginInfoEx ----
  HRESULT GetErrorText(const WCHAR *id, WCHAR *buffer, ULONG *size) override;
  HRESULT GetErrorId(ULONG index, WCHAR *buffer, ULONG *size) override;
  HRESULT IsErrorEnabled(const WCHAR *id, int *enabled) override;
  // ---- ITerminologyDataExchange ----
  HRESULT CopyFrom(IUnknown *other) override;
  HRESULT HasTerms() override;
  HRESULT GetOptionFlags(int *flags) override;
  HRESULT GetSourceFlags(int *flags) override;
  HRESULT GetTargetFlags(int *flags) override;
  HRESULT GetSourceMinWordLen(int *length) override;
  HRESULT GetTargetMinWordLen(int *length) override;
  HRESULT GetDataSource(ULONG index, REFIID riid, void **out) override;
  HRESULT GetTaggedItems(IMalloc *allocator, TERM_TAGGED_ITEM *items, ULONG *count) override;
  // ---- IExtractIconW ----
  HRESULT Extract(LPCWSTR file, UINT iconIndex, HICON *large, HICON *small, UINT iconSize) override;
  // ---- IPropertyValidate ----
  HRESULT Validate() override;
  // ---- scripting: "AddDictionary" ----
  static constexpr const WCHAR *kMembers = u"AddDictionary";
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  HRESULT Construct(DISPPARAMS *params, VARIANT *result) override;
  // A new term book on the look-up database module: database, query and the four field
  // names. E_FAIL without that module or when a step fails.
  HRESULT AddDictionary(const WCHAR *database, const WCHAR *query, const WCHAR *const fields[4]);

  // ---- the page base (termpage.cpp) ----
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *buffer, int capacity) override;
  void OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void FillControls(HWND window) override;
  void ReadControls(HWND window) override;
  void OnActivated(HWND window) override;
  void OnInitDialog() override;
  void OnNcDestroy() override;
  HRESULT TranslateAccelerator(MSG *msg) override;
  // ---- vBlindDelegate, vUIwnd ----
  void PaintPanel(HWND panel) override;
  void PanelHidden(HWND panel) override;
  void PanelShown(HWND panel, BOOL firstTime) override;
  bool IsOwnControl(HWND window, DWORD direction) override;
  // ---- the page's message map (termpage.cpp) ----
  void ExchangeControl(WPARAM *wParam, LPARAM *lParam);
  void OnPageCommand(WPARAM *wParam, LPARAM *lParam);
  void OnPageNotify(WPARAM *wParam, LPARAM *lParam);
  // The page's state while it lives; "blind_state" is kept across page windows.
  struct PAGE_STATE {
    int layout = 100;
    bool built = false;
    bool activated = false;
    bool filling = false;  // the dictionary list is being filled: its changes are not the user's
    int panels[5] = {-1, -1, -1, -1, -1};  // Source, Target, Tagged terms, Duplicate words, Terminology match
    int sourceChoice = 0;
    std::u16string tagBefore, tagAfter;
    int tagExpression = 0;
    std::u16string separators;
    int sortState = 0;
    UINT sortColumn = 0;  // the column of the last column sort
    HFONT tagFont = nullptr;
    std::vector<BYTE> blindState;
    std::vector<UINT> rowEntries;  // the entry each list row shows
  } page;
  CBlindGroupBox *pagePanels = nullptr;

  // ---- vGetConfig ----
  CBookConfiguration *ConfigAt(UINT index) override;
  CBookConfiguration *ConfigByCode(DWORD code) override;
  // ---- vTermLog ----
  void Message(const WCHAR *text) override { Log(text); }

  // ---- settings ----
  void LoadSettings(IQVXmlDocument *document, IQVXmlNode *element);
  HRESULT SaveSettings(IQVXmlDocument *document, IQVXmlNode *element);
  // Takes the page's values (none without a window), applies the user-mode limits of the
  // profile's mode and sets the learning bit; the nested object never corrects.
  void ApplyOptions();
  static DWORD LimitOptions(DWORD options, int userMode);
  int UserMode();

  // ---- members other parts read ----
  bool IsInverse() const { return inverse; }
  DWORD Options() const { return optionFlags; }
  void SetOptions(DWORD o) { optionFlags = o; }
  int RunMode() const { return runMode; }
  void SetRunMode(int m) { runMode = m; }
  CDataSources &DataSources() { return dataSources; }
  CBookConfiguration &CommonBehaviour() { return commonBehaviour; }
  CBookConfigurations &BookConfigurations() { return bookConfigurations; }
  // The page "tbook" over the configurations of the term books.
  class iBookConfiguration *BookConfigurationPage() const { return bookConfiguration; }
  // "Single configuration" switched on or off: the book configuration's element follows
  // (enabled, checked, available, its value 3 one) and the Source and Target panels close.
  void SwitchSingleConfiguration(bool single);
  RECURRING_OPTIONS &Recurring() { return recurring; }
  CExchangeList &ExchangeModules() { return exchangeModules; }
  CTermWordIndex &SourceIndex() { return sourceIndex; }
  CTermWordIndex &TargetIndex() { return targetIndex; }
  IProcessSegments *Inverse() const { return inverseCheck; }
  iQVP_Term3 *InverseObject() const { return inverseObject; }
  DWORD StateFlags() const { return stateFlags; }
  ULONG LearnEmitterCount() const { return learnEmitters.Count(); }
  const PredefinedAliases &Aliases() const { return predefinedAliases; }
  CLearnedWordList &LearnedTerms() { return learnedTerms; }
  CTermContext &TermContext() { return termContext; }
  // The display fonts of the two languages (null until a language gave one).
  HFONT SourceFont() const { return fonts[0].font; }
  HFONT TargetFont() const { return fonts[1].font; }

  struct TAGED_ITEM {
    std::u16string open, close;
    UINT openLength = 0, closeLength = 0;
    DWORD flags = 0;
    IRegexCode *openExpression = nullptr, *closeExpression = nullptr;
  };
  std::vector<TAGED_ITEM> &TaggedItems() { return taggedItems; }

  // Copies in the configuration of every other terminology check the host lists (the
  // last one with terms decides), unless this one has term books or took one over.
  void TakeOverConfiguration();

  // ---- term loading ----
  // The exchange modules the host offers; their number.
  UINT RefreshExchangeModules();
  void DropDataCache();
  void CompileTagList();

  // ---- the process pane's services (paneservices.cpp) ----
  // Some entry's source can be refreshed (its command value 4).
  bool HasRefreshableSource();
  // The single in-use source opens (asked once more after its module was switched on)
  // and reports value 1 (editing) as nonzero.
  bool CanEditTerms();
  // The single in-use source opens (as above): term information can be shown.
  bool TermDetailsAvailable();
  // The single source's editing page, modal over the parent, handed the two texts; 1 when
  // the single source was opened, else 0.
  int EditTerms(HWND parent, const WCHAR *sourceText, const WCHAR *targetText);
  bool CanEditLearning();
  // The first learning module's page, modal, with its "Select" value set to the text.
  void EditLearning(HWND parent, const WCHAR *text);
  // Drops the loaded terms and loads them again for the languages last set.
  void RefreshTerms();
  // The pane of the segment's term finding, the occurrence of the group (0: the first one)
  // collected by the matching without reporting: 1 when the segment holds no term.
  virtual HRESULT GetTermViewPage(SEGMENT_DATA *segment, LONG group, IUnknown **out);
  // The same without touching the term-relations partner (the single check set it up).
  HRESULT TermViewPageOf(SEGMENT_DATA &segment, LONG group, IUnknown **out);
  // Term information hook: nothing to do.
  virtual void TermInfoHook() {}
  // The term-information object of the items over the single in-use source.
  virtual HRESULT GetTermViewFilter(class iTerminologyInfoFilter **out, const _TERMITEM *items, UINT count);

  // ---- matching (match.cpp) ----
  struct TAGGED_RANGE {
    UINT start, length, pattern;
  };
  // The items of the text: plain texts searched exactly; expressions with the side's
  // compiled ones. Always ends: every step moves on by at least one character.
  UINT FindTaggedItems(const WCHAR *text, const DWORD *classes, UINT length, bool targetSide,
                       std::vector<TAGGED_RANGE> &items);
  HRESULT RunSegmentChecks(SEGMENT_DATA &segment);
  HRESULT MatchSegment(SEGMENT_DATA &segment, const TERM_CALL &call);
  HRESULT CheckRecurringWords(SEGMENT_DATA &segment, const TERM_CALL &call);
  HRESULT CheckTaggedCounts(SEGMENT_DATA &segment);
  void CountTaggedItems(SEGMENT_DATA &segment);
  static UINT SplitWords(const WCHAR *text, const DWORD *classes, UINT length, const RECURRING_OPTIONS &options,
                         std::vector<STR_WORD> &words);
  void BuildCall(TERM_CALL &call) const;

  // ---- findings (match.cpp) ----
  struct FINDING {
    const WCHAR *id = nullptr;
    UINT type = 301, message = 0;
    std::u16string value, extra;
    bool hasExtra = false;
    int group = -1;  // the term's group; -1 for none (repeated words, tagged items)
    int probability = 0, state = -1;
    bool sourceRange = false, targetRange = false;
    UINT sourceStart = 0, sourceLength = 0, targetStart = 0, targetLength = 0;  // filtered texts
    bool learningTest = true;  // asked of the learning emitters first
    bool found = false;        // told to the learning emitters as found
  };
  // The finding into the current error list; false when it was dropped.
  bool Emit(const SEGMENT_DATA &segment, FINDING &finding);
  void RecordReplacement(const SEGMENT_DATA &segment, UINT start, UINT end, const WCHAR *text);
  // Text n of the module, formatted with {1}..{3}; a value cut with "limitmessage".
  static std::u16string Format(UINT number, const std::u16string &a, const std::u16string &b = u"",
                               const std::u16string &c = u"");
  std::u16string LimitValue(const std::u16string &value) const;

  CFilteredText sourceText, targetText;
  // The filtered texts of the current segment (PrepareTexts).
  struct PREPARED {
    const WCHAR *text = u"";
    const DWORD *classes = nullptr;
    UINT length = 0;
  } prepared[2];
  // The texts of the segment, from the marker of untranslatable text when it provides
  // them; true when the record is to be given back (ReleaseTexts).
  bool PrepareTexts(const SEGMENT_DATA &segment);
  void ReleaseTexts(bool filled);
  SEGMENT_TEXT_RECORD textRecord{};
  void Log(const WCHAR *text);

 private:
  HRESULT OwnSetLanguages(IParseTable *source, IParseTable *target);
  void ReleaseEmitters(bool commit);
  void CollectEmitters(bool begin);
  void RefreshLearnFlags();
  // Each learning plug-in the host shares, as IUnknown (released after the visit).
  template <class F>
  void ForEachLearnPlugIn(F visit);
  // The folder of the open project's file (empty without a project): relative book paths
  // are read from it, as the project's documents are.
  std::u16string ProjectFolder();
  IEnumShareData *ShareData();
  void ReleaseTagExpressions();
  // The file's marker of untranslatable text (BeginFile) and its end (EndFile).
  void PrepareUntranslatable();
  // An entry without an error identifier per term book that did not open.
  void ReportUnopenedBooks();
  void FinishUntranslatable();
  void ReadAliases();
  // The entry's source asked for IPreparePack, else its record set; null when neither.
  IPreparePack *EntryPack(UINT index);

  bool inverse;
  int runMode = 1;
  DWORD optionFlags = TO_DEFAULT;
  DWORD learnFlags = 1;
  DWORD stateFlags = 0;
  IProcessSegments *inverseCheck = nullptr;
  iQVP_Term3 *inverseObject = nullptr;
  CDataSources dataSources;
  CExchangeList exchangeModules;
  CBookConfiguration commonBehaviour;
  CBookConfigurations bookConfigurations;
  class iBookConfiguration *bookConfiguration = nullptr;
  CTermWordIndex sourceIndex, targetIndex;
  std::vector<TAGED_ITEM> taggedItems;
  ErrorIdTable errorIds;
  IErrorList *errorList = nullptr;
  // The term books the last loading could not open (their connections without passwords):
  // each file checked without them says so in the error list.
  std::vector<std::u16string> unopenedBooks;
  int fileCount = 0;
  ILogFile *logFile = nullptr;
  iMallocHeap *heap;
  tArr<ILearnEmitError *> learnEmitters;
  RECURRING_OPTIONS recurring;
  CLearnedWordList learnedTerms;
  PredefinedAliases predefinedAliases;
  CTermContext termContext;
  // A language's display font and the description it was made from.
  struct LANGUAGE_FONT {
    HFONT font = nullptr;
    LOGFONTW description{};
    // A new font when the description differs from the held one; true when one was made.
    bool Update(const LOGFONTW &next);
    ~LANGUAGE_FONT();
  } fonts[2];
  // The word-book modules the user switched on get term books of their own.
  void RenewWordBookEntries();
  // ---- settings page helpers (termpage.cpp) ----
  void LinkPageMap();
  // The panel container takes its colours and fonts from the host's look.
  void TakePageLook();
  // A predefined dictionary (the simple layout first empties the list); a dictionary file.
  void UsePredefined(bool simple);
  void OpenDictionaryFile();

 public:
  // "Add..." (at -1: a new entry, removed again unless its page ends with OK and the entry
  // validates) and "Modify..." of entry at: the entry's page runs modally over this page.
  // true when the list changed.
  bool RunEntryPage(int at);

 private:
  void BuildPanels();
  void BuildSimpleLayout();
  // Sorted: the rows in the order of the last column sort (list order when there was none).
  void FillDictionaryList(HWND list, bool sorted = false);
  void FillTagList(HWND list, int selected);
  void FollowSwitches();
  void SetPanelSwitch(int index, bool on);
  HWND PageItem(UINT id) const;
  int SelectedEntry() const;
  int SelectedPair() const;
  void Rewrite();
  static MessageMap pageMap;
  static MessageMapEntry pageEntries[];
  ISegmentTextSource *untranslatableMarker = nullptr;
  // The pane handed out last (reused while it is free).
  IUnknown *termInfoPage = nullptr;
  void DropTermInfoPage();

 public:
  // What the matching collects for the pane instead of reporting: the term of the
  // occurrence asked for, its renderings (suggestions: not forbidden), every other-side
  // term of the entries and their match comments.
  struct TERM_MARKER {
    LONG group = 0;
    bool found = false;
    _TERMITEM term{};
    std::vector<const WCHAR *> suggestions, others, comments;
  };
  TERM_MARKER *marker = nullptr;
  void CollectMarker(UINT row, int group);

 private:
  IRegexParser *regex[2] = {nullptr, nullptr};  // source, target
  // Per-segment scratch of the matcher (one thread per object).
  CTermVarianten sourceA, sourceB, targetA, targetB;
  std::vector<STR_WORD> words;
  std::vector<TAGGED_RANGE> sourceItems, targetItems;
};

// The nested target-to-source check.
class iQVPluginInvTerm : public iQVP_Term3 {
 public:
  iQVPluginInvTerm() : iQVP_Term3(false, true) {}
};
