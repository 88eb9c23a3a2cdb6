// The application's sub-objects (project, error list, check driver), the check start and
// its end processing, and the application's scripting members.
#include <new>
#include <string>
#include <vector>
#include <interfaces/checkrun.h>
#include <interfaces/errorlist.h>
#include <interfaces/importfilter.h>
#include <interfaces/profile.h>
#include <win32/sysmetrics.h>
#include "activechecks.h"
#include "settings/pageuse.h"
#include "tablelayout.h"
#include "application.h"
#include "automation/dispargs.h"
#include "automation/dispcall.h"
#include "errlist.h"
#include "results.h"
#include "objects/alloc.h"
#include "objects/guarded.h"
#include "objects/instholder.h"
#include "objects/module.h"
#include "objects/paths.h"
#include "objects/version.h"
#include "project/projsettings.h"
#include "walks.h"
#include "coretexts.h"
#include <interfaces/tabledata.h>
#include "windows/wndutil.h"
#include "settings/dlgappsettings.h"
#include "format/printparam.h"
#include "objects/profile.h"
#include "trace/logwrite.h"

namespace {
// Bit of AppOptions() that AfterRun tests. When it is set, the end processing of a run also calls
// CreateReport.
constexpr DWORD kOptReportAfterRun = 0x20;

// Gives back an owned reference that the caller must release, or null when there is no list or the
// list does not answer the interface. KeepDecisions and EndRunState use it as the two ends of one
// save and restore.
IErrorListSaveInternal *SaveInternalOf(IUnknown *list) {
  IErrorListSaveInternal *save = nullptr;
  if (!list || FAILED(list->QueryInterface(IID_IErrorListSaveInternal, reinterpret_cast<void **>(&save)))) return nullptr;
  return save;
}

// The values are positions in kAppMembers, so both must change together: kAskSave is 3 and
// "AskSave" is the fourth name. The order also carries meaning, because IsMethodOnlyMember and
// IsPropertyMember test ranges; a member put in the wrong place gets the wrong call rules in
// InvokeEx.
enum AppMember {
  kShow,
  kAnalyse,
  kCreateReport,
  kAskSave,
  kLogModuleInfos,
  kDlgLangSettings,
  kDlgProjectSettings,
  kErrorList,
  kDlgAppSettings,
  kPlugins,
  kNoUI,
  kLogFile,
  kLanguagePath,
  kLanguageDB,
  kBeep,
  kQVEdit,
  kSingleConsistency,
  kAppMemberCount
};
// FindDispIDInList searches this list for GetDispID, and InvokeEx turns the id back into an
// AppMember value. A name added here without its enumerator shifts the meaning of those behind it.
constexpr const WCHAR *kAppMembers =
    u"Show,Analyse,CreateReport,AskSave,LogModuleInfos,DlgLangSettings,DlgProjectSettings,ErrorList,DlgAppSettings,"
    u"Plugins,NoUI,LogFile,LanguagePath,LanguageDB,Beep,QVEdit,SingleConsistency";

bool IsMethodOnlyMember(int member) { return member <= kLogModuleInfos; }
// Covers kDlgLangSettings to kLanguageDB. Beep, QVEdit and SingleConsistency lie behind this range
// and outside the method range, so InvokeEx accepts them for either kind of call.
bool IsPropertyMember(int member) { return member >= kDlgLangSettings && member <= kLanguageDB; }

// The object's IDispatch, VT_NULL when it has none.
HRESULT SetDispatchOf(VARIANT *result, IUnknown *object) {
  IDispatch *dispatch = nullptr;
  if (object && FAILED(object->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&dispatch)))) dispatch = nullptr;
  HRESULT hr = VariantSetDispatch(result, dispatch);
  if (dispatch) dispatch->Release();
  return hr;
}

