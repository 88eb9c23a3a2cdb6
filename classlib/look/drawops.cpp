// Drawing of the default look: edges in bands, solid fills, gradients through a DIB
// (blended over the device when translucent) and gradients through several stops.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include "colormath.h"
#include "drawdefault.h"
#include "drawtables.h"

namespace {

// Paints the basic shapes of the look onto the device context and clip area that BeginDraw stored.
// Solid shapes, borders included, end in FillArea, while gradients are computed into a 32-bit
// pixel buffer for the visible part only and go out through PutPixels. That method copies opaque
// pixels straight to the device and sends translucent ones through AlphaBlendBits, which mixes
// them with what is already there. The multi-stop gradients are chains of two-colour ones. Without
// a device context the fills and gradients fail with E_FAIL.
uint8_t g_blend[256][256];
// Guards the filling of the table, so threads that draw at the same time build it once and see it
// complete.
std::once_flag g_blendOnce;

// One channel of a gradient at `offset` of `length` pixels.
int GradientChannel(int first, int second, long long offset, long long length) {
  // A single pixel has no distance to spread over, and length - 1 would be a zero divisor.
  if (length <= 1) return first;
  // Dividing by length - 1 makes the last pixel exactly the second colour. From 0 to 100 over 5
  // pixels, offset 2 gives 100 * 2 / 4 = 50.
  return static_cast<int>(first + look::MulDivRound(second - first, offset, length - 1));
}

// A COLORREF keeps red in the low byte, a DIB pixel keeps blue there, so the channels swap places:
// 0x000000FF turns into 0x00FF0000.
DWORD GradientPixel(COLORREF first, COLORREF second, long long offset, long long length) {
  int r = GradientChannel(first & 0xFF, second & 0xFF, offset, length);
  int g = GradientChannel((first >> 8) & 0xFF, (second >> 8) & 0xFF, offset, length);
  int b = GradientChannel((first >> 16) & 0xFF, (second >> 16) & 0xFF, offset, length);
  return (static_cast<DWORD>(r) << 16) | (static_cast<DWORD>(g) << 8) | static_cast<DWORD>(b);
}

BITMAPINFO DibInfo(int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // A positive height makes the bitmap bottom-up, which DrawGradientVert relies on. At 32 bits a
  // pixel, rows need no padding and the buffer can be indexed as width * height.
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

}  // namespace

namespace look {

// Row i holds each channel value scaled by i / 255, rounded down: [128][200] is 25600 / 255, so
// 100. It spares the blending loop its divisions.
const uint8_t (*BlendTable())[256] {
  std::call_once(g_blendOnce, [] {
    for (int i = 0; i < 256; ++i)
      for (int j = 0; j < 256; ++j) g_blend[i][j] = static_cast<uint8_t>(i * j / 255);
  });
  return g_blend;
}

}  // namespace look

HRESULT iDrawFrameDefault::DrawRoundFrame(const RECT *rect, int corner, COLORREF color) {
  if (!rect) return E_POINTER;
  if (!dc) return E_FAIL;
  HPEN pen = CreatePen(PS_SOLID, 0, color);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  // The null brush leaves the inside of the frame as it was.
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  RoundRect(dc, rect->left, rect->top, rect->right, rect->bottom, corner, corner);
  // The old objects go back in before the pen is deleted, because GDI doesn't delete a pen that is
  // still selected.
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
  return S_OK;
}

// Each band narrows the rectangle before the next is drawn, so bands never overlap and the caller
// gets back the inner area. For 0,0,10,10 with width 1 and all sides, left takes the full height,
// top starts at x 1, right starts at y 1, bottom runs from x 1 to 9, and 1,1,9,9 remains.
HRESULT iDrawFrameDefault::DrawBands(RECT *rect, int width, COLORREF left, COLORREF top, COLORREF right,
                                     COLORREF bottom, BYTE alpha, UINT sides) {
  if (!rect) return E_POINTER;
  RECT &r = *rect;
  if (sides & 1) {
    FillArea(r.left, r.top, width, r.bottom - r.top, left, alpha);
    r.left += width;
  }
  if (sides & 2) {
    FillArea(r.left, r.top, r.right - r.left, width, top, alpha);
    r.top += width;
  }
  if (sides & 4) {
    FillArea(r.right - width, r.top, width, r.bottom - r.top, right, alpha);
    r.right -= width;
  }
  if (sides & 8) {
    FillArea(r.left, r.bottom - width, r.right - r.left, width, bottom, alpha);
    r.bottom -= width;
  }
  return S_OK;
}

// Draws up to two one-pixel rings and then, if asked, the inside. Bits 1 and 2 choose the outer
// ring and 4 and 8 the inner one; the lower bit of a pair wins if both are set. DrawBands shrinks
// the working copy, so the second ring falls inside the first.
HRESULT iDrawFrameDefault::DrawBorder(RECT *rect, UINT edges, UINT flags) {
  if (!rect) return E_POINTER;
  RECT work = *rect;
  // QVLook's looks draw the rings on the sides the style names; the built-in object on all four.
  UINT sides = lookForm ? flags & 0xF : 0xF;
  // With this flag the left and top bands take the colour of the right and bottom ones, so each
  // ring is a single colour.
  bool mono = (flags & 0x8000) != 0;
  if (edges & 1) {
    DrawBands(&work, 1, GetColor(mono ? 28 : 27), GetColor(mono ? 28 : 27), GetColor(28), GetColor(28), 255, sides);
  } else if (edges & 2) {
    DrawBands(&work, 1, GetColor(mono ? 25 : 26), GetColor(mono ? 25 : 26), GetColor(25), GetColor(25), 255, sides);
  }
  if (edges & 4) {
    DrawBands(&work, 1, GetColor(mono ? 26 : 25), GetColor(mono ? 26 : 25), GetColor(26), GetColor(26), 255, sides);
  } else if (edges & 8) {
    DrawBands(&work, 1, GetColor(mono ? 27 : 28), GetColor(mono ? 27 : 28), GetColor(27), GetColor(27), 255, sides);
  }
  if (flags & 0x800) {
    if (flags & 0x4000) {
      FillRect(&work, GetColor(15), 255);
    } else {
      UINT low = edges & 0xF;
      // True for the edge values 2, 8 and 9, which run the gradient from colour 6 to 5; the others
      // run from 5 to 6.
      bool darkFirst = low == 2 || ((edges & 8) && low <= 9);
      COLORREF a = GetColor(darkFirst ? 6 : 5), b = GetColor(darkFirst ? 5 : 6);
      if (flags & 0x10000)
        DrawGradient(&work, a, b, 255);
      else
        DrawGradientVert(&work, a, b, 255);
    }
  }
  // Only with this flag does the caller's rectangle shrink to the area inside the rings.
  if (flags & 0x2000) *rect = work;
  return S_OK;
}

HRESULT iDrawFrameDefault::FillRect(const RECT *rect, COLORREF color, BYTE alpha) {
  if (!rect) return E_POINTER;
  return FillArea(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, color, alpha);
}

// The alpha has no effect here: the fill is opaque. FillRect and DrawBands both end in this
// virtual method, so an override changes them as well.
HRESULT iDrawFrameDefault::FillArea(int x, int y, int width, int height, COLORREF color, BYTE) {
  if (!dc) return E_FAIL;
  HBRUSH brush = CreateSolidBrush(color);
  HGDIOBJ old = SelectObject(dc, brush);
  PatBlt(dc, x, y, width, height, PATCOPY);
  SelectObject(dc, old);
  DeleteObject(brush);
  return S_OK;
}

HRESULT iDrawFrameDefault::DrawGradient(const RECT *rect, COLORREF first, COLORREF second, BYTE alpha) {
  if (!rect || !dc) return E_FAIL;
  RECT area;
  // An empty intersection counts as success. Past this point width and height are at least 1.
  if (!IntersectRect(&area, rect, &clip)) return S_OK;
  long long width = static_cast<long long>(area.right) - area.left;
  long long height = static_cast<long long>(area.bottom) - area.top;
  long long full = static_cast<long long>(rect->right) - rect->left;
  std::unique_ptr<DWORD[]> pixels(new (std::nothrow) DWORD[width * height]);
  if (!pixels) return E_OUTOFMEMORY;
  // Offsets count from the edge of the whole rectangle, not of the clipped area, so a partial
  // repaint matches what is already on screen. With a rectangle from 0 to 100 clipped at 40, the
  // first pixel is number 40 of 100.
  for (long long x = 0; x < width; ++x)
    pixels[x] = GradientPixel(first, second, area.left + x - rect->left, full);
  // Colour changes only along x, so the first row is simply repeated.
  for (long long y = 1; y < height; ++y) std::copy_n(pixels.get(), width, pixels.get() + y * width);
  return PutPixels(area, pixels.get(), alpha);
}

HRESULT iDrawFrameDefault::DrawGradientVert(const RECT *rect, COLORREF first, COLORREF second, BYTE alpha) {
  if (!rect || !dc) return E_FAIL;
  RECT area;
  if (!IntersectRect(&area, rect, &clip)) return S_OK;
  long long width = static_cast<long long>(area.right) - area.left;
  long long height = static_cast<long long>(area.bottom) - area.top;
  long long full = static_cast<long long>(rect->bottom) - rect->top;
  std::unique_ptr<DWORD[]> pixels(new (std::nothrow) DWORD[width * height]);
  if (!pixels) return E_OUTOFMEMORY;
  // Bottom-up: the last row of the buffer is the top of the area.
  for (long long y = 0; y < height; ++y) {
    DWORD pixel = GradientPixel(first, second, area.top + y - rect->top, full);
    std::fill_n(pixels.get() + (height - 1 - y) * width, width, pixel);
  }
  return PutPixels(area, pixels.get(), alpha);
}

HRESULT iDrawFrameDefault::PutPixels(const RECT &area, const DWORD *pixels, BYTE alpha) {
  int width = area.right - area.left, height = area.bottom - area.top;
  // Anything but full alpha has to read the device first, so it takes the slower path.
  if (alpha != 255) return AlphaBlendBits(area.left, area.top, width, height, pixels, alpha);
  BITMAPINFO info = DibInfo(width, height);
  SetDIBitsToDevice(dc, area.left, area.top, DWORD(width), DWORD(height), 0, 0, 0, UINT(height), pixels, &info,
                    DIB_RGB_COLORS);
  return S_OK;
}

// Copies the device area into a DIB section, mixes the pixels in memory and writes the result
// back. Both buffers share the layout of DibInfo, so the same index means the same pixel in each.
HRESULT iDrawFrameDefault::AlphaBlendBits(int x, int y, int width, int height, const DWORD *pixels, BYTE alpha) {
  const uint8_t(*table)[256] = look::BlendTable();
  HDC memory = CreateCompatibleDC(dc);
  if (!memory) return E_FAIL;
  BITMAPINFO info = DibInfo(width, height);
  void *bits = nullptr;
  HBITMAP section = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!section || !bits) {
    if (section) DeleteObject(section);
    DeleteDC(memory);
    return E_FAIL;
  }
  HGDIOBJ old = SelectObject(memory, section);
  BitBlt(memory, 0, 0, width, height, dc, x, y, SRCCOPY);
  // GDI may batch the BitBlt; the flush makes sure the copy has arrived before the bits are
  // touched directly.
  GdiFlush();
  auto *target = static_cast<BYTE *>(bits);
  const auto *source = reinterpret_cast<const BYTE *>(pixels);
  size_t count = static_cast<size_t>(width) * height;
  for (size_t k = 0; k < count; ++k) {
    for (int c = 0; c < 3; ++c) {
      // With alpha 128, an old value of 100 and a new one of 200 give 49 + 100 = 149. Both parts
      // round down, so a blend can come out slightly darker than the exact value.
      int value = table[255 - alpha][target[4 * k + c]] + table[alpha][source[4 * k + c]];
      target[4 * k + c] = static_cast<BYTE>(std::min(value, 255));
    }
    target[4 * k + 3] = source[4 * k + 3];
  }
  SetDIBitsToDevice(dc, x, y, width, height, 0, 0, 0, height, bits, &info, DIB_RGB_COLORS);
  // The section must leave the memory context before it can be deleted.
  SelectObject(memory, old);
  DeleteObject(section);
  DeleteDC(memory);
  return S_OK;
}

