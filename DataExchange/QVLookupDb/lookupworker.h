// CLookUpWorker: the background thread of one look-up connection. It loads what the record set
// object shows as four numbered jobs (0 the term-base list, 1 the field values, 2 the term list,
// 3 a marker that the condition page's view is up to date) from a message queue that drops
// repeated requests; a failed job is tried again up to four times. Callers wait on the changed
// event, which is set whenever a done bit changes; every access to the worker's data takes the
// worker mutex. A job holds it only to take its inputs and to hand over what it loaded, never
// while it waits for the server, so that readers never wait on a running job.
//
// Every wait is bounded. A wait for jobs gives up after the job time-out: the jobs still wanted
// then count as failed for good (the last error says that the server did not answer). Stopping
// the thread waits the stop time-out for it and then abandons the job in hand: the thread runs
// on with its own references and its own queue, and what it loads is dropped. Both are per-user
// settings (seconds) of HKCU\Software\Quorvix\LookUp: JobTimeout (default 60) and
// StopTimeout (default 5).
#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <win32/sync.h>
#include <win32/types.h>

#include "fieldvalues.h"
#include "lookupquery.h"
#include "lookuptables.h"
#include "objects/alloc.h"
#include "recordsetcombined.h"
#include "stringpool.h"
#include "tablefactory.h"
#include "threadhost.h"

using MESSAGE = DWORD;

// Numbers for the worker thread; a number already waiting is not queued twice.
class CMessageQueue {
 public:
  static constexpr MESSAGE kQuit = 18;

  CMessageQueue();
  ~CMessageQueue();
  CMessageQueue(const CMessageQueue &) = delete;
  CMessageQueue &operator=(const CMessageQueue &) = delete;

  // A further handle that ends a wait in Get (none: only messages do).
  void SetSecondHandle(HANDLE handle);
  void Post(MESSAGE number);
  // Waits for a message and takes it with every later copy: false when the second handle fired,
  // the wait failed or the number is the quit message.
  bool Get(MESSAGE *number);
  UINT Waiting();

 private:
  std::mutex lock;
  HANDLE event = nullptr;
  HANDLE second = nullptr;
  std::vector<MESSAGE> numbers;
};

class CLookUpWorker : public CErrorInfos {
 public:
  enum Job { kTermBases = 0, kFieldValues = 1, kTermList = 2, kMarker = 3, kJobs = 4 };
  static constexpr MESSAGE kFirstJobMessage = 1024;
  // The texts the term-list job reads.
  enum Text {
    kSourceCondition, kTargetCondition, kAttribute1, kAttribute2, kProhibitSource, kProhibitTarget,
    kCaseSensitiveSource, kCaseSensitiveTarget, kTexts
  };
  // What a wait answers.
  static constexpr DWORD kWaitDone = 0, kWaitEnded = 128, kWaitTimedOut = 258;
  // The result of a job that did not end within the job time-out.
  static constexpr HRESULT kTimedOut = HRESULT(0x800705B4);  // ERROR_TIMEOUT as an HRESULT

  CLookUpWorker();
  ~CLookUpWorker();
  CLookUpWorker(const CLookUpWorker &) = delete;
  CLookUpWorker &operator=(const CLookUpWorker &) = delete;

  // The worker mutex: held by every job for its whole run; readers of the worker's data hold it.
  std::unique_lock<std::recursive_mutex> Lock() { return std::unique_lock<std::recursive_mutex>(mutex); }

