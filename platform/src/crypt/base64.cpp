// CryptBinaryToStringW / CryptStringToBinaryW for the Base64 form.
#include <string>
#include <vector>

#include <win32/dpapi.h>
#include <win32/error.h>

namespace {

constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

BOOL Fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

int DigitValue(WCHAR c) {
  if (c >= u'A' && c <= u'Z') return c - u'A';
  if (c >= u'a' && c <= u'z') return c - u'a' + 26;
  if (c >= u'0' && c <= u'9') return c - u'0' + 52;
  if (c == u'+') return 62;
  if (c == u'/') return 63;
  return -1;
}

bool IsSpace(WCHAR c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

}  // namespace

BOOL CryptBinaryToStringW(const BYTE *data, DWORD bytes, DWORD flags, LPWSTR text, DWORD *chars) {
  if (!chars || (bytes > 0 && !data)) return Fail(ERROR_INVALID_PARAMETER);
  if ((flags & 0xFFFF) != CRYPT_STRING_BASE64) return Fail(ERROR_INVALID_PARAMETER);
  std::u16string out;
  std::u16string lineEnd = (flags & CRYPT_STRING_NOCRLF) ? u"" : (flags & CRYPT_STRING_NOCR) ? u"\n" : u"\r\n";
  size_t inLine = 0;
  for (DWORD i = 0; i < bytes; i += 3) {
    uint32_t n = uint32_t{data[i]} << 16;
    if (i + 1 < bytes) n |= uint32_t{data[i + 1]} << 8;
    if (i + 2 < bytes) n |= data[i + 2];
    out += static_cast<char16_t>(kDigits[(n >> 18) & 63]);
    out += static_cast<char16_t>(kDigits[(n >> 12) & 63]);
    out += i + 1 < bytes ? static_cast<char16_t>(kDigits[(n >> 6) & 63]) : u'=';
    out += i + 2 < bytes ? static_cast<char16_t>(kDigits[n & 63]) : u'=';
    inLine += 4;
    if (inLine == 64 && !lineEnd.empty()) {
      out += lineEnd;
      inLine = 0;
    }
  }
  if (inLine > 0) out += lineEnd;
  if (!text) {
    *chars = static_cast<DWORD>(out.size() + 1);
    return TRUE;
  }
  if (*chars < out.size() + 1) {
    *chars = static_cast<DWORD>(out.size() + 1);
    return Fail(ERROR_MORE_DATA);
  }
  out.copy(text, out.size());
  text[out.size()] = 0;
  *chars = static_cast<DWORD>(out.size());
  return TRUE;
}

BOOL CryptStringToBinaryW(LPCWSTR text, DWORD chars, DWORD flags, BYTE *data, DWORD *bytes, DWORD *skip,
                          DWORD *usedFlags) {
  if (!text || !bytes) return Fail(ERROR_INVALID_PARAMETER);
  if ((flags & 0xFFFF) != CRYPT_STRING_BASE64) return Fail(ERROR_INVALID_PARAMETER);
  if (chars == 0)
    while (text[chars]) ++chars;
  std::vector<BYTE> out;
  uint32_t acc = 0;
  int held = 0, pads = 0;
  for (DWORD i = 0; i < chars; ++i) {
    WCHAR c = text[i];
    if (IsSpace(c)) continue;
    if (c == u'=') {
      // Padding only completes a quartet of which at least two digits are there.
      if (held + pads < 2 || held + pads >= 4) return Fail(ERROR_INVALID_DATA);
      ++pads;
      if (held + pads == 4) held = -1;  // quartet closed: nothing may follow but more white space
      continue;
    }
    int v = DigitValue(c);
    if (v < 0 || pads > 0 || held < 0) return Fail(ERROR_INVALID_DATA);
    acc = (acc << 6) | static_cast<uint32_t>(v);
    if (++held == 4) {
      out.push_back(static_cast<BYTE>(acc >> 16));
      out.push_back(static_cast<BYTE>(acc >> 8));
      out.push_back(static_cast<BYTE>(acc));
      acc = 0;
      held = 0;
    }
  }
  if (held < 0) {
    // a padded last quartet: 2 or 3 digits were held before the padding
    int digits = 4 - pads;
    acc <<= 6 * pads;
    out.push_back(static_cast<BYTE>(acc >> 16));
    if (digits == 3) out.push_back(static_cast<BYTE>(acc >> 8));
  } else if (pads > 0 || held == 1) {
    return Fail(ERROR_INVALID_DATA);
  } else if (held > 1) {  // an unpadded tail
    acc <<= 6 * (4 - held);
    out.push_back(static_cast<BYTE>(acc >> 16));
    if (held == 3) out.push_back(static_cast<BYTE>(acc >> 8));
  }
  if (skip) *skip = 0;
  if (usedFlags) *usedFlags = CRYPT_STRING_BASE64;
  if (!data) {
    *bytes = static_cast<DWORD>(out.size());
    return TRUE;
  }
  if (*bytes < out.size()) {
    *bytes = static_cast<DWORD>(out.size());
    return Fail(ERROR_MORE_DATA);
  }
  for (size_t i = 0; i < out.size(); ++i) data[i] = out[i];
  *bytes = static_cast<DWORD>(out.size());
  return TRUE;
}
