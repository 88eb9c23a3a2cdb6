// Creating and deleting DCs, SaveDC/RestoreDC, their attributes, and DCs onto window surfaces.
#include <atomic>
#include <cmath>

#include <win32/error.h>
#include <win32/wstring.h>

#include "gdi/dc.h"
#include "gdi/surface_dc.h"

namespace qv::gdi {
namespace {

// Handles lead to Dc objects, and most calls here look one up and then read or write a field of
// its DcState `s`, the part that SaveDC copies onto a stack and RestoreDC brings back. InitState
// fills that state when a DC is created or reset. A new DC starts with either a bitmap in its
// state or a window surface beside it; the surface, the origin and the visible area are not saved
// or restored. A bitmap's `selected` counts the states, current and saved, that hold it, so
// creating, saving, restoring, resetting and deleting must keep it in step.
SIZE g_screen{1920, 1080};
// Reported as LOGPIXELSX and LOGPIXELSY only; the millimetre sizes in GetDeviceCaps do not follow
// it.
std::atomic<int> g_logicalDpi{96};

// Leaves `bitmap` as the default DcState has it. A caller that wants a bitmap assigns it
// afterwards and raises its `selected` count itself.
void InitState(DcState &s) {
  s = DcState();
  s.pen = LookupAs<Pen>(Stock(BLACK_PEN));
  s.brush = LookupAs<Brush>(Stock(WHITE_BRUSH));
  s.font = LookupAs<Font>(Stock(SYSTEM_FONT));
  s.palette = LookupAs<Palette>(Stock(DEFAULT_PALETTE));
}

// Gives back one `selected` count for the current state and one for each saved state that holds a
// bitmap. The states keep their pointers, so the caller must drop or replace them next, or the
// same counts would be given back twice.
void Release(Dc &dc) {
  if (dc.s.bitmap) --dc.s.bitmap->selected;
  for (auto &st : dc.saved)
    if (st.bitmap) --st.bitmap->selected;
}

}  // namespace

void SetScreenSize(int width, int height) {
  // A size with a zero or negative side is ignored and the previous one stays.
  if (width > 0 && height > 0) g_screen = {width, height};
}

void SetLogicalDpi(int dpi) {
  if (dpi >= 72 && dpi <= 480) g_logicalDpi = dpi;
}

std::shared_ptr<Surface> CreateSurface(int width, int height) {
  // Rejects empty and oversized surfaces before anything is allocated; 32767 is the largest side
  // accepted.
  if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return nullptr;
  return Guard(std::shared_ptr<Surface>(), [&] {
    auto s = std::make_shared<Surface>(width, height);
    return s->Valid() ? s : nullptr;
  });
}

HDC CreateSurfaceDC(std::shared_ptr<Surface> surface, POINT origin, const std::vector<RECT> *visible) {
  if (!surface) return nullptr;
  return Guard(HDC(nullptr), [&] {
    auto dc = std::make_shared<Dc>(Kind::Dc);
    InitState(dc->s);
    dc->window_surface = std::move(surface);
    // The DC has to be in the handle table before its geometry is set, because
    // SetSurfaceDCGeometry finds it again through the handle.
    HDC h = static_cast<HDC>(Insert(dc));
    SetSurfaceDCGeometry(h, origin, visible);
    return h;
  });
}

BOOL SetSurfaceDCGeometry(HDC h, POINT origin, const std::vector<RECT> *visible) {
  auto dc = LookupDc(h);
  // Only DCs made by CreateSurfaceDC have a window surface; a memory DC is refused here.
  if (!dc || !dc->window_surface) return FALSE;
  return Guard(FALSE, [&] {
    dc->origin = origin;
    // A null `visible` and an empty list differ: null clears has_visible, while an empty list sets
    // it and leaves an empty shape.
    dc->has_visible = visible != nullptr;
    // Starts from an empty shape, so the new rectangles replace the earlier area instead of adding
    // to it.
    dc->visible = Shape();
    if (visible)
      for (const RECT &r : *visible) dc->visible = Shape::Combine(dc->visible, Shape::FromRect(r), RGN_OR);
    dc->Changed();
    return TRUE;
  });
}

BOOL ResetDC(HDC h) {
  auto dc = LookupDc(h);
  if (!dc) return FALSE;
  // With one bitmap in the current state and two saved ones, Release takes its count from 3 to 0,
  // and the increment below brings it back to 1 for the single state that remains.
  Release(*dc);
  // Copied out before InitState overwrites the state, so the DC keeps its bitmap through the
  // reset.
  auto bitmap = dc->s.bitmap;
  InitState(dc->s);
  dc->saved.clear();
  if (bitmap) {
    dc->s.bitmap = bitmap;
    ++bitmap->selected;
  }
  dc->Changed();
  return TRUE;
}

uint32_t *SurfaceRow(Surface &surface, int y) { return surface.Row(y); }
int SurfaceWidth(const Surface &surface) { return surface.Width(); }
int SurfaceHeight(const Surface &surface) { return surface.Height(); }

BOOL WriteSurfacePng(Surface &surface, const std::string &path) {
  if (!surface.WritePng(path.c_str())) {
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
  return TRUE;
}

HBITMAP ReadPng(const std::string &path) {
  return Guard(HBITMAP(nullptr), [&]() -> HBITMAP {
    CairoSurfacePtr png(cairo_image_surface_create_from_png(path.c_str()));
    // Cairo reports a failed load through the surface's status, not through a null pointer.
    // Whatever the cause, the caller sees ERROR_FILE_NOT_FOUND.
    if (cairo_surface_status(png.get()) != CAIRO_STATUS_SUCCESS) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return nullptr;
    }
    DibFormat f;
    f.width = cairo_image_surface_get_width(png.get()), f.height = cairo_image_surface_get_height(png.get());
    // Top-down at 32 bpp makes the bitmap's rows run in the same order as cairo's image rows.
    f.top_down = true, f.bpp = 32;
    auto b = Bitmap::CreateDib(f);
    if (!b) return nullptr;
    // Cairo requires a flush before the pixel memory of a surface is read directly.
    cairo_surface_flush(png.get());
    const uint8_t *data = cairo_image_surface_get_data(png.get());
    int stride = cairo_image_surface_get_stride(png.get());
    bool argb = cairo_image_surface_get_format(png.get()) == CAIRO_FORMAT_ARGB32;
    for (int y = 0; y < f.height; ++y) {
      const uint32_t *row = reinterpret_cast<const uint32_t *>(data + ptrdiff_t(y) * stride);
      // Without alpha in the PNG, cairo leaves the top byte of each pixel undefined, so it is set
      // to opaque: 0x00123456 becomes 0xFF123456. ARGB32 pixels are copied as they are, with
      // colours already multiplied by alpha.
      for (int x = 0; x < f.width; ++x) b->surface->Row(y)[x] = argb ? row[x] : (row[x] | 0xFF000000u);
    }
    // Ends the direct writes made through Row, before the bitmap gets a handle.
    b->surface->EndDirect();
    return static_cast<HBITMAP>(Insert(b));
  });
}

BOOL WritePng(HGDIOBJ object, const std::string &path) {
  // This first lookup only separates an unknown handle, ERROR_INVALID_HANDLE, from a known object
  // with nothing to write, which ends in ERROR_INVALID_PARAMETER below.
  auto any = Lookup(object);
  if (!any) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (auto bitmap = LookupAs<Bitmap>(object)) {
    bitmap->Load();
    return WriteSurfacePng(*bitmap->surface, path);
  }
  auto dc = LookupDc(static_cast<HDC>(object));
  Surface *target = dc ? dc->Target() : nullptr;
  if (!target) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // If the DC's target belongs to a bitmap, Load has to run before its surface is written, as in
  // the bitmap case above.
  if (Bitmap *b = dc->TargetBitmap()) b->Load();
  return WriteSurfacePng(*target, path);
}

}  // namespace qv::gdi

