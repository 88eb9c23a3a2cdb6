// The settings dialog's page list, its page site, the selection and state of pages, the
// user mode, the placement values and applying the settings.
#include "settings/dlgsettings.h"

#include <algorithm>
#include <cstdint>
#include <vector>
#include <cstdio>
#include <memory>
#include <new>
#include <interfaces/drawframe.h>
#include <interfaces/helpsystem.h>
#include <interfaces/profile.h>
#include "settings/navipath.h"
#include "settings/settingskeys.h"
#include "settings/settingstree.h"
#include "settings/settingswalks.h"
#include "lang/multilang.h"
#include "objects/treestate.h"
#include "windows/colors.h"
#include "windows/emptypage.h"
#include "windows/proppage.h"
#include "windows/waitcursor.h"
#include "objects/ask.h"

// Runs a settings dialog: a tree of nodes is built and loaded, FillTree walks it into the tree
// control and the page list, and SelectPage puts one page of that list into the page area. The
// members root, pages and current are the state nearly every method shares, and tree items are
// matched to pages by index + 1. Pages report changes through their site, which posts messages
// that either recheck the shown page or rebuild the list. OK saves through the tree, and
// destroying the window clears pages and tree. The build flags decide where one dialog differs
// from another.
SettingsDialogBuild &SettingsBuild() {
  // Filled from the core's values on the first call. Callers get a reference to the one object, so
  // a change made through it is seen by everyone who asks later.
  static SettingsDialogBuild build = kCoreSettingsBuild;
  return build;
}

// ---- colours ----------------------------------------------------------------------------------

CSelectionColors::CSelectionColors()
    : window(GetSysColor(COLOR_WINDOW)),
      highlight(GetSysColor(COLOR_HIGHLIGHT)),
      highlightText(GetSysColor(COLOR_HIGHLIGHTTEXT)),
      hotLight(GetSysColor(COLOR_HOTLIGHT)) {}

// A colour is replaced only when the frame answers S_OK for its key. The others keep the value
// they came with, and without a host or a frame nothing changes.
void LoadColorsFromHost(IUnknown *host, CSelectionColors *colors) {
  if (!host || !colors) return;
  IDrawFrame *frame = nullptr;
  if (FAILED(QueryHostInterface(host, IID_IDrawFrame, reinterpret_cast<void **>(&frame))) || !frame) return;
  struct {
    DWORD key;
    COLORREF *to;
  } const reads[] = {{5, &colors->window}, {13, &colors->highlight}, {14, &colors->highlightText}, {26, &colors->hotLight}};
  for (const auto &read : reads) {
    COLORREF value = 0;
    if (frame->GetFrameMetrics(DFM_TEXTCOLOR, &read.key, &value, sizeof value) == S_OK) *read.to = value;
  }
  frame->Release();
}

// ---- page list --------------------------------------------------------------------------------

void CPageList::ConstructItems(UINT first, UINT n) {
  // Entries start with null pointers because ReleasePageEntry releases whatever is not null.
  for (UINT i = first; i < first + n; ++i) (*this)[i] = PP_SHOW{nullptr, nullptr};
}

void CPageList::DestroyItems(UINT first, UINT n) {
  for (UINT i = first; i < first + n; ++i) ReleasePageEntry(*this, i);
}

// Gives up the entry's reference to the page and to the placeholder and nulls both, so a second
// call for the same entry does nothing. That is why ClearPages can release entries itself before
// it empties the list. An index past the end is ignored.
void ReleasePageEntry(tArr<PP_SHOW> &list, UINT i) {
  if (i >= list.Count()) return;
  PP_SHOW &entry = list[i];
  if (entry.page) entry.page->Release();
  if (entry.placeholder) entry.placeholder->Release();
  entry.page = nullptr;
  entry.placeholder = nullptr;
}

// ---- page site --------------------------------------------------------------------------------

HRESULT iPropertyPageSite::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IPropertyPageSite)) {
    *ppv = static_cast<IPropertyPageSite *>(this);
    AddRef();
    return S_OK;
  }
  // What the site does not offer itself is asked of the dialog, so a page can reach the dialog's
  // interfaces through its site. IUnknown is left out: the site has to answer that one itself to
  // keep its own COM identity.
  if (dialog && !IsEqualGuid(riid, IID_IUnknown)) return dialog->QueryInterface(riid, ppv);
  return bUnk::QueryInterface(riid, ppv);
}

HRESULT iPropertyPageSite::OnStatusChange(DWORD flags) {
  if (!dialog) return E_FAIL;
  HWND window = dialog->GetHwnd();
  // Posted, not sent: the page's call returns before the dialog rechecks or rebuilds its pages,
  // which could otherwise release the page in the middle of its own call. The test is for
  // equality, so a status that combines VALIDATE with another flag goes out as WM_QV_PAGESTATUS.
  // While quiet is set, reports are dropped.
  if (!quiet && window && IsWindow(window))
    PostMessageW(window, flags == PROPPAGESTATUS_VALIDATE ? WM_QV_PAGEVALIDATE : WM_QV_PAGESTATUS, flags, 0);
  return S_FALSE;
}

HRESULT iPropertyPageSite::GetLocaleID(LCID *locale) {
  if (!locale) return E_POINTER;
  *locale = GetUserDefaultLCID();
  return S_OK;
}

HRESULT iPropertyPageSite::GetPageContainer(IUnknown **container) {
  if (!container) return E_POINTER;
  *container = nullptr;
  if (!dialog) return E_FAIL;
  IUnknown *host = dialog->PageHost();
  if (!host) return E_NOINTERFACE;
  // PageHost adds no reference, but the caller of this method gets one it must release.
  host->AddRef();
  *container = host;
  return S_OK;
}

HRESULT iPropertyPageSite::TranslateAccelerator(MSG *msg) {
  if (!dialog || !msg) return E_FAIL;
  return dialog->PreTranslateMessage(msg) ? S_OK : S_FALSE;
}

// ---- the dialog -------------------------------------------------------------------------------

bDlgSettings::bDlgSettings(bMultiLangModule *texts, const SettingsDialogBuild &build)
    : biDlg(texts), header(texts), hotColour(GetSysColor(COLOR_HOTLIGHT)), build(build) {
  LinkMessageMap(map_, entries_);
  // With this build flag the pages are given the connector in place of the host, so the destructor
  // can cut them off in one place.
  if (build.hostLink) hostLink = new (std::nothrow) CHostConn::iHostConnector(static_cast<IHostDepends *>(this));
  site = new (std::nothrow) iPropertyPageSite(this);
}

bDlgSettings::~bDlgSettings() {
  // Pages that still hold the link reach nothing from here on.
  if (hostLink) hostLink->SetTarget(nullptr);
  if (root) {
    root->Release();
    root = nullptr;
  }
  if (site) {
    // A page may hold the site longer than the dialog lives. The link is cut before the dialog
    // gives up its own reference, and the site's methods test for a missing dialog.
    site->Cut();
    site->Release();
  }
  if (detachObject) detachObject->Release();
  if (treeImages) ImageList_Destroy(treeImages);
  // The menu the bar shows is the bar's to destroy.
  if (naviMenu && naviMenu != menuBar.Menu()) DestroyMenu(naviMenu);
  ReleaseHostConnector(hostLink);
}

HRESULT bDlgSettings::QueryHostInterface(REFIID riid, void **ppv) {
  HRESULT hr = biDlg::QueryHostInterface(riid, ppv);
  // The fallback is tried only after the base class has failed, and it starts from a null pointer
  // whatever the failed call left there.
  if (FAILED(hr) && ppv && build.hostFallback) {
    *ppv = nullptr;
    hr = build.hostFallback(riid, ppv);
  }
  return hr;
}

IUnknown *bDlgSettings::PageHost() const {
  // No reference is added. With the build flag set the pages do not get the bare host even when
  // the connector could not be created; the answer is then null.
  if (build.hostLink) return hostLink;
  return host;
}

HRESULT bDlgSettings::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IPropertyPageSite)) {
    if (!site) return E_NOINTERFACE;
    return site->QueryInterface(riid, ppv);
  }
  if (IsEqualGuid(riid, IID_IExtractIconW)) {
    // The icon is the shown page's, so there is none without a current entry that has a page.
    if (current < 0 || static_cast<UINT>(current) >= pages.Count() || !pages[current].page) return E_NOINTERFACE;
    return pages[current].page->QueryInterface(riid, ppv);
  }
  if (IsEqualGuid(riid, IID_IPluginSettings) && build.pluginSettings) {
    *ppv = static_cast<IPluginSettings *>(this);
  } else if (IsEqualGuid(riid, IID_IPersist) && build.pluginSettings) {
    *ppv = static_cast<IPersist *>(static_cast<bDlgWithHelp *>(this));
  } else if (IsEqualGuid(riid, IID_INode)) {
    // Asking for the node interface of a dialog without a tree builds one, loads it and keeps it
    // in root for later calls. A tree that is already there is handed out as it stands, without
    // loading it again.
    if (!root) {
      if (FAILED(BuildSettingsTree(&root, 0)) || !root) {
        root = nullptr;
        return E_NOINTERFACE;
      }
      LoadSettings(root);
    }
    return root->QueryInterface(riid, ppv);
  } else {
    return biDlg::QueryInterface(riid, ppv);
  }
  // Reached only by the branches that set the pointer to this object; the others have returned
  // with a reference taken elsewhere.
  AddRef();
  return S_OK;
}

