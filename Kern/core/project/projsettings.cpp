// iDlgProjectSettings without windows: the settings tree, its panes and commands, the host
// services, the page element and showing the dialog.
#include "project/projsettings.h"

#include "project/docpage.h"

#include <interfaces/profile.h>
#include "coretexts.h"
#include "format/printparam.h"
#include "lang/multilang.h"
#include "project/configfiles.h"
#include "dialogs/filedialog.h"
#include "settings/configimporters.h"
#include "settings/dlgappsettings.h"
#include "settings/listpages.h"
#include "settings/templatespage.h"
#include "settings/projectdialog.h"
#include "settings/projecttree.h"
#include "objects/treestate.h"
#include "settings/settingswalks.h"
#include <interfaces/checkrun.h>
#include <interfaces/importfilter.h>
#include <win32/proppage.h>
#include "windows/cmdui.h"
#include "windows/colors.h"
#include "windows/filehelpers.h"

#include <cstring>
#include <new>
#include <utility>
#include <vector>
#include <win32/file.h>
#include "automation/dispargs.h"
#include "objects/alloc.h"
#include "objects/guarded.h"
#include "objects/guid.h"
#include "objects/paths.h"
#include "objects/strings.h"
#include "package/docnode.h"
#include "project/adddocs.h"
#include "settings/settingstext.h"
#include "streams/safesave.h"
#include "streams/streamfile.h"
#include "project/projshared.h"


namespace {
// The profile that a host offers (one reference), null without one.
IInterfaceHookeable *HookableProfile(IUnknown *host) {
  // The caller owns the returned reference and must release it. The profile's own reference is
  // dropped before returning, since the hook interface keeps the object alive by itself.
  if (!host) return nullptr;
  IProfileW *profile = nullptr;
  if (FAILED(::QueryHostInterface(host, IID_IProfileW, reinterpret_cast<void **>(&profile))) || !profile)
    return nullptr;
  IInterfaceHookeable *hookable = nullptr;
  if (FAILED(profile->QueryInterface(IID_IInterfaceHookeable, reinterpret_cast<void **>(&hookable))))
    hookable = nullptr;
  profile->Release();
  return hookable;
}
}  // namespace

// The creation reference is dropped after QueryInterface. If the interface was found, the caller's
// reference is the one that remains; if not, the Release destroys the object and the error is
// returned.
HRESULT CreateProjectSettings(IUnknown *outer, REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // The class cannot be part of an outer object, so a non-null outer is refused before anything is
  // made.
  if (outer) return CLASS_E_NOAGGREGATION;
  iDlgProjectSettings *object = new (std::nothrow) iDlgProjectSettings;
  if (!object) return E_OUTOFMEMORY;
  HRESULT hr = object->QueryInterface(riid, ppv);
  object->Release();
  return hr;
}

MessageMap iDlgProjectSettings::map_{};
// State requests for controls 104 and 105, the two configuration buttons, have entries of their
// own; the unkeyed entry serves the menu. The array size in the declaration has to follow the
// number of entries.
MessageMapEntry iDlgProjectSettings::entries_[3] = {
    MapEntry(kCmdUIPlaceholder, &iDlgProjectSettings::OnMenuCommandState),
    MapEntry(MessageKey(104, kCmdUIPlaceholder), &iDlgProjectSettings::OnConfigButtonState),
    MapEntry(MessageKey(105, kCmdUIPlaceholder), &iDlgProjectSettings::OnConfigButtonState),
};

// Each page is allocated without throwing, so after a shortage of memory any of them may be null.
// That is why the other methods test a page before they call it.
iDlgProjectSettings::iDlgProjectSettings() : bDlgSettings(&CoreTexts()) {
  LinkMessageMap(map_, entries_);
  styleFlags = DSS_TREE;
  SetPlacementKey(u"iDlgProjectSettings");
  // Without an XML document the dialog still exists, but AttachPages then detaches the pages from
  // their elements instead of attaching them.
  if (!MakeDocument(&document)) document = nullptr;
  documentsPage = new (std::nothrow) iPageAppSettings(documents);
  checkPage = new (std::nothrow) iPageCheckPlugins;
  importPage = new (std::nothrow) iPageImportPlugins;
  dataPage = new (std::nothrow) iPageDataPlugins;
  reportPage = new (std::nothrow) iPageReportPlugins;
  learningPage = new (std::nothrow) iPageLearnPlugins;
  unknownPage = new (std::nothrow) iPageUnknownPlugins;
  templatesPage = new (std::nothrow) iPageTemplates;
}

// The order matters: the profile hook goes first so that the profile cannot call a half-destroyed
// object, then the page list and the tree, then the pages, and the document last.
iDlgProjectSettings::~iDlgProjectSettings() {
  if (IInterfaceHookeable *profile = HookableProfile(host)) {
    profile->RemoveHook(static_cast<IProfileHookW *>(this));
    profile->Release();
  }
  ClearPages();
  // Within this destructor the call still reaches this class's override, which cuts the list pages
  // from their nodes. From the base destructor it would no longer do so.
  ReleaseSettingsTree();
  // Releasing the page ends only this dialog's reference. It is cut from its objects and its host
  // first, so another holder of the page is not left with them.
  if (documentsPage) {
    documentsPage->SetObjects(0, nullptr);
    documentsPage->SetHost(nullptr);
  }
  // The page pointer is taken by reference so that it can be set to null after the release; null
  // pointers are passed over.
  auto release = [](auto *&page) {
    if (page) page->Release();
    page = nullptr;
  };
  release(documentsPage);
  release(checkPage);
  release(importPage);
  release(dataPage);
  release(reportPage);
  release(learningPage);
  release(unknownPage);
  if (templatesPage) templatesPage->SetHost(nullptr);
  release(templatesPage);
  if (document) document->Release();
}

// Two conditions must both hold: the user mode and window style show the buttons, and the given
// page takes configuration files.
bool iDlgProjectSettings::ConfigButtonsShown(IUnknown *page) {
  IUnknown *documents = documentsPage ? static_cast<IPropertyPage *>(documentsPage) : nullptr;
  // The page must take configuration files, and outside the wizard the advanced user
  // modes have the context menu instead.
  IUnknown *templates = templatesPage ? static_cast<IPropertyPage *>(templatesPage) : nullptr;
  return ConfigButtonsVisible(userMode, IsWizard(), page, templates, documents) &&
         PageAllowsConfigFiles(page, IsWizard(), templates, documents);
}

// Load and save (104 and 105) are shown or hidden together for the given page, and the base class
// then does its own update.
int iDlgProjectSettings::UpdatePageState(IPropertyPage *page) {
  bool shown = ConfigButtonsShown(page);
  ShowControl(104, shown ? 1 : 0);
  ShowControl(105, shown ? 1 : 0);
  return bDlgSettings::UpdatePageState(page);
}

// The menu ids start at first and so are not known in advance. They are kept in menuCommands,
// where OnCommand and OnMenuCommandState look them up; a 0 there matches no command.
UINT iDlgProjectSettings::AddMenuCommands(HMENU menu, UINT first) {
  return AddProjectSettingsMenu(menu, first, userMode, menuCommands);
}

void iDlgProjectSettings::ReleaseSettingsTree() {
  // A list page holds its node, which holds the page: the tie is cut before the tree goes.
  biPluginListPage *listPages[] = {checkPage, importPage, dataPage, reportPage, learningPage, unknownPage};
  for (biPluginListPage *page : listPages)
    if (page) page->SetPluginRoot(nullptr);
  bDlgSettings::ReleaseSettingsTree();
}

