// Decoding and encoding INI file text.
#include "ini/encoding.h"

#include <win32/nls.h>
#include <win32/wstring.h>

namespace qv::ini {
namespace {

// Converts INI file bytes to UTF-16 and back, remembering which encoding the file used. Decode
// looks for a byte order mark, then tests for UTF-8 with IsUtf8, and falls back to code page 1252.
// Encode takes the reported encoding and writes the same form, mark included.
bool IsUtf8(std::string_view bytes) {
  const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
  size_t n = bytes.size(), i = 0;
  while (i < n) {
    unsigned char b = p[i];
    // 9 marks a byte that cannot start a character, such as a stray continuation byte.
    size_t extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : 9;
    // A sequence cut off by the end of the data fails too. An é in 1252 is 0xE9, which announces
    // two more bytes; followed by a plain letter or the end, it sends the file to the ANSI path.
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
  // An odd last byte is dropped. The unsigned casts keep bytes from 0x80 up from spreading their
  // sign into the other half.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    auto lo = static_cast<unsigned char>(bytes[i + (bigEndian ? 1 : 0)]);
    auto hi = static_cast<unsigned char>(bytes[i + (bigEndian ? 0 : 1)]);
    out += static_cast<char16_t>(lo | (hi << 8));
  }
  return out;
}

// 8-bit files are in the ANSI code page, 1252.
std::u16string From1252(std::string_view bytes) {
  // MultiByteToWideChar treats a zero length as an error, so empty input is answered here.
  if (bytes.empty()) return {};
  const int n = static_cast<int>(bytes.size());
  std::u16string out(static_cast<size_t>(n), u'\0');  // one unit per byte in a single-byte code page
  const int got = MultiByteToWideChar(1252, 0, bytes.data(), n, out.data(), n);
  out.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return out;
}

// Characters 1252 lacks become their best fit or '?', as Windows writes them.
std::string To1252(std::u16string_view text) {
  if (text.empty()) return {};
  const int n = static_cast<int>(text.size());
  std::string out(static_cast<size_t>(n), '\0');
  const int got = WideCharToMultiByte(1252, 0, text.data(), n, out.data(), n, nullptr, nullptr);
  // A failed conversion gives an empty string.
  out.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return out;
}

}  // namespace

std::u16string Decode(std::string_view bytes, Encoding *encoding) {
  // The marks are tested first because the UTF-8 one is itself valid UTF-8 and would otherwise
  // stay in the text as a character.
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
  // Plain ASCII and empty files pass this test and are reported as kUtf8, so characters added
  // later are written as UTF-8.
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
      // Writes the mark that Decode looks for, so the file is recognised when read again.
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
