// CCompiler: the expression checker of term-list conditions. It cuts a text into tokens,
// parses them by operator precedence and evaluates them with typed operands, keeping the
// first error with its message and character range. A derived class brings the value types
// beyond the four built-in ones and the operations on them.
#pragma once
#include <win32/types.h>

#include "format/printparam.h"
#include "objects/arr.h"

class CCompiler {
 public:
  // Token kinds.
  enum : UINT { kEnd = 0, kLiteral = 1, kNumber = 2, kWord = 3, kOperator = 4 };
  // Operator codes; the code is also the precedence (a lower code binds tighter).
  enum : UINT {
    kReserved = 1,
    kEqual = 2,
    kNotEqual = 3,
    kLess = 4,
    kGreater = 5,
    kLessEqual = 6,
    kGreaterEqual = 7,
    kBegins = 8,
    kEnds = 9,
    kContains = 10,
    kNotContains = 11,
    kChecked = 12,
    kNotChecked = 13,
    kAnd = 14,
    kOr = 15,
    kOpen = 16,
    kClose = 17,
  };
  // The limit a whole text is parsed with: every operator is taken.
  static constexpr UINT kTopLimit = 18;
  // Operand kinds of the base; derived classes number theirs from 4.
  enum : UINT { kVoid = 0, kString = 1, kNum = 2, kBool = 3 };

  // One token: start and end are character positions (end excluded). The value is the
  // offset of the token's text in the text buffer (literal, word), the number, or the
  // operator code.
  struct PUSH {
    UINT kind;
    INT start;
    INT end;
    INT value;
  };
  static_assert(sizeof(PUSH) == 16);

  // The value of a parsed expression, spanning start to end of the text.
  struct OPERAND {
    // Set on a string operand made from a literal token: its text is the literal's raw
    // text, quotes and backslashes included (LiteralText gives it unescaped).
    enum : UINT { kFromLiteral = 1 };
    UINT kind;
    INT start;
    INT end;
    UINT flags;
    union {
      const WCHAR *text;
      INT number;
      BOOL truth;
      LONGLONG raw;
    } value;
  };

  CCompiler();
  CCompiler(const CCompiler &) = delete;
  CCompiler &operator=(const CCompiler &) = delete;

  // ---- what a derived class supplies (0 to 2) and may replace (3 to 5) ----
  // The operand of a literal's unescaped text.
  virtual void ParseLiteral(const WCHAR *text, OPERAND *out) = 0;
  // The operand converted to the type; false when it cannot be.
  virtual bool Cast(UINT type, const OPERAND &operand, OPERAND *out) = 0;
  // Negative, 0 or positive, as left is before, equal to or after right.
  virtual int Compare(const OPERAND &left, const OPERAND &right) = 0;
  // "void", "string", "number", "bool", else "unknown".
  virtual const WCHAR *TypeName(UINT type);
  // The comparisons for strings and numbers, AND and OR for truth values.
  virtual bool SupportsOperator(UINT type, UINT code);
  // The base has no operations of its own.
  virtual bool Operate(UINT code, const OPERAND &left, const OPERAND &right, OPERAND *out);

  virtual ~CCompiler();

  // Cuts the text into tokens (the tokens and their texts of an earlier call are dropped).
  // A zero character ends the text; a negative length reads up to it. The position where
  // reading stopped: the end of the text, or the start of an illegal token.
  int Tokenize(const WCHAR *text, int length);
  // False when an error is recorded already; else parses and evaluates all tokens and
  // answers whether a value resulted.
  bool Check();
  // The first error recorded: its message and range; false when there is none.
  bool GetError(const WCHAR **text, int *start, int *end) const;
  // Records the error unless one is recorded already: the format's "%s" and "{n}" take the
  // parameters.
  void ReportError(int start, int end, const WCHAR *format, const CPrintParam &params);
  void ReportError(int start, int end, const WCHAR *format);

  // A literal's text without its quotes and escapes; the text of any other operand whole
  // (derived classes that give a literal operand a text of their own clear its flag).
  const WCHAR *LiteralText(const OPERAND &operand) const;

 protected:
  // Names are not resolved by the base: the operand is void and the answer false.
  bool ResolveName(const WCHAR *word, OPERAND *out);
  // Parses and evaluates all tokens; out gets the value. False on an error and when no value
  // resulted (nothing but the end of the text). Check's work, for derived classes that want
  // the value too.
  bool Evaluate(OPERAND *out);
  const WCHAR *TokenText(const PUSH &token) const { return textBuffer.Items() + token.value; }

  enum : UINT { kErrorRecorded = 1 };
  UINT errorState = 0;
  const WCHAR *errorText = nullptr;
  INT errorStart = 0;
  INT errorEnd = 0;
  tArr<WCHAR> message;
  tArr<PUSH> tokens;
  tArr<WCHAR> textBuffer;
  UINT textUsed = 0;
  // Where each literal's raw text starts in the text buffer, ascending.
  tArr<INT> literalOffsets;

 private:
  struct FRAME;
  struct RESULT;
  const PUSH *TokenAt(UINT i) const { return i < tokens.Count() ? &tokens[i] : nullptr; }
  const WCHAR *NameOf(UINT type);
  bool Apply(UINT code, const OPERAND &left, const OPERAND &right, OPERAND *out);
  bool Compared(UINT code, const OPERAND &left, const OPERAND &right, OPERAND *out);
  bool Joined(UINT code, const OPERAND &left, const OPERAND &right, OPERAND *out);
  bool Operated(UINT code, const OPERAND &left, const OPERAND &right, OPERAND *out);
  OPERAND Converted(const OPERAND &left);
  int StoreText(const WCHAR *text, int n);
  int StoreLiteral(const WCHAR *raw, int n);
};
