// The check run driver: the run, one document, the segment loop, post-processing.
#include "processfiles.h"
#include <cstdio>
#include <new>
#include <string>
#include <vector>
#include <interfaces/plugin.h>
#include <win32/file.h>
#include <win32/proppage.h>
#include "automation/dispcall.h"
#include "chains.h"
#include "coretexts.h"
#include "format/printparam.h"
#include "objects/guarded.h"
#include "objects/alloc.h"
#include "procfilter.h"
#include "projectfiles.h"
#include "objects/decimaltext.h"

// One plug-in that also wants the held-back segments of the current document.
struct PROCESS_BLOCKED {
  // Both pointers carry a reference of their own, which ProcessDocument gives back at the end of
  // the document.
  IProcessSegments *plugin;
  IProcessSegmentsInfo *info;
  LONG flags;
};

namespace {

// The driver's record of one document.
struct PROCESS_FILE : PROJECT_DOCUMENT {
  DWORD mask = 0;
  CLSID filterClass = GUID_NULL;
  INT importFlags = 0;
};

// Bit of importFlags: SegmentLoop then sends the document's segments to the held-back plug-ins
// only.
enum : INT { kImportNotChecked = 2 };

template <class T>
void ReleaseAll(std::vector<T *> &list) {
  for (T *item : list)
    if (item) item->Release();
  list.clear();
}

// Null items are kept as null entries, which is why the loops over these lists test each item. A
// null array with a count gives that many null entries.
template <class T>
void Replace(std::vector<T *> &list, T *const *items, ULONG count) {
  ReleaseAll(list);
  for (ULONG i = 0; i < count; ++i) {
    T *item = items ? items[i] : nullptr;
    if (item) item->AddRef();
    list.push_back(item);
  }
}

// The title of a plug-in's property page; empty when it has none.
std::u16string PageTitle(IUnknown *plugin) {
  std::u16string title;
  IPropertyPage *page = nullptr;
  if (!plugin || FAILED(plugin->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&page))) || !page)
    return title;
  PROPPAGEINFO info{};
  info.cb = sizeof(info);
  // A plug-in that throws here must not disturb the caller, since AddFailure asks for the title
  // while it is already handling an exception.
  try {
    if (SUCCEEDED(page->GetPageInfo(&info)) && info.pszTitle) title = info.pszTitle;
  } catch (...) {
  }
  // The strings of the page info belong to the caller. The structure was cleared first, so fields
  // the page did not fill are null, which CoTaskMemFree accepts.
  CoTaskMemFree(info.pszTitle);
  CoTaskMemFree(info.pszDocString);
  CoTaskMemFree(info.pszHelpFile);
  page->Release();
  return title;
}

// Attaches a language object to a host (null detaches it).
void SetHostOf(IUnknown *object, IUnknown *host) {
  IHostDepends *depends = nullptr;
  if (object && SUCCEEDED(object->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&depends))) && depends) {
    depends->SetHost(host);
    depends->Release();
  }
}

// Whether the file opens for reading: 0; 1 when it does not exist; 2 when it cannot be read.
int FileAccess(const WCHAR *path) {
  DWORD attributes = GetFileAttributesW(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return 1;
    return 2;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return 2;
  // Existing attributes do not prove that the file can be read, so it is opened for a moment.
  // Sharing read and write lets the test succeed while another program has the file open for
  // writing, if that program shares reading.
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 2;
  CloseHandle(file);
  return 0;
}

// The message and value of the import error of a document that did not open: a file that
// does not exist or cannot be read, else the filter's reason (its description after the
// path), else that a filter was chosen but could not read it, else that none fits.
void DescribeImportFailure(const WCHAR *sourcePath, const WCHAR *targetPath, HRESULT opened, IErrorInfo *error,
                           std::u16string &message, std::u16string &value) {
  for (const WCHAR *path : {sourcePath, targetPath}) {
    // A document without a target has a null path here; an empty one is skipped in the same way.
    if (!path || !*path) continue;
    int access = FileAccess(path);
    if (!access) continue;
    message = CoreTexts().GetString(access == 1 ? IDS_FILE_MISSING : IDS_FILE_UNREADABLE);
    value = path;
    return;
  }
  BSTR source = nullptr, description = nullptr;
  if (error) {
    // A failed getter may leave its pointer in any state. Null makes the tests below skip it, and
    // SysFreeString accepts null.
    if (FAILED(error->GetSource(&source))) source = nullptr;
    if (FAILED(error->GetDescription(&description))) description = nullptr;
  }
  value = sourcePath;
  if (source && *source) {
    message = source;
    if (description && *description) {
      CPrintParam parameters;
      parameters.AddString(sourcePath).AddString(description);
      const WCHAR *formatted = CoreTexts().FormatString(IDS_IMPORT_FAILURE_VALUE, parameters);
      value = formatted && *formatted ? formatted : value + u": " + description;
    }
  } else {
    // E_NOINTERFACE is what OpenImportFilter answers when no filter was chosen or when the chosen
    // one lacks the pair interface. Its other failures mean that a filter was tried.
    message = CoreTexts().GetString(opened == E_NOINTERFACE ? IDS_NO_IMPORT_FILTER : IDS_IMPORT_REFUSED);
  }
  SysFreeString(source);
  SysFreeString(description);
}

// Detaches and releases the two language objects of a document.
void ReleaseLanguagePair(IParseTable *source, IParseTable *target) {
  for (IParseTable *side : {source, target}) {
    if (!side) continue;
    // The language object can outlive the document in the languages cache, so it must let go of
    // the error list that was its host. GetLanguage attaches a host again when it reuses the
    // object.
    SetHostOf(side, nullptr);
    side->Release();
  }
}

}  // namespace

struct CProcessFiles::Impl {
  explicit Impl(CProcessFiles *owner) : owner(owner) {}

