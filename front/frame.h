// CFrame: the main program's top-level window and the owner of what the program loads: the
// core (its host connector, profile and application object), the frame drawing module, the
// frame host handed to the core and the client area.
#pragma once
#include <string>
#include <interfaces/drawframe.h>
#include <interfaces/frame.h>
#include <interfaces/plugin.h>
#include <interfaces/profile.h>
#include <win32/oledrag.h>
#include "client.h"
#include "ribbon.h"
#include "toolkit/modules.h"
#include "windows/cmdui.h"
#include "windows/wnd.h"

class iFrameHost;
class iWindow;

// The placeholder of "Quorvix4" in the frame's static table.
constexpr UINT kInstancePlaceholder = 0x8021;
// Posted to the frame: lay the client area out again.
constexpr UINT WM_QV_RELAYOUT = 0x8003;
constexpr UINT WM_QV_NOTHING = 0x8002;

// The frame's saved state, section "frame" of the profile.
constexpr DWORD SHOW_MENUBAR = 0x1, SHOW_TOOLBAR = 0x2, SHOW_STATUSBAR = 0x4, SHOW_CAPTION = 0x8,
                SHOW_TOPMOST = 0x10, SHOW_SPEECH = 0x20, SHOW_CHECKSBAR = 0x40, SHOW_OPTIONSBAR = 0x80;
constexpr DWORD kDefaultShow = 79;

// "show" as read: the default when missing or not 4 bytes.
DWORD ReadShowFlags(IProfileW *profile);
// "layout" as read: 1 when missing, not 4 bytes, 0 or above 5.
int ReadLayoutNumber(IProfileW *profile);
// "wpos" as read: true and the rectangle only for exactly 16 bytes that make a non-empty
// rectangle; moved into the work area of the nearest monitor when it lies off every monitor.
bool ReadWindowPosition(IProfileW *profile, RECT *rect);

// A stored "split" entry loaded into the split view: more than the 4 bytes of the version
// word 103, the layout bytes behind it accepted by the split view.
bool ReadStoredArrangement(const BYTE *bytes, ULONG size, ISplitView *split);

constexpr UINT kFrameMapRows = 70;

class CFrame final : public bWnd, public vUIwnd, public CRibbonFrame {
 public:
  explicit CFrame(HINSTANCE instance);
  // A frame over a core connector given by the caller instead of the core module (no module
  // is loaded); the tests drive the routing through it.
  CFrame(HINSTANCE instance, IFrameClient *given);
  ~CFrame() override;

  bool HandOver(const WCHAR *commandLine);
  int Run(int show);
  // Creates the window and shows it, without the core's start and without a loop (Run's
  // first steps; the tests drive the loop themselves).
  bool CreateFrameWindow(int show);
  void EndRun();

  int PreTranslateMessage(MSG *msg) override;
  void OnCommand(WPARAM *wParam, LPARAM *lParam) override;
  void OnSysCommand(WPARAM *wParam, LPARAM *lParam) override;
  const MessageMap *GetMessageMap() override { return &map_; }

  void GetClientArea(RECT *rect);

  // ---- commands and states (commands.cpp) ----
  HMENU BuildMenu(int joinMode);
  void RebuildMenu();
  void UpdateStates(bool full);
  void SwitchTab(int tab);
  // The current tab's arrangement into its profile section (null: the tab layout's).
  void SaveArrangement(ISplitView *split);
  static void DefaultArrangement(ISplitView *split, int tab);
  void ApplyLayout(int number);
  void SelectAll();
  HRESULT CoreCommandState(UINT id, ICommandState2 *state);
  // The routing of a state query by its id.
  void QueryState(UINT id, vEx *ui);
  int UserLevel() const;
  DWORD UserMode() const { return userMode; }

