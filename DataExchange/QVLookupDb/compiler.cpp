// The expression checker: tokens, the precedence parse and the typed evaluation.
#include "compiler.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include <win32/nls.h>

#include "objects/strings.h"

namespace {

// The checker's messages, written as the condition pages show them (a TAB stands where the
// texts have always had one; the two operator families differ there).
constexpr const WCHAR *kMissingQuote = u"missing\tquot";
constexpr const WCHAR *kIllegalToken = u"illegal token";
constexpr const WCHAR *kCannotResolve = u"cannot resolve name";
constexpr const WCHAR *kMissingFence = u"missing fence";
constexpr const WCHAR *kUnexpectedOperator = u"unexpected operator";
constexpr const WCHAR *kInvalidOperand = u"invalid operand";
constexpr const WCHAR *kUnknownOperator = u"unknown operator";
constexpr const WCHAR *kMissingOperator = u"missing\toperator";
constexpr const WCHAR *kInvalidOperator = u"invalid operator";
constexpr const WCHAR *kMissingRight = u"missing right value";
// Comparisons ("=" to ">=").
constexpr const WCHAR *kCompareUnsupported = u"operator not\tsupported by type '%s'";
constexpr const WCHAR *kCompareCast = u"cannot cast right\tto type\t'%s'";
constexpr const WCHAR *kCompareMismatch = u"type mismatch\t'%s' <-> '%s'";
// Comparisons of derived types, AND and OR.
constexpr const WCHAR *kUnsupported = u"operator not supported by type '%s'";
constexpr const WCHAR *kJoinMismatch = u"type mismatch '%s'";
// The operations of derived types ("begins" to "!checked").
constexpr const WCHAR *kOperateCast = u"cannot\tcast right to\ttype '%s'";
constexpr const WCHAR *kOperateMismatch = u"type\tmismatch '%s' <-> '%s'";
constexpr const WCHAR *kOperateUnsupported = u"operator\tnot supported by type\t'%s'";
constexpr const WCHAR *kOperationFailed = u"operation failed";

struct OPERATOR_TEXT {
  const char16_t *text;
  int length;
  UINT code;
};

// In the order they are tried: longer texts before the texts they start with.
constexpr OPERATOR_TEXT kOperators[] = {
    {u"!=", 2, CCompiler::kNotEqual},
    {u"!contains", 9, CCompiler::kNotContains},
    {u"!checked", 8, CCompiler::kNotChecked},
    {u"<=", 2, CCompiler::kLessEqual},
    {u">=", 2, CCompiler::kGreaterEqual},
    {u"<", 1, CCompiler::kLess},
    {u">", 1, CCompiler::kGreater},
    {u"AND", 3, CCompiler::kAnd},
    {u"OR", 2, CCompiler::kOr},
    {u"begins", 6, CCompiler::kBegins},
    {u"ends", 4, CCompiler::kEnds},
    {u"contains", 8, CCompiler::kContains},
    {u"checked", 7, CCompiler::kChecked},
    {u"=", 1, CCompiler::kEqual},
    {u"(", 1, CCompiler::kOpen},
    {u")", 1, CCompiler::kClose},
    {u"*", 1, CCompiler::kReserved},
    {u"+", 1, CCompiler::kReserved},
    {u",", 1, CCompiler::kReserved},
    {u"-", 1, CCompiler::kReserved},
    {u"/", 1, CCompiler::kReserved},
    {u"[", 1, CCompiler::kReserved},
    {u"]", 1, CCompiler::kReserved},
    {u"{", 1, CCompiler::kReserved},
    {u"}", 1, CCompiler::kReserved},
};

// The operator at the text's start (case-sensitive, whatever follows it): its length, 0 for
// none.
int MatchOperator(const WCHAR *text, int remaining, UINT *code) {
  for (const OPERATOR_TEXT &op : kOperators) {
    if (op.length <= remaining && std::memcmp(text, op.text, static_cast<size_t>(op.length) * sizeof(WCHAR)) == 0) {
      *code = op.code;
      return op.length;
    }
  }
  return 0;
}

bool IsBlank(WCHAR c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

bool IsOperatorChar(WCHAR c) {
  for (const OPERATOR_TEXT &op : kOperators)
    if (op.length == 1 && op.text[0] == c) return true;
  return false;
}

// Letters, digits, "!" and the like; a word ends at white space, a quote or an operator
// character.
bool IsWordChar(WCHAR c) { return c != u'"' && !IsCharSpaceW(c) && !IsOperatorChar(c); }

// Unit by unit up to the first difference: left unit - right unit there, 0 when equal to the
// end.
int CompareUnits(const WCHAR *a, const WCHAR *b) {
  for (;; ++a, ++b) {
    if (*a != *b) return static_cast<int>(*a) - static_cast<int>(*b);
    if (!*a) return 0;
  }
}

// The comparison's truth from d, the left operand's order against the right one, counted as
// the text comparison counts it: "<" holds for d > 0.
BOOL Holds(UINT code, int d) {
  switch (code) {
    case CCompiler::kEqual: return d == 0;
    case CCompiler::kNotEqual: return d != 0;
    case CCompiler::kLess: return d > 0;
    case CCompiler::kGreater: return d < 0;
    case CCompiler::kLessEqual: return d >= 0;
    default: return d <= 0;  // ">="
  }
}

}  // namespace

// One expression under way: where it starts, its limit, its left operand so far and the
// token it is at. While a sub-expression is read, `at` is the "(" or the operator waiting
// for it.
struct CCompiler::FRAME {
  enum : UINT { kNothing = 0, kGroup = 1, kRight = 2 };
  UINT first;
  UINT limit;
  UINT at;
  UINT waiting;
  OPERAND left;
};

// What a finished expression hands to the one waiting for it: its value (when it has one)
// and the token after it.
struct CCompiler::RESULT {
  bool hasValue;
  UINT next;
  OPERAND value;
};

CCompiler::CCompiler() = default;
CCompiler::~CCompiler() = default;

const WCHAR *CCompiler::TypeName(UINT type) {
  switch (type) {
    case kVoid: return u"void";
    case kString: return u"string";
    case kNum: return u"number";
    case kBool: return u"bool";
    default: return u"unknown";
  }
}

bool CCompiler::SupportsOperator(UINT type, UINT code) {
  if (type == kString || type == kNum) return code >= kEqual && code <= kGreaterEqual;
  if (type == kBool) return code == kAnd || code == kOr;
  return false;
}

bool CCompiler::Operate(UINT, const OPERAND &, const OPERAND &, OPERAND *) { return false; }

bool CCompiler::ResolveName(const WCHAR *, OPERAND *out) {
  out->kind = kVoid;
  out->flags = 0;
  out->value.raw = 0;
  return false;
}

const WCHAR *CCompiler::NameOf(UINT type) {
  const WCHAR *name = TypeName(type);
  return name ? name : u"unknown";
}

// ---- errors ----
void CCompiler::ReportError(int start, int end, const WCHAR *format, const CPrintParam &params) {
  if (errorState & kErrorRecorded) return;
  if (message.Count() < 256) message.SetSize(256);
  message.FormatParams(format ? format : u"", params);
  errorState |= kErrorRecorded;
  errorText = message.Items();
  errorStart = start;
  errorEnd = end;
}

void CCompiler::ReportError(int start, int end, const WCHAR *format) { ReportError(start, end, format, CPrintParam()); }

bool CCompiler::GetError(const WCHAR **text, int *start, int *end) const {
  if (!(errorState & kErrorRecorded)) return false;
  if (text) *text = errorText;
  if (start) *start = errorStart;
  if (end) *end = errorEnd;
  return true;
}

// ---- tokens ----
int CCompiler::StoreText(const WCHAR *text, int n) {
  int at = static_cast<int>(textUsed);
  textBuffer.Reserve(at, n + 1);
  if (n) std::memcpy(textBuffer.Items() + at, text, static_cast<size_t>(n) * sizeof(WCHAR));
  textBuffer[static_cast<UINT>(at + n)] = 0;
  textUsed += static_cast<UINT>(n) + 1;
  return at;
}

// The raw text, then its literal text: without the opening quote, up to the closing one, a
// backslash taking the next character as it is.
int CCompiler::StoreLiteral(const WCHAR *raw, int n) {
  int at = StoreText(raw, n);
  literalOffsets.Add(at);
  int k = 0;
  if (n && raw[0] == u'"') ++k;
  int out = static_cast<int>(textUsed);
  textBuffer.Reserve(out, n + 1);
  WCHAR *dest = textBuffer.Items() + out;
  int written = 0;
  for (; k < n; ++k) {
    WCHAR c = raw[k];
    if (c == u'"') break;
    if (c == u'\\') {
      if (++k == n) break;
      c = raw[k];
    }
    dest[written++] = c;
  }
  dest[written] = 0;
  textUsed += static_cast<UINT>(written) + 1;
  return at;
}

int CCompiler::Tokenize(const WCHAR *text, int length) {
  tokens.RemoveAll();
  literalOffsets.RemoveAll();
  textUsed = 0;
  int n = 0;
  if (text) {
    int limit = length < 0 ? INT_MAX : length;
    while (n < limit && text[n]) ++n;  // a zero character ends the text
  }
  int i = 0;
  for (;;) {
    while (i < n && IsBlank(text[i])) ++i;
    if (i >= n) break;
    if (text[i] == u'"') {
      int k = i + 1;
      while (k < n && !(text[k] == u'"' && text[k - 1] != u'\\')) ++k;
      int end = k + 1;
      if (k >= n) {
        ReportError(n, n, kMissingQuote);
        end = n;
      }
      tokens.Add({kLiteral, i, end, StoreLiteral(text + i, end - i)});
      i = end;
      continue;
    }
    UINT code = 0;
    if (int taken = MatchOperator(text + i, n - i, &code)) {
      tokens.Add({kOperator, i, i + taken, static_cast<INT>(code)});
      i += taken;
      continue;
    }
    int k = i;
    while (k < n && IsWordChar(text[k])) ++k;
    if (k == i) {
      ReportError(i, i + 1, kIllegalToken);
      return i;
    }
    tokens.Add({kWord, i, k, StoreText(text + i, k - i)});
    i = k;
  }
  tokens.Add({kEnd, n, n, 0});
  return n;
}

const WCHAR *CCompiler::LiteralText(const OPERAND &operand) const {
  const WCHAR *text = operand.value.text;
  if (!text) return u"";
  auto at = reinterpret_cast<uintptr_t>(text), buffer = reinterpret_cast<uintptr_t>(textBuffer.Items());
  if (!(operand.flags & OPERAND::kFromLiteral) || !buffer || at < buffer || at >= buffer + textUsed * sizeof(WCHAR) ||
      (at - buffer) % sizeof(WCHAR))
    return text;
  // Only a literal's raw text is followed by its literal text: the offset must be one of theirs.
  auto offset = static_cast<INT>((at - buffer) / sizeof(WCHAR));
  UINT low = 0, high = literalOffsets.Count();
  while (low < high) {
    UINT middle = low + (high - low) / 2;
    if (literalOffsets[middle] < offset) low = middle + 1;
    else high = middle;
  }
  if (low < literalOffsets.Count() && literalOffsets[low] == offset) return text + StrLenW(text) + 1;
  return text;
}

// ---- parse and evaluation ----
bool CCompiler::Check() {
  if (errorState & kErrorRecorded) return false;
  OPERAND value{};
  return Evaluate(&value);
}

// The precedence parse, with a stack of its own instead of recursion so that no nesting depth
// of a text can exhaust the thread's stack. An expression starts with an operand (a literal, a
// number, a name or a group in parentheses); then each operator whose code is within the
// expression's limit takes the expression after it, read with the operator's code as its
// limit, as its right operand (operators of one code thus group to the right).
bool CCompiler::Evaluate(OPERAND *out) {
  if (!tokens.Count()) return false;
  tStack<FRAME> stack;
  stack.Push(FRAME{0, kTopLimit, 0, FRAME::kNothing, OPERAND{}});
  enum { kStart, kLoop, kDeliver } phase = kStart;
  RESULT result{};
  for (;;) {
    FRAME &top = *stack.Top();
    if (phase == kStart) {
      const PUSH *t = TokenAt(top.first);
      if (!t || t->kind == kEnd) {
        result = RESULT{false, top.first + 1, OPERAND{}};
        phase = kDeliver;
        continue;
      }
      OPERAND &left = top.left;
      left = OPERAND{kVoid, t->start, t->end, 0, {}};
      top.at = top.first + 1;
      switch (t->kind) {
        case kLiteral:
          left.kind = kString;
          left.flags = OPERAND::kFromLiteral;
          left.value.text = TokenText(*t);
          phase = kLoop;
          continue;
        case kNumber:
          left.kind = kNum;
          left.value.number = t->value;
          phase = kLoop;
          continue;
        case kWord:
          if (!ResolveName(TokenText(*t), &left)) {
            ReportError(t->start, t->end, kCannotResolve);
            return false;
          }
          left.start = t->start;
          left.end = t->end;
          phase = kLoop;
          continue;
        case kOperator:
          if (static_cast<UINT>(t->value) == kOpen) {
            top.at = top.first;
            top.waiting = FRAME::kGroup;
            UINT inner = top.first + 1;
            stack.Push(FRAME{inner, kOpen, inner, FRAME::kNothing, OPERAND{}});
            continue;
          }
          ReportError(t->start, t->end, kUnexpectedOperator);
          return false;
        default: ReportError(t->start, t->end, kInvalidOperand); return false;
      }
    }
    if (phase == kLoop) {
      const PUSH *t = TokenAt(top.at);
      if (!t || t->kind == kEnd) {
        result = RESULT{true, top.at + 1, top.left};
        phase = kDeliver;
        continue;
      }
      if (t->kind != kOperator) {
        ReportError(t->start, t->end, t->kind == kWord ? kUnknownOperator : kMissingOperator);
        return false;
      }
      UINT code = static_cast<UINT>(t->value);
      if (code == kReserved) {
        ReportError(t->start, t->end, kInvalidOperator);
        return false;
      }
      if (code > top.limit) {
        result = RESULT{true, top.at, top.left};
        phase = kDeliver;
        continue;
      }
      top.waiting = FRAME::kRight;
      UINT right = top.at + 1;
      stack.Push(FRAME{right, code, right, FRAME::kNothing, OPERAND{}});
      phase = kStart;
      continue;
    }
    // kDeliver: the finished expression goes to the one waiting for it.
    stack.Pop();
    if (!stack.Count()) {
      if (result.hasValue) *out = result.value;
      return result.hasValue;
    }
    FRAME &parent = *stack.Top();
    const PUSH &at = tokens[parent.at];
    if (parent.waiting == FRAME::kGroup) {
      const PUSH *close = TokenAt(result.next);
      if (!result.hasValue || !close || close->kind != kOperator || static_cast<UINT>(close->value) != kClose) {
        ReportError(at.start, at.end, kMissingFence);
        return false;
      }
      parent.left = result.value;
      parent.left.start = at.start < result.value.start ? at.start : result.value.start;
      parent.left.end = close->end > result.value.end ? close->end : result.value.end;
      parent.at = result.next + 1;
    } else {
      if (!result.hasValue) {
        ReportError(at.start, at.end, kMissingRight);
        return false;
      }
      OPERAND applied{};
      if (!Apply(static_cast<UINT>(at.value), parent.left, result.value, &applied)) return false;
      parent.left = applied;
      parent.at = result.next;
    }
    parent.waiting = FRAME::kNothing;
    phase = kLoop;
  }
}

CCompiler::OPERAND CCompiler::Converted(const OPERAND &left) {
  if (left.kind != kString || !(left.flags & OPERAND::kFromLiteral)) return left;
  OPERAND parsed{kVoid, left.start, left.end, 0, {}};
  ParseLiteral(LiteralText(left), &parsed);
  parsed.start = left.start;
  parsed.end = left.end;
  return parsed;
}

bool CCompiler::Apply(UINT code, const OPERAND &left, const OPERAND &right, OPERAND *out) {
  *out = OPERAND{kVoid, left.start, right.end, 0, {}};
  if (code >= kEqual && code <= kGreaterEqual) return Compared(code, left, right, out);
  if (code == kAnd || code == kOr) return Joined(code, left, right, out);
  if (code == kReserved) {
    ReportError(left.start, right.end, kInvalidOperator);
    return false;
  }
  return Operated(code, left, right, out);
}

bool CCompiler::Compared(UINT code, const OPERAND &left, const OPERAND &right, OPERAND *out) {
  int start = left.start, end = right.end;
  if (left.kind == kVoid || left.kind == kBool) {
    ReportError(start, end, kCompareUnsupported, CPrintParam().AddString(NameOf(left.kind)));
    return false;
  }
  OPERAND l = Converted(left);
  OPERAND r{kVoid, right.start, right.end, 0, {}};
  if (!Cast(l.kind, right, &r)) {
    ReportError(right.start, right.end, kCompareCast, CPrintParam().AddString(NameOf(l.kind)));
    return false;
  }
  if (l.kind != r.kind) {
    ReportError(start, end, kCompareMismatch, CPrintParam().AddString(NameOf(l.kind)).AddString(NameOf(r.kind)));
    return false;
  }
  int d;
  if (l.kind == kString) {
    d = CompareUnits(LiteralText(l), LiteralText(r));
  } else if (l.kind == kNum) {
    // Numbers in their natural order: d > 0 when the left one is the smaller.
    d = l.value.number < r.value.number ? 1 : l.value.number > r.value.number ? -1 : 0;
  } else {
    if (!SupportsOperator(l.kind, code)) {
      ReportError(start, end, kUnsupported, CPrintParam().AddString(NameOf(l.kind)));
      return false;
    }
    d = Compare(l, r);
  }
  out->kind = kBool;
  out->value.raw = 0;
  out->value.truth = Holds(code, d);
  return true;
}

bool CCompiler::Joined(UINT code, const OPERAND &left, const OPERAND &right, OPERAND *out) {
  if (!SupportsOperator(left.kind, code)) {
    ReportError(left.start, right.end, kUnsupported, CPrintParam().AddString(NameOf(left.kind)));
    return false;
  }
  if (left.kind != kBool || right.kind != kBool) {
    ReportError(left.start, right.end, kJoinMismatch, CPrintParam().AddString(NameOf(right.kind)));
    return false;
  }
  out->kind = kBool;
  out->value.raw = 0;
  out->value.truth = code == kAnd ? (left.value.truth && right.value.truth) : (left.value.truth || right.value.truth);
  return true;
}

bool CCompiler::Operated(UINT code, const OPERAND &left, const OPERAND &right, OPERAND *out) {
  int start = left.start, end = right.end;
  OPERAND l = Converted(left);
  OPERAND r{kVoid, right.start, right.end, 0, {}};
  if (!Cast(l.kind, right, &r)) {
    ReportError(right.start, right.end, kOperateCast, CPrintParam().AddString(NameOf(l.kind)));
    return false;
  }
  if (l.kind != r.kind) {
    ReportError(start, end, kOperateMismatch, CPrintParam().AddString(NameOf(l.kind)).AddString(NameOf(r.kind)));
    return false;
  }
  if (!SupportsOperator(l.kind, code)) {
    ReportError(start, end, kOperateUnsupported, CPrintParam().AddString(NameOf(l.kind)));
    return false;
  }
  if (!Operate(code, l, r, out)) {
    ReportError(start, end, kOperationFailed);
    return false;
  }
  out->start = start;
  out->end = end;
  return true;
}
