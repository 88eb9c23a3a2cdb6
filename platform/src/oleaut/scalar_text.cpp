// Scalar variants to and from English text: numbers, BOOL, DATE, CY, DECIMAL.
#include <cinttypes>
#include <cstdio>
#include "oleaut/internal.h"

namespace qv::oleaut {
namespace {

// Widens byte by byte, which is right only for 7-bit text such as the digits and minus sign
// printed below.
std::u16string Ascii(const char *text) {
  std::u16string out;
  for (; *text; ++text) out += static_cast<char16_t>(*text);
  return out;
}

std::u16string SignedText(int64_t value) {
  // The longest result, -9223372036854775808, takes 20 characters and a terminator.
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%" PRId64, value);
  return Ascii(buffer);
}

std::u16string UnsignedText(uint64_t value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%" PRIu64, value);
  return Ascii(buffer);
}

bool IsSpace(OLECHAR c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// Whether the text, less surrounding spaces, is `word` in any case (word is upper case).
bool IsWord(const OLECHAR *text, size_t length, const char16_t *word) {
  size_t begin = 0, end = length;
  while (begin < end && IsSpace(text[begin])) ++begin;
  while (end > begin && IsSpace(text[end - 1])) --end;
  // Folds only the letters a to z, by subtracting 32, and stops at the first difference or when
  // the text runs out before the word.
  size_t i = 0;
  for (; word[i]; ++i) {
    if (begin + i >= end) return false;
    OLECHAR c = text[begin + i];
    if (c >= u'a' && c <= u'z') c = static_cast<OLECHAR>(c - 32);
    if (c != word[i]) return false;
  }
  // The trimmed text must end where the word does, so "TRUEX" does not match "TRUE".
  return begin + i == end;
}

}  // namespace

// Formats by type without going through Number, except for currency and decimals. NULL, errors,
// objects and arrays give a type mismatch, and EMPTY becomes an empty string.
HRESULT TextOf(const VARIANT &v, USHORT flags, std::u16string *out) {
  switch (v.vt) {
    case VT_EMPTY: out->clear(); return S_OK;
    case VT_BOOL:
      // Either flag selects the English words; without them a BOOL prints as its integer value, -1
      // or 0.
      if (flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL)) {
        *out = v.boolVal ? u"True" : u"False";
      } else {
        *out = v.boolVal ? u"-1" : u"0";
      }
      return S_OK;
    case VT_I1: *out = SignedText(static_cast<int8_t>(v.cVal)); return S_OK;
    case VT_UI1: *out = UnsignedText(v.bVal); return S_OK;
    case VT_I2: *out = SignedText(v.iVal); return S_OK;
    case VT_UI2: *out = UnsignedText(v.uiVal); return S_OK;
    case VT_I4: *out = SignedText(v.lVal); return S_OK;
    case VT_INT: *out = SignedText(v.intVal); return S_OK;
    case VT_UI4: *out = UnsignedText(v.ulVal); return S_OK;
    case VT_UINT: *out = UnsignedText(v.uintVal); return S_OK;
    case VT_I8: *out = SignedText(v.llVal); return S_OK;
    case VT_UI8: *out = UnsignedText(v.ullVal); return S_OK;
    case VT_R4: *out = RealText(v.fltVal, 7); return S_OK;
    case VT_R8: *out = RealText(v.dblVal, 15); return S_OK;
    case VT_DATE:
      if (!IsValidDate(v.date)) return E_INVALIDARG;
      *out = DateText(v.date);
      return S_OK;
    case VT_CY:
    case VT_DECIMAL: {
      Number n;
      // NumberOf yields the Exact kind for both of these types, so n.exact is filled in whenever
      // it succeeds. A malformed DECIMAL returns its error here.
      const HRESULT hr = NumberOf(v, &n);
      if (FAILED(hr)) return hr;
      *out = DecimalText(n.exact);
      return S_OK;
    }
    default:
      return DISP_E_TYPEMISMATCH;
  }
}

HRESULT TextToVariant(const OLECHAR *text, size_t length, VARTYPE vt, VARIANT *out) {
  // A null BSTR is a valid empty string, so the parsers see length 0 whatever count was passed.
  if (!text) length = 0;
  if (vt == VT_DATE) {
    double date = 0;
    // Text that is no date is a type mismatch; text that parses to a date outside the valid range
    // is an overflow.
    if (!ParseDate(text, length, &date)) return DISP_E_TYPEMISMATCH;
    if (!IsValidDate(date)) return DISP_E_OVERFLOW;
    VariantInit(out);
    out->vt = VT_DATE;
    out->date = date;
    return S_OK;
  }
  // The words are tried first. Other text falls through to the number parser, so "2" becomes true
  // through the nonzero test in NumberToVariant.
  if (vt == VT_BOOL && length) {
    const bool yes = IsWord(text, length, u"TRUE") || IsWord(text, length, u"#TRUE#");
    if (yes || IsWord(text, length, u"FALSE") || IsWord(text, length, u"#FALSE#")) {
      VariantInit(out);
      out->vt = VT_BOOL;
      out->boolVal = yes ? VARIANT_TRUE : VARIANT_FALSE;
      return S_OK;
    }
  }
  Number n;
  // ParseNumber fills only n.exact, so the kind has to be set by hand. Parsing to an exact decimal
  // keeps text such as "0.1" from passing through a binary double on its way to CY or DECIMAL.
  n.kind = Number::Exact;
  if (!ParseNumber(text, length, &n.exact)) return DISP_E_TYPEMISMATCH;
  return NumberToVariant(n, vt, out);
}

}  // namespace qv::oleaut
