// Turns a compiled tree into the matcher's program: sequences, alternations, repetitions.
#include <new>
#include "rexprog.h"

// Walks the expression tree recursively and appends instructions to the flat vector prog.code,
// where jump targets are indices. Forward targets are unknown at first, so they are patched once
// the code they skip has been written. A false result means the size limit was passed; it travels
// up to Build, which swaps the partial code for a program that fails. Instructions point into the
// tree, so the program owns it.
class CRexEmitter {
 public:
  explicit CRexEmitter(CRexProgram &p) : prog(p) {}

  // False when the program grew past its limit.
  bool Node(const RexNode &node, bool back);
  bool Repeat(const RexNode &node, bool back);

 private:
  // Returns an index, not a reference, because later growth of the vector may move the
  // instructions.
  int Emit(RexOp op, int x = 0) {
    RexInst inst{op};
    inst.x = x;
    prog.code.push_back(inst);
    return static_cast<int>(prog.code.size() - 1);
  }
  int Size() const { return static_cast<int>(prog.code.size()); }
  bool Room() const { return prog.code.size() <= kRexMaxProgram; }
  bool Once(const RexNode &group, bool back);
  bool Content(const RexNode &group, bool back);
  bool Sequence(const RexNode &group, bool back);

  CRexProgram &prog;
};

bool CRexEmitter::Sequence(const RexNode &group, bool back) {
  size_t n = group.children.size();
  for (size_t i = 0; i < n; ++i) {
    // Inside a look-behind the items are read from the last to the first.
    const RexNode &child = *group.children[back ? n - 1 - i : i];
    if (!Node(child, back)) return false;
  }
  return true;
}

bool CRexEmitter::Content(const RexNode &group, bool back) {
  if (!group.HasBranches()) return Sequence(group, back);
  std::vector<int> jumps;
  size_t n = group.children.size();
  for (size_t i = 0; i < n; ++i) {
    // Each branch but the last starts with a split to the next branch. With two one-instruction
    // branches from 0: split to 1 or 3, first branch, jump to 4, second branch, and 4 is the
    // common exit.
    int split = i + 1 < n ? Emit(RexOp::kSplit, Size() + 1) : -1;
    if (!Sequence(*group.children[i], back)) return false;
    if (split < 0) break;
    jumps.push_back(Emit(RexOp::kJump));
    prog.code[split].y = Size();
  }
  for (int jump : jumps) prog.code[jump].x = Size();
  return Room();
}

bool CRexEmitter::Once(const RexNode &group, bool back) {
  if (group.index < 0) return Content(group, back);
  int open = 2 * group.index, close = open + 1;
  // Group 1 uses registers 2 and 3. Reading backwards reaches the end of the group first, so the
  // closing register is saved first.
  Emit(RexOp::kSave, back ? close : open);
  if (!Content(group, back)) return false;
  Emit(RexOp::kSave, back ? open : close);
  return Room();
}

bool CRexEmitter::Repeat(const RexNode &group, bool back) {
  if (group.min > group.max) {
    Emit(RexOp::kFail);
    return true;
  }
  // Required turns are written out as copies: a minimum of 3 emits the content three times.
  for (uint64_t i = 0; i < group.min; ++i) {
    int before = Size();
    if (!Once(group, back)) return false;
    if (Size() == before) break;  // copies of nothing are nothing
  }
  if (group.max == kRexUnbounded) {
    // A turn of the loop that took nothing ends it, so that loops over what can match
    // the empty text never run on the spot.
    int loop = Emit(RexOp::kSplit);
    // Loop marks take registers after the capture pairs, one for each unbounded loop.
    int mark = prog.registers++;
    Emit(RexOp::kSave, mark);
    if (!Once(group, back)) return false;
    Emit(RexOp::kProgress, mark);
    Emit(RexOp::kJump, loop);
    // The matcher tries x first and keeps y for backtracking. For a one-instruction body from 0
    // the exit is 5: greedy gets x 1 and y 5, lazy the reverse.
    prog.code[loop].x = group.lazy ? Size() : loop + 1;
    prog.code[loop].y = group.lazy ? loop + 1 : Size();
    return Room();
  }
  std::vector<int> splits;
  for (uint64_t i = group.min; i < group.max; ++i) {
    splits.push_back(Emit(RexOp::kSplit));
    int before = Size();
    if (!Once(group, back)) return false;
    if (Size() == before) break;
  }
  // Each optional copy leaves to the end of all copies, known only now. For {2,4} two splits
  // follow the two required copies, and both exit to the same place.
  for (int split : splits) {
    prog.code[split].x = group.lazy ? Size() : split + 1;
    prog.code[split].y = group.lazy ? split + 1 : Size();
  }
  return Room();
}

bool CRexEmitter::Node(const RexNode &node, bool back) {
  // Only groups are unrolled; a single item carries min and max in its one instruction, so large
  // counts cost no program space.
  if (node.IsGroup()) return Repeat(node, back);
  if (node.IsLookAround()) {
    int look = Emit(RexOp::kLook);
    prog.code[look].node = &node;
    // The direction comes from this node, not from back: a look-ahead inside a look-behind reads
    // forwards again. The kMatch after the content ends the matcher's nested run, and y is where
    // the outer match goes on.
    if (!Content(node, node.kind == RexKind::kLookBehind)) return false;
    Emit(RexOp::kMatch);
    prog.code[look].y = Size();
    return Room();
  }
  RexOp op = RexOp::kChar;
  switch (node.kind) {
    case RexKind::kLiteral: op = RexOp::kLiteral; break;
    case RexKind::kBackref: op = RexOp::kBackref; break;
    case RexKind::kFirst: op = RexOp::kFirst; break;
    case RexKind::kLast: op = RexOp::kLast; break;
    case RexKind::kBoundary: op = RexOp::kBoundary; break;
    default: break;
  }
  bool assertion = op == RexOp::kFirst || op == RexOp::kLast || op == RexOp::kBoundary;
  if (assertion && node.min == 0) return true;  // an optional assertion always holds
  if (!assertion && node.min > node.max) op = RexOp::kFail;
  int at = Emit(op);
  // Valid only because nothing more is emitted while the reference is in use.
  RexInst &inst = prog.code[at];
  inst.back = back;
  inst.lazy = node.lazy;
  inst.min = node.min;
  inst.max = node.max;
  inst.node = &node;
  return Room();
}

std::unique_ptr<CRexProgram> CRexProgram::Build(std::unique_ptr<RexTree> tree, IRexErrorSink *sink) {
  if (!tree) return nullptr;  // the compile ran out of memory
  try {
    auto program = std::unique_ptr<CRexProgram>(new CRexProgram);
    program->tree = std::move(tree);
    // Must be set before emitting, since loops number their marks from here: with 3 captures,
    // registers 0 to 5 are taken and the first mark is 6.
    program->registers = 2 * program->tree->captures;
    const RexNode &top = *program->tree->expression;
    CRexEmitter emitter(*program);
    // An empty pattern matches nothing.
    if (top.children.empty() || !emitter.Repeat(top, false)) {
      if (!top.children.empty() && sink) sink->Error(u"", 0, 0, u"repetition too large");
      // Throws away whatever was emitted before the limit was hit, leaving just a failure and the
      // final kMatch.
      program->code.assign(1, RexInst{RexOp::kFail});
    }
    program->code.push_back(RexInst{RexOp::kMatch});
    RexAnalyseStart(*program);
    return program;
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}
