// The currency validator: symbols and layouts of the side and of the source language,
// recognising amounts around a number, their values and layout check, the written form;
// and the number parser of amounts.
#include "currency.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <win32/nls.h>
#include "objects/words.h"
#include "texts.h"

namespace {

// An amount is handled in two passes. ParseAt starts at a number, looks for a currency symbol,
// sign or brackets around it and reports the stretch; Evaluate walks that stretch again, reads the
// value and rewrites its shape as a pattern such as "-1.1 $", which is looked up in the layout
// table and compared with the language's layouts. FormatValue goes the other way, from a layout
// number to the written text. SetLanguage supplies the side's symbol, layouts and fraction digits
// and must come before parsing, while SetSourceLanguage optionally adds the symbol and layouts of
// the source.
constexpr DWORD kDigitClass = 0x100;

// One pattern and its layout number; $ stands for the symbol and 1.1 for the amount. The shift by
// one keeps negative layout 0, stored as -1, apart from positive layout 0.
struct LAYOUT {
  const char16_t *text;
  int layout;  // positive n, negative as -1 - n
};
// In ascending order of their texts.
constexpr LAYOUT kLayouts[] = {
    {u"$ -1.1", -1 - 12}, {u"$ 1.1", 2},        {u"$ 1.1-", -1 - 11}, {u"$-1.1", -1 - 2},   {u"$1.1", 0},
    {u"$1.1-", -1 - 3},   {u"($ 1.1)", -1 - 14}, {u"($1.1)", -1 - 0},  {u"(1.1 $)", -1 - 15}, {u"(1.1$)", -1 - 4},
    {u"-$ 1.1", -1 - 9},  {u"-$1.1", -1 - 1},   {u"-1.1 $", -1 - 8},  {u"-1.1$", -1 - 5},   {u"1.1 $", 3},
    {u"1.1 $-", -1 - 10}, {u"1.1$", 1},         {u"1.1$-", -1 - 7},   {u"1.1- $", -1 - 13}, {u"1.1-$", -1 - 6},
};

const char16_t *LayoutText(int layout) {
  for (const LAYOUT &l : kLayouts)
    if (l.layout == layout) return l.text;
  return nullptr;
}

// A locale text up to the capacity; empty when the language gives none.
std::u16string ReadText(IParseTable *language, DWORD type, ULONG capacity) {
  WCHAR buffer[64];
  // One place more than the capacity, for the terminator, but no more than the buffer holds.
  ULONG size = std::min<ULONG>(capacity + 1, 64);
  if (!language || language->GetLocaleInfo(type, buffer, &size) != S_OK) return std::u16string();
  buffer[std::min<ULONG>(size, 63)] = 0;
  return std::u16string(buffer, std::char_traits<char16_t>::length(buffer));
}

// Takes the leading digits and ignores what follows, so "3;0" gives 3. When the text does not
// begin with a digit the result is false and the value stays untouched, which lets callers keep
// their defaults. Growth stops at six digits: "1234567" gives 123456, far from an overflow.
bool ReadInt(IParseTable *language, DWORD type, int *value) {
  std::u16string text = ReadText(language, type, 16);
  if (text.empty() || text[0] < u'0' || text[0] > u'9') return false;
  int n = 0;
  for (size_t i = 0; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
    if (n < 100000) n = n * 10 + (text[i] - u'0');
  *value = n;
  return true;
}

bool IsAlpha(WCHAR c) { return IsLetter(c); }

}  // namespace

// ---- the number parser ----

bool CParseNumber::IsDigit(const WCHAR *text, const DWORD *classes, int i) const {
  if (classes) return (classes[i] & kDigitClass) != 0;
  return text[i] >= u'0' && text[i] <= u'9';
}

// Finds the number that begins at start, together with a sign or brackets next to it. Found covers
// the sign in front too, but the result counts from start: in "-12.50" with start 1, found is 0
// with length 6 and the result is 5. A result of 0 means no number.
int CParseNumber::Delimit(const WCHAR *text, const DWORD *classes, int lowerBound, int end, int start, DWORD forbidden,
                          FOUND &found) const {
  found = FOUND{};
  if (!table || start < 0 || start >= end) return 0;
  auto separator = [&](int i) { return (table->Flags(text[i]) & (decimalMask | groupMask)) != 0; };
  // The next two tests refuse a start inside a number: in "1,234" neither the 3 nor the 2 may
  // begin one, the latter because a separator and a digit stand before it.
  if (start > lowerBound && IsDigit(text, classes, start - 1)) return 0;
  if (start > lowerBound + 1 && separator(start - 1) && IsDigit(text, classes, start - 2)) return 0;
  DWORD flags = 0;
  bool fraction = false;
  int i = start;
  for (; i < end; ++i) {
    if (IsDigit(text, classes, i)) {
      ++(fraction ? found.fractionDigits : found.integerDigits);
      continue;
    }
    DWORD f = table->Flags(text[i]);
    // The first decimal separator opens the fraction; a second one ends the number.
    if ((f & decimalMask) && !fraction) {
      fraction = true;
      continue;
    }
    if ((f & groupMask) && !(f & decimalMask)) {
      flags |= fraction ? kGroupsAfter : kGroupsBefore;
      continue;
    }
    break;
  }
  // A separator that ends the walk belongs to the sentence, not to the number.
  while (i > start && !IsDigit(text, classes, i - 1)) --i;
  if (i == start) return 0;
  int s = start, e = i;
  // A sign set off by a space, as in "- 5", may be a dash of the sentence, so it gets a flag of
  // its own that callers can forbid. A sign directly before the digits is an ordinary one.
  if (s - 2 >= lowerBound && IsSpace(text[s - 1]) && IsSign(text[s - 2])) {
    flags |= kFramed;
    s -= 2;
  } else if (s - 1 >= lowerBound && IsSign(text[s - 1])) {
    flags |= kSigned;
    s -= 1;
  }
  // A sign behind is looked for when none stands directly in front, so "-5-" does not take both.
  if (!(flags & kSigned) && e < end) {
    if (IsSign(text[e])) {
      flags |= kSigned | kSignAfter;
      ++e;
    } else if (text[e] == u')' && s > lowerBound && text[s - 1] == u'(') {
      flags |= kFramed;
      --s;
      ++e;
    } else if (IsSpace(text[e]) && e + 1 < end && IsSign(text[e + 1])) {
      flags |= kSigned | kSignAfter | kSpacedSign;
      e += 2;
    }
  }
  // The caller names the shapes it does not want; one of them makes the whole number fail, not
  // just its sign.
  if (flags & forbidden) return 0;
  found.start = s;
  found.length = e - s;
  found.flags = flags;
  return e - start;
}

// Rewrites the number with ASCII digits and a point for strtod, leaving out group separators. The
// text must begin with the number or its sign or bracket; reading stops at the first character
// that fits neither digits nor separators.
double CParseNumber::ReadValue(const WCHAR *text, const DWORD *classes, int length) const {
  if (!table || length <= 0) return 0.0;
  int i = 0;
  double sign = 1.0;
  if (text[0] == u'(') {
    sign = -1.0;
    ++i;
  } else if (IsSign(text[0])) {
    sign = IsMinus(text[0]) ? -1.0 : 1.0;
    ++i;
  }
  std::string buffer;
  bool decimal = false;
  int groups = 0, leading = -1, inGroup = 0;
  WCHAR groupChar = 0;
  auto digitOf = [&](int k) -> char {
    // Tries the ASCII form first, then the numeric value. A character with neither becomes 0, so
    // the digits around it keep their places.
    WCHAR a = table->NativeToAscii(text[k]);
    if (a >= u'0' && a <= u'9') return static_cast<char>(a);
    double v = table->NumericValue(text[k]);
    return v >= 0 && v <= 9 ? static_cast<char>('0' + static_cast<int>(v)) : '0';
  };
  const int first = i;
  for (; i < length; ++i) {
    if (IsDigit(text, classes, i)) {
      buffer += digitOf(i);
      ++inGroup;
      continue;
    }
    if (decimal) break;
    DWORD f = table->Flags(text[i]);
    if (f & decimalMask) {
      buffer += '.';
      decimal = true;
      continue;
    }
    if (!(f & groupMask)) break;
    if (groups == 0) {
      // The digits before the first separator are remembered because that group may be shorter
      // than the rest, as the 1 in "1,234,567", but not longer than the largest group.
      leading = inGroup;
      groupChar = text[i];
    } else if (!(AllowedGroup(inGroup) && leading <= LargestGroup())) {
      buffer += '.';  // a group separator that cannot be one: the decimal separator
      decimal = true;
    }
    ++groups;
    inGroup = 0;
  }
  // A lone group separator before other than three digits ("1.5 €") is the decimal one.
  if (!decimal && groups > 0 && (inGroup != LastGroup() || leading > LargestGroup())) {
    // The first pass dropped the separator, so the digits are read again with a point in its
    // place. With a point as group separator and groups of three, "1234.567" has four leading
    // digits and gives 1234.567, while "1.234" passes the test and stays 1234.
    buffer.clear();
    for (int k = first; k < i; ++k) buffer += text[k] == groupChar ? '.' : digitOf(k);
  }
  // A sign behind the digits replaces the one in front, so "5-" gives -5.
  if (i < length && IsSign(text[i])) sign = IsMinus(text[i]) ? -1.0 : 1.0;
  return sign * std::strtod(buffer.c_str(), nullptr);
}

// The language's group sizes (3 when it gives none): "12,34,567" in Indian English.
bool CParseNumber::AllowedGroup(int digits) const {
  if (!table || table->GroupCount() == 0) return digits == 3;
  for (int k = 0; k < table->GroupCount(); ++k)
    if (table->GroupSize(k) == digits) return true;
  return false;
}

// Starts from 3, so languages with smaller groups still allow three leading digits.
int CParseNumber::LargestGroup() const {
  int largest = 3;
  if (table)
    for (int k = 0; k < table->GroupCount(); ++k) largest = std::max(largest, table->GroupSize(k));
  return largest;
}

// The size at index 0 is that of the group next to the decimal separator: 3 in "12,34,567", where
// the group before it has 2.
int CParseNumber::LastGroup() const { return table && table->GroupCount() > 0 ? table->GroupSize(0) : 3; }

// ---- the validator ----

HRESULT iNVcurrency::GetName(WCHAR *buffer, int *length) { return CopyName(NumberText(205), buffer, length); }

HRESULT iNVcurrency::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_iNVcurrency;
  return S_OK;
}