namespace {
// Declared early because BuildSettingsTree uses them. The definitions stand further down, in the
// same unnamed namespace of this source file, so they are the same entities.
class CKeepCheckedStates;
CKeepCheckedStates *KeepCheckedStates(iDlgProjectSettings &dialog);
void RestoreCheckedStates(CKeepCheckedStates *kept);
}  // namespace

// Hands the pages and their current options to the tree builder, then connects the finished tree
// with the project's XML through AttachPages. On success the caller owns one reference to the
// tree; on failure the output is null.
HRESULT iDlgProjectSettings::BuildSettingsTree(INode **out, int forDisplay) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // This path needs the dialog's window. GetComponentTree is the one that works without it.
  if (!hwnd) return E_FAIL;
  ProjectTreePages tree;
  tree.documents = documentsPage ? static_cast<IPropertyPage *>(documentsPage) : nullptr;
  tree.check = checkPage;
  tree.import = importPage;
  tree.data = dataPage;
  tree.report = reportPage;
  tree.learning = learningPage;
  tree.unknown = unknownPage;
  tree.templates = templatesPage ? static_cast<IPropertyPage *>(templatesPage) : nullptr;
  // The options are passed on at every build, because a script can change these flags through the
  // kNoUI and kEditConfiguration members between two runs.
  if (templatesPage) templatesPage->SetNoUI((flags & kNoUserInterface) != 0);
  if (documentsPage) {
    documentsPage->SetNoUserInterface((flags & kNoUserInterface) != 0);
    documentsPage->SetConfigurationEditing((flags & kConfiguration) != 0);
    documentsPage->SetProjectPath(path);
  }
  // The tree built for display marks the checks and reports unchecked for the pages to check
  // them from the project's lists; a project without a list runs them as they are, and the
  // pages show that: the states go back as they were before the lists load.
  CKeepCheckedStates *running = forDisplay == 1 ? KeepCheckedStates(*this) : nullptr;
  HRESULT hr = BuildProjectSettingsTree(tree, host, userMode, (styleFlags & DSS_OWNBOTTOM) != 0, forDisplay, out);
  // Runs whether or not the build succeeded, and accepts null for a build that kept no states. It
  // must stay ahead of AttachPages.
  RestoreCheckedStates(running);
  // A failed build may still have handed out a tree, which is released here. Success without a
  // tree is reported as E_FAIL, so callers need to test only the result.
  if (FAILED(hr) || !*out) {
    if (*out) (*out)->Release();
    *out = nullptr;
    return FAILED(hr) ? hr : E_FAIL;
  }
  AttachPages(*out);
  return S_OK;
}

// The wizard starts on the templates page wherever that page stands in the list. Without it, and
// outside the wizard, the base class decides.
int iDlgProjectSettings::GetStartPage() {
  if (IsWizard() && templatesPage) {
    // The list holds IPropertyPage pointers and the comparison is by address. A pointer to another
    // base of the same page object could differ, hence the cast.
    IPropertyPage *templates = static_cast<IPropertyPage *>(templatesPage);
    for (UINT i = 0; i < pages.Count(); ++i)
      if (pages[i].page == templates) return static_cast<int>(i);
  }
  return bDlgSettings::GetStartPage();
}

// Gives the open dialog's tree with an extra reference, or else builds a temporary one that is not
// for display. In both cases the caller hands it back to ReleaseComponentTree, not to a bare
// Release.
HRESULT iDlgProjectSettings::GetComponentTree(INode **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (root) {
    root->AddRef();
    *out = root;
    return S_OK;
  }
  return Guarded([&]() -> HRESULT {
    // The temporary tree is given no templates page, unlike the one in BuildSettingsTree.
    ProjectTreePages tree;
    tree.documents = documentsPage ? static_cast<IPropertyPage *>(documentsPage) : nullptr;
    tree.check = checkPage;
    tree.import = importPage;
    tree.data = dataPage;
    tree.report = reportPage;
    tree.learning = learningPage;
    tree.unknown = unknownPage;
    HRESULT hr = BuildProjectSettingsTree(tree, host, userMode, false, 0, out);
    if (FAILED(hr) || !*out) {
      // The builder may have failed before it made a tree; ReleaseComponentTree accepts null.
      ReleaseComponentTree(*out);
      *out = nullptr;
      return FAILED(hr) ? hr : E_FAIL;
    }
    // The components name the files of the project's settings.
    AttachPages(*out);
    ::LoadSettings(*out);
    return S_OK;
  });
}

// Comparing with root tells a temporary tree from the open dialog's. For the open one just the
// reference is dropped, because its list pages still need their nodes.
void iDlgProjectSettings::ReleaseComponentTree(INode *tree) {
  if (!tree) return;
  if (tree != root) {
    // The list pages hold their nodes, which hold the pages: the tie is cut first.
    biPluginListPage *listPages[] = {checkPage, importPage, dataPage, reportPage, learningPage, unknownPage};
    for (biPluginListPage *page : listPages)
      if (page) page->SetPluginRoot(nullptr);
  }
  tree->Release();
}

// Returns the top page element, with one reference for the caller, if the documents page's element
// lies inside it. For any other layout, or on failure, it returns null and AttachPages takes the
// ordinary way.
IQVXmlNode *iDlgProjectSettings::SiblingPagesElement() {
  IQVXmlNode *root = nullptr;
  if (!document || FAILED(document->GetRoot(&root)) || !root) return nullptr;
  iMallocHeap *heap = new (std::nothrow) iMallocHeap;
  if (!heap) {
    root->Release();
    return nullptr;
  }
  WCHAR clsid[40];
  GuidToString(CLSID_PageAppSettings, clsid, 40);
  // First a page element below the root is taken whatever its class id is; then its children are
  // searched for the documents page's class id.
  IQVXmlNode *top = FindChildElement(root, nullptr, u"page", nullptr, nullptr, heap);
  root->Release();
  // The top element holds the documents page itself (not as its own element).
  IQVXmlNode *documentsElement = top ? FindChildElement(top, nullptr, u"page", u"clsid", clsid, heap) : nullptr;
  heap->Release();
  // The found element only proves the layout. It is released at once, and the element around it is
  // the result.
  if (documentsElement) {
    documentsElement->Release();
    return top;
  }
  if (top) top->Release();
  return nullptr;
}

