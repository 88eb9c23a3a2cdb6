// Regular expressions of SRX rules: compiled once, searched over UTF-16 code units.
#pragma once
#include <win32/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace srx {

struct RegexNode;

class CMatcher;

// The work allowed to the backtracking matcher and its scratch memory, reused by every
// search of one scan. Patterns such as ".*.*.*x" would otherwise take time growing with a
// high power of the text length; past the budget a scan fails instead.
class CMatchContext {
 public:
  explicit CMatchContext(uint64_t steps) : left(steps) {}
  // Room for the usual work of one rule on a text of `length` code units.
  static uint64_t StepsForText(UINT length) { return (uint64_t{1} << 22) + uint64_t{512} * length; }
  bool Spend() { return left ? (--left, true) : false; }
  bool Exhausted() const { return left == 0; }

 private:
  friend class CMatcher;
  struct Frame {
    UINT pos;       // where the item is tried
    UINT k;         // the next alternative to ask for
    UINT repBase;   // its repetition positions in `reps`
    UINT repCount;  // repetitions found so far
  };
  uint64_t left;
  std::vector<Frame> frames;
  std::vector<UINT> reps;
  std::vector<std::pair<UINT, UINT>> groups;  // start and length of each group's last match
};

enum class SearchResult { kFound, kNone, kAborted };

class CRegex {
 public:
  ~CRegex();
  CRegex(const CRegex &) = delete;
  CRegex &operator=(const CRegex &) = delete;

  // Null when the pattern has an error.
  static std::unique_ptr<CRegex> Compile(const WCHAR *pattern, UINT length);

  // Leftmost non-empty match starting at or after `from` in text[0, end).
  SearchResult Search(const WCHAR *text, UINT end, UINT from, CMatchContext &context, UINT *start,
                      UINT *stop) const;
  // Length of the first match at exactly `pos` (0 for none or an empty one).
  SearchResult MatchAt(const WCHAR *text, UINT end, UINT pos, CMatchContext &context, UINT *length) const;

 private:
  friend class CMatcher;
  explicit CRegex(std::unique_ptr<RegexNode> root, UINT groups);
  bool MayStartWith(WCHAR c) const { return !filter || (filter[c >> 6] >> (c & 63)) & 1; }

  std::unique_ptr<RegexNode> root;
  UINT groupCount;
  // Where a match may start at or after `pos` (end when nowhere).
  UINT NextCandidate(const WCHAR *text, UINT end, UINT pos) const;

  std::unique_ptr<uint64_t[]> filter;  // code units that can begin a non-empty match; null: any
  std::u16string prefix;               // code units every match begins with
  bool anchored = false;               // a match can only begin at position 0
  UINT fewCount = 0;                   // when 1 to 4 code units can begin one: they
  WCHAR few[4] = {0, 0, 0, 0};
};

}  // namespace srx
