// Hexadecimal text to bytes.
#include "grid/hextext.h"

namespace {
BYTE Nibble(WCHAR c) {
  if (c >= u'0' && c <= u'9') return static_cast<BYTE>(c - u'0');
  if (c >= u'a' && c <= u'f') return static_cast<BYTE>(c - u'a' + 10);
  if (c >= u'A' && c <= u'F') return static_cast<BYTE>(c - u'A' + 10);
  return static_cast<BYTE>((c - u'0') & 0x0F);  // no digit: the same arithmetic, kept to four bits
}
}  // namespace

UINT HexTextToBytes(const WCHAR *text, UINT length, tArr<BYTE> &bytes) {
  if (!text) length = 0;
  UINT n = (length + 1) / 2;
  bytes.SetSize(n);
  for (UINT i = 0; i < n; ++i) {
    BYTE high = Nibble(text[2 * i]);
    BYTE low = 2 * i + 1 < length ? Nibble(text[2 * i + 1]) : 0;
    bytes[i] = static_cast<BYTE>(high << 4 | low);
  }
  return n;
}