  CProcessFiles *owner;
  IErrorList *list = nullptr;
  ILogFile *log = nullptr;
  std::vector<IImportFilter *> importFilters;
  std::vector<IProcessSegments *> checks;
  std::vector<IProcessFile *> fileProcessors;
  std::vector<IProcessFilter *> segmentFilters;
  std::vector<IPostProcess *> postProcessors;
  std::vector<PROCESS_BLOCKED> blocked;
  // Cache of the last two language objects, with one reference each. GetLanguage fills it, and it
  // lasts across documents until BeginRun, EndRun or a third language empties it.
  IParseTable *languages[2] = {nullptr, nullptr};
  IResolveLanguage *resolver = nullptr;
  iProgProcess *progress = nullptr;

  IProgress *Progress() const { return progress; }

  // ---- log and entries ----
  void Log(int code) {
    // Codes tell where a run failed: 101 and 102 come from BeginRun, 103 to 106 from GetLanguage.
    // Code 104 is written as "1:104" after the label.
    if (!log) return;
    std::u16string line = CoreTexts().GetString(IDS_LOG_ERROR, u"Error: ");
    line += u"1:" + DecimalText(code);
    log->Write(kLogError, line.c_str(), static_cast<LONG>(line.size()));
  }

  void AddEntry(ERROR_INFO &info) {
    if (!list) return;
    // Entries are also added from catch blocks, so an exception from the error list ends here
    // instead of leaving the handler and the run.
    try {
      list->AddError(&info);
    } catch (...) {
    }
  }

  // A failure inside a run: "Process files" with the title of the plug-in being called.
  void AddFailure(IUnknown *plugin, bool withSegment, ULONG segment, int step) {
    // The step numbers set in SegmentLoop end up in the message. For a plug-in titled Numbers that
    // throws in segment 4 at step 12 it reads: throw{}catch(){} "Numbers" $[4] @ 12. A null
    // plug-in simply leaves the title out.
    std::u16string title = PageTitle(plugin);
    std::u16string message = u"throw{}catch(){} ";
    if (!title.empty()) message += u"\"" + title + u"\" ";
    if (withSegment) message += u"$[" + DecimalText(segment) + u"] @ " + DecimalText(step);
    message += u"\r\n";
    ERROR_INFO info{};
    info.size = sizeof(info);
    info.flags = ERRINFO_ERRORTYPE | ERRINFO_MESSAGE | ERRINFO_WEIGHT;
    if (withSegment) {
      info.flags |= ERRINFO_SEGMENT;
      info.segment = static_cast<int32_t>(segment);
    }
    info.errorType = CoreTexts().GetString(IDS_RUN_PROCESSFILES, u"Process files");
    info.message = message.c_str();
    info.weight = 100;
    AddEntry(info);
  }

  // A call into a plug-in or filter outside the segment loop: an exception becomes a
  // failure entry without segment and the run goes on.
  template <class F>
  HRESULT Call(IUnknown *plugin, F body) {
    // The body's own result is passed through, so callers that care must still test it;
    // E_UNEXPECTED stands for an exception that has already been reported.
    try {
      return body();
    } catch (...) {
      AddFailure(plugin, false, 0, -1);
      return E_UNEXPECTED;
    }
  }

  void ReleaseLanguages() {
    for (IParseTable *&l : languages) {
      if (l) l->Release();
      l = nullptr;
    }
  }

  // ---- the run ----
  void BeginRun(IErrorList *errorList);
  void EndRun();
  void PostProcess();
  HRESULT ProcessDocument(const PROCESS_FILE &file);
  void SegmentLoop(const PROCESS_FILE &file, IImportFilter *filter, IImportSegmentInfo *segmentInfo, IMalloc *heap,
                   IParseTable *source, IParseTable *target, SEGMENT_DATA &data);
  bool FilterSegment(ULONG index, IImportSegmentInfo *info, SEGMENT_DATA &data);
  LONG ScoreImportFilter(IImportFilter *filter, const WCHAR *sourcePath, const WCHAR *targetPath);
};

// ---- construction and lists --------------------------------------------------------

CProcessFiles::CProcessFiles() : impl(new Impl(this)) {}

CProcessFiles::~CProcessFiles() {
  if (impl->progress) {
    // The progress object may still be referenced by a plug-in or filter, so it is detached from
    // this driver before the reference is dropped.
    impl->progress->Detach();
    impl->progress->Release();
  }
  ReleaseAll(impl->importFilters);
  ReleaseAll(impl->checks);
  ReleaseAll(impl->fileProcessors);
  ReleaseAll(impl->segmentFilters);
  ReleaseAll(impl->postProcessors);
  for (PROCESS_BLOCKED &b : impl->blocked) {
    b.plugin->Release();
    b.info->Release();
  }
  impl->ReleaseLanguages();
  if (impl->resolver) impl->resolver->Release();
  if (impl->list) impl->list->Release();
  if (impl->log) impl->log->Release();
  // The window thread waits on the cancel event, so it is stopped before the handle is closed.
  Stop();
  if (cancelEvent) CloseHandle(cancelEvent);
  delete impl;
}

void CProcessFiles::SetImportFilters(IImportFilter *const *f, ULONG n) { Replace(impl->importFilters, f, n); }
void CProcessFiles::SetCheckPlugins(IProcessSegments *const *p, ULONG n) { Replace(impl->checks, p, n); }
void CProcessFiles::SetFileProcessors(IProcessFile *const *p, ULONG n) { Replace(impl->fileProcessors, p, n); }
void CProcessFiles::SetSegmentFilters(IProcessFilter *const *f, ULONG n) { Replace(impl->segmentFilters, f, n); }
void CProcessFiles::SetPostProcessors(IPostProcess *const *p, ULONG n) { Replace(impl->postProcessors, p, n); }

void CProcessFiles::AttachLog(ILogFile *log) {
  // AddRef comes first, so attaching the log that is already attached does not destroy it.
  if (log) log->AddRef();
  if (impl->log) impl->log->Release();
  impl->log = log;
}

