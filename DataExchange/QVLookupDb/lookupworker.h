// CLookUpWorker: the background thread of one look-up connection. It loads what the record set
// object shows as four numbered jobs (0 the term-base list, 1 the field values, 2 the term list,
// 3 a marker that the condition page's view is up to date) from a message queue that drops
// repeated requests; a failed job is tried again up to four times. Callers wait on the changed
// event, which is set whenever a done bit changes; every access to the worker's data takes the
// worker mutex, and each job holds it for its whole run.
#pragma once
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
  DWORD WaitForJob(int job);
  // INFINITE or a number of milliseconds (waited once).
  DWORD WaitForAll(DWORD timeout);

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

 private:
  static DWORD ThreadBody(void *data, vThreadHost *host);
  void Start();  // under the mutex
  void PostRequested();
  void RunJob(int job);
  HRESULT JobTermBases();
  HRESULT JobFieldValues();
  HRESULT JobTermList();
  bool Skips() const;  // a job that loads nothing
  void Changed() { SetEvent(changedEvent); }
  void ReleaseValueTables();
  bool Running();
  // Ends the thread by posting the quit message every 100 ms.
  void Quit();

  vThreadHost host;
  CMessageQueue queue;
  DWORD requested = 0xFF000000u;
  DWORD done = 0;
  iTableFactory *factory = nullptr;
  IUnknown *log = nullptr;
  iMallocHeap *heap = nullptr;
  CStringPool *pool = nullptr;
  std::recursive_mutex mutex;
  HANDLE changedEvent = nullptr;
  HANDLE gateEvent = nullptr;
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
