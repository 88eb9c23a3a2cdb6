// One-character UTF-8 decoding and encoding shared by the platform's converters, formatters
// and text drawing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace qv::utf8 {

// Decodes the character at p (n > 0 bytes available). Ill-formed input gives U+FFFD.
// Returns the bytes used; `units` receives one or two UTF-16 units, `count` how many.
size_t Decode(const unsigned char *p, size_t n, char16_t units[2], size_t &count);

// Appends code point `c` (at most U+10FFFF, no surrogate) as UTF-8.
inline void Append(std::string &out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace qv::utf8
