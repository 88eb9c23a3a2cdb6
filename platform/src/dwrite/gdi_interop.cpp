// The GDI interop: fonts from LOGFONTW through the font set's match, and the bitmap render
// target, a DIB section in a memory DC of the platform's GDI that glyph runs are drawn into.
#include <algorithm>

#include "dwrite/internal.h"
#include "gdi/dc.h"
#include "gdi/fonts.h"

namespace qv::dwrite {
namespace {

// Gives GDI callers fonts and a surface to draw glyph runs on. GdiInterop makes both: a LOGFONTW
// is loaded through pango and the match wrapped in a Font, whose face a run can refer to, while a
// BitmapTarget owns a memory DC with a DIB section selected into it. DrawGlyphRun turns a run into
// a pango glyph string and paints it through cairo under the target's scale and transform. Fonts
// are loaded while a PangoHold is alive, and their pointers are declared after it so that they are
// released before the lock.
constexpr double kScale = PANGO_SCALE;

class Font : public qv::com::Object<qv::com::Answers<IDWriteFont, IID_IDWriteFont>> {
 public:
  // FaceFor already returns a reference for its caller, so Ref takes it over without adding one; a
  // second would never be released. The pango lock must be held here, as FaceFor needs it.
  Font(PangoFont *font, DWRITE_FONT_WEIGHT weight, DWRITE_FONT_STRETCH stretch, DWRITE_FONT_STYLE style)
      : face_(FaceFor(font), false), weight_(weight), stretch_(stretch), style_(style) {}
  DWRITE_FONT_WEIGHT GetWeight() override { return weight_; }
  DWRITE_FONT_STRETCH GetStretch() override { return stretch_; }
  DWRITE_FONT_STYLE GetStyle() override { return style_; }
  void GetMetrics(DWRITE_FONT_METRICS *metrics) override { face_->GetMetrics(metrics); }
  HRESULT CreateFontFace(IDWriteFontFace **face) override {
    if (!face) return E_INVALIDARG;
    face_->AddRef();
    *face = face_.get();
    return S_OK;
  }

 private:
  Ref<FontFace> face_;
  DWRITE_FONT_WEIGHT weight_;
  DWRITE_FONT_STRETCH stretch_;
  DWRITE_FONT_STYLE style_;
};

struct DcRelease {
  void operator()(HDC dc) const { DeleteDC(dc); }
};

class BitmapTarget : public qv::com::Object<qv::com::Answers<IDWriteBitmapRenderTarget, IID_IDWriteBitmapRenderTarget>> {
 public:
  // Made by CreateBitmapRenderTarget, which checks that the DC and the bitmap came.
  HRESULT Init(HDC reference, UINT32 width, UINT32 height) {
    dc_ = CreateCompatibleDC(reference);
    if (!dc_) return E_FAIL;
    return Resize(width, height);
  }

  HRESULT DrawGlyphRun(FLOAT x, FLOAT y, DWRITE_MEASURING_MODE, const DWRITE_GLYPH_RUN *run,
                       IDWriteRenderingParams *, COLORREF color, RECT *black_box) override;
  HDC GetMemoryDC() override { return dc_; }
  FLOAT GetPixelsPerDip() override { return ppd_; }
  HRESULT SetPixelsPerDip(FLOAT ppd) override {
    if (!std::isfinite(ppd) || ppd <= 0) return E_INVALIDARG;
    ppd_ = ppd;
    return S_OK;
  }
  HRESULT GetCurrentTransform(DWRITE_MATRIX *m) override {
    if (!m) return E_INVALIDARG;
    *m = transform_;
    return S_OK;
  }
  HRESULT SetCurrentTransform(const DWRITE_MATRIX *m) override {
    // A null matrix means identity. The check comes before the store, so a refused matrix leaves
    // the old one in force.
    DWRITE_MATRIX t = m ? *m : DWRITE_MATRIX{1, 0, 0, 1, 0, 0};
    for (float v : {t.m11, t.m12, t.m21, t.m22, t.dx, t.dy})
      if (!std::isfinite(v)) return E_INVALIDARG;
    transform_ = t;
    return S_OK;
  }
  HRESULT GetSize(SIZE *size) override {
    if (!size) return E_INVALIDARG;
    *size = size_;
    return S_OK;
  }
  // A new bitmap of that size (its pixels zero); the same size keeps the pixels.
  HRESULT Resize(UINT32 width, UINT32 height) override {
    // The limit of 32767 also keeps the conversions to LONG and the negated height in range.
    if (width > 0x7FFF || height > 0x7FFF) return E_INVALIDARG;
    if (bitmap_ && LONG(width) == size_.cx && LONG(height) == size_.cy) return S_OK;
    // The negative height asks for a top-down bitmap, with the top row first in memory. A size of
    // 0 by 0 gets a 1 by 1 bitmap, while size_ keeps the zeros.
    BITMAPINFO info{};
    // A bitmap of no size still needs a pixel for the DC to stand on.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), LONG(std::max<UINT32>(width, 1)), -LONG(std::max<UINT32>(height, 1)),
                      1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void *bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // Nothing has been swapped yet, so after a failure the old bitmap and size still hold.
    if (!bitmap) return E_OUTOFMEMORY;
    // The first object swapped out is the DC's own bitmap, kept in first_ for the destructor.
    // Later ones are this target's earlier bitmaps, which can be deleted now that they are no
    // longer selected.
    HGDIOBJ old = SelectObject(dc_, bitmap);
    if (bitmap_) {
      DeleteObject(old);
    } else {
      first_ = old;
    }
    bitmap_ = bitmap;
    size_ = {LONG(width), LONG(height)};
    return S_OK;
  }