HRESULT iNVcurrency::GetErrorText(unsigned code, WCHAR *buffer, int *length) {
  if (code < 100 || code > 102) return E_INVALIDARG;
  // Codes 100 to 102 map to the texts 1500 to 1502.
  return CopyName(NumberText(1400 + code), buffer, length);
}

HRESULT iNVcurrency::SetNumberFlags(IUnknown *object) {
  HRESULT hr = iNumValidate::SetNumberFlags(object);
  // Repeated here and in SetLanguage, so that the parser follows whichever of flags and language
  // was set last.
  SetUp(numberFlags, NF_MONEYDECIMAL, NF_MONEYGROUP);
  return hr;
}

HRESULT iNVcurrency::SetLanguage(IParseTable *next, BOOL sourceSide) try {
  HRESULT hr = iNumValidate::SetLanguage(next, sourceSide);
  if (FAILED(hr) || !next) return hr;
  // The whole symbol, up to 15 characters: "ر.س." and "руб." are symbols too.
  symbol = ReadText(next, LOCALE_SCURRENCY, kMaxSymbol);
  // Defaults for a language that gives no usable values: "1.1 $", "-1.1 $" and two fraction
  // digits.
  positive = 3;
  negative = 8;
  digits = 2;
  if (symbol.empty()) {
    symbol.assign(1, u'\uFF80');
  } else {
    int value = 0;
    // Each value is taken over just within its range, otherwise the default stays. The limits keep
    // the layouts inside the table and the fraction short enough for the buffer in FormatValue.
    if (ReadInt(next, LOCALE_ICURRENCY, &value) && value <= 3) positive = value;
    if (ReadInt(next, LOCALE_INEGCURR, &value) && value <= 15) negative = value;
    if (ReadInt(next, LOCALE_ICURRDIGITS, &value) && value <= 9) digits = value;
  }
  std::u16string decimal = ReadText(next, LOCALE_SMONDECIMALSEP, 8);
  // Just the first character of the separator text is kept.
  monetaryDecimal = decimal.empty() ? u'.' : decimal[0];
  SetUp(numberFlags, NF_MONEYDECIMAL, NF_MONEYGROUP);
  return hr;
} catch (...) {
  return E_OUTOFMEMORY;
}

