// Message formatting: printf-like and numbered placeholders over CPrintParam lists.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <win32/wstring.h>
#include "format/printparam.h"

namespace {
// The returned count leaves out the closing zero, so it serves directly as the length of the
// string.
std::u16string Format(const char16_t *format, const CPrintParam &params, int *length = nullptr) {
  tArr<WCHAR> out;
  int n = out.FormatParams(format, params);
  if (length) *length = n;
  return std::u16string(out.Items(), static_cast<size_t>(n));
}

struct FormatCase {
  const char *name;
  const char16_t *format;
  // Fills a fresh list for each case, so no parameters carry over from one case to the next.
  std::function<void(CPrintParam &)> fill;
  const char16_t *expected;
};

TEST(PrintParam, FormatsPlaceholdersOfEveryKind) {
  // Numbers in braces count from 1. A printf-like placeholder takes the parameter whose number is
  // its own place among all placeholders so far: in "{2} before {1}, then %i" the last one is
  // third and prints 9. With a single parameter, "a{3}b%s" prints nothing for either, since %s is
  // second. A numbered spec lacking an accepted letter gets the default one: ".2f" for a real
  // becomes "%.2fe", where f converts and e stays as text, hence "3.14e".
  const FormatCase cases[] = {
      {"printf string", u"File %s is open.", [](CPrintParam &p) { p.AddString(u"a.xml"); }, u"File a.xml is open."},
      {"numbered reordered, printf after them takes the third",
       u"{2} before {1}, then %i", [](CPrintParam &p) { p.AddInt(5).AddInt(7).AddInt(9); }, u"7 before 5, then 9"},
      {"printf after numbered beyond the list disappears", u"{2}{1}%i", [](CPrintParam &p) { p.AddInt(5).AddInt(7); },
       u"75"},
      {"hex with zero padding", u"0x{1:08X}", [](CPrintParam &p) { p.AddUInt(255); }, u"0x000000FF"},
      {"width only appends the default letter", u"[{1:5}]", [](CPrintParam &p) { p.AddInt(-42); }, u"[  -42]"},
      {"unsigned default", u"{1}", [](CPrintParam &p) { p.AddUInt(4000000000u); }, u"4000000000"},
      {"signed default", u"%i", [](CPrintParam &p) { p.AddInt(-2147483647 - 1); }, u"-2147483648"},
      {"printf flags and width are not used", u"%5.2f", [](CPrintParam &p) { p.AddDouble(1.5); }, u"1.500000e+00"},
      {"float spec without E G e g gets e appended", u"{1:.2f}", [](CPrintParam &p) { p.AddDouble(3.14159); },
       u"3.14e"},
      {"float spec with its own letter", u"{1:.3g}", [](CPrintParam &p) { p.AddDouble(3.14159); }, u"3.14"},
      {"character", u"<%c>", [](CPrintParam &p) { p.AddChar(u'\u00e9'); }, u"<\u00e9>"},
      {"8-bit text widened as unsigned", u"%s", [](CPrintParam &p) { p.AddStringA("gr\xFC\xDF"); }, u"gr\u00fc\u00df"},
      {"8-bit character widened as unsigned", u"%c", [](CPrintParam &p) { p.AddCharA('\xE4'); }, u"\u00e4"},
      {"number 0 disappears", u"a{0}b", [](CPrintParam &p) { p.AddInt(1); }, u"ab"},
      {"number above the list disappears", u"a{3}b%s", [](CPrintParam &p) { p.AddInt(1); }, u"ab"},
      {"no parameters at all", u"%s and {1}", [](CPrintParam &) {}, u" and "},
      {"extra parameters are ignored", u"{1}", [](CPrintParam &p) { p.AddInt(1).AddInt(2); }, u"1"},
      {"unclosed numbered placeholder takes the rest", u"x{1:04", [](CPrintParam &p) { p.AddInt(7); }, u"x0007"},
      {"a huge number names no parameter", u"[{99999999999999999999}]", [](CPrintParam &p) { p.AddInt(1); }, u"[]"},
      {"doubled characters stand for one", u"100%% {{1}", [](CPrintParam &p) { p.AddInt(1); }, u"100% {1}"},
      {"per cent before ordinary text stays", u"100% done, %i", [](CPrintParam &p) { p.AddInt(3); },
       u"100% done, 3"},
      {"lone opening characters at the end stay", u"50%", [](CPrintParam &p) { p.AddInt(3); }, u"50%"},
      {"null text parameter writes nothing", u"[%s]", [](CPrintParam &p) { p.AddString(nullptr); }, u"[]"},
      {"text ignores the numbered format", u"{1:08X}", [](CPrintParam &p) { p.AddString(u"abc"); }, u"abc"},
  };
  for (const FormatCase &c : cases) {
    CPrintParam params;
    c.fill(params);
    EXPECT_EQ(Format(c.format, params), c.expected) << c.name;
  }
}

TEST(PrintParam, SpecsThatWouldReadOtherArgumentsFallBackToTheDefaultForm) {
  // A spec is used only if it makes one conversion that fits the parameter's type. A string or
  // count letter, a star, a length prefix, a second per cent sign, an oversized width or a
  // real-number letter for an integer drops the whole spec, and 77 prints plainly. The last case
  // is accepted: 77 is 4d in hexadecimal, set in a field of four.
  const struct {
    const char16_t *format;
    const char16_t *expected;
  } cases[] = {
      {u"{1:s}", u"77"},      {u"{1:n}", u"77"},     {u"{1:*d}", u"77"},  {u"{1:lld}", u"77"},
      {u"{1:x%s}", u"77"},    {u"{1:99999d}", u"77"}, {u"{1:f}", u"77"},  {u"{1:4x}", u"  4d"},
  };
  for (const auto &c : cases) {
    CPrintParam params;
    params.AddInt(77);
    EXPECT_EQ(Format(c.format, params), c.expected) << qv::ToUtf8(c.format);
  }
  // Reals follow the same rule: a text letter or the long double prefix leads back to the default
  // exponent form with six decimals.
  CPrintParam real;
  real.AddDouble(2.0);
  EXPECT_EQ(Format(u"{1:s}", real), u"2.000000e+00");
  EXPECT_EQ(Format(u"{1:Lf}", real), u"2.000000e+00");
}

TEST(PrintParam, LongNumbersAreCutAtTheirRoom) {
  CPrintParam params;
  params.AddInt(1);
  // The spec asks for 40 characters but only 32 are kept. The digit 1 would stand last, so it is
  // lost and only zeros remain; the text after the placeholder still follows.
  std::u16string text = Format(u"{1:040i}|", params);
  EXPECT_EQ(text, std::u16string(32, u'0') + u"|");
}

TEST(PrintParam, EmptyAndNullFormatsGiveAnEmptyClosedText) {
  CPrintParam params;
  tArr<WCHAR> out;
  // Even without a format the array gets storage with a closing zero, so the caller can use
  // Items() without a check for null.
  EXPECT_EQ(out.FormatParams(nullptr, params), 0);
  ASSERT_NE(out.Items(), nullptr);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out.FormatParams(u"", params), 0);
}

