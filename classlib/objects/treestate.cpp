// Compact number text: base-64 numbers and the byte blocks framed in them.
#include "objects/treestate.h"

namespace {
constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz$_";
static_assert(sizeof kDigits == 65);

bool IsSign(WCHAR c) { return c == '+' || c == '-'; }

// Outside the alphabet (or past a byte) a character counts as 0.
ULONG DigitValue(WCHAR c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  if (c >= 'a' && c <= 'z') return c - 'a' + 36;
  if (c == '$') return 62;
  if (c == '_') return 63;
  return 0;
}

LONG FromBytes(const BYTE *b, UINT n) {
  ULONG v = 0;
  for (UINT k = 0; k < n; ++k) v |= static_cast<ULONG>(b[k]) << (8 * k);
  return static_cast<LONG>(v);
}

void ToBytes(LONG value, BYTE *b, UINT n) {
  ULONG v = static_cast<ULONG>(value);
  for (UINT k = 0; k < n; ++k) b[k] = static_cast<BYTE>(v >> (8 * k));
}
}  // namespace

int Radix64Number::PutNumber(LONG value, String &text, int position) {
  WCHAR digits[8];
  int n = 0;
  digits[n++] = value < 0 ? '-' : '+';
  ULONG magnitude = value < 0 ? 0u - static_cast<ULONG>(value) : static_cast<ULONG>(value);
  for (; magnitude; magnitude /= 64) digits[n++] = static_cast<WCHAR>(kDigits[magnitude % 64]);
  return text.WriteText(position, digits, n);
}

int Radix64Number::GetNumber(const WCHAR *text, int position, int length, LONG *value) {
  *value = 0;
  if (!text || position >= length) return position;
  while (position < length && !IsSign(text[position])) ++position;
  if (position >= length) return length;
  bool negative = text[position++] == '-';
  ULONG magnitude = 0;
  for (int shift = 0; position < length && !IsSign(text[position]); ++position, shift += 6)
    if (shift < 32) magnitude += DigitValue(text[position]) << shift;  // wraps as 32 bits do
  *value = static_cast<LONG>(negative ? 0u - magnitude : magnitude);
  return position;
}

int Radix64Number::PutBlock(const BYTE *bytes, UINT n, String &text, int position) {
  UINT whole = n / 4 * 4;
  for (UINT i = 0; i < whole; i += 4) position = PutNumber(FromBytes(bytes + i, 4), text, position);
  return PutNumber(FromBytes(bytes + whole, n - whole), text, position);
}

UINT Radix64Number::GetBlock(const WCHAR *text, int position, int length, BYTE *bytes, UINT n, int *end) {
  UINT filled = 0;
  LONG value = 0;
  for (; filled + 4 <= n && position < length; filled += 4) {
    position = GetNumber(text, position, length, &value);
    ToBytes(value, bytes + filled, 4);
  }
  // The remainder number is always there (empty for whole groups): read past it.
  position = GetNumber(text, position, length, &value);
  if (filled < n) {
    UINT rest = n - filled < 4 ? n - filled : 4;
    ToBytes(value, bytes + filled, rest);
    for (UINT k = filled + rest; k < n; ++k) bytes[k] = 0;  // the text ran out
  }
  if (end) *end = position;
  return filled;
}

int StateToText(const BYTE *block, UINT n, String &text) {
  if (!block || !n) return 0;
  int position = Radix64Number::PutNumber(Radix64Number::kBlockMark, text, 0);
  position = Radix64Number::PutNumber(static_cast<LONG>(n), text, position);
  return Radix64Number::PutBlock(block, n, text, position);
}

bool StateFromText(const WCHAR *text, tArr<BYTE> &block) {
  int length = static_cast<int>(StrLenW(text));
  if (!length) return false;
  LONG mark = 0, n = 0;
  int position = Radix64Number::GetNumber(text, 0, length, &mark);
  if (mark != Radix64Number::kBlockMark) return false;
  position = Radix64Number::GetNumber(text, position, length, &n);
  // Every number takes at least its sign: a longer block than that is no stored state.
  if (n <= 0 || static_cast<ULONGLONG>(n) / 4 > static_cast<ULONGLONG>(length - position)) return false;
  block.SetSize(static_cast<UINT>(n));
  Radix64Number::GetBlock(text, position, length, block.Items(), static_cast<UINT>(n));
  return true;
}
