// A compiled pattern as a program for the backtracking matcher, and the matcher itself.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>
#include <string>
#include "rexparse.h"
#include "rexstack.h"

enum class RexOp : uint8_t {
  kMatch,     // the end of the program (or of a look-around's content)
  kFail,
  kChar,      // a one-character item, repeated min..max
  kLiteral,   // a literal text, repeated
  kBackref,   // the text a group captured, repeated
  kSplit,     // go on at x, come back to y
  kJump,      // go on at x
  kSave,      // register x = position
  kProgress,  // fail when the position equals register x (an empty loop turn)
  kFirst,     // ^
  kLast,      // $
  kBoundary,  // \b \B
  kLook,      // look-around whose content starts here + 1; y: after its kMatch
};

struct RexInst {
  RexOp op;
  bool back = false;  // reads towards the start of the text (inside a look-behind)
  bool lazy = false;
  uint64_t min = 1;
  uint64_t max = 1;
  int x = 0;
  int y = 0;
  const RexNode *node = nullptr;
};

// The matcher's limits: steps of one search and program size.
constexpr uint64_t kRexDefaultSteps = uint64_t{1} << 22;
constexpr size_t kRexMaxProgram = 1 << 16;

// What any match must begin with or contain, so that a search skips the start positions
// and texts that cannot match without running the machine there.
struct RexStartFilter {
  bool active = false;  // a match takes one of the units below as its first character
  bool atZero = false;  // position 0 is a candidate as well (a branch begins with ^)
  std::vector<uint64_t> units;             // bit c: code unit c may begin a match
  std::vector<const RexNode *> wordTests;  // items that may begin one, tested on class words
  std::vector<std::u16string> required;    // texts that every match contains

  bool Accepts(WCHAR c, DWORD w) const {
    if (units[c >> 6] >> (c & 63) & 1) return true;
    for (const RexNode *node : wordTests)
      if (RexAccepts(*node, c, w)) return true;
    return false;
  }
};

// What a search needs besides the program: the record stack and the registers. Each
// search holds its own; the program keeps a few spare ones between searches, so that a
// search usually allocates nothing.
struct RexScratch {
  CRexStack stack;
  std::vector<int64_t> regs;
  std::vector<std::vector<int64_t>> lookSaves;  // registers saved by each open look-around
};

// A compiled pattern is read-only while searched: any number of threads may search with
// one program at the same time.
class CRexProgram {
 public:
  // Builds the program of a tree, which it keeps. A repetition whose copies would pass
  // kRexMaxProgram never matches and is reported to the sink as "repetition too large".
  static std::unique_ptr<CRexProgram> Build(std::unique_ptr<RexTree> tree, IRexErrorSink *sink);
  ~CRexProgram();

  const RexTree &Tree() const { return *tree; }
  const std::vector<RexInst> &Code() const { return code; }
  int Registers() const { return registers; }
  const RexStartFilter &Start() const { return start; }

  // Scratch memory that belongs to the calling search until it is given back: a spare
  // one of the program's when there is one, else a new one (which may throw bad_alloc).
  std::unique_ptr<RexScratch> TakeScratch() const;
  // Keeps the scratch as a spare (its deep record chunks freed) while there is room.
  void GiveBackScratch(std::unique_ptr<RexScratch> scratch) const;

 private:
  friend class CRexEmitter;
  friend class CRexStartAnalysis;
  std::unique_ptr<RexTree> tree;
  std::vector<RexInst> code;
  int registers = 0;  // two per capture, then one per loop
  RexStartFilter start;
  // Spare scratch memory, each slot empty or holding one that no search holds; as many
  // slots as searches usually run at once with one pattern.
  mutable std::atomic<RexScratch *> spares[4]{};
};

// Works out the program's start filter (Build does this).
void RexAnalyseStart(CRexProgram &program);

struct RexResult {
  bool found = false;
  bool exhausted = false;  // the step budget or memory ran out
  ULONG start = 0;
  ULONG end = 0;
};

// The first match at or after start. classWords holds one class word per code unit.
RexResult RexSearch(const CRexProgram &program, const WCHAR *text, const DWORD *classWords, ULONG length,
                    ULONG start, uint64_t steps = kRexDefaultSteps);
// Where a find-all goes on after the match (s, e): e, or s + 1 after an empty match.
inline ULONG RexNextStart(ULONG s, ULONG e) { return e > s ? e : s + 1; }