HRESULT iNVcurrency::SetSourceLanguage(IParseTable *source, BOOL keep) try {
  // Emptied first: an empty source symbol is skipped by the symbol search, so without keep or a
  // source the amounts of the source currency are no longer recognised as such.
  sourceSymbol.clear();
  sourcePositive = sourceNegative = 0;
  if (!keep || !source) return S_OK;
  sourceSymbol = ReadText(source, LOCALE_SCURRENCY, kMaxSymbol);
  int value = 0;
  if (ReadInt(source, LOCALE_ICURRENCY, &value)) sourcePositive = value;
  if (ReadInt(source, LOCALE_INEGCURR, &value)) sourceNegative = value;
  return S_OK;
} catch (...) {
  return E_OUTOFMEMORY;
}

int iNVcurrency::LayoutOf(const std::u16string &layout) {
  const LAYOUT *end = kLayouts + sizeof(kLayouts) / sizeof(kLayouts[0]);
  // The binary search needs kLayouts in ascending code unit order, so a new row has to go in its
  // sorted place. "-1.1 $" is found as -9, which is -1 - 8.
  const LAYOUT *at = std::lower_bound(kLayouts, end, layout,
                                      [](const LAYOUT &l, const std::u16string &t) { return std::u16string(l.text) < t; });
  return at != end && layout == at->text ? at->layout : 0;
}