// "%Name%" placeholders of the module line template replaced by the module's values.
std::u16string FillTemplate(const std::u16string &pattern, const WCHAR *file) {
  CVersionInfo version(file);
  std::u16string out;
  size_t at = 0;
  while (at < pattern.size()) {
    size_t open = pattern.find(u'%', at);
    // The test keeps npos from being incremented: npos + 1 would wrap to 0 and search from the
    // start again.
    size_t close = open == std::u16string::npos ? open : pattern.find(u'%', open + 1);
    if (close == std::u16string::npos) {
      // No complete pair is left, so the remainder is copied as it stands, with a lone percent
      // sign if there is one.
      out += pattern.substr(at);
      break;
    }
    out += pattern.substr(at, open - at);
    std::u16string name = pattern.substr(open + 1, close - open - 1);
    String value;
    if (name == u"File") {
      out += file;
    } else if (name == u"FileName") {
      CopyFileName(file, value);
      out += value.Text();
    } else if (name == u"FilePath") {
      CopyFolderPath(file, value);
      out += value.Text();
    } else {
      // Other names are looked up among the twelve version strings. A name that matches none, or a
      // string the module does not have, adds nothing to the line.
      for (int i = 0; i < 12; ++i)
        if (name == VersionStringName(i)) {
          if (version.GetString(value, i)) out += value.Text();
          break;
        }
    }
    at = close + 1;
  }
  return out;
}

// Appends the line end and writes to the first interface the target answers, with ILogFile before
// the streams. The target stays the caller's; a target that answers none of them is passed over
// without an error.
void WriteLine(IUnknown *target, const std::u16string &line) {
  std::u16string text = line + u"\r\n";
  ILogFile *log = nullptr;
  if (SUCCEEDED(target->QueryInterface(IID_ILogFile, reinterpret_cast<void **>(&log))) && log) {
    // The log takes a length in characters, the stream below one in bytes: "ab" with its line end
    // is 4 here and 8 there.
    log->Write(0, text.c_str(), static_cast<LONG>(text.size()));
    log->Release();
    return;
  }
  // A stream answers IStream; some answer ISequentialStream alone.
  ISequentialStream *stream = nullptr;
  if ((SUCCEEDED(target->QueryInterface(IID_IStream, reinterpret_cast<void **>(&stream))) && stream) ||
      (SUCCEEDED(target->QueryInterface(IID_ISequentialStream, reinterpret_cast<void **>(&stream))) && stream)) {
    ULONG written = 0;
    stream->Write(text.data(), static_cast<ULONG>(text.size() * sizeof(WCHAR)), &written);
    stream->Release();
  }
}
}  // namespace

// Each object that cannot be created stays null and the others are still made, so the rest of the
// class tests these pointers before use. The objects get the connector as their host here and lose
// it again in ReleaseSubObjects.
void iApplication::CreateSubObjects() {
  driver = new (std::nothrow) CProcessFiles;
  if (FAILED(CreateProjectSettings(nullptr, IID_IDispatch, reinterpret_cast<void **>(&project)))) project = nullptr;
  if (project) project->SetHost(connector);
  ERRORLIST_CREATE create{1, 1};
  if (FAILED(CreateErrorList(nullptr, &create, IID_IUnknown, reinterpret_cast<void **>(&errorList)))) errorList = nullptr;
  IHostDepends *dependent = nullptr;
  if (errorList && SUCCEEDED(errorList->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&dependent)))) {
    dependent->SetHost(connector);
    dependent->Release();
  }
  if (FAILED(CreatePageUsePlugins(nullptr, IID_IFrameClient, reinterpret_cast<void **>(&usePlugins))))
    usePlugins = nullptr;
  if (usePlugins) usePlugins->SetFrameHost(connector);
  if (FAILED(CreateAppSettingsDialog(nullptr, IID_IDispatch, reinterpret_cast<void **>(&appSettings))))
    appSettings = nullptr;
  if (appSettings && SUCCEEDED(appSettings->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&dependent)))) {
    dependent->SetHost(connector);
    dependent->Release();
  }
}

