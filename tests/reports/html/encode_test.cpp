// The HTML encoders: the entity rules, wide characters, line breaks and the byte path.
#include <gtest/gtest.h>

#include <string>
#include "encode.h"

namespace {

// Compares the bytes the encoders append to a sink with the expected HTML, once for wide text and
// once for raw bytes. Both tables run through a parameterized test that passes the input length
// explicitly. Separate tests cover the input limit, the order of the shared entity table and the
// way CHtmlOut holds on to a write error.
struct TextCase {
  const char *name;
  std::u16string text;
  std::string html;
};
class HtmlEncodeText : public ::testing::TestWithParam<TextCase> {};

TEST_P(HtmlEncodeText, Encodes) {
  const TextCase &c = GetParam();
  pArr sink;
  UINT n = EncodeHtmlText(c.text.c_str(), sink, static_cast<UINT>(c.text.size()));
  // The count returned leaves out the closing zero, which the sink holds as one more byte.
  ASSERT_EQ(sink.Count(), n + 1);
  EXPECT_EQ(*sink.At(n), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(sink.Data()), n), c.html);
}

// In a run of spaces the first stays plain and the others become "&nbsp;". "TM" turns into the
// sign only where it stands alone, not inside "HTML". One line break gives "<br>", two open a
// paragraph, and a third leaves an empty paragraph before the next. A surrogate pair is joined
// into one number, while a lone half becomes 65533, the replacement character.
INSTANTIATE_TEST_SUITE_P(
    Cases, HtmlEncodeText,
    ::testing::Values(
        TextCase{"Markup", u"a & b < c > d", "a &amp; b &lt; c &gt; d"},
        TextCase{"DoubleQuote", u"say \"x\"", "say &quot;x&quot;"},
        TextCase{"Apostrophe", u"it's", "it&#39;s"},
        TextCase{"TwoSpaces", u"a  b", "a &nbsp;b"},
        TextCase{"ThreeSpaces", u"a   b", "a &nbsp;&nbsp;b"},
        TextCase{"LeadingTwoSpaces", u"  a", " &nbsp;a"},
        TextCase{"TradeAlone", u"TM", "&trade;"},
        TextCase{"TradeInWord", u"HTML", "HTML"},
        TextCase{"TradeAfterSpace", u"Brand TM.", "Brand &trade;."},
        TextCase{"Latin1Entity", u"\u00e4", "&auml;"},
        TextCase{"Macron", u"\u00af", "&macr;"},
        TextCase{"NoBreakSpace", u"\u00a0", "&nbsp;"},
        TextCase{"Euro", u"\u20ac", "&#8364;"},
        TextCase{"Tab", u"a\tb", "a&#9;b"},
        TextCase{"SurrogatePair", u"\U0001F600", "&#128512;"},
        TextCase{"LoneHighSurrogate", std::u16string(1, char16_t(0xD800)) + u"x", "&#65533;x"},
        TextCase{"LoneLowSurrogate", std::u16string(1, char16_t(0xDC00)), "&#65533;"},
        TextCase{"LineBreak", u"line1\r\nline2", "line1<br>line2"},
        TextCase{"Paragraph", u"a\r\n\r\nb", "a<p>b</p>"},
        TextCase{"TwoParagraphs", u"a\r\n\r\n\r\nb", "a<p></p>\r\n<p>b</p>"},
        TextCase{"ParagraphsInTurn", u"a\r\n\r\nb\r\n\r\nc", "a<p>b</p>\r\n<p>c</p>"},
        TextCase{"TrailingBreak", u"end\r\n", "end<br>"},
        TextCase{"BreakBeforeWide", u"a\n\u20ac", "a<br>&#8364;"},
        TextCase{"Empty", u"", ""}),
    [](const ::testing::TestParamInfo<TextCase> &info) { return std::string(info.param.name); });

TEST(HtmlEncodeText, StopsAtTheMaximumAndTheFirstZero) {
  pArr sink;
  // The limit counts characters read, not bytes written: two characters, "a<", give five bytes.
  EXPECT_EQ(EncodeHtmlText(u"a<b", sink, 2), 5u);  // "a&lt;"
  const char16_t withZero[] = {u'x', 0, u'<', 0};
  // The zero ends the text although the limit of 3 would reach the "<" behind it.
  EXPECT_EQ(EncodeHtmlText(withZero, sink, 3), 1u);
  EXPECT_EQ(EncodeHtmlText(nullptr, sink, 3), 0u);
}