 private:
  ~BitmapTarget() override {
    // The bitmap has to leave the DC before it is deleted. Each handle is tested because Init can
    // fail after making only some of them.
    if (dc_ && first_) SelectObject(dc_, first_);
    if (bitmap_) DeleteObject(bitmap_);
    if (dc_) DeleteDC(dc_);
  }
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ first_ = nullptr;
  SIZE size_{0, 0};
  float ppd_ = 1;
  DWRITE_MATRIX transform_{1, 0, 0, 1, 0, 0};
};

HRESULT BitmapTarget::DrawGlyphRun(FLOAT x, FLOAT y, DWRITE_MEASURING_MODE, const DWRITE_GLYPH_RUN *run,
                                   IDWriteRenderingParams *, COLORREF color, RECT *black_box) {
  if (black_box) *black_box = RECT{0, 0, 0, 0};
  if (!run || !std::isfinite(x) || !std::isfinite(y)) return E_INVALIDARG;
  auto *face = dynamic_cast<FontFace *>(run->fontFace);
  if (!face || !face->Font()) return E_INVALIDARG;
  if (run->glyphCount && (!run->glyphIndices || !run->glyphAdvances)) return E_INVALIDARG;
  if (!ValidSize(run->fontEmSize)) return E_INVALIDARG;
  if (run->glyphCount > 0x100000) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    auto dcp = gdi::LookupDc(dc_);
    if (!dcp) return E_FAIL;
    gdi::Dc &dc = *dcp;
    int count = int(run->glyphCount);
    bool rtl = run->bidiLevel & 1;
    double total = 0;
    // Advances that are not finite count as 0, as in the loop below, so the sum matches the widths
    // drawn.
    for (int i = 0; i < count; ++i) total += std::isfinite(run->glyphAdvances[i]) ? run->glyphAdvances[i] : 0;
    gdi::DrawScope scope(dc);
    cairo_t *cr = dc.Cairo();
    if (!cr) return E_FAIL;
    PangoHold hold;
    // The run's face at the run's size: the face's own font when the sizes agree (runs of a
    // layout), else the face's font loaded at the em size of the run.
    gdi::FontPtr font;
    // Compares in pango units, 1024 to the DIP: a size of 12 is 12288, and a difference below one
    // unit is only rounding.
    if (std::abs(double(run->fontEmSize) * kScale - face->PangoSize()) < 1) {
      font.reset(PANGO_FONT(g_object_ref(face->Font())));
    } else {
      gdi::FontDescPtr desc(pango_font_describe(face->Font()));
      pango_font_description_set_absolute_size(desc.get(), run->fontEmSize * kScale);
      font.reset(pango_context_load_font(gdi::SharedContext(), desc.get()));
    }
    if (!font) return E_FAIL;
    PangoGlyphString *glyphs = pango_glyph_string_new();
    pango_glyph_string_set_size(glyphs, count);
    // Back into pango's visual order, from the run's left edge.
    for (int i = 0; i < count; ++i) {
      // A right-to-left run of 3 glyphs is read in the order 2, 1, 0.
      int from = rtl ? count - 1 - i : i;
      PangoGlyphInfo &g = glyphs->glyphs[i];
      g.glyph = FromRunGlyph(run->glyphIndices[from]);
      float advance = std::isfinite(run->glyphAdvances[from]) ? run->glyphAdvances[from] : 0;
      // Clamped first, because converting a double outside int's range is undefined. An advance of
      // 10.5 becomes 10752.
      g.geometry.width = int(std::clamp(double(advance) * kScale, -1e9, 1e9));
      DWRITE_GLYPH_OFFSET o = run->glyphOffsets ? run->glyphOffsets[from] : DWRITE_GLYPH_OFFSET{0, 0};
      double dx = std::isfinite(o.advanceOffset) ? o.advanceOffset : 0;
      double dy = std::isfinite(o.ascenderOffset) ? o.ascenderOffset : 0;
      g.geometry.x_offset = int(std::clamp((rtl ? -dx : dx) * kScale, -1e9, 1e9));
      // Ascender offsets point up but pango's y points down, so 2 becomes -2048.
      g.geometry.y_offset = int(std::clamp(-dy * kScale, -1e9, 1e9));
      g.attr.is_cluster_start = 1;
      glyphs->log_clusters[i] = i;
    }
    // A right-to-left run has its origin at the right edge: x 100 with advances 10, 20 and 30
    // starts drawing at 40.
    double left = rtl ? x - total : x;
    cairo_save(cr);
    cairo_matrix_t m{transform_.m11, transform_.m12, transform_.m21, transform_.m22, transform_.dx, transform_.dy};
    // cairo applies the later call to coordinates first, so a point goes through the transform and
    // then the scale. With only dx 5 set and 2 pixels per DIP, x 10 becomes 15 and then 30; the
    // other order would give 25.
    cairo_scale(cr, ppd_, ppd_);
    cairo_transform(cr, &m);
    cairo_set_source_rgb(cr, GetRValue(color) / 255.0, GetGValue(color) / 255.0, GetBValue(color) / 255.0);
    cairo_move_to(cr, left, y);
    pango_cairo_show_glyph_string(cr, font.get(), glyphs);
    if (black_box) {
      PangoRectangle ink;
      pango_glyph_string_extents(glyphs, font.get(), &ink, nullptr);
      // Ink extents are in pango units from the run's origin, so 512 is half a DIP. The corners
      // are converted before cairo_restore, while the run's matrix still applies.
      double x0 = left + ink.x / kScale, y0 = y + ink.y / kScale;
      double x1 = x0 + ink.width / kScale, y1 = y0 + ink.height / kScale;
      cairo_user_to_device(cr, &x0, &y0);
      cairo_user_to_device(cr, &x1, &y1);
      auto clampi = [](double v) { return LONG(std::clamp(v, -1e9, 1e9)); };
      *black_box = RECT{clampi(std::floor(std::min(x0, x1))), clampi(std::floor(std::min(y0, y1))),
                        clampi(std::ceil(std::max(x0, x1))), clampi(std::ceil(std::max(y0, y1)))};
    }
    cairo_restore(cr);
    pango_glyph_string_free(glyphs);
    return S_OK;
  });
}