HRESULT iApplication::ActiveChecksChanged() {
  return Guarded([&] {
    SwitchListForm();
    return S_OK;
  });
}

// Fits the result list's layout to the active checks. WantsSourceTarget decides from the plug-ins
// that answer IProcessSegments, and SwitchListLayout receives listLayout to replace or keep.
void iApplication::SwitchListForm() {
  IUnknown *table = nullptr;
  if (IFrameHost *frame = FrameHost()) {
    if (FAILED(frame->QueryTableView(IID_IFrameTable, reinterpret_cast<void **>(&table)))) table = nullptr;
    frame->Release();
  }
  // Without a table view there is nothing to lay out; the old layout object is dropped so that it
  // does not outlive the table it was made for.
  if (!table) {
    delete listLayout;
    listLayout = nullptr;
    return;
  }
  std::vector<IUnknown *> checks = PlugInsAnswering(plugIns, IID_IProcessSegments);
  const bool sourceTarget = WantsSourceTarget(checks.data(), checks.size());
  ReleaseAll(checks);
  SwitchListLayout(listLayout, errorList, table, sourceTarget);
  table->Release();
}

// The order matters: the dialogs and timers go first, then the run is cancelled and waited for,
// and the error list and project go last because the worker still uses them. Hosts are set to null
// before the release, since someone else may still hold a reference to the object.
void iApplication::ReleaseSubObjects() {
  if (appSettings) {
    IHostDepends *dependent = nullptr;
    if (SUCCEEDED(appSettings->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&dependent)))) {
      dependent->SetHost(nullptr);
      dependent->Release();
    }
    ReleaseInterface(appSettings);
  }
  if (usePlugins) {
    usePlugins->SetFrameHost(nullptr);
    ReleaseInterface(usePlugins);
  }
  delete listLayout;
  listLayout = nullptr;
  if (autoSaveRunning) RemoveUITimer(&iApplication::AutoSave, this);
  autoSaveRunning = false;
  // The poll must be gone before the wait below; otherwise it could start the end processing of a
  // run on an application that is being taken apart.
  if (polling) RemoveUITimer(&iApplication::PollRunEnd, this);
  polling = false;
  if (driver) {
    driver->Cancel();
    // The worker uses the driver, the error list and the project: shut-down waits for it.
    WaitForWorker(INFINITE);
    // Must come before the driver is deleted and the error list released, as EndRunState stops the
    // driver's progress and restores results into the list. AfterRun is left out: there is no
    // window state to bring back at shut-down.
    if (state & kRunning) EndRunState();
    delete driver;
    driver = nullptr;
  }
  if (errorList) {
    IHostDepends *dependent = nullptr;
    if (SUCCEEDED(errorList->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&dependent)))) {
      dependent->SetHost(nullptr);
      dependent->Release();
    }
    ReleaseInterface(errorList);
  }
  if (project) {
    project->SetHost(nullptr);
    project->Release();
    project = nullptr;
  }
}

