/*
 * Holds one language's terms as an in-memory table with the index of the chosen row, and sends
 * edits through a CLookUpQuery. LoadRights comes first, since it sets the lcid that LoadTerms and
 * CommitTerm pass on. SelectTerm then picks a row, SetText compares the typed text with it, and
 * CommitTerm writes according to the outcome.
 */
#include "termlanguage.h"

#include <string_view>

#include <win32/nls.h>

namespace {

// Releases the record set on every way out of its scope, which lets LoadRights return early.
struct Held {
  IRecordSetQV *p = nullptr;
  ~Held() {
    if (p) p->Release();
  }
};

}  // namespace

CTermLanguage::~CTermLanguage() {
  delete terms;
  if (pool) pool->Release();
}

void CTermLanguage::Bind(CStringPool *newPool) {
  // The new pool gains its reference before the old one loses its own; binding the same pool again
  // could otherwise destroy it in between.
  if (newPool) newPool->AddRef();
  if (pool) pool->Release();
  pool = newPool;
  delete terms;
  terms = new CEntryIDItems(pool);
  current = -1;
}

void CTermLanguage::Keep(const CErrorInfos &from) {
  errorCode = from.errorCode;
  errorText = from.errorText;
}

void CTermLanguage::KeepFailure(HRESULT hr, const CErrorInfos &from) {
  Keep(from);
  if (errorCode == 0) errorCode = hr;  // refused before anything was sent
}

void CTermLanguage::LoadRights(CLookUpQuery &query, LONG newLcid) {
  // Cleared before the call, so that a failed query leaves no rights of the previous language
  // behind.
  for (LONG &r : rights) r = 0;
  lcid = newLcid;
  Held result;
  if (FAILED(query.GetUserRights(lcid, &result.p, true)) || !result.p) return;
  CUserRights table(pool);
  if (table.Load(result.p) > 0 && table.RecordCount() > 0)
    for (int i = 0; i < 7; ++i) rights[i] = table.Record(0).rights[i];
}

int CTermLanguage::LoadTerms(LONG entryId, CLookUpQuery &query) {
  if (!terms) terms = new CEntryIDItems(pool);
  int loaded = 0;
  if (entryId != 0) {
    Held result;
    if (SUCCEEDED(query.GetTermsByEntryId(lcid, entryId, &result.p, true)) && result.p)
      loaded = terms->Load(result.p);
  }
  Keep(query);
  return loaded;
}

int CTermLanguage::FindTerm(const WCHAR *wanted) const {
  if (!terms || !wanted) return -1;
  for (UINT i = 0; i < terms->RecordCount(); ++i) {
    const WCHAR *t = terms->Record(i).text;
    if (t && CompareStringOrdinal(t, -1, wanted, -1, TRUE) == CSTR_EQUAL) return int(i);
  }
  return -1;
}

LONG CTermLanguage::TermIdOf(const WCHAR *wanted) const {
  const int i = FindTerm(wanted);
  return i < 0 ? 0 : terms->Record(UINT(i)).termId;
}

// Exact where FindTerm ignores case: with "Haus" as the current term, "haus" still finds its row
// but is not the current text, so SetText marks a change and the new spelling can be written.
bool CTermLanguage::IsCurrentText(const WCHAR *wanted) const {
  if (!terms || !wanted || current < 0 || UINT(current) >= terms->RecordCount()) return false;
  const WCHAR *t = terms->Record(UINT(current)).text;
  return t && std::u16string_view(t) == std::u16string_view(wanted);
}

const WCHAR *CTermLanguage::SetText(const WCHAR *given, int length) {
  if (!given)
    text.clear();
  else if (length < 0)
    text.assign(given);
  else
    text.assign(given, size_t(length));
  changed = !IsCurrentText(text.c_str());
  return text.c_str();
}

int CTermLanguage::SelectTerm(const WCHAR *wanted) {
  current = FindTerm(wanted);
  changed = false;
  return current;
}

int CTermLanguage::CommitTerm(CLookUpQuery &query, LONG entryId, bool add, CTermPropertyRows *properties) {
  errorCode = 0;
  errorText.clear();
  if (!CanWrite()) return 0;
  if (add) {
    LONG ignored = 0;
    const HRESULT hr = query.WriteNewTerm(lcid, entryId, text.c_str(), &ignored);
    if (FAILED(hr)) {
      KeepFailure(hr, query);
      return 0;
    }
    return 1;
  }
  int written = 0;
  LONG termId = 0;
  if (terms && current >= 0 && UINT(current) < terms->RecordCount()) {
    termId = terms->Record(UINT(current)).termId;
    if (changed) {
      const HRESULT hr = query.WriteTerm(lcid, entryId, termId, text.c_str());
      if (SUCCEEDED(hr)) {
        ++written;
      } else {
        KeepFailure(hr, query);
        // Zero skips the property step below, just as it does when no term is current.
        termId = 0;
      }
    }
  }
  if (termId != 0 && properties) {
    written += properties->SaveChanges(query);
    Keep(*properties);
  }
  return written;
}
