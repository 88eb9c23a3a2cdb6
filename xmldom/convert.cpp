// Plain and stored forms of texts: escapes, UTF-8 bytes as units, Windows-1252 and
// entity references.
#include "convert.h"

#include <bit>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qvxml {

const WCHAR kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

namespace {
const char kHex[] = "0123456789ABCDEF";

// Writes (or, without a buffer, only counts) the stored units.
class Out {
 public:
  explicit Out(WCHAR *buffer) : p(buffer) {}
  void Put(UINT unit) {
    if (p) p[n] = static_cast<WCHAR>(unit);
    ++n;
  }
  void Ascii(const char *s) {
    while (*s) Put(static_cast<unsigned char>(*s++));
  }
  // &#xHH; with at least `digits` upper-case digits.
  void Reference(UINT cp, int digits) {
    Ascii("&#x");
    int d = digits;
    while (d < 6 && (cp >> (4 * d)) != 0) ++d;
    for (int i = d - 1; i >= 0; --i) Put(static_cast<unsigned char>(kHex[(cp >> (4 * i)) & 15]));
    Put(';');
  }
  void Utf8(UINT cp) {
    if (cp < 0x800) {
      Put(0xC0 | (cp >> 6));
    } else if (cp < 0x10000) {
      Put(0xE0 | (cp >> 12));
      Put(0x80 | ((cp >> 6) & 0x3F));
    } else {
      Put(0xF0 | (cp >> 18));
      Put(0x80 | ((cp >> 12) & 0x3F));
      Put(0x80 | ((cp >> 6) & 0x3F));
    }
    Put(0x80 | (cp & 0x3F));
  }
  size_t Count() const { return n; }

 private:
  WCHAR *p;
  size_t n = 0;
};

// Markup characters and controls; false for any other character below 0x80.
bool EscapeAscii(Out &out, UINT c) {
  switch (c) {
    case '"': out.Ascii("&quot;"); return true;
    case '&': out.Ascii("&amp;"); return true;
    case '\'': out.Ascii("&apos;"); return true;
    case '<': out.Ascii("&lt;"); return true;
    case '>': out.Ascii("&gt;"); return true;
    default: break;
  }
  if (c < 0x20) {
    out.Reference(c, 2);
    return true;
  }
  return false;
}

// The next code point: a valid surrogate pair is one; a lone surrogate stands alone.
UINT NextCodePoint(const WCHAR *text, size_t n, size_t &i, bool &lone) {
  UINT c = text[i++];
  lone = false;
  if (c < 0xD800 || c > 0xDFFF) return c;
  if (c <= 0xDBFF && i < n && text[i] >= 0xDC00 && text[i] <= 0xDFFF)
    return 0x10000 + ((c - 0xD800) << 10) + (text[i++] - 0xDC00);
  lone = true;
  return c;
}

int Cp1252Byte(UINT cp) {
  for (int b = 0; b < 32; ++b)
    if (kCp1252High[b] == cp) return 0x80 + b;
  return -1;
}

void EncodeCodePoint(Out &out, DWORD encoding, UINT cp, bool lone) {
  if (lone) {
    out.Reference(cp, 4);  // no encoding can hold a lone surrogate
    return;
  }
  switch (encoding) {
    case 0:
      out.Utf8(cp);
      return;
    case 2:
      if (cp <= 0xFF) return out.Put(cp);
      return out.Reference(cp, 4);
    case 3: {
      if (cp >= 0xA0 && cp <= 0xFF) return out.Put(cp);
      int b = Cp1252Byte(cp);
      if (b >= 0) return out.Put(static_cast<UINT>(b));
      return out.Reference(cp, 4);
    }
    default:  // UTF-16 forms keep every character, pairs as pairs
      if (cp < 0x10000) return out.Put(cp);
      out.Put(0xD800 + ((cp - 0x10000) >> 10));
      out.Put(0xDC00 + ((cp - 0x10000) & 0x3FF));
      return;
  }
}

// The first unit from `low` to `high` at or after i, or n: eight units at a time where it
// can. The units before it stay as they are in an in-place decoding.
size_t FirstInRange(const WCHAR *t, size_t i, size_t n, WCHAR low, WCHAR high) {
#if defined(__SSE2__)
  const __m128i from = _mm_set1_epi16(static_cast<short>(low));
  const __m128i span = _mm_set1_epi16(static_cast<short>(high - low)), zero = _mm_setzero_si128();
  for (; i + 8 <= n; i += 8) {
    __m128i v = _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(t + i)), from);
    // v - low is at most high - low (unsigned) for the units sought.
    int hits = _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_subs_epu16(v, span), zero));
    if (hits) return i + static_cast<size_t>(std::countr_zero(static_cast<unsigned>(hits))) / 2;
  }
