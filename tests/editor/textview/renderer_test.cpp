// The text view's renderer: run backgrounds by the alpha of their back colour, thin
// underlines, tag pictures copied or blended, and refused rectangles.
#include <gtest/gtest.h>

#include <win32/win32.h>

#include "fakesource.h"
#include "image/dib.h"
#include "textview/layout.h"

namespace {

using textviewtest::Canvas;
using textviewtest::DefaultStyle;
using textviewtest::FakeSource;

// A renderer over the shared factory, its bitmap white and ready to draw into.
class RendererFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, IID_IDWriteFactory,
                                              reinterpret_cast<IUnknown **>(&factory))));
    ASSERT_EQ(iTextRenderer::Create(factory, nullptr, &renderer), S_OK);
    ASSERT_EQ(renderer->Resize(40, 30), S_OK);
    renderer->BeginDraw(nullptr, 0, 0);
    renderer->Clear(RGB(255, 255, 255));
  }
  void TearDown() override {
    if (renderer) renderer->Release();
    if (factory) factory->Release();
  }
  COLORREF At(int x, int y) { return GetPixel(renderer->MemoryDC(), x, y) & 0xFFFFFF; }

  IDWriteFactory *factory = nullptr;
  iTextRenderer *renderer = nullptr;
};

// A DIB section of a size and depth filled with one colour and alpha.
HBITMAP MakeBitmap(int width, int height, int bits, COLORREF color, BYTE alpha) {
  CDib dib;
  if (!dib.Create(width, height, bits)) return nullptr;
  dib.Fill(color, alpha);
  return dib.CreateBitmap();
}

TEST_F(RendererFixture, AnUnderlineThinnerThanAPixelIsOnePixelHigh) {
  CTextEffect effect(false);
  effect.SetTextColor(RGB(255, 0, 0));
  DWRITE_UNDERLINE line{20, 0.3f, 2, 16, DWRITE_READING_DIRECTION_LEFT_TO_RIGHT,
                        DWRITE_FLOW_DIRECTION_TOP_TO_BOTTOM, u"", DWRITE_MEASURING_MODE_NATURAL};
  TEXT_DRAW_CONTEXT context{renderer, nullptr};
  ASSERT_EQ(renderer->DrawUnderline(&context, 5, 10, &line, &effect), S_OK);
  EXPECT_EQ(At(10, 12), RGB(255, 0, 0));
  EXPECT_EQ(At(10, 11), RGB(255, 255, 255));
  EXPECT_EQ(At(10, 13), RGB(255, 255, 255));
  EXPECT_EQ(At(4, 12), RGB(255, 255, 255));
  EXPECT_EQ(At(25, 12), RGB(255, 255, 255));
  // Without any effect the line is refused.
  TEXT_DRAW_CONTEXT none{renderer, nullptr};
  EXPECT_EQ(renderer->DrawUnderline(&none, 5, 20, &line, nullptr), E_FAIL);
  EXPECT_EQ(At(10, 22), RGB(255, 255, 255));
}

TEST_F(RendererFixture, ATwentyFourBitPictureIsCopiedUnscaledAndAThirtyTwoBitOneBlended) {
  iInlineBitmap *opaque = new iInlineBitmap(MakeBitmap(4, 4, 24, RGB(255, 0, 0), 0));
  D2D1_RECT_F source{0, 0, 4, 4}, larger{2, 2, 12, 12};
  ASSERT_EQ(renderer->DrawBitmap(static_cast<IInlineBitmap *>(opaque), &source, &larger), S_OK);
  EXPECT_EQ(At(2, 2), RGB(255, 0, 0));
  EXPECT_EQ(At(5, 5), RGB(255, 0, 0));
  EXPECT_NE(At(6, 6), RGB(255, 0, 0));  // not stretched to the larger target
  EXPECT_NE(At(6, 3), RGB(255, 0, 0));
  opaque->Release();

  // Black at half alpha (premultiplied) over white gives mid grey.
  iInlineBitmap *blended = new iInlineBitmap(MakeBitmap(4, 4, 32, RGB(0, 0, 0), 128));
  D2D1_RECT_F at{20, 2, 24, 6};
  ASSERT_EQ(renderer->DrawBitmap(static_cast<IInlineBitmap *>(blended), &source, &at), S_OK);
  COLORREF grey = At(21, 3);
  EXPECT_NEAR(GetRValue(grey), 127, 2);
  EXPECT_EQ(GetRValue(grey), GetBValue(grey));
  blended->Release();
}

TEST_F(RendererFixture, DrawBitmapRefusesEmptyRectanglesAndImagesWithoutABitmap) {
  iInlineBitmap *picture = new iInlineBitmap(MakeBitmap(4, 4, 24, RGB(255, 0, 0), 0));
  IUnknown *image = static_cast<IInlineBitmap *>(picture);
  D2D1_RECT_F source{0, 0, 4, 4}, empty{5, 5, 5, 9}, flat{5, 5, 9, 5};
  EXPECT_EQ(renderer->DrawBitmap(image, &source, &empty), E_FAIL);
  EXPECT_EQ(renderer->DrawBitmap(image, &source, &flat), E_FAIL);
  EXPECT_EQ(renderer->DrawBitmap(image, nullptr, &source), E_FAIL);
  EXPECT_EQ(renderer->DrawBitmap(image, &empty, &source), E_FAIL);
  for (int x = 0; x < 12; ++x) EXPECT_EQ(At(x, 6), RGB(255, 255, 255));
  CTextEffect notAPicture(false);
  EXPECT_EQ(renderer->DrawBitmap(&notAPicture, &source, &source), E_FAIL);
  picture->Release();
}

// A view drawing "MMMM" with a back colour on characters 1 to 2 at the given alpha.
int BoxPixels(BYTE alpha) {
  iTextView *view = new iTextView;
  SEGMENT_STYLE style = DefaultStyle();
  view->Styles()->SetDefaultStyle(&style);
  FakeSource source;
  source.text = u"MMMM";
  source.runs = {{1, 3, TEXTSTYLE_BACKCOLOR, 0, RGB(0, 200, 0) | (DWORD(alpha) << 24)}};
  Canvas canvas(80, 24, RGB(255, 255, 255));
  RECT cell{0, 0, 80, 24};
  view->SetSource(&source);
  EXPECT_EQ(view->Draw(canvas.dc, &cell, &cell, 0, 0), S_OK);
  view->Release();
  return canvas.Count(RGB(0, 200, 0), cell);
}

TEST(TextRenderer, ABackColourWithAlphaZeroPaintsNoBoxAndWithAlphaPaintsAnOpaqueOne) {
  EXPECT_EQ(BoxPixels(0), 0);
  EXPECT_GT(BoxPixels(0x80), 60);  // two characters' box, in the exact RGB colour
}

}  // namespace
