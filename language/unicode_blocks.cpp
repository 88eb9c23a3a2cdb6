// The Unicode blocks of the BMP by the names the language services give them: the names of
// the Unicode 7.0 block list with spaces and hyphens written as underscores, apart from a
// few long-standing names of their own (Cyrillic_Supplementary, NewTaiLue, TaiTham,
// OlChiki, _U31C0 for the CJK strokes), and the blocks that later versions added.
#include "unicode.h"

#include <iterator>

// Ascending by code unit; `added` marks the blocks of later Unicode versions.
extern const UnicodeBlock kUnicodeBlocks[] = {
    {0x0000, 0x007F, u"Basic_Latin", false},
    {0x0080, 0x00FF, u"Latin_1_Supplement", false},
    {0x0100, 0x017F, u"Latin_Extended_A", false},
    {0x0180, 0x024F, u"Latin_Extended_B", false},
    {0x0250, 0x02AF, u"IPA_Extensions", false},
    {0x02B0, 0x02FF, u"Spacing_Modifier_Letters", false},
    {0x0300, 0x036F, u"Combining_Diacritical_Marks", false},
    {0x0370, 0x03FF, u"Greek_and_Coptic", false},
    {0x0400, 0x04FF, u"Cyrillic", false},
    {0x0500, 0x052F, u"Cyrillic_Supplementary", false},
    {0x0530, 0x058F, u"Armenian", false},
    {0x0590, 0x05FF, u"Hebrew", false},
    {0x0600, 0x06FF, u"Arabic", false},
    {0x0700, 0x074F, u"Syriac", false},
    {0x0750, 0x077F, u"Arabic_Supplement", false},
    {0x0780, 0x07BF, u"Thaana", false},
    {0x07C0, 0x07FF, u"NKo", false},
    {0x0800, 0x083F, u"Samaritan", false},
    {0x0840, 0x085F, u"Mandaic", false},
    {0x0860, 0x086F, u"Syriac_Supplement", true},
    {0x0870, 0x089F, u"Arabic_Extended_B", true},
    {0x08A0, 0x08FF, u"Arabic_Extended_A", false},
    {0x0900, 0x097F, u"Devanagari", false},
    {0x0980, 0x09FF, u"Bengali", false},
    {0x0A00, 0x0A7F, u"Gurmukhi", false},
    {0x0A80, 0x0AFF, u"Gujarati", false},
    {0x0B00, 0x0B7F, u"Oriya", false},
    {0x0B80, 0x0BFF, u"Tamil", false},
    {0x0C00, 0x0C7F, u"Telugu", false},
    {0x0C80, 0x0CFF, u"Kannada", false},
    {0x0D00, 0x0D7F, u"Malayalam", false},
    {0x0D80, 0x0DFF, u"Sinhala", false},
    {0x0E00, 0x0E7F, u"Thai", false},
    {0x0E80, 0x0EFF, u"Lao", false},
    {0x0F00, 0x0FFF, u"Tibetan", false},
    {0x1000, 0x109F, u"Myanmar", false},
    {0x10A0, 0x10FF, u"Georgian", false},
    {0x1100, 0x11FF, u"Hangul_Jamo", false},
    {0x1200, 0x137F, u"Ethiopic", false},
    {0x1380, 0x139F, u"Ethiopic_Supplement", false},
    {0x13A0, 0x13FF, u"Cherokee", false},
    {0x1400, 0x167F, u"Unified_Canadian_Aboriginal_Syllabics", false},
    {0x1680, 0x169F, u"Ogham", false},
    {0x16A0, 0x16FF, u"Runic", false},
    {0x1700, 0x171F, u"Tagalog", false},
    {0x1720, 0x173F, u"Hanunoo", false},
    {0x1740, 0x175F, u"Buhid", false},
    {0x1760, 0x177F, u"Tagbanwa", false},
    {0x1780, 0x17FF, u"Khmer", false},
    {0x1800, 0x18AF, u"Mongolian", false},
    {0x18B0, 0x18FF, u"Unified_Canadian_Aboriginal_Syllabics_Extended", false},
    {0x1900, 0x194F, u"Limbu", false},
    {0x1950, 0x197F, u"Tai_Le", false},
    {0x1980, 0x19DF, u"NewTaiLue", false},
    {0x19E0, 0x19FF, u"Khmer_Symbols", false},
    {0x1A00, 0x1A1F, u"Buginese", false},
    {0x1A20, 0x1AAF, u"TaiTham", false},
    {0x1AB0, 0x1AFF, u"Combining_Diacritical_Marks_Extended", false},
    {0x1B00, 0x1B7F, u"Balinese", false},
    {0x1B80, 0x1BBF, u"Sundanese", false},
    {0x1BC0, 0x1BFF, u"Batak", false},
    {0x1C00, 0x1C4F, u"Lepcha", false},
    {0x1C50, 0x1C7F, u"OlChiki", false},
    {0x1C80, 0x1C8F, u"Cyrillic_Extended_C", true},
    {0x1C90, 0x1CBF, u"Georgian_Extended", true},
    {0x1CC0, 0x1CCF, u"Sundanese_Supplement", false},
    {0x1CD0, 0x1CFF, u"Vedic_Extensions", false},
    {0x1D00, 0x1D7F, u"Phonetic_Extensions", false},
    {0x1D80, 0x1DBF, u"Phonetic_Extensions_Supplement", false},
    {0x1DC0, 0x1DFF, u"Combining_Diacritical_Marks_Supplement", false},
    {0x1E00, 0x1EFF, u"Latin_Extended_Additional", false},
    {0x1F00, 0x1FFF, u"Greek_Extended", false},
    {0x2000, 0x206F, u"General_Punctuation", false},
    {0x2070, 0x209F, u"Superscripts_and_Subscripts", false},
    {0x20A0, 0x20CF, u"Currency_Symbols", false},
    {0x20D0, 0x20FF, u"Combining_Diacritical_Marks_for_Symbols", false},
    {0x2100, 0x214F, u"Letterlike_Symbols", false},
    {0x2150, 0x218F, u"Number_Forms", false},
    {0x2190, 0x21FF, u"Arrows", false},
    {0x2200, 0x22FF, u"Mathematical_Operators", false},
    {0x2300, 0x23FF, u"Miscellaneous_Technical", false},
    {0x2400, 0x243F, u"Control_Pictures", false},
    {0x2440, 0x245F, u"Optical_Character_Recognition", false},
    {0x2460, 0x24FF, u"Enclosed_Alphanumerics", false},
    {0x2500, 0x257F, u"Box_Drawing", false},
    {0x2580, 0x259F, u"Block_Elements", false},
    {0x25A0, 0x25FF, u"Geometric_Shapes", false},
    {0x2600, 0x26FF, u"Miscellaneous_Symbols", false},
    {0x2700, 0x27BF, u"Dingbats", false},
    {0x27C0, 0x27EF, u"Miscellaneous_Mathematical_Symbols_A", false},
    {0x27F0, 0x27FF, u"Supplemental_Arrows_A", false},
    {0x2800, 0x28FF, u"Braille_Patterns", false},
    {0x2900, 0x297F, u"Supplemental_Arrows_B", false},
    {0x2980, 0x29FF, u"Miscellaneous_Mathematical_Symbols_B", false},
    {0x2A00, 0x2AFF, u"Supplemental_Mathematical_Operators", false},
    {0x2B00, 0x2BFF, u"Miscellaneous_Symbols_and_Arrows", false},
    {0x2C00, 0x2C5F, u"Glagolitic", false},
    {0x2C60, 0x2C7F, u"Latin_Extended_C", false},
    {0x2C80, 0x2CFF, u"Coptic", false},
    {0x2D00, 0x2D2F, u"Georgian_Supplement", false},
    {0x2D30, 0x2D7F, u"Tifinagh", false},
    {0x2D80, 0x2DDF, u"Ethiopic_Extended", false},
    {0x2DE0, 0x2DFF, u"Cyrillic_Extended_A", false},
    {0x2E00, 0x2E7F, u"Supplemental_Punctuation", false},
    {0x2E80, 0x2EFF, u"CJK_Radicals_Supplement", false},
    {0x2F00, 0x2FDF, u"Kangxi_Radicals", false},
    {0x2FF0, 0x2FFF, u"Ideographic_Description_Characters", false},
    {0x3000, 0x303F, u"CJK_Symbols_and_Punctuation", false},
    {0x3040, 0x309F, u"Hiragana", false},
    {0x30A0, 0x30FF, u"Katakana", false},
    {0x3100, 0x312F, u"Bopomofo", false},
    {0x3130, 0x318F, u"Hangul_Compatibility_Jamo", false},
    {0x3190, 0x319F, u"Kanbun", false},
    {0x31A0, 0x31BF, u"Bopomofo_Extended", false},
    {0x31C0, 0x31DF, u"_U31C0", false},
    {0x31F0, 0x31FF, u"Katakana_Phonetic_Extensions", false},
    {0x3200, 0x32FF, u"Enclosed_CJK_Letters_and_Months", false},
    {0x3300, 0x33FF, u"CJK_Compatibility", false},
    {0x3400, 0x4DBF, u"CJK_Unified_Ideographs_Extension_A", false},
    {0x4DC0, 0x4DFF, u"Yijing_Hexagram_Symbols", false},
    {0x4E00, 0x9FFF, u"CJK_Unified_Ideographs", false},
    {0xA000, 0xA48F, u"Yi_Syllables", false},
    {0xA490, 0xA4CF, u"Yi_Radicals", false},
    {0xA4D0, 0xA4FF, u"Lisu", false},
    {0xA500, 0xA63F, u"Vai", false},
    {0xA640, 0xA69F, u"Cyrillic_Extended_B", false},
    {0xA6A0, 0xA6FF, u"Bamum", false},
    {0xA700, 0xA71F, u"Modifier_Tone_Letters", false},
    {0xA720, 0xA7FF, u"Latin_Extended_D", false},
    {0xA800, 0xA82F, u"Syloti_Nagri", false},
    {0xA830, 0xA83F, u"Common_Indic_Number_Forms", false},
    {0xA840, 0xA87F, u"Phags_pa", false},
    {0xA880, 0xA8DF, u"Saurashtra", false},
    {0xA8E0, 0xA8FF, u"Devanagari_Extended", false},
    {0xA900, 0xA92F, u"Kayah_Li", false},
    {0xA930, 0xA95F, u"Rejang", false},
    {0xA960, 0xA97F, u"Hangul_Jamo_Extended_A", false},
    {0xA980, 0xA9DF, u"Javanese", false},
    {0xA9E0, 0xA9FF, u"Myanmar_Extended_B", false},
    {0xAA00, 0xAA5F, u"Cham", false},
    {0xAA60, 0xAA7F, u"Myanmar_Extended_A", false},
    {0xAA80, 0xAADF, u"Tai_Viet", false},
    {0xAAE0, 0xAAFF, u"Meetei_Mayek_Extensions", false},
    {0xAB00, 0xAB2F, u"Ethiopic_Extended_A", false},
    {0xAB30, 0xAB6F, u"Latin_Extended_E", false},
    {0xAB70, 0xABBF, u"Cherokee_Supplement", true},
    {0xABC0, 0xABFF, u"Meetei_Mayek", false},
    {0xAC00, 0xD7AF, u"Hangul_Syllables", false},
    {0xD7B0, 0xD7FF, u"Hangul_Jamo_Extended_B", false},
    {0xD800, 0xDB7F, u"High_Surrogates", false},
    {0xDB80, 0xDBFF, u"High_Private_Use_Surrogates", false},
    {0xDC00, 0xDFFF, u"Low_Surrogates", false},
    {0xE000, 0xF8FF, u"Private_Use_Area", false},
    {0xF900, 0xFAFF, u"CJK_Compatibility_Ideographs", false},
    {0xFB00, 0xFB4F, u"Alphabetic_Presentation_Forms", false},
    {0xFB50, 0xFDFF, u"Arabic_Presentation_Forms_A", false},
    {0xFE00, 0xFE0F, u"Variation_Selectors", false},
    {0xFE10, 0xFE1F, u"Vertical_Forms", false},
    {0xFE20, 0xFE2F, u"Combining_Half_Marks", false},
    {0xFE30, 0xFE4F, u"CJK_Compatibility_Forms", false},
    {0xFE50, 0xFE6F, u"Small_Form_Variants", false},
    {0xFE70, 0xFEFF, u"Arabic_Presentation_Forms_B", false},
    {0xFF00, 0xFFEF, u"Halfwidth_and_Fullwidth_Forms", false},
    {0xFFF0, 0xFFFF, u"Specials", false},
};
// Taken from the array itself, so a row added to or removed from the table needs no second edit.
// BlockOf uses it as the exclusive upper end of its search.
extern const unsigned kUnicodeBlockCount = sizeof kUnicodeBlocks / sizeof kUnicodeBlocks[0];

