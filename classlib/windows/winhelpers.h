// Placement and colour helpers shared by the window classes: monitor work areas, shades of
// a colour and vertical gradients.
#pragma once
#include <win32/win32.h>

// The work area of the monitor nearest to (x, y); the primary work area when that cannot be
// asked. Always 1.
int GetMonitorWorkArea(RECT *area, int x, int y);

// The colour lightened (amount > 0) or darkened (amount < 0) by amount percent of its mean
// brightness, each channel clamped to 0..255.
COLORREF ShadeColor(COLORREF color, int amount);

// Fills the part of `area` inside `clip` with a vertical gradient over the whole height of
// `area`: the top row in `top`, the bottom row in `bottom`.
void FillVerticalGradientRect(HDC dc, const RECT *area, const RECT *clip, COLORREF top, COLORREF bottom);
