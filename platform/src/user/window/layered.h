// The pictures of layered windows, composited into window captures.
#pragma once
#include <cstdint>
#include <win32/types.h>

namespace qv::user {

// Blends the pictures of visible layered windows that meet `screen` over `rows` (one
// 0xAARRGGBB row per line of `screen`, stride in pixels).
void CompositeLayeredWindows(uint32_t *pixels, int stride, const RECT &screen, HWND except);

}  // namespace qv::user
