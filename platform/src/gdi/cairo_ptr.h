// RAII holders for the cairo and pango objects the GDI layer keeps.
#pragma once
#include <cairo.h>
#include <memory>
#include <pango/pangocairo.h>

namespace qv::gdi {

// Each deleter drops one reference or frees one object when its unique_ptr lets go, so a holder
// must be given a reference it owns. A borrowed pointer needs its own reference first, or the real
// owner's would be released. The holders can be moved but not copied.
struct CairoSurfaceRelease { void operator()(cairo_surface_t *s) const { cairo_surface_destroy(s); } };
struct CairoRelease { void operator()(cairo_t *c) const { cairo_destroy(c); } };
struct CairoPatternRelease { void operator()(cairo_pattern_t *p) const { cairo_pattern_destroy(p); } };
// Takes void * so that one deleter serves the layout, context, font map and font, which are all
// GObjects. unique_ptr skips the deleter for null, which g_object_unref does not accept.
struct GObjectRelease { void operator()(void *o) const { g_object_unref(o); } };
struct FontDescRelease { void operator()(PangoFontDescription *d) const { pango_font_description_free(d); } };
struct AttrListRelease { void operator()(PangoAttrList *a) const { pango_attr_list_unref(a); } };
struct FontMetricsRelease { void operator()(PangoFontMetrics *m) const { pango_font_metrics_unref(m); } };

using CairoSurfacePtr = std::unique_ptr<cairo_surface_t, CairoSurfaceRelease>;
using CairoPtr = std::unique_ptr<cairo_t, CairoRelease>;
using CairoPatternPtr = std::unique_ptr<cairo_pattern_t, CairoPatternRelease>;
using LayoutPtr = std::unique_ptr<PangoLayout, GObjectRelease>;
using ContextPtr = std::unique_ptr<PangoContext, GObjectRelease>;
using FontMapPtr = std::unique_ptr<PangoFontMap, GObjectRelease>;
using FontPtr = std::unique_ptr<PangoFont, GObjectRelease>;
using FontDescPtr = std::unique_ptr<PangoFontDescription, FontDescRelease>;
using AttrListPtr = std::unique_ptr<PangoAttrList, AttrListRelease>;
using FontMetricsPtr = std::unique_ptr<PangoFontMetrics, FontMetricsRelease>;

}  // namespace qv::gdi
