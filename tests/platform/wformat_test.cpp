// Windows wide-format printf over char16_t: conversions, sizes, flags and return conventions.
#include <gtest/gtest.h>
#include <win32/wstring.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace {

// Formats through qv::Format, swprintf and _scwprintf, which must agree.
template <class... Args>
std::u16string F(const char16_t *format, Args... args) {
  // Room for 511 units and a terminator. A longer text would make swprintf return -1 while
  // qv::Format returns it whole, so cases sent through here must stay below that; the longest,
  // "%.300f" of 1.0, takes 302.
  char16_t buf[512];
  const int n = swprintf(buf, std::size(buf), format, args...);
  const std::u16string text = qv::Format(format, args...);
  // A refused format gives n = -1 but an empty text of size 0, so this check fails for it. Invalid
  // formats therefore need a test that calls the routines directly.
  EXPECT_EQ(n, static_cast<int>(text.size())) << "swprintf";
  EXPECT_EQ(_scwprintf(format, args...), n) << "_scwprintf";
  // A negative n cast to size_t would be a huge length and read far past buf.
  if (n >= 0) {
    EXPECT_EQ(std::u16string(buf, static_cast<size_t>(n)), text);
  }
  return text;
}

// The got strings are formatted while a table is being built, so a mismatch inside F is reported
// before Check starts. The line field then ties a wrong text to its row.
struct Case {
  std::u16string got;
  std::u16string want;
  int line;
};

// The expectations do not stop the loop, so one run reports every wrong row.
void Check(const Case *begin, const Case *end) {
  for (const Case *c = begin; c != end; ++c) EXPECT_EQ(c->got, c->want) << "line " << c->line;
}

TEST(WFormat, Integers) {
  // An explicit precision switches off zero filling: "%08.3d" of 7 makes "007" and pads it with
  // five spaces. Short sizes cut the argument first, so 65541 as %hu is 65541 - 65536 = 5. A
  // negative "*" width means left-justify, and a negative "*" precision counts as none given. The
  // pointer-sized values are shifted past bit 32, so reading just 32 bits would show up.
  const Case cases[] = {
      {F(u"%d|%i|%d", 42, -42, 0), u"42|-42|0", __LINE__},
      {F(u"%5d|%-5d|%05d", 42, 42, -42), u"   42|42   |-0042", __LINE__},
      {F(u"%+d|% d|%+ d|% d", 5, 5, 5, -5), u"+5| 5|+5|-5", __LINE__},
      {F(u"%.3d|%.0d|%08.3d|%-05d|", 7, 0, 7, 7), u"007||     007|7    |", __LINE__},
      {F(u"%u|%+u", -1, 3), u"4294967295|3", __LINE__},
      {F(u"%x|%X|%#x|%#X|%#x", 255, 255, 255, 255, 0), u"ff|FF|0xff|0XFF|0", __LINE__},
      {F(u"%o|%#o|%#o|%#.3o", 8, 8, 0, 8), u"10|010|0|010", __LINE__},
      {F(u"%#08x|%-#8x|", 255, 255), u"0x0000ff|0xff    |", __LINE__},
      {F(u"%hd|%hu|%hhd|%hhu|%hx", 65535, 65541, 255, 259, 0x12345), u"-1|5|-1|3|2345", __LINE__},
      // "l" is 32-bit: each %ld consumes an int.
      {F(u"%ld %d", -1, 7), u"-1 7", __LINE__},
      {F(u"%lu %lx", 4294967295u, 0xABCDu), u"4294967295 abcd", __LINE__},
      {F(u"%I32d %d", -5, 6), u"-5 6", __LINE__},
      {F(u"%lld %I64d %d", 0x100000000LL, -0x100000000LL, 9), u"4294967296 -4294967296 9", __LINE__},
      {F(u"%I64u|%I64x|%llX", ULLONG_MAX, 0x123456789ABCDEF0ULL, 0xABCDEF012ULL),
       u"18446744073709551615|123456789abcdef0|ABCDEF012", __LINE__},
      {F(u"%lld|%d", LLONG_MIN, INT_MIN), u"-9223372036854775808|-2147483648", __LINE__},
      {F(u"%Id|%Iu|%zu|%jd|%td", static_cast<intptr_t>(1) << 40, static_cast<size_t>(1) << 41, static_cast<size_t>(3),
         static_cast<intmax_t>(-4), static_cast<ptrdiff_t>(-1) << 33),
       u"1099511627776|2199023255552|3|-4|-8589934592", __LINE__},
      {F(u"%*d|%*d|%-*d|", 5, 42, -5, 42, 4, 1), u"   42|42   |1   |", __LINE__},
      {F(u"%.*d|%.*d|%*.*d", 3, 7, -1, 7, 6, 3, 7), u"007|7|   007", __LINE__},
      {F(u"100%%|%d%%", 1), u"100%|1%", __LINE__},
  };
  Check(std::begin(cases), std::end(cases));
}

