// The XML reader: trees built from small inputs, results of Load, encodings by
// byte-order mark and declaration, and what the reader refuses to do.
#include <gtest/gtest.h>

#include "convert.h"
#include "support.h"
#include "support/test_names.h"

using namespace xmltest;

namespace {
struct ReadCase {
  const char *input;
  DWORD options;
  HRESULT result;
  const char *tree;
};

const ReadCase kReadCases[] = {
    {"<a>x</a>", 0, S_OK, "a(x)"},
    {"<a>x<b/>y</a>", 0, S_OK, "a{#x b #y}"},
    {"<a> </a>", 0, S_OK, "a"},
    {"<a> </a>", 0x01, S_OK, "a( )"},
    {"<a><b/>\r\n</a>", 0, S_OK, "a{b #}"},
    {"<a x='1' y=\" 2 \" z= 3 />", 0, S_OK, "a[x=1,y= 2 ,z=3]"},  // quoted values keep their spaces
    {"<a x='a b' y=\"it's\"/>", 0, S_OK, "a[x=a b,y=it's]"},  // apostrophes quote a value
    {"<a x=1/>", 0, S_OK, "a[x=1]"},
    {"<a x=\"1\" x=\"2\" y>t</a>", 0, S_OK, "a[x=2,y=](t)"},
    {"<a><b></a>", 0, S_OK, "a{b}"},
    {"<a><b></a>", 0x04, E_FAIL, "a{b}"},
    {"</a><b/>", 0, S_FALSE, ""},
    {"<a><!-- say \"-->\" --><b/></a>", 0, S_OK, "a{!- b}"},
    {"<a><!-- don't \" close --><b/></a>", 0, S_OK, "a{!- b}"},
    {"<!DOCTYPE a [<!ENTITY e \"x\"><!ELEMENT a ANY>]><a/>", 0, S_OK, "<!> a"},
    {"<a><![CDATA[<b>&amp;]]></a>", 0, S_OK, "a{CDATA}"},
    {"<a>&lt;&#65;&#x1F600;&amp;amp;</a>", 0, S_OK, "a(<A\xF0\x9F\x98\x80&amp;)"},
    {"<a>&#65abc; &# x</a>", 0, S_OK, "a(&#65abc; &# x)"},
    {"<a>caf\xC3\xA9 \xF0\x9F\x98\x80</a>", 0, S_OK, "a(caf\xC3\xA9 \xF0\x9F\x98\x80)"},
    {"<caf\xC3\xA9 \xC3\xA9t\xC3\xA9=\"\xC3\xA9\"/>", 0, S_OK, "caf\xC3\xA9[\xC3\xA9t\xC3\xA9=\xC3\xA9]"},
    {"<a>text</a>trailing", 0, S_OK, "a(text) #trailing"},
    {"<", 0, S_OK, ""},
    {"ab", 0, S_OK, ""},
    {"   ", 0, QVXML_E_NOMARKUP, ""},
    {"just text", 0, QVXML_E_NOMARKUP, ""},
    // Elements still open where the input ends: cut off, or not written whole.
    {"<a><b>", 0, QVXML_E_UNCLOSED, "a{b}"},
    {"<xliff><oops", 0, QVXML_E_UNCLOSED, "xliff{oops}"},
    {"<a><b/>text after the last tag", 0, QVXML_E_UNCLOSED, "a{b #text after the last tag}"},
    {"<a><!-- cut inside a comment", 0, QVXML_E_UNCLOSED, "a{!-}"},
    {"<a><![CDATA[cut inside CDATA", 0, QVXML_E_UNCLOSED, "a{CDATA}"},
    {"<a><b></b></c>", 0, QVXML_E_UNCLOSED, "a{b}"},  // an end tag that closes nothing
    // Cut inside a construct after the root: the file is as incomplete as one cut inside it.
    {"<a>x</a><", 0, QVXML_E_UNCLOSED, "a(x)"},
    {"<a>x</a>\r\n<", 0, QVXML_E_UNCLOSED, "a(x)"},
    {"<a/><  ", 0, QVXML_E_UNCLOSED, "a"},
    {"<a/><b", 0, QVXML_E_UNCLOSED, "a b"},
    {"<a/><!-- cut", 0, QVXML_E_UNCLOSED, "a !-"},
    {"<a/><![CDATA[cut", 0, QVXML_E_UNCLOSED, "a CDATA"},
    {"<a/><!DOCTYPE cut", 0, QVXML_E_UNCLOSED, "a <!>"},
    {"<a/><?pi cut", 0, QVXML_E_UNCLOSED, "a"},
    {"<?xml version=\"1.0\"?><", 0, QVXML_E_UNCLOSED, ""},
    // The lenient mode, asked for by name, takes them as closed there.
    {"<a><b>", QVXML_ALLOW_UNCLOSED, S_OK, "a{b}"},
    {"<xliff><oops", QVXML_ALLOW_UNCLOSED, S_OK, "xliff{oops}"},
    {"<a>x</a><", QVXML_ALLOW_UNCLOSED, S_OK, "a(x)"},
    {"<a><b></a>", 0x04 | QVXML_ALLOW_UNCLOSED, E_FAIL, "a{b}"},  // strict end tags stay strict
};

class ReadTree : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadTree, BuildsTheTree) {
  const ReadCase &c = GetParam();
  Ptr<IQVXmlDocument> doc(NewDocument());
  ASSERT_TRUE(doc);
  EXPECT_EQ(LoadBytes(doc, c.input, c.options), c.result) << c.input;
  EXPECT_EQ(Dump(doc), c.tree) << c.input;
}
INSTANTIATE_TEST_SUITE_P(Inputs, ReadTree, ::testing::ValuesIn(kReadCases), [](const auto &info) {
  return qvtest::Numbered(info.index, qvtest::CaseName(info.param.input));
});

