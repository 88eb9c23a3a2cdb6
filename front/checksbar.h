// The checks toolbar's plate: a rounded, shaded plate behind the toolbar band, drawn once at
// three times the size and scaled down with smoothing; and the band's fixed track size.
#pragma once
#include <win32/win32.h>
#include "image/dib.h"

// The plate drawing into rectangle `plate` at scale numerator / denominator.
void DrawChecksPlate(HDC dc, const RECT &plate, int numerator, int denominator);
// The checks toolbar's background over `area` within `clip`: solid in `bottom` when both
// colours are equal, else a vertical gradient from `top` to `bottom`.
void FillChecksBackground(HDC dc, const RECT &area, const RECT &clip, COLORREF top, COLORREF bottom);
// The rectangle the plate takes in an area of (content + margins): the area inset by half of
// each margin, times `scale`.
RECT ChecksPlateRect(SIZE content, const RECT &margins, int scale);
// The pre-drawn plate for a band content size: false (the plate empty) when it cannot be made.
bool MakeChecksPlate(CDib &plate, SIZE content, const RECT &margins, COLORREF top, COLORREF bottom);
// The fixed track size of the checks toolbar: the band's content plus the border-and-margin
// sizes on each side.
SIZE ChecksTrackSize(SIZE content, const RECT &borderAndMargin);
