// Helpers of the text-layout tests: the shared factory, formats and layouts, counted test
// objects (effects, boxes as inline objects) and a renderer that records its callbacks.
#pragma once
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <win32/dwrite.h>
#include <win32/win32.h>

#include "qvcom/unknown.h"

namespace dwtest {

// A reference released at the end of its scope.
template <class T>
struct Held {
  T *p = nullptr;
  Held() = default;
  // Takes over the caller's reference without an AddRef, so the object has to come with one this
  // scope may give up. Null is allowed and releases nothing.
  explicit Held(T *q) : p(q) {}
  // Copies are ruled out because two holders of one pointer would each release the same single
  // reference.
  Held(const Held &) = delete;
  Held &operator=(const Held &) = delete;
  ~Held() {
    if (p) p->Release();
  }
  T *operator->() const { return p; }
  // Gives a creating call the slot to store its new reference in. Whatever p held before is
  // overwritten without a Release, so use it only while p is null.
  T **out() { return &p; }
  // Lends the pointer; the reference stays here, so the result must not be released or used after
  // the scope ends.
  T *get() const { return p; }
};

// Returns a borrowed pointer: its reference is already given back, so callers use it directly and
// must not release it.
inline IDWriteFactory *Factory() {
  IDWriteFactory *f = nullptr;
  DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, IID_IDWriteFactory, reinterpret_cast<IUnknown **>(&f));
  f->Release();  // the shared factory lives as long as the process
  return f;
}

// The caller owns the returned format. A failed creation is reported as a test failure but does
// not stop the test, and null comes back.
inline IDWriteTextFormat *Format(float size = 16, const char16_t *family = u"Arial") {
  IDWriteTextFormat *format = nullptr;
  EXPECT_EQ(Factory()->CreateTextFormat(family, nullptr, DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STYLE_NORMAL,
                                        DWRITE_FONT_STRETCH_NORMAL, size, u"", &format),
            S_OK);
  return format;
}

// The caller owns the returned layout, normally through Held; it is null if creation failed. The
// format made here is released on return, so each layout has one of its own.
inline IDWriteTextLayout *Layout(const std::u16string &text, float width, float size = 16, float height = 100) {
  Held<IDWriteTextFormat> format(Format(size));
  IDWriteTextLayout *layout = nullptr;
  // The length is passed explicitly, so a zero unit inside the text is laid out as text instead of
  // ending it.
  EXPECT_EQ(Factory()->CreateTextLayout(text.data(), UINT32(text.size()), format.get(), width, height, &layout), S_OK);
  return layout;
}

// Both numbers count UTF-16 units, so a surrogate pair takes up two positions.
inline DWRITE_TEXT_RANGE Range(UINT32 start, UINT32 length) { return DWRITE_TEXT_RANGE{start, length}; }

// A drawing effect: nothing but its identity.
class Effect : public qv::com::Object<qv::com::Answers<IUnknown>> {};

// A box of a given size standing in for a tag picture.
class Box : public qv::com::Object<qv::com::Answers<IDWriteInlineObject, IID_IDWriteInlineObject>> {
 public:
  Box(float width, float height, DWRITE_BREAK_CONDITION breaks = DWRITE_BREAK_CONDITION_CAN_BREAK)
      : width_(width), height_(height), breaks_(breaks) {}
  HRESULT Draw(void *, IDWriteTextRenderer *, FLOAT x, FLOAT y, BOOL, BOOL, IUnknown *) override {
    // Only the origin is noted and nothing is painted; a renderer that wants the box visible has
    // to fill it itself.
    drawn_at.push_back({x, y});
    return S_OK;
  }
  // The baseline equals the height, so the whole box stands on the line's baseline: one 12 high
  // has its top 12 above it.
  HRESULT GetMetrics(DWRITE_INLINE_OBJECT_METRICS *m) override {
    *m = {width_, height_, height_, FALSE};
    return S_OK;
  }
  HRESULT GetOverhangMetrics(DWRITE_OVERHANG_METRICS *o) override {
    *o = {0, 0, 0, 0};
    return S_OK;
  }
  // One condition answers for both sides, so a box cannot allow a break after itself and forbid
  // the one before.
  HRESULT GetBreakConditions(DWRITE_BREAK_CONDITION *before, DWRITE_BREAK_CONDITION *after) override {
    *before = *after = breaks_;
    return S_OK;
  }
  std::vector<D2D1_POINT_2F> drawn_at;

 private:
  float width_, height_;
  DWRITE_BREAK_CONDITION breaks_;
};

