// The look-up record set object: creation, Apply and the job reports, the record-set, command,
// host and connection interfaces, and its script members.
#include "recordset.h"

#include <cstring>
#include <new>

#include <interfaces/logfile.h>
#include <interfaces/projectfiles.h>
#include <win32/kernel.h>
#include <win32/nls.h>
#include <win32/sync.h>
#include <win32/systime.h>

#include "automation/dispargs.h"
#include "exdatapage.h"
#include "format/printparam.h"
#include "lookuplog.h"
#include "objects/guarded.h"
#include "scriptpieces.h"
#include "termeditpage.h"
#include "terminfo.h"
#include "texts.h"

namespace {

// Job numbers serve as bit positions in reportedOk, reportedFailed and reportedState: job 2 has
// the mask 4.
constexpr DWORD Bit(int job) { return 1u << job; }

// Takes the pointer by reference and clears it, so a second call on the same member does nothing.
template <class T>
void ReleaseAndClear(T *&p) {
  if (p) p->Release();
  p = nullptr;
}

HRESULT PutInt(void *buffer, ULONG *size, LONG value) {
  // A buffer that is too small leaves `size` and the buffer as they were.
  if (*size < 4) return TYPE_E_BUFFERTOOSMALL;
  std::memcpy(buffer, &value, 4);
  *size = 4;
  return S_OK;
}

// On entry `size` counts bytes, on return it counts characters without the terminator: "true"
// needs 10 bytes and gives back 4.
HRESULT PutText(void *buffer, ULONG *size, const WCHAR *text) {
  const ULONG n = ULONG(std::char_traits<char16_t>::length(text));
  if (*size < (n + 1) * sizeof(WCHAR)) return TYPE_E_BUFFERTOOSMALL;
  std::memcpy(buffer, text, (n + 1) * sizeof(WCHAR));
  *size = n;
  return S_OK;
}

}  // namespace

bool LookUpEqualNoCase(const WCHAR *a, const WCHAR *b) {
  // Null equals nothing, not even another null. The ordinal comparison does not depend on the
  // user's locale.
  return a && b && CompareStringOrdinal(a, -1, b, -1, TRUE) == CSTR_EQUAL;
}

iExchangeData::iExchangeData() = default;

iExchangeData *iExchangeData::Create(const LOOKUP_CREATE &record) {
  auto *object = new (std::nothrow) iExchangeData;
  if (!object) return nullptr;
  // Init can throw, so it runs outside the constructor: the object is then complete enough for
  // Release to run the normal destructor, which skips members that are still null. A connection
  // that cannot be applied does not make creation fail.
  if (Guarded([&] {
        object->Init(record);
        return S_OK;
      }) != S_OK) {
    object->Release();
    return nullptr;
  }
  return object;
}

void iExchangeData::Init(const LOOKUP_CREATE &record) {
  heap = new iMallocHeap;
  pool = new CStringPool;
  provider = record.provider;
  if (provider) provider->AddRef();
  log = record.log;
  if (log) log->AddRef();
  // The bits this code tests all start clear: 1 for loaded field values, 4 and 8 for the use of
  // attributes 1 and 2.
  flagWord = 2;
  if (record.flags & 1)
    descriptor.flags &= ~CLookUpConnection::kPlain;
  else
    descriptor.flags |= CLookUpConnection::kPlain;
  // The host comes before the connection, because it can supply a log when none was given and the
  // project's languages where none are set.
  if (record.hostObject) SetHost(record.hostObject);
  VARIANT *connection = record.scriptArguments ? GetDispArg(0, record.scriptArguments) : nullptr;
  // The sources are tried in order: a complete connection text, then the first script argument,
  // and only without both the separate fields.
  if (!record.connection.empty()) {
    SetConnection(record.connection.c_str());
  } else if (connection) {
    // The creation flag gives the default, which a second script argument overrides.
    LONG encode = (descriptor.flags & CLookUpConnection::kPlain) ? 0 : 1;
    if (GetDispArg(1, record.scriptArguments)) GetDispArgLong(1, record.scriptArguments, encode);
    if (encode)
      descriptor.flags &= ~CLookUpConnection::kPlain;
    else
      descriptor.flags |= CLookUpConnection::kPlain;
    std::u16string text;
    if (GetDispArgString(0, record.scriptArguments, text)) SetConnection(text.c_str());
  } else {
    descriptor.SetText(CLookUpConnection::kHost, record.host.c_str());
    descriptor.SetText(CLookUpConnection::kTermBaseId, record.termBaseId.c_str());
    descriptor.SetText(CLookUpConnection::kTermBaseName, record.termBaseName.c_str());
    descriptor.SetText(CLookUpConnection::kUser, record.user.c_str());
    descriptor.SetText(CLookUpConnection::kPassword, record.password.c_str());
  }
  // With every field marked as changed, Apply builds the factory whichever source was used. It
  // clears only the connection's own bits (0xF) here; the others stay set for a later Apply.
  descriptor.changes |= CLookUpConnection::kAllFieldBits;
  Apply(kApplyConnection, 0);
}

