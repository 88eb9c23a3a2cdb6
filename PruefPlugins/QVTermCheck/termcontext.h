// CTermContext: the term-relations partner of a run. It holds at most one
// ITerminologyContext of a learning plug-in, the source terms found in the segment and the
// candidate renderings of the term being judged, and a disabled flag (set for the single
// check outside a run). While no partner is held or the flag is set, every call of the
// matching does nothing and a choice answers failure.
#pragma once
#include <vector>
#include <interfaces/learning.h>

class CTermContext {
 public:
  CTermContext() = default;
  CTermContext(const CTermContext &) = delete;
  CTermContext &operator=(const CTermContext &) = delete;
  ~CTermContext() { Clear(); }

  // Keeps the partner (the one held before released): told 0 first, then the locale
  // values of the two term indexes, then the two objects the term books give for it
  // (either may be null): both together, and the second once more.
  void Attach(ITerminologyContext *partner, DWORD sourceLocale, DWORD targetLocale, IUnknown *first,
              IUnknown *second);
  // Releases the partner and empties the lists.
  void Clear();
  // Per segment: both lists emptied; disabled for the single check, enabled in a run.
  void Reset(bool disable);
  bool IsHeld() const { return partner != nullptr; }
  bool IsDisabled() const { return disabled; }
  bool IsActive() const { return partner && !disabled; }

  // The texts of the segment (the side that is checked first).
  void SetTexts(const WCHAR *first, const DWORD *firstClasses, ULONG firstLength, const WCHAR *second,
                const DWORD *secondClasses, ULONG secondLength, bool exchanged);
  // The found list: one source term per found term; Found hands it to the partner.
  void AddFound(const WCHAR *text);
  void SendFound();
  // The candidate renderings of the term being judged, with their term-table rows.
  void ClearCandidates();
  void AddCandidate(const WCHAR *text, UINT row);
  UINT CandidateCount() const { return static_cast<UINT>(candidates.size()); }
  UINT CandidateRow(UINT i) const { return rows[i]; }
  // The partner's choice among the candidates: 0 with *choice, 1 when the user must check
  // the context, anything else when it cannot choose (also without a partner). One
  // candidate answered with 1 counts as the choice 0.
  HRESULT Choose(ULONG *choice);
  // Tells the partner which candidate was taken: the position of the row among the
  // candidates; nothing when the row is not one of them.
  void Taken(UINT row);

  size_t FoundCount() const { return found.size(); }

 private:
  ITerminologyContext *partner = nullptr;
  std::vector<const WCHAR *> found;
  std::vector<const WCHAR *> candidates;
  std::vector<UINT> rows;
  bool disabled = false;
};
