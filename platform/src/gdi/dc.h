// Device contexts: their state, their target surface, and the bridge to cairo and pixel operations.
#pragma once
#include <memory>
#include <vector>

#include <win32/error.h>

#include "gdi/fonts.h"
#include "gdi/objects.h"
#include "gdi/region.h"

namespace qv::gdi {

struct DcState {
  std::shared_ptr<Pen> pen;
  std::shared_ptr<Brush> brush;
  std::shared_ptr<Font> font;
  std::shared_ptr<Bitmap> bitmap;
  std::shared_ptr<Palette> palette;
  COLORREF text = 0, bk = 0xFFFFFF, dc_brush = 0xFFFFFF, dc_pen = 0;
  int bk_mode = OPAQUE, rop2 = R2_COPYPEN, stretch = BLACKONWHITE, poly_fill = ALTERNATE;
  int map_mode = MM_TEXT, graphics = GM_COMPATIBLE, char_extra = 0;
  UINT align = TA_LEFT | TA_TOP;
  DWORD layout = 0;
  POINT vp_org{0, 0}, win_org{0, 0}, brush_org{0, 0}, pos{0, 0};
  SIZE vp_ext{1, 1}, win_ext{1, 1};
  XFORM xform{1, 0, 0, 1, 0, 0};
  bool has_clip = false;
  Shape clip;  // device coordinates
};

class Dc : public GdiObject {
 public:
  static bool Accepts(Kind k) { return k == Kind::Dc || k == Kind::MemDc; }
  explicit Dc(Kind kind) : kind_(kind) {}
  Kind GetKind() const override { return kind_; }

  DcState s;
  std::vector<DcState> saved;

  // Target: the selected bitmap (memory DCs) or a window surface seen through an origin and
  // a visible region in surface coordinates.
  std::shared_ptr<Surface> window_surface;
  POINT origin{0, 0};
  bool has_visible = false;
  Shape visible;

  Surface *Target() { return window_surface ? window_surface.get() : (s.bitmap ? s.bitmap->surface.get() : nullptr); }
  Bitmap *TargetBitmap() { return window_surface ? nullptr : s.bitmap.get(); }
  bool MonoTarget() { return !window_surface && s.bitmap && s.bitmap->Mono(); }
  // Every change of clip, origin, target or transform calls this.
  void Changed() { clip_dirty_ = true; }
  // The effective clip in surface coordinates, within the surface.
  const Shape &Clip();
  // A cairo context on the target with the clip applied and the logical-to-surface matrix set.
  cairo_t *Cairo();
  void LogicalMatrix(cairo_matrix_t *m) const;
  // Translation-and-scale mapping of logical to surface coordinates.
  void ToSurface(double &x, double &y) const;
  POINT PointToSurface(int x, int y) const;
  RECT RectToSurface(const RECT &r) const;  // normalized
  void ToLogical(double &x, double &y) const;
  double ScaleX() const { return s.graphics == GM_ADVANCED ? s.xform.eM11 : 1.0; }
  double ScaleY() const { return s.graphics == GM_ADVANCED ? s.xform.eM22 : 1.0; }
  // Colours as they end up on this target (monochrome targets keep black or white).
  uint32_t Pixel(COLORREF c) const;
  COLORREF BrushColor(const Brush &b) const { return b.dc_brush ? s.dc_brush : b.color; }
  COLORREF PenColor(const Pen &p) const { return p.dc_pen ? s.dc_pen : p.color; }
  Paint Resolve(const Brush *brush);
  // Text layout kept per DC and reused between calls (pango lock held).
  PangoLayout *Layout();
  FontFace *layout_face = nullptr;  // the face the layout is set up for

  void BeginDraw();
  void EndDraw();

 private:
  Kind kind_;
  bool clip_dirty_ = true;
  Shape clip_;
  CairoPtr cr_;
  cairo_surface_t *cr_target_ = nullptr;
  SharedLayoutPtr layout_;
};

std::shared_ptr<Dc> LookupDc(HDC dc);

// Opens a GDI entry point: binds `dc` to the DC behind handle `h`, or sets
// ERROR_INVALID_HANDLE and returns `fail` when there is none.
#define DC_OR(h, fail)                  \
  auto dcp_ = ::qv::gdi::LookupDc(h);   \
  if (!dcp_) {                          \
    SetLastError(ERROR_INVALID_HANDLE); \
    return fail;                        \
  }                                     \
  ::qv::gdi::Dc &dc = *dcp_

// Brackets drawing on a DC: shadowed bitmaps convert in and out around it.
class DrawScope {
 public:
  explicit DrawScope(Dc &dc) : dc_(dc) { dc_.BeginDraw(); }
  ~DrawScope() { dc_.EndDraw(); }
  DrawScope(const DrawScope &) = delete;
  DrawScope &operator=(const DrawScope &) = delete;

 private:
  Dc &dc_;
};

}  // namespace qv::gdi
