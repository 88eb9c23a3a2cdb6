// What a match must begin with and contain, worked out once per program so that a search
// runs the machine only at start positions that can match.
#include <algorithm>
#include <vector>
#include "rexprog.h"

class CRexStartAnalysis {
 public:
  explicit CRexStartAnalysis(CRexProgram &p) : prog(p), filter(p.start) {}
  void Run();

 private:
  // Items beyond these make the test at each position cost more than it saves.
  static constexpr size_t kMostWordTests = 8;
  static constexpr size_t kMostTables = 4;
  static constexpr size_t kMostRequired = 4;

  bool Add(const RexInst &inst);
  void SetUnit(WCHAR c) { filter.units[c >> 6] |= uint64_t{1} << (c & 63); }
  void Required(const RexNode &group);

  CRexProgram &prog;
  RexStartFilter &filter;
  size_t tables = 0;
};

// Adds what the instruction's first character may be; false when that is anything.
bool CRexStartAnalysis::Add(const RexInst &inst) {
  const RexNode &node = *inst.node;
  if (inst.op == RexOp::kLiteral) {
    SetUnit(node.text[0]);
    return true;
  }
  if (inst.op != RexOp::kChar || node.kind == RexKind::kAny) return false;
  bool byWord = node.kind == RexKind::kMeta || (node.kind == RexKind::kClass && !node.items.empty());
  if (byWord) {
    if (filter.wordTests.size() >= kMostWordTests) return false;
    filter.wordTests.push_back(&node);
    return true;
  }
  if (node.kind == RexKind::kClass && !node.negated) {
    for (WCHAR c : node.chars) SetUnit(c);
    return true;
  }
  // Categories, blocks and negated classes: their code units, once into the table.
  if (++tables > kMostTables) return false;
  for (unsigned c = 0; c <= 0xFFFF; ++c)
    if (RexAccepts(node, static_cast<WCHAR>(c), 0)) SetUnit(static_cast<WCHAR>(c));
  return true;
}

// The literals that every match of the group's items takes, a few of them.
void CRexStartAnalysis::Required(const RexNode &group) {
  if (group.HasBranches()) return;
  for (const auto &child : group.children) {
    if (filter.required.size() >= kMostRequired) return;
    if (child->min < 1 || child->min > child->max) continue;
    std::vector<std::u16string> &texts = filter.required;
    if (child->kind == RexKind::kLiteral && std::find(texts.begin(), texts.end(), child->text) == texts.end())
      texts.push_back(child->text);
    if (child->kind == RexKind::kGroup) Required(*child);
  }
}

void CRexStartAnalysis::Run() {
  Required(*prog.tree->expression);
  const std::vector<RexInst> &code = prog.code;
  filter.units.assign(0x10000 / 64, 0);
  // Every path from the start to its first character, over the program's graph.
  std::vector<bool> seen(code.size(), false);
  std::vector<int> work{0};
  while (!work.empty()) {
    int pc = work.back();
    work.pop_back();
    if (pc < 0 || static_cast<size_t>(pc) >= code.size() || seen[static_cast<size_t>(pc)]) continue;
    seen[static_cast<size_t>(pc)] = true;
    const RexInst &inst = code[static_cast<size_t>(pc)];
    switch (inst.op) {
      case RexOp::kMatch:  // a match may take nothing: every position is a candidate
      case RexOp::kBackref:
        return;
      case RexOp::kFail: break;
      case RexOp::kFirst: filter.atZero = true; break;
      case RexOp::kSplit:
        work.push_back(inst.x);
        work.push_back(inst.y);
        break;
      case RexOp::kJump: work.push_back(inst.x); break;
      case RexOp::kLook: work.push_back(inst.y); break;  // takes nothing; its content is no start
      case RexOp::kSave:
      case RexOp::kProgress:
      case RexOp::kLast:
      case RexOp::kBoundary: work.push_back(pc + 1); break;
      case RexOp::kChar:
      case RexOp::kLiteral:
        if (!Add(inst)) return;
        if (inst.min == 0) work.push_back(pc + 1);
        break;
    }
  }
  filter.active = true;
}

void RexAnalyseStart(CRexProgram &program) { CRexStartAnalysis(program).Run(); }
