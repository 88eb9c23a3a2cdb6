// The Transit NXT walk on small trees: which hooks run in which order, and the segment
// walkers' reading, tag texts and writing.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "objects/alloc.h"
#include "segwalk.h"
#include "support.h"
#include "support/com_ptr.h"

using namespace nxttest;
using qvtest::Ptr;

namespace {

// Records each hook with the name or text of its node.
class CHookRecorder final : public iXMLWalkNXT {
 public:
  // Entries read "Hook" or "Hook:detail" in call order, so comparing the whole vector checks which
  // hooks ran, how often and in what order.
  std::vector<std::string> calls;

 protected:
  void OnTransit(IQVXmlNode *) override { calls.push_back("Transit"); }
  void OnTagDefinition(IQVXmlNode *) override { calls.push_back("TagDefinition"); }
  void OnWS(IQVXmlNode *) override { calls.push_back("WS"); }
  void OnSeg(IQVXmlNode *) override { calls.push_back("Seg"); }
  void OnTagDefinitionText(IQVXmlNode *node) override { calls.push_back("TagDefinitionText:" + Text(node)); }
  void OnWSText(IQVXmlNode *node) override { calls.push_back("WSText:" + Text(node)); }
  void OnSegText(IQVXmlNode *node) override { calls.push_back("SegText:" + Text(node)); }
  void OnInline(IQVXmlNode *node) override { calls.push_back("Inline:" + Name(node)); }
  // Kept apart from OnInline because one element can give both: a Tab at the start of a Seg gives
  // "Bare:Tab" and then "Inline:Tab", while a Tag right after the text "ab" gives just
  // "Inline:Tag".
  void OnInlineWithoutText(IQVXmlNode *node) override { calls.push_back("Bare:" + Name(node)); }

 private:
  // Each wide character is cut to one byte, so the texts of the cases must stay ASCII to be
  // comparable.
  std::string Text(IQVXmlNode *node) {
    std::string out;
    for (WCHAR c : FetchText(node)) out += static_cast<char>(c);
    return out;
  }
  static std::string Name(IQVXmlNode *node) {
    WCHAR name[300];
    // Goes in as the room of the buffer and comes back as the length of the name, which the loop
    // below uses instead of looking for a terminator.
    ULONG size = 300;
    node->GetName(name, &size);
    std::string out;
    for (ULONG i = 0; i < size; ++i) out += static_cast<char>(name[i]);
    // Names of more than ten characters are folded to "long": "FontTag" with its seven stays
    // readable, the 130 of kLongName do not.
    return out.size() > 10 ? "long" : out;
  }
};

struct HookCase {
  const char *name;
  std::string xml;
  std::vector<std::string> calls;
};

class NxtHookOrder : public ::testing::TestWithParam<HookCase> {};

TEST_P(NxtHookOrder, HooksRunInDocumentOrder) {
  Ptr<IQVXmlDocument> doc(LoadText(GetParam().xml));
  Ptr<IQVXmlNode> root;
  ASSERT_EQ(doc->GetRoot(&root), S_OK);
  auto *walk = new CHookRecorder;
  walk->Run(root);
  // The calls are compared before Release, since the recorder may be gone after it.
  EXPECT_EQ(walk->calls, GetParam().calls);
  walk->Release();
}

const std::string kLongName(130, 'x');

// The element names decide less than where they stand. A Seg inside WS or Header gets no hook, and
// nothing inside an inline element is walked, so FontTag hides its Tag and its text. A comment
// splits a text into two runs without counting as a tag. In the TagDefinition case, Tag and Seg
// each hold a single text and get their own hook but no text hook. A root other than Transit runs
// no hook at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, NxtHookOrder,
    ::testing::Values(
        HookCase{"TextTagText", TransitWith("<Seg>ab<Tag>x</Tag>cd</Seg>"),
                 {"Transit", "Seg", "SegText:ab", "Inline:Tag", "SegText:cd"}},
        HookCase{"TabThenNLAtStart", TransitWith("<Seg><Tab/><NL/>x</Seg>"),
                 {"Transit", "Seg", "Bare:Tab", "Inline:Tab", "Bare:NL", "Inline:NL", "SegText:x"}},
        HookCase{"SegInWS", TransitWith("<WS> <Seg>x</Seg> </WS>"), {"Transit", "WS", "WSText: ", "WSText: "}},
        HookCase{"SegInHeader", "<Transit><Header><Seg>x</Seg></Header><Body/></Transit>", {"Transit"}},
        HookCase{"NothingInsideFontTag", TransitWith("<Seg><FontTag><Tag>i</Tag>t</FontTag>x</Seg>"),
                 {"Transit", "Seg", "Bare:FontTag", "Inline:FontTag", "SegText:x"}},
        HookCase{"LongNameIsInline", TransitWith("<Seg>a<" + kLongName + "/>b</Seg>"),
                 {"Transit", "Seg", "SegText:a", "Inline:long", "SegText:b"}},
        HookCase{"TagDefinition", TransitWith("<Tag>&lt;b&gt;</Tag><Seg>s</Seg>"),
                 {"Transit", "TagDefinition", "Seg"}},
        HookCase{"CommentInSegIsNoTag", TransitWith("<Seg>a<!-- c -->b</Seg>"),
                 {"Transit", "Seg", "SegText:a", "SegText:b"}},
        HookCase{"RootNotTransit", "<Other><Body><Seg>x</Seg></Body></Other>", {}}),
    [](const ::testing::TestParamInfo<HookCase> &info) { return std::string(info.param.name); });

