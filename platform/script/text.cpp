// UTF-16 <-> CESU-8 for Duktape's strings.
#include "text.h"

namespace qv::jscript {

// Converts between UTF-16 and the CESU-8 bytes Duktape keeps, and moves strings between its value
// stack and UTF-16 or BSTR callers. ToCesu8 encodes each unit alone, so a surrogate pair becomes
// two three-byte sequences and a lone surrogate survives. FromCesu8 reverses this. PushText and
// GetBstr skip the conversion for ASCII, where bytes and units match one to one.
std::string ToCesu8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char16_t u : text) {
    if (u < 0x80) {
      out.push_back(char(u));
    } else if (u < 0x800) {
      out.push_back(char(0xC0 | (u >> 6)));
      out.push_back(char(0x80 | (u & 0x3F)));
    } else {
      out.push_back(char(0xE0 | (u >> 12)));
      out.push_back(char(0x80 | ((u >> 6) & 0x3F)));
      out.push_back(char(0x80 | (u & 0x3F)));
    }
  }
  return out;
}

namespace {
// Length of the sequence a lead byte starts; 0 for a byte that cannot lead.
int SequenceLength(unsigned char b) {
  if (b < 0x80) return 1;
  if ((b & 0xE0) == 0xC0) return 2;
  if ((b & 0xF0) == 0xE0) return 3;
  if ((b & 0xF8) == 0xF0) return 4;
  return 0;
}
}  // namespace

std::u16string FromCesu8(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    auto b = static_cast<unsigned char>(bytes[i]);
    int n = SequenceLength(b);
    // A byte that cannot lead, or a sequence cut off by the end of the input, yields one U+FFFD
    // and advances a single byte, so decoding resumes at the next byte.
    if (n == 0 || i + size_t(n) > bytes.size()) {
      out.push_back(u'\xFFFD');
      ++i;
      continue;
    }
    char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(bytes[i + size_t(k)]) & 0x3F);
    i += size_t(n);
    // Only a four-byte sequence gets here: U+1F600 becomes D83D DE00. Surrogates in three-byte
    // form take the other branch unchanged, which restores the pair.
    if (c >= 0x10000 && c <= 0x10FFFF) {
      c -= 0x10000;
      out.push_back(char16_t(0xD800 + (c >> 10)));
      out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(c > 0xFFFF ? u'\xFFFD' : char16_t(c));
    }
  }
  return out;
}

void PushText(duk_context *ctx, std::u16string_view text) {
  bool ascii = true;
  for (char16_t u : text) ascii = ascii && u < 0x80;
  if (ascii && text.size() < 256) {
    char buf[256];
    for (size_t i = 0; i < text.size(); ++i) buf[i] = char(text[i]);
    duk_push_lstring(ctx, buf, text.size());
    return;
  }
  std::string bytes = ToCesu8(text);
  duk_push_lstring(ctx, bytes.data(), bytes.size());
}

std::u16string GetText(duk_context *ctx, duk_idx_t idx) {
  duk_size_t len = 0;
  // Coerces in place: the stack slot at idx holds the string afterwards.
  const char *s = duk_safe_to_lstring(ctx, idx, &len);
  return s ? FromCesu8(std::string_view(s, len)) : std::u16string();
}

BSTR GetBstr(duk_context *ctx, duk_idx_t idx) {
  duk_size_t len = 0;
  const char *s = duk_get_lstring(ctx, idx, &len);
  // A value that is not a string is not converted; it gives an empty BSTR.
  if (!s) return SysAllocStringLen(u"", 0);
  bool ascii = true;
  for (duk_size_t i = 0; i < len && ascii; ++i) ascii = static_cast<unsigned char>(s[i]) < 0x80;
  if (!ascii) {
    std::u16string text = FromCesu8(std::string_view(s, len));
    return SysAllocStringLen(text.data(), UINT(text.size()));
  }
  BSTR out = SysAllocStringLen(nullptr, UINT(len));
  if (!out) return nullptr;
  for (duk_size_t i = 0; i < len; ++i) out[i] = char16_t(s[i]);
  return out;
}

}  // namespace qv::jscript