// Returns 1 for the source's symbol, 2 for the side's own and 0 for none, with the length in
// characters. The source is tried first, so where both languages share a symbol the answer is 1
// and Evaluate accepts the layouts of either.
int iNVcurrency::SymbolEndingAt(const WCHAR *text, int at, int lowerBound, int *length) const {
  for (int which : {1, 2}) {
    const std::u16string &s = which == 1 ? sourceSymbol : symbol;
    int n = static_cast<int>(s.size());
    if (n == 0 || at - n < lowerBound || at - n < 0) continue;
    if (std::char_traits<char16_t>::compare(text + at - n, s.data(), static_cast<size_t>(n)) == 0) {
      *length = n;
      return which;
    }
  }
  *length = 0;
  return 0;
}

// The counterpart for a symbol behind the number, with the same results; here the symbol must end
// by end.
int iNVcurrency::SymbolStartingAt(const WCHAR *text, int at, int end, int *length) const {
  for (int which : {1, 2}) {
    const std::u16string &s = which == 1 ? sourceSymbol : symbol;
    int n = static_cast<int>(s.size());
    if (n == 0 || at < 0 || at + n > end) continue;
    if (std::char_traits<char16_t>::compare(text + at, s.data(), static_cast<size_t>(n)) == 0) {
      *length = n;
      return which;
    }
  }
  *length = 0;
  return 0;
}

