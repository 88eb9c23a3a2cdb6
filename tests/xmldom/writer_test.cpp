// The XML writer: byte-exact round trips per encoding and option, the declaration
// forms, layout, comments, escaping, and failing targets.
#include <gtest/gtest.h>

#include "objects/alloc.h"
#include "support.h"
#include "support/test_names.h"

using namespace xmltest;

namespace {
// Loads or builds documents, saves them to memory and compares the result byte by byte, so that a
// changed space, quote or line break fails a test. Round trips use one string as input and
// expected output; other tests edit the tree between load and save and spell out what must come
// back. UTF-16 expectations are built by U16, which adds no byte-order mark, so the cases put it
// in front themselves. The last test saves to streams that run out of room and checks the error
// that Save returns.
std::string U16(const std::u16string &s) {
  std::string out;
  for (char16_t c : s) {
    // Low byte first, to match the FF FE mark: U+0142 becomes 42 01.
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

// The bytes serve as input and as expected output, so without QVXML_KEEP_BYTES a sample must
// already have the form the writer produces.
struct RoundTrip {
  const char *name;
  std::string bytes;
  DWORD options;
};

class RoundTrips : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(RoundTrips, SaveWritesTheLoadedBytes) {
  Ptr<IQVXmlDocument> doc(NewDocument());
  ASSERT_EQ(LoadBytes(doc, GetParam().bytes, GetParam().options), S_OK);
  // Starts as a failure, so the check below passes only if SaveBytes has stored the result of
  // Save.
  HRESULT hr = E_FAIL;
  EXPECT_EQ(SaveBytes(doc, &hr), GetParam().bytes);
  EXPECT_EQ(hr, S_OK);
}

// Mixes two escaped characters with UTF-8 sequences of two and four bytes, so that escaping and
// encoding are tested side by side.
const std::string kUtf8Body = "<a x=\"1 &amp; 2\">caf\xC3\xA9 \xC5\x82 \xF0\x9F\x98\x80 &lt;</a>";
const std::string kDecl8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// Where bytes are not kept, the options decide the line breaks. With 0, 0x10 or 0x20 a CR LF
// follows the declaration; with 0x02 set there is none, and the 0x03 and 0x13 cases end in CR LF
// instead. The Latin-1 sample spells the euro sign as &#x20AC; because that is how the writer
// refers to a character the encoding lacks.
INSTANTIATE_TEST_SUITE_P(
    Encodings, RoundTrips,
    ::testing::Values(
        RoundTrip{"utf8", kDecl8 + "\r\n" + kUtf8Body, 0},
        RoundTrip{"utf8bom", "\xEF\xBB\xBF" + kDecl8 + "\r\n" + kUtf8Body, 0x10},
        RoundTrip{"utf8bomdecl", "\xEF\xBB\xBF" + kDecl8 + kUtf8Body + "\r\n", 0x13},
        RoundTrip{"utf16", "\xFF\xFE" + U16(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<a>\u0142\U0001F600</a>"), 0},
        RoundTrip{"latin1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<a>caf\xE9 &amp; &#x20AC;</a>", 0},
        RoundTrip{"pretty", kDecl8 + "<r>\r\n\t<a>t</a>\r\n\t<b x=\"1\"/></r>\r\n", 0x03},
        RoundTrip{"comments", kDecl8 + "\r\n<r><!-- note --><a>t</a></r>", 0x20},
        RoundTrip{"declnodes", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><?pi a=\"b\"?><r/>", 0x02},
        // Every byte kept: layout inside tags, apostrophes, processing instructions, no mark.
        RoundTrip{"keepbytes",
                  "<?xml version='1.0' ?>\r\n<?pi free text?><r\r\n  a = 'x\"y'\tb=\"2\" ><e\n/><s x=v/ >t</s ></r >\r\n",
                  0x6A | QVXML_KEEP_BYTES},
        RoundTrip{"keepbytesmark", "\xEF\xBB\xBF<?xml version=\"1.0\"?><r  a=\"1\"/>", 0x6A | QVXML_KEEP_BYTES},
        RoundTrip{"keepbytesutf16", "\xFF\xFE" + U16(u"<?xml version='1.0'?>\r\n<r\r\n a=\"1\" ></r >"),
                  0x6A | QVXML_KEEP_BYTES}),
    qvtest::ByName);

TEST(Writer, NewDocumentIsUtf16WithFixedDeclaration) {
  Ptr<IQVXmlDocument> doc(NewDocument());
  Ptr<IQVXmlNode> root, a;
  doc->GetRoot(&root);
  doc->CreateElement(u"a", root, &a);
  // The length -1 has the value read up to its terminating zero. The "<" in it is stored plain and
  // escaped only on saving.
  a->SetAttribute(u"v", u"a < b", -1);
  EXPECT_EQ(SaveBytes(doc), "\xFF\xFE" + U16(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<a v=\"a &lt; b\"/>"));
}

// A document read keeps the name its declaration gives its encoding; one without a name
// gets the one XML parsers know.
TEST(Writer, Utf16DeclarationNames) {
  // Options 0 and 0x02 differ in the CR LF after the declaration, which is written even though the
  // input has none. The spelling of "unicode" is kept as read, while "utf-16" comes back in
  // capitals.
  const struct {
    const char *name;
    std::string input;
    DWORD options;
    std::string saved;
  } cases[] = {
      {"UnicodeKept", "\xFF\xFE" + U16(u"<?xml version=\"1.0\" encoding=\"unicode\"?><a/>"), 0,
       "\xFF\xFE" + U16(u"<?xml version=\"1.0\" encoding=\"unicode\"?>\r\n<a/>")},
      {"UnicodeKeptInItsNode", "\xFF\xFE" + U16(u"<?xml version=\"1.0\" encoding=\"Unicode\"?><a/>"), 0x02,
       "\xFF\xFE" + U16(u"<?xml version=\"1.0\" encoding=\"Unicode\"?><a/>")},
      {"Utf16InItsUsualSpelling", "\xFF\xFE" + U16(u"<?xml version=\"1.0\" encoding=\"utf-16\"?><a/>"), 0x02,
       "\xFF\xFE" + U16(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>")},
      {"NoNameGetsUtf16", "\xFF\xFE" + U16(u"<?xml version=\"1.0\"?><a/>"), 0x02,
       "\xFF\xFE" + U16(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>")},
      {"NoDeclarationGetsUtf16", "\xFF\xFE" + U16(u"<a/>"), 0,
       "\xFF\xFE" + U16(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<a/>")},
  };
  for (const auto &c : cases) {
    Ptr<IQVXmlDocument> doc(NewDocument());
    ASSERT_EQ(LoadBytes(doc, c.input, c.options), S_OK) << c.name;
    EXPECT_EQ(SaveBytes(doc), c.saved) << c.name;
  }
}

// A text in another encoding its declaration names is read in that encoding and written
// back in it; a character it lacks is written as a reference.
TEST(Writer, DeclaredEncodingsAreReadAndWrittenInThemselves) {
  // The bytes are chosen so that a wrong table shows: DD and FD are U+0130 and U+0131 here but
  // U+00DD and U+00FD in Latin-1. The Shift_JIS pair 96 7B is one character whose second byte
  // alone would be an ASCII brace.
  const struct {
    const char *encoding;
    std::string body;  // the element's text in the encoding
    std::u16string text;
  } cases[] = {
      {"windows-1254", "\xDD\xFD &amp; \xD0", u"\u0130\u0131 & \u011E"},
      {"ISO-8859-9", "\xDD\xFD", u"\u0130\u0131"},
      {"KOI8-R", "\xC4\xCF\xCD", u"\u0434\u043E\u043C"},
      {"Shift_JIS", "\x96\x7B", u"\u672C"},
      {"US-ASCII", "plain", u"plain"},
  };
  for (const auto &c : cases) {
    std::string bytes =
        "<?xml version=\"1.0\" encoding=\"" + std::string(c.encoding) + "\"?>\r\n<a>" + c.body + "</a>";
    // Both option sets must give the same bytes: with 0 the writer supplies the CR LF after the
    // declaration, with the other set the one in the input is kept.
    for (DWORD options : {DWORD{0}, DWORD{0x6A | QVXML_KEEP_BYTES}}) {
      Ptr<IQVXmlDocument> doc(NewDocument());
      ASSERT_EQ(LoadBytes(doc, bytes, options), S_OK) << c.encoding;
      Ptr<IQVXmlNode> root;
      ASSERT_EQ(doc->GetRoot(&root), S_OK);
      IQVXmlNode *found = nullptr;
      // Depending on the options, other nodes may stand before the element, so it is looked up by
      // name among the first three children. Children that do not match are released at once.
      for (int i = 0; i < 3 && !found; ++i) {
        IQVXmlNode *child = Child(root, i);
        if (child && Name(child) == u"a")
          found = child;
        else if (child)
          child->Release();
      }
      // Takes over the reference the loop kept, so it is released even when a check below ends the
      // test.
      Ptr<IQVXmlNode> a(found);
      ASSERT_TRUE(a) << c.encoding;
      EXPECT_EQ(Utf8(Text(a)), Utf8(c.text)) << c.encoding;
      EXPECT_EQ(SaveBytes(doc), bytes) << c.encoding << " " << options;
    }
  }
  Ptr<IQVXmlDocument> doc(NewDocument());
  ASSERT_EQ(LoadBytes(doc, "<?xml version=\"1.0\" encoding=\"windows-1254\"?><a>x</a>", 0), S_OK);
  Ptr<IQVXmlNode> a(TopElement(doc));
  ASSERT_EQ(a->SetText(u"\u0130 \u0436 \U0001F600", -1), S_OK);
  // U+0130 exists in windows-1254 as DD. The other two characters do not: U+0436 is written with
  // three hex digits, without a leading zero, and the surrogate pair of U+1F600 as one reference.
  EXPECT_EQ(SaveBytes(doc), "<?xml version=\"1.0\" encoding=\"windows-1254\"?>\r\n<a>\xDD &#x436; &#x1F600;</a>");
}

TEST(Writer, CommentsOnlyWithTheirOption) {
  Ptr<IQVXmlDocument> doc(NewDocument());
  // Option 0 lacks the 0x20 of the "comments" round trip, so the comment is dropped on saving,
  // while the DOCTYPE, also a "<!" construct, stays.
  ASSERT_EQ(LoadBytes(doc, "<r><!--c--><!DOCTYPE x></r>", 0), S_OK);
  EXPECT_EQ(SaveBytes(doc), kDecl8 + "\r\n<r><!DOCTYPE x></r>");
}

// A tag whose attributes change, or whose element stops being empty, goes back to the
// usual form; untouched tags keep theirs.
TEST(Writer, KeptTagsGiveWayToEdits) {
  Ptr<IQVXmlDocument> doc(NewDocument());
  ASSERT_EQ(LoadBytes(doc, "<r  a='1' ><e  b='2' /><f  c='3' /></r >", 0x6A | QVXML_KEEP_BYTES), S_OK);
  Ptr<IQVXmlNode> r(TopElement(doc));
  Ptr<IQVXmlNode> e(Child(r, 0)), f(Child(r, 1));
  ASSERT_TRUE(e && f);
  ASSERT_EQ(e->SetAttribute(u"b", u"9", -1), S_OK);
  Ptr<IQVXmlNode> added;
  ASSERT_EQ(doc->CreateElement(u"g", f, &added), S_OK);
  // The edits reach no further than their own tags. The start and end tag of r keep their odd
  // spaces although its children changed; e gets double quotes and single spaces; f, which now
  // needs an end tag, loses its spacing but keeps the apostrophes of its untouched attribute.
  EXPECT_EQ(SaveBytes(doc), "<r  a='1' ><e b=\"9\"/><f c='3'><g/></f></r >");
}

TEST(Writer, KeptMarkFollowsTheInput) {
  Ptr<IQVXmlDocument> doc(NewDocument());
  // 0x7A is 0x6A plus 0x10, the option that adds a mark in the next test. With the bytes kept it
  // adds none, and no declaration is made up either.
  ASSERT_EQ(LoadBytes(doc, "<r/>", 0x7A | QVXML_KEEP_BYTES), S_OK);
  EXPECT_EQ(SaveBytes(doc), "<r/>");
}

TEST(Writer, Utf8MarkWithItsOption) {
  Ptr<IQVXmlDocument> doc(NewDocument());
  ASSERT_EQ(LoadBytes(doc, "<r/>", 0x10), S_OK);
  EXPECT_EQ(SaveBytes(doc), "\xEF\xBB\xBF" + kDecl8 + "\r\n<r/>");
  // The reverse case: the input has a mark but the option is off, so none is written. Loading into
  // the same document replaces the earlier tree.
  ASSERT_EQ(LoadBytes(doc, "\xEF\xBB\xBF<r/>", 0), S_OK);
  EXPECT_EQ(SaveBytes(doc), kDecl8 + "\r\n<r/>");
}

TEST(Writer, PrettyLayoutAndDeclarationNodes) {
  Ptr<IQVXmlDocument> doc(NewDocument());
  ASSERT_EQ(LoadBytes(doc, "<?xml version=\"1.0\"?><r><a><b>t</b></a><c/></r>", 0x03), S_OK);
  // Each level is indented by one more tab, and b keeps its text on its own line. No break goes
  // before the end tag of r; the one CR LF at the end follows it. The declaration gains the
  // encoding that the input left out.
  EXPECT_EQ(SaveBytes(doc), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r>\r\n\t<a>\r\n\t\t<b>t</b>\r\n\t</a>\r\n\t<c/></r>\r\n");
  ASSERT_EQ(LoadBytes(doc, "<r/>", 0x02), S_OK);  // a declaration node is made, version first
  EXPECT_EQ(SaveBytes(doc), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r/>");
}

TEST(Writer, CharactersOutsideTheEncodingBecomeReferences) {
  Ptr<IQVXmlDocument> doc(NewDocument());
  ASSERT_EQ(LoadBytes(doc, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>", 0), S_OK);
  Ptr<IQVXmlNode> root, a;
  doc->GetRoot(&root);
  // Stored directly in the empty pointer, which then owns the reference Child returned.
  a.p = Child(root, 0);
  a->SetText(u"<\u00E9\u20AC\U0001F600&\"", -1);
  Ptr<IQVXmlNode> b;
  doc->CreateElement(u"\u0142", root, &b);  // a name the encoding cannot hold
  // U+00E9 fits and is written as the byte E9, while the euro sign and the emoji become
  // references. The quote is escaped in text too. In the element name the reference is padded to
  // four digits, 0142.
  EXPECT_EQ(SaveBytes(doc), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n"
                            "<a>&lt;\xE9&#x20AC;&#x1F600;&amp;&quot;</a><&#x0142;/>");
}

TEST(Writer, Utf8NamesAreWrittenAsUtf8) {
  Ptr<IQVXmlDocument> doc(NewDocument());
  ASSERT_EQ(LoadBytes(doc, "<r/>", 0), S_OK);
  Ptr<IQVXmlNode> root, e;
  doc->GetRoot(&root);
  Ptr<IQVXmlNode> r(Child(root, 0));
  doc->CreateElement(u"\u0142\U0001F600", r, &e);
  e->SetAttribute(u"\u00E9", u"\u00E9", -1);
  // The surrogate pair in the name must come out as one four-byte sequence, F0 9F 98 80, not as
  // two separate units.
  EXPECT_EQ(SaveBytes(doc), kDecl8 + "\r\n<r><\xC5\x82\xF0\x9F\x98\x80 \xC3\xA9=\"\xC3\xA9\"/></r>");
  // Saving encodes only the output: names in the tree are still found and returned as UTF-16.
  EXPECT_EQ(Attribute(e, u"\u00E9"), u"\u00E9");
  EXPECT_EQ(Name(e), u"\u0142\U0001F600");
}

// Control characters, the zero among them, written as references come back as the same
// values in text and attributes, in every encoding the writer uses.
struct ControlCase {
  const char *name;
  // Placed directly before "<r/>", so it alone decides the encoding that the values pass through.
  std::string declaration;
};

class ControlCharacters : public ::testing::TestWithParam<ControlCase> {};

TEST_P(ControlCharacters, SavedValuesLoadAgain) {
  // Six units: a, 0, b, 1, c, 0. The literal is split because "\x01c" would be read as the single
  // escape 1C, and the length is given because the string would otherwise end at the first zero.
  const std::u16string value(u"a\0b\x01" u"c\0", 6);
  Ptr<IQVXmlDocument> doc(NewDocument());
  ASSERT_EQ(LoadBytes(doc, GetParam().declaration + "<r/>", 0), S_OK);
  Ptr<IQVXmlNode> r(TopElement(doc));
  ASSERT_TRUE(r);
  // The length is passed explicitly; with -1 the value would end at its first zero.
  ASSERT_EQ(r->SetText(value.data(), static_cast<int>(value.size())), S_OK);
  ASSERT_EQ(r->SetAttribute(u"v", value.data(), static_cast<int>(value.size())), S_OK);
  const std::string saved = SaveBytes(doc);
  EXPECT_EQ(saved.find('\0'), std::string::npos) << "a zero byte outside UTF-16";

  Ptr<IQVXmlDocument> again(NewDocument());
  ASSERT_EQ(LoadBytes(again, saved, 0), S_OK);
  Ptr<IQVXmlNode> loaded(TopElement(again));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(Text(loaded), value);
  EXPECT_EQ(Attribute(loaded, u"v"), value);
  // Saving the reloaded document must repeat the same bytes, so the references are neither escaped
  // twice nor lost.
  EXPECT_EQ(SaveBytes(again), saved);
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, ControlCharacters,
    ::testing::Values(ControlCase{"utf8", kDecl8},
                      ControlCase{"latin1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"},
                      ControlCase{"windows1252", "<?xml version=\"1.0\" encoding=\"Windows-1252\"?>"}),
    qvtest::ByName);

TEST(Writer, ZeroCharacterReferencesReadAsZero) {
  Ptr<IQVXmlDocument> doc(NewDocument());
  // Covers the hexadecimal and the decimal form, in an attribute and between two letters of a
  // text.
  ASSERT_EQ(LoadBytes(doc, "<r v=\"&#x00;&#0;\">x&#x00;y</r>", 0), S_OK);
  Ptr<IQVXmlNode> r(TopElement(doc));
  ASSERT_TRUE(r);
  EXPECT_EQ(Text(r), std::u16string(u"x\0y", 3));
  EXPECT_EQ(Attribute(r, u"v"), std::u16string(2, u'\0'));
}

// A target that takes `capacity` bytes and then fails (a full disk) or takes less.
class CFailingStream : public ISequentialStream {
 public:
  // Both limits are fixed per object: the capacity shrinks with each write, and the flag picks how
  // running out is shown.
  CFailingStream(ULONG capacity, bool shortWrite) : room(capacity), shortWrite(shortWrite) {}
  HRESULT QueryInterface(REFIID, void **ppv) override {
    *ppv = nullptr;
    // No other interface is offered, so Save has to manage with Write alone.
    return E_NOINTERFACE;
  }
  // The counts are fixed because the test keeps these objects on the stack; releasing one must not
  // delete it.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT Read(void *, ULONG, ULONG *) override { return E_NOTIMPL; }
  HRESULT Write(const void *, ULONG n, ULONG *written) override {
    // With 904 bytes of room left, a write of 4096 takes 904 and reports that count. It then fails
    // with STG_E_WRITEFAULT or, for a short write, still answers S_OK.
    ULONG take = n < room ? n : room;
    room -= take;
    if (written) *written = take;
    if (take < n && !shortWrite) return STG_E_WRITEFAULT;
    return S_OK;
  }
  ULONG room;
  bool shortWrite;
};

TEST(Writer, FailingTargetIsReported) {
  Ptr<IQVXmlDocument> doc(NewDocument());
  std::string big = "<r>";
  // Each item is 17 bytes, so the document has about 34,000, far beyond the 5000 the two limited
  // streams accept.
  for (int i = 0; i < 2000; ++i) big += "<item>text</item>";
  big += "</r>";
  ASSERT_EQ(LoadBytes(doc, big, 0), S_OK);
  CFailingStream full(5000, false), partial(5000, true), fine(1u << 30, false);
  EXPECT_EQ(doc->Save(&full), STG_E_WRITEFAULT);
  // Every call to this stream succeeds, so the writer can notice the loss only by comparing the
  // count written with the count it asked for.
  EXPECT_EQ(doc->Save(&partial), STG_E_MEDIUMFULL);
  EXPECT_EQ(doc->Save(&fine), S_OK);
  EXPECT_EQ(doc->Save(nullptr), E_POINTER);
}
}  // namespace
