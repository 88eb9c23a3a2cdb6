// Compiler of SRX rule patterns (a Perl-like syntax of its own) into node trees.
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "chartable.h"
#include "srxregex.h"
#include "regex_node.h"

namespace srx {
namespace {

using NodePtr = std::unique_ptr<RegexNode>;
using GroupList = std::vector<RegexNode *>;

// Deeper nesting is refused so that compiling and matching stay within the stack.
constexpr int kMaxDepth = 64;

UINT HexValue(WCHAR c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return 0;
}

bool EndsLiteralRun(WCHAR c) {
  return c < 128 && std::strchr("\t\n\r$()*+./?[^{|}\\", static_cast<char>(c)) && c != 0;
}

bool IsQuantifier(WCHAR c) { return c == u'*' || c == u'+' || c == u'?' || c == u'{'; }

NodePtr Make(NodeKind kind) { return std::make_unique<RegexNode>(kind); }

NodePtr Literal(WCHAR c) {
  NodePtr n = Make(NodeKind::kLiteral);
  n->ch = c;
  return n;
}

NodePtr Text(std::u16string text) {
  if (text.empty()) return nullptr;
  if (text.size() == 1) return Literal(text[0]);
  NodePtr n = Make(NodeKind::kString);
  n->str = std::move(text);
  return n;
}

// A code point as one code unit, or as a surrogate pair beyond the BMP.
NodePtr CodePoint(uint32_t v) {
  if (v <= 0xFFFF || v > 0x10FFFF) return Literal(static_cast<WCHAR>(v));
  v -= 0x10000;
  return Text({static_cast<WCHAR>(0xD800 + (v >> 10)), static_cast<WCHAR>(0xDC00 + (v & 0x3FF))});
}

NodePtr Bits(DWORD mask, bool negated) {
  NodePtr n = Make(NodeKind::kClassBits);
  n->mask = mask;
  n->negated = negated;
  return n;
}

// Adds to `set` every code unit that `test` accepts (or, inverted, rejects).
template <class Test>
void AddMatching(CUnitBitmap &set, bool invert, Test test) {
  for (UINT c = 0; c < 0x10000; ++c)
    if (test(static_cast<WCHAR>(c)) != invert) set.Add(static_cast<WCHAR>(c));
}

}  // namespace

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

// The sets of plain bracket expressions ("[Aa]") compiled while a Keep is in force, by their
// text: a rule file writes the same few thousands of times.
using CBracketSets = std::unordered_map<std::u16string, std::shared_ptr<const CUnitBitmap>>;
thread_local CBracketSets *t_brackets = nullptr;
// The units of those sets, when they are few (lead texts spell them out); the sets stay while
// their texts are kept above.
using CBracketUnits = std::unordered_map<const CUnitBitmap *, std::vector<WCHAR>>;
thread_local CBracketUnits *t_bracketUnits = nullptr;
constexpr size_t kFewUnits = 64;

}  // namespace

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

namespace {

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

bool IsSurrogate(WCHAR u) { return u >= 0xD800 && u <= 0xDFFF; }

// White space as Unicode has it: separators, tab to carriage return and next line.
bool IsSpace(const CCharTable &table, WCHAR u) {
  return table.IsCategory(u, 'Z', 0) || (u >= 0x09 && u <= 0x0D) || u == 0x85;
}

// Visible characters: all but white space, controls and the halves of surrogate pairs
// (whole pairs are taken apart, see NamedClass). Code units without a record of their own
// (ideographs, syllables, private use, later additions) count as visible.
bool IsGraph(const CCharTable &table, WCHAR u) {
  return !IsSpace(table, u) && !table.IsCategory(u, 'C', 'c') && !IsSurrogate(u);
}

// The named classes of bracket expressions ("[:digit:]"), in their POSIX and Unicode
// meanings where this dialect gave them none of its own.
struct NamedClass {
  const char16_t *name;
  DWORD mask;  // class bits, any of which admits a code unit; 0: `test` decides
  bool (*test)(const CCharTable &table, WCHAR u);
  bool pairs;  // every character beyond the BMP (a surrogate pair) belongs as well
};

const NamedClass *FindNamedClass(const std::u16string &name) {
  static const NamedClass kClasses[] = {
      {u"alnum", kClassWord | kClassDigit, nullptr, false},
      {u"alpha", kClassWord, nullptr, false},
      {u"blank", kClassSpace, nullptr, false},
      {u"digit", kClassDigit, nullptr, false},
      {u"lower", kClassLower, nullptr, false},
      {u"punct", kClassPunct, nullptr, false},
      {u"upper", kClassUpper, nullptr, false},
      {u"cntrl", 0, [](const CCharTable &table, WCHAR u) { return table.IsCategory(u, 'C', 'c'); }, false},
      {u"space", 0, IsSpace, false},
      {u"graph", 0, IsGraph, true},
      {u"print", 0, [](const CCharTable &table, WCHAR u) { return IsGraph(table, u) || table.IsCategory(u, 'Z', 's'); },
       true},
      {u"xdigit", 0,
       [](const CCharTable &table, WCHAR u) {
         bool latin = (u >= u'A' && u <= u'F') || (u >= u'a' && u <= u'f');
         bool wide = (u >= 0xFF21 && u <= 0xFF26) || (u >= 0xFF41 && u <= 0xFF46);
         return (table.Bits(u) & kClassDigit) || latin || wide;
       },
       false},
  };
  for (const NamedClass &entry : kClasses)
    if (name == entry.name) return &entry;
  return nullptr;
}

// A node matching one code unit of the set.
NodePtr UnitSet(CUnitBitmap set) {
  NodePtr n = Make(NodeKind::kUnitSet);
  n->set = ShareUnits(std::move(set));
  return n;
}

NodePtr UnitRange(UINT from, UINT to) {
  CUnitBitmap set;
  set.AddRange(from, to);
  return UnitSet(std::move(set));
}

// The code points [from, to] beyond the BMP as surrogate pairs: each node matches a
// high surrogate followed by a low one, for the pairs of one high surrogate or of a run
// of high surrogates whose low surrogates are complete.
void AddPairRanges(uint32_t from, uint32_t to, std::vector<NodePtr> &out) {
  UINT highFrom = 0xD800 + ((from - 0x10000) >> 10), lowFrom = 0xDC00 + ((from - 0x10000) & 0x3FF);
  UINT highTo = 0xD800 + ((to - 0x10000) >> 10), lowTo = 0xDC00 + ((to - 0x10000) & 0x3FF);
  auto pair = [&](UINT high1, UINT high2, UINT low1, UINT low2) {
    NodePtr seq = Make(NodeKind::kSequence);
    seq->children.push_back(UnitRange(high1, high2));
    seq->children.push_back(UnitRange(low1, low2));
    out.push_back(std::move(seq));
  };
  if (highFrom == highTo) {
    pair(highFrom, highFrom, lowFrom, lowTo);
    return;
  }
  // High surrogates whose low surrogates are all in the range share one node.
  UINT wholeFrom = lowFrom == 0xDC00 ? highFrom : highFrom + 1;
  UINT wholeTo = lowTo == 0xDFFF ? highTo : highTo - 1;
  if (wholeFrom != highFrom) pair(highFrom, highFrom, lowFrom, 0xDFFF);
  if (wholeFrom <= wholeTo) pair(wholeFrom, wholeTo, 0xDC00, 0xDFFF);
  if (wholeTo != highTo) pair(highTo, highTo, 0xDC00, lowTo);
}

// What a bracket expression has named so far: code units and multi-unit parts (groups,
// characters beyond the BMP), each on the side before or after "^", and the last code
// point named on each side, where a "-" range begins.
class CBracketParts {
 public:
  void StartNegation() { negation = true; }
  // A "-" starts a range when the side has a character to start it from.
  bool CanStartRange() const { return !rangeNext && hasLast[Side()]; }
  void StartRange() { rangeNext = true; }

