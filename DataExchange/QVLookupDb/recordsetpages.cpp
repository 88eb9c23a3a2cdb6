// The look-up record set's two settings pages and the services they work with: conditions by
// kind, attribute columns, the term-base box, fields and their values, status texts, the
// connection test and the field values the pages need.
#include <new>

#include <win32/user.h>

#include "exdatapage.h"
#include "objects/guarded.h"
#include "recordset.h"
#include "texts.h"
#include "trace/trace.h"
#include "windows/pagedispatch.h"

namespace {

constexpr DWORD Bit(int job) { return 1u << job; }

struct CONDITION_KIND {
  CLookUpConnection::Field field;
  CLookUpWorker::Text workerText;
};
// The kind number is the index into this table, so the order of the rows is fixed: kind 1 is the
// target condition, kind 5 the case mark of the target terms. Condition and StoreCondition both
// read it, so a moved row would redirect both.
constexpr CONDITION_KIND kConditionKinds[6] = {
    {CLookUpConnection::kSourceCondition, CLookUpWorker::kSourceCondition},
    {CLookUpConnection::kTargetCondition, CLookUpWorker::kTargetCondition},
    {CLookUpConnection::kProhibitSource, CLookUpWorker::kProhibitSource},
    {CLookUpConnection::kProhibitTarget, CLookUpWorker::kProhibitTarget},
    {CLookUpConnection::kCaseSource, CLookUpWorker::kCaseSensitiveSource},
    {CLookUpConnection::kCaseTarget, CLookUpWorker::kCaseSensitiveTarget},
};

// Condition returns a reference, so its answer for a kind outside 0 to 5 has to be an object that
// outlives the call.
const std::u16string kNoText;

}  // namespace

// Makes both pages or neither. The second page comes first because the first one's constructor
// takes it; page1 and page2 are set only once both exist, so testing page1 alone tells whether the
// pair is there.
bool iExchangeData::MakePages() {
  if (page1) return true;
  auto *second = new (std::nothrow) iExchangeDataPage2(this);
  if (!second) return false;
  auto *first = new (std::nothrow) iExchangeDataPage1(this, second);
  if (!first) {
    second->Detach();
    second->Release();
    return false;
  }
  page2 = second;
  page1 = first;
  return true;
}

// The script wrappers go first because each was made around one of the pages released below. The
// members are nulled at the end, so a later MakePages can build a new pair.
void iExchangeData::ReleasePages() {
  for (iPropertyPageDispatch *&script : pageScripts) {
    if (script) {
      script->Detach();
      script->Release();
    }
    script = nullptr;
  }
  // Detached first: the pages no longer count on this object when they go.
  if (page1) {
    page1->Detach();
    if (HWND window = page1->Window()) DestroyWindow(window);
    page1->Release();
  }
  if (page2) {
    page2->Detach();
    if (HWND window = page2->Window()) DestroyWindow(window);
    page2->Release();
  }
  page1 = nullptr;
  page2 = nullptr;
}

bool iExchangeData::PageOpen() const { return page1 && page1->Window(); }

const std::u16string &iExchangeData::Condition(int kind) const {
  if (kind < 0 || kind > 5) return kNoText;
  return descriptor.Text(kConditionKinds[kind].field);
}

void iExchangeData::SetCondition(int kind, const WCHAR *text) {
  StoreCondition(kind, text);
  ApplyTypedConditions();
}

// Only stores the text, so several conditions can be set before a single ApplyTypedConditions acts
// on them all. A kind outside 0 to 5 is ignored.
void iExchangeData::StoreCondition(int kind, const WCHAR *text) {
  if (kind < 0 || kind > 5) return;
  descriptor.SetText(kConditionKinds[kind].field, text);
}

void iExchangeData::ApplyTypedConditions() {
  constexpr DWORD kTermListBits = 64 | 128 | 256 | 512;
  // Nothing is applied unless one of these four change bits is set. They are cleared before the
  // settings are applied, so a second call without a new change does nothing.
  if (!(descriptor.changes & kTermListBits)) return;
  descriptor.changes &= ~kTermListBits;
  ApplyLookUpSettings();
  if (page1) page1->RefreshAfterJob(-1);
}

