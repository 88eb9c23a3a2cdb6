// Unicode block names in patterns and in the character information: every name of the
// language services' block table names its block, short prefixes pick the first block of the
// table, and later blocks and further spellings are offered behind them.
#include <gtest/gtest.h>

#include <string>
#include "regex/rexparse.h"
#include "support.h"

namespace {
using langtest::ParserFor;
using langtest::Ptr;

// Checks both directions between block names and character ranges. Named builds a \p pattern from
// a name, compiles it and reads the range off the single node of the tree, while BlockNameOf asks
// a parser for the name that belongs to one character. The first test runs the rows of kBlocks
// through both, so that table is the list of expected values. The second test keeps its own list
// for names that kBlocks does not spell out: prefixes, other spellings, blocks that lie in the
// table's gaps, and one name that must fail.
struct Block {
  // In a result of Named this only tells success from failure: null means no block, an empty
  // string means that one was found. The name asked for is not copied into it.
  const char16_t *name;
  // Both ends belong to the block, so Thai with 0x0E00 and 0x0E7F covers 128 characters.
  WCHAR first, last;
};

// The table as the language services have always given it, in its order.
const Block kBlocks[] = {
    {u"Basic_Latin", 0x0000, 0x007F}, {u"Latin_1_Supplement", 0x0080, 0x00FF},
    {u"Latin_Extended_A", 0x0100, 0x017F}, {u"Latin_Extended_B", 0x0180, 0x024F},
    {u"IPA_Extensions", 0x0250, 0x02AF}, {u"Spacing_Modifier_Letters", 0x02B0, 0x02FF},
    {u"Combining_Diacritical_Marks", 0x0300, 0x036F}, {u"Greek_and_Coptic", 0x0370, 0x03FF},
    {u"Cyrillic", 0x0400, 0x04FF}, {u"Cyrillic_Supplementary", 0x0500, 0x052F},
    {u"Armenian", 0x0530, 0x058F}, {u"Hebrew", 0x0590, 0x05FF},
    {u"Arabic", 0x0600, 0x06FF}, {u"Syriac", 0x0700, 0x074F},
    {u"Arabic_Supplement", 0x0750, 0x077F}, {u"Thaana", 0x0780, 0x07BF},
    {u"NKo", 0x07C0, 0x07FF}, {u"Samaritan", 0x0800, 0x083F},
    {u"Mandaic", 0x0840, 0x085F}, {u"Arabic_Extended_A", 0x08A0, 0x08FF},
    {u"Devanagari", 0x0900, 0x097F}, {u"Bengali", 0x0980, 0x09FF},
    {u"Gurmukhi", 0x0A00, 0x0A7F}, {u"Gujarati", 0x0A80, 0x0AFF},
    {u"Oriya", 0x0B00, 0x0B7F}, {u"Tamil", 0x0B80, 0x0BFF},
    {u"Telugu", 0x0C00, 0x0C7F}, {u"Kannada", 0x0C80, 0x0CFF},
    {u"Malayalam", 0x0D00, 0x0D7F}, {u"Sinhala", 0x0D80, 0x0DFF},
    {u"Thai", 0x0E00, 0x0E7F}, {u"Lao", 0x0E80, 0x0EFF},
    {u"Tibetan", 0x0F00, 0x0FFF}, {u"Myanmar", 0x1000, 0x109F},
    {u"Georgian", 0x10A0, 0x10FF}, {u"Hangul_Jamo", 0x1100, 0x11FF},
    {u"Ethiopic", 0x1200, 0x137F}, {u"Ethiopic_Supplement", 0x1380, 0x139F},
    {u"Cherokee", 0x13A0, 0x13FF}, {u"Unified_Canadian_Aboriginal_Syllabics", 0x1400, 0x167F},
    {u"Ogham", 0x1680, 0x169F}, {u"Runic", 0x16A0, 0x16FF},
    {u"Tagalog", 0x1700, 0x171F}, {u"Hanunoo", 0x1720, 0x173F},
    {u"Buhid", 0x1740, 0x175F}, {u"Tagbanwa", 0x1760, 0x177F},
    {u"Khmer", 0x1780, 0x17FF}, {u"Mongolian", 0x1800, 0x18AF},
    {u"Unified_Canadian_Aboriginal_Syllabics_Extended", 0x18B0, 0x18FF}, {u"Limbu", 0x1900, 0x194F},
    {u"Tai_Le", 0x1950, 0x197F}, {u"NewTaiLue", 0x1980, 0x19DF},
    {u"Khmer_Symbols", 0x19E0, 0x19FF}, {u"Buginese", 0x1A00, 0x1A1F},
    {u"TaiTham", 0x1A20, 0x1AAF}, {u"Combining_Diacritical_Marks_Extended", 0x1AB0, 0x1AFF},
    {u"Balinese", 0x1B00, 0x1B7F}, {u"Sundanese", 0x1B80, 0x1BBF},
    {u"Batak", 0x1BC0, 0x1BFF}, {u"Lepcha", 0x1C00, 0x1C4F},
    {u"OlChiki", 0x1C50, 0x1C7F}, {u"Sundanese_Supplement", 0x1CC0, 0x1CCF},
    {u"Vedic_Extensions", 0x1CD0, 0x1CFF}, {u"Phonetic_Extensions", 0x1D00, 0x1D7F},
    {u"Phonetic_Extensions_Supplement", 0x1D80, 0x1DBF}, {u"Combining_Diacritical_Marks_Supplement", 0x1DC0, 0x1DFF},
    {u"Latin_Extended_Additional", 0x1E00, 0x1EFF}, {u"Greek_Extended", 0x1F00, 0x1FFF},
    {u"General_Punctuation", 0x2000, 0x206F}, {u"Superscripts_and_Subscripts", 0x2070, 0x209F},
    {u"Currency_Symbols", 0x20A0, 0x20CF}, {u"Combining_Diacritical_Marks_for_Symbols", 0x20D0, 0x20FF},
    {u"Letterlike_Symbols", 0x2100, 0x214F}, {u"Number_Forms", 0x2150, 0x218F},
    {u"Arrows", 0x2190, 0x21FF}, {u"Mathematical_Operators", 0x2200, 0x22FF},
    {u"Miscellaneous_Technical", 0x2300, 0x23FF}, {u"Control_Pictures", 0x2400, 0x243F},
    {u"Optical_Character_Recognition", 0x2440, 0x245F}, {u"Enclosed_Alphanumerics", 0x2460, 0x24FF},
    {u"Box_Drawing", 0x2500, 0x257F}, {u"Block_Elements", 0x2580, 0x259F},
    {u"Geometric_Shapes", 0x25A0, 0x25FF}, {u"Miscellaneous_Symbols", 0x2600, 0x26FF},
    {u"Dingbats", 0x2700, 0x27BF}, {u"Miscellaneous_Mathematical_Symbols_A", 0x27C0, 0x27EF},
    {u"Supplemental_Arrows_A", 0x27F0, 0x27FF}, {u"Braille_Patterns", 0x2800, 0x28FF},
    {u"Supplemental_Arrows_B", 0x2900, 0x297F}, {u"Miscellaneous_Mathematical_Symbols_B", 0x2980, 0x29FF},
    {u"Supplemental_Mathematical_Operators", 0x2A00, 0x2AFF}, {u"Miscellaneous_Symbols_and_Arrows", 0x2B00, 0x2BFF},
    {u"Glagolitic", 0x2C00, 0x2C5F}, {u"Latin_Extended_C", 0x2C60, 0x2C7F},
    {u"Coptic", 0x2C80, 0x2CFF}, {u"Georgian_Supplement", 0x2D00, 0x2D2F},
    {u"Tifinagh", 0x2D30, 0x2D7F}, {u"Ethiopic_Extended", 0x2D80, 0x2DDF},
    {u"Cyrillic_Extended_A", 0x2DE0, 0x2DFF}, {u"Supplemental_Punctuation", 0x2E00, 0x2E7F},
    {u"CJK_Radicals_Supplement", 0x2E80, 0x2EFF}, {u"Kangxi_Radicals", 0x2F00, 0x2FDF},
    {u"Ideographic_Description_Characters", 0x2FF0, 0x2FFF}, {u"CJK_Symbols_and_Punctuation", 0x3000, 0x303F},
    {u"Hiragana", 0x3040, 0x309F}, {u"Katakana", 0x30A0, 0x30FF},
    {u"Bopomofo", 0x3100, 0x312F}, {u"Hangul_Compatibility_Jamo", 0x3130, 0x318F},
    {u"Kanbun", 0x3190, 0x319F}, {u"Bopomofo_Extended", 0x31A0, 0x31BF},
    {u"_U31C0", 0x31C0, 0x31DF}, {u"Katakana_Phonetic_Extensions", 0x31F0, 0x31FF},
    {u"Enclosed_CJK_Letters_and_Months", 0x3200, 0x32FF}, {u"CJK_Compatibility", 0x3300, 0x33FF},
    {u"CJK_Unified_Ideographs_Extension_A", 0x3400, 0x4DBF}, {u"Yijing_Hexagram_Symbols", 0x4DC0, 0x4DFF},
    {u"CJK_Unified_Ideographs", 0x4E00, 0x9FFF}, {u"Yi_Syllables", 0xA000, 0xA48F},
    {u"Yi_Radicals", 0xA490, 0xA4CF}, {u"Lisu", 0xA4D0, 0xA4FF},
    {u"Vai", 0xA500, 0xA63F}, {u"Cyrillic_Extended_B", 0xA640, 0xA69F},
    {u"Bamum", 0xA6A0, 0xA6FF}, {u"Modifier_Tone_Letters", 0xA700, 0xA71F},
    {u"Latin_Extended_D", 0xA720, 0xA7FF}, {u"Syloti_Nagri", 0xA800, 0xA82F},
    {u"Common_Indic_Number_Forms", 0xA830, 0xA83F}, {u"Phags_pa", 0xA840, 0xA87F},
    {u"Saurashtra", 0xA880, 0xA8DF}, {u"Devanagari_Extended", 0xA8E0, 0xA8FF},
    {u"Kayah_Li", 0xA900, 0xA92F}, {u"Rejang", 0xA930, 0xA95F},
    {u"Hangul_Jamo_Extended_A", 0xA960, 0xA97F}, {u"Javanese", 0xA980, 0xA9DF},
    {u"Myanmar_Extended_B", 0xA9E0, 0xA9FF}, {u"Cham", 0xAA00, 0xAA5F},
    {u"Myanmar_Extended_A", 0xAA60, 0xAA7F}, {u"Tai_Viet", 0xAA80, 0xAADF},
    {u"Meetei_Mayek_Extensions", 0xAAE0, 0xAAFF}, {u"Ethiopic_Extended_A", 0xAB00, 0xAB2F},
    {u"Latin_Extended_E", 0xAB30, 0xAB6F}, {u"Meetei_Mayek", 0xABC0, 0xABFF},
    {u"Hangul_Syllables", 0xAC00, 0xD7AF}, {u"Hangul_Jamo_Extended_B", 0xD7B0, 0xD7FF},
    {u"High_Surrogates", 0xD800, 0xDB7F}, {u"High_Private_Use_Surrogates", 0xDB80, 0xDBFF},
    {u"Low_Surrogates", 0xDC00, 0xDFFF}, {u"Private_Use_Area", 0xE000, 0xF8FF},
    {u"CJK_Compatibility_Ideographs", 0xF900, 0xFAFF}, {u"Alphabetic_Presentation_Forms", 0xFB00, 0xFB4F},
    {u"Arabic_Presentation_Forms_A", 0xFB50, 0xFDFF}, {u"Variation_Selectors", 0xFE00, 0xFE0F},
    {u"Vertical_Forms", 0xFE10, 0xFE1F}, {u"Combining_Half_Marks", 0xFE20, 0xFE2F},
    {u"CJK_Compatibility_Forms", 0xFE30, 0xFE4F}, {u"Small_Form_Variants", 0xFE50, 0xFE6F},
    {u"Arabic_Presentation_Forms_B", 0xFE70, 0xFEFF}, {u"Halfwidth_and_Fullwidth_Forms", 0xFF00, 0xFFEF},
    {u"Specials", 0xFFF0, 0xFFFF},
};

// The block that "\p{In<name>}" compiles to, or {null, 0, 0} when it does not compile to one.
Block Named(const std::u16string &name, const char16_t *prefix = u"In") {
  // For the name Thai and the default prefix this gives \p{InThai}. The inner parentheses are
  // needed: without them the literal and prefix, two plain pointers, would be added first, which
  // does not compile.
  std::u16string pattern = u"\\p{" + (prefix + name) + u"}";
  // No error sink is passed, so a name that is not accepted shows only in the shape of the tree.
  auto tree = RexCompile(pattern.c_str(), static_cast<int>(pattern.size()), nullptr);
  // The null test has to come first, and the count makes the access to element 0 valid.
  if (!tree || tree->expression->children.size() != 1) return {nullptr, 0, 0};
  // The node belongs to the tree, which ends with this function, so the range is copied into the
  // returned Block.
  const RexNode &node = *tree->expression->children[0];
  // The same \p syntax also compiles to general properties such as \p{Lu}. Those nodes are of
  // another kind and carry no range, so they count as a failure here.
  if (node.kind != RexKind::kBlock) return {nullptr, 0, 0};
  // The non-null name is the mark of success. The range could not serve for that, because
  // Basic_Latin really begins at 0.
  return {u"", node.first, node.last};
}

// Gives the name as the parser reports it. A character without a block yields "(none)", which
// cannot be mistaken for a block name because of its parentheses.
std::u16string BlockNameOf(iParseTable *parser, WCHAR c) {
  WCHAR buffer[64];
  // Goes in as the capacity of the buffer and is read back as the length of the name. The longest
  // name in kBlocks has 46 units, so 64 leaves room.
  ULONG size = 64;
  // Everything but S_OK counts as no name, other success codes such as S_FALSE included.
  if (parser->GetCharInfo(c, 6, buffer, &size) != S_OK) return u"(none)";
  // The length comes from the call and not from a search for a terminator, so a wrong count makes
  // the comparisons in the tests fail.
  return std::u16string(buffer, size);
}

TEST(UnicodeBlocks, EveryNameOfTheTableNamesItsBlock) {
  // Guards the table itself: a row lost or added by an edit stops the test before the loop, which
  // would otherwise pass over a missing row unnoticed.
  ASSERT_EQ(159u, std::size(kBlocks));
  Ptr<iParseTable> parser(ParserFor(""));
  for (const Block &b : kBlocks) {
    std::u16string name = b.name;
    // Puts the block's name into each failure message of this round, since the line number alone
    // would not tell which row failed.
    SCOPED_TRACE(langtest::Utf8(name));
    // Both prefixes must lead to the same range, so \p{InThai} and \p{IsThai} are compared with
    // the same row.
    for (const char16_t *prefix : {u"In", u"Is"}) {
      Block found = Named(name, prefix);
      // Ends the whole test at the first name that does not compile to a block; the range checks
      // below would only compare zeros.
      ASSERT_NE(nullptr, found.name);
      EXPECT_EQ(b.first, found.first);
      EXPECT_EQ(b.last, found.last);
    }
    // The way back must give the full table name at both edges. A range that is one character
    // short at either end fails here, for Thai at 0x0E00 or at 0x0E7F.
    EXPECT_EQ(name, BlockNameOf(parser, b.first));
    EXPECT_EQ(name, BlockNameOf(parser, b.last));
  }
}

// A prefix takes the first row that begins with it, whatever follows. Latin gives
// Latin_1_Supplement, because Basic_Latin contains the word but does not begin with it, and Meetei
// gives the extensions at 0xAAE0, because their row stands before Meetei_Mayek at 0xABC0. Moving
// rows of the table can therefore change what a short name means.
TEST(UnicodeBlocks, PrefixesLaterBlocksAndFurtherNames) {
  const struct {
    const char16_t *name;
    WCHAR first, last;  // 0, 0: no block
  } cases[] = {
      {u"Arabic_Extended", 0x08A0, 0x08FF},       // the table's Arabic_Extended_A, not a later block
      {u"Cyrillic_Extended", 0x2DE0, 0x2DFF},     // Cyrillic_Extended_A
      {u"Cyrillic_Supplement", 0x0500, 0x052F},   // a prefix of Cyrillic_Supplementary
      {u"Latin", 0x0080, 0x00FF},                 // the first name that begins so
      {u"CJK_Unified", 0x3400, 0x4DBF},
      {u"Meetei", 0xAAE0, 0xAAFF},
      {u"Greek", 0x0370, 0x03FF},
      {u"Syriac_Supplement", 0x0860, 0x086F},     // blocks of later Unicode versions
      {u"Arabic_Extended_B", 0x0870, 0x089F},
      {u"Cyrillic_Extended_C", 0x1C80, 0x1C8F},
      {u"Georgian_Extended", 0x1C90, 0x1CBF},
      {u"Cherokee_Supplement", 0xAB70, 0xABBF},
      {u"New_Tai_Lue", 0x1980, 0x19DF},           // the character database's spellings
      {u"Tai_Tham", 0x1A20, 0x1AAF},
      {u"Ol_Chiki", 0x1C50, 0x1C7F},
      {u"CJK_Strokes", 0x31C0, 0x31DF},
      {u"Greek_And_Coptic", 0x0370, 0x03FF},      // other capitals
      {u"Phags_Pa", 0xA840, 0xA87F},
      {u"Klingon", 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(langtest::Utf8(c.name));
    Block found = Named(c.name);
    // Only the first character is looked at, so a block that begins at 0, such as Basic_Latin,
    // cannot be listed among these cases: it would be taken for a name without a block.
    if (!c.first) {
      EXPECT_EQ(nullptr, found.name);
      continue;
    }
    ASSERT_NE(nullptr, found.name);
    EXPECT_EQ(c.first, found.first);
    EXPECT_EQ(c.last, found.last);
  }
  Ptr<iParseTable> parser(ParserFor(""));
  // 0x1CA0 lies in the gap of kBlocks between OlChiki, which ends at 0x1C7F, and
  // Sundanese_Supplement, which begins at 0x1CC0. The character information must name such later
  // blocks too, not only the patterns.
  EXPECT_EQ(u"Georgian_Extended", BlockNameOf(parser, 0x1CA0));
  // The next row of the table starts at 0x31F0, so the 16 characters from 0x31E0 have no name.
  EXPECT_EQ(u"(none)", BlockNameOf(parser, 0x31E0));  // past the table's CJK strokes
}
}  // namespace