namespace {

// Further names that lookups accept: those that the Unicode character database gives the
// rows that keep names of their own.
const struct {
  // Compared by FindBlock without regard to case and as a prefix, but only after the table's own
  // names have failed. "Tai_" therefore finds the row Tai_Le and never gets here, while "Tai_T"
  // matches no row and reaches Tai_Tham.
  const WCHAR *name;
  // FindBlock passes this to BlockOf instead of keeping a row index, so inserting rows into the
  // table does not shift the aliases. It has to lie inside a row, or the alias would yield null.
  WCHAR first;  // the row's first code unit
} kAliases[] = {
    {u"Cyrillic_Supplement", 0x0500},
    {u"New_Tai_Lue", 0x1980},
    {u"Tai_Tham", 0x1A20},
    {u"Ol_Chiki", 0x1C50},
    {u"CJK_Strokes", 0x31C0},
};

// Whether the name begins with the given text.
bool BeginsWith(const WCHAR *name, const WCHAR *text, size_t length, bool foldCase) {
  // Declared outside the loop because its final value is the answer: it counts the code units that
  // matched before the loop ended.
  size_t i = 0;
  // The loop also stops at the name's terminating zero, so a text longer than the name never reads
  // past the name. The text needs no terminator of its own, as at most length units of it are
  // read.
  for (; i < length && name[i]; ++i)
    if (foldCase ? unicode::AsciiLower(name[i]) != unicode::AsciiLower(text[i]) : name[i] != text[i]) break;
  // A mismatch or a name that ends early leaves i below length and gives false. True thus means
  // the name has at least length units, which is what lets FindBlock look at b.name[length] after
  // this call to tell a whole name from a prefix. A length of 0 would match every name; FindBlock
  // turns that away beforehand.
  return i == length;
}

}  // namespace

