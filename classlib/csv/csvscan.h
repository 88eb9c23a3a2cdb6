// Finding the first of a few characters in UTF-16 text, eight characters at a time
// where SSE2 is there (every x86-64), one at a time elsewhere.
#pragma once
#include <win32/types.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

class CCharSet {
 public:
  static constexpr int kCapacity = 8;

  // False when the set is full (the character is not added).
  bool Add(WCHAR c) {
    if (Has(c)) return true;
    if (count == kCapacity) return false;
    chars[count++] = c;
    return true;
  }
  bool Has(WCHAR c) const {
    for (int k = 0; k < count; ++k)
      if (chars[k] == c) return true;
    return false;
  }

  // The first character of [p, end) in the set, or end. Reads nothing at or past end.
  const WCHAR *Find(const WCHAR *p, const WCHAR *end) const {
#if defined(__SSE2__)
    __m128i splat[kCapacity];
    for (int k = 0; k < count; ++k) splat[k] = _mm_set1_epi16(static_cast<short>(chars[k]));
    for (; end - p >= 8; p += 8) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
      __m128i hit = _mm_setzero_si128();
      for (int k = 0; k < count; ++k) hit = _mm_or_si128(hit, _mm_cmpeq_epi16(v, splat[k]));
      if (int mask = _mm_movemask_epi8(hit)) return p + __builtin_ctz(static_cast<unsigned>(mask)) / 2;
    }
#endif
    for (; p < end; ++p)
      if (Has(*p)) return p;
    return end;
  }
  WCHAR *Find(WCHAR *p, const WCHAR *end) const { return const_cast<WCHAR *>(Find(static_cast<const WCHAR *>(p), end)); }

 private:
  WCHAR chars[kCapacity] = {};
  int count = 0;
};
