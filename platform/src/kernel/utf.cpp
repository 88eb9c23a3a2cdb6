// UTF-8 <-> UTF-16 for the platform's own use; ill-formed input becomes U+FFFD.
#include <win32/wstring.h>

#include "kernel/utf8.h"

namespace qv {

// Converts text between UTF-8 and UTF-16 one character at a time, replacing bad input instead of
// failing. ToUtf8 joins surrogate pairs before encoding; FromUtf8 advances by the byte count that
// Decode returns, which is at least 1, so its loop ends.
std::string ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // Example: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;  // lone surrogate
    }
    utf8::Append(out, c);
  }
  return out;
}

std::u16string FromUtf8(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  const auto *p = reinterpret_cast<const unsigned char *>(text.data());
  for (size_t i = 0; i < text.size();) {
    char16_t units[2];
    size_t count;
    i += utf8::Decode(p + i, text.size() - i, units, count);
    out.append(units, count);
  }
  return out;
}

namespace utf8 {

size_t Decode(const unsigned char *p, size_t n, char16_t units[2], size_t &count) {
  count = 1;
  const unsigned char b = p[0];
  uint32_t c, min;
  size_t extra;
  if (b < 0x80) {
    units[0] = b;
    return 1;
  } else if ((b & 0xE0) == 0xC0) {
    c = b & 0x1F, extra = 1, min = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    c = b & 0x0F, extra = 2, min = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    c = b & 0x07, extra = 3, min = 0x10000;
  } else {
    units[0] = 0xFFFD;
    return 1;
  }
  size_t j = 1;
  // Stops at the first byte that is no continuation and leaves it for the next call: E2 82 41
  // gives one U+FFFD for two bytes, then "A".
  for (; j <= extra && j < n && (p[j] & 0xC0) == 0x80; ++j) c = (c << 6) | (p[j] & 0x3F);
  // `min` rejects overlong forms: C0 80 decodes to 0, below 0x80.
  if (j <= extra || c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    units[0] = 0xFFFD;
  } else if (c >= 0x10000) {
    units[0] = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
    units[1] = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    count = 2;
  } else {
    units[0] = static_cast<char16_t>(c);
  }
  return j;
}

}  // namespace utf8
}  // namespace qv
