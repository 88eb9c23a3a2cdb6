// iDictionaryEditor: what the dictionary editor does with its dictionary, undo stack and
// settings, apart from its window: opening and creating dictionaries (asking to save
// unsaved changes first), adding words with undo and redo, saving, the list of the
// dictionaries of its folder, the help address it opens, and the view state its undo
// steps restore. It is also the window: a property page run modally in the page frame,
// with the dictionary list, "open..." and a tab whose page (CTabPage) holds the new-word
// field, the word list and the buttons add, save, undo and redo; and a scriptable object.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>
#include <interfaces/treelist.h>
#include <win32/types.h>
#include "automation/dispatch.h"
#include "dicdata.h"
#include "dicundo.h"
#include "windows/cmdui.h"
#include "windows/proppage.h"
#include "windows/resize.h"

QV_DEFINE_GUID(CLSID_DictionaryEditor, 0x8098F2E3, 0x1834, 0x4738, 0xB3, 0x67, 0xCA, 0x60, 0xC0, 0x04, 0x49, 0x99);

class iDictionaryEditor;

// The child dialog of the tab's page inside the tab control: anchors its own controls and
// hands its commands and notifications to the editor.
class CTabPage : public bDlg, public dlgResize, public IWindow {
 public:
  explicit CTabPage(iDictionaryEditor *editor);
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetWindow(HWND *window) override;
  HRESULT Create() override { return E_NOTIMPL; }
  HRESULT GetWindowRect(RECT *rect) override;
  HRESULT Move(RECT *rect) override;
  void OnSize(WPARAM *wParam, LPARAM *lParam);

  static MessageMap map_;
  static MessageMapEntry entries_[3];

 private:
  iDictionaryEditor *editor;
};

