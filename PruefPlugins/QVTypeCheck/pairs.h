// Pairs of punctuation marks, quotation marks, parentheses and apostrophes: the
// occurrences of a text's table characters are turned into pairs by a forward, a
// backward and an optional greedy pass, duplicate pairs over the same two positions are
// dropped, and the target's pairs are aligned with the source's. Only the table rows are
// read (character, partner, type); the text itself is not.
#pragma once
#include <initializer_list>
#include <vector>
#include "tables.h"

// One occurrence of a table character in a prepared text. Several occurrences share one
// position when the character has several rows.
struct POSFOUND {
  int position = 0;
  const CHAR_TYPE_SPACE *row = nullptr;
  int reversed = 0;   // used against its type (set when the pairs are aligned)
  int discarded = 0;  // a duplicate pair using it was dropped
  int reported = 0;   // findings that used it
};

// Status of a pair.
enum : int {
  PAIR_FORWARD = 0,   // found in the forward pass
  PAIR_BACKWARD = 1,  // found in the backward pass, or in wrong order
  PAIR_SINGLE = 2,    // an occurrence of a single type or one left without partner
  PAIR_UNFIT = 3,     // partners that do not fit, or paired by the greedy pass
};

// One pair of a text: occurrence indexes (second -1 for a single) and status.
struct CTS_PAIR {
  int first;
  int second;
  int status;
};

// One target pair against the source pair it was aligned with (sourcePair -1: none; then
// the source status and type are -1 too).
struct PAIR_ALIGN {
  int sourcePair;
  int sourceStatus;
  int sourceType;
  int targetStatus;
  int targetType;
};

// Finds the pairs of one occurrence list. The object keeps its working lists between
// calls, so that a check run allocates them once; one object per thread.
class CPairFinder {
 public:
  // The types that always stand alone (at most three; none by default).
  void SetSingleTypes(std::initializer_list<int> types);
  // The pairs of the list, sorted by first then second occurrence.
  void Find(const std::vector<POSFOUND> &list, bool greedy, std::vector<CTS_PAIR> &pairs);
  // Drops the pairs that cover the same two positions as the pair kept before them,
  // keeping the lower status, and marks the dropped pairs' occurrences discarded.
  static void DropDuplicates(std::vector<POSFOUND> &list, std::vector<CTS_PAIR> &pairs);
  // How well a candidate fits as partner of an opening occurrence (higher is better).
  static int Score(const CHAR_TYPE_SPACE &open, const CHAR_TYPE_SPACE &candidate);
  // The status of a new pair of occurrences i < j (j -1 for a single) given status g.
  static int Status(const std::vector<POSFOUND> &list, int g, int i, int j);

 private:
  bool IsSingleType(int type) const;
  int TypeOf(int i) const { return (*occurrences)[i].row->type; }
  void Store(int g, int i, int j);
  // Searches the partner of y in `step` direction (+1 forward, -1 backward); nested
  // opening marks met on the way are paired first. Returns y's partner or -1.
  int Search(int y, int step, int g);
  void Forward();
  void Backward();
  void Greedy();

  struct FRAME {
    int y, k, best, bestScore;
  };
  int singles[3] = {};
  int singleCount = 0;
  const std::vector<POSFOUND> *occurrences = nullptr;
  std::vector<CTS_PAIR> *found = nullptr;
  std::vector<char> used;
  std::vector<char> failed;  // searched in this pass without finding a partner
  std::vector<FRAME> frames;
};

// Aligns the target pairs with the source pairs in three passes (same status; forward
// and backward exchanged; other statuses but no singles). `unmatched` receives the
// indexes of the source pairs no target pair took; `sourceUse` is working space.
void AlignPairs(const std::vector<POSFOUND> &source, const std::vector<CTS_PAIR> &sourcePairs,
                const std::vector<POSFOUND> &target, const std::vector<CTS_PAIR> &targetPairs,
                std::vector<PAIR_ALIGN> &alignment, std::vector<int> &unmatched, std::vector<int> &sourceUse);

// Whether an aligned pair fits: 0 fits, 1 near fit, 2 and 3 mismatches.
int PairMismatch(int sourceStatus, int sourceType, int targetStatus, int targetType);

// Marks the target occurrences used against their type: an opening mark that is the
// second of a pair before any pair that has it first, a closing mark that is the first of
// a pair before any pair that has it second. `seen` is working space.
void MarkReversed(std::vector<POSFOUND> &target, const std::vector<CTS_PAIR> &pairs, std::vector<char> &seen);