  CUnitBitmap &Units() {
    negUsed |= negation;
    return negation ? Neg() : pos;
  }
  CUnitBitmap &PositiveUnits() { return pos; }
  void AddPart(NodePtr part, bool positive = false) {
    bool negative = negation && !positive;
    negUsed |= negative;
    (negative ? negGroups : groups).push_back(std::move(part));
  }

  // A character named by itself, or the end of a pending range.
  void AddCharacter(uint32_t c) {
    int side = Side();
    if (rangeNext && hasLast[side])
      AddRange(std::min(last[side], c), std::max(last[side], c));
    else
      AddRange(c, c);
    rangeNext = false;
    hasLast[side] = true;
    last[side] = c;
  }

  NodePtr Finish() {
    if (rangeNext) AddCharacter(u'-');
    if (!negWide.empty()) ExcludeWide();
    if (groups.empty() && negGroups.empty()) {
      if (negUsed)
        for (UINT w = 0; w < 1024; ++w) pos.words[w] |= ~Neg().words[w];
      return UnitSet(std::move(pos));
    }
    NodePtr cls = Make(NodeKind::kClass);
    cls->set = ShareUnits(std::move(pos));
    cls->negSet = ShareUnits(neg ? std::move(*neg) : CUnitBitmap());
    cls->hasNegated = negUsed;
    cls->children = std::move(groups);
    cls->negChildren = std::move(negGroups);
    return cls;
  }

 private:
  int Side() const { return negation ? 1 : 0; }

  // A range of code points: those of the BMP as code units; those beyond it as surrogate
  // pairs, whose halves are then no characters of the range by themselves.
  void AddRange(uint32_t from, uint32_t to) {
    if (from <= 0xFFFF) {
      CUnitBitmap &units = Units();
      for (uint32_t c = from; c <= std::min<uint32_t>(to, 0xFFFF); ++c)
        if (to <= 0xFFFF || !IsSurrogate(static_cast<WCHAR>(c))) units.Add(static_cast<WCHAR>(c));
    }
    if (to <= 0xFFFF) return;
    from = std::max<uint32_t>(from, 0x10000);
    if (negation) {
      negUsed = true;
      negWide.emplace_back(from, to);
    } else if (from == to) {
      groups.push_back(CodePoint(from));  // one character: a plain two-unit string
    } else {
      AddPairRanges(from, to, groups);
    }
  }

  // Characters beyond the BMP named after "^" are left out whole: every other surrogate
  // pair is accepted as one character, and the halves of pairs are none by themselves.
  void ExcludeWide() {
    std::sort(negWide.begin(), negWide.end());
    uint32_t next = 0x10000;
    for (const auto &[from, to] : negWide) {
      if (from > next) AddPairRanges(next, from - 1, groups);
      next = std::max(next, to + 1);
    }
    if (next <= 0x10FFFF) AddPairRanges(next, 0x10FFFF, groups);
    Neg().AddRange(0xD800, 0xDFFF);
  }

  // The units after "^", made when first named (most brackets have none).
  CUnitBitmap &Neg() {
    if (!neg) neg = std::make_unique<CUnitBitmap>();
    return *neg;
  }

  CUnitBitmap pos;
  std::unique_ptr<CUnitBitmap> neg;
  std::vector<NodePtr> groups, negGroups;
  std::vector<std::pair<uint32_t, uint32_t>> negWide;  // code point ranges beyond the BMP after "^"
  bool negation = false, negUsed = false, rangeNext = false;
  bool hasLast[2] = {false, false};
  uint32_t last[2] = {0, 0};
};

class CCompiler {
 public:
  CCompiler(const WCHAR *pattern, UINT length) : p(pattern), n(length) {}

  NodePtr Pattern() { return Sequence(0, false); }
  UINT GroupSlots() const { return slots; }

 private:
  WCHAR At(UINT k) const { return k < n ? p[k] : 0; }
  UINT Find(UINT from, WCHAR c) const {
    while (from < n && p[from] != c) ++from;
    return from;
  }
  uint32_t Hex(UINT from, UINT count) const {
    uint32_t v = 0;
    for (UINT k = 0; k < count; ++k) v = (v << 4) | HexValue(p[from + k]);
    return v;
  }

  // The "]" of a bracket expression from i that holds literal units and ranges only (no
  // escapes, groups, named classes or negation); n when it is not one.
  UINT PlainBracketEnd() const {
    UINT k = i;
    auto plain = [](WCHAR c) {
      return c != 0 && !(c >= 0xD800 && c <= 0xDFFF) && !(c < 128 && std::strchr("\\([:^]", static_cast<char>(c)));
    };
    while (k < n && k - i < 32 && plain(p[k])) ++k;
    return k > i && k < n && p[k] == u']' ? k : n;
  }
  NodePtr Sequence(int depth, bool inGroup);
  bool Atom(GroupList &groups, int depth, NodePtr *out);
  bool Escape(GroupList &groups, int depth, NodePtr *out);
  bool Quantifier(RegexNode &node);
  bool Group(int depth, NodePtr *out);
  NodePtr Category(bool negated);

  // Pieces of Escape, each at the letter after the backslash; false when it is not theirs
  // (or too short), with i unchanged.
  bool CharacterEscape(bool inBracket, uint32_t *value);
  bool ClassEscape(NodePtr *out);
  NodePtr NamedCharacter();
  NodePtr Quote();
  NodePtr Backref(const GroupList &groups);

  // Bracket expressions and their pieces, each reading at i.
  NodePtr Bracket(int depth);
  bool BracketGroup(CBracketParts &parts, int depth);
  bool BracketNamedClass(CBracketParts &parts);
  void BracketEscape(CBracketParts &parts);
  void BracketCharacter(CBracketParts &parts);