HRESULT bDlgSettings::SetHost(IUnknown *newHost) {
  biDlg::SetHost(newHost);
  LoadColorsFromHost(host, &colors);
  // Drops the pages and the tree made for the former host, so that the tree below is built anew.
  // Without a new host the dialog stays empty.
  ClearPages();
  buttons.TakeDialogColour(host);
  ownBottom.TakeDialogColour(host);
  pageArea.TakeDialogColour(host);
  ApplyMenuBarLook();
  if (!host) return S_OK;
  ReadUserMode();
  if (!root && (FAILED(BuildSettingsTree(&root, 1)) || !root)) root = nullptr;
  return S_OK;
}

void bDlgSettings::ReadUserMode() {
  IProfileW *profile = nullptr;
  // The qualified call takes this class's lookup, with its build fallback, even when a derived
  // class overrides the method. The other lookups in this class do the same.
  if (FAILED(bDlgSettings::QueryHostInterface(IID_IProfileW, reinterpret_cast<void **>(&profile))) || !profile) return;
  DWORD mode = 0;
  HRESULT hr = profile->GetValue(1, &mode, sizeof mode);
  profile->Release();
  if (FAILED(hr)) return;
  DWORD old = SetUserMode(mode, 0);
  // Compared with userMode and not with the value read, because SetUserMode may have refused it.
  // With userMode 100 and 2 in the profile the mode stays 100, old equals userMode, and nobody is
  // notified.
  if (old != userMode && !build.userModeStoredOnly) OnUserModeChanged(old, userMode);
}

DWORD bDlgSettings::SetUserMode(DWORD mode, int persist) {
  DWORD old = userMode;
  // A mode of 100 or more is not replaced by a value that is merely read; only a call with persist
  // set can change it.
  if (!persist && userMode >= 100) return old;
  userMode = mode;
  if (!persist) return old;
  IProfileW *profile = nullptr;
  if (FAILED(bDlgSettings::QueryHostInterface(IID_IProfileW, reinterpret_cast<void **>(&profile))) || !profile) return old;
  // The write goes through a second interface of the profile. When that or the profile is missing,
  // the mode has changed in memory only, and the caller still just gets the old mode.
  IInternalDataChange *change = nullptr;
  if (SUCCEEDED(profile->QueryInterface(IID_IInternalDataChange, reinterpret_cast<void **>(&change))) && change) {
    change->SetValue(1, &mode, sizeof mode);
    change->Release();
  }
  profile->Release();
  return old;
}

void bDlgSettings::ReleaseSettingsTree() {
  if (!root) return;
  // The pages must lose their site and objects while the nodes still exist to lead the walk to
  // them. A second call finds root null and does nothing.
  DetachPages(root);
  root->Release();
  root = nullptr;
}

void bDlgSettings::AttachPages(INode *node) {
  if (!node) return;
  // The walk object starts with one reference, which is given up below once the nodes have been
  // visited. If it cannot be allocated, the pages stay unattached.
  auto *walk = new (std::nothrow) CxApplyObjects(PageHost(), site);
  if (!walk) return;
  node->Walk(walk);
  walk->Release();
}

void bDlgSettings::DetachPages(INode *node) {
  if (!node) return;
  // The same walk as in AttachPages, but with a null site, which takes the site away from the
  // pages. A detachObject, when set, stands in for the page host.
  auto *walk = new (std::nothrow) CxApplyObjects(detachObject ? detachObject : PageHost(), nullptr);
  if (!walk) return;
  node->Walk(walk);
  walk->Release();
}

void bDlgSettings::ShowCurrentPage() {
  if (current < 0 || static_cast<UINT>(current) >= pages.Count() || !pages[current].Shown()) return;
  pages[current].Shown()->Show(SW_SHOW);
  UpdatePageState(pages[current].Shown());
}

void bDlgSettings::HideCurrentPage() {
  if (current < 0 || static_cast<UINT>(current) >= pages.Count() || !pages[current].Shown()) return;
  pages[current].Shown()->Show(SW_HIDE);
}

HRESULT bDlgSettings::CreateEmptyPage(IPropertyPage **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  auto *empty = new (std::nothrow) iEmptyPage(texts);
  if (!empty) return E_NOINTERFACE;
  HRESULT hr = empty->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(out));
  // The query has added the caller's reference, so the one from creation goes. If the query
  // failed, this releases the page altogether.
  empty->Release();
  return hr;
}

int bDlgSettings::IsSettingsValid() {
  // With a tree the answer is computed and remembered. Without one the last answer stands:
  // WmDestroy stores it just before the tree goes, so a caller can still ask after the dialog has
  // closed.
  if (root) cachedValid = AreSettingsValid(root);
  return cachedValid;
}

int bDlgSettings::CountDirtyPages() {
  int dirty = 0;
  // A clean page answers S_FALSE, which is a success code too; hence the comparison with S_OK.
  for (UINT i = 0; i < pages.Count(); ++i)
    if (pages[i].Shown() && pages[i].Shown()->IsPageDirty() == S_OK) ++dirty;
  return dirty;
}

HWND bDlgSettings::CreateView(UINT id, const RECT *rect) { return CreatePane(id, split.GetHwnd(), rect); }

void bDlgSettings::ClearPages() {
  // The order matters: the area lets go of its page first, then each page is deactivated and
  // released, and then the tree goes. The menu is rebuilt last because its items carry page
  // pointers as data; built earlier, it would still name the pages just released.
  pageArea.SetPage(nullptr);
  for (UINT i = 0; i < pages.Count(); ++i) {
    if (pages[i].Shown()) pages[i].Shown()->Deactivate();
    ReleasePageEntry(pages, i);
  }
  pages.RemoveAll();
  current = -1;
  ReleaseSettingsTree();
  RefreshMenuBar();
}

void bDlgSettings::ResetPages() {
  ClearPages();
  if (root) {
    root->Release();
    root = nullptr;
  }
  if (FAILED(BuildSettingsTree(&root, 0)) || !root) root = nullptr;
  // The list is empty here, so RebuildPages has no page to return to and selects the first.
  RebuildPages();
  current = 0;
  // From now on IsSettingsValid answers 0 until it can compute a result from a tree.
  cachedValid = 0;
  RefreshMenuBar();
}

// A missing tree is built but not loaded here, while an existing one is loaded again and so gets
// the stored values back.
void bDlgSettings::EnsureSettingsTree() {
  if (!root) {
    if (FAILED(BuildSettingsTree(&root, 1)) || !root) root = nullptr;
    return;
  }
  LoadSettings(root);
}

void bDlgSettings::SetCaption(const WCHAR *title) {
  if (!hwnd) return;
  // Always starts from the caption read in OnInitDialog, so titles do not pile up: base "Options"
  // and title "Fonts" give "Options - Fonts", and a null or empty title gives "Options" again.
  std::u16string text = baseCaption;
  if (title && title[0]) {
    text += u" - ";
    text += title;
  }
  SetWindowTextW(hwnd, text.c_str());
}

// ---- controls ---------------------------------------------------------------------------------

namespace {

// The first window with the id among the split view's panes and their children.
HWND FindChildById(HWND parent, UINT id, int levels) {
  if (!parent || levels <= 0) return nullptr;
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    if (static_cast<UINT>(GetDlgCtrlID(child)) == id) return child;
  // Descends only after all siblings have been tested, so a window near the top wins over a deeper
  // one with the same id. With levels 2 the children and grandchildren are searched.
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    if (HWND found = FindChildById(child, id, levels - 1)) return found;
  return nullptr;
}

// The tree item whose item data is the value, depth first.
HTREEITEM FindTreeItem(HWND tree, HTREEITEM from, LPARAM data) {
  // Siblings are taken in the loop and children by recursion, so the recursion goes only as deep
  // as the tree is nested.
  for (HTREEITEM item = from; item;
       item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
    TVITEMW record{};
    record.mask = TVIF_PARAM | TVIF_HANDLE;
    record.hItem = item;
    if (SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&record)) && record.lParam == data) return item;
    auto child = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)));
    if (HTREEITEM found = FindTreeItem(tree, child, data)) return found;
  }
  return nullptr;
}

HTREEITEM FindTreeItem(HWND tree, LPARAM data) {
  if (!tree) return nullptr;
  auto first = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
  return FindTreeItem(tree, first, data);
}

}  // namespace

