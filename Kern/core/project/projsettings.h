// iDlgProjectSettings: the keeper of the open project without its windows: the project
// document (the project file), its documents page element and the scripting members the
// application, the check driver and scripts use.
#pragma once
#include <string>
#include <interfaces/plugin.h>
#include <interfaces/profile.h>
#include <interfaces/projectsettings.h>
#include <win32/oleinplace.h>
#include <win32/proppage.h>
#include <interfaces/xmldom.h>
#include "automation/dispatch.h"
#include "objects/depmod.h"
#include "objects/hostdepends.h"
#include "project/documents.h"
#include "settings/dlgsettings.h"

class iPageAppSettings;
class iPageTemplates;
class iPageCheckPlugins;
class iPageImportPlugins;
class iPageDataPlugins;
class iPageReportPlugins;
class iPageLearnPlugins;
class iPageUnknownPlugins;

// The class of the documents page, also the "clsid" of its page element.
QV_DEFINE_GUID(CLSID_PageAppSettings, 0x39BF2675, 0x1A37, 0x4846, 0xA2, 0x2A, 0xBB, 0xDF, 0x62, 0x83, 0x1C, 0xC3);

class iDlgProjectSettings final : public bDlgSettings,
                                  public IEnumLanguages,
                                  public IEnumProjectFiles,
                                  public IQVProject,
                                  public IProfileHookW,
                                  public IQVProjectSettings {
 public:
  enum : DWORD { kNoSaveOnClose = 1, kConfiguration = 2, kNoUserInterface = 4, kNewProject = 8 };
  static constexpr const WCHAR *kMembers =
      u"DoModal,Load,Save,New,NewWizard,ImportFiles,FilePair,ShowVersion,DefaultProject,AddFile,SaveSettings,"
      u"IsProjectValid,SourceLCID,TargetLCID,ImportPlugin,ImportFlags,LoadConfiguration,SaveConfiguration,"
      u"ProjectName,CurrPage,SaveOnClose,EditConfiguration,NoUI,Close,Visible,ActivePage";

  iDlgProjectSettings();

  static constexpr UINT kTemplate = 109;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDlgSettings::AddRef(); }
  ULONG Release() override { return bDlgSettings::Release(); }

  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;

  // ---- host services of the project's pages ----
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override;
  // The dialog hooks the new host's profile (and lets go of the old one's) around the
  // settings dialog's own SetHost; a project with a path is read again for the new pages.
  HRESULT SetHost(IUnknown *newHost) override;

  // ---- the profile hook: in the wizard the pages read at most user mode 1 ----
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  HRESULT IsSuspended() override { return S_OK; }
  HRESULT Reserved3() override { return E_NOTIMPL; }
  HRESULT AfterGetBinary(const WCHAR *, const WCHAR *, BYTE *, ULONG *) override { return E_NOTIMPL; }
  HRESULT AfterSetBinary(const WCHAR *, const WCHAR *, const BYTE *, ULONG *) override { return E_NOTIMPL; }
  HRESULT AfterGetString(const WCHAR *, const WCHAR *, WCHAR *, ULONG *) override { return E_NOTIMPL; }
  HRESULT AfterSetString(const WCHAR *, const WCHAR *, const WCHAR *) override { return E_NOTIMPL; }
  HRESULT AfterGetBinaryAlloc(IMalloc *, const WCHAR *, const WCHAR *, BYTE **, ULONG *) override {
    return E_NOTIMPL;
  }
  HRESULT AfterGetPath(const WCHAR *, WCHAR *, ULONG *) override { return E_NOTIMPL; }
  HRESULT AfterGetValue(DWORD id, void *buffer, ULONG bytes) override;
  HRESULT AfterGetPluginValue(REFCLSID, DWORD, DWORD *, ULONG *) override { return E_NOTIMPL; }
  bool IsWizard() const { return (styleFlags & DSS_OWNBOTTOM) != 0; }

  // ---- the settings dialog ----
  // The project's tree of pages (documents page on top), the pages attached to the project
  // document. Built only while the dialog has a window: building for display takes the
  // check nodes' states from the check page's list, which the pages load only when shown.
  HRESULT BuildSettingsTree(INode **out, int forDisplay) override;
  void AttachPages(INode *node) override;
  // The top element when it holds the documents page and the other pages side by side (one
  // reference); null when the pages nest in the documents page's element.
  IQVXmlNode *SiblingPagesElement();
  void ReleaseSettingsTree() override;
  // Buttons 104 and 105 shown only on pages that take configuration files.
  int UpdatePageState(IPropertyPage *page) override;
  // The "Settings" popup for the advanced user modes.
  UINT AddMenuCommands(HMENU menu, UINT first) override;
  // The plug-ins whose recorded version differs are logged.
  void OnPagesBuilt(int) override;
  // The caption shows the page title in the wizard.
  int ShowsPageTitle() override { return IsWizard() ? 1 : 0; }
  // The wizard starts on the templates page (the first page below the documents page).
  int GetStartPage() override;
  // Back and Next of the wizard bar; the configuration buttons and the context menu's
  // commands.
  void OnCommand(WPARAM *wParam, LPARAM *lParam) override;
  // The map: the context menu's page-configuration items enabled on pages that store
  // their values; buttons 104 and 105 shown by ConfigButtonsVisible.
  const MessageMap *GetMessageMap() override { return &map_; }
  void OnMenuCommandState(WPARAM *wParam, LPARAM *lParam);
  void OnConfigButtonState(WPARAM *wParam, LPARAM *lParam);
  // "Load configuration...": an importer's file or a configuration applied, any other file
  // loaded as the project; the pages show what was loaded.
  void OnLoadConfiguration();
  // "Save configuration...": the pages' values written as a configuration file.
  void OnSaveConfiguration();
  void OnLoadPageConfiguration();
  void OnSavePageConfiguration();
  // The current page's values from a page configuration file; a file that is not read
  // whole or holds no element changes nothing. E_FAIL without a page that stores values.
  HRESULT LoadPageConfig(const WCHAR *file);
  // The current page's values written as a page configuration through the safe save.
  HRESULT SavePageConfig(const WCHAR *file);
  // The same for a given page (no beep).
  HRESULT LoadPageConfigInto(IPropertyValidateStore *store, const WCHAR *file);
  HRESULT SavePageConfigFrom(IPropertyValidateStore *store, const WCHAR *file);
  // The context menu's command ids ("Load configuration", "Save configuration", "Load
  // page configuration", "Save page configuration"); 0 while the menu is not built.
  UINT MenuCommand(int i) const { return i >= 0 && i < 4 ? menuCommands[i] : 0; }
  // A new project in the wizard (no tree, the wizard bar and the header) over the owner;
  // 1 after Finish, else 0; E_FAIL when no new project could be made.
  HRESULT RunNewWizard(HWND owner, int *result);
  // The tree pane, the page area, header and menu bar by the style flags, the button bar
  // or in the wizard the wizard bar.
  int LayoutPanes() override;
  HWND CreatePane(UINT id, HWND parent, const RECT *rect) override;
  // The page tree's open branches kept as "tree-state", the project file as "file".
  void RestorePlacement(const WCHAR *section) override;
  void SavePlacement(const WCHAR *section) override;
  // The texts translated in "kern.dlgps"; Ctrl and Shift held run it as administrator
  // (user mode 4, not stored); the menu bar for user modes 1 to 5 outside the wizard, none
  // for mode 0; the caption names the project file.
  void OnInitDialog() override;
  // As a page inside another window the dialog leaves its moves and showing to the
  // window system: the window position messages reach its map only while it runs modally.
  void RouteMessage(UINT message, WPARAM *wParam, LPARAM *lParam) override;
  // "Project settings", and " - " with the project's file name when it has one.
  void UpdateCaption();
  // Modal from dialog 109 over the owner's top window; the modal result. A new project
  // cancelled in the run is thrown away afterwards (NewProject).
  int DoModal(HWND owner) override;
  // OK clears the wizard start option and saves the project (to its path, or asking for a
  // name); a save that fails or is cancelled keeps the dialog open. Cancel of a new project
  // marks it to be reset after the run.
  void Close(int code) override;

  HRESULT GetLanguage(UINT kind, UINT index, LONG *lcid) override;
  HRESULT GetCount(UINT *count) override;
  HRESULT GetFile(UINT index, IMalloc *allocator, WCHAR **text, UINT *length) override;
  HRESULT FindFile(const WCHAR *path, ULONG unused, LONG *index) override;
  // S_OK while a configuration file is edited.
  HRESULT IsConfiguration() override { return (flags & kConfiguration) ? S_OK : S_FALSE; }
  // The element of the plug-in's page below its list page's element in the project
  // document; E_NOINTERFACE for a plug-in without a page, or when the project keeps no
  // element for it (none is made: callers read it on the check worker thread too).
  HRESULT GetPluginNode(IUnknown *plugin, IQVXmlNode **node) override;

  // The tree of the project's pages and plug-ins for walks over its components (project
  // packages): the dialog's own tree while it has one, else one built for storing with the
  // pages attached to the project and loaded from it. Give it back through
  // ReleaseComponentTree.
  HRESULT GetComponentTree(INode **out);
  void ReleaseComponentTree(INode *tree);

  // ---- the project ----
  // S_OK when loaded; anything else leaves the project as it was.
  // A document path relative to the project file's folder is made full as it is read.
  HRESULT LoadProject(const WCHAR *path);
  // Written under a temporary name and moved over the file; a failure leaves the old file.
  HRESULT SaveProject(const WCHAR *path);
  HRESULT NewProject();
  HRESULT ResetToDefault();

  // ---- configurations ----
  // The settings pages of the configuration in the stream replace the project's (the
  // documents stay; the configuration's default languages are taken). A stream that is
  // not read whole changes nothing. With store, the documents are written too.
  HRESULT ApplyConfiguration(IStream *stream, int store);
  // A configuration file applied; in configuration mode its path becomes the project's.
  HRESULT LoadConfigFile(const WCHAR *file);
  // A configuration built fresh from the project's pages and documents, marked "1",
  // written through the safe save; the project document and path stay as they are.
  HRESULT SaveConfigFile(const WCHAR *file);
  // The project document as it stands, marked as a configuration (until the next project
  // save), written through the safe save.
  HRESULT SaveDocumentAsConfiguration(const WCHAR *file);
  // An importer that takes the file converts it; any other file is a configuration file.
  HRESULT LoadConfiguration(const WCHAR *file);
  // "default.qvconfig" in the templates folder, when there is one. With onlyMissing its
  // pages fill in only what the project lacks.
  HRESULT LoadDefaultConfiguration(bool onlyMissing = false);
  // The profile's "ProjectTemplates" folder, else the core's own folder, joined with name.
  void GetTemplatePath(const WCHAR *name, std::u16string &out);
  // The folder the configuration importers are looked for in; empty: the core's own.
  void SetImporterFolder(const WCHAR *folder) { importerFolder = folder ? folder : u""; }
  // The version box over the owner.
  void ShowVersion(HWND owner);
  // The documents into the project document, those read relative named relative to the
  // folder of the project file (the project's own path without one).
  HRESULT SaveSettings();
  HRESULT SaveSettings(const WCHAR *projectFile);
  HRESULT AddFile(const WCHAR *path, LONG source, LONG target);
  bool IsProjectValid() const;
  // "Save project" over the owner, proposing the project's file, or for a never-saved project
  // a name of the local date and time in the profile's "Projects" folder. 1 when a file was
  // chosen and the project written to it; 0 when cancelled or the write failed; -1 for a
  // dialog error.
  int SaveProjectAs(HWND owner);
  // The dialog over the owner. OK keeps what the pages changed (the project counts as
  // changed unless OK saved it); Cancel restores the documents as they were. 1 after OK,
  // else 0.
  int ShowModal(HWND owner);

  const std::u16string &ProjectPath() const { return path; }
  DWORD Flags() const { return flags; }
  // Documents, languages or flags changed since the last load, save or new project.
  bool IsChanged() const { return changed; }
  ProjectDocuments &Documents() { return documents; }
  // The text the last failed save composed for the user.
  const std::u16string &Message() const { return message; }
  IQVXmlDocument *Document() const { return document; }
  // The documents page of the open project (one reference), created when asked; other
  // parts keep their data below it.
  IQVXmlNode *ProjectPage(bool create) { return PageElement(document, create); }

 private:
  // The dialog as a page inside another window (IPropertyPage and IOleWindow): a child
  // window made from dialog 109, or the modal dialog when activated modally.
  class PagePart final : public IPropertyPage, public IOleWindow {
   public:
    explicit PagePart(iDlgProjectSettings &dialog) : dialog(dialog) {}
    ~PagePart();
    HRESULT QueryInterface(REFIID riid, void **ppv) override { return dialog.QueryInterface(riid, ppv); }
    ULONG AddRef() override { return dialog.AddRef(); }
    ULONG Release() override { return dialog.Release(); }
    HRESULT SetPageSite(IPropertyPageSite *site) override;
    HRESULT Activate(HWND parent, LPCRECT rect, BOOL modal) override;
    HRESULT Deactivate() override { return S_OK; }
    HRESULT GetPageInfo(PROPPAGEINFO *) override { return E_NOTIMPL; }
    HRESULT SetObjects(ULONG, IUnknown **) override { return E_NOTIMPL; }
    HRESULT Show(UINT command) override;
    HRESULT Move(LPCRECT) override { return E_NOTIMPL; }
    HRESULT IsPageDirty() override { return E_NOTIMPL; }
    HRESULT Apply() override { return E_NOTIMPL; }
    HRESULT Help(LPCOLESTR) override { return E_NOTIMPL; }
    HRESULT TranslateAccelerator(MSG *msg) override;
    HRESULT GetWindow(HWND *window) override;
    HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

   private:
    iDlgProjectSettings &dialog;
    IPropertyPageSite *site = nullptr;
  };

  ~iDlgProjectSettings() override;
  bool MakeDocument(IQVXmlDocument **out);
  // A new document that is written in UTF-8, as project files are.
  bool MakeUtf8Document(IQVXmlDocument **out);
  // Buttons 104 and 105 for the page: only on pages that take configuration files, and
  // outside the wizard not for the advanced user modes.
  bool ConfigButtonsShown(IUnknown *page);
  // The current page's store (one reference); null without one.
  IPropertyValidateStore *CurrentPageStore();
  // "Cannot write to file." and the path, shown over the open dialog and kept as the message.
  void ReportWriteFailure(const WCHAR *file);
  // The pages show the project document again (after a load in the open dialog).
  void ReloadPages();
  static MessageMap map_;
  static MessageMapEntry entries_[3];
  // The documents page's element below the root; created when asked.
  IQVXmlNode *PageElement(IQVXmlDocument *doc, bool create);
  // The project's document read into a new one (the work copy of a merge).
  HRESULT CopyDocument(IQVXmlDocument **out);
  HRESULT MergeConfiguration(IQVXmlDocument *configuration, bool onlyMissing);
  // Document paths relative to the project file's folder made full.
  static void ResolveDocumentPaths(ProjectDocuments &read, const WCHAR *projectFile);
  HRESULT Member(int member, WORD kind, DISPPARAMS *params, VARIANT *result);
  HRESULT DocumentMember(int member, DISPPARAMS *params, VARIANT *result);
  // Documents stored without their import filter get the one that claims them best.
  void ChooseMissingFilters(ProjectDocuments &read);

  PagePart pagePart{*this};
  // The wizard's bar (dialog 103).
  CDlgStatic wizardBar;
  DependentModules modules;
  IQVXmlDocument *document = nullptr;
  ProjectDocuments documents;
  // The pages, made at construction.
  iPageAppSettings *documentsPage = nullptr;
  iPageTemplates *templatesPage = nullptr;
  iPageCheckPlugins *checkPage = nullptr;
  iPageImportPlugins *importPage = nullptr;
  iPageDataPlugins *dataPage = nullptr;
  iPageReportPlugins *reportPage = nullptr;
  iPageLearnPlugins *learningPage = nullptr;
  iPageUnknownPlugins *unknownPage = nullptr;
  std::u16string path;
  std::u16string importerFolder;
  // The text a failed save composed for the user.
  std::u16string message;
  // Set by Close: the modal run ends with NewProject.
  bool resetAfterClose = false;
  // Set by Close when OK wrote the project: what the pages changed is in the file.
  bool savedOnClose = false;
  // The context menu's load and save configuration and page configuration commands.
  UINT menuCommands[4] = {0, 0, 0, 0};
  DWORD flags = 0;
  bool changed = false;
};

HRESULT CreateProjectSettings(IUnknown *outer, REFIID riid, void **ppv);