// Hands the driver its log and five groups of plug-ins for the coming run. StartCheck calls it
// before the worker exists, so the driver's lists are not changed under a running check.
void iApplication::CollectRunPlugins() {
  if (!driver) return;
  driver->AttachLog(log);
  // Applied before the plug-ins are gathered, so that the lists below are taken with the project's
  // choice of checks in force.
  if (project) ApplyProjectChecks(project->Document(), plugIns);
  std::vector<IUnknown *> filters = PlugInsAnswering(plugIns, IID_IProcessFilter);
  std::vector<IUnknown *> imports = PlugInsAnswering(plugIns, IID_IImportFilter);
  std::vector<IUnknown *> checks = PlugInsAnswering(plugIns, IID_IProcessSegments);
  std::vector<IUnknown *> files = PlugInsAnswering(plugIns, IID_IProcessFile);
  std::vector<IUnknown *> posts = PlugInsAnswering(plugIns, IID_IPostProcess);
  // Single checks are never part of a run.
  for (size_t i = checks.size(); i-- > 0;) {
    IUnknown *single = nullptr;
    if (SUCCEEDED(checks[i]->QueryInterface(IID_ISingleProcessSegments, reinterpret_cast<void **>(&single))) &&
        single) {
      single->Release();
      // The vector holds plain pointers, so the reference is given up by hand before the entry is
      // erased; ReleaseAll below no longer sees it.
      checks[i]->Release();
      checks.erase(checks.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  driver->SetSegmentFilters(reinterpret_cast<IProcessFilter *const *>(filters.data()), static_cast<ULONG>(filters.size()));
  driver->SetImportFilters(reinterpret_cast<IImportFilter *const *>(imports.data()), static_cast<ULONG>(imports.size()));
  driver->SetCheckPlugins(reinterpret_cast<IProcessSegments *const *>(checks.data()), static_cast<ULONG>(checks.size()));
  driver->SetFileProcessors(reinterpret_cast<IProcessFile *const *>(files.data()), static_cast<ULONG>(files.size()));
  driver->SetPostProcessors(reinterpret_cast<IPostProcess *const *>(posts.data()), static_cast<ULONG>(posts.size()));
  for (auto *list : {&filters, &imports, &checks, &files, &posts}) ReleaseAll(*list);
}

// The body of a run, on the worker or on the caller's thread. StartCheck has already made sure
// that the driver exists; a missing error list or project ends the run without a result. The list
// reference is held for the whole of Run.
void iApplication::RunCheck(BOOL threaded) {
  IErrorList *list = nullptr;
  if (!errorList || !project || FAILED(errorList->QueryInterface(IID_IErrorList, reinterpret_cast<void **>(&list))))
    return;
  driver->Run(project->AsDispatch(), list, threaded);
  list->Release();
}

DWORD WINAPI iApplication::RunCheckThread(void *data) {
  if (data) static_cast<iApplication *>(data)->RunCheck(TRUE);
  return 0;
}

// True when no worker is left, with its handle closed and cleared; false when the time ran out and
// the worker keeps its handle. It only waits: cancelling is up to the caller. INFINITE blocks the
// calling thread until the worker ends.
bool iApplication::WaitForWorker(DWORD milliseconds) {
  if (!worker) return true;
  if (WaitForSingleObject(worker, milliseconds) == WAIT_TIMEOUT) return false;
  CloseHandle(worker);
  worker = nullptr;
  return true;
}

// Returns 1 when a run was started and 0 when there is no driver or an earlier run still holds it.
// With 1, a threaded run may still be going on and PollRunEnd finishes it; a synchronous one has
// its end processing behind it.
int iApplication::StartCheck(HWND owner, bool synchronous) {
  if (!driver) return 0;
  if (state & kRunning) {
    // A run is active until its end processing. One the user cancelled may still be ending
    // on its worker: it is granted the grace. A worker that does not end keeps the driver,
    // the error list and the project: no second run starts over it.
    if (!worker || !driver->IsCancelled()) return 0;
    if (!WaitForWorker(workerGrace)) {
      ShowStatus(CoreTexts().GetString(IDS_CHECKS_RUNNING, u"Checks running"));
      return 0;
    }
    // The old run is finished right here, so its poll must go; left in place, it would carry out
    // the end processing a second time, by then against the new run.
    if (polling) RemoveUITimer(&iApplication::PollRunEnd, this);
    polling = false;
    EndRunState();
    AfterRun();
  }
  RememberDockedEditor();
  CloseEditor();  // the run goes on also when the editor keeps its documents open
  state |= kRunning;
  driver->SetFlags(noUI ? static_cast<DWORD>(CProcessFiles::kNoUserInterface) : 0u);
  // A thread needs both a caller that does not ask for a synchronous run and option bit 0x8.
  // Scripts pass true through Analyse and so get a finished run.
  bool threaded = !synchronous && (AppOptions() & 0x8) != 0;
  IFrameHost *frame = FrameHost();
  if (frame) {
    ShowStatus(CoreTexts().GetString(IDS_STARTING_ANALYSE, u"Starting analyze process"));
    // The frame is disabled here and enabled again in EndRunState; the busy state set below is
    // taken back in AfterRun. Each path out of a run has to pass through both, or the window stays
    // locked.
    frame->EnableFrame(FALSE);
  }
  driver->StartProgress(owner, threaded ? TRUE : FALSE, frame);
  ShowStatus(CoreTexts().GetString(IDS_CHECKS_RUNNING, u"Checks running"), true);
  if (frame) frame->SetBusy(TRUE);
  // Must precede ClearResults: it copies the decisions out of the list that is emptied a few lines
  // below, and EndRunState puts them back.
  KeepDecisions();
  ApplyPages();
  ShowStatus(CoreTexts().GetString(IDS_CLEAR_RESULTS, u"Clear result list"));
  ClearResults(0);
  // Start of the time that AfterRun shows; saving the decisions and clearing the list are not
  // counted.
  runStart = GetTickCount64();
  CollectRunPlugins();
  IErrorListReport *report = nullptr;
  if (errorList && SUCCEEDED(errorList->QueryInterface(IID_IErrorListReport, reinterpret_cast<void **>(&report))) &&
      report) {
    report->SetWordCount(0, 1);  // source and target words of the run to come
    report->SetWordCount(0, 2);
    report->Release();
  }
  if (frame) frame->Release();
  if (threaded) {
    worker = CreateThread(nullptr, 0, &iApplication::RunCheckThread, this, 0, &workerId);
    if (worker) {
      polling = AddUITimer(&iApplication::PollRunEnd, this, 20) != 0;
      if (polling) return 1;
      // Without a poll the run ends here, as a synchronous one does.
      WaitForWorker(INFINITE);
    }
  }
  if (!worker) RunCheck(FALSE);
  // The end processing of a run on this thread happens before the call returns: a host
  // without a message loop (a script) must find the application idle again.
  EndRunState();
  AfterRun();
  return 1;
}

// Timer callback on the UI side of a threaded run. It returns 0 while the worker is still busy,
// after waiting at most 10 ms, and 1 once the end processing has been done.
int iApplication::PollRunEnd(void *data) {
  auto *app = static_cast<iApplication *>(data);
  if (app->worker && WaitForSingleObject(app->worker, 10) == WAIT_TIMEOUT) return 0;
  // Cleared before the end processing, so that code reached from there does not take this poll for
  // an active one.
  app->polling = false;
  Guarded([&] {
    app->EndRunState();
    app->AfterRun();
    return S_OK;
  });
  return 1;
}

// First half of the end processing: unlocks the frame, restores decisions, stops the progress and
// clears kRunning. The worker must have ended by now, because its handle is closed here without a
// wait. AfterRun follows, except at shut-down.
void iApplication::EndRunState() {
  if (IFrameHost *frame = FrameHost()) {
    frame->EnableFrame(TRUE);
    frame->Release();
  }
  if (worker) {
    CloseHandle(worker);
    worker = nullptr;
  }
  if (runResults) {
    // The user's decisions of the last run go to the same findings of this one.
    if (IErrorListSaveInternal *save = SaveInternalOf(errorList)) {
      save->RestoreResults(runResults);
      save->Release();
    }
    ReleaseAndNull(runResults);
  }
  if (driver) driver->StopProgress();
  state &= ~static_cast<DWORD>(kRunning);
}

// Copies the current results into runResults for EndRunState. If the list cannot save or memory is
// short, runResults stays null and the new run simply starts without earlier decisions.
void iApplication::KeepDecisions() {
  if (runResults) ReleaseAndNull(runResults);
  IErrorListSaveInternal *save = SaveInternalOf(errorList);
  if (!save) return;
  runResults = new (std::nothrow) iProcessResults;
  if (runResults && FAILED(save->SaveResults(runResults))) ReleaseAndNull(runResults);
  save->Release();
}

// Second half of the end processing, for what the user sees: table, report, pages, bars, command
// states and status text. It expects EndRunState to have run, so that kRunning is clear when the
// bars and commands are refreshed.
void iApplication::AfterRun() {
  IFrameHost *frame = FrameHost();
  if (frame) AttachTable(frame);
  if (AppOptions() & kOptReportAfterRun) {
    // The report is made through the application's own scripting member, the same one a script
    // calls, which ends in RunReports.
    CDispCall report(static_cast<IDispatch *>(static_cast<IDispatchEx *>(this)), u"CreateReport");
    report.Call();
  }
  TakeErrorListPages();
  RebuildBars(false);
  UpdateCommandStates();
  if (frame) {
    frame->SetBusy(FALSE);
    frame->Release();
  }
  WCHAR text[256];
  double elapsed = static_cast<double>(GetTickCount64() - runStart);
  // A run of one and a half seconds shows as "Ready (1500.00 ms)" with the default text.
  swprintf(text, 256, u"%s (%.02lf ms)", CoreTexts().GetString(IDS_READY, u"Ready"), elapsed);
  ShowStatus(text);
  // Counterpart of RememberDockedEditor in StartCheck, which noted the editor before closing it.
  ReopenDockedEditor();
}

// ---- scripting ----

HRESULT iApplication::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  if (!name || !id) return E_POINTER;
  return FindDispIDInList(name, grfdex, id, 0, kAppMembers);
}

// Ids that do not belong to kAppMembers go to the base class. For its own members it checks the
// kind of call first and then runs Member inside Guarded.
HRESULT iApplication::InvokeEx(DISPID id, LCID lcid, WORD kind, DISPPARAMS *params, VARIANT *result,
                               EXCEPINFO *excep, IServiceProvider *caller) {
  int member = IndexFromDispId(id);
  if (member < 0 || member >= kAppMemberCount) return bDispatch::InvokeEx(id, lcid, kind, params, result, excep, caller);
  if (IsMethodOnlyMember(member) && !(kind & DISPATCH_METHOD)) return DISP_E_BADCALLEE;
  // A call flagged as method and property get together passes this test and the one above. Script
  // engines combine the two flags when a call's result is used, so refusing the pair would break
  // ordinary reads.
  if (IsPropertyMember(member) && (kind & DISPATCH_METHOD) && !(kind & DISPATCH_PROPERTYGET)) return DISP_E_BADCALLEE;
  return Guarded([&] { return Member(member, kind, params, result); });
}

// Does the work for one member. The kind of call is not looked at here: for NoUI, LogFile and
// LanguageDB, the presence of an argument is what turns a read into a write.
HRESULT iApplication::Member(int member, WORD, DISPPARAMS *params, VARIANT *result) {
  UINT argc = params ? params->cArgs : 0;
  switch (member) {
    case kShow:
      return S_OK;
    case kAskSave:
      return VariantSetInt(result, AskSaveProject());
    case kAnalyse: {
      HWND owner = reinterpret_cast<HWND>(static_cast<INT_PTR>(GetDispArgInt(0, params, 0)));
      // Synchronous, so the findings are complete when ResetView rereads the list below.
      int started = StartCheck(owner, true);
      // The list's table data afresh: the run's findings, committed and with their texts.
      if (started)
        if (iErrorList *list = ErrorListOf(errorList)) list->ResetView();
      return VariantSetInt(result, started);
    }
    case kDlgProjectSettings:
      return VariantSetDispatch(result, project ? project->AsDispatch() : nullptr);
    case kErrorList:
      return SetDispatchOf(result, errorList);
    case kPlugins:
      return SetDispatchOf(result, plugIns);
    case kDlgAppSettings:
      return VariantSetDispatch(result, appSettings);
    case kQVEdit:
      return VariantSetDispatch(result, editor);  // never made here
    case kNoUI:
      if (argc > 0) SetNoUI(params);
      return VariantSetInt(result, noUI ? 0 : 1);
    case kLogFile:
      if (argc > 0) SetLogObject(params);
      return LogObjectResult(result);
    case kLanguagePath:
      return LanguagePath(params, result);
    case kLogModuleInfos:
      return LogModuleInfos(params);
    case kLanguageDB:
      if (argc > 0) SetLanguageDB(params);
      return VariantSetString(result, u"");
    case kDlgLangSettings: {
      // The language object's settings dialog; VT_NULL when it has none.
      CDispProperty settings;
      settings.ConstructFromUnknown(language, u"Settings");
      return VariantSetDispatch(result, settings.IsBound() ? settings.GetDispatch() : nullptr);
    }
    case kCreateReport:
      return RunReports(params, result);
    case kBeep:
      // Defaults are a tone of 3000 Hz for 100 ms.
      Beep(static_cast<DWORD>(GetDispArgInt(0, params, 3000)), static_cast<DWORD>(GetDispArgInt(1, params, 100)));
      return VariantSetInt(result, 1);
    case kSingleConsistency:
      RunSingleConsistency();
      return S_OK;
    default:
      return E_NOTIMPL;
  }
}

// Replaces the log target. The old one is released first, so an argument that is not an object
// leaves the application without a log.
void iApplication::SetLogObject(DISPPARAMS *params) {
  ReleaseInterface(log);
  ReleaseInterface(logObject);
  IUnknown *given = nullptr;
  if (FAILED(QueryDispArg(0, params, IID_IUnknown, reinterpret_cast<void **>(&given))) || !given) return;
  logObject = given;
  // An object without ILogFile is still kept in logObject, so LogModuleInfos can write to it as a
  // stream; log stays null then, and that is what the driver receives at the next run.
  if (FAILED(given->QueryInterface(IID_ILogFile, reinterpret_cast<void **>(&log)))) log = nullptr;
}

// Prefers IDispatch, as scripts can call members on that; an object without it is returned as a
// plain IUnknown.
HRESULT iApplication::LogObjectResult(VARIANT *result) {
  if (!logObject) return VariantSetUnknown(result, nullptr);
  IDispatch *dispatch = nullptr;
  if (SUCCEEDED(logObject->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&dispatch))) && dispatch) {
    HRESULT hr = VariantSetDispatch(result, dispatch);
    dispatch->Release();
    return hr;
  }
  return VariantSetUnknown(result, logObject);
}