iExchangeData::~iExchangeData() {
  // An exception leaving a destructor would end the process, so it is stopped here.
  Guarded([&] {
    destroying = true;
    // The threads are ended first, because their jobs may use the objects released further down.
    hold.Cancel(u"released");
    Sleep(1);
    worker.Stop(u"released");
    // Nothing is read any more: what is still requested is not run.
    worker.ResetAll();
    if (editPage) {
      // Others may still hold the page, so it loses its link to this object and to the host before
      // our reference is dropped.
      editPage->Detach();
      static_cast<IHostDepends *>(editPage)->SetHost(nullptr);
      editPage->Release();
      editPage = nullptr;
    }
    // A caller may have kept the term info that GetObject returned, so it too is detached before
    // it is released.
    if (termInfo) termInfo->Detach();
    ReleaseAndClear(termInfo);
    ReleasePages();
    ReleaseAndClear(factory);
    ReleaseAndClear(providerInfo);
    worker.SetServices(nullptr, nullptr, nullptr);
    ReleaseAndClear(pool);
    ReleaseAndClear(provider);
    ReleaseAndClear(heap);
    ReleaseAndClear(log);
    ReleaseAndClear(host);
    return S_OK;
  });
}

HRESULT iExchangeData::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IExchangeDataInfo))
    *ppv = static_cast<IExchangeDataInfo *>(this);
  else if (IsEqualGuid(riid, IID_IPersist))
    *ppv = static_cast<IPersist *>(this);
  else if (IsEqualGuid(riid, IID_IPropertyValidate))
    *ppv = static_cast<IPropertyValidate *>(this);
  else if (IsEqualGuid(riid, IID_IHostDepends))
    *ppv = static_cast<IHostDepends *>(this);
  else if (IsEqualGuid(riid, IID_IPropertyPage) || IsEqualGuid(riid, IID_IWindow) || IsEqualGuid(riid, IID_IOleWindow))
    return Guarded([&]() -> HRESULT { return MakePages() ? page1->QueryInterface(riid, ppv) : E_OUTOFMEMORY; });
  else if (IsEqualGuid(riid, IID_IRecordSetQV))
    *ppv = static_cast<IRecordSetQV *>(this);
  else if (IsEqualGuid(riid, IID_IRecordSetTerminology))
    *ppv = static_cast<IRecordSetTerminology *>(this);
  else if (IsEqualGuid(riid, IID_IExchangeDataCommand))
    *ppv = static_cast<IExchangeDataCommand *>(this);
  else if (IsEqualGuid(riid, IID_IRelationsTerminology))
    *ppv = static_cast<IRelationsTerminology *>(this);
  else
    return bDispatch::QueryInterface(riid, ppv);
  // Page and window interfaces come from page1, which is made on demand, and have returned
  // already, as has the base's answer. Only casts of this object are counted here.
  AddRef();
  return S_OK;
}

// ---- Apply and the look-up settings ----

