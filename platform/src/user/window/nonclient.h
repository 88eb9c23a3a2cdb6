// The classic non-client layout: frame, caption and its buttons, menu bar, scroll bars.
#pragma once
#include <win32/user.h>

namespace qv::user {

struct NcLayout {
  int border = 0;   // frame and edges, each side
  bool thick = false;
  RECT caption{}, menu{}, client{}, vscroll{}, hscroll{}, grip{};
  RECT sysIcon{}, closeButton{}, maxButton{}, minButton{};
};

// For a window rectangle in any coordinates; the parts come in the same coordinates.
NcLayout LayoutNc(DWORD style, DWORD exStyle, const RECT &window, bool hasMenu);
// The rectangle the standard frame and scroll bars of a window take within its window
// rectangle `window` (any coordinates): the rectangle its WM_NCCALCSIZE handed to the
// default processing. The first form takes the lock itself.
RECT NcFrameRect(HWND hwnd, const RECT &window);
RECT NcFrameRect(const RECT &inset, const RECT &window);
// DefWindowProc's WM_NCHITTEST for a point in the coordinates of `layout`.
LRESULT HitTestNc(const NcLayout &layout, DWORD style, const RECT &window, POINT pt);

}  // namespace qv::user