  const WCHAR *p;
  UINT n;
  UINT i = 0;
  UINT slots = 0;
};

// The whole pattern, or a group up to its ")": one sequence, or an alternation of them.
NodePtr CCompiler::Sequence(int depth, bool inGroup) {
  std::vector<NodePtr> alternatives;
  NodePtr current = Make(NodeKind::kSequence);
  GroupList groups;
  UINT barAt = kUnlimited;
  while (i < n) {
    WCHAR c = p[i];
    if (c == u')') {
      if (!inGroup) return nullptr;
      ++i;
      break;
    }
    if (c == u'|') {
      if (barAt != kUnlimited && barAt + 1 == i) return nullptr;
      barAt = i++;
      alternatives.push_back(std::move(current));
      current = Make(NodeKind::kSequence);
      continue;
    }
    NodePtr atom;
    if (!Atom(groups, depth, &atom)) return nullptr;
    if (!atom) continue;
    if (!Quantifier(*atom)) return nullptr;
    current->children.push_back(std::move(atom));
  }
  if (alternatives.empty()) return current;
  alternatives.push_back(std::move(current));
  NodePtr alt = Make(NodeKind::kAlt);
  alt->children = std::move(alternatives);
  return alt;
}

bool CCompiler::Group(int depth, NodePtr *out) {
  if (depth >= kMaxDepth) return false;
  ++i;
  NodePtr group = Sequence(depth + 1, true);
  if (!group) return false;
  group->groupId = ++slots;
  *out = std::move(group);
  return true;
}

// One atom at i; *out stays null for what compiles to nothing (white space, comments).
bool CCompiler::Atom(GroupList &groups, int depth, NodePtr *out) {
  WCHAR c = p[i];
  switch (c) {
    case u'\t':
    case u'\n':
    case u'\r':
      ++i;
      return true;
    case u'/':
      if (At(i + 1) == u'*') {
        UINT k = i + 2;
        while (k < n && !(p[k] == u'*' && At(k + 1) == u'/')) ++k;
        i = k < n ? k + 2 : n;
      } else if (At(i + 1) == u'/') {
        i += 2;
        while (i < n && p[i] != u'\n' && p[i] != u'\r') ++i;
      } else {
        ++i;
      }
      return true;
    case u'(':
      if (!Group(depth, out)) return false;
      groups.push_back(out->get());
      return true;
    case u')':
    case u'{':
    case u'}':
    case u'*':
    case u'+':
    case u'?':
      return false;
    case u'.':
      ++i;
      *out = Make(NodeKind::kAny);
      return true;
    case u'^':
      ++i;
      *out = Make(NodeKind::kStart);
      return true;
    case u'$':
      ++i;
      *out = Make(NodeKind::kLineEnd);
      return true;
    case u'[': {
      ++i;
      UINT close = PlainBracketEnd();
      bool plain = t_brackets && close < n;
      std::u16string text = plain ? std::u16string(p + i, p + close) : std::u16string();
      if (plain) {
        auto known = t_brackets->find(text);
        if (known != t_brackets->end()) {
          *out = Make(NodeKind::kUnitSet);
          (*out)->set = known->second;
          i = close + 1;
          return true;
        }
      }
      *out = Bracket(depth);
      if (plain && *out && (*out)->kind == NodeKind::kUnitSet && i == close + 1 &&
          t_brackets->emplace(text, (*out)->set).second) {
        std::vector<WCHAR> &units = (*t_bracketUnits)[(*out)->set.get()];
        const uint64_t *words = (*out)->set->words.get();
        for (UINT w = 0; w < 1024 && units.size() <= kFewUnits; ++w)
          for (uint64_t bits = words[w]; bits && units.size() <= kFewUnits; bits &= bits - 1)
            units.push_back(static_cast<WCHAR>(w * 64 + static_cast<UINT>(__builtin_ctzll(bits))));
      }
      return *out != nullptr;
    }
    case u'\\':
      ++i;
      return Escape(groups, depth, out);
    default:
      break;
  }
  UINT k = i;
  while (k < n && !EndsLiteralRun(p[k])) ++k;
  if (k - i > 1 && k < n && IsQuantifier(p[k])) --k;  // the quantifier takes the last unit alone
  *out = Text(std::u16string(p + i, p + k));
  i = k;
  return true;
}

NodePtr CCompiler::Category(bool negated) {
  // i is at the letter after "p" or "P".
  NodePtr node = Make(NodeKind::kCategory);
  node->negated = negated;
  auto letter = [](WCHAR c) { return c < 128 ? static_cast<char>(c) : '\x7f'; };
  if (At(i + 1) == u'{') {
    UINT close = Find(i + 2, u'}');
    if (close >= n) return nullptr;
    UINT count = close - (i + 2);
    if (count > 0) node->category[0] = letter(p[i + 2]);
    if (count > 1) node->category[1] = letter(p[i + 3]);
    i = close + 1;
    return node;
  }
  if (i + 1 >= n) return nullptr;
  node->category[0] = letter(p[i + 1]);
  i += 2;
  return node;
}

bool CCompiler::Escape(GroupList &groups, int depth, NodePtr *out) {
  if (i >= n) return true;  // a backslash at the end is dropped
  WCHAR c = p[i];
  if (c < 128 && std::strchr("$()*+./?[^{}|\\", static_cast<char>(c))) {
    ++i;
    *out = Literal(c);
    return true;
  }
  uint32_t value = 0;
  if (CharacterEscape(false, &value)) {
    *out = CodePoint(value);
    return true;
  }
  if (ClassEscape(out)) return true;
  switch (c) {
    case u'N':
      *out = NamedCharacter();
      return true;
    case u'Q':
      *out = Quote();
      return true;
    case u'z':
    case u'Z':
      ++i;
      *out = Make(c == u'z' ? NodeKind::kTextEnd : NodeKind::kBeforeLast);
      return true;
    default:
      if (c >= u'1' && c <= u'9') {
        *out = Backref(groups);
        return true;
      }
      break;
  }
  // Unknown or cut-short escapes lose their backslash; the character reads as an ordinary atom.
  return Atom(groups, depth, out);
}

// Escapes that stand for one character: octal, hexadecimal and control codes and the
// letters of common control characters. In brackets "\b" is the backspace, "\o" is not
// octal and "\x" takes two digits only. A value past U+10FFFF keeps its low 16 bits.
bool CCompiler::CharacterEscape(bool inBracket, uint32_t *value) {
  WCHAR c = p[i];
  UINT left = n - i - 1;  // characters after the escape letter
  UINT used = 0;          // characters after the letter that the escape takes
  switch (c) {
    case u'o':
      if (inBracket) return false;
      [[fallthrough]];
    case u'0':
      if (left < 3) return false;
      *value = HexValue(p[i + 1]) * 64 + HexValue(p[i + 2]) * 8 + HexValue(p[i + 3]);
      used = 3;
      break;
    case u'U':
      if (left < 8) return false;
      *value = Hex(i + 1, 8);
      used = 8;
      break;
    case u'u':
      if (left < 4) return false;
      *value = Hex(i + 1, 4);
      used = 4;
      break;
    case u'x':
      if (!inBracket && At(i + 1) == u'{') {
        UINT close = Find(i + 2, u'}');
        if (close >= n) return false;
        uint32_t v = 0;
        for (UINT k = i + 2; k < close; ++k) v = v > 0x10FFFF ? v : (v << 4) | HexValue(p[k]);
        *value = v;
        used = close - i;
        break;
      }
      if (left < 2) return false;
      *value = Hex(i + 1, 2);
      used = 2;
      break;
    case u'c':
      if (left < 1) return false;
      *value = static_cast<WCHAR>((p[i + 1] & ~0x20) - 64);
      used = 1;
      break;
    default: {
      static const char kLetters[] = "aefnrtvb";
      static const WCHAR kCodes[] = {7, 27, 12, 10, 13, 9, 11, 8};
      const char *at = c < 128 && c ? std::strchr(kLetters, static_cast<char>(c)) : nullptr;
      if (!at || (c == u'b' && !inBracket)) return false;
      *value = kCodes[at - kLetters];
      break;
    }
  }
  if (*value > 0x10FFFF) *value &= 0xFFFF;
  i += used + 1;
  return true;
}

// The class escapes outside brackets: boundaries, \d \s \w and their negations, \p \P.
bool CCompiler::ClassEscape(NodePtr *out) {
  WCHAR c = p[i];
  DWORD mask = 0;
  switch (c) {
    case u'<':
    case u'>':
    case u'b':
    case u'B':
      ++i;
      *out = Make(NodeKind::kBoundary);
      (*out)->boundary = static_cast<char>(c);
      (*out)->mask = kClassWord;
      return true;
    case u'd':
    case u'D':
      mask = kClassDigit;
      break;
    case u's':
    case u'S':
      mask = kClassSpace;
      break;
    case u'w':
    case u'W':
      mask = kClassWord;
      break;
    case u'p':
    case u'P':
      *out = Category(c == u'P');
      return *out != nullptr;
    default:
      return false;
  }
  ++i;
  *out = Bits(mask, c == u'D' || c == u'S' || c == u'W');
  return true;
}

// "\N{name}": the character of that Unicode name; a name that no character has, or none
// at all, matches no code unit.
NodePtr CCompiler::NamedCharacter() {
  NodePtr none = Make(NodeKind::kUnitSet);
  none->set = ShareUnits(CUnitBitmap());
  UINT close = At(i + 1) == u'{' ? Find(i + 2, u'}') : n;
  if (close >= n) {
    ++i;
    return none;
  }
  std::string name;
  for (UINT k = i + 2; k < close; ++k) name.push_back(p[k] < 128 ? static_cast<char>(p[k]) : '\x7f');
  i = close + 1;
  WCHAR found = 0;
  return CCharTable::Get().FindName(name.c_str(), &found) ? Literal(found) : std::move(none);
}

// "\Q...\E": the text between, literally (to the end of the pattern without "\E").
NodePtr CCompiler::Quote() {
  UINT k = i + 1;
  while (k < n && !(p[k] == u'\\' && At(k + 1) == u'E')) ++k;
  NodePtr text = Text(std::u16string(p + i + 1, p + k));
  i = k < n ? k + 2 : n;
  return text;
}

// "\1" to "\9": the group with that number in the current sequence; nothing for a group
// that does not exist.
NodePtr CCompiler::Backref(const GroupList &groups) {
  UINT index = p[i++] - u'0';
  if (index > groups.size()) return nullptr;
  NodePtr ref = Make(NodeKind::kBackref);
  ref->groupId = groups[index - 1]->groupId;
  return ref;
}

bool CCompiler::Quantifier(RegexNode &node) {
  if (i >= n) return true;
  UINT min = 1, max = 1;
  switch (p[i]) {
    case u'*':
      min = 0, max = kUnlimited, ++i;
      break;
    case u'+':
      min = 1, max = kUnlimited, ++i;
      break;
    case u'?':
      min = 0, max = 1, ++i;
      break;
    case u'{': {
      UINT k = i + 1;
      auto number = [&](UINT *value) {
        uint64_t v = 0;
        UINT start = k;
        while (k < n && p[k] >= u'0' && p[k] <= u'9') v = std::min<uint64_t>(v * 10 + (p[k++] - u'0'), kUnlimited);
        *value = static_cast<UINT>(v);
        return k > start;
      };
      bool hasMin = number(&min);
      max = min;
      if (At(k) == u',') {
        ++k;
        if (!number(&max)) max = kUnlimited;
        if (!hasMin) min = 0;
      } else if (!hasMin) {
        return false;
      }
      if (At(k) != u'}') return false;
      i = k + 1;
      break;
    }
    default:
      return true;
  }
  if (At(i) == u'?') {
    node.lazy = true;
    ++i;
  } else if (At(i) == u'+' || At(i) == u'*') {
    ++i;
  }
  node.min = min;
  node.max = max;
  return true;
}

// A bracket expression from after "[" through its "]". Units named after "^" go to a set of
// their own, so that "[^ab\d]" accepts what is none of them.
NodePtr CCompiler::Bracket(int depth) {
  CBracketParts parts;
  if (At(i) == u']') {  // "[]" matches nothing
    ++i;
    return parts.Finish();
  }
  while (i < n) {
    WCHAR c = p[i];
    if (c == u']') {
      ++i;
      break;
    }
    if (c == u'^') {
      parts.StartNegation();
      ++i;
    } else if (c == u'-' && parts.CanStartRange() && i + 1 < n && p[i + 1] != u']') {
      parts.StartRange();
      ++i;
    } else if (c == u'(') {
      if (!BracketGroup(parts, depth)) return nullptr;
    } else if (c == u':' && BracketNamedClass(parts)) {
      continue;
    } else if (c == u'\\') {
      ++i;
      if (i >= n) break;
      BracketEscape(parts);
    } else {
      BracketCharacter(parts);
    }
  }
  return parts.Finish();
}

// "(" inside brackets: a group with its quantifier, one part of the class.
bool CCompiler::BracketGroup(CBracketParts &parts, int depth) {
  NodePtr group;
  if (!Group(depth, &group) || !Quantifier(*group)) return false;
  parts.AddPart(std::move(group));
  return true;
}

// ":name:" inside brackets; false (nothing read) when no known name and ":" follow. A
// named class is never negated.
bool CCompiler::BracketNamedClass(CBracketParts &parts) {
  UINT k = i + 1;
  while (k < n && p[k] >= u'a' && p[k] <= u'z') ++k;
  const NamedClass *named = FindNamedClass(std::u16string(p + i + 1, p + k));
  if (!named || At(k) != u':') return false;
  const CCharTable &table = CCharTable::Get();
  if (named->mask)
    AddUnits(parts.PositiveUnits(), MaskUnits(named->mask), false);
  else
    AddMatching(parts.PositiveUnits(), false, [&](WCHAR u) { return named->test(table, u); });
  if (named->pairs) {
    std::vector<NodePtr> pairs;
    AddPairRanges(0x10000, 0x10FFFF, pairs);
    for (NodePtr &pair : pairs) parts.AddPart(std::move(pair), true);
  }
  i = k + 1;
  return true;
}

// An escape inside brackets, at the letter after the backslash: a class, a category, a
// character code, or the character itself ("\]", "\-").
void CCompiler::BracketEscape(CBracketParts &parts) {
  WCHAR e = p[i];
  DWORD mask = 0;
  if (e == u'd' || e == u'D') mask = kClassDigit;
  if (e == u's' || e == u'S') mask = kClassSpace;
  if (e == u'w' || e == u'W') mask = kClassWord;
  if (mask) {
    bool invert = e == u'D' || e == u'S' || e == u'W';
    AddUnits(parts.Units(), MaskUnits(mask), invert);
    ++i;
    return;
  }
  if (e == u'p' || e == u'P') {
    if (NodePtr cat = Category(e == u'P')) {
      AddUnits(parts.Units(), ClassUnits(0, cat->category), cat->negated);
      return;
    }
  }
  uint32_t value = 0;
  if (CharacterEscape(true, &value)) {
    parts.AddCharacter(value);
    return;
  }
  parts.AddCharacter(e);
  ++i;
}

// A character as written; a surrogate pair is one character beyond the BMP.
void CCompiler::BracketCharacter(CBracketParts &parts) {
  WCHAR c = p[i++];
  if (c >= 0xD800 && c <= 0xDBFF && i < n && p[i] >= 0xDC00 && p[i] <= 0xDFFF) {
    parts.AddCharacter(0x10000 + ((c - 0xD800u) << 10) + (p[i++] - 0xDC00u));
    return;
  }
  parts.AddCharacter(c);
}

}  // namespace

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