// Kinds 2 and 3 are the two attribute columns; other kinds are ignored. The joined term list
// carries the attribute texts as columns, so the old list is dropped and the status text asks for
// a new connection.
void iExchangeData::SetAttributeField(int kind, const WCHAR *name) {
  if (kind != 2 && kind != 3) return;
  descriptor.SetText(kind == 2 ? CLookUpConnection::kAttribute1 : CLookUpConnection::kAttribute2, name);
  worker.DropTermList();
  SetStatusText(LookupText(IDS_LOOKUP_RECONNECT));
  if (page1) page1->RefreshAfterJob(-1);
  if (page2) page2->Exchange(CMDUI_WRITE);
}

void iExchangeData::SetStatusText(const WCHAR *text) {
  if (page1) page1->SetStatus(text);
}

// Fills the box from the fetched term bases, or with just the stored name while that list is not
// done. Whatever ends up selected is then passed to SelectTermBase, so filling the box can itself
// change the settings and apply them.
void iExchangeData::FillTermBaseBox(HWND combo) {
  if (!combo) return;
  using C = CLookUpConnection;
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  if (worker.IsDone(CLookUpWorker::kTermBases)) {
    auto held = worker.Lock();
    LRESULT chosen = CB_ERR;
    const std::u16string &id = descriptor.Text(C::kTermBaseId), &name = descriptor.Text(C::kTermBaseName);
    LRESULT byName = CB_ERR;
    for (UINT i = 0; i < worker.TermBaseCount(); ++i) {
      const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(worker.TermBaseName(i)));
      if (at < 0) continue;
      // The box sorts: earlier positions move, so the chosen entry is found again below.
      if (!id.empty() && id == worker.TermBaseId(i)) chosen = i;
      // A match by id wins. The name, compared without case, is only the fallback, and the first
      // such entry counts.
      if (byName == CB_ERR && LookUpEqualNoCase(worker.TermBaseName(i), name.c_str())) byName = i;
    }
    if (chosen == CB_ERR) chosen = byName;
    if (chosen != CB_ERR) {
      // chosen is an index into the worker's list, not a position in the box. If the list reads
      // "B", "A" and the first entry is chosen, the sorted box holds it at position 1, so the
      // position is looked up by text, starting from the top.
      const LRESULT at = SendMessageW(combo, CB_FINDSTRINGEXACT, WPARAM(-1),
                                      reinterpret_cast<LPARAM>(worker.TermBaseName(UINT(chosen))));
      SendMessageW(combo, CB_SETCURSEL, WPARAM(at), 0);
    }
  } else if (!descriptor.Text(C::kTermBaseName).empty()) {
    const LRESULT at =
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(descriptor.Text(C::kTermBaseName).c_str()));
    SendMessageW(combo, CB_SETCURSEL, WPARAM(at), 0);
  }
  const LRESULT at = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  if (at < 0) return;
  const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, WPARAM(at), 0);
  if (length < 0) return;
  // CB_GETLBTEXTLEN does not count the terminating zero that CB_GETLBTEXT writes, hence one unit
  // more here and the resize afterwards.
  std::u16string text(size_t(length) + 1, u'\0');
  SendMessageW(combo, CB_GETLBTEXT, WPARAM(at), reinterpret_cast<LPARAM>(text.data()));
  text.resize(size_t(length));
  SelectTermBase(text.c_str());
}

// Returns true only when the stored id or name really changed, so choosing the current term base
// again starts no new work. The name must match exactly, case included.
bool iExchangeData::SelectTermBase(const WCHAR *name) {
  if (!name) return false;
  using C = CLookUpConnection;
  // Id and name are copied while the worker is locked, and the lock is released before Apply runs,
  // so nothing below relies on pointers into the worker's list.
  std::u16string id, found;
  {
    auto held = worker.Lock();
    for (UINT i = 0; i < worker.TermBaseCount(); ++i)
      if (std::u16string(worker.TermBaseName(i)) == name) {
        id = worker.TermBaseId(i);
        found = worker.TermBaseName(i);
        break;
      }
  }
  if (found.empty()) return false;
  if (id == descriptor.Text(C::kTermBaseId) && found == descriptor.Text(C::kTermBaseName)) return false;
  descriptor.SetText(C::kTermBaseId, id.c_str());
  descriptor.SetText(C::kTermBaseName, found.c_str());
  Apply(kApplyAll, 0);
  return true;
}

