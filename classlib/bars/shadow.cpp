// The layered drop shadow: a blurred alpha plane of the owner's shape, transparent under
// the owner, put on a window behind it.
#include "bars/shadow.h"
#include <algorithm>
#include <cstring>
#include <win32/gdi.h>
#include <win32/user.h>
#include "objects/module.h"

namespace {
const WCHAR kShadowClass[] = u"shadow";

// At the module's unload the class of its instance goes with it: a module mapped later at the
// same address would otherwise find the class with a procedure no longer there.
void UnregisterShadowClass() { bWnd::UnregisterClassOf(bWnd::Instance(), kShadowClass, &bWnd::WndProc); }

// A class already registered for this instance counts as success, so repeated calls are harmless
// and the unload handler is queued only by the call that did the registering.
bool RegisterShadowClass() {
  WNDCLASSW info{};
  if (GetClassInfoW(bWnd::Instance(), kShadowClass, &info)) return true;
  info.lpfnWndProc = &bWnd::WndProc;
  info.cbWndExtra = sizeof(LONG_PTR);  // the window procedure finds its object there
  info.hInstance = bWnd::Instance();
  info.lpszClassName = kShadowClass;
  if (!RegisterClassW(&info)) return false;
  AtModuleDetach(&UnregisterShadowClass);
  return true;
}
}  // namespace

MessageMap CWndShadow::map_{};
MessageMapEntry CWndShadow::entries_[4] = {
    MapEntry(WM_PAINT, &CWndShadow::OnPaint),
    MapEntry(WM_ACTIVATE, &bWnd::SetResultOne),
    MapEntry(WM_MOUSEACTIVATE, &CWndShadow::OnMouseActivate),
    MapEntry(WM_NCHITTEST, &CWndShadow::OnHitTest),
};

// The layered update goes through this pointer; while it is null, Create and Paint return false
// before touching a window.
CWndShadow::CWndShadow() : updateLayered(&UpdateLayeredWindow) {
  SetClassName(kShadowClass);
  LinkMessageMap(map_, entries_);
}

CWndShadow::~CWndShadow() { Destroy(); }

void CWndShadow::Destroy() {
  if (hwnd && IsWindow(hwnd)) DestroyWindow(hwnd);
  hwnd = nullptr;
  // Clearing the size makes the first Reposition of a later window see a difference and paint it,
  // even when the owner has not been resized.
  lastSize = SIZE{0, 0};
}

// With the default offset 3 and extension 5, an owner at 100,100 to 200,140 gives 98,98 to
// 208,148: the extension is added on all four sides, so 100x40 becomes 110x50.
RECT CWndShadow::GetShadowRect(HWND owner) const {
  RECT rect{};
  GetWindowRect(owner, &rect);
  OffsetRect(&rect, offset.cx, offset.cy);
  InflateRect(&rect, extension.cx, extension.cy);
  return rect;
}

bool CWndShadow::Create(HWND owner) {
  if (!updateLayered || !owner || !IsWindow(owner)) return false;
  if (hwnd && IsWindow(hwnd)) return true;
  if (!RegisterShadowClass()) return false;
  const RECT rect = GetShadowRect(owner);
  if (!bWnd::Create(WS_POPUPWINDOW | WS_CLIPSIBLINGS, owner, WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT,
                    u"shadow", rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, 0, nullptr))
    return false;
  // For a hidden owner nothing is painted here; lastSize stays 0,0, so the next Reposition draws
  // the picture.
  if (IsWindowVisible(owner)) {
    Paint(owner);
    ShowWindow(hwnd, SW_SHOWNA);
  }
  return true;
}

void CWndShadow::Reposition(HWND owner, UINT extraFlags) {
  if (!hwnd || !IsWindow(hwnd) || !owner) return;
  const RECT rect = GetShadowRect(owner);
  UINT flags = extraFlags | SWP_NOSENDCHANGING | SWP_NOCOPYBITS | SWP_NOACTIVATE;
  // When the shadow already lies directly below its owner, the z-order is left alone.
  if (GetWindow(owner, GW_HWNDNEXT) == hwnd) flags |= SWP_NOZORDER;
  SetWindowPos(hwnd, owner, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, flags);
  // A layered window keeps its picture while it moves, so only a new size needs painting. This
  // must follow SetWindowPos, because Paint takes its dimensions from the shadow window itself.
  if (rect.right - rect.left != lastSize.cx || rect.bottom - rect.top != lastSize.cy) Paint(owner);
}

