// CTermLanguage: what the term editing page knows about one language of the entry it edits, apart
// from its window: the user's rights in the language, the entry's terms in it, the chosen term
// and the text the user typed for it, and the write-back of that term with its changed
// properties. Nothing of the language is written without its write right (the sixth right).
#pragma once
#include <string>

#include "lookupquery.h"
#include "lookuptables.h"
#include "termproperties.h"

class CTermLanguage : public CErrorInfos {
 public:
  CTermLanguage() = default;
  virtual ~CTermLanguage();
  CTermLanguage(const CTermLanguage &) = delete;
  CTermLanguage &operator=(const CTermLanguage &) = delete;

  // Takes the pool (a reference is held) and starts an empty term table on it.
  void Bind(CStringPool *pool);
  // The user's rights in the language: all 0 unless the server gives a row.
  void LoadRights(CLookUpQuery &query, LONG lcid);
  // The entry's terms in the language (none for entry 0); the query's error becomes this
  // half's. The number of rows loaded; after a failed call the table keeps what it had.
  int LoadTerms(LONG entryId, CLookUpQuery &query);

  // The first term equal to the text regardless of letter case (the platform's case mapping);
  // -1 when none.
  int FindTerm(const WCHAR *text) const;
  // The term id of FindTerm, 0 when none.
  LONG TermIdOf(const WCHAR *text) const;
  // Whether there is a current term and the text equals it exactly.
  bool IsCurrentText(const WCHAR *text) const;
  // The typed text; a negative length takes it to its terminator. Marks it changed unless it is
  // the current term's text. Returns the text (never null).
  const WCHAR *SetText(const WCHAR *text, int length);
  // Makes the term equal to the text (FindTerm) the current one, unchanged; the new index.
  int SelectTerm(const WCHAR *text);
  // Drops the current term.
  void ResetTerm() { current = -1; }

  // Writes the typed text: as a new term of the entry (add), or over the current term when it
  // was changed; then, unless a term write failed or the term is new, the changed rows of the
  // properties (may be null). The number of successful writes; 0 writes nothing.
  int CommitTerm(CLookUpQuery &query, LONG entryId, bool add, CTermPropertyRows *properties);

  const LONG *Rights() const { return rights; }
  bool CanWrite() const { return rights[5] != 0; }
  LONG Lcid() const { return lcid; }
  int Current() const { return current; }
  const WCHAR *Text() const { return text.c_str(); }
  bool Changed() const { return changed; }
  CEntryIDItems *Terms() const { return terms; }
  CStringPool *Pool() const { return pool; }

 private:
  void Keep(const CErrorInfos &from);
  void KeepFailure(HRESULT hr, const CErrorInfos &from);

  LONG rights[7] = {};
  LONG lcid = 0;
  CStringPool *pool = nullptr;
  CEntryIDItems *terms = nullptr;
  int current = -1;
  std::u16string text;
  bool changed = false;
};