using namespace qv::gdi;

HDC CreateCompatibleDC(HDC) {
  return Guard(HDC(nullptr), [&] {
    auto dc = std::make_shared<Dc>(Kind::MemDc);
    InitState(dc->s);
    // A memory DC starts with the default bitmap selected. It is counted like any other, so that
    // DeleteDC and RestoreDC can lower the count without a special case.
    dc->s.bitmap = LookupAs<Bitmap>(DefaultBitmap());
    ++dc->s.bitmap->selected;
    return static_cast<HDC>(Insert(dc));
  });
}

HDC CreateDCW(LPCWSTR driver, LPCWSTR, LPCWSTR, const void *) {
  // Only the display: a DC of the screen's size whose drawing goes nowhere visible.
  if (!driver || qv::ToUtf8(driver) != "DISPLAY") {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // One pixel is enough of a backing, since GetDeviceCaps answers from g_screen and not from the
  // DC's surface.
  auto surface = CreateSurface(1, 1);
  return surface ? CreateSurfaceDC(surface, POINT{0, 0}, nullptr) : nullptr;
}

BOOL DeleteDC(HDC h) {
  DC_OR(h, FALSE);
  // The counts are given back while the states still hold their bitmaps; afterwards the handle
  // goes.
  Release(dc);
  Remove(h);
  return TRUE;
}

int SaveDC(HDC h) {
  DC_OR(h, 0);
  return Guard(0, [&] {
    // The copy is pushed before the count rises, so a push that fails leaves `selected` unchanged.
    dc.saved.push_back(dc.s);
    if (dc.s.bitmap) ++dc.s.bitmap->selected;
    // The new depth doubles as the level to hand to RestoreDC; the first save returns 1.
    return int(dc.saved.size());
  });
}

BOOL RestoreDC(HDC h, int level) {
  DC_OR(h, FALSE);
  int depth = int(dc.saved.size());
  // Negative levels count back from the newest save. At depth 3, -1 becomes 3, -3 becomes 1, and
  // -4 becomes 0, which the next check refuses.
  if (level < 0) level = depth + 1 + level;
  if (level <= 0 || level > depth) return FALSE;
  // Discards the states saved after the wanted one, giving back their bitmap counts.
  while (int(dc.saved.size()) > level) {
    if (dc.saved.back().bitmap) --dc.saved.back().bitmap->selected;
    dc.saved.pop_back();
  }
  // Only the state being replaced gives up its count. The saved state moves into its place and
  // brings its own count along, so nothing is added. The level itself is used up: restoring level
  // 1 of 3 leaves the stack empty.
  if (dc.s.bitmap) --dc.s.bitmap->selected;
  dc.s = std::move(dc.saved.back());
  dc.saved.pop_back();
  dc.Changed();
  return TRUE;
}

int GetDeviceCaps(HDC h, int index) {
  DC_OR(h, 0);
  (void)dc;
  switch (index) {
    case DRIVERVERSION: return 0x4000;
    case TECHNOLOGY: return DT_RASDISPLAY;
    // Millimetres at a fixed 96 dots per inch, 25.4 / 96 in whole numbers: 1920 * 254 / 960 is
    // 508, and a height of 1080 gives 285 after truncation.
    case HORZSIZE: return g_screen.cx * 254 / 960;
    case VERTSIZE: return g_screen.cy * 254 / 960;
    case HORZRES: case DESKTOPHORZRES: return g_screen.cx;
    case VERTRES: case DESKTOPVERTRES: return g_screen.cy;
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case NUMBRUSHES: case NUMPENS: case NUMCOLORS: return -1;
    case NUMFONTS: return 0;
    case CURVECAPS: return 511;
    case LINECAPS: return 254;
    case POLYGONALCAPS: return 255;
    case TEXTCAPS: return 0x7E0C;
    case CLIPCAPS: return 1;
    case RASTERCAPS: return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
    case ASPECTX: case ASPECTY: return 36;
    // The diagonal of the 36 by 36 aspect above: the root of 2592 is 50.9, rounded to 51.
    case ASPECTXY: return 51;
    case LOGPIXELSX: case LOGPIXELSY: return g_logicalDpi.load();
    case SIZEPALETTE: case NUMRESERVED: return 0;
    case COLORRES: return 24;
    case VREFRESH: return 60;
    case BLTALIGNMENT: return 0;
    case SHADEBLENDCAPS: return SB_PIXEL_ALPHA | SB_CONST_ALPHA;
    default: return 0;
  }
}

BOOL GetDCOrgEx(HDC h, LPPOINT origin) {
  DC_OR(h, FALSE);
  if (!origin) return FALSE;
  *origin = dc.origin;
  return TRUE;
}

// ---- attributes: each setter returns the previous value ----
#define DC_ATTR(Set, Get, Type, field, fail)        \
  Type Set(HDC h, Type value) {                     \
    DC_OR(h, fail);                                 \
    Type old = dc.s.field;                          \
    dc.s.field = value;                             \
    return old;                                     \
  }                                                 \
  Type Get(HDC h) {                                 \
    DC_OR(h, fail);                                 \
    return dc.s.field;                              \
  }

// The setters made by this macro store the value unchecked. The last argument is the result for a
// bad handle; for the character spacing it is the lowest int, as 0 and small negative numbers are
// ordinary spacings.
DC_ATTR(SetTextColor, GetTextColor, COLORREF, text, CLR_INVALID)
DC_ATTR(SetBkColor, GetBkColor, COLORREF, bk, CLR_INVALID)
DC_ATTR(SetDCBrushColor, GetDCBrushColor, COLORREF, dc_brush, CLR_INVALID)
DC_ATTR(SetDCPenColor, GetDCPenColor, COLORREF, dc_pen, CLR_INVALID)
DC_ATTR(SetTextAlign, GetTextAlign, UINT, align, GDI_ERROR)
DC_ATTR(SetTextCharacterExtra, GetTextCharacterExtra, int, char_extra, int(0x80000000))

int SetBkMode(HDC h, int mode) {
  DC_OR(h, 0);
  // Valid modes start at 1, so 0 can only mean failure. The same holds for the ROP2, stretch and
  // fill mode setters below.
  if (mode != TRANSPARENT && mode != OPAQUE) return SetLastError(ERROR_INVALID_PARAMETER), 0;
  int old = dc.s.bk_mode;
  dc.s.bk_mode = mode;
  return old;
}
int GetBkMode(HDC h) {
  DC_OR(h, 0);
  return dc.s.bk_mode;
}
int SetROP2(HDC h, int rop2) {
  DC_OR(h, 0);
  if (rop2 < R2_BLACK || rop2 > R2_WHITE) return SetLastError(ERROR_INVALID_PARAMETER), 0;
  int old = dc.s.rop2;
  dc.s.rop2 = rop2;
  return old;
}
int GetROP2(HDC h) {
  DC_OR(h, 0);
  return dc.s.rop2;
}
int SetStretchBltMode(HDC h, int mode) {
  DC_OR(h, 0);
  if (mode < BLACKONWHITE || mode > HALFTONE) return SetLastError(ERROR_INVALID_PARAMETER), 0;
  int old = dc.s.stretch;
  dc.s.stretch = mode;
  return old;
}
int GetStretchBltMode(HDC h) {
  DC_OR(h, 0);
  return dc.s.stretch;
}
int SetPolyFillMode(HDC h, int mode) {
  DC_OR(h, 0);
  if (mode != ALTERNATE && mode != WINDING) return SetLastError(ERROR_INVALID_PARAMETER), 0;
  int old = dc.s.poly_fill;
  dc.s.poly_fill = mode;
  return old;
}
int GetPolyFillMode(HDC h) {
  DC_OR(h, 0);
  return dc.s.poly_fill;
}

BOOL SetBrushOrgEx(HDC h, int x, int y, LPPOINT old) {
  DC_OR(h, FALSE);
  if (old) *old = dc.s.brush_org;
  dc.s.brush_org = {x, y};
  return TRUE;
}
BOOL GetBrushOrgEx(HDC h, LPPOINT origin) {
  DC_OR(h, FALSE);
  if (!origin) return FALSE;
  *origin = dc.s.brush_org;
  return TRUE;
}
BOOL GetCurrentPositionEx(HDC h, LPPOINT point) {
  DC_OR(h, FALSE);
  if (!point) return FALSE;
  *point = dc.s.pos;
  return TRUE;
}
COLORREF GetNearestColor(HDC h, COLORREF color) {
  DC_OR(h, CLR_INVALID);
  // Converts to the DC's pixel form and back, so the answer is the colour as the DC itself would
  // hold it.
  return ColorFromPixel(dc.Pixel(color));
}

// ---- mapping: MM_TEXT with origins, plus a world transform in GM_ADVANCED ----
int SetMapMode(HDC h, int mode) {
  DC_OR(h, 0);
  // An unknown mode returns 0 and leaves the last error alone, unlike the setters above.
  if (mode < MM_TEXT || mode > MM_ANISOTROPIC) return 0;
  int old = dc.s.map_mode;
  dc.s.map_mode = mode;  // kept for GetMapMode; coordinates stay MM_TEXT
  return old;
}
int GetMapMode(HDC h) {
  DC_OR(h, 0);
  return dc.s.map_mode;
}

// Shared by the viewport and window origins; the member pointer picks the field. With `offset`, x
// and y are added: (10, 20) moved by (5, -5) becomes (15, 15). `old` receives the value from
// before the change.
static BOOL SetPoint(HDC h, POINT DcState::*field, int x, int y, LPPOINT old, bool offset) {
  DC_OR(h, FALSE);
  POINT &p = dc.s.*field;
  if (old) *old = p;
  p = offset ? POINT{p.x + x, p.y + y} : POINT{x, y};
  return TRUE;
}
static BOOL GetPoint(HDC h, POINT DcState::*field, LPPOINT out) {
  DC_OR(h, FALSE);
  if (!out) return FALSE;
  *out = dc.s.*field;
  return TRUE;
}
BOOL SetViewportOrgEx(HDC h, int x, int y, LPPOINT old) { return SetPoint(h, &DcState::vp_org, x, y, old, false); }
BOOL OffsetViewportOrgEx(HDC h, int x, int y, LPPOINT old) { return SetPoint(h, &DcState::vp_org, x, y, old, true); }
BOOL GetViewportOrgEx(HDC h, LPPOINT p) { return GetPoint(h, &DcState::vp_org, p); }
BOOL SetWindowOrgEx(HDC h, int x, int y, LPPOINT old) { return SetPoint(h, &DcState::win_org, x, y, old, false); }
BOOL OffsetWindowOrgEx(HDC h, int x, int y, LPPOINT old) { return SetPoint(h, &DcState::win_org, x, y, old, true); }
BOOL GetWindowOrgEx(HDC h, LPPOINT p) { return GetPoint(h, &DcState::win_org, p); }

static BOOL SetExtent(HDC h, SIZE DcState::*field, int x, int y, LPSIZE old) {
  DC_OR(h, FALSE);
  if (old) *old = dc.s.*field;
  // In the other map modes the extents are fixed, so the call succeeds and still reports the old
  // value but stores nothing.
  if (dc.s.map_mode == MM_ISOTROPIC || dc.s.map_mode == MM_ANISOTROPIC) dc.s.*field = {x, y};
  return TRUE;
}
BOOL SetViewportExtEx(HDC h, int x, int y, LPSIZE old) { return SetExtent(h, &DcState::vp_ext, x, y, old); }
BOOL SetWindowExtEx(HDC h, int x, int y, LPSIZE old) { return SetExtent(h, &DcState::win_ext, x, y, old); }
BOOL GetViewportExtEx(HDC h, LPSIZE size) {
  DC_OR(h, FALSE);
  if (size) *size = dc.s.vp_ext;
  return size != nullptr;
}
BOOL GetWindowExtEx(HDC h, LPSIZE size) {
  DC_OR(h, FALSE);
  if (size) *size = dc.s.win_ext;
  return size != nullptr;
}

int SetGraphicsMode(HDC h, int mode) {
  DC_OR(h, 0);
  if (mode != GM_COMPATIBLE && mode != GM_ADVANCED) return 0;
  int old = dc.s.graphics;
  dc.s.graphics = mode;
  return old;
}
int GetGraphicsMode(HDC h) {
  DC_OR(h, 0);
  return dc.s.graphics;
}
BOOL SetWorldTransform(HDC h, const XFORM *xform) {
  DC_OR(h, FALSE);
  // A world transform can be set only after SetGraphicsMode(GM_ADVANCED); reading it back works in
  // either mode.
  if (!xform || dc.s.graphics != GM_ADVANCED) return FALSE;
  dc.s.xform = *xform;
  return TRUE;
}
BOOL GetWorldTransform(HDC h, LPXFORM xform) {
  DC_OR(h, FALSE);
  if (!xform) return FALSE;
  *xform = dc.s.xform;
  return TRUE;
}
BOOL ModifyWorldTransform(HDC h, const XFORM *x, DWORD mode) {
  DC_OR(h, FALSE);
  if (dc.s.graphics != GM_ADVANCED) return FALSE;
  XFORM &m = dc.s.xform;
  // Handled before the null check because MWT_IDENTITY ignores `x`, which may be null.
  if (mode == MWT_IDENTITY) {
    m = {1, 0, 0, 1, 0, 0};
    return TRUE;
  }
  if (!x) return FALSE;
  // Left multiply applies x first, then the current transform.
  const XFORM a = mode == MWT_LEFTMULTIPLY ? *x : m, b = mode == MWT_LEFTMULTIPLY ? m : *x;
  if (mode != MWT_LEFTMULTIPLY && mode != MWT_RIGHTMULTIPLY) return FALSE;
  // Points are row vectors, so `a` acts before `b`. With a current shift of 10 and `x` doubling,
  // the left product takes 1 to 2 and then 12, and the right product takes it to 11 and then 22.
  m = {a.eM11 * b.eM11 + a.eM12 * b.eM21, a.eM11 * b.eM12 + a.eM12 * b.eM22,
       a.eM21 * b.eM11 + a.eM22 * b.eM21, a.eM21 * b.eM12 + a.eM22 * b.eM22,
       a.eDx * b.eM11 + a.eDy * b.eM21 + b.eDx, a.eDx * b.eM12 + a.eDy * b.eM22 + b.eDy};
  return TRUE;
}

BOOL LPtoDP(HDC h, LPPOINT points, int count) {
  DC_OR(h, FALSE);
  // Null points or a count of zero or less convert nothing and still return TRUE.
  for (int i = 0; points && i < count; ++i) {
    double x = points[i].x, y = points[i].y;
    dc.ToSurface(x, y);
    // ToSurface includes the DC's origin within its surface; device coordinates are relative to
    // that origin, so it comes off again. Halves round away from zero: 2.5 gives 3 and -2.5 gives
    // -3.
    points[i] = {LONG(std::lround(x - dc.origin.x)), LONG(std::lround(y - dc.origin.y))};
  }
  return TRUE;
}
BOOL DPtoLP(HDC h, LPPOINT points, int count) {
  DC_OR(h, FALSE);
  for (int i = 0; points && i < count; ++i) {
    // The reverse order of LPtoDP: the origin is added first, since ToLogical expects surface
    // coordinates.
    double x = points[i].x + dc.origin.x, y = points[i].y + dc.origin.y;
    dc.ToLogical(x, y);
    points[i] = {LONG(std::lround(x)), LONG(std::lround(y))};
  }
  return TRUE;
}

DWORD SetLayout(HDC h, DWORD layout) {
  DC_OR(h, GDI_ERROR);
  DWORD old = dc.s.layout;
  dc.s.layout = layout;  // recorded; mirrored output is not drawn
  return old;
}
DWORD GetLayout(HDC h) {
  DC_OR(h, GDI_ERROR);
  return dc.s.layout;
}
