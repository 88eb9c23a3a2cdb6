// iQVOfficeSpeller: the spell check of target texts through the word processor's speller.
// It attaches to Word ("Word.Application", early-bound), keeps one scratch document, loads
// the user's custom dictionaries into Word for a run, writes each target text (without its
// inline tags) into the document with the segment's language and reports every word Word
// marks as "1.12.1.1". The object is also its own settings page ("MSOspell"), the data of
// the page's dictionary list and a scriptable object (Error, CheckSegment).
#pragma once
#include <string>
#include <vector>
#include <interfaces/errorlist.h>
#include <interfaces/language.h>
#include <interfaces/plugin.h>
#include <interfaces/treelist.h>
#include <office/word.h>
#include "automation/dispatch.h"
#include "errorid/erroridtable.h"
#include "objects/filteredtext.h"
#include "windows/cmdui.h"
#include "windows/proppage.h"

QV_DEFINE_GUID(CLSID_QVOfficeSpeller, 0x474E7FBC, 0xFD04, 0x4D18, 0x83, 0xF9, 0x19, 0xE4, 0xA0, 0xAE, 0x84, 0xC5);

class iOptionsPage;
class iScriptErrorList;

// The module's look-up of the list view (QVWidgets) and the frame drawing (QVLook).
HRESULT GetOfficeSpellerService(REFIID riid, void **ppv);

