// Fitting a window to the bounding rectangle of its visible direct children.
#include "windows/fitdialog.h"
#include <win32/user.h>

// Resizes a window around its visible direct children. WalkWindowTree drives the walk object:
// Visit raises depth and gathers rectangles at depth 1, Leave lowers it again, and the fit
// function then reads bounds and count.
bool dlgHideControlWalk::Visit(HWND window) {
  if (depth >= 2) return false;
  if (depth++ == 0) return true;
  if (GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE) {
    RECT rect{};
    GetWindowRect(window, &rect);
    OffsetRect(&rect, -offset.x, -offset.y);
    if (count++ == 0)
      bounds = rect;
    else
      UnionRect(&bounds, &bounds, &rect);
  }
  return true;
}

bool dlgHideControlWalk::Leave(HWND) {
  if (depth > 0) --depth;
  return true;
}

int FitDialogToVisibleControls(HWND window, int margin) {
  if (!window || !IsWindow(window)) return 0;
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  dlgHideControlWalk walk(origin);
  WalkWindowTree(window, &walk);
  if (walk.count == 0) return 0;
  RECT outer{}, client{};
  GetWindowRect(window, &outer);
  GetClientRect(window, &client);
  // The bounds are relative to the client origin, so the frame is added: right edge 200, margin 8
  // and a frame of 16 give 224.
  const int width = margin + walk.bounds.right + ((outer.right - outer.left) - (client.right - client.left));
  const int height = margin + walk.bounds.bottom + ((outer.bottom - outer.top) - (client.bottom - client.top));
  SetWindowPos(window, nullptr, 0, 0, width, height, 0x71E);
  return walk.count;
}