// Reads the path, or first stores a new one when a text argument is given. The result is read back
// from the profile in both cases, so the caller sees what is stored there and not just its own
// argument.
HRESULT iApplication::LanguagePath(DISPPARAMS *params, VARIANT *result) {
  IProfileW *profile = NewProfile();
  String given;
  if (params && params->cArgs > 0 && SUCCEEDED(GetDispArgText(0, params, given, nullptr))) {
    CPrintParam text;
    text.AddString(given.Text());
    LogWriteInfo(logObject, CoreTexts().GetString(IDS_LOG_INFO), u"set language path = \"%s\"", text);
    IInternalDataChange *change = nullptr;
    if (profile && SUCCEEDED(profile->QueryInterface(IID_IInternalDataChange, reinterpret_cast<void **>(&change))) &&
        change) {
      change->SetPath(u"LanguageSettings", given.Text());
      change->Release();
    }
  }
  std::u16string path = profile ? ReadProfilePath(profile, u"LanguageSettings") : std::u16string();
  if (profile) profile->Release();
  return VariantSetString(result, path.c_str());
}

void iApplication::SetLanguageDB(DISPPARAMS *params) {
  String given;
  if (FAILED(GetDispArgText(0, params, given, nullptr))) return;
  CPrintParam text;
  text.AddString(given.Text());
  LogWriteInfo(logObject, CoreTexts().GetString(IDS_LOG_INFO), u"set language db = \"%s\"", text);
  CDispProperty file;
  file.ConstructFromUnknown(language, u"FileName");
  // The name is passed on to the language object's FileName property; when the object has no such
  // property, nothing but the log line remains.
  if (file.IsBound()) file.PutString(given.Text());
}

