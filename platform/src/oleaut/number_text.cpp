// Numbers as text for the English locale: parsing what people type, printing doubles.
#include <cmath>
#include <cstdio>
#include "oleaut/internal.h"

namespace qv::oleaut {
namespace {

// Exponents beyond this overflow every target anyway; clamping keeps the arithmetic small.
constexpr int kExponentClamp = 100000;

bool IsSpace(OLECHAR c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0x00A0; }
bool IsDigit(OLECHAR c) { return c >= u'0' && c <= u'9'; }
OLECHAR Upper(OLECHAR c) { return c >= u'a' && c <= u'z' ? static_cast<OLECHAR>(c - 32) : c; }

// A read position in the text. Peek gives 0 at the end, so the parsers can look ahead without a
// bounds check, and Take moves on only when the character matches.
struct Cursor {
  const OLECHAR *text;
  size_t length;
  size_t at = 0;

  OLECHAR Peek() const { return at < length ? text[at] : 0; }
  bool Done() const { return at >= length; }
  bool Take(OLECHAR c) {
    if (Peek() != c) return false;
    ++at;
    return true;
  }
  void SkipSpaces() {
    while (!Done() && IsSpace(text[at])) ++at;
  }
};

int DigitValue(OLECHAR c) {
  if (IsDigit(c)) return c - u'0';
  c = Upper(c);
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  // Above both radixes in use, so it ends ParseRadix's digit loop.
  return 99;
}

// "&H1F" and "&O17": the whole rest of the text, unsigned.
bool ParseRadix(Cursor &in, Decimal *out) {
  const OLECHAR kind = Upper(in.Peek());
  const int radix = kind == u'H' ? 16 : kind == u'O' ? 8 : 0;
  if (!radix) return false;
  ++in.at;
  Uint128 value = 0;
  bool any = false, huge = false;
  while (!in.Done() && DigitValue(in.Peek()) < radix) {
    value = value * radix + DigitValue(in.Peek());
    // The flag is set before the value can wrap: below 2^100, one more digit still fits in 128
    // bits. Later wrapping does no harm because the flag stays set.
    huge = huge || (value >> 100) != 0;
    any = true;
    ++in.at;
  }
  in.SkipSpaces();
  if (!any || !in.Done()) return false;
  // Too many digits: any value that big overflows every target.
  *out = huge ? DecimalFromUnsigned(1, false, 100) : DecimalFromUnsigned(value, false, 0);
  return true;
}

bool ParseExponent(Cursor &in, int *exponent) {
  const bool negative = in.Take(u'-');
  if (!negative) in.Take(u'+');
  if (!IsDigit(in.Peek())) return false;
  int value = 0;
  while (IsDigit(in.Peek())) {
    // Once the clamp is reached the value stops growing, but the digits are still consumed so that
    // the cursor ends up behind them.
    if (value < kExponentClamp) value = value * 10 + (in.Peek() - u'0');
    ++in.at;
  }
  *exponent = negative ? -value : value;
  return true;
}

// Digits, thousands commas, point and exponent into `out`; false when malformed.
bool ParseMantissa(Cursor &in, Decimal *out) {
  Decimal d;
  bool any = false, point = false;
  for (;; ++in.at) {
    const OLECHAR c = in.Peek();
    if (IsDigit(c)) {
      // A stored digit after the point lowers the exponent and a dropped digit before it raises
      // it; the other two cases leave it alone. "1.25" becomes 125 with exponent -2.
      const bool kept = d.Push(c - u'0');
      if (point && kept) --d.exponent;
      if (!point && !kept) ++d.exponent;
      any = true;
    } else if (c == u',' && any && !point) {
      // Grouping is not checked: after the first digit and before the point a comma is skipped
      // wherever it stands, so "1,2" reads as 12.
      continue;
    } else if (c == u'.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!any) return false;
  if (Upper(in.Peek()) == u'E') {
    ++in.at;
    int exponent = 0;
    // An E without digits behind it makes the whole number malformed.
    if (!ParseExponent(in, &exponent)) return false;
    d.exponent += exponent;
  }
  *out = d;
  return true;
}

}  // namespace

bool ParseNumber(const OLECHAR *text, size_t length, Decimal *out) {
  if (!text) return false;
  Cursor in{text, length};
  in.SkipSpaces();
  if (in.Take(u'&')) return ParseRadix(in, out);
  const bool parens = in.Take(u'(');
  in.Take(u'$');
  bool negative = in.Take(u'-');
  const bool leadingSign = negative || in.Take(u'+');
  // The currency sign may stand on either side of the sign, as in "$-5" and "-$5".
  in.Take(u'$');
  Decimal value;
  if (!ParseMantissa(in, &value)) return false;
  // A trailing sign is looked for only if neither a leading sign nor a parenthesis was seen, so
  // "5-" is -5 and "-5-" fails at the end check.
  if (!leadingSign && !parens) {
    negative = in.Take(u'-');
    if (!negative) in.Take(u'+');
  }
  if (parens) {
    // Parentheses already mean negative, so "(5)" is -5 and "(-5)" is rejected.
    if (leadingSign || !in.Take(u')')) return false;
    negative = true;
  }
  in.SkipSpaces();
  if (!in.Done()) return false;
  value.negative = negative;
  value.Trim();
  *out = value;
  return true;
}

std::u16string RealText(double value, int significant) {
  if (std::isnan(value)) return u"-1.#IND";
  if (std::isinf(value)) return value < 0 ? u"-1.#INF" : u"1.#INF";
  const Decimal d = DecimalFromDouble(value, significant);
  if (d.count == 0) return u"0";
  const int leading = d.count - 1 + d.exponent;  // power of ten of the first digit
  // Plain form is used while the digits can show the value. With 15 digits, 1e14 prints in full
  // but 1e15 has leading 15 and becomes "1E+15"; 1e-16 has exponent -16 and becomes "1E-16".
  if (leading < significant && d.exponent >= -significant) return DecimalText(d);
  std::u16string text;
  if (d.negative) text += u'-';
  text += static_cast<char16_t>(u'0' + d.digits[0]);
  if (d.count > 1) text += u'.';
  for (int i = 1; i < d.count; ++i) text += static_cast<char16_t>(u'0' + d.digits[i]);
  char exponent[16];
  std::snprintf(exponent, sizeof exponent, "E%c%02d", leading < 0 ? '-' : '+', leading < 0 ? -leading : leading);
  for (const char *p = exponent; *p; ++p) text += static_cast<char16_t>(*p);
  return text;
}

}  // namespace qv::oleaut
