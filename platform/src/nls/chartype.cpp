// Character types (GetStringTypeW, IsCharAlphaW, ...) from the Unicode character database.
#include <string>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <win32/error.h>
#include <win32/nls.h>

namespace {

// Translates ICU's Unicode properties into the Windows character-type bits. GetStringTypeW checks
// its arguments, picks one of three classifiers by info_type and runs it on each UTF-16 unit, so a
// surrogate pair is classified as two separate halves. The IsChar functions test bits of the first
// classifier's result.
bool IsCategory(UChar32 c, uint32_t mask) { return (U_GET_GC_MASK(c) & mask) != 0; }

WORD Ctype1(UChar32 c) {
  WORD t = 0;
  const int8_t type = u_charType(c);
  // Unassigned characters give 0, without even C1_DEFINED.
  if (type == U_UNASSIGNED) return 0;
  t |= C1_DEFINED;
  // A titlecase letter such as U+01C5 gets both the upper and the lower bit.
  if (type == U_UPPERCASE_LETTER || type == U_TITLECASE_LETTER) t |= C1_UPPER;
  if (type == U_LOWERCASE_LETTER || type == U_TITLECASE_LETTER) t |= C1_LOWER;
  const int numeric = u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE);
  // Bits can combine: superscript two (U+00B2) has a digit value and is an "other number", so it
  // gets C1_DIGIT here and C1_PUNCT below.
  if (numeric == U_NT_DECIMAL || numeric == U_NT_DIGIT) t |= C1_DIGIT;
  if (u_isUWhiteSpace(c)) t |= C1_SPACE;
  if (IsCategory(c, U_GC_P_MASK | U_GC_S_MASK) || type == U_OTHER_NUMBER) t |= C1_PUNCT;
  if (type == U_CONTROL_CHAR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR) t |= C1_CNTRL;
  if (u_isblank(c)) t |= C1_BLANK;
  if (u_isxdigit(c)) t |= C1_XDIGIT;
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) t |= C1_ALPHA;
  return t;
}

WORD Ctype2(UChar32 c) {
  // Must come first, because ICU reports a default direction even for unassigned characters.
  if (u_charType(c) == U_UNASSIGNED) return C2_NOTAPPLICABLE;
  switch (u_charDirection(c)) {
    case U_LEFT_TO_RIGHT: return C2_LEFTTORIGHT;
    case U_RIGHT_TO_LEFT:
    case U_RIGHT_TO_LEFT_ARABIC: return C2_RIGHTTOLEFT;
    case U_EUROPEAN_NUMBER: return C2_EUROPENUMBER;
    case U_EUROPEAN_NUMBER_SEPARATOR: return C2_EUROPESEPARATOR;
    case U_EUROPEAN_NUMBER_TERMINATOR: return C2_EUROPETERMINATOR;
    case U_ARABIC_NUMBER: return C2_ARABICNUMBER;
    case U_COMMON_NUMBER_SEPARATOR: return C2_COMMONSEPARATOR;
    case U_BLOCK_SEPARATOR: return C2_BLOCKSEPARATOR;
    case U_SEGMENT_SEPARATOR: return C2_SEGMENTSEPARATOR;
    case U_WHITE_SPACE_NEUTRAL: return C2_WHITESPACE;
    case U_OTHER_NEUTRAL: return C2_OTHERNEUTRAL;
    // Directions without a Windows class, such as non-spacing marks and embedding controls, end
    // here.
    default: return C2_NOTAPPLICABLE;
  }
}

WORD Ctype3(UChar32 c) {
  // Surrogate halves return at once and carry no other bit.
  if (c >= 0xD800 && c <= 0xDBFF) return C3_HIGHSURROGATE;
  if (c >= 0xDC00 && c <= 0xDFFF) return C3_LOWSURROGATE;
  const int8_t type = u_charType(c);
  if (type == U_UNASSIGNED) return C3_NOTAPPLICABLE;
  WORD t = 0;
  if (type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK) t |= C3_NONSPACING;
  if (u_hasBinaryProperty(c, UCHAR_DIACRITIC)) t |= C3_DIACRITIC;
  if (u_getIntPropertyValue(c, UCHAR_INDIC_SYLLABIC_CATEGORY) == U_INSC_VOWEL_DEPENDENT) t |= C3_VOWELMARK;
  if (IsCategory(c, U_GC_S_MASK)) t |= C3_SYMBOL;
  // uscript_hasScript also honours script extensions, so the prolonged sound mark U+30FC gets both
  // the katakana and the hiragana bit.
  if (uscript_hasScript(c, USCRIPT_KATAKANA)) t |= C3_KATAKANA;
  if (uscript_hasScript(c, USCRIPT_HIRAGANA)) t |= C3_HIRAGANA;
  // Narrow counts as half width and wide as full width; neutral and ambiguous characters get
  // neither bit.
  const int width = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
  if (width == U_EA_HALFWIDTH || width == U_EA_NARROW) t |= C3_HALFWIDTH;
  if (width == U_EA_FULLWIDTH || width == U_EA_WIDE) t |= C3_FULLWIDTH;
  if (u_hasBinaryProperty(c, UCHAR_IDEOGRAPHIC)) t |= C3_IDEOGRAPH;
  if (c == 0x0640) t |= C3_KASHIDA;
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) t |= C3_ALPHA;
  return t;
}

}  // namespace

BOOL GetStringTypeW(DWORD info_type, LPCWSTR src, int src_len, LPWORD types) {
  // Equal pointers are refused because the results would overwrite the text while it is being
  // read.
  if (!src || !types || src_len == 0 || src_len < -1 || static_cast<const void *>(src) == types) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  WORD (*classify)(UChar32);
  switch (info_type) {
    case CT_CTYPE1: classify = Ctype1; break;
    case CT_CTYPE2: classify = Ctype2; break;
    case CT_CTYPE3: classify = Ctype3; break;
    default:
      SetLastError(ERROR_INVALID_FLAGS);
      return FALSE;
  }
  // Windows includes the terminator of a null-terminated string.
  const size_t n = src_len == -1 ? std::char_traits<char16_t>::length(src) + 1 : static_cast<size_t>(src_len);
  // types needs room for n words: "ab" with length -1 fills three, the last for the terminator.
  for (size_t i = 0; i < n; ++i) types[i] = classify(src[i]);
  return TRUE;
}

// The locale has no influence on the result.
BOOL GetStringTypeExW(LCID, DWORD info_type, LPCWSTR src, int src_len, LPWORD types) {
  return GetStringTypeW(info_type, src, src_len, types);
}

BOOL IsCharAlphaW(WCHAR c) { return (Ctype1(c) & C1_ALPHA) != 0; }
BOOL IsCharAlphaNumericW(WCHAR c) { return (Ctype1(c) & (C1_ALPHA | C1_DIGIT)) != 0; }
BOOL IsCharUpperW(WCHAR c) { return (Ctype1(c) & C1_UPPER) != 0; }
BOOL IsCharLowerW(WCHAR c) { return (Ctype1(c) & C1_LOWER) != 0; }
BOOL IsCharSpaceW(WCHAR c) { return (Ctype1(c) & C1_SPACE) != 0; }
