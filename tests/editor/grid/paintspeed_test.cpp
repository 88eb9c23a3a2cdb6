// The segment source's tag pictures: drawn from the pieces of the paint resources, the caps
// chosen by the tag's character; the pieces kept scaled for the height last drawn, so that a
// picture drawn after others at other heights is the one a fresh source draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>
#include <win32/win32.h>

#include "gdi/gdi_support.h"
#include "grid/segsource.h"
#include "image/dib.h"
#include "grid/viewops.h"
#include <win32/module.h>
#include <win32/wstring.h>

namespace {

std::vector<uint32_t> TagPicture(iSegmentSource *source, int height, WCHAR tag) {
  gditest::Canvas canvas(48, 40);
  source->DrawTagPicture(canvas.dc(), RECT{2, 2, 42, 2 + height}, tag);
  return std::vector<uint32_t>(canvas.bits(), canvas.bits() + 48 * 40);
}

// The editor module's tag pieces, as a paint pass has them.
class TagPictures : public ::testing::Test {
 protected:
  void SetUp() override {
    module = LoadLibraryW((qv::FromUtf8(QV_BIN_DIR) + u"/QVEditor.dll").c_str());
    ASSERT_NE(module, nullptr);
    CreatePaintResources(module, false, &resources);
  }
  void TearDown() override {
    ReleasePaintResources(&resources);
    if (module) FreeLibrary(module);
  }
  HMODULE module = nullptr;
  GRID_PAINT_RESOURCES resources;
};

TEST_F(TagPictures, APictureAfterOthersAtOtherHeightsIsTheOneAFreshSourceDraws) {
  struct Case {
    int height;
    WCHAR tag;
  };
  // Heights as drawn one after another: the pieces' own height, larger, smaller, back again.
  const Case cases[] = {{16, 0x25C4}, {24, 0x25BA}, {20, 0x2666}, {24, 0x25C4}, {16, 0x25BA}, {30, u'x'}};
  auto *reused = new iSegmentSource;
  reused->SetPaintResources(nullptr, &resources);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.height);
    const std::vector<uint32_t> drawn = TagPicture(reused, c.height, c.tag);
    auto *fresh = new iSegmentSource;
    fresh->SetPaintResources(nullptr, &resources);
    const std::vector<uint32_t> expected = TagPicture(fresh, c.height, c.tag);
    fresh->Release();
    EXPECT_TRUE(drawn == expected) << "tag " << int(c.tag);
    // Something was drawn: the picture is not all white.
    EXPECT_NE(std::count(drawn.begin(), drawn.end(), drawn[0]), std::ptrdiff_t(drawn.size()));
  }
  reused->Release();
}

// Each piece its own colour: which piece a tag picture shows at its left edge, its middle
// and its right edge tells which of the paint resources' pictures it was drawn from.
void SolidPiece(CDib &piece, int width, COLORREF colour) {
  BYTE *bits = piece.Create(width, 16, 24);
  ASSERT_NE(bits, nullptr);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < width; ++x) {
      BYTE *p = piece.Row(y) + x * 3;
      p[0] = GetBValue(colour), p[1] = GetGValue(colour), p[2] = GetRValue(colour);
    }
}

TEST(TagPictureSet, EachTagIsDrawnFromThePaintResourcesCapsAndMiddlePiece) {
  const COLORREF middle = RGB(0, 200, 0), leftPlain = RGB(200, 0, 0), leftPointed = RGB(0, 0, 200),
                 rightPlain = RGB(200, 200, 0), rightPointed = RGB(200, 0, 200);
  GRID_PAINT_RESOURCES resources;
  SolidPiece(resources.tagPictures[kTagMiddle], 4, middle);
  SolidPiece(resources.tagPictures[kTagLeftPlain], 6, leftPlain);
  SolidPiece(resources.tagPictures[kTagLeftPointed], 6, leftPointed);
  SolidPiece(resources.tagPictures[kTagRightPlain], 6, rightPlain);
  SolidPiece(resources.tagPictures[kTagRightPointed], 6, rightPointed);
  resources.diamondLeft = &resources.tagPictures[kTagLeftPointed];
  resources.diamondRight = &resources.tagPictures[kTagRightPointed];
  struct Case {
    WCHAR tag;
    COLORREF left, right;
  };
  const Case cases[] = {{0x25BA, leftPlain, rightPointed},
                        {0x25C4, leftPointed, rightPlain},
                        {0x2666, leftPointed, rightPointed},
                        {u'x', leftPlain, rightPlain}};
  auto *source = new iSegmentSource;
  for (int height : {16, 24}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(int(c.tag) * 100 + height);
      gditest::Canvas canvas(48, 40);
      source->SetPaintResources(nullptr, &resources);
      source->DrawTagPicture(canvas.dc(), RECT{2, 2, 42, 2 + height}, c.tag);
      const int y = 2 + height / 2;
      EXPECT_EQ(canvas.At(3, y), c.left);
      EXPECT_EQ(canvas.At(22, y), middle);
      EXPECT_EQ(canvas.At(41, y), c.right);
      EXPECT_EQ(canvas.At(44, y), RGB(255, 255, 255)) << "nothing past the rectangle";
    }
  }
  // Without paint resources nothing is drawn.
  gditest::Canvas canvas(48, 40);
  source->SetPaintResources(nullptr, nullptr);
  source->DrawTagPicture(canvas.dc(), RECT{2, 2, 42, 18}, 0x2666);
  EXPECT_EQ(canvas.At(22, 10), RGB(255, 255, 255));
  source->Release();
}

}  // namespace
