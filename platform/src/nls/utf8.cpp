// CP_UTF8: a hand-written converter (the hot path of every XML and text filter).
#include "nls/codec.h"

namespace qv::nls {
namespace {

// Writes within the capacity and counts everything.
struct WideOut {
  char16_t *dst;
  size_t cap;
  size_t n = 0;
  void Put(char16_t c) {
    if (n < cap) dst[n] = c;
    ++n;
  }
};

struct ByteOut {
  char *dst;
  size_t cap;
  size_t n = 0;
  void Put(uint32_t b) {
    if (n < cap) dst[n] = static_cast<char>(b);
    ++n;
  }
};

// Length and the allowed range of the second byte for a lead byte; 0 = not a lead.
struct Lead {
  int len;
  uint8_t lo, hi;
};

Lead LeadOf(uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};  // no encoded surrogates
  if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

class Utf8Codec final : public Codec {
 public:
  // Each ill-formed part (the longest prefix of a valid sequence, or one byte) becomes
  // one U+FFFD, as Windows and the Unicode standard do it.
  ptrdiff_t ToWide(const uint8_t *src, size_t n, char16_t *dst, size_t cap, bool strict) const override {
    WideOut out{dst, dst ? cap : 0};
    size_t i = 0;
    while (i < n) {
      while (i < n && src[i] < 0x80) out.Put(src[i++]);
      if (i >= n) break;
      const Lead lead = LeadOf(src[i]);
      uint32_t c = lead.len == 2 ? src[i] & 0x1F : lead.len == 3 ? src[i] & 0x0F : src[i] & 0x07;
      size_t j = 1;
      for (; lead.len && j < static_cast<size_t>(lead.len) && i + j < n; ++j) {
        const uint8_t b = src[i + j];
        const uint8_t lo = j == 1 ? lead.lo : 0x80, hi = j == 1 ? lead.hi : 0xBF;
        if (b < lo || b > hi) break;
        c = (c << 6) | (b & 0x3F);
      }
      if (!lead.len || j < static_cast<size_t>(lead.len)) {
        if (strict) return kInvalid;
        out.Put(u'\xFFFD');
        i += j;
        continue;
      }
      i += j;
      if (c >= 0x10000) {
        c -= 0x10000;
        out.Put(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.Put(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
      } else {
        out.Put(static_cast<char16_t>(c));
      }
    }
    return static_cast<ptrdiff_t>(out.n);
  }

  ptrdiff_t FromWide(const char16_t *src, size_t n, char *dst, size_t cap, FromWideOptions &opt) const override {
    ByteOut out{dst, dst ? cap : 0};
    for (size_t i = 0; i < n; ++i) {
      uint32_t c = src[i];
      if (c < 0x80) {
        out.Put(c);
        continue;
      }
      if (c >= 0xD800 && c <= 0xDFFF) {
        if (c <= 0xDBFF && i + 1 < n && src[i + 1] >= 0xDC00 && src[i + 1] <= 0xDFFF) {
          c = 0x10000 + ((c - 0xD800) << 10) + (src[++i] - 0xDC00);
        } else {
          if (opt.strict) return kInvalid;
          c = 0xFFFD;  // lone surrogate
        }
      }
      if (c < 0x800) {
        out.Put(0xC0 | (c >> 6));
      } else if (c < 0x10000) {
        out.Put(0xE0 | (c >> 12));
        out.Put(0x80 | ((c >> 6) & 0x3F));
      } else {
        out.Put(0xF0 | (c >> 18));
        out.Put(0x80 | ((c >> 12) & 0x3F));
        out.Put(0x80 | ((c >> 6) & 0x3F));
      }
      out.Put(0x80 | (c & 0x3F));
    }
    return static_cast<ptrdiff_t>(out.n);
  }

  void Describe(CPINFO &info) const override {
    info.MaxCharSize = 4;
    info.DefaultChar[0] = '?';
  }
  char16_t UnicodeDefaultChar() const override { return u'\xFFFD'; }
};

}  // namespace

const Codec *MakeUtf8Codec() { return new Utf8Codec; }

}  // namespace qv::nls