HRESULT iExchangeData::Apply(DWORD flags, DWORD force) {
  // Nothing can be opened without host, user and password. The change bits stay set, so a later
  // call with complete data does the work.
  if (descriptor.Text(CLookUpConnection::kHost).empty() || descriptor.Text(CLookUpConnection::kUser).empty() ||
      descriptor.Text(CLookUpConnection::kPassword).empty())
    return E_FAIL;
  HRESULT result = S_OK;
  // A failure outranks E_PENDING, and E_PENDING outranks S_OK; a later failure replaces an earlier
  // one.
  auto combine = [&](HRESULT hr) {
    if (FAILED(hr) && hr != E_PENDING)
      result = hr;
    else if (hr == E_PENDING && result == S_OK)
      result = hr;
  };
  DWORD handled = 0;
  if (flags & kApplyConnection) {
    // Execute takes the same mutex around Refresh, so it cannot meet a factory that is being
    // replaced here.
    std::lock_guard<std::recursive_mutex> held(objectMutex);
    worker.Stop(u"rebuild");
    if ((force & 1) || (descriptor.changes & 0xF)) {
      ReleaseAndClear(factory);
      // The provider's info object is opened once and kept for later rebuilds. If that fails it
      // stays null, and Validate reports the failure.
      if (!providerInfo && provider &&
          FAILED(provider->OpenSource(u"", IID_IExchangeDataInfo, reinterpret_cast<void **>(&providerInfo))))
        providerInfo = nullptr;
      factory = new iTableFactory(provider, descriptor.Text(CLookUpConnection::kHost).c_str(),
                                  descriptor.Text(CLookUpConnection::kTermBaseId).c_str(),
                                  descriptor.Text(CLookUpConnection::kUser).c_str(), descriptor.PasswordHash(0),
                                  descriptor.PasswordHash(1));
      factory->SetLog(log);
      handled |= 0xF;
      // Field values of the old connection are of no use with the new factory, so the third step
      // is forced.
      force |= 4;
    }
    // The worker was stopped above even when the factory is kept, so it always gets its services
    // again and is restarted.
    worker.SetServices(factory, pool, log);
    worker.EnsureRunning();
  }
  // The masks overlap and the bits are cleared only at the end, so one change can run several
  // steps. When all steps are asked for and none is forced, change 0x2 runs all three, 0x10 skips
  // the rebuild, and 0x400 runs only the field values.
  if ((flags & kApplyTermData) && ((force & 2) || (descriptor.changes & 0xFF))) {
    worker.DropTermList();
    // The old list is gone, so the job counts as failed until Report says otherwise.
    reportedFailed |= Bit(CLookUpWorker::kTermList);
    reportedOk &= ~Bit(CLookUpWorker::kTermList);
    combine(ApplyLookUpSettings());
    worker.SetLanguages(descriptor.Int(CLookUpConnection::kSourceLcid), descriptor.Int(CLookUpConnection::kTargetLcid));
    worker.Request(CLookUpWorker::kTermBases);
    worker.Request(CLookUpWorker::kTermList);
    handled |= 0xFF;
    force |= 4;
    combine(worker.IsDone(CLookUpWorker::kTermList) ? S_OK : E_PENDING);
  }
  if ((flags & kApplyFieldValues) && ((force & 4) || (descriptor.changes & 0x43F))) {
    // The field values are loaded only while page 1 is open.
    if (PageOpen()) {
      reportedFailed |= Bit(CLookUpWorker::kFieldValues);
      reportedOk &= ~Bit(CLookUpWorker::kFieldValues);
      worker.Request(CLookUpWorker::kFieldValues);
      worker.Request(CLookUpWorker::kMarker);
      // Report sets this bit once the field values have been loaded; until then the caller is told
      // to expect them later.
      combine((flagWord & 1) ? S_OK : E_PENDING);
    } else {
      worker.DropMarker();
    }
    reportedFailed |= Bit(CLookUpWorker::kMarker);
    reportedOk &= ~Bit(CLookUpWorker::kMarker);
    handled |= 0x43F;
  }
  // Only steps that ran clear their bits, so a change that was not asked for here is still seen by
  // a later call.
  descriptor.changes &= ~handled;
  return result;
}

HRESULT iExchangeData::ApplyLookUpSettings() {
  using C = CLookUpConnection;
  // The texts are handed over as one group between CloseGate and OpenGate; a new setting belongs
  // inside this pair.
  worker.CloseGate();
  // An attribute that is switched off reaches the worker as an empty text, while the descriptor
  // keeps its own.
  worker.SetText(CLookUpWorker::kAttribute1, (flagWord & 4) ? descriptor.Text(C::kAttribute1).c_str() : u"");
  worker.SetText(CLookUpWorker::kAttribute2, (flagWord & 8) ? descriptor.Text(C::kAttribute2).c_str() : u"");
  worker.SetText(CLookUpWorker::kSourceCondition, descriptor.Text(C::kSourceCondition).c_str());
  worker.SetText(CLookUpWorker::kTargetCondition, descriptor.Text(C::kTargetCondition).c_str());
  worker.SetText(CLookUpWorker::kProhibitTarget, descriptor.Text(C::kProhibitTarget).c_str());
  worker.SetText(CLookUpWorker::kProhibitSource, descriptor.Text(C::kProhibitSource).c_str());
  worker.SetText(CLookUpWorker::kCaseSensitiveSource, descriptor.Text(C::kCaseSource).c_str());
  worker.SetText(CLookUpWorker::kCaseSensitiveTarget, descriptor.Text(C::kCaseTarget).c_str());
  // A finished term list is not requested again, so a change of these settings alone does not
  // reload the terms.
  if (!worker.IsDone(CLookUpWorker::kTermList)) worker.Request(CLookUpWorker::kTermList);
  worker.OpenGate();
  return worker.IsDone(CLookUpWorker::kTermList) ? S_OK : E_PENDING;
}

