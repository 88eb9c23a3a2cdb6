// The check run driver: reads a project's documents, opens each with its import filter,
// classifies every segment with the language objects, asks the segment filters which
// segments are checked, hands them to the check plug-ins, and calls the file processors
// and, at the end of a run that was not cancelled, the post-processors.
//
// A run: set the five lists, StartProgress, Run (on the thread that runs the check),
// StopProgress. Cancel may come from any thread.
#pragma once
#include <atomic>
#include <interfaces/checkrun.h>
#include <interfaces/errorlist.h>
#include <interfaces/importfilter.h>
#include <interfaces/language.h>
#include <interfaces/logfile.h>
#include <win32/oleauto.h>
#include "progress.h"

struct PROCESS_BLOCKED;
class iProgProcess;

class CProcessFiles : public CProgressState {
 public:
  enum : DWORD { kNoUserInterface = 0x1, kWorkerThread = 0x2 };

  CProcessFiles();
  ~CProcessFiles();
  CProcessFiles(const CProcessFiles &) = delete;
  CProcessFiles &operator=(const CProcessFiles &) = delete;

  // Each replaces its list as a whole, one reference per entry.
  void SetImportFilters(IImportFilter *const *filters, ULONG count);
  void SetCheckPlugins(IProcessSegments *const *plugins, ULONG count);
  void SetFileProcessors(IProcessFile *const *processors, ULONG count);
  void SetSegmentFilters(IProcessFilter *const *filters, ULONG count);
  void SetPostProcessors(IPostProcess *const *processors, ULONG count);

  DWORD Flags() const { return flags; }
  void SetFlags(DWORD value) { flags = value; }
  // An optional log for the run's failures; released by StopProgress.
  void AttachLog(ILogFile *log);

  HRESULT StartProgress(HWND owner, BOOL workerThread, IUnknown *frameHost);
  void StopProgress();
  void Cancel();
  // E_INVALIDARG without project or error list; otherwise S_OK.
  HRESULT Run(IDispatch *project, IErrorList *list, BOOL workerThread);

  HRESULT OpenImportFilter(const WCHAR *sourcePath, const WCHAR *targetPath, LCID sourceLcid, LCID targetLcid,
                           const CLSID *filterClass, IImportFilter **filter, IErrorInfo **error);
  HRESULT BuildFilterChain(IUnknown *filter, IImportFilter **chain);
  HRESULT GetLanguage(IUnknown *host, IUnknown *resolver, LCID lcid, REFIID riid, void **object);
  HRESULT CheckSegment(IUnknown *host, IUnknown *resolver, IProcessSegments *plugin, SEGMENT_DATA *data,
                       IUnknown *sink, IUnknown **result);
  // 0 when a segment filter holds the segment back (locked), 1 otherwise.
  int TestSegment(SEGMENT_PROPERTIES *properties, SEGMENT_DATA *data);
  int TestSegmentData(SEGMENT_DATA *data);

  // For the run's progress object: the cancel state and the window's state.
  bool IsCancelled() const;
  // A run on the thread that owns the windows keeps them answering: now and then (every
  // kAnswerEvery ms) what other threads sent to it is answered (the progress
  // window's own thread asks the frame while it shows) and the windows' pending paints are
  // made. Input and posted messages stay queued until the run has ended. Nothing happens on
  // a worker thread or without a user interface.
  static constexpr DWORD kAnswerEvery = 100;
  void KeepAnswering();
  CProgressState &Progress() { return *this; }

 private:
  struct Impl;
  Impl *impl;
  DWORD flags = 0;
  HANDLE cancelEvent = nullptr;
  std::atomic<bool> runEnded{false};
  // The thread that started a run without a worker (0: none), and when it last answered.
  DWORD answeringThread = 0;
  DWORD lastAnswer = 0;
};