// Connects the nodes with their elements in the project document and with the page host. It has to
// run again whenever the tree or the document is replaced, as ShowModal does after a cancel.
void iDlgProjectSettings::AttachPages(INode *node) {
  if (!node) return;
  if (!document) {
    DetachPages(node);
    return;
  }
  IQVXmlNode *top = nullptr;
  if (FAILED(document->GetRoot(&top))) top = nullptr;
  // A project whose top element holds the documents page and the other pages side by side
  // keeps that layout: the pages below the documents page in the tree take their elements
  // from the top element, not from the documents page's (nor from a second top element).
  IQVXmlNode *beside = SiblingPagesElement();
  auto *walk = new (std::nothrow) CxApplyObjectsAndXML(document, beside ? beside : top, PageHost(),
                                                       PageHost() ? site : nullptr);
  if (top) top->Release();
  if (!walk) {
    if (beside) beside->Release();
    return;
  }
  // In the ordinary layout the XML is nested like the tree, so one walk over the whole tree serves
  // it.
  if (!beside) {
    node->Walk(walk);
    walk->Release();
    return;
  }
  // Calling Enter and Leave by hand handles the first node alone; Walk would go on into its
  // children with the first node's element as their parent.
  walk->Enter(node);
  walk->Leave(node);
  walk->Release();
  INode *child = nullptr;
  if (FAILED(node->GetFirstChild(&child))) child = nullptr;
  // Every child subtree gets a new walker that starts again at the shared element. The counter
  // ends the loop if the chain of siblings does not come to an end.
  for (int guard = 0; child && guard < 100000; ++guard) {
    if (auto *below = new (std::nothrow) CxApplyObjectsAndXML(document, beside, PageHost(), PageHost() ? site : nullptr)) {
      child->Walk(below);
      below->Release();
    }
    // The next sibling is asked for while the current child is still held, since the Release may
    // destroy it.
    INode *next = nullptr;
    if (FAILED(child->GetNext(&next))) next = nullptr;
    child->Release();
    child = next;
  }
  // Only a loop stopped by the counter leaves a child here; at the normal end it is null.
  if (child) child->Release();
  beside->Release();
}

// The plug-in versions are checked only when the host offers a log file to write the findings to.
void iDlgProjectSettings::OnPagesBuilt(int) {
  if (!root || !host) return;
  ILogFile *log = nullptr;
  if (SUCCEEDED(host->QueryInterface(IID_ILogFile, reinterpret_cast<void **>(&log))) && log) {
    CheckPluginVersions(root, log);
    log->Release();
  }
}

// Adds the panes that the current style has, then lets the base class lay them out. The tests
// match those in CreatePane, so a change to one needs the same change in the other. The wizard's
// bar is pane 56, where the ordinary dialog has 54.
int iDlgProjectSettings::LayoutPanes() {
  if (styleFlags & DSS_TREE) split.AddPaneRight(this, 50);
  split.AddPaneRight(this, 52);
  if (styleFlags & DSS_HEADER) split.AddPaneAbove(this, 55);
  if (styleFlags & DSS_MENUBAR) split.AddPaneAbove(this, 51);
  split.AddPaneBelow(this, IsWizard() ? 56 : 54);
  int laid = bDlgSettings::LayoutPanes();
  if (HWND bar = wizardBar.GetHwnd())
    if (HWND always = GetDlgItem(bar, 108)) ShowWindow(always, SW_HIDE);
  return laid;
}

// Returns null for a pane that the style does not have. Pane 56, the wizard's bar, is made here;
// the remaining panes are left to the base class.
HWND iDlgProjectSettings::CreatePane(UINT id, HWND parentWindow, const RECT *rect) {
  if ((id == 50 && !(styleFlags & DSS_TREE)) || (id == 51 && !(styleFlags & DSS_MENUBAR)) ||
      (id == 54 && IsWizard()) || (id == 55 && !(styleFlags & DSS_HEADER)))
    return nullptr;
  if (id != 56) return bDlgSettings::CreatePane(id, parentWindow, rect);
  if (!IsWizard()) return nullptr;
  // The bar is made once; a later request gets the existing window.
  if (wizardBar.GetHwnd()) return wizardBar.GetHwnd();
  DWORD size = 0;
  auto *bar = static_cast<const DLGTEMPLATE *>(CoreTexts().LoadDialogTemplate(103, &size));
  if (!bar || !wizardBar.CreateIndirect(bar, parentWindow)) return nullptr;
  HWND window = wizardBar.GetHwnd();
  // Its template's height, as the settings dialogs' button bar.
  wizardBar.SetSizeFlags(DSF_FIXEDHEIGHT);
  if (HWND always = GetDlgItem(window, 108)) ShowWindow(always, SW_HIDE);
  // Finish and Cancel stay at the right edge, the others at the left.
  static const struct {
    UINT id;
    DWORD anchors;
  } anchors[] = {{1, 12}, {2, 12}, {9, 9}, {106, 9}, {107, 9}, {104, 9}, {105, 9}};
  // A control that the template does not contain is skipped, so the table may name more buttons
  // than the bar has.
  for (const auto &a : anchors)
    if (HWND control = GetDlgItem(window, static_cast<int>(a.id))) wizardBar.AddItem(control, a.anchors);
  return window;
}

// The menu's changeable ids are compared first, then the fixed button ids. The test for a nonzero
// id is needed because an unused slot in menuCommands is 0 and would otherwise match a command
// with id 0.
void iDlgProjectSettings::OnCommand(WPARAM *wParam, LPARAM *lParam) {
  UINT id = LOWORD(*wParam);
  int count = static_cast<int>(pages.Count());
  if (id && id == menuCommands[0]) return OnLoadConfiguration();
  if (id && id == menuCommands[1]) return OnSaveConfiguration();
  if (id && id == menuCommands[2]) return OnLoadPageConfiguration();
  if (id && id == menuCommands[3]) return OnSavePageConfiguration();
  switch (id) {
    case 104:
      OnLoadConfiguration();
      return;
    case 105:
      OnSaveConfiguration();
      return;
    case kSettingsBack:
      // Back needs a valid page that is not the first. Next also works with no page selected:
      // current is then -1 and page 0 is chosen. With three pages, Next on index 2 does nothing,
      // as 3 < 3 is false.
      if (current > 0 && current < count) SelectPage(current - 1, 1);
      return;
    case kSettingsNext:
      if (current + 1 < count) SelectPage(current + 1, 1);
      return;
    default:
      bDlgSettings::OnCommand(wParam, lParam);
  }
}

// The first two menu commands are left as they are. The two for a single page are enabled only
// while the current page can load and store its settings; every other id is passed on.
void iDlgProjectSettings::OnMenuCommandState(WPARAM *wParam, LPARAM *lParam) {
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  UINT id = ui ? ui->GetId() : 0;
  if (id && (id == menuCommands[0] || id == menuCommands[1])) return;
  if (id && (id == menuCommands[2] || id == menuCommands[3])) {
    IPropertyValidateStore *store = CurrentPageStore();
    ui->Enable(store ? 1 : 0);
    if (store) store->Release();
    return;
  }
  DispatchById(wParam, lParam);
}

void iDlgProjectSettings::OnConfigButtonState(WPARAM *, LPARAM *lParam) {
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  if (!ui) return;
  // The current index may be -1 or lie past the end of the list, in which case the buttons are
  // judged with a null page.
  IPropertyPage *page = current >= 0 && static_cast<UINT>(current) < pages.Count() ? pages[current].page : nullptr;
  ui->Show(ConfigButtonsShown(page) ? 1 : 0);
}

// Returns the current page's store with a reference that the caller must release, or null when no
// page is selected or the page has no such interface.
IPropertyValidateStore *iDlgProjectSettings::CurrentPageStore() {
  if (current < 0 || static_cast<UINT>(current) >= pages.Count() || !pages[current].page) return nullptr;
  IPropertyValidateStore *store = nullptr;
  if (FAILED(pages[current].page->QueryInterface(IID_IPropertyValidateStore, reinterpret_cast<void **>(&store))))
    return nullptr;
  return store;
}

// The selected index is saved because BuildPages makes the list anew. It is selected again only if
// the new list still reaches that far; without a window there is nothing to rebuild.
void iDlgProjectSettings::ReloadPages() {
  if (!hwnd || !IsWindow(hwnd)) return;
  int index = current;
  BuildPages();
  if (index >= 0 && static_cast<UINT>(index) < pages.Count()) SelectPage(index, 1);
}

