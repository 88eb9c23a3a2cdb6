// The compiler's escapes, Unicode properties and bracket classes.
#include <algorithm>
#include <cstring>
#include "rexparse_impl.h"
#include "../unicode.h"

namespace rex {
namespace {

// Turns what follows a backslash or stands between brackets into nodes. ParseItems enters at
// ParseEscape or ParseClass with pos on the '\' or '[', and both leave it on the next unread unit.
// ParseEscape tries class letters, boundaries, back references and properties first, then takes
// the rest as one character from DecodeEscape, which ParseClass uses too. A class gathers
// characters in chars, where AddChar expands ranges, and class-word tests in items; Compact sorts
// the characters before the node is added.
int HexDigit(WCHAR c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

BYTE MajorCode(WCHAR c) {
  static const char kMajors[] = "CLMNPSZ";
  // Both guards matter: strchr would find the terminator for c == 0, and the cast to char would
  // turn U+0143 into 'C'.
  const char *at = c < 0x80 && c ? std::strchr(kMajors, static_cast<char>(c)) : nullptr;
  // Codes count from 1, so 0 is left for a letter that is not in the list.
  return at ? static_cast<BYTE>(at - kMajors + 1) : 0;
}

BYTE MinorCode(WCHAR c) {
  static const char kMinors[] = "cdefiklmnopstu";
  const char *at = c < 0x80 && c ? std::strchr(kMinors, static_cast<char>(c)) : nullptr;
  return at ? static_cast<BYTE>(at - kMinors + 1) : 0;
}

struct NamedClass {
  const char *name;
  DWORD mask;
  RexTest test;
};

// Names must be lower case, because ParseClassName lowers only the pattern's side. With kSomeBit
// one bit of the mask is enough: 0x844 for print joins the masks of alpha, punct and blank.
constexpr NamedClass kNamedClasses[] = {
    {"alnum", 0x104, RexTest::kSomeBit},    {"alpha", 0x4, RexTest::kSomeBit},
    {"blank", 0x800, RexTest::kSomeBit},    {"cntrl", 0x400000, RexTest::kSomeBit},
    {"digit", 0x100, RexTest::kSomeBit},    {"graph", 0x44, RexTest::kSomeBit},
    {"punct", 0x40, RexTest::kSomeBit},     {"print", 0x844, RexTest::kSomeBit},
    {"lower", 0x14, RexTest::kAllBits},     {"upper", 0x4, RexTest::kUpper},
};

// Sorted, each code unit once; a long list goes through a table of all code units.
void Compact(std::vector<WCHAR> &chars) {
  if (chars.size() <= 4096) {
    std::sort(chars.begin(), chars.end());
    chars.erase(std::unique(chars.begin(), chars.end()), chars.end());
    return;
  }
  std::vector<bool> seen(0x10000, false);
  for (WCHAR c : chars) seen[c] = true;
  chars.clear();
  // The counter is wider than WCHAR, which would wrap from 0xFFFF to 0 and never end the loop.
  for (unsigned c = 0; c <= 0xFFFF; ++c)
    if (seen[c]) chars.push_back(static_cast<WCHAR>(c));
}

void AddChar(RexNode &node, WCHAR c, bool *rangePending) {
  if (!*rangePending) {
    node.chars.push_back(c);
    return;
  }
  // The start of a range is already in the list and is added a second time; Compact removes the
  // duplicate. Taking the smaller end as lo makes "z-a" the same as "a-z".
  WCHAR from = node.chars.empty() ? 0 : node.chars.back();
  WCHAR lo = std::min(from, c), hi = std::max(from, c);
  for (unsigned u = lo; u <= hi; ++u) node.chars.push_back(static_cast<WCHAR>(u));
  *rangePending = false;
  // Many wide ranges would make the list grow without end; the next range still starts
  // from the character last added.
  if (node.chars.size() > 0x20000) {
    // Compact sorts, so back() would afterwards be the largest character. After "a-z" and a wide
    // range ending in U+5000, the next '-' must still start from U+5000.
    WCHAR last = node.chars.back();
    Compact(node.chars);
    node.chars.push_back(last);
  }
}

}  // namespace

// The letter at i must not be the closing U+0000, or next would point beyond it; both callers
// handle a trailing backslash themselves.
WCHAR CCompiler::DecodeEscape(size_t i, size_t *next) const {
  WCHAR c = pattern[i];
  *next = i + 1;
  auto hex = [&](int most) {
    uint32_t value = 0;
    size_t j = i + 1;
    // Stops early at a non-digit, so "\x4g" gives U+0004 followed by 'g', and with no digit at all
    // the value is 0. Eight digits just fit 32 bits; the return keeps the low 16, so "\U00010041"
    // gives U+0041.
    for (int n = 0; n < most && HexDigit(pattern[j]) >= 0; ++n, ++j) value = value * 16 + static_cast<uint32_t>(HexDigit(pattern[j]));
    *next = j;
    return static_cast<WCHAR>(value & 0xFFFF);
  };
  switch (c) {
    case u'0': return 0;
    case u'a': return 0x07;
    case u'e': return 0x1B;
    case u'f': return 0x0C;
    case u'n': return 0x0A;
    case u'r': return 0x0D;
    case u't': return 0x09;
    case u'v': return 0x0B;
    case u'x': return hex(2);
    case u'u': return hex(4);
    case u'U': return hex(8);
    case u'c':
      if (pattern[i + 1] >= u'A' && pattern[i + 1] <= u'Z') {
        *next = i + 2;
        // 'A' is 65, so "\cA" gives 1 and "\cZ" 26. Without a capital letter behind it, the 'c'
        // stands for itself.
        return static_cast<WCHAR>(pattern[i + 1] - 64);
      }
      return c;
    default: return c;
  }
}

void CCompiler::ParseEscape(RexNode &group) {
  WCHAR c = pattern[pos + 1];
  static const char16_t kMetaLetters[] = u"wdsWDS";
  static const DWORD kMasks[] = {0x4, 0x100, 0x800};
  if (c == 0) {  // a trailing backslash escapes the closing U+0000
    ++pos;
    // Append is used directly because no quantifier can follow; pos is now on the closing U+0000,
    // which ends ParseItems.
    Append(group, Literal(0));
    return;
  }
  if (const char16_t *at = std::char_traits<char16_t>::find(kMetaLetters, 6, c)) {
    auto node = std::make_unique<RexNode>(RexKind::kMeta);
    long index = at - kMetaLetters;
    // The letters and kMasks must keep the same order: 'W' is at index 3, so 3 % 3 picks the mask
    // of 'w', and an index from 3 up means negated.
    node->mask = kMasks[index % 3];
    node->negated = index >= 3;
    pos += 2;
    AddItem(group, std::move(node), true);
    return;
  }
  if (c == u'b' || c == u'B') {
    auto node = std::make_unique<RexNode>(RexKind::kBoundary);
    node->mask = 0x4;
    node->negated = c == u'B';
    pos += 2;
    AddItem(group, std::move(node), true);
    return;
  }
  if (c >= u'1' && c <= u'9') {
    auto node = std::make_unique<RexNode>(RexKind::kBackref);
    int64_t number = 0;
    // All following digits belong to the number, so "\12" means the twelfth group, never the first
    // followed by '2'. Clamping keeps a long digit run within int.
    for (pos += 1; pattern[pos] >= u'0' && pattern[pos] <= u'9'; ++pos) number = std::min<int64_t>(number * 10 + (pattern[pos] - u'0'), INT32_MAX);
    // Patterns count groups from 1, captures from 0.
    node->index = static_cast<int>(number - 1);
    AddItem(group, std::move(node), true);
    return;
  }
  if (c == u'p' || c == u'P') {
    ParseProperty(group, c == u'P');
    return;
  }
  size_t next = 0;
  WCHAR decoded = DecodeEscape(pos + 1, &next);
  pos = next;
  AddItem(group, Literal(decoded), true);
}

void CCompiler::ParseProperty(RexNode &group, bool negated) {
  size_t backslash = pos;
  if (pattern[pos + 2] != u'{') {
    Report(backslash, 2, u"missing property");
    pos += 2;
    return;
  }
  size_t nameStart = pos + 3;
  size_t close = ScanTo(nameStart, u'}', u'}');
  std::u16string name = pattern.substr(nameStart, close - nameStart);
  // Moving past the '}' before the name is checked lets the error returns below skip the whole
  // property.
  pos = pattern[close] ? close + 1 : close;
  std::unique_ptr<RexNode> node;
  if (name.empty()) {
    Report(backslash + 2, 2, u"invalid property param");
    return;
  }
  if (name.size() <= 2) {
    node = std::make_unique<RexNode>(RexKind::kProperty);
    node->value = MajorCode(name[0]);
    node->valueMask = 0x0F;
    if (name.size() == 2) {
      // The major code takes the low four bits and the minor code the high four: "Lu" gives 2 | 14
      // << 4 = 0xE2. A single letter leaves the high bits out of the mask, so "L" compares only
      // the major code.
      node->value = static_cast<BYTE>(node->value | MinorCode(name[1]) << 4);
      node->valueMask = 0xFF;
    }
  } else if (name[0] == u'I' && (name[1] == u'n' || name[1] == u's')) {
    // The two prefix letters are cut off for the lookup, while text keeps the name as written.
    if (const UnicodeBlock *block = unicode::FindBlock(name.data() + 2, name.size() - 2)) {
      node = std::make_unique<RexNode>(RexKind::kBlock);
      node->first = block->first;
      node->last = block->last;
      node->text = name;
    }
  }
  if (!node) {
    Report(nameStart, static_cast<int>(name.size()), u"invalid group name");
    return;
  }
  node->negated = negated;
  // A missing '}' means the text has ended, so there is no quantifier to read.
  AddItem(group, std::move(node), pattern[close] != 0);
}

// Returns false, with pos unmoved, only when no ":]" follows. An unknown name still returns true
// and is offered to the sink, which may add characters for it.
bool CCompiler::ParseClassName(RexNode &node, size_t dash, bool *rangePending) {
  size_t start = pos + 2;
  size_t end = start;
  while (pattern[end] && !(pattern[end] == u':' && pattern[end + 1] == u']')) ++end;
  if (!pattern[end]) return false;
  std::u16string name = pattern.substr(start, end - start);
  pos = end + 2;
  if (*rangePending) {
    // A named set has no single end character, so the range is dropped: "[a-[:digit:]]" keeps 'a'
    // and the digits.
    Report(dash, 3, u"cannot combine range with");
    *rangePending = false;
  }
  for (const NamedClass &named : kNamedClasses) {
    size_t n = std::strlen(named.name);
    bool same = name.size() == n;
    for (size_t i = 0; same && i < n; ++i) same = unicode::AsciiLower(name[i]) == static_cast<WCHAR>(named.name[i]);
    if (same) {
      node.items.push_back({named.mask, named.test});
      return true;
    }
  }
  std::u16string set;
  if (sink && sink->GetNamedSet(name.c_str(), static_cast<int>(name.size()), &set))
    node.chars.insert(node.chars.end(), set.begin(), set.end());
  return true;
}

void CCompiler::ParseClass(RexNode &group) {
  auto node = std::make_unique<RexNode>(RexKind::kClass);
  pos += 1;
  if (pattern[pos] == u'^') {
    node->negated = true;
    ++pos;
  }
  size_t firstPos = pos;
  bool rangePending = false;
  size_t dash = 0;
  while (pattern[pos] && !(pattern[pos] == u']')) {
    WCHAR c = pattern[pos];
    // A '-' right after "[" or "[^" is an ordinary character; a later one only marks a range,
    // which the next character completes.
    if (c == u'-' && pos != firstPos) {
      rangePending = true;
      dash = pos++;
    } else if (c == u'\\') {
      WCHAR e = pattern[pos + 1];
      static const char16_t kMeta[] = u"wdsWDS";
      static const DWORD kMasks[] = {0x4, 0x100, 0x800};
      if (const char16_t *at = e ? std::char_traits<char16_t>::find(kMeta, 6, e) : nullptr) {
        long index = at - kMeta;
        node->items.push_back({kMasks[index % 3], index >= 3 ? RexTest::kNotAllBits : RexTest::kSomeBit});
        rangePending = false;
        pos += 2;
      } else if (e == u'b') {  // inside a class \b is the backspace character
        AddChar(*node, 0x08, &rangePending);
        pos += 2;
      } else if (e == 0) {
        AddChar(*node, 0, &rangePending);
        ++pos;
      } else {
        size_t next = 0;
        AddChar(*node, DecodeEscape(pos + 1, &next), &rangePending);
        pos = next;
      }
    } else if (c == u'[') {
      if (pattern[pos + 1] == u':' && ParseClassName(*node, dash, &rangePending)) continue;
      if (pattern[pos + 1] == u':') {
        // No ":]" follows, so only the "[:" is skipped and the characters after it join the class.
        pos += 2;
        continue;
      }
      if (rangePending)
        Report(dash, 2, u"subtraction not supported");
      else
        Report(pos, 1, u"unexpected token");
      int count = 0;
      for (; pattern[pos]; ++pos) {
        if (pattern[pos] == u'[') ++count;
        if (pattern[pos] == u']' && --count == 0) break;
      }
      if (pattern[pos]) ++pos;
    } else {
      AddChar(*node, c, &rangePending);
      ++pos;
    }
  }
  // No character came after the last '-', so it stands for itself: "[a-]" accepts 'a' and '-'.
  if (rangePending) node->chars.push_back(u'-');
  Compact(node->chars);
  // The union covers only tests for set bits: "[\d\s]" gives 0x100 | 0x800 = 0x900, and a "\D"
  // adds nothing.
  for (const RexMetaItem &item : node->items)
    if (item.test != RexTest::kNotAllBits) node->mask |= item.mask;
  // An unclosed class is still added, but without looking for a quantifier, since pos is at the
  // end of the text.
  bool closed = pattern[pos] == u']';
  if (closed) ++pos;
  AddItem(group, std::move(node), closed);
}

}  // namespace rex
