// Compiler of SRX rule patterns (a Perl-like syntax of its own) into node trees.
#include <cstring>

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

DWORD NamedClass(const std::u16string &name, bool *known) {
  static const struct {
    const char16_t *name;
    DWORD mask;
  } kNames[] = {{u"alnum", 0xC}, {u"alpha", 0x4}, {u"blank", 0x2}, {u"digit", 0x8}, {u"lower", 0x20},
                {u"print", 0x4}, {u"punct", 0x40}, {u"space", 0x2}, {u"upper", 0x10}, {u"cntrl", 0},
                {u"graph", 0},   {u"xdigit", 0}};
  for (const auto &entry : kNames) {
    if (name == entry.name) {
      *known = true;
      return entry.mask;
    }
  }
  *known = false;
  return 0;
}

// Adds to `set` every code unit that `test` accepts (or, inverted, rejects).
template <class Test>
void AddMatching(CUnitBitmap &set, bool invert, Test test) {
  for (UINT c = 0; c < 0x10000; ++c)
    if (test(static_cast<WCHAR>(c)) != invert) set.Add(static_cast<WCHAR>(c));
}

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

  NodePtr Sequence(int depth, bool inGroup);
  bool Atom(GroupList &groups, int depth, NodePtr *out);
  bool Escape(GroupList &groups, int depth, NodePtr *out);
  bool Quantifier(RegexNode &node);
  NodePtr Bracket(int depth);
  bool Group(int depth, NodePtr *out);
  NodePtr Category(bool negated);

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
    case u'[':
      ++i;
      *out = Bracket(depth);
      return *out != nullptr;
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
  UINT left = n - i - 1;  // characters after the escape letter
  if (c < 128 && std::strchr("$()*+./?[^{}|\\", static_cast<char>(c))) {
    ++i;
    *out = Literal(c);
    return true;
  }
  switch (c) {
    case u'0':
    case u'o':
      if (left < 3) break;
      *out = Literal(static_cast<WCHAR>(HexValue(p[i + 1]) * 64 + HexValue(p[i + 2]) * 8 + HexValue(p[i + 3])));
      i += 4;
      return true;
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
      ++i;
      *out = Bits(kClassDigit, c == u'D');
      return true;
    case u's':
    case u'S':
      ++i;
      *out = Bits(kClassSpace, c == u'S');
      return true;
    case u'w':
    case u'W':
      ++i;
      *out = Bits(kClassWord, c == u'W');
      return true;
    case u'p':
    case u'P':
      if (NodePtr cat = Category(c == u'P')) {
        *out = std::move(cat);
        return true;
      }
      break;
    case u'N': {
      // A name that no character has, or none at all, matches no code unit.
      *out = Make(NodeKind::kUnitSet);
      (*out)->set = std::make_unique<CUnitBitmap>();
      UINT close = At(i + 1) == u'{' ? Find(i + 2, u'}') : n;
      if (close >= n) {
        ++i;
        return true;
      }
      std::string name;
      for (UINT k = i + 2; k < close; ++k) name.push_back(p[k] < 128 ? static_cast<char>(p[k]) : '\x7f');
      WCHAR found = 0;
      if (CCharTable::Get().FindName(name.c_str(), &found)) *out = Literal(found);
      i = close + 1;
      return true;
    }
    case u'Q': {
      UINT k = i + 1;
      while (k < n && !(p[k] == u'\\' && At(k + 1) == u'E')) ++k;
      *out = Text(std::u16string(p + i + 1, p + k));
      i = k < n ? k + 2 : n;
      return true;
    }
    case u'U':
      if (left < 8) break;
      *out = CodePoint(Hex(i + 1, 8));
      i += 9;
      return true;
    case u'u':
      if (left < 4) break;
      *out = Literal(static_cast<WCHAR>(Hex(i + 1, 4)));
      i += 5;
      return true;
    case u'x':
      if (At(i + 1) == u'{') {
        UINT close = Find(i + 2, u'}');
        if (close >= n) break;
        uint32_t v = 0;
        for (UINT k = i + 2; k < close; ++k) v = v > 0x10FFFF ? v : (v << 4) | HexValue(p[k]);
        *out = CodePoint(v);
        i = close + 1;
        return true;
      }
      if (left < 2) break;
      *out = Literal(static_cast<WCHAR>(Hex(i + 1, 2)));
      i += 3;
      return true;
    case u'a':
    case u'e':
    case u'f':
    case u'n':
    case u'r':
    case u't':
    case u'v': {
      static const char kLetters[] = "aefnrtv";
      static const WCHAR kCodes[] = {7, 27, 12, 10, 13, 9, 11};
      *out = Literal(kCodes[std::strchr(kLetters, static_cast<char>(c)) - kLetters]);
      ++i;
      return true;
    }
    case u'c':
      if (left < 1) break;
      *out = Literal(static_cast<WCHAR>((p[i + 1] & ~0x20) - 64));
      i += 2;
      return true;
    case u'z':
    case u'Z':
      ++i;
      *out = Make(c == u'z' ? NodeKind::kTextEnd : NodeKind::kBeforeLast);
      return true;
    default:
      if (c >= u'1' && c <= u'9') {
        ++i;
        UINT index = c - u'0';
        if (index <= groups.size()) {
          *out = Make(NodeKind::kBackref);
          (*out)->groupId = groups[index - 1]->groupId;
        }
        return true;
      }
      break;
  }
  // Unknown or cut-short escapes lose their backslash; the character reads as an ordinary atom.
  return Atom(groups, depth, out);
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
  const CCharTable &table = CCharTable::Get();
  CUnitBitmap pos, neg;
  std::vector<NodePtr> groups, negGroups;
  bool negation = false, negUsed = false, rangeNext = false;
  bool hasLast[2] = {false, false};
  WCHAR last[2] = {0, 0};
  auto target = [&]() -> CUnitBitmap & {
    negUsed |= negation;
    return negation ? neg : pos;
  };
  auto literal = [&](WCHAR c) {
    int side = negation ? 1 : 0;
    if (rangeNext && hasLast[side]) {
      WCHAR a = std::min(last[side], c), b = std::max(last[side], c);
      target().AddRange(a, b);
    } else {
      target().Add(c);
    }
    rangeNext = false;
    hasLast[side] = true;
    last[side] = c;
  };
  if (At(i) == u']') {
    ++i;
    NodePtr none = Make(NodeKind::kUnitSet);
    none->set = std::make_unique<CUnitBitmap>();
    return none;
  }
  while (i < n) {
    WCHAR c = p[i];
    if (c == u']') {
      ++i;
      break;
    }
    if (c == u'^') {
      negation = true;
      ++i;
      continue;
    }
    if (c == u'-' && !rangeNext && hasLast[negation ? 1 : 0] && i + 1 < n && p[i + 1] != u']') {
      rangeNext = true;
      ++i;
      continue;
    }
    if (c == u'(') {
      NodePtr group;
      if (!Group(depth, &group) || !Quantifier(*group)) return nullptr;
      negUsed |= negation;
      (negation ? negGroups : groups).push_back(std::move(group));
      continue;
    }
    if (c == u':') {
      UINT k = i + 1;
      while (k < n && p[k] >= u'a' && p[k] <= u'z') ++k;
      bool known = false;
      DWORD mask = NamedClass(std::u16string(p + i + 1, p + k), &known);
      if (known && At(k) == u':') {
        if (mask) AddMatching(pos, false, [&](WCHAR u) { return (table.Bits(u) & mask) != 0; });
        i = k + 1;
        continue;
      }
      literal(c);
      ++i;
      continue;
    }
    if (c != u'\\') {
      literal(c);
      ++i;
      continue;
    }
    ++i;
    if (i >= n) break;
    WCHAR e = p[i];
    UINT left = n - i - 1;
    DWORD mask = 0;
    if (e == u'd' || e == u'D') mask = kClassDigit;
    if (e == u's' || e == u'S') mask = kClassSpace;
    if (e == u'w' || e == u'W') mask = kClassWord;
    if (mask) {
      bool invert = e == u'D' || e == u'S' || e == u'W';
      AddMatching(target(), invert, [&](WCHAR u) { return (table.Bits(u) & mask) != 0; });
      ++i;
      continue;
    }
    if (e == u'p' || e == u'P') {
      if (NodePtr cat = Category(e == u'P')) {
        char first = cat->category[0], second = cat->category[1];
        AddMatching(target(), cat->negated, [&](WCHAR u) {
          return first ? table.IsCategory(u, first, second) : table.Record(u).category[0] == 0;
        });
        continue;
      }
    }
    static const char kLetters[] = "aefnrtvb";
    static const WCHAR kCodes[] = {7, 27, 12, 10, 13, 9, 11, 8};
    if (e == u'0' && left >= 3) {
      literal(static_cast<WCHAR>(HexValue(p[i + 1]) * 64 + HexValue(p[i + 2]) * 8 + HexValue(p[i + 3])));
      i += 4;
    } else if (e == u'U' && left >= 8) {
      literal(static_cast<WCHAR>(Hex(i + 1, 8)));
      i += 9;
    } else if (e == u'u' && left >= 4) {
      literal(static_cast<WCHAR>(Hex(i + 1, 4)));
      i += 5;
    } else if (e == u'x' && left >= 2) {
      literal(static_cast<WCHAR>(Hex(i + 1, 2)));
      i += 3;
    } else if (e == u'c' && left >= 1) {
      literal(static_cast<WCHAR>((p[i + 1] & ~0x20) - 64));
      i += 2;
    } else if (e < 128 && e && std::strchr(kLetters, static_cast<char>(e))) {
      literal(kCodes[std::strchr(kLetters, static_cast<char>(e)) - kLetters]);
      ++i;
    } else {
      literal(e);
      ++i;
    }
  }
  if (rangeNext) literal(u'-');
  if (groups.empty() && negGroups.empty()) {
    NodePtr set = Make(NodeKind::kUnitSet);
    set->set = std::make_unique<CUnitBitmap>(std::move(pos));
    if (negUsed)
      for (UINT w = 0; w < 1024; ++w) set->set->words[w] |= ~neg.words[w];
    return set;
  }
  NodePtr cls = Make(NodeKind::kClass);
  cls->set = std::make_unique<CUnitBitmap>(std::move(pos));
  cls->negSet = std::make_unique<CUnitBitmap>(std::move(neg));
  cls->hasNegated = negUsed;
  cls->children = std::move(groups);
  cls->negChildren = std::move(negGroups);
  return cls;
}

