// Region objects and DC clipping: creation, CombineRgn and friends, FillRgn/FrameRgn, SelectClipRgn.
#include <cmath>
#include <cstring>

#include <win32/error.h>

#include "gdi/pixels.h"

using namespace qv::gdi;

namespace {

// Turns Win32 region and clipping calls into operations on Shape values, which region handles and
// DCs each hold as their own copies. Creation calls build a Shape and insert it as a Region
// object; the others look the handle up and read, replace or paint its shape. A DC's user clip is
// kept in device coordinates, while painting and hit tests work in surface coordinates, which
// differ by the DC's origin. Code that alters the clip must call Changed() before it reads the
// clip again, because Clip() caches its result.
HRGN NewRegion(Shape shape) {
  return Guard(HRGN(nullptr), [&] {
    auto r = std::make_shared<Region>();
    r->shape = std::move(shape);
    return static_cast<HRGN>(Insert(r));
  });
}

// The DC's clip in device coordinates (its user clip, or everything the target shows).
Shape DeviceClip(Dc &dc) {
  // Works on a copy, because Clip() returns a reference to the DC's cache, and takes the origin
  // off to get from surface to device coordinates.
  Shape c = dc.Clip();
  c.Offset(-dc.origin.x, -dc.origin.y);
  return c;
}

// Reports the effective clip, not just the user's, so a user clip wholly outside the target counts
// as empty. Call it after Changed(), or it describes the old clip.
int ClipResult(Dc &dc) { return dc.Clip().Complexity(); }

// Logical rectangle to device coordinates (the user clip lives in device space).
RECT ToDevice(Dc &dc, int l, int t, int r, int b) {
  // RectToSurface adds the origin, which is removed again here. With origin (100, 50) and no other
  // mapping, logical (10, 10) becomes surface (110, 60) and then device (10, 10).
  RECT s = dc.RectToSurface({l, t, r, b});
  return {s.left - dc.origin.x, s.top - dc.origin.y, s.right - dc.origin.x, s.bottom - dc.origin.y};
}

}  // namespace

HRGN CreateRectRgn(int l, int t, int r, int b) { return NewRegion(Shape::FromRect(l, t, r, b)); }
HRGN CreateRectRgnIndirect(const RECT *r) { return r ? CreateRectRgn(r->left, r->top, r->right, r->bottom) : nullptr; }
HRGN CreateRoundRectRgn(int l, int t, int r, int b, int w, int h) { return NewRegion(Shape::RoundRect(l, t, r, b, w, h)); }
HRGN CreateEllipticRgn(int l, int t, int r, int b) { return NewRegion(Shape::Ellipse(l, t, r, b)); }
HRGN CreateEllipticRgnIndirect(const RECT *r) { return r ? CreateEllipticRgn(r->left, r->top, r->right, r->bottom) : nullptr; }

HRGN CreatePolygonRgn(const POINT *points, int count, int mode) {
  if (!points || count < 2) return nullptr;
  // A single polygon is passed as a list of one, so both polygon calls share the same builder.
  INT counts[1] = {count};
  return NewRegion(Shape::Polygons(points, counts, 1, mode));
}

HRGN CreatePolyPolygonRgn(const POINT *points, const INT *counts, int polygons, int mode) {
  if (!points || !counts || polygons <= 0) return nullptr;
  return NewRegion(Shape::Polygons(points, counts, polygons, mode));
}

HRGN ExtCreateRegion(const XFORM *, DWORD size, const RGNDATA *data) {
  if (!data || size < sizeof(RGNDATAHEADER) || data->rdh.iType != RDH_RECTANGLES) return nullptr;
  DWORD n = data->rdh.nCount;
  // Divides the space after the header instead of multiplying the count, so a huge nCount cannot
  // overflow the check. The size test above keeps the subtraction from wrapping. With a 32-byte
  // header and 16-byte RECTs, a size of 64 has room for 2 rectangles and a count of 3 is refused.
  if ((size - sizeof(RGNDATAHEADER)) / sizeof(RECT) < n) return nullptr;
  Shape s;
  const RECT *rects = reinterpret_cast<const RECT *>(data->Buffer);
  // The union accepts rectangles in any order, overlapping or not. A count of zero leaves an empty
  // region, which is still a valid result.
  for (DWORD i = 0; i < n; ++i) s = Shape::Combine(s, Shape::FromRect(rects[i]), RGN_OR);
  return NewRegion(std::move(s));
}

int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode) {
  auto d = LookupAs<Region>(dest), ra = LookupAs<Region>(a);
  // RGN_COPY ignores b, so a stands in for it and the null check below passes even without a
  // second region.
  auto rb = mode == RGN_COPY ? ra : LookupAs<Region>(b);
  if (!d || !ra || !rb || mode < RGN_AND || mode > RGN_COPY) return ERROR;
  return Guard(int(ERROR), [&] {
    // The result is complete before it is assigned, so dest may be the same region as a or b.
    d->shape = Shape::Combine(ra->shape, rb->shape, mode);
    return d->shape.Complexity();
  });
}

