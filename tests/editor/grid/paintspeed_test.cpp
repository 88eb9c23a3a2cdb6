// The segment source's tag pictures keep their pieces scaled for the height last drawn: a
// picture drawn after others at other heights is the one a fresh source draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>
#include <win32/win32.h>

#include "gdi/gdi_support.h"
#include "grid/segsource.h"

namespace {

std::vector<uint32_t> TagPicture(iSegmentSource *source, int height, WCHAR tag) {
  gditest::Canvas canvas(48, 40);
  source->DrawTagPicture(canvas.dc(), RECT{2, 2, 42, 2 + height}, tag);
  return std::vector<uint32_t>(canvas.bits(), canvas.bits() + 48 * 40);
}

TEST(TagPictures, APictureAfterOthersAtOtherHeightsIsTheOneAFreshSourceDraws) {
  struct Case {
    int height;
    WCHAR tag;
  };
  // Heights as drawn one after another: the pieces' own height, larger, smaller, back again.
  const Case cases[] = {{16, 0x25C4}, {24, 0x25BA}, {20, 0x2666}, {24, 0x25C4}, {16, 0x25BA}, {30, u'x'}};
  auto *reused = new iSegmentSource;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.height);
    const std::vector<uint32_t> drawn = TagPicture(reused, c.height, c.tag);
    auto *fresh = new iSegmentSource;
    const std::vector<uint32_t> expected = TagPicture(fresh, c.height, c.tag);
    fresh->Release();
    EXPECT_TRUE(drawn == expected) << "tag " << int(c.tag);
    // Something was drawn: the picture is not all white.
    EXPECT_NE(std::count(drawn.begin(), drawn.end(), drawn[0]), std::ptrdiff_t(drawn.size()));
  }
  reused->Release();
}

}  // namespace