#endif
  while (i < n && !(t[i] >= low && t[i] <= high)) ++i;
  return i;
}

// UTF-8 bytes held one per unit, decoded in place; units from 0x100 up stand for
// themselves. Invalid or incomplete sequences keep their units.
size_t DecodeUtf8Units(WCHAR *t, size_t n) {
  // Up to the first lead byte every unit stands for itself.
  size_t r = FirstInRange(t, 0, n, 0xC2, 0xF4), w = r;
  while (r < n) {
    UINT c = t[r];
    if (c < 0xC2 || c > 0xF4) {
      t[w++] = static_cast<WCHAR>(c);
      ++r;
      continue;
    }
    int extra = c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    if (r + static_cast<size_t>(extra) >= n) {  // cut short by the end of the text
      t[w++] = static_cast<WCHAR>(c);
      ++r;
      continue;
    }
    UINT cp = c & (0x3F >> extra);
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      UINT b = t[r + static_cast<size_t>(k)];
      if ((b & 0xFFC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (b & 0x3F);
    }
    // Overlong forms and values past U+10FFFF are not characters; surrogates encoded
    // one by one (as older writers did) are accepted and pair up again.
    if (ok && ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)))) ok = false;
    if (!ok) {
      t[w++] = static_cast<WCHAR>(c);
      ++r;
      continue;
    }
    r += static_cast<size_t>(extra) + 1;
    if (cp < 0x10000) {
      t[w++] = static_cast<WCHAR>(cp);
    } else {
      t[w++] = static_cast<WCHAR>(0xD800 + ((cp - 0x10000) >> 10));
      t[w++] = static_cast<WCHAR>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
  }
  return w;
}

void MapCp1252(WCHAR *t, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (t[i] >= 0x80 && t[i] <= 0x9F && kCp1252High[t[i] - 0x80]) t[i] = kCp1252High[t[i] - 0x80];
}

bool Matches(const WCHAR *t, size_t n, size_t i, const char *word) {
  for (; *word; ++word, ++i)
    if (i >= n || t[i] != static_cast<unsigned char>(*word)) return false;
  return true;
}

int Digit(UINT c, bool hex) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (!hex) return -1;
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

// A character reference at t[i] ("&#"): its code point and the index behind the ';'.
// False when the text there is no complete reference. A zero character is a reference
// like any other: the writer puts every control character, zero included, in this form.
bool ParseCharRef(const WCHAR *t, size_t n, size_t i, UINT &value, size_t &end) {
  size_t k = i + 2;
  bool hex = k < n && t[k] == 'x';
  if (hex) ++k;
  value = 0;
  size_t digits = 0;
  for (; k < n; ++k, ++digits) {
    int d = Digit(t[k], hex);
    if (d < 0) break;
    value = value * (hex ? 16 : 10) + static_cast<UINT>(d);
    if (value > 0x10FFFF) return false;
  }
  if (!digits || k >= n || t[k] != ';') return false;
  end = k + 1;
  return true;
}

struct NamedEntity {
  const char *name;  // with its ';'
  WCHAR unit;
};
const NamedEntity kEntities[] = {{"amp;", '&'}, {"apos;", '\''}, {"gt;", '>'}, {"lt;", '<'}, {"quot;", '"'}};
}  // namespace

