// iParseTable_PageGeneral: the root page of the language settings. It lists the languages
// of the language database in a tree-list view, loads the chosen language into the one
// language object all pages share, stores it back into the language's settings file, adds
// languages and owns the nine other language pages as its children.
#pragma once
#include <interfaces/profile.h>
#include <interfaces/treelist.h>
#include <win32/win32.h>
#include "objects/node.h"
#include "objects/unk.h"
#include "windows/proppage.h"

class iParseTable;
class iLangDB;
struct IDrawFrame;

class iParseTable_PageGeneral : public bUnk, public biPropertyPage, public biNode, public IPersist {
 public:
  enum : int { kView = 101, kDelete = 102, kNewLanguage = 103, kLoad = 104, kSave = 105, kPath = 106 };
  enum : UINT { kTemplate = 11101, kTitleText = 1221 };
  static constexpr int kChildCount = 9;

  // The view's events; ignored while the page moves the view's selection itself.
  class MyITreeListEvents : public ITreeListEvents {
   public:
    explicit MyITreeListEvents(iParseTable_PageGeneral *page) : page(page) {}
    HRESULT QueryInterface(REFIID riid, void **ppv) override { return page->QueryInterface(riid, ppv); }
    ULONG AddRef() override { return page->AddRef(); }
    ULONG Release() override { return page->Release(); }
    HRESULT OnUnselect(ITreeListView *view, unsigned item) override;
    HRESULT OnSelectItem(ITreeListView *view, unsigned item) override;
    HRESULT OnSelectionChanged(ITreeListView *view, const unsigned *items, unsigned count) override;
    HRESULT OnMouse(ITreeListView *, unsigned, unsigned, unsigned) override { return E_NOTIMPL; }
    HRESULT OnCollapsed(ITreeListView *, unsigned) override { return E_NOTIMPL; }
    HRESULT OnExpanded(ITreeListView *, unsigned) override { return E_NOTIMPL; }
    HRESULT CellEvent(ITreeListView *, unsigned, unsigned) override { return E_NOTIMPL; }
    HRESULT OnHeaderClick(ITreeListView *, unsigned) override { return E_NOTIMPL; }
    HRESULT OnCreated(HWND) override { return E_NOTIMPL; }
    HRESULT OnDestroyed(HWND) override { return E_NOTIMPL; }
    HRESULT OnBeforeLayout(ITreeListView *, ITreeListDataW *) override { return E_NOTIMPL; }
    HRESULT OnAfterLayout(ITreeListView *, ITreeListDataW *) override { return E_NOTIMPL; }
    DWORD busy = 0;  // bit 0: the page moves the view's selection

   private:
    iParseTable_PageGeneral *page;
  };

  // The language object outlives the page or cuts it loose (Detach).
  explicit iParseTable_PageGeneral(iParseTable *language);
  ~iParseTable_PageGeneral() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  // ---- IPersist, IExtractIconW ----
  HRESULT GetClassID(CLSID *clsid) override;
  HRESULT Extract(LPCWSTR file, UINT iconIndex, HICON *large, HICON *small, UINT iconSize) override;
  // ---- IPropertyValidate, IPropertyPage ----
  HRESULT Validate() override { return S_OK; }
  HRESULT GetHint(WCHAR **) override { return E_NOTIMPL; }
  HRESULT LoadValues() override;
  HRESULT SaveValues() override;
  HRESULT Apply() override;
  // ---- IHostDepends: a frame-drawing object of its own when the host has none ----
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override;
  // ---- INode: the nine language pages, made on the first walk ----
  HRESULT Walk(INodeWalk *walker) override;

  // ---- page hooks ----
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *textNumber) override;
  int GetHelpFile(WCHAR *buffer, int capacity) override;
  void OnLoadValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void OnSaveValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void FillControls(HWND window) override;
  void ReadControls(HWND window) override;
  void OnInitDialog() override;

  // ---- the language object's requests ----
  // The LCID the page shows first; its row becomes current (nothing is loaded).
  void SetSelection(LCID lcid);
  // The language database shown (counted; null clears it).
  void SetLanguageDatabase(IUnknown *database);
  // -1 without a change; the row otherwise (see the language object's operations).
  int SelectLanguageIndex(int row, bool force);
  int SelectLanguageLcid(LCID lcid);
  int CurrentRow() const { return currentRow; }
  iLangDB *Database() const { return database; }
  // The language object goes away: the page and its children no longer reach it.
  void Detach();

  // ---- the page's steps ----
  // Makes row i current and loads its language (nothing while another switch runs).
  void SwitchTo(int row);
  // Stores the row's language into its settings file; S_FALSE when nothing was stored.
  HRESULT StoreRow(int row);
  // The list saved (the program's own into the user's folder); a failure is told to the user.
  HRESULT SaveList();
  // A message box naming the file a save could not write.
  void ReportFailedSave(const std::u16string &path, HRESULT reason);
  // The new-language dialog, then the chosen language added and made current.
  void NewLanguage(WPARAM *, LPARAM *);
  // The language database of another file, or saved under another name.
  void LoadDatabase(WPARAM *, LPARAM *);
  void SaveDatabase(WPARAM *, LPARAM *);
  void DeleteLanguage(WPARAM *, LPARAM *) {}
  // A chosen language added as row `row`: 1, or 0 without language or database.
  int InitNewRow(int row, LCID lcid, const WCHAR *userName);
  // The current row's language loaded again from its LCID.
  void RefreshCurrentRow();
  ITreeListView *View() const { return view; }
  MyITreeListEvents &Events() { return events; }

 private:
  void SetViewSelection(int row);
  void UpdateDeleteButton();
  void ShowDatabasePath();
  void CreateChildren();
  void ReleaseChildren();
  void ReleaseView();
  IProfileW *Profile();
  void OnDestroyed(WPARAM *, LPARAM *);

  HFONT font = nullptr;
  DWORD busy = 0;  // bit 0: the page switches languages or refreshes the view
  iParseTable *language;
  iLangDB *database = nullptr;
  ITreeListView *view = nullptr;
  IDrawFrame *drawing = nullptr;
  LCID presetLcid = 0;
  int currentRow = -1;
  INode *children[kChildCount] = {};
  bool childrenMade = false;
  MyITreeListEvents events{this};
  static MessageMap map_;
  static MessageMapEntry entries_[5];
};
