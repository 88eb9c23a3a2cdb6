// The byte classes of RTF text that the reader and the segment converter share.
#pragma once
#include <array>
#include <cstdint>

namespace rtfkit {

enum : uint32_t {
  kClsNul = 0x01,        // not tested: a NUL byte is read as text
  kClsBackslash = 0x02,  // starts a control sequence
  kClsOpen = 0x04,
  kClsClose = 0x08,
  kClsLetter = 0x10,
  kClsWord = 0x20,       // part of a control word: name or parameter
  kClsDelimiter = 0x40,  // ends a control word
  kClsIgnored = 0x100,   // CR and LF: passed over
};

constexpr std::array<uint32_t, 256> MakeRtfClasses() {
  std::array<uint32_t, 256> t{};
  t[0] = kClsNul;
  t['\\'] = kClsBackslash;
  t['{'] = kClsOpen;
  t['}'] = kClsClose;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = kClsLetter | kClsWord;
  for (int c = 'a'; c <= 'z'; ++c) t[c] = kClsLetter | kClsWord;
  for (int c = '0'; c <= '9'; ++c) t[c] = kClsWord;
  t['-'] = t['+'] = kClsWord;
  t[' '] = t['\t'] = kClsDelimiter;
  t['\r'] = t['\n'] = kClsDelimiter | kClsIgnored;
  return t;
}
inline constexpr std::array<uint32_t, 256> kRtfClass = MakeRtfClasses();

inline bool IsRtfLetter(uint8_t c) { return (kRtfClass[c] & kClsLetter) != 0; }

// The decimal parameter at p[0..n): an optional sign, then digits; 0 when none can be read.
// Out-of-range values wrap as 32-bit values do.
inline int32_t ParseRtfNumber(const uint8_t *p, uint32_t n, bool *found = nullptr) {
  uint32_t i = 0;
  bool negative = false;
  if (i < n && (p[i] == '-' || p[i] == '+')) negative = p[i++] == '-';
  uint32_t value = 0;
  uint32_t start = i;
  while (i < n && p[i] >= '0' && p[i] <= '9') value = value * 10u + static_cast<uint32_t>(p[i++] - '0');
  if (found) *found = i > start;
  if (i == start) return 0;
  return static_cast<int32_t>(negative ? 0u - value : value);
}

}  // namespace rtfkit