TEST(Reader, CommentsEndAtTheirKeyOutsideQuotes) {
  struct {
    const char *input, *written;
  } cases[] = {
      {"<a><!-- say \"-->\" --><b/></a>", "<a><!-- say \"-->\" --><b/></a>"},
      // an unbalanced quote does not swallow the rest of the document
      {"<a><!-- don't \" close --><b/></a>", "<a><!-- don't \" close --><b/></a>"},
      {"<!DOCTYPE a [<!ENTITY e \"x\"><!ELEMENT a ANY>]><a/>", "<!DOCTYPE a [<!ENTITY e \"x\"><!ELEMENT a ANY>]><a/>"},
  };
  for (const auto &c : cases) {
    Ptr<IQVXmlDocument> doc(NewDocument());
    ASSERT_EQ(LoadBytes(doc, c.input, 0x21), S_OK);
    EXPECT_EQ(SaveBytes(doc).substr(38), c.written);
  }
}

TEST(Reader, CDataKeepsItsContent) {
  Ptr<IQVXmlDocument> doc(NewDocument());
  ASSERT_EQ(LoadBytes(doc, "<a><![CDATA[<b>&amp;]]></a>", 0x20), S_OK);
  EXPECT_EQ(SaveBytes(doc).substr(40), "<a><![CDATA[<b>&amp;]]></a>");
}

TEST(Reader, DeclarationSelectsEncoding) {
  struct {
    const char *declaration;
    const char *written;
  } cases[] = {
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", "ISO-8859-1"},
      {"<?xml version=\"1.0\" encoding=\"utf-8\"?>", "UTF-8"},
      {"<?xml version=\"1.0\" encoding=\"windows-1252\"?>", "Windows-1252"},
      {"<?xml version=\"1.0\" encoding=\"koi8-r\"?>", "koi8-r"},
      {"<?xml version=\"1.1\"?>", "UTF-8"},
  };
  for (const auto &c : cases) {
    Ptr<IQVXmlDocument> doc(NewDocument());
    ASSERT_EQ(LoadBytes(doc, std::string(c.declaration) + "<a/>", 0), S_OK);
    std::string out = SaveBytes(doc);
    EXPECT_NE(out.find(std::string("encoding=\"") + c.written + "\""), std::string::npos) << c.declaration << out;
  }
  Ptr<IQVXmlDocument> doc(NewDocument());
  LoadBytes(doc, "<?xml version=\"1.1\"?><a/>", 0);
  EXPECT_EQ(SaveBytes(doc).substr(0, 19), "<?xml version=\"1.1\"");
}

