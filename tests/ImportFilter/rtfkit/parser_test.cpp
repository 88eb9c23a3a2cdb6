// The RTF document parser: loading and refusing, chunks, the node tree, the content offset
// and the control word of a named style.
#include <gtest/gtest.h>

#include <string>
#include "rtfparser.h"
#include "support.h"

using namespace rtfkit;
using namespace rtftest;

namespace {

// Loads RTF text into CRTFParser from an in-memory stream and checks the return code, the chunks,
// the tree of nodes that point into the chunk list, and the lookups built on them. The stream ends
// with LoadText, so what a test reads afterwards has to come from the parser itself. Some tests
// load several times into one parser, which also shows that an earlier load leaves nothing behind.
HRESULT LoadText(CRTFParser &parser, const std::string &text) {
  CTestStream stream(text);
  return parser.Load(&stream);
}

std::string ChunkBytes(const CRTFParser &p, const RTF_CHUNK &c) {
  return std::string(reinterpret_cast<const char *>(p.Data()) + c.offset, c.length);
}

TEST(Load, RefusesWhatIsNoRtf) {
  CRTFParser parser;
  EXPECT_EQ(LoadText(parser, "{\\rtf2 x}"), E_FAIL);
  EXPECT_EQ(LoadText(parser, "{\\rtf"), E_FAIL);
  EXPECT_EQ(LoadText(parser, "<?xml?>"), E_FAIL);
  EXPECT_EQ(LoadText(parser, "{\\rtf1 x}"), S_OK);
  // The nine bytes of the last text alone: the three refused loads before it add nothing.
  EXPECT_EQ(parser.Length(), 9u);
}

// Offsets are 32-bit: a stream whose size does not fit them is refused unread, whatever its
// low 32 bits say.
TEST(Load, RefusesStreamsTooLargeForOffsets) {
  // The low 32 bits of the last size are 6, exactly the length of the stream's text, so a size cut
  // to 32 bits would pass as a complete document. The count of reads proves that the refusal comes
  // from the size alone.
  for (ULONGLONG size : {0xFFFFFFFFull, 0xFFFFFFF0ull, 0x100000006ull}) {
    CTestStream stream("{\\rtf1");
    stream.reportedSize = size;
    CRTFParser parser;
    EXPECT_EQ(parser.Load(&stream), E_FAIL) << size;
    EXPECT_EQ(stream.reads, 0) << size;
  }
}

TEST(Load, ReadsStreamsWithoutSizeAndRefusesFailedReads) {
  std::string text = "{\\rtf1 " + std::string(9000, 'x') + "}";
  CTestStream stream(text);
  // Without Seek the length is unknown in advance, so the parser has to read until the stream runs
  // dry, here after 9008 bytes.
  stream.seekable = false;
  CRTFParser parser;
  ASSERT_EQ(parser.Load(&stream), S_OK);
  EXPECT_EQ(parser.Length(), text.size());

  // The parser still holds the document loaded above. A failed read has to drop it, or callers
  // would go on working with the old text.
  CTestStream failing(text);
  failing.failReadAt = 0;
  EXPECT_EQ(parser.Load(&failing), E_FAIL);
  EXPECT_FALSE(parser.HasDocument());
}

TEST(Chunks, CutsEscapesWordsAndText) {
  CRTFParser parser;
  ASSERT_EQ(LoadText(parser, "{\\rtf1 \\'e4\\par\\pard x\\~y}"), S_OK);
  const auto &c = parser.Chunks();
  std::vector<std::pair<uint32_t, std::string>> got;
  for (const RTF_CHUNK &k : c) got.push_back({k.kind, ChunkBytes(parser, k)});
  // The space that ends a control word belongs to no chunk, so the chunks joined together do not
  // give back the source. A control symbol such as \~ is cut into a word chunk of the backslash
  // alone and text that starts with the symbol.
  std::vector<std::pair<uint32_t, std::string>> expected = {
      {kChunkOpen, "{"},    {kChunkWord, "\\rtf1"}, {kChunkHex, "\\'e4"}, {kChunkWord, "\\par"},
      {kChunkWord, "\\pard"}, {kChunkText, "x"},    {kChunkWord, "\\"},   {kChunkText, "~y"},
      {kChunkClose, "}"}};
  EXPECT_EQ(got, expected);
  char text[4];
  EXPECT_EQ(parser.ChunkText(c[2], text, sizeof(text)), 1u);
  EXPECT_EQ(static_cast<BYTE>(text[0]), 0xE4);
}

TEST(Tree, FollowsTheGroups) {
  CRTFParser parser;
  ASSERT_EQ(LoadText(parser, "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard word}"), S_OK);
  const auto &n = parser.Nodes();
  // The root, the document group, the font table, the \f0 group and the run of chunks after the
  // table.
  ASSERT_EQ(n.size(), 5u);
  // The first chunk of a group is its opening brace, so the word that names the group is one
  // further on. The body run has no brace, which is why its first chunk is read directly below.
  auto first = [&](int i) { return ChunkBytes(parser, parser.Chunks()[n[static_cast<size_t>(i)].firstChunk + 1]); };
  int doc = n[0].child;
  ASSERT_GT(doc, 0);
  EXPECT_EQ(n[static_cast<size_t>(doc)].next, -1);
  EXPECT_EQ(n[static_cast<size_t>(doc)].chunkCount, 3u);  // { \rtf1 \ansi
  int table = n[static_cast<size_t>(doc)].child;
  EXPECT_EQ(first(table), "\\fonttbl");
  int font = n[static_cast<size_t>(table)].child;
  EXPECT_EQ(first(font), "\\f0");
  int body = n[static_cast<size_t>(table)].next;
  ASSERT_GT(body, 0);
  EXPECT_EQ(ChunkBytes(parser, parser.Chunks()[n[static_cast<size_t>(body)].firstChunk]), "\\pard");
  EXPECT_EQ(parser.GetContentOffset(), parser.Chunks()[n[static_cast<size_t>(body)].firstChunk].offset);
}

TEST(Tree, ContentOffsetNeedsAGroupBeforeTheBody) {
  CRTFParser parser;
  ASSERT_EQ(LoadText(parser, "{\\rtf1\\ansi word}"), S_OK);
  // With no group ahead of the text there is no run after a group to point at, and the result is
  // 0.
  EXPECT_EQ(parser.GetContentOffset(), 0u);
}

TEST(Tree, DeepNestingAndStrayBracesAreWalked) {
  // A walk that called itself for each group could run out of stack at this depth. The last two
  // closing braces have no partner, and text still follows them.
  std::string text = "{\\rtf1 " + std::string(200000, '{') + "x" + std::string(200001, '}') + "}}tail";
  CRTFParser parser;
  ASSERT_EQ(LoadText(parser, text), S_OK);
  char word[32];
  EXPECT_EQ(parser.FindStyleControlWord("x", word, sizeof(word)), 0u);
}

TEST(StyleControlWord, FindsCharacterStylesOnly) {
  std::string rtf =
      "{\\rtf1{\\stylesheet{\\ql Normal;}{\\s2\\ql heading 2;}{\\*\\cs15 \\additive tw4winMark;}}\\pard x}";
  CRTFParser parser;
  ASSERT_EQ(LoadText(parser, rtf), S_OK);
  char word[32];
  EXPECT_EQ(parser.FindStyleControlWord("tw4winMark", word, sizeof(word)), 5u);
  EXPECT_STREQ(word, "\\cs15");
  // heading 2 is a paragraph style (\s2), so it is not found, and the buffer is emptied rather
  // than left with the word of the call before.
  EXPECT_EQ(parser.FindStyleControlWord("heading 2", word, sizeof(word)), 0u);
  EXPECT_STREQ(word, "");
  EXPECT_EQ(parser.FindStyleControlWord("tw4winMark", word, 4), 3u);  // cut to the buffer
  EXPECT_STREQ(word, "\\cs");
}

}  // namespace
