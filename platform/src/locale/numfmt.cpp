// GetNumberFormatW and GetCurrencyFormatW: decimal strings rounded and laid out per locale.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>
#include <win32/error.h>
#include "locale/locale.h"
#include "nls/output.h"

namespace {
using qv::nls::Fail;
using qv::nls::CopyOut;


using qv::locale::Record;

// Turns a plain decimal string into number or currency text for a locale. Prepare checks the
// arguments, finds the locale record and has Parse split the string into a Decimal; a Layout is
// then filled from the caller's format or, without one, from the record. Body rounds its own copy,
// groups the whole part and adds the fraction, without a sign. The sign is decided from a
// separately rounded copy, and NegativeNumber or Currency places it before CopyOut. The digits
// stay text throughout, so no numeric type limits their precision.
struct Decimal {
  bool negative = false;
  std::u16string whole;     // digits, no leading zeros
  std::u16string fraction;  // digits
};

// "-123.45": an optional minus, digits, an optional point and digits; nothing else.
std::optional<Decimal> Parse(std::u16string_view text) {
  Decimal d;
  size_t i = 0;
  if (i < text.size() && text[i] == u'-') d.negative = true, ++i;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) d.whole += text[i];
  if (i < text.size() && text[i] == u'.')
    for (++i; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) d.fraction += text[i];
  // Anything left over refuses the text, so "1,5" and "+1" fail, as do "-" and "." for want of a
  // digit. "5." and ".5" pass.
  if (i != text.size() || (d.whole.empty() && d.fraction.empty())) return std::nullopt;
  // "007" becomes "7" and "000" becomes empty, since min turns npos into the full length. Body
  // relies on an empty whole part to recognise a zero.
  d.whole.erase(0, std::min(d.whole.find_first_not_of(u'0'), d.whole.size()));
  return d;
}

// Rounds half away from zero to `digits` places, padding with zeros.
void Round(Decimal &d, unsigned digits) {
  // Must be read before the resize below cuts off the deciding digit.
  const bool up = d.fraction.size() > digits && d.fraction[digits] >= u'5';
  d.fraction.resize(digits, u'0');
  if (!up) return;
  // Joining both parts lets the carry cross the point. "9.995" to two places: "999" turns into
  // "000", a 1 goes in front, and "1000" splits into "10" and "00".
  std::u16string all = d.whole + d.fraction;
  int i = static_cast<int>(all.size()) - 1;
  for (; i >= 0 && all[i] == u'9'; --i) all[i] = u'0';
  if (i < 0) all.insert(all.begin(), u'1');
  else ++all[i];
  d.whole = all.substr(0, all.size() - digits);
  d.fraction = all.substr(all.size() - digits);
}

// "3;2;0" -> {3, 2, 0}; a final 0 repeats the group before it.
std::vector<int> GroupsOf(std::u16string_view text) {
  std::vector<int> groups;
  for (char16_t c : text)
    if (c >= u'0' && c <= u'9') groups.push_back(c - u'0');
  return groups;
}

// NUMBERFMTW.Grouping: 3 = "3;0", 32 = "3;2;0", 30 = "3".
std::vector<int> GroupsOf(UINT grouping) {
  std::vector<int> groups;
  for (const char c : std::to_string(grouping)) groups.push_back(c - '0');
  // The final 0 means the opposite of what it means in the locale text, so it is removed when
  // present and added when absent. A Grouping of 0 leaves an empty list, which Grouped takes as no
  // grouping.
  if (groups.back() == 0) groups.pop_back();
  else groups.push_back(0);
  return groups;
}

// Groups from the right: each size in turn; a final 0 repeats the size before it,
// otherwise what is left after the last size stays together.
std::u16string Grouped(const std::u16string &whole, const std::vector<int> &groups, std::u16string_view sep) {
  std::vector<std::u16string> parts;
  size_t remaining = whole.size();
  size_t index = 0;
  bool repeat = false;
  size_t size = groups.empty() ? 0 : static_cast<size_t>(groups[0]);
  while (remaining > 0) {
    // Using <= keeps a separator from appearing in front of the first digit: "123" with size 3
    // stays whole. Size 0 takes all the remaining digits as one part.
    if (size == 0 || remaining <= size) {
      parts.push_back(whole.substr(0, remaining));
      break;
    }
    parts.push_back(whole.substr(remaining - size, size));
    remaining -= size;
    if (repeat) continue;
    // For "1234567", {3, 2, 0} cuts "567", then "45", then repeats 2 for "12", giving 12,34,567.
    // {3} cuts "567" and then sets size to 0, giving 1234,567.
    if (index + 1 < groups.size() && groups[index + 1] == 0) {
      repeat = true;
    } else if (index + 1 < groups.size()) {
      size = static_cast<size_t>(groups[++index]);
    } else {
      size = 0;
    }
  }
  std::u16string out;
  // The parts were cut from the right, so they are joined in reverse.
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    if (!out.empty()) out += sep;
    out += *it;
  }
  return out;
}

