// bDlgSettings: the base of the settings dialogs: a tree of settings pages, the page shown
// for the selected entry, its header and buttons; the page site through which the pages
// report changes; the page colours that the check-box pages share. One framework serves
// every module; what a module's dialogs do differently is its SettingsDialogBuild.
#pragma once
#include <string>
#include <interfaces/node.h>
#include <interfaces/plugin.h>
#include <interfaces/proppage.h>
#include <win32/proppage.h>
#include "objects/arr.h"
#include "objects/hostdepends.h"
#include "objects/unk.h"
#include "windows/dlgstatic.h"
#include "windows/embedded.h"
#include "windows/menubar.h"
#include "windows/mmlstatic.h"
#include "windows/pickers.h"
#include "windows/scriptdlg.h"
#include "windows/splitter.h"
#include "windows/splitview.h"

// Private messages of the settings dialogs.
constexpr UINT WM_QV_PAGESTATUS = 0x802A;    // a page's status changed (wParam: its flags)
constexpr UINT WM_QV_PAGEVALIDATE = 0x802B;  // the page list is to be rebuilt

// Style flags of a settings dialog: the panes its subclass lays out.
enum : DWORD {
  DSS_TREE = 1,
  DSS_MENUBAR = 2,
  DSS_OWNBOTTOM = 4,
  DSS_HEADER = 8,
};

// Controls of the button bars.
enum : UINT {
  kSettingsOk = 1,
  kSettingsCancel = 2,
  kSettingsHelp = 9,
  kSettingsTree = 101,
  kSettingsPageArea = 102,
  kSettingsBack = 106,
  kSettingsNext = 107,
};

// How one module builds its settings dialogs. The class library is linked into every
// module, so each module has its own SettingsBuild(): the core's unless the module sets
// another at attach (the language module: kLanguageSettingsBuild with its broker as the
// fallback look-up); a dialog may also be given a build of its own.
struct SettingsDialogBuild {
  // Answers IPluginSettings and IPersist, and finds help by help topics of the page's class
  // and the dialog's; else help is the page's own (IPropertyPage::Help), then the help file
  // the page names, shown through the host's help system.
  bool pluginSettings;
  // Pane 54 is the button bar of dialog template 101; else derived dialogs make their own.
  bool buttonPane;
  DWORD treeStyle;
  bool waitCursor;
  // The help button is shown when there is help (and enabled); else only enabled or disabled.
  bool showHelpButton;
  // A page index outside the list selects the first page; else no page.
  bool outsideSelectsFirst;
  // "wpos" is the plain window rectangle and scripts preset single edges (SetPresetEdge);
  // else a maximised or minimised window stores its normal rectangle.
  bool presetEdges;
  // Keyboard messages from WM_KEYDOWN up to this one are offered to the shown page.
  UINT lastPageKey;
  // Tab by the tab-stop walk once the focus and its ancestors are visible and enabled,
  // mnemonics on WM_SYSKEYDOWN; else Tab and arrow keys across nested dialogs, WM_SYSCHAR.
  bool walkKeys;
  // The translation group of the page titles.
  const WCHAR *titleGroup;
  // The user mode from the profile is only stored (OnUserModeChanged is not called).
  bool userModeStoredOnly;
  // The substitute page stands in for every page that cannot be activated; else only in
  // the advanced user modes (4 to 99).
  bool substituteAlways;
  // Pages, the page site's container and the detach walk get the dialog's host link (its
  // target the dialog); else the dialog's host itself.
  bool hostLink;
  // Asked for an interface that the host does not give (null: none).
  HRESULT (*hostFallback)(REFIID riid, void **ppv);
  // Saving leaves out an unchecked optional element with everything below it; else checked
  // and unchecked elements are stored alike.
  bool saveSkipsUnchecked;
  // After a refill only the pages that were not in the previous list get their objects;
  // else every page of the tree gets them again when the list grew.
  bool refreshAttachesNewOnly;
  // Building the pages selects the first item of the tree (and so its page); else no page is
  // selected until the placement is restored.
  bool fillSelectsFirst;
};

// Tree styles: buttons and no horizontal scrolling; lines at the root without buttons.
constexpr DWORD kCoreTreeStyle = 0x50018231;
constexpr DWORD kLanguageTreeStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | TVS_TRACKSELECT | TVS_SHOWSELALWAYS |
                                     TVS_DISABLEDRAGDROP | TVS_LINESATROOT;

