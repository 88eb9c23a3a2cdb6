// The span emitter byte for byte: nesting of overlapping spans, both encoders, named and
// numeric references, space texts, spans at and past the end, characters outside the BMP;
// and the text escaping of the segment displays.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "objects/alloc.h"
#include "objects/unk.h"
#include "spantext.h"
#include "streams/streammem.h"
#include "support/test_names.h"

namespace {

// A span is start, length, opening and closing markup. Code page 0 selects the ASCII output with
// references, 65001 is UTF-8, and a null space text leaves spaces as they are. PrintTo makes gtest
// report the case by name instead of dumping its members.
struct SpanCase {
  const char *name;
  UINT codePage;
  std::u16string text;
  std::vector<std::tuple<int, int, const char16_t *, const char16_t *>> spans;
  const char *space;
  std::string expected;
  friend void PrintTo(const SpanCase &c, std::ostream *os) { *os << c.name; }
};

// The bytes are copied with their explicit size while the stream still owns the buffer. The stream
// is released before the heap it was created on.
std::string Emitted(CSpanText &page, UINT codePage) {
  auto *heap = new iMallocHeap;
  auto *stream = new iStreamMem(heap, nullptr);
  page.Emit(stream, codePage);
  ULONG size = 0;
  const BYTE *bytes = stream->GetBuffer(&size);
  std::string out(reinterpret_cast<const char *>(bytes), size);
  stream->Release();
  heap->Release();
  return out;
}

class SpanEmit : public ::testing::TestWithParam<SpanCase> {};

TEST_P(SpanEmit, WritesTheseBytes) {
  const SpanCase &c = GetParam();
  CSpanText page;
  // The length is passed without the terminating zero, which would otherwise count as part of the
  // space text.
  if (c.space) page.SetSpaceText(c.space, static_cast<int>(std::char_traits<char>::length(c.space)));
  page.AppendText(c.text.data(), static_cast<int>(c.text.size()));
  // Spans come after the text because they are checked against the text's length; added first,
  // they would lie at or past the end of an empty page.
  for (const auto &[start, length, open, close] : c.spans) page.AddSpan(start, length, open, close);
  EXPECT_EQ(Emitted(page, c.codePage), c.expected);
}

// In the overlap cases a covers 0 to 5 and b covers 3 to 8. At 6 the inner b is closed, then a,
// and b is opened again for 678, so tags never cross. ASCII output prefers a name, as for U+00E9,
// and falls back to the decimal code: U+0101 gives 257. UTF-8 output escapes markup characters but
// leaves the apostrophe. Markup keeps only the low byte of each unit, so U+0141 becomes A. A
// surrogate without its partner becomes U+FFFD, decimal 65533.
const SpanCase kSpanCases[] = {
    {"LessThanAscii", 0, u"a<b", {}, nullptr, "a&lt;b"},
    {"LessThanUtf8", 65001, u"a<b", {}, nullptr, "a&lt;b"},
    {"EacuteNamedAscii", 0, u"caf\u00e9", {}, nullptr, "caf&eacute;"},
    {"EacuteUtf8", 65001, u"caf\u00e9", {}, nullptr, "caf\xC3\xA9"},
    {"AMacronDecimalAscii", 0, u"\u0101", {}, nullptr, "&#257;"},
    {"AMacronUtf8", 65001, u"\u0101", {}, nullptr, "\xC4\x81"},
    {"QuotesAscii", 0, u"'\"&", {}, nullptr, "&apos;&quot;&amp;"},
    {"QuotesUtf8", 65001, u"'\"&>", {}, nullptr, "'&quot;&amp;&gt;"},
    {"NoBreakSpaceAscii", 0, u"\u00a0", {}, nullptr, "&nbsp;"},
    {"HorizontalBarAscii", 0, u"\u2015", {}, nullptr, "&horbar;"},
    {"EnSpaceAscii", 0, u"a b  c", {}, "&ensp;", "a&ensp;b&ensp;&ensp;c"},
    {"EnSpaceUtf8", 65001, u"a b \u00e9", {}, "&ensp;", "a&ensp;b&ensp;\xC3\xA9"},
    {"OverlappingSpansNest",
     0,
     u"0123456789",
     {{0, 6, u"<a>", u"</a>"}, {3, 6, u"<b>", u"</b>"}},
     nullptr,
     "<a>012<b>345</b></a><b>678</b>9"},
    {"OverlappingSpansNestUtf8",
     65001,
     u"0123456789",
     {{0, 6, u"<a>", u"</a>"}, {3, 6, u"<b>", u"</b>"}},
     nullptr,
     "<a>012<b>345</b></a><b>678</b>9"},
    {"SameStartFirstAddedOutside",
     0,
     u"abc",
     {{0, 3, u"<a>", u"</a>"}, {0, 1, u"<b>", u"</b>"}},
     nullptr,
     "<a><b>a</b>bc</a>"},
    {"SpanAtTheEndIsDroppedPastTheEndIsCut",
     0,
     u"abc",
     {{3, 1, u"<x>", u"</x>"}, {1, 10, u"<i>", u"</i>"}},
     nullptr,
     "a<i>bc</i>"},
    {"EmptySpanOpensAndCloses", 0, u"ab", {{1, 0, u"<br>", u""}}, nullptr, "a<br>b"},
    {"MarkupLowBytesOnly", 0, u"x", {{0, 1, u"<\u0141>", u"</\u0141>"}}, nullptr, "<A>x</A>"},
    {"SurrogatePairOneReference", 0, u"\U0001F600", {}, nullptr, "&#128512;"},
    {"LoneSurrogatesReplacement", 0, u"\xD800x\xDC00", {}, nullptr, "&#65533;x&#65533;"},
    {"SurrogatePairUtf8", 65001, u"\U0001F600", {}, nullptr, "\xF0\x9F\x98\x80"},
    {"LoneSurrogateUtf8", 65001, std::u16string(u"a") + char16_t(0xDBFF), {}, nullptr, "a\xEF\xBF\xBD"},
    {"EmptyTextNothing", 0, u"", {{0, 1, u"<p>", u"</p>"}}, nullptr, ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, SpanEmit, ::testing::ValuesIn(kSpanCases),
                         [](const auto &info) { return qvtest::CaseName(info.param.name); });

// AppendText returns the total length so far, 3 and then 5. The spans at 5 and at -1 are refused
// and use up no number, so the last one gets order 1; its length 9 is cut to 5 - 2 = 3. Equal
// markup is stored once, which the equal open values show.
TEST(SpanText, KeepsOneCopyOfEachMarkupAndNumbersSpansInOrder) {
  CSpanText page;
  EXPECT_EQ(page.AppendText(u"abc", 3), 3);
  EXPECT_EQ(page.AppendText(u"de", 2), 5);
  page.AddSpan(0, 1, u"<b>", u"</b>");
  page.AddSpan(5, 1, u"<b>", u"</b>");  // at the end: not added
  page.AddSpan(-1, 2, u"<b>", u"</b>");
  page.AddSpan(2, 9, u"<b>", u"</b>");
  ASSERT_EQ(page.SpanCount(), 2u);
  EXPECT_EQ(page.Span(1).order, 1);
  EXPECT_EQ(page.Span(1).length, 3);
  EXPECT_EQ(page.Span(0).open, page.Span(1).open);
  int n = 0;
  EXPECT_EQ(std::u16string(page.GetText(&n), 5), u"abcde");
  EXPECT_EQ(n, 5);
}

// The displays follow other rules than the span emitter: quotes and apostrophes stay as they are,
// and characters beyond ASCII get decimal references even where a name exists, so U+00E9 gives 233
// and not eacute.
struct EscapeCase {
  const char *name;
  std::u16string text;
  std::string expected;
  friend void PrintTo(const EscapeCase &c, std::ostream *os) { *os << c.name; }
};
class DisplayEscape : public ::testing::TestWithParam<EscapeCase> {};
TEST_P(DisplayEscape, WritesTheseBytes) {
  std::string out;
  AppendEscapedHtml(GetParam().text.data(), static_cast<int>(GetParam().text.size()), out);
  EXPECT_EQ(out, GetParam().expected);
}
// A pair is joined into one code point, 0x1F600 = 128512. A low unit alone, or a high unit with no
// text after it, gives the replacement character; the latter also checks that nothing is taken
// from beyond the given length.
INSTANTIATE_TEST_SUITE_P(Cases, DisplayEscape,
                         ::testing::Values(EscapeCase{"MarkupCharacters", u"a&<>\"'", "a&amp;&lt;&gt;\"'"},
                                           EscapeCase{"Latin", u"\u00e9\u0101", "&#233;&#257;"},
                                           EscapeCase{"SurrogatePair", u"x\U0001F600y", "x&#128512;y"},
                                           EscapeCase{"LoneLowSurrogate", std::u16string(1, char16_t(0xDC01)),
                                                      "&#65533;"},
                                           EscapeCase{"HighSurrogateAtTheEnd", std::u16string(u"z") + char16_t(0xD83D),
                                                      "z&#65533;"}),
                         [](const auto &info) { return qvtest::CaseName(info.param.name); });

TEST(EntityTable, OrderedByCodePointWithTheTwoAdditions) {
  // The strict comparison also rules out a code that is listed twice. Counting starts at 1 so that
  // the entry before always exists.
  for (UINT i = 1; i < kHtmlEntityCount; ++i) EXPECT_LT(kHtmlEntities[i - 1].code, kHtmlEntities[i].code);
  EXPECT_STREQ(HtmlEntityName(0x27), "apos");
  EXPECT_STREQ(HtmlEntityName(0x2015), "horbar");
  EXPECT_STREQ(HtmlEntityName(0x20AC), "euro");
  EXPECT_STREQ(HtmlEntityName(0x03C9), "omega");
  EXPECT_EQ(HtmlEntityName(0x0101), nullptr);
  // Looking up by the low byte alone would find 0xE9 here, so the whole code must be compared.
  EXPECT_EQ(HtmlEntityName(0x01E9), nullptr);  // same low byte as eacute
}

}  // namespace
