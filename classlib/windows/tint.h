// Tinting a rectangle of a device context with a colour and horizontal gradient fills,
// both through device-independent bitmaps and a module-wide blend table.
#pragma once
#include <cstdint>
#include <win32/win32.h>

// Bytes per row of a DIB: rows are DWORD-aligned.
uint32_t DibStride(int width, int bitsPerPixel);

// Builds the product table once (first byte 23 until it is built).
void BuildBlendTable();

// keep/255 of the channel plus (255-keep)/255 of the tint, from the table, capped at 255.
uint8_t BlendChannel(uint8_t channel, uint8_t tint, uint8_t keep);

// Blend every pixel of a bottom-up BI_RGB DIB with `color`; the padding of each row and the
// fourth byte of 32-bit pixels stay as they are.
void TintDib24(uint8_t *pixels, int width, int height, COLORREF color, uint8_t keep);
void TintDib32(uint8_t *pixels, int width, int height, COLORREF color, uint8_t keep);

// Blends the rectangle of the DC with `color`, keeping keep/255 of the original. Devices of
// fewer than 24 bits per pixel are left alone.
void TintRect(HDC dc, const RECT *rect, COLORREF color, uint8_t keep);

// Fills area ∩ clip with a left-to-right gradient over the whole width of `area`: its left
// column in `left`, its right column in `right` (a one-pixel-wide area takes `left`).
void FillHorizontalGradientRect(HDC dc, const RECT *area, const RECT *clip, COLORREF left, COLORREF right);