namespace {
// The profile's named folder ("" when it has none).
std::u16string ProfileFolder(bDlgSettings &dialog, const WCHAR *name) {
  IProfileW *profile = nullptr;
  WCHAR folder[516] = {};
  ULONG size = 516;
  if (SUCCEEDED(dialog.QueryHostInterface(IID_IProfileW, reinterpret_cast<void **>(&profile))) && profile) {
    // Any answer but S_OK empties the buffer, so a partly filled folder is not used.
    if (profile->GetPath(name, folder, &size) != S_OK) folder[0] = 0;
    profile->Release();
  }
  // Ends the text even if the profile filled all 516 characters.
  folder[515] = 0;
  return folder;
}

// The configuration files' filter: "Configuration file|*.qvconfig||".
std::u16string ConfigurationFilter() {
  CPrintParam params;
  params.AddString(u"qvconfig");
  return CoreTexts().FormatString(1429, params);
}

// The path without its extension (a proposed name the dialog completes).
std::u16string WithoutExtension(const std::u16string &path) {
  // A dot before the last separator belongs to a folder name. "C:\a.b\file" therefore stays whole,
  // while "C:\a.b\file.qvconfig" becomes "C:\a.b\file".
  size_t dot = path.find_last_of(u'.');
  size_t cut = path.find_last_of(u"\\/");
  if (dot == std::u16string::npos || (cut != std::u16string::npos && dot < cut)) return path;
  return path.substr(0, dot);
}
}  // namespace

// Loads a file that the user picks. A file that an importer recognises is converted to a stream
// and applied; any other is loaded as a project. The pages are rebuilt only after S_OK.
void iDlgProjectSettings::OnLoadConfiguration() {
  CFileOpen dialog(static_cast<IHostDepends *>(this));
  dialog.SetOwner(hwnd);
  dialog.SetInitialFolder(ProfileFolder(*this, u"Projects").c_str());
  CConfigImporters importers(importerFolder.empty() ? nullptr : importerFolder.c_str());
  std::u16string base = ConfigurationFilter();
  dialog.SetFilter(importers.BuildFilter(base.c_str()));
  dialog.SetTitle(CoreTexts().GetString(1556, u"Load configuration"));
  if (dialog.DoModal() != 1) return;
  std::u16string file = dialog.FileName();
  // What the pages show is kept before the file is applied over it.
  if (root) ::SaveSettings(root);
  HRESULT hr;
  if (importers.FindImporter(file.c_str())) {
    IStream *stream = nullptr;
    hr = importers.Import(file.c_str(), &stream);
    if (hr == S_OK && stream) hr = ApplyConfiguration(stream, 1);
    // An importer may hand out a stream even when it does not report S_OK, so the release does not
    // depend on the result.
    if (stream) stream->Release();
  } else {
    hr = LoadProject(file.c_str());
  }
  if (hr == S_OK) ReloadPages();
}

// Without a project path the dialog starts in the templates folder with a prepared name; otherwise
// it proposes the project's own path. The extension is cut off in both cases.
void iDlgProjectSettings::OnSaveConfiguration() {
  CFileSave dialog(static_cast<IHostDepends *>(this));
  dialog.SetOwner(hwnd);
  if (path.empty()) {
    dialog.SetInitialFolderFromProfile(u"ProjectTemplates");
    CPrintParam params;
    params.AddString(u"qvconfig");
    dialog.SetInitialPath(WithoutExtension(CoreTexts().FormatString(1428, params)).c_str());
  } else {
    dialog.SetInitialPath(WithoutExtension(path).c_str());
  }
  std::u16string filter = ConfigurationFilter();
  dialog.SetFilter(filter.c_str());
  dialog.SetFilterIndexRaw(1);
  dialog.SetTitle(CoreTexts().GetString(1522, u"Save configuration"));
  if (dialog.DoModal() != 1) return;
  std::u16string file = dialog.FileName();
  // The pages' values as they are shown.
  if (root) ::SaveSettings(root);
  // The chosen name decides the format: a configuration file name goes to SaveConfigFile, any
  // other name saves the whole project there.
  HRESULT hr = IsConfigFileName(file.c_str()) ? SaveConfigFile(file.c_str()) : SaveProject(file.c_str());
  if (hr != S_OK) ReportWriteFailure(file.c_str());
}

// The text is kept in the message member even when no window is open to show it; the box appears
// only over a living window.
void iDlgProjectSettings::ReportWriteFailure(const WCHAR *file) {
  message = CoreTexts().GetString(1358, u"Cannot write to file.");
  message += u"\r\n\r\n";
  message += file ? file : u"";
  if (hwnd && IsWindow(hwnd))
    MessageBoxCentered(message.c_str(), CoreTexts().GetString(1357, u"Error"), MB_OK | MB_ICONERROR);
}

void iDlgProjectSettings::OnLoadPageConfiguration() {
  CFileOpen dialog(static_cast<IHostDepends *>(this));
  dialog.SetOwner(hwnd);
  dialog.SetInitialFolder(ProfileFolder(*this, u"ProjectTemplates").c_str());
  std::u16string filter = ConfigurationFilter();
  dialog.SetFilter(filter.c_str());
  dialog.SetTitle(CoreTexts().GetString(1560, u"Load page settings"));
  if (dialog.DoModal() != 1) return;
  std::u16string file = dialog.FileName();
  LoadPageConfig(file.c_str());
}

void iDlgProjectSettings::OnSavePageConfiguration() {
  CFileSave dialog(static_cast<IHostDepends *>(this));
  dialog.SetOwner(hwnd);
  dialog.SetInitialFolderFromProfile(u"ProjectTemplates");
  if (current >= 0 && static_cast<UINT>(current) < pages.Count() && pages[current].page) {
    // GetPageInfo needs the structure's size set beforehand. The page's title becomes the proposed
    // file name.
    PROPPAGEINFO info{};
    info.cb = sizeof info;
    if (SUCCEEDED(pages[current].page->GetPageInfo(&info))) {
      dialog.SetInitialPath(info.pszTitle ? info.pszTitle : u"");
      // The strings returned by GetPageInfo belong to the caller, so all three are freed here
      // although only the title is used.
      CoTaskMemFree(info.pszTitle);
      CoTaskMemFree(info.pszDocString);
      CoTaskMemFree(info.pszHelpFile);
    }
  }
  std::u16string filter = ConfigurationFilter();
  dialog.SetFilter(filter.c_str());
  dialog.SetFilterIndexRaw(1);
  dialog.SetTitle(CoreTexts().GetString(1561, u"Save page settings"));
  if (dialog.DoModal() != 1) return;
  std::u16string file = dialog.FileName();
  if (SavePageConfig(file.c_str()) != S_OK) ReportWriteFailure(file.c_str());
}

// Applies the file to the current page only. Failure is signalled by a beep and the returned code,
// with no message box.
HRESULT iDlgProjectSettings::LoadPageConfig(const WCHAR *file) {
  IPropertyValidateStore *store = CurrentPageStore();
  if (!store) return E_FAIL;
  HRESULT hr = LoadPageConfigInto(store, file);
  store->Release();
  if (FAILED(hr)) MessageBeep(MB_ICONERROR);
  return hr;
}

