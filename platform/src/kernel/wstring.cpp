// The wide C run-time string and number routines over char16_t, with the Windows CRT's rules.
#include <win32/wstring.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "kernel/crtlocale.h"

namespace {

// Folds ASCII letters only. Other characters pass unchanged, so the case-blind comparisons and
// case conversions below treat accented letters as they stand.
char16_t FoldLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }
char16_t FoldUpper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

int Sign(int d) { return (d > 0) - (d < 0); }

// The loop ends before comparing with the set's terminator, so a null character is never a member.
// wcscspn therefore has to test for the end of its string itself.
bool InSet(char16_t c, const char16_t *set) {
  for (; *set; ++set)
    if (*set == c) return true;
  return false;
}

// The "C" locale's white space; the CRT skips it before a number.
bool IsSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// 99 is above every allowed base, so a test of the form `value < base` stops at any non-digit, the
// terminator included.
int DigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'z') return c - u'a' + 10;
  if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
  return 99;
}

void SetEnd(char16_t **end, const char16_t *at) {
  if (end) *end = const_cast<char16_t *>(at);
}

// The magnitude and sign of a parsed integer; `overflow` when it exceeded `limit`.
struct Parsed {
  unsigned long long magnitude = 0;
  bool negative = false;
  bool overflow = false;
};

// Parses the CRT's integer syntax; magnitudes above `limit` saturate. Returns false
// (with *end = s) when there is no number.
bool ParseInteger(const char16_t *s, char16_t **end, int base, unsigned long long limit, Parsed &out) {
  // Set before anything can fail, so each early return leaves *end at the start of the input.
  SetEnd(end, s);
  if (!s || base < 0 || base == 1 || base > 36) {
    errno = EINVAL;
    return false;
  }
  const char16_t *p = s;
  while (IsSpace(*p)) ++p;
  // Takes one sign at most; in "+-5" the '-' is then no digit and there is no number.
  if (*p == u'-' || *p == u'+') out.negative = (*p++ == u'-');
  // "0x" counts as a prefix only with a hex digit after it. Otherwise, as in "0xg", the number is
  // just "0" and *end points at the 'x'. The left-to-right tests never read past the terminator.
  const bool hex_prefix = p[0] == u'0' && (p[1] == u'x' || p[1] == u'X') && DigitValue(p[2]) < 16;
  // Base 0 takes the base from the text: "0x1F" is 16, "017" is 8 and "12" is 10.
  if (base == 0) base = hex_prefix ? 16 : (p[0] == u'0' ? 8 : 10);
  if (base == 16 && hex_prefix) p += 2;
  const char16_t *digits = p;
  for (int d; (d = DigitValue(*p)) < base; ++p) {
    // Digits after an overflow are still consumed, so *end lands behind the whole number.
    if (out.overflow) continue;
    // Checks before multiplying so the magnitude cannot wrap. With a limit of 4294967295 in base
    // 10, 429496729 may take a 5, but a 6 lowers the bound to 429496728 and overflows.
    if (out.magnitude > (limit - d) / base) {
      out.overflow = true;
      out.magnitude = limit;
    } else {
      out.magnitude = out.magnitude * base + d;
    }
  }
  // No digits: *end still points at the start, before any white space or sign, and errno is left
  // alone.
  if (p == digits) return false;
  SetEnd(end, p);
  return true;
}

long long ToSigned(const char16_t *s, char16_t **end, int base, long long min, long long max) {
  Parsed r;
  // The negative range reaches one further than the positive. Parsing runs against the larger
  // bound and the sign then picks the real one: for 32 bits "-2147483648" is accepted, while
  // "2147483648" gives 2147483647 and ERANGE.
  const auto negative_limit = static_cast<unsigned long long>(max) + 1;
  if (!ParseInteger(s, end, base, negative_limit, r)) return 0;
  const unsigned long long limit = r.negative ? negative_limit : static_cast<unsigned long long>(max);
  if (r.overflow || r.magnitude > limit) {
    errno = ERANGE;
    return r.negative ? min : max;
  }
  // Negated as unsigned, so a magnitude of 2^63 becomes LLONG_MIN without signed overflow.
  return r.negative ? static_cast<long long>(0 - r.magnitude) : static_cast<long long>(r.magnitude);
}

