// One-character UTF-8 decoding shared by the platform's converters and formatters.
#pragma once
#include <cstddef>

namespace qv::utf8 {

// Decodes the character at p (n > 0 bytes available). Ill-formed input gives U+FFFD.
// Returns the bytes used; `units` receives one or two UTF-16 units, `count` how many.
size_t Decode(const unsigned char *p, size_t n, char16_t units[2], size_t &count);

}  // namespace qv::utf8