struct ByteCase {
  const char *name;
  std::string bytes;
  std::string html;
};
class HtmlEncodeBytes : public ::testing::TestWithParam<ByteCase> {};

TEST_P(HtmlEncodeBytes, Encodes) {
  const ByteCase &c = GetParam();
  pArr sink;
  UINT n = EncodeHtmlBytes(c.bytes.data(), sink, static_cast<UINT>(c.bytes.size()));
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(sink.Data()), n), c.html);
}

// Complete UTF-8 sequences become numbers: C3 A4 is 3 * 64 + 36 = 228. Bytes that form no sequence
// are taken one by one, so E4 before "x" gives the Latin-1 entity, and the cut E2 82 gives an
// entity and a byte passed through. A zero byte is encoded here, whereas the wide encoder stops at
// it.
INSTANTIATE_TEST_SUITE_P(
    Cases, HtmlEncodeBytes,
    ::testing::Values(ByteCase{"Utf8TwoBytes", "\xC3\xA4", "&#228;"},
                      ByteCase{"AnsiByteBeforeLetter", "\xE4x", "&auml;x"},
                      ByteCase{"Utf8ThreeBytes", "\xE2\x82\xAC", "&#8364;"},
                      ByteCase{"BrokenSequence", "\xE2\x82", "&acirc;\x82"},
                      ByteCase{"StrayContinuation", "\x80", "\x80"},
                      ByteCase{"FourByteLead", "\xF0", "&eth;"},
                      ByteCase{"Markup", "<a href='x'>", "&lt;a href=&#39;x&#39;&gt;"},
                      ByteCase{"Zero", std::string("a\0b", 3), "a&#0;b"},
                      ByteCase{"Breaks", "a\r\n\r\nb", "a<p>b</p>"}),
    [](const ::testing::TestParamInfo<ByteCase> &info) { return std::string(info.param.name); });

TEST(HtmlEntityTable, SelectsTheHtmlRowsSortedWithTheirFirstByteIndex) {
  const ENTITY_TABLE &table = BuildEntityTable();
  EXPECT_EQ(table.count, 103u);  // the Latin-1 range, markup, space, "TM" and the apostrophe
  // Strictly smaller neighbours prove the order and also rule out two rows with the same text.
  for (UINT i = 1; i < table.count; ++i) EXPECT_LT(CompareEntityText(table.rows[i - 1]->text, table.rows[i]->text), 0);
  EXPECT_EQ(table.index[' '], 0x73);
  EXPECT_EQ(table.index['T'], 0x35);
  EXPECT_EQ(table.index['a'], 0);
  // Comparing addresses shows that the second call returns the same table and not an equal copy.
  EXPECT_EQ(&BuildEntityTable(), &table);  // built once
}

TEST(HtmlOut, AFailedWriteIsKeptAndLaterWritesTakeNothing) {
  struct CFailing : ISequentialStream {
    HRESULT QueryInterface(REFIID, void **) override { return E_NOINTERFACE; }
    // The stream lives on the stack, so the counts are constants and Release deletes nothing.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT Read(void *, ULONG, ULONG *) override { return E_NOTIMPL; }
    HRESULT Write(const void *, ULONG, ULONG *written) override {
      *written = 0;
      return STG_E_MEDIUMFULL;
    }
  } failing;
  CHtmlOut out(&failing);
  // The 6 is the length of "a&lt;b". The write reports success because the bytes have not reached
  // the stream yet; the error first shows at Flush.
  EXPECT_EQ(WriteHtmlText(out, u"a<b"), 6u);  // buffered
  EXPECT_EQ(out.Flush(), STG_E_MEDIUMFULL);
  EXPECT_TRUE(out.Failed());
  // Even one byte, which would fit into a buffer, is refused once the error is kept.
  EXPECT_EQ(out.Write("x", 1), 0u);
}

}  // namespace