void iExchangeData::PrepareConnection() {
  // Everything is applied when there is no factory yet or a change is still open; otherwise only
  // the look-up settings are handed over again.
  if (!factory || descriptor.changes) Apply(kApplyAll, kApplyAll);
  ApplyLookUpSettings();
}

void iExchangeData::RefreshBeforeReading() {
  // Once the marker job is done, reading goes straight to the loaded set.
  if (worker.IsDone(CLookUpWorker::kMarker)) return;
  ApplyLookUpSettings();
  // The wait has no time limit and ends before the lock is taken. The order of the combined set is
  // reset only after that, when the jobs have finished.
  WaitAndReport(INFINITE);
  if (!destroying) {
    auto held = worker.Lock();
    if (iRecordSetCombined *set = worker.Combined()) set->ResetOrder();
  }
  reportedOk |= Bit(CLookUpWorker::kMarker);
  reportedFailed &= ~Bit(CLookUpWorker::kMarker);
}

void iExchangeData::Disconnect() {
  worker.Stop(u"disconnect");
  Sleep(1);
  // The term list is dropped only after running work has ended, so no job is still using it.
  worker.WaitForAll(INFINITE);
  worker.DropTermList();
  worker.ResetAll();
  // The field values count as not loaded, so Apply answers E_PENDING for an open page until they
  // are reported again.
  flagWord &= ~1u;
  reportedOk = 0;
}

// ---- reports ----

DWORD iExchangeData::WaitAndReport(DWORD timeout) {
  const DWORD waited = worker.WaitForAll(timeout);
  for (int job : {CLookUpWorker::kTermBases, CLookUpWorker::kTermList, CLookUpWorker::kFieldValues}) {
    const bool done = worker.IsDone(job);
    if (done == ((reportedState & Bit(job)) != 0)) continue;
    if (done)
      reportedState |= Bit(job);
    else
      reportedState &= ~Bit(job);
    // The page is busy from the moment a job is wanted again until it has run.
    if (page1) page1->Busy(!done);
    // An open page takes the report itself, through its job notice.
    if (!page1 || !page1->PostJobNotice(job)) Report(job, done);
  }
  return waited;
}

void iExchangeData::Report(int job, bool done) {
  // Indexed by job number, so this order must follow the worker's job constants.
  static constexpr const WCHAR *kNames[3] = {u"SIGNAL_DATABASENAMES", u"SIGNAL_FIELDVALUES", u"SIGNAL_TERMLIST"};
  if (job < 0 || job > 2) return;
  // A job that failed for good is done too: its result tells the two apart.
  const bool ok = done && SUCCEEDED(worker.Result(job));
  std::u16string error;
  ULONG count = 0;
  {
    // The lock covers only the copying of error and count; logging and the status text work on the
    // copies.
    auto held = worker.Lock();
    error = worker.errorText;
    if (job == CLookUpWorker::kTermList && worker.Combined()) worker.Combined()->GetRecordCount(&count);
  }
  CPrintParam p;
  p.AddString(kNames[job]);
  if (ok) {
    if (job == CLookUpWorker::kTermList) {
      // The count becomes the second parameter: 25 terms are logged as "SIGNAL_TERMLIST: ok (25)".
      // On failure the error text takes that place.
      p.AddInt(int(count));
      LogInfo(log, u"%s: ok (%i)", p);
    } else {
      LogInfo(log, u"%s: ok", p);
    }
    // The two masks are kept opposite: setting a job's bit in one clears it in the other.
    reportedOk |= Bit(job);
    reportedFailed &= ~Bit(job);
  } else {
    p.AddString(error.c_str());
    LogWarning(log, u"%s: %s", p);
    reportedFailed |= Bit(job);
    reportedOk &= ~Bit(job);
  }
  if (job == CLookUpWorker::kTermBases) {
    if (ok)
      SetStatusText(LookupText(IDS_LOOKUP_SUCCESSFUL));
    else
      SetStatusText(error.empty() ? LookupText(IDS_LOOKUP_FAILED) : error.c_str());
    // The list of term bases has just been reported, so the missing half of the name and id pair
    // can be looked up.
    ResolveTermBase();
  }
  if (job == CLookUpWorker::kTermList) {
    if (ok) {
      CPrintParam found;
      found.AddInt(int(count));
      String status;
      status.FormatParams(LookupText(IDS_LOOKUP_FOUND), found);
      SetStatusText(status.Text());
    } else {
      SetStatusText(error.c_str());
    }
  }
  if (job == CLookUpWorker::kFieldValues) {
    if (ok)
      flagWord |= 1u;
    else
      flagWord &= ~1u;
  }
}