HWND bDlgSettings::FindControl(HWND, UINT id) {
  // The window argument is not used: the controls sit in the split view's panes and not directly
  // under the dialog, so GetDlgItem on the dialog would miss them. Before the split view exists
  // nothing is found, and EnableControl and ShowControl then return 0.
  HWND view = split.GetHwnd();
  if (!view) return nullptr;
  return FindChildById(view, id, 2);
}

HWND bDlgSettings::GetTreeWindow() { return hwnd ? FindControl(hwnd, kSettingsTree) : nullptr; }

int bDlgSettings::EnableControl(UINT id, int enable) {
  HWND control = FindControl(hwnd, id);
  if (!control) return 0;
  // Windows does not take the focus from a window that gets disabled, and the keyboard would then
  // go nowhere. The focus therefore moves on first.
  if (!enable && GetFocus() == control) MoveFocusNext(control);
  EnableWindow(control, enable ? TRUE : FALSE);
  return 1;
}

int bDlgSettings::ShowControl(UINT id, int show) {
  HWND control = FindControl(hwnd, id);
  if (!control) return 0;
  if (!show && GetFocus() == control) MoveFocusNext(control);
  ShowWindow(control, show ? SW_SHOWNA : SW_HIDE);
  return 1;
}

const WCHAR *bDlgSettings::HeaderVariable(const WCHAR *name) {
  const WCHAR *text = nullptr;
  int length = 0;
  // A missing variable gives an empty text, so callers need no null check.
  if (!header.GetData(name, &text, &length, nullptr) || !text) return u"";
  return text;
}

// ---- selection and state ----------------------------------------------------------------------

void bDlgSettings::EnableBack(IPropertyPage *page) {
  bool enable = current != 0;
  if (enable) {
    // A wizard page can only forbid going back; on the first page it is not even asked.
    if (auto *wizard = Ask<IPropertyValidateWizard>(page, IID_IPropertyValidateWizard)) {
      enable = wizard->CanGoBack() == S_OK;
      wizard->Release();
    }
  }
  EnableControl(kSettingsBack, enable);
}

void bDlgSettings::EnableNext(IPropertyPage *page, int valid) {
  bool enable = current + 1 < static_cast<int>(pages.Count());
  if (enable) {
    // On any page but the last, a wizard's own answer replaces the validity passed in: it may
    // allow Next although valid is 0.
    if (auto *wizard = Ask<IPropertyValidateWizard>(page, IID_IPropertyValidateWizard)) {
      enable = wizard->CanGoNext() == S_OK;
      wizard->Release();
    } else {
      enable = valid != 0;
    }
  }
  EnableControl(kSettingsNext, enable);
}

void bDlgSettings::EnableOk(IPropertyPage *page, int valid) {
  bool enable = valid && AreSettingsValid(root);
  // A wizard page alone decides about OK. Its CanFinish overrides both the page's validity and
  // that of the whole tree.
  if (auto *wizard = Ask<IPropertyValidateWizard>(page, IID_IPropertyValidateWizard)) {
    enable = wizard->CanFinish() == S_OK;
    wizard->Release();
  }
  EnableControl(kSettingsOk, enable);
}

// Validates the page and carries the result to the hint, the page's tree item and the Next and OK
// buttons. A page that offers no validation counts as valid, no page at all as invalid. Returns
// that validity.
int bDlgSettings::UpdatePageState(IPropertyPage *page) {
  int index = -1;
  // Only real pages are compared. For a placeholder the index stays -1, and no tree item is
  // marked.
  for (UINT i = 0; page && i < pages.Count(); ++i)
    if (pages[i].page == page) {
      index = static_cast<int>(i);
      break;
    }
  int valid = page != nullptr;
  if (auto *validate = Ask<IPropertyValidate>(page, IID_IPropertyValidate)) {
    // Only S_FALSE means invalid; a page whose check fails with an error code still counts as
    // valid.
    valid = validate->Validate() != S_FALSE;
    if (!valid) {
      std::u16string hint;
      WCHAR *text = nullptr;
      // The page's hint is asked for in user modes 1 to 99 only. In other modes an invalid page
      // shows an empty hint.
      if (userMode >= 1 && userMode <= 99 && SUCCEEDED(validate->GetHint(&text)) && text) {
        hint.assign(text, std::char_traits<char16_t>::length(text));
        if (hint.size() > 255) hint.resize(255);
      }
      // The hint is allocated for the caller; it has been copied above and is freed here whether
      // or not it was used.
      if (text) CoTaskMemFree(text);
      SetHeader(u"PageHint", hint.c_str());
    }
    validate->Release();
    HWND treeWindow = GetTreeWindow();
    if (index >= 0 && treeWindow) {
      // Item data is the page index + 1, so page 0 is looked up as 1.
      if (HTREEITEM item = FindTreeItem(treeWindow, index + 1)) {
        TVITEMW record{};
        record.mask = TVIF_STATE | TVIF_HANDLE;
        record.hItem = item;
        // The mask limits the change to the bold bit, leaving the item's selected and expanded
        // states alone. TreeCustomDraw later turns bold into the colour for invalid pages.
        record.stateMask = TVIS_BOLD;
        record.state = valid ? 0 : TVIS_BOLD;
        SendMessageW(treeWindow, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&record));
      }
    }
  }
  if (valid) SetHeader(u"PageHint", u"");
  if (hwnd) {
    EnableNext(page, valid);
    EnableOk(page, valid);
  }
  return valid;
}

namespace {
// The page the area holds now is activated in its client area and shown, the one it held
// before hidden; when the new one cannot be shown the area lets it go.
void ShowInPageArea(CDlgStaticPages &area, IPropertyPage *before) {
  IPropertyPage *now = area.Page();
  // Done before the tests below, so the former page disappears even when there is no new page to
  // show.
  if (before && before != now) before->Show(SW_HIDE);
  if (!now || !area.GetHwnd() || !IsWindow(area.GetHwnd())) return;
  RECT client{};
  GetClientRect(area.GetHwnd(), &client);
  if (now->Activate(area.GetHwnd(), &client, FALSE) != S_OK || now->Move(&client) != S_OK ||
      now->Show(SW_SHOW) != S_OK)
    area.SetPage(nullptr);
}
}  // namespace