BOOL SetRectRgn(HRGN region, int l, int t, int r, int b) {
  auto rg = LookupAs<Region>(region);
  if (!rg) return FALSE;
  rg->shape = Shape::FromRect(l, t, r, b);
  return TRUE;
}

int OffsetRgn(HRGN region, int dx, int dy) {
  auto rg = LookupAs<Region>(region);
  if (!rg) return ERROR;
  rg->shape.Offset(dx, dy);
  return rg->shape.Complexity();
}

BOOL PtInRegion(HRGN region, int x, int y) {
  auto rg = LookupAs<Region>(region);
  return rg && rg->shape.Contains(x, y);
}

BOOL RectInRegion(HRGN region, const RECT *r) {
  auto rg = LookupAs<Region>(region);
  return rg && r && rg->shape.Intersects(*r);
}

BOOL EqualRgn(HRGN a, HRGN b) {
  auto ra = LookupAs<Region>(a), rb = LookupAs<Region>(b);
  // Two invalid handles do not count as equal.
  return ra && rb && ra->shape == rb->shape;
}

int GetRgnBox(HRGN region, LPRECT r) {
  auto rg = LookupAs<Region>(region);
  if (!rg || !r) return ERROR;
  *r = rg->shape.Box();
  return rg->shape.Complexity();
}

