// Case mapping of USER's character functions and the lstr* string routines.
#include <string>
#include <unicode/uchar.h>
#include <win32/error.h>
#include <win32/nls.h>

namespace {

// One UTF-16 unit at a time, as Windows does: simple (length-keeping) case mapping.
char16_t Upper(char16_t c) {
  // ASCII is mapped without ICU: 'a' (0x61) minus 32 gives 'A' (0x41).
  if (c < 0x80) return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
  // Half of a surrogate pair has no case of its own and passes through.
  if (c >= 0xD800 && c <= 0xDFFF) return c;
  const UChar32 u = u_toupper(c);
  // A mapping beyond 0xFFFF would need two units, so the character stays as it is.
  return u <= 0xFFFF ? static_cast<char16_t>(u) : c;
}

char16_t Lower(char16_t c) {
  if (c < 0x80) return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
  if (c >= 0xD800 && c <= 0xDFFF) return c;
  const UChar32 u = u_tolower(c);
  return u <= 0xFFFF ? static_cast<char16_t>(u) : c;
}

// A value below 0x10000 is a character carried in the pointer: 0x0061 passed to CharUpperW comes
// back as 0x0041, with no memory read.
bool IsSingleChar(LPCWSTR p) { return (reinterpret_cast<UINT_PTR>(p) >> 16) == 0; }

template <char16_t (*Map)(char16_t)>
LPWSTR MapInPlace(LPWSTR text) {
  if (IsSingleChar(text)) {
    const auto c = static_cast<char16_t>(reinterpret_cast<UINT_PTR>(text));
    return reinterpret_cast<LPWSTR>(static_cast<UINT_PTR>(Map(c)));
  }
  for (LPWSTR p = text; *p; ++p) *p = Map(*p);
  return text;
}

// A character and what belongs to it: a surrogate pair, then combining marks.
bool Continues(const char16_t *p) {
  // For 'e' followed by U+0301 this is true at the mark, so CharNextW steps over both units and
  // CharPrevW lands on the 'e'.
  if (*p >= 0xDC00 && *p <= 0xDFFF) return true;
  const int8_t type = u_charType(*p);
  return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK;
}

}  // namespace

LPWSTR CharUpperW(LPWSTR text) { return text ? MapInPlace<Upper>(text) : nullptr; }
LPWSTR CharLowerW(LPWSTR text) { return text ? MapInPlace<Lower>(text) : nullptr; }

DWORD CharUpperBuffW(LPWSTR text, DWORD length) {
  if (!text) return 0;
  // The length rules here: embedded nulls do not stop the loop and no terminator is needed.
  for (DWORD i = 0; i < length; ++i) text[i] = Upper(text[i]);
  return length;
}

DWORD CharLowerBuffW(LPWSTR text, DWORD length) {
  if (!text) return 0;
  for (DWORD i = 0; i < length; ++i) text[i] = Lower(text[i]);
  return length;
}

LPWSTR CharNextW(LPCWSTR current) {
  // At the terminator the pointer stays put, so a caller's loop cannot step past the end.
  if (!current || !*current) return const_cast<LPWSTR>(current);
  const char16_t *p = current + 1;
  while (*p && Continues(p)) ++p;
  return const_cast<LPWSTR>(p);
}

LPWSTR CharPrevW(LPCWSTR start, LPCWSTR current) {
  if (!start || !current || current <= start) return const_cast<LPWSTR>(start);
  const char16_t *p = current - 1;
  while (p > start && Continues(p)) --p;
  return const_cast<LPWSTR>(p);
}

namespace qv::nls {
char16_t SimpleUpper(char16_t c) { return Upper(c); }
char16_t SimpleLower(char16_t c) { return Lower(c); }
}  // namespace qv::nls

int lstrlenW(LPCWSTR s) { return s ? static_cast<int>(std::char_traits<char16_t>::length(s)) : 0; }

LPWSTR lstrcpyW(LPWSTR dst, LPCWSTR src) {
  if (!dst || !src) return nullptr;
  // The extra unit is the terminator; the two buffers must not overlap.
  std::char_traits<char16_t>::copy(dst, src, std::char_traits<char16_t>::length(src) + 1);
  return dst;
}

// Copies at most count - 1 characters and always terminates.
LPWSTR lstrcpynW(LPWSTR dst, LPCWSTR src, int count) {
  // A count of 0 writes nothing, not even a terminator, and returns dst.
  if (!dst || !src || count <= 0) return count == 0 ? dst : nullptr;
  int i = 0;
  // With count 4, "hello" becomes "hel" plus the terminator.
  for (; i < count - 1 && src[i]; ++i) dst[i] = src[i];
  dst[i] = 0;
  return dst;
}

LPWSTR lstrcatW(LPWSTR dst, LPCWSTR src) {
  if (!dst || !src) return nullptr;
  lstrcpyW(dst + std::char_traits<char16_t>::length(dst), src);
  return dst;
}
