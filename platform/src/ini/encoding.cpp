// Decoding and encoding INI file text.
#include "ini/encoding.h"

#include <win32/wstring.h>

namespace qv::ini {
namespace {

// Windows-1252 0x80-0x9F; the five unassigned bytes map to the C1 controls.
constexpr char16_t kHigh1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool IsUtf8(std::string_view bytes) {
  const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
  size_t n = bytes.size(), i = 0;
  while (i < n) {
    unsigned char b = p[i];
    size_t extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : 9;
    if (extra == 9 || b == 0xC0 || b == 0xC1 || b > 0xF4 || i + extra >= n + (extra ? 0 : 1)) return false;
    for (size_t k = 1; k <= extra; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
    }
    i += extra + 1;
  }
  return true;
}

std::u16string FromUtf16(std::string_view bytes, bool bigEndian) {
  std::u16string out;
  out.reserve(bytes.size() / 2);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    auto lo = static_cast<unsigned char>(bytes[i + (bigEndian ? 1 : 0)]);
    auto hi = static_cast<unsigned char>(bytes[i + (bigEndian ? 0 : 1)]);
    out += static_cast<char16_t>(lo | (hi << 8));
  }
  return out;
}

std::u16string From1252(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  for (unsigned char b : bytes) out += (b >= 0x80 && b < 0xA0) ? kHigh1252[b - 0x80] : static_cast<char16_t>(b);
  return out;
}

std::string To1252(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      out += static_cast<char>(c);
      continue;
    }
    char mapped = '?';
    for (int i = 0; i < 32; ++i) {
      if (kHigh1252[i] == c) mapped = static_cast<char>(0x80 + i);
    }
    out += mapped;
  }
  return out;
}

}  // namespace

std::u16string Decode(std::string_view bytes, Encoding *encoding) {
  if (bytes.starts_with("\xFF\xFE")) {
    *encoding = Encoding::kUtf16Le;
    return FromUtf16(bytes.substr(2), false);
  }
  if (bytes.starts_with("\xFE\xFF")) {
    *encoding = Encoding::kUtf16Be;
    return FromUtf16(bytes.substr(2), true);
  }
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    *encoding = Encoding::kUtf8Bom;
    return FromUtf8(bytes.substr(3));
  }
  if (IsUtf8(bytes)) {
    *encoding = Encoding::kUtf8;
    return FromUtf8(bytes);
  }
  *encoding = Encoding::kAnsi;
  return From1252(bytes);
}

std::string Encode(std::u16string_view text, Encoding encoding) {
  switch (encoding) {
    case Encoding::kUtf8: return ToUtf8(text);
    case Encoding::kUtf8Bom: return "\xEF\xBB\xBF" + ToUtf8(text);
    case Encoding::kAnsi: return To1252(text);
    case Encoding::kUtf16Le:
    case Encoding::kUtf16Be: {
      bool big = encoding == Encoding::kUtf16Be;
      std::string out = big ? "\xFE\xFF" : "\xFF\xFE";
      for (char16_t c : text) {
        char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
        out += big ? hi : lo;
        out += big ? lo : hi;
      }
      return out;
    }
  }
  return {};
}

}  // namespace qv::ini
