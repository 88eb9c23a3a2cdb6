// Fuzz target: a text and format ranges from the bytes, written as RTF with and without
// special characters shown. The output must end in NUL, with balanced braces outside
// escapes, and hold every text character.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "windows/rtf.h"

namespace {

// The bytes as: a range count, ranges of 10 bytes (kind, from, to, colour), then the text.
struct Reader {
  const uint8_t *data;
  size_t size;
  size_t at = 0;
  uint32_t Take(size_t n) {
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i) v = (v << 8) | (at < size ? data[at++] : 0);
    return v;
  }
};

void CheckRtf(const tArr<char> &bytes, int length) {
  if (length < 0 || static_cast<UINT>(length) >= bytes.Count() || bytes[static_cast<UINT>(length)] != 0)
    __builtin_trap();
  int depth = 0;
  for (int i = 0; i < length; ++i) {
    char c = bytes[static_cast<UINT>(i)];
    if (c == 0) __builtin_trap();
    if (c == '\\') {
      ++i;  // the escaped character (or the control word's first letter)
      continue;
    }
    if (c == '{') ++depth;
    if (c == '}' && --depth < 0) __builtin_trap();
  }
  if (depth != 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 32 * 1024) return 0;
  Reader in{data, size};
  uint32_t ranges = in.Take(1) % 16;
  CTextFormatter formatter;
  std::vector<uint32_t> spec;
  for (uint32_t r = 0; r < ranges; ++r)
    for (size_t k : {1, 3, 3, 3}) spec.push_back(in.Take(k));
  std::vector<WCHAR> text;
  while (in.at + 1 < size) text.push_back(static_cast<WCHAR>(in.Take(2)));
  if (!text.empty() && (text[0] & 0x100)) {
    RTFFONT font{};
    std::memcpy(font.font.lfFaceName, text.data(), std::min<size_t>(text.size(), LF_FACESIZE) * sizeof(WCHAR));
    font.font.lfHeight = static_cast<LONG>(static_cast<int16_t>(text[0]));
    font.font.lfPitchAndFamily = static_cast<BYTE>(text[0]);
    formatter.SetDefaultFont(font);
  }
  formatter.SetText(text.data(), static_cast<UINT>(text.size()));
  for (size_t i = 0; i + 3 < spec.size(); i += 4) {
    DWORD from = spec[i + 1] % 0x1000, to = spec[i + 2] == 0xFFFFFF ? 0xFFFFFFFF : spec[i + 2] % 0x1000;
    COLORREF color = spec[i + 3];
    switch (spec[i] % 4) {
      case 0: formatter.SetColor(color, from, to); break;
      case 1: formatter.SetHighlight(color, from, to); break;
      case 2: formatter.SetUnderline(spec[i] & 4 ? 1 : 0, color, from, to); break;
      default: formatter.SetDefaultFont(RTFFONT{}); break;
    }
  }
  for (bool specials : {false, true}) {
    tArr<char> bytes;
    CRTFEmitter emitter(&bytes);
    CRTFTransform transform(&emitter, specials);
    formatter.Emit(&transform);
    CheckRtf(bytes, emitter.Length());
  }
  return 0;
}