// One renderer callback as it came.
struct Call {
  enum Kind { Glyphs, Underline, Strikethrough, Object } kind;
  Call(Kind k, float at_x, float at_y, IUnknown *e) : kind(k), x(at_x), y(at_y), effect(e) {}
  float x, y;
  // Borrowed, without a reference: compare it only while the test still holds the effect.
  IUnknown *effect;
  UINT32 position = 0, length = 0, level = 0;  // glyph runs: the text they show
  std::vector<float> advances;
  // One entry per text unit: the index of the glyph that starts its cluster.
  std::vector<UINT16> clusters;
  std::vector<UINT16> glyphs;                   // glyph runs: the glyph indices
  float em = 0, ascent = 0, descent = 0;        // glyph runs: in DIPs, from the face
  // The offset counts from the baseline, positive downwards, so a strikethrough has a negative
  // one.
  float width = 0, offset = 0, thickness = 0;  // lines
  IDWriteInlineObject *object = nullptr;
};

// Answers the layout's questions from the public fields, which a test sets before Draw, and
// appends the drawing callbacks to calls in the order they come. Derived renderers call these
// methods first and then do their own drawing, or replace them where no record is needed.
class Recorder : public qv::com::Object<qv::com::Answers<IDWriteTextRenderer, IID_IDWriteTextRenderer,
                                                         IID_IDWritePixelSnapping>> {
 public:
  HRESULT IsPixelSnappingDisabled(void *, BOOL *disabled) override {
    *disabled = snapping_disabled;
    return S_OK;
  }
  HRESULT GetCurrentTransform(void *, DWRITE_MATRIX *m) override {
    // Counted so that a test can tell whether the layout asked at all, not just what it did with
    // the answer.
    ++asked_transform;
    *m = transform;
    return S_OK;
  }
  HRESULT GetPixelsPerDip(void *, FLOAT *ppd) override {
    ++asked_ppd;
    *ppd = pixels_per_dip;
    return S_OK;
  }
  HRESULT DrawGlyphRun(void *, FLOAT x, FLOAT y, DWRITE_MEASURING_MODE, const DWRITE_GLYPH_RUN *run,
                       const DWRITE_GLYPH_RUN_DESCRIPTION *d, IUnknown *effect) override {
    Call c(Call::Glyphs, x, y, effect);
    c.position = d->textPosition, c.length = d->stringLength, c.level = run->bidiLevel;
    // The arrays are copied because the run's pointers are good only during the callback. Advances
    // and indices have one entry per glyph, the cluster map one per text unit.
    c.advances.assign(run->glyphAdvances, run->glyphAdvances + run->glyphCount);
    c.clusters.assign(d->clusterMap, d->clusterMap + d->stringLength);
    c.glyphs.assign(run->glyphIndices, run->glyphIndices + run->glyphCount);
    DWRITE_FONT_METRICS fm{};
    run->fontFace->GetMetrics(&fm);
    c.em = run->fontEmSize;
    // Scales from the face's design units to the run's size: an ascent of 1800 in a face of 2000
    // units per em at size 16 gives 14.4.
    c.ascent = fm.ascent * run->fontEmSize / fm.designUnitsPerEm;
    c.descent = fm.descent * run->fontEmSize / fm.designUnitsPerEm;
    calls.push_back(std::move(c));
    return S_OK;
  }
  HRESULT DrawUnderline(void *, FLOAT x, FLOAT y, const DWRITE_UNDERLINE *u, IUnknown *effect) override {
    Call c(Call::Underline, x, y, effect);
    c.width = u->width, c.offset = u->offset, c.thickness = u->thickness;
    calls.push_back(std::move(c));
    return S_OK;
  }
  HRESULT DrawStrikethrough(void *, FLOAT x, FLOAT y, const DWRITE_STRIKETHROUGH *s, IUnknown *effect) override {
    Call c(Call::Strikethrough, x, y, effect);
    c.width = s->width, c.offset = s->offset, c.thickness = s->thickness;
    calls.push_back(std::move(c));
    return S_OK;
  }
  HRESULT DrawInlineObject(void *context, FLOAT x, FLOAT y, IDWriteInlineObject *object, BOOL sideways, BOOL rtl,
                           IUnknown *effect) override {
    Call c(Call::Object, x, y, effect);
    c.object = object;
    // Recorded before the object draws, so the call is kept even when the object fails and its
    // error is passed back to the layout.
    calls.push_back(std::move(c));
    return object->Draw(context, this, x, y, sideways, rtl, effect);
  }

  // Never cleared, so a second Draw with the same recorder appends to the first one's calls.
  std::vector<Call> calls;
  BOOL snapping_disabled = FALSE;
  DWRITE_MATRIX transform{1, 0, 0, 1, 0, 0};
  float pixels_per_dip = 1;
  int asked_transform = 0, asked_ppd = 0;
};

inline LOGFONTW LogFont(const char16_t *face, LONG height, LONG weight = FW_NORMAL, BYTE italic = 0) {
  LOGFONTW lf{};
  lf.lfHeight = height, lf.lfWeight = weight, lf.lfItalic = italic;
  // Stops one short of the array, so the last unit keeps the zero from the initialiser and ends
  // even a cut name.
  for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = face[i];
  return lf;
}

}  // namespace dwtest
