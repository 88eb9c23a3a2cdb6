// Fuzz target of the expression checker (CCompiler) over a small type system of its own: the
// bytes are a condition text (one character per byte, so that a zero byte ends the text
// early). The tokens must lie in order inside the text, a recorded error's range too, a
// value only come without an error, and a second checker over the same text, read up to its
// zero, must agree. (The condition compiler over the look-up field types: lookup_condition_fuzz.)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "compiler.h"
#include "objects/strings.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// "T" a text type, "N" a number type, "B" a flag type, "P" a type nothing casts to; texts
// starting with a digit are numbers, "?" is void, all else plain strings.
class FuzzCompiler : public CCompiler {
 public:
  enum : UINT { kText = 4, kNumber = 5, kFlag = 6, kPicture = 7 };

  void ParseLiteral(const WCHAR *text, OPERAND *out) override {
    std::u16string name(text);
    out->value.text = text;
    if (name == u"T") out->kind = kText;
    else if (name == u"N") out->kind = kNumber, out->value.number = 3;
    else if (name == u"B") out->kind = kFlag, out->value.number = 1;
    else if (name == u"P") out->kind = kPicture;
    else if (name == u"?") out->kind = kVoid;
    else if (!name.empty() && name[0] >= u'0' && name[0] <= u'9') out->kind = kNum, out->value.number = WStrToInt(text);
    else out->kind = kString;
  }

  bool Cast(UINT type, const OPERAND &operand, OPERAND *out) override {
    *out = operand;
    if (type < 4) {
      if (type == kNum && operand.kind == kString) {
        out->kind = kNum;
        out->value.number = WStrToInt(LiteralText(operand));
      }
      return true;
    }
    if (operand.kind != kString || type == kPicture || type > kPicture) return false;
    out->kind = type;
    out->flags = 0;
    if (type == kText) out->value.text = LiteralText(operand);
    else out->value.number = WStrToInt(LiteralText(operand));
    return true;
  }

  int Compare(const OPERAND &left, const OPERAND &right) override {
    if (left.kind == kText) return std::u16string(LiteralText(left)).compare(right.value.text);
    return left.value.number < right.value.number ? -1 : left.value.number > right.value.number;
  }

  const WCHAR *TypeName(UINT type) override {
    switch (type) {
      case kText: return u"T";
      case kNumber: return u"N";
      case kFlag: return u"B";
      case kPicture: return u"P";
      default: return CCompiler::TypeName(type);
    }
  }

  bool SupportsOperator(UINT type, UINT code) override {
    if (type == kText) return code == kEqual || code == kNotEqual || (code >= kBegins && code <= kNotContains);
    if (type == kNumber) return code >= kEqual && code <= kGreaterEqual;
    if (type == kFlag) return code == kChecked || code == kNotChecked;
    return CCompiler::SupportsOperator(type, code);
  }

  bool Operate(UINT code, const OPERAND &left, const OPERAND &right, OPERAND *out) override {
    out->kind = kBool;
    if (left.kind == kFlag) {
      out->value.truth = (left.value.number && right.value.number) == (code == kChecked);
      return true;
    }
    if (left.kind != kText) return false;
    std::u16string a(LiteralText(left)), b(right.value.text);
    if (code == kBegins) out->value.truth = a.starts_with(b);
    else if (code == kEnds) out->value.truth = a.ends_with(b);
    else out->value.truth = (a.find(b) != std::u16string::npos) == (code == kContains);
    return true;
  }

  const tArr<PUSH> &Tokens() const { return tokens; }
  bool Value(OPERAND *out) { return Evaluate(out); }
};

struct OUTCOME {
  int stop;
  bool value;
  bool error;
  std::u16string message;
  int start, end;
};

OUTCOME Run(FuzzCompiler &compiler, const std::u16string &text, int length, int n) {
  OUTCOME o{};
  o.stop = compiler.Tokenize(text.c_str(), length);
  Check(o.stop >= 0 && o.stop <= n);
  const tArr<CCompiler::PUSH> &tokens = compiler.Tokens();
  int at = 0;
  for (UINT i = 0; i < tokens.Count(); ++i) {
    const CCompiler::PUSH &t = tokens[i];
    Check(t.start >= at && t.end >= t.start && t.end <= n);
    Check((t.kind == CCompiler::kEnd) == (i + 1 == tokens.Count() && o.stop == n));
    at = t.end;
  }
  o.value = compiler.Check();
  const WCHAR *message = nullptr;
  o.error = compiler.GetError(&message, &o.start, &o.end);
  if (o.error) {
    Check(message != nullptr);
    o.message = message;
    Check(o.start >= 0 && o.start <= o.end && o.end <= n);
    Check(!o.value);
    Check(!compiler.Check());
  } else {
    // Evaluating again gives the value again, inside the text.
    CCompiler::OPERAND value{};
    Check(compiler.Value(&value) == o.value);
    if (o.value) Check(value.start >= 0 && value.start <= value.end && value.end <= n);
  }
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 8192) return 0;
  std::u16string text;
  for (size_t i = 0; i < size; ++i) text += static_cast<char16_t>(data[i]);
  int n = static_cast<int>(text.find(u'\0'));
  if (n < 0) n = static_cast<int>(text.size());
  FuzzCompiler whole, toZero;
  OUTCOME a = Run(whole, text, static_cast<int>(text.size()), n);
  OUTCOME b = Run(toZero, text, -1, n);
  Check(a.stop == b.stop && a.value == b.value && a.error == b.error);
  if (a.error) Check(a.message == b.message && a.start == b.start && a.end == b.end);
  return 0;
}