void bDlgSettings::SelectPage(int index, int selectTreeItem) {
  std::unique_ptr<CWaitCursorC> wait;
  // The cursor object lives until the method returns, by whichever way.
  if (hwnd && build.waitCursor) wait = std::make_unique<CWaitCursorC>(hwnd);
  int count = static_cast<int>(pages.Count());
  if (current >= count) current = -1;
  // With 3 pages, index 7 selects page 0 when the build flag is set, else -1, which leaves the
  // page area empty. An empty list gives -1 in both cases.
  int outside = build.outsideSelectsFirst && count > 0 ? 0 : -1;
  int next = index >= 0 && index < count ? index : outside;
  // Also stops the echo: selecting a tree item below comes back through WmTreeNotify with the same
  // index and ends here. A caller that needs the page set up again must put current to -1 first,
  // as RebuildPages does.
  if (next == current) return;
  current = next;
  // Both texts belong to the page that is left. They are cleared before anything below can fail to
  // supply new ones.
  SetHeader(u"Plugin", u"");
  SetHeader(u"PageHint", u"");
  PP_SHOW *entry = current >= 0 ? &pages[current] : nullptr;
  if (entry && entry->page) {
    PROPPAGEINFO info{};
    info.cb = sizeof info;
    if (SUCCEEDED(entry->page->GetPageInfo(&info))) {
      // HasHelp looks up the topic through current, so current has to be the new page by now.
      // Other builds go by the page's own help file.
      bool help = build.pluginSettings ? HasHelp() != 0 : info.pszHelpFile && info.pszHelpFile[0];
      EnableControl(kSettingsHelp, help);
      if (help && build.showHelpButton) ShowControl(kSettingsHelp, 1);
      if (ShowsPageTitle()) SetCaption(info.pszTitle);
      // GetPageInfo allocates these strings for the caller. The title is freed only after
      // SetCaption has copied it into the window's caption.
      CoTaskMemFree(info.pszTitle);
      CoTaskMemFree(info.pszDocString);
      CoTaskMemFree(info.pszHelpFile);
    } else if (ShowsPageTitle()) {
      SetCaption(u"");
    }
  }
  IPropertyPage *shownBefore = pageArea.Page();
  // Keeps the former page alive across SetPage, which may drop the area's reference, because
  // ShowInPageArea still has to hide it.
  if (shownBefore) shownBefore->AddRef();
  pageArea.SetPage(entry ? entry->Shown() : nullptr);
  // Where the page area does not show its pages itself (the core's build), the dialog does.
  if (!PageSettings().staticPagesShowPage) ShowInPageArea(pageArea, shownBefore);
  if (shownBefore) shownBefore->Release();
  if (entry && entry->page) {
    ITranslateStringW *translator = nullptr;
    if (FAILED(bDlgSettings::QueryHostInterface(IID_ITranslateStringW, reinterpret_cast<void **>(&translator))))
      translator = nullptr;
    SetHeader(u"Plugin", NavigationPath(root, entry->page, texts, translator, build.titleGroup).c_str());
    if (translator) translator->Release();
  }
  WCHAR number[16];
  // Counted from 1 for the reader: page 0 shows as 1, and no page as 0.
  _snwprintf(number, 16, u"%i", current + 1);
  SetHeader(u"NumPage", number);
  _snwprintf(number, 16, u"%i", count);
  SetHeader(u"PageCount", number);
  RefreshMenuBar();
  HWND treeWindow = GetTreeWindow();
  // A selection that came from the tree passes 0 here, since the item is already selected.
  if (selectTreeItem && treeWindow)
    if (HTREEITEM item = FindTreeItem(treeWindow, current + 1))
      SendMessageW(treeWindow, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
  int valid = AreSettingsValid(root);
  bool done = false;
  if (count > 1) {
    ShowControl(kSettingsBack, 1);
    ShowControl(kSettingsNext, 1);
    // Only a real page is asked about the buttons. For an entry that has just a placeholder, Back
    // and Next go by the position in the list.
    if (entry && entry->page) {
      EnableBack(entry->page);
      EnableNext(entry->page, valid);
      EnableOk(entry->page, valid);
      done = true;
    } else {
      EnableControl(kSettingsBack, current != 0 && current != -1);
      EnableControl(kSettingsNext, current + 1 < count);
    }
  } else {
    ShowControl(kSettingsBack, 0);
    ShowControl(kSettingsNext, 0);
  }
  if (!done) EnableControl(kSettingsOk, valid);
  // Last on purpose: it validates the shown page itself and sets Next, OK, the hint and the tree
  // mark from that result, over what was set above.
  UpdatePageState(entry ? entry->Shown() : nullptr);
}

void bDlgSettings::OnPageStatusMessage(DWORD status) {
  // The page may report a status again while it is being checked. Without quiet each report would
  // post another message and bring the dialog back here.
  if (site) site->quiet = 1;
  OnPageStatus(status);
  if (current >= 0 && static_cast<UINT>(current) < pages.Count()) UpdatePageState(pages[current].Shown());
  if (site) site->quiet = 0;
}

// ---- settings and placement -------------------------------------------------------------------

void bDlgSettings::ApplySettings(int save) {
  // There are three ways: saving through the existing tree, saving through a tree built only for
  // this call and released again, and, without save, applying the pages' settings only.
  if (save && root) {
    SaveSettings(root, build.saveSkipsUnchecked);
  } else if (save) {
    if (SUCCEEDED(BuildSettingsTree(&root, 0)) && root) {
      SavePluginSettings(root);
      ReleaseSettingsTree();
    } else {
      root = nullptr;
    }
  } else {
    ApplyPageSettings(root);
  }
  // The frame client is told last, after the settings have been saved or applied. It is told even
  // when no tree could be built.
  if (auto *client = [this] {
        IFrameClient *out = nullptr;
        return SUCCEEDED(bDlgSettings::QueryHostInterface(IID_IFrameClient, reinterpret_cast<void **>(&out))) ? out : nullptr;
      }()) {
    client->ApplySettings();
    client->Release();
  }
}

void bDlgSettings::SaveWindowPlacement(const WCHAR *section) {
  if (!build.presetEdges) {
    biDlg::SavePlacement(section);
    return;
  }
  // Without a live window there is no rectangle to read, and the stored placement stays as it was.
  if (!hwnd || !IsWindow(hwnd)) return;
  RECT rect{};
  ::GetWindowRect(hwnd, &rect);
  RECT parentRect{};
  if (HWND parent = GetParent(hwnd); parent && ::GetWindowRect(parent, &parentRect))
    OffsetRect(&rect, -parentRect.left, -parentRect.top);
  // Fixed 32-bit values, so the stored block is 16 bytes whatever the width of LONG.
  int32_t stored[4] = {rect.left, rect.top, rect.right, rect.bottom};
  for (int i = 0; i < 4; ++i) presetEdge[i] = stored[i];
  WriteProfileBinary(section, kPlacementValue, stored, sizeof stored);
}

namespace {
// The dialog grows to what its panes need at least (its template or a stored size may be
// smaller: the buttons below the pages would lie outside), about its centre and kept within
// the work area of its monitor.
// `wider` is what the panes need beyond their minimum width (the tree's own width above its
// minimum).
void GrowToPanes(HWND dialog, HWND view, int wider = 0) {
  if (!dialog || !view) return;
  MINMAXINFO need{};
  // Starts at zero, so a view that does not answer asks for no growth.
  need.ptMinTrackSize = POINT{0, 0};
  SendMessageW(view, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&need));
  RECT window{}, client{};
  ::GetWindowRect(dialog, &window);
  GetClientRect(dialog, &client);
  // The frame does not change with the size, so what the client area lacks is just what the window
  // must gain. A need of 600 with 40 wider and a client width of 500 gives 140. A dialog that is
  // large enough gets 0: it is never shrunk.
  const int needX = std::max<int>(0, need.ptMinTrackSize.x + std::max(0, wider) - client.right);
  const int needY = std::max<int>(0, need.ptMinTrackSize.y - client.bottom);
  if (!needX && !needY) return;
  // Half goes to each side and the odd pixel to the right or bottom: for 141 the left edge moves
  // out by 70 and the right one by 71.
  RECT grown{window.left - needX / 2, window.top - needY / 2, window.right + needX - needX / 2,
             window.bottom + needY - needY / 2};
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (GetMonitorInfoW(MonitorFromRect(&grown, MONITOR_DEFAULTTONEAREST), &monitor)) {
    const RECT &work = monitor.rcWork;
    // The size is cut to the work area before the position is clamped. Otherwise a window wider
    // than the work area would give std::clamp an upper bound below its lower one, which is
    // undefined.
    const LONG width = std::min(grown.right - grown.left, work.right - work.left);
    const LONG height = std::min(grown.bottom - grown.top, work.bottom - work.top);
    const LONG left = std::clamp(grown.left, work.left, work.right - width);
    const LONG top = std::clamp(grown.top, work.top, work.bottom - height);
    grown = RECT{left, top, left + width, top + height};
  }
  SetWindowPos(dialog, nullptr, grown.left, grown.top, grown.right - grown.left, grown.bottom - grown.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}
}  // namespace

void bDlgSettings::RestoreWindowPlacement(const WCHAR *section) {
  biDlg::RestorePlacement(section);
  if (!build.presetEdges || !hwnd) return;
  RECT rect{};
  ::GetWindowRect(hwnd, &rect);
  bool preset = false;
  // Taken before any edge changes, because a new left or top edge carries the opposite edge along.
  // An edge of -1 is not preset. Example: 100 to 500 with left preset to 200 becomes 200 to 600; a
  // right edge of 700, applied afterwards, then makes it 200 to 700.
  LONG width = rect.right - rect.left, height = rect.bottom - rect.top;
  // Left and top move the window, right and bottom size it.
  if (presetEdge[0] != -1) {
    rect.left = presetEdge[0];
    rect.right = rect.left + width;
    preset = true;
  }
  if (presetEdge[1] != -1) {
    rect.top = presetEdge[1];
    rect.bottom = rect.top + height;
    preset = true;
  }
  if (presetEdge[2] != -1) {
    rect.right = presetEdge[2];
    preset = true;
  }
  if (presetEdge[3] != -1) {
    rect.bottom = presetEdge[3];
    preset = true;
  }
  if (preset)
    SetWindowPos(hwnd, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void bDlgSettings::SavePlacement(const WCHAR *section) {
  // The width the user gave the tree: the bar position of the split that holds it.
  if (CSplitter *pane = split.GetHwnd() ? split.FindById(50) : nullptr)
    if (CSplitter *holder = pane->GetParent(); holder && holder->First() == pane && holder->GetSplitPos() > 0)
      treeWidth = holder->GetSplitPos();
  // The page index counted from 0, or -1 for none; RestorePlacement hands it straight to
  // SelectPage.
  LONG selected = current;
  WriteProfileBinary(section, u"lastsel", &selected, sizeof selected);
  LONG width = treeWidth;
  WriteProfileBinary(section, u"cxtree", &width, sizeof width);
  // Each arrangement of panes keeps its own layout.
  if (split.GetHwnd()) {
    std::vector<uint8_t> layout;
    split.SaveLayout(layout);
    WCHAR name[16];
    // The name has 5 letters and 8 hexadecimal digits, 13 characters, and fits with its
    // terminator: flags 0x12 give "split00000012".
    _snwprintf(name, 16, u"split%08X", static_cast<unsigned>(styleFlags));
    WriteProfileBinary(section, name, layout.data(), static_cast<int>(layout.size()));
  }
  SaveWindowPlacement(section);
}

namespace {
// The tree's width that shows the texts of its visible items whole (0 without a tree): the
// default width is made for the smaller fonts of a small screen.
LONG TreeNamesWidth(HWND tree) {
  RECT window{}, client{};
  if (!tree || !::GetWindowRect(tree, &window) || !GetClientRect(tree, &client)) return 0;
  LONG widest = 0;
  auto item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
  // The guard ends the loop after 10000 items; names beyond that do not count for the width.
  for (int guard = 0; item && guard < 10000; ++guard) {
    // The message expects the item handle in the first bytes of the very rectangle it fills, which
    // is why the handle is written over it before each call.
    RECT text{};
    *reinterpret_cast<HTREEITEM *>(&text) = item;
    // TRUE asks for the rectangle of the text alone. Its right edge is measured from the client
    // area's left side, so indentation and icon are included in the width.
    if (SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&text))) widest = std::max(widest, text.right);
    item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXTVISIBLE, reinterpret_cast<LPARAM>(item)));
  }
  if (!widest) return 0;
  // With the widest text ending at 180, a window 220 wide and a client area of 200, the tree needs
  // 180 + 4 + 20 = 204.
  constexpr LONG kMargin = 4;
  // The tree's frame and scroll bar besides its client area.
  return widest + kMargin + (window.right - window.left) - client.right;
}
}  // namespace

