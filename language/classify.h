// Class words of text: the per-language character table, classification with word
// counting, and word runs.
#pragma once
#include <memory>
#include <vector>
#include <interfaces/language.h>
#include "unicode.h"

// 65536 class-word additions of one language, indexed by the code unit.
class CCharTable {
 public:
  CCharTable();
  // Built-in part only: the ideograph ranges, entry 0 = end.
  void Init();
  void Add(WCHAR c, DWORD bits) { entries[c] |= bits; }
  void AddAll(const WCHAR *text, DWORD bits);
  DWORD Entry(WCHAR c) const { return entries[c]; }
  DWORD ClassOf(WCHAR c) const { return unicode::BaseClass(c) | entries[c]; }
  // Writes count class words and answers the words counted (see ClassifyText).
  ULONG Classify(const WCHAR *text, ULONG count, DWORD *out, DWORD *all) const;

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
  const std::vector<_SAS> &Runs() const { return runs; }
  void Clear() { runs.clear(); }

 private:
  std::vector<_SAS> runs;
};
