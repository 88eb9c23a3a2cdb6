// Colour arithmetic with clamped channels.
#include "colormath.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace look {
namespace {

// Computes colours channel by channel: a COLORREF is split into red, green and blue, the
// arithmetic runs in wider types, and Pack clamps the results and joins them again. Shade,
// Saturate and Scale change one colour, while Blend and Mix combine two. Readable repeats Blend
// until ContrastRatio is high enough.
int Channel(COLORREF color, int shift) { return static_cast<int>((color >> shift) & 0xFF); }

int Clamp255(long long v) { return static_cast<int>(std::clamp<long long>(v, 0, 255)); }

COLORREF Pack(long long r, long long g, long long b) {
  return static_cast<COLORREF>(Clamp255(r) | (Clamp255(g) << 8) | (Clamp255(b) << 16));
}

template <class F>
COLORREF PerChannel(COLORREF color, F f) {
  return Pack(f(Channel(color, 0)), f(Channel(color, 8)), f(Channel(color, 16)));
}

}  // namespace

long long MulDivRound(long long a, long long b, long long c) {
  if (c == 0) return 0;
  // Callers keep |a|, |b| below 2^31, so the product fits.
  long long product = a * b;
  // The sign is set aside so that adding half the divisor rounds both directions alike: 5 / 2
  // gives 3 and -5 / 2 gives -3.
  bool negative = (product < 0) != (c < 0);
  unsigned long long magnitude = product < 0 ? 0ull - static_cast<unsigned long long>(product) : product;
  unsigned long long by = c < 0 ? 0ull - static_cast<unsigned long long>(c) : c;
  long long quotient = static_cast<long long>((magnitude + by / 2) / by);
  return negative ? -quotient : quotient;
}

int SaturateToInt(double value) {
  // NaN fails both range comparisons below, and converting it or an out-of-range double to int is
  // undefined, so these tests come before the cast.
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(value);
}

COLORREF Shade(COLORREF color, int percent) {
  long long p = percent;
  // A negative percentage removes a share of the channel, a positive one adds a share of its
  // distance to 255. Channel 100 becomes 80 at -20 and 131 at 20.
  if (p < 0) return PerChannel(color, [p](int v) { return v - MulDivRound(v, -p, 100); });
  if (p > 0) return PerChannel(color, [p](int v) { return v + MulDivRound(255 - v, p, 100); });
  return color & 0x00FFFFFF;
}

COLORREF Saturate(COLORREF color, int saturation, int lightness, bool byBlue) {
  int r = Channel(color, 0), g = Channel(color, 8), b = Channel(color, 16);
  int mean = (r + g + b) / 3;
  int headroom = std::min(std::min({r, g, b}), 255 - (byBlue ? b : std::max({r, g, b})));
  COLORREF saturated = color & 0x00FFFFFF;
  // Without headroom the division is skipped and the lightness alone applies. Otherwise the mean
  // is at least the headroom, so the whole-number quotient is 1 or more. Channels 100, 150, 200
  // have mean 150 and headroom 55; a saturation of 40 gives the factor 2 * 40 = 80, and they
  // become 110, 150, 190.
  if (headroom > 0) {
    long long factor = static_cast<long long>(mean / headroom) * saturation;
    saturated = PerChannel(color, [&](int v) { return mean + MulDivRound(v - mean, factor, 100); });
  }
  return Shade(saturated, lightness);
}

COLORREF Blend(COLORREF first, COLORREF second, int percent) {
  long long p = percent;
  auto channel = [&](int shift) {
    long long a = Channel(first, shift), b = Channel(second, shift);
    // The percentage is not limited: 0 gives the first colour, 100 the second, and values beyond
    // go past them until Pack clamps.
    return a + MulDivRound(b - a, p, 100);
  };
  return Pack(channel(0), channel(8), channel(16));
}

COLORREF Mix(COLORREF a, COLORREF b, int weight) {
  long long w = std::clamp(weight, 0, 255);
  auto channel = [&](int shift) { return (Channel(b, shift) * w + Channel(a, shift) * (255 - w)) / 255; };
  return Pack(channel(0), channel(8), channel(16));
}

COLORREF Scale(COLORREF color, double factor) {
  return PerChannel(color, [factor](int v) { return static_cast<long long>(SaturateToInt(v * factor)); });
}

namespace {
double Linear(int channel) {
  const double c = channel / 255.0;
  // The luminance weights apply to linear light, so the sRGB curve is undone first.
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double Luminance(COLORREF c) {
  return 0.2126 * Linear(GetRValue(c)) + 0.7152 * Linear(GetGValue(c)) + 0.0722 * Linear(GetBValue(c));
}
}  // namespace

double ContrastRatio(COLORREF a, COLORREF b) {
  const double x = Luminance(a), y = Luminance(b);
  // The added 0.05 keeps black from causing a division by zero; white on black gives 1.05 / 0.05 =
  // 21.
  return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

COLORREF Readable(COLORREF text, COLORREF background, double ratio) {
  // Near a luminance of 0.18 black and white contrast about equally with the background, roughly
  // 4.6 each, so this picks the stronger direction.
  const COLORREF toward = Luminance(background) > 0.18 ? RGB(0, 0, 0) : RGB(255, 255, 255);
  for (int step = 0; step < 20 && ContrastRatio(text, background) < ratio; ++step) text = Blend(text, toward, 15);
  // Blend stalls close to the goal, as a distance of 3 times 15 percent rounds to 0. Full black or
  // white is then the last resort, even when the ratio is out of reach for it too.
  return ContrastRatio(text, background) < ratio ? toward : text;
}

}  // namespace look