void bDlgSettings::RestorePlacement(const WCHAR *section) {
  LONG width = 0;
  // Only a value of exactly the expected size counts as stored; anything else is treated like a
  // first run.
  const bool stored = ReadProfileBinary(section, u"cxtree", &width, sizeof width) == sizeof width;
  treeWidth = stored ? width : kDefaultTreeWidth;
  // Without a width of the user's the tree takes what its names need.
  if (!stored) treeWidth = std::max<int>(treeWidth, TreeNamesWidth(GetTreeWindow()));
  // A stored width is kept within what the split view allows the tree.
  if (treeWidth < minTreeWidth) treeWidth = minTreeWidth;
  // Applied after the minimum, so the maximum wins should the two ever cross.
  if (treeWidth > maxTreeWidth) treeWidth = maxTreeWidth;
  // The panes stay as they are; the layout takes the width and the dialog grows to the
  // panes' minimum sizes.
  if (split.GetHwnd()) {
    split.RecalcLayout(1);
    if (CSplitter *pane = split.FindById(50)) pane->SetExtent(treeWidth);
    split.RecalcLayout(0);
  }
  // Without a tree control the start page is shown. With one, the remembered page is selected if
  // there is one; otherwise the selection stays as it is.
  if (!GetTreeWindow()) {
    SelectPage(GetStartPage(), 1);
  } else {
    LONG selected = -1;
    if (ReadProfileBinary(section, u"lastsel", &selected, sizeof selected) == sizeof selected) SelectPage(selected, 1);
  }
  RestoreWindowPlacement(section);
  // A dialog too narrow for the tree's width and the pages' own would squeeze the tree to its
  // minimum: the dialog grows by what the tree lacks, and the tree takes its width again.
  int treeLacks = 0;
  RECT shown{};
  if (CSplitter *pane = split.GetHwnd() ? split.FindById(50) : nullptr;
      pane && pane->IsVisible() && pane->GetView() && ::GetWindowRect(pane->GetView(), &shown) &&
      shown.right - shown.left < treeWidth) {
    // Squeezed, the tree has its minimum width and the pages theirs.
    int least = 0, most = 0, low = 0, high = 0;
    pane->GetMinMax(&least, &most, &low, &high);
    // A tree that wants 260 and has a minimum of 150 makes the dialog 110 wider than the panes'
    // minimum widths demand.
    treeLacks = treeWidth - least;
  }
  GrowToPanes(hwnd, split.GetHwnd(), treeLacks);
  if (treeLacks > 0 && split.GetHwnd()) {
    split.RecalcLayout(1);
    if (CSplitter *pane = split.FindById(50)) pane->SetExtent(treeWidth);
    split.RecalcLayout(0);
  }
}

// ---- windows ----------------------------------------------------------------------------------

MessageMap bDlgSettings::map_{};
// The rows made with MessageKey answer one control's message only. The bound must be raised with
// every row added: a twelfth row does not compile with 11, and a bound too large leaves zeroed
// rows at the end.
MessageMapEntry bDlgSettings::entries_[11] = {
    MapEntry(kCmdUIPlaceholder, &bWnd::DispatchById),
    MapEntry(WM_QV_PAGEVALIDATE, &bDlgSettings::WmPageValidate),
    MapEntry(WM_QV_PAGESTATUS, &bDlgSettings::WmPageStatus),
    MapEntry(WM_SIZE, &bDlgSettings::WmSize),
    MapEntry(WM_USER, &bDlgSettings::WmRemoveDefaultButtons),
    MapEntry(MessageKey(kSettingsTree, WM_NOTIFY), &bDlgSettings::WmTreeNotify),
    MapEntry(MessageKey(kSettingsOk, WM_COMMAND), &bDlgSettings::WmOk),
    MapEntry(WM_HELP, &bDlgSettings::WmHelp),
    MapEntry(MessageKey(kSettingsHelp, WM_COMMAND), &bDlgSettings::WmHelpButton),
    MapEntry(WM_GETMINMAXINFO, &bDlgSettings::WmGetMinMaxInfo),
    MapEntry(WM_DESTROY, &bDlgSettings::WmDestroy),
};

void bDlgSettings::WmPageValidate(WPARAM *, LPARAM *) {
  // Filling and releasing pages can make them report again. Quiet keeps those reports from posting
  // the next rebuild.
  if (site) site->quiet = 1;
  // Only this dialog's: another settings dialog open on the thread keeps its own rebuild.
  MSG pending;
  // One rebuild answers all requests that are waiting, so they are taken out of the queue and
  // dropped.
  while (hwnd && PeekMessageW(&pending, hwnd, WM_QV_PAGEVALIDATE, WM_QV_PAGEVALIDATE, PM_REMOVE)) {
  }
  RebuildPages();
  if (current >= 0 && static_cast<UINT>(current) < pages.Count()) UpdatePageState(pages[current].Shown());
  if (site) site->quiet = 0;
}

void bDlgSettings::WmPageStatus(WPARAM *wParam, LPARAM *) { OnPageStatusMessage(static_cast<DWORD>(*wParam)); }

void bDlgSettings::WmSize(WPARAM *wParam, LPARAM *lParam) {
  biDlg::OnSize(wParam, lParam);
  // The split view is resized first because its layout gives the page area the size that the page
  // is then fitted to.
  if (split.GetHwnd()) {
    RECT client{};
    GetClientRect(hwnd, &client);
    MoveWindow(split.GetHwnd(), 0, 0, client.right, client.bottom, TRUE);
  }
  // The shown page fills the page area as the split view left it.
  if (current >= 0 && static_cast<UINT>(current) < pages.Count() && pages[current].Shown() && pageArea.GetHwnd()) {
    RECT area{};
    GetClientRect(pageArea.GetHwnd(), &area);
    pages[current].Shown()->Move(&area);
  }
}

// To a dialog WM_USER is DM_GETDEFID, the question for the default button. The answer 0 says there
// is none, and buttons already drawn as default are turned into plain ones.
void bDlgSettings::WmRemoveDefaultButtons(WPARAM *wParam, LPARAM *lParam) {
  struct Walk {
    static void Visit(HWND parent) {
      for (HWND child = ::GetWindow(parent, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        LONG style = static_cast<LONG>(GetWindowLongPtrW(child, GWL_STYLE));
        // The low four bits of the style are the button type, but only for buttons. Other window
        // classes use the same bits differently, so the dialog code is checked as well.
        if ((SendMessageW(child, WM_GETDLGCODE, 0, 0) & DLGC_BUTTON) && (style & 0xF) == BS_DEFPUSHBUTTON) {
          SetWindowLongPtrW(child, GWL_STYLE, (style & ~0xF) | BS_PUSHBUTTON);
          SetWindowPos(child, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
        }
        // The buttons sit inside panes, so the children of each window are visited too.
        Visit(child);
      }
    }
  };
  (void)wParam;
  (void)lParam;
  if (hwnd) Walk::Visit(hwnd);
  if (hwnd) SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, 0);
  SetResult(0);
}

void bDlgSettings::WmTreeNotify(WPARAM *, LPARAM *lParam) {
  auto *header = reinterpret_cast<NMHDR *>(*lParam);
  if (header && header->code == static_cast<UINT>(NM_CUSTOMDRAW)) {
    LRESULT result = TreeCustomDraw(reinterpret_cast<NMTVCUSTOMDRAW *>(*lParam));
    // The reply to a notification sent to a dialog is read from DWLP_MSGRESULT and not from the
    // procedure's return value.
    if (hwnd) SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, result);
    SetResult(result);
    return;
  }
  if (!header || header->code != TVN_SELCHANGEDW) return;
  auto *change = reinterpret_cast<NMTREEVIEWW *>(*lParam);
  // Item data 0 gives -1, which SelectPage treats as an index outside the list. The second
  // argument is 0 because the tree has already moved its selection.
  SelectPage(static_cast<int>(change->itemNew.lParam) - 1, 0);
}