  void Request(int job);
  bool IsDone(int job);
  bool IsPending(int job);
  void Invalidate(int job);
  void DropTermList();
  void DropFieldValues();
  void DropMarker();
  void ResetAll();
  void SetLanguages(LONG source, LONG target);
  // A text that differs from the stored one is stored and makes the term list wanted again.
  void SetText(Text which, const WCHAR *text);
  void CloseGate();
  void OpenGate();
  // Stops the thread, turns every done job into a requested one and takes the new services.
  void SetServices(iTableFactory *factory, CStringPool *pool, IUnknown *log);
  void EnsureRunning();
  void Stop(const char16_t *reason);
  // Bounded by the job time-out: a job still running then has failed for good (kWaitTimedOut).
  DWORD WaitForJob(int job);
  // INFINITE (bounded by the job time-out, as WaitForJob) or a number of milliseconds (waited
  // once).
  DWORD WaitForAll(DWORD timeout);
  // The two bounds in milliseconds (the settings at creation; tests set them).
  void SetTimeouts(DWORD jobMs, DWORD stopMs) {
    jobTimeout = jobMs;
    stopTimeout = stopMs;
  }
  DWORD JobTimeout() const { return jobTimeout; }

  // ---- read under the worker mutex ----
  HRESULT Result(int job);
  LONG SourceLcid() const { return sourceLcid; }
  LONG TargetLcid() const { return targetLcid; }
  const std::u16string &TextOf(Text which) const { return texts[which]; }
  UINT TermBaseCount() const { return UINT(termBaseNames.size()); }
  const WCHAR *TermBaseName(UINT i) const { return termBaseNames[i]; }
  const WCHAR *TermBaseId(UINT i) const { return termBaseIds[i]; }
  iRecordSetCombined *Combined() const { return combined; }
  // Language 0 source, 1 target.
  ITableDataW *IndividualValues(int language) const { return valuesTables[language]; }
  CIndividualFieldValues &FieldValues(int language) { return fieldValues[language]; }
  CFilterFields &Filter(int language) { return filters[language]; }
  // How often a job has run (begun with its requested bit set) since the worker was made.
  ULONG Runs(int job);
  DWORD RequestedBits();
  DWORD DoneBits();
  vThreadHost &Host() { return host; }

  struct Ticket;
  struct JobRun;

 private:
  static DWORD ThreadBody(void *data, vThreadHost *host);
  void Start();  // under the mutex
  void PostRequested();
  void Post(MESSAGE number);
  // False when the thread was abandoned meanwhile: it ends without touching the worker again.
  static bool RunJob(Ticket &ticket, int job);
  static HRESULT JobTermBases(JobRun &run);
  static HRESULT JobFieldValues(JobRun &run);
  static HRESULT JobTermList(JobRun &run);
  void Publish(int job, JobRun &run);
  void Changed() { SetEvent(changedEvent); }
  void ReleaseValueTables();
  bool Running();
  // Ends the thread with the quit message (after the job in hand) or, with `cancel`, at once;
  // waits the stop time-out, then abandons it.
  void EndThread(bool cancel, const char16_t *reason);
  // Under the mutex: the requested jobs among `mask` fail for good as not answered in time.
  void GiveUp(DWORD mask);

  vThreadHost host;
  // The running thread's queue, events and its link back to this worker.
  std::shared_ptr<Ticket> ticket;
  bool gateOpen = true;
  DWORD jobTimeout = 60000, stopTimeout = 5000;
  DWORD requested = 0xFF000000u;
  DWORD done = 0;
  iTableFactory *factory = nullptr;
  IUnknown *log = nullptr;
  iMallocHeap *heap = nullptr;
  CStringPool *pool = nullptr;
  std::recursive_mutex mutex;
  HANDLE changedEvent = nullptr;
  LONG sourceLcid = 0, targetLcid = 0;
  std::u16string texts[kTexts];
  HRESULT results[kJobs] = {E_FAIL, E_FAIL, E_FAIL, E_FAIL};
  int retries[kJobs] = {0, 0, 0, 0};
  ULONG runs[kJobs] = {0, 0, 0, 0};
  std::vector<const WCHAR *> termBaseNames, termBaseIds;
  iRecordSetCombined *combined = nullptr;
  ITableDataW *valuesTables[2] = {nullptr, nullptr};
  CIndividualFieldValues fieldValues[2];
  CFilterFields filters[2];
};
