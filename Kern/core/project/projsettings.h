// iDlgProjectSettings: the keeper of the open project without its windows: the project
// document (the project file), its documents page element and the scripting members the
// application, the check driver and scripts use.
#pragma once
#include <string>
#include <interfaces/plugin.h>
#include <interfaces/projectsettings.h>
#include <interfaces/xmldom.h>
#include "automation/dispatch.h"
#include "objects/depmod.h"
#include "objects/hostdepends.h"
#include "project/documents.h"
#include "settings/dlgsettings.h"

class iPageAppSettings;
class iPageCheckPlugins;
class iPageImportPlugins;
class iPageDataPlugins;
class iPageReportPlugins;
class iPageLearnPlugins;
class iPageUnknownPlugins;

QV_DEFINE_GUID(IID_IQVProject, 0xA40C4BD9, 0x99C1, 0x46E2, 0xA4, 0x56, 0x38, 0x87, 0x85, 0xA6, 0xBE, 0x1E);
// The class of the documents page, also the "clsid" of its page element.
QV_DEFINE_GUID(CLSID_PageAppSettings, 0x39BF2675, 0x1A37, 0x4846, 0xA2, 0x2A, 0xBB, 0xDF, 0x62, 0x83, 0x1C, 0xC3);

// No operations: answering it tells a page that its host is a project.
struct IQVProject : IUnknown {};

class iDlgProjectSettings final : public bDlgSettings,
                                  public IEnumLanguages,
                                  public IEnumProjectFiles,
                                  public IQVProject,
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

  // ---- the settings dialog ----
  // The project's tree of pages (documents page on top), the pages attached to the project
  // document. Built only while the dialog has a window: building for display takes the
  // check nodes' states from the check page's list, which the pages load only when shown.
  HRESULT BuildSettingsTree(INode **out, int forDisplay) override;
  void AttachPages(INode *node) override;
  void ReleaseSettingsTree() override;
  // Buttons 104 and 105 shown only on pages that take configuration files.
  int UpdatePageState(IPropertyPage *page) override;
  // The "Settings" popup for the advanced user modes.
  UINT AddMenuCommands(HMENU menu, UINT first) override;
  // The plug-ins whose recorded version differs are logged.
  void OnPagesBuilt(int) override;
  // The tree pane, the page area, header and menu bar by the style flags, the button bar.
  int LayoutPanes() override;
  HWND CreatePane(UINT id, HWND parent, const RECT *rect) override;
  // The page tree's open branches kept as "tree-state", the project file as "file".
  void RestorePlacement(const WCHAR *section) override;
  void SavePlacement(const WCHAR *section) override;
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
  // The documents into the project document.
  HRESULT SaveSettings();
  HRESULT AddFile(const WCHAR *path, LONG source, LONG target);
  bool IsProjectValid() const;
  // "Save project" over the owner, proposing the project's file, or for a never-saved project
  // a name of the local date and time in the profile's "Projects" folder. 1 when a file was
  // chosen and the project written to it; 0 when cancelled or the write failed; -1 for a
  // dialog error.
  int SaveProjectAs(HWND owner);
  // The dialog over the owner. OK keeps what the pages changed; Cancel restores the
  // documents as they were. 1 after OK, else 0.
  int ShowModal(HWND owner);

  const std::u16string &ProjectPath() const { return path; }
  DWORD Flags() const { return flags; }
  // Documents, languages or flags changed since the last load, save or new project.
  bool IsChanged() const { return changed; }
  ProjectDocuments &Documents() { return documents; }
  IQVXmlDocument *Document() const { return document; }
  // The documents page of the open project (one reference), created when asked; other
  // parts keep their data below it.
  IQVXmlNode *ProjectPage(bool create) { return PageElement(document, create); }

 private:
  ~iDlgProjectSettings() override;
  bool MakeDocument(IQVXmlDocument **out);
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

  DependentModules modules;
  IQVXmlDocument *document = nullptr;
  ProjectDocuments documents;
  // The pages, made at construction (the templates page is not there yet).
  iPageAppSettings *documentsPage = nullptr;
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
  // The context menu's load and save configuration and page configuration commands.
  UINT menuCommands[4] = {0, 0, 0, 0};
  DWORD flags = 0;
  bool changed = false;
};

HRESULT CreateProjectSettings(IUnknown *outer, REFIID riid, void **ppv);
