// Typed message parameters (CPrintParam) and the placeholder formatter over them.
//
// A message text holds printf-like placeholders ("%s", "%5.2f": the next parameter,
// written in its kind's default form) and numbered ones ("{2}", "{1:08X}": parameter n,
// counted from 1, with an optional printf format after the colon). "%%" and "{{" stand for
// one literal character. Parameters are not copied: texts must outlive the formatting.
#pragma once
#include "objects/arr.h"

// One parameter: the kind, then the value.
struct PRINT_PARAM {
  enum Kind : DWORD { kNone = 0, kText = 1, kTextA = 2, kInt = 3, kUInt = 4, kChar = 5, kDouble = 6 };
  DWORD kind;
  union {
    const WCHAR *text;
    const char *textA;
    INT i;
    UINT u;
    WCHAR c;
    double d;
  };
};
static_assert(sizeof(PRINT_PARAM) == 16);

// What ParseFormatPlaceholder found: the parameter number and the printf format of a numbered placeholder (null for "%" forms and for "{n}").
struct PLACEHOLDER_STATE {
  UINT sequence = 0;  // placeholders seen so far: "%" forms take the next one
  UINT number = 0;
  const WCHAR *format = nullptr;
};

class CPrintParam : public tArr<PRINT_PARAM> {
 public:
  using PARAM = PRINT_PARAM;

  CPrintParam &AddString(const WCHAR *text);
  // 8-bit text: each byte becomes the character of the same value (0xE4 -> U+00E4).
  CPrintParam &AddStringA(const char *text);
  CPrintParam &AddInt(INT value);
  CPrintParam &AddUInt(UINT value);
  CPrintParam &AddChar(WCHAR c);
  CPrintParam &AddCharA(char c);  // widened as unsigned, like AddStringA
  CPrintParam &AddDouble(double value);

  void Reset() { used = 0; }
  UINT Used() const { return used; }
  // Parameter n counted from 1; null outside 1..Used().
  const PARAM *Param(UINT n) const { return n >= 1 && n <= used ? &items[n - 1] : nullptr; }

 private:
  CPrintParam &Push(const PARAM &param);
  UINT used = 0;
};

// Recognises one placeholder at the start of text[0..length): its length in characters,
// or 0 when the text does not start with one. A numbered placeholder's format is copied into
// scratch and state.format points at it.
int ParseFormatPlaceholder(const WCHAR *text, int length, PLACEHOLDER_STATE &state, tArr<WCHAR> &scratch);

// printf conversions for an integer or a double: "%" + format (within the capacity), plus
// the default letters when the format holds none of X i u x (integers) or E G e g (doubles).
// A null format gives "%" + the default letters. Return the length written.
int MakeIntFormat(WCHAR *buffer, int capacity, const WCHAR *spec, const WCHAR *defaultLetters);
int MakeFloatFormat(WCHAR *buffer, int capacity, const WCHAR *spec, const WCHAR *defaultLetters);
