// The compiled form of a pattern: a tree of items, groups, branches and look-arounds.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include <win32/types.h>

enum class RexKind {
  kExpression,  // the top group
  kGroup,       // (...) and (?:...)
  kBranch,      // one alternative of an alternation
  kLookAhead,   // (?= (?!
  kLookBehind,  // (?<= (?<!
  kAny,         // .
  kFirst,       // ^
  kLast,        // $
  kMeta,        // \w \d \s and their negations
  kBoundary,    // \b \B
  kProperty,    // \p{..} \P{..} with a category
  kBlock,       // \p{In..} \P{In..}
  kClass,       // [..] [^..]
  kLiteral,     // plain characters and escapes
  kBackref,     // \1 ...
};

constexpr uint64_t kRexUnbounded = UINT64_MAX;

// Class-word tests inside a bracket class.
enum class RexTest : uint8_t { kSomeBit, kAllBits, kNotAllBits, kUpper };

struct RexMetaItem {
  DWORD mask;
  RexTest test;
};

// Group flags: alternation branch, capturing.
enum : DWORD { kRexBranch = 1, kRexCapturing = 2 };

struct RexNode {
  RexKind kind;
  uint64_t min = 1;
  uint64_t max = 1;
  bool lazy = false;
  bool negated = false;      // \W \B \P [^..] (?! (?<!
  DWORD mask = 0;            // meta and boundary masks; union mask of a class
  BYTE value = 0;            // category value and its mask (kProperty)
  BYTE valueMask = 0;
  WCHAR first = 0;           // block range
  WCHAR last = 0;
  int index = -1;            // capture number of a capturing group; group of a back reference
  DWORD flags = 0;
  std::u16string text;       // literal text; block name as written
  std::vector<WCHAR> chars;  // sorted characters of a class
  std::vector<RexMetaItem> items;
  std::vector<std::unique_ptr<RexNode>> children;

  explicit RexNode(RexKind k) : kind(k) {}
  bool IsGroup() const { return kind == RexKind::kExpression || kind == RexKind::kGroup || kind == RexKind::kBranch; }
  bool IsLookAround() const { return kind == RexKind::kLookAhead || kind == RexKind::kLookBehind; }
  bool TakesRange() const { return !IsLookAround() && kind != RexKind::kExpression && kind != RexKind::kBranch; }
  // Whether plain groups directly inside capture.
  bool ChildrenCapture() const {
    if (kind == RexKind::kGroup || kind == RexKind::kBranch) return (flags & kRexCapturing) != 0;
    return true;
  }
  bool IsPlainLiteral() const { return kind == RexKind::kLiteral && min == 1 && max == 1 && !lazy; }
  bool HasBranches() const { return !children.empty() && children.front()->kind == RexKind::kBranch; }
};

// Whether a bracket class or other one-character node accepts code unit c with class word w.
bool RexAccepts(const RexNode &node, WCHAR c, DWORD w);