  // ---- what the frame host uses ----
  IFrameClient *Core() const { return core; }
  IProfileW *Profile() const { return profile; }
  IDrawFrame *DrawFrame() const { return drawFrame; }
  IUnknown *CoreObject() const { return coreHolder.Object(); }
  iFrameHost *Host() const { return host; }
  iWindow *WindowObject() const { return windowObject; }
  IUnknown *WindowObjectUnknown() const;
  CClient &Client() { return client; }
  const std::u16string &Title() const { return title; }
  void SetTitle(const std::u16string &text);
  int SetLanguageFromFolder(LANGID language, const WCHAR *folder);
  bool RibbonActive() const { return ribbonApp != nullptr; }
  // The ribbon application while the ribbon is used (not AddRef'd), or null.
  iFrameRibbonApp *RibbonApp() const { return ribbonApp; }
  int CurrentTab() const { return currentTab; }
  void ApplyCaption(bool on, bool update);
  void ApplyTopMost(bool on, bool update);
  // "show" from the current windows (bits of panes the program cannot make yet kept as read).
  DWORD CurrentShowFlags();

  // ---- drag and drop: the drop target hands its calls to these ----
  IDropTarget *DropTarget() const { return dropTarget; }
  // Made from bitmaps 100 and 101 of the interface texts; null when they are missing.
  HICON FrameIcon() const { return frameIcon; }
  HRESULT DragEnter(IDataObject *data, DWORD keys, POINTL point, DWORD *effect);
  HRESULT DragOver(DWORD keys, POINTL point, DWORD *effect);
  HRESULT DragLeave();
  HRESULT Drop(IDataObject *data, DWORD keys, POINTL point, DWORD *effect);

  // ---- handlers ----
  void OnNcCreate(WPARAM *wParam, LPARAM *lParam);
  void OnNcDestroy(WPARAM *wParam, LPARAM *lParam);
  void OnCreate(WPARAM *wParam, LPARAM *lParam);
  void OnDestroy(WPARAM *wParam, LPARAM *lParam);
  void OnClose(WPARAM *wParam, LPARAM *lParam);
  void OnSize(WPARAM *wParam, LPARAM *lParam);
  void OnEraseBackground(WPARAM *wParam, LPARAM *lParam);
  void OnGetMinMaxInfo(WPARAM *wParam, LPARAM *lParam);
  void OnInitMenuPopup(WPARAM *wParam, LPARAM *lParam);
  void OnContextMenu(WPARAM *wParam, LPARAM *lParam);
  void OnDefault(WPARAM *wParam, LPARAM *lParam);
  // The checks toolbar answers its own buttons' states (through its command target): the
  // frame's walk leaves it out.
  bool IsOwnControl(HWND window, DWORD direction) override;
  void OnMeasureItem(WPARAM *wParam, LPARAM *lParam);
  void OnDrawItem(WPARAM *wParam, LPARAM *lParam);
  void OnEndSession(WPARAM *wParam, LPARAM *lParam);
  void OnRelayout(WPARAM *wParam, LPARAM *lParam);
  void OnComeForward(WPARAM *wParam, LPARAM *lParam);
  void OnSettingChange(WPARAM *wParam, LPARAM *lParam);
  void OnObjectInfo(WPARAM *wParam, LPARAM *lParam);
  void OnStateQuery(WPARAM *wParam, LPARAM *lParam);

  void CmdExit(WPARAM *, LPARAM *);
  void CmdMenuBar(WPARAM *, LPARAM *);
  void CmdToolbar(WPARAM *, LPARAM *);
  void CmdStatusBar(WPARAM *, LPARAM *);
  void CmdCaption(WPARAM *, LPARAM *);
  void CmdTopMost(WPARAM *, LPARAM *);
  void CmdStatesOnly(WPARAM *, LPARAM *);
  void CmdChecksBar(WPARAM *, LPARAM *);
  void CmdViewPane(WPARAM *, LPARAM *);
  void CmdSelectAll(WPARAM *, LPARAM *);
  void CmdLayoutEdit(WPARAM *, LPARAM *);
  void CmdLayout(WPARAM *, LPARAM *);
  void CmdHelp(WPARAM *, LPARAM *);
  void CmdVersions(WPARAM *, LPARAM *);
  void StateExit(WPARAM *, LPARAM *);
  void StateMenuBar(WPARAM *, LPARAM *);
  void StateToolbar(WPARAM *, LPARAM *);
  void StateStatusBar(WPARAM *, LPARAM *);
  void StateCaption(WPARAM *, LPARAM *);
  void StateTopMost(WPARAM *, LPARAM *);
  void StateCustomize(WPARAM *, LPARAM *);
  void StateSpeech(WPARAM *, LPARAM *);
  void StateChecksBar(WPARAM *, LPARAM *);
  void StateViewPane(WPARAM *, LPARAM *);
  void StateEnabled(WPARAM *, LPARAM *);
  void StateLayoutEdit(WPARAM *, LPARAM *);
  void StateLayout(WPARAM *, LPARAM *);
  void StateHelp(WPARAM *, LPARAM *);
  void StateVersions(WPARAM *, LPARAM *);