HRESULT iDlgProjectSettings::SavePageConfig(const WCHAR *file) {
  IPropertyValidateStore *store = CurrentPageStore();
  if (!store) return E_FAIL;
  HRESULT hr = SavePageConfigFrom(store, file);
  store->Release();
  // Stricter than loading: any result but S_OK beeps here, and OnSavePageConfiguration also shows
  // the write error for it.
  if (hr != S_OK) MessageBeep(MB_ICONERROR);
  return hr;
}

// The file is read into a new document and handed to the store only after it was read completely,
// contains an element and has a root. A file that fails one of these steps leaves the page's
// settings alone.
HRESULT iDlgProjectSettings::LoadPageConfigInto(IPropertyValidateStore *store, const WCHAR *file) {
  return Guarded([&]() -> HRESULT {
    if (!store) return E_POINTER;
    if (!file || !*file) return E_INVALIDARG;
    IQVXmlDocument *read = nullptr;
    if (!MakeDocument(&read)) return E_FAIL;
    HRESULT hr = E_FAIL;
    iStreamFile *stream = new (std::nothrow) iStreamFile(nullptr, false);
    if (!stream) {
      hr = E_OUTOFMEMORY;
    } else if (stream->Open(file, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE) == 0) {
      hr = read->Load(stream, 0);
      if (hr != S_OK && SUCCEEDED(hr)) hr = E_FAIL;  // stopped early: not the whole file
      // A document may load without error and still hold no element, for instance from an empty
      // file, so this is tested separately.
      if (hr == S_OK && !HasElement(read)) hr = QVXML_E_NOMARKUP;
      IQVXmlNode *top = nullptr;
      if (hr == S_OK && (FAILED(read->GetRoot(&top)) || !top)) hr = E_FAIL;
      if (hr == S_OK) hr = store->LoadStore(read, top, 0);
      if (top) top->Release();
    } else {
      // Read straight after the failed Open, before another call can replace the value. Error 2,
      // file not found, becomes 0x80070002; an error of 0 becomes E_FAIL so that it does not look
      // like success.
      DWORD error = GetLastError();
      hr = error ? HRESULT_FROM_WIN32(error) : E_FAIL;
    }
    if (stream) stream->Release();
    read->Release();
    return hr;
  });
}

// The page writes into a new document first, and the file is touched only if that succeeded. A
// page that cannot store its settings therefore leaves an existing file as it was.
HRESULT iDlgProjectSettings::SavePageConfigFrom(IPropertyValidateStore *store, const WCHAR *file) {
  return Guarded([&]() -> HRESULT {
    if (!store) return E_POINTER;
    if (!file || !*file) return E_INVALIDARG;
    IQVXmlDocument *written = nullptr;
    if (!MakeUtf8Document(&written)) return E_FAIL;
    HRESULT hr = E_FAIL;
    IQVXmlNode *top = nullptr;
    if (SUCCEEDED(written->GetRoot(&top)) && top) hr = store->SaveStore(written, top, 0);
    if (top) top->Release();
    if (SUCCEEDED(hr)) hr = SaveXmlDocumentToFile(written, file);
    written->Release();
    // Success codes other than S_OK are turned into E_FAIL, so a caller that tests with FAILED
    // also notices an incomplete save.
    return FAILED(hr) ? hr : (hr == S_OK ? S_OK : E_FAIL);
  });
}

// Starts a new project and shows it as a wizard. The return value covers only the creation of the
// project; a cancelled run gives S_OK with 0 in result.
HRESULT iDlgProjectSettings::RunNewWizard(HWND owner, int *result) {
  if (result) *result = 0;
  if (FAILED(NewProject())) return E_FAIL;
  DWORD before = styleFlags;
  // The style is replaced as a whole for this run, which drops the tree and the menu bar.
  // Restoring the saved value also undoes changes that OnInitDialog made to it meanwhile.
  styleFlags = DSS_OWNBOTTOM | DSS_HEADER;
  int shown = ShowModal(owner);
  styleFlags = before;
  if (result) *result = shown;
  return S_OK;
}

void iDlgProjectSettings::RestorePlacement(const WCHAR *section) {
  HWND treeWindow = GetTreeWindow();
  if (!(styleFlags & DSS_TREE) || !treeWindow) {
    bDlgSettings::RestorePlacement(section);
    // Without a tree the start page is selected whatever page the base class has restored.
    if (!(styleFlags & DSS_TREE)) SelectPage(GetStartPage(), 1);
  } else {
    CTreeStateKeeper keeper(treeWindow);
    tArr<WCHAR> state;
    // The saved tree state is loaded before the base class restores the rest; an empty or missing
    // text is passed over.
    if (ReadProfileText(section, u"tree-state", state) > 0 && state.Count()) keeper.LoadText(state.Items());
    bDlgSettings::RestorePlacement(section);
  }
  // Without a remembered page the dialog opens on its first one.
  if (current < 0 && pages.Count()) SelectPage(GetStartPage(), 1);
}

// Stores the project's path and the tree's state next to the base class's values. The "tree-state"
// text is the one that RestorePlacement reads back; if there is none to save, the stored one is
// not overwritten.
void iDlgProjectSettings::SavePlacement(const WCHAR *section) {
  WriteProfileText(section, u"file", path.c_str());
  if (HWND treeWindow = GetTreeWindow()) {
    CTreeStateKeeper keeper(treeWindow);
    String text;
    if (keeper.SaveText(text) > 0) WriteProfileText(section, u"tree-state", text.Text());
  }
  bDlgSettings::SavePlacement(section);
}

void iDlgProjectSettings::OnInitDialog() {
  if (hwnd) TranslateControls(hwnd, u"kern.dlgps");
  bDlgSettings::OnInitDialog();
  // GetKeyState is negative while a key is down, so opening the dialog with Ctrl and Shift held
  // switches it to user mode 4. This comes before the menu bar test, which depends on the mode.
  if (GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_SHIFT) < 0) SetUserMode(4, 0);
  // Mode 0 loses the menu bar and modes 1 to 5 get it outside the wizard. In the remaining cases
  // the flag stays as it was.
  if (userMode == 0)
    styleFlags &= ~static_cast<DWORD>(DSS_MENUBAR);
  else if (userMode >= 1 && userMode <= 5 && !IsWizard())
    styleFlags |= DSS_MENUBAR;
  UpdateCaption();
}

void iDlgProjectSettings::RouteMessage(UINT message, WPARAM *wParam, LPARAM *lParam) {
  // When the dialog is not modal, as when it runs as a child page, position changes get the
  // default processing and do not reach the base class.
  if ((message == WM_WINDOWPOSCHANGING || message == WM_WINDOWPOSCHANGED) && !(dialogFlags & DLGF_MODAL)) {
    DefaultProcessing();
    return;
  }
  bDlgSettings::RouteMessage(message, wParam, lParam);
}

void iDlgProjectSettings::UpdateCaption() {
  if (!hwnd || !IsWindow(hwnd)) return;
  std::u16string caption = CoreTexts().GetString(1610, u"Project settings");
  if (!path.empty()) {
    // Only the file name is shown: "C:\p\a.qvproject" gives "Project settings - a.qvproject". A
    // path without a separator is shown whole.
    size_t cut = path.find_last_of(u"\\/");
    caption += u" - ";
    caption += cut == std::u16string::npos ? path : path.substr(cut + 1);
  }
  SetWindowTextW(hwnd, caption.c_str());
}

