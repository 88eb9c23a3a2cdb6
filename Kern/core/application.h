// The core's application object: the host of plug-ins and sub-objects, its log file,
// its frame drawing and language modules and its plug-in collection.
#pragma once
#include <memory>
#include <string>
#include <vector>
#include <interfaces/drawframe.h>
#include <interfaces/edithost.h>
#include <interfaces/plugin.h>
#include <interfaces/tools.h>
#include "automation/comcreator.h"
#include "automation/dispatch.h"
#include "cmdline.h"
#include "logfile.h"
#include "objects/hostdepends.h"
#include "plugins.h"
#include "project/recent.h"
#include <interfaces/frame.h>
#include <interfaces/language.h>
#include <interfaces/profile.h>
#include <win32/oledrag.h>
#include "processfiles.h"
#include "settings/pageuse.h"

class iDlgProjectSettings;
class iScript;
class vListLayout;
struct IReport;

class iApplication final : public bDispatch,
                           public IFrameClient,
                           public bHostDepends,
                           public IApplicationSelf,
                           public IDropTarget,
                           public IQVEditHost,
                           public IQVEditHostFilePairs,
                           public IFactoryImport,
                           public IProcessProject,
                           public IProcessFilterChain,
                           public IProcessFilter,
                           public IRecentFiles,
                           public ILangChangeNotify,
                           public IActiveChecksSink {
 public:
  iApplication();
  ~iApplication() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDispatch::AddRef(); }
  ULONG Release() override { return bDispatch::Release(); }

  // ---- IFrameClient ----
  HRESULT SetFrameHost(IUnknown *frameHost) override;
  HRESULT GetMenu(HMENU *menu) override;
  HRESULT OnCommand(IUnknown *window, UINT id) override;
  // The single check of only the entire-text consistency check, without owner window.
  HRESULT RunSingleConsistency();
  HRESULT GetCommandState(IUnknown *window, UINT id, ICommandState2 *state) override;
  HRESULT QueryClose() override;
  HRESULT IsBusy() override;
  HRESULT Start() override;
  HRESULT ApplySettings() override;
  HRESULT ProcessCommandLine(const WCHAR *text) override;

  // ---- scripting: the application's members ----
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;

  // ---- IHostDepends ----
  HRESULT SetHost(IUnknown *frameHost) override { return SetFrameHost(frameHost); }
  // The service look-up of plug-ins and sub-objects (they hold the connector).
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override;

  // ---- IDropTarget: a project file dropped alone opens, anything else is added ----
  HRESULT DragEnter(IDataObject *data, DWORD keyState, POINTL point, DWORD *effect) override;
  HRESULT DragOver(DWORD keyState, POINTL point, DWORD *effect) override;
  HRESULT DragLeave() override { return S_OK; }
  HRESULT Drop(IDataObject *data, DWORD keyState, POINTL point, DWORD *effect) override;

  // ---- services for the editor and plug-ins (link/hostservices.cpp) ----
  HRESULT GetImportFile(LONG index, WCHAR *buffer, ULONG *length) override;
  HRESULT IsAllowed(LONG right) override;
  HRESULT Notify(LONG kind, IUnknown *value) override;
  HRESULT GetFilePair(LONG index, WCHAR *buffer, ULONG *length) override;
  HRESULT OpenImport(const WCHAR *sourcePath, const WCHAR *targetPath, IImportFilter **filter) override;
  HRESULT ProcessProject(IUnknown *plugIn) override;
  HRESULT GetFilterChain(IUnknown *filter, IImportFilter **chain) override;
  HRESULT SkipSegment(SEGMENT_PROPERTIES *properties, SEGMENT_DATA *data) override;
  HRESULT SkipSegmentRecord(SEGMENT_DATA *data) override;
  HRESULT SetRunPlugins(IProcessSegments **plugins, DWORD count) override;
  HRESULT GetCount(LONG *count) override;
  HRESULT GetItem(LONG index, IMalloc *allocator, WCHAR **path, WCHAR **title, WCHAR **again) override;
  HRESULT Reserved() override { return E_NOTIMPL; }

  // ---- the editor link (link/editorlink.cpp); the editor object is made on first need ----
  // Non-zero when the editor can open the document.
  int CanEditorOpen(const WCHAR *path);
  // 1 when an editor object exists afterwards.
  int ShowEditorDocked();
  // 1 when the editor's window is shown.
  int ShowEditorWindow();
  // The window object of the editor open in a window of its own attached to the frame host
  // (it takes the frame's keys and commands from then on), or detached again.
  void AttachEditorWindow(bool attach);
  bool editorWindowAttached = false;
  // The editor's tab page that a check run closed: it opens again after the run, at the
  // finding of the same segment when the run found one there.
  void RememberDockedEditor();
  void ReopenDockedEditor();
  bool editorDocked = false, reopenEditor = false;
  std::u16string reopenFile;
  int32_t reopenSegment = -1;
  // 1 for placement 1 with an editor object (made when missing).
  int EnsureEditor(int placement);
  // 1 when the editor has a window; never makes the editor object.
  int IsEditorWindowOpen();
  // E_FAIL without an editor object.
  HRESULT ToggleEditorWindow(bool open);
  // 1 when the editor is closed (or there is none), 0 when it refused.
  int CloseEditor();
  // Gives the object the host connector; always 1.
  int GiveEditorHost(IUnknown *object);
  IDispatch *Editor() const { return editor; }  // no reference added
  // Profile value 11, 0 when unreadable.
  int EditorPlacement();
  const CCmdLine &CommandLine() const { return cmdLine; }

  // ---- ILangChangeNotify: the interface language changed ----
  // The texts of that language, the bars' pages made anew, the language object and the
  // error list told, the table repainted.
  HRESULT LanguageChanged(LANGID language) override;

  // A further application object as VT_DISPATCH.
  HRESULT NewApplication(VARIANT *result);
  // Empties the segment displays and removes both extra pages (the bars rebuilt when one
  // was there).
  void ClearSegmentDisplays();
  // A progress window over the main window, only while a report run allows one.
  HRESULT CreateProgress(REFIID riid, void **ppv);

  // ---- IActiveChecksSink: the checks' states changed, the list form follows them ----
  HRESULT ActiveChecksChanged() override;
  // The error list takes the source-and-target layout when every enabled and checked check
  // that names a form wants it, else the usual one; without the main window's table the
  // old layout object is only dropped.
  void SwitchListForm();
  const vListLayout *ListLayout() const { return listLayout; }
  IFrameClient *UsePluginsPage() const { return usePlugins; }
  IDispatch *AppSettingsDispatch() const { return appSettings; }  // no reference added

  // ---- IApplicationSelf ----
  HRESULT GetUserPlugIn(const WCHAR *name, REFCLSID clsid, IUnknown **out) override;
  // The segment views' services (segservices.cpp). While a run is active the check and
  // the language object answer E_PENDING: the run's worker uses the driver's language
  // cache and the check plug-ins.
  HRESULT ShowDocumentPage(IUnknown *page, int mode) override;
  HRESULT CheckOneSegment(IErrorList *temp, IUnknown *resolver, IUnknown *filter, IUnknown *plugIn,
                          SEGMENT_DATA *segment, ERROR_INFO *info) override;
  HRESULT GetSuggestions(IErrorList *temp, IUnknown *resolver, IUnknown *filter, IUnknown *plugIn,
                         SEGMENT_DATA *segment, ERROR_INFO *info, REFIID riid, void **out) override;
  HRESULT GetLanguageObject(LCID lcid, IErrorList *temp, IUnknown *resolver, IParseTable **out) override;
  HRESULT EditorCanOpen(const WCHAR *path) override;
  HRESULT ShowEditor(int placement) override;

  // ---- the pages of the frame's bars ----
  // Up to two extra pages in page list B, each remembered by its index in the list.
  HRESULT SetSinglePage(IUnknown *page, bool rebuild = false) { return SetExtraPage(singlePage, page, rebuild); }
  HRESULT SetSecondPage(IUnknown *page, bool rebuild = false) { return SetExtraPage(secondPage, page, rebuild); }
  HRESULT RemoveSinglePage(bool rebuild = false) { return RemoveExtraPage(singlePage, rebuild); }
  HRESULT RemoveSecondPage(bool rebuild = false) { return RemoveExtraPage(secondPage, rebuild); }
  UINT ExtraPageCount() const { return pagesB.Count(); }
  IUnknown *ExtraPage(UINT i) const { return i < pagesB.Count() ? pagesB[i] : nullptr; }
  // Page list A: the pages the error list gives after a run or a load.
  UINT ResultPageCount() const { return pagesA.Count(); }
  IUnknown *ResultPage(UINT i) const { return i < pagesA.Count() ? pagesA[i] : nullptr; }
  IUnknown *FilterPage() const { return filterPage; }
  // Hands the page lists to the frame's bars; with recreate every page is deactivated
  // first so that its bar builds the window anew.
  void RebuildBars(bool recreate);
  // Empties the list of findings (mode: the list's "Clear" mode), the table view, the
  // segment displays and the page lists.
  void ClearResults(int mode);
  // How long a new start grants a cancelled worker before it gives up (tests shorten it).
  void SetWorkerGrace(DWORD milliseconds) { workerGrace = milliseconds; }

  // Starts a check of the open project: 1 when it ran, 0 when another run was active.
  // A synchronous run has done its end processing when this returns.
  int StartCheck(HWND owner, bool synchronous);
  bool IsRunning() const { return (state & kRunning) != 0; }
  bool NoUserInterface() const { return noUI; }
  iDlgProjectSettings *Project() const { return project; }
  IUnknown *ErrorList() const { return errorList; }

  // ---- projects ----
  // The HRESULT of the project's "Load", or 1 when the user kept the open project.
  HRESULT LoadProject(HWND owner, const WCHAR *path, bool addToRecent, bool noCheck);
  // 1 saved, 0 not saved.
  int SaveProject(HWND owner);
  // 1 when the caller may go on (saved, or the user chose to go on without saving).
  int SaveProjectAs(HWND owner);
  // 1 when the caller may go on, 0 when it must stop.
  int AskSaveProject();
  // After a load or a new project: plug-ins of the next run, command states, auto-save.
  void SetUpProject();
  RecentFiles &Recent() { return recent; }
  IDispatch *ProjectDispatch();  // no reference added
  std::u16string ProjectName();
  // The open project's name (its file title) and the title the editor shows: the name, its
  // folder and its languages; both empty without a saved project.
  void DescribeProject(std::u16string *name, std::u16string *title);
  bool ProjectFileExists();
  bool ProjectIsValid();
  INT ImportFilesCount();
  void AddRecent(const WCHAR *path);
  // The open or save-as dialog for a project file; false when the user cancelled.
  bool AskProjectPath(HWND owner, bool save, std::u16string &path);

  // ---- project packages ----
  // "Export project": with a state object only its state, else packs the project.
  HRESULT ExportProject(HWND owner, ICommandState2 *state);
  // "Import project": with a state object only its state, else asks for a package and opens it.
  HRESULT ImportProject(HWND owner, ICommandState2 *state);
  // Unpacks a package into a folder the user chooses and opens its project there: S_OK
  // when it was opened, S_FALSE when the package was refused, the user cancelled or the
  // project did not load, E_FAIL when unpacking was refused.
  HRESULT OpenPackage(HWND owner, const WCHAR *path);

  // ---- frame services (nothing without a frame host) ----
  IFrameHost *FrameHost();  // a new reference, or null
  HWND MainWindow();
  void SetFrameTitle(const WCHAR *text);
  // The frame title from the project's "ProjectName".
  void ShowProjectTitle();
  void UpdateCommandStates();
  void RebuildFrameMenu();
  // The status bar's text, or the progress window's while a run shows one (translated in
  // the application's group when asked).
  void ShowStatus(const WCHAR *text, bool translate = false);
  // The text in the user's words (the frame's translator, group "kern.app"), else itself.
  std::u16string TranslateAppText(const WCHAR *text);
  // Profile value 3, 0x401 when it cannot be read.
  DWORD AppOptions();
  // A new profile object (the one given to UseProfile when set), or null.
  IProfileW *NewProfile();
  // Every profile the application reads from here on is this one (null: the module's).
  void UseProfile(IProfileW *profile);

  // ---- reports ----
  // The member "CreateReport" (output name, silent flag, report class, all optional): the
  // output file name of the last report plug-in, "" when there is none.
  HRESULT RunReports(DISPPARAMS *params, VARIANT *result);
  // True when a report run without a class would find a report plug-in.
  bool HasReport();
  // The menu's report command: the member without arguments under the wait cursor.
  HRESULT GenerateReport();

  IUnknown *Connector() const { return connector; }
  ILogFile *Log() const { return log; }
  // The plug-in collection (no reference added).
  IUnknown *PlugIns() const { return plugIns; }

 private:
  friend class AppCommands;
  enum : DWORD { kRunning = 2 };
  static int AutoSave(void *application);
  static int PollRunEnd(void *application);
  static DWORD WINAPI RunCheckThread(void *application);
  bool WaitForWorker(DWORD milliseconds);
  void RestartAutoSave();
  // ---- the editor link and the services for the editor ----
  bool MakeEditor();
  void ShutDownEditor();
  void LogEditorFailure(const WCHAR *code);
  HRESULT EditorService(REFIID riid, void **ppv);
  // The editor's question for the open project (IEditProjectInfo): a new answering object.
  HRESULT ProjectInfoService(void **ppv);
  HRESULT CopyProjectText(const WCHAR *member, LONG index, WCHAR *buffer, ULONG *length, std::u16string *path);
  std::unique_ptr<class CWaitCursorC> WaitIndicator();
  IQVXmlNode *ErrorListElement(bool create);
  void LoadErrorList();
  // The findings into the project document; a failure when they could not be written whole
  // (the document keeps those of the last save).
  HRESULT StoreErrorList();
  bool ProjectHas(const WCHAR *member);
  HRESULT Member(int member, WORD kind, DISPPARAMS *params, VARIANT *result);
  HRESULT SetNoUI(DISPPARAMS *params);
  // "LogFile": any object is kept; its ILogFile, when it has one, takes the log entries.
  void SetLogObject(DISPPARAMS *params);
  HRESULT LogObjectResult(VARIANT *result);
  HRESULT LanguagePath(DISPPARAMS *params, VARIANT *result);
  void SetLanguageDB(DISPPARAMS *params);
  HRESULT LogModuleInfos(DISPPARAMS *params);
  void CreateSubObjects();
  void ReleaseSubObjects();
  void CollectRunPlugins();
  void RunCheck(BOOL threaded);
  void EndRunState();
  void AfterRun();
  // Keeps the user's decisions on the findings for the run that is starting.
  void KeepDecisions();
  HRESULT CreateProfile(REFIID riid, void **ppv);
  void OpenLog();
  void LoadSideModules();
  void LoadPlugIns();
  HRESULT LookUp(REFIID riid, void **ppv);
  HRESULT SetExtraPage(int &index, IUnknown *page, bool rebuild);
  HRESULT RemoveExtraPage(int &index, bool rebuild);
  void ClearPages();
  // Hands the frame's options, plug-in and filter-tree bars no pages.
  void EmptyBars(IFrameHost *frame);
  // Stores the recent files without those whose file is gone.
  void StoreRecentFiles();
  void TakeErrorListPages();
  void AttachTable(IFrameHost *frame);
  void DetachFrame(IFrameHost *frame);
  void ApplyPages();
  void RunOneReport(IReport *report, IUnknown *self, HWND owner, const std::u16string &requested, bool silent,
                    const std::u16string &project, const std::u16string &proposed, std::u16string &output);
  // The save dialog of one report's file; false when cancelled.
  bool AskReportPath(HWND owner, IReport *report, const std::u16string &proposed, std::u16string &path);
  HRESULT ScriptHost(REFIID riid, void **ppv);
  // One segment checked by one plug-in through the driver; the result object (or null)
  // goes to the caller with one reference.
  HRESULT CheckWithDriver(IErrorList *temp, IUnknown *resolver, IUnknown *filter, IUnknown *plugIn,
                          SEGMENT_DATA *segment, ERROR_INFO *info, IUnknown **result);

  CHostConn::iHostConnector *connector = nullptr;
  // The log object ("LogFile" may give any object) and its ILogFile (or null).
  IUnknown *logObject = nullptr;
  ILogFile *log = nullptr;
  IUnknown *drawFrame = nullptr;
  IUnknown *language = nullptr;
  iModuleHolder *lookModule = nullptr;
  iModuleHolder *languageModule = nullptr;
  IUnknown *plugIns = nullptr;
  tArr<IUnknown *> pagesA;
  tArr<IUnknown *> pagesB;
  IUnknown *filterPage = nullptr;
  int singlePage = -1;
  int secondPage = -1;
  iDlgProjectSettings *project = nullptr;
  IUnknown *errorList = nullptr;
  // The active plug-ins page, made at start and kept (its frame-client part).
  IFrameClient *usePlugins = nullptr;
  IDispatch *appSettings = nullptr;  // the program settings dialog
  // The list form the active checks chose (null until the first switch, and without a table).
  vListLayout *listLayout = nullptr;
  CProcessFiles *driver = nullptr;
  DWORD state = 0;
  bool noUI = false;
  // Set while a report run has a main window: plug-ins may show a progress window then.
  bool progressAllowed = false;
  RecentFiles recent;
  CCmdLine cmdLine;
  std::unique_ptr<CComCreator> editorCreator;  // made on first need
  IDispatch *editor = nullptr;
  IProfileW *profileOverride = nullptr;
  bool autoSaveRunning = false;
  bool polling = false;
  HANDLE worker = nullptr;
  iProcessResults *runResults = nullptr;  // the decisions kept while a run fills the list
  DWORD workerGrace = 10000;
  DWORD workerId = 0;
  ULONGLONG runStart = 0;
  iScript *script = nullptr;
};

HRESULT CreateApplication(IUnknown *outer, REFIID riid, void **ppv);
