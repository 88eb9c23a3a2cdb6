// Class words of text: the per-language character table, classification with word
// counting, and word runs.
#pragma once
#include <memory>
#include <vector>
#include <interfaces/language.h>
#include "unicode.h"

// The class words of one language, indexed by the code unit: the base class of the
// category table OR the language's additions, kept combined so that classifying a code
// unit is one look-up.
class CCharTable {
 public:
  CCharTable();
  // Built-in part only: base classes, the ideograph ranges, entry 0 = end.
  void Init();
  void Add(WCHAR c, DWORD bits) { entries[c] |= bits; }
  void AddAll(const WCHAR *text, DWORD bits);
  // The language's additions alone.
  DWORD Entry(WCHAR c) const { return entries[c] & ~unicode::BaseClass(c); }
  DWORD ClassOf(WCHAR c) const { return entries[c]; }
  // Writes count class words and answers the words counted (see ClassifyText).
  ULONG Classify(const WCHAR *text, ULONG count, DWORD *out, DWORD *all) const;
  // The same up to U+0000 in one pass; *count receives the length.
  ULONG ClassifyToEnd(const WCHAR *text, DWORD *out, DWORD *all, ULONG *count) const;

 private:
  std::unique_ptr<DWORD[]> entries;
};

// Word runs: word characters (bit 0x4 or 0x100) and what stands between them alternate.
class CSplitWords {
 public:
  struct _SAS {
    DWORD start;
    DWORD length;
  };
  // Appends the runs of count class words; the number of runs in the list.
  ULONG Split(const DWORD *classWords, ULONG count);
  const _SAS *Runs() const { return runs.get(); }
  ULONG Count() const { return size; }
  void Clear() { size = 0; }

 private:
  std::unique_ptr<_SAS[]> runs;
  ULONG size = 0;
  ULONG capacity = 0;
};