// ---- segment walkers over a file object ---------------------------------------------------

struct Segment {
  std::u16string text;
  // One entry longer than text: the last belongs to the terminator.
  std::vector<DWORD> attributes;
};

class NxtSegmentFile : public ::testing::Test {
 protected:
  // Has to run before Read, Tags and Body, which all work on the document attached here. A failed
  // assertion leaves this helper but not the test that called it.
  void Open(const std::string &segments) {
    doc.p = LoadText(TransitWith(segments));
    file.Attach(doc);
    ASSERT_EQ(file.SetFile(u"memory.DEU"), S_OK);
  }
  Segment Read(ULONG index) {
    WCHAR *text = nullptr;
    DWORD *attributes = nullptr, *second = nullptr;
    // Starts at a wrong value, so that a call that leaves the length unwritten is noticed even for
    // an empty segment.
    ULONG length = 99;
    Segment out;
    EXPECT_EQ(file.GetSegmentText(index, &heap, &text, &attributes, &second, &length), S_OK);
    if (!text) return out;
    out.text.assign(text, length);
    out.attributes.assign(attributes, attributes + length + 1);
    EXPECT_EQ(text[length], 0);
    // The second array runs parallel to the first, terminator included, and is expected to be zero
    // throughout.
    for (ULONG i = 0; i <= length; ++i) EXPECT_EQ(second[i], 0u);
    heap.Free(text);
    heap.Free(attributes);
    heap.Free(second);
    return out;
  }
  // first and count are positions in the segment's text as Read returns it, markers included; the
  // result is the text of the tags whose markers lie in that range.
  std::u16string Tags(ULONG index, ULONG first, ULONG count) {
    WCHAR *text = nullptr;
    ULONG length = 0;
    EXPECT_EQ(file.GetTags(index, first, count, &heap, &text, &length), S_OK);
    std::u16string out(text, length);
    heap.Free(text);
    return out;
  }
  std::string Body() {
    std::string all = SaveText(doc);
    size_t from = all.find("<Body>"), to = all.find("</Body>");
    // 6 is the length of "<Body>", so what remains is the content between the two body tags.
    return all.substr(from + 6, to - from - 6);
  }
  iMallocHeap heap;
  Ptr<IQVXmlDocument> doc;
  // Declared after the heap and the document, so it is destroyed before both.
  CFileNXT file;
};

