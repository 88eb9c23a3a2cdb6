// The layout of a scroll bar along its length: arrow boxes, page areas and thumb.
#pragma once
#include <win32/user.h>

namespace look {

struct ScrollLayout {
  int firstArrowEnd;     // first arrow box [start, firstArrowEnd]
  int secondArrowStart;  // second arrow box [secondArrowStart, end]
  bool thumb;            // false: no thumb (the bar's range or track leaves no room)
  int thumbStart;
  int thumbEnd;
};

// The classic and themed layout: arrows of length `arrow`, a thumb at least one arrow long.
// A range (nMax - nMin) of 0 or less has no thumb.
ScrollLayout ScrollBarLayout(int start, int end, int arrow, const SCROLLINFO &info);

}  // namespace look