// Takes over the switch and passes it to the error list, the plug-ins and the project, as far as
// they have a NoUI member. The driver is not among them: it gets its flag from StartCheck at the
// next run.
HRESULT iApplication::SetNoUI(DISPPARAMS *params) {
  bool next = GetDispArgInt(0, params, 1) != 0;
  // An unchanged value is not forwarded again.
  if (next == noUI) return S_OK;
  noUI = next;
  IUnknown *targets[] = {errorList, plugIns, project ? static_cast<IUnknown *>(project->AsDispatch()) : nullptr};
  for (IUnknown *target : targets) {
    IDispatch *dispatch = nullptr;
    if (!target || FAILED(target->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&dispatch))) || !dispatch)
      continue;
    LPOLESTR name = const_cast<LPOLESTR>(u"NoUI");
    DISPID id = DISPID_UNKNOWN;
    if (dispatch->GetIDsOfNames(IID_NULL, &name, 1, 0, &id) == S_OK) {
      // IDispatch requires the new value of a property put to be the named argument
      // DISPID_PROPERTYPUT. The copy shares the caller's argument array and changes just the
      // naming, so params itself stays as it came.
      DISPID put = DISPID_PROPERTYPUT;
      DISPPARAMS forwarded = *params;
      forwarded.rgdispidNamedArgs = &put;
      forwarded.cNamedArgs = 1;
      dispatch->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYPUT, &forwarded, nullptr, nullptr, nullptr);
    }
    dispatch->Release();
  }
  return S_OK;
}

