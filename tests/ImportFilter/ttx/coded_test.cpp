// Coded text of a Tuv: reading with placeholders, markers and styles, tag texts behind
// placeholders, and edited coded texts written back into the tree.
#include <gtest/gtest.h>

#include <interfaces/xmldom.h>
#include <win32/module.h>
#include <win32/oledrag.h>
#include "coded.h"
#include "objects/alloc.h"
#include "objects/module.h"
#include "support.h"
#include "support/com_ptr.h"

using qvtest::Ptr;
using ttxtest::RawOf;
using ttxtest::Saved;

namespace {
// Builds a document with a single Tuv in memory: the getter exported by QVXmlDom.dll gives an
// empty document, and the wrapped markup is loaded into it through a stream. The document is
// returned without a release, so that reference passes to the caller.
IQVXmlDocument *LoadTuv(const std::string &inner) {
  HMODULE module = LoadLibraryW(u"QVXmlDom.dll");
  auto get = ProcAs<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
  IQVXmlDocument *doc = nullptr;
  get(GUID_NULL, IID_IQVXmlDocument, reinterpret_cast<void **>(&doc));
  std::string xml = "<Tuv Lang=\"EN-US\">" + inner + "</Tuv>";
  IStream *stream = nullptr;
  CreateStreamOnHGlobal(nullptr, TRUE, &stream);
  ULONG written = 0;
  stream->Write(xml.data(), static_cast<ULONG>(xml.size()), &written);
  LARGE_INTEGER zero{};
  // Write leaves the position behind the last byte, so without this step Load would start reading
  // at the end of the stream.
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  doc->Load(stream, 0x6A | QVXML_KEEP_BYTES);
  stream->Release();
  return doc;
}

// Goes one step from the root, to the first Tuv. The result stays null when the path leads
// nowhere, which the reading test checks before it goes on.
IQVXmlNode *TuvOf(IQVXmlDocument *doc) {
  Ptr<IQVXmlNode> root;
  doc->GetRoot(&root);
  NODE_PATH path[] = {{u"Tuv", 0}};
  IQVXmlNode *tuv = nullptr;
  FindNodeByPath(root, path, 1, &tuv);
  return tuv;
}

// Parallel arrays: marks[i] and styles[i] describe text[i]. Markers and placeholders count as
// characters, so one letter inside a df gives three entries in each.
struct Coded {
  std::u16string text;
  std::vector<DWORD> marks, styles;
};

// Copies what Extract allocates and frees it again. A walker passed in stays alive afterwards, so
// its style table can still be read; without one, a walker is made and released here. Any result
// but S_OK gives an empty Coded.
Coded CodedOf(IQVXmlNode *tuv, CWalkGetCodedData *walker = nullptr) {
  iMallocHeap heap;
  Coded out;
  bool own = !walker;
  if (own) walker = new CWalkGetCodedData(&heap);
  WCHAR *text = nullptr;
  DWORD *marks = nullptr, *styles = nullptr;
  ULONG length = 0;
  if (walker->Extract(tuv, &text, &marks, &styles, &length) == S_OK) {
    out.text.assign(text, length);
    out.marks.assign(marks, marks + length);
    out.styles.assign(styles, styles + length);
    // The buffers must reach past the text: these reads need at least length + 1 characters,
    // length + 4 marks and length + 2 styles, with zeros at the places checked.
    EXPECT_EQ(text[length], 0);
    EXPECT_EQ(marks[length + 3], 0u);
    EXPECT_EQ(styles[length + 1], 0u);
  }
  heap.Free(text);
  heap.Free(marks);
  heap.Free(styles);
  if (own) walker->Release();
  return out;
}


// ---- reading --------------------------------------------------------------------------

struct ReadCase {
  const char *name;
  std::string inner;
  std::u16string text;
  std::vector<DWORD> marks, styles;
};

class CodedReading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(CodedReading, GivesPlaceholdersMarkersAndStyles) {
  Ptr<IQVXmlDocument> doc(LoadTuv(GetParam().inner));
  Ptr<IQVXmlNode> tuv(TuvOf(doc));
  ASSERT_TRUE(tuv.p);
  Coded coded = CodedOf(tuv);
  EXPECT_EQ(coded.text, GetParam().text);
  EXPECT_EQ(coded.marks, GetParam().marks);
  EXPECT_EQ(coded.styles, GetParam().styles);
}

// A ut becomes one placeholder with mark 0xA0000, and its own text does not show; a df or cf
// becomes an opening and a closing marker with mark 0x80000. Markers carry the style of their
// element: bold around one letter gives 1, 1, 1, while cf and a df without attributes leave the
// style at 0.
INSTANTIATE_TEST_SUITE_P(
    Tuvs, CodedReading,
    ::testing::Values(
        ReadCase{"TagBetweenLetters", "a<ut>&lt;b&gt;</ut>b", u"a\u2666b", {0, 0xA0000, 0}, {0, 0, 0}},
        ReadCase{"BoldAroundALetter", "<df Bold=\"on\">x</df>", u"\u25BAx\u25C4", {0x80000, 0, 0x80000}, {1, 1, 1}},
        ReadCase{"UnknownElement", "a<cf>b</cf>", u"a\u25BAb\u25C4", {0, 0x80000, 0, 0x80000}, {0, 0, 0, 0}},
        ReadCase{"DfWithoutAttributesKeepsTheStyle", "<df>x</df>", u"\u25BAx\u25C4", {0x80000, 0, 0x80000},
                 {0, 0, 0}},
        ReadCase{"Empty", "", u"", {}, {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CodedStyles, NestedDfOverlaysAndSharesEqualStyles) {
  Ptr<IQVXmlDocument> doc(LoadTuv("<df Bold=\"on\">a<df Italic=\"on\" Colour=\"0x112233\">b</df></df>"
                                  "<df Bold=\"on\">c</df>"));
  Ptr<IQVXmlNode> tuv(TuvOf(doc));
  iMallocHeap heap;
  auto *walker = new CWalkGetCodedData(&heap);
  Coded coded = CodedOf(tuv, walker);
  ASSERT_EQ(coded.text, u"\u25BAa\u25BAb\u25C4\u25C4\u25BAc\u25C4");
  // The text runs marker, a, marker, b, two closing markers, marker, c, marker, so indexes 1, 3
  // and 7 are the three letters.
  EXPECT_EQ(coded.styles[1], 1u);
  EXPECT_EQ(coded.styles[3], 2u);
  EXPECT_EQ(coded.styles[7], 1u);  // the same bold again is style 1
  SEGMENT_STYLE style{};
  // The inner df names only italic and colour. The weight comes from the outer df, so style 2 has
  // to hold the whole overlay and not just the attributes of its own element.
  EXPECT_EQ(walker->Styles().GetStyle(2, &style), STYLE_WEIGHT | STYLE_ITALIC | STYLE_COLOR);
  EXPECT_EQ(style.font.lfWeight, 700);
  EXPECT_EQ(style.font.lfItalic, 1);
  // The attribute is written red, green, blue, while the style keeps red in the lowest byte, so
  // 0x112233 turns into 0x332211.
  EXPECT_EQ(style.color, 0x332211u);
  walker->Release();
}

TEST(CodedTags, TextBehindAPlaceholder) {
  Ptr<IQVXmlDocument> doc(LoadTuv("a<df Bold=\"on\">b</df><ut>&lt;br/&gt;</ut>c"));
  Ptr<IQVXmlNode> tuv(TuvOf(doc));
  // Pins the layout the calls below rely on: a, marker, b, marker, placeholder, c. Index 4 is
  // therefore the ut, and index 9 lies past the six characters.
  ASSERT_EQ(CodedOf(tuv).text, u"a\u25BAb\u25C4\u2666c");
  iMallocHeap heap;
  auto *walker = new CWalkGetCodedUT(&heap);
  WCHAR *text = nullptr;
  ULONG length = 0;
  ASSERT_EQ(walker->GetTagText(tuv, 4, 0, &text, &length), S_OK);
  EXPECT_EQ(std::u16string(text, length), u"<br/>");
  heap.Free(text);
  EXPECT_EQ(walker->GetTagText(tuv, 9, 0, &text, &length), E_FAIL);
  EXPECT_EQ(walker->GetTagText(nullptr, 4, 0, &text, &length), E_FAIL);
  walker->Release();
}

// ---- writing back ------------------------------------------------------------------------

struct ApplyCase {
  const char *name;
  std::string inner;
  std::u16string edited;  // coded text; the markers and placeholders carry 0x80000
  std::u16string raw;     // the Tuv's raw text afterwards
};

class CodedApplying : public ::testing::TestWithParam<ApplyCase> {};

TEST_P(CodedApplying, PutsTheTextsInPlace) {
  Ptr<IQVXmlDocument> doc(LoadTuv(GetParam().inner));
  Ptr<IQVXmlNode> tuv(TuvOf(doc));
  const std::u16string &edited = GetParam().edited;
  std::vector<DWORD> marks;
  // The marks are derived from the characters, so a case needs only its string. This also means
  // that a case cannot use one of these three characters as ordinary text.
  for (char16_t c : edited) marks.push_back(c == 0x2666 ? 0xA0000 : c == 0x25BA || c == 0x25C4 ? 0x80000 : 0);
  auto *walker = new CWalkSetCodedData;
  ASSERT_EQ(walker->Apply(doc, tuv, edited.c_str(), marks.data(), static_cast<ULONG>(edited.size())), S_OK);
  walker->Release();
  EXPECT_EQ(RawOf(tuv), GetParam().raw);
}

// Apply replaces texts but neither removes nor creates elements. With an empty coded text, a and b
// go while the tag keeps its place, which leaves <x>; with markers that match no element, only the
// letters and the tag count, which leaves a<x>b.
INSTANTIATE_TEST_SUITE_P(
    Edits, CodedApplying,
    ::testing::Values(
        ApplyCase{"NewTextBetweenTags", "a<ut>&lt;x&gt;</ut>b", u"Z\u2666Y", u"Z<x>Y"},
        ApplyCase{"TextsDeletedTagsKept", "a<ut>&lt;x&gt;</ut>b<df Bold=\"on\">c</df>", u"\u2666\u25BA\u25C4", u"<x>"},
        ApplyCase{"EmptyCodedText", "a<ut>&lt;x&gt;</ut>b", u"", u"<x>"},
        ApplyCase{"EmptyTextKeepsTheOwnTextOfAChildlessTuv", "own", u"", u"own"},
        // Text in front of a leading tag while the Tuv has raw text elsewhere.
        ApplyCase{"TextBeforeALeadingTag", "<ut>&lt;x&gt;</ut>b", u"Z\u2666b", u"Z<x>b"},
        // Text behind a nested element stays inside the outer element.
        ApplyCase{"TextBehindANestedElement", "<df Bold=\"on\"><df Italic=\"on\">i</df></df>t",
                  u"\u25BA\u25BAi\u25C4X\u25C4t", u"iXt"},
        ApplyCase{"TextAddedInAnEmptyElement", "a<df Bold=\"on\"></df>", u"a\u25BAX\u25C4", u"aX"},
        ApplyCase{"UnmatchedMarkersAreIgnored", "a<ut>&lt;x&gt;</ut>b", u"a\u25BA\u2666\u25C4b", u"a<x>b"}),
    [](const auto &info) { return std::string(info.param.name); });

// The raw text iXt reads the same whether X sits in the outer df or directly in the Tuv. Only the
// saved markup shows which element holds it.
TEST(CodedApplying, TextBehindANestedElementLandsInItsParent) {
  Ptr<IQVXmlDocument> doc(LoadTuv("<df Bold=\"on\"><df Italic=\"on\">i</df></df>t"));
  Ptr<IQVXmlNode> tuv(TuvOf(doc));
  std::u16string edited = u"\u25BA\u25BAi\u25C4X\u25C4t";
  std::vector<DWORD> marks{0x80000, 0x80000, 0, 0x80000, 0, 0x80000, 0};
  auto *walker = new CWalkSetCodedData;
  walker->Apply(doc, tuv, edited.c_str(), marks.data(), static_cast<ULONG>(edited.size()));
  walker->Release();
  EXPECT_EQ(Saved(doc), "<Tuv Lang=\"EN-US\"><df Bold=\"on\"><df Italic=\"on\">i</df>X</df>t</Tuv>");
}

// Text written behind a tag or an element where none stood goes right behind it, inside the
// element that holds it, at every depth.
struct PlaceCase {
  const char *name;
  std::string inner;
  std::u16string edited;
  std::string saved;  // the Tuv afterwards
};

class CodedPlacing : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(CodedPlacing, NewTextLandsBehindItsNeighbourInTheSameParent) {
  Ptr<IQVXmlDocument> doc(LoadTuv(GetParam().inner));
  Ptr<IQVXmlNode> tuv(TuvOf(doc));
  const std::u16string &edited = GetParam().edited;
  std::vector<DWORD> marks;
  for (char16_t c : edited) marks.push_back(c == 0x2666 ? 0xA0000 : c == 0x25BA || c == 0x25C4 ? 0x80000 : 0);
  auto *walker = new CWalkSetCodedData;
  ASSERT_EQ(walker->Apply(doc, tuv, edited.c_str(), marks.data(), static_cast<ULONG>(edited.size())), S_OK);
  walker->Release();
  EXPECT_EQ(Saved(doc), "<Tuv Lang=\"EN-US\">" + GetParam().saved + "</Tuv>");
}

// No text node stands where the new text goes, so Apply has to make one. The closing markers
// decide the parent: in the two-deep case Z comes before both of them and so belongs to the inner
// df.
INSTANTIATE_TEST_SUITE_P(
    Neighbours, CodedPlacing,
    ::testing::Values(
        PlaceCase{"BehindATagInTheTuv", "a<ut>&lt;x&gt;</ut>", u"a\u2666Z", "a<ut>&lt;x&gt;</ut>Z"},
        PlaceCase{"BehindATagInAnElement", "<df Bold=\"on\">a<ut>&lt;x&gt;</ut></df>", u"\u25BAa\u2666Z\u25C4",
                  "<df Bold=\"on\">a<ut>&lt;x&gt;</ut>Z</df>"},
        PlaceCase{"BehindATagTwoElementsDeep", "<df Bold=\"on\"><df Italic=\"on\"><ut>&lt;x&gt;</ut></df></df>",
                  u"\u25BA\u25BA\u2666Z\u25C4\u25C4",
                  "<df Bold=\"on\"><df Italic=\"on\"><ut>&lt;x&gt;</ut>Z</df></df>"},
        PlaceCase{"BehindAnElementInTheTuv", "<df Bold=\"on\">i</df>", u"\u25BAi\u25C4X", "<df Bold=\"on\">i</df>X"},
        PlaceCase{"BehindTwoElementsAndATag", "<df Bold=\"on\">i</df><ut>&lt;x&gt;</ut>", u"\u25BAi\u25C4X\u2666Y",
                  "<df Bold=\"on\">i</df>X<ut>&lt;x&gt;</ut>Y"}),
    [](const auto &info) { return std::string(info.param.name); });

// The unchanged coded text leaves every byte, references and entities included.
TEST(CodedApplying, UnchangedTextKeepsTheStoredForm) {
  const std::string inner = "a&amp;b&#233;<ut>&lt;x&gt;</ut><df Bold=\"on\">&quot;c&quot;</df>d";
  Ptr<IQVXmlDocument> doc(LoadTuv(inner));
  // The comparison starts from the document as saved after loading, not from the input string, so
  // only what Apply changes can make a difference.
  std::string before = Saved(doc);
  Ptr<IQVXmlNode> tuv(TuvOf(doc));
  Coded coded = CodedOf(tuv);
  auto *walker = new CWalkSetCodedData;
  // The character written as &#233; could come out in another form if its text were stored anew,
  // so Apply must leave a text alone when the coded text equals it.
  ASSERT_EQ(walker->Apply(doc, tuv, coded.text.c_str(), coded.marks.data(), static_cast<ULONG>(coded.text.size())),
            S_OK);
  walker->Release();
  EXPECT_EQ(Saved(doc), before);
}

TEST(CodedApplying, NullTuvFails) {
  auto *walker = new CWalkSetCodedData;
  // The marks pointer is null as well although the length says 1, so the Tuv has to be refused
  // before a mark is read.
  EXPECT_EQ(walker->Apply(nullptr, nullptr, u"a", nullptr, 1), E_FAIL);
  walker->Release();
}
}  // namespace