class GdiInterop : public qv::com::Object<qv::com::Answers<IDWriteGdiInterop, IID_IDWriteGdiInterop>> {
 public:
  HRESULT CreateFontFromLOGFONT(const LOGFONTW *log, IDWriteFont **out) override;
  HRESULT CreateBitmapRenderTarget(HDC dc, UINT32 width, UINT32 height, IDWriteBitmapRenderTarget **out) override {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    return Guarded([&]() -> HRESULT {
      auto *target = new BitmapTarget;
      HRESULT hr = target->Init(dc, width, height);
      if (FAILED(hr)) {
        target->Release();
        return hr;
      }
      *out = target;
      return S_OK;
    });
  }
};

DWRITE_FONT_STYLE StyleOf(PangoStyle s) {
  switch (s) {
    case PANGO_STYLE_OBLIQUE: return DWRITE_FONT_STYLE_OBLIQUE;
    case PANGO_STYLE_ITALIC: return DWRITE_FONT_STYLE_ITALIC;
    default: return DWRITE_FONT_STYLE_NORMAL;
  }
}

HRESULT GdiInterop::CreateFontFromLOGFONT(const LOGFONTW *log, IDWriteFont **out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (!log) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    // A name that fills lfFaceName has no closing zero, so the array's size bounds the scan too.
    size_t n = 0;
    while (n < LF_FACESIZE && log->lfFaceName[n]) ++n;
    std::string family = gdi::KnownFace(std::u16string(log->lfFaceName, n));
    if (family.empty()) return DWRITE_E_NOFONT;
    gdi::FontDescPtr desc(pango_font_description_new());
    pango_font_description_set_family(desc.get(), family.c_str());
    // Weight 0 means no preference and becomes 400. ToPangoWeight rounds to hundreds: 649 gives
    // 600, 650 gives 700.
    pango_font_description_set_weight(desc.get(), ToPangoWeight(log->lfWeight ? int(log->lfWeight) : FW_NORMAL));
    pango_font_description_set_style(desc.get(), log->lfItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    // The LOGFONTW's height is not used: the face is loaded at 16 DIPs, and DrawGlyphRun loads it
    // again for runs of other sizes.
    pango_font_description_set_absolute_size(desc.get(), 16 * kScale);
    PangoHold hold;
    gdi::FontPtr font(pango_context_load_font(gdi::SharedContext(), desc.get()));
    if (!font) return DWRITE_E_NOFONT;
    // What the font set matched, not what was asked for.
    gdi::FontDescPtr got(pango_font_describe(font.get()));
    int weight = std::clamp(int(pango_font_description_get_weight(got.get())), 1, 999);
    // Pango counts stretches from 0 and DirectWrite from 1, so normal goes from 4 to 5.
    int stretch = std::clamp(int(pango_font_description_get_stretch(got.get())) + 1, 1, 9);
    *out = new Font(font.get(), DWRITE_FONT_WEIGHT(weight), DWRITE_FONT_STRETCH(stretch),
                    StyleOf(pango_font_description_get_style(got.get())));
    return S_OK;
  });
}

}  // namespace

HRESULT CreateGdiInterop(IDWriteGdiInterop **out) {
  return Guarded([&] {
    *out = new GdiInterop;
    return S_OK;
  });
}

}  // namespace qv::dwrite
