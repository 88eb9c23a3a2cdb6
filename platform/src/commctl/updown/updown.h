// The up-down control's record and the buddy helpers its procedure uses.
#pragma once
#include <vector>

#include "commctl/common.h"

namespace qv::commctl::updown {

struct State : Base {
  // The default range runs from 100 at the bottom to 0 at the top, so "up" counts down.
  int lower = 100, upper = 0, pos = 0;
  int base = 10;
  HWND buddy = nullptr;
  std::vector<UDACCEL> accels{{0, 1}, {2, 5}, {5, 20}};
  int pressed = 0;  // +1 the up (right) half held, -1 the down (left) half, 0 none
  int repeats = 0;  // steps taken since the press: acceleration goes by the time they stand for
};

DWORD StyleOf(HWND h);
// Writes the position into the buddy (UDS_SETBUDDYINT): a number, or a list box selection.
void WriteBuddy(HWND h, const State &s);
// Reads the buddy's number into the position; false when it holds no number in the range.
bool ReadBuddy(HWND h, State &s);
// Makes `buddy` the buddy: resizes it for UDS_ALIGNLEFT/RIGHT and takes its arrow keys for
// UDS_ARROWKEYS; the old buddy is given back its own procedure.
void AttachBuddy(HWND h, State &s, HWND buddy);
void ReleaseBuddy(HWND h, State &s);

}  // namespace qv::commctl::updown