LRESULT bDlgSettings::TreeCustomDraw(NMTVCUSTOMDRAW *draw) {
  // Without this reply at the start of the paint cycle the control would not report the single
  // items, and nothing below would run.
  if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
  if (draw->nmcd.dwDrawStage != CDDS_ITEMPREPAINT) return CDRF_DODEFAULT;
  UINT state = draw->nmcd.uItemState;
  if ((state & CDIS_SELECTED) && (state & CDIS_FOCUS)) {
    draw->clrText = colors.highlightText;
    draw->clrTextBk = colors.highlight;
    return CDRF_NEWFONT;
  }
  if (state & CDIS_SELECTED) {
    if (draw->clrTextBk != colors.hotLight) {
      draw->clrText = colors.hotLight;
      draw->clrTextBk = colors.window;
    }
    return CDRF_NEWFONT;
  }
  auto item = reinterpret_cast<HTREEITEM>(draw->nmcd.dwItemSpec);
  // Unselected items are coloured by state: bold is the mark UpdatePageState gives an invalid
  // page. State image 1 is tested after it, so its colour wins when both apply.
  UINT itemState = static_cast<UINT>(SendMessageW(draw->nmcd.hdr.hwndFrom, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item),
                                                  TVIS_BOLD | TVIS_STATEIMAGEMASK));
  bool changed = false;
  if (itemState & TVIS_BOLD) {
    draw->clrText = colors.invalidText;
    changed = true;
  }
  if ((itemState & TVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(1)) {
    draw->clrText = colors.stateText;
    changed = true;
  }
  return changed ? CDRF_NEWFONT : CDRF_DODEFAULT;
}

void bDlgSettings::WmOk(WPARAM *, LPARAM *) {
  // Runs before the save because the save works on this tree. Close comes last, since destroying
  // the window releases the tree.
  DisableUnchecked(root);
  ApplySettings(1);
  Close(IDOK);
}

// ---- help ----

namespace {
// The help system's address for a class identifier; its length, 0 when there is none.
int ClassHelp(IHelpSystem *system, const CLSID &clsid, std::u16string &text) {
  text.clear();
  // A class identifier takes 38 characters and a terminator as text, so 40 are enough.
  WCHAR clsidText[40] = {};
  if (!system || StringFromGUID2(clsid, clsidText, 40) == 0) return 0;
  std::u16string buffer(bDlgWithHelp::kTopicRoom, u'\0');
  ULONG size = bDlgWithHelp::kTopicRoom;
  if (FAILED(system->GetHelpURL(0, clsidText, buffer.data(), &size))) return 0;
  // The buffer was created at full room; it is cut at the terminator so that the returned length
  // is the address's own.
  buffer.resize(std::char_traits<char16_t>::length(buffer.c_str()));
  text = buffer;
  return static_cast<int>(text.size());
}
}  // namespace

int bDlgSettings::GetHelpUrl(int kind, std::u16string &text) {
  text.clear();
  if (kind == 0) {
    if (current < 0 || static_cast<UINT>(current) >= pages.Count() || !pages[current].page) return 0;
    return bDlgWithHelp::GetHelpTopic(pages[current].page, text);
  }
  // Kind 1 is the topic of the dialog's own class; any other kind has no topic here.
  if (kind != 1) return 0;
  CLSID clsid{};
  if (FAILED(GetClassID(&clsid))) return 0;
  IHelpSystem *system = nullptr;
  if (FAILED(bDlgSettings::QueryHostInterface(IID_IHelpSystem, reinterpret_cast<void **>(&system))) || !system) return 0;
  int length = ClassHelp(system, clsid, text);
  system->Release();
  return length;
}

int bDlgSettings::GetHelpTopic(int kind, std::u16string &text) {
  text.clear();
  if (kind < 0 || kind > 2) return GetHelpUrl(kind, text);
  // Goes from the particular to the general: kind 0 tries the page's topic and then the class's,
  // while kind 1 skips the page. Kinds outside 0 to 2 are asked once, without a fallback.
  for (int k = kind; k <= 2; ++k)
    if (int length = GetHelpUrl(k, text)) return length;
  return 0;
}

HRESULT bDlgSettings::ShowHelp(HWND window, int kind) {
  std::u16string topic;
  // S_FALSE means there is no topic at all. A missing help system gives E_NOINTERFACE, and a topic
  // that the check refuses is not shown; its error is returned.
  if (!GetHelpTopic(kind, topic)) return S_FALSE;
  IHelpSystem *system = nullptr;
  if (FAILED(bDlgSettings::QueryHostInterface(IID_IHelpSystem, reinterpret_cast<void **>(&system))) || !system)
    return E_NOINTERFACE;
  HRESULT hr = system->CheckURL(topic.c_str());
  if (hr >= 0) hr = system->ShowURL(window, topic.c_str());
  system->Release();
  return hr;
}

int bDlgSettings::HasHelp() {
  std::u16string topic;
  // The topic lookup includes the fallback to the class, so a page without a topic of its own can
  // still have help.
  if (!GetHelpTopic(0, topic)) return 0;
  IHelpSystem *system = nullptr;
  if (FAILED(bDlgSettings::QueryHostInterface(IID_IHelpSystem, reinterpret_cast<void **>(&system))) || !system) return 0;
  int accepted = system->CheckURL(topic.c_str()) >= 0;
  system->Release();
  return accepted;
}

HRESULT bDlgSettings::ShowPageHelp() {
  if (current < 0 || static_cast<UINT>(current) >= pages.Count() || !pages[current].page) return S_FALSE;
  IPropertyPage *page = pages[current].page;
  // The module's folder without a trailing separator.
  WCHAR folder[MAX_PATH] = {};
  int length = texts ? texts->GetModuleFolder(folder, MAX_PATH) : 0;
  // A length outside the buffer counts as no folder. Trailing separators are then cut one by one,
  // so "D:\Data\Pages\" becomes "D:\Data\Pages", and the page gets an empty text when nothing
  // remains.
  if (length < 0 || length >= MAX_PATH) length = 0;
  while (length > 0 && (folder[length - 1] == u'/' || folder[length - 1] == u'\\')) --length;
  folder[length] = 0;
  // The page may show its help itself, and only S_OK says that it did. Otherwise the help file
  // from its page information is opened through the help system.
  if (page->Help(folder) == S_OK) return S_OK;
  PROPPAGEINFO info{};
  info.cb = sizeof info;
  if (FAILED(page->GetPageInfo(&info))) return S_FALSE;
  HRESULT hr = S_FALSE;
  IHelpSystem *system = nullptr;
  if (info.pszHelpFile && info.pszHelpFile[0] &&
      SUCCEEDED(bDlgSettings::QueryHostInterface(IID_IHelpSystem, reinterpret_cast<void **>(&system))) && system) {
    hr = system->CheckURL(info.pszHelpFile);
    if (hr >= 0) hr = system->ShowURL(hwnd, info.pszHelpFile);
    system->Release();
  }
  FreePropPageInfo(&info);
  return hr;
}

void bDlgSettings::WmHelp(WPARAM *, LPARAM *) {
  if (build.pluginSettings)
    ShowHelp(hwnd, 0);
  else
    ShowPageHelp();
  SetResult(TRUE);
}

void bDlgSettings::WmHelpButton(WPARAM *, LPARAM *) {
  if (!build.pluginSettings) {
    ShowPageHelp();
    return;
  }
  // With Shift held down the page's topic is skipped and the help of the dialog's class is shown.
  ShowHelp(hwnd, (GetKeyState(VK_SHIFT) & 0x8000) ? 1 : 0);
}

void bDlgSettings::WmGetMinMaxInfo(WPARAM *, LPARAM *lParam) {
  auto *info = reinterpret_cast<MINMAXINFO *>(*lParam);
  if (!info || !split.GetHwnd() || !hwnd) {
    DefaultProcessing();
    return;
  }
  MINMAXINFO own{};
  // These values mark limits that the split view did not answer: INT_MAX for the minimum, and 0 or
  // INT_MAX for the maximum. Such limits are not passed on, and the ones already in the caller's
  // record stay.
  own.ptMinTrackSize = POINT{INT_MAX, INT_MAX};
  own.ptMaxTrackSize = POINT{0, 0};
  SendMessageW(split.GetHwnd(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&own));
  RECT window{}, client{};
  ::GetWindowRect(hwnd, &window);
  GetClientRect(hwnd, &client);
  // The split view speaks of the client area and the caller of the whole window, so the frame is
  // added: a minimum of 600 with a frame of 16 becomes 616.
  int frameX = (window.right - window.left) - (client.right - client.left);
  int frameY = (window.bottom - window.top) - (client.bottom - client.top);
  if (own.ptMinTrackSize.x != INT_MAX) info->ptMinTrackSize.x = own.ptMinTrackSize.x + frameX;
  if (own.ptMinTrackSize.y != INT_MAX) info->ptMinTrackSize.y = own.ptMinTrackSize.y + frameY;
  if (own.ptMaxTrackSize.x != INT_MAX && own.ptMaxTrackSize.x) info->ptMaxTrackSize.x = own.ptMaxTrackSize.x + frameX;
  if (own.ptMaxTrackSize.y != INT_MAX && own.ptMaxTrackSize.y) info->ptMaxTrackSize.y = own.ptMaxTrackSize.y + frameY;
}