  static UINT InstanceMessage();

  // ---- the ribbon (frameribbon.cpp) ----
  // (The ribbon's SetTextColor hides GDI's in the frame's members: call that one as ::SetTextColor.)
  IUIRibbon *GetRibbon() override;
  HWND RibbonWindow() override { return hwnd; }
  void RibbonLayout() override;
  HRESULT RecentItems(PROPVARIANT *value) override;
  IDrawFrame *RibbonDrawFrame() override { return drawFrame; }
  HINSTANCE RibbonInstance() override { return instance; }
  // The modes of the current tab; after a tab switch a tab without modes gives 0.
  void ApplyRibbonModes(bool afterSwitch);

 private:
  void Construct();
  // The child of the frame under the screen point (the frame itself over its client area,
  // null outside it) kept as the drag window; the point in its client coordinates.
  HWND FindDragWindow(POINTL &point);
  // The core's drop target, or null.
  IDropTarget *CoreDropTarget();
  void LoadModules();
  bool CoreReady() const { return givenCore || coreHolder.IsLoaded() == 0; }
  void RestoreState();
  bool LoadArrangement(ISplitView *split, int tab);
  void AddLayoutTabs();
  bool CoreStateEnabled(UINT id);
  void UpdateReportTab();
  // Has the HTML report written and shown in view 229.
  void ReportPreview();
  void ReleaseModules();
  // The ribbon when the framework is there (WM_CREATE with a profile); else the classic menu.
  void CreateFrameRibbon();
  void DropRibbonApp();
  // "frame"/"ribbon" handed to the ribbon; the ribbon's state stored there.
  void LoadRibbonState();
  void SaveRibbonState();
  void SaveState();
  void ShowFlags(DWORD flags);
  bool LayoutEditing() const { return layoutEditing; }
  vEx *CurrentCmdUI() const { return reinterpret_cast<vEx *>(current.lParam); }
  UINT CurrentId() const { return static_cast<UINT>(current.wParam); }

  HINSTANCE instance;
  CClient client;
  HACCEL accelFirst = nullptr;
  HACCEL accelSecond = nullptr;
  HACCEL accelSaved = nullptr;
  DWORD userMode = 0;
  CInterfaceProvider coreHolder;
  CInterfaceProvider lookHolder;
  IFrameClient *core = nullptr;
  IProfileW *profile = nullptr;
  IDrawFrame *drawFrame = nullptr;
  iFrameHost *host = nullptr;
  iWindow *windowObject = nullptr;
  DWORD flags = 0;
  std::u16string title;
  int currentTab = -1;
  DWORD storedShow = kDefaultShow;
  bool layoutEditing = false;
  bool released = false;
  bool givenCore = false;
  IUnknown *persist = nullptr;  // answers the object-information query with the frame's class
  IDropTarget *dropTarget = nullptr;
  HICON frameIcon = nullptr;
  HWND dragWindow = nullptr;
  iFrameRibbonApp *ribbonApp = nullptr;

  static MessageMap map_;
  static MessageMapEntry entries_[kFrameMapRows];
};

// The log file handed to the core, kept for the frame's lifetime.
IUnknown *&FrameLogFile();
