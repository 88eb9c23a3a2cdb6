// Icons and cursors: a colour image (premultiplied BGRA) and a monochrome AND mask.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "gdi/objects.h"

namespace qv::gdi {

class Icon : public GdiObject {
 public:
  static bool Accepts(Kind k) { return k == Kind::Icon; }
  Kind GetKind() const override { return Kind::Icon; }
  bool is_icon = true;
  bool shared = false;  // LR_SHARED and system icons: DestroyIcon leaves them alone
  bool has_alpha = false;
  int width = 0, height = 0;
  POINT hotspot{0, 0};
  std::shared_ptr<Surface> color;  // null for monochrome icons
  std::shared_ptr<Surface> mask;   // white = transparent; twice the height for monochrome icons
};

HICON InsertIcon(std::shared_ptr<Icon> icon);
// Builds an icon from one image of a .ico/.cur file or an RT_ICON/RT_CURSOR resource
// (PNG or DIB with its AND mask), scaled to cx x cy when those are non-zero.
std::shared_ptr<Icon> IconFromImage(const uint8_t *bits, size_t size, bool is_icon, int cx, int cy);
// An icon's or cursor's pixels at its own size as 0xAARRGGBB, row by row: straight alpha,
// or premultiplied when asked; icons without alpha are opaque where their mask shows them.
struct IconPixels {
  int width = 0, height = 0;
  POINT hotspot{0, 0};
  std::vector<uint32_t> pixels;
};
bool IconArgb(HICON icon, bool premultiplied, IconPixels &out);
// The icon's image at its own size as a PNG file's bytes (straight alpha); false when the
// handle is no icon or encoding failed.
bool IconPng(HICON icon, std::string &png);
// Index of the best entry of an icon directory for the wanted size, or -1.
int BestEntry(const uint8_t *dir, size_t size, bool resource, int cx, int cy);

}  // namespace qv::gdi
