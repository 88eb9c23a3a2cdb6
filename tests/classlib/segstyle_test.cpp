// Segment display styles: merging, ordering and the numbering table.
#include <gtest/gtest.h>

#include <cstring>
#include "objects/segstyle.h"

namespace {
SEGMENT_STYLE Bold() {
  SEGMENT_STYLE style{};
  style.flags = STYLE_WEIGHT;
  style.font.lfWeight = 700;
  return style;
}

SEGMENT_STYLE Extra(uint32_t value) {
  SEGMENT_STYLE style{};
  style.flags = STYLE_EXTRA;
  style.extra = value;
  return style;
}

// Numbers start at 1 and follow the order of first adding. The empty style is always 0 and is not
// counted, so four different styles give a Count of 4.
TEST(StyleTable, EqualStylesShareANumber) {
  CStyleTable table;
  EXPECT_EQ(table.AddStyle(Bold()), 1u);
  EXPECT_EQ(table.AddStyle(Extra(5)), 2u);
  EXPECT_EQ(table.AddStyle(Bold()), 1u);
  EXPECT_EQ(table.AddStyle(Extra(6)), 3u);  // differs only in the extra value
  EXPECT_EQ(table.AddStyle(Extra(5)), 2u);
  EXPECT_EQ(table.AddStyle(SEGMENT_STYLE{}), 0u);
  // Different flags, equal common parts: different styles.
  SEGMENT_STYLE boldItalic = Bold();
  // The font's italic field stays 0, so only the flags differ from Bold().
  boldItalic.flags |= STYLE_ITALIC;
  EXPECT_EQ(table.AddStyle(boldItalic), 4u);
  EXPECT_EQ(table.Count(), 4u);
}

TEST(StyleTable, ManyStylesKeepTheirNumbers) {
  CStyleTable table;
  // The values fall from 100 to 1 while the numbers rise from 1 to 100, which shows that numbers
  // follow the order of adding. The second pass must find each style again.
  for (uint32_t i = 0; i < 100; ++i) ASSERT_EQ(table.AddStyle(Extra(100 - i)), i + 1);
  for (uint32_t i = 0; i < 100; ++i) ASSERT_EQ(table.AddStyle(Extra(100 - i)), i + 1);
  SEGMENT_STYLE out{};
  // Number 37 was given at i = 36, to Extra(100 - 36), hence 64.
  EXPECT_EQ(table.GetStyle(37, &out), STYLE_EXTRA);
  EXPECT_EQ(out.extra, 64u);
}

TEST(StyleTable, DefaultFontUnderEveryStyle) {
  CStyleTable table;
  SEGMENT_STYLE out{};
  EXPECT_EQ(table.GetStyle(0, &out), 0u);
  LOGFONTW font{};
  font.lfHeight = -13;
  font.lfWeight = 400;
  // Five two-byte characters and the closing zero make 12 bytes.
  std::memcpy(font.lfFaceName, u"Arial", 12);
  table.SetDefaultFont(font);
  EXPECT_EQ(table.GetStyle(0, &out), STYLE_FONT);
  uint32_t bold = table.AddStyle(Bold());
  // The style is laid over the default font: weight 700 is its own, while height and face come
  // from the default. STYLE_FONT already covers the weight bit.
  EXPECT_EQ(table.GetStyle(bold, &out), STYLE_FONT);
  EXPECT_EQ(out.font.lfWeight, 700);
  EXPECT_EQ(out.font.lfHeight, -13);
  EXPECT_EQ(std::u16string(out.font.lfFaceName), u"Arial");
  EXPECT_EQ(table.GetStyle(bold + 1, &out), STYLE_FONT);  // out of range: the default
  EXPECT_EQ(out.font.lfWeight, 400);
  // Reset drops the default font along with the styles, and numbering starts at 1 again.
  table.Reset();
  EXPECT_EQ(table.GetStyle(bold, &out), 0u);
  EXPECT_EQ(table.AddStyle(Extra(1)), 1u);
}

TEST(SegmentStyle, MergeCopiesOnlyTheSetParts) {
  SEGMENT_STYLE base{};
  base.flags = STYLE_COLOR;
  base.color = 0xFF;
  SEGMENT_STYLE over = Bold();
  over.color = 0x1234;  // not flagged: not copied
  over.flags |= 0x8000;  // not a valid bit
  // The result names the parts taken over, so neither the unflagged color nor the invalid bit
  // appears in it.
  EXPECT_EQ(base.Merge(over), static_cast<uint32_t>(STYLE_WEIGHT));
  EXPECT_EQ(base.flags, static_cast<uint32_t>(STYLE_COLOR | STYLE_WEIGHT));
  EXPECT_EQ(base.color, 0xFFu);
  EXPECT_EQ(base.font.lfWeight, 700);
}

TEST(SegmentStyle, CompareOrdersByFlagsThenParts) {
  SEGMENT_STYLE a{}, b{};
  a.flags = b.flags = STYLE_FACE;
  std::memcpy(a.font.lfFaceName, u"Arial", 12);
  std::memcpy(b.font.lfFaceName, u"Arian", 12);
  EXPECT_LT(a.Compare(b), 0);
  EXPECT_GT(b.Compare(a), 0);
  EXPECT_EQ(a.Compare(a), 0);
  // The flags decide before the parts are looked at: by weight alone, 700 against 0, the order
  // would be the other way round.
  EXPECT_LT(Bold().Compare(Extra(0)), 0);
}
}  // namespace