// Completes the term base's name or id from the worker's list, whose lock is held throughout. A
// name wins: its id is looked up again without regard to case, even when one was set. With only an
// id, the name is found by exact comparison. The first match counts, and without a match the
// looked-up half becomes empty.
void iExchangeData::ResolveTermBase() {
  using C = CLookUpConnection;
  auto held = worker.Lock();
  const std::u16string name = descriptor.Text(C::kTermBaseName), id = descriptor.Text(C::kTermBaseId);
  if (!name.empty()) {
    const WCHAR *found = u"";
    for (UINT i = 0; i < worker.TermBaseCount(); ++i)
      if (LookUpEqualNoCase(worker.TermBaseName(i), name.c_str())) {
        found = worker.TermBaseId(i);
        break;
      }
    descriptor.SetText(C::kTermBaseId, found);
  } else if (!id.empty()) {
    const WCHAR *found = u"";
    for (UINT i = 0; i < worker.TermBaseCount(); ++i)
      if (id == worker.TermBaseId(i)) {
        found = worker.TermBaseName(i);
        break;
      }
    descriptor.SetText(C::kTermBaseName, found);
  }
}

// ---- IPropertyValidate, IHostDepends, IPersist ----

HRESULT iExchangeData::Validate() {
  auto held = worker.Lock();
  return providerInfo && worker.Combined() ? S_OK : E_FAIL;
}

HRESULT iExchangeData::SetHost(IUnknown *given) {
  if (!given) return E_FAIL;
  return Guarded([&]() -> HRESULT {
    // The new reference is taken before the old one is dropped, so setting the same host again
    // cannot free it in between.
    given->AddRef();
    ReleaseAndClear(host);
    host = given;
    if (editPage) static_cast<IHostDepends *>(editPage)->SetHost(host);
    ILogFile *logFile = nullptr;
    // A log that is already set answers this query itself, so the host's log is taken only when
    // there is none. The query's reference passes to the member without another AddRef.
    if (SUCCEEDED(QueryHostInterface(IID_ILogFile, reinterpret_cast<void **>(&logFile))) && logFile) {
      ReleaseAndClear(log);
      log = logFile;
      // The factory may have been built before this log was known.
      if (factory) factory->SetLog(log);
    }
    IUnknown *project = nullptr;
    if (SUCCEEDED(QueryHostInterface(IID_IQVProject, reinterpret_cast<void **>(&project))) && project) {
      IEnumLanguages *languages = nullptr;
      if (SUCCEEDED(project->QueryInterface(IID_IEnumLanguages, reinterpret_cast<void **>(&languages))) && languages) {
        for (UINT kind = 0; kind < 2; ++kind) {
          LONG lcid = 0;
          // Bounded: a project has far fewer languages.
          for (UINT index = 0; index < 1024; ++index) {
            LONG value = 0;
            const HRESULT hr = languages->GetLanguage(kind, index, &value);
            // S_FALSE moves on to the next index, S_OK gives the language, and any other result
            // ends the search. With S_FALSE at 0 and 1 and S_OK at 2, the language at index 2 is
            // taken.
            if (hr == S_FALSE) continue;
            if (hr == S_OK) lcid = value;
            break;
          }
          const auto which = kind == 0 ? CLookUpConnection::kSourceLcid : CLookUpConnection::kTargetLcid;
          // The project only fills gaps: a language already in the connection is kept.
          if (lcid > 0 && descriptor.Int(which) == 0) SetValue(kind == 0 ? 11 : 12, &lcid, sizeof lcid);
        }
        languages->Release();
      }
      project->Release();
    }
    return S_OK;
  });
}