struct Layout {
  unsigned digits;
  bool leading_zero;
  std::vector<int> groups;
  std::u16string decimal, thousand;
};

std::u16string Body(Decimal d, const Layout &l) {
  Round(d, l.digits);
  // With two places, 0.5 gives "0.50" or, without a leading zero, ".50". With no places the "0" is
  // forced, as the result would otherwise be empty.
  std::u16string out = d.whole.empty() && (l.leading_zero || l.digits == 0) ? u"0" : Grouped(d.whole, l.groups, l.thousand);
  if (l.digits) out += l.decimal + d.fraction;
  return out;
}

std::u16string NegativeNumber(const std::u16string &n, std::u16string_view sign, unsigned order) {
  switch (order) {
    case 0: return u"(" + n + u")";
    case 2: return std::u16string(sign) + u" " + n;
    case 3: return n + std::u16string(sign);
    case 4: return n + u" " + std::u16string(sign);
    default: return std::u16string(sign) + n;
  }
}

// The Windows currency forms: '$' symbol, 'n' number, '-' sign.
std::u16string Currency(const std::u16string &n, std::u16string_view symbol, std::u16string_view sign, bool negative,
                        unsigned positive_order, unsigned negative_order) {
  // The orders index these tables unchecked, so callers must keep them within 0 to 3 and 0 to 15;
  // GetCurrencyFormatW rejects or masks other values.
  static const char16_t *const kPositive[] = {u"$n", u"n$", u"$ n", u"n $"};
  static const char16_t *const kNegative[] = {u"($n)", u"-$n", u"$-n", u"$n-", u"(n$)", u"-n$", u"n-$",  u"n$-",
                                              u"-n $", u"-$ n", u"n $-", u"$ n-", u"$ -n", u"n- $", u"($ n)", u"(n $)"};
  std::u16string out;
  for (const char16_t *p = negative ? kNegative[negative_order] : kPositive[positive_order]; *p; ++p) {
    // Only the pattern is scanned, not the inserted text, so a symbol that contains "n" or "-"
    // comes out unchanged. Pattern 8, "-n $", turns 5.00 with symbol "kr" into "-5.00 kr".
    if (*p == u'$') out += symbol;
    else if (*p == u'n') out += n;
    else if (*p == u'-') out += sign;
    else out += *p;
  }
  return out;
}

bool IsZero(const Decimal &d) {
  return d.whole.find_first_not_of(u'0') == std::u16string::npos &&
         d.fraction.find_first_not_of(u'0') == std::u16string::npos;
}

// Common checks: returns the record, or null after setting the error.
const Record *Prepare(LCID locale, DWORD flags, LPCWSTR value, const void *format, LPWSTR out, int out_len,
                      std::optional<Decimal> &number) {
  if (!value || out_len < 0 || (out_len && !out)) return Fail(ERROR_INVALID_PARAMETER), nullptr;
  // A caller's format excludes all flags, LOCALE_NOUSEROVERRIDE included.
  if ((flags & ~LOCALE_NOUSEROVERRIDE) || (format && flags)) return Fail(ERROR_INVALID_FLAGS), nullptr;
  const Record *r = qv::locale::Find(locale);
  number = Parse(value);
  if (!r || !number) return Fail(ERROR_INVALID_PARAMETER), nullptr;
  return r;
}

}  // namespace

