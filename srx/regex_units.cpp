// Unit bitmaps: their shared blocks, the units of the character classes and a node's first units.
#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "chartable.h"
#include "srxregex.h"
#include "regex_node.h"

#include "regex_shared.h"

namespace srx {

namespace {

constexpr size_t kKeptBlocks = 16;

// Plain data (no destructor to run when the thread ends): blocks are kept only while a
// CUnitBlocks::Keep is in force on the thread.
struct CKeptBlocks {
  uint64_t *blocks[kKeptBlocks];
  size_t count;
  size_t keeps;
};
thread_local CKeptBlocks t_kept{};

}  // namespace

thread_local CBracketSets *t_brackets = nullptr;
thread_local CBracketUnits *t_bracketUnits = nullptr;

CUnitBlocks::Keep::Keep() {
  if (t_kept.keeps++) return;
  t_brackets = new CBracketSets;
  t_bracketUnits = new CBracketUnits;
}

CUnitBlocks::Keep::~Keep() {
  if (--t_kept.keeps) return;
  delete t_bracketUnits;
  t_bracketUnits = nullptr;
  delete t_brackets;
  t_brackets = nullptr;
  while (t_kept.count) delete[] t_kept.blocks[--t_kept.count];
}

uint64_t *CUnitBlocks::Take() {
  if (!t_kept.count) return new uint64_t[1024]();
  uint64_t *block = t_kept.blocks[--t_kept.count];
  std::fill(block, block + 1024, uint64_t{0});
  return block;
}

void CUnitBlocks::operator()(uint64_t *block) const {
  if (!t_kept.keeps || t_kept.count == kKeptBlocks) {
    delete[] block;
    return;
  }
  t_kept.blocks[t_kept.count++] = block;
}

std::shared_ptr<const CUnitBitmap> ShareUnits(CUnitBitmap &&set) {
  static std::mutex lock;
  static std::unordered_multimap<uint64_t, std::weak_ptr<const CUnitBitmap>> shared;
  // Most sets hold a few units: the hash passes over empty stretches eight words at a time.
  uint64_t h = 0x9E3779B97F4A7C15ull;
  const uint64_t *words = set.words.get();
  for (UINT w = 0; w < 1024; w += 8) {
    uint64_t any = 0;
    for (UINT k = 0; k < 8; ++k) any |= words[w + k];
    if (!any)
      continue;
    for (UINT k = 0; k < 8; ++k) h = (h ^ words[w + k] ^ (uint64_t{w + k} << 48)) * 0x100000001B3ull;
  }
  std::lock_guard<std::mutex> hold(lock);
  auto [begin, end] = shared.equal_range(h);
  for (auto at = begin; at != end;) {
    std::shared_ptr<const CUnitBitmap> known = at->second.lock();
    if (!known) {
      at = shared.erase(at);
      continue;
    }
    if (std::equal(known->words.get(), known->words.get() + 1024, set.words.get())) return known;
    ++at;
  }
  auto made = std::make_shared<const CUnitBitmap>(std::move(set));
  shared.emplace(h, made);
  // Now and then, forget the sets no pattern uses any more.
  static size_t nextSweep = 1024;
  if (shared.size() >= nextSweep) {
    for (auto at = shared.begin(); at != shared.end();) at = at->second.expired() ? shared.erase(at) : std::next(at);
    nextSweep = std::max<size_t>(1024, shared.size() * 2);
  }
  return made;
}

// Adds `units` (or, inverted, every code unit not in it) to `set`.
void AddUnits(CUnitBitmap &set, const CUnitBitmap &units, bool invert) {
  if (!invert) return AddAllUnits(set, units);
  uint64_t *to = set.words.get();
  const uint64_t *from = units.words.get();
  for (UINT w = 0; w < 1024; ++w) to[w] |= ~from[w];
}

// The code units with any of the class bits `mask` (category 0), or of a general category
// (category[0] 0: those without a record), worked out once per process: rule files name the
// same few classes again and again.
const CUnitBitmap &ClassUnits(DWORD mask, const char category[2]) {
  static std::mutex lock;
  static std::map<std::tuple<DWORD, char, char>, std::unique_ptr<CUnitBitmap>> made;
  std::lock_guard<std::mutex> hold(lock);
  std::unique_ptr<CUnitBitmap> &units = made[{mask, category[0], category[1]}];
  if (!units) {
    units = std::make_unique<CUnitBitmap>();
    const CCharTable &table = CCharTable::Get();
    char first = category[0], second = category[1];
    if (mask)
      AddMatching(*units, false, [&](WCHAR u) { return (table.Bits(u) & mask) != 0; });
    else
      AddMatching(*units, false, [&](WCHAR u) {
        return first ? table.IsCategory(u, first, second) : table.Record(u).category[0] == 0;
      });
  }
  return *units;
}

const CUnitBitmap &MaskUnits(DWORD mask) {
  static const char kNone[2] = {0, 0};
  return ClassUnits(mask, kNone);
}

bool FirstUnits(const RegexNode &node, CUnitBitmap &first, bool &any) {
  bool nullable = false;
  switch (node.kind) {
    case NodeKind::kLiteral:
      first.Add(node.ch);
      break;
    case NodeKind::kString:
      first.Add(node.str[0]);
      break;
    case NodeKind::kClassBits:
      AddUnits(first, MaskUnits(node.mask), node.negated);
      break;
    case NodeKind::kCategory:
      AddUnits(first, ClassUnits(0, node.category), node.negated);
      break;
    case NodeKind::kUnitSet:
      AddAllUnits(first, *node.set);
      break;
    case NodeKind::kClass:
      if (node.hasNegated) any = true;
      AddAllUnits(first, *node.set);
      for (const auto &part : node.children) nullable |= FirstUnits(*part, first, any);
      break;
    case NodeKind::kSequence:
      nullable = true;
      for (const auto &item : node.children) {
        if (!FirstUnits(*item, first, any)) {
          nullable = false;
          break;
        }
      }
      break;
    case NodeKind::kAlt:
      for (const auto &alternative : node.children) nullable |= FirstUnits(*alternative, first, any);
      break;
    case NodeKind::kAny:
    case NodeKind::kBackref:
      any = true;
      nullable = node.kind == NodeKind::kBackref;
      break;
    default:  // zero-width
      nullable = true;
      break;
  }
  return nullable || node.min == 0 || node.min > node.max;
}

}  // namespace srx
