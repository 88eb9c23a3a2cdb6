// iPageTemplates: the first page of the project wizard. Its "Templates" tab starts the new
// project from the last opened project, an existing project, the default template or a
// template file the user picks; its "Recent files" tab opens one of the recent projects
// itself. The choice is applied when the page is hidden, through the project settings
// dialog's "LoadConfiguration" (templates) or "Load" (recent files); the file applied last
// is kept in the profile ("Templates"/"Last").
#pragma once
#include <string>
#include "automation/dispatch.h"
#include "project/pageplugins.h"
#include "settings/templates.h"
#include "windows/cmdui.h"
#include "windows/mmlstatic.h"
#include "windows/resize.h"

// {0D52A637-7947-4557-B0C4-8718E837C0EB}
QV_DEFINE_GUID(CLSID_PageTemplates, 0x0D52A637, 0x7947, 0x4557, 0xB0, 0xC4, 0x87, 0x18, 0xE8, 0x37, 0xC0, 0xEB);

class iPageTemplates final : public bDispatch,
                             public tbiPagePlugins<CTabDialog>,
                             public IPageSaveTree,
                             public vTabNotify,
                             public vUIwnd {
 public:
  enum : UINT {
    kTemplate = 110,
    kTabControl = 100,
    kTemplatesTab = 11011,
    kRecentTab = 11012,
    kTemplatesHeader = 1001,
    kLastProject = 1002,
    kLastProjectLine = 1003,
    kExistingProject = 1004,
    kProjectCombo = 1005,
    kNewProject = 1006,
    kUseTemplate = 1007,
    kRecentHeader = 2001,
    kRecentList = 2002,
    kTitleText = 1227,
  };
  enum : DWORD { kNoUI = 1, kApplying = 2, kFilled = 4, kApplied = 8 };
  static constexpr int kLastChoiceRoom = 516;

  iPageTemplates();

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDispatch::AddRef(); }
  ULONG Release() override { return bDispatch::Release(); }

  // ---- scripting: the settings dialogs' "DoModal", "Close" and "Visible" ----
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  // A new templates page as VT_DISPATCH.
  HRESULT NewInstance(VARIANT *result) override;

  // ---- the page ----
  HRESULT GetClassID(CLSID *clsid) override;
  BOOL UsesParentElement() override { return FALSE; }
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *buffer, int capacity) override;
  HRESULT GetPageInfo(PROPPAGEINFO *info) override;
  HRESULT Show(UINT command) override;
  HRESULT Validate() override;
  HRESULT CanFinish() override { return Validate(); }
  HRESULT CanGoNext() override { return (pageState & kFilled) ? S_OK : S_FALSE; }
  void OnLoadValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void OnSaveValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void FillControls(HWND) override {}
  // The last choice into the profile ("Templates"/"Last").
  void ReadControls(HWND window) override;
  const MessageMap *GetMessageMap() override { return &map_; }
  void OnInitDialog() override;
  void OnNcDestroy() override;

  // ---- vTabNotify ----
  void OnTabCreated(HWND page, UINT templateNumber) override;
  // ---- the tabs' controls follow their tab's size ----
  void OnPageSize(HWND page, WPARAM wParam, LPARAM lParam) override;

  // ---- the lists ----
  // The templates of the profile's "ProjectTemplates" folder, then the recent projects
  // that exist, each admitted by FitsProjectLanguages; the number of items.
  UINT ScanTemplates();
  // True unless the template's languages conflict with the project's documents (the
  // settings dialog's languages service through the page site).
  bool FitsProjectLanguages(const WCHAR *path);
  // The rows of the recent projects (every item when all has bit 0) into the list; the
  // number of rows.
  int FillRecentList(HWND list, int all);
  void FillTemplatesTab();
  // The file the choice applies; empty when nothing fits.
  std::u16string GetChosenFile();
  void ApplyChoice();

  // ---- handlers ----
  void OnUseTemplate(WPARAM *wParam, LPARAM *lParam);
  void OnComboNotify(WPARAM *wParam, LPARAM *lParam);
  void OnListNotify(WPARAM *wParam, LPARAM *lParam);
  void OnListState(WPARAM *wParam, LPARAM *lParam);
  void OnChoiceState(WPARAM *wParam, LPARAM *lParam);
  // A clicked choice becomes the choice and the radios show it (the first one stands in a
  // group of its own).
  void OnChoiceClicked(WPARAM *wParam, LPARAM *lParam);

  // ---- for tests and the settings dialog ----
  int Choice() const { return choice; }
  DWORD PageState() const { return pageState; }
  void SetNoUI(bool on) { pageState = on ? pageState | kNoUI : pageState & ~kNoUI; }
  const std::u16string &LastChoice() const { return lastChoice; }
  const std::u16string &SelectedRecentFile() const { return selectedRecent; }
  const CTemplateList &Items() const { return items; }
  HWND FindPageControl(UINT id) const;

 private:
  // Reads (0) or writes (1) the controls of both tabs from the values.
  void ExchangeControls(DWORD direction);
  std::u16string TemplatesFolder();
  bool OnRecentTab() const { return GetCurrentPageTemplate() == kRecentTab; }
  void MarkChanged();

  CMMLStatic templatesHeader;
  CMMLStatic recentHeader;
  dlgResize templatesAnchors;
  dlgResize recentAnchors;
  DWORD pageState = 0;
  CTemplateList items;
  BYTE sortDescending = 0;
  std::u16string lastChoice;
  int choice = CTemplateList::kLastProject;
  int comboIndex = -1;
  std::u16string selectedRecent;
  std::u16string chosenTemplate;

  static MessageMap map_;
  static MessageMapEntry entries_[12];
};
