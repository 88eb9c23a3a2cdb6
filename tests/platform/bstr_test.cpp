// BSTR allocation: length prefix, terminator, embedded NULs, odd byte lengths, reallocation, size limits.
#include <gtest/gtest.h>
#include <climits>
#include <cstring>
#include <win32/win32.h>

namespace {
// Reads the stored byte count straight from memory, so the layout is checked without relying on
// SysStringByteLen. The argument must not be null, because the bytes ahead of it are read
// unconditionally.
DWORD Prefix(BSTR b) {
  DWORD n = 0;
  std::memcpy(&n, reinterpret_cast<const char *>(b) - sizeof n, sizeof n);
  return n;
}
}  // namespace

TEST(Bstr, LayoutIsPrefixTextTerminator) {
  BSTR b = SysAllocString(u"abc");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Prefix(b), 6u);
  EXPECT_EQ(SysStringLen(b), 3u);
  EXPECT_EQ(SysStringByteLen(b), 6u);
  EXPECT_EQ(std::u16string(b), u"abc");
  EXPECT_EQ(b[3], 0);
  SysFreeString(b);
}

TEST(Bstr, NullAndEmpty) {
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysStringByteLen(nullptr), 0u);
  SysFreeString(nullptr);

  BSTR empty = SysAllocString(u"");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(SysStringLen(empty), 0u);
  EXPECT_EQ(empty[0], 0);
  SysFreeString(empty);

  BSTR blank = SysAllocStringLen(nullptr, 4);
  ASSERT_NE(blank, nullptr);
  EXPECT_EQ(SysStringLen(blank), 4u);
  // The bound is inclusive because index 4 is the terminator after the four blank characters.
  for (int i = 0; i <= 4; ++i) EXPECT_EQ(blank[i], 0) << i;
  SysFreeString(blank);
}

TEST(Bstr, KeepsEmbeddedNulsAndOddByteLengths) {
  BSTR b = SysAllocStringLen(u"a\0b", 3);
  EXPECT_EQ(SysStringLen(b), 3u);
  EXPECT_EQ(std::u16string(b, SysStringLen(b)), std::u16string(u"a\0b", 3));
  SysFreeString(b);

  BSTR odd = SysAllocStringByteLen("abc", 3);
  ASSERT_NE(odd, nullptr);
  EXPECT_EQ(SysStringByteLen(odd), 3u);
  EXPECT_EQ(SysStringLen(odd), 1u);
  const char *bytes = reinterpret_cast<const char *>(odd);
  // Three payload bytes are followed by zeros. The length in characters rounds down, 3 / 2 = 1, so
  // odd[2] below covers bytes 4 and 5.
  EXPECT_EQ(std::memcmp(bytes, "abc\0\0", 5), 0);
  EXPECT_EQ(odd[2], 0);  // a whole UTF-16 terminator after the last full unit and the odd byte
  SysFreeString(odd);

  BSTR zeroed = SysAllocStringByteLen(nullptr, 5);
  EXPECT_EQ(SysStringByteLen(zeroed), 5u);
  // Seven bytes are the five requested plus a two-byte terminator.
  EXPECT_EQ(std::memcmp(zeroed, "\0\0\0\0\0\0\0", 7), 0);
  SysFreeString(zeroed);
}

TEST(Bstr, RefusesLengthsThatWouldWrap) {
  EXPECT_EQ(SysAllocStringLen(nullptr, UINT_MAX), nullptr);
  EXPECT_EQ(SysAllocStringLen(nullptr, 0x80000000u), nullptr);  // 2^32 bytes
  // These byte counts fit a DWORD by themselves, but wrap once room for the prefix and terminator
  // is added.
  EXPECT_EQ(SysAllocStringByteLen(nullptr, UINT_MAX), nullptr);
  EXPECT_EQ(SysAllocStringByteLen(nullptr, UINT_MAX - 1), nullptr);

  BSTR b = SysAllocString(u"keep");
  // A refused reallocation must leave b pointing at its old, still allocated text, which is read
  // and freed next.
  EXPECT_FALSE(SysReAllocStringLen(&b, nullptr, UINT_MAX));
  EXPECT_EQ(std::u16string(b), u"keep");
  SysFreeString(b);
}

TEST(Bstr, ReallocationFromInsideTheOldString) {
  BSTR b = SysAllocString(u"hello world");
  // The source lies inside the block being replaced, so its text has to be copied before that
  // block is released or overwritten.
  ASSERT_TRUE(SysReAllocString(&b, b + 6));
  EXPECT_EQ(std::u16string(b), u"world");
  ASSERT_TRUE(SysReAllocStringLen(&b, b + 1, 3));
  EXPECT_EQ(std::u16string(b, SysStringLen(b)), u"orl");
  // Without text the old contents stay as far as they reach; the rest is zero.
  ASSERT_TRUE(SysReAllocStringLen(&b, nullptr, 5));
  EXPECT_EQ(std::u16string(b, SysStringLen(b)), std::u16string(u"orl\0\0", 5));
  // Null text without a length frees the string and leaves a null BSTR, which the next call
  // accepts as its starting point.
  ASSERT_TRUE(SysReAllocString(&b, nullptr));
  EXPECT_EQ(b, nullptr);
  ASSERT_TRUE(SysReAllocString(&b, u"new"));
  EXPECT_EQ(std::u16string(b), u"new");
  SysFreeString(b);
  EXPECT_FALSE(SysReAllocString(nullptr, u"x"));
}