void CWndShadow::OnOwnerPosChanged(HWND owner, const WINDOWPOS *position) {
  if (!position) return;
  if (position->flags & SWP_SHOWWINDOW) {
    if (!hwnd || !IsWindow(hwnd)) Create(owner);
    Reposition(owner, SWP_SHOWWINDOW);
    // Reposition skips painting at an unchanged size, but the owner's region may have changed
    // while it was hidden, so showing it repaints regardless.
    Paint(owner);
  } else if (position->flags & SWP_HIDEWINDOW) {
    Reposition(owner, SWP_HIDEWINDOW);
  } else {
    Reposition(owner, 0);
  }
}

void CWndShadow::OnOwnerMessage(HWND owner, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE: Create(owner); break;
    case WM_SHOWWINDOW:
      if (hwnd && IsWindow(hwnd)) {
        if (wParam)
          Reposition(owner, SWP_SHOWWINDOW);
        else
          ShowWindow(hwnd, SW_HIDE);
      }
      break;
    case WM_WINDOWPOSCHANGED: OnOwnerPosChanged(owner, reinterpret_cast<const WINDOWPOS *>(lParam)); break;
    case WM_DESTROY: Destroy(); break;
    default: break;
  }
}

std::vector<uint32_t> CWndShadow::ShadePixels(const std::vector<BYTE> &source, int width, int height, int extX,
                                              int extY, int offX, int offY, BYTE opacity, COLORREF color) {
  std::vector<uint32_t> out(size_t(std::max(width, 0)) * size_t(std::max(height, 0)), 0);
  // A source plane smaller than the picture gives a fully transparent result instead of reads past
  // its end.
  if (width <= 0 || height <= 0 || source.size() < out.size()) return out;
  // Kernel of 2·extX by 2·extY weights around the centre.
  const int kw = 2 * extX, kh = 2 * extY;
  // Weights fall off with the squared distance from the centre and reach zero at the smaller
  // extension. For extensions of 5, r is 25: the centre weighs 25, a cell 3 to the side 16, one at
  // 3,4 nothing, and the total is 973.
  const int r = std::min((kw / 2) * (kw / 2), (kh / 2) * (kh / 2));
  std::vector<int> weights(size_t(std::max(kw, 0)) * size_t(std::max(kh, 0)));
  long long total = 0;
  for (int j = 0; j < kh; ++j)
    for (int i = 0; i < kw; ++i) {
      const int dx = i - extX, dy = j - extY;
      const int w = std::max(0, r - dx * dx - dy * dy);
      weights[size_t(j) * size_t(kw) + size_t(i)] = w;
      total += w;
    }
  // Colour channels premultiplied by alpha, as AC_SRC_ALPHA blending requires: a red of 200 at
  // alpha 128 is stored as 100.
  BYTE red[256], green[256], blue[256];
  for (int a = 0; a < 256; ++a) {
    red[a] = BYTE(MulDiv(GetRValue(color), a, 255));
    green[a] = BYTE(MulDiv(GetGValue(color), a, 255));
    blue[a] = BYTE(MulDiv(GetBValue(color), a, 255));
  }
  // Outside the plane the alpha counts as 0, which lets the shadow fade out towards the picture's
  // edges.
  auto at = [&](int x, int y) -> int {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    return source[size_t(y) * size_t(width) + size_t(x)];
  };
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The source holds the owner's shape shifted by the extension only, while the window is also
      // moved by the offset; adding the offset finds what lies on screen at this pixel. With
      // extension 5 and offset 3, the owner's left edge is source column 5 and picture column 2.
      // The opacity test keeps a zero opacity from matching empty pixels.
      if (at(x + offX, y + offY) == opacity && opacity) continue;  // under the owner
      int alpha = 0;
      if (total > 0) {
        long long sum = 0;
        for (int j = 0; j < kh; ++j)
          for (int i = 0; i < kw; ++i) {
            const int w = weights[size_t(j) * size_t(kw) + size_t(i)];
            if (w) sum += (long long)w * at(x + i - extX, y + j - extY);
          }
        alpha = int(sum / total);
      } else {
        // Without an extension the kernel is empty, so the shape is taken over unblurred and no
        // division by zero occurs.
        alpha = at(x, y);
      }
      alpha = std::clamp(alpha, 0, 255);
      out[size_t(y) * size_t(width) + size_t(x)] =
          (uint32_t(alpha) << 24) | (uint32_t(red[alpha]) << 16) | (uint32_t(green[alpha]) << 8) | blue[alpha];
    }
  return out;
}

