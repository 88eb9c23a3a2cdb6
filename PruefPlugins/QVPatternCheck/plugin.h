// iQVPlugIn: the normal pattern check, run as a segment check in every check run. It
// joins the engine (its rows and option word come from the plug-in's settings node),
// its published error identifiers and the single-file pattern check, which it hands to
// the host as the next node of its plug-in node.
#pragma once
#include <interfaces/plugin.h>
#include "engine.h"
#include "errorid/erroridtable.h"
#include "objects/arr.h"
#include "objects/leafnode.h"
#include "objects/unk.h"
#include "splitmenu.h"
#include "windows/cmdui.h"
#include "windows/proppage.h"

QV_DEFINE_GUID(CLSID_QVPatternCheck, 0x2CBE64D9, 0xD0E0, 0x4608, 0xB5, 0xF5, 0x42, 0x49, 0x0E, 0x4A, 0x16, 0xFE);

class CBlindGroupBox;
class iSinglePlugin;

class iQVPlugIn : public bUnk,
                  public IPlugIn,
                  public vLeafNode,
                  public IPersist,
                  public IPluginInfoEx,
                  public bRegexPlugin,
                  public biPropertyPage,
                  public vUIwnd,
                  public vCanShowCallBack {
 public:
  static constexpr LONG kOrder = 891;
  static constexpr DWORD kBlindStateTag = 101;
  // The page's templates: 101 for the user modes 4 to 99, 102 for the others.
  static constexpr UINT kAdminTemplate = 101, kNormalTemplate = 102;
  static bool IsAdminTemplate(DWORD userMode);

  iQVPlugIn();
  ~iQVPlugIn() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  // ---- IPlugIn (SetHost is IHostDepends::SetHost too) ----
  HRESULT SetHost(IUnknown *host) override;
  HRESULT SetLanguage(LANGID language) override;
  HRESULT GetOrder(LONG *order) override;
  // ---- INode: the single-file check follows ----
  HRESULT GetNext(INode **node) override;
  // ---- IPersist ----
  HRESULT GetClassID(CLSID *clsid) override;
  // ---- IPluginInfo, IPluginInfoEx ----
  HRESULT GetErrorText(const WCHAR *id, WCHAR *buffer, ULONG *size) override;
  HRESULT GetErrorId(ULONG index, WCHAR *buffer, ULONG *size) override;
  HRESULT IsErrorEnabled(const WCHAR *id, int *enabled) override;
  // ---- IExtractIconW ----
  HRESULT GetIconLocation(UINT, LPWSTR, UINT, int *, UINT *) override { return E_NOTIMPL; }
  HRESULT Extract(LPCWSTR file, UINT iconIndex, HICON *large, HICON *small, UINT iconSize) override;
  // ---- the engine: the normal check has no host services ----
  HRESULT QueryHostService(REFIID riid, void **ppv) override;

  // ---- the page base: the settings (the page's controls come with the page) ----
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *buffer, int capacity) override;
  void OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void FillControls(HWND window) override;
  void ReadControls(HWND window) override;
  // The table's current row (none: the defaults) into the edit row; the controls follow.
  void LoadEditRow(int row) override;
  void OnInitDialog() override;
  void OnNcDestroy() override;
  // The controls 115, 118, 120 and 124 to 131 only in the user modes 4 to 99.
  bool CanShowControl(UINT id) const;
  bool CanShow(UINT id) const override { return CanShowControl(id); }
  // The template of the page window (0 before the first).
  UINT TemplateId() const { return templateId; }
  CBlindGroupBox *Panels() const { return panels; }

  // The expression menus of the split buttons 102 (source) and 104 (target).
  CSplitButtonMenu &ExpressionMenu(int side) { return side ? targetMenu : sourceMenu; }
  // The profile's "WordLists" folder, where the ".regex" files are listed.
  std::u16string ExpressionFolder();
  // The row filter of the page's template (every row and set accepted, none changed).
  vExDataFilter &RowFilter();
  // A table file's refusal or a failed save, told to the user (tests read the last one).
  const std::u16string &LastFileError() const { return lastFileError; }

  iSinglePlugin *Single() const { return single; }
  // The page's panel states as read from "blind_state" (the tag word 101 first).
  const tArr<BYTE> &PanelState() const { return panelState; }
  // The panel states the page keeps (written behind the tag word on save).
  void SetPanelState(const BYTE *bytes, UINT size);
  // The page's panels exist (the page window is shown).
  bool LivePanels() const;

 private:
  iSinglePlugin *single = nullptr;
  ErrorIdTable errorIds;
  tArr<BYTE> panelState;
  UINT templateId = 0;
  CBlindGroupBox *panels = nullptr;
  CSplitButtonMenu sourceMenu, targetMenu;
  std::u16string lastFileError;

  static constexpr DWORD kClicking = 0x1, kFilling = 0x2;
  static constexpr UINT kPageEntries = 74;
  static MessageMap map_;
  static MessageMapEntry entries_[kPageEntries];
  DWORD pageState = 0;

  void LinkPageMap();
  // A state handler of the editor bound through the table: the visibility rule first.
  template <auto Handler>
  void State(WPARAM *wParam, LPARAM *lParam);
  void OnPredefinedChosen(WPARAM *, LPARAM *lParam);
  // The table shown again (the row selected when it exists).
  void RefreshTable(int select);
  // The controls read; a selected row takes the edit row; the controls filled again.
  void UpdateSelectedRow();
  void OnNew(WPARAM *, LPARAM *);
  void OnAddToList(WPARAM *, LPARAM *);
  void OnDeleteSelected(WPARAM *, LPARAM *);
  void OnEmptyTable(WPARAM *, LPARAM *);
  void OnEditChanged(WPARAM *, LPARAM *lParam);
  void OnOptionClicked(WPARAM *, LPARAM *);
  // Side flags: read, then filled again; the table's row does not change.
  void OnSideFlagClicked(WPARAM *, LPARAM *);
  // "Update list item": the current row, or else the row with the edit row's texts.
  void OnUpdateItem(WPARAM *, LPARAM *);
  void OnLoadTable(WPARAM *, LPARAM *);
  void OnSaveTable(WPARAM *, LPARAM *);
  void ReportFileError(const std::u16string &text);
  // The split buttons: the drop-down opens the menu, a click runs its current item.
  void OnExpressionDropDown(WPARAM *, LPARAM *lParam);
  void OnSourceExpression(WPARAM *, LPARAM *) { RunExpressionItem(0); }
  void OnTargetExpression(WPARAM *, LPARAM *) { RunExpressionItem(1); }
  void RunExpressionItem(int side);
  // The side of the edit row from a ".regex" file; the row filter and the controls follow.
  void LoadExpressionFile(const WCHAR *path, int side);
  void AttachExpressionMenus();
  // Both menus drop their added items and list the expression folder's files again.
  void FillExpressionMenus();
  // With the full template the panels go before the framework reads the controls back.
  void OnPageDestroy(WPARAM *wParam, LPARAM *lParam);
  void BuildPanels();
  // The pattern table view in place of the list placeholder of the list panel, with the
  // columns whose controls may be shown.
  void PlaceTable(HWND panel);
};