// Asks in order: this object's own log, the host's own QueryHostInterface, so that the question
// can climb a chain of hosts, and last the host object itself.
HRESULT iExchangeData::QueryHostInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_ILogFile) && log) return log->QueryInterface(riid, ppv);
  if (!host) return E_NOINTERFACE;
  IHostDepends *depends = nullptr;
  if (SUCCEEDED(host->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&depends))) && depends) {
    const HRESULT hr = depends->QueryHostInterface(riid, ppv);
    depends->Release();
    // Success with a null pointer counts as not found, and the search goes on.
    if (SUCCEEDED(hr) && *ppv) return hr;
    *ppv = nullptr;
  }
  return host->QueryInterface(riid, ppv);
}

HRESULT iExchangeData::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_LookUpRecordSet;
  return S_OK;
}

// ---- IExchangeDataInfo ----

HRESULT iExchangeData::GetConnection(IMalloc *allocator, WCHAR **text, ULONG *length) {
  if (!allocator || !text || !length) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    const std::u16string formatted = descriptor.Format();
    return CopyTextWithAllocator(allocator, text, length, formatted.c_str(), ULONG(formatted.size()));
  });
}

HRESULT iExchangeData::SetConnection(const WCHAR *text) {
  return Guarded([&]() -> HRESULT {
    const std::u16string given = text ? text : u"";
    // The open page edits the connection itself.
    if (PageOpen() || given == descriptor.Format()) return S_OK;
    descriptor.Parse(given);
    // The attribute bits follow the new text: an attribute is in use exactly when the connection
    // names one.
    if (descriptor.Text(CLookUpConnection::kAttribute1).empty())
      flagWord &= ~4u;
    else
      flagWord |= 4u;
    if (descriptor.Text(CLookUpConnection::kAttribute2).empty())
      flagWord &= ~8u;
    else
      flagWord |= 8u;
    const HRESULT hr = Apply(kApplyAll, 0);
    // The connection is taken; E_PENDING only says that its terms are still loading.
    return hr == E_PENDING ? S_OK : hr;
  });
}

// ---- IRecordSetQV ----

HRESULT iExchangeData::GetFieldName(LONG field, IMalloc *allocator, WCHAR **text, ULONG *length) {
  return Guarded([&]() -> HRESULT {
    // Field names need the finished jobs but not the marker refresh that the reading methods below
    // perform.
    WaitAndReport(INFINITE);
    auto held = worker.Lock();
    iRecordSetCombined *set = worker.Combined();
    return set ? set->GetFieldName(field, allocator, text, length) : E_FAIL;
  });
}

HRESULT iExchangeData::FindRecord(LONG field, const WCHAR *text, PFN_RECORD_MATCH match, void *user,
                                  IRecordSetQV **records) {
  return Guarded([&]() -> HRESULT {
    // Does not wait for the jobs: it searches the set loaded so far and fails when there is none.
    auto held = worker.Lock();
    iRecordSetCombined *set = worker.Combined();
    return set ? set->FindRecord(field, text, match, user, records) : E_FAIL;
  });
}

HRESULT iExchangeData::NewRecord(IRecordQV **record) {
  if (!record) return E_POINTER;
  *record = new (std::nothrow) iLookUpRecord(pool);
  return *record ? S_OK : E_OUTOFMEMORY;
}

// The common path of the reading methods: bring the marker up to date, wait and report, and only
// then lock. The set is fetched under the lock and used while it is held, because the worker can
// replace it otherwise.
#define QV_FORWARD_READ(call)                           \
  return Guarded([&]() -> HRESULT {                     \
    RefreshBeforeReading();                             \
    WaitAndReport(INFINITE);                            \
    auto held = worker.Lock();                          \
    iRecordSetCombined *set = worker.Combined();        \
    return set ? set->call : E_FAIL;                    \
  })

HRESULT iExchangeData::GetRecordCount(ULONG *count) { QV_FORWARD_READ(GetRecordCount(count)); }
HRESULT iExchangeData::MoveTo(ULONG position) { QV_FORWARD_READ(MoveTo(position)); }
HRESULT iExchangeData::GetRecord(IRecordQV **record) { QV_FORWARD_READ(GetRecord(record)); }
HRESULT iExchangeData::GetNextRecord(IRecordQV **record) { QV_FORWARD_READ(GetNextRecord(record)); }
#undef QV_FORWARD_READ

HRESULT iExchangeData::GetLanguageIndex(LONG lcid, LONG *index) {
  if (!index) return E_POINTER;
  // When both languages are the same, the source index 0 is returned.
  if (lcid == descriptor.Int(CLookUpConnection::kSourceLcid)) {
    *index = 0;
    return S_OK;
  }
  if (lcid == descriptor.Int(CLookUpConnection::kTargetLcid)) {
    *index = 1;
    return S_OK;
  }
  return E_FAIL;
}

