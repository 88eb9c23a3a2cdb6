// The renderer protocol of Draw: glyph runs with their effects, lines, inline objects, and the
// transform and pixels per DIP asked of the renderer.
#include <cmath>

#include "dwrite_support.h"

using namespace dwtest;

namespace {

// Returns a copy of all the recorder has so far, so use a fresh recorder for each drawing. The
// pointers in the calls are not kept alive by it.
std::vector<Call> Drawn(IDWriteTextLayout *layout, Recorder *r, float x = 0, float y = 0) {
  EXPECT_EQ(layout->Draw(nullptr, r, x, y), S_OK);
  return r->calls;
}

// The effect each text position was drawn with.
std::vector<IUnknown *> EffectPerPosition(const std::vector<Call> &calls, size_t length) {
  // -1 marks a position that no run covered, which is different from null, a run drawn without an
  // effect. The length must reach the end of the last run.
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
  // Positions 3 to 5 overlap the end of the first range, 0 to 4. That leaves the first effect on 0
  // to 2 and none on 6 and 7, hence three runs.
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

// The underline is on "abc" without an effect, the strikethrough on "def" with one. The test pairs
// each line with the run it belongs to and compares start, width and effect.
TEST(DWriteRenderer, UnderlineAndStrikethrough) {
  Held<IDWriteTextLayout> layout(Layout(u"abc def", 400));
  Held<Effect> e(new Effect);
  layout->SetUnderline(TRUE, Range(0, 3));
  layout->SetStrikethrough(TRUE, Range(4, 3));
  layout->SetDrawingEffect(e.get(), Range(4, 3));
  Held<Recorder> r(new Recorder);
  // An origin away from zero shows whether lines and runs are moved by the same amount.
  auto calls = Drawn(layout.get(), r.get(), 5, 7);
  const Call *under = nullptr, *strike = nullptr, *first = nullptr, *last = nullptr;
  for (const Call &c : calls) {
    if (c.kind == Call::Underline) under = &c;
    if (c.kind == Call::Strikethrough) strike = &c;
    if (c.kind == Call::Glyphs && c.position == 0) first = &c;
    // A run starts exactly at 4 because "def" has an effect of its own and so cannot share a run
    // with the text before it.
    if (c.kind == Call::Glyphs && c.position == 4) last = &c;
  }
  // All four are needed below, so a missing callback ends the test here instead of at a null
  // pointer.
  ASSERT_TRUE(under && strike && first && last);
  float width = 0;
  for (float a : first->advances) width += a;
  // The line is as wide as the glyphs it lies under, the sum of that run's advances.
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

// "a" is at position 0, the object covers 1 to 3 and "b" is at 4. The calls must come in that
// order, each starting where the one before it ends.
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
  // The drawing origin of 10 plus the width of "a".
  EXPECT_FLOAT_EQ(calls[1].x, 10 + calls[0].advances[0]);
  EXPECT_FLOAT_EQ(calls[1].y, calls[0].y - 12);  // its top: the baseline less the object's baseline
  // The following text starts after the 20 the box reports as its width, not after the width of
  // the characters it replaces.
  EXPECT_FLOAT_EQ(calls[2].x, calls[1].x + 20);
  EXPECT_EQ(calls[2].position, 4u);
  // The recorder passes the callback on to the object, which therefore draws exactly once.
  ASSERT_EQ(box->drawn_at.size(), 1u);
  EXPECT_FLOAT_EQ(box->drawn_at[0].x, calls[1].x);
  // The object is one cluster of three positions.
  float x = 0, y = 0;
  DWRITE_HIT_TEST_METRICS m{};
  // Position 2 is in the middle of the object, yet the answer starts at 1 and covers all three
  // positions.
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
  // Only whole numbers survive rounding unchanged, so equality here means the origin is on a
  // device pixel.
  EXPECT_FLOAT_EQ(dx, std::round(dx));
  EXPECT_FLOAT_EQ(dy, std::round(dy));
  // Snapping may shift the run by less than a pixel: (10.3 + 0.5) * 2 = 21.6 goes to 22 and back
  // to 10.5. Only x is compared with the given origin, as y is that of the baseline.
  EXPECT_NEAR(calls[0].x, 10.3f, 0.5f);
  free->snapping_disabled = TRUE;
  auto unsnapped = Drawn(layout.get(), free.get(), 10.3f, 3.1f);
  EXPECT_FLOAT_EQ(unsnapped[0].x, 10.3f);
  // Without snapping the layout has no use for the transform, so it must not ask for it.
  EXPECT_EQ(free->asked_transform, 0);
}

// Six units: "a", the surrogate, "b" and a blank at 0 to 3, two Hebrew letters at 4 and 5. The
// literal is split after the escape because "b" would otherwise be read as another hex digit.
TEST(DWriteRenderer, RightToLeftRunsAndLoneSurrogates) {
  // A lone surrogate is drawn (as the replacement character) and keeps its position.
  Held<IDWriteTextLayout> layout(Layout(std::u16string(u"a\xD800" u"b \u05E9\u05DC"), 400));
  Held<Recorder> r(new Recorder);
  auto calls = Drawn(layout.get(), r.get());
  UINT32 covered = 0;
  bool rtl = false;
  for (const Call &c : calls) {
    covered += c.length;
    // Odd levels run from right to left; the two letters must form one such run.
    if (c.level & 1) {
      rtl = true;
      EXPECT_EQ(c.position, 4u);
      EXPECT_EQ(c.length, 2u);
      // The map follows the text order, so the first letter has entry 0 although it is drawn
      // rightmost.
      EXPECT_EQ(c.clusters, (std::vector<UINT16>{0, 1}));
    }
  }
  // All units are covered, the lone surrogate among them.
  EXPECT_EQ(covered, 6u);
  EXPECT_TRUE(rtl);
}

}  // namespace

namespace {

// The glyph indices of all runs in drawing order, as a measure of what a text really looks like.
// The local class collects them and then lets Recorder do its usual work.
std::vector<UINT16> GlyphsOf(const std::u16string &text) {
  struct Glyphs : Recorder {
    std::vector<UINT16> ids;
    HRESULT DrawGlyphRun(void *c, FLOAT x, FLOAT y, DWRITE_MEASURING_MODE mode, const DWRITE_GLYPH_RUN *run,
                         const DWRITE_GLYPH_RUN_DESCRIPTION *d, IUnknown *e) override {
      ids.insert(ids.end(), run->glyphIndices, run->glyphIndices + run->glyphCount);
      return Recorder::DrawGlyphRun(c, x, y, mode, run, d, e);
    }
  };
  Held<IDWriteTextLayout> layout(Layout(text, 400));
  Held<Glyphs> r(new Glyphs);
  EXPECT_EQ(layout->Draw(nullptr, r.get(), 0, 0), S_OK);
  return r->ids;
}

TEST(DWriteRenderer, LoneSurrogatesDrawAsTheReplacementCharacter) {
  auto replacement = GlyphsOf(u"\xFFFD");
  ASSERT_EQ(replacement.size(), 1u);
  // Glyph 0 is the one for missing characters; if the font had nothing better, the comparison
  // below would prove nothing.
  EXPECT_NE(replacement[0], 0);  // the font has it
  // A high surrogate alone, a low one alone, and a high one followed by a letter instead of its
  // other half.
  for (const std::u16string &text : {std::u16string(1, char16_t(0xD800)), std::u16string(1, char16_t(0xDC05)),
                                    std::u16string(u"\xDBFF" u"a")}) {
    auto ids = GlyphsOf(text);
    ASSERT_FALSE(ids.empty());
    // Only the first glyph is compared, since the third text goes on with an "a".
    EXPECT_EQ(ids[0], replacement[0]);
  }
}

TEST(DWriteBitmapTarget, SizeTransformAndGlyphRuns) {
  Held<IDWriteGdiInterop> interop;
  ASSERT_EQ(Factory()->GetGdiInterop(interop.out()), S_OK);
  Held<IDWriteBitmapRenderTarget> target;
  // Neither a DC nor a size is needed to start with: an empty target already has a memory DC, and
  // Resize gives it pixels later.
  ASSERT_EQ(interop->CreateBitmapRenderTarget(nullptr, 0, 0, target.out()), S_OK);
  // Starts at -1 so that the zero below must have been written by GetSize.
  SIZE size{-1, -1};
  target->GetSize(&size);
  EXPECT_EQ(size.cx, 0);
  EXPECT_EQ(GetObjectType(target->GetMemoryDC()), DWORD(OBJ_MEMDC));
  EXPECT_EQ(target->Resize(40, 24), S_OK);
  target->GetSize(&size);
  EXPECT_EQ(size.cx, 40);
  EXPECT_EQ(size.cy, 24);
  BITMAP bm{};
  // Read through the DC, so this checks that the resized bitmap is the one selected there.
  GetObjectW(GetCurrentObject(target->GetMemoryDC(), OBJ_BITMAP), sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 40);
  EXPECT_EQ(bm.bmBitsPixel, 32);
  // Zero would make every scaled length vanish, so it is refused.
  EXPECT_EQ(target->SetPixelsPerDip(0), E_INVALIDARG);
  EXPECT_EQ(target->SetPixelsPerDip(1.5f), S_OK);
  EXPECT_EQ(target->GetPixelsPerDip(), 1.5f);
  DWRITE_MATRIX m{1, 0, 0, 1, 3, 4}, back{};
  EXPECT_EQ(target->SetCurrentTransform(&m), S_OK);
  target->GetCurrentTransform(&back);
  EXPECT_EQ(back.dx, 3);
  EXPECT_EQ(target->SetCurrentTransform(nullptr), S_OK);  // identity
  target->GetCurrentTransform(&back);
  EXPECT_EQ(back.dx, 0);
  // Back to one pixel per DIP, so the run below is drawn unscaled and its coordinates are pixels.
  target->SetPixelsPerDip(1);

  // A run of the layout draws in the COLORREF's colour and reports its ink's box.
  struct Forward : Recorder {
    IDWriteBitmapRenderTarget *t = nullptr;
    RECT box{};
    HRESULT DrawGlyphRun(void *, FLOAT x, FLOAT y, DWRITE_MEASURING_MODE mode, const DWRITE_GLYPH_RUN *run,
                         const DWRITE_GLYPH_RUN_DESCRIPTION *, IUnknown *) override {
      return t->DrawGlyphRun(x, y, mode, run, nullptr, RGB(0, 0, 255), &box);
    }
  };
  RECT all{0, 0, 40, 24};
  FillRect(target->GetMemoryDC(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  Held<IDWriteTextLayout> layout(Layout(u"H", 100));
  Held<Forward> r(new Forward);
  // Borrowed from the holder above and set before Draw, since the callback uses it without a test
  // for null.
  r->t = target.get();
  ASSERT_EQ(layout->Draw(nullptr, r.get(), 2, 2), S_OK);
  EXPECT_GT(r->box.right, r->box.left);
  EXPECT_GT(r->box.bottom, r->box.top);
  // The ink must not begin left of the drawing origin at 2.
  EXPECT_GE(r->box.left, 2);
  int blue = 0;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 40; ++x) blue += GetPixel(target->GetMemoryDC(), x, y) == RGB(0, 0, 255);
  EXPECT_GT(blue, 10);  // the H's stems are solid

  // A face that is not one of this platform's is refused.
  DWRITE_GLYPH_RUN foreign{nullptr, 16, 0, nullptr, nullptr, nullptr, FALSE, 0};
  // Refused although the run has no glyphs: the face is checked even when there is nothing to
  // draw.
  EXPECT_EQ(target->DrawGlyphRun(0, 0, DWRITE_MEASURING_MODE_NATURAL, &foreign, nullptr, 0, nullptr), E_INVALIDARG);
}

}  // namespace

namespace {

// The shared factory is one object however often it is asked for, an isolated one is separate. The
// remaining calls go through the first reference, which is released last.
TEST(DWriteFactory, SharedFactoryFormatsAndMonitorParameters) {
  IDWriteFactory *a = nullptr, *b = nullptr, *isolated = nullptr;
  ASSERT_EQ(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, IID_IDWriteFactory, reinterpret_cast<IUnknown **>(&a)), S_OK);
  ASSERT_EQ(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, IID_IDWriteFactory, reinterpret_cast<IUnknown **>(&b)), S_OK);
  EXPECT_EQ(a, b);
  ASSERT_EQ(DWriteCreateFactory(DWRITE_FACTORY_TYPE_ISOLATED, IID_IDWriteFactory,
                                reinterpret_cast<IUnknown **>(&isolated)),
            S_OK);
  EXPECT_NE(isolated, a);
  isolated->Release();
  b->Release();
  HMONITOR monitor = MonitorFromWindow(GetDesktopWindow(), MONITOR_DEFAULTTONEAREST);
  ASSERT_NE(monitor, nullptr);
  Held<IDWriteRenderingParams> params;
  EXPECT_EQ(a->CreateMonitorRenderingParams(monitor, params.out()), S_OK);
  EXPECT_EQ(params->GetClearTypeLevel(), 0.0f);  // grey-scale, as GDI text here
  // Stays null because the call must fail; there is no reference to release.
  IDWriteRenderingParams *none = nullptr;
  EXPECT_EQ(a->CreateMonitorRenderingParams(nullptr, &none), E_INVALIDARG);
  // A format keeps what it was made with; sizes and weights out of range are refused.
  Held<IDWriteTextFormat> format;
  ASSERT_EQ(a->CreateTextFormat(u"Segoe UI", nullptr, DWRITE_FONT_WEIGHT_SEMI_BOLD, DWRITE_FONT_STYLE_ITALIC,
                                DWRITE_FONT_STRETCH_CONDENSED, 13.5f, u"de-de", format.out()),
            S_OK);
  WCHAR name[16];
  EXPECT_EQ(format->GetFontFamilyName(name, 16), S_OK);
  EXPECT_EQ(std::u16string(name), u"Segoe UI");
  // The name has 8 units and needs a ninth for its terminator, so a buffer of 8 is one too small.
  EXPECT_EQ(format->GetFontFamilyName(name, 8), E_NOT_SUFFICIENT_BUFFER);
  EXPECT_EQ(format->GetFontSize(), 13.5f);
  EXPECT_EQ(format->GetFontStretch(), DWRITE_FONT_STRETCH_CONDENSED);
  // The length leaves out the terminator: "de-de" is 5.
  EXPECT_EQ(format->GetLocaleNameLength(), 5u);
  IDWriteTextFormat *bad = nullptr;
  EXPECT_EQ(a->CreateTextFormat(u"Arial", nullptr, DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STYLE_NORMAL,
                                DWRITE_FONT_STRETCH_NORMAL, 0, u"", &bad),
            E_INVALIDARG);
  EXPECT_EQ(a->CreateTextFormat(u"Arial", nullptr, DWRITE_FONT_WEIGHT(0), DWRITE_FONT_STYLE_NORMAL,
                                DWRITE_FONT_STRETCH_NORMAL, 12, u"", &bad),
            E_INVALIDARG);
  // Size 0 and weight 0 are both refused without storing anything, so there is nothing to release.
  EXPECT_EQ(bad, nullptr);
  a->Release();
}

}  // namespace