class iDictionaryEditor : public bDispatch,
                          public IPersist,
                          public biPropertyPage,
                          public vUIwnd,
                          public vUndoHostTarget {
 public:
  // Controls of the page (dialog 301) and of the tab's page (dialog 305).
  enum : UINT {
    kDictionaryList = 101, kOpen = 102, kTabs = 103, kListPlace = 201, kNewWord = 301, kUndo = 302, kRedo = 303,
    kAdd = 304, kSave = 306,
  };
  enum : UINT { kPageDialog = 301, kFrameDialog = 100, kWordsPage = 305, kIcon = 100 };
  // The word list's events: the view tells the editor (which takes no action on them).
  class WORDLIST : public ITreeListEvents {
   public:
    explicit WORDLIST(iDictionaryEditor *editor) : editor(editor) {}
    virtual ~WORDLIST() = default;
    HRESULT QueryInterface(REFIID riid, void **ppv) override;
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override {
      ULONG left = --refs;
      if (!left) delete this;
      return left;
    }
    HRESULT OnUnselect(ITreeListView *, unsigned) override { return S_OK; }
    HRESULT OnSelectItem(ITreeListView *, unsigned) override { return S_OK; }
    HRESULT OnSelectionChanged(ITreeListView *, const unsigned *, unsigned count) override {
      if (editor) ++editor->selectionReports, editor->lastSelectionCount = count;
      return S_OK;
    }
    HRESULT OnMouse(ITreeListView *, unsigned, unsigned, unsigned) override { return S_FALSE; }
    HRESULT OnCollapsed(ITreeListView *, unsigned) override { return S_OK; }
    HRESULT OnExpanded(ITreeListView *, unsigned) override { return S_OK; }
    HRESULT CellEvent(ITreeListView *, unsigned, unsigned) override { return S_OK; }
    HRESULT OnHeaderClick(ITreeListView *, unsigned) override { return S_OK; }
    HRESULT OnCreated(HWND) override { return S_OK; }
    HRESULT OnDestroyed(HWND) override { return S_OK; }
    HRESULT OnBeforeLayout(ITreeListView *, ITreeListDataW *) override { return S_OK; }
    HRESULT OnAfterLayout(ITreeListView *, ITreeListDataW *) override { return S_OK; }
    void Cut() { editor = nullptr; }

   private:
    iDictionaryEditor *editor;
    std::atomic<ULONG> refs{1};
  };
  // How often the word list's selection was reported to the event sink, and its last count.
  int SelectionReports() const { return selectionReports; }

  static constexpr const WCHAR *kMembers =
      u"DoModal,DictionaryPath,DictionaryFile,Left,Top,Right,Bottom,Font,HelpURL,FromHunspell,SelectTab";

  // Item data of the dictionary list's entries.
  enum : int { kDictionaryEntry = 1, kNewDictionaryEntry = 2 };
  struct ListEntry {
    std::u16string text;
    int data;
  };

  // The plug-in (kept counted) is the one that made the editor; the host becomes the page's.
  explicit iDictionaryEditor(const std::u16string &folder = {}, IUnknown *host = nullptr, IUnknown *plugin = nullptr);
  ~iDictionaryEditor() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDispatch::AddRef(); }
  ULONG Release() override { return bDispatch::Release(); }
  // ---- scripting ----
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  HRESULT Construct(DISPPARAMS *params, VARIANT *result) override;
  // ---- IPersist ----
  HRESULT GetClassID(CLSID *clsid) override;
  // ---- IHostDepends: the undo stack, then the page's host ----
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override;
  // ---- the page base ----
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  const DLGTEMPLATE *GetFrameTemplate(DWORD *size) override;
  HICON GetIcon() override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *buffer, int capacity) override;
  void OnLoadValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void OnSaveValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void FillControls(HWND) override { RefreshStates(); }
  void ReadControls(HWND) override { RefreshStates(); }
  void OnInitDialog() override;
  void OnNcDestroy() override;
  HRESULT IsPageDirty() override;
  HRESULT GetWindow(HWND *window) override { return biPropertyPage::GetWindow(window); }
  HRESULT ContextSensitiveHelp(BOOL enterMode) override { return biPropertyPage::ContextSensitiveHelp(enterMode); }
  HRESULT Extract(LPCWSTR file, UINT iconIndex, HICON *large, HICON *small, UINT iconSize) override;

  // ---- the window ----
  void SelectTab(int index);
  void ShowPage(UINT page);
  void FillDictionaryList(const std::u16string &path);
  void RefreshWordList();
  void RefreshStates();
  int Options() const { return options; }
  UINT CurrentPage() const { return currentPage; }
  CTabPage *PageContainer() const { return tabPage; }
  ITreeListView *WordList() const { return wordList; }
  HWND PageControl(UINT id) const;

  // ---- handlers of the window's map ----
  void OnOpenCommand(WPARAM *wParam, LPARAM *lParam);
  void OnSaveCommand(WPARAM *wParam, LPARAM *lParam);
  void OnUndoCommand(WPARAM *wParam, LPARAM *lParam);
  void OnRedoCommand(WPARAM *wParam, LPARAM *lParam);
  void OnAddCommand(WPARAM *wParam, LPARAM *lParam);
  void OnNewWordCommand(WPARAM *wParam, LPARAM *lParam);
  void OnListCommand(WPARAM *wParam, LPARAM *lParam);
  void OnTabNotify(WPARAM *wParam, LPARAM *lParam);
  void OnHelpMessage(WPARAM *wParam, LPARAM *lParam);

  // The dictionary folder; the running program's folder when none is set.
  const std::u16string &GetDictionaryFolder();
  void SetDictionaryFolder(const std::u16string &folder) { dictionaryFolder = folder; }
  const std::u16string &DictionaryFile() const { return dictionaryFile; }

  // 1 when the dictionary at the path is (already) open, 0 when not or cancelled.
  int OpenDictionary(const std::u16string &path);
  int NewDictionary(const std::u16string &path);
  // 0 for Cancel (also when saving after Yes failed), else 1.
  int AskSave();
  HRESULT SaveDictionary();
  void CloseDictionary();

  HRESULT AddWord(const std::u16string &word);
  HRESULT Undo();
  HRESULT Redo();
  bool CanUndo() { return undo->CanUndo() == S_OK; }
  bool CanRedo() { return undo->CanRedo() == S_OK; }
  // Unsaved changes; Apply asks to save them (E_FAIL when cancelled).
  bool IsDirty() const { return dictionary && dictionary->ChangeCount() > 0; }
  HRESULT Apply() override;

  // The entries of the dictionary list for the path: the .dic files of its folder (the
  // one that begins with the path's file name selected), then the new-dictionary entry.
  std::vector<ListEntry> DictionaryList(const std::u16string &path, int *selected);

  // The help address, which scripts set; opened only when it is a web, file or resource
  // address, never a program.
  const std::u16string &HelpURL() const { return helpURL; }
  void SetHelpURL(const std::u16string &url) { helpURL = url; }
  static bool IsHelpAddress(const std::u16string &url);
  // S_OK when the address was handed to the shell; S_FALSE when there is none or it is not
  // a help address.
  HRESULT OpenHelp(HWND owner);

  // The owner of the save prompt, the view state the undo steps keep.
  void SetOwner(HWND window) { owner = window; }
  void SetViewState(int tab, int row) { currentTab = tab, selectedRow = row; }
  void SetCurrentTab(int tab) { currentTab = tab; }
  int CurrentTab() const { return currentTab; }
  int SelectedRow() const { return selectedRow; }
  // How often the word list was reloaded after a change.
  int WordListReloads() const { return reloads; }

  iDictionaryData *Dictionary() const { return dictionary; }
  IUndo *UndoStack() const { return undo; }

  HRESULT BeforeChange(int kind, std::vector<uint8_t> &block) override;
  HRESULT AfterChange(int kind, std::vector<uint8_t> &block) override;

 private:
  std::u16string dictionaryFolder, dictionaryFile, helpURL;
  iDictionaryData *dictionary = nullptr;
  iUndo *undo;
  iUndoHost *undoHost;
  HWND owner = nullptr;
  int currentTab = 0, selectedRow = -1, reloads = 0;
  IUnknown *plugin = nullptr;
  WORDLIST *events = nullptr;
  int selectionReports = 0;
  unsigned lastSelectionCount = 0;
  HFONT font = nullptr;
  int options = 0;
  UINT currentPage = 0;
  std::u16string newWord;
  CTabPage *tabPage = nullptr;
  ITreeListView *wordList = nullptr;

  void MakeFont();
  HRESULT CreateListView(HWND placeholder);
  void ReleaseWordList();

  static MessageMap map_;
  static MessageMapEntry entries_[10];
};

// The folder of a path: the text before its last '\' or '/' (empty when it has none).
std::u16string FolderOfPath(const std::u16string &path);
