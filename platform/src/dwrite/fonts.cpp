// Fonts of the text-layout stand-in: weights and styles in pango's terms, font faces with their
// design metrics from HarfBuzz, and the glyph numbers glyph runs carry.
#include <algorithm>
#include <map>
#include <mutex>

#include <hb-ot.h>
#include <hb.h>

#include "dwrite/internal.h"
#include "gdi/fonts.h"

namespace qv::dwrite {

// In steps of 100, as fonts come: pango keeps what it matched for every description it is
// asked for, so arbitrary weights from documents would each cost a cache entry of their own.
PangoWeight ToPangoWeight(int weight) { return PangoWeight(std::clamp((weight + 50) / 100 * 100, 100, 1000)); }

PangoStyle ToPangoStyle(DWRITE_FONT_STYLE style) {
  switch (style) {
    case DWRITE_FONT_STYLE_OBLIQUE: return PANGO_STYLE_OBLIQUE;
    case DWRITE_FONT_STYLE_ITALIC: return PANGO_STYLE_ITALIC;
    default: return PANGO_STYLE_NORMAL;
  }
}

PangoStretch ToPangoStretch(DWRITE_FONT_STRETCH stretch) {
  int s = std::clamp(int(stretch), 1, 9);
  return PangoStretch(s - 1);
}

std::string PangoFamily(const std::u16string &name) { return gdi::MapFace(name, 0); }

HRESULT CopyName(const std::u16string &name, WCHAR *out, UINT32 size) {
  if (!out) return E_INVALIDARG;
  if (size <= name.size()) {
    if (size) out[0] = 0;
    return E_NOT_SUFFICIENT_BUFFER;
  }
  std::copy(name.begin(), name.end(), out);
  out[name.size()] = 0;
  return S_OK;
}

const FormatData *FormatOf(IDWriteTextFormat *format) {
  auto *holder = dynamic_cast<FormatHolder *>(format);
  return holder ? &holder->format : nullptr;
}

void ReadFontMetrics(PangoFont *font, DWRITE_FONT_METRICS &out, UINT16 *glyph_count) {
  out = DWRITE_FONT_METRICS{};
  out.designUnitsPerEm = 2048;
  hb_font_t *scaled = font ? pango_font_get_hb_font(font) : nullptr;
  if (!scaled) return;
  hb_face_t *face = hb_font_get_face(scaled);
  unsigned upem = hb_face_get_upem(face);
  // A font of its own at the design size: positions come out in design units.
  hb_font_t *design = hb_font_create(face);
  auto get = [&](hb_ot_metrics_tag_t tag) {
    hb_position_t v = 0;
    hb_ot_metrics_get_position_with_fallback(design, tag, &v);
    return v;
  };
  auto u16 = [](hb_position_t v) { return UINT16(std::clamp<hb_position_t>(v, 0, 0xFFFF)); };
  auto i16 = [](hb_position_t v) { return INT16(std::clamp<hb_position_t>(v, -0x8000, 0x7FFF)); };
  out.designUnitsPerEm = UINT16(std::clamp<unsigned>(upem ? upem : 2048, 16, 0xFFFF));
  out.ascent = u16(get(HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER));
  out.descent = u16(-get(HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER));
  out.lineGap = i16(get(HB_OT_METRICS_TAG_HORIZONTAL_LINE_GAP));
  out.capHeight = u16(get(HB_OT_METRICS_TAG_CAP_HEIGHT));
  out.xHeight = u16(get(HB_OT_METRICS_TAG_X_HEIGHT));
  out.underlinePosition = i16(get(HB_OT_METRICS_TAG_UNDERLINE_OFFSET));
  out.underlineThickness = u16(get(HB_OT_METRICS_TAG_UNDERLINE_SIZE));
  out.strikethroughPosition = i16(get(HB_OT_METRICS_TAG_STRIKEOUT_OFFSET));
  out.strikethroughThickness = u16(get(HB_OT_METRICS_TAG_STRIKEOUT_SIZE));
  if (glyph_count) *glyph_count = UINT16(std::min<unsigned>(hb_face_get_glyph_count(face), 0xFFFF));
  hb_font_destroy(design);
}

FontFace::FontFace(PangoFont *font) : font_(font ? PANGO_FONT(g_object_ref(font)) : nullptr) {
  ReadFontMetrics(font, metrics_, &glyphs_);
  if (font) {
    gdi::FontDescPtr desc(pango_font_describe_with_absolute_size(font));
    size_ = pango_font_description_get_size(desc.get());
  }
}

void FontFace::GetMetrics(DWRITE_FONT_METRICS *metrics) {
  if (metrics) *metrics = metrics_;
}

FontFace::~FontFace() {
  if (PangoHold::Held()) {
    font_.reset();
  } else {
    PangoHold hold;
    font_.reset();
  }
}

FontFace *FaceFor(PangoFont *font) {
  // The faces of the fonts in use; the cache lets go of all of them when it has grown large
  // (faces still referenced live on), so that a stream of odd sizes and weights cannot grow it
  // without end. Its reference keeps each key's font alive, so no key is reused while cached.
  static auto *cache = new std::map<PangoFont *, FontFace *>;
  auto it = cache->find(font);
  if (it == cache->end()) {
    if (cache->size() >= 256) {
      for (auto &entry : *cache) entry.second->Release();
      cache->clear();
    }
    it = cache->emplace(font, new FontFace(font)).first;
  }
  it->second->AddRef();
  return it->second;
}

UINT16 ToRunGlyph(PangoGlyph glyph) {
  if (glyph == PANGO_GLYPH_EMPTY) return 0xFFFF;
  if (glyph & PANGO_GLYPH_UNKNOWN_FLAG) return 0;
  return glyph < 0xFFFF ? UINT16(glyph) : 0;
}

PangoGlyph FromRunGlyph(UINT16 glyph) { return glyph == 0xFFFF ? PANGO_GLYPH_EMPTY : PangoGlyph(glyph); }

}  // namespace qv::dwrite