TEST_F(NxtSegmentFile, TextWithOneTagHasItsMarker) {
  Open("<Seg>Hallo<Tag>&lt;b&gt;</Tag>Welt</Seg>");
  Segment s = Read(0);
  EXPECT_EQ(s.text, u"Hallo\u2666Welt");
  ASSERT_EQ(s.text.size(), 10u);
  // "Hallo" fills 0 to 4, the marker stands at 5 and "Welt" fills 6 to 9; index 10 is the
  // terminator's entry. The marker's attribute is the sole one that is not zero.
  for (size_t i = 0; i <= 10; ++i) EXPECT_EQ(s.attributes[i], i == 5 ? 0xA0000u : 0u) << i;
  EXPECT_EQ(Tags(0, 5, 1), u"<b>");
  EXPECT_EQ(Tags(0, 0, 5), u"");
  // A count that reaches past the end of the text is accepted: the range 0 to 99 still yields the
  // one tag.
  EXPECT_EQ(Tags(0, 0, 100), u"<b>");
}

TEST_F(NxtSegmentFile, EmptySegmentReadsEmpty) {
  // The empty Seg keeps an index of its own, so the text after it is segment 1.
  Open("<Seg></Seg><Seg>only text</Seg>");
  EXPECT_EQ(Read(0).text, u"");
  EXPECT_EQ(Read(1).text, u"only text");
}

TEST_F(NxtSegmentFile, IndexPastTheSegmentsIsRefused) {
  Open("<Seg>a</Seg>");
  WCHAR *text = nullptr;
  DWORD *attributes = nullptr;
  EXPECT_EQ(file.GetSegmentText(1, &heap, &text, &attributes, nullptr, nullptr), E_INVALIDARG);
  // The index is wrong here too, but the null length pointer is reported first.
  EXPECT_EQ(file.GetTags(1, 0, 1, &heap, &text, nullptr), E_POINTER);
  ULONG length = 0;
  EXPECT_EQ(file.GetTags(1, 0, 1, &heap, &text, &length), E_INVALIDARG);
  const DWORD words[1] = {};
  EXPECT_EQ(file.SetSegmentText(1, u"x", words, 1), E_INVALIDARG);
  EXPECT_EQ(file.SetSegmentText(0, nullptr, words, 1), E_POINTER);
}

struct WriteCase {
  const char *name;
  std::string segment;  // the Seg as it stands in the file
  std::u16string text;  // the new text
  std::string written;  // the Seg after writing
  // Differs from text when the new text has more or fewer markers than the segment has inline
  // elements.
  std::u16string reread;
};

class NxtTargetWriting : public NxtSegmentFile, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(NxtTargetWriting, NewTextGoesAroundTheInlineElements) {
  const WriteCase &c = GetParam();
  Open(c.segment);
  // One word per character and one for the terminator; the length handed to SetSegmentText leaves
  // the terminator out.
  const std::vector<DWORD> words(c.text.size() + 1, 0);
  ASSERT_EQ(file.SetSegmentText(0, c.text.c_str(), words.data(), static_cast<ULONG>(c.text.size())), S_OK);
  EXPECT_EQ(Body(), c.written);
  // The segments are collected again so that the second read comes from the tree as it was
  // changed.
  ASSERT_EQ(file.CollectSegments(), S_OK);
  EXPECT_EQ(Read(0).text, c.reread);
}

