// The element writer of the XML report: layout, escaping, the start of the file by format
// and switches, and a failing stream.
#include <gtest/gtest.h>

#include <string>
#include "htmlfakes.h"
#include "writer.h"

namespace {

// Checks the XML writer by comparing exact bytes. Write() sends a declaration, a style-sheet link
// and a root tag through a CXmlOut into a memory stream and returns what arrived there. Layout
// comes from a properties object, here two blanks and CR LF, and a test without one shows the
// defaults. Other tests call the escaping alone, the encoder alone, or a stream that refuses data.
// A CXmlOut lives in an inner block, so it is gone before its stream is released.
class CTwoBlanks : public vXMLWriteProps {
 public:
  const WCHAR *GetIndent() override { return u"  "; }
  const WCHAR *GetNewLine() override { return u"\r\n"; }
};


// Passes the length along, so a text with a NUL inside reaches the escaper whole.
std::u16string Escaped(const std::u16string &text) {
  std::u16string out;
  XmlEscapeText(text.data(), text.size(), out);
  return out;
}

struct EscapeCase {
  const char *name;
  std::u16string text;
  std::u16string escaped;
};
class XmlEscape : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(XmlEscape, WritesWhatXmlCanCarry) { EXPECT_EQ(Escaped(GetParam().text), GetParam().escaped); }

// What XML cannot carry becomes &#65533;, one for each bad UTF-16 unit, so a reversed pair gives
// two. A proper pair is joined first: D83D DE00 is 0x10000 + 0x3D * 0x400 + 0x200 = 128512. The
// apostrophe stays as it is, since attribute values are written in double quotes.
INSTANTIATE_TEST_SUITE_P(
    Texts, XmlEscape,
    ::testing::Values(EscapeCase{"Markup", u"a<b & \"c\" 'd'>", u"a&lt;b &amp; &quot;c&quot; 'd'&gt;"},
                      EscapeCase{"TabLineBreaksStay", u"a\tb\nc\rd", u"a\tb\nc\rd"},
                      EscapeCase{"ControlCharacter", u"x\x01y", u"x&#65533;y"},
                      EscapeCase{"Nul", std::u16string(u"x\0y", 3), u"x&#65533;y"},
                      EscapeCase{"SurrogatePairIsOneCodePoint", u"\U0001F600", u"&#128512;"},
                      EscapeCase{"LoneHighSurrogate", u"a\xD83D" u"b", u"a&#65533;b"},
                      EscapeCase{"LoneLowSurrogate", u"\xDE00", u"&#65533;"},
                      EscapeCase{"ReversedPair", u"\xDE00\xD83D", u"&#65533;&#65533;"},
                      EscapeCase{"Nonchars", u"\xFFFE\xFFFF", u"&#65533;&#65533;"},
                      EscapeCase{"NoBreakAndUmlaut", u"\u00A0\u00FC", u"\u00A0\u00FC"}),
    [](const ::testing::TestParamInfo<EscapeCase> &info) { return std::string(info.param.name); });

// A null `sheet` writes no link. `children` adds two value elements and a nested tag; without them
// the root is left empty.
std::string Write(int format, bool mark, bool declaration, const WCHAR *sheet, bool children) {
  auto *stream = new htest::CMemoryStream;
  {
    CXmlOut out(stream, format);
    CTwoBlanks props;
    WriteXmlDeclaration(out, &props, mark, declaration);
    WriteStyleSheetLink(out, &props, sheet);
    // A tag is given the depth it stands at, 0 for the root. Its own Depth() is what its children
    // take, which puts them one indent further in.
    CXmlWriteTag root(&props, &out, u"root", 0);
    root.AddAttribute(u"a", u"x\"y");
    root.Open();
    if (children) {
      WriteValueElement(&props, out, root.Depth(), u"value", u"1 < 2");
      WriteValueElement(&props, out, root.Depth(), u"empty", u"");
      CXmlWriteTag same(&props, &out, u"match_value", root.Depth());
      same.Open();
      WriteValueElement(&props, out, same.Depth(), u"origin", u"tm");
      // Closed without NewLine(), so the end tag stays on the line of the last child. The root
      // calls NewLine() first and gets a line of its own.
      same.Close();
    }
    root.NewLine();
    root.Close();
    EXPECT_EQ(out.Flush(), S_OK);
  }
  // The bytes are copied before the stream is released, as the stream owns them.
  std::string bytes = stream->bytes;
  stream->Release();
  return bytes;
}

// Each element begins with its line break, so the output starts with one. Empty text still gives a
// start tag and an end tag, not the short form.
TEST(XmlWriter, IndentsChildrenAndClosesThreeKindsOnTheLastChildsLine) {
  EXPECT_EQ(Write(XMLFORMAT_UTF8, false, false, nullptr, true),
            "\r\n<root a=\"x&quot;y\">\r\n  <value>1 &lt; 2</value>\r\n  <empty></empty>\r\n"
            "  <match_value>\r\n    <origin>tm</origin></match_value>\r\n</root>");
}

TEST(XmlWriter, AWriterWithoutPropertiesUsesATab) {
  auto *stream = new htest::CMemoryStream;
  {
    CXmlOut out(stream, XMLFORMAT_UTF8);
    CXmlWriteTag root(nullptr, &out, u"r", 0);
    root.Open();
    WriteValueElement(nullptr, out, root.Depth(), u"v", u"t");
    root.NewLine();
    root.Close();
  }
  // Flush() is not called in this test: the output has reached the stream once the CXmlOut is
  // destroyed.
  EXPECT_EQ(stream->bytes, "\r\n<r>\r\n\t<v>t</v>\r\n</r>");
  stream->Release();
}

// `start` is compared with the beginning of the output only. For UTF-16 it holds the two mark
// bytes and then one byte for each character.
struct StartCase {
  const char *name;
  int format;
  bool mark, declaration;
  const WCHAR *sheet;
  std::string start;
};
class XmlStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(XmlStart, MarkDeclarationAndLink) {
  const StartCase &c = GetParam();
  std::string bytes = Write(c.format, c.mark, c.declaration, c.sheet, false);
  if (c.format == XMLFORMAT_UTF16) {
    // Compare as narrowed text after the mark.
    std::string narrow = bytes.substr(0, c.mark ? 2 : 0);
    // Keeps the low byte of each little-endian pair, so 3C 00 becomes '<'. This suits the ASCII
    // texts used here; the mark was copied before and is skipped.
    for (size_t i = narrow.size(); i + 1 < bytes.size(); i += 2) narrow.push_back(bytes[i]);
    bytes = narrow;
  }
  EXPECT_EQ(bytes.substr(0, c.start.size()), c.start);
  EXPECT_EQ(bytes.substr(bytes.size() - 7), "</root>");  // no final line break
}

// The declaration ends with a line break and the root begins with one, which leaves an empty line
// between them when there is no link. ANSI writes no mark even when asked for it. The link's
// address is escaped like any attribute value.
INSTANTIATE_TEST_SUITE_P(
    Formats, XmlStart,
    ::testing::Values(
        StartCase{"Utf16", XMLFORMAT_UTF16, true, true, nullptr,
                  "\xFF\xFE<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n\r\n<root"},
        StartCase{"Utf8", XMLFORMAT_UTF8, true, true, nullptr,
                  "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<root"},
        StartCase{"AnsiHasNoMark", XMLFORMAT_ANSI, true, true, nullptr,
                  "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n\r\n<root"},
        StartCase{"WithLink", XMLFORMAT_UTF8, false, true, u"a&b.xsl",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<?xml-stylesheet type=\"text/xsl\" "
                  "href=\"a&amp;b.xsl\"?>\r\n<root"},
        StartCase{"NoHeaderNoLink", XMLFORMAT_UTF8, true, false, nullptr, "\xEF\xBB\xBF\r\n<root"},
        StartCase{"NothingAtAll", XMLFORMAT_UTF8, false, false, nullptr, "\r\n<root"}),
    [](const ::testing::TestParamInfo<StartCase> &info) { return std::string(info.param.name); });

TEST(XmlWriter, EncodesByFormat) {
  auto encode = [](int format) {
    auto *stream = new htest::CMemoryStream;
    {
      CXmlOut out(stream, format);
      const std::u16string text = u"\u00FC\u20AC";
      out.Text(text.data(), text.size());
    }
    std::string bytes = stream->bytes;
    stream->Release();
    return bytes;
  };
  // The length is given because the second byte is zero and would end a plain literal.
  EXPECT_EQ(encode(XMLFORMAT_UTF16), std::string("\xFC\x00\xAC\x20", 4));
  EXPECT_EQ(encode(XMLFORMAT_UTF8), "\xC3\xBC\xE2\x82\xAC");
  // In Windows-1252 the euro sign is the single byte 80, while UTF-8 needs three bytes for it.
  EXPECT_EQ(encode(XMLFORMAT_ANSI), "\xFC\x80");
}

TEST(XmlWriter, AFailedWriteIsKeptAndStopsTheOutput) {
  auto *stream = new htest::CMemoryStream;
  // With the limit at 0 the stream takes nothing, so the first write fails.
  stream->limit = 0;
  HRESULT hr = S_OK;
  {
    CXmlOut out(stream, XMLFORMAT_UTF8);
    out.Text(u"abc", 3);
    hr = out.Flush();
    // More text after the failure must not replace the error: the second Flush() has to answer the
    // same code as the first.
    out.Text(u"def", 3);
    EXPECT_EQ(out.Flush(), hr);
  }
  EXPECT_TRUE(FAILED(hr));
  stream->Release();
}

}  // namespace
