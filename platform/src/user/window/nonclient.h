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
// DefWindowProc's WM_NCHITTEST for a point in the coordinates of `layout`.
LRESULT HitTestNc(const NcLayout &layout, DWORD style, const RECT &window, POINT pt);

}  // namespace qv::user