// As the CRT, a '-' negates an unsigned result in its own width ("-1" is the maximum).
unsigned long long ToUnsigned(const char16_t *s, char16_t **end, int base, unsigned long long max) {
  Parsed r;
  if (!ParseInteger(s, end, base, max, r)) return 0;
  if (r.overflow) {
    errno = ERANGE;
    return max;
  }
  // The mask cuts the 64-bit negation to the width of the result: "-2" with a 32-bit maximum gives
  // 4294967294.
  return r.negative ? (0 - r.magnitude) & max : r.magnitude;
}

// Digits of `magnitude` in `radix`, after a '-' when `negative`.
char16_t *ToText(unsigned long long magnitude, bool negative, char16_t *buffer, int radix) {
  if (!buffer) {
    errno = EINVAL;
    return buffer;
  }
  if (radix < 2 || radix > 36) {
    errno = EINVAL;
    buffer[0] = 0;
    return buffer;
  }
  char16_t digits[64];
  int n = 0;
  // Runs at least once, so that 0 gives "0".
  do {
    const int d = static_cast<int>(magnitude % radix);
    digits[n++] = static_cast<char16_t>(d < 10 ? u'0' + d : u'a' + d - 10);
    magnitude /= radix;
  } while (magnitude);
  char16_t *out = buffer;
  if (negative) *out++ = u'-';
  while (n) *out++ = digits[--n];
  *out = 0;
  return buffer;
}

// Signed forms print a '-' only in base 10; other bases show the bits.
char16_t *SignedToText(long long value, unsigned long long mask, char16_t *buffer, int radix) {
  const bool negative = radix == 10 && value < 0;
  // The mask removes the sign extension from a 32-bit value held in 64 bits: _itow of -1 in radix
  // 16 gives "ffffffff", not sixteen digits, and in radix 10 "-1".
  const unsigned long long bits = static_cast<unsigned long long>(value) & mask;
  return ToText(negative ? 0 - static_cast<unsigned long long>(value) : bits, negative, buffer, radix);
}

// A character that can continue a floating-point number; anything else ends it.
bool IsFloatChar(char16_t c) {
  // Deliberately wide: letters cover exponents, hex floats, "inf" and "nan(...)", and strtod_l
  // decides where the number really ends. Only ASCII is admitted, so wcstod can narrow each unit
  // to a char without loss.
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'.' ||
         c == u'+' || c == u'-' || c == u'(' || c == u')' || c == u'_';
}

}  // namespace

size_t wcslen(const char16_t *s) {
  const char16_t *p = s;
  while (*p) ++p;
  return static_cast<size_t>(p - s);
}

size_t wcsnlen(const char16_t *s, size_t max) {
  // The bound is tested before the read, so s[max] is never touched and s may be unterminated.
  size_t n = 0;
  while (n < max && s[n]) ++n;
  return n;
}

char16_t *wcscpy(char16_t *dst, const char16_t *src) {
  char16_t *d = dst;
  while ((*d++ = *src++)) {
  }
  return dst;
}

// Fills what is left of the n units with nulls, but writes no terminator when src has n or more:
// "abc" with n 2 leaves just 'a' and 'b'.
char16_t *wcsncpy(char16_t *dst, const char16_t *src, size_t n) {
  size_t i = 0;
  for (; i < n && src[i]; ++i) dst[i] = src[i];
  for (; i < n; ++i) dst[i] = 0;
  return dst;
}

char16_t *wcscat(char16_t *dst, const char16_t *src) {
  wcscpy(dst + wcslen(dst), src);
  return dst;
}

// Always terminates, so dst needs room for up to n units plus one after its present text.
char16_t *wcsncat(char16_t *dst, const char16_t *src, size_t n) {
  char16_t *d = dst + wcslen(dst);
  for (size_t i = 0; i < n && src[i]; ++i) *d++ = src[i];
  *d = 0;
  return dst;
}

int wcscpy_s(char16_t *dst, size_t capacity, const char16_t *src) {
  // wcsncpy_s accepts a null source when the count is 0; passing 1 makes it report EINVAL.
  return wcsncpy_s(dst, capacity, src, src ? wcslen(src) : 1);
}

