// Helpers of the GDI tests: memory DCs on 32-bit DIB sections and pixel access.
#pragma once
#include <memory>
#include <string>
#include <win32/win32.h>

namespace gditest {

// A memory DC with a top-down 32-bpp DIB section selected, filled white.
class Canvas {
 public:
  Canvas(int width, int height) : width_(width), height_(height) {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void **>(&bits_), nullptr, 0);
    old_ = SelectObject(dc_, bitmap_);
    RECT all{0, 0, width, height};
    FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  ~Canvas() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  Canvas(const Canvas &) = delete;
  Canvas &operator=(const Canvas &) = delete;
  HDC dc() const { return dc_; }
  HBITMAP bitmap() const { return bitmap_; }
  // The colour at (x, y) as COLORREF, read from the bits themselves.
  COLORREF At(int x, int y) const {
    uint32_t p = bits_[size_t(y) * width_ + x];
    return RGB((p >> 16) & 255, (p >> 8) & 255, p & 255);
  }
  uint32_t Raw(int x, int y) const { return bits_[size_t(y) * width_ + x]; }
  uint32_t *bits() const { return bits_; }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  int width_, height_;
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
  uint32_t *bits_ = nullptr;
};

inline LOGFONTW Font(const char16_t *face, LONG height, LONG weight = FW_NORMAL) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = face[i];
  return lf;
}

}  // namespace gditest