int iDlgProjectSettings::DoModal(HWND owner) {
  // A modal dialog has to be owned by a top-level window, so a child window given as owner is
  // replaced by its root. An invalid or missing owner falls back to GetOwnerWindow.
  HWND top = owner && IsWindow(owner) ? GetAncestor(owner, GA_ROOT) : GetOwnerWindow(nullptr);
  DWORD size = 0;
  auto *dialog = static_cast<const DLGTEMPLATE *>(CoreTexts().LoadDialogTemplate(kTemplate, &size));
  // Close may set this while the dialog runs. It is cleared first so that an earlier run has no
  // effect, and the new project is made only after the dialog has ended.
  resetAfterClose = false;
  int result = dialog ? DoModalIndirect(dialog, top) : 0;
  if (resetAfterClose) NewProject();
  return result;
}

// PlanProjectClose decides from the exit code, user mode, Ctrl key, flags and path; the steps are
// carried out here. Each failed or declined save returns before the base class is called, which
// keeps the dialog open.
void iDlgProjectSettings::Close(int code) {
  ProjectClosePlan plan =
      PlanProjectClose(code, UserMode(), GetKeyState(VK_CONTROL) < 0, flags, !path.empty());
  if (plan.clearWizardOption) {
    IProfileW *profile = nullptr;
    if (SUCCEEDED(QueryHostInterface(IID_IProfileW, reinterpret_cast<void **>(&profile))) && profile) {
      DWORD options = 0;
      IInternalDataChange *change = nullptr;
      if (profile->GetValue(3, &options, sizeof options) == S_OK &&
          SUCCEEDED(profile->QueryInterface(IID_IInternalDataChange, reinterpret_cast<void **>(&change))) &&
          change) {
        // Clears one bit and keeps the others: 0x83 becomes 0x03. The value is written back only
        // if it could be read and the profile offers the interface for changes.
        options &= ~static_cast<DWORD>(0x80);
        change->SetValue(3, &options, sizeof options);
      }
      if (change) change->Release();
      profile->Release();
    }
  }
  if (plan.saveToPath) {
    message.clear();
    // A copy, because SaveProject works on the object that owns path; the copy also supplies the
    // name for the question if the save fails without a message.
    std::u16string file = path;
    if (SaveProject(file.c_str()) == S_OK) {
      savedOnClose = true;
    } else {
      if (message.empty()) message = file;
      message += u"\r\n";
      message += CoreTexts().GetString(1356, u"Continue?");
      // Yes closes without the save, and savedOnClose then stays false. Any other answer returns
      // to the open dialog.
      if (MessageBoxCentered(message.c_str(), CoreTexts().GetString(1357, u"Error"), MB_YESNO | MB_ICONERROR) !=
          IDYES)
        return;
    }
  } else if (plan.saveAs) {
    // A cancelled file dialog and a failed write both give something other than 1, and the dialog
    // stays open.
    if (SaveProjectAs(GetHwnd()) != 1) return;
    savedOnClose = true;
  }
  if (plan.forgetNew) {
    resetAfterClose = false;
    flags &= ~static_cast<DWORD>(kNewProject);
  }
  // Set only once no save can stop the closing any more. It comes after the clearing above, so it
  // wins if the plan asks for both.
  if (plan.resetAfterClose) resetAfterClose = true;
  bDlgSettings::Close(code);
}

// Succeeds only if the XML module gave a real object; then the caller owns one reference. The
// output pointer itself must not be null.
bool iDlgProjectSettings::MakeDocument(IQVXmlDocument **out) {
  *out = nullptr;
  return SUCCEEDED(CreateFromGetClassObject(out, modules.LoadDependentModule(kXmlDomModule), IID_IQVXmlDocument)) &&
         *out;
}

// Makes a document that already begins with a UTF-8 declaration by loading one from a memory
// stream. If that step fails, the plain document is still returned as a success.
bool iDlgProjectSettings::MakeUtf8Document(IQVXmlDocument **out) {
  if (!MakeDocument(out)) return false;
  static const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  IStream *declaration = nullptr;
  // TRUE makes the stream own its memory block, which is freed with the last Release.
  if (SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, &declaration)) && declaration) {
    ULONG written = 0;
    LARGE_INTEGER zero{};
    // Writing leaves the position at the end, so the stream is rewound before Load reads it. The
    // size less 1 keeps the terminating null out of the XML.
    if (SUCCEEDED(declaration->Write(kDeclaration, sizeof(kDeclaration) - 1, &written)) &&
        SUCCEEDED(declaration->Seek(zero, STREAM_SEEK_SET, nullptr)))
      (*out)->Load(declaration, QVXML_KEEP_SPACE);
    declaration->Release();
  }
  return true;
}

HRESULT iDlgProjectSettings::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // The XML document is a separate object that answers for itself, so its pointer is counted there
  // and not on the dialog.
  if (IsEqualGuid(riid, IID_IQVXmlDocument)) {
    if (!document) return E_NOINTERFACE;
    return document->QueryInterface(riid, ppv);
  }
  if (IsEqualGuid(riid, IID_IHostDepends)) {
    *ppv = static_cast<IHostDepends *>(this);
  } else if (IsEqualGuid(riid, IID_IEnumLanguages)) {
    *ppv = static_cast<IEnumLanguages *>(this);
  } else if (IsEqualGuid(riid, IID_IEnumProjectFiles)) {
    *ppv = static_cast<IEnumProjectFiles *>(this);
  } else if (IsEqualGuid(riid, IID_IPluginSettings)) {
    *ppv = static_cast<IPluginSettings *>(this);
  } else if (IsEqualGuid(riid, IID_IQVProjectSettings)) {
    *ppv = static_cast<IQVProjectSettings *>(this);
  } else if (IsEqualGuid(riid, IID_IProfileHookW)) {
    *ppv = static_cast<IProfileHookW *>(this);
  } else if (IsEqualGuid(riid, IID_IPropertyPage)) {
    *ppv = static_cast<IPropertyPage *>(&pagePart);
  } else if (IsEqualGuid(riid, IID_IOleWindow)) {
    *ppv = static_cast<IOleWindow *>(&pagePart);
  } else if (IsEqualGuid(riid, IID_INode)) {
    return CreateDocumentsPackNode(this, riid, ppv);  // the project's components for packages
  } else {
    return bDlgSettings::QueryInterface(riid, ppv);
  }
  // Shared by the branches that only cast a pointer. The branches that return earlier leave the
  // counting to the object or base class they call. Pointers to pagePart are counted on the dialog
  // as well, because it contains that part.
  AddRef();
  return S_OK;
}


// Moves the profile hook from the old host's profile to the new one's before the base class takes
// the new host. An open project is loaded again afterwards.
HRESULT iDlgProjectSettings::SetHost(IUnknown *newHost) {
  return Guarded([&]() -> HRESULT {
    if (host && host != newHost) {
      if (IInterfaceHookeable *old = HookableProfile(host)) {
        old->RemoveHook(static_cast<IProfileHookW *>(this));
        old->Release();
      }
    }
    if (newHost) {
      if (IInterfaceHookeable *profile = HookableProfile(newHost)) {
        profile->SetHook(static_cast<IProfileHookW *>(this));
        profile->Release();
      }
    }
    HRESULT hr = bDlgSettings::SetHost(newHost);
    // The new pages show the open project.
    if (SUCCEEDED(hr) && newHost && !path.empty()) {
      // LoadProject gets a copy so that its argument stays valid even if it changes path while it
      // runs.
      std::u16string file = path;
      LoadProject(file.c_str());
    }
    return hr;
  });
}

