// Monitor work areas, colour shades and vertical gradients.
#include "windows/winhelpers.h"

#include <cstdlib>
#include <vector>

// Answers where a window may be placed and does the colour arithmetic of shades and gradients. The
// functions share no state and can be called in any order. The gradient mixes each row's colour
// channel by channel, builds the visible part as a block of 32-bit pixels in memory and sends it
// to the device context in one call.
int GetMonitorWorkArea(RECT *area, int x, int y) {
  POINT point{x, y};
  MONITORINFO info{};
  info.cbSize = sizeof info;
  HMONITOR monitor = MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST);
  if (monitor && GetMonitorInfoW(monitor, &info)) {
    *area = info.rcWork;
    return 1;
  }
  if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, area, 0)) *area = RECT{0, 0, 0, 0};
  return 1;
}

COLORREF ShadeColor(COLORREF color, int amount) {
  int r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
  // The divisor is three channels times 100 percent. RGB(100, 150, 200) with amount 20 gives 450 *
  // 20 / 300 = 30, so the result is (130, 180, 230).
  int offset = MulDiv(r + g + b, std::abs(amount), 300);
  auto shade = [&](int channel) {
    int v = amount > 0 ? channel + offset : channel - offset;
    return v < 0 ? 0 : v > 255 ? 255 : v;
  };
  return RGB(shade(r), shade(g), shade(b));
}

namespace {

// One channel of the row `step` of `steps` (steps 0: a one-row area has the top colour).
int Between(int top, int bottom, int step, int steps) {
  return steps > 0 ? top + MulDiv(bottom - top, step, steps) : top;
}

}  // namespace

void FillVerticalGradientRect(HDC dc, const RECT *area, const RECT *clip, COLORREF top, COLORREF bottom) {
  RECT part{};
  if (!dc || !area || !clip || !IntersectRect(&part, area, clip)) return;
  int width = part.right - part.left, height = part.bottom - part.top;
  if (width <= 0 || height <= 0) return;
  // Counted over `area`, not the clipped part, so a partial repaint gets the same row colours as a
  // full one. With 11 rows there are 10 steps, and the last row is exactly `bottom`.
  int steps = area->bottom - area->top - 1;
  std::vector<DWORD> pixels(size_t(width) * size_t(height));
  for (int row = 0; row < height; ++row) {
    int step = part.top + row - area->top;
    // A 32-bit DIB pixel keeps blue in its low byte while a COLORREF keeps red there, so the
    // channels are placed in reverse order.
    DWORD pixel = DWORD(Between(GetRValue(top), GetRValue(bottom), step, steps)) << 16 |
                  DWORD(Between(GetGValue(top), GetGValue(bottom), step, steps)) << 8 |
                  DWORD(Between(GetBValue(top), GetBValue(bottom), step, steps));
    for (int x = 0; x < width; ++x) pixels[size_t(row) * size_t(width) + size_t(x)] = pixel;
  }
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  SetDIBitsToDevice(dc, part.left, part.top, DWORD(width), DWORD(height), 0, 0, 0, UINT(height), pixels.data(), &info,
                    DIB_RGB_COLORS);
}
