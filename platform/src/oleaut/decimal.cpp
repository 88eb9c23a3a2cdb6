// Exact decimal numbers used between the automation value types: rounding, DECIMAL, double, text.
#include <charconv>
#include <cmath>
#include <cstdio>
#include "oleaut/internal.h"

namespace qv::oleaut {
namespace {

// Carries numbers between binary doubles, 96-bit DECIMALs and text through one form: a list of
// decimal digits with a power of ten. Values enter digit by digit through Push and are normalised
// by Trim; they leave by rounding to an integer count of units, by correctly rounded parsing into
// a double, or as plain text. The sticky flag travels along so that digits which no longer fit
// still influence rounding.
constexpr Uint128 kMax128 = ~Uint128(0) >> 1;  // 127 bits: room left for a sign elsewhere
constexpr Uint128 kMaxDecMantissa = (Uint128(1) << 96) - 1;

bool AddDigit(Uint128 *acc, int digit) {
  // Testing before multiplying keeps the accumulator within kMax128; on failure it is left
  // unchanged.
  if (*acc > (kMax128 - digit) / 10) return false;
  *acc = *acc * 10 + digit;
  return true;
}

}  // namespace

bool Decimal::Push(int digit) {
  // Leading zeros are not stored but count as accepted, so a caller tracking the decimal point
  // still adjusts the exponent for them: 0.05 becomes digit 5 with exponent -2.
  if (count == 0 && digit == 0) return true;
  if (count == kMaxDigits) {
    if (digit) sticky = true;
    return false;
  }
  digits[count++] = static_cast<uint8_t>(digit);
  return true;
}

void Decimal::Trim() {
  // With sticky set, the zeros at the end stand before a dropped non-zero digit. Removing them
  // would move that remainder to a higher place.
  if (sticky) return;
  while (count > 0 && digits[count - 1] == 0) {
    --count;
    ++exponent;
  }
  if (count == 0) exponent = 0;
}

Decimal DecimalFromUnsigned(Uint128 magnitude, bool negative, int exponent) {
  Decimal d;
  char text[48];
  int n = 0;
  // Digits come out lowest first as values 0 to 9, not characters, and are pushed in reverse. A
  // 128-bit number has at most 39 digits, so none is lost.
  do {
    text[n++] = static_cast<char>(magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  while (n) d.Push(text[--n]);
  d.negative = negative;
  d.exponent = exponent;
  d.Trim();
  return d;
}

Decimal DecimalFromDec(const DECIMAL &value) {
  const Uint128 mantissa = (Uint128(value.Hi32) << 64) | value.Lo64;
  return DecimalFromUnsigned(mantissa, (value.sign & DECIMAL_NEG) != 0, -static_cast<int>(value.scale));
}

Decimal DecimalFromDouble(double value, int significant) {
  Decimal d;
  if (value == 0 || !std::isfinite(value)) return d;
  char text[64];
  // Printing in exponent form does the rounding. For 0.1 with 15 digits, 14 follow the point and
  // the written exponent is -1, giving -15; Trim then drops 14 zeros and leaves digit 1 with
  // exponent -1.
  const int n = std::snprintf(text, sizeof text, "%.*e", significant - 1, std::fabs(value));
  int fraction = 0;
  bool point = false;
  int i = 0;
  for (; i < n && text[i] != 'e'; ++i) {
    if (text[i] == '.') {
      point = true;
      continue;
    }
    d.Push(text[i] - '0');
    if (point) ++fraction;
  }
  const int written = i + 1 < n ? std::atoi(text + i + 1) : 0;
  d.exponent = written - fraction;
  d.negative = value < 0;
  d.Trim();
  return d;
}

double DecimalToDouble(const Decimal &value) {
  if (value.count == 0) return value.negative ? -0.0 : 0.0;
  char text[Decimal::kMaxDigits + 24];
  int n = 0;
  for (int i = 0; i < value.count; ++i) text[n++] = static_cast<char>('0' + value.digits[i]);
  int exponent = value.exponent;
  if (value.sticky) {  // a trailing 1 breaks what would look like an exact tie
    text[n++] = '1';
    --exponent;
  }
  n += std::snprintf(text + n, sizeof text - n, "e%d", exponent);
  double result = 0;
  const auto parsed = std::from_chars(text, text + n, result);
  // from_chars leaves the result untouched when out of range, so the position of the first digit
  // decides between overflow and underflow.
  if (parsed.ec == std::errc::result_out_of_range) {
    result = value.count + value.exponent > 0 ? HUGE_VAL : 0.0;
  }
  return value.negative ? -result : result;
}

bool DecimalRound(const Decimal &value, int scale, Uint128 *units) {
  Uint128 acc = 0;
  *units = 0;
  if (value.count == 0) return true;
  const int shift = value.exponent + scale;
  if (shift >= 0) {
    // kMax128 has 39 digits, so a longer number cannot fit.
    if (value.count + shift > 39) return false;
    for (int i = 0; i < value.count; ++i) {
      if (!AddDigit(&acc, value.digits[i])) return false;
    }
    for (int i = 0; i < shift; ++i) {
      if (!AddDigit(&acc, 0)) return false;
    }
    *units = acc;
    return true;
  }
  // Counts the leading digits that survive; if negative, the value is under a tenth of a unit and
  // the result is 0.
  const int keep = value.count + shift;
  for (int i = 0; i < keep; ++i) {
    if (!AddDigit(&acc, value.digits[i])) return false;
  }
  if (keep >= 0 && keep < value.count) {
    const int next = value.digits[keep];
    bool rest = value.sticky;
    for (int i = keep + 1; i < value.count && !rest; ++i) rest = value.digits[i] != 0;
    const bool odd = keep > 0 && (value.digits[keep - 1] & 1);
    // An exact half goes to the even neighbour. At scale 1, 1.25 keeps 12 and stays 1.2, while
    // 1.35 keeps 13 and becomes 1.4; a non-zero digit or sticky after the 5 rounds up regardless.
    if (next > 5 || (next == 5 && (rest || odd))) {
      if (acc == kMax128) return false;
      ++acc;
    }
  }
  *units = acc;
  return true;
}

bool DecimalToDec(const Decimal &value, DECIMAL *out) {
  int scale = value.exponent < 0 ? -value.exponent : 0;
  if (scale > 28) scale = 28;
  Uint128 mantissa = 0;
  // Gives up one decimal place at a time until the mantissa fits in 96 bits. Each try rounds the
  // original value, so rounding errors do not add up.
  for (;; --scale) {
    if (DecimalRound(value, scale, &mantissa) && mantissa <= kMaxDecMantissa) break;
    if (scale == 0) return false;
  }
  DECIMAL dec{};
  dec.scale = static_cast<BYTE>(scale);
  // A value that rounds to zero loses its minus sign.
  dec.sign = value.negative && mantissa ? DECIMAL_NEG : 0;
  dec.Hi32 = static_cast<ULONG>(mantissa >> 64);
  dec.Lo64 = static_cast<ULONGLONG>(mantissa);
  *out = dec;
  return true;
}

std::u16string DecimalText(const Decimal &input) {
  Decimal value = input;
  value.Trim();
  if (value.count == 0) return u"0";
  std::u16string text;
  if (value.negative) text += u'-';
  // Digits 125 with exponent -2 give point 1 and "1.25"; 5 with exponent -2 gives -1 and "0.05"; 5
  // with exponent 2 gives 3 and "500".
  const int point = value.count + value.exponent;  // digits before the point
  if (point <= 0) {
    text += u"0.";
    text.append(static_cast<size_t>(-point), u'0');
  }
  for (int i = 0; i < value.count; ++i) {
    if (i == point && point > 0) text += u'.';
    text += static_cast<char16_t>(u'0' + value.digits[i]);
  }
  if (point > value.count) text.append(static_cast<size_t>(point - value.count), u'0');
  return text;
}

}  // namespace qv::oleaut