// ---- progress and cancel -----------------------------------------------------------

HRESULT CProcessFiles::StartProgress(HWND owner, BOOL workerThread, IUnknown *frameHost) {
  flags = workerThread ? (flags | kWorkerThread) : (flags & ~kWorkerThread);
  if (cancelEvent) CloseHandle(cancelEvent);
  // A manual-reset event: once Cancel sets it, it stays set, and each later poll in IsCancelled
  // sees the cancel. An auto-reset event would be cleared by the first successful wait.
  cancelEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  runEnded.store(false);
  // Zero turns KeepAnswering off. It is needed only when the run occupies the thread that owns the
  // windows, not on a worker thread or without a user interface.
  answeringThread = workerThread || (flags & kNoUserInterface) ? 0 : GetCurrentThreadId();
  lastAnswer = GetTickCount();
  if (!(flags & kNoUserInterface)) Start(owner, 1, cancelEvent, frameHost);
  return S_OK;
}

void CProcessFiles::KeepAnswering() {
  if (!answeringThread || answeringThread != GetCurrentThreadId()) return;
  const DWORD now = GetTickCount();
  // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 it
  // gives 0x20, which is 32 milliseconds.
  if (now - lastAnswer < kAnswerEvery) return;
  // Taking the paints answers the sent messages first; a bounded number per turn, so that a
  // window that invalidates itself while it paints cannot hold the run.
  MSG msg;
  for (int n = 0; n < 64 && PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE); ++n) DispatchMessageW(&msg);
  lastAnswer = GetTickCount();
}

void CProcessFiles::StopProgress() {
  answeringThread = 0;
  // The window thread waits on the cancel event: it goes first.
  Stop();
  if (cancelEvent) {
    CloseHandle(cancelEvent);
    cancelEvent = nullptr;
  }
  if (impl->log) {
    impl->log->Release();
    impl->log = nullptr;
  }
}

// Only raises the signal; the run notices it before its next document or segment. A plug-in call
// in progress is not interrupted.
void CProcessFiles::Cancel() {
  if (cancelEvent) SetEvent(cancelEvent);
}

bool CProcessFiles::IsCancelled() const {
  if (runEnded.load()) return true;
  // Without an event the answer is "cancelled", so StartProgress must come before Run or no
  // document is processed. The zero timeout makes this a poll that never blocks.
  return !cancelEvent || WaitForSingleObject(cancelEvent, 0) != WAIT_TIMEOUT;
}

// ---- the run -----------------------------------------------------------------------

HRESULT CProcessFiles::Run(IDispatch *project, IErrorList *list, BOOL) {
  if (!project || !list) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    runEnded.store(false);
    // A progress object left from an earlier run is detached and released before a new one takes
    // its place.
    if (impl->progress) {
      impl->progress->Detach();
      impl->progress->Release();
      impl->progress = nullptr;
    }
    if (!(flags & kNoUserInterface)) {
      impl->progress = new iProgProcess(this);
      // A run on the windows' thread answers its progress window too: either can be stopped.
      ShowCancel(true);
    }
    const INT count = ProjectDocumentCount(project);
    IErrorSummarySet *summary = nullptr;
    // The summary is optional: a list without this interface is still checked, just without a
    // record of its files.
    if (FAILED(list->QueryInterface(IID_IErrorSummarySet, reinterpret_cast<void **>(&summary)))) summary = nullptr;
    if (summary) summary->Reset();
    impl->BeginRun(list);
    for (INT i = 0; i < count; ++i) {
      KeepAnswering();
      if (IsCancelled()) break;
      PROCESS_FILE file;
      file.mask = 0x7;
      // A document that cannot be read is passed over without an entry, and the loop goes on with
      // the next one.
      if (!ReadProjectDocument(project, i, file)) continue;
      {
        // The project may name the import filter for this document. If the call fails or the text
        // is no class id, GUID_NULL stays, and OpenImportFilter chooses by score instead.
        CDispCall call(project, u"ImportPlugin");
        call.AddString(file.source.Text());
        String text;
        if (FAILED(call.CallString(text)) || FAILED(CLSIDFromString(text.Text(), &file.filterClass)))
          file.filterClass = GUID_NULL;
      }
      {
        CDispCall call(project, u"ImportFlags");
        call.AddString(file.source.Text());
        INT flagsValue = 0;
        file.importFlags = SUCCEEDED(call.CallInt(&flagsValue)) ? flagsValue : 0;
      }
      // The summary gets the languages the project states; the filter is not open yet and may
      // report others in ProcessDocument.
      if (summary) summary->AddFile(file.source.Text(), file.TargetOrNull(), file.sourceLcid, file.targetLcid);
      impl->ProcessDocument(file);
    }
    impl->EndRun();
    // From here on IsCancelled answers true, so a caller that still polls it stops. StartProgress
    // or the next Run clears the flag.
    runEnded.store(true);
    if (impl->progress) {
      impl->progress->Release();
      impl->progress = nullptr;
    }
    if (summary) summary->Release();
    return S_OK;
  });
}

void CProcessFiles::Impl::BeginRun(IErrorList *errorList) {
  // Drops the language objects cached by an earlier run, since this run may come with another
  // resolver.
  ReleaseLanguages();
  // The new list is referenced before the old one is released, so running twice with the same list
  // is fine.
  if (errorList) errorList->AddRef();
  if (list) list->Release();
  list = errorList;
  if (list) {
    if (resolver) resolver->Release();
    resolver = nullptr;
    IHostDepends *depends = nullptr;
    if (SUCCEEDED(list->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&depends))) && depends) {
      // The resolver comes from the error list's host. Without one the run goes on, but
      // GetLanguage can then serve only languages that are already cached, and the cache was just
      // emptied.
      if (FAILED(depends->QueryHostInterface(IID_IResolveLanguage, reinterpret_cast<void **>(&resolver))) ||
          !resolver) {
        resolver = nullptr;
        Log(101);
      }
      depends->Release();
    }
  } else {
    Log(102);
  }
  // The filters receive a copy of the array, so nothing they do with it can change checks. They
  // learn the plug-ins before the first BeginRun call.
  std::vector<IProcessSegments *> run = checks;
  for (IProcessFilter *f : segmentFilters)
    if (f) Call(f, [&] { return f->SetRunPlugins(run.data(), static_cast<DWORD>(run.size())); });
  for (IProcessSegments *p : checks)
    if (p) Call(p, [&] { return p->BeginRun(list, Progress()); });
}

