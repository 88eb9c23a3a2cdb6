// iExchangeDataEdit: the concept editor of a MultiTerm source ("mtexdataed" page, dialog 301).
// Two panes, source and target, each with its terms and the property grid of the selected
// term; the concept's entry document is the editor's. Every change goes to the termbase at
// once: terms to the index tables, the entry to mtConcepts, the term-level field values to
// mtFieldsValues (one transaction where the store offers it).
#pragma once
#include <functional>
#include <string>

#include <interfaces/exchange.h>

#include "automation/dispatch.h"
#include "concept.h"
#include "tables.h"
#include "termedit.h"
#include "windows/termpage.h"

class iMultitermSource;

enum : UINT {
  IDS_MT_ENTRY_EXISTS = 106,   // "Entry already exist"
  IDS_MT_UPDATE_FAILED = 107,  // "Entry update failed"
  IDS_MT_TERM_NOT_FOUND = 108, // "Term not found"
  IDS_MT_EDIT_TITLE = 301,     // "Edit terminology"
  IDD_MT_EDIT_PAGE = 301,
  IDC_ED_SOURCE_LABEL = 101,
  IDC_ED_SOURCE_ADD = 102,
  IDC_ED_SOURCE_DELETE = 103,
  IDC_ED_SOURCE_TERMS = 104,
  IDC_ED_SOURCE_GRID = 105,
  IDC_ED_SOURCE_FIND = 106,
  IDC_ED_TARGET_LABEL = 111,
  IDC_ED_TARGET_ADD = 112,
  IDC_ED_TARGET_DELETE = 113,
  IDC_ED_TARGET_TERMS = 114,
  IDC_ED_TARGET_GRID = 115,
  IDC_ED_TARGET_FIND = 116,
  IDC_ED_STATUS = 121,
  IDC_ED_REFRESH = 122,
  IDC_ED_NEW_TERM = 123,
  IDC_ED_STATUS_ICON = 124,
  IDC_ED_GRID = 17439,
  IDI_ED_DELETE = 101,  // the module's icons on the buttons: remove a term
  IDI_ED_ADD = 102,     // add a term
  IDI_ED_EDIT = 103,    // rename or select a term of the open concept
  IDI_ED_FIND = 104,    // find the concept (none open)
  ED_STATUS_TIMER = 23,
  ED_STATUS_MS = 4000,
};

enum EditStatusIcon { ED_ICON_NONE, ED_ICON_ERROR, ED_ICON_INFORMATION, ED_ICON_WARNING };

struct EDIT_PARAMS {
  LONG conceptId;
  const WCHAR *sourceTerm, *targetTerm, *sourceLanguage, *targetLanguage;
};

class iExchangeDataEdit final : public bDispatch, public biTermPage, public IExchangeDataCommand {
 public:
  enum Side { kSource = 0, kTarget = 1 };

  // The statement runner is made on the owner's provider and a connection of its own (none
  // when that cannot be opened).
  iExchangeDataEdit(iMultitermSource *owner, IExchangeData *provider, IExchangeDataInfo *connection);
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDispatch::AddRef(); }
  ULONG Release() override { return bDispatch::Release(); }

  // ---- scripting ----
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  // ---- IExchangeDataCommand ----
  HRESULT SetValue(DWORD what, const void *value, ULONG size) override;
  HRESULT GetValue(DWORD what, void *buffer, ULONG *size) override;
  HRESULT GetObject(DWORD what, REFIID riid, void **out) override;
  HRESULT Execute(DWORD command, DWORD_PTR first, DWORD_PTR second) override;
  // ---- the page ----
  HRESULT Apply() override;
  HRESULT GetIconLocation(UINT, LPWSTR, UINT, int *, UINT *) override { return E_NOTIMPL; }
  HRESULT Extract(LPCWSTR, UINT, HICON *, HICON *, UINT) override { return E_NOTIMPL; }
  HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override;
  HRESULT TranslateAccelerator(MSG *msg) override;
  void OnInitDialog() override;
  void OnLoadValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void OnSaveValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void FillControls(HWND) override {}
  void ReadControls(HWND) override {}
  void OnCommand(WPARAM *wParam, LPARAM *lParam) override;
  void OnTimer(WPARAM *wParam, LPARAM *lParam) override;
  void OnNcDestroy() override;

  // ---- the editor ----
  void Bind(const EDIT_PARAMS &params);
  void Detach() { owner = nullptr; }
  void OpenConcept(LONG id);
  // True when the new entry was parsed and written to the termbase.
  bool CreateEntry(const std::u16string &sourceTerm, const std::u16string &targetTerm, LONG id);
  LONG FindConcept(const std::u16string &sourceTerm, const std::u16string &targetTerm);
  // True when the entry and its field values were written.
  bool SaveConcept();
  void Reload();
  void RefreshAll();
  void FillTermList(Side side);
  // The buttons' operations on a pane with a text (the combo box's).
  void AddTerm(Side side, const std::u16string &text);
  void DeleteTerm(Side side, const std::u16string &text);
  void RenameOrSelect(Side side, const std::u16string &text);
  // F5/F9 and F6/F10 as the buttons run them.
  void FindCommand(Side side, const std::u16string &text);
  void AddCommand(Side side, const std::u16string &text);
  void ShowStatus(UINT text, EditStatusIcon icon);
  void ClearStatus();

  bool Editable() const { return document.Document() && conceptId != -1 && factory; }
  LONG ConceptId() const { return conceptId; }
  const std::u16string &Term(Side side) const { return terms[side]; }
  void SetTerm(Side side, const WCHAR *text) { terms[side] = text ? text : u""; }
  CEditLanguageData &Pane(Side side) { return side == kSource ? sourcePane : targetPane; }
  IQVXmlDocument *Document() const { return document.Document(); }
  iTableFactory *Factory() const { return factory; }
  const std::u16string &StatusText() const { return statusText; }
  EditStatusIcon StatusIcon() const { return statusIcon; }

 private:
  ~iExchangeDataEdit() override;
  const WCHAR *Title() override;
  std::u16string ComboText(Side side) const;
  void UpdateCommandStates();
  // The buttons' icons: find (F5, F9) shows whether a concept is open.
  void SetButtonIcons();
  void SetFindIcons(LONG id);
  bool Changed() const { return sourcePane.Changes() != 0 || targetPane.Changes() != 0; }
  // A term change of the index and the save of its entry in one transaction where the store has
  // them; otherwise `undo` takes the index change back when the entry cannot be saved.
  struct IndexChange {
    bool transaction = false;
    IRecordSetQV *held = nullptr;
  };
  IndexChange BeginIndexChange();
  // Commits the change when `saved`, else rolls it back (or runs `undo`); true when committed.
  bool EndIndexChange(IndexChange &change, bool saved, const std::function<HRESULT()> &undo);
  bool SaveEntry(IndexChange *change, const std::function<HRESULT()> &undo);

  iMultitermSource *owner;
  CSharedStrPool *pool;
  LONG conceptId = -1;
  std::u16string terms[2];
  std::u16string indexes[2];
  iTableFactory *factory = nullptr;
  HFONT font = nullptr;
  CEditLanguageData sourcePane, targetPane;
  CTermIDConcept *entry;
  CConceptDocument document;
  std::u16string statusText;
  EditStatusIcon statusIcon = ED_ICON_NONE;
  int changesAtOpen = 0;
};
