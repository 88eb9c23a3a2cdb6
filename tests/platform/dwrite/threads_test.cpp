// Layouts on two threads at once: the layout worker measures while the interface thread draws.
#include <thread>

#include "dwrite_support.h"

using namespace dwtest;

namespace {

// Draws without recording, since it never calls the Recorder version. The target is borrowed and
// must outlive the renderer; the declaration order in the test sees to that.
class ToTarget : public Recorder {
 public:
  explicit ToTarget(IDWriteBitmapRenderTarget *t) : target_(t) {}
  HRESULT DrawGlyphRun(void *, FLOAT x, FLOAT y, DWRITE_MEASURING_MODE mode, const DWRITE_GLYPH_RUN *run,
                       const DWRITE_GLYPH_RUN_DESCRIPTION *, IUnknown *) override {
    return target_->DrawGlyphRun(x, y, mode, run, nullptr, RGB(0, 0, 0), nullptr);
  }

 private:
  IDWriteBitmapRenderTarget *target_;
};

TEST(DWriteThreads, MeasureAndDrawAtOnce) {
  Held<IDWriteGdiInterop> interop;
  ASSERT_EQ(Factory()->GetGdiInterop(interop.out()), S_OK);
  // Runs on both threads. Bitmap, renderer and layouts are local to the call, so the threads share
  // just the factory, the interop object and whatever lies behind them.
  auto work = [&](int id, float *height) {
    Held<IDWriteBitmapRenderTarget> target;
    interop->CreateBitmapRenderTarget(nullptr, 120, 60, target.out());
    Held<ToTarget> renderer(new ToTarget(target.get()));
    for (int i = 0; i < 40; ++i) {
      // The thread's digit is the one difference between the two texts. Sizes cycle from 10 to 16,
      // and the Hebrew letters add a right-to-left run.
      std::u16string text = u"Segment " + std::u16string(1, char16_t(u'A' + i % 26)) + u" of thread " +
                            std::u16string(1, char16_t(u'0' + id)) + u" \u05E9\u05DC";
      Held<IDWriteTextLayout> layout(Layout(text, 80, float(10 + i % 7)));
      layout->SetFontWeight(DWRITE_FONT_WEIGHT_BOLD, Range(0, 7));
      DWRITE_TEXT_METRICS m{};
      layout->GetMetrics(&m);
      BOOL trailing, inside;
      DWRITE_HIT_TEST_METRICS h{};
      layout->HitTestPoint(20, 5, &trailing, &inside, &h);
      layout->Draw(nullptr, renderer.get(), 0, 0);
      *height += m.height;
    }
  };
  float a = 0, b = 0;
  std::thread other(work, 1, &b);
  work(2, &a);
  // The other thread adds to b until it ends, so b may be read only after the join.
  other.join();
  EXPECT_GT(a, 0);
  EXPECT_FLOAT_EQ(a, b);  // the same sizes give the same heights on both threads
}

}  // namespace