void CProcessFiles::Impl::EndRun() {
  // Runs after a cancel too, so that each plug-in that was sent BeginRun is also sent EndRun.
  for (IProcessSegments *p : checks)
    if (p) Call(p, [&] { return p->EndRun(Progress()); });
  // A cancel (or a run without cancel event) applies no post-processor.
  if (!owner->cancelEvent || WaitForSingleObject(owner->cancelEvent, 0) == WAIT_TIMEOUT) PostProcess();
  // The list reference is dropped only now because the plug-ins' EndRun and the post-processing
  // may still add entries.
  if (list) list->Release();
  list = nullptr;
  ReleaseLanguages();
  // The cancel event stays until StopProgress: the window thread may still wait on it.
  ReleaseAll(importFilters);
  // Import filters and check plug-ins serve a single run and must be set again before the next.
  // File processors, segment filters and post-processors stay.
  ReleaseAll(checks);
}

// Works in two passes: all post-processors are started before the first one filters entries. It
// needs the list's internal interface and does nothing without it.
void CProcessFiles::Impl::PostProcess() {
  if (!list) return;
  viErrorList *internal = nullptr;
  if (FAILED(list->QueryInterface(IID_viErrorList, reinterpret_cast<void **>(&internal))) || !internal) return;
  // Taken by reference so that the slot itself becomes null. A post-processor that does not answer
  // S_OK is left out here and in later runs until SetPostProcessors fills the list again.
  for (IPostProcess *&p : postProcessors) {
    if (!p) continue;
    if (Call(p, [&] { return p->BeginPostProcess(list, Progress()); }) != S_OK) {
      p->Release();
      p = nullptr;
    }
  }
  for (IPostProcess *p : postProcessors)
    if (p) Call(p, [&] { return internal->FilterEntries(p, Progress()); });
  internal->Release();
}

// ---- one document ------------------------------------------------------------------