// The new text is cut at its markers and the pieces go to the places before, between and after the
// inline elements, which stay. Without a marker, "Alles" fills the first place and "Welt" is
// emptied, so rereading gives a marker at the end. With one element and three markers, A goes
// before it and B, C and D are joined behind it. A run whose characters stay equal keeps its
// spelling, such as &#97; for a, while a changed one is escaped anew.
INSTANTIATE_TEST_SUITE_P(
    Cases, NxtTargetWriting,
    ::testing::Values(
        WriteCase{"OneMarkerIntoTwoRuns", "<Seg>Hallo<Tag>x</Tag>Welt</Seg>", u"Hi\u2666there",
                  "<Seg>Hi<Tag>x</Tag>there</Seg>", u"Hi\u2666there"},
        WriteCase{"MarkerAtEndBeforeLoneTab", "<Seg><Tab/></Seg>", u"ab\u2666", "<Seg>ab<Tab/></Seg>",
                  u"ab\u2666"},
        WriteCase{"MarkerAtStartAfterLoneTab", "<Seg><Tab/></Seg>", u"\u2666ab", "<Seg><Tab/>ab</Seg>",
                  u"\u2666ab"},
        WriteCase{"NoMarkerIntoTwoRuns", "<Seg>Hallo<Tag>x</Tag>Welt</Seg>", u"Alles",
                  "<Seg>Alles<Tag>x</Tag></Seg>", u"Alles\u2666"},
        WriteCase{"EmptySegmentTakesTheText", "<Seg></Seg>", u"Neu", "<Seg>Neu</Seg>", u"Neu"},
        WriteCase{"TextOnlySegment", "<Seg>Alt</Seg>", u"Neu &amp;", "<Seg>Neu &amp;amp;</Seg>", u"Neu &amp;"},
        WriteCase{"SurplusMarkersKeepTheirText", "<Seg>a<Tag>x</Tag>b</Seg>", u"A\u2666B\u2666C\u2666D",
                  "<Seg>A<Tag>x</Tag>BCD</Seg>", u"A\u2666BCD"},
        WriteCase{"SurplusMarkersInTextOnlySegment", "<Seg>Hallo</Seg>", u"X\u2666Y", "<Seg>XY</Seg>", u"XY"},
        WriteCase{"UnchangedRunsKeepTheirForm", "<Seg>&#97;&quot;<Tab/>&apos;b</Seg>", u"a\"\u2666'b",
                  "<Seg>&#97;&quot;<Tab/>&apos;b</Seg>", u"a\"\u2666'b"}),
    [](const ::testing::TestParamInfo<WriteCase> &info) { return std::string(info.param.name); });

TEST(NxtSplitAtMarkers, CountsMarkersPlusOne) {
  std::vector<SAS> chunks;
  SplitAtMarkers(u"", 0, chunks);
  ASSERT_EQ(chunks.size(), 1u);
  // The vector still holds the chunk of the first call; three chunks afterwards show that the old
  // content is dropped. The markers at 0 and 2 leave an empty chunk at each end and "a" at 1.
  SplitAtMarkers(u"\u2666a\u2666", 3, chunks);
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[0].length, 0u);
  EXPECT_EQ(chunks[1].start, 1u);
  EXPECT_EQ(chunks[1].length, 1u);
  EXPECT_EQ(chunks[2].start, 3u);
  EXPECT_EQ(chunks[2].length, 0u);
}

TEST(NxtTextBlock, HandsOutOneBlockAtATime) {
  // The walker is itself the IMalloc. The pointer below takes no reference of its own, so the one
  // Release at the end is enough.
  auto *walk = new iWalkPrefetch;
  IMalloc *heap = walk;
  void *block = heap->Alloc(10);
  ASSERT_NE(block, nullptr);
  // Sizes are rounded up: a request for 10 gives 256 and one for 300 gives 512.
  EXPECT_EQ(heap->GetSize(block), 256u);
  // Refused while the first block is still out, although the request is small.
  EXPECT_EQ(heap->Alloc(10), nullptr);
  EXPECT_EQ(heap->DidAlloc(block), 1);
  void *grown = heap->Realloc(block, 300);
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(heap->GetSize(grown), 512u);
  int other = 0;
  // A pointer that is not the current block is turned down with null, and its size is told as 0.
  EXPECT_EQ(heap->Realloc(&other, 10), nullptr);
  EXPECT_EQ(heap->GetSize(&other), 0u);
  heap->Free(grown);
  EXPECT_EQ(heap->DidAlloc(grown), 0);
  // Free keeps the memory for the next request: the same address comes back, though DidAlloc
  // denied it while it was free.
  EXPECT_EQ(heap->Alloc(100), grown);
  heap->Free(grown);
  walk->Release();
}

}  // namespace