// White space in front of the declaration is passed over by the reader; the encoding the
// declaration names is still the one the text is read in and written back in.
TEST(Reader, DeclarationAfterLeadingSpaceSelectsItsEncoding) {
  const std::string declaration = "<?xml version=\"1.0\" encoding=\"KOI8-R\"?>";
  const std::string body = "<a>\xC4\xCF\xCD</a>";
  for (const char *lead : {" ", "\r\n", "\t \n"}) {
    Ptr<IQVXmlDocument> doc(NewDocument());
    ASSERT_EQ(LoadBytes(doc, lead + declaration + body, 0), S_OK) << lead;
    Ptr<IQVXmlNode> a(TopElement(doc));
    ASSERT_TRUE(a);
    EXPECT_EQ(Utf8(Text(a)), Utf8(u"\u0434\u043E\u043C")) << lead;
    EXPECT_EQ(SaveBytes(doc), declaration + "\r\n" + body) << lead;
  }
}

// An encoding the platform does not convert, or bytes the declared encoding does not
// define, leave nothing read.
TEST(Reader, UnreadableEncodingsAreRefused) {
  for (const char *input : {"<?xml version=\"1.0\" encoding=\"x-no-such-encoding\"?><a>x</a>",
                            "<?xml version='1.0' encoding='US-ASCII'?><a>caf\xE9</a>",
                            "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><a>\x81</a>"}) {
    Ptr<IQVXmlDocument> doc(NewDocument());
    EXPECT_EQ(LoadBytes(doc, input, 0), QVXML_E_ENCODING) << input;
    Ptr<IQVXmlNode> a(TopElement(doc));
    EXPECT_FALSE(a) << input;
  }
}

TEST(Reader, Utf16ByteOrderMarks) {
  std::string le("\xFF\xFE<\0a\0>\0\xE9\0<\0/\0a\0>\0", 18);
  std::string be("\xFE\xFF\0<\0a\0>\0\xE9\0<\0/\0a\0>", 18);
  for (const std::string &input : {le, be}) {
    Ptr<IQVXmlDocument> doc(NewDocument());
    ASSERT_EQ(LoadBytes(doc, input, 0), S_OK);
    EXPECT_EQ(Dump(doc), "a(\xC3\xA9)");
  }
}

TEST(Reader, Latin1AndWindows1252Texts) {
  Ptr<IQVXmlDocument> doc(NewDocument());
  ASSERT_EQ(LoadBytes(doc, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a x=\"\xE9\">caf\xE9 &amp;</a>", 0), S_OK);
  EXPECT_EQ(Dump(doc), "a[x=\xC3\xA9](caf\xC3\xA9 &)");
  ASSERT_EQ(LoadBytes(doc, "<?xml version=\"1.0\" encoding=\"Windows-1252\"?><a>\x80\x93</a>", 0), S_OK);
  EXPECT_EQ(Dump(doc), "a(\xE2\x82\xAC\xE2\x80\x9C)");
}

TEST(Reader, NeverFetchesWhatTheDocumentNames) {
  // A system identifier and an external entity that would name files: they stay text.
  Ptr<IQVXmlDocument> doc(NewDocument());
  const char *input =
      "<!DOCTYPE a SYSTEM \"/nonexistent/a.dtd\" [<!ENTITY ext SYSTEM \"file:///etc/passwd\">]>"
      "<a>&ext;</a>";
  ASSERT_EQ(LoadBytes(doc, input, 0), S_OK);
  EXPECT_EQ(Dump(doc).substr(Dump(doc).size() - 8), "a(&ext;)");
}

TEST(Reader, DeepNestingIsRefused) {
  std::string deep;
  for (int i = 0; i < QVXML_MAX_DEPTH + 10; ++i) deep += "<a>";
  Ptr<IQVXmlDocument> doc(NewDocument());
  EXPECT_EQ(LoadBytes(doc, deep, 0), QVXML_E_TOODEEP);
}

