// Tinting through DIBs with the blend table, and horizontal gradients.
#include "windows/tint.h"

#include <vector>

namespace {

// table[a][k] = k * a / 255; the first byte says whether it was built.
uint8_t blendTable[256][256] = {{23}};

void TintDib(uint8_t *pixels, int width, int height, COLORREF color, uint8_t keep, int bytesPerPixel) {
  if (!pixels || width <= 0 || height <= 0) return;
  BuildBlendTable();
  uint32_t stride = DibStride(width, bytesPerPixel * 8);
  uint8_t blue = uint8_t(color >> 16), green = uint8_t(color >> 8), red = uint8_t(color);
  for (int y = 0; y < height; ++y) {
    uint8_t *p = pixels + size_t(y) * stride;
    for (int x = 0; x < width; ++x, p += bytesPerPixel) {
      p[0] = BlendChannel(p[0], blue, keep);
      p[1] = BlendChannel(p[1], green, keep);
      p[2] = BlendChannel(p[2], red, keep);
    }
  }
}

// One channel at `step` of `steps` between a and b; no steps (one column) gives a.
int Between(int a, int b, int step, int steps) { return steps > 0 ? a + MulDiv(b - a, step, steps) : a; }

}  // namespace

uint32_t DibStride(int width, int bitsPerPixel) {
  if (width <= 0 || bitsPerPixel <= 0) return 0;
  return uint32_t(((uint64_t(width) * uint64_t(bitsPerPixel) + 7) / 8 + 3) & ~uint64_t(3));
}

void BuildBlendTable() {
  if (blendTable[0][0] != 23) return;
  for (int a = 255; a >= 0; --a)  // [0][0] last: the table counts as built only when whole
    for (int k = 255; k >= 0; --k) blendTable[a][k] = uint8_t(k * a / 255);
}

uint8_t BlendChannel(uint8_t channel, uint8_t tint, uint8_t keep) {
  BuildBlendTable();
  int sum = blendTable[keep][channel] + blendTable[255 - keep][tint];
  return uint8_t(sum > 255 ? 255 : sum);
}

void TintDib24(uint8_t *pixels, int width, int height, COLORREF color, uint8_t keep) {
  TintDib(pixels, width, height, color, keep, 3);
}

void TintDib32(uint8_t *pixels, int width, int height, COLORREF color, uint8_t keep) {
  TintDib(pixels, width, height, color, keep, 4);
}

void TintRect(HDC dc, const RECT *rect, COLORREF color, uint8_t keep) {
  if (!dc || !rect) return;
  int width = rect->right - rect->left, height = rect->bottom - rect->top;
  if (width <= 0 || height <= 0) return;
  HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
  if (!bitmap) return;
  BITMAP bm{};
  GetObjectW(bitmap, sizeof bm, &bm);
  if (bm.bmBitsPixel >= 24) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = bm.bmBitsPixel;
    info.bmiHeader.biCompression = BI_RGB;
    uint32_t stride = DibStride(width, bm.bmBitsPixel);
    info.bmiHeader.biSizeImage = stride * uint32_t(height);
    std::vector<uint8_t> pixels(size_t(stride) * size_t(height) + 256);
    HDC memory = CreateCompatibleDC(dc);
    if (memory) {
      HGDIOBJ old = SelectObject(memory, bitmap);
      BitBlt(memory, 0, 0, width, height, dc, rect->left, rect->top, SRCCOPY);
      SelectObject(memory, old);
      if (GetDIBits(memory, bitmap, 0, UINT(height), pixels.data(), &info, DIB_RGB_COLORS)) {
        if (bm.bmBitsPixel == 24)
          TintDib24(pixels.data(), width, height, color, keep);
        else
          TintDib32(pixels.data(), width, height, color, keep);
        SetDIBitsToDevice(dc, rect->left, rect->top, DWORD(width), DWORD(height), 0, 0, 0, UINT(height),
                          pixels.data(), &info, DIB_RGB_COLORS);
      }
      DeleteDC(memory);
    }
  }
  DeleteObject(bitmap);
}

void FillHorizontalGradientRect(HDC dc, const RECT *area, const RECT *clip, COLORREF left, COLORREF right) {
  RECT part{};
  if (!dc || !area || !clip || !IntersectRect(&part, area, clip)) return;
  int width = part.right - part.left, height = part.bottom - part.top;
  if (width <= 0 || height <= 0) return;
  int steps = area->right - area->left - 1;
  std::vector<DWORD> pixels(size_t(width) * size_t(height));
  for (int x = 0; x < width; ++x) {
    int step = part.left + x - area->left;
    pixels[size_t(x)] = DWORD(Between(GetRValue(left), GetRValue(right), step, steps)) << 16 |
                        DWORD(Between(GetGValue(left), GetGValue(right), step, steps)) << 8 |
                        DWORD(Between(GetBValue(left), GetBValue(right), step, steps));
  }
  for (int y = 1; y < height; ++y)
    std::copy(pixels.begin(), pixels.begin() + width, pixels.begin() + ptrdiff_t(y) * width);
  BITMAPINFO info{};
  info.bmiHeader.biSize = 40;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // one row copied everywhere: the order does not matter
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  info.bmiHeader.biSizeImage = DWORD(4 * pixels.size());
  SetDIBitsToDevice(dc, part.left, part.top, DWORD(width), DWORD(height), 0, 0, 0, UINT(height), pixels.data(), &info,
                    DIB_RGB_COLORS);
}