HRESULT CProcessFiles::Impl::ProcessDocument(const PROCESS_FILE &file) {
  // Read once, so that all status texts of this document follow the same decision.
  const bool window = owner->WindowThreadRunning();
  auto text = [&](UINT number) {
    if (window) owner->SetText(CoreTexts().GetString(number));
  };
  if (window) {
    CPrintParam parameters;
    parameters.AddString(file.source.Text());
    owner->SetText(CoreTexts().FormatString(IDS_RUN_IMPORTFILE, parameters));
  }
  const WCHAR *targetPath = file.TargetOrNull();
  IImportFilter *filter = nullptr;
  IErrorInfo *error = nullptr;
  HRESULT hr = owner->OpenImportFilter(file.source.Text(), targetPath, file.sourceLcid, file.targetLcid,
                                       &file.filterClass, &filter, &error);
  if (FAILED(hr) || !filter) {
    // These strings must outlive AddEntry, because info holds only pointers into them.
    std::u16string message, value;
    DescribeImportFailure(file.source.Text(), targetPath, hr, error, message, value);
    if (error) error->Release();
    ERROR_INFO info{};
    info.size = sizeof(info);
    info.flags = ERRINFO_ERRORTYPE | ERRINFO_MESSAGE | ERRINFO_VALUE | ERRINFO_WEIGHT | ERRINFO_SOURCEFILE |
                 ERRINFO_ERRORID;
    info.errorType = CoreTexts().GetString(IDS_IMPORT_ERROR);
    info.message = message.c_str();
    info.value = value.c_str();
    info.weight = 100;
    info.sourceFile = file.source.Text();
    info.errorId = u"2.2.2.1";
    AddEntry(info);
    if (filter) filter->Release();
    return E_FAIL;
  }
  Call(list, [&] { return list->BeginFile(file.source.Text(), targetPath, filter); });

  // Segment texts, marks and class words of this document come from this heap. It is released only
  // after SegmentLoop has freed them.
  auto *heap = new iMallocHeapCache<8>;
  SEGMENT_DATA data{};
  data.size = sizeof(data);
  // The count serves only the progress display and stays 0 when the call fails. SegmentLoop ends
  // when the filter delivers no further segment, not at this number.
  ULONG count = 0;
  Call(filter, [&] { return filter->GetSegmentCount(&count); });
  owner->SetPosition(0, count);
  IImportSegmentInfo *segmentInfo = nullptr;
  if (FAILED(filter->QueryInterface(IID_IImportSegmentInfo, reinterpret_cast<void **>(&segmentInfo))))
    segmentInfo = nullptr;
  viErrorList *internal = nullptr;
  if (FAILED(list->QueryInterface(IID_viErrorList, reinterpret_cast<void **>(&internal)))) internal = nullptr;

  LCID sourceLcid = 0, targetLcid = 0;
  hr = Call(filter, [&] { return filter->GetLanguages(resolver, &sourceLcid, &targetLcid); });
  if (FAILED(hr)) {
    sourceLcid = file.sourceLcid;
    targetLcid = file.targetLcid;
  } else {
    // Each side falls back by itself. If the filter reports 1033 and 0 while the project says 1031
    // and 1036, the result is 1033 and 1036.
    if (!sourceLcid) sourceLcid = file.sourceLcid;
    if (!targetLcid) targetLcid = file.targetLcid;
  }

  IParseTable *source = nullptr, *target = nullptr;
  bool checked = false;
  // Reached only when filter and project both lack a language. If both sides are missing, the same
  // record is added twice, each time with its own message.
  if (!sourceLcid || !targetLcid) {
    ERROR_INFO info{};
    info.size = sizeof(info);
    info.flags = ERRINFO_ERRORTYPE | ERRINFO_MESSAGE | ERRINFO_WEIGHT | ERRINFO_SOURCEFILE | ERRINFO_TARGETFILE;
    info.errorType = CoreTexts().GetString(IDS_IMPORT_ERROR);
    info.weight = 100;
    info.sourceFile = file.source.Text();
    info.targetFile = targetPath ? targetPath : file.source.Text();
    if (!sourceLcid) {
      info.message = CoreTexts().GetString(IDS_NO_SOURCE_LANGUAGE);
      AddEntry(info);
    }
    if (!targetLcid) {
      info.message = CoreTexts().GetString(IDS_NO_TARGET_LANGUAGE);
      AddEntry(info);
    }
    if (internal) internal->Release();
    if (segmentInfo) segmentInfo->Release();
    heap->Release();
    filter->Release();
    return E_FAIL;
  }

  text(IDS_RUN_LOADLANGUAGES);
  if (internal) internal->SetLanguages(static_cast<int>(sourceLcid), static_cast<int>(targetLcid));
  IUnknown *host = list;
  // The source may already be held when the target fails. Both start as null, and
  // ReleaseLanguagePair skips a null side, so the common exit handles each case.
  if (FAILED(owner->GetLanguage(host, resolver, sourceLcid, IID_IParseTable, reinterpret_cast<void **>(&source))) ||
      !source ||
      FAILED(owner->GetLanguage(host, resolver, targetLcid, IID_IParseTable, reinterpret_cast<void **>(&target))) ||
      !target) {
    std::u16string message = u"cannot initialize languages (" + DecimalText(sourceLcid) + u")|(" +
                              DecimalText(targetLcid) + u")";
    ERROR_INFO info{};
    info.size = sizeof(info);
    info.flags = ERRINFO_ERRORTYPE | ERRINFO_MESSAGE;
    info.errorType = u"exception";
    info.message = message.c_str();
    AddEntry(info);
  } else {
    checked = true;
  }

  if (checked) {
    // The filter gets its parsers before BeginProcessing and before the first GetSegment.
    Call(filter, [&] { return filter->SetParsers(source, target); });
    text(IDS_RUN_INITLANGUAGE);
    for (IProcessSegments *p : checks)
      if (p) Call(p, [&] { return p->SetLanguages(source, target); });
    text(IDS_RUN_INITCHECKS);
    blocked.clear();
    for (IProcessSegments *p : checks) {
      if (!p) continue;
      if (Call(p, [&] { return p->BeginFile(list, Progress()); }) != S_OK) continue;
      IProcessSegmentsInfo *info = nullptr;
      if (FAILED(p->QueryInterface(IID_IProcessSegmentsInfo, reinterpret_cast<void **>(&info))) || !info) continue;
      LONG bits = 0;
      // Plug-ins that set bit 1 want the held-back segments as well. The info reference moves into
      // blocked together with an extra one on the plug-in; otherwise info is released at once.
      if (Call(p, [&] { return info->GetFlags(1, &bits); }) == S_OK && (bits & 1)) {
        p->AddRef();
        blocked.push_back(PROCESS_BLOCKED{p, info, bits});
      } else {
        info->Release();
      }
    }
    Call(filter, [&] { return filter->BeginProcessing(list, Progress()); });
    text(IDS_RUN_CHECKSEGMENTS);
    // data.filter carries its own reference while plug-ins can see it; it is given back right
    // after the loop.
    filter->AddRef();
    data.filter = filter;
    for (IParseTable *side : {source, target}) {
      IParserStatistic *statistic = nullptr;
      if (SUCCEEDED(side->QueryInterface(IID_IParserStatistic, reinterpret_cast<void **>(&statistic))) &&
          statistic) {
        // The language objects can come from the cache with the counts of the previous document,
        // so counting starts again at 0. The totals are read after the loop.
        statistic->ResetWordCount(0);
        statistic->Release();
      }
    }

    SegmentLoop(file, filter, segmentInfo, heap, source, target, data);

    data.filter->Release();
    data.filter = nullptr;
    text(IDS_RUN_CLOSING);
    Call(filter, [&] { return filter->EndProcessing(Progress()); });
    for (IProcessSegments *p : checks)
      if (p) Call(p, [&] { return p->EndFile(Progress()); });

    IErrorListReport *report = nullptr;
    if (SUCCEEDED(list->QueryInterface(IID_IErrorListReport, reinterpret_cast<void **>(&report))) && report) {
      // Kind 1 is the source and kind 2 the target; the counter moves on even when a side has no
      // statistic.
      LONG kind = 1;
      for (IParseTable *side : {source, target}) {
        ULONG words = 0;
        IParserStatistic *statistic = nullptr;
        if (SUCCEEDED(side->QueryInterface(IID_IParserStatistic, reinterpret_cast<void **>(&statistic))) &&
            statistic) {
          if (FAILED(statistic->GetWordCount(&words))) words = 0;
          statistic->Release();
        }
        ULONG kept = 0;
        report->GetWordCount(&kept, kind);
        // The report keeps totals over the documents: with 120 words kept and 80 in this document,
        // 200 is stored.
        report->SetWordCount(kept + words, kind);
        ++kind;
      }
      report->Release();
    }
  }

  ReleaseLanguagePair(source, target);
  if (internal) internal->Release();
  heap->Release();
  // File processors work on the file itself, so they run even when the languages could not be made
  // and no segment was checked.
  for (IProcessFile *p : fileProcessors)
    if (p) Call(p, [&] { return p->ProcessFile(file.source.Text(), list, Progress()); });
  filter->Release();
  if (segmentInfo) segmentInfo->Release();
  for (PROCESS_BLOCKED &b : blocked) {
    b.plugin->Release();
    b.info->Release();
  }
  // The references were released just above. Leaving the entries would make the destructor or the
  // next document release them a second time.
  blocked.clear();
  return S_OK;
}