bool iExchangeData::FieldName(int language, UINT index, std::u16string *name) {
  if (language < 0 || language > 1 || !name) return false;
  auto held = worker.Lock();
  const CIndividualFieldValues &join = worker.FieldValues(language);
  if (index >= join.RecordCount()) return false;
  *name = join.Record(index).name ? join.Record(index).name : u"";
  return true;
}

LONG iExchangeData::FieldType(int language, UINT index, LONG defaultType) {
  if (language < 0 || language > 1) return defaultType;
  auto held = worker.Lock();
  const CIndividualFieldValues &join = worker.FieldValues(language);
  return index < join.RecordCount() ? join.Record(index).type : defaultType;
}

// The index names one row of the joined field list. Every row with the same field id contributes
// its value, so any row of a field fills the box with the same values; rows without a value are
// skipped.
void iExchangeData::FillFieldValueBox(HWND combo, int language, UINT index) {
  if (!combo) return;
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  if (language < 0 || language > 1) return;
  auto held = worker.Lock();
  const CIndividualFieldValues &join = worker.FieldValues(language);
  if (index >= join.RecordCount()) return;
  const LONG field = join.Record(index).fieldId;
  for (UINT i = 0; i < join.RecordCount(); ++i)
    if (join.Record(i).fieldId == field && join.Record(i).value)
      SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(join.Record(i).value));
  SendMessageW(combo, CB_SETCURSEL, 0, 0);
}

// Asks for the field values as soon as the page opens, so that they may be there by the time a box
// needs them.
void iExchangeData::PageOpened() {
  flagWord &= ~1u;
  if (!worker.IsDone(CLookUpWorker::kFieldValues)) FieldValuesNeeded();
}

// A fetch that has not finished is given up with the page, while finished values stay for the next
// opening.
void iExchangeData::PageClosed() {
  if (!worker.IsDone(CLookUpWorker::kFieldValues)) worker.DropFieldValues();
}

// Does not wait: E_PENDING means the values were asked for, now or earlier, and the caller has to
// come back. The pending test keeps repeated calls from requesting the same job twice.
HRESULT iExchangeData::FieldValuesNeeded() {
  flagWord &= ~1u;
  if (worker.IsDone(CLookUpWorker::kFieldValues)) return S_OK;
  if (!worker.IsPending(CLookUpWorker::kFieldValues)) worker.Request(CLookUpWorker::kFieldValues);
  return E_PENDING;
}

// The page is switched to the test display and forgets what it read before the old connection is
// closed, and only then is everything applied afresh.
void iExchangeData::TestConnection() {
  CTraceScope scope(u"CmdTestConnection");
  if (page1) {
    page1->ShowConnectionTest();
    page1->ForgetRead();
  }
  Disconnect();
  // What was reported is reported again once the jobs have run anew.
  reportedState = 0;
  Apply(kApplyAll, kApplyAll);
}

void iExchangeData::ReportJob(int job) {
  // Only jobs 0 to 2 are reported; other numbers are ignored.
  if (job < 0 || job > 2) return;
  Report(job, worker.IsDone(job));
  if (page1) page1->RefreshAfterJob(job);
}

// State 0 asks whether work is left: 1 while any job is requested, otherwise the worker is stopped
// and 0 returned. State 2 reports what has finished without waiting for more. Every state but 0
// returns 1.
int iExchangeData::Poll(int pollState) {
  if (pollState == 0) {
    if (worker.RequestedBits() != 0) return 1;
    worker.Stop(u"rebuild");
    return 0;
  }
  if (pollState == 2) WaitAndReport(0);
  return 1;
}

void iExchangeData::ResetPageAndValidate() {
  Guarded([&]() -> HRESULT {
    if (page1) page1->ForgetRead();
    Validate();
    return S_OK;
  });
}