// Writes one line for the core module and one for each plug-in holder that reports a file name.
// With a stream as first argument, the template is the second; otherwise the log object is the
// target and the template is the first. With neither target the call succeeds and writes nothing.
HRESULT iApplication::LogModuleInfos(DISPPARAMS *params) {
  IUnknown *target = nullptr;
  UINT templateArg = 0;
  if (SUCCEEDED(QueryDispArg(0, params, IID_IStream, reinterpret_cast<void **>(&target))) && target) {
    templateArg = 1;
  } else if (logObject) {
    target = logObject;
    // Gives both branches an owned reference, so the single Release at the end fits either case.
    target->AddRef();
  } else {
    return S_OK;
  }
  String given;
  // With this default, a module C:\\a\\b.dll of file version 1.2 gives: version: "C:\\a\\b.dll"
  // [1.2]
  std::u16string pattern = u"version: \"%File%\" [%FileVersion%]";
  if (SUCCEEDED(GetDispArgText(templateArg, params, given, nullptr))) pattern = given.Text();
  WCHAR core[516];
  DWORD n = GetModuleFileNameW(GetModuleInstance(), core, 516);
  // GetModuleFileNameW returns 0 on failure and the buffer size when the path was cut off, so
  // neither an empty nor a shortened path is written.
  if (n > 0 && n < 516) WriteLine(target, FillTemplate(pattern, core));
  std::vector<IUnknown *> holders = PlugInsAnswering(plugIns, IID_IInstanceHolder);
  iMallocHeap *heap = new (std::nothrow) iMallocHeap;
  for (IUnknown *holder : holders) {
    WCHAR *file = nullptr;
    if (heap && static_cast<IInstanceHolder *>(holder)->GetFileName(heap, &file) == S_OK && file) {
      WriteLine(target, FillTemplate(pattern, file));
      // The name was allocated from the heap passed to GetFileName, so it has to go back to that
      // same heap.
      heap->Free(file);
    }
  }
  if (heap) heap->Release();
  ReleaseAll(holders);
  target->Release();
  return S_OK;
}
