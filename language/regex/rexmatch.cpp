// The backtracking matcher: runs a program over a text with its class words, keeping
// its choices as records on the chunked record stack, within a step budget.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include "../unicode.h"
#include "rexprog.h"
#include "rexstack.h"

bool RexAccepts(const RexNode &node, WCHAR c, DWORD w) {
  bool in = false;
  switch (node.kind) {
    case RexKind::kAny: return true;
    case RexKind::kMeta: in = (w & node.mask) == node.mask; break;
    case RexKind::kProperty: in = (unicode::Category(c) & node.valueMask) == node.value; break;
    case RexKind::kBlock: in = c >= node.first && c <= node.last; break;
    case RexKind::kClass:
      for (const RexMetaItem &item : node.items) {
        switch (item.test) {
          case RexTest::kSomeBit: in = (w & item.mask) != 0; break;
          case RexTest::kAllBits: in = (w & item.mask) == item.mask; break;
          case RexTest::kNotAllBits: in = (w & item.mask) != item.mask; break;
          case RexTest::kUpper: {
            BYTE category = unicode::Category(c);
            in = category == unicode::kLu || category == unicode::kLt;
            break;
          }
        }
        if (in) break;
      }
      if (!in && !node.chars.empty() && c >= node.chars.front() && c <= node.chars.back())
        in = std::binary_search(node.chars.begin(), node.chars.end(), c);
      break;
    default: return false;
  }
  return in != node.negated;
}

namespace {

// What a record asks of a backtrack, kept in its mode field.
enum : int32_t { kResume, kRestore, kRepeat };

class CRexMachine {
 public:
  CRexMachine(const CRexProgram &p, RexScratch &s, const WCHAR *t, const DWORD *w, ULONG n, uint64_t budget)
      : prog(p), code(p.Code().data()), text(t), words(w), length(n), steps(budget), scratch(s), regs(s.regs),
        stack(s.stack) {
    regs.assign(static_cast<size_t>(p.Registers()), -1);
  }

  // 1 when the program matches from pc at pos (*end: where), 0 when not or when the
  // budget ran out (exhausted is then set).
  int Run(int pc, int64_t pos, int64_t *end);
  void Reset() {
    std::fill(regs.begin(), regs.end(), -1);
    depth = 1;
  }
  bool exhausted = false;

 private:
  bool Push(int32_t mode, int pc, int64_t position, int64_t value, int64_t extra = 0);
  int64_t Unit(const RexInst &inst) const;
  bool UnitAt(const RexInst &inst, int64_t pos, int64_t unit) const;
  uint64_t CountUnits(const RexInst &inst, int64_t pos, int64_t unit, uint64_t most);
  bool Step(const RexInst &inst, int *pc, int64_t *pos);
  bool Backtrack(int64_t floor, int *pc, int64_t *pos);
  int64_t Advance(const RexInst &inst, int64_t pos, int64_t n) const { return inst.back ? pos - n : pos + n; }