// Answers true when the segment goes to the check plug-ins. Without segment filters it returns
// before reading properties, so stateBits and matchValue in data stay untouched.
bool CProcessFiles::Impl::FilterSegment(ULONG index, IImportSegmentInfo *info, SEGMENT_DATA &data) {
  if (segmentFilters.empty()) return true;
  // Without segment information the filters are still asked, but with null properties, and must
  // judge by the segment data alone.
  if (!info) return owner->TestSegment(nullptr, &data) != 0;
  SEGMENT_PROPERTIES properties{};
  ReadSegmentProperties(index, info, &properties);
  data.stateBits = properties.state;
  // A match value counts only when its flag says it is present; -1 marks a missing one, so it
  // differs from a true match of 0.
  data.matchValue = (properties.flags & SEGPROP_MATCH) ? properties.match : -1;
  return owner->TestSegment(&properties, &data) != 0;
}

// Fetches, classifies, filters and checks one segment per round, until the filter has no more or
// the run is cancelled. An exception ends the loop for this document only: it becomes one entry,
// and ProcessDocument goes on with closing.
void CProcessFiles::Impl::SegmentLoop(const PROCESS_FILE &file, IImportFilter *filter, IImportSegmentInfo *segmentInfo,
                                      IMalloc *heap, IParseTable *source, IParseTable *target, SEGMENT_DATA &data) {
  const bool notChecked = (file.importFlags & kImportNotChecked) != 0;
  int step = -1;
  IUnknown *calling = nullptr;
  ULONG i = 0;
  // Declared outside the try block so that the handler can free what a round still held. A pointer
  // is set to null once its block is freed or handed on, which prevents a second free.
  WCHAR *sourceText = nullptr, *targetText = nullptr;
  DWORD *sourceMarks = nullptr, *targetMarks = nullptr;
  DWORD *sourceClasses = nullptr, *targetClasses = nullptr;
  try {
    for (;; ++i) {
      if (owner->IsCancelled()) break;
      step = 0;
      calling = nullptr;
      sourceText = targetText = nullptr;
      sourceMarks = targetMarks = nullptr;
      sourceClasses = targetClasses = nullptr;
      // A failure or a missing text is the normal end of the document. An empty segment must
      // therefore come as an empty string, not as null. The blocks already delivered are freed
      // before leaving.
      if (FAILED(filter->GetSegment(i, heap, &sourceText, &sourceMarks, &targetText, &targetMarks)) ||
          !sourceText || !targetText) {
        if (sourceText) heap->Free(sourceText);
        if (targetText) heap->Free(targetText);
        if (sourceMarks) heap->Free(sourceMarks);
        if (targetMarks) heap->Free(targetMarks);
        break;
      }
      owner->SetSegmentPosition(i);
      owner->KeepAnswering();
      data.index = i;
      data.sourceClasses = data.targetClasses = nullptr;
      ULONG sourceLength = 0, targetLength = 0;
      bool classified = SUCCEEDED(source->ClassifyText(sourceText, -1, heap, &sourceClasses, &sourceLength)) &&
                        SUCCEEDED(target->ClassifyText(targetText, -1, heap, &targetClasses, &targetLength));
      // When one side cannot be classified, the segment is skipped without an entry. Its class
      // words are freed here, its texts and marks below, and the loop goes on.
      if (!classified) {
        step = 2;
        if (sourceClasses) heap->Free(sourceClasses);
        if (targetClasses) heap->Free(targetClasses);
        sourceClasses = targetClasses = nullptr;
      } else {
        // The filter's marks go into the class words.
        auto merge = [&](DWORD *&classes, DWORD *&marks, ULONG length) {
          if (classes && marks) {
            // The bits are joined, not replaced: class word 0x4 with mark 0x1 gives 0x5. length
            // comes from ClassifyText, so the marks must cover at least that many entries.
            for (ULONG k = 0; k < length; ++k) classes[k] |= marks[k];
            heap->Free(marks);
            marks = nullptr;
          } else if (marks) {
            // Without class words the marks array takes their place. Only the pointer moves, so it
            // is later freed as class words and not again as marks.
            classes = marks;
            marks = nullptr;
          }
        };
        merge(sourceClasses, sourceMarks, sourceLength);
        merge(targetClasses, targetMarks, targetLength);
        data.source = sourceText;
        data.target = targetText;
        data.sourceClasses = sourceClasses;
        data.targetClasses = targetClasses;
        data.sourceLength = sourceLength;
        data.targetLength = targetLength;
        data.blocked = 0;
        // In a document marked as not checked the segment filters are not even asked, because the
        // first operand already decides.
        bool through = !notChecked && FilterSegment(i, segmentInfo, data);
        if (through) {
          step = 12;
          for (IProcessSegments *p : checks) {
            if (!p) continue;
            // Remembered so that the handler can name the plug-in that threw. It is reset after
            // the loop so that a later failure is not blamed on the last plug-in.
            calling = p;
            p->ProcessSegment(&data);
          }
        } else if (!blocked.empty()) {
          // Tells the plug-in why it gets the segment: 1 when the whole document is not checked, 0
          // when a segment filter held this one back.
          data.blocked = notChecked ? 1 : 0;
          step = 12;
          for (PROCESS_BLOCKED &b : blocked) {
            calling = b.plugin;
            // Must come before ProcessSegment, so that the plug-in already knows the source of the
            // segment information. The pointer is null when the filter offers none.
            b.info->SetSegmentInfo(1, segmentInfo);
            b.plugin->ProcessSegment(&data);
          }
        }
        calling = nullptr;
        step = 13;
        heap->Free(sourceClasses);
        sourceClasses = nullptr;
        step = 14;
        heap->Free(targetClasses);
        targetClasses = nullptr;
      }
      // data lives for the whole document, so its pointers are cleared before the texts they point
      // to are freed.
      data.source = data.target = nullptr;
      data.sourceClasses = data.targetClasses = nullptr;
      step = 3;
      heap->Free(sourceText);
      sourceText = nullptr;
      step = 4;
      heap->Free(targetText);
      targetText = nullptr;
      step = 5;
      if (sourceMarks) heap->Free(sourceMarks);
      sourceMarks = nullptr;
      step = 6;
      if (targetMarks) heap->Free(targetMarks);
      targetMarks = nullptr;
      // Between two rounds no step is active; a failure reported with -1 therefore did not happen
      // inside the handling of a segment.
      step = -1;
    }
  } catch (...) {
    // calling is null unless a check plug-in was running, so exceptions from the filter or the
    // languages are reported without a title.
    AddFailure(calling, true, i, step);
    // What the round held goes back to the heap.
    for (void *block : {static_cast<void *>(sourceText), static_cast<void *>(targetText),
                        static_cast<void *>(sourceMarks), static_cast<void *>(targetMarks),
                        static_cast<void *>(sourceClasses), static_cast<void *>(targetClasses)})
      if (block) heap->Free(block);
    data.source = data.target = nullptr;
    data.sourceClasses = data.targetClasses = nullptr;
  }
}

