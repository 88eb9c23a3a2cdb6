// Drawing images: transparent or over a background, blended for selection and focus, the mask
// alone, overlays on top.
#include <algorithm>

#include "commctl/imagelist/list.h"

using namespace qv::commctl::imagelist;

namespace {

// Draws list images by shading them pixel by pixel into a temporary bitmap and blending that onto
// the target. ImageList_DrawEx checks its arguments under the list lock, LookFor boils colours and
// style down to this record, and Paint applies Shade to each pixel before AlphaBlend. An overlay
// is a second run along the same path over the first. The lock is held until drawing ends, since
// Paint reads the list's pixels directly.
struct Look {
  bool transparent;      // masked pixels let the destination show
  COLORREF background;   // fills masked pixels when not transparent
  bool maskOnly;         // ILD_MASK: black where opaque, white where transparent
  bool imageOnly;        // ILD_IMAGE: the mask is ignored
  int blend;             // percent of the blend colour: 0, 25 or 50
  COLORREF blendColor;   // CLR_NONE: fade into the destination instead
};

// Pixels hold red at bit 16 and blue at bit 0, a COLORREF the other way round, hence the two
// shifts. A channel of 200 mixed with 100 at 25 percent gives 175. Alpha is kept.
uint32_t Mix(uint32_t p, COLORREF c, int percent) {
  auto chan = [&](int shift, int cshift) {
    int a = int((p >> shift) & 255), b = int((c >> cshift) & 255);
    return uint32_t((a * (100 - percent) + b * percent) / 100) << shift;
  };
  return (p & 0xFF000000u) | chan(16, 0) | chan(8, 8) | chan(0, 16);
}

uint32_t FromColor(COLORREF c) {
  return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// The pixel as drawn, premultiplied for AlphaBlend.
uint32_t Shade(uint32_t p, bool masked, const Look &look) {
  // The order matters: the mask-only view wins over everything, and ignoring the mask must come
  // before masked pixels are answered.
  if (look.maskOnly) return masked ? 0xFFFFFFFFu : 0xFF000000u;
  if (look.imageOnly) masked = false, p |= 0xFF000000u;
  if (masked) return look.transparent ? 0 : FromColor(look.background);
  if (look.blend && look.blendColor != CLR_NONE) p = Mix(p, look.blendColor, look.blend);
  uint32_t a = p >> 24;
  // Without a blend colour the pixel gives up alpha instead: 255 at 50 percent becomes 127.
  if (look.blend && look.blendColor == CLR_NONE) a = a * uint32_t(100 - look.blend) / 100;
  // AlphaBlend expects colour channels already multiplied by alpha: 200 at alpha 128 becomes 100.
  auto pre = [&](int shift) { return (((p >> shift) & 255) * a / 255) << shift; };
  return (a << 24) | pre(16) | pre(8) | pre(0);
}

// Needs a valid index and w and h no larger than the list's image size; beyond that, the offsets
// would run into the next row or image.
bool Paint(const _IMAGELIST &list, int index, HDC dc, int x, int y, int w, int h, const Look &look) {
  uint32_t *bits = nullptr;
  HBITMAP dib = MakeDib(w, h, &bits);
  if (!dib) return false;
  size_t base = list.Area() * size_t(index);
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col) {
      size_t at = base + size_t(row) * size_t(list.cx) + size_t(col);
      bits[size_t(row) * size_t(w) + size_t(col)] = Shade(list.pixels[at], list.masks[at], look);
    }
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, dib);
  BOOL ok = AlphaBlend(dc, x, y, w, h, memory, 0, 0, w, h, BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
  SelectObject(memory, old);
  DeleteDC(memory);
  DeleteObject(dib);
  return ok;
}

Look LookFor(const _IMAGELIST &list, COLORREF background, COLORREF foreground, UINT style) {
  Look look{};
  // Resolved first, so that a list whose own background is CLR_NONE also counts as transparent.
  if (background == CLR_DEFAULT) background = list.background;
  look.transparent = (style & ILD_TRANSPARENT) || background == CLR_NONE;
  look.background = background;
  look.maskOnly = style & ILD_MASK;
  // A list without a mask is drawn fully opaque, whatever alpha its pixels hold.
  look.imageOnly = (style & ILD_IMAGE) || !list.HasMask();
  look.blend = (style & ILD_BLEND50) ? 50 : (style & ILD_BLEND25) ? 25 : 0;
  look.blendColor = foreground == CLR_DEFAULT ? GetSysColor(COLOR_HIGHLIGHT) : foreground;
  return look;
}

}  // namespace

BOOL ImageList_DrawEx(HIMAGELIST handle, int index, HDC dc, int x, int y, int dx, int dy, COLORREF background,
                      COLORREF foreground, UINT style) {
  try {
    std::lock_guard guard(Lock());
    _IMAGELIST *list = Lookup(handle);
    if (!list || !dc || index < 0 || index >= list->count) return FALSE;
    // Zero or negative sizes mean the full image; larger ones are cut to it, never stretched.
    int w = dx > 0 ? std::min(dx, list->cx) : list->cx, h = dy > 0 ? std::min(dy, list->cy) : list->cy;
    if (!Paint(*list, index, dc, x, y, w, h, LookFor(*list, background, foreground, style))) return FALSE;
    // Overlay numbers count from 1 and 0 means none: style 0x0200 is overlay 2, kept in
    // overlays[1].
    int overlay = int((style & ILD_OVERLAYMASK) >> 8);
    if (overlay < 1 || style & ILD_MASK) return TRUE;
    int image = list->overlays[size_t(overlay - 1)];
    if (image < 0) return TRUE;
    // CLR_NONE lets the image below show around the overlay, and the blend bits carry over so that
    // both are tinted alike.
    Look over = LookFor(*list, CLR_NONE, foreground, ILD_TRANSPARENT | (style & (ILD_BLEND25 | ILD_BLEND50)));
    return Paint(*list, image, dc, x, y, w, h, over);
  } catch (const std::bad_alloc &) {
    return FALSE;
  }
}

BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style) {
  return ImageList_DrawEx(list, index, dc, x, y, 0, 0, CLR_DEFAULT, CLR_DEFAULT, style);
}