inline constexpr SettingsDialogBuild kCoreSettingsBuild{.pluginSettings = true,
                                                        .buttonPane = true,
                                                        .treeStyle = kCoreTreeStyle,
                                                        .waitCursor = true,
                                                        .showHelpButton = true,
                                                        .outsideSelectsFirst = false,
                                                        .presetEdges = false,
                                                        .lastPageKey = 0x108,
                                                        .walkKeys = false,
                                                        .titleGroup = u"kern.plugins",
                                                        .userModeStoredOnly = false,
                                                        .substituteAlways = false,
                                                        .hostLink = false,
                                                        .hostFallback = nullptr,
                                                        .saveSkipsUnchecked = false,
                                                        .refreshAttachesNewOnly = false,
                                                        .fillSelectsFirst = false};
inline constexpr SettingsDialogBuild kLanguageSettingsBuild{.pluginSettings = false,
                                                            .buttonPane = false,
                                                            .treeStyle = kLanguageTreeStyle,
                                                            .waitCursor = false,
                                                            .showHelpButton = false,
                                                            .outsideSelectsFirst = true,
                                                            .presetEdges = true,
                                                            .lastPageKey = 0x109,
                                                            .walkKeys = true,
                                                            .titleGroup = u"plugins",
                                                            .userModeStoredOnly = true,
                                                            .substituteAlways = true,
                                                            .hostLink = true,
                                                            .hostFallback = nullptr,
                                                            .saveSkipsUnchecked = true,
                                                            .refreshAttachesNewOnly = true,
                                                            .fillSelectsFirst = true};

// The build that new settings dialogs of this module take.
SettingsDialogBuild &SettingsBuild();

// The colours of the settings trees and the check-box pages.
struct CSelectionColors {
  CSelectionColors();
  COLORREF invalidText = 0x000000FF;
  COLORREF window;
  COLORREF highlight;
  COLORREF highlightText;
  COLORREF hotLight;
  COLORREF stateText = 0x0082004B;
};

// The window, highlight, highlighted-text and hot-light colours from the host's draw frame;
// nothing changes without one.
void LoadColorsFromHost(IUnknown *host, CSelectionColors *colors);

// One shown page: the tree node's page and the empty page standing in for it (both counted).
struct PP_SHOW {
  IPropertyPage *page;
  IPropertyPage *placeholder;
  IPropertyPage *Shown() const { return placeholder ? placeholder : page; }
};

class CPageList : public tArr<PP_SHOW> {
 public:
  ~CPageList() override { RemoveAll(); }

 protected:
  void ConstructItems(UINT first, UINT n) override;
  void DestroyItems(UINT first, UINT n) override;
};

// Releases both pointers of entry i and leaves it, empty, in the list.
void ReleasePageEntry(tArr<PP_SHOW> &list, UINT i);

class bDlgSettings;

// The page site of a settings dialog's pages; refuses once its dialog is gone.
class iPropertyPageSite : public bUnk, public IPropertyPageSite {
 public:
  explicit iPropertyPageSite(bDlgSettings *dialog) : dialog(dialog) {}

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  HRESULT OnStatusChange(DWORD flags) override;
  HRESULT GetLocaleID(LCID *locale) override;
  HRESULT GetPageContainer(IUnknown **container) override;
  HRESULT TranslateAccelerator(MSG *msg) override;

  void Cut() { dialog = nullptr; }
  LONG quiet = 0;

 private:
  bDlgSettings *dialog;
};

class bDlgSettings : public biDlg, public IPluginSettings, public bDlgWithHelp, public vSplitterViewHost {
 public:
  static constexpr int kDefaultTreeWidth = 200;

  explicit bDlgSettings(bMultiLangModule *texts, const SettingsDialogBuild &build = SettingsBuild());
  ~bDlgSettings() override;

  const SettingsDialogBuild &Build() const { return build; }