TEST(WFormat, Pointers) {
  // Pointers print as 16 upper-case digits without a prefix, and null is simply all zeros. Width
  // pads around those digits: "%20p" adds four spaces in front, "%-18p" two behind.
  const Case cases[] = {
      {F(u"%p", reinterpret_cast<void *>(0x2A)), u"000000000000002A", __LINE__},
      {F(u"%p", static_cast<void *>(nullptr)), u"0000000000000000", __LINE__},
      {F(u"%p", reinterpret_cast<void *>(0xDEADBEEFCAFEull)), u"0000DEADBEEFCAFE", __LINE__},
      {F(u"%20p|%-18p|", reinterpret_cast<void *>(1), reinterpret_cast<void *>(1)),
       u"    0000000000000001|0000000000000001  |", __LINE__},
  };
  Check(std::begin(cases), std::end(cases));
}

TEST(WFormat, TextAndCharacters) {
  // Typed nulls make F deduce the pointer types that %s and %S read; a bare nullptr would deduce
  // std::nullptr_t.
  const char16_t *wide_null = nullptr;
  const char *narrow_null = nullptr;
  // For narrow text the precision counts source bytes, while the width counts units of the result.
  // "%.2S" of "a" and a two-byte letter keeps just "a", since the letter would need a third byte.
  // A null string becomes "(null)" first and is then cut or padded like other text. %C with 0xE4
  // gives the replacement character because that byte alone is not valid UTF-8, while %c keeps the
  // low 16 bits of 0x1F600.
  const Case cases[] = {
      {F(u"%s|%ls|%ws", u"abc", u"d", u"e"), u"abc|d|e", __LINE__},
      {F(u"%S|%hs|%hS", "abc", "d", "e"), u"abc|d|e", __LINE__},
      {F(u"%lS", u"wide"), u"wide", __LINE__},
      {F(u"%S", "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80"), u"\u00E4\u20AC\U0001F600", __LINE__},
      {F(u"%S|%S", "a\xC3", "\xC0\xAF"), u"a\uFFFD|\uFFFD", __LINE__},  // as qv::FromUtf8 repairs
      {F(u"%s", u"\U0001F600\xD800x"), u"\U0001F600\xD800x", __LINE__},   // units pass unchanged
      {F(u"%.2s|%.0s|%.9s", u"abcd", u"abc", u"ab"), u"ab||ab", __LINE__},
      {F(u"%.1S|%.3S|%.2S|%.4S", "\xC3\xA4", "a\xC3\xA4", "a\xC3\xA4", "\xF0\x9F\x98\x80"),
       u"|a\u00E4|a|\U0001F600", __LINE__},
      {F(u"%.3S", "\xF0\x9F\x98\x80"), u"", __LINE__},  // never half a sequence
      {F(u"%5s|%-5s|%05s", u"ab", u"ab", u"ab"), u"   ab|ab   |000ab", __LINE__},
      {F(u"%3S|%3s", "\xE2\x82\xAC", u"\U0001F600"), u"  \u20AC| \U0001F600", __LINE__},  // widths count units
      {F(u"%s|%S|%.3s|%8s", wide_null, narrow_null, wide_null, wide_null), u"(null)|(null)|(nu|  (null)", __LINE__},
      {F(u"%c|%lc|%wc|%C|%hc", u'A', 0x20AC, u'w', 'B', 'c'), u"A|\u20AC|w|B|c", __LINE__},
      {F(u"%3c|%-3c|%03C|", u'x', u'y', 'z'), u"  x|y  |00z|", __LINE__},
      {F(u"%C|%c", 0xE4, 0x1F600), u"\uFFFD|\xF600", __LINE__},
  };
  Check(std::begin(cases), std::end(cases));
  // The expected string needs its length of 3; built from the bare literal it would end at the NUL
  // and hold just "a".
  EXPECT_EQ(F(u"a%cb", 0), std::u16string(u"a\0b", 3));  // a NUL character counts
}

