// The text-layout stand-in's pieces as they meet inside the platform: formats, font faces over
// pango fonts, the UTF-16 to UTF-8 position maps, and the constructors the factory calls.
#pragma once
#include <cmath>
#include <string>
#include <vector>

#include <win32/dwrite.h>

#include "gdi/cairo_ptr.h"
#include "gdi/fonts.h"
#include "qvcom/unknown.h"

namespace qv::dwrite {

// Every method of these objects ends here when C++ code inside throws.
template <class F>
HRESULT Guarded(F &&body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

// The GDI layer's pango lock, counted per thread: a font face whose last reference goes while
// its thread holds the lock releases its pango font directly, otherwise under the lock.
class PangoHold {
 public:
  PangoHold() : lock_(gdi::LockPango()) { ++Depth(); }
  ~PangoHold() { --Depth(); }
  PangoHold(const PangoHold &) = delete;
  PangoHold &operator=(const PangoHold &) = delete;
  static bool Held() { return Depth() > 0; }

 private:
  static int &Depth() {
    static thread_local int depth = 0;
    return depth;
  }
  std::unique_lock<std::mutex> lock_;
};

// A counted reference that releases itself.
template <class T>
class Ref {
 public:
  Ref() = default;
  explicit Ref(T *p, bool add = true) : p_(p) {
    if (p_ && add) p_->AddRef();
  }
  Ref(const Ref &o) : Ref(o.p_) {}
  Ref &operator=(const Ref &o) {
    Ref copy(o);
    std::swap(p_, copy.p_);
    return *this;
  }
  ~Ref() {
    if (p_) p_->Release();
  }
  T *get() const { return p_; }
  T *operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T *p_ = nullptr;
};

// What a text format holds, and what a layout starts from.
struct FormatData {
  std::u16string family;      // as given
  std::string pango_family;   // what draws it
  DWRITE_FONT_WEIGHT weight = DWRITE_FONT_WEIGHT_NORMAL;
  DWRITE_FONT_STYLE style = DWRITE_FONT_STYLE_NORMAL;
  DWRITE_FONT_STRETCH stretch = DWRITE_FONT_STRETCH_NORMAL;
  float size = 12;
  std::u16string locale;
  DWRITE_WORD_WRAPPING wrapping = DWRITE_WORD_WRAPPING_WRAP;
};

// The largest font size accepted, in DIPs: larger ones only make glyph caches explode.
constexpr float kMaxFontSize = 16384.0f;
inline bool ValidSize(float size) { return std::isfinite(size) && size > 0 && size <= kMaxFontSize; }
inline bool ValidWeight(int weight) { return weight >= 1 && weight <= 999; }
inline bool ValidStyle(int style) { return style >= DWRITE_FONT_STYLE_NORMAL && style <= DWRITE_FONT_STYLE_ITALIC; }
inline bool ValidStretch(int stretch) {
  return stretch >= DWRITE_FONT_STRETCH_ULTRA_CONDENSED && stretch <= DWRITE_FONT_STRETCH_ULTRA_EXPANDED;
}
PangoWeight ToPangoWeight(int weight);
PangoStyle ToPangoStyle(DWRITE_FONT_STYLE style);
PangoStretch ToPangoStretch(DWRITE_FONT_STRETCH stretch);
// The family name a format or layout gets for a name (Windows names map like GDI's).
std::string PangoFamily(const std::u16string &name);
// Copies a name with its closing zero into a caller's buffer of `size` characters.
HRESULT CopyName(const std::u16string &name, WCHAR *out, UINT32 size);

// The text-format part shared by formats and layouts.
class FormatHolder {
 public:
  virtual ~FormatHolder() = default;
  FormatData format;
};
// The format data behind a format made by this platform, or null.
const FormatData *FormatOf(IDWriteTextFormat *format);

// A font face: a pango font and its design metrics read with HarfBuzz (pango lock held
// while made).
class FontFace : public qv::com::Object<qv::com::Answers<IDWriteFontFace, IID_IDWriteFontFace>> {
 public:
  explicit FontFace(PangoFont *font);
  ~FontFace() override;
  void GetMetrics(DWRITE_FONT_METRICS *metrics) override;
  UINT16 GetGlyphCount() override { return glyphs_; }
  PangoFont *Font() const { return font_.get(); }
  // The font's em size in pango units (0 when unknown).
  int PangoSize() const { return size_; }
  const DWRITE_FONT_METRICS &Metrics() const { return metrics_; }

 private:
  gdi::FontPtr font_;
  DWRITE_FONT_METRICS metrics_{};
  UINT16 glyphs_ = 0;
  int size_ = 0;
};
// The face of a pango font (pango lock held), shared while it is cached; the caller gets a
// reference.
FontFace *FaceFor(PangoFont *font);
// Design metrics of a pango font through HarfBuzz (pango lock held).
void ReadFontMetrics(PangoFont *font, DWRITE_FONT_METRICS &out, UINT16 *glyph_count);

// A glyph index as the glyph runs carry it, and back: pango's empty glyph becomes 0xFFFF, a
// character without a glyph the font's missing glyph 0.
UINT16 ToRunGlyph(PangoGlyph glyph);
PangoGlyph FromRunGlyph(UINT16 glyph);

// UTF-16 text as the UTF-8 pango lays out, with the maps between their positions. Lone
// surrogates become U+FFFD, NUL a space (pango ends text there); every range in `objects`
// (sorted, disjoint [start, end) positions) becomes one U+FFFC that the object stands on.
struct TextMap {
  std::string utf8;
  std::vector<int> byte_of;     // per UTF-16 position and the end: the byte of the character holding it
  std::vector<UINT32> pos_of;   // per byte and the end: the first UTF-16 position of its character
  std::vector<int> char_start;  // byte of each UTF-8 character, and the end
  struct Span {
    UINT32 start, end;
  };
  void Build(const char16_t *text, UINT32 length, const std::vector<Span> &objects);
  // Index of the character holding a byte.
  int CharAt(int byte) const;
};

HRESULT CreateTextFormat(const FormatData &data, IDWriteTextFormat **out);
HRESULT CreateTextLayout(const char16_t *text, UINT32 length, const FormatData &format, float max_width,
                         float max_height, IDWriteTextLayout **out);
HRESULT CreateGdiInterop(IDWriteGdiInterop **out);
HRESULT CreateRenderingParams(IDWriteRenderingParams **out);

}  // namespace qv::dwrite