HRESULT iDlgProjectSettings::AfterGetValue(DWORD id, void *buffer, ULONG bytes) {
  return CapWizardUserMode(id, buffer, bytes, IsWizard());
}

// ---- the dialog as a page of another window ----

iDlgProjectSettings::PagePart::~PagePart() {
  if (site) site->Release();
}

HRESULT iDlgProjectSettings::PagePart::SetPageSite(IPropertyPageSite *given) {
  // The new site is referenced before the old one is released, so setting the same site again
  // cannot destroy it. Null just drops the old site.
  if (given) given->AddRef();
  if (site) site->Release();
  site = given;
  return S_OK;
}

// Modal activation runs the ordinary dialog to its end. Otherwise the dialog is created as a child
// window from a changed copy of its template.
HRESULT iDlgProjectSettings::PagePart::Activate(HWND parent, LPCRECT rect, BOOL modal) {
  return Guarded([&]() -> HRESULT {
    if (modal) {
      dialog.DoModal(parent);
      return S_OK;
    }
    // A page that already has a living window is not activated a second time.
    if (dialog.hwnd && IsWindow(dialog.hwnd)) return E_UNEXPECTED;
    DWORD size = 0;
    const auto *loaded = static_cast<const BYTE *>(CoreTexts().LoadDialogTemplate(kTemplate, &size));
    // 18 bytes are the fixed part of a DLGTEMPLATE. They also cover the style field of the
    // extended form, which lies at bytes 12 to 15.
    if (!loaded || size < 18) return E_FAIL;
    // A child window: no popup, border, dialog frame or sizing frame.
    std::vector<BYTE> copy(loaded, loaded + size);
    WORD version = 0, signature = 0;
    std::memcpy(&version, copy.data(), 2);
    std::memcpy(&signature, copy.data() + 2, 2);
    // An extended template starts with version 1 and signature 0xFFFF and has its style at offset
    // 12; the plain form starts with the style. The fields are copied with memcpy because a byte
    // buffer promises no alignment.
    size_t at = version == 1 && signature == 0xFFFF ? 12 : 0;
    DWORD style = 0;
    std::memcpy(&style, copy.data() + at, 4);
    // The mask clears 0xC0C40000, the bits for popup, child, both caption frames and the sizing
    // frame. For example, 0x80C80000 (popup, caption, system menu) becomes 0x00080000 and with
    // WS_CHILD 0x40080000.
    style = (style & 0x3F3BFFFF) | WS_CHILD;
    std::memcpy(copy.data() + at, &style, 4);
    if (!dialog.CreateIndirect(reinterpret_cast<const DLGTEMPLATE *>(copy.data()), parent)) return E_FAIL;
    if (rect)
      SetWindowPos(dialog.hwnd, nullptr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
                   SWP_NOACTIVATE | SWP_NOZORDER);
    return S_OK;
  });
}

// Refused while the dialog runs modally. Any command but SW_HIDE shows the window, with its size,
// position and order unchanged; with no window the call succeeds without effect.
HRESULT iDlgProjectSettings::PagePart::Show(UINT command) {
  if (dialog.DialogFlags() & DLGF_MODAL) return E_FAIL;
  if (dialog.hwnd && IsWindow(dialog.hwnd))
    SetWindowPos(dialog.hwnd, nullptr, 0, 0, 0, 0,
                 (command != SW_HIDE ? SWP_SHOWWINDOW : SWP_HIDEWINDOW) | SWP_NOACTIVATE | SWP_NOZORDER |
                     SWP_NOMOVE | SWP_NOSIZE);
  return S_OK;
}

HRESULT iDlgProjectSettings::PagePart::TranslateAccelerator(MSG *msg) {
  // S_FALSE tells the property frame that the key was not used here, so it can process the message
  // itself.
  return msg && dialog.TranslateAccelerator(msg) ? S_OK : S_FALSE;
}

HRESULT iDlgProjectSettings::PagePart::GetWindow(HWND *window) {
  if (!window) return E_POINTER;
  *window = dialog.hwnd && IsWindow(dialog.hwnd) ? dialog.hwnd : nullptr;
  return *window ? S_OK : S_FALSE;
}

// The pages ask their host through this method. Languages, project files, the project and its
// settings are answered by the dialog itself, ahead of the real host; other requests go to the
// base class.
HRESULT iDlgProjectSettings::QueryHostInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IEnumLanguages) || IsEqualGuid(riid, IID_IEnumProjectFiles)) return QueryInterface(riid, ppv);
  if (IsEqualGuid(riid, IID_IQVProject)) {
    *ppv = static_cast<IQVProject *>(this);
    AddRef();
    return S_OK;
  }
  if (IsEqualGuid(riid, IID_IQVProjectSettings)) {
    *ppv = static_cast<IQVProjectSettings *>(this);
    AddRef();
    return S_OK;
  }
  return bDlgSettings::QueryHostInterface(riid, ppv);
}

// ---- host services ----

HRESULT iDlgProjectSettings::GetLanguage(UINT kind, UINT index, LONG *lcid) {
  return documents.GetLanguage(kind, index, lcid);
}

HRESULT iDlgProjectSettings::GetCount(UINT *count) { return documents.CountFiles(count); }

HRESULT iDlgProjectSettings::GetFile(UINT index, IMalloc *allocator, WCHAR **text, UINT *length) {
  return documents.GetFile(index, allocator, text, length);
}

HRESULT iDlgProjectSettings::FindFile(const WCHAR *file, ULONG, LONG *index) { return documents.FindFile(file, index); }

// Finds a plug-in's element in the project document: its interfaces name the list page, that
// page's element is looked up, and the plug-in's own is searched below it. The caller owns the
// returned node; when no place is found the result is E_NOINTERFACE.
HRESULT iDlgProjectSettings::GetPluginNode(IUnknown *plugin, IQVXmlNode **node) {
  if (!plugin || !node) return E_POINTER;
  *node = nullptr;
  return Guarded([&]() -> HRESULT {
    IPropertyPage *page = nullptr;
    if (FAILED(plugin->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&page))) || !page)
      return E_NOINTERFACE;
    // The list page of the plug-in's kind: the first kind that fits.
    struct Kind {
      const IID *iid;
      GUID listPage;
    };
    // The order decides for a plug-in with several of these interfaces: one that is both an import
    // filter and a report is looked for under the import filter's list page.
    static const Kind kinds[] = {
        {&IID_IProcessSegments, {0x4CCF6975, 0x4DBE, 0x4AE1, {0xBA, 0x5F, 0x71, 0x1E, 0x42, 0x37, 0x87, 0xDB}}},
        {&IID_IImportFilter, {0x8E884777, 0xDECD, 0x4436, {0x88, 0x0F, 0x59, 0xE6, 0x02, 0x15, 0x65, 0x41}}},
        {&IID_IExchangeData, {0x042B1A10, 0x39C2, 0x4BDD, {0xAA, 0x8D, 0xDC, 0xFE, 0x3E, 0x0C, 0xB8, 0x8D}}},
        {&IID_IReport, {0xDF5A17A8, 0x6A47, 0x45DC, {0xAF, 0x3E, 0x5B, 0x03, 0xB1, 0x08, 0x74, 0x5E}}},
    };
    const GUID *listPage = nullptr;
    for (const Kind &kind : kinds) {
      IUnknown *asked = nullptr;
      if (SUCCEEDED(plugin->QueryInterface(*kind.iid, reinterpret_cast<void **>(&asked))) && asked) {
        // The interface was asked for only to learn the kind, so its reference is given back at
        // once.
        asked->Release();
        listPage = &kind.listPage;
        break;
      }
    }
    HRESULT hr = E_NOINTERFACE;
    IQVXmlNode *root = nullptr, *list = nullptr;
    if (listPage && document && SUCCEEDED(document->GetRoot(&root)) && root &&
        SUCCEEDED(FindPageNode(listPage, root, &list)) && list) {
      // Found, never made: filters ask while they open documents on the check worker
      // thread, where the project document must not change.
      hr = GetPageXmlNode(page, nullptr, list, node);
      // A failed call that still set the node is cleaned up, so a non-null node below means
      // success.
      if (FAILED(hr) && *node) {
        (*node)->Release();
        *node = nullptr;
      }
    }
    if (list) list->Release();
    if (root) root->Release();
    page->Release();
    return *node ? hr : E_NOINTERFACE;  // no place for it
  });
}

