// UpdateLayeredWindow: a copy of the picture per window, blended into captures.
#include "user/window/layered.h"

#include <map>
#include <mutex>
#include <vector>
#include <win32/win32.h>

namespace qv::user {
namespace {

// UpdateLayeredWindow copies the caller's bitmap into a map keyed by window, and
// CompositeLayeredWindows later blends those copies over a captured buffer. One mutex guards the
// map and is held for the whole blend. A picture holds no screen position, so the blend asks the
// window where it is and a moved window needs no new picture. Pictures of destroyed windows are
// dropped during the next blend.
struct Picture {
  std::vector<uint32_t> pixels;  // premultiplied 0xAARRGGBB, top-down
  int width = 0, height = 0;
  BYTE constantAlpha = 255;
  bool perPixel = true;
};

std::mutex &PicturesLock() {
  static std::mutex lock;
  return lock;
}

std::map<HWND, Picture> &Pictures() {
  static std::map<HWND, Picture> pictures;
  return pictures;
}

}  // namespace

void CompositeLayeredWindows(uint32_t *pixels, int stride, const RECT &screen, HWND except) {
  std::lock_guard<std::mutex> hold(PicturesLock());
  auto &pictures = Pictures();
  for (auto it = pictures.begin(); it != pictures.end();) {
    if (!IsWindow(it->first)) {
      it = pictures.erase(it);
      continue;
    }
    HWND window = it->first;
    const Picture &p = it->second;
    // Advancing here lets the skip below continue without stalling the loop; `p` stays valid
    // because map nodes do not move.
    ++it;
    if (window == except || !IsWindowVisible(window)) continue;
    RECT at{};
    GetWindowRect(window, &at);
    for (int y = 0; y < p.height; ++y) {
      int sy = at.top + y - screen.top;
      // Rows and columns outside `screen` are skipped, so `pixels` is indexed just within the
      // captured area.
      if (sy < 0 || sy >= screen.bottom - screen.top) continue;
      for (int x = 0; x < p.width; ++x) {
        int sx = at.left + x - screen.left;
        if (sx < 0 || sx >= screen.right - screen.left) continue;
        uint32_t src = p.pixels[size_t(y) * size_t(p.width) + size_t(x)];
        uint32_t srcAlpha = p.perPixel ? (src >> 24) : 255;
        // Both alphas multiply: a pixel alpha of 128 under a constant alpha of 128 gives 128 * 128
        // / 255 = 64.
        uint32_t a = srcAlpha * p.constantAlpha / 255;
        if (a == 0) continue;
        uint32_t &dst = pixels[size_t(sy) * size_t(stride) + size_t(sx)];
        uint32_t out = 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8) {
          // The colour is already multiplied by its own alpha, so it is scaled by the constant
          // alpha alone. Red 128 at alpha 128, constant 255, over red 100 gives 128 + 100 * 127 /
          // 255 = 177.
          uint32_t s = ((src >> shift) & 0xFF) * p.constantAlpha / 255;
          uint32_t d = (dst >> shift) & 0xFF;
          uint32_t v = s + d * (255 - a) / 255;
          // A colour larger than its alpha can push the sum past 255; without the cap it would
          // spill into the next channel.
          out |= (v > 255 ? 255 : v) << shift;
        }
        dst = out;
      }
    }
  }
}

}  // namespace qv::user

BOOL UpdateLayeredWindow(HWND window, HDC, POINT *pptDst, SIZE *psize, HDC dcSrc, POINT *pptSrc, COLORREF,
                         BLENDFUNCTION *blend, DWORD flags) {
  if (!IsWindow(window) || !(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_LAYERED)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  RECT now{};
  GetWindowRect(window, &now);
  SIZE size = psize ? *psize : SIZE{now.right - now.left, now.bottom - now.top};
  if (size.cx <= 0 || size.cy <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  qv::user::Picture picture;
  picture.width = size.cx;
  picture.height = size.cy;
  picture.constantAlpha = (flags & ULW_ALPHA) && blend ? blend->SourceConstantAlpha : 255;
  picture.perPixel = (flags & ULW_ALPHA) && blend && (blend->AlphaFormat & AC_SRC_ALPHA);
  picture.pixels.assign(size_t(size.cx) * size_t(size.cy), 0);
  if (dcSrc) {
    POINT from = pptSrc ? *pptSrc : POINT{0, 0};
    HDC memory = CreateCompatibleDC(dcSrc);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size.cx;
    // A negative height makes the rows top-down, and 32-bit rows have no padding, so one memcpy
    // fills `pixels` in the order the blend reads.
    info.bmiHeader.biHeight = -size.cy;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    HBITMAP copy = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!memory || !copy || !bits) {
      if (copy) DeleteObject(copy);
      if (memory) DeleteDC(memory);
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return FALSE;
    }
    HGDIOBJ old = SelectObject(memory, copy);
    BitBlt(memory, 0, 0, size.cx, size.cy, dcSrc, from.x, from.y, SRCCOPY);  // SRCCOPY carries alpha
    std::memcpy(picture.pixels.data(), bits, picture.pixels.size() * 4);
    // A bitmap cannot be deleted while a DC has it selected, so the old one goes back first.
    SelectObject(memory, old);
    DeleteObject(copy);
    DeleteDC(memory);
  }
  POINT at = pptDst ? *pptDst : POINT{now.left, now.top};
  {
    std::lock_guard<std::mutex> hold(qv::user::PicturesLock());
    qv::user::Pictures()[window] = std::move(picture);
  }
  // The picture is stored and the lock released before the move, since SetWindowPos sends messages
  // whose handlers may come back here.
  if (pptDst || psize)
    SetWindowPos(window, nullptr, at.x, at.y, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  return TRUE;
}
