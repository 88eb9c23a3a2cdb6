// UTF-8 <-> UTF-16 helpers of the platform.
#include <gtest/gtest.h>
#include <win32/wstring.h>

// Table rows are checked in both directions. The repairs below go one way only, since U+FFFD no
// longer tells which bytes it replaced.
TEST(Utf, RoundTripsAndRepairs) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"", u""},
      {"abc", u"abc"},
      {"\xC3\xA4\xE2\x82\xAC", u"\u00E4\u20AC"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(qv::FromUtf8(c.utf8), c.utf16);
    EXPECT_EQ(qv::ToUtf8(c.utf16), c.utf8);
  }
  EXPECT_EQ(qv::FromUtf8("a\xC3"), u"a\uFFFD");            // truncated sequence
  EXPECT_EQ(qv::FromUtf8("\xC0\xAF"), u"\uFFFD");          // overlong
  EXPECT_EQ(qv::FromUtf8("\xED\xA0\x80"), u"\uFFFD");      // encoded surrogate
  // These three bytes are U+FFFD in UTF-8.
  EXPECT_EQ(qv::ToUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");  // lone surrogate
}