class iQVOfficeSpeller : public bDispatch,
                         public IPlugIn,
                         public IPersist,
                         public IProcessSegments,
                         public ITreeListDataW,
                         public biPropertyPage,
                         public IPluginInfo,
                         public vUIwnd {
 public:
  static constexpr LONG kOrder = 1000;
  // Status flags.
  enum : DWORD { kWordUnavailable = 1 };
  // Check-state bits.
  enum : DWORD { kShowWord = 1, kKeepWord = 2 };

  iQVOfficeSpeller();
  ~iQVOfficeSpeller() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDispatch::AddRef(); }
  ULONG Release() override { return bDispatch::Release(); }

  // ---- IPlugIn (SetHost is IHostDepends::SetHost too) ----
  HRESULT SetHost(IUnknown *host) override;
  HRESULT SetLanguage(LANGID language) override;
  HRESULT GetOrder(LONG *order) override;
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override;
  // ---- IPersist ----
  HRESULT GetClassID(CLSID *clsid) override;
  // ---- IProcessSegments ----
  HRESULT SetLanguages(IParseTable *source, IParseTable *target) override;
  HRESULT ProcessSegment(SEGMENT_DATA *data) override;
  HRESULT CheckSegment(SEGMENT_DATA *data, IUnknown *reserved, IUnknown **result) override;
  HRESULT BeginFile(IErrorList *list, IProgress *progress) override;
  HRESULT EndFile(IProgress *progress) override;
  HRESULT BeginRun(IErrorList *list, IProgress *progress) override;
  HRESULT EndRun(IProgress *progress) override;
  // ---- IPluginInfo ----
  HRESULT GetErrorText(const WCHAR *id, WCHAR *buffer, ULONG *size) override;
  HRESULT GetErrorId(ULONG index, WCHAR *buffer, ULONG *size) override;
  // ---- the dictionary list's data ----
  HRESULT GetSize(int *columns, int *items) override;
  HRESULT GetColumnTitle(unsigned column, const WCHAR **text) override;
  HRESULT GetText(unsigned column, unsigned item, const WCHAR **text) override;
  HRESULT SetText(unsigned, unsigned, const WCHAR *) override { return E_NOTIMPL; }
  HRESULT GetItemInfo(unsigned, unsigned, int *) override { return E_NOTIMPL; }
  HRESULT GetParent(unsigned, unsigned *) override { return E_NOTIMPL; }
  HRESULT GetTextColor(unsigned, unsigned, COLORREF *) override { return E_NOTIMPL; }
  HRESULT GetExtent(unsigned, unsigned, int[2]) override { return E_NOTIMPL; }
  HRESULT DrawCell(HDC, unsigned, unsigned, const RECT *) override { return E_NOTIMPL; }
  // ---- IExtractIconW ----
  HRESULT GetIconLocation(UINT, LPWSTR, UINT, int *, UINT *) override { return E_NOTIMPL; }
  HRESULT Extract(LPCWSTR, UINT, HICON *, HICON *, UINT) override { return E_NOTIMPL; }
  // ---- scripting ----
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  HRESULT Construct(DISPPARAMS *params, VARIANT *result) override;
  // The scripted check of one segment object (its SourceText, TargetText, SourceLang,
  // TargetLang): 1 when Word marked nothing, 0 when the list `Error` holds findings.
  HRESULT ScriptCheckSegment(DISPPARAMS *params, VARIANT *result);

  // ---- the page base ----
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *buffer, int capacity) override;
  void OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) override { LoadValues(document, element); }
  void OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) override { SaveValues(document, element); }
  void FillControls(HWND window) override;
  void ReadControls(HWND window) override;
  void OnInitDialog() override;
  void OnNcDestroy() override;
  void ExchangeControl(WPARAM *wParam, LPARAM *lParam);
  void OnButton(WPARAM *wParam, LPARAM *lParam);

  // ---- settings ----
  using biPropertyPage::LoadValues;
  using biPropertyPage::SaveValues;
  void LoadValues(IQVXmlDocument *document, IQVXmlNode *element);
  void SaveValues(IQVXmlDocument *document, IQVXmlNode *element);
  // The check state as the user mode allows it: 0 in modes 0, 1 and 100, else its two bits.
  static DWORD MaskCheckState(DWORD state, DWORD mode);
  // Adds a path unless an equal one (A to Z in either case) is listed; its index.
  size_t AddDictionary(const WCHAR *path);
  // Removes the entry (nothing for an index past the end).
  void RemoveDictionary(size_t index);
  void RemoveSelectedDictionary();
  void InsertDictionary();
  void CreateDictionary();
  // Creates the file empty (replacing one of that name) and lists it when it was made.
  bool CreateDictionaryFile(const WCHAR *path);
  std::u16string WordListsFolder();
  const std::vector<std::u16string> &Dictionaries() const { return dictionaries; }
  DWORD CheckState() const { return checkState; }
  void SetCheckState(DWORD state) { checkState = state; }
  DWORD Status() const { return status; }
  void SetUserMode(DWORD mode) { userMode = mode; }
  ITreeListView *ListView() const { return listView; }

  // ---- Word ----
  HRESULT StartWord();
  HRESULT PrepareWord();
  HRESULT CheckTarget(const SEGMENT_DATA &segment);
  HRESULT CheckText(const WCHAR *text, UINT length, LCID language, int segment);
  // The whole story's range before its final paragraph mark given the text (when text is
  // not null) and then the language.
  HRESULT PutText(const WCHAR *text, UINT length, LCID language);
  void ReportTargetError(int segment, Word::Range *word);
  void ReleaseWord();
  void CloseWord();
  // Word's spelling dialog over the text (the single-result page's button).
  void SpellDialog(const WCHAR *text, UINT length, LCID language);
  Word::_Application *Application() const { return application; }
  Word::_Document *Document() const { return document; }
  IErrorList *ErrorList() const { return errorList; }
  iScriptErrorList *ScriptErrors() const { return scriptErrors; }
  iOptionsPage *HeldOptionsPage() const { return optionsPage; }

 private:
  // The scratch document goes; Word's own dictionary list comes back.
  void CloseScratchDocument();
  void RecordUserDictionaries();
  void RestoreUserDictionaries();
  void RefreshList();
  HWND OwnerWindow();

  // The list's events: a read-back pass of the command states.
  class CListEvents : public ITreeListEvents {
   public:
    explicit CListEvents(iQVOfficeSpeller *owner) : owner(owner) {}
    HRESULT QueryInterface(REFIID riid, void **ppv) override;
    ULONG AddRef() override { return owner->AddRef(); }
    ULONG Release() override { return owner->Release(); }
    HRESULT OnUnselect(ITreeListView *, unsigned) override { return Pass(); }
    HRESULT OnSelectItem(ITreeListView *, unsigned) override { return Pass(); }
    HRESULT OnSelectionChanged(ITreeListView *, const unsigned *, unsigned) override { return Pass(); }
    HRESULT OnMouse(ITreeListView *, unsigned, unsigned, unsigned) override { return E_NOTIMPL; }
    HRESULT OnCollapsed(ITreeListView *, unsigned) override { return E_NOTIMPL; }
    HRESULT OnExpanded(ITreeListView *, unsigned) override { return E_NOTIMPL; }
    HRESULT CellEvent(ITreeListView *, unsigned, unsigned) override { return E_NOTIMPL; }
    HRESULT OnHeaderClick(ITreeListView *, unsigned) override { return E_NOTIMPL; }
    HRESULT OnCreated(HWND) override { return E_NOTIMPL; }
    HRESULT OnDestroyed(HWND) override { return E_NOTIMPL; }
    HRESULT OnBeforeLayout(ITreeListView *, ITreeListDataW *) override { return E_NOTIMPL; }
    HRESULT OnAfterLayout(ITreeListView *, ITreeListDataW *) override { return E_NOTIMPL; }

   private:
    HRESULT Pass();
    iQVOfficeSpeller *owner;
  };

  Word::_Application *application = nullptr;
  Word::_Document *document = nullptr;
  LONG comInitialisations = 0;
  DWORD status = 0;
  DWORD checkState = 0;
  LCID sourceLcid = 0, targetLcid = 0;
  CFilteredText sourceMap, targetMap;
  // The source text of the segment whose target is being checked (none outside a check).
  const WCHAR *checkedSource = nullptr;
  UINT checkedSourceLength = 0;
  IErrorList *errorList = nullptr;
  std::vector<std::u16string> dictionaries;
  iOptionsPage *optionsPage = nullptr;
  iScriptErrorList *scriptErrors = nullptr;
  ErrorIdTable errorIds;
  // Word's own custom dictionaries (full paths) and its active one, recorded before the
  // run's list replaced them; `recorded` while they are to be put back.
  std::vector<std::u16string> userDictionaries;
  std::u16string userActive;
  bool recorded = false;
  ITreeListView *listView = nullptr;
  CListEvents events{this};
  // The texts of the findings, looked up on the calling thread before a run.
  std::u16string typeText, messageText;

  static MessageMap map_;
  static MessageMapEntry entries_[9];

  friend class CListEvents;
};