TEST(WFormat, FloatingPoint) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Infinity and NaN ignore the precision and take their case from the conversion letter. Zero
  // filling goes after the sign or the "0x": "%012.1a" of 1.0 puts four zeros between "0x" and
  // "1.0p+0" to reach 12 units. %g turns to an exponent at 1e6, where the exponent reaches the
  // default precision of 6, and below 0.0001. The two negative NaNs differ in payload, and just
  // the default one prints "(ind)".
  const Case cases[] = {
      {F(u"%f|%.2f|%.0f|%#.0f", 1.5, 3.14159, 3.0, 1.0), u"1.500000|3.14|3|1.", __LINE__},
      {F(u"%e|%E|%.2e", 12345.678, 12345.678, 0.0), u"1.234568e+04|1.234568E+04|0.00e+00", __LINE__},
      {F(u"%g|%g|%G|%g|%g|%#g", 0.0001, 1e-5, 1e-5, 100000.0, 1e6, 1.0),
       u"0.0001|1e-05|1E-05|100000|1e+06|1.00000", __LINE__},
      {F(u"%F|%lf|%Lf", 2.5, 2.5, 2.5L), u"2.500000|2.500000|2.500000", __LINE__},
      {F(u"%+.1f|% .1f|%08.2f|%-8.2f|%+08.1f", 2.0, 2.0, -3.5, -3.5, 2.0),
       u"+2.0| 2.0|-0003.50|-3.50   |+00002.0", __LINE__},
      {F(u"%f|%.1e", -0.0, -0.0), u"-0.000000|-0.0e+00", __LINE__},
      {F(u"%a|%A|%.1a|%012.1a", 1.0, 1.0, 1.0, 1.0), u"0x1.0000000000000p+0|0X1.0000000000000P+0|0x1.0p+0|0x00001.0p+0",
       __LINE__},
      {F(u"%*.*f|%.*f", 8, 2, 3.14159, -1, 1.0), u"    3.14|1.000000", __LINE__},
      {F(u"%f|%f|%E|%F|%G|%e", inf, -inf, inf, inf, -inf, -inf), u"inf|-inf|INF|INF|-INF|-inf", __LINE__},
      {F(u"%f|%G|%g|%f", nan, nan, -nan, -std::nan("1")), u"nan|NAN|-nan(ind)|-nan", __LINE__},
      {F(u"%6f|%-6f|%+f|%.2f", inf, inf, inf, inf), u"   inf|inf   |+inf|inf", __LINE__},
      {F(u"%.20f", 0.1), u"0.10000000000000000555", __LINE__},
  };
  Check(std::begin(cases), std::end(cases));
  EXPECT_EQ(F(u"%.300f", 1.0), u"1." + std::u16string(300, u'0'));
}

TEST(WFormat, RefusesInvalidFormats) {
  // The sole argument of each call is this variable's address. If %n were honoured, "ab%n" would
  // store 2 here.
  int written = 0;
  // The rows cover a storing conversion, an unknown letter, a format ending in "%", size prefixes
  // that do not suit their conversion, and a width beyond the range of int.
  const char16_t *bad[] = {u"ab%n", u"%y", u"abc%", u"%I64s", u"%Lc", u"%hhs", u"%99999999999d"};
  for (const char16_t *format : bad) {
    SCOPED_TRACE(testing::Message() << "format " << qv::ToUtf8(format));
    // The filler proves that the refusing call itself stores the terminator, even where valid text
    // such as "ab" comes before the bad part.
    char16_t buf[16] = u"####";
    EXPECT_EQ(swprintf(buf, std::size(buf), format, &written), -1);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(_snwprintf(buf, std::size(buf), format, &written), -1);
    EXPECT_EQ(_scwprintf(format, &written), -1);
    // This form has no error code, so a refusal looks the same as a format that yields no text.
    EXPECT_EQ(qv::Format(format, &written), u"");
  }
  EXPECT_EQ(written, 0);
}

