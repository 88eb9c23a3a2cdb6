// Braced text of GUIDs, read field by field, and their storage-order comparison.
#include "objects/guid.h"

#include <cstring>

WCHAR *GuidToString(REFGUID guid, WCHAR *buffer, int capacity) {
  if (!buffer || capacity <= 0) return buffer;
  if (capacity < 39) {
    buffer[0] = 0;
    return buffer;
  }
  static const char digits[] = "0123456789ABCDEF";
  WCHAR *p = buffer;
  auto hex = [&](uint32_t value, int width) {
    for (int shift = (width - 1) * 4; shift >= 0; shift -= 4) *p++ = static_cast<WCHAR>(digits[(value >> shift) & 15]);
  };
  *p++ = '{';
  hex(guid.Data1, 8);
  *p++ = '-';
  hex(guid.Data2, 4);
  *p++ = '-';
  hex(guid.Data3, 4);
  *p++ = '-';
  for (int k = 0; k < 8; ++k) {
    if (k == 2) *p++ = '-';
    hex(guid.Data4[k], 2);
  }
  *p++ = '}';
  *p = 0;
  return buffer;
}

namespace {
int HexDigit(WCHAR c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads up to `width` hex digits after optional spaces, as %0NX does; false when none.
bool ReadHex(const WCHAR *&p, int width, uint32_t &value) {
  while (*p == ' ' || *p == '\t') ++p;
  int digits = 0;
  value = 0;
  for (int d; digits < width && (d = HexDigit(*p)) >= 0; ++p, ++digits) value = value << 4 | static_cast<uint32_t>(d);
  return digits > 0;
}

bool Expect(const WCHAR *&p, WCHAR c) {
  if (*p != c) return false;
  ++p;
  return true;
}
}  // namespace

GUID &ParseGuid(const WCHAR *text, GUID &guid) {
  if (!text) return guid;
  const WCHAR *p = text;
  uint32_t v;
  // Each field goes into its own storage: a byte field never receives a wider write.
  if (!Expect(p, '{') || !ReadHex(p, 8, v)) return guid;
  guid.Data1 = v;
  if (!Expect(p, '-') || !ReadHex(p, 4, v)) return guid;
  guid.Data2 = static_cast<uint16_t>(v);
  if (!Expect(p, '-') || !ReadHex(p, 4, v)) return guid;
  guid.Data3 = static_cast<uint16_t>(v);
  if (!Expect(p, '-')) return guid;
  for (int k = 0; k < 8; ++k) {
    if (k == 2 && !Expect(p, '-')) return guid;
    if (!ReadHex(p, 2, v)) return guid;
    guid.Data4[k] = static_cast<uint8_t>(v);
  }
  return guid;
}

int CompareGuid(REFGUID a, REFGUID b) { return std::memcmp(&a, &b, sizeof(GUID)); }
