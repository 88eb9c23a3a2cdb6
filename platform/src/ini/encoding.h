// The encodings INI files come in: UTF-16 with a byte-order mark, UTF-8, Windows-1252.
#pragma once
#include <string>
#include <string_view>

namespace qv::ini {

enum class Encoding { kUtf8, kUtf8Bom, kUtf16Le, kUtf16Be, kAnsi };

// The text of a file and the encoding it was found in.
std::u16string Decode(std::string_view bytes, Encoding *encoding);
// The bytes of `text` in `encoding`, byte-order mark included; characters that
// Windows-1252 lacks become their best fit or '?'.
std::string Encode(std::u16string_view text, Encoding encoding);

}  // namespace qv::ini