  // ---- IUnknown ----
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return biDlg::AddRef(); }
  ULONG Release() override { return biDlg::Release(); }

  // ---- IHostDepends and the help part ----
  HRESULT SetHost(IUnknown *newHost) override;
  // The host's answer; without one, the build's fallback look-up.
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override;
  // What the pages and the page site hand out as their container: the host link of a build
  // with one, else the host (not counted; null without either).
  IUnknown *PageHost() const;
  // The link (not counted; null in a build without one).
  CHostConn::iHostConnector *HostLink() const { return hostLink; }
  // ---- help ----
  using bDlgWithHelp::GetHelpTopic;
  // Kind 0: the current page's help (by its class); kind 1: the dialog's own (by its class
  // id); other kinds have none here. The length of the address, 0 when there is none.
  virtual int GetHelpUrl(int kind, std::u16string &text);
  // The first kind that yields an address: 0, then 1, then 2; 1, then 2; 2 alone.
  int GetHelpTopic(int kind, std::u16string &text);
  // Shows the topic of `kind` for the window when the help system accepts it.
  HRESULT ShowHelp(HWND window, int kind);
  // True when kind 0 yields a topic the help system accepts.
  int HasHelp();
  // The page's own help with the module's folder, else its help file through the host's help
  // system (builds without help topics).
  HRESULT ShowPageHelp();
  // ---- IPersist: subclasses name their class ----
  HRESULT GetClassID(CLSID *) override { return E_NOTIMPL; }
  // ---- IPluginSettings ----
  HRESULT GetPluginNode(IUnknown *, IQVXmlNode **) override { return E_NOINTERFACE; }

  // ---- vSplitterViewHost ----
  HWND CreateView(UINT id, const RECT *rect) override;
  void ViewDestroyed(UINT) override {}
  void LayoutChanged(HWND) override {}
  // The panes are no objects.
  HRESULT GetPaneObject(UINT, IUnknown **) override { return E_NOINTERFACE; }

  // ---- the dialog's virtual operations ----
  void RestorePlacement(const WCHAR *section) override;
  void SavePlacement(const WCHAR *section) override;
  int TranslateAccelerator(MSG *msg) override;
  virtual HWND CreatePane(UINT id, HWND parent, const RECT *rect);
  virtual HRESULT BuildSettingsTree(INode **root, int forDisplay) = 0;
  virtual void ReleaseSettingsTree();
  virtual void AttachPages(INode *root);
  virtual void DetachPages(INode *root);
  virtual void OnPageStatus(DWORD) {}
  virtual void ShowCurrentPage();
  virtual void HideCurrentPage();
  virtual HRESULT CreateEmptyPage(IPropertyPage **out);
  virtual int FiltersSingleChecks() { return 0; }
  virtual void OnUserModeChanged(DWORD, DWORD) {}
  virtual int ShowsTreeIcons() { return userMode == 4; }
  virtual int EnableControl(UINT id, int enable);
  virtual int ShowControl(UINT id, int show);
  virtual int GetStartPage() { return 0; }
  virtual int IsSettingsValid();
  virtual int CountDirtyPages();
  virtual UINT AddMenuCommands(HMENU, UINT first) { return first; }
  virtual int ShowsPageTitle() { return 0; }
  virtual int UpdatePageState(IPropertyPage *page);
  virtual void OnPagesBuilt(int) {}

  // ---- the dialog part ----
  const MessageMap *GetMessageMap() override { return &map_; }
  void OnInitDialog() override;
  void OnCommand(WPARAM *wParam, LPARAM *lParam) override;
  virtual int LayoutPanes();

  // ---- handlers of the map ----
  void WmPageValidate(WPARAM *wParam, LPARAM *lParam);
  void WmPageStatus(WPARAM *wParam, LPARAM *lParam);
  void WmSize(WPARAM *wParam, LPARAM *lParam);
  void WmRemoveDefaultButtons(WPARAM *wParam, LPARAM *lParam);
  void WmTreeNotify(WPARAM *wParam, LPARAM *lParam);
  void WmOk(WPARAM *wParam, LPARAM *lParam);
  void WmHelp(WPARAM *wParam, LPARAM *lParam);
  void WmHelpButton(WPARAM *wParam, LPARAM *lParam);
  void WmGetMinMaxInfo(WPARAM *wParam, LPARAM *lParam);
  // The page colours: invalid pages red, items of state image 1 indigo, the selection.
  LRESULT TreeCustomDraw(NMTVCUSTOMDRAW *draw);
  void WmDestroy(WPARAM *wParam, LPARAM *lParam);

  // ---- operations of every settings dialog ----
  void BuildPages();
  void RebuildPages();
  void FillTree(HWND treeWindow, INode *node, CPageList &newList, CPageList &oldList, SIZE *size, int selectFirst);
  int ActivatedPages() const { return activatedPages; }
  // The navigation menu for the current page, owned by the dialog.
  HMENU BuildNaviMenu(INode *node);
  // The page-list index of a navigation command; -1 when there is none.
  int MenuItemToPage(UINT id);
  HMENU NaviMenu() const { return naviMenu; }
  // The menu bar shows a freshly built navigation menu (when its window exists).
  void RefreshMenuBar();
  // The menu bar's colours and font: the draw frame's, or the system's and the dialog's font.
  void ApplyMenuBarLook();
  CMenuBar &MenuBar() { return menuBar; }
  COLORREF HotColour() const { return hotColour; }
  UINT FirstNaviCommand() const { return firstNaviCommand; }
  void SelectPage(int index, int selectTreeItem);
  void ClearPages();
  // Clears, builds the tree anew for saving, rebuilds and selects the first page.
  void ResetPages();
  void SetCaption(const WCHAR *title);
  // The previous mode; a mode of 100 and more stays unless persist is set.
  DWORD SetUserMode(DWORD mode, int persist);
  void ApplySettings(int save);
  void EnsureSettingsTree();
  void EnableBack(IPropertyPage *page);
  void EnableNext(IPropertyPage *page, int valid);
  void EnableOk(IPropertyPage *page, int valid);
  // A pane's control; controls inside the pages are not found.
  HWND FindControl(HWND parent, UINT id);
  HWND GetTreeWindow();
  void OnPageStatusMessage(DWORD status);

  // ---- state ----
  CPageList &Pages() { return pages; }
  int CurrentIndex() const { return current; }
  INode *Root() const { return root; }
  DWORD UserMode() const { return userMode; }
  int TreeWidth() const { return treeWidth; }
  const CSelectionColors &Colors() const { return colors; }
  CSettingsSplitter &Splitter() { return split; }
  // The header's value of a variable ("" when unset).
  const WCHAR *HeaderVariable(const WCHAR *name);
  iPropertyPageSite *Site() const { return site; }
  bMultiLangModule *Texts() const { return texts; }
  // The split view's extent limits (U4's clamping) for the tree pane; INT_MAX: no limit.
  void SetTreeWidthLimits(int minimum, int maximum) {
    minTreeWidth = minimum;
    maxTreeWidth = maximum;
  }
  // Edges (0 left, 1 top, 2 right, 3 bottom) that replace the window's own when it is placed
  // (builds with preset edges); -1: not preset.
  void SetPresetEdge(int edge, LONG value) {
    if (edge >= 0 && edge < 4) presetEdge[edge] = value;
  }
  LONG PresetEdge(int edge) const { return edge >= 0 && edge < 4 ? presetEdge[edge] : -1; }

 protected:
  using biDlg::hwnd;
  void ReadUserMode();
  void RestoreWindowPlacement(const WCHAR *section);
  void SaveWindowPlacement(const WCHAR *section);
  void SetHeader(const WCHAR *name, const WCHAR *value) { header.SetVariable(name, value); }

  CSelectionColors colors;
  DWORD styleFlags = 0;
  int treeWidth = kDefaultTreeWidth;
  CSettingsSplitter split;
  CMMLStatic header;
  CDlgStatic buttons;
  CDlgStatic ownBottom;
  INode *root = nullptr;
  IUnknown *detachObject = nullptr;
  iPropertyPageSite *site = nullptr;
  CPageList pages;
  int current = -1;
  int cachedValid = 0;
  HWND tree = nullptr;
  CWndMinMax treeMinSize;
  CDlgStaticPages pageArea;
  DWORD userMode = 0;
  int minTreeWidth = 0;
  int maxTreeWidth = 0x7FFFFFFF;
  std::u16string baseCaption;
  int activatedPages = 0;
  HIMAGELIST treeImages = nullptr;
  HMENU naviMenu = nullptr;
  UINT firstNaviCommand = 0;
  CMenuBar menuBar;
  COLORREF hotColour;
  SettingsDialogBuild build;
  CHostConn::iHostConnector *hostLink = nullptr;
  LONG presetEdge[4] = {-1, -1, -1, -1};

 private:
  static MessageMap map_;
  static MessageMapEntry entries_[11];
};
