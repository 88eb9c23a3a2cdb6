// Off-screen painting through a memory bitmap.
#include "windows/memdc.h"

// Redirects drawing to a memory bitmap and copies it to the real context on destruction. Either
// start method sets the target and the inherited RECT, then SetUp builds the bitmap and shifts its
// window origin so drawing keeps target coordinates. Regions and brush origins ignore that shift,
// so they are converted by hand.
CMemDC::CMemDC() : RECT{0, 0, 0, 0} {}

CMemDC::~CMemDC() {
  if (target && memory) {
    // With the origin back at zero, source point 0, 0 is the bitmap's corner.
    SetWindowOrgEx(memory, 0, 0, nullptr);
    BitBlt(target, left, top, right - left, bottom - top, memory, 0, 0, rop);
  }
  if (memory) {
    // RestoreDC deselects the bitmap, which must happen before DeleteObject can free it.
    RestoreDC(memory, saved);
    DeleteDC(memory);
  }
  if (bitmap) DeleteObject(bitmap);
  if (window) EndPaint(window, &paint);
}

HDC CMemDC::BeginPaint(HWND painted) {
  window = painted;
  target = ::BeginPaint(painted, &paint);
  static_cast<RECT &>(*this) = paint.rcPaint;
  return SetUp(0, false);
}

HDC CMemDC::CMemDCOver(HDC dc, const RECT *rect, COLORREF color, bool noFill) {
  target = dc;
  if (rect) static_cast<RECT &>(*this) = *rect;
  return SetUp(color, !noFill);
}

HDC CMemDC::SetUp(COLORREF color, bool fill) {
  if (!target || memory) return memory;
  int width = right - left, height = bottom - top;
  memory = CreateCompatibleDC(target);
  if (!memory) return nullptr;
  bitmap = CreateCompatibleBitmap(target, width > 0 ? width : 1, height > 0 ? height : 1);
  saved = SaveDC(memory);
  SelectObject(memory, bitmap);
  if (fill) {
    RECT all{0, 0, width + 1, height + 1};
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(memory, &all, brush);
    DeleteObject(brush);
  }
  SetWindowOrgEx(memory, left, top, nullptr);
  return memory;
}

HRGN CMemDC::CreateRgn(int l, int t, int r, int b) {
  return CreateRectRgn(l - left, t - top, r - left, b - top);
}

BOOL CMemDC::SetBrushOrg(int x, int y, POINT *previous) {
  BOOL done = SetBrushOrgEx(memory, x - (left & 7), y - (top & 7), previous);
  if (previous) {
    previous->x += left & 7;
    previous->y += top & 7;
  }
  return done;
}

int CMemDC::ClipRect(int l, int t, int r, int b) {
  HRGN region = CreateRgn(l, t, r, b);
  int kind = SelectClipRgn(memory, region);
  DeleteObject(region);
  return kind;
}