  const CRexProgram &prog;
  const RexInst *code;
  const WCHAR *text;
  const DWORD *words;
  int64_t length;
  uint64_t steps;
  RexScratch &scratch;
  std::vector<int64_t> &regs;
  CRexStack &stack;
  uint64_t depth = 1;  // record 0 is never handed out
  size_t looks = 0;    // look-arounds open
};

bool CRexMachine::Push(int32_t mode, int pc, int64_t position, int64_t value, int64_t extra) {
  RexStackItem *item = stack.Push(&depth);
  if (!item) {
    exhausted = true;
    return false;
  }
  item->node = code + pc;
  item->mode = mode;
  item->position = position;
  item->length = value;
  item->groupValue = extra;
  return true;
}

// Code units of one repetition; -1 when it cannot match (a back reference to a group
// that captured nothing).
int64_t CRexMachine::Unit(const RexInst &inst) const {
  if (inst.op == RexOp::kLiteral) return static_cast<int64_t>(inst.node->text.size());
  if (inst.op != RexOp::kBackref) return 1;
  int g = inst.node->index;
  if (g < 0 || g >= prog.Tree().captures) return -1;
  int64_t s = regs[2 * static_cast<size_t>(g)], e = regs[2 * static_cast<size_t>(g) + 1];
  return s < 0 || e < s ? -1 : e - s;
}

bool CRexMachine::UnitAt(const RexInst &inst, int64_t pos, int64_t unit) const {
  int64_t from = inst.back ? pos - unit : pos;
  if (from < 0 || from + unit > length) return false;
  if (inst.op == RexOp::kChar) return RexAccepts(*inst.node, text[from], words[from]);
  const WCHAR *want = inst.op == RexOp::kLiteral ? inst.node->text.data() : text + regs[2 * static_cast<size_t>(inst.node->index)];
  return std::equal(want, want + unit, text + from);
}

uint64_t CRexMachine::CountUnits(const RexInst &inst, int64_t pos, int64_t unit, uint64_t most) {
  uint64_t n = 0;
  while (n < most && UnitAt(inst, pos, unit)) {
    ++n;
    pos = Advance(inst, pos, unit);
  }
  steps = steps > n ? steps - n : 0;
  return n;
}

// One instruction; false sends the machine back to its last choice.
bool CRexMachine::Step(const RexInst &inst, int *pc, int64_t *pos) {
  int at = *pc;
  ++*pc;
  switch (inst.op) {
    case RexOp::kFail: return false;
    case RexOp::kChar:
    case RexOp::kLiteral:
    case RexOp::kBackref: {
      int64_t unit = Unit(inst);
      if (unit < 0) return false;
      if (unit == 0) return true;  // an empty capture repeats to nothing
      uint64_t n = CountUnits(inst, *pos, unit, inst.lazy ? inst.min : inst.max);
      if (n < inst.min) return false;
      bool more = inst.lazy ? n < inst.max : n > inst.min;
      if (more && !Push(kRepeat, at, *pos, static_cast<int64_t>(n))) return false;
      *pos = Advance(inst, *pos, static_cast<int64_t>(n) * unit);
      return true;
    }
    case RexOp::kSplit:
      *pc = inst.x;
      return Push(kResume, inst.y, *pos, 0);
    case RexOp::kJump: *pc = inst.x; return true;
    case RexOp::kSave:
      if (!Push(kRestore, at, inst.x, regs[static_cast<size_t>(inst.x)])) return false;
      regs[static_cast<size_t>(inst.x)] = *pos;
      return true;
    case RexOp::kProgress: return regs[static_cast<size_t>(inst.x)] != *pos;
    case RexOp::kFirst: return *pos == 0;
    case RexOp::kLast: return *pos == length;
    case RexOp::kBoundary: {
      DWORD before = *pos > 0 ? words[*pos - 1] : 0, here = *pos < length ? words[*pos] : 0;
      bool holds = ((before ^ here) & inst.node->mask) == inst.node->mask;
      return holds != inst.node->negated;
    }
    case RexOp::kLook: {
      // The saved registers live in the scratch by nesting level, so that a look-around
      // allocates nothing once the level has been reached; the content may add levels,
      // so the entry is looked up again after it ran.
      size_t level = looks++;
      if (scratch.lookSaves.size() <= level) scratch.lookSaves.emplace_back();
      scratch.lookSaves[level] = regs;
      int64_t end = 0;
      bool holds = Run(at + 1, *pos, &end) != 0;
      --looks;
      if (exhausted) return false;
      *pc = inst.y;
      std::vector<int64_t> &saved = scratch.lookSaves[level];
      if (holds == inst.node->negated || inst.node->negated) {
        regs = saved;
        return holds != inst.node->negated;
      }
      // What the content captured stays, and is undone when the match backs out of here.
      for (size_t r = 0; r < regs.size(); ++r)
        if (regs[r] != saved[r] && !Push(kRestore, at, static_cast<int64_t>(r), saved[r])) return false;
      return true;
    }
    case RexOp::kMatch: return true;
  }
  return false;
}

bool CRexMachine::Backtrack(int64_t floor, int *pc, int64_t *pos) {
  while (depth > static_cast<uint64_t>(floor)) {
    if (steps == 0) return false;
    --steps;
    RexStackItem &item = stack.At(--depth);
    const RexInst &inst = *static_cast<const RexInst *>(item.node);
    if (item.mode == kRestore) {
      regs[static_cast<size_t>(item.position)] = item.length;
      continue;
    }
    if (item.mode == kResume) {
      *pc = static_cast<int>(&inst - code);
      *pos = item.position;
      return true;
    }
    int64_t unit = Unit(inst);
    uint64_t n = static_cast<uint64_t>(item.length);
    if (inst.lazy) {
      if (unit <= 0 || !UnitAt(inst, Advance(inst, item.position, static_cast<int64_t>(n) * unit), unit)) continue;
      ++n;
    } else {
      --n;
    }
    bool more = inst.lazy ? n < inst.max : n > inst.min;
    if (more) {
      item.length = static_cast<int64_t>(n);
      ++depth;
    }
    *pc = static_cast<int>(&inst - code) + 1;
    *pos = Advance(inst, item.position, static_cast<int64_t>(n) * unit);
    return true;
  }
  return false;
}

int CRexMachine::Run(int pc, int64_t pos, int64_t *end) {
  int64_t floor = static_cast<int64_t>(depth);
  for (;;) {
    if (steps == 0) {
      exhausted = true;
      depth = static_cast<uint64_t>(floor);
      return 0;
    }
    --steps;
    const RexInst &inst = code[pc];
    if (inst.op == RexOp::kMatch) {
      *end = pos;
      depth = static_cast<uint64_t>(floor);
      return 1;
    }
    if (Step(inst, &pc, &pos)) continue;
    if (exhausted || !Backtrack(floor, &pc, &pos)) {
      if (steps == 0) exhausted = true;
      depth = static_cast<uint64_t>(floor);
      return 0;
    }
  }
}

// Whether text holds the literal: its first unit looked for eight units at a time (every
// search of an expression with a required literal scans the text this way once).
bool HoldsLiteral(std::u16string_view text, const std::u16string &literal) {
  if (literal.empty()) return true;
  if (literal.size() > text.size()) return false;
  typedef uint16_t Units __attribute__((vector_size(16)));
  const char16_t first = literal[0];
  const Units wanted = Units{} + static_cast<uint16_t>(first);
  const char16_t *p = text.data();
  const char16_t *const last = text.data() + (text.size() - literal.size());  // the last possible start
  auto matchesAt = [&](const char16_t *at) {
    return std::char_traits<char16_t>::compare(at + 1, literal.data() + 1, literal.size() - 1) == 0;
  };
  while (last - p >= 7) {
    Units units;
    std::memcpy(&units, p, sizeof units);
    const auto equal = units == wanted;
    uint64_t halves[2];
    std::memcpy(halves, &equal, sizeof halves);
    if (halves[0] | halves[1])
      for (int k = 0; k < 8; ++k)
        if (p[k] == first && matchesAt(p + k)) return true;
    p += 8;
  }
  for (; p <= last; ++p)
    if (*p == first && matchesAt(p)) return true;
  return false;
}

}  // namespace

