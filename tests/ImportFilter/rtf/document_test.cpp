// The corpus document: its marker style, segments, texts, tag characters and formatting
// tables; written back unchanged, with bookmarks taken out again by the patch buffer, and with
// a corrected target.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include "docs.h"
#include "patch.h"

using namespace rtftest;
using rtfreader::CTradosReader;

namespace {

std::string Corpus() {
  // Binary mode keeps line ends as they are on disk, which the byte-for-byte comparisons below
  // need. A file that cannot be opened yields an empty string, and SetUp stops on that.
  std::ifstream in(std::string(QV_TEST_DATA) + "/corpus/rtf/Test01.rtf", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each test gets its own parsed reader, so edits added in one test cannot reach another. A failed
// ASSERT in SetUp keeps the test body from running.
class Test01 : public testing::Test {
 protected:
  void SetUp() override {
    bytes = Corpus();
    ASSERT_FALSE(bytes.empty());
    ASSERT_EQ(Parse(reader, bytes), S_OK);
  }
  std::string bytes;
  CTradosReader reader;
};

TEST_F(Test01, MarkerStyleIsHiddenCharacterStyle15) {
  char word[32];
  ASSERT_GT(reader.Document().FindStyleControlWord("tw4winMark", word, sizeof(word)), 0u);
  EXPECT_STREQ(word, "\\cs15");
  EXPECT_STREQ(reader.Styles().GetStyleName(15), "tw4winMark");
}

TEST_F(Test01, TwoSegmentsWithTheirTexts) {
  ASSERT_EQ(reader.SegmentCount(), 2u);
  SIDES first = Sides(reader, 0), second = Sides(reader, 1);
  EXPECT_EQ(Utf8(first.source), "Text (to) translate.");
  EXPECT_EQ(Utf8(first.target), "Texte \u00E0 traduire.");
  EXPECT_EQ(Utf8(second.source), "Text with <span class='b'>bold</span>.");
  EXPECT_EQ(Utf8(second.target), "Texte avec du <span class='b'>gras</span>.");
  EXPECT_EQ(reader.Segments()[0].matchValue, 0u);
  EXPECT_EQ(reader.Segments()[1].matchValue, 0u);
  // LastRead describes the latest GetSegment call. The declaration above reads segment 0 and then
  // segment 1, so swapping the two would change both expectations.
  EXPECT_EQ(reader.LastRead().segment, 1);
  EXPECT_EQ(reader.LastRead().length, second.target.size());
  // The tw4winInternal tags carry the tag bit, the text around them does not.
  auto bits = [](const SIDES &s, bool source) {
    std::string out;
    for (DWORD a : source ? s.sourceAttributes : s.targetAttributes) out += (a & 0x20000) ? 't' : '.';
    return out;
  };
  // The bits follow the text: "Text with " gives 10 dots, <span class='b'> 16 tags, "bold" 4 dots,
  // </span> 7 tags and the full stop 1 dot. The target differs only in its longer start, "Texte
  // avec du " with 14 characters.
  EXPECT_EQ(bits(second, true), "..........tttttttttttttttt....ttttttt.");
  EXPECT_EQ(bits(second, false), "..............tttttttttttttttt....ttttttt.");
  EXPECT_EQ(bits(first, true), std::string(first.source.size(), '.'));
}

// Each side's table holds the side's characters; those counted as positions are the
// characters of its text.
TEST_F(Test01, FormattingTablesOfBothSides) {
  for (UINT i = 0; i < reader.SegmentCount(); ++i) {
    iMallocHeap heap;
    rtfreader::FORMATRUNS *source = nullptr, *target = nullptr;
    ASSERT_EQ(reader.GetFormatRuns(i, &heap, &source, &target), S_OK);
    SIDES s = Sides(reader, i);
    auto positions = [](const rtfreader::FORMATRUNS *t) {
      size_t n = 0;
      // Bit 2 of a mark says that the character counts as a position in the side's text. The table
      // may be longer than the text, because marker-style characters are listed with mark 0.
      for (UINT k = 0; k < t->count; ++k) n += (t->marks[k] & 2) ? 1 : 0;
      return n;
    };
    EXPECT_EQ(positions(source), s.source.size()) << i;
    EXPECT_EQ(positions(target), s.target.size()) << i;
    EXPECT_EQ(source->font[0], 2u) << i;  // Courier New, set in every run
    heap.Free(source);
    heap.Free(target);
  }
}

TEST_F(Test01, WrittenBackUnchanged) {
  CTestStream out;
  ASSERT_EQ(reader.WriteWithEdits(&out), S_OK);
  // The comparison is made inside EXPECT_TRUE so that a mismatch does not print two whole
  // documents.
  EXPECT_TRUE(out.Text() == bytes);
}

TEST_F(Test01, BookmarksAroundEverySideComeOutAgain) {
  for (UINT i = 0; i < reader.SegmentCount(); ++i) {
    const rtfreader::SEGMENTLIST &s = reader.Segments()[i];
    // The segment number makes the names unique over the document: qvs0 and qvt0 for the first
    // segment, qvs1 and qvt1 for the second.
    std::string n = std::to_string(i);
    ASSERT_EQ(reader.InsertBookmark(("qvs" + n).c_str(), s.sourceStart, s.sourceEnd), S_OK);
    ASSERT_EQ(reader.InsertBookmark(("qvt" + n).c_str(), s.targetStart, s.targetEnd), S_OK);
  }
  CTestStream marked;
  ASSERT_EQ(reader.WriteWithEdits(&marked), S_OK);
  // Two segments with two sides each give four bookmarks, each with a start and an end group. All
  // names have four characters like qvs0, so the groups take 19 and 17 bytes, and the document
  // grows by 4 * 19 + 4 * 17 = 144. The - 1 leaves out the literal's terminating null.
  EXPECT_EQ(marked.bytes.size(), bytes.size() + 4 * (sizeof("{\\*\\bkmkstart qvs0}") - 1) +
                                     4 * (sizeof("{\\*\\bkmkend qvs0}") - 1));
  rtfkit::CRTFPatchBuffer patch;
  ASSERT_EQ(patch.Load(&marked), S_OK);
  auto remove = [&](const BYTE *data, UINT position, UINT, UINT length) -> UINT {
    // The search for the end starts behind the group's own opening brace. The end it returns lies
    // just past the closing brace, so a start group at position p is deleted as the 19 bytes from
    // p to p + 19.
    UINT end = rtfkit::CRTFParser::FindGroupEnd(data, length, position + 1);
    patch.AddDeletion(position, end - position);
    // The deletion is only noted here and takes effect in WriteWithEdits. Returning 0 lets FindAll
    // go on to the next match; all eight groups have to go for the result to equal the original.
    return 0;
  };
  patch.FindAll("{\\*\\bkmkstart ", remove);
  patch.FindAll("{\\*\\bkmkend ", remove);
  CTestStream clean;
  ASSERT_EQ(patch.WriteWithEdits(&clean), S_OK);
  EXPECT_TRUE(clean.Text() == bytes);
}

// A correction counted in the target's characters lands on those characters.
TEST_F(Test01, CorrectedTargetReadsBack) {
  std::u16string target = Sides(reader, 0).target;  // "Texte à traduire."
  // The 2 selects the target side. In "Texte à traduire." the word "traduire" covers characters 8
  // to 15, and the end, 16, is exclusive, so the full stop stays.
  ASSERT_EQ(reader.AddReplacement(0, 2, 8, 16, "lire"), S_OK);
  ASSERT_EQ(reader.AddReplacement(1, 2, 14, 31, "<b>"), S_OK);
  CTestStream out;
  ASSERT_EQ(reader.WriteWithEdits(&out), S_OK);
  // A new reader parses the written bytes, so the expectations test what really stands in the RTF
  // and not the edits the first reader still holds.
  CTradosReader again;
  ASSERT_EQ(Parse(again, out.Text()), S_OK);
  ASSERT_EQ(again.SegmentCount(), 2u);
  EXPECT_EQ(Utf8(Sides(again, 0).target), "Texte \u00E0 lire.");
  EXPECT_EQ(Utf8(Sides(again, 0).source), "Text (to) translate.");
  EXPECT_EQ(Utf8(Sides(again, 1).target), "Texte avec du <b>gras</span>.");
}

}  // namespace