HRESULT iNVcurrency::ParseAt(CLIP_NUMBER *clip, unsigned, unsigned *) try {
  if (!clip || !clip->text) return E_POINTER;
  if (!language) return E_FAIL;
  const WCHAR *t = clip->text;
  const int n = clip->length, lb = clip->lowerBound;
  FOUND number;
  // No number here gives S_FALSE; a number without a currency symbol gives E_FAIL further down.
  // Spaced signs and bare brackets are refused because the branches below look for those shapes
  // around the symbol themselves.
  if (!Delimit(t, clip->classes, lb, n, clip->position, kSpacedSign | kFramed, number)) return S_FALSE;
  const int s = number.start, e = number.start + number.length;
  // These helpers answer 0 or false outside the text, so the branches can probe neighbours without
  // checking ranges each time.
  auto at = [&](int i) -> WCHAR { return i >= 0 && i < n ? t[i] : 0; };
  auto space = [&](int i) { return i >= lb && i >= 0 && i < n && IsSpace(t[i]); };
  auto sign = [&](int i) { return i >= lb && i >= 0 && i < n && IsSign(t[i]); };
  int start = -1, end = e, S = 0;
  if (!(number.flags & kSigned)) {
    // Symbol directly before an unsigned number. In "($5)" s is 2 and S is 1, so the bracket at 0
    // and the one at e = 3 widen the match to 0 up to 4; in "-$5" the sign at 0 is taken in.
    if (SymbolEndingAt(t, s, lb, &S)) {
      if (s - S - 1 >= lb && at(s - S - 1) == u'(' && at(e) == u')')
        start = s - S - 1, end = e + 1;
      else if (sign(s - S - 1))
        start = s - S - 1;
      else
        start = s - S;
    } else if (space(s - 1) && SymbolEndingAt(t, s - 1, lb, &S)) {
      if (sign(s - S - 2))
        start = s - S - 2;
      else if (s - S - 2 >= lb && at(s - S - 2) == u'(' && at(e) == u')')
        start = s - S - 2, end = e + 1;
      else
        start = s - S - 1;
    } else if (s - 1 >= lb && at(s - 1) == u'(') {
      // An opening bracket right before the digits must be closed behind the symbol. In "(5 $)" e
      // is 2, the symbol stands at 3 and the bracket at 4, so end becomes 5.
      if (SymbolStartingAt(t, e, n, &S) && at(e + S) == u')')
        start = s - 1, end = e + S + 1;
      else if (space(e) && SymbolStartingAt(t, e + 1, n, &S) && at(e + 1 + S) == u')')
        start = s - 1, end = e + S + 2;
      else
        return E_FAIL;
    } else if (SymbolStartingAt(t, e, n, &S)) {
      start = s;
      end = e + S;
      if (sign(end)) ++end;
    } else if (space(e) && SymbolStartingAt(t, e + 1, n, &S)) {
      start = s;
      end = e + S + 1;
    } else {
      return E_FAIL;
    }
  } else if (!(number.flags & kSignAfter)) {
    // The sign already belongs to the number, so s points at it and just the symbol is looked for:
    // "$ -5", "$-5", "-5 $" or "-5$".
    if (space(s - 1) && SymbolEndingAt(t, s - 1, lb, &S))
      start = s - S - 1;
    else if (SymbolEndingAt(t, s, lb, &S))
      start = s - S;
    else if (space(e) && SymbolStartingAt(t, e + 1, n, &S))
      start = s, end = e + S + 1;
    else if (SymbolStartingAt(t, e, n, &S))
      start = s, end = e + S;
    else
      return E_FAIL;
  } else {
    // Here e lies behind the trailing sign, as in "$5-" or "5- $".
    if (SymbolEndingAt(t, s, lb, &S))
      start = s - S;
    else if (space(s - 1) && SymbolEndingAt(t, s - 1, lb, &S))
      start = s - S - 1;
    else if (space(e) && SymbolStartingAt(t, e + 1, n, &S))
      start = s, end = e + S + 1;
    else if (SymbolStartingAt(t, e, n, &S))
      start = s, end = e + S;
    else
      return E_FAIL;
  }
  if (start < 0 || end > n || end <= start) return E_FAIL;
  // A letter touching the match means that the symbol is part of something longer: with "$" as the
  // symbol, "US$5" is refused because of the S.
  if ((start > 0 && IsAlpha(t[start - 1])) || (end < n && IsAlpha(t[end]))) return E_FAIL;
  clip->match.start = start;
  clip->match.length = end - start;
  std::fill(std::begin(clip->match.marks), std::end(clip->match.marks), WORD(0));
  return S_OK;
} catch (...) {
  return E_FAIL;
}