// Positions are device x coordinates, not offsets into the rectangle, which only supplies top and
// bottom. Both arrays need count entries. Fewer than two stops draw nothing, and a pair that
// doesn't increase is skipped as an empty piece.
HRESULT iDrawFrameDefault::DrawGradientStops(const RECT *rect, const int *positions, const COLORREF *colors,
                                             UINT count, BYTE alpha) {
  if (!rect || !positions || !colors || !dc) return E_FAIL;
  for (UINT i = 1; i < count; ++i) {
    RECT piece{positions[i - 1], rect->top, positions[i], rect->bottom};
    HRESULT hr = DrawGradient(&piece, colors[i - 1], colors[i], alpha);
    // Stops at the first failure; the pieces already drawn stay on the device.
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// The same chain along y: positions are device y coordinates and the rectangle supplies left and
// right.
HRESULT iDrawFrameDefault::DrawGradientStopsVert(const RECT *rect, const int *positions, const COLORREF *colors,
                                                 UINT count, BYTE alpha) {
  if (!rect || !positions || !colors || !dc) return E_FAIL;
  for (UINT i = 1; i < count; ++i) {
    RECT piece{rect->left, positions[i - 1], rect->right, positions[i]};
    HRESULT hr = DrawGradientVert(&piece, colors[i - 1], colors[i], alpha);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}
