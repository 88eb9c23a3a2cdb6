// The pattern compiler: tokens, groups, alternation, quantifiers, escapes and comments.
#include "rexparse.h"

#include <algorithm>
#include <climits>
#include <new>
#include <win32/wstring.h>
#include "rexparse_impl.h"

// Recursive descent turns the pattern text into the node tree, and errors met on the way are
// formatted for the caller. RexCompile creates the top expression and runs ParseItems on it, which
// dispatches on the current character to groups, alternation, slashes, escapes and classes. Those
// return to ParseItems for nested content, or hand a finished node to AddItem and Append. All
// share the cursor pos, which must be left on the next unread character, and stopped, which ends
// the open levels once nesting is too deep. Scans rely on the closing U+0000 as their end mark.
void CRexErrorText::Error(const WCHAR *pattern, int position, int length, const WCHAR *message) {
  std::u16string token;
  if (length < 0) {
    token = pattern + position;
  } else {
    // The text can end before length units are read: for a pattern ending in "(?" ParseGroup asks
    // for two units from the '?', and the loop stops after one.
    for (int i = 0; i < length && pattern[position + i]; ++i) token += pattern[position + i];
  }
  ++count;
  if (!text.empty()) text += u"; ";
  text += message;
  text += u" '";
  text += token;
  text += u"' (";
  for (char digit : std::to_string(position)) text += static_cast<WCHAR>(digit);
  text += u")";
}