// ---- IExchangeDataCommand ----

LONG iExchangeData::EntryIdOfTerm(const WCHAR *term, LONG defaultId) {
  if (!term) return defaultId;
  WaitAndReport(INFINITE);
  auto held = worker.Lock();
  iRecordSetCombined *set = worker.Combined();
  if (!set) return defaultId;
  // The loaded rows are searched first, without regard to case, and the first match wins. Only a
  // term missing there costs a query.
  for (UINT i = 0; i < set->RowCount(); ++i)
    if (LookUpEqualNoCase(set->Row(i).sourceText, term)) return set->Row(i).entryId;
  // Starts as the default, which stands when there is no factory or the query sets nothing.
  LONG entry = defaultId;
  if (factory) {
    CLookUpQuery query(factory);
    query.GetEntryIdByTerm(descriptor.Int(CLookUpConnection::kSourceLcid), term, &entry);
  }
  return entry;
}

void iExchangeData::SetLcid(int which, LONG lcid) {
  // A language id of zero or less is ignored and the current one stays; SetValue still returns
  // S_OK then.
  if (lcid <= 0) return;
  descriptor.SetInt(which == 0 ? CLookUpConnection::kSourceLcid : CLookUpConnection::kTargetLcid, lcid);
}

HRESULT iExchangeData::SetValue(DWORD what, const void *data, ULONG size) {
  return Guarded([&]() -> HRESULT {
    switch (what) {
      case 5:
        if (!data) return E_POINTER;
        // The size is not used, so the term must end with a zero. A term that is not found leaves
        // 0 as the selected entry.
        selectedEntry = EntryIdOfTerm(static_cast<const WCHAR *>(data), 0);
        return S_OK;
      case 7:
        if (!data) return E_POINTER;
        if (size < 4) return E_FAIL;
        std::memcpy(&selectedEntry, data, 4);
        return S_OK;
      case 11:
      case 12: {
        if (!data) return E_POINTER;
        if (size < 4) return E_INVALIDARG;
        LONG lcid = 0;
        // Copied bytewise, so the caller's data need not be aligned.
        std::memcpy(&lcid, data, 4);
        SetLcid(what == 11 ? 0 : 1, lcid);
        return S_OK;
      }
      case 6:
      case 8: return S_OK;
      default: return E_INVALIDARG;
    }
  });
}

HRESULT iExchangeData::GetValue(DWORD what, void *buffer, ULONG *size) {
  if (!buffer || !size) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    using C = CLookUpConnection;
    // Gives the text only when the matching condition is set. Otherwise it returns S_FALSE and
    // leaves the buffer and size untouched.
    auto conditional = [&](C::Field field, const WCHAR *text) {
      return descriptor.Text(field).empty() ? S_FALSE : PutText(buffer, size, text);
    };
    switch (what) {
      case 1: {
        auto held = worker.Lock();
        return PutInt(buffer, size, worker.Combined() ? 1 : 0);
      }
      case 3: return PutInt(buffer, size, LONG(kHoldMs));
      // Gives 0 while the hold job started by Execute is running and 1 otherwise; value 3 is the
      // length of that hold.
      case 4: return PutInt(buffer, size, hold.IsRunning() ? 0 : 1);
      case 11: return PutInt(buffer, size, descriptor.Int(C::kSourceLcid));
      case 12: return PutInt(buffer, size, descriptor.Int(C::kTargetLcid));
      case 13: return PutInt(buffer, size, 0);
      case 14:
      case 18:
      case 19:
      case 20: return PutInt(buffer, size, 1);
      case 15: return PutText(buffer, size, u"source");
      case 16: return PutText(buffer, size, u"target");
      case 21: return conditional(C::kProhibitSource, u"prohibit-source");
      case 22: return conditional(C::kProhibitTarget, u"prohibit-target");
      case 23: return conditional(C::kProhibitSource, u"true");
      case 24: return conditional(C::kProhibitTarget, u"true");
      case 26: return conditional(C::kCaseSource, u"case-sensitive-source");
      case 27: return conditional(C::kCaseTarget, u"case-sensitive-target");
      case 28: return conditional(C::kCaseSource, u"true");
      case 29: return conditional(C::kCaseTarget, u"true");
      case 30: return PutText(buffer, size, u"prefer");
      case 31: return PutText(buffer, size, u"true");
      default: return E_INVALIDARG;
    }
  });
}