int wcsncpy_s(char16_t *dst, size_t capacity, const char16_t *src, size_t count) {
  if (!dst || capacity == 0) return errno = EINVAL;
  // Emptied first, so each error return below leaves an empty string behind.
  dst[0] = 0;
  if (!src) return count == 0 ? 0 : (errno = EINVAL);
  size_t n = wcsnlen(src, count);
  int result = 0;
  // Equal is already too long because of the terminator. With capacity 4, "abcd" fails with ERANGE
  // and an empty dst, while a count of _TRUNCATE stores "abc" and returns STRUNCATE.
  if (n >= capacity) {
    if (count != _TRUNCATE) return errno = ERANGE;
    n = capacity - 1;
    result = STRUNCATE;
  }
  for (size_t i = 0; i < n; ++i) dst[i] = src[i];
  dst[n] = 0;
  return result;
}

int wcscat_s(char16_t *dst, size_t capacity, const char16_t *src) {
  if (!dst || capacity == 0) return errno = EINVAL;
  const size_t used = wcsnlen(dst, capacity);
  // No terminator within the capacity means dst holds no string to append to.
  if (!src || used == capacity) {
    dst[0] = 0;
    return errno = EINVAL;
  }
  // At least one unit remains here. On failure wcsncpy_s clears only the tail it was given, so the
  // whole of dst is emptied afterwards.
  if (wcsncpy_s(dst + used, capacity - used, src, wcslen(src)) != 0) {
    dst[0] = 0;
    return errno = ERANGE;
  }
  return 0;
}

int wcscmp(const char16_t *a, const char16_t *b) { return wcsncmp(a, b, SIZE_MAX); }

// Compares UTF-16 units by value and returns exactly -1, 0 or 1. The units widen to int, so their
// difference can be negative.
int wcsncmp(const char16_t *a, const char16_t *b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return Sign(a[i] - b[i]);
    if (!a[i]) break;
  }
  return 0;
}

int _wcsicmp(const char16_t *a, const char16_t *b) { return _wcsnicmp(a, b, SIZE_MAX); }

int _wcsnicmp(const char16_t *a, const char16_t *b, size_t n) {
  // Comes before the null check, so null pointers with n 0 compare equal without an error.
  if (n == 0) return 0;
  if (!a || !b) {
    errno = EINVAL;
    return _NLSCMPERROR;
  }
  for (size_t i = 0; i < n; ++i) {
    const char16_t ca = FoldLower(a[i]), cb = FoldLower(b[i]);
    if (ca != cb) return Sign(ca - cb);
    if (!ca) break;
  }
  return 0;
}

char16_t *wcschr(const char16_t *s, char16_t c) {
  for (;; ++s) {
    // Tested before the terminator, so searching for 0 finds the end of the string; wcsrchr keeps
    // the same order.
    if (*s == c) return const_cast<char16_t *>(s);
    if (!*s) return nullptr;
  }
}

char16_t *wcsrchr(const char16_t *s, char16_t c) {
  const char16_t *found = nullptr;
  for (;; ++s) {
    if (*s == c) found = s;
    if (!*s) return const_cast<char16_t *>(found);
  }
}

char16_t *wcsstr(const char16_t *s, const char16_t *find) {
  if (!*find) return const_cast<char16_t *>(s);
  for (; *s; ++s) {
    // A terminator in s cannot equal a non-null unit of find, so the comparison stops at the end
    // of s.
    size_t i = 0;
    while (find[i] && s[i] == find[i]) ++i;
    if (!find[i]) return const_cast<char16_t *>(s);
  }
  return nullptr;
}

char16_t *wcspbrk(const char16_t *s, const char16_t *set) {
  s += wcscspn(s, set);
  return *s ? const_cast<char16_t *>(s) : nullptr;
}

size_t wcsspn(const char16_t *s, const char16_t *set) {
  size_t n = 0;
  while (s[n] && InSet(s[n], set)) ++n;
  return n;
}

size_t wcscspn(const char16_t *s, const char16_t *set) {
  size_t n = 0;
  while (s[n] && !InSet(s[n], set)) ++n;
  return n;
}

// The copy comes from malloc and belongs to the caller, who must free it.
char16_t *_wcsdup(const char16_t *s) {
  if (!s) return nullptr;
  const size_t bytes = (wcslen(s) + 1) * sizeof(char16_t);
  auto *copy = static_cast<char16_t *>(malloc(bytes));
  if (!copy) {
    errno = ENOMEM;
    return nullptr;
  }
  memcpy(copy, s, bytes);
  return copy;
}

char16_t *_wcslwr(char16_t *s) {
  if (!s) errno = EINVAL;
  for (char16_t *p = s; p && *p; ++p) *p = FoldLower(*p);
  return s;
}

