// CLearnedWordList: the terms a terminology-learning plug-in keeps with their learned
// flags, asked whether a finding on a term is to be dropped, and the texts asked about in
// a run with their counts, handed back to the plug-in when the run ends.
#pragma once
#include <string>
#include <vector>
#include <interfaces/learning.h>

class CLearnedWordList {
 public:
  // The provider's list (replacing the learned texts); nothing changes when it cannot
  // report its count.
  void Load(ITerminologyLearning *provider);
  // One more occurrence of the text; its position among the seen texts.
  size_t Count(const std::u16string &text);
  // 1 keep, 0 drop: kinds 3 to 6 test the learned flags, every other kind keeps.
  int Accept(const std::u16string &text, int kind);
  void ClearLearned() { learned.clear(); }
  void ClearSeen() { seen.clear(); }
  // The seen texts and their counts to the object's terminology learning interface.
  void Report(IUnknown *provider) const;
  size_t LearnedCount() const { return learned.size(); }
  size_t SeenCount() const { return seen.size(); }
  ULONG SeenCountOf(const std::u16string &text) const;

 private:
  struct ITEM {
    std::u16string text;
    DWORD value;
  };
  std::vector<ITEM> learned;  // sorted by text
  std::vector<ITEM> seen;     // sorted by text; value is the count
};