// A real document cut anywhere after its root's start tag is refused; read whole it
// loads. Cut points spread over the file, a bounded number of loads.
TEST(Reader, CutDocumentIsRefusedAnywhere) {
  const std::string whole = ReadFile(QV_SOURCE_DIR "/examples/demo/manual.xlf");
  const size_t start = whole.find("<file ");
  ASSERT_NE(start, std::string::npos);
  Ptr<IQVXmlDocument> doc(NewDocument());
  EXPECT_EQ(LoadBytes(doc, whole, 0x6A | QVXML_KEEP_BYTES), S_OK);
  const size_t end = whole.rfind("</xliff>");
  constexpr int kCuts = 40;
  for (int i = 0; i < kCuts; ++i) {
    size_t cut = start + (end - start) * i / kCuts;
    Ptr<IQVXmlDocument> part(NewDocument());
    EXPECT_EQ(LoadBytes(part, whole.substr(0, cut), 0x6A | QVXML_KEEP_BYTES), QVXML_E_UNCLOSED) << "cut at " << cut;
    EXPECT_EQ(LoadBytes(part, whole.substr(0, cut), 0x6A | QVXML_KEEP_BYTES | QVXML_STRICT), QVXML_E_UNCLOSED)
        << "strict, cut at " << cut;
  }
}

// Read strictly, an end tag that closes another element fails the load; one the input ends
// in is a cut file.
TEST(Reader, StrictReadingTellsMismatchFromCut) {
  const struct {
    const char *input;
    HRESULT result;
  } cases[] = {
      {"<a><b>x</c></a>", E_FAIL},
      {"<a><b>x</b", QVXML_E_UNCLOSED},
      {"<a><b>x</b></a", QVXML_E_UNCLOSED},
      {"<a><b>x</bb  ", QVXML_E_UNCLOSED},
      {"<a><b>x</b></a>", S_OK},
  };
  for (const auto &c : cases) {
    Ptr<IQVXmlDocument> doc(NewDocument());
    EXPECT_EQ(LoadBytes(doc, c.input, 0x6A | QVXML_KEEP_BYTES | QVXML_STRICT), c.result) << c.input;
  }
}

// Leniently read, the first half of the document saves with end tags made up for the
// elements open at the cut: what a caller asking for that mode gets.
TEST(Reader, LenientModeClosesWhatTheCutLeftOpen) {
  const std::string whole = ReadFile(QV_SOURCE_DIR "/examples/demo/manual.xlf");
  std::string half = whole.substr(0, whole.size() / 2);
  half.resize(half.rfind("</trans-unit>") + 13);
  Ptr<IQVXmlDocument> doc(NewDocument());
  ASSERT_EQ(LoadBytes(doc, half, 0x6A | QVXML_KEEP_BYTES | QVXML_ALLOW_UNCLOSED), S_OK);
  std::string saved = SaveBytes(doc);
  EXPECT_EQ(saved.substr(0, half.size()), half);
  EXPECT_EQ(saved.substr(half.size()), "</body></file></xliff>");
  Ptr<IQVXmlDocument> strict(NewDocument());
  EXPECT_EQ(LoadBytes(strict, half, 0x6A | QVXML_KEEP_BYTES), QVXML_E_UNCLOSED);
}

TEST(Reader, NullStreamAndPositions) {
  Ptr<IQVXmlDocument> doc(NewDocument());
  EXPECT_EQ(doc->Load(nullptr, 0), E_POINTER);
  ASSERT_EQ(LoadBytes(doc, "<a>  <b/></a>", 0), S_OK);
  Ptr<IQVXmlNode> a(TopElement(doc));
  Ptr<IQVXmlNode> b(Child(a, 0));
  Ptr<IQVXmlNodePos> pos;
  ASSERT_EQ(b->QueryInterface(IID_IQVXmlNodePos, reinterpret_cast<void **>(&pos)), S_OK);
  LONG position = 0;
  EXPECT_EQ(pos->GetSourcePosition(&position), S_OK);
  EXPECT_EQ(position, 5);
}
}  // namespace