// One call of a bounded form, writing "abc" into a buffer of '#'.
struct Bounded {
  enum Form { kSwprintf, kSwprintfS, kSnwprintf } form;
  // The capacity told to the call, not the real size of the array. It must not exceed the 8 units
  // the test provides.
  size_t count;
  int result;
  std::u16string buffer;  // the buffer's first units afterwards
};

// All forms get the same format and argument, so differences between rows come from the form and
// count alone.
int Call(Bounded::Form form, char16_t *buf, size_t count) {
  switch (form) {
    case Bounded::kSwprintf: return swprintf(buf, count, u"%s", u"abc");
    case Bounded::kSwprintfS: return swprintf_s(buf, count, u"%s", u"abc");
    case Bounded::kSnwprintf: return _snwprintf(buf, count, u"%s", u"abc");
  }
  return 0;
}

TEST(WFormat, BoundedFormsReturnAndTruncateAsWindows) {
  using B = Bounded;
  // Joined in as a string of its own, because a literal with a NUL inside would be cut there on
  // conversion to std::u16string.
  const std::u16string nul(1, u'\0');
  // With count 3 the forms part ways on "abc": swprintf keeps "ab" and returns -1, swprintf_s
  // leaves an empty string and returns -1, and _snwprintf stores all three letters unterminated
  // and returns 3.
  const Bounded cases[] = {
      {B::kSwprintf, 8, 3, u"abc" + nul + u"#"},
      {B::kSwprintf, 4, 3, u"abc" + nul + u"#"},
      {B::kSwprintf, 3, -1, u"ab" + nul + u"#"},  // truncated, terminated
      {B::kSwprintf, 1, -1, nul + u"#"},
      {B::kSwprintf, 0, -1, u"#"},
      {B::kSwprintfS, 4, 3, u"abc" + nul + u"#"},
      {B::kSwprintfS, 3, -1, nul},  // empty on overflow
      {B::kSwprintfS, 0, -1, u"#"},
      {B::kSnwprintf, 4, 3, u"abc" + nul + u"#"},
      {B::kSnwprintf, 3, 3, u"abc#"},  // exactly full: no terminator
      {B::kSnwprintf, 2, -1, u"ab#"},  // longer: count units, no terminator
      {B::kSnwprintf, 0, -1, u"#"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    char16_t buf[8];
    std::fill(std::begin(buf), std::end(buf), u'#');
    EXPECT_EQ(Call(c.form, buf, c.count), c.result);
    // The length comes from the expected text because _snwprintf may leave no terminator to stop
    // at. The trailing '#' shows that nothing was written beyond that point.
    EXPECT_EQ(std::u16string(buf, c.buffer.size()), c.buffer);
  }
  EXPECT_EQ(_snwprintf(nullptr, 0, u"%d", 12345), 5);  // the size a buffer needs
  // A null buffer is accepted for measuring with count 0, but not with a count that promises room.
  EXPECT_EQ(swprintf(nullptr, 4, u"x"), -1);
  EXPECT_EQ(_scwprintf(u"%s%5d", u"ab", 1), 7);

  // The capacity of 4 is taken from the array type: "123" and its terminator just fit, while
  // "1234" needs five units and leaves the array empty.
  char16_t array[4];
  EXPECT_EQ(swprintf_s(array, u"%d", 123), 3);
  EXPECT_EQ(std::u16string(array), u"123");
  EXPECT_EQ(swprintf_s(array, u"%d", 1234), -1);
  EXPECT_EQ(array[0], 0);
}

TEST(WFormat, GrowingFormHasNoLimit) {
  const std::u16string long_text(1000, u'x');
  // This text has 1002 units, more than the buffer in F holds, so qv::Format is called directly.
  EXPECT_EQ(qv::Format(u"<%s>", long_text.c_str()), u"<" + long_text + u">");
  EXPECT_EQ(qv::Format(u"%300d", 1).size(), 300u);
  EXPECT_EQ(qv::Format(u"%-*s|", 400, u"a"), u"a" + std::u16string(399, u' ') + u"|");
}

}  // namespace