namespace {

// How the matcher steps through `item` of a flat sequence or of a pattern matched in one pass
// (its units' bits noted already).
FlatStep StepOf(const RegexNode &item) {
  FlatStep step;
  step.node = &item;
  step.min = item.min;
  step.max = item.max;
  bool greedy = item.min <= item.max && !(item.lazy && item.min != item.max);
  if (greedy && item.unitWords) {
    step.kind = FlatStep::kSet;
    step.words = item.unitWords;
    step.negated = item.negated;
  } else if (greedy && item.kind == NodeKind::kLiteral) {
    step.kind = FlatStep::kLiteral;
    step.ch = item.ch;
  }
  return step;
}

// A set of rows of a table of alternatives (AltRow), a bit each.
using AltRowSet = uint64_t[5];
void MarkRow(AltRowSet rows, UINT r) { rows[r >> 6] |= uint64_t{1} << (r & 63); }
// Every row but the end's.
void MarkUnitRows(AltRowSet rows) { rows[0] = rows[1] = rows[2] = rows[3] = ~uint64_t{0}; }

// Marks the rows holding a unit of `units` (of the units not in it, when `invert`): those below
// 128 are its first two words, and the others its words from there on folded by even and odd
// place (a unit's low seven bits are its place in a word and whether that word's is odd).
void MarkRows(const CUnitBitmap &units, bool invert, AltRowSet rows) {
  const uint64_t *words = units.words.get();
  rows[0] |= invert ? ~words[0] : words[0];
  rows[1] |= invert ? ~words[1] : words[1];
  if (invert) {
    rows[2] = rows[3] = ~uint64_t{0};  // not worked out: some may hold one
    return;
  }
  uint64_t even = 0, odd = 0;
  for (UINT w = 2; w < 1024; w += 2) {
    even |= words[w];
    odd |= words[w + 1];
  }
  rows[2] |= even;
  rows[3] |= odd;
}

// Marks the rows of the units a non-empty match of `node` may begin with (every row but the
// end's where any unit may); returns whether it may match the empty text. As FirstUnits, with
// single units and strings marked at once.
bool MarkFirst(const RegexNode &node, AltRowSet rows) {
  bool nullable = false;
  switch (node.kind) {
    case NodeKind::kLiteral:
      MarkRow(rows, AltRow(node.ch));
      break;
    case NodeKind::kString:
      MarkRow(rows, AltRow(node.str[0]));
      break;
    case NodeKind::kUnitSet:
      MarkRows(*node.set, false, rows);
      break;
    case NodeKind::kClassBits:
      MarkRows(MaskUnits(node.mask), node.negated, rows);
      break;
    case NodeKind::kCategory:
      MarkRows(ClassUnits(0, node.category), node.negated, rows);
      break;
    case NodeKind::kSequence:
      nullable = true;
      for (const auto &item : node.children) {
        if (!MarkFirst(*item, rows)) {
          nullable = false;
          break;
        }
      }
      break;
    case NodeKind::kAlt:
      for (const auto &alternative : node.children) nullable |= MarkFirst(*alternative, rows);
      break;
    default: {
      if (node.ZeroWidth()) return true;
      CUnitBitmap first;
      bool any = false;
      nullable = FirstUnits(node, first, any);
      if (any) MarkUnitRows(rows);
      MarkRows(first, false, rows);
      return nullable;
    }
  }
  return nullable || node.min == 0 || node.min > node.max;
}

// Marks the rows of the units that can be second in a match of `alternative`, when every match
// has at least two; false when that is not known.
bool MarkSecond(const RegexNode &alternative, AltRowSet rows) {
  const RegexNode *const lone[] = {&alternative};
  std::vector<const RegexNode *> items;
  if (alternative.kind == NodeKind::kSequence) {
    if (alternative.min != 1 || alternative.max != 1) return false;
    for (const NodePtr &item : alternative.children) items.push_back(item.get());
  } else {
    items.assign(std::begin(lone), std::end(lone));
  }
  auto item = std::find_if(items.begin(), items.end(), [](const RegexNode *child) { return !child->ZeroWidth(); });
  if (item == items.end()) return false;
  const RegexNode &first = **item;
  if (first.min == 0 || first.min > first.max) return false;
  if (first.kind == NodeKind::kString && first.str.size() >= 2) {
    MarkRow(rows, AltRow(first.str[1]));
    return true;
  }
  if (!first.SingleUnit() && !(first.kind == NodeKind::kString && first.str.size() == 1)) return false;
  // A unit of the same item again, or what the items after it begin with.
  if (first.max > 1) {
    MarkFirst(first, rows);
    if (first.min >= 2) return true;
  }
  for (auto next = item + 1; next != items.end(); ++next)
    if (!MarkFirst(**next, rows)) return true;
  return false;  // the rest may take nothing: the unit after the group is second
}

// The table of the alternatives that may match at a place, by its first two units (see
// RegexNode::altBits): an alternative is in the first unit's row when its matches may begin with
// that unit or it may take nothing, and in the second unit's row when its matches may have that
// unit second or what they have second is not known.
void NoteAltRows(RegexNode &node) {
  const UINT count = static_cast<UINT>(node.children.size());
  const UINT words = (count + 63) / 64;
  // Those in every row are noted once for all rows, at the end (in a row past the others).
  std::vector<uint64_t> firstBits(size_t{kAltRows + 1} * words, 0), secondBits(size_t{kAltRows + 1} * words, 0);
  uint64_t *everyFirst = firstBits.data() + size_t{kAltRows} * words;
  uint64_t *everySecond = secondBits.data() + size_t{kAltRows} * words;
  auto note = [&](const AltRowSet rows, UINT k, std::vector<uint64_t> &bits) {
    const uint64_t bit = uint64_t{1} << (k & 63);
    for (UINT i = 0; i < 5; ++i)
      for (uint64_t left = rows[i]; left; left &= left - 1) {
        const UINT r = i * 64 + static_cast<UINT>(__builtin_ctzll(left));
        if (r < kAltRows) bits[size_t{r} * words + k / 64] |= bit;
      }
  };
  for (UINT k = 0; k < count; ++k) {
    const RegexNode &alternative = *node.children[k];
    AltRowSet first = {}, second = {};
    if (MarkFirst(alternative, first))
      everyFirst[k / 64] |= uint64_t{1} << (k & 63);
    else
      note(first, k, firstBits);
    if (!MarkSecond(alternative, second))
      everySecond[k / 64] |= uint64_t{1} << (k & 63);
    else
      note(second, k, secondBits);
  }
  for (UINT r = 0; r < kAltRows; ++r)
    for (UINT w = 0; w < words; ++w) {
      firstBits[size_t{r} * words + w] |= everyFirst[w];
      secondBits[size_t{r} * words + w] |= everySecond[w];
    }
  // Rows alike are kept once: found by a hash of their words (open addressing, 1 + the row's
  // place in `altBits`; there are at most 2 * kAltRows).
  node.altWords = words;
  node.altBits.clear();
  std::vector<UINT> slots(1024, 0);
  auto rowsOf = [&](const std::vector<uint64_t> &bits, std::vector<uint16_t> &index) {
    index.resize(kAltRows);
    for (UINT r = 0; r < kAltRows; ++r) {
      const uint64_t *row = bits.data() + size_t{r} * words;
      uint64_t hash = 0;
      for (UINT w = 0; w < words; ++w) hash = (hash ^ row[w]) * 0x9E3779B97F4A7C15ull;
      size_t at = (hash >> 40) & 1023;
      while (slots[at] && !std::equal(row, row + words, node.altBits.data() + size_t{slots[at] - 1} * words))
        at = (at + 1) & 1023;
      if (!slots[at]) {
        slots[at] = static_cast<UINT>(node.altBits.size() / words) + 1;
        node.altBits.insert(node.altBits.end(), row, row + words);
      }
      index[r] = static_cast<uint16_t>(slots[at] - 1);
    }
  };
  rowsOf(firstBits, node.firstRows);
  rowsOf(secondBits, node.secondRows);
}

// Each alternative that must begin with a literal unit, or one of a set, notes it, so that
// the others are passed over at a glance; single units note the bits of their units, and
// sequences whether they are flat.
void NoteLeads(RegexNode &node) {
  for (auto &child : node.children) NoteLeads(*child);
  for (auto &child : node.negChildren) NoteLeads(*child);
  if (node.kind == NodeKind::kUnitSet) node.unitWords = node.set->words.get();
  if (node.kind == NodeKind::kClassBits) node.unitWords = MaskUnits(node.mask).words.get();
  if (node.kind == NodeKind::kCategory) node.unitWords = ClassUnits(0, node.category).words.get();
  if (node.kind == NodeKind::kSequence && !node.children.empty() && node.children.size() <= kFlatItems)
    node.flat = std::all_of(node.children.begin(), node.children.end(), [](const NodePtr &item) {
      return item->ZeroWidth() || item->SingleUnit() || (item->kind == NodeKind::kString && !item->lazy);
    });
  if (node.flat) {
    node.steps.reserve(node.children.size());
    for (const NodePtr &item : node.children) node.steps.push_back(StepOf(*item));
    node.unitSteps = std::all_of(node.steps.begin(), node.steps.end(),
                                 [](const FlatStep &step) { return step.kind != FlatStep::kOther; });
    node.fixedUnits = std::all_of(node.steps.begin(), node.steps.end(), [](const FlatStep &step) {
      return step.min == 1 && step.max == 1 &&
             (step.kind != FlatStep::kOther || (step.node->kind == NodeKind::kString && !step.node->lazy));
    });
  }
  if (node.kind != NodeKind::kAlt) return;
  for (auto &alternative : node.children) {
    if (alternative->kind != NodeKind::kSequence) continue;
    // Assertions take no unit: the first item that does begins the match.
    auto item = std::find_if(alternative->children.begin(), alternative->children.end(),
                             [](const NodePtr &child) { return !child->ZeroWidth(); });
    if (item == alternative->children.end()) continue;
    const RegexNode &first = **item;
    if (first.min == 0 || first.min > first.max) continue;
    if (item == alternative->children.begin()) {
      if (first.kind == NodeKind::kLiteral) alternative->lead = first.ch;
      if (first.kind == NodeKind::kString) alternative->lead = first.str[0];
      alternative->hasLead = first.kind == NodeKind::kLiteral || first.kind == NodeKind::kString;
    }
    // The second unit: the string's, or after a unit taken once, what the next item that
    // takes one begins with.
    if (first.kind == NodeKind::kString && first.str.size() >= 2) {
      alternative->hasNext = true;
      alternative->next = first.str[1];
    } else if ((first.SingleUnit() || (first.kind == NodeKind::kString && first.str.size() == 1)) && first.max == 1) {
      auto second = std::find_if(item + 1, alternative->children.end(), [](const NodePtr &child) { return !child->ZeroWidth(); });
      if (second != alternative->children.end() && (*second)->min >= 1 && (*second)->min <= (*second)->max &&
          ((*second)->kind == NodeKind::kLiteral || (*second)->kind == NodeKind::kString)) {
        alternative->hasNext = true;
        alternative->next = (*second)->kind == NodeKind::kLiteral ? (*second)->ch : (*second)->str[0];
      }
    }
    if (first.kind == NodeKind::kUnitSet)
      alternative->leadUnits = first.set->words.get();
    else if (first.kind == NodeKind::kClassBits && !first.negated)
      alternative->leadUnits = MaskUnits(first.mask).words.get();
    else if (first.kind == NodeKind::kCategory && !first.negated && first.category[0])
      alternative->leadUnits = ClassUnits(0, first.category).words.get();
  }
  constexpr size_t kManyAlternatives = 4;
  if (node.children.size() >= kManyAlternatives && node.children.size() <= 0xFFFF) NoteAltRows(node);
}

// The literal code units that begin every match of a plain sequence (after its zero-width
// items), and whether it begins with "^".
void LeadingLiterals(const RegexNode &root, std::u16string *prefix, bool *anchored) {
  if (root.kind != NodeKind::kSequence || root.min != 1 || root.max != 1) return;
  for (const auto &item : root.children) {
    if (item->kind == NodeKind::kStart && item->min > 0 && prefix->empty()) *anchored = true;
    if (item->ZeroWidth() && prefix->empty()) continue;
    if (item->min != 1 || item->max != 1) return;
    if (item->kind == NodeKind::kLiteral)
      prefix->push_back(item->ch);
    else if (item->kind == NodeKind::kString)
      *prefix += item->str;
    else
      return;
  }
}

// The literal texts that every non-empty match begins with, worked out item by item: each text
// is "open" while what follows it may still be added. Assertions are passed over, which only
// lets more places through. A text stops growing at an item it cannot follow exactly.
class CLeads {
 public:
  static constexpr size_t kMaxTexts = 64;
  // More texts are let through when they are not multiplied: the words of an alternation.
  static constexpr size_t kMaxWords = 512;
  static constexpr size_t kMaxLength = 8;

