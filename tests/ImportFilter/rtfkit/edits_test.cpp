// Formatting runs and in-place edits: the formatting words, positions captured by the format
// list, edits written back, text as RTF, group ends, whole control words, the patch buffer,
// and failed writes reported.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>
#include "format.h"
#include "patch.h"
#include "rtfparser.h"
#include "support.h"

using namespace rtfkit;
using namespace rtftest;

namespace {

struct FormatCase {
  const char *name;
  std::string rtf;
  const char *flags;  // per character: the flag bits as a digit
  uint32_t style;     // of the last character
};
void PrintTo(const FormatCase &c, std::ostream *os) { *os << c.name; }

class Formatting : public testing::TestWithParam<FormatCase> {};

TEST_P(Formatting, FollowsTheFormattingWords) {
  const FormatCase &c = GetParam();
  UINT n = Size(c.rtf);
  std::vector<uint8_t> flags(n);
  std::vector<uint32_t> style(n), size(n), font(n), colour(n), marks(n, 1);
  CRTFFormat format;
  format.SetDefaults(kFmtBold, 0, 24, 0, 0);
  format.BeginRuns(flags.data(), style.data(), size.data(), font.data(), colour.data(), marks.data(), 1, n, n);
  CRTFScanner scanner;
  scanner.Scan(Bytes(c.rtf), n, format, 1252, 0);
  std::string got;
  for (UINT i = 0; i < format.Written(); ++i) got += static_cast<char>('0' + flags[i]);
  EXPECT_EQ(got, c.flags);
  ASSERT_GT(format.Written(), 0u);
  EXPECT_EQ(style[format.Written() - 1], c.style);
}

INSTANTIATE_TEST_SUITE_P(
    Format, Formatting,
    testing::Values(FormatCase{"BoldZeroClears", "\\b0 x", "0", 0}, FormatCase{"BoldOneLeavesIt", "\\b1 x", "1", 0},
                    FormatCase{"UnderlineZeroLeavesIt", "\\ul\\ul0 x", "5", 0},
                    FormatCase{"UlnoneClears", "\\ul\\ulnone x", "1", 0},
                    FormatCase{"GroupRestores", "\\b0{\\b x}y", "10", 0},
                    FormatCase{"CharacterStyle", "\\cs15 x", "1", 15}, FormatCase{"ParagraphStyle", "\\s2 x", "1", 2}),
    [](const testing::TestParamInfo<FormatCase> &info) { return std::string(info.param.name); });

// The scan's closing NUL is no character of the table: with as many characters as bytes it
// would be stored at entry n of arrays of n entries.
TEST(Format, StoresNothingPastTheCapacity) {
  std::string rtf = "abc";
  std::vector<uint8_t> flags(4, 9);
  std::vector<uint32_t> style(4, 9), size(4, 9), font(4, 9), colour(4, 9), marks(4, 3);
  CRTFFormat format;
  format.BeginRuns(flags.data(), style.data(), size.data(), font.data(), colour.data(), marks.data(), 1, 3, 3);
  CRTFScanner scanner;
  scanner.Scan(Bytes(rtf), 3, format, 1252, 0);
  EXPECT_EQ(format.Written(), 3u);
  EXPECT_EQ(flags[3], 9);
  EXPECT_EQ(colour[3], 9u);
  EXPECT_EQ(marks[3], 3u);
}

TEST(FormatList, PositionsPassedByOneSkipAreCapturedOnSuccessiveCalls) {
  std::string rtf = "\\b\\fs24 abc";  // the keyword's Skip passes the positions 4, 5 and 6
  UINT positions[] = {0, 4, 5, 6, 11};
  CRTFFormatList list;
  list.BeginRuns(0, positions, 5);
  CRTFScanner scanner;
  scanner.Scan(Bytes(rtf), Size(rtf), list, 1252, 0);
  list.Finish();
  EXPECT_EQ(list.GetFormatAt(0).flags, 0u);  // on the backslash: the format before the word
  for (UINT p : {4u, 5u, 6u, 11u}) {
    EXPECT_EQ(list.GetFormatAt(p).size, 24u) << p;
    EXPECT_EQ(list.GetFormatAt(p).flags, kFmtBold) << p;
  }
  EXPECT_EQ(list.GetFormatAt(7).size, 0u);  // not asked for: the defaults
}

CRTFParser &Loaded(CRTFParser &parser, const std::string &text) {
  CTestStream stream(text);
  EXPECT_EQ(parser.Load(&stream), S_OK);
  return parser;
}

// The format list from the document's chunks gives what the scan of its bytes gives, for
// positions one per gap between group braces (any offset of each gap), and
// refuses positions that one step of the scan would pass together.
struct ChunkListCase {
  const char *name;
  std::string rtf;
};
const ChunkListCase kChunkListCases[] = {
    {"plain groups", "{\\rtf1{\\b bold}{\\i\\fs24 big}plain{\\cs15\\v hidden}}"},
    {"word with letters after its number", "{\\rtf1{\\b0x \\b1-2 t}{\\fs24+3 a}{\\ulnone\\ul b}}"},
    {"hex escape taking a brace", "{\\rtf1{\\b \\'7b}x{\\i \\'{}y}{\\cf2 z}}"},
    {"control symbols and escapes", "{\\rtf1{\\-12\\b\\{\\}\\\\c}{\\~\\_ \\ \\i d}{\\*\\cs15 e}}"},
    {"unicode and fallback", "{\\rtf1\\uc1{\\u8364?\\f1 a}{\\uc2\\u8364??\\s3 b}}"},
    {"lines and stray closing braces", "{\\rtf1\r\n{\\b a\r\n}}}{\\i b}}"},
    {"word cut by the end", "{\\rtf1{\\b a}\\fs"},
};

void ExpectChunkListAsScanned(const std::string &rtf) {
  CRTFParser parser;
  Loaded(parser, rtf);
  const BYTE *data = parser.Data();
  UINT length = parser.Length();
  std::vector<UINT> braces;
  for (const RTF_CHUNK &c : parser.Chunks())
    if (c.kind == kChunkOpen || c.kind == kChunkClose) braces.push_back(c.offset);
  for (UINT pick = 0; pick < 5; ++pick) {
    // One position from each gap [brace, next brace), the last gap running to the end.
    std::vector<UINT> positions;
    for (size_t k = 0; k < braces.size(); ++k) {
      UINT from = braces[k], to = k + 1 < braces.size() ? braces[k + 1] : length;
      if (to <= from) continue;
      positions.push_back(from + (pick * 7 + static_cast<UINT>(k)) % (to - from));
    }
    CRTFFormatList scanned, chunked;
    scanned.BeginRuns(0, positions.data(), static_cast<UINT>(positions.size()));
    CRTFScanner scanner;
    scanner.Scan(data, length, scanned, 0, 0);
    scanned.Finish();
    chunked.BeginRuns(0, positions.data(), static_cast<UINT>(positions.size()));
    ASSERT_TRUE(chunked.RunChunks(data, length, parser.Chunks())) << pick;
    chunked.Finish();
    for (UINT p : positions) {
      POSFORMAT a = scanned.GetFormatAt(p), b = chunked.GetFormatAt(p);
      EXPECT_EQ(std::make_tuple(a.flags, a.style, a.size, a.font, a.colour),
                std::make_tuple(b.flags, b.style, b.size, b.font, b.colour))
          << "pick " << pick << " position " << p;
    }
  }
}

class ChunkList : public testing::TestWithParam<ChunkListCase> {};

TEST_P(ChunkList, GivesTheScansResults) { ExpectChunkListAsScanned(GetParam().rtf); }

TEST(ChunkListCorpus, GivesTheScansResultsForTest01) {
  std::ifstream in(std::string(QV_TEST_DATA) + "/corpus/rtf/Test01.rtf", std::ios::binary);
  std::string rtf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(rtf.empty());
  ExpectChunkListAsScanned(rtf);
}

INSTANTIATE_TEST_SUITE_P(Documents, ChunkList, testing::ValuesIn(kChunkListCases),
                         [](const testing::TestParamInfo<ChunkListCase> &i) {
                           std::string n;
                           for (const char *c = i.param.name; *c; ++c) n += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return n;
                         });

TEST(FormatList, ChunksRefusePositionsWithoutABraceBetweenThem) {
  CRTFParser parser;
  Loaded(parser, "{\\rtf1\\b\\fs24 abc{\\i d}}");
  struct {
    std::vector<UINT> positions;
    bool taken;
  } cases[] = {{{10, 11}, false}, {{10, 20}, true}, {{11, 10}, false}, {{10, 40}, false}, {{}, true}};
  for (const auto &c : cases) {
    CRTFFormatList list;
    list.BeginRuns(0, c.positions.data(), static_cast<UINT>(c.positions.size()));
    EXPECT_EQ(list.RunChunks(parser.Data(), parser.Length(), parser.Chunks()), c.taken) << c.positions.size();
  }
}

std::string Written(const CRTFParser &parser) {
  CTestStream out;
  EXPECT_EQ(parser.WriteWithEdits(&out), S_OK);
  return out.Text();
}

TEST(Edits, InsertionBeforeReplacementAndOverlapDropped) {
  CRTFParser parser;
  Loaded(parser, "{\\rtf1 abcdef}");
  UINT base = 7;  // 'a'
  parser.AddReplacement("XY", base, 1, 3);  // bc
  parser.AddReplacement("Q", base, 2, 4);   // starts inside bc: dropped
  parser.InsertBookmark("m", base + 1, base + 5);
  EXPECT_EQ(Written(parser), "{\\rtf1 a{\\*\\bkmkstart m}XYde{\\*\\bkmkend m}f}");
}

TEST(Edits, ReplacementTakesTheGroupOfItsLastCharacter) {
  CRTFParser parser;
  Loaded(parser, "{\\rtf1 a{\\b bc}d}");
  parser.AddReplacement("Z", 7, 0, 2);
  EXPECT_EQ(Written(parser), "{\\rtf1 Zd}");
}

// With a map, characters are counted as the side was read: the spans joined, marker-style
// text between them left out, and the side's code page (a pair of 932 bytes is one character).
TEST(Edits, ReplacementCountsAsTheSideWasRead) {
  std::string doc = "{\\rtf1 A\\'82\\'a0B{\\v <>}CD}";
  CRTFParser parser;
  Loaded(parser, doc);
  RTF_SPAN spans[] = {{7, 10}, {24, 2}};  // "A\'82\'a0B" and "CD", around the hidden marker text
  RTF_TEXTMAP map{spans, 2, 932, nullptr};
  parser.AddReplacement("x", 7, 2, 4, &map);  // B and C
  EXPECT_EQ(Written(parser), "{\\rtf1 A\\'82\\'a0xD}");
}

TEST(Edits, FailedWritesAreReported) {
  CRTFParser parser;
  Loaded(parser, "{\\rtf1 abcdef}");
  parser.AddReplacement("XY", 7, 1, 3);
  for (int failing = 0; failing < 3; ++failing) {
    CTestStream out;
    out.failWriteAt = failing;
    EXPECT_EQ(parser.WriteWithEdits(&out), STG_E_MEDIUMFULL) << failing;
  }
  CRTFParser empty;
  CTestStream out;
  EXPECT_EQ(empty.WriteWithEdits(&out), E_FAIL);
}

TEST(TextToRtf, EscapesWhatRtfNeeds) {
  struct {
    std::u16string text;
    const char *rtf;
  } cases[] = {{u"a\u00E4b", "a\\'e4b"}, {u"\u20ACx", "\\u8364?x"}, {u"{", "\\{"}, {u"\\}", "\\\\\\}"}};
  for (const auto &c : cases) {
    std::vector<char> buffer;
    CRTFParser::TextToRtf(c.text.data(), static_cast<UINT>(c.text.size()), buffer);
    EXPECT_STREQ(buffer.data(), c.rtf);
  }
}

TEST(Search, GroupEndAndWholeControlWords) {
  std::string g = "{a\\}b}c";
  EXPECT_EQ(CRTFParser::FindGroupEnd(Bytes(g), Size(g), 1), 6u);
  EXPECT_EQ(CRTFParser::FindGroupEnd(Bytes(g), 4, 1), 4u);
  std::string k = "{\\cs150 x}{\\cs15 y}{\\cs15\\b z}";
  RTF_KEYWORD_CACHE cache;
  EXPECT_EQ(CRTFParser::FindKeyword(cache, Bytes(k), Size(k), "\\cs15", 0, 0), 11u);
  EXPECT_EQ(CRTFParser::FindKeyword(cache, Bytes(k), Size(k), "\\cs15", 0, 1), 20u);
  EXPECT_EQ(CRTFParser::FindKeyword(cache, Bytes(k), Size(k), "\\cs15", 0, 2), 0u);
}

TEST(PatchBuffer, DeletesWhatWasFoundAndReportsFailedWrites) {
  CTestStream in("a{\\*\\bkmkstart x}b{\\*\\bkmkend x}c");
  CRTFPatchBuffer patch;
  ASSERT_EQ(patch.Load(&in), S_OK);
  auto remove = [&](const BYTE *data, UINT position, UINT, UINT length) -> UINT {
    UINT end = CRTFParser::FindGroupEnd(data, length, position + 1);
    patch.AddDeletion(position, end - position);
    return 0;
  };
  patch.FindAll("{\\*\\bkmkstart ", remove);
  patch.FindAll("{\\*\\bkmkend ", remove);
  CTestStream out;
  ASSERT_EQ(patch.WriteWithEdits(&out), S_OK);
  EXPECT_EQ(out.Text(), "abc");
  for (int failing = 0; failing < 3; ++failing) {
    CTestStream bad;
    bad.failWriteAt = failing;
    EXPECT_EQ(patch.WriteWithEdits(&bad), STG_E_MEDIUMFULL) << failing;
  }
}

}  // namespace
