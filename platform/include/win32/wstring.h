// UTF-16 string routines: the wide C run-time functions over char16_t, Windows
// wide-format printf, and UTF-8 <-> UTF-16 helpers for the platform's own use.
#pragma once
#include <cstdarg>
#include <string>
#include <string_view>
#include "types.h"

// The C run-time's wide functions, for char16_t. They overload the libc names
// (which take the 32-bit wchar_t), so module code reads as it would on Windows.
QV_PLATFORM_API size_t wcslen(const char16_t *s);
QV_PLATFORM_API size_t wcsnlen(const char16_t *s, size_t max);
QV_PLATFORM_API char16_t *wcscpy(char16_t *dst, const char16_t *src);
QV_PLATFORM_API char16_t *wcsncpy(char16_t *dst, const char16_t *src, size_t n);
QV_PLATFORM_API char16_t *wcscat(char16_t *dst, const char16_t *src);
QV_PLATFORM_API char16_t *wcsncat(char16_t *dst, const char16_t *src, size_t n);
// Bounded forms: 0 on success; EINVAL/ERANGE with dst[0] = 0 when it does not fit.
// wcsncpy_s with count _TRUNCATE copies what fits and returns STRUNCATE when it cut.
#define _TRUNCATE ((size_t)-1)
#define STRUNCATE 80
QV_PLATFORM_API int wcscpy_s(char16_t *dst, size_t capacity, const char16_t *src);
QV_PLATFORM_API int wcsncpy_s(char16_t *dst, size_t capacity, const char16_t *src, size_t count);
QV_PLATFORM_API int wcscat_s(char16_t *dst, size_t capacity, const char16_t *src);
QV_PLATFORM_API int wcscmp(const char16_t *a, const char16_t *b);
QV_PLATFORM_API int wcsncmp(const char16_t *a, const char16_t *b, size_t n);
// Case-insensitive compares fold as the C run-time does in the "C" locale (ASCII letters
// to lower case); a null argument gives _NLSCMPERROR with errno = EINVAL.
#define _NLSCMPERROR 2147483647
QV_PLATFORM_API int _wcsicmp(const char16_t *a, const char16_t *b);
QV_PLATFORM_API int _wcsnicmp(const char16_t *a, const char16_t *b, size_t n);
QV_PLATFORM_API char16_t *wcschr(const char16_t *s, char16_t c);
QV_PLATFORM_API char16_t *wcsrchr(const char16_t *s, char16_t c);
QV_PLATFORM_API char16_t *wcsstr(const char16_t *s, const char16_t *find);
QV_PLATFORM_API char16_t *wcspbrk(const char16_t *s, const char16_t *set);
QV_PLATFORM_API size_t wcsspn(const char16_t *s, const char16_t *set);
QV_PLATFORM_API size_t wcscspn(const char16_t *s, const char16_t *set);
QV_PLATFORM_API char16_t *_wcsdup(const char16_t *s);  // free() the result
QV_PLATFORM_API char16_t *_wcslwr(char16_t *s);         // ASCII letters
QV_PLATFORM_API char16_t *_wcsupr(char16_t *s);         // ASCII letters
QV_PLATFORM_API char16_t *wcstok_s(char16_t *s, const char16_t *delims, char16_t **context);

