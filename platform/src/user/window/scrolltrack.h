// Scroll bars of windows and scroll bar controls: state, geometry, drawing and the tracking of a press.
#pragma once
#include "user/core/state.h"

namespace qv::user {

struct ScrollGeometry {
  RECT bar{};  // screen coordinates
  bool vertical = true;
  int arrow = 0;  // length of each arrow button
  int thumbStart = 0, thumbEnd = 0;  // offsets along the bar
};
// False when the window shows no such bar.
bool ScrollBarGeometry(HWND hwnd, int bar, ScrollGeometry &out);

void BeginScrollTrack(HWND hwnd, int bar, POINT screen);
// A raw mouse event while a bar is tracked: true when the tracking took it.
bool ScrollTrackInput(UINT message, POINT screen);

// The state of a window's bar (SB_HORZ, SB_VERT) or of a scroll bar control's own (SB_CTL).
int SetBarInfo(HWND window, int bar, const SCROLLINFO &info, BOOL redraw);
bool GetBarInfo(HWND window, int bar, SCROLLINFO &info);
bool SetBarArrows(HWND window, int bar, UINT arrows);
UINT BarArrows(HWND window, int bar);
bool BarHasRange(HWND window, int bar);
void FillBarInfo(HWND window, int bar, SCROLLBARINFO &info);
// Arrows and thumb of a bar into `area` of a DC (paint/dc.cpp); the track is the caller's.
void PaintScrollBar(HWND hwnd, int bar, HDC dc, const RECT &area);

}  // namespace qv::user
