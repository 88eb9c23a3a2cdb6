// The expression checker: tokens, the first error of a text with its range, precedence and
// grouping, and a small type system of its own over the six operations a derived class gives.
#include <gtest/gtest.h>
#include <string>

#include "compiler.h"
#include "objects/strings.h"

namespace {

std::string Narrow(const std::u16string &text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

// Quoted names that are types of their own ("Name", "Count", "Flag", "Pic", "Odd" without a
// name), numbers for texts that start with a digit, void for "?", and plain strings else.
class TestCompiler : public CCompiler {
 public:
  enum : UINT { kName = 4, kCount = 5, kFlag = 6, kPic = 7, kOdd = 9 };

  void ParseLiteral(const WCHAR *text, OPERAND *out) override {
    std::u16string name(text);
    out->flags = 0;
    out->value.text = text;
    if (name == u"Name") out->kind = kName;
    else if (name == u"Count") out->kind = kCount, out->value.number = 7;
    else if (name == u"Flag") out->kind = kFlag, out->value.number = 1;
    else if (name == u"Pic") out->kind = kPic;
    else if (name == u"Odd") out->kind = kOdd;
    else if (name == u"?") out->kind = kVoid;
    else if (!name.empty() && name[0] >= u'0' && name[0] <= u'9') out->kind = kNum, out->value.number = WStrToInt(text);
    else out->kind = kString;
  }

  bool Cast(UINT type, const OPERAND &operand, OPERAND *out) override {
    if (type < 4) {
      *out = operand;
      if (type == kNum && operand.kind == kString) {
        out->kind = kNum;
        out->value.number = WStrToInt(LiteralText(operand));
      }
      return true;
    }
    if (operand.kind != kString || type == kPic || type == kOdd) return false;
    *out = operand;
    out->kind = type;
    out->flags = 0;
    if (type == kName) out->value.text = LiteralText(operand);
    else out->value.number = WStrToInt(LiteralText(operand));
    return true;
  }

  int Compare(const OPERAND &left, const OPERAND &right) override {
    ++compares;
    if (left.kind == kName) return std::u16string(left.value.text).compare(right.value.text);
    return left.value.number - right.value.number;
  }

  const WCHAR *TypeName(UINT type) override {
    switch (type) {
      case kName: return u"Name";
      case kCount: return u"Count";
      case kFlag: return u"Flag";
      case kPic: return u"Pic";
      default: return CCompiler::TypeName(type);
    }
  }

  // "Name" also admits "checked", which it has no operation for.
  bool SupportsOperator(UINT type, UINT code) override {
    switch (type) {
      case kName: return code == kEqual || code == kNotEqual || (code >= kBegins && code <= kChecked);
      case kCount: return code >= kEqual && code <= kGreaterEqual;
      case kFlag: return code == kChecked || code == kNotChecked;
      default: return CCompiler::SupportsOperator(type, code);
    }
  }

  bool Operate(UINT code, const OPERAND &left, const OPERAND &right, OPERAND *out) override {
    ++operations;
    out->kind = kBool;
    if (left.kind == kFlag && (code == kChecked || code == kNotChecked)) {
      bool both = left.value.number && right.value.number;
      out->value.truth = code == kChecked ? both : !both;
      return true;
    }
    if (left.kind != kName || code == kChecked) return false;
    std::u16string a(left.value.text), b(right.value.text);
    switch (code) {
      case kBegins: out->value.truth = a.starts_with(b); break;
      case kEnds: out->value.truth = a.ends_with(b); break;
      case kContains: out->value.truth = a.find(b) != std::u16string::npos; break;
      default: out->value.truth = a.find(b) == std::u16string::npos; break;
    }
    return true;
  }

  bool Value(OPERAND *out) { return Evaluate(out); }
  const WCHAR *Text(UINT token) { return TokenText(tokens[token]); }

  // The tokens as "kind start-end:text" items: L literal (its literal text), W word, O and the
  // operator code, E end.
  std::string Tokens() {
    std::string out;
    for (UINT i = 0; i < tokens.Count(); ++i) {
      const PUSH &t = tokens[i];
      if (!out.empty()) out += ' ';
      std::string span = std::to_string(t.start) + "-" + std::to_string(t.end);
      switch (t.kind) {
        case kLiteral: {
          OPERAND literal{kString, t.start, t.end, OPERAND::kFromLiteral, {}};
          literal.value.text = TokenText(t);
          out += "L" + span + ":" + Narrow(LiteralText(literal));
          break;
        }
        case kWord: out += "W" + span + ":" + Narrow(TokenText(t)); break;
        case kOperator: out += "O" + std::to_string(t.value) + "@" + span; break;
        default: out += "E" + span; break;
      }
    }
    return out;
  }

  int compares = 0;
  int operations = 0;
};

std::u16string ErrorOf(const CCompiler &compiler, int *start, int *end) {
  const WCHAR *text = nullptr;
  if (!compiler.GetError(&text, start, end)) return u"(none)";
  return text;
}

TEST(ExpressionChecker, TokensOfTexts) {
  struct Case {
    const char16_t *text;
    int length;
    int stop;
    const char *tokens;
  } cases[] = {
      // Operator words are taken wherever a token starts; "!" is a word character.
      {u"\"a\" ORDER", -1, 9, "L0-3:a O15@4-6 W6-9:DER E9-9"},
      {u"a!=b", -1, 4, "W0-2:a! O2@2-3 W3-4:b E4-4"},
      {u"ANDx", -1, 4, "O14@0-3 W3-4:x E4-4"},
      {u"xAND", -1, 4, "W0-4:xAND E4-4"},
      {u"\"x\\\"y\" !contains\"z\" contains", -1, 28, "L0-6:x\"y O11@7-16 L16-19:z O10@20-28 E28-28"},
      {u"\t<= >=<>!checked checked", -1, 24, "O6@1-3 O7@4-6 O4@6-7 O5@7-8 O13@8-16 O12@17-24 E24-24"},
      {u"begins ends or", -1, 14, "O8@0-6 O9@7-11 W12-14:or E14-14"},
      {u"*+,-/[]{}()", -1, 11,
       "O1@0-1 O1@1-2 O1@2-3 O1@3-4 O1@4-5 O1@5-6 O1@6-7 O1@7-8 O1@8-9 O16@9-10 O17@10-11 E11-11"},
      // A zero character ends the text; a length ends it too.
      {u"\"a\"\0 = \"b\"", 10, 3, "L0-3:a E3-3"},
      {u"\"a\" = \"b\"", 5, 5, "L0-3:a O2@4-5 E5-5"},
      {u"\"open", -1, 5, "L0-5:open E5-5"},
      {u"", -1, 0, "E0-0"},
      {u"  \r\n", -1, 4, "E4-4"},
      // White space other than blanks, TABs and line ends starts no token.
      {u"\"a\" \v=", -1, 4, "L0-3:a"},
  };
  for (const Case &c : cases) {
    TestCompiler compiler;
    std::u16string text(c.text, c.length < 0 ? std::char_traits<char16_t>::length(c.text) : c.length);
    SCOPED_TRACE(Narrow(text));
    EXPECT_EQ(compiler.Tokenize(text.data(), c.length), c.stop);
    EXPECT_EQ(compiler.Tokens(), c.tokens);
  }
}

TEST(ExpressionChecker, FirstErrorAndRangeOfTexts) {
  struct Case {
    const char16_t *text;
    const char16_t *error;  // null: none
    int start, end;
    bool value;
  } cases[] = {
      // "=" binds tighter than AND; a chain of one operator groups to the right.
      {u"\"x\" = \"y\" AND \"z\" = \"w\"", nullptr, 0, 0, true},
      {u"\"x\" = \"y\" = \"z\"", u"type mismatch\t'string' <-> 'bool'", 0, 15, false},
      {u"(\"x\" = \"y\") = \"z\"", u"operator not\tsupported by type 'bool'", 0, 17, false},
      // Tokens.
      {u"\"x\" = \"abc", u"missing\tquot", 10, 10, false},
      {u"\"x\" = \"b\\\"", u"missing\tquot", 10, 10, false},
      {u"\"a\" \v= \"a\"", u"illegal token", 4, 5, false},
      {u" \t\r\n", nullptr, 0, 0, false},
      // Structure.
      {u"(\"a\" = \"b\"", u"missing fence", 0, 1, false},
      {u"\"a\" = (", u"missing fence", 6, 7, false},
      {u"()", u"unexpected operator", 1, 2, false},
      {u"= \"a\"", u"unexpected operator", 0, 1, false},
      {u"\"a\" \"b\"", u"missing\toperator", 4, 7, false},
      {u"\"a\" b", u"unknown operator", 4, 5, false},
      {u"\"a\" ORDER", u"cannot resolve name", 6, 9, false},
      {u"a!=b", u"cannot resolve name", 0, 2, false},
      {u"\"a\" + \"b\"", u"invalid operator", 4, 5, false},
      {u"\"a\" = ", u"missing right value", 4, 5, false},
      {u"\"a\" = \"a\" )", u"missing right value", 10, 11, false},
      // Types of the base.
      {u"\"a\" AND \"b\"", u"operator not supported by type 'string'", 0, 11, false},
      {u"(\"a\" = \"a\") AND \"b\"", u"type mismatch 'string'", 0, 19, false},
      {u"\"1\" = (\"a\" = \"a\")", u"type mismatch\t'number' <-> 'bool'", 0, 17, false},
      {u"\"?\" = \"a\"", u"type mismatch\t'void' <-> 'string'", 0, 9, false},
      {u"\"a\" contains \"b\"", u"operator\tnot supported by type\t'string'", 0, 16, false},
      {u"\"a\" !contains (\"a\" = \"b\")", u"type\tmismatch 'string' <-> 'bool'", 0, 25, false},
      // The derived types.
      {u"\"Count\" < \"12abc\" OR \"Name\" begins \"N\"", nullptr, 0, 0, true},
      {u"\"Name\" < \"x\"", u"operator not supported by type 'Name'", 0, 12, false},
      {u"\"Count\" contains \"1\"", u"operator\tnot supported by type\t'Count'", 0, 20, false},
      {u"\"Pic\" = \"x\"", u"cannot cast right\tto type\t'Pic'", 8, 11, false},
      {u"\"Pic\" ends \"x\"", u"cannot\tcast right to\ttype 'Pic'", 11, 14, false},
      {u"\"Name\" = (\"a\" = \"b\")", u"cannot cast right\tto type\t'Name'", 9, 20, false},
      {u"\"Odd\" = \"a\"", u"cannot cast right\tto type\t'unknown'", 8, 11, false},
      {u"\"Name\" checked \"x\"", u"operation failed", 0, 18, false},
      {u"\"Flag\" !checked \"0\" AND \"Name\" = \"x\"", nullptr, 0, 0, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(Narrow(c.text));
    TestCompiler compiler;
    compiler.Tokenize(c.text, -1);
    EXPECT_EQ(compiler.Check(), c.value);
    int start = -1, end = -1;
    EXPECT_EQ(ErrorOf(compiler, &start, &end), c.error ? c.error : u"(none)");
    if (c.error) {
      EXPECT_EQ(start, c.start);
      EXPECT_EQ(end, c.end);
    }
  }
}

TEST(ExpressionChecker, PrecedenceAndValues) {
  struct Case {
    const char16_t *text;
    BOOL truth;
    int start, end;
  } cases[] = {
      {u"\"a\" = \"a\" OR \"a\" = \"b\" AND \"b\" = \"c\"", TRUE, 0, 36},
      {u"(\"a\" = \"a\" OR \"a\" = \"b\") AND \"b\" = \"c\"", FALSE, 0, 38},
      {u"\"a\" = \"b\" AND \"b\" = \"c\" OR \"c\" = \"c\"", TRUE, 0, 36},
      {u"  ( \"a\" != \"b\" )  ", TRUE, 2, 16},
      // Strings: "<" holds where the left text's first differing unit is the greater one.
      {u"\"b\" < \"a\"", TRUE, 0, 9},
      {u"\"a\" < \"b\"", FALSE, 0, 9},
      {u"\"a\\\"\" = \"a\\\"\"", TRUE, 0, 13},
      {u"\"ab\" <= \"ab\"", TRUE, 0, 12},
      // Numbers: "<" holds where the left one is the smaller.
      {u"\"1\" < \"2\"", TRUE, 0, 9},
      {u"\"2\" < \"1\"", FALSE, 0, 9},
      {u"\"2\" >= \"2x\"", TRUE, 0, 11},
      // Derived types are read through Compare as strings are: "<" holds for a positive answer.
      {u"\"Count\" > \"9\"", TRUE, 0, 13},
      {u"\"Count\" = \"7abc\"", TRUE, 0, 16},
      {u"\"Name\" contains \"am\"", TRUE, 0, 20},
      {u"\"Name\" !contains \"am\"", FALSE, 0, 21},
      {u"\"Flag\" checked \"1\"", TRUE, 0, 18},
      {u"\"Flag\" checked \"0\"", FALSE, 0, 18},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(Narrow(c.text));
    TestCompiler compiler;
    compiler.Tokenize(c.text, -1);
    CCompiler::OPERAND value{};
    ASSERT_TRUE(compiler.Value(&value));
    EXPECT_EQ(value.kind, CCompiler::kBool);
    EXPECT_EQ(value.value.truth, c.truth);
    EXPECT_EQ(value.start, c.start);
    EXPECT_EQ(value.end, c.end);
  }
}

// Both sides of AND and OR are evaluated, and the derived operations are asked.
TEST(ExpressionChecker, BothSidesOfAndAndOrAreEvaluated) {
  TestCompiler compiler;
  compiler.Tokenize(u"\"Count\" = \"1\" AND \"Count\" = \"2\" OR \"Name\" ends \"e\"", -1);
  EXPECT_TRUE(compiler.Check());
  EXPECT_EQ(compiler.compares, 2);
  EXPECT_EQ(compiler.operations, 1);
}

TEST(ExpressionChecker, SecondErrorKeepsTheFirst) {
  TestCompiler compiler;
  compiler.Tokenize(u"\"a\" \"b\" \"c\"", -1);
  EXPECT_FALSE(compiler.Check());
  compiler.ReportError(0, 1, u"other %s", CPrintParam().AddString(u"error"));
  EXPECT_FALSE(compiler.Check());
  compiler.Tokenize(u"\"open", -1);
  int start = -1, end = -1;
  EXPECT_EQ(ErrorOf(compiler, &start, &end), u"missing\toperator");
  EXPECT_EQ(start, 4);
  EXPECT_EQ(end, 7);
}

// Nesting is bounded by the text alone, not by the thread's stack.
TEST(ExpressionChecker, DeepNesting) {
  std::u16string text;
  for (int i = 0; i < 20000; ++i) text += u'(';
  text += u"\"a\" = \"a\"";
  for (int i = 0; i < 20000; ++i) text += u')';
  for (int i = 0; i < 20000; ++i) text += u" AND \"b\" = \"b\"";
  TestCompiler compiler;
  compiler.Tokenize(text.data(), static_cast<int>(text.size()));
  EXPECT_TRUE(compiler.Check());
  EXPECT_FALSE(compiler.GetError(nullptr, nullptr, nullptr));
}

// Only a literal's raw text leads to its literal text: a flagged operand that points at a
// literal text already (here one that starts with a quote itself) keeps it.
TEST(ExpressionChecker, LiteralTextOfLiteralsOnly) {
  TestCompiler compiler;
  compiler.Tokenize(u"\"\\\"x\"", -1);
  EXPECT_EQ(compiler.Tokens(), "L0-5:\"x E5-5");
  CCompiler::OPERAND literal{CCompiler::kString, 0, 5, CCompiler::OPERAND::kFromLiteral, {}};
  literal.value.text = u"\"\\\"x\"";
  EXPECT_EQ(compiler.LiteralText(literal), literal.value.text);  // not in the checker's texts
  CCompiler::OPERAND again = literal;
  again.value.text = compiler.Text(0);
  const WCHAR *text = compiler.LiteralText(again);
  EXPECT_EQ(std::u16string(text), u"\"x");
  again.value.text = text;
  EXPECT_EQ(compiler.LiteralText(again), text);
}

TEST(ExpressionChecker, EmptyAndUntokenizedTexts) {
  TestCompiler compiler;
  EXPECT_FALSE(compiler.Check());
  EXPECT_EQ(compiler.Tokenize(nullptr, 5), 0);
  EXPECT_FALSE(compiler.Check());
  EXPECT_EQ(compiler.Tokenize(u"", -1), 0);
  EXPECT_FALSE(compiler.Check());
  EXPECT_FALSE(compiler.GetError(nullptr, nullptr, nullptr));
}

}  // namespace
