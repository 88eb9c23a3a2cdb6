// The look-up worker: its message queue, the job bits and waits, the thread body and the four
// jobs.
#include "lookupworker.h"

#include <chrono>
#include <new>

#include <win32/com.h>
#include <win32/error.h>
#include <win32/kernel.h>
#include <win32/registry.h>
#include <win32/sync.h>

#include "format/printparam.h"
#include "lookuplog.h"
#include "texts.h"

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

namespace {

// A per-user bound in milliseconds: the value (seconds) of HKCU\Software\Quorvix\LookUp, else
// the default; 0 counts as the default, so that no wait is without bound.
DWORD SettingMs(const char16_t *name, DWORD seconds) {
  DWORD value = 0;
  DWORD size = sizeof value;
  if (RegGetValueW(HKEY_CURRENT_USER, u"Software\\Quorvix\\LookUp", name, RRF_RT_REG_DWORD, nullptr, &value, &size) ==
          ERROR_SUCCESS &&
      value > 0)
    seconds = std::min<DWORD>(value, 86400);
  return seconds * 1000;
}

template <class T>
void Hold(T *&slot, T *object) {
  if (object) object->AddRef();
  if (slot) slot->Release();
  slot = object;
}

}  // namespace

// What one thread shares with its worker. The worker drops its link (owner) when it abandons
// the thread; the thread touches the worker only while it holds `link` and the owner is set.
struct CLookUpWorker::Ticket {
  std::mutex link;
  CLookUpWorker *owner = nullptr;
  CMessageQueue queue;
  // Told to stop: its cancel event ends the queue's wait and the job's steps.
  vThreadHost stopper;
  HANDLE gate = nullptr;
  // The thread's share until it takes it.
  std::shared_ptr<Ticket> threadShare;
  explicit Ticket(bool open) {
    stopper.cancelEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    gate = CreateEventW(nullptr, TRUE, open ? TRUE : FALSE, nullptr);
    queue.SetSecondHandle(stopper.cancelEvent);
  }
  ~Ticket() {
    queue.SetSecondHandle(nullptr);
    if (gate) CloseHandle(gate);
  }
  Ticket(const Ticket &) = delete;
  Ticket &operator=(const Ticket &) = delete;
};

// One job's inputs, taken under the worker mutex, and what it loaded, handed over under it.
struct CLookUpWorker::JobRun {
  vThreadHost *stopper = nullptr;
  iTableFactory *factory = nullptr;
  CStringPool *pool = nullptr;
  IUnknown *log = nullptr;
  LONG sourceLcid = 0, targetLcid = 0;
  std::u16string texts[kTexts];
  CErrorInfos error;
  bool errorSet = false;
  std::vector<const WCHAR *> names, ids;
  iRecordSetCombined *combined = nullptr;
  CIndividualValuesAll *values[2] = {nullptr, nullptr};
  CIndividualFields *fields[2] = {nullptr, nullptr};

  JobRun() = default;
  JobRun(const JobRun &) = delete;
  JobRun &operator=(const JobRun &) = delete;
  ~JobRun() {
    if (combined) combined->Release();
    for (int i = 0; i < 2; ++i) {
      delete values[i];
      delete fields[i];
    }
    if (factory) factory->Release();
    if (pool) pool->Release();
    if (log) log->Release();
  }
  bool Skips() const {
    return !stopper->ShouldContinue() || sourceLcid == 0 || targetLcid == 0 || !factory || !pool;
  }
  void SetError(const CErrorInfos &from) {
    error.errorCode = from.errorCode;
    error.errorText = from.errorText;
    errorSet = true;
  }
};

CLookUpWorker::CLookUpWorker()
    : jobTimeout(SettingMs(u"JobTimeout", 60)),
      stopTimeout(SettingMs(u"StopTimeout", 5)),
      heap(new (std::nothrow) iMallocHeap),
      changedEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