// ---- segment filters ---------------------------------------------------------------

int CProcessFiles::TestSegment(SEGMENT_PROPERTIES *properties, SEGMENT_DATA *data) {
  for (IProcessFilter *f : impl->segmentFilters)
    if (f && f->SkipSegment(properties, data) == S_FALSE) return 0;
  return 1;
}

int CProcessFiles::TestSegmentData(SEGMENT_DATA *data) {
  for (IProcessFilter *f : impl->segmentFilters)
    if (f && f->SkipSegmentRecord(data) == S_FALSE) return 0;
  return 1;
}

// ---- import filter choice, chains, languages, single segment ----------------------

LONG CProcessFiles::Impl::ScoreImportFilter(IImportFilter *filter, const WCHAR *sourcePath, const WCHAR *targetPath) {
  IOptionalElement *optional = nullptr;
  if (SUCCEEDED(filter->QueryInterface(IID_IOptionalElement, reinterpret_cast<void **>(&optional))) && optional) {
    bool off = optional->IsChecked() == S_FALSE || optional->IsEnabled() == S_FALSE;
    optional->Release();
    if (off) return 0;
  }
  LONG score = 0;
  HRESULT hr;
  if (targetPath && *targetPath) {
    IImportFilterPair *pair = nullptr;
    if (FAILED(filter->QueryInterface(IID_IImportFilterPair, reinterpret_cast<void **>(&pair))) || !pair) return 0;
    hr = pair->IsPair(sourcePath, targetPath, &score);
    pair->Release();
  } else {
    hr = filter->CanOpen(sourcePath, &score);
  }
  return hr == S_OK ? score : 0;
}

// Chooses a filter, opens the document with it and hands out the filter, wrapped in a chain if the
// segment filters provide one. On success the caller owns one reference in out. On failure out
// stays null, and error may hold the filter's reason, which the caller releases.
HRESULT CProcessFiles::OpenImportFilter(const WCHAR *sourcePath, const WCHAR *targetPath, LCID sourceLcid,
                                        LCID targetLcid, const CLSID *filterClass, IImportFilter **out,
                                        IErrorInfo **error) {
  if (!sourcePath || !out) return E_POINTER;
  *out = nullptr;
  if (error) *error = nullptr;
  return Guarded([&]() -> HRESULT {
    const bool named = filterClass && !IsEqualGuid(*filterClass, GUID_NULL);
    IImportFilter *chosen = nullptr;
    LONG best = 0;
    for (IImportFilter *f : impl->importFilters) {
      if (!f) continue;
      if (named) {
        IPersist *persist = nullptr;
        CLSID id = GUID_NULL;
        if (SUCCEEDED(f->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist))) && persist) {
          persist->GetClassID(&id);
          persist->Release();
        }
        if (IsEqualGuid(id, *filterClass)) {
          // A filter named by class id is taken without scoring, even if it is switched off. If
          // none in the list has that id, there is no fallback to the scores.
          chosen = f;
          break;
        }
        continue;
      }
      LONG score = impl->ScoreImportFilter(f, sourcePath, targetPath);
      // Strictly greater, so the earlier filter wins a tie: scores of 50, 80 and 80 choose the
      // second.
      if (score > 0 && score > best) {
        best = score;
        chosen = f;
      }
    }
    if (!chosen) return E_NOINTERFACE;
    // The languages are set before opening, so the filter already has them while it reads the
    // file.
    chosen->SetLanguages(sourceLcid, targetLcid);
    HRESULT hr;
    IProgress *progress = impl->progress;
    if (targetPath && *targetPath) {
      IImportFilterPair *pair = nullptr;
      if (FAILED(chosen->QueryInterface(IID_IImportFilterPair, reinterpret_cast<void **>(&pair))) || !pair)
        return E_NOINTERFACE;
      hr = pair->OpenPair(sourcePath, targetPath, progress);
      pair->Release();
    } else {
      hr = chosen->Open(sourcePath, progress);
    }
    // A filter that answers S_FALSE did not open the document (the pair filter's answer for
    // a source it cannot read): that is a failure too, not a document without segments.
    if (hr != S_OK) {
      if (error && FAILED(chosen->QueryInterface(IID_IErrorInfo, reinterpret_cast<void **>(error)))) *error = nullptr;
      return FAILED(hr) ? hr : E_FAIL;
    }
    IImportFilter *chain = nullptr;
    if (BuildFilterChain(chosen, &chain) == S_OK && chain) {
      // The chain stores the languages for itself and passes them on, so the wrapped filter
      // receives them a second time.
      chain->SetLanguages(sourceLcid, targetLcid);
      *out = chain;
    } else {
      // chosen was only borrowed from the importFilters list, while the caller releases what it
      // gets. EndRun also empties that list.
      chosen->AddRef();
      *out = chosen;
    }
    return S_OK;
  });
}