// The code units that can begin a non-empty match of `node`; returns whether the node can
// match the empty text. `any` is set when every code unit may begin one.
bool FirstUnits(const RegexNode &node, CUnitBitmap &first, bool &any) {
  const CCharTable &table = CCharTable::Get();
  bool nullable = false;
  switch (node.kind) {
    case NodeKind::kLiteral:
      first.Add(node.ch);
      break;
    case NodeKind::kString:
      first.Add(node.str[0]);
      break;
    case NodeKind::kClassBits:
      AddMatching(first, node.negated, [&](WCHAR u) { return (table.Bits(u) & node.mask) != 0; });
      break;
    case NodeKind::kCategory:
      AddMatching(first, node.negated, [&](WCHAR u) {
        return node.category[0] ? table.IsCategory(u, node.category[0], node.category[1])
                                : table.Record(u).category[0] == 0;
      });
      break;
    case NodeKind::kUnitSet:
      for (UINT w = 0; w < 1024; ++w) first.words[w] |= node.set->words[w];
      break;
    case NodeKind::kClass:
      if (node.hasNegated) any = true;
      for (UINT w = 0; w < 1024; ++w) first.words[w] |= node.set->words[w];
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

}  // namespace

CRegex::CRegex(std::unique_ptr<RegexNode> top, UINT groups) : root(std::move(top)), groupCount(groups) {}
CRegex::~CRegex() = default;

std::unique_ptr<CRegex> CRegex::Compile(const WCHAR *pattern, UINT length) {
  if (!pattern) return nullptr;
  CCompiler compiler(pattern, length);
  NodePtr root = compiler.Pattern();
  if (!root) return nullptr;
  std::unique_ptr<CRegex> regex(new CRegex(std::move(root), compiler.GroupSlots()));
  CUnitBitmap first;
  bool any = false;
  FirstUnits(*regex->root, first, any);
  LeadingLiterals(*regex->root, &regex->prefix, &regex->anchored);
  if (any) return regex;
  UINT count = 0;
  for (UINT c = 0; c < 0x10000 && count <= 4; ++c) {
    if (!first.Has(static_cast<WCHAR>(c))) continue;
    if (count < 4) regex->few[count] = static_cast<WCHAR>(c);
    ++count;
  }
  regex->fewCount = count <= 4 ? count : 0;
  regex->filter = std::move(first.words);
  return regex;
}

}  // namespace srx
