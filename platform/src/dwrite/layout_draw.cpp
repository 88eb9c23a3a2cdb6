// Drawing a text layout: its runs copied out of pango, then handed to the caller's renderer as
// glyph runs, underlines, strike-throughs and inline objects.
#include <algorithm>

#include "dwrite/layout.h"
#include "gdi/fonts.h"

namespace qv::dwrite {
namespace {

// Draws in two phases. Under the pango lock, CollectRuns copies each run's position, glyphs and
// properties into DrawnRun records; after the lock is released, Draw walks the records and calls
// the renderer. Within a run the glyphs come first, then the underline and the strike-through, all
// placed from one origin that Snapper may have moved to whole pixels. A failing drawing call ends
// the walk, and its result is returned.
constexpr double kScale = PANGO_SCALE;
float Dip(int units) { return float(units / kScale); }

// Snaps a baseline origin to whole device pixels through the renderer's transform.
struct Snapper {
  bool on = false;
  DWRITE_MATRIX m{1, 0, 0, 1, 0, 0};
  float ppd = 1;
  void Apply(float &x, float &y) const {
    if (!on) return;
    // The transform works in DIPs, so each term is scaled by the pixels per DIP. A matrix that
    // cannot be inverted leaves the point where it was.
    double a = m.m11 * ppd, b = m.m12 * ppd, c = m.m21 * ppd, d = m.m22 * ppd;
    double det = a * d - b * c;
    if (!std::isfinite(det) || std::abs(det) < 1e-9) return;
    double dx = m.dx * ppd, dy = m.dy * ppd;
    // Goes to device pixels, rounds there and comes back through the inverse. With the identity
    // transform and 1.5 pixels per DIP, x 10.5 is pixel 15.75, rounds to 16 and returns as about
    // 10.667.
    double px = std::round(x * a + y * c + dx), py = std::round(x * b + y * d + dy);
    px -= dx, py -= dy;
    double nx = (px * d - py * c) / det, ny = (py * a - px * b) / det;
    if (std::isfinite(nx) && std::isfinite(ny)) x = float(nx), y = float(ny);
  }
};

}  // namespace

void TextLayout::CollectRuns(std::vector<DrawnRun> &runs) {
  PangoLayoutIter *iter = pango_layout_get_iter(layout_.get());
  do {
    PangoGlyphItem *item = pango_layout_iter_get_run_readonly(iter);
    // In a do-while loop, continue jumps to the condition, so the iterator still moves on.
    if (!item) continue;  // the end of a line
    PangoRectangle logical, line;
    pango_layout_iter_get_run_extents(iter, nullptr, &logical);
    pango_layout_iter_get_line_extents(iter, nullptr, &line);
    DrawnRun run;
    run.x = Dip(logical.x);
    run.width = Dip(logical.width);
    run.baseline = Dip(pango_layout_iter_get_baseline(iter));
    run.line_height = Dip(line.height);
    run.level = item->item->analysis.level;
    int first = item->item->offset, last = first + item->item->length;
    run.start = map_.pos_of[size_t(first)];
    run.length = map_.pos_of[size_t(last)] - run.start;
    // Besides having nothing to draw, an empty run could sit at the text's end, where props_ has
    // no entry.
    if (!run.length) continue;
    // The first position speaks for the whole run, because BuildAttributes makes pango split
    // wherever a property changes.
    run.props = props_[run.start];
    PangoGlyphString *g = item->glyphs;
    bool rtl = run.level & 1;
    if (run.props.object) {
      run.object = true;
      runs.push_back(std::move(run));
      continue;
    }
    run.face = Ref<FontFace>(FaceFor(item->item->analysis.font), false);
    int count = g->num_glyphs;
    run.glyphs.resize(size_t(count));
    run.advances.resize(size_t(count));
    run.offsets.resize(size_t(count));
    // pango keeps glyphs in visual order; a right-to-left run lists them in logical order.
    std::vector<int> glyph_pos(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      // With three glyphs in a right-to-left run, entry 0 is read from glyph 2, so the advances
      // and offsets are reordered along with the glyphs.
      int from = rtl ? count - 1 - i : i;
      const PangoGlyphInfo &info = g->glyphs[from];
      run.glyphs[size_t(i)] = ToRunGlyph(info.glyph);
      run.advances[size_t(i)] = Dip(info.geometry.width);
      float dx = Dip(info.geometry.x_offset);
      // Pango's y offset points down and DirectWrite's points up, hence the minus sign. The x
      // offset follows the reading direction, so it flips for right-to-left runs.
      run.offsets[size_t(i)] = {rtl ? -dx : dx, -Dip(info.geometry.y_offset)};
      // log_clusters counts bytes from the item's start, so the item's offset is added before the
      // lookup in the map.
      int cluster = std::clamp(first + g->log_clusters[from], first, last);
      glyph_pos[size_t(i)] = int(map_.pos_of[size_t(cluster)]);
    }
    // Each position's first glyph: a cluster's glyphs share the cluster's start.
    run.clusters.assign(run.length, 0xFFFF);
    // 0xFFFF marks a position without a glyph yet, so glyph indexes stop at 0xFFFE. The first
    // glyph to reach a position keeps it.
    for (int i = 0; i < count; ++i) {
      UINT32 p = UINT32(glyph_pos[size_t(i)]);
      if (p >= run.start && p - run.start < run.length && run.clusters[p - run.start] == 0xFFFF)
        run.clusters[p - run.start] = UINT16(std::min(i, 0xFFFE));
    }
    // Positions that start no cluster take the value before them: 0, unset, 2 becomes 0, 0, 2.
    UINT16 current = 0;
    for (auto &c : run.clusters) {
      if (c == 0xFFFF) c = current;
      current = c;
    }
    runs.push_back(std::move(run));
  } while (pango_layout_iter_next_run(iter));
  pango_layout_iter_free(iter);
}

HRESULT TextLayout::Draw(void *context, IDWriteTextRenderer *renderer, FLOAT x, FLOAT y) {
  if (!renderer) return E_INVALIDARG;
  if (!std::isfinite(x) || !std::isfinite(y)) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    std::vector<DrawnRun> runs;
    {
      PangoHold hold;
      Update();
      CollectRuns(runs);
    }
    // From here on only the caller's code runs: no pango lock is held.
    Snapper snap;
    BOOL disabled = FALSE;
    // A renderer that cannot answer is treated as having snapping disabled; snapping also stays
    // off if the transform or a usable pixel density is not available.
    if (FAILED(renderer->IsPixelSnappingDisabled(context, &disabled))) disabled = TRUE;
    if (!disabled && SUCCEEDED(renderer->GetCurrentTransform(context, &snap.m)) &&
        SUCCEEDED(renderer->GetPixelsPerDip(context, &snap.ppd)) && std::isfinite(snap.ppd) && snap.ppd > 0)
      snap.on = true;
    const WCHAR *locale = format.locale.c_str();
    for (DrawnRun &run : runs) {
      IUnknown *effect = effects_[run.props.effect].get();
      if (run.object) {
        const InlineEntry &e = objects_[run.props.object];
        // An inline object is placed by its top left corner: with the line's baseline at 15 and
        // the object's at 12, it goes 3 below the layout's origin.
        float ox = x + run.x, oy = y + run.baseline - e.metrics.baseline;
        snap.Apply(ox, oy);
        HRESULT hr = renderer->DrawInlineObject(context, ox, oy, e.object.get(), FALSE, (run.level & 1) ? TRUE : FALSE,
                                                effect);
        if (FAILED(hr)) return hr;
        continue;
      }
      float em = run.props.size > 0 ? run.props.size : format.size;
      bool rtl = run.level & 1;
      // A right-to-left run is drawn leftwards from its right end, so a run at 20 that is 30 wide
      // starts at 50.
      float bx = x + run.x + (rtl ? run.width : 0), by = y + run.baseline;
      snap.Apply(bx, by);
      // The glyph run and its description only point into this record and the layout's text; they
      // are built anew for each call.
      DWRITE_GLYPH_RUN glyph_run{run.face.get(), em, UINT32(run.glyphs.size()), run.glyphs.data(),
                                 run.advances.data(), run.offsets.data(), FALSE, run.level};
      DWRITE_GLYPH_RUN_DESCRIPTION description{locale, text_.data() + run.start, run.length, run.clusters.data(),
                                               run.start};
      HRESULT hr = renderer->DrawGlyphRun(context, bx, by, DWRITE_MEASURING_MODE_NATURAL, &glyph_run, &description,
                                          effect);
      if (FAILED(hr)) return hr;
      const DWRITE_FONT_METRICS &fm = run.face->Metrics();
      // Turns font design units into DIPs; a font that gives no units per em is taken as 2048,
      // which avoids dividing by zero.
      float scale = em / float(fm.designUnitsPerEm ? fm.designUnitsPerEm : 2048);
      // Worked back from the snapped origin, so that the lines move together with the glyphs.
      float left = bx - (rtl ? run.width : 0);
      if (run.props.underline) {
        // Font metrics count upwards from the baseline while the renderer's offset counts
        // downwards. At size 16 with 2048 units per em, a position of -200 becomes an offset of
        // 1.5625 below the baseline.
        DWRITE_UNDERLINE u{run.width, fm.underlineThickness * scale, -fm.underlinePosition * scale,
                           run.line_height, DWRITE_READING_DIRECTION_LEFT_TO_RIGHT,
                           DWRITE_FLOW_DIRECTION_TOP_TO_BOTTOM, locale, DWRITE_MEASURING_MODE_NATURAL};
        hr = renderer->DrawUnderline(context, left, by, &u, effect);
        if (FAILED(hr)) return hr;
      }
      if (run.props.strikethrough) {
        // The same sign change puts a position above the baseline at a negative offset: 600 units
        // at that scale give -4.6875.
        DWRITE_STRIKETHROUGH s{run.width, fm.strikethroughThickness * scale,
                               -fm.strikethroughPosition * scale, DWRITE_READING_DIRECTION_LEFT_TO_RIGHT,
                               DWRITE_FLOW_DIRECTION_TOP_TO_BOTTOM, locale, DWRITE_MEASURING_MODE_NATURAL};
        hr = renderer->DrawStrikethrough(context, left, by, &s, effect);
        if (FAILED(hr)) return hr;
      }
    }
    return S_OK;
  });
}

}  // namespace qv::dwrite