  // The first kMaxLength units of a text: what is past them adds nothing to a lead.
  struct Units16 {
    WCHAR unit[kMaxLength] = {};
    UINT count = 0;
    Units16() = default;
    explicit Units16(std::u16string_view text) { Append(text.data(), text.size()); }
    void Append(const WCHAR *units, size_t size) {
      for (size_t k = 0; k < size && count < kMaxLength; ++k) unit[count++] = units[k];
    }
    bool empty() const { return count == 0; }
    size_t size() const { return count; }
  };
  struct Text {
    Units16 units;
    bool open;
  };
  // `t` followed by `o`, cut to kMaxLength units.
  static Units16 Joined(const Units16 &t, const Units16 &o) {
    Units16 joined = t;
    joined.Append(o.unit, o.count);
    return joined;
  }

  // Follows one item (a whole pattern too) from `texts`.
  static void Item(const RegexNode &item, std::vector<Text> &texts);
  // Whether each match of one repetition of `node` is one of a few texts, none of which begins
  // another: where one of them occurs, no other can.
  static bool Distinct(const RegexNode &node) {
    std::vector<Text> texts;
    if (!Once(node, texts)) return false;
    std::vector<std::u16string> words;
    for (const Text &t : texts) {
      if (!t.open || t.units.size() >= kMaxLength) return false;
      words.emplace_back(t.units.unit, t.units.count);
    }
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    for (size_t k = 1; k < words.size(); ++k)
      if (words[k].compare(0, words[k - 1].size(), words[k - 1]) == 0) return false;
    return true;
  }

