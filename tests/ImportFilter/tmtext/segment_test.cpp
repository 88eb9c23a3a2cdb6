// Memory segments in their own characters: pieces of text and code, the segment rebuilt with
// changed texts (code kept, new text escaped), corrections in plain-text positions over a
// coded segment, and text from Word that would end the memory's line.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "memsegment.h"

using namespace tmtext;

namespace {

REPLACEMENT Fix(int segment, int side, int start, int end, const char16_t *text) {
  REPLACEMENT r{};
  r.size = sizeof r;
  r.segment = segment;
  r.kind = side;
  r.key1 = start;
  r.key2 = end;
  r.text = text;
  return r;
}

TEST(MemorySegment, PiecesCountTheSegmentsOwnCharacters) {
  // Gr\'fc\'dfe: the escapes are four characters each; the tag group is one code piece.
  const std::u16string coded = u"Gr\\'fc\\'dfe {\\cs6\\v <b>}x";
  const CHOPPED_SEGMENT chopped = ChopMemorySegment(coded);
  ASSERT_EQ(chopped.pieces.size(), 3u);
  EXPECT_TRUE(chopped.pieces[0].text);
  EXPECT_EQ(chopped.pieces[0].length, 12u);
  EXPECT_EQ(chopped.texts[0], u"Gr\u00fc\u00dfe ");
  EXPECT_FALSE(chopped.pieces[1].text);
  EXPECT_EQ(coded.substr(chopped.pieces[1].start, chopped.pieces[1].length), u"{\\cs6\\v <b>}");
  EXPECT_EQ(chopped.texts[1], u"x");
}

TEST(MemorySegment, NonAsciiCharactersOfTheSegmentAreOneCharacterEach) {
  const std::u16string coded = u"\u00e4\u4e2d{\\v t}z";
  const CHOPPED_SEGMENT chopped = ChopMemorySegment(coded);
  ASSERT_EQ(chopped.pieces.size(), 3u);
  EXPECT_EQ(chopped.pieces[0].length, 2u);
  EXPECT_EQ(chopped.pieces[1].start, 2u);
  EXPECT_EQ(chopped.pieces[1].length, 6u);
  EXPECT_EQ(chopped.pieces[2].start, 8u);
}

TEST(MemorySegment, RebuildKeepsCodeAndUnchangedTextsAndEscapesNewOnes) {
  const std::u16string coded = u"Gr\\'fc\\'dfe {\\cs6\\v <b>}x";
  const CHOPPED_SEGMENT chopped = ChopMemorySegment(coded);
  EXPECT_EQ(RebuildSegment(coded, chopped, chopped.texts), coded);
  EXPECT_EQ(RebuildSegment(coded, chopped, {chopped.texts[0], u"a{b}\\c\r\nd"}),
            u"Gr\\'fc\\'dfe {\\cs6\\v <b>}a\\{b\\}\\\\c\\par d");
}

TEST(MemorySegment, TextWithANulDoesNotEndTheLine) {
  EXPECT_EQ(EscapeSegmentText(std::u16string(u"a\0b", 3)), u"ab");
  EXPECT_EQ(EscapeSegmentText(u"a\rb\nc"), u"a\\line b\\line c");
}

TEST(MemorySegment, EveryCorrectionInPlainTextPositionsKeepsTheCode) {
  // Plain text "Click OK now." with the tags' code around OK.
  std::u16string coded = u"Click {\\cs6\\v <b>}OK{\\cs6\\v </b>} now.";
  const std::vector<REPLACEMENT> records = {Fix(1, 2, 0, 5, u"Press"), Fix(1, 2, 9, 12, u"then"),
                                            Fix(1, 1, 0, 1, u"X")};
  EXPECT_TRUE(CorrectSegment(coded, 1, 2, records.data(), records.size()));
  EXPECT_EQ(coded, u"Press {\\cs6\\v <b>}OK{\\cs6\\v </b>} then.");
  std::u16string other = u"abc";
  EXPECT_FALSE(CorrectSegment(other, 2, 2, records.data(), records.size()));
  EXPECT_EQ(other, u"abc");
}

}  // namespace
