// Compiler of SRX rule patterns (a Perl-like syntax of its own) into node trees.
#include <algorithm>
#include <string>
#include <utility>

#include "chartable.h"
#include "srxregex.h"
#include "regex_node.h"

#include "regex_shared.h"

namespace srx {
namespace {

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


}  // namespace

namespace {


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

}  // namespace srx
