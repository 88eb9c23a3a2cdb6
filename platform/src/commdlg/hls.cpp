// Conversions between RGB and the colour dialog's hue/luminosity/saturation scales.
#include "commdlg/hls.h"

#include <algorithm>
#include <cmath>

#include <win32/gdi.h>

namespace qv::commdlg {
namespace {

constexpr double kHueMax = 240.0, kScale = 240.0;

double Channel(double m1, double m2, double hue) {
  if (hue < 0) hue += 1;
  if (hue > 1) hue -= 1;
  if (hue * 6 < 1) return m1 + (m2 - m1) * hue * 6;
  if (hue * 2 < 1) return m2;
  if (hue * 3 < 2) return m1 + (m2 - m1) * (2.0 / 3 - hue) * 6;
  return m1;
}

int Byte(double v) { return std::clamp(static_cast<int>(std::lround(v * 255)), 0, 255); }

}  // namespace

Hls ToHls(COLORREF color) {
  double r = GetRValue(color) / 255.0, g = GetGValue(color) / 255.0, b = GetBValue(color) / 255.0;
  double hi = std::max({r, g, b}), lo = std::min({r, g, b});
  double l = (hi + lo) / 2, h = 0, s = 0;
  if (hi != lo) {
    double delta = hi - lo;
    s = l < 0.5 ? delta / (hi + lo) : delta / (2 - hi - lo);
    if (r == hi)
      h = (g - b) / delta;
    else if (g == hi)
      h = 2 + (b - r) / delta;
    else
      h = 4 + (r - g) / delta;
    h /= 6;
    if (h < 0) h += 1;
  }
  int hue = static_cast<int>(std::lround(h * kHueMax)) % 240;
  return {hue, static_cast<int>(std::lround(l * kScale)), static_cast<int>(std::lround(s * kScale))};
}

COLORREF FromHls(Hls hls) {
  double h = hls.hue / kHueMax, l = hls.luminosity / kScale, s = hls.saturation / kScale;
  if (s == 0) return RGB(Byte(l), Byte(l), Byte(l));
  double m2 = l <= 0.5 ? l * (1 + s) : l + s - l * s, m1 = 2 * l - m2;
  return RGB(Byte(Channel(m1, m2, h + 1.0 / 3)), Byte(Channel(m1, m2, h)), Byte(Channel(m1, m2, h - 1.0 / 3)));
}

}  // namespace qv::commdlg
