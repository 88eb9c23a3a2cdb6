// The 3-D face of a round arrow button: edges, a gradient and a chevron pointing up, down,
// left or right, drawn at double size and shrunk for small buttons.
#pragma once
#include <win32/win32.h>

// Style bits of the button.
constexpr DWORD ARROW_DIRECTION = 0x00FF;  // 0 up, 1 down, 2 left, 3 right; others: no gradient, no arrow
constexpr DWORD ARROW_DISABLED = 0x0100;
constexpr DWORD ARROW_PRESSED = 0x0200;
constexpr DWORD ARROW_FLAT = 0x4000;
constexpr DWORD ARROW_ACROSS = 0x10000;  // turns the gradient across the arrow

struct ARROW_BUTTON_STYLE {
  COLORREF face, arrow, light, dark, highlight, shadow;
  DWORD style;
};

// Fills the style from the system colours and draws the button into the rectangle less 1
// pixel: directly with one edge when its smaller side is above 48 pixels, else at double
// size with two edges into a memory bitmap shrunk onto the device context.
void DrawRoundButton(HDC dc, const RECT *rect, DWORD style);
// Edges (unless flat or pressed), the gradient and the arrow of the style in the rectangle.
void DrawArrowButtonFace(HDC dc, const ARROW_BUTTON_STYLE *style, const RECT *rect, int edges);