namespace rex {

void CCompiler::Report(size_t position, int length, const WCHAR *message) {
  if (sink) sink->Error(pattern.c_str(), static_cast<int>(position), length, message);
}

// wcstol with 32-bit long: white space, a sign, digits; saturates; no digits reads 0.
int64_t CCompiler::ReadNumber(size_t from, size_t to) const {
  size_t i = from;
  while (i < to && (pattern[i] == u' ' || (pattern[i] >= u'\t' && pattern[i] <= u'\r'))) ++i;
  bool negative = false;
  if (i < to && (pattern[i] == u'+' || pattern[i] == u'-')) negative = pattern[i++] == u'-';
  int64_t value = 0;
  // Clamping at each digit keeps the 64-bit value from overflowing however many digits follow. The
  // extra 1 leaves room for INT_MIN: "-9999999999" reads -2147483648, and without the sign
  // 2147483647.
  for (; i < to && pattern[i] >= u'0' && pattern[i] <= u'9'; ++i) value = std::min<int64_t>(value * 10 + (pattern[i] - u'0'), int64_t{INT_MAX} + 1);
  if (negative) return std::max<int64_t>(-value, INT_MIN);
  return std::min<int64_t>(value, INT_MAX);
}

size_t CCompiler::ScanTo(size_t i, WCHAR a, WCHAR b) const {
  while (pattern[i] && pattern[i] != a && pattern[i] != b) ++i;
  return i;
}

// Changes neither node nor pos when no quantifier stands here. "{3,5}" gives 3..5, "{3}" 3..3,
// "{3,}" 3 to unbounded and "{,5}" 0..5.
void CCompiler::ReadQuantifier(RexNode &node) {
  WCHAR c = pattern[pos];
  if (c == u'*') {
    node.min = 0, node.max = kRexUnbounded;
  } else if (c == u'+') {
    node.min = 1, node.max = kRexUnbounded;
  } else if (c == u'?') {
    node.min = 0, node.max = 1;
  } else if (c == u'{') {
    size_t end = ScanTo(pos + 1, u',', u'}');
    bool emptyMin = end == pos + 1;
    node.min = emptyMin ? 0 : static_cast<uint64_t>(ReadNumber(pos + 1, end));
    node.max = node.min;
    if (pattern[end] == u',') {
      size_t close = ScanTo(end + 1, u'}', u'}');
      node.max = close == end + 1 ? kRexUnbounded : static_cast<uint64_t>(ReadNumber(end + 1, close));
      end = close;
    }
    // Without a '}' end is on the closing U+0000; stepping back one makes the ++pos below land on
    // it instead of beyond it.
    pos = pattern[end] ? end : end - 1;  // at the '}' or the last character
  } else {
    return;
  }
  ++pos;
  if (pattern[pos] == u'?') {
    node.lazy = true;
    ++pos;
  } else if (pattern[pos] == u'*') {
    // A '*' behind a quantifier is consumed without effect; left in place, ParseItems would report
    // it as a modifier.
    ++pos;
  }
}

void CCompiler::Append(RexNode &group, std::unique_ptr<RexNode> node) {
  if (node->IsPlainLiteral() && !group.children.empty() && group.children.back()->IsPlainLiteral()) {
    group.children.back()->text += node->text;
    return;
  }
  group.children.push_back(std::move(node));
}

// The quantifier is read before Append can merge literals, so in "ab*" the 'b' already has its
// range and stays a node of its own instead of making "ab" repeat.
void CCompiler::AddItem(RexNode &group, std::unique_ptr<RexNode> node, bool quantifier) {
  if (quantifier && node->TakesRange()) ReadQuantifier(*node);
  Append(group, std::move(node));
}

std::unique_ptr<RexNode> CCompiler::Literal(WCHAR c) {
  auto node = std::make_unique<RexNode>(RexKind::kLiteral);
  node->text.assign(1, c);
  return node;
}

// Returns with pos still on a ')', which ParseGroup consumes, but already past a '|' that ends a
// branch.
CCompiler::End CCompiler::ParseItems(RexNode &group, bool top) {
  while (pattern[pos] && !stopped) {
    WCHAR c = pattern[pos];
    switch (c) {
      case u')':
        return top ? End::kStop : End::kClose;
      case u'|':
        if (!top && group.kind == RexKind::kBranch) {
          ++pos;
          return End::kBar;
        }
        ParseAlternation(group);
        return top ? End::kStop : End::kClose;
      case u'*':
      case u'+':
      case u'?':
      case u']':
      case u'{':
      case u'}':
        // A quantifier is normally consumed with the item before it, so one seen here has nothing
        // to repeat, like the second '+' of "a++". The top level ends the compile at it; nested
        // levels skip it and go on.
        Report(pos, 1, c == u']' || c == u'{' || c == u'}' ? u"illegal token" : u"modifier");
        if (top) return End::kStop;
        ++pos;
        break;
      case u'(':
        ParseGroup(group);
        break;
      case u'[':
        ParseClass(group);
        break;
      case u'\\':
        ParseEscape(group);
        break;
      case u'/':
        ParseSlash(group);
        break;
      case u'.':
      case u'^':
      case u'$': {
        ++pos;
        RexKind kind = c == u'.' ? RexKind::kAny : c == u'^' ? RexKind::kFirst : RexKind::kLast;
        AddItem(group, std::make_unique<RexNode>(kind), true);
        break;
      }
      default:
        ++pos;
        AddItem(group, Literal(c), true);
        break;
    }
  }
  return End::kEnd;
}

void CCompiler::ParseAlternation(RexNode &group) {
  auto branch = [] {
    auto node = std::make_unique<RexNode>(RexKind::kBranch);
    // Without kRexCapturing, ChildrenCapture is false for a branch. In "(a)|(b)" the first group
    // got number 0 before the '|' was seen, while the second gets no number.
    node->flags = kRexBranch;
    return node;
  };
  // An empty alternative is an empty branch, which matches the empty text.
  auto first = branch();
  first->children = std::move(group.children);
  group.children.clear();
  group.children.push_back(std::move(first));
  ++pos;  // the '|'
  for (;;) {
    auto next = branch();
    End end = ParseItems(*next, false);
    group.children.push_back(std::move(next));
    if (end != End::kBar || stopped) return;
  }
}

void CCompiler::SkipGroup() {
  int count = 0;
  for (; pattern[pos]; ++pos) {
    if (pattern[pos] == u'(') ++count;
    if (pattern[pos] == u')' && --count == 0) {
      ++pos;
      return;
    }
  }
}

void CCompiler::ParseGroup(RexNode &parent) {
  size_t open = pos;
  std::unique_ptr<RexNode> node;
  if (pattern[open + 1] != u'?') {
    node = std::make_unique<RexNode>(RexKind::kGroup);
    if (parent.ChildrenCapture()) {
      node->flags = kRexCapturing;
      // Numbered before the content is read, so an outer group has a lower number than the groups
      // inside it.
      node->index = captures++;
    }
    pos = open + 1;
  } else {
    WCHAR k = pattern[open + 2];
    WCHAR k2 = k == u'<' ? pattern[open + 3] : 0;
    if (k == u':') {
      node = std::make_unique<RexNode>(RexKind::kGroup);
      pos = open + 3;
    } else if (k == u'=' || k == u'!') {
      node = std::make_unique<RexNode>(RexKind::kLookAhead);
      node->negated = k == u'!';
      pos = open + 3;
    } else if (k2 == u'=' || k2 == u'!') {
      node = std::make_unique<RexNode>(RexKind::kLookBehind);
      node->negated = k2 == u'!';
      pos = open + 4;
    } else if (k == u'<') {
      Report(open + 1, 3, u"unexpected group prefix");
      // When the text ends after "(?<", k2 is 0 and pos must stop on the closing U+0000, not pass
      // it.
      pos = k2 ? open + 4 : open + 3;
      return;
    } else {
      Report(open + 1, 2, k == u'>' ? u"atomic group not supported" : u"unexpected group prefix");
      SkipGroup();
      return;
    }
  }
  // Nested groups recurse through ParseItems, so this limit also bounds the call stack. With 200
  // groups open, the next '(' is refused.
  if (depth >= kRexMaxNesting) {
    Report(open, 1, u"nesting too deep");
    stopped = true;
    return;
  }
  ++depth;
  End end = ParseItems(*node, false);
  --depth;
  // The half-read group is dropped, and so is each group around it as the calls unwind.
  if (stopped) return;
  // kClose also comes back from an alternation that ran into the end of the text, so the character
  // itself is checked. An unclosed group is still appended, but without a quantifier.
  if (end == End::kClose && pattern[pos] == u')') {
    ++pos;
    if (!node->IsLookAround()) ReadQuantifier(*node);
  }
  Append(parent, std::move(node));
}

void CCompiler::ParseSlash(RexNode &group) {
  WCHAR next = pattern[pos + 1];
  if (next == u'*') {
    size_t i = pos + 2;
    while (pattern[i] && !(pattern[i] == u'*' && pattern[i + 1] == u'/')) ++i;
    pos = pattern[i] ? i + 2 : i;
    return;
  }
  if (next == u'/') {
    size_t i = ScanTo(pos + 2, u'\r', u'\n');
    while (pattern[i] == u'\r' || pattern[i] == u'\n') ++i;
    pos = i;
    return;
  }
  ++pos;
  AddItem(group, Literal(u'/'), true);
}

}  // namespace rex

std::unique_ptr<RexTree> RexCompile(const WCHAR *pattern, int length, IRexErrorSink *sink) {
  try {
    // An explicit length may take in U+0000 units, but parsing ends at the first of them.
    std::u16string text = length < 0 ? std::u16string(pattern) : std::u16string(pattern, static_cast<size_t>(length));
    auto tree = std::make_unique<RexTree>();
    tree->expression = std::make_unique<RexNode>(RexKind::kExpression);
    rex::CCompiler compiler(std::move(text), sink);
    compiler.ParseItems(*tree->expression, true);
    tree->captures = compiler.Captures();
    return tree;
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}