RexResult RexSearch(const CRexProgram &program, const WCHAR *text, const DWORD *classWords, ULONG length,
                    ULONG start, uint64_t steps) {
  RexResult result;
  if (start > length) return result;
  const RexStartFilter &filter = program.Start();
  std::u16string_view rest(text + start, length - start);
  for (const std::u16string &required : filter.required)
    if (!HoldsLiteral(rest, required)) return result;
  std::unique_ptr<RexScratch> scratch;
  try {
    scratch = program.TakeScratch();
    CRexMachine machine(program, *scratch, text, classWords, length, steps);
    int64_t n = length;
    for (int64_t p = start; p <= n; ++p) {
      if (filter.active) {
        // Only a start whose first character can begin a match is worth a run.
        while (p < n && !(filter.atZero && p == 0) && !filter.Accepts(text[p], classWords[p])) ++p;
        if (p == n && !(filter.atZero && p == 0)) break;
      }
      machine.Reset();
      int64_t end = 0;
      if (machine.Run(0, p, &end)) {
        result.found = true;
        result.start = static_cast<ULONG>(p);
        result.end = static_cast<ULONG>(end);
        break;
      }
      if (machine.exhausted) break;
    }
    result.exhausted = !result.found && machine.exhausted;
  } catch (const std::bad_alloc &) {
    result.exhausted = true;
  }
  if (scratch) program.GiveBackScratch(std::move(scratch));
  return result;
}

std::unique_ptr<RexScratch> CRexProgram::TakeScratch() const {
  for (auto &spare : spares)
    if (spare.load(std::memory_order_relaxed))
      if (RexScratch *taken = spare.exchange(nullptr, std::memory_order_acquire)) return std::unique_ptr<RexScratch>(taken);
  return std::make_unique<RexScratch>();
}

void CRexProgram::GiveBackScratch(std::unique_ptr<RexScratch> scratch) const {
  // A search that went deep gives its chunks back; the first one stays for the next.
  if (scratch->stack.ChunksInUse() > 1) scratch->stack.Release();
  for (auto &spare : spares) {
    RexScratch *empty = nullptr;
    if (spare.compare_exchange_strong(empty, scratch.get(), std::memory_order_release, std::memory_order_relaxed)) {
      scratch.release();
      return;
    }
  }
}

CRexProgram::~CRexProgram() {
  for (auto &spare : spares) delete spare.exchange(nullptr);
}