TEST(PrintParam, ListGrowsByItsRuleAndResetKeepsTheRoom) {
  CPrintParam params;
  params.AddUInt(1);
  EXPECT_EQ(params.Count(), 8u);  // 0 + 0 / 2 + 8
  // Eight parameters fill the first room exactly; the ninth makes the list grow.
  for (UINT k = 2; k <= 9; ++k) params.AddUInt(k);
  EXPECT_EQ(params.Used(), 9u);
  EXPECT_EQ(params.Count(), 20u);  // 8 + 8 / 2 + 8
  params.Reset();
  EXPECT_EQ(params.Used(), 0u);
  EXPECT_EQ(params.Count(), 20u);
  // The room is kept after a reset, but a parameter from before it can no longer be reached.
  EXPECT_EQ(params.Param(1), nullptr);
  params.AddString(u"again");
  EXPECT_EQ(Format(u"%s", params), u"again");
}

TEST(PrintParam, ConversionBuilders) {
  // The capacity includes the closing zero. With 4 places, "%12345u" is cut to "%12" and even the
  // conversion letter is lost. With enough room, "08X" keeps its own letter, while "5" and a null
  // spec get the default one.
  const struct {
    bool real;
    const char16_t *spec;
    int capacity;
    const char16_t *expected;
  } cases[] = {
      {false, nullptr, 16, u"%u"}, {false, u"08X", 16, u"%08X"}, {false, u"5", 16, u"%5u"},
      {true, u".2f", 16, u"%.2fe"}, {true, u"g", 16, u"%g"},       {false, u"12345", 4, u"%12"},
  };
  for (const auto &c : cases) {
    WCHAR buffer[16];
    int n = c.real ? MakeFloatFormat(buffer, c.capacity, c.spec, u"e") : MakeIntFormat(buffer, c.capacity, c.spec, u"u");
    EXPECT_EQ(std::u16string(buffer, static_cast<size_t>(n)), c.expected);
    EXPECT_EQ(buffer[n], 0);
  }
}

// The state goes from call to call and counts the placeholders, while the result is the number of
// characters used, or 0 where no placeholder starts.
TEST(PrintParam, ParsesOnePlaceholderAtTheStart) {
  PLACEHOLDER_STATE state;
  tArr<WCHAR> scratch;
  EXPECT_EQ(ParseFormatPlaceholder(u"%05i rest", 9, state, scratch), 4);
  EXPECT_EQ(state.number, 1u);
  // The flags and width of "%05i" are consumed but not handed on as a format.
  EXPECT_EQ(state.format, nullptr);
  EXPECT_EQ(ParseFormatPlaceholder(u"{12:.3g}x", 9, state, scratch), 8);
  EXPECT_EQ(state.number, 12u);
  ASSERT_NE(state.format, nullptr);
  // The spec reads as a closed string although a brace follows it in the input, so it must be a
  // copy and not a pointer into the format.
  EXPECT_EQ(std::u16string(state.format), u".3g");
  EXPECT_EQ(ParseFormatPlaceholder(u"%i", 2, state, scratch), 2);
  EXPECT_EQ(state.number, 3u);  // the third placeholder seen
  EXPECT_EQ(ParseFormatPlaceholder(u"%%", 2, state, scratch), 0);
  EXPECT_EQ(ParseFormatPlaceholder(u"%", 1, state, scratch), 0);
  EXPECT_EQ(ParseFormatPlaceholder(u"%5", 2, state, scratch), 0);
  EXPECT_EQ(ParseFormatPlaceholder(u"ab", 2, state, scratch), 0);
  // The four failed attempts neither changed the number nor counted as placeholders.
  EXPECT_EQ(state.number, 3u);
}
}  // namespace