char16_t *_wcsupr(char16_t *s) {
  if (!s) errno = EINVAL;
  for (char16_t *p = s; p && *p; ++p) *p = FoldUpper(*p);
  return s;
}

// Splits the string in place and keeps its position in *context alone, so separate scans do not
// disturb each other. Pass s on the first call and null after that.
char16_t *wcstok_s(char16_t *s, const char16_t *delims, char16_t **context) {
  if (!delims || !context || (!s && !*context)) {
    errno = EINVAL;
    return nullptr;
  }
  char16_t *p = s ? s : *context;
  // Skipping the leading delimiters means a run of them never yields an empty token: "a,,b" split
  // at ',' gives "a", "b" and then null.
  p += wcsspn(p, delims);
  if (!*p) {
    *context = p;
    return nullptr;
  }
  char16_t *token = p;
  p += wcscspn(p, delims);
  // Ends the token by overwriting its delimiter and steps past it. At the end of the string p
  // stays on the terminator, so the next call finds nothing.
  if (*p) *p++ = 0;
  *context = p;
  return token;
}

LONG wcstol(const char16_t *s, char16_t **end, int base) {
  return static_cast<LONG>(ToSigned(s, end, base, INT32_MIN, INT32_MAX));
}

ULONG wcstoul(const char16_t *s, char16_t **end, int base) {
  return static_cast<ULONG>(ToUnsigned(s, end, base, UINT32_MAX));
}

long long wcstoll(const char16_t *s, char16_t **end, int base) { return ToSigned(s, end, base, LLONG_MIN, LLONG_MAX); }

unsigned long long wcstoull(const char16_t *s, char16_t **end, int base) {
  return ToUnsigned(s, end, base, ULLONG_MAX);
}

long long _wcstoi64(const char16_t *s, char16_t **end, int base) { return wcstoll(s, end, base); }
unsigned long long _wcstoui64(const char16_t *s, char16_t **end, int base) { return wcstoull(s, end, base); }

double wcstod(const char16_t *s, char16_t **end) {
  SetEnd(end, s);
  if (!s) {
    errno = EINVAL;
    return 0;
  }
  // strtod reads the number from an ASCII copy of the characters that can form one.
  const char16_t *p = s;
  while (IsSpace(*p)) ++p;
  size_t n = 0;
  while (IsFloatChar(p[n])) ++n;
  char small[128];
  // Fewer than 128 characters leave room for the terminator on the stack; a longer run goes to the
  // heap.
  char *text = n < sizeof small ? small : static_cast<char *>(malloc(n + 1));
  if (!text) {
    errno = ENOMEM;
    return 0;
  }
  for (size_t i = 0; i < n; ++i) text[i] = static_cast<char>(p[i]);
  text[n] = 0;
  char *stop = text;
  const double value = strtod_l(text, &stop, qv::kernel::CLocale());
  // The copy has one byte for each unit, so an offset in it is also the offset in the input. If
  // nothing was parsed, *end keeps its value from the top, ahead of the white space.
  if (stop != text) SetEnd(end, p + (stop - text));
  if (text != small) free(text);
  return value;
}

// Out-of-range text clamps to INT_MIN or INT_MAX and sets ERANGE, since ToSigned does the work.
int _wtoi(const char16_t *s) { return static_cast<int>(ToSigned(s, nullptr, 10, INT_MIN, INT_MAX)); }
LONG _wtol(const char16_t *s) { return wcstol(s, nullptr, 10); }
long long _wtoi64(const char16_t *s) { return wcstoll(s, nullptr, 10); }
double _wtof(const char16_t *s) { return wcstod(s, nullptr); }

char16_t *_itow(int value, char16_t *buffer, int radix) { return SignedToText(value, UINT32_MAX, buffer, radix); }
char16_t *_ltow(LONG value, char16_t *buffer, int radix) { return SignedToText(value, UINT32_MAX, buffer, radix); }
char16_t *_ultow(ULONG value, char16_t *buffer, int radix) { return ToText(value, false, buffer, radix); }
char16_t *_i64tow(long long value, char16_t *buffer, int radix) {
  return SignedToText(value, ULLONG_MAX, buffer, radix);
}
char16_t *_ui64tow(unsigned long long value, char16_t *buffer, int radix) {
  return ToText(value, false, buffer, radix);
}
