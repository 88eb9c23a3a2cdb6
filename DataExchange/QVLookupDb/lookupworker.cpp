// The look-up worker: its message queue, the job bits and waits, the thread body and the four
// jobs.
#include "lookupworker.h"

#include <new>

#include <win32/com.h>
#include <win32/error.h>
#include <win32/kernel.h>
#include <win32/sync.h>

#include "format/printparam.h"
#include "lookuplog.h"

namespace {
constexpr DWORD kJobMask = 0xF;
constexpr DWORD kSlice = 1000;
constexpr DWORD Bit(int job) { return 1u << job; }
bool ValidJob(int job) { return job >= 0 && job < CLookUpWorker::kJobs; }
}  // namespace

// ---- CMessageQueue ----

CMessageQueue::CMessageQueue() : event(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

CMessageQueue::~CMessageQueue() {
  if (event) CloseHandle(event);
}

void CMessageQueue::SetSecondHandle(HANDLE handle) {
  std::lock_guard<std::mutex> held(lock);
  second = handle;
}

void CMessageQueue::Post(MESSAGE number) {
  std::lock_guard<std::mutex> held(lock);
  numbers.push_back(number);
  SetEvent(event);
}

bool CMessageQueue::Get(MESSAGE *number) {
  HANDLE handles[2];
  DWORD count = 0;
  {
    std::lock_guard<std::mutex> held(lock);
    // The second handle first: when both are set, the stop wins over waiting messages.
    if (second) handles[count++] = second;
  }
  const DWORD eventIndex = count;
  handles[count++] = event;
  if (WaitForMultipleObjects(count, handles, FALSE, INFINITE) != WAIT_OBJECT_0 + eventIndex) return false;
  std::lock_guard<std::mutex> held(lock);
  if (numbers.empty()) {
    *number = 0;
    return true;
  }
  const MESSAGE taken = numbers.front();
  std::vector<MESSAGE> rest;
  rest.reserve(numbers.size());
  for (size_t i = 1; i < numbers.size(); ++i)
    if (numbers[i] != taken) rest.push_back(numbers[i]);
  numbers.swap(rest);
  if (!numbers.empty()) SetEvent(event);
  *number = taken;
  return taken != kQuit;
}

UINT CMessageQueue::Waiting() {
  std::lock_guard<std::mutex> held(lock);
  return UINT(numbers.size());
}

// ---- CLookUpWorker ----

CLookUpWorker::CLookUpWorker()
    : heap(new (std::nothrow) iMallocHeap),
      changedEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      gateEvent(CreateEventW(nullptr, TRUE, TRUE, nullptr)) {}

CLookUpWorker::~CLookUpWorker() {
  Quit();
  host.Destroy();
  queue.SetSecondHandle(nullptr);
  if (factory) factory->Release();
  if (log) log->Release();
  if (pool) pool->Release();
  if (combined) combined->Release();
  ReleaseValueTables();
  if (heap) heap->Release();
  if (changedEvent) CloseHandle(changedEvent);
  if (gateEvent) CloseHandle(gateEvent);
}

bool CLookUpWorker::Running() { return host.IsRunning() != FALSE; }

void CLookUpWorker::Start() {
  if (!host.cancelEvent) host.cancelEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  queue.SetSecondHandle(host.cancelEvent);
  host.Start(this, nullptr, ThreadBody);
  if (Running()) PostRequested();
}

void CLookUpWorker::PostRequested() {
  for (int job = 0; job < kJobs; ++job) {
    if (!(requested & Bit(job))) continue;
    results[job] = E_PENDING;
    queue.Post(kFirstJobMessage + MESSAGE(job));
  }
}

void CLookUpWorker::Request(int job) {
  if (!ValidJob(job)) return;
  std::lock_guard<std::recursive_mutex> held(mutex);
  requested |= Bit(job);
  if (!Running()) {
    Start();
  }
  retries[job] = 4;
  results[job] = E_PENDING;
  if (Running()) queue.Post(kFirstJobMessage + MESSAGE(job));
}

bool CLookUpWorker::IsDone(int job) {
  if (!ValidJob(job)) return false;
  std::lock_guard<std::recursive_mutex> held(mutex);
  return (done & Bit(job)) != 0;
}

bool CLookUpWorker::IsPending(int job) {
  if (!ValidJob(job)) return false;
  std::lock_guard<std::recursive_mutex> held(mutex);
  return Running() && (requested & Bit(job)) && !(done & Bit(job));
}

void CLookUpWorker::Invalidate(int job) {
  if (!ValidJob(job)) return;
  std::lock_guard<std::recursive_mutex> held(mutex);
  done &= ~Bit(job);
}

HRESULT CLookUpWorker::Result(int job) {
  if (!ValidJob(job)) return E_INVALIDARG;
  std::lock_guard<std::recursive_mutex> held(mutex);
  return results[job];
}

ULONG CLookUpWorker::Runs(int job) {
  if (!ValidJob(job)) return 0;
  std::lock_guard<std::recursive_mutex> held(mutex);
  return runs[job];
}

DWORD CLookUpWorker::RequestedBits() {
  std::lock_guard<std::recursive_mutex> held(mutex);
  return requested;
}

DWORD CLookUpWorker::DoneBits() {
  std::lock_guard<std::recursive_mutex> held(mutex);
  return done;
}

void CLookUpWorker::DropTermList() {
  std::lock_guard<std::recursive_mutex> held(mutex);
  const bool wasDone = done & Bit(kTermList);
  requested &= ~Bit(kTermList);
  done &= ~Bit(kTermList);
  results[kTermList] = E_FAIL;
  if (combined) combined->Release();
  combined = nullptr;
  if (wasDone) Changed();
}

void CLookUpWorker::ReleaseValueTables() {
  for (ITableDataW *&table : valuesTables) {
    if (table) table->Release();
    table = nullptr;
  }
}

void CLookUpWorker::DropFieldValues() {
  std::lock_guard<std::recursive_mutex> held(mutex);
  const bool wasDone = done & Bit(kFieldValues);
  requested &= ~Bit(kFieldValues);
  done &= ~Bit(kFieldValues);
  results[kFieldValues] = E_FAIL;
  ReleaseValueTables();
  for (int language = 0; language < 2; ++language) {
    fieldValues[language].Empty();
    filters[language].Empty();
  }
  if (wasDone) Changed();
}

void CLookUpWorker::DropMarker() {
  std::lock_guard<std::recursive_mutex> held(mutex);
  const bool wasDone = done & Bit(kMarker);
  requested &= ~Bit(kMarker);
  done &= ~Bit(kMarker);
  results[kMarker] = E_FAIL;
  for (CFilterFields &filter : filters) filter.Empty();
  if (wasDone) Changed();
}

void CLookUpWorker::ResetAll() {
  std::lock_guard<std::recursive_mutex> held(mutex);
  ReleaseValueTables();
  if (combined) combined->Release();
  combined = nullptr;
  for (int language = 0; language < 2; ++language) {
    fieldValues[language].Empty();
    filters[language].Empty();
  }
  const bool wasDone = done != 0;
  requested = 0;
  done = 0;
  if (wasDone) Changed();
}

void CLookUpWorker::SetLanguages(LONG source, LONG target) {
  std::lock_guard<std::recursive_mutex> held(mutex);
  if (source == sourceLcid && target == targetLcid) return;
  sourceLcid = source;
  targetLcid = target;
  done &= ~kJobMask;
  Request(kTermBases);
  Request(kTermList);
}

void CLookUpWorker::SetText(Text which, const WCHAR *text) {
  if (which < 0 || which >= kTexts) return;
  std::lock_guard<std::recursive_mutex> held(mutex);
  const std::u16string given = text ? text : u"";
  if (texts[which] == given) return;
  texts[which] = given;
  done &= ~Bit(kTermList);
  Request(kTermList);
}

void CLookUpWorker::CloseGate() { ResetEvent(gateEvent); }
void CLookUpWorker::OpenGate() { SetEvent(gateEvent); }

void CLookUpWorker::Quit() {
  // Bounded by the thread: it takes the quit message once its current job has ended.
  while (Running()) {
    queue.Post(CMessageQueue::kQuit);
    WaitForSingleObject(host.thread, 100);
  }
}

void CLookUpWorker::SetServices(iTableFactory *newFactory, CStringPool *newPool, IUnknown *newLog) {
  Quit();
  std::lock_guard<std::recursive_mutex> held(mutex);
  requested |= done;
  const bool wasDone = done != 0;
  done = 0;
  if (wasDone) Changed();
  if (newFactory) newFactory->AddRef();
  if (factory) factory->Release();
  factory = newFactory;
  if (newLog) newLog->AddRef();
  if (log) log->Release();
  log = newLog;
  if (newPool) newPool->AddRef();
  if (pool) pool->Release();
  pool = newPool;
}

void CLookUpWorker::EnsureRunning() {
  std::lock_guard<std::recursive_mutex> held(mutex);
  if (!Running() && (requested & kJobMask)) Start();
}

void CLookUpWorker::Stop(const char16_t *reason) {
  host.Cancel(reason);
  queue.SetSecondHandle(nullptr);
}

DWORD CLookUpWorker::WaitForJob(int job) {
  if (!ValidJob(job)) return kWaitEnded;
  for (;;) {
    HANDLE handles[2];
    DWORD count = 0;
    {
      std::lock_guard<std::recursive_mutex> held(mutex);
      if (!Running()) return (done & Bit(job)) ? kWaitDone : kWaitEnded;
      handles[count++] = host.thread;
    }
    handles[count++] = changedEvent;
    const DWORD woke = WaitForMultipleObjects(count, handles, FALSE, kSlice);
    if (woke == WAIT_OBJECT_0) return kWaitEnded;
    if (woke != WAIT_OBJECT_0 + 1 && woke != WAIT_TIMEOUT) return kWaitEnded;
    // A slice that passes also looks at the bit, so that a change seen by another waiter
    // does not keep this one waiting.
    std::lock_guard<std::recursive_mutex> held(mutex);
    if (done & Bit(job)) return kWaitDone;
  }
}

DWORD CLookUpWorker::WaitForAll(DWORD timeout) {
  const bool finite = timeout != INFINITE;
  for (bool first = true;; first = false) {
    HANDLE thread = nullptr;
    {
      std::lock_guard<std::recursive_mutex> held(mutex);
      if (!(requested & kJobMask)) return kWaitDone;
      if (!first && finite) return kWaitTimedOut;
      if (!Running()) Start();
      if (!Running()) return kWaitEnded;
      PostRequested();
      thread = host.thread;
    }
    HANDLE handles[2] = {thread, changedEvent};
    const DWORD woke = WaitForMultipleObjects(2, handles, FALSE, finite ? timeout : kSlice);
    if (woke == WAIT_OBJECT_0) return kWaitEnded;
    if (woke != WAIT_OBJECT_0 + 1 && woke != WAIT_TIMEOUT) return kWaitEnded;
  }
}

// ---- the thread ----

DWORD CLookUpWorker::ThreadBody(void *data, vThreadHost *) {
  auto *worker = static_cast<CLookUpWorker *>(data);
  const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  for (;;) {
    MESSAGE number = 0;
    if (!worker->queue.Get(&number)) break;
    if (number >= kFirstJobMessage && number < kFirstJobMessage + kJobs) worker->RunJob(int(number - kFirstJobMessage));
  }
  if (com == S_OK) CoUninitialize();
  return 0;
}

void CLookUpWorker::RunJob(int job) {
  // The gate first, without the mutex: the owner hands over several texts while it is closed.
  HANDLE handles[2] = {gateEvent, host.cancelEvent};
  const DWORD count = host.cancelEvent ? 2 : 1;
  if (WaitForMultipleObjects(count, handles, FALSE, INFINITE) != WAIT_OBJECT_0) return;
  // The job, its result and the bits in one hold of the mutex: a request made while the job
  // runs is seen after it, never lost between its end and the bits.
  std::lock_guard<std::recursive_mutex> held(mutex);
  if (!(requested & Bit(job))) return;
  if (done & Bit(job)) {
    done &= ~Bit(job);
    Changed();
  }
  ++runs[job];
  host.result = E_PENDING;
  HRESULT hr = S_OK;
  switch (job) {
    case kTermBases: hr = JobTermBases(); break;
    case kFieldValues: hr = JobFieldValues(); break;
    case kTermList: hr = JobTermList(); break;
    default: break;
  }
  host.result = hr;
  results[job] = hr;
  if (SUCCEEDED(hr)) {
    done |= Bit(job);
    requested &= ~Bit(job);
    Changed();
  } else if (retries[job] > 0) {
    --retries[job];
    results[job] = E_PENDING;
    queue.Post(kFirstJobMessage + MESSAGE(job));
  } else {
    // Failed for good: finished like a done job, so that waiters return; its result stays the
    // failure, which the reports read.
    requested &= ~Bit(job);
    done |= Bit(job);
    Changed();
  }
}

bool CLookUpWorker::Skips() const {
  return !host.ShouldContinue() || sourceLcid == 0 || targetLcid == 0 || !factory || !pool;
}

HRESULT CLookUpWorker::JobTermBases() {
  termBaseNames.clear();
  termBaseIds.clear();
  if (Skips()) return S_OK;
  CLookUpQuery query(factory, this);
  IRecordSetQV *set = nullptr;
  const HRESULT hr = query.GetUserTermBases(sourceLcid, targetLcid, &set, false);
  if (FAILED(hr)) {
    if (set) set->Release();
    return hr;
  }
  ULONG n = 0;
  if (set && SUCCEEDED(set->GetRecordCount(&n))) {
    CPrintParam p;
    p.AddInt(int(n));
    LogInfo(log, u"Rows Count = %i", p);
  }
  if (set && heap && SUCCEEDED(set->MoveTo(0))) {
    for (ULONG taken = 0; taken < n; ++taken) {
      IRecordQV *record = nullptr;
      if (FAILED(set->GetNextRecord(&record)) || !record) break;
      WCHAR *name = nullptr, *id = nullptr;
      ULONG nameLength = 0, idLength = 0;
      if (SUCCEEDED(record->GetValue(2, heap, &name, &nameLength)) && name &&
          SUCCEEDED(record->GetValue(0, heap, &id, &idLength)) && id) {
        termBaseNames.push_back(pool->AddN(name, int(nameLength)));
        termBaseIds.push_back(pool->AddN(id, int(idLength)));
      }
      if (name) heap->Free(name);
      if (id) heap->Free(id);
      record->Release();
    }
  }
  if (set) set->Release();
  return S_OK;
}

HRESULT CLookUpWorker::JobFieldValues() {
  ReleaseValueTables();
  if (Skips()) return S_OK;
  const LONG lcids[2] = {sourceLcid, targetLcid};
  for (int language = 0; language < 2; ++language) {
    CIndividualFields fields(pool, factory, lcids[language]);
    auto *all = new (std::nothrow) CIndividualValuesAll(pool, factory, lcids[language], &host);
    if (!all) return E_OUTOFMEMORY;
    errorCode = all->errorCode;
    errorText = all->errorText;
    if (all->errorCode) {
      delete all;
      continue;
    }
    JoinValuesWithFields(*all, fieldValues[language], fields, &host);
    auto *view = new (std::nothrow) iTable<RECORD_INDIVIDUALVALUES>(all, true);
    if (!view) {
      delete all;
      return E_OUTOFMEMORY;
    }
    valuesTables[language] = view;
  }
  return S_OK;
}

HRESULT CLookUpWorker::JobTermList() {
  if (combined) combined->Release();
  combined = nullptr;
  if (Skips()) return S_OK;
  auto *set = new (std::nothrow) iRecordSetCombined(pool, factory);
  if (!set) return E_OUTOFMEMORY;
  auto fail = [&](HRESULT code, const CErrorInfos &from) {
    errorCode = from.errorCode ? from.errorCode : code;
    errorText = from.errorText;
    set->Release();
    return code;
  };
  HRESULT hr = set->Load(sourceLcid, targetLcid, texts[kSourceCondition].c_str(), texts[kTargetCondition].c_str());
  if (FAILED(hr)) return fail(hr, *set);

  // The attribute columns, over the target language's fields.
  for (Text attribute : {kAttribute1, kAttribute2}) {
    if (texts[attribute].empty()) continue;
    CIndividualFields fields(pool, factory, targetLcid);
    if (fields.errorCode) return fail(fields.errorCode, fields);
    CLookUpQuery query(factory);
    IRecordSetQV *values = nullptr;
    hr = query.AttributeList(targetLcid, fields.FieldIdByName(texts[attribute].c_str()), &values, false);
    if (FAILED(hr) || !values) {
      if (values) values->Release();
      return fail(FAILED(hr) ? hr : E_FAIL, query);
    }
    hr = set->AddAttribute(values, texts[attribute].c_str());
    values->Release();
    if (FAILED(hr)) return fail(hr, *set);
  }

  // The prohibit and case-sensitivity marks; each condition over the language of the term it
  // marks.
  const struct {
    Text text;
    int column;
    LONG lcid;
  } marks[] = {
      {kProhibitTarget, iRecordSetCombined::kProhibitTarget, targetLcid},
      {kProhibitSource, iRecordSetCombined::kProhibitSource, sourceLcid},
      {kCaseSensitiveSource, iRecordSetCombined::kCaseSensitiveSource, sourceLcid},
      {kCaseSensitiveTarget, iRecordSetCombined::kCaseSensitiveTarget, targetLcid},
  };
  for (const auto &mark : marks) {
    if (texts[mark.text].empty()) continue;
    CLookUpQuery query(factory);
    IRecordSetQV *listed = nullptr;
    hr = query.FilteredTermList(mark.lcid, texts[mark.text].c_str(), &listed, false);
    if (hr == S_OK && listed) set->MarkColumn(mark.column, listed, u"true", u"false");
    if (listed) listed->Release();
    if (hr != S_OK && hr != S_FALSE) return fail(hr, query);
  }

  // A failed term-link list keeps its error in the set and leaves the flags clear.
  set->MarkPreferred(sourceLcid, targetLcid);
  combined = set;
  return S_OK;
}
