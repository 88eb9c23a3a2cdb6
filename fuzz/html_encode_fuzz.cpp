// The HTML report's encoders on arbitrary input: the bytes as 8-bit text and as UTF-16
// units. Markup characters may appear only in the line-break and paragraph elements and in
// the character references the encoders write.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "encode.h"

namespace {

bool IsAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

void Check(const BYTE *out, UINT n) {
  const char *s = reinterpret_cast<const char *>(out);
  for (UINT i = 0; i < n;) {
    char c = s[i];
    if (c == '<') {
      static const char *const tags[] = {"<br>", "</p>", "<p>"};
      UINT taken = 0;
      for (const char *tag : tags) {
        size_t k = std::strlen(tag);
        if (i + k <= n && std::memcmp(s + i, tag, k) == 0) taken = static_cast<UINT>(k);
      }
      if (!taken) std::abort();
      i += taken;
    } else if (c == '&') {
      UINT k = i + 1;
      if (k < n && s[k] == '#') ++k;
      UINT start = k;
      while (k < n && IsAlnum(s[k])) ++k;
      if (k == start || k >= n || s[k] != ';') std::abort();
      i = k + 1;
    } else if (c == '>' || c == '"' || c == '\'') {
      std::abort();
    } else {
      ++i;
    }
  }
  if (out[n] != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 1 << 16) return 0;
  pArr sink;
  UINT n = EncodeHtmlBytes(reinterpret_cast<const char *>(data), sink, static_cast<UINT>(size));
  Check(sink.Data(), n);
  std::vector<WCHAR> wide(size / 2 + 1, 0);
  std::memcpy(wide.data(), data, size / 2 * 2);
  n = EncodeHtmlText(wide.data(), sink, static_cast<UINT>(size / 2));
  Check(sink.Data(), n);
  return 0;
}