HRESULT iExchangeData::GetObject(DWORD what, REFIID riid, void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return Guarded([&]() -> HRESULT {
    using C = CLookUpConnection;
    switch (what) {
      case 1: {
        PrepareConnection();
        // The editor opens only after all pending jobs have ended, so this call can block for as
        // long as loading takes.
        WaitAndReport(INFINITE);
        const TERM_EDIT_REQUEST request{nullptr, nullptr, descriptor.Int(C::kSourceLcid),
                                        descriptor.Int(C::kTargetLcid), 0};
        // The page is kept in editPage, because SetHost, Execute and the destructor must reach it
        // later. The caller gets a reference of its own from QueryInterface.
        const HRESULT hr = iExchangeDataEdit::OpenTermEditor(this, factory, request, &editPage);
        if (FAILED(hr)) return hr;
        if (host) static_cast<IHostDepends *>(editPage)->SetHost(host);
        return editPage->QueryInterface(riid, out);
      }
      case 18: {
        iExchangeTermInfo::REQUEST request{descriptor.Int(C::kSourceLcid), descriptor.Int(C::kTargetLcid),
                                           selectedEntry, factory, pool};
        auto *made = new (std::nothrow) iExchangeTermInfo(this, request);
        if (!made) return E_OUTOFMEMORY;
        // The new object exists before the old one is let go, so running out of memory leaves the
        // previous term info in place. A caller still holding the old one has a detached object.
        if (termInfo) {
          termInfo->Detach();
          termInfo->Release();
        }
        termInfo = made;
        return made->QueryInterface(riid, out);
      }
      case 19:
      case 20: {
        // Tested before anything is made, since this is the only interface handed out here.
        if (!IsEqualGuid(riid, IID_IPropertyENUM)) return E_NOINTERFACE;
        auto *made = new (std::nothrow) iExchangeLangTermInfo(
            descriptor.Int(what == 19 ? C::kSourceLcid : C::kTargetLcid), 0, 0, pool, factory);
        // This object keeps no pointer to the new one; its first reference goes to the caller.
        if (!made) return E_OUTOFMEMORY;
        *out = static_cast<IPropertyENUM *>(made);
        return S_OK;
      }
      default: return E_INVALIDARG;
    }
  });
}

// Runs on the hold thread and touches only the thread host, not the record set object.
DWORD iExchangeData::HoldJob(void *, vThreadHost *host) {
  // Ends after the hold time, or at once when the host is cancelled (destruction).
  if (host->cancelEvent) WaitForSingleObject(host->cancelEvent, kHoldMs);
  host->result = S_OK;
  return 0;
}

HRESULT iExchangeData::Execute(DWORD command, DWORD_PTR first, DWORD_PTR second) {
  if (command != 1) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    {
      std::lock_guard<std::recursive_mutex> held(objectMutex);
      // The mutex is released again before Disconnect, which waits for the worker without a time
      // limit.
      if (factory) factory->Refresh();
    }
    if (editPage) editPage->Execute(command, first, second);
    // The loaded data goes before anything is requested again, so the wait below ends with newly
    // read terms.
    Disconnect();
    // An open page's condition editor needs the fields again, or it stays without them until
    // the user connects or reopens the page.
    if (PageOpen()) FieldValuesNeeded();
    // Requests the term list again when it is not done, and hands the look-up settings over with
    // it.
    ApplyLookUpSettings();
    WaitAndReport(INFINITE);
    // The hold job waits on the host's cancel event (made by Start before the thread runs).
    hold.Start(this, nullptr, HoldJob);
    return S_OK;
  });
}

// ---- IRelationsTerminology ----

HRESULT iExchangeData::GetTermList(IRecordSetQV **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!factory) return E_NOINTERFACE;
  return Guarded([&]() -> HRESULT {
    // Runs a query of its own on the calling thread, so the result depends on neither the worker's
    // loaded list nor its lock.
    CLookUpQuery query(factory);
    return query.TermList(descriptor.Int(CLookUpConnection::kSourceLcid),
                          descriptor.Int(CLookUpConnection::kTargetLcid), out, false);
  });
}

HRESULT iExchangeData::GetRelations(IRecordSetQV **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!factory) return E_NOINTERFACE;
  return Guarded([&]() -> HRESULT {
    // As in GetTermList, the relations are read directly through the factory and not from the
    // worker's set.
    CLookUpQuery query(factory);
    return query.GetRelations(out, false);
  });
}