size_t ReplaceEntities(WCHAR *t, size_t n) {
  // Up to the first ampersand nothing changes.
  size_t r = FirstInRange(t, 0, n, '&', '&'), w = r;
  while (r < n) {
    WCHAR c = t[r];
    if (c != '&') {
      t[w++] = c;
      ++r;
      continue;
    }
    if (r + 1 < n && t[r + 1] == '#') {
      size_t end = 0;
      UINT cp = 0;
      if (ParseCharRef(t, n, r, cp, end)) {
        if (cp < 0x10000) {
          t[w++] = static_cast<WCHAR>(cp);
        } else {
          t[w++] = static_cast<WCHAR>(0xD800 + ((cp - 0x10000) >> 10));
          t[w++] = static_cast<WCHAR>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        }
        r = end;
        continue;
      }
    } else {
      bool found = false;
      for (const NamedEntity &e : kEntities) {
        if (Matches(t, n, r + 1, e.name)) {
          t[w++] = e.unit;
          size_t len = 0;
          while (e.name[len]) ++len;
          r += 1 + len;
          found = true;
          break;
        }
      }
      if (found) continue;
    }
    t[w++] = c;  // not a reference: the ampersand and what follows stay
    ++r;
  }
  return w;
}

size_t EncodeInto(DWORD encoding, const WCHAR *text, size_t n, WCHAR *buffer) {
  Out out(buffer);
  for (size_t i = 0; i < n;) {
    bool lone;
    UINT cp = NextCodePoint(text, n, i, lone);
    if (cp < 0x80) {
      if (!EscapeAscii(out, cp)) out.Put(cp);
      continue;
    }
    EncodeCodePoint(out, encoding, cp, lone);
  }
  return out.Count();
}

size_t EncodeNameInto(DWORD encoding, const WCHAR *text, size_t n, WCHAR *buffer) {
  Out out(buffer);
  for (size_t i = 0; i < n;) {
    bool lone;
    UINT cp = NextCodePoint(text, n, i, lone);
    if (encoding == 0 && cp >= 0x80 && !lone)
      out.Utf8(cp);
    else if (cp < 0x10000)
      out.Put(cp);
    else
      EncodeCodePoint(out, 1, cp, false);
  }
  return out.Count();
}

bool NeedsDecoding(DWORD encoding, const WCHAR *text, size_t n) {
  // Units 0x80-0xFF are bytes of a character only in UTF-8 and cp1252 texts.
  const bool bytes = encoding == 0 || encoding == 3;
  size_t i = 0;
#if defined(__SSE2__)
  // Eight units at a time: an ampersand, or a unit whose bits above the lowest seven are
  // just 0x80.
  const __m128i amp = _mm_set1_epi16('&'), upper = _mm_set1_epi16(static_cast<short>(0xFF80));
  const __m128i byte = _mm_set1_epi16(0x80), asked = bytes ? _mm_set1_epi16(-1) : _mm_setzero_si128();
  for (; i + 8 <= n; i += 8) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i));
    __m128i high = _mm_and_si128(_mm_cmpeq_epi16(_mm_and_si128(v, upper), byte), asked);
    if (_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(v, amp), high))) return true;
  }
#endif
  for (; i < n; ++i) {
    WCHAR c = text[i];
    if (c == '&' || (c >= 0x80 && c <= 0xFF && bytes)) return true;
  }
  return false;
}

size_t DecodeNameInPlace(DWORD encoding, WCHAR *text, size_t n) {
  return encoding == 0 ? DecodeUtf8Units(text, n) : n;
}

size_t DecodeCharactersInPlace(DWORD encoding, WCHAR *text, size_t n) {
  if (encoding == 0) n = DecodeUtf8Units(text, n);
  if (encoding == 3) MapCp1252(text, n);
  return n;
}

size_t DecodeInPlace(DWORD encoding, WCHAR *text, size_t n) {
  return ReplaceEntities(text, DecodeCharactersInPlace(encoding, text, n));
}

}  // namespace qvxml