// Collects the segment filters that can also act as import filter chains. E_FAIL means that there
// is none, and OpenImportFilter then uses the plain filter.
HRESULT CProcessFiles::BuildFilterChain(IUnknown *filterObject, IImportFilter **out) {
  if (!filterObject || !out) return E_POINTER;
  *out = nullptr;
  IImportFilter *filter = nullptr;
  if (FAILED(filterObject->QueryInterface(IID_IImportFilter, reinterpret_cast<void **>(&filter))) || !filter)
    return E_POINTER;
  IImportFilterChain *head = nullptr;
  for (IProcessFilter *f : impl->segmentFilters) {
    if (!f) continue;
    IImportFilterChain *chain = nullptr;
    if (FAILED(f->QueryInterface(IID_IImportFilterChain, reinterpret_cast<void **>(&chain))) || !chain) continue;
    if (chain->SetInner(filter) == S_OK) {
      if (!head) {
        // The head keeps the reference from QueryInterface, which passes to the caller at the end;
        // for the other chains it is released at the bottom of the loop.
        head = chain;
        continue;
      }
      if (head->SetInner(chain) != S_OK) {
        head->Release();
        head = nullptr;
      }
    }
    chain->Release();
  }
  filter->Release();
  if (!head) return E_FAIL;
  *out = head;
  return S_OK;
}

// Looks in the two cache slots first and creates a language object only when neither matches, so
// documents in the same languages share their parsers. The caller gets its own reference besides
// the one the cache holds.
HRESULT CProcessFiles::GetLanguage(IUnknown *host, IUnknown *resolverObject, LCID lcid, REFIID riid, void **object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  for (IParseTable *cached : impl->languages) {
    if (!cached) continue;
    DWORD value = 0;
    if (SUCCEEDED(cached->GetLocaleInt(1, &value)) && value == lcid) {
      // A cached object lost its host in ReleaseLanguagePair at the end of its last use, so it is
      // attached to the current one.
      SetHostOf(cached, host);
      return cached->QueryInterface(riid, object);
    }
  }
  if (!resolverObject) {
    impl->Log(106);
    return E_NOINTERFACE;
  }
  IInitParser *init = nullptr;
  if (FAILED(resolverObject->QueryInterface(IID_IInitParser, reinterpret_cast<void **>(&init))) || !init) {
    impl->Log(105);
    return E_NOINTERFACE;
  }
  IParseTable *created = nullptr;
  HRESULT hr = init->CreateParser(lcid, host, &created);
  init->Release();
  if (FAILED(hr) || !created) {
    impl->Log(104);
    return E_NOINTERFACE;
  }
  IParseTable *(&slots)[2] = impl->languages;
  if (!slots[0]) {
    // The reference from CreateParser moves into the slot without an AddRef.
    slots[0] = created;
  } else if (!slots[1]) {
    slots[1] = created;
  } else {
    // A third language empties both slots. With 1033 and 1031 cached, asking for 1036 leaves only
    // 1036 in the first slot. Objects that callers still use live on through the callers'
    // references.
    impl->ReleaseLanguages();
    slots[0] = created;
  }
  hr = created->QueryInterface(riid, object);
  if (FAILED(hr)) impl->Log(103);
  return hr;
}

// Checks one segment outside a run, with the language cache that runs use too. Class words that
// the caller did not supply are made here and taken out of data again before returning; supplied
// ones stay untouched.
HRESULT CProcessFiles::CheckSegment(IUnknown *host, IUnknown *resolverObject, IProcessSegments *plugin,
                                    SEGMENT_DATA *data, IUnknown *sink, IUnknown **result) {
  if (!plugin || !data) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    IParseTable *source = nullptr, *target = nullptr;
    if (FAILED(GetLanguage(host, resolverObject, data->sourceLcid, IID_IParseTable,
                           reinterpret_cast<void **>(&source))) ||
        FAILED(GetLanguage(host, resolverObject, data->targetLcid, IID_IParseTable,
                           reinterpret_cast<void **>(&target)))) {
      if (source) source->Release();
      return E_FAIL;
    }
    auto *heap = new iMallocHeapCache<8>;
    plugin->SetLanguages(source, target);
    // Remember which arrays were made here, since only those may be freed with this heap.
    DWORD *madeSource = nullptr, *madeTarget = nullptr;
    if (!data->sourceClasses && data->source) {
      ULONG length = 0;
      if (SUCCEEDED(source->ClassifyText(data->source, -1, heap, &madeSource, &length))) {
        data->sourceClasses = madeSource;
        data->sourceLength = length;
      }
    }
    if (!data->targetClasses && data->target) {
      ULONG length = 0;
      if (SUCCEEDED(target->ClassifyText(data->target, -1, heap, &madeTarget, &length))) {
        data->targetClasses = madeTarget;
        data->targetLength = length;
      }
    }
    // The plug-in is called only when both sides have class words. A side without text and without
    // supplied classes therefore leads to E_FAIL.
    HRESULT hr = data->sourceClasses && data->targetClasses ? plugin->CheckSegment(data, sink, result) : E_FAIL;
    if (madeSource) {
      heap->Free(madeSource);
      // The array is gone, so data must not keep pointing to it; a later call with the same data
      // then classifies the text again.
      data->sourceClasses = nullptr;
    }
    if (madeTarget) {
      heap->Free(madeTarget);
      data->targetClasses = nullptr;
    }
    heap->Release();
    ReleaseLanguagePair(source, target);
    return hr;
  });
}
