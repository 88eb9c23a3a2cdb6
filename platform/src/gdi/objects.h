// The drawing objects: bitmaps, pens, brushes, palettes and fonts.
#pragma once
#include <memory>
#include <vector>

#include "gdi/dib.h"
#include "gdi/object.h"
#include "gdi/surface.h"

namespace qv::gdi {

class FontFace;

// A bitmap draws through a 32-bit Surface. 32-bpp BGRX DIB sections and colour DDBs are that
// surface; other layouts keep their own bits and convert around every use ("shadowed").
class Bitmap : public GdiObject {
 public:
  static bool Accepts(Kind k) { return k == Kind::Bitmap; }
  Kind GetKind() const override { return Kind::Bitmap; }
  static std::shared_ptr<Bitmap> CreateDdb(int width, int height, int bpp);  // bpp 1 or 32
  static std::shared_ptr<Bitmap> CreateDib(const DibFormat &format);

  int Width() const { return format.width; }
  int Height() const { return format.height; }
  bool Mono() const { return !is_dib && format.bpp == 1; }
  // Brings the surface up to date with the bits / the bits with the surface.
  void Load();
  void Store();
  int WidthBytes() const;

  DibFormat format;
  bool is_dib = false;
  bool shadowed = false;
  bool native_changed = true;
  uint8_t *bits = nullptr;  // the layout's memory (row order per format.top_down)
  std::vector<uint32_t> storage;
  std::unique_ptr<Surface> surface;
  int selected = 0;  // how many DCs hold it
};

struct Dash {
  std::vector<int> pattern;  // on/off lengths in pixels; empty is solid
};

class Pen : public GdiObject {
 public:
  static bool Accepts(Kind k) { return k == Kind::Pen || k == Kind::ExtPen; }
  Kind GetKind() const override { return ext ? Kind::ExtPen : Kind::Pen; }
  UINT style = PS_SOLID;  // full style word
  int width = 1;
  COLORREF color = 0;
  bool ext = false;
  bool dc_pen = false;  // the DC_PEN stock object takes the DC's pen colour
  LOGBRUSH brush{BS_SOLID, 0, 0};
  std::vector<DWORD> user_style;
  int Kind_() const { return int(style & PS_STYLE_MASK); }
  bool Null() const { return Kind_() == PS_NULL; }
};

class Brush : public GdiObject {
 public:
  static bool Accepts(Kind k) { return k == Kind::Brush; }
  Kind GetKind() const override { return Kind::Brush; }
  UINT style = BS_SOLID;
  COLORREF color = 0;
  ULONG_PTR hatch = 0;
  bool dc_brush = false;
  bool mono_pattern = false;  // a 1-bpp pattern paints with the DC's text and background colours
  std::shared_ptr<Surface> pattern;
  HBITMAP pattern_handle = nullptr;  // what GetObjectW reports for BS_PATTERN
};

class Palette : public GdiObject {
 public:
  static bool Accepts(Kind k) { return k == Kind::Palette; }
  Kind GetKind() const override { return Kind::Palette; }
  std::vector<PALETTEENTRY> entries;
};

class Font : public GdiObject {
 public:
  static bool Accepts(Kind k) { return k == Kind::Font; }
  Kind GetKind() const override { return Kind::Font; }
  LOGFONTW log{};
  // The realized face; resolved on first use and shared between fonts of equal description.
  std::shared_ptr<FontFace> Face();

 private:
  std::shared_ptr<FontFace> face_;
};

// Resolved fill of one operation: a colour, or a tile repeated from the brush origin.
struct Paint {
  bool none = true;
  bool solid = true;
  uint32_t color = 0;
  int tile_w = 0, tile_h = 0;
  std::vector<uint32_t> tile;
  std::vector<uint8_t> opaque;  // per tile pixel: hatch gaps are see-through in TRANSPARENT mode
  POINT origin{0, 0};
  bool Transparent() const { return !solid && !opaque.empty(); }
  uint32_t At(int x, int y) const {
    if (solid) return color;
    int tx = ((x - origin.x) % tile_w + tile_w) % tile_w, ty = ((y - origin.y) % tile_h + tile_h) % tile_h;
    return tile[size_t(ty) * tile_w + tx];
  }
  bool OpaqueAt(int x, int y) const {
    if (solid || opaque.empty()) return true;
    int tx = ((x - origin.x) % tile_w + tile_w) % tile_w, ty = ((y - origin.y) % tile_h + tile_h) % tile_h;
    return opaque[size_t(ty) * tile_w + tx] != 0;
  }
};

// Stock objects and the default 1x1 bitmap of memory DCs.
HGDIOBJ Stock(int index);
HBITMAP DefaultBitmap();

}  // namespace qv::gdi
