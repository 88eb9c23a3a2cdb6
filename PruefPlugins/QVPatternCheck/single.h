// iSinglePlugin: the single-file pattern check. The user runs it on its own (it answers
// ISingleProcessSegments, so the normal run leaves it out); its rows live in the object
// and come and go through table and check files chosen on its page. It reaches the host's
// services, so the engine's lines reach the host's log.
#pragma once
#include <interfaces/checkrun.h>
#include <interfaces/plugin.h>
#include "engine.h"
#include "objects/node.h"
#include "objects/unk.h"
#include "singlefilter.h"
#include "splitdlg.h"
#include "windows/blindgroup.h"
#include "windows/cmdui.h"
#include "windows/proppage.h"
#include "windows/splitview.h"

QV_DEFINE_GUID(CLSID_QVPatternSingle, 0xA9E944BF, 0x3F55, 0x4312, 0x99, 0x00, 0x9B, 0xAF, 0xBD, 0xE5, 0xAE, 0x22);

// The page's split view: the notifications of its panes go on to the page.
class CSingleSplitter : public CSplitView {
 public:
  void RouteMessage(UINT message, WPARAM *wParam, LPARAM *lParam) override;
};

// The collapsible group pane (213): the error-condition panel and the table panel.
class CSplitBlindDlg : public CBlindGroupBox {
 public:
  CSplitBlindDlg() : CBlindGroupBox(bWnd::Instance(), 0) {}
};

class iSinglePlugin : public bUnk,
                      public IPlugIn,
                      public ISingleProcessSegments,
                      public IPersist,
                      public biNode,
                      public bRegexPlugin,
                      public biPropertyPage,
                      public vUIwnd,
                      public vSplitterViewHost,
                      public vCanShowCallBack {
 public:
  static constexpr LONG kOrder = 892;
  static constexpr UINT kPageTemplate = 104;
  // State word bits.
  enum : DWORD { kLoadingRow = 0x1, kUpdating = 0x2, kAdministrator = 0x4, kApplyingMode = 0x8, kAdvanced = 0x10 };

  iSinglePlugin();
  ~iSinglePlugin() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  // ---- IPlugIn (SetHost is IHostDepends::SetHost too) ----
  HRESULT SetHost(IUnknown *host) override;
  HRESULT SetLanguage(LANGID language) override;
  HRESULT GetOrder(LONG *order) override;
  // ---- ISingleProcessSegments ----
  HRESULT GetMode(LONG *mode) override;
  // ---- IPersist ----
  HRESULT GetClassID(CLSID *clsid) override;
  // ---- IExtractIconW: no icon ----
  HRESULT GetIconLocation(UINT, LPWSTR, UINT, int *, UINT *) override { return E_NOTIMPL; }
  HRESULT Extract(LPCWSTR, UINT, HICON *, HICON *, UINT) override { return E_NOTIMPL; }
  // ---- the engine ----
  HRESULT BeginRun(IErrorList *list, IProgress *progress) override;
  HRESULT QueryHostService(REFIID riid, void **ppv) override;
  void LoadEditRow(int row) override;

  // ---- the page base (the page's controls come with the page; nothing is stored) ----
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *buffer, int capacity) override;
  void OnLoadValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void OnSaveValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void StoreValues(HWND) override {}
  // InitControls: the controls filled, the source pane given half its split's width.
  void FillControls(HWND window) override;
  void ReadControls(HWND window) override;
  void OnActivated(HWND window) override;
  void OnInitDialog() override;

  // ---- vSplitterViewHost: the panes by id ----
  HWND CreateView(UINT id, const RECT *rect) override { return CreatePane(id, rect); }
  void ViewDestroyed(UINT) override {}
  void LayoutChanged(HWND) override {}
  HRESULT GetPaneObject(UINT, IUnknown **) override { return E_NOINTERFACE; }
  HWND CreatePane(UINT id, const RECT *rect);
  // ---- availability ----
  bool CanShow(UINT id) const override;
  bool IsControlAvailable(UINT id) const;
  bool IsOwnControl(HWND window, DWORD direction) override;
  // The control in the page window, else the first one in the pane windows.
  HWND GetControl(UINT id);

  int DisplayMode() const { return displayMode; }
  void SetDisplayMode(int mode) { displayMode = mode; }
  DWORD State() const { return state; }
  // Without a table view, the row taken as current (-1 none).
  void SetCurrentRow(int row) { currentRow = row; }
  int CurrentRow();
  int ApplyDisplayMode();
  void StoreEditRow();
  // The guarded command-state walk (1 fills the controls, 0 reads them).
  void Exchange(DWORD direction);
  CSingleSplitter &Splitter() { return splitter; }
  CSplitBlindDlg &Group() { return group; }
  int ConditionPanel() const { return conditionPanel; }
  int TablePanel() const { return tablePanel; }

 private:
  // The display mode's filter for the administrator bit, made on the spot.
  struct CModeFilter {
    explicit CModeFilter(const iSinglePlugin &page)
        : normal(page.displayMode), admin(page.displayMode), isAdmin((page.state & kAdministrator) != 0) {}
    vExDataFilter &Get() { return isAdmin ? static_cast<vExDataFilter &>(admin) : normal; }
    CFilterSingleNormal normal;
    CFilterSingleAdmin admin;
    bool isAdmin;
  };
  bDlg *PaneDialog(UINT id);
  HWND CreateGroupPane(const RECT *rect);
  void BuildLayout();
  void FillDisplayModes();
  void ShowPane(UINT id, BOOL show);
  void RefreshTable(int select);
  void RedrawPaneFrames();
  void LoadSide(int side);

  // ---- the message map's handlers ----
  template <auto Handler>
  void State(WPARAM *wParam, LPARAM *lParam);
  void StateAdvanced(CmdUI *ui);
  void StateAddButton(CmdUI *ui);
  void OnDisplayMode(WPARAM *, LPARAM *lParam);
  void OnAdvanced(WPARAM *, LPARAM *);
  void OnLoadSource(WPARAM *, LPARAM *) { LoadSide(0); }
  void OnLoadTarget(WPARAM *, LPARAM *) { LoadSide(1); }
  void OnAddToList(WPARAM *, LPARAM *);
  void OnDeleteSelected(WPARAM *, LPARAM *);
  void OnNew(WPARAM *, LPARAM *);
  void OnLoadTable(WPARAM *, LPARAM *);
  void OnSaveTable(WPARAM *, LPARAM *);
  void OnEmptyTable(WPARAM *, LPARAM *);
  void OnEditChange(WPARAM *, LPARAM *lParam);
  void OnOptionSet(WPARAM *, LPARAM *lParam);
  void OnCheckClick(WPARAM *, LPARAM *);
  void OnPageDestroy(WPARAM *wParam, LPARAM *lParam);

  DWORD state = 0;
  int displayMode = 2;
  CSingleSplitter splitter;
  CSplitDlgEdge sourcePane, targetPane, shortSourcePane, shortTargetPane;  // 201, 202, 204, 205
  CSplitDlgNoEdge namePane, modePane, advancedPane, optionsPane;            // 203, 206, 208, 1105
  CSplitBlindDlg group;                                                     // 213
  int conditionPanel = -1;
  int tablePanel = -1;
  int lastRowCopied = -1;
  int currentRow = -1;

  static constexpr UINT kPageEntries = 68;
  static MessageMap map_;
  static MessageMapEntry entries_[kPageEntries];
};