  // Follows a sequence's items from `texts`.
  static void Sequence(const std::vector<std::unique_ptr<RegexNode>> &items, std::vector<Text> &texts) {
    for (const auto &item : items) {
      if (!std::any_of(texts.begin(), texts.end(), [](const Text &t) { return t.open; })) return;
      Item(*item, texts);
    }
  }

 private:
  static void Close(std::vector<Text> &texts) {
    for (Text &t : texts) t.open = false;
  }

  // Whether following an item would make `count` texts too many, `open` of them each
  // going on in `ways` ways.
  static bool TooMany(size_t count, size_t open, size_t ways) {
    return count > kMaxTexts && (count > kMaxWords || (open > 1 && ways > 1));
  }

  // One text for each unit of `set`; false when they are too many.
  static bool Units(const CUnitBitmap &set, std::vector<Text> &out) {
    if (t_bracketUnits) {
      auto known = t_bracketUnits->find(&set);
      if (known != t_bracketUnits->end()) {
        if (known->second.size() > kMaxTexts) return false;
        for (WCHAR unit : known->second) out.push_back({Units16(std::u16string_view(&unit, 1)), true});
        return !out.empty();
      }
    }
    for (UINT w = 0; w < 1024; w += 8) {
      // Most sets are a few units: empty stretches are passed over eight words at a time.
      uint64_t any = 0;
      for (UINT k = 0; k < 8; ++k) any |= set.words[w + k];
      if (!any) continue;
      for (UINT k = w; k < w + 8; ++k) {
        for (uint64_t bits = set.words[k]; bits; bits &= bits - 1) {
          if (out.size() == kMaxTexts) return false;
          WCHAR unit = static_cast<WCHAR>(k * 64 + __builtin_ctzll(bits));
          out.push_back({Units16(std::u16string_view(&unit, 1)), true});
        }
      }
    }
    return !out.empty();
  }

