// iDlgLangSettings: the language settings dialog. The page tree is the language object's
// (the selection page with its nine pages); a language selector above the page area and a
// button pane below. Scriptable: a script sets its members and calls DoModal.
#pragma once
#include <interfaces/language.h>
#include "settings/dlgsettings.h"
#include "windows/dlgstatic.h"

class iLangDB;
class iParseTable;

class iDlgLangSettings : public bDlgSettings, public IDataChangeClient, public ILangChangeNotify {
 public:
  static constexpr const WCHAR *kMembers = u"DoModal,Load,Save,NoUI,LanguageDB,Language,Left,Top,Right,Bottom";
  enum : UINT { kTemplate = 111, kButtonTemplate = 104, kSelectorTemplate = 105 };
  enum : UINT { kPrevious = 120, kNext = 121, kCombo = 122, kEtched = 123 };
  enum : UINT { WM_QV_SELECTFIRST = 0x801F };

  explicit iDlgLangSettings(IUnknown *host);
  ~iDlgLangSettings() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDlgSettings::AddRef(); }
  ULONG Release() override { return bDlgSettings::Release(); }
  HRESULT GetClassID(CLSID *clsid) override;

  // ---- scripting ----
  int GetMemberCount() override { return 13; }
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override;

  // ---- IDataChangeClient, ILangChangeNotify ----
  HRESULT OnDataChange(IDataChangeHost *host, const GUID *kind, const void *data, ULONG size) override;
  HRESULT LanguageChanged(LANGID) override { return S_OK; }

  // ---- the settings dialog ----
  // The chain linked at construction: this dialog's entries before the framework's.
  const MessageMap *GetMessageMap() override { return bWnd::GetMessageMap(); }
  int LayoutPanes() override;
  HWND CreatePane(UINT id, HWND parent, const RECT *rect) override;
  HRESULT BuildSettingsTree(INode **root, int forDisplay) override;
  // A page reported a change: the caption and the hint variable name the language.
  void OnPageStatus(DWORD status) override;
  void OnInitDialog() override;
  void Close(int code) override;
  int DoModal(HWND owner) override;

  // ---- own operations ----
  void SetLanguageDB(IUnknown *database);
  void RefreshLanguage(HWND skip);
  void FillLanguageCombo(HWND combo, LCID lcid);
  // Row r - 1 and r + 1 of the current row r; -1 when there is none.
  void PreviousLanguage(WPARAM *, LPARAM *);
  void NextLanguage(WPARAM *, LPARAM *);
  // The texts of the previous- and next-language buttons (also while hidden).
  std::u16string PreviousText(bool *enabled);
  std::u16string NextText(bool *enabled);
  void OnComboChosen(WPARAM *, LPARAM *);
  void OnSelectFirst(WPARAM *, LPARAM *);
  void OnDestroyed(WPARAM *, LPARAM *);

  iLangDB *Database() const { return database; }
  iParseTable *Language() const { return language; }
  LCID Lcid() const { return lcid; }
  DWORD NoUI() const { return uiFlags & 1; }
  HWND Combo();

 private:
  void MakeLanguage();
  void ReleaseLanguage();
  void UpdateLanguageControls();
  HRESULT ScriptLanguageDB(WORD flags, DISPPARAMS *params, VARIANT *result);

  iLangDB *database = nullptr;
  iParseTable *language = nullptr;
  LCID lcid = 0;
  DWORD uiFlags = 0;
  CDlgStatic buttons, selector;
  static MessageMap map_;
  static MessageMapEntry entries_[5];
};
