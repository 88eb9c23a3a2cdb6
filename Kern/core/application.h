// The core's application object: the host of plug-ins and sub-objects, its log file,
// its frame drawing and language modules and its plug-in collection.
#pragma once
#include <memory>
#include <interfaces/drawframe.h>
#include <interfaces/plugin.h>
#include "automation/dispatch.h"
#include "logfile.h"
#include "objects/hostdepends.h"
#include "plugins.h"
#include "project/recent.h"
#include <interfaces/frame.h>
#include <interfaces/profile.h>
#include <win32/oledrag.h>
#include "processfiles.h"

class iDlgProjectSettings;

class iApplication final : public bDispatch,
                           public IFrameClient,
                           public bHostDepends,
                           public IApplicationSelf,
                           public IDropTarget {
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

  // ---- IApplicationSelf ----
  HRESULT GetUserPlugIn(const WCHAR *name, REFCLSID clsid, IUnknown **out) override;
  // The segment views' services come with the single-segment check of the application.
  HRESULT ShowDocumentPage(IUnknown *, int) override { return E_NOTIMPL; }
  HRESULT CheckOneSegment(IErrorList *, IUnknown *, IUnknown *, IUnknown *, SEGMENT_DATA *, ERROR_INFO *) override {
    return E_NOTIMPL;
  }
  HRESULT GetSuggestions(IErrorList *, IUnknown *, IUnknown *, IUnknown *, SEGMENT_DATA *, ERROR_INFO *, REFIID,
                         void **out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetLanguageObject(LCID, IErrorList *, IUnknown *, IParseTable **out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }

  // Up to two extra pages of the bars, each remembered by its index in the list.
  HRESULT SetSinglePage(IUnknown *page) { return SetExtraPage(singlePage, page); }
  HRESULT SetSecondPage(IUnknown *page) { return SetExtraPage(secondPage, page); }
  HRESULT RemoveSinglePage() { return RemoveExtraPage(singlePage); }
  HRESULT RemoveSecondPage() { return RemoveExtraPage(secondPage); }
  UINT ExtraPageCount() const { return pages.Count(); }
  IUnknown *ExtraPage(UINT i) const { return i < pages.Count() ? pages[i] : nullptr; }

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
  bool ProjectFileExists();
  bool ProjectIsValid();
  INT ImportFilesCount();
  void AddRecent(const WCHAR *path);
  // The open or save-as dialog for a project file; false when the user cancelled.
  bool AskProjectPath(HWND owner, bool save, std::u16string &path);

  // ---- frame services (nothing without a frame host) ----
  IFrameHost *FrameHost();  // a new reference, or null
  HWND MainWindow();
  void SetFrameTitle(const WCHAR *text);
  // The frame title from the project's "ProjectName".
  void ShowProjectTitle();
  void UpdateCommandStates();
  void RebuildFrameMenu();
  void ShowStatus(const WCHAR *text);
  // Profile value 3, 0x401 when it cannot be read.
  DWORD AppOptions();
  // A new profile object (the one given to UseProfile when set), or null.
  IProfileW *NewProfile();
  // Every profile the application reads from here on is this one (null: the module's).
  void UseProfile(IProfileW *profile);

  IUnknown *Connector() const { return connector; }
  ILogFile *Log() const { return log; }

 private:
  friend class AppCommands;
  enum : DWORD { kRunning = 2 };
  static int AutoSave(void *application);
  static int PollRunEnd(void *application);
  static DWORD WINAPI RunCheckThread(void *application);
  bool WaitForWorker(DWORD milliseconds);
  void RestartAutoSave();
  std::unique_ptr<class CWaitCursorC> WaitIndicator();
  IQVXmlNode *ErrorListElement(bool create);
  void LoadErrorList();
  void StoreErrorList();
  bool ProjectHas(const WCHAR *member);
  HRESULT Member(int member, WORD kind, DISPPARAMS *params, VARIANT *result);
  HRESULT SetNoUI(DISPPARAMS *params);
  HRESULT LogModuleInfos(DISPPARAMS *params);
  void CreateSubObjects();
  void ReleaseSubObjects();
  void CollectRunPlugins();
  void RunCheck(BOOL threaded);
  void EndRunState();
  void AfterRun();
  HRESULT CreateProfile(REFIID riid, void **ppv);
  void OpenLog();
  void LoadSideModules();
  void LoadPlugIns();
  HRESULT LookUp(REFIID riid, void **ppv);
  HRESULT SetExtraPage(int &index, IUnknown *page);
  HRESULT RemoveExtraPage(int &index);

  CHostConn::iHostConnector *connector = nullptr;
  ILogFile *log = nullptr;
  IUnknown *drawFrame = nullptr;
  IUnknown *language = nullptr;
  iModuleHolder *lookModule = nullptr;
  iModuleHolder *languageModule = nullptr;
  IUnknown *plugIns = nullptr;
  tArr<IUnknown *> pages;
  int singlePage = -1;
  int secondPage = -1;
  iDlgProjectSettings *project = nullptr;
  IUnknown *errorList = nullptr;
  CProcessFiles *driver = nullptr;
  DWORD state = 0;
  bool noUI = false;
  RecentFiles recent;
  IProfileW *profileOverride = nullptr;
  bool autoSaveRunning = false;
  bool polling = false;
  HANDLE worker = nullptr;
  DWORD workerId = 0;
  ULONGLONG runStart = 0;
  std::u16string commandLineFile;
};

HRESULT CreateApplication(IUnknown *outer, REFIID riid, void **ppv);