// Number parsing with the C run-time's rules (leading space, sign, 0x for base 16 or 0,
// saturation with errno = ERANGE on overflow, *end after the last character used).
// wcstol/wcstoul work in 32 bits, as Windows' `long` is 32-bit.
QV_PLATFORM_API LONG wcstol(const char16_t *s, char16_t **end, int base);
QV_PLATFORM_API ULONG wcstoul(const char16_t *s, char16_t **end, int base);
QV_PLATFORM_API long long wcstoll(const char16_t *s, char16_t **end, int base);
QV_PLATFORM_API unsigned long long wcstoull(const char16_t *s, char16_t **end, int base);
QV_PLATFORM_API double wcstod(const char16_t *s, char16_t **end);
QV_PLATFORM_API int _wtoi(const char16_t *s);
QV_PLATFORM_API LONG _wtol(const char16_t *s);
QV_PLATFORM_API long long _wtoi64(const char16_t *s);
QV_PLATFORM_API double _wtof(const char16_t *s);
QV_PLATFORM_API long long _wcstoi64(const char16_t *s, char16_t **end, int base);
QV_PLATFORM_API unsigned long long _wcstoui64(const char16_t *s, char16_t **end, int base);
// Integer to text in a base 2..36; the result is terminated.
QV_PLATFORM_API char16_t *_itow(int value, char16_t *buffer, int radix);
QV_PLATFORM_API char16_t *_ltow(LONG value, char16_t *buffer, int radix);
QV_PLATFORM_API char16_t *_ultow(ULONG value, char16_t *buffer, int radix);
QV_PLATFORM_API char16_t *_i64tow(long long value, char16_t *buffer, int radix);
QV_PLATFORM_API char16_t *_ui64tow(unsigned long long value, char16_t *buffer, int radix);

// printf-style formatting with the Windows wide-format meaning: %s, %ls and %ws take
// UTF-16 (const char16_t*), %S and %hs take 8-bit text (UTF-8), %c/%lc a char16_t,
// %C/%hc an 8-bit char; %d %i %u %x %X %o with h/hh/l/ll/I64/I32/I/z/j/t sizes ("l" is
// 32-bit as on Windows); %p as 16 upper-case hex digits; %f %F %e %E %g %G %a %A with
// l or L (L reads a long double); flags "-+ #0" (as on Windows, '0' pads every conversion),
// width, precision and '*'; %%. An invalid format, %n among them, fails the call (-1).
// swprintf(buf, count, ...) writes at most count units including the terminator and
// returns the length, or -1 (buffer terminated) when the text did not fit.
QV_PLATFORM_API int swprintf(char16_t *buffer, size_t count, const char16_t *format, ...);
QV_PLATFORM_API int vswprintf(char16_t *buffer, size_t count, const char16_t *format, va_list args);
// swprintf_s leaves an empty string and returns -1 (errno ERANGE) when the text did not fit.
QV_PLATFORM_API int swprintf_s(char16_t *buffer, size_t count, const char16_t *format, ...);
// _snwprintf: as on Windows, no terminator when exactly count units fit; -1 when truncated;
// a null buffer with count 0 gives the length the text needs.
QV_PLATFORM_API int _snwprintf(char16_t *buffer, size_t count, const char16_t *format, ...);
QV_PLATFORM_API int _vsnwprintf(char16_t *buffer, size_t count, const char16_t *format, va_list args);
// Length the formatted text would have, without the terminator.
QV_PLATFORM_API int _scwprintf(const char16_t *format, ...);
QV_PLATFORM_API int _vscwprintf(const char16_t *format, va_list args);

// The C++ forms that take the capacity from an array, as Windows code writes them
// (wcscpy_s(buffer, text) with `char16_t buffer[N]`).
template <size_t N>
int wcscpy_s(char16_t (&dst)[N], const char16_t *src) {
  return wcscpy_s(dst, N, src);
}
template <size_t N>
int wcsncpy_s(char16_t (&dst)[N], const char16_t *src, size_t count) {
  return wcsncpy_s(dst, N, src, count);
}
template <size_t N>
int wcscat_s(char16_t (&dst)[N], const char16_t *src) {
  return wcscat_s(dst, N, src);
}
template <size_t N, class... Args>
int swprintf_s(char16_t (&buffer)[N], const char16_t *format, Args... args) {
  return swprintf_s(buffer, N, format, args...);
}

namespace qv {
// Growing forms: the whole formatted text.
QV_PLATFORM_API std::u16string Format(const char16_t *format, ...);
QV_PLATFORM_API std::u16string FormatV(const char16_t *format, va_list args);

// UTF-8 <-> UTF-16 for the platform's own use (file system names, stores).
// Ill-formed input becomes U+FFFD.
QV_PLATFORM_API std::string ToUtf8(std::u16string_view text);
QV_PLATFORM_API std::u16string FromUtf8(std::string_view text);
}  // namespace qv
