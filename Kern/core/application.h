// The core's application object: the host of plug-ins and sub-objects, its log file,
// its frame drawing and language modules and its plug-in collection.
#pragma once
#include <interfaces/drawframe.h>
#include <interfaces/plugin.h>
#include "automation/dispatch.h"
#include "logfile.h"
#include "objects/hostdepends.h"
#include "plugins.h"
#include "processfiles.h"

class iDlgProjectSettings;

class iApplication final : public bDispatch, public IFrameClient, public bHostDepends, public IApplicationSelf {
 public:
  iApplication();
  ~iApplication() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDispatch::AddRef(); }
  ULONG Release() override { return bDispatch::Release(); }

  // ---- IFrameClient: the frame host is kept; the commands and menus come later ----
  HRESULT SetFrameHost(IUnknown *frameHost) override { return bHostDepends::SetHost(frameHost); }
  HRESULT GetMenu(HMENU *menu) override;
  HRESULT OnCommand(IUnknown *, UINT) override { return E_NOTIMPL; }
  HRESULT GetCommandState(IUnknown *, UINT, ICommandState2 *) override { return E_NOTIMPL; }
  HRESULT QueryClose() override { return E_NOTIMPL; }
  HRESULT IsBusy() override { return S_OK; }  // 0: no check runs on a worker thread
  HRESULT Start() override { return E_NOTIMPL; }
  HRESULT ApplySettings() override { return E_NOTIMPL; }
  HRESULT ProcessCommandLine(const WCHAR *) override { return E_NOTIMPL; }

  // ---- scripting: the application's members ----
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;

  // ---- IHostDepends ----
  HRESULT SetHost(IUnknown *frameHost) override { return bHostDepends::SetHost(frameHost); }
  // The service look-up of plug-ins and sub-objects (they hold the connector).
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override;

  // ---- IApplicationSelf ----
  HRESULT GetUserPlugIn(const WCHAR *name, REFCLSID clsid, IUnknown **out) override;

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

  IUnknown *Connector() const { return connector; }
  ILogFile *Log() const { return log; }

 private:
  enum : DWORD { kRunning = 2 };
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
};

HRESULT CreateApplication(IUnknown *outer, REFIID riid, void **ppv);