DWORD GetRegionData(HRGN region, DWORD size, LPRGNDATA data) {
  auto rg = LookupAs<Region>(region);
  if (!rg) return 0;
  auto rects = rg->shape.Rects();
  // Callers can pass null data to learn this size and then call again with a buffer. An empty
  // region still needs the header. A buffer that is too small gets 0 and is left unwritten.
  DWORD need = DWORD(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
  if (!data) return need;
  if (size < need) return 0;
  data->rdh = {sizeof(RGNDATAHEADER), RDH_RECTANGLES, DWORD(rects.size()), DWORD(rects.size() * sizeof(RECT)), rg->shape.Box()};
  std::memcpy(data->Buffer, rects.data(), rects.size() * sizeof(RECT));
  return need;
}

// ---- painting regions (region coordinates are logical; MM_TEXT maps them by translation) ----
static Shape RegionOnSurface(Dc &dc, const Shape &shape) {
  // Copies the shape so that painting never moves the caller's region. Mapping the logical point
  // (0, 0) gives the whole offset: origin (10, 5) plus viewport origin (2, 3) shifts the region by
  // (12, 8).
  Shape s = shape;
  POINT o = dc.PointToSurface(0, 0);
  s.Offset(o.x, o.y);
  return s;
}

BOOL FillRgn(HDC h, HRGN region, HBRUSH brush) {
  DC_OR(h, FALSE);
  auto rg = LookupAs<Region>(region);
  auto br = LookupAs<Brush>(brush);
  if (!rg || !br) return FALSE;
  // Opened only after the handles have been checked, so a failed call does not convert a shadowed
  // bitmap. The scope's destructor stores the result after FillShape.
  DrawScope scope(dc);
  FillShape(dc, RegionOnSurface(dc, rg->shape), dc.Resolve(br.get()), 0xF0);
  return TRUE;
}

BOOL PaintRgn(HDC h, HRGN region) {
  DC_OR(h, FALSE);
  auto rg = LookupAs<Region>(region);
  if (!rg) return FALSE;
  DrawScope scope(dc);
  // Uses the DC's own brush and its ROP2 mode, unlike FillRgn, which takes a brush and ignores the
  // mode.
  FillShape(dc, RegionOnSurface(dc, rg->shape), dc.Resolve(dc.s.brush.get()), Rop3FromRop2(dc.s.rop2));
  return TRUE;
}

BOOL InvertRgn(HDC h, HRGN region) {
  DC_OR(h, FALSE);
  auto rg = LookupAs<Region>(region);
  if (!rg) return FALSE;
  DrawScope scope(dc);
  // Inverting needs no brush colour, but none has to be cleared so that the paint is not taken for
  // a null brush.
  Paint p;
  p.none = false;
  FillShape(dc, RegionOnSurface(dc, rg->shape), p, 0x55);
  return TRUE;
}

BOOL FrameRgn(HDC h, HRGN region, HBRUSH brush, int w, int hh) {
  DC_OR(h, FALSE);
  auto rg = LookupAs<Region>(region);
  auto br = LookupAs<Brush>(brush);
  if (!rg || !br || w <= 0 || hh <= 0) return FALSE;
  DrawScope scope(dc);
  // The frame is the region minus itself shrunk: what is within w/h pixels of its outside.
  Shape inner = rg->shape;
  // A pixel stays in inner only if the region also covers the pixels w to its left and right. A
  // region spanning x 0 to 10 with w = 2 is moved to -2..8 and 2..12, which leaves 2..8, so the
  // frame is 0..2 and 8..10. The next loop does the same vertically.
  for (int dx : {-w, w}) {
    Shape moved = rg->shape;
    moved.Offset(dx, 0);
    inner = Shape::Combine(inner, moved, RGN_AND);
  }
  for (int dy : {-hh, hh}) {
    Shape moved = rg->shape;
    moved.Offset(0, dy);
    inner = Shape::Combine(inner, moved, RGN_AND);
  }
  FillShape(dc, RegionOnSurface(dc, Shape::Combine(rg->shape, inner, RGN_DIFF)), dc.Resolve(br.get()), 0xF0);
  return TRUE;
}

// ---- clipping ----
int ExtSelectClipRgn(HDC h, HRGN region, int mode) {
  DC_OR(h, ERROR);
  auto rg = LookupAs<Region>(region);
  if (!rg) {
    // Only RGN_COPY gives a missing region a meaning; the other modes need something to combine
    // with.
    if (mode != RGN_COPY) return ERROR;
    dc.s.has_clip = false;  // a null region removes the clip
    dc.Changed();
    return ClipResult(dc);
  }
  return Guard(int(ERROR), [&] {
    // Combining starts from the stored user clip, or from all that the DC shows if there is none,
    // so RGN_DIFF has an area to cut from. The region's shape is copied into the DC, so later
    // changes to the region do not affect the clip.
    Shape current = dc.s.has_clip ? dc.s.clip : DeviceClip(dc);
    dc.s.clip = mode == RGN_COPY ? rg->shape : Shape::Combine(current, rg->shape, mode);
    dc.s.has_clip = true;
    dc.Changed();
    return ClipResult(dc);
  });
}

int SelectClipRgn(HDC h, HRGN region) { return ExtSelectClipRgn(h, region, RGN_COPY); }

static int ClipRect(HDC h, int l, int t, int r, int b, int mode) {
  DC_OR(h, ERROR);
  return Guard(int(ERROR), [&] {
    // Same starting point as in ExtSelectClipRgn, but the rectangle is logical and must be mapped
    // before it can meet the device-space clip.
    Shape current = dc.s.has_clip ? dc.s.clip : DeviceClip(dc);
    dc.s.clip = Shape::Combine(current, Shape::FromRect(ToDevice(dc, l, t, r, b)), mode);
    dc.s.has_clip = true;
    dc.Changed();
    return ClipResult(dc);
  });
}

int IntersectClipRect(HDC h, int l, int t, int r, int b) { return ClipRect(h, l, t, r, b, RGN_AND); }
int ExcludeClipRect(HDC h, int l, int t, int r, int b) { return ClipRect(h, l, t, r, b, RGN_DIFF); }

int OffsetClipRgn(HDC h, int dx, int dy) {
  DC_OR(h, ERROR);
  // Without a user clip there is nothing to move, and the DC stays unclipped.
  if (dc.s.has_clip) dc.s.clip.Offset(dx, dy);
  dc.Changed();
  return ClipResult(dc);
}

int GetClipBox(HDC h, LPRECT r) {
  DC_OR(h, ERROR);
  if (!r) return ERROR;
  // The box is in surface coordinates, so its corners are mapped back to logical ones. A mirrored
  // transform swaps them, hence the min and max below.
  RECT box = dc.Clip().Box();
  double l = box.left, t = box.top, rr = box.right, b = box.bottom;
  dc.ToLogical(l, t);
  dc.ToLogical(rr, b);
  *r = {LONG(std::lround(std::min(l, rr))), LONG(std::lround(std::min(t, b))), LONG(std::lround(std::max(l, rr))),
        LONG(std::lround(std::max(t, b)))};
  return dc.Clip().Complexity();
}

int GetClipRgn(HDC h, HRGN region) {
  DC_OR(h, -1);
  auto rg = LookupAs<Region>(region);
  if (!rg) return -1;
  // Returns 0 and leaves the region untouched when no user clip is set. Otherwise it copies the
  // user clip alone, without the target bounds or visible region that Clip() adds.
  if (!dc.s.has_clip) return 0;
  rg->shape = dc.s.clip;
  return 1;
}

BOOL PtVisible(HDC h, int x, int y) {
  DC_OR(h, FALSE);
  // Clip() is in surface coordinates, so the logical point has to be mapped there first.
  POINT p = dc.PointToSurface(x, y);
  return dc.Clip().Contains(p.x, p.y);
}

BOOL RectVisible(HDC h, const RECT *r) {
  DC_OR(h, FALSE);
  return r && dc.Clip().Intersects(dc.RectToSurface(*r));
}