  // The texts of one repetition of `node`; false when it cannot be written as a few texts.
  static bool Once(const RegexNode &node, std::vector<Text> &out) {
    switch (node.kind) {
      case NodeKind::kLiteral:
        out.push_back({Units16(std::u16string_view(&node.ch, 1)), true});
        return true;
      case NodeKind::kString:
        out.push_back({Units16(node.str), true});
        return true;
      case NodeKind::kUnitSet:
        return Units(*node.set, out);
      case NodeKind::kClassBits:
        // White space is four units; the other classes are too many to spell out.
        return !node.negated && node.mask == kClassSpace && Units(MaskUnits(kClassSpace), out);
      case NodeKind::kSequence:
        if (node.children.empty()) return false;
        out.push_back({Units16(), true});
        Sequence(node.children, out);
        return true;
      case NodeKind::kAlt:
        for (const auto &alternative : node.children) {
          std::vector<Text> texts{{Units16(), true}};
          Sequence(alternative->children, texts);
          out.insert(out.end(), texts.begin(), texts.end());
          if (out.size() > kMaxWords) return false;
        }
        return true;
      default:
        return false;
    }
  }
};

void CLeads::Item(const RegexNode &item, std::vector<Text> &texts) {
  if (item.ZeroWidth()) return;
  std::vector<Text> once;
  if (item.min > item.max || !Once(item, once)) return Close(texts);
  // Every text of a repetition must add something: an empty one would stand for any start.
  for (const Text &t : once)
    if (t.units.empty()) return Close(texts);
  if (item.min == 0) {
    // Each open text goes on as it is, and with one repetition: after it the texts end
    // unless that was all the item may take.
    size_t openCount = 0;
    for (const Text &t : texts) openCount += t.open;
    if (TooMany(texts.size() + openCount * once.size(), openCount, once.size() + 1)) return Close(texts);
    std::vector<Text> next;
    for (const Text &t : texts) {
      next.push_back(t);
      if (!t.open) continue;
      for (const Text &o : once) {
        Units16 units = Joined(t.units, o.units);
        next.push_back({units, o.open && item.max == 1 && units.size() < kMaxLength});
      }
    }
    texts = std::move(next);
    return;
  }
  // A fixed count of repetitions is followed through; after a varying one the texts end.
  UINT times = item.min == item.max ? std::min<UINT>(item.min, kMaxLength) : 1;
  for (UINT time = 1; time <= times; ++time) {
    size_t openCount = 0;
    for (const Text &t : texts) openCount += t.open;
    if (TooMany(texts.size() - openCount + openCount * once.size(), openCount, once.size())) return Close(texts);
    std::vector<Text> next;
    for (const Text &t : texts) {
      if (!t.open) {
        next.push_back(t);
        continue;
      }
      for (const Text &o : once) {
        Units16 units = Joined(t.units, o.units);
        next.push_back({units, o.open && (time < times || item.max == times) && units.size() < kMaxLength});
      }
    }
    texts = std::move(next);
  }
}

// Whether `node` holds no assertion; *distinct: each group in it offers one match at most
// where it is tried (a group keeps its first match, so where alternatives one of which begins
// another both occur, the order of the alternatives decides).
bool WithoutAssertions(const RegexNode &node, bool group, bool *distinct) {
  if (node.ZeroWidth()) return false;
  if (group && *distinct && (node.kind == NodeKind::kSequence || node.kind == NodeKind::kAlt) &&
      !CLeads::Distinct(node))
    *distinct = false;
  for (const auto &child : node.children)
    if (!WithoutAssertions(*child, true, distinct)) return false;
  for (const auto &child : node.negChildren)
    if (!WithoutAssertions(*child, true, distinct)) return false;
  return true;
}

// The distinct leads of a pattern, none of them shorter than two units; empty when a match may
// begin otherwise (or at 0 only). *whole: the pattern is its leads after the assertions it
// begins with, none of them beginning another (each text followed to its end, no assertion
// after the first items); *distinct: besides, no group of it has alternatives beginning one
// another.
std::vector<std::u16string> LeadsOf(const RegexNode &root, bool anchored, bool *whole, bool *distinct) {
  *whole = *distinct = false;
  std::vector<std::u16string> leads;
  if (anchored) return leads;
  std::vector<CLeads::Text> texts{{CLeads::Units16(), true}};
  CLeads::Item(root, texts);
  bool ended = true;
  for (const CLeads::Text &t : texts) {
    if (t.units.size() < 2) return {};
    ended = ended && t.open;
    leads.emplace_back(t.units.unit, t.units.count);
  }
  std::sort(leads.begin(), leads.end());
  leads.erase(std::unique(leads.begin(), leads.end()), leads.end());
  // A lead that begins with another adds nothing: the shorter one is found there too.
  std::vector<std::u16string> kept;
  for (const std::u16string &lead : leads) {
    if (kept.empty() || lead.compare(0, kept.back().size(), kept.back()) != 0)
      kept.push_back(lead);
    else
      ended = false;
  }
  if (ended && root.min == 1 && root.max == 1) {
    *distinct = true;
    if (root.kind == NodeKind::kSequence) {
      size_t k = 0;
      while (k < root.children.size() && root.children[k]->ZeroWidth()) ++k;
      *whole = std::all_of(root.children.begin() + static_cast<std::ptrdiff_t>(k), root.children.end(),
                           [&](const auto &item) { return WithoutAssertions(*item, true, distinct); });
    } else {
      *whole = WithoutAssertions(root, false, distinct);
    }
    *distinct = *distinct && *whole;
  }
  return kept;
}

// For a pattern that is not wholly its leads (LeadsOf, without *whole), by lead: with the
// pattern taken once, a sequence of items with no assertion past those it begins with, the
// lead is a text the pattern spells out to its end (open), and no other text it spells out
// begins it or is begun by it, nor stands for a match going on past it. Where such a lead
// occurs and the assertions hold, a match there can then only be the lead itself: any longer
// match would spell out a text the lead begins, any shorter one a text beginning the lead.
// (Worked out when a lead of the pattern is first found in a text: most patterns of a large
// rule file never are.)
std::vector<bool> LeadsAloneOf(const RegexNode &root, const std::vector<std::u16string> &leads) {
  std::vector<bool> alone(leads.size(), false);
  if (leads.empty() || root.min != 1 || root.max != 1) return alone;
  bool groupsDistinct = false;  // (not asked here: false spares the groups' comparisons)
  if (root.kind == NodeKind::kSequence) {
    size_t k = 0;
    while (k < root.children.size() && root.children[k]->ZeroWidth()) ++k;
    for (; k < root.children.size(); ++k)
      if (!WithoutAssertions(*root.children[k], true, &groupsDistinct)) return alone;
  } else if (!WithoutAssertions(root, false, &groupsDistinct)) {
    return alone;
  }
  std::vector<CLeads::Text> texts{{CLeads::Units16(), true}};
  CLeads::Item(root, texts);
  // Each text against the others, in order of their units: a text's prefixes among them come
  // before it and begin every text between; `related` marks a text that begins another or is
  // begun by one, or that also stands for a match going on past it. (The order is that of its
  // units packed into two words, first unit highest, and then of its length: a text's units
  // padded with zeros order as the text does among those it is no prefix of, and the length
  // puts a prefix first.)
  auto view = [&](size_t k) { return std::u16string_view(texts[k].units.unit, texts[k].units.count); };
  struct Key {
    uint64_t high, low;
    UINT count;
    bool open;
    UINT text;
    bool operator<(const Key &o) const {
      if (high != o.high) return high < o.high;
      if (low != o.low) return low < o.low;
      return count != o.count ? count < o.count : open < o.open;
    }
  };
  static_assert(CLeads::kMaxLength == 8);
  std::vector<Key> keys(texts.size());
  for (size_t k = 0; k < texts.size(); ++k) {
    const CLeads::Units16 &units = texts[k].units;
    uint64_t word[2] = {0, 0};
    for (UINT u = 0; u < units.count; ++u) word[u / 4] |= uint64_t{units.unit[u]} << (48 - 16 * (u % 4));
    keys[k] = {word[0], word[1], units.count, texts[k].open, static_cast<UINT>(k)};
  }
  std::sort(keys.begin(), keys.end());
  std::vector<UINT> order(texts.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = keys[k].text;
  std::vector<bool> related(texts.size(), false);
  std::vector<UINT> prefixes;  // of the current text, shortest first
  for (UINT i : order) {
    std::u16string_view units = view(i);
    while (!prefixes.empty() && !units.starts_with(view(prefixes.back()))) prefixes.pop_back();
    for (UINT j : prefixes) {
      if (view(j) == units && texts[j].open && texts[i].open) continue;  // the same match
      related[j] = related[i] = true;
    }
    prefixes.push_back(i);
  }
  // The leads in order (they are sorted), against the texts in order.
  size_t at = 0;
  for (size_t k = 0; k < leads.size(); ++k) {
    std::u16string_view lead = leads[k];
    while (at < order.size() && view(order[at]) < lead) ++at;
    bool lone = at < order.size() && view(order[at]) == lead;
    for (size_t e = at; lone && e < order.size() && view(order[e]) == lead; ++e)
      lone = texts[order[e]].open && !related[order[e]];
    alone[k] = lone;
  }
  return alone;
}

// Whether `item` can be matched by a forward pass alone: an assertion, a string or group taken
// once, or a single-unit item that, when greedy, takes as many units as it may.
bool LinearItem(const RegexNode &item) {
  if (item.ZeroWidth()) return true;
  // A group or bracket with groups taken once keeps its first match: it never steps back.
  if (item.kind == NodeKind::kSequence || item.kind == NodeKind::kAlt || item.kind == NodeKind::kClass)
    return item.min == 1 && item.max == 1;
  if (item.kind == NodeKind::kString) return item.min == 1 && item.max == 1;
  bool single = item.kind == NodeKind::kLiteral || item.kind == NodeKind::kAny || item.kind == NodeKind::kClassBits ||
                item.kind == NodeKind::kCategory || item.kind == NodeKind::kUnitSet;
  return single && (!item.lazy || item.min == item.max);
}

// The items of a root sequence that never needs to step back: a repetition could only give
// units back to what follows when what follows can fail after it yet begin with one of its
// units or match nothing.
bool LinearItems(const RegexNode &root, std::vector<const RegexNode *> *out) {
  if (root.kind != NodeKind::kSequence || root.min != 1 || root.max != 1 || root.groupId) return false;
  const auto &items = root.children;
  for (const auto &item : items)
    if (!LinearItem(*item)) return false;
  for (size_t k = 0; k < items.size(); ++k) {
    const RegexNode &item = *items[k];
    if (item.ZeroWidth() || item.min >= item.max) continue;
    bool restAlways = true;  // every later item may take nothing and cannot fail
    for (size_t j = k + 1; j < items.size(); ++j) restAlways &= items[j]->min == 0;
    if (restAlways) continue;
    CUnitBitmap mine, rest;
    bool anyMine = false, anyRest = false, restNullable = true;
    FirstUnits(item, mine, anyMine);
    for (size_t j = k + 1; j < items.size() && restNullable; ++j) restNullable = FirstUnits(*items[j], rest, anyRest);
    if (restNullable || anyMine || anyRest) return false;
    for (UINT w = 0; w < 1024; ++w)
      if (mine.words[w] & rest.words[w]) return false;
  }
  for (const auto &item : items) out->push_back(item.get());
  return true;
}

}  // namespace

CRegex::CRegex(std::unique_ptr<RegexNode> top, UINT groups) : root(std::move(top)), groupCount(groups) {}
CRegex::~CRegex() = default;

std::unique_ptr<CRegex> CRegex::Compile(const WCHAR *pattern, UINT length) {
  if (!pattern) return nullptr;
  CCompiler compiler(pattern, length);
  NodePtr root = compiler.Pattern();
  if (!root) return nullptr;
  std::unique_ptr<CRegex> regex(new CRegex(std::move(root), compiler.GroupSlots()));
  LeadingLiterals(*regex->root, &regex->prefix, &regex->anchored);
  if (!LinearItems(*regex->root, &regex->linear)) regex->linear.clear();
  if (regex->root->kind == NodeKind::kSequence && regex->root->min == 1 && regex->root->max == 1)
    for (const auto &item : regex->root->children) {
      if (!item->ZeroWidth()) break;
      regex->assertions.push_back(item.get());
    }
  NoteLeads(*regex->root);
  regex->linearSteps.reserve(regex->linear.size());
  for (const RegexNode *item : regex->linear) regex->linearSteps.push_back(StepOf(*item));
  return regex;
}

void CRegex::MakeLeads() const {
  std::call_once(leadsMade, [this] { leads = LeadsOf(*root, anchored, &leadsWhole, &leadsDistinct); });
}

bool CRegex::LeadAlone(std::u16string_view lead) const {
  MakeLeads();
  std::call_once(aloneMade, [this] { leadsAlone = LeadsAloneOf(*root, leads); });
  auto at = std::lower_bound(leads.begin(), leads.end(), lead);
  return at != leads.end() && *at == lead && leadsAlone[static_cast<size_t>(at - leads.begin())];
}

// The units a match can begin with and the search plan, worked out when a search first needs
// them: most patterns of a large rule file are only ever tried at the places their leads were
// found.
void CRegex::PrepareSearch() const {
  if (!anchored) plan = PlanOf(*root);
  CUnitBitmap units;
  bool any = false;
  FirstUnits(*root, units, any);
  if (!any) first.Use(ShareUnits(std::move(units)));
  // White space is the commonest unit of text: matches that may begin with it are looked for
  // by the unit after it, when every alternative's checks tell that it is one of a few others.
  if (plan && !plan->branches.empty()) {
    CUnitBitmap next;
    bool known = true, any = false;
    for (const CSearchPlan::Branch &branch : plan->branches) {
      const CSearchPlan::Chain &chain = branch.chain;
      CSearchPlan::Step::Kind lead = chain.empty() ? CSearchPlan::Step::kSkip : chain[0].kind;
      if (chain.size() < 2 || (lead != CSearchPlan::Step::kUnit && lead != CSearchPlan::Step::kLiteral)) {
        known = false;
        break;
      }
      const CSearchPlan::Step &step = chain[1];
      if (step.kind == CSearchPlan::Step::kLiteral) {
        next.Add(step.ch);
      } else if (step.kind == CSearchPlan::Step::kUnit) {
        FirstUnits(*step.node, next, any);
      } else if ((step.kind == CSearchPlan::Step::kFirst || step.kind == CSearchPlan::Step::kSet) && step.first.Words()) {
        for (UINT w = 0; w < 1024; ++w) next.words[w] |= step.first.Words()[w];
      } else {
        known = false;
        break;
      }
    }
    if (known && !any) {
      nextUnits = ShareUnits(std::move(next));
      nextWords = nextUnits->words.get();
    }
  }
  if (!plan || plan->branches.empty() || (first.Words() && !first.Has(u' '))) return;
  CUnitBitmap after;
  for (const CSearchPlan::Branch &branch : plan->branches) {
    const CSearchPlan::Chain &chain = branch.chain;
    // (A run of white space first is left to the plan's own search: over a long run the plain
    // matcher runs out of steps, and a search by what follows the run would answer instead.)
    if (chain.size() < 2 || chain[0].kind == CSearchPlan::Step::kFirst || chain[0].kind == CSearchPlan::Step::kOnce ||
        chain[0].kind == CSearchPlan::Step::kSkip)
      return;
    // The units the step at `k` may take first (false: any).
    auto takeFirst = [&](size_t k) {
      const CSearchPlan::Step &step = chain[k];
      if (step.kind == CSearchPlan::Step::kLiteral) {
        after.Add(step.ch);
        return true;
      }
      if (step.kind == CSearchPlan::Step::kUnit) {
        bool anyUnit = false;
        FirstUnits(*step.node, after, anyUnit);
        return !anyUnit;
      }
      const uint64_t *words = step.first.Words();
      if (!words) return false;
      for (UINT w = 0; w < 1024; ++w) after.words[w] |= words[w];
      return true;
    };
    if (!takeFirst(1)) return;
    // A run that may be empty: the unit after the start begins what follows the run as well.
    if (chain[1].kind == CSearchPlan::Step::kSkip && !chain[1].least &&
        (chain.size() < 3 || chain[2].kind == CSearchPlan::Step::kSkip || !takeFirst(2)))
      return;
  }
  if (after.Has(u' ')) return;
  CUnitFinder few;
  few.Use(ShareUnits(std::move(after)));
  if (few.Few()) second = std::move(few);
}

}  // namespace srx