CLookUpWorker::~CLookUpWorker() {
  EndThread(false, u"destroy");
  EndThread(true, u"destroy");
  if (factory) factory->Release();
  if (log) log->Release();
  if (pool) pool->Release();
  if (combined) combined->Release();
  ReleaseValueTables();
  if (heap) heap->Release();
  if (changedEvent) CloseHandle(changedEvent);
}

bool CLookUpWorker::Running() { return host.IsRunning() != FALSE; }

void CLookUpWorker::Start() {
  // A new thread gets a ticket of its own: what an abandoned one still holds stays its own.
  ticket = std::make_shared<Ticket>(gateOpen);
  ticket->owner = this;
  ticket->threadShare = ticket;
  host.Start(ticket.get(), nullptr, ThreadBody);
  if (Running()) {
    PostRequested();
  } else {
    // A thread that did not start leaves its share behind (one that ended took it).
    std::lock_guard<std::mutex> link(ticket->link);
    ticket->threadShare.reset();
  }
}

void CLookUpWorker::Post(MESSAGE number) {
  if (ticket) ticket->queue.Post(number);
}

void CLookUpWorker::PostRequested() {
  for (int job = 0; job < kJobs; ++job) {
    if (!(requested & Bit(job))) continue;
    results[job] = E_PENDING;
    Post(kFirstJobMessage + MESSAGE(job));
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
  if (Running()) Post(kFirstJobMessage + MESSAGE(job));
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

void CLookUpWorker::CloseGate() {
  std::lock_guard<std::recursive_mutex> held(mutex);
  gateOpen = false;
  if (ticket) ResetEvent(ticket->gate);
}

void CLookUpWorker::OpenGate() {
  std::lock_guard<std::recursive_mutex> held(mutex);
  gateOpen = true;
  if (ticket) SetEvent(ticket->gate);
}

void CLookUpWorker::EndThread(bool cancel, const char16_t *reason) {
  std::shared_ptr<Ticket> ending;
  {
    std::lock_guard<std::recursive_mutex> held(mutex);
    ending = ticket;
  }
  if (!Running()) {
    host.Cancel(reason);
  } else if (ending) {
    if (cancel) {
      host.reason = reason;
      SetEvent(ending->stopper.cancelEvent);
    } else {
      ending->queue.Post(CMessageQueue::kQuit);
    }
    // The thread ends after its current step: a statement, which its own time-out bounds. A
    // thread still waiting on the server after the stop time-out is left to itself.
    if (WaitForSingleObject(host.thread, stopTimeout) == WAIT_OBJECT_0) {
      host.Cancel(reason);
    } else {
      {
        std::lock_guard<std::mutex> link(ending->link);
        ending->owner = nullptr;
      }
      SetEvent(ending->stopper.cancelEvent);
      host.reason = reason;
      host.CloseThread();
    }
  }
  std::lock_guard<std::recursive_mutex> held(mutex);
  if (ticket == ending) ticket.reset();
}

void CLookUpWorker::SetServices(iTableFactory *newFactory, CStringPool *newPool, IUnknown *newLog) {
  EndThread(false, u"rebuild");
  std::lock_guard<std::recursive_mutex> held(mutex);
  requested |= done;
  const bool wasDone = done != 0;
  done = 0;
  if (wasDone) Changed();
  Hold(factory, newFactory);
  Hold(log, newLog);
  Hold(pool, newPool);
}

void CLookUpWorker::EnsureRunning() {
  std::lock_guard<std::recursive_mutex> held(mutex);
  if (!Running() && (requested & kJobMask)) Start();
}

void CLookUpWorker::Stop(const char16_t *reason) { EndThread(true, reason); }

void CLookUpWorker::GiveUp(DWORD mask) {
  const DWORD late = requested & mask & kJobMask;
  if (!late) return;
  CPrintParam p;
  p.AddInt(int(jobTimeout / 1000));
  String text;
  text.FormatParams(LookupText(IDS_LOOKUP_TIMEDOUT), p);
  errorCode = kTimedOut;
  errorText = text.Text();
  for (int job = 0; job < kJobs; ++job) {
    if (!(late & Bit(job))) continue;
    results[job] = kTimedOut;
    // A run that ends later keeps its failure: it is not tried again.
    retries[job] = 0;
  }
  // The term list asked for is not there: the one of the earlier texts does not stand in for it.
  if ((late & Bit(kTermList)) && combined) {
    combined->Release();
    combined = nullptr;
  }
  requested &= ~late;
  done |= late;
  Changed();
}

DWORD CLookUpWorker::WaitForJob(int job) {
  if (!ValidJob(job)) return kWaitEnded;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(jobTimeout);
  for (;;) {
    HANDLE handles[2];
    DWORD count = 0;
    {
      std::lock_guard<std::recursive_mutex> held(mutex);
      if (!Running()) return (done & Bit(job)) ? kWaitDone : kWaitEnded;
      if (std::chrono::steady_clock::now() >= until) {
        GiveUp(Bit(job));
        return kWaitTimedOut;
      }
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
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(jobTimeout);
  for (bool first = true;; first = false) {
    HANDLE thread = nullptr;
    DWORD slice = kSlice;
    {
      std::lock_guard<std::recursive_mutex> held(mutex);
      if (!(requested & kJobMask)) return kWaitDone;
      if (!first && finite) return kWaitTimedOut;
      const auto now = std::chrono::steady_clock::now();
      if (!finite && now >= until) {
        GiveUp(kJobMask);
        return kWaitTimedOut;
      }
      if (!Running()) Start();
      if (!Running()) return kWaitEnded;
      PostRequested();
      thread = host.thread;
      if (finite) {
        slice = timeout;
      } else {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
        slice = DWORD(std::min<long long>(kSlice, std::max<long long>(left, 1)));
      }
    }
    HANDLE handles[2] = {thread, changedEvent};
    const DWORD woke = WaitForMultipleObjects(2, handles, FALSE, slice);
    if (woke == WAIT_OBJECT_0) return kWaitEnded;
    if (woke != WAIT_OBJECT_0 + 1 && woke != WAIT_TIMEOUT) return kWaitEnded;
  }
}

// ---- the thread ----

DWORD CLookUpWorker::ThreadBody(void *data, vThreadHost *) {
  // The thread's own share of its ticket: the worker may let go of it while a job runs.
  std::shared_ptr<Ticket> own;
  {
    auto *given = static_cast<Ticket *>(data);
    std::lock_guard<std::mutex> link(given->link);
    own = std::move(given->threadShare);
  }
  if (!own) return 0;
  const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  for (;;) {
    MESSAGE number = 0;
    if (!own->queue.Get(&number)) break;
    const bool job = number >= kFirstJobMessage && number < kFirstJobMessage + kJobs;
    if (job && !RunJob(*own, int(number - kFirstJobMessage))) break;
  }
  if (com == S_OK) CoUninitialize();
  return 0;
}

bool CLookUpWorker::RunJob(Ticket &ticket, int job) {
  // The gate first, without the mutex: the owner hands over several texts while it is closed.
  HANDLE handles[2] = {ticket.gate, ticket.stopper.cancelEvent};
  if (WaitForMultipleObjects(2, handles, FALSE, INFINITE) != WAIT_OBJECT_0) return true;
  JobRun run;
  run.stopper = &ticket.stopper;
  {
    std::lock_guard<std::mutex> link(ticket.link);
    CLookUpWorker *w = ticket.owner;
    if (!w) return false;
    // The job's start and its inputs in one hold of the mutex: a request made while the job
    // runs is seen after it, never lost between its end and the bits.
    std::lock_guard<std::recursive_mutex> held(w->mutex);
    if (!(w->requested & Bit(job))) return true;
    if (w->done & Bit(job)) {
      w->done &= ~Bit(job);
      w->Changed();
    }
    ++w->runs[job];
    w->host.result = E_PENDING;
    Hold(run.factory, w->factory);
    Hold(run.pool, w->pool);
    Hold(run.log, w->log);
    run.sourceLcid = w->sourceLcid;
    run.targetLcid = w->targetLcid;
    for (int t = 0; t < kTexts; ++t) run.texts[t] = w->texts[t];
  }
  // The server's part, without the worker's mutex: readers are never held up by it.
  HRESULT hr = S_OK;
  switch (job) {
    case kTermBases: hr = JobTermBases(run); break;
    case kFieldValues: hr = JobFieldValues(run); break;
    case kTermList: hr = JobTermList(run); break;
    default: break;
  }
  std::lock_guard<std::mutex> link(ticket.link);
  CLookUpWorker *w = ticket.owner;
  if (!w) return false;
  std::lock_guard<std::recursive_mutex> held(w->mutex);
  // A job given up meanwhile (its waiters were told it failed) hands over what it loaded all
  // the same; its failure stays final.
  w->Publish(job, run);
  w->host.result = hr;
  w->results[job] = hr;
  if (SUCCEEDED(hr)) {
    w->done |= Bit(job);
    w->requested &= ~Bit(job);
    w->Changed();
  } else if (w->retries[job] > 0) {
    --w->retries[job];
    w->results[job] = E_PENDING;
    ticket.queue.Post(kFirstJobMessage + MESSAGE(job));
  } else {
    // Failed for good: finished like a done job, so that waiters return; its result stays the
    // failure, which the reports read.
    w->requested &= ~Bit(job);
    w->done |= Bit(job);
    w->Changed();
  }
  return true;
}

// Under the mutex: what the run loaded replaces the worker's.
void CLookUpWorker::Publish(int job, JobRun &run) {
  if (run.errorSet) {
    errorCode = run.error.errorCode;
    errorText = run.error.errorText;
  }
  switch (job) {
    case kTermBases:
      termBaseNames.swap(run.names);
      termBaseIds.swap(run.ids);
      break;
    case kFieldValues:
      ReleaseValueTables();
      for (int language = 0; language < 2; ++language) {
        CIndividualValuesAll *all = run.values[language];
        if (!all || !run.fields[language]) continue;
        // The join reads only what the run loaded: no server is asked here.
        JoinValuesWithFields(*all, fieldValues[language], *run.fields[language], nullptr);
        auto *view = new (std::nothrow) iTable<RECORD_INDIVIDUALVALUES>(all, true);
        if (!view) continue;
        run.values[language] = nullptr;
        valuesTables[language] = view;
      }
      break;
    case kTermList:
      if (combined) combined->Release();
      combined = run.combined;
      run.combined = nullptr;
      break;
    default: break;
  }
}

HRESULT CLookUpWorker::JobTermBases(JobRun &run) {
  if (run.Skips()) return S_OK;
  CLookUpQuery query(run.factory, &run.error);
  run.errorSet = true;
  IRecordSetQV *set = nullptr;
  const HRESULT hr = query.GetUserTermBases(run.sourceLcid, run.targetLcid, &set, false);
  if (FAILED(hr)) {
    if (set) set->Release();
    return hr;
  }
  run.errorSet = false;
  ULONG n = 0;
  if (set && SUCCEEDED(set->GetRecordCount(&n))) {
    CPrintParam p;
    p.AddInt(int(n));
    LogInfo(run.log, u"Rows Count = %i", p);
  }
  iMallocHeap *heap = new (std::nothrow) iMallocHeap;
  if (set && heap && SUCCEEDED(set->MoveTo(0))) {
    for (ULONG taken = 0; taken < n; ++taken) {
      IRecordQV *record = nullptr;
      if (FAILED(set->GetNextRecord(&record)) || !record) break;
      WCHAR *name = nullptr, *id = nullptr;
      ULONG nameLength = 0, idLength = 0;
      if (SUCCEEDED(record->GetValue(2, heap, &name, &nameLength)) && name &&
          SUCCEEDED(record->GetValue(0, heap, &id, &idLength)) && id) {
        run.names.push_back(run.pool->AddN(name, int(nameLength)));
        run.ids.push_back(run.pool->AddN(id, int(idLength)));
      }
      if (name) heap->Free(name);
      if (id) heap->Free(id);
      record->Release();
    }
  }
  if (heap) heap->Release();
  if (set) set->Release();
  return S_OK;
}

HRESULT CLookUpWorker::JobFieldValues(JobRun &run) {
  if (run.Skips()) return S_OK;
  const LONG lcids[2] = {run.sourceLcid, run.targetLcid};
  for (int language = 0; language < 2; ++language) {
    auto *fields = new (std::nothrow) CIndividualFields(run.pool, run.factory, lcids[language]);
    if (!fields) return E_OUTOFMEMORY;
    run.fields[language] = fields;
    auto *all = new (std::nothrow) CIndividualValuesAll(run.pool, run.factory, lcids[language], run.stopper);
    if (!all) return E_OUTOFMEMORY;
    run.SetError(*all);
    if (all->errorCode) {
      delete all;
      continue;
    }
    run.values[language] = all;
  }
  return S_OK;
}

HRESULT CLookUpWorker::JobTermList(JobRun &run) {
  if (run.Skips()) return S_OK;
  const std::u16string *texts = run.texts;
  auto *set = new (std::nothrow) iRecordSetCombined(run.pool, run.factory);
  if (!set) return E_OUTOFMEMORY;
  auto fail = [&](HRESULT code, const CErrorInfos &from) {
    run.error.errorCode = from.errorCode ? from.errorCode : code;
    run.error.errorText = from.errorText;
    run.errorSet = true;
    set->Release();
    return code;
  };
  HRESULT hr =
      set->Load(run.sourceLcid, run.targetLcid, texts[kSourceCondition].c_str(), texts[kTargetCondition].c_str());
  if (FAILED(hr)) return fail(hr, *set);

  // The attribute columns, over the target language's fields.
  for (Text attribute : {kAttribute1, kAttribute2}) {
    if (texts[attribute].empty()) continue;
    if (!run.stopper->ShouldContinue()) return fail(E_ABORT, CErrorInfos{});
    CIndividualFields fields(run.pool, run.factory, run.targetLcid);
    if (fields.errorCode) return fail(fields.errorCode, fields);
    CLookUpQuery query(run.factory);
    IRecordSetQV *values = nullptr;
    hr = query.AttributeList(run.targetLcid, fields.FieldIdByName(texts[attribute].c_str()), &values, false);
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
      {kProhibitTarget, iRecordSetCombined::kProhibitTarget, run.targetLcid},
      {kProhibitSource, iRecordSetCombined::kProhibitSource, run.sourceLcid},
      {kCaseSensitiveSource, iRecordSetCombined::kCaseSensitiveSource, run.sourceLcid},
      {kCaseSensitiveTarget, iRecordSetCombined::kCaseSensitiveTarget, run.targetLcid},
  };
  for (const auto &mark : marks) {
    if (texts[mark.text].empty()) continue;
    // A stop ends the job between its statements.
    if (!run.stopper->ShouldContinue()) return fail(E_ABORT, CErrorInfos{});
    CLookUpQuery query(run.factory);
    IRecordSetQV *listed = nullptr;
    hr = query.FilteredTermList(mark.lcid, texts[mark.text].c_str(), &listed, false);
    if (hr == S_OK && listed) set->MarkColumn(mark.column, listed, u"true", u"false");
    if (listed) listed->Release();
    if (hr != S_OK && hr != S_FALSE) return fail(hr, query);
  }

  // A failed term-link list keeps its error in the set and leaves the flags clear.
  set->MarkPreferred(run.sourceLcid, run.targetLcid);
  run.combined = set;
  return S_OK;
}
