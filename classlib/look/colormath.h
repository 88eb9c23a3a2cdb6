// Colour arithmetic of the looks on COLORREF values (0x00BBGGRR). Every channel that a
// computation takes outside 0..255 is clamped; results have 0 in bits 24 to 31.
#pragma once
#include <win32/gdi.h>

namespace look {

// a * b / c rounded to the nearest integer, halves away from zero, in 64 bits; 0 for c = 0.
long long MulDivRound(long long a, long long b, long long c);
// A double to an int: truncated toward zero, saturated at the int range, NaN as 0.
int SaturateToInt(double value);

COLORREF Shade(COLORREF color, int percent);
// The headroom is min(smallest channel, 255 - largest channel); with byBlue the built-in
// object's form, min(smallest channel, 255 - blue).
COLORREF Saturate(COLORREF color, int saturation, int lightness, bool byBlue = false);
COLORREF Blend(COLORREF first, COLORREF second, int percent);
// Each channel (b * w + a * (255 - w)) / 255 with the weight held to 0..255.
COLORREF Mix(COLORREF a, COLORREF b, int weight);
// The weight of a fraction: trunc(f * 255).
inline int WeightOf(double fraction) { return SaturateToInt(fraction * 255.0); }
COLORREF Scale(COLORREF color, double factor);
// The contrast ratio of two colours by their relative luminance (sRGB): 1 to 21.
double ContrastRatio(COLORREF a, COLORREF b);
// The text colour, darkened (or, on a dark background, lightened) step by step until it
// stands out from the background by at least the ratio.
COLORREF Readable(COLORREF text, COLORREF background, double ratio);

}  // namespace look
