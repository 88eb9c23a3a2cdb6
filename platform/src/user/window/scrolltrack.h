// Scroll bars of windows: their geometry, and DefWindowProc's tracking of a press on them.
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

}  // namespace qv::user