namespace unicode {

// A binary search, correct only while the rows of kUnicodeBlocks ascend and do not overlap; a row
// inserted out of order could hide others from it. The result points into the static table, so the
// caller must not free it.
const UnicodeBlock *BlockOf(WCHAR c) {
  // The rows still in question are lo up to but not including hi, at first the whole table.
  unsigned lo = 0, hi = kUnicodeBlockCount;
  while (lo < hi) {
    // Since lo is below hi, mid is below hi too and so is a valid row. The sum cannot overflow
    // with a table of this size.
    unsigned mid = (lo + hi) / 2;
    const UnicodeBlock &b = kUnicodeBlocks[mid];
    // Both ends of a row belong to it: 0x007F is still Basic_Latin, and 0x0080 is the first of
    // Latin_1_Supplement.
    if (c < b.first) {
      hi = mid;
    } else if (c > b.last) {
      // The step past mid is needed for the loop to end: with one row left, mid equals lo, and
      // setting lo to mid would repeat the same round forever.
      lo = mid + 1;
    } else {
      return &b;
    }
  }
  // Reached for code units in a gap between rows, such as 0x2FE0 to 0x2FEF after Kangxi_Radicals
  // or 0x31E0 to 0x31EF after _U31C0. Callers have to be ready for null.
  return nullptr;
}

// The passes run from strictest to loosest and the first hit wins, so their order decides what an
// ambiguous text means. "Arabic_Ext" gives Arabic_Extended_A at 0x08A0, although Arabic_Extended_B
// stands earlier in the table at 0x0870, because that row is marked as added. "Georgian_E" fits no
// row of the first kind and so falls through to the added Georgian_Extended at 0x1C90. Setting the
// flag wrongly on a new row can therefore change what existing patterns match.
const UnicodeBlock *FindBlock(const WCHAR *text, size_t length) {
  // Every name begins with an empty text, so without this test the prefix pass would answer
  // Basic_Latin, the first row.
  if (!length) return nullptr;
  // A whole name names its block, also where an earlier name begins with it
  // (CJK_Unified_Ideographs, Meetei_Mayek).
  for (const UnicodeBlock &b : kUnicodeBlocks)
    if (BeginsWith(b.name, text, length, false) && !b.name[length]) return &b;
  // A prefix picks the first of the table's own rows, compared exactly, as it always has;
  // then the blocks added later; then any name without regard to case, or a further name.
  for (bool added : {false, true})
    for (const UnicodeBlock &b : kUnicodeBlocks)
      if (b.added == added && BeginsWith(b.name, text, length, false)) return &b;
  // The same two rounds with A to Z folded, reached only when no exact comparison succeeded, so a
  // correctly spelled prefix is never overruled by a folded one. Whole names have no precedence
  // here: "cjk_unified_ideographs" gives the Extension_A row at 0x3400, which comes first, while
  // the exact spelling gives 0x4E00.
  for (bool added : {false, true})
    for (const UnicodeBlock &b : kUnicodeBlocks)
      if (b.added == added && BeginsWith(b.name, text, length, true)) return &b;
  // The answer is the table row and not the alias, so the caller sees the row's own name: "ol_ch"
  // matches Ol_Chiki, BlockOf(0x1C50) finds the row, and its name reads OlChiki.
  for (const auto &alias : kAliases)
    if (BeginsWith(alias.name, text, length, true)) return BlockOf(alias.first);
  // Spaces and hyphens are not turned into underscores on the way, so "Basic Latin" written with a
  // space ends here with null.
  return nullptr;
}

}  // namespace unicode
