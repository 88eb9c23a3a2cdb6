// The RTF writer: text escaping (UTF-16 and 8-bit), tag fields, styles at 96 pixels per inch,
// the header's tables only when used, and failed writes reported by Save.
#include <gtest/gtest.h>

#include <string>
#include "rtfout.h"
#include "support.h"

using namespace rtfkit;
using namespace rtftest;

namespace {

// Checks the RTF that CRTFOut and CRTFSegmentOut produce, at two levels. Writing calls add to a
// body, which Body() shows as it stands; Save then puts a header in front, whose colour table and
// style sheet depend on what the body used, and adds the closing brace. Saved returns that whole
// document, so a test can compare the two.
std::string Saved(CRTFOut &out) {
  CTestStream stream;
  EXPECT_EQ(out.Save(&stream), S_OK);
  return stream.Text();
}

struct EscapeCase {
  const char *name;
  std::u16string text;
  const char *body;
};
void PrintTo(const EscapeCase &c, std::ostream *os) { *os << c.name; }

class TextEscaping : public testing::TestWithParam<EscapeCase> {};

TEST_P(TextEscaping, WritesTheBody) {
  CRTFOut out;
  const std::u16string &t = GetParam().text;
  out.WriteText(reinterpret_cast<const WCHAR *>(t.data()), t.size());
  EXPECT_EQ(out.Body(), GetParam().body);
}

INSTANTIATE_TEST_SUITE_P(
    Writer, TextEscaping,
    testing::Values(EscapeCase{"BracesAndBackslash", u"a{b}\\", "a\\{b\\}\\\\"},
                    EscapeCase{"CrLfIsParagraph", u"x\r\ny", "x\\par y"},
                    EscapeCase{"LfCrIsParagraph", u"x\n\ry", "x\\par y"},
                    EscapeCase{"LoneLfIsLine", u"x\ny", "x\\line y"},
                    EscapeCase{"TwoLfAreTwoLines", u"x\n\ny", "x\\line\\line y"},
                    EscapeCase{"TrailingCrIsLine", u"x\r", "x\\line"},
                    EscapeCase{"LatinByteAsHex", u"\u00e9", "\\'e9"},
                    EscapeCase{"EuroAsUnicode", u"\u20ac", "\\u8364?"},
                    // The code page of \ansi gives other characters to the bytes 0x80 to 0x9F.
                    EscapeCase{"ControlsBelowLatinAsUnicode", u"\u0080\u009f", "\\u128?\\u159?"},
                    EscapeCase{"NoBreakSpaceAsHex", u"\u00a0", "\\'a0"},
                    EscapeCase{"HighUnitUnsigned", u"\uffe0", "\\u65504?"},
                    EscapeCase{"TabPassesThrough", u"a\tb", "a\tb"}),
    [](const testing::TestParamInfo<EscapeCase> &info) { return std::string(info.param.name); });

TEST(Writer, EightBitTextBreaksEveryLineOnce) {
  std::string out;
  // Nine bytes are passed, counting each \r and \n. Unlike WriteText, this function turns a CR LF
  // pair into \line, not \par, and starts with a space that separates the text from a control word
  // before it.
  CRTFOut::WriteTextA("x\r\ny\n\rz\xe9{", 9, out);
  EXPECT_EQ(out, " x\\line y\\line z\\'e9\\{");
}

TEST(Writer, TagFieldCarriesItsNumberInHiddenText) {
  CRTFOut out;
  out.WriteText(reinterpret_cast<const WCHAR *>(u"a{b}"), 4);
  // One backslash becomes two in the field result. It becomes four in the field instruction,
  // because the field code gives the backslash a meaning of its own once RTF has been read. The
  // number 42 is written as eight hex digits, 0000002A.
  out.WriteTagField(42, "<x\\>", 4);
  // Without text the field shows the byte d7 in both places, so the tag stays visible.
  out.WriteTagField(7, nullptr, 0);
  EXPECT_EQ(out.Body(),
            "a\\{b\\}\\cf1{\\field{\\*\\fldinst QUOTE  <x\\\\\\\\> {\\v 0x0000002A}}{\\fldrslt  <x\\\\>}}\\cf0"
            "\\cf1{\\field{\\*\\fldinst QUOTE \\'d7 {\\v 0x00000007}}{\\fldrslt \\'d7}}\\cf0");
  std::string doc = Saved(out);
  // \cf1 needs this table: entry 0 is the empty one before the first semicolon, and the green is
  // entry 1.
  EXPECT_NE(doc.find("{\\colortbl ;\\red0\\green128\\blue0;}"), std::string::npos) << doc;
}

TEST(Writer, SegmentLayoutAndStyleSheetAt96PixelsPerInch) {
  CRTFSegmentOut out;
  out.SetPixelsPerInch(96);
  // The call order sets the layout: the source is written in \cs10 and the target in \cs12, and
  // EndSourcePar and SectionBreak each switch to \cs11 before their \par, so the paragraph mark
  // carries neither segment style.
  out.BeginSource();
  out.WriteText(reinterpret_cast<const WCHAR *>(u"Hallo"), 5);
  out.EndSourcePar();
  out.BeginTarget();
  out.WriteText(reinterpret_cast<const WCHAR *>(u"Hello"), 5);
  out.SectionBreak();
  EXPECT_EQ(out.Body(),
            "\\cs10\\f0\\fs16\\cf0\\b0\\i0\\ulnone Hallo\\cs11\\f0\\fs16\\cf0\\b0\\i0\\ulnone\\par"
            "\\cs12\\f0\\fs16\\cf0\\b0\\i0\\ulnone Hello\\cs11\\f0\\fs16\\cf0\\b0\\i0\\ulnone\\par\\sect\\sectd\\sbknone "
            "\\linex0\\headery708\\footery708\\colsx708\\endnhere\\sectlinegrid360 ");
  std::string doc = Saved(out);
  // The sheet lists the styles 10, 11 and 12 that the body applied, next to the default style 0.
  // Sizes are in half points, so \fs16 is 8 points.
  const std::string header =
            "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}{\\stylesheet{\\ql \\s0\\f0\\fs22\\cf0\\b0\\i0\\ulnone Normal;}"
            "{\\*\\cs10\\ql \\f0\\fs16\\cf0 SegmentSource;}{\\*\\cs11\\ql \\f0\\fs16\\cf0 Normal;}{\\*\\cs12\\ql \\f0\\fs16\\cf0 SegmentTarget;}}\\cf0\\f0\\fs22 ";
  EXPECT_EQ(doc, header + out.Body() + "}");
  EXPECT_EQ(doc.find("colortbl"), std::string::npos);
  EXPECT_EQ(doc.back(), '}');
}

TEST(Writer, DocumentWithoutStylesHasNoStyleSheet) {
  CRTFOut out;
  out.WriteText(reinterpret_cast<const WCHAR *>(u"x"), 1);
  EXPECT_EQ(Saved(out), "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\cf0\\f0\\fs22 x}");
}

TEST(Writer, DefaultStyleAndTokens) {
  CRTFOut out;
  out.ApplyStyle(nullptr);
  out.WriteToken("word");
  out.WriteToken("\\par");
  EXPECT_EQ(out.Body(), "\\s0\\f0\\fs22\\cf0\\b0\\i0\\ulnone word\\par");
}

TEST(Writer, SaveReportsAFailedWriteAndWritesInBlocks) {
  CRTFOut out;
  std::u16string text(10000, u'a');
  out.WriteText(reinterpret_cast<const WCHAR *>(text.data()), text.size());
  CTestStream ok;
  ULONGLONG written = 0;
  EXPECT_EQ(out.Save(&ok, &written), S_OK);
  EXPECT_EQ(written, ok.bytes.size());
  // The header, 10000 letters and the closing brace come to a little over 10000 bytes: two full
  // blocks of 4096 and a rest.
  EXPECT_EQ(ok.writes, 3);
  CTestStream failing;
  failing.failWriteAt = 1;
  // The second write fails, so the count holds just the first block. This is also a second Save of
  // the same writer, which still has its body.
  EXPECT_EQ(out.Save(&failing, &written), STG_E_MEDIUMFULL);
  EXPECT_EQ(written, 4096u);
}

}  // namespace