void bDlgSettings::WmDestroy(WPARAM *, LPARAM *) {
  if (root) {
    // The last moment at which validity can be computed: ClearPages releases the tree, and
    // afterwards IsSettingsValid has only this value.
    cachedValid = AreSettingsValid(root);
    DisableUnchecked(root);
  }
  ClearPages();
  split.SetDrawFrame(nullptr);
  // The panes go with the window: the next run lays them out anew.
  split.Clear(false);
  DefaultProcessing();
}

int bDlgSettings::TranslateAccelerator(MSG *msg) {
  if (!msg) return 0;
  // Keys are offered in a fixed order: the dialog's own navigation, then the shown page, then the
  // base class. The first to take one ends the search.
  if (build.walkKeys) {
    if (WalkTabKey(msg) || HandleSysKeyDown(hwnd, msg)) return 1;
  } else if (KeyNavigate(msg) || HandleSysChar(hwnd, msg)) {
    return 1;
  }
  // The page sees only messages from WM_KEYDOWN up to the build's last page key, so mouse and
  // other messages go straight to the base class.
  if (msg->message >= WM_KEYDOWN && msg->message <= build.lastPageKey && current >= 0 &&
      static_cast<UINT>(current) < pages.Count() && pages[current].Shown() &&
      pages[current].Shown()->TranslateAccelerator(msg) == S_OK)
    return 1;
  return biDlg::TranslateAccelerator(msg);
}

void bDlgSettings::OnCommand(WPARAM *wParam, LPARAM *lParam) {
  UINT id = LOWORD(*wParam);
  // Commands up to firstNaviCommand belong to the base class, as do all of them while no menu has
  // been built. Higher ids stand for pages; one that matches no page is dropped.
  if (!firstNaviCommand || id <= firstNaviCommand) {
    biDlg::OnCommand(wParam, lParam);
    return;
  }
  int index = MenuItemToPage(id);
  if (index >= 0 && static_cast<UINT>(index) < pages.Count()) SelectPage(index, 1);
}

void bDlgSettings::RefreshMenuBar() {
  // Built even without a bar. The menu then stays in naviMenu, and the next build or the
  // destructor destroys it.
  HMENU menu = BuildNaviMenu(root);
  if (menuBar.GetHwnd()) menuBar.SetMenu(menu);
}

void bDlgSettings::ApplyMenuBarLook() {
  IDrawFrame *frame = nullptr;
  // Without a host or its frame the system colours are used, together with the dialog's own font.
  if (!host || FAILED(bDlgSettings::QueryHostInterface(IID_IDrawFrame, reinterpret_cast<void **>(&frame)))) frame = nullptr;
  if (!frame) {
    menuBar.backTop = menuBar.backBottom = GetSysColor(COLOR_MENU);
    menuBar.textColour = GetSysColor(COLOR_MENUTEXT);
    menuBar.selectedBack = menuBar.hotBack = GetSysColor(COLOR_HIGHLIGHT);
    menuBar.selectedText = menuBar.hotText = GetSysColor(COLOR_HIGHLIGHTTEXT);
    hotColour = GetSysColor(COLOR_HOTLIGHT);
    if (hwnd) {
      if (auto font = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0))) menuBar.SetFont(font, false);
    }
    menuBar.Recalc();
    return;
  }
  // Falls back for each colour separately, so a frame that knows only some of the keys still
  // supplies those.
  auto colour = [frame](DWORD key, COLORREF fallback) {
    COLORREF value = 0;
    return frame->GetFrameMetrics(DFM_TEXTCOLOR, &key, &value, sizeof value) == S_OK ? value : fallback;
  };
  menuBar.backTop = menuBar.backBottom = colour(4, GetSysColor(COLOR_MENU));
  menuBar.textColour = colour(7, GetSysColor(COLOR_MENUTEXT));
  menuBar.selectedBack = menuBar.hotBack = colour(13, GetSysColor(COLOR_HIGHLIGHT));
  menuBar.selectedText = menuBar.hotText = colour(14, GetSysColor(COLOR_HIGHLIGHTTEXT));
  hotColour = colour(26, GetSysColor(COLOR_HOTLIGHT));
  HGDIOBJ font = nullptr;
  if (frame->GetFont(1, &font) == S_OK && font) {
    menuBar.SetFont(static_cast<HFONT>(font), false);
    if (tree && IsWindow(tree)) SendMessageW(tree, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
  } else {
    menuBar.Recalc();
  }
  frame->Release();
}

HMENU bDlgSettings::BuildNaviMenu(INode *node) {
  // The menu the bar shows goes when the bar takes the new one.
  if (naviMenu && naviMenu != menuBar.Menu()) DestroyMenu(naviMenu);
  naviMenu = CreateMenu();
  firstNaviCommand = AddMenuCommands(naviMenu, 200);
  // Without a tree the menu holds just the fixed commands added above, so the bar is not left
  // without a menu.
  if (!node || !naviMenu) return naviMenu;
  ITranslateStringW *translator = nullptr;
  if (FAILED(bDlgSettings::QueryHostInterface(IID_ITranslateStringW, reinterpret_cast<void **>(&translator))))
    translator = nullptr;
  IPropertyPage *page = current >= 0 && static_cast<UINT>(current) < pages.Count() ? pages[current].page : nullptr;
  BuildNavigationMenu(node, page, firstNaviCommand, naviMenu, texts, translator, build.titleGroup);
  if (translator) translator->Release();
  return naviMenu;
}

int bDlgSettings::MenuItemToPage(UINT id) {
  if (!naviMenu) return -1;
  MENUITEMINFOW item{};
  item.cbSize = sizeof item;
  item.fMask = MIIM_ID | MIIM_DATA;
  if (!GetMenuItemInfoW(naviMenu, id, FALSE, &item) || item.wID != id) return -1;
  // The item data is a page pointer. It is compared with the list and never followed, so an item
  // for a page no longer listed simply gives -1.
  for (UINT i = 0; i < pages.Count(); ++i)
    if (reinterpret_cast<ULONG_PTR>(pages[i].page) == item.dwItemData) return static_cast<int>(i);
  return -1;
}

void bDlgSettings::OnInitDialog() {
  biDlg::OnInitDialog();
  WCHAR caption[256] = {};
  GetWindowTextW(hwnd, caption, 256);
  // Read before any page is selected, because SetCaption appends the page title to this text.
  baseCaption = caption;
  IDrawFrame *frame = nullptr;
  if (FAILED(bDlgSettings::QueryHostInterface(IID_IDrawFrame, reinterpret_cast<void **>(&frame)))) frame = nullptr;
  split.SetDrawFrame(frame);
  if (frame) frame->Release();
  // The user mode must be known before BuildPages, since FillTree reads it to decide about
  // placeholders.
  ReadUserMode();
  RECT client{};
  GetClientRect(hwnd, &client);
  split.CreateWindowAt(hwnd, &client, this);
  LayoutPanes();
  // Comes after the split view is there: the fill looks up the tree and the page area among its
  // panes.
  BuildPages();
  // When the fill activated no page there is nothing to set, and the dialog ends at once.
  if (!activatedPages) EndModal(hwnd, 0);
}

int bDlgSettings::LayoutPanes() {
  split.RecalcLayout(1);
  if (CSplitter *pane = split.FindById(50)) pane->SetExtent(treeWidth);
  split.RecalcLayout(0);
  // Every pane is shown; hidden panes stay hidden.
  struct ShowPanes : vWalkSplitter {
    bool Enter(CSplitter *node) override {
      if (node->IsPane() && node->IsVisible() && node->GetView()) ShowWindow(node->GetView(), SW_SHOWNA);
      return true;
    }
    void Leave(CSplitter *) override {}
  } show;
  split.Walk(&show);
  return 1;
}