bool CWndShadow::Paint(HWND owner) {
  if (!updateLayered || !hwnd || !IsWindow(hwnd) || !owner) return false;
  RECT rect{};
  GetWindowRect(hwnd, &rect);
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0) return false;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // A negative height makes the bitmap top-down, so its rows match the y index in ShadePixels.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void *bits = nullptr;
  HDC memory = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = memory ? CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
  if (!bitmap || !bits) {
    if (bitmap) DeleteObject(bitmap);
    if (memory) DeleteDC(memory);
    return false;
  }
  HGDIOBJ old = SelectObject(memory, bitmap);
  // White stands for empty and black for the owner's shape; the loop below turns this mask into
  // the alpha plane.
  PatBlt(memory, 0, 0, width, height, WHITENESS);
  HRGN shape = CreateRectRgn(0, 0, 0, 0);
  // GetWindowRgn also answers ERROR for a window without a region; the shape is then its whole
  // rectangle.
  if (!shape || GetWindowRgn(owner, shape) == ERROR) {
    if (shape) DeleteObject(shape);
    RECT ownerRect{};
    GetWindowRect(owner, &ownerRect);
    shape = CreateRectRgn(0, 0, ownerRect.right - ownerRect.left, ownerRect.bottom - ownerRect.top);
  }
  if (shape) {
    OffsetRgn(shape, extension.cx, extension.cy);
    FillRgn(memory, shape, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    DeleteObject(shape);
  }
  // GDI may batch its drawing, so it has to be flushed before the bits are read directly.
  GdiFlush();
  auto *pixels = static_cast<uint32_t *>(bits);
  std::vector<BYTE> source(size_t(width) * size_t(height));
  for (size_t i = 0; i < source.size(); ++i) source[i] = (pixels[i] & 0xFF) == 0 ? opacity : 0;
  const std::vector<uint32_t> shaded =
      ShadePixels(source, width, height, extension.cx, extension.cy, offset.cx, offset.cy, opacity, color);
  std::memcpy(pixels, shaded.data(), shaded.size() * sizeof(uint32_t));
  POINT position{rect.left, rect.top}, zero{0, 0};
  SIZE size{width, height};
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  const BOOL put = updateLayered(hwnd, nullptr, &position, &size, memory, &zero, 0, &blend, ULW_ALPHA);
  // The bitmap must be out of the device context before it can be deleted.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  // After a failed update the old size stays, so a Reposition at a size still differing from it
  // tries again.
  if (put) lastSize = size;
  return put != FALSE;
}

// The picture comes from updateLayered; this pair only validates the update region, without which
// WM_PAINT would keep arriving.
void CWndShadow::OnPaint(WPARAM *, LPARAM *) {
  PAINTSTRUCT paint{};
  BeginPaint(hwnd, &paint);
  EndPaint(hwnd, &paint);
}

void CWndShadow::OnMouseActivate(WPARAM *, LPARAM *) { SetResult(MA_NOACTIVATEANDEAT); }

// The shadow is only a picture: the mouse goes through to what lies below.
void CWndShadow::OnHitTest(WPARAM *, LPARAM *) { SetResult(HTTRANSPARENT); }
