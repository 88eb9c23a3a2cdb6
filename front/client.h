// The client area of the main frame: one split view over the whole client rectangle with the
// frame's furniture (menu bar, toolbars, status bar, logo) around the tab layout.
#pragma once
#include <win32/win32.h>
#include "interfaces/drawframe.h"
#include "windows/cmdui.h"
#include "windows/menubar.h"
#include "windows/splitview.h"
#include "bars/statusbar.h"
#include "bars/toolbar2.h"
#include "checksbar.h"
#include "logo.h"
#include "pluginbar.h"
#include "segdialog.h"
#include "toolkit/pageshelf.h"

// Pane identifiers of the client tree.
enum : UINT {
  PANE_MENUBAR = 220,
  PANE_TOOLBAR = 221,
  PANE_CHECKSBAR = 222,
  PANE_STATUSBAR = 223,
  PANE_LOGO = 225,
  PANE_PLUGINBAR = 226,
  PANE_TABLAYOUT = 228,
  PANE_OPTIONSBAR = 500,
};

// The split view of the client area; paints its background through the frame drawing.
class CClientSplitter final : public CSettingsSplitter {};

class CClient final : public vSplitterViewHost, public vUIwnd {
 public:
  explicit CClient(HINSTANCE instance);
  CClient(const CClient &) = delete;
  CClient &operator=(const CClient &) = delete;
  ~CClient();

  int Init(IUnknown *host, IUnknown *drawFrame, HWND parent, const RECT *rect, int layout);
  int SetMenu(HWND owner, HMENU menu);
  int Release();
  void Relayout();
  void ResetStatus();
  void ShowMenuBar(bool show, bool update);
  void ShowToolbar(bool show, bool update);
  void ShowChecksToolbar(bool show, bool update);
  void ShowStatusBar(bool show, bool update, bool logo);
  void ShowPane(HWND window, bool show, bool update);
  int PreTranslateKey(MSG *msg);

  // vSplitterViewHost
  HWND CreateView(UINT id, const RECT *rect) override;
  void ViewDestroyed(UINT) override {}
  void LayoutChanged(HWND) override;
  HRESULT GetPaneObject(UINT, IUnknown **) override { return E_NOINTERFACE; }
  // vUIwnd: the checks toolbar answers its own buttons' states.
  bool IsOwnControl(HWND window, DWORD direction) override {
    return window != checksBar.GetHwnd() && vUIwnd::IsOwnControl(window, direction);
  }

  HWND Window() const { return splitter.GetHwnd(); }
  HWND PaneWindow(UINT id);
  // Whether the pane has a window and it is shown.
  bool PaneVisible(UINT id);
  int Layout() const { return layout; }
  CClientSplitter &Splitter() { return splitter; }
  CMenuBar &MenuBar() { return menuBar; }
  // The windows of the tab layout's panes, made by the frame host's views.
  CDlgSourceSegment &SourcePane() { return sourcePane; }
  CDlgDestSegment &TargetPane() { return targetPane; }
  CPluginBar &OptionsBar() { return optionsBar; }
  CPluginBar &PluginBar() { return pluginBar; }
  CStatusBar &StatusBar() { return statusBar; }
  CToolBar2 &Toolbar() { return toolbar; }
  CToolBarEx &ChecksBar() { return checksBar; }
  CWndLogo &Logo() { return logo; }
  CFilterTreeBar &FilterTreeBar() { return filterTreeBar; }
  // Tab-cycling over the visible, enabled tab-stop windows below the splitter.
  void CycleFocus(bool backwards);

 private:
  void BuildDefaultTree();
  HWND Adopt(HWND window, UINT id);
  // The frame colours 5 and 6 and the system text colour of the host's frame drawing, or
  // their fall-backs.
  void FrameColors(COLORREF *first, COLORREF *second, COLORREF *text);

  HINSTANCE instance;
  HMODULE richEdit = nullptr;
  HFONT font = nullptr;
  int layout = 0;
  CClientSplitter splitter;
  IUnknown *host = nullptr;
  HWND menuOwner = nullptr;
  CMenuBar menuBar;
  CStatusBar statusBar;
  CToolBar2 toolbar;
  CToolBarEx checksBar;
  CWndLogo logo;
  HWND emptyCentre = nullptr;
  CDlgSourceSegment sourcePane;
  CDlgDestSegment targetPane;
  CPluginBar optionsBar;
  CPluginBar pluginBar;
  CFilterTreeBar filterTreeBar;
  DWORD tableStyle = 0;
};
