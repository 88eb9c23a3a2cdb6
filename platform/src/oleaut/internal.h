// Shared pieces of the automation value code: type rules, exact decimal numbers, text forms of values.
#pragma once
#include <cstdint>
#include <string>
#include <win32/oleauto.h>

namespace qv::oleaut {

// ---- types ---------------------------------------------------------------------
// Whether a VARIANT may carry vt (including its BYREF / ARRAY flags).
bool IsValidVariantType(VARTYPE vt);
// Bytes one element of a SAFEARRAY of the base type takes; 0 when there are no such arrays.
ULONG ElementSize(VARTYPE vt);

// ---- exact decimal numbers ------------------------------------------------------
// value = (negative ? -1 : 1) * digits * 10^exponent. Digits past kMaxDigits are not
// kept; `sticky` remembers that a dropped one was non-zero, so rounding stays right.
struct Decimal {
  static constexpr int kMaxDigits = 40;
  bool negative = false;
  bool sticky = false;
  int count = 0;  // digits held, first one non-zero; 0 for the value zero
  int exponent = 0;
  uint8_t digits[kMaxDigits] = {};

  bool IsZero() const { return count == 0 && !sticky; }
  // Appends a digit to the right (the exponent is left to the caller).
  // Returns false when it did not fit and only went into `sticky`.
  bool Push(int digit);
  // Drops trailing zero digits, raising the exponent.
  void Trim();
};

typedef unsigned __int128 Uint128;

Decimal DecimalFromUnsigned(Uint128 magnitude, bool negative, int exponent);
Decimal DecimalFromDec(const DECIMAL &value);
// The value rounded to `significant` digits, as a person would write it down.
Decimal DecimalFromDouble(double value, int significant);
double DecimalToDouble(const Decimal &value);
// The magnitude rounded (half to even) to a multiple of 10^-scale, as an integer count of
// those units. False when it does not fit in 127 bits.
bool DecimalRound(const Decimal &value, int scale, Uint128 *units);
// The DECIMAL nearest to value (scale at most 28). False when it is too large.
bool DecimalToDec(const Decimal &value, DECIMAL *out);
// Digits with a point and sign, no exponent, no trailing zeros after the point.
std::u16string DecimalText(const Decimal &value);

// ---- numbers and text ---------------------------------------------------------------
// Reads a number written for the English locale: spaces, sign (leading, trailing or
// parentheses), '$', thousands commas, point, exponent, &H / &O forms.
// False when the text is not a number.
bool ParseNumber(const OLECHAR *text, size_t length, Decimal *out);
// A double with at most `significant` digits, in exponent form where they cannot show it.
std::u16string RealText(double value, int significant);

// ---- dates ------------------------------------------------------------------------
// Valid DATE values lie from 1 Jan 100 to 31 Dec 9999.
bool IsValidDate(double date);
std::u16string DateText(double date);
// False when the text is not a date or time in one of the English forms.
bool ParseDate(const OLECHAR *text, size_t length, double *out);

// ---- scalar conversions -----------------------------------------------------------------
// A numeric value as it was held: exact integer, binary floating point or exact decimal.
struct Number {
  enum Kind { Integer, Real, Exact } kind = Integer;
  bool negative = false;
  uint64_t magnitude = 0;  // Integer
  bool fromBool = false;   // Integer: a VARIANT_BOOL, whose true is all bits set
  double real = 0;         // Real
  int significant = 15;    // Real: digits it carries (7 for R4) when made decimal
  Decimal exact;           // Exact
};

// The number a scalar variant holds (EMPTY, integers, R4, R8, CY, DATE, DECIMAL, BOOL).
HRESULT NumberOf(const VARIANT &value, Number *out);
// `number` as a variant of the numeric type vt (or BOOL / DATE).
HRESULT NumberToVariant(const Number &number, VARTYPE vt, VARIANT *out);
// The English text of a scalar variant.
HRESULT TextOf(const VARIANT &value, USHORT flags, std::u16string *out);
// Text read as a value of type vt (numbers, BOOL, DATE).
HRESULT TextToVariant(const OLECHAR *text, size_t length, VARTYPE vt, VARIANT *out);

}  // namespace qv::oleaut
