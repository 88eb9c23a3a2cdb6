// Fitting a dialog or panel to its visible controls.
#pragma once
#include <win32/win32.h>
#include "windows/pageframe.h"

// Collects the window rectangles of the visible direct children of the walked window,
// relative to `offset` (the client origin of that window in screen coordinates).
class dlgHideControlWalk : public vWndWalk {
 public:
  explicit dlgHideControlWalk(POINT offset) : offset(offset) {}
  // Depth 0: the window itself; depth 1: a direct child (counted when visible); deeper
  // windows are not visited.
  bool Visit(HWND window) override;
  bool Leave(HWND window) override;

  int depth = 0;
  RECT bounds{0, 0, 0, 0};
  int count = 0;
  POINT offset;
};

// Resizes the window so that its client area ends `margin` pixels right of and below its
// visible direct children; the number of those children (0: the window is left alone).
int FitDialogToVisibleControls(HWND window, int margin);