int GetNumberFormatW(LCID locale, DWORD flags, LPCWSTR value, const NUMBERFMTW *format, LPWSTR out, int out_len) {
  using namespace qv::locale;
  std::optional<Decimal> number;
  const Record *r = Prepare(locale, flags, value, format, out, out_len, number);
  if (!r) return 0;
  // These limits also protect the helpers: NegativeNumber knows the orders 0 to 4, and the
  // separators are copied into strings, which needs non-null pointers.
  if (format && (format->NumDigits > 9 || format->LeadingZero > 1 || format->NegativeOrder > 4 ||
                 !format->lpDecimalSep || !format->lpThousandSep || format->Grouping > 9999))
    return Fail(ERROR_INVALID_PARAMETER);
  try {
    Layout l;
    unsigned order;
    if (format) {
      l = {format->NumDigits, format->LeadingZero != 0, GroupsOf(format->Grouping), format->lpDecimalSep,
           format->lpThousandSep};
      order = format->NegativeOrder;
    } else {
      l = {static_cast<unsigned>(Number(*r, kDigits)), Number(*r, kLeadingZero) != 0, GroupsOf(Text(*r, kGrouping)),
           std::u16string(Text(*r, kDecimal)), std::u16string(Text(*r, kThousand))};
      order = static_cast<unsigned>(Number(*r, kNegativeNumber));
    }
    // Rounded only to settle the sign: "-0.001" to two places is zero and prints as "0.00" without
    // a minus. Body gets the unrounded number and rounds it itself; rounding twice at different
    // places could change the result.
    Decimal rounded = *number;
    Round(rounded, l.digits);
    const std::u16string body = Body(*number, l);
    const bool negative = number->negative && !IsZero(rounded);
    // The minus text comes from the record even when the caller supplies a format, as NUMBERFMTW
    // has no field for it.
    return CopyOut(negative ? NegativeNumber(body, Text(*r, kNegativeSign), order) : body, out, out_len);
  } catch (...) {
    return Fail(ERROR_OUTOFMEMORY);
  }
}

int GetCurrencyFormatW(LCID locale, DWORD flags, LPCWSTR value, const CURRENCYFMTW *format, LPWSTR out,
                       int out_len) {
  using namespace qv::locale;
  std::optional<Decimal> number;
  const Record *r = Prepare(locale, flags, value, format, out, out_len, number);
  if (!r) return 0;
  if (format && (format->NumDigits > 9 || format->LeadingZero > 1 || format->NegativeOrder > 15 ||
                 format->PositiveOrder > 3 || !format->lpDecimalSep || !format->lpThousandSep ||
                 !format->lpCurrencySymbol || format->Grouping > 9999))
    return Fail(ERROR_INVALID_PARAMETER);
  try {
    Layout l;
    unsigned positive, negative_order;
    std::u16string symbol;
    if (format) {
      l = {format->NumDigits, format->LeadingZero != 0, GroupsOf(format->Grouping), format->lpDecimalSep,
           format->lpThousandSep};
      positive = format->PositiveOrder;
      negative_order = format->NegativeOrder;
      symbol = format->lpCurrencySymbol;
    } else {
      l = {static_cast<unsigned>(Number(*r, kCurrencyDigits)), Number(*r, kLeadingZero) != 0,
           GroupsOf(Text(*r, kMonGrouping)), std::u16string(Text(*r, kMonDecimal)),
           std::u16string(Text(*r, kMonThousand))};
      // The masks keep table values within the 4 positive and 16 negative patterns, the same
      // ranges that are checked above for a caller's format.
      positive = static_cast<unsigned>(Number(*r, kPositiveCurrency)) & 3;
      negative_order = static_cast<unsigned>(Number(*r, kNegativeCurrency)) & 15;
      symbol = Text(*r, kCurrency);
    }
    Decimal rounded = *number;
    Round(rounded, l.digits);
    const bool negative = number->negative && !IsZero(rounded);
    return CopyOut(Currency(Body(*number, l), symbol, Text(*r, kNegativeSign), negative, positive, negative_order), out,
                   out_len);
  } catch (...) {
    return Fail(ERROR_OUTOFMEMORY);
  }
}

int GetNumberFormatEx(LPCWSTR locale_name, DWORD flags, LPCWSTR value, const NUMBERFMTW *format, LPWSTR out,
                      int out_len) {
  const LCID lcid = qv::locale::LcidFromName(locale_name);
  if (!lcid) return Fail(ERROR_INVALID_PARAMETER);
  return GetNumberFormatW(lcid, flags, value, format, out, out_len);
}

int GetCurrencyFormatEx(LPCWSTR locale_name, DWORD flags, LPCWSTR value, const CURRENCYFMTW *format, LPWSTR out,
                        int out_len) {
  const LCID lcid = qv::locale::LcidFromName(locale_name);
  if (!lcid) return Fail(ERROR_INVALID_PARAMETER);
  return GetCurrencyFormatW(lcid, flags, value, format, out, out_len);
}
