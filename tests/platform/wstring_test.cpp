// Wide C run-time string and number routines over char16_t.
#include <gtest/gtest.h>
#include <win32/wstring.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// Copies exactly n units, NULs included, so a test can see padding and what lies behind a
// terminator. The caller must own at least n units at p.
std::u16string Units(const char16_t *p, size_t n) { return std::u16string(p, n); }

TEST(WString, LengthCopyAndConcatenate) {
  EXPECT_EQ(wcslen(u""), 0u);
  EXPECT_EQ(wcslen(u"ab\U0001F600"), 4u);  // units, not characters
  EXPECT_EQ(wcsnlen(u"abc", 2), 2u);
  EXPECT_EQ(wcsnlen(u"abc", 9), 3u);

  char16_t buf[8];
  std::fill(std::begin(buf), std::end(buf), u'#');
  wcsncpy(buf, u"ab", 5);  // pads with terminators up to n
  EXPECT_EQ(Units(buf, 6), std::u16string(u"ab\0\0\0#", 6));
  // Appending starts at the first terminator, index 2, takes two of the four letters and adds a
  // terminator at index 4. The wcscat below depends on that terminator to find its place.
  wcsncat(buf, u"cdef", 2);
  EXPECT_EQ(Units(buf, 5), std::u16string(u"abcd\0", 5));
  wcscat(buf, u"e");
  EXPECT_EQ(std::u16string(buf), u"abcde");
  EXPECT_EQ(std::u16string(wcscpy(buf, u"x")), u"x");
}

