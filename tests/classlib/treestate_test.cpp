// Compact number text: single numbers, byte blocks with and without remainder bytes,
// and the framing of a stored state.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>
#include "objects/treestate.h"

namespace {
std::u16string Text(const String &s) { return s.Text(); }

TEST(Radix64, WritesAndReadsNumbers) {
  const struct {
    LONG value;
    const char16_t *text;
  } cases[] = {{0, u"+"},       {-1, u"-1"},     {64, u"+01"},          {100, u"+a1"}, {63, u"+_"},
               {62, u"+$"},     {-4096, u"-001"}, {INT_MAX, u"+_____1"}, {INT_MIN, u"-000002"}};
  for (const auto &c : cases) {
    String text;
    int end = Radix64Number::PutNumber(c.value, text, 0);
    EXPECT_EQ(Text(text), c.text) << c.value;
    EXPECT_EQ(end, static_cast<int>(std::char_traits<char16_t>::length(c.text)));
    LONG back = 7;
    EXPECT_EQ(Radix64Number::GetNumber(text.Text(), 0, end, &back), end);
    EXPECT_EQ(back, c.value);
  }
}

TEST(Radix64, ReadsNumbersOneAfterAnother) {
  const WCHAR *text = u"xx+a1-1+?z";
  int length = 10;
  LONG v = 0;
  int p = Radix64Number::GetNumber(text, 0, length, &v);  // leading non-signs are skipped
  EXPECT_EQ(v, 100);
  p = Radix64Number::GetNumber(text, p, length, &v);
  EXPECT_EQ(v, -1);
  p = Radix64Number::GetNumber(text, p, length, &v);  // "?" counts as 0
  EXPECT_EQ(v, 61 * 64);
  EXPECT_EQ(p, length);
  EXPECT_EQ(Radix64Number::GetNumber(text, p, length, &v), length);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(Radix64Number::GetNumber(u"abc", 0, 3, &v), 3);  // no sign at all
  EXPECT_EQ(v, 0);
}

// Blocks of every remainder length come back byte for byte.
TEST(Radix64, BlocksRoundTripWithTheirRemainderBytes) {
  const BYTE source[] = {0x01, 0x02, 0x03, 0x04, 0xFF, 0x80, 0x00, 0x7F, 0xA5, 0x5A, 0xC3};
  for (UINT n = 0; n <= sizeof source; ++n) {
    String text;
    int end = Radix64Number::PutBlock(source, n, text, 0);
    std::vector<BYTE> back(n + 1, 0xEE);
    int stop = 0;
    EXPECT_EQ(Radix64Number::GetBlock(text.Text(), 0, end, back.data(), n, &stop), n / 4 * 4);
    EXPECT_EQ(stop, end);
    EXPECT_EQ(std::vector<BYTE>(back.begin(), back.begin() + n), std::vector<BYTE>(source, source + n)) << n;
    EXPECT_EQ(back[n], 0xEE);  // nothing written past the block
  }
  // The remainder is packed with its first byte least significant, as the groups are.
  String text;
  const BYTE two[] = {0x01, 0x02};
  Radix64Number::PutBlock(two, 2, text, 0);
  LONG v = 0;
  Radix64Number::GetNumber(text.Text(), 0, 32, &v);
  EXPECT_EQ(v, 0x0201);
}

TEST(Radix64, StateTextFramesTheBlock) {
  const BYTE state[8] = {1, 0, 0, 0, 2, 0, 0, 0};
  String text;
  EXPECT_EQ(StateToText(state, 0, text), 0);
  int length = StateToText(state, 8, text);
  EXPECT_EQ(Text(text), u"+N+8+1+2+");  // 23, 8, two groups and an empty remainder
  EXPECT_EQ(length, 9);
  tArr<BYTE> back;
  ASSERT_TRUE(StateFromText(text.Text(), back));
  ASSERT_EQ(back.Count(), 8u);
  EXPECT_EQ(std::vector<BYTE>(back.Items(), back.Items() + 8), std::vector<BYTE>(state, state + 8));

  back.RemoveAll();
  for (const WCHAR *bad : {static_cast<const WCHAR *>(nullptr), u"", u"+M+8+1+2+", u"+N+", u"+N-4+1", u"+N+____+1"})
    EXPECT_FALSE(StateFromText(bad, back));
  EXPECT_EQ(back.Count(), 0u);  // unchanged
}
}  // namespace
