// Positions, sizes, z-order and visibility: the one path SetWindowPos, ShowWindow,
// DeferWindowPos and activation share.
#pragma once
#include "user/core/state.h"

namespace qv::user {

MINMAXINFO MinMaxInfo(HWND hwnd);
// The SetWindowPos core: WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, the change, activation
// unless SWP_NOACTIVATE, WM_WINDOWPOSCHANGED.
bool SetPos(WINDOWPOS pos);
// Places a window in its parent's z-order (lock held).
void PlaceInZOrder(Window *w, HWND after);
// Parent-client coordinates of a window rectangle given in the coordinates of `hwnd`'s parent.
RECT ParentRect(const Window *w);
// The message WM_NCCALCSIZE leaves for a window rectangle (lock not held).
RECT CalcClient(HWND hwnd, const RECT &window, bool full, WINDOWPOS *pos, const RECT *oldWindow,
                const RECT *oldClient, UINT *result);

}  // namespace qv::user