TEST(WString, BoundedCopiesReportAndClear) {
  enum Op { kCopy, kCopyN, kCat };
  struct Case {
    Op op;
    // The capacity claimed to the routine. The real buffer has 8 units, so a smaller claim can be
    // tested without risk of overrunning it.
    size_t capacity;
    const char16_t *initial;
    const char16_t *src;
    // Used by the kCopyN rows alone; the other routines take no count.
    size_t count;
    int result;
    const char16_t *after;
  } cases[] = {
      {kCopy, 4, u"zz", u"abc", 0, 0, u"abc"},
      {kCopy, 3, u"zz", u"abc", 0, ERANGE, u""},
      {kCopy, 4, u"zz", nullptr, 0, EINVAL, u""},
      {kCopy, 0, u"zz", u"abc", 0, EINVAL, u"zz"},  // nothing may be written
      {kCopyN, 8, u"zz", u"abcdef", 3, 0, u"abc"},
      {kCopyN, 3, u"zz", u"abcdef", 3, ERANGE, u""},
      {kCopyN, 3, u"zz", u"abcdef", _TRUNCATE, STRUNCATE, u"ab"},
      {kCopyN, 8, u"zz", u"ab", _TRUNCATE, 0, u"ab"},
      {kCopyN, 4, u"zz", nullptr, 0, 0, u""},
      {kCopyN, 4, u"zz", nullptr, 1, EINVAL, u""},
      {kCat, 8, u"ab", u"cd", 0, 0, u"abcd"},
      {kCat, 5, u"ab", u"cd", 0, 0, u"abcd"},
      {kCat, 4, u"ab", u"cd", 0, ERANGE, u""},
      {kCat, 2, u"ab", u"cd", 0, EINVAL, u""},  // dst not terminated within capacity
      {kCat, 8, u"ab", nullptr, 0, EINVAL, u""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    char16_t buf[8] = {};
    // The initial text goes in whole, whatever the claimed capacity. In the row with capacity 2,
    // "ab" has its terminator at index 2, outside the claimed range, and so counts as
    // unterminated.
    wcscpy(buf, c.initial);
    // Cleared for each row, so an error left by an earlier one cannot satisfy the check below.
    errno = 0;
    int r = c.op == kCopy ? wcscpy_s(buf, c.capacity, c.src)
            : c.op == kCopyN ? wcsncpy_s(buf, c.capacity, c.src, c.count)
                             : wcscat_s(buf, c.capacity, c.src);
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(std::u16string(buf), c.after);
    // Truncation asked for with _TRUNCATE returns STRUNCATE but still leaves usable text, so errno
    // is compared just for the other non-zero results.
    if (r && r != STRUNCATE) {
      EXPECT_EQ(errno, r);
    }
  }
  EXPECT_EQ(wcscpy_s(nullptr, 4, u"a"), EINVAL);

  char16_t array[4];  // the array forms take the capacity from the type
  EXPECT_EQ(wcscpy_s(array, u"abc"), 0);
  // The array already holds "abc" and its terminator, so one more letter cannot fit. The next call
  // overwrites the array and keeps three of the four letters, leaving the last unit for the
  // terminator.
  EXPECT_EQ(wcscat_s(array, u"d"), ERANGE);
  EXPECT_EQ(wcsncpy_s(array, u"xyzw", _TRUNCATE), STRUNCATE);
  EXPECT_EQ(std::u16string(array), u"xyz");
}

TEST(WString, CompareOrdinalAndIgnoringCase) {
  struct Case {
    const char16_t *a, *b;
    size_t n;  // SIZE_MAX: whole strings
    // The results are compared exactly, so the routines must return -1, 0 or 1 and not just a
    // value of the right sign.
    int ordinal, insensitive;
  } cases[] = {
      {u"", u"", SIZE_MAX, 0, 0},
      {u"a", u"", SIZE_MAX, 1, 1},
      {u"", u"a", SIZE_MAX, -1, -1},
      {u"abc", u"abd", SIZE_MAX, -1, -1},
      {u"abc", u"abd", 2, 0, 0},
      {u"abc", u"abd", 0, 0, 0},
      {u"ABC", u"abc", SIZE_MAX, -1, 0},
      {u"ABCx", u"abcy", 3, -1, 0},
      {u"\xFFFF", u"a", SIZE_MAX, 1, 1},  // units compare unsigned
      {u"_", u"A", SIZE_MAX, 1, -1},      // folding goes to lower case: '_' < 'a'
      {u"[", u"a", SIZE_MAX, -1, -1},
      {u"\u00C4", u"\u00E4", SIZE_MAX, -1, -1},  // only ASCII letters fold
      {u"stra\u00DFe", u"STRASSE", SIZE_MAX, 1, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    if (c.n == SIZE_MAX) {
      EXPECT_EQ(wcscmp(c.a, c.b), c.ordinal);
      EXPECT_EQ(_wcsicmp(c.a, c.b), c.insensitive);
    }
    // Whole-string rows come through here too with n = SIZE_MAX, so the bounded forms must stop at
    // the terminators rather than count to n.
    EXPECT_EQ(wcsncmp(c.a, c.b, c.n), c.ordinal);
    EXPECT_EQ(_wcsnicmp(c.a, c.b, c.n), c.insensitive);
  }
  errno = 0;
  // A null argument gives a value outside the normal -1 to 1, so a caller can tell it from an
  // ordering.
  EXPECT_EQ(_wcsicmp(nullptr, u"a"), _NLSCMPERROR);
  EXPECT_EQ(errno, EINVAL);
}

TEST(WString, SearchAndTokenise) {
  const char16_t *s = u"a,b;a";
  EXPECT_EQ(wcschr(s, u'a'), s);
  // The terminator counts as part of the string for both wcschr and wcsrchr: s has five units, so
  // searching for NUL gives s + 5, not null.
  EXPECT_EQ(wcschr(s, u'\0'), s + 5);
  EXPECT_EQ(wcschr(s, u'x'), nullptr);
  EXPECT_EQ(wcsrchr(s, u'a'), s + 4);
  EXPECT_EQ(wcsrchr(s, u'\0'), s + 5);
  EXPECT_EQ(wcsrchr(u"", u'a'), nullptr);
  EXPECT_EQ(wcsstr(s, u""), s);
  const char16_t *aab = u"aab";
  EXPECT_EQ(wcsstr(aab, u"ab"), aab + 1);
  EXPECT_EQ(wcsstr(aab, u"abc"), nullptr);
  EXPECT_EQ(wcsstr(u"", u"a"), nullptr);
  EXPECT_EQ(wcspbrk(s, u";,"), s + 1);
  EXPECT_EQ(wcspbrk(s, u""), nullptr);
  EXPECT_EQ(wcsspn(u"aabc", u"ab"), 3u);
  EXPECT_EQ(wcsspn(u"abc", u""), 0u);
  EXPECT_EQ(wcscspn(u"abc", u"c"), 2u);
  EXPECT_EQ(wcscspn(u"abc", u""), 3u);

  // A writable array, because wcstok_s puts terminators into the text it splits; a literal must
  // not be modified.
  char16_t text[] = u" ,a,,bc ;d;";
  char16_t *context = nullptr;
  std::u16string tokens;
  // The first call passes the text, and later ones pass null and go on from context. Runs of
  // delimiters are skipped as one, so the doubled comma and the leading and trailing delimiters
  // yield no empty tokens.
  for (char16_t *t = wcstok_s(text, u" ,;", &context); t; t = wcstok_s(nullptr, u" ,;", &context))
    tokens += std::u16string(t) + u"|";
  EXPECT_EQ(tokens, u"a|bc|d|");
  // Once the tokens have run out, the same context keeps giving null.
  EXPECT_EQ(wcstok_s(nullptr, u",", &context), nullptr);
  char16_t *none = nullptr;
  EXPECT_EQ(wcstok_s(nullptr, u",", &none), nullptr);  // no string to continue
}

TEST(WString, DuplicateAndChangeCase) {
  char16_t *copy = _wcsdup(u"Ab\u00C4\u00E4z");
  // ASSERT ends the test here, since the lines below would dereference a null copy.
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::u16string(_wcsupr(copy)), u"AB\u00C4\u00E4Z");
  // Works in place on the text already upper-cased by the line before. Both conversions leave the
  // two non-ASCII letters alone.
  EXPECT_EQ(std::u16string(_wcslwr(copy)), u"ab\u00C4\u00E4z");
  // The copy is allocated by _wcsdup and belongs to the caller, who releases it with free.
  free(copy);
  EXPECT_EQ(_wcsdup(nullptr), nullptr);
}

// One parse: the value as decimal text, where parsing stopped, and whether it overflowed.
struct Parse {
  enum Kind { kLong, kULong, kLongLong, kULongLong } kind;
  const char16_t *text;
  int base;
  // Held as text so that one field serves signed and unsigned results up to 64 bits, such as
  // -9223372036854775808 and 18446744073709551615.
  std::string value;
  // Counted in units from the start of text, skipped spaces included. It is 0 when no number was
  // found, even if spaces or a sign came first.
  size_t end;
  int error;
};

// The return type of each routine picks the std::to_string overload, so signed and unsigned values
// print correctly without a cast.
std::string ParseWith(const Parse &p, char16_t **end) {
  switch (p.kind) {
    case Parse::kLong: return std::to_string(wcstol(p.text, end, p.base));
    case Parse::kULong: return std::to_string(wcstoul(p.text, end, p.base));
    case Parse::kLongLong: return std::to_string(wcstoll(p.text, end, p.base));
    case Parse::kULongLong: return std::to_string(wcstoull(p.text, end, p.base));
  }
  return {};
}

TEST(WString, ParsesIntegersAsTheRunTime) {
  using P = Parse;
  // An out-of-range number is clamped to the nearest limit, but its digits are still consumed: the
  // row of 23 nines ends at 23, in front of the "z". The unsigned kinds accept a minus sign and
  // wrap the value: -4294967295 becomes 4294967296 - 4294967295 = 1. With -4294967296 the digits
  // alone overflow 32 bits, so the result is the maximum with ERANGE.
  const Parse cases[] = {
      {P::kLong, u"  -42xyz", 10, "-42", 5, 0},
      {P::kLong, u"\t+7", 10, "7", 3, 0},
      {P::kLong, u"0x1A", 16, "26", 4, 0},
      {P::kLong, u"1a", 16, "26", 2, 0},
      {P::kLong, u"0x1A", 0, "26", 4, 0},
      {P::kLong, u"012", 0, "10", 3, 0},
      {P::kLong, u"08", 0, "0", 1, 0},
      {P::kLong, u"0x", 16, "0", 1, 0},  // the "0" is the number
      {P::kLong, u"0xg", 0, "0", 1, 0},
      {P::kLong, u"0x1A", 10, "0", 1, 0},
      {P::kLong, u"", 10, "0", 0, 0},
      {P::kLong, u"   ", 10, "0", 0, 0},
      {P::kLong, u"-", 10, "0", 0, 0},
      {P::kLong, u"+x", 10, "0", 0, 0},
      {P::kLong, u"\uFF11", 10, "0", 0, 0},  // full-width digits are no digits here
      {P::kLong, u"111", 2, "7", 3, 0},
      {P::kLong, u"zZ", 36, "1295", 2, 0},
      {P::kLong, u"12", 1, "0", 0, EINVAL},
      {P::kLong, u"12", 37, "0", 0, EINVAL},
      {P::kLong, u"2147483647", 10, "2147483647", 10, 0},
      {P::kLong, u"2147483648", 10, "2147483647", 10, ERANGE},
      {P::kLong, u"-2147483648", 10, "-2147483648", 11, 0},
      {P::kLong, u"-2147483649", 10, "-2147483648", 11, ERANGE},
      {P::kLong, u"99999999999999999999999z", 10, "2147483647", 23, ERANGE},
      {P::kULong, u"4294967295", 10, "4294967295", 10, 0},
      {P::kULong, u"4294967296", 10, "4294967295", 10, ERANGE},
      {P::kULong, u"-1", 10, "4294967295", 2, 0},
      {P::kULong, u"-4294967295", 10, "1", 11, 0},
      {P::kULong, u"-4294967296", 10, "4294967295", 11, ERANGE},
      {P::kULong, u"0xFFFFFFFF", 0, "4294967295", 10, 0},
      {P::kLongLong, u"9223372036854775807", 10, "9223372036854775807", 19, 0},
      {P::kLongLong, u"9223372036854775808", 10, "9223372036854775807", 19, ERANGE},
      {P::kLongLong, u"-9223372036854775808", 10, "-9223372036854775808", 20, 0},
      {P::kLongLong, u"-9223372036854775809", 10, "-9223372036854775808", 20, ERANGE},
      {P::kLongLong, u"0x100000000", 0, "4294967296", 11, 0},
      {P::kULongLong, u"18446744073709551615", 10, "18446744073709551615", 20, 0},
      {P::kULongLong, u"18446744073709551616", 10, "18446744073709551615", 20, ERANGE},
      {P::kULongLong, u"-1", 10, "18446744073709551615", 2, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    char16_t *end = nullptr;
    // Rows that succeed expect errno to be 0, so it has to be cleared before the call.
    errno = 0;
    // This call must come first, as it fills both end and errno for the two checks after it.
    EXPECT_EQ(ParseWith(c, &end), c.value);
    EXPECT_EQ(end, c.text + c.end);
    EXPECT_EQ(errno, c.error);
  }
  EXPECT_EQ(_wcstoi64(u"-5", nullptr, 10), -5);
  EXPECT_EQ(_wcstoui64(u"ff", nullptr, 16), 255u);
}

TEST(WString, ParsesFloatingPoint) {
  // Also the result expected on overflow, where ERANGE tells "1e999" from a literal "inf".
  const double inf = HUGE_VAL;
  struct Case {
    const char16_t *text;
    double value;
    size_t end;
    int error;
  } cases[] = {
      {u"1.5", 1.5, 3, 0},
      {u"  -2.5e3x", -2500, 8, 0},
      {u".5", 0.5, 2, 0},
      {u"5.", 5, 2, 0},
      {u"1e", 1, 1, 0},
      {u"1e+", 1, 1, 0},
      {u"1,5", 1, 1, 0},  // '.' is the only decimal point
      {u"0x1p4", 16, 5, 0},
      {u"inf", inf, 3, 0},
      {u"-Infinity!", -inf, 9, 0},
      {u"1e999", inf, 5, ERANGE},
      {u"", 0, 0, 0},
      {u"abc", 0, 0, 0},
      {u"-", 0, 0, 0},
      {u"1\u00B2", 1, 1, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    char16_t *end = nullptr;
    errno = 0;
    EXPECT_EQ(wcstod(c.text, &end), c.value);
    EXPECT_EQ(end, c.text + c.end);
    EXPECT_EQ(errno, c.error);
  }
  char16_t *end = nullptr;
  const char16_t *nan = u"nan(1)x";
  // NaN is unequal to itself, so it cannot be a row in the table above and is tested with
  // std::isnan. The bracketed part belongs to the number: "nan(1)" is six units, and the "x" stays
  // unread.
  EXPECT_TRUE(std::isnan(wcstod(nan, &end)));
  EXPECT_EQ(end, nan + 6);
  EXPECT_TRUE(std::isnan(wcstod(u"NAN", nullptr)));
  // Long digit runs are read whole.
  const std::u16string longer = u"0." + std::u16string(300, u'0') + u"1";
  // The 1 is the 301st decimal, hence 1e-301. If the input were cut short before it, just zeros
  // would be left and the result would be 0.
  EXPECT_EQ(wcstod(longer.c_str(), &end), 1e-301);
  EXPECT_EQ(end, longer.c_str() + longer.size());
}

TEST(WString, ShortConversions) {
  EXPECT_EQ(_wtoi(u"  12abc"), 12);
  // These forms have no end pointer. Overflow clamps to the limit, and text without a number gives
  // 0, the same as a real zero.
  EXPECT_EQ(_wtoi(u"99999999999"), INT_MAX);
  EXPECT_EQ(_wtoi(u"x"), 0);
  EXPECT_EQ(_wtol(u"-2147483648"), INT32_MIN);
  EXPECT_EQ(_wtoi64(u"-9223372036854775808"), LLONG_MIN);
  EXPECT_EQ(_wtof(u" 2.5"), 2.5);
}

TEST(WString, IntegersToText) {
  // The longest text written is 64 binary digits and a terminator, 65 units. The routines take no
  // capacity, so the caller must provide enough room.
  char16_t buf[72];
  EXPECT_EQ(std::u16string(_itow(-42, buf, 10)), u"-42");
  EXPECT_EQ(std::u16string(_itow(-1, buf, 16)), u"ffffffff");  // other bases show the bits
  EXPECT_EQ(std::u16string(_itow(0, buf, 10)), u"0");
  EXPECT_EQ(std::u16string(_itow(255, buf, 2)), u"11111111");
  EXPECT_EQ(std::u16string(_ltow(INT32_MIN, buf, 10)), u"-2147483648");
  EXPECT_EQ(std::u16string(_ultow(UINT32_MAX, buf, 10)), u"4294967295");
  EXPECT_EQ(std::u16string(_i64tow(-1, buf, 16)), u"ffffffffffffffff");
  EXPECT_EQ(std::u16string(_i64tow(LLONG_MIN, buf, 10)), u"-9223372036854775808");
  EXPECT_EQ(std::u16string(_ui64tow(ULLONG_MAX, buf, 2)), std::u16string(64, u'1'));
  // 35 is the highest single digit in base 36, the letters following on from 9 with a = 10.
  EXPECT_EQ(std::u16string(_ui64tow(35, buf, 36)), u"z");
  errno = 0;
  // Base 1 is refused, and buf is left as an empty string rather than with the text of the
  // previous call.
  EXPECT_EQ(std::u16string(_itow(5, buf, 1)), u"");
  EXPECT_EQ(errno, EINVAL);
}

}  // namespace
