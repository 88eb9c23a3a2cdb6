// Source text for the resource compiler: reading files, code pages, string literals.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::rc {

constexpr int kUtf8 = 65001;
constexpr int kWindows1252 = 1252;

// The bytes of a file; false when it cannot be read.
bool ReadFileBytes(const std::string &path, std::vector<uint8_t> *bytes);

// Source bytes as UTF-8 text: a UTF-8 or UTF-16LE byte order mark decides, else the
// bytes stay as they are (their code page is applied line by line). *unicode tells
// whether a mark was found.
std::string DecodeSource(const std::vector<uint8_t> &bytes, bool *unicode);

bool ValidUtf8(std::string_view text);
std::string Windows1252ToUtf8(std::string_view bytes);
std::u16string Utf8ToUtf16(std::string_view text);  // ill-formed input becomes U+FFFD
std::string Utf16ToUtf8(std::u16string_view text);

// A decoded string literal. Narrow literals keep their bytes in the code page of the
// line they came from; wide ones (with the L prefix) are UTF-16.
struct StrLit {
  bool wide = false;
  int codePage = kUtf8;
  std::string bytes;
  std::u16string units;

  std::u16string Text() const;  // as UTF-16
  void Append(const StrLit &next);  // adjacent literals
};

// Decodes the body of a literal (between the quotes, UTF-8) with rc's escapes.
StrLit DecodeLiteral(std::string_view body, bool wide, int codePage);

}  // namespace qv::rc
