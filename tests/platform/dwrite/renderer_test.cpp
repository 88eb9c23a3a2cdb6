// The renderer protocol of Draw: glyph runs with their effects, lines, inline objects, and the
// transform and pixels per DIP asked of the renderer.
#include <cmath>

#include "dwrite_support.h"

using namespace dwtest;

namespace {

std::vector<Call> Drawn(IDWriteTextLayout *layout, Recorder *r, float x = 0, float y = 0) {
  EXPECT_EQ(layout->Draw(nullptr, r, x, y), S_OK);
  return r->calls;
}

// The effect each text position was drawn with.
std::vector<IUnknown *> EffectPerPosition(const std::vector<Call> &calls, size_t length) {
  std::vector<IUnknown *> out(length, reinterpret_cast<IUnknown *>(-1));
  for (const Call &c : calls)
    if (c.kind == Call::Glyphs)
      for (UINT32 i = 0; i < c.length; ++i) out[c.position + i] = c.effect;
  return out;
}

TEST(DWriteRenderer, EffectsPerRangeTheLaterWins) {
  Held<IDWriteTextLayout> layout(Layout(u"abcdefgh", 400));
  Held<Effect> a(new Effect), b(new Effect);
  layout->SetDrawingEffect(a.get(), Range(0, 5));
  layout->SetDrawingEffect(b.get(), Range(3, 3));
  Held<Recorder> r(new Recorder);
  auto calls = Drawn(layout.get(), r.get());
  IUnknown *A = a.get(), *B = b.get();
  std::vector<IUnknown *> want{A, A, A, B, B, B, nullptr, nullptr};
  EXPECT_EQ(EffectPerPosition(calls, 8), want);
  for (const Call &c : calls) EXPECT_EQ(c.kind, Call::Glyphs);
  EXPECT_EQ(calls.size(), 3u);
  // Every run's face: HarfBuzz's design metrics at the run's size.
  for (const Call &c : calls) {
    EXPECT_EQ(c.em, 16);
    EXPECT_GT(c.ascent, 10);
    EXPECT_GT(c.descent, 2);
  }
}

TEST(DWriteRenderer, UnderlineAndStrikethrough) {
  Held<IDWriteTextLayout> layout(Layout(u"abc def", 400));
  Held<Effect> e(new Effect);
  layout->SetUnderline(TRUE, Range(0, 3));
  layout->SetStrikethrough(TRUE, Range(4, 3));
  layout->SetDrawingEffect(e.get(), Range(4, 3));
  Held<Recorder> r(new Recorder);
  auto calls = Drawn(layout.get(), r.get(), 5, 7);
  const Call *under = nullptr, *strike = nullptr, *first = nullptr, *last = nullptr;
  for (const Call &c : calls) {
    if (c.kind == Call::Underline) under = &c;
    if (c.kind == Call::Strikethrough) strike = &c;
    if (c.kind == Call::Glyphs && c.position == 0) first = &c;
    if (c.kind == Call::Glyphs && c.position == 4) last = &c;
  }
  ASSERT_TRUE(under && strike && first && last);
  float width = 0;
  for (float a : first->advances) width += a;
  EXPECT_FLOAT_EQ(under->width, width);
  EXPECT_FLOAT_EQ(under->x, first->x);
  EXPECT_FLOAT_EQ(under->y, first->y);
  EXPECT_GT(under->offset, 0);  // below the baseline
  EXPECT_GT(under->thickness, 0);
  EXPECT_EQ(under->effect, nullptr);
  EXPECT_LT(strike->offset, 0);  // above it
  EXPECT_GT(strike->thickness, 0);
  EXPECT_EQ(strike->effect, e.get());
  EXPECT_FLOAT_EQ(strike->x, last->x);
}

TEST(DWriteRenderer, InlineObjectDrawnAtItsOrigin) {
  Held<IDWriteTextLayout> layout(Layout(u"a<t>b", 400));
  Held<Box> box(new Box(20, 12));
  Held<Effect> e(new Effect);
  ASSERT_EQ(layout->SetInlineObject(box.get(), Range(1, 3)), S_OK);
  layout->SetDrawingEffect(e.get(), Range(1, 3));
  Held<Recorder> r(new Recorder);
  auto calls = Drawn(layout.get(), r.get(), 10, 20);
  ASSERT_EQ(calls.size(), 3u);
  ASSERT_EQ(calls[0].kind, Call::Glyphs);
  ASSERT_EQ(calls[1].kind, Call::Object);
  ASSERT_EQ(calls[2].kind, Call::Glyphs);
  EXPECT_EQ(calls[1].object, box.get());
  EXPECT_EQ(calls[1].effect, e.get());
  EXPECT_FLOAT_EQ(calls[1].x, 10 + calls[0].advances[0]);
  EXPECT_FLOAT_EQ(calls[1].y, calls[0].y - 12);  // its top: the baseline less the object's baseline
  EXPECT_FLOAT_EQ(calls[2].x, calls[1].x + 20);
  EXPECT_EQ(calls[2].position, 4u);
  ASSERT_EQ(box->drawn_at.size(), 1u);
  EXPECT_FLOAT_EQ(box->drawn_at[0].x, calls[1].x);
  // The object is one cluster of three positions.
  float x = 0, y = 0;
  DWRITE_HIT_TEST_METRICS m{};
  ASSERT_EQ(layout->HitTestTextPosition(2, FALSE, &x, &y, &m), S_OK);
  EXPECT_EQ(m.textPosition, 1u);
  EXPECT_EQ(m.length, 3u);
  EXPECT_FALSE(m.isText);
  EXPECT_FLOAT_EQ(m.width, 20);
}

TEST(DWriteRenderer, OriginsSnapThroughTheRenderersTransform) {
  Held<IDWriteTextLayout> layout(Layout(u"ab", 400));
  Held<Recorder> snapped(new Recorder), free(new Recorder);
  snapped->transform = {1, 0, 0, 1, 0.5f, 0.25f};
  snapped->pixels_per_dip = 2;
  auto calls = Drawn(layout.get(), snapped.get(), 10.3f, 3.1f);
  EXPECT_GT(snapped->asked_transform, 0);
  EXPECT_GT(snapped->asked_ppd, 0);
  ASSERT_EQ(calls.size(), 1u);
  // Whole device pixels: the transform maps to DIPs, the pixels per DIP scale those.
  float dx = (calls[0].x + 0.5f) * 2, dy = (calls[0].y + 0.25f) * 2;
  EXPECT_FLOAT_EQ(dx, std::round(dx));
  EXPECT_FLOAT_EQ(dy, std::round(dy));
  EXPECT_NEAR(calls[0].x, 10.3f, 0.5f);
  free->snapping_disabled = TRUE;
  auto unsnapped = Drawn(layout.get(), free.get(), 10.3f, 3.1f);
  EXPECT_FLOAT_EQ(unsnapped[0].x, 10.3f);
  EXPECT_EQ(free->asked_transform, 0);
}

TEST(DWriteRenderer, RightToLeftRunsAndLoneSurrogates) {
  // A lone surrogate is drawn (as the replacement character) and keeps its position.
  Held<IDWriteTextLayout> layout(Layout(std::u16string(u"a\xD800" u"b \u05E9\u05DC"), 400));
  Held<Recorder> r(new Recorder);
  auto calls = Drawn(layout.get(), r.get());
  UINT32 covered = 0;
  bool rtl = false;
  for (const Call &c : calls) {
    covered += c.length;
    if (c.level & 1) {
      rtl = true;
      EXPECT_EQ(c.position, 4u);
      EXPECT_EQ(c.length, 2u);
      EXPECT_EQ(c.clusters, (std::vector<UINT16>{0, 1}));
    }
  }
  EXPECT_EQ(covered, 6u);
  EXPECT_TRUE(rtl);
}

}  // namespace