namespace {
// The checked and enabled states of every plug-in of the collection, taken before the dialog
// runs: its pages switch plug-ins on and off as they build, the dialog disables the unchecked
// ones as its window goes, and a cancelled dialog gives them back as they were.
class CKeepCheckedStates final : public bUnk, public INodeWalk {
 public:
  ~CKeepCheckedStates() override {
    // Gives back the references that Enter took, one for each kept element.
    for (const Kept &kept : states) kept.element->Release();
  }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualGuid(riid, IID_INodeWalk)) {
      *ppv = static_cast<INodeWalk *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT Enter(INode *node) override {
    // Nodes that cannot be checked, such as mere groups, are passed over with S_OK so that the
    // walk goes on.
    IOptionalElement *element = nullptr;
    if (FAILED(node->QueryInterface(IID_IOptionalElement, reinterpret_cast<void **>(&element))) || !element)
      return S_OK;
    // An exception must not leave this interface method. If the list cannot grow, the element is
    // released and simply has no kept state.
    try {
      states.push_back(Kept{element, element->IsChecked() == S_OK, element->IsEnabled() == S_OK});
    } catch (...) {
      element->Release();
    }
    return S_OK;
  }
  HRESULT Leave(INode *) override { return S_OK; }
  // The checked states, with the enabled ones too when asked (a plug-in the tree enabled for
  // the pages stays so: the user may switch it on there).
  void Restore(bool enabledToo = true) {
    // Only a state that differs is written, so elements that did not change get no Enable or Check
    // call.
    for (const Kept &kept : states) {
      if (enabledToo && (kept.element->IsEnabled() == S_OK) != kept.enabled)
        kept.element->Enable(kept.enabled ? TRUE : FALSE);
      if ((kept.element->IsChecked() == S_OK) != kept.checked) kept.element->Check(kept.checked ? TRUE : FALSE);
    }
  }

 private:
  // Owns one reference to the element, taken in Enter and released in the walker's destructor.
  struct Kept {
    IOptionalElement *element;
    bool checked, enabled;
  };
  std::vector<Kept> states;
};

// Takes over the caller's reference, so the pointer must not be used afterwards. Only the checked
// states go back here; ShowModal restores the enabled ones too.
void RestoreCheckedStates(CKeepCheckedStates *kept) {
  if (!kept) return;
  kept->Restore(false);
  kept->Release();
}

// Walks the host's plug-in collection once and returns the recorded states with one reference. The
// result is null without a collection, without a node interface on it or without memory, and
// callers must allow for that.
CKeepCheckedStates *KeepCheckedStates(iDlgProjectSettings &dialog) {
  IUnknown *collection = nullptr;
  if (FAILED(dialog.QueryHostInterface(IID_IPlugInCollection, reinterpret_cast<void **>(&collection))) || !collection)
    return nullptr;
  INode *tree = nullptr;
  if (FAILED(collection->QueryInterface(IID_INode, reinterpret_cast<void **>(&tree)))) tree = nullptr;
  collection->Release();
  if (!tree) return nullptr;
  auto *kept = new (std::nothrow) CKeepCheckedStates;
  if (kept) tree->Walk(kept);
  tree->Release();
  return kept;
}
}  // namespace

// Runs the dialog so that Cancel can be undone: the document list, the changed mark, the XML
// document and the plug-ins' states are recorded first. OK keeps what the pages wrote. Returns 1
// for OK and 0 otherwise.
int iDlgProjectSettings::ShowModal(HWND owner) {
  ProjectDocuments before = documents;
  const bool changedBefore = changed;
  // The whole settings document as it was: the pages write into it while they run (a
  // page left, a plug-in's own settings dialog), and Cancel gives it back.
  IQVXmlDocument *documentBefore = nullptr;
  // If no copy can be made, a cancel still restores the other three and leaves the XML document as
  // the pages wrote it.
  if (FAILED(CopyDocument(&documentBefore))) documentBefore = nullptr;
  CKeepCheckedStates *checkedBefore = KeepCheckedStates(*this);
  if (documentsPage) {
    documentsPage->SetProjectPath(path);
    // Starts the page's record of changes afresh, so the question after the run concerns this run
    // alone.
    documentsPage->ForgetChangedDocuments();
  }
  savedOnClose = false;
  bool ok = DoModal(owner) == IDOK;
  if (ok) {
    // A project saved while closing holds the edits already, so it is not marked as changed.
    if (!savedOnClose && documentsPage && documentsPage->ChangedDocuments()) changed = true;
  } else if (!resetAfterClose) {
    // Skipped when resetAfterClose is set: DoModal has then already made a new project, and the
    // old state would overwrite it.
    documents = before;
    changed = changedBefore;
    if (documentBefore) {
      // The copy's reference passes to the member. The local pointer is cleared so that the
      // release at the end does not drop it a second time.
      if (document) document->Release();
      document = documentBefore;
      documentBefore = nullptr;
      // The pages' elements are those of the document given back.
      if (root) AttachPages(root);
    }
    if (checkedBefore) checkedBefore->Restore();
  }
  if (documentBefore) documentBefore->Release();
  if (checkedBefore) checkedBefore->Release();
  return ok ? 1 : 0;
}

// Returns 1 only when the file was written; a cancelled dialog gives its own result back. Close
// goes on only for 1.
int iDlgProjectSettings::SaveProjectAs(HWND owner) {
  CFileSave dialog(static_cast<IHostDepends *>(this));
  dialog.SetOwner(owner);
  // A project without a path is offered a default name in the projects folder, an existing one its
  // own path.
  if (path.empty()) {
    dialog.SetInitialFolderFromProfile(u"Projects");
    dialog.SetInitialPath(MakeDefaultProjectName().c_str());
  } else {
    dialog.SetInitialPath(path.c_str());
  }
  CPrintParam params;
  params.AddString(u"qvproject");
  dialog.SetFilter(CoreTexts().FormatString(1431, params));
  dialog.SetFilterIndexRaw(1);
  dialog.SetTitle(CoreTexts().GetString(1427, u"Save project"));
  int result = dialog.DoModal();
  if (result != 1) return result;
  // A project that could not be written is not saved: the caller keeps the dialog open.
  return SaveProject(dialog.FileName()) == S_OK ? 1 : 0;
}

bool iDlgProjectSettings::IsProjectValid() const {
  // Editing a configuration needs no documents, so it counts as valid at once. A project needs at
  // least one existing file and all its languages.
  if (flags & kConfiguration) return true;
  return documents.AnyFileExists() && documents.HasAllLanguages();
}

