// The term-relations partner of a run.
#include "termcontext.h"

// Hands a run's locales, texts and found terms to a partner object and lets it choose among
// candidate translations. Attach begins and Clear ends the connection; in between, candidates are
// collected, Choose asks for one and Taken reports the row used. One reference to the partner is
// held, and the new one is added before the old is released, so attaching the same partner again
// is harmless.
void CTermContext::Attach(ITerminologyContext *next, DWORD sourceLocale, DWORD targetLocale, IUnknown *first,
                          IUnknown *second) {
  if (next) next->AddRef();
  Clear();
  partner = next;
  if (!partner) return;
  partner->Attached(0);
  partner->SetLocales(sourceLocale, targetLocale);
  partner->SetSources(first, second);
  partner->SetSecondSource(second);
}

void CTermContext::Clear() {
  found.clear();
  ClearCandidates();
  if (partner) {
    ITerminologyContext *p = partner;
    // Emptied before Release, so a call coming back during it finds no partner.
    partner = nullptr;
    p->Release();
  }
}

// Keeps the partner, unlike Clear.
void CTermContext::Reset(bool disable) {
  found.clear();
  ClearCandidates();
  disabled = disable;
}

void CTermContext::SetTexts(const WCHAR *first, const DWORD *firstClasses, ULONG firstLength, const WCHAR *second,
                            const DWORD *secondClasses, ULONG secondLength, bool exchanged) {
  if (!IsActive()) return;
  if (exchanged) {
    partner->SetTargetText(first, firstClasses, firstLength);
    partner->SetSourceText(second, secondClasses, secondLength);
  } else {
    partner->SetSourceText(first, firstClasses, firstLength);
    partner->SetTargetText(second, secondClasses, secondLength);
  }
}

void CTermContext::AddFound(const WCHAR *text) {
  // Only the pointer is kept, so the text must live until SendFound.
  if (IsActive() && text) found.push_back(text);
}

void CTermContext::SendFound() {
  if (!IsActive()) return;
  static const WCHAR *const kNone[1] = {u""};
  partner->SetSourceTerms(found.empty() ? kNone : found.data(), static_cast<ULONG>(found.size()));
}

void CTermContext::ClearCandidates() {
  candidates.clear();
  rows.clear();
}

void CTermContext::AddCandidate(const WCHAR *text, UINT row) {
  if (!IsActive() || !text) return;
  candidates.push_back(text);
  rows.push_back(row);
}

HRESULT CTermContext::Choose(ULONG *choice) {
  *choice = 0;
  if (!IsActive() || candidates.empty()) return E_FAIL;
  ULONG g = 0;
  HRESULT hr = partner->Choose(candidates.data(), static_cast<ULONG>(candidates.size()), &g);
  // A result of 1 with a single candidate counts as choosing it; with several, the 1 is returned
  // and the choice stays 0.
  if (hr == 1 && candidates.size() == 1) {
    *choice = 0;
    return S_OK;
  }
  if (hr == S_OK) {
    if (g >= candidates.size()) return E_FAIL;  // no candidate of the list
    *choice = g;
  }
  return hr;
}

void CTermContext::Taken(UINT row) {
  if (!IsActive()) return;
  // rows runs parallel to candidates, so the index fits both; the first match counts.
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i] == row) {
      partner->Taken(candidates.data(), static_cast<ULONG>(candidates.size()), static_cast<ULONG>(i));
      return;
    }
}
