// The library's XML reader: lenient parsing, decoding of stored text, and writing.
#include <gtest/gtest.h>

#include <string>

#include "xml.h"

namespace srx {
namespace {

// Passes the byte count along with the pointer, so the reader is told the length and doesn't have
// to look for a terminator. The result is handed back because some tests compare it with zero.
size_t Parse(CXmlDoc &doc, const std::string &text) {
  return doc.Parse(reinterpret_cast<const BYTE *>(text.data()), text.size());
}

// The parse result is ignored: a document without a root yields a marker string, so a table row
// fails with a readable mismatch instead of dereferencing null. The text is returned by value, as
// doc ends with the call.
std::u16string FirstText(const std::string &xml) {
  CXmlDoc doc;
  Parse(doc, xml);
  XmlNode *root = doc.Root();
  return root ? doc.Text(*root) : u"<no root>";
}

TEST(XmlReader, DecodesTextOnce) {
  // Rows hold raw bytes, so a literal is split where a letter such as e would otherwise be read as
  // part of the hex escape before it.
  const struct {
    const char *xml;
    const char16_t *text;
  } cases[] = {
      {"<a>x &amp; y</a>", u"x & y"},
      {"<a>&lt;b&gt;</a>", u"<b>"},                       // references are not taken for markup
      {"<a>\\b(Mr|Dr)\\.&lt;/a&gt;</a>", u"\\b(Mr|Dr)\\.</a>"},
      {"<a>&amp;lt;</a>", u"&lt;"},                       // decoding runs once
      {"<a>&#65;&#x41;</a>", u"AA"},
      {"<a>&#X41;</a>", u"&#X41;"},
      {"<a>&#;&#x;z</a>", u"&#;&#x;z"},                   // no digits: kept as text
      {"<a>&#0;z</a>", u"&#0;z"},
      {"<a>&#65x</a>", u"Ax"},                            // nothing after the digits is lost
      {"<a>&#x1F600;</a>", u"\U0001F600"},
      {"<a>&nope; &apos; &euro;</a>", u"&nope; ' \u20AC"},
      {"<a>Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80</a>", u"Gr\u00fc\u00dfe \u20AC \U0001F600"},
      {"<a>caf\xE9</a>", u"caf\u00e9"},                   // not UTF-8: read as Windows-1252
      {"<?xml version=\"1.0\" encoding=\"Windows-1252\"?><a>\xC3\xBC \x80</a>", u"\u00c3\u00bc \u20AC"},
      {"<a>one<![CDATA[ <two> & ]]>three</a>", u"onethree <two> & "},
      {"<a>\n  x  \n</a>", u"\n  x  \n"},
  };
  for (const auto &c : cases) EXPECT_EQ(FirstText(c.xml), c.text) << c.xml;
}

TEST(XmlReader, AttributesKeepSingleQuotesAndTrimDoubleOnes) {
  CXmlDoc doc;
  Parse(doc, "<rule a='yes' b=\" no \" c=plain d=\"x &amp; y\"/>");
  XmlNode *root = doc.Root();
  ASSERT_NE(root, nullptr);
  // Shared by all the lookups below; each ASSERT_TRUE stops the test before a value left from the
  // previous lookup could be compared.
  std::u16string value;
  ASSERT_TRUE(doc.Attribute(*root, u"a", &value));
  EXPECT_EQ(value, u"'yes'");
  ASSERT_TRUE(doc.Attribute(*root, u"b", &value));
  EXPECT_EQ(value, u"no");
  ASSERT_TRUE(doc.Attribute(*root, u"c", &value));
  EXPECT_EQ(value, u"plain");
  ASSERT_TRUE(doc.Attribute(*root, u"d", &value));
  EXPECT_EQ(value, u"x & y");
  // The element has a but not A, so names must match in case.
  EXPECT_FALSE(doc.Attribute(*root, u"A", &value));
}

TEST(XmlReader, MalformedInputGivesATreeNotAFailure) {
  CXmlDoc doc;
  EXPECT_EQ(Parse(doc, "no markup at all"), 0u);
  CXmlDoc unclosed;
  // The closing tag y matches no open element and nothing else is closed, yet srx and body must
  // still be linked as parent and child.
  EXPECT_GT(Parse(unclosed, "<srx><body><x>text</y>tail"), 0u);
  XmlNode *root = unclosed.Root();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->name, u"srx");
  ASSERT_NE(root->firstChild, nullptr);
  EXPECT_EQ(root->firstChild->name, u"body");
}

TEST(XmlReader, DeclarationAndUtf16) {
  CXmlDoc doc;
  Parse(doc, "<?xml version=\"1.1\" encoding=\"ISO-8859-1\"?><!-- c --><r/>");
  EXPECT_EQ(doc.VersionMajor(), 1);
  EXPECT_EQ(doc.VersionMinor(), 1);
  EXPECT_EQ(doc.EncodingIndex(), CXmlDoc::kLatin1);
  ASSERT_NE(doc.Root(), nullptr);
  EXPECT_EQ(doc.Root()->name, u"r");

  std::u16string wide = u"\uFEFF<r>\u00e4\U0001F600</r>";
  CXmlDoc utf16;
  // Parse counts bytes, not units: the 11 units here, with the mark and a surrogate pair, make 22
  // bytes.
  utf16.Parse(reinterpret_cast<const BYTE *>(wide.data()), wide.size() * 2);
  ASSERT_NE(utf16.Root(), nullptr);
  EXPECT_EQ(utf16.Text(*utf16.Root()), u"\u00e4\U0001F600");
}

TEST(XmlReader, QuotedCommentHidesItsCloser) {
  CXmlDoc doc;
  // The first closer stands between double quotes and is skipped; the second one ends the comment.
  Parse(doc, "<!-- \" --> \" --><r>x</r>");
  ASSERT_NE(doc.Root(), nullptr);
  EXPECT_EQ(doc.Text(*doc.Root()), u"x");
}

TEST(XmlReader, DeepNestingIsReadAndWrittenWithoutRecursion) {
  std::string xml;
  // No element is closed, so the tree is 100000 levels deep, and one call per level could exhaust
  // the stack.
  for (int k = 0; k < 100000; ++k) xml += "<a>";
  CXmlDoc doc;
  EXPECT_GT(Parse(doc, xml), 0u);
  EXPECT_FALSE(doc.Write().empty());
}

TEST(XmlWriter, WritesWhatItStores) {
  CXmlDoc doc;
  // A null parent makes the element the root; the later ones are attached to the parent given, in
  // order of creation.
  XmlNode *root = doc.CreateElement(nullptr, u"srx");
  XmlNode *rule = doc.CreateElement(root, u"rule");
  doc.SetAttribute(*rule, u"break", u"no");
  XmlNode *before = doc.CreateElement(rule, u"beforebreak");
  doc.SetText(*before, u"\\b(Mr|\"Dr\")\\.<&>");
  doc.CreateElement(rule, u"afterbreak");
  EXPECT_EQ(doc.Write(),
            u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
            u"<srx><rule break=\"no\"><beforebreak>\\b(Mr|&quot;Dr&quot;)\\.&lt;&amp;&gt;</beforebreak>"
            u"<afterbreak/></rule></srx>");
  // Escaping belongs to the written form only: reading the node back gives the plain characters.
  EXPECT_EQ(doc.Text(*before), u"\\b(Mr|\"Dr\")\\.<&>");
}

}  // namespace
}  // namespace srx
