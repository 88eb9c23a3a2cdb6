// The state the desktop test (desktop_xvfb) shows on its X server and the headless run of
// the same state captures: the frame placed through the profile, the sample checked, the
// first finding clicked; the frame's area of the screen equals the headless capture.
#pragma once
#include <win32/win32.h>

namespace desktopstate {

// The frame's normal placement, stored as the profile's "frame"/"wpos" before the start:
// left, top, right, bottom in screen coordinates.
constexpr LONG kPlacement[4] = {40, 30, 1000, 750};
// The screen both runs see (the headless default monitor): the look's zoom follows the
// screen's size, so a screen of another size draws every text at another size.
constexpr int kScreenWidth = 1920, kScreenHeight = 1080;
// Where the first finding's row is clicked, in frame window coordinates.
constexpr int kFirstFindingX = 30, kFirstFindingY = 156;
// With the editor in a window of its own after a double click on that finding: a point in
// the target cell of the grid's first row (the finding's), in the editor's window coordinates.
constexpr int kEditorTargetX = 440, kEditorTargetY = 70;
// The golden capture both compare with (tests/data/user/).
constexpr const char *kGolden = "front_desktop_finding";

// The placement as the profile stores it: four little-endian 32-bit values.
inline void PlacementBytes(BYTE out[16]) {
  for (int i = 0; i < 4; ++i)
    for (int b = 0; b < 4; ++b) out[i * 4 + b] = static_cast<BYTE>(static_cast<DWORD>(kPlacement[i]) >> (8 * b));
}

}  // namespace desktopstate