// Texts are scanned for what needs decoding several units at a time, and 8-bit input is
// widened a block at a time: a unit that needs work is found at every place of a block and
// of the rest, and only where the encoding makes it a byte.
TEST(Reader, DecodingNeedIsFoundAtEveryPlace) {
  struct Unit {
    WCHAR c;
    bool utf8, latin1;
  } units[] = {{u'&', true, true}, {0x80, true, false}, {0xFF, true, false}, {0x7F, false, false},
               {0x100, false, false}, {0xFF80, false, false}, {0x0180, false, false}};
  for (size_t length : {1, 7, 8, 9, 16, 23, 40}) {
    for (size_t at = 0; at < length; ++at) {
      for (const Unit &u : units) {
        std::u16string text(length, u'a');
        text[at] = u.c;
        EXPECT_EQ(qvxml::NeedsDecoding(0, text.data(), length), u.utf8) << length << " " << at << " " << int(u.c);
        EXPECT_EQ(qvxml::NeedsDecoding(3, text.data(), length), u.utf8) << length << " " << at << " " << int(u.c);
        EXPECT_EQ(qvxml::NeedsDecoding(1, text.data(), length), u.latin1) << length << " " << at << " " << int(u.c);
      }
      // What lies past the length is not looked at.
      std::u16string text(length + 8, u'&');
      text.replace(0, length, length, u'a');
      EXPECT_FALSE(qvxml::NeedsDecoding(0, text.data(), length)) << length;
    }
  }
  // A document longer than a block, an entity and a UTF-8 character on either side of the
  // block ends.
  std::string body, expected;
  for (int i = 0; i < 9; ++i) {
    body += i % 2 ? "caf\xC3\xA9 &amp; " : "x&lt;y ";
    expected += i % 2 ? "caf\xC3\xA9 & " : "x<y ";
  }
  body += "end";
  expected += "end";
  Ptr<IQVXmlDocument> doc(NewDocument());
  ASSERT_EQ(LoadBytes(doc, "<a>" + body + "</a>", 0), S_OK);
  EXPECT_EQ(Dump(doc), "a(" + expected + ")");
}

// Text runs, quoted values and the rest of an end tag are searched for their end several
// units at a time: an end at every place of a block and of the rest is found.
TEST(Reader, RunsEndAtEveryPlace) {
  for (size_t length = 0; length <= 20; ++length) {
    std::string run;
    for (size_t i = 0; i < length; ++i) run += static_cast<char>('a' + i % 26);
    Ptr<IQVXmlDocument> doc(NewDocument());
    const std::string endTag = "</c" + std::string(length % 9, ' ') + ">";
    ASSERT_EQ(LoadBytes(doc, "<a x=\"" + run + "\" y='" + run + "'><b/>" + run + "<c>" + endTag + "</a>", 0), S_OK);
    std::string text = length ? " #" + run : "";
    EXPECT_EQ(Dump(doc), "a[x=" + run + ",y=" + run + "]{b" + text + " c}") << length;
  }
}

// Decoding in place passes over the units before the first lead byte or ampersand several
// at a time: a character and a reference are decoded at every place of a block and of the
// rest, and the units next to the sought range stay as they are.
TEST(Reader, DecodesAtEveryPlace) {
  struct Piece {
    std::u16string stored, plain;
  } pieces[] = {{{0xC3, 0xA9}, u"\u00E9"},         {{0xC2, 0xA0}, u"\u00A0"},
                {{0xF4, 0x8F, 0xBF, 0xBF}, u"\U0010FFFF"}, {u"&amp;", u"&"},
                {{0xC1, 0xA9}, {0xC1, 0xA9}},       {{0xF5, 0x80}, {0xF5, 0x80}},
                {u"%", u"%"},                       {u"'", u"'"}};
  for (size_t length = 1; length <= 20; ++length) {
    for (size_t at = 0; at < length; ++at) {
      for (const Piece &p : pieces) {
        std::u16string text(length, u'a');
        text.replace(at, 1, p.stored);
        std::u16string expected(length, u'a');
        expected.replace(at, 1, p.plain);
        size_t n = qvxml::DecodeInPlace(0, text.data(), text.size());
        EXPECT_EQ(text.substr(0, n), expected) << length << " " << at << " " << xmltest::Utf8(p.plain);
      }
    }
  }
}