HRESULT iNVcurrency::Evaluate(NUMBER_SPAN *span, _RESULT_NUMBER *result, _NUMBER_ITEM *) try {
  if (!result) return E_POINTER;
  if (!span || !span->text) return E_POINTER;
  ResetResult(result);
  result->unitText = nullptr;
  result->typeName = NumberText(305);
  result->ev = kValidValue;
  const WCHAR *t = span->text;
  // k and a close in on the bare number from both sides. What is passed on the way goes into
  // layout in front and, in reverse order, into back behind.
  int k = span->match.start, a = span->match.start + span->match.length;
  if (k < 0 || a > span->length || k >= a) return E_INVALIDARG;
  const DWORD *classes = span->classes;
  DWORD format = 0;
  double x = 1.0;
  int which = 0;
  std::u16string layout, back;
  while (k < a && !IsDigit(t, classes, k)) {
    int S = 0;
    if (IsSign(t[k])) {
      layout += u'-';
      x = IsMinus(t[k]) ? -1.0 : 1.0;
      format |= NFF_SIGN;
      ++k;
    } else if (IsSpace(t[k])) {
      layout += u' ';
      ++k;
    } else if (t[k] == u'(' && t[a - 1] == u')') {
      layout += u'(';
      back += u')';
      --a;
      x = -1.0;
      ++k;
    } else if (int w = SymbolStartingAt(t, k, a, &S)) {
      layout += u'$';
      format |= NFF_UNIT;
      which = w;
      k += S;
    } else {
      ++k;
    }
  }
  auto takeSign = [&] {
    if (a > k && IsSign(t[a - 1])) {
      x = IsMinus(t[a - 1]) ? -1.0 : 1.0;
      format |= NFF_SIGN;
      back += u'-';
      --a;
    }
  };
  // Called before and after the symbol, since the sign can stand on either side of it: "5$-" needs
  // the first call, "5-$" the second.
  takeSign();
  int S = 0;
  if (int w = SymbolEndingAt(t, a, k, &S)) {
    a -= S;
    format |= NFF_UNIT;
    which = w;
    back += u'$';
    takeSign();
  }
  if (a > k && IsSpace(t[a - 1])) {
    --a;
    back += u' ';
  }
  // Points into this object's own strings, so the result is valid until a language is set again.
  if (format & NFF_UNIT) result->unitText = which == 1 ? sourceSymbol.c_str() : symbol.c_str();
  // The classes move along with the text to keep their indexes in step. Signs taken off above act
  // through x; one still on the number, as in "5- $", is read by ReadValue.
  double amount = CParseNumber::ReadValue(t + k, classes ? classes + k : nullptr, a - k) * x;
  format |= FormatFlagsOf(numberFlags, t + k, a - k) | 0x1;
  if (k < a && IsSign(t[k])) {
    layout += u'-';
    format |= 0x801;
  }
  layout += u"1.1";
  // Reached for "5- $", where the space hid the sign from takeSign. Layout becomes "1.1-", back
  // holds "$ " and is turned round, which gives "1.1- $" and the value -14.
  if (a > k && IsSign(t[a - 1])) {
    layout += u'-';
    format |= NFF_SIGN;
  }
  layout.append(back.rbegin(), back.rend());
  int value = LayoutOf(layout);
  auto fitsLayouts = [&](int wantPositive, int wantNegative) {
    return value < 0 ? value == -1 - wantNegative : value == wantPositive;
  };
  // An amount in the source's currency may keep the source's layout ("$1.234,56") or take
  // the side's own ("1 234,56 $" in French): both are how translations write it.
  const bool fits = fitsLayouts(positive, negative) || (which == 1 && fitsLayouts(sourcePositive, sourceNegative));
  // A wrong layout is still a success: the amount is delivered, with certainty 0 and the error
  // code in ev.
  if (!fits) result->ev = kLayoutError;
  result->value.kind = NK_REAL;
  result->value.real = amount;
  result->certainty = fits ? 100.0 : 0.0;
  result->formatFlags = format;
  return S_OK;
} catch (...) {
  return E_FAIL;
}