// Makes the window for one pane number. A pane that already has its window gets the same one
// again, so a repeated call creates no duplicate; null means the pane has no window, as for
// unknown numbers or a failed creation.
HWND bDlgSettings::CreatePane(UINT id, HWND parent, const RECT *rect) {
  int width = rect ? rect->right - rect->left : 0, height = rect ? rect->bottom - rect->top : 0;
  switch (id) {
    case 50: {
      if (tree && IsWindow(tree)) return tree;
      tree = CreateWindowExW(0, u"SysTreeView32", u"TreeView", build.treeStyle, 0, 0, width, height, parent,
                             reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kSettingsTree)), nullptr, nullptr);
      if (tree) {
        // The tree's least size is 128 pixels of content each way plus the scroll bar.
        treeMinSize.SetMinSize(GetSystemMetrics(SM_CXVSCROLL) + 128, GetSystemMetrics(SM_CYHSCROLL) + 128);
        treeMinSize.Attach(tree);
      }
      return tree;
    }
    case 51: {
      if (menuBar.GetHwnd()) return menuBar.GetHwnd();
      RECT place{0, 0, width, height};
      HWND bar = menuBar.Create(parent, &place, BuildNaviMenu(root));
      if (!bar) return nullptr;
      SetWindowLongPtrW(bar, GWLP_ID, 51);
      ApplyMenuBarLook();
      return bar;
    }
    case 52: {
      if (pageArea.GetHwnd()) return pageArea.GetHwnd();
      DWORD size = 0;
      auto *area = texts ? static_cast<const DLGTEMPLATE *>(texts->LoadDialogTemplate(102, &size)) : nullptr;
      if (!area || !pageArea.CreateIndirect(area, parent)) return nullptr;
      // This id is what FindControl looks for when FillTree needs the area the pages are created
      // in.
      SetWindowLongPtrW(pageArea.GetHwnd(), GWLP_ID, kSettingsPageArea);
      return pageArea.GetHwnd();
    }
    case 54: {
      if (!build.buttonPane) return nullptr;
      if (buttons.GetHwnd()) return buttons.GetHwnd();
      DWORD size = 0;
      auto *bar = texts ? static_cast<const DLGTEMPLATE *>(texts->LoadDialogTemplate(101, &size)) : nullptr;
      if (!bar || !buttons.CreateIndirect(bar, parent)) return nullptr;
      // The bar keeps the height of its template: the room a taller dialog has goes to the
      // pages, not to an empty band at the buttons. It grows in width with the dialog: OK and
      // Cancel keep to its right edge, the others to its left.
      buttons.SetSizeFlags(DSF_FIXEDHEIGHT);
      static const struct {
        int id;
        DWORD anchors;
      } anchors[] = {{1, RESIZE_RIGHT | RESIZE_BOTTOM}, {2, RESIZE_RIGHT | RESIZE_BOTTOM},
                     {9, RESIZE_LEFT | RESIZE_BOTTOM},   {104, RESIZE_LEFT | RESIZE_BOTTOM},
                     {105, RESIZE_LEFT | RESIZE_BOTTOM}};
      // A template may lack some of these buttons; those are passed over.
      for (const auto &a : anchors)
        if (HWND control = GetDlgItem(buttons.GetHwnd(), a.id)) buttons.AddItem(control, a.anchors);
      return buttons.GetHwnd();
    }
    case 55: {
      if (header.GetHwnd()) return header.GetHwnd();
      HWND label = CreateWindowExW(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE, 0, 0, width, height, parent, nullptr,
                                   nullptr, nullptr);
      if (!label) return nullptr;
      header.Attach(label);
      header.SetTextId(11006);
      header.SetVariable(u"Plugin", u"");
      return label;
    }
    default:
      return nullptr;
  }
}

void bDlgSettings::BuildPages() {
  ClearPages();
  ReleaseSettingsTree();
  if (SUCCEEDED(BuildSettingsTree(&root, 1)) && root) {
    // The stored values go into the nodes before FillTree makes pages for them.
    LoadSettings(root);
    OnPagesBuilt(1);
    // An empty old list: a first fill has no pages to take over, unlike RebuildPages.
    CPageList none;
    SIZE size{};
    FillTree(GetTreeWindow(), root, pages, none, &size, build.fillSelectsFirst);
    pageArea.SetPageSize(size.cx, size.cy);
    split.RecalcLayout(1);
  } else {
    root = nullptr;
  }
  // With a tree control a changed selection leads to SelectPage through WmTreeNotify. Without one
  // nobody would select a page, so the start page is chosen here.
  if (!GetTreeWindow()) SelectPage(GetStartPage(), 1);
  if (hwnd) vUIwnd::UpdateCmdUI(hwnd, 1);
}

void bDlgSettings::FillTree(HWND treeWindow, INode *node, CPageList &newList, CPageList &oldList, SIZE *size,
                            int selectFirst) {
  if (!hwnd || !node) return;
  IPropertyPage *placeholder = nullptr;
  CreateEmptyPage(&placeholder);
  {
    // Lives only to the end of this block, so the tree's state is dealt with before the image list
    // and the selection are set below.
    CTreeStateKeeper keep(treeWindow);
    if (treeImages) ImageList_Destroy(treeImages);
    treeImages = nullptr;
    if (treeWindow) SendMessageW(treeWindow, TVM_SETIMAGELIST, TVSIL_NORMAL, 0);
    HWND area = FindControl(hwnd, kSettingsPageArea);
    // The last value allows placeholders: by the build flag, or in user modes 4 to 99.
    CINWFillSettingsTree::Params p{this, treeWindow, area, placeholder, &newList, &oldList, size, ShowsTreeIcons(),
                                   build.substituteAlways || (userMode >= 4 && userMode <= 99)};
    auto *walk = new (std::nothrow) CINWFillSettingsTree(p);
    if (walk) {
      ITranslateStringW *translator = nullptr;
      if (SUCCEEDED(bDlgSettings::QueryHostInterface(IID_ITranslateStringW, reinterpret_cast<void **>(&translator))) &&
          translator) {
        walk->SetTranslator(translator);
        translator->Release();
      }
      RECT rect{};
      if (area) GetClientRect(area, &rect);
      walk->SetPageRect(rect);
      walk->SetTitleGroup(build.titleGroup);
      node->Walk(walk);
      walk->Finish();
      activatedPages = walk->Activated();
      // The image list now belongs to the dialog. A tree view does not destroy its own normal
      // image list, so the next fill or the destructor does it.
      treeImages = walk->TakeImageList();
      walk->Release();
    }
  }
  if (treeImages && treeWindow && ShowsTreeIcons())
    SendMessageW(treeWindow, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(treeImages));
  if (selectFirst && treeWindow)
    SendMessageW(treeWindow, TVM_SELECTITEM, TVGN_CARET, SendMessageW(treeWindow, TVM_GETNEXTITEM, TVGN_ROOT, 0));
  if (placeholder) placeholder->Release();
}

void bDlgSettings::RebuildPages() {
  IPropertyPage *remembered = current >= 0 && static_cast<UINT>(current) < pages.Count() ? pages[current].page : nullptr;
  // Keeps the page alive through the refill, so that the pointer compared below cannot belong to a
  // new page at the same address.
  if (remembered) remembered->AddRef();
  CPageList old;
  for (UINT i = 0; i < pages.Count(); ++i) {
    // The references move along with the pointers. Nulling the source keeps RemoveAll from
    // releasing pages that the old list now holds.
    old.Add(pages[i]);
    pages[i] = PP_SHOW{nullptr, nullptr};
  }
  pages.RemoveAll();
  UINT oldCount = old.Count();
  // Compared only, never called: which pages the previous fill had.
  std::vector<IPropertyPage *> before;
  for (UINT i = 0; i < old.Count(); ++i) before.push_back(old[i].page);
  SIZE size{};
  // The previous pages are offered to the walk through the old list, which it may take pages from.
  FillTree(GetTreeWindow(), root, pages, old, &size, 0);
  pageArea.SetPageSize(size.cx, size.cy);
  split.RecalcLayout(0);
  // If the remembered page is gone after the refill, the first one is selected.
  int index = 0;
  for (UINT i = 0; i < pages.Count(); ++i)
    if (remembered && pages[i].page == remembered) index = static_cast<int>(i);
  if (remembered) remembered->Release();
  // Entries still in the old list are given up: each is deactivated first, then loses its site and
  // objects, and only then is released.
  for (UINT i = 0; i < old.Count(); ++i) {
    if (IPropertyPage *shown = old[i].Shown()) {
      shown->Deactivate();
      shown->SetPageSite(nullptr);
      shown->SetObjects(0, nullptr);
    }
    ReleasePageEntry(old, i);
  }
  // With this flag only pages that were not in the former list are attached. Otherwise the whole
  // tree is walked, and only when the list has grown.
  if (build.refreshAttachesNewOnly) {
    std::vector<IPropertyPage *> added;
    for (UINT i = 0; i < pages.Count(); ++i)
      if (pages[i].page && std::find(before.begin(), before.end(), pages[i].page) == before.end())
        added.push_back(pages[i].page);
    if (!added.empty() && root) {
      auto *walk = new (std::nothrow)
          CxApplyObjectsArray(PageHost(), site, added.data(), static_cast<ULONG>(added.size()), true);
      if (walk) {
        root->Walk(walk);
        walk->Release();
      }
    }
  } else if (pages.Count() > oldCount) {
    AttachPages(root);
  }
  // Forces SelectPage past its early return: the index may be the same as before although the
  // entry behind it is a new one.
  current = -1;
  SelectPage(index, 1);
  if (current >= 0) UpdatePageState(pages[current].Shown());
}
