// Every script of the system's translations lays out with real glyphs (the fonts of the other
// scripts are what fontconfig falls back on) and draws ink through the bitmap render target.
#include "dwrite_support.h"
#include "support/script_samples.h"

using namespace dwtest;

namespace {

TEST(DWriteScripts, EachScriptLaysOutWithGlyphsAndDrawsInk) {
  Held<IDWriteGdiInterop> interop;
  ASSERT_EQ(Factory()->GetGdiInterop(interop.out()), S_OK);
  Held<IDWriteBitmapRenderTarget> target;
  ASSERT_EQ(interop->CreateBitmapRenderTarget(nullptr, 600, 40, target.out()), S_OK);
  // One Draw serves both checks: the base class records the run so its glyphs can be counted, and
  // the same run goes on to the bitmap for the ink.
  struct Forward : Recorder {
    IDWriteBitmapRenderTarget *t = nullptr;
    HRESULT DrawGlyphRun(void *c, FLOAT x, FLOAT y, DWRITE_MEASURING_MODE mode, const DWRITE_GLYPH_RUN *run,
                         const DWRITE_GLYPH_RUN_DESCRIPTION *d, IUnknown *e) override {
      Recorder::DrawGlyphRun(c, x, y, mode, run, d, e);
      return t->DrawGlyphRun(x, y, mode, run, nullptr, RGB(0, 0, 0), nullptr);
    }
  };
  for (const auto &sample : qvtest::kScriptSamples) {
    SCOPED_TRACE(sample.name);
    RECT all{0, 0, 600, 40};
    // The bitmap is shared by the samples, so it is wiped to white first; otherwise ink left by
    // the previous script would count for this one.
    FillRect(target->GetMemoryDC(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    Held<IDWriteTextLayout> layout(Layout(sample.text, 600));
    Held<Forward> r(new Forward);
    r->t = target.get();
    ASSERT_EQ(layout->Draw(nullptr, r.get(), 0, 0), S_OK);
    int glyphs = 0, missing = 0;
    for (const Call &call : r->calls) {
      if (call.kind != Call::Glyphs) continue;
      // Entries of 0xFFFF are left out of the count, while index 0, a font's missing glyph, counts
      // in both sums: {5, 0xFFFF, 0} gives glyphs 2 and missing 1.
      for (UINT16 g : call.glyphs) glyphs += g != 0xFFFF, missing += g == 0;
    }
    EXPECT_GT(glyphs, 3);
    EXPECT_EQ(missing, 0) << "glyphs the fonts lack";
    int ink = 0;
    // Whatever is not pure white counts, so partly covered edge pixels are ink too.
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 600; ++x) ink += GetPixel(target->GetMemoryDC(), x, y) != RGB(255, 255, 255);
    EXPECT_GT(ink, 50);
  }
}

}  // namespace