HRESULT iNVcurrency::FormatValue(_RESULT_NUMBER *value, WCHAR *buffer, int *length) try {
  if (!value || !buffer || !length) return E_POINTER;
  int pos = positive, neg = negative;
  std::u16string sign = symbol;
  if ((value->formatFlags & NFF_UNIT) && value->unitText && !sourceSymbol.empty() && sourceSymbol != value->unitText) {
    pos = sourcePositive;
    neg = sourceNegative;
    sign = sourceSymbol;
  }
  // The amount keeps its own currency: the symbol it was written with.
  if ((value->formatFlags & NFF_UNIT) && value->unitText && *value->unitText) sign = value->unitText;
  double amount;
  if (value->value.kind == NK_REAL)
    amount = value->value.real;
  else if (value->value.kind == NK_INTEGER)
    amount = value->value.integer;
  else
    return E_INVALIDARG;
  // The row brings its own minus or brackets, so the sign picks the row and the amount itself is
  // written without one.
  const char16_t *row = amount < 0 ? LayoutText(-1 - neg) : LayoutText(pos);
  amount = std::fabs(amount);
  std::u16string out;
  if (row) {
    bool integerDone = false;
    // The first 1 of the row is replaced by the whole part, the second by the fraction. With
    // layout 8, two digits, a decimal comma and the symbol €, -1234.5 becomes "-1234,50 €"; groups
    // are not separated.
    for (const char16_t *p = row; *p; ++p) {
      if (*p == u'$') {
        out += sign;
      } else if (*p == u'.') {
        if (digits > 0) out += monetaryDecimal;  // no fraction digits: no separator
      } else if (*p == u'1') {
        char temp[64];
        if (!integerDone) {
          std::snprintf(temp, sizeof temp, "%.0f", std::floor(amount));
          integerDone = true;
        } else {
          // The small addend makes up for binary rounding: 0.29 * 100 can come out just under 29
          // and would be cut to 28. Further digits are cut, not rounded, so 1.999 is written with
          // 1 and 99.
          double fraction = (amount - std::floor(amount) + 0.000000001) * std::pow(10.0, digits);
          std::snprintf(temp, sizeof temp, "%0*lld", digits, static_cast<long long>(fraction));
          // With a width of 0 the format would still print a 0 directly behind the whole part.
          if (digits == 0) temp[0] = 0;
        }
        for (const char *q = temp; *q; ++q) out += static_cast<char16_t>(*q);
      } else {
        out += *p;
      }
    }
  }
  // On entry length is the room including the terminator, on return the number of characters
  // without it. A longer text is cut and still counts as success.
  int capacity = *length - 1;
  if (capacity < 0) return E_POINTER;
  int n = std::min(capacity, static_cast<int>(out.size()));
  std::memcpy(buffer, out.data(), static_cast<size_t>(n) * sizeof(WCHAR));
  buffer[n] = 0;
  *length = n;
  return S_OK;
} catch (...) {
  return E_FAIL;
}
