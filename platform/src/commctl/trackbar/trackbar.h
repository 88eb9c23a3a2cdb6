// The trackbar's record, its geometry and its drawing.
#pragma once
#include <vector>

#include "commctl/common.h"

namespace qv::commctl::trackbar {

struct State : Base {
  int min = 0, max = 100, pos = 0;
  int line = 1, page = 20;
  int freq = 1;
  std::vector<int> tics;  // TBM_SETTIC positions, sorted
  int selStart = 0, selEnd = 0;
  int thumbLength = 20;
  HWND buddies[2] = {nullptr, nullptr};  // left or top, right or bottom
  bool dragging = false;
  int dragOffset = 0;  // from the pointer to the thumb's centre along the channel
  int paging = 0;      // -1 or +1 while the channel is held beside the thumb
  bool focused = false;
};

constexpr int kThumbWidth = 11;  // along the channel
constexpr UINT_PTR kPageTimer = 1;

DWORD StyleOf(HWND h);
bool Vertical(HWND h);
RECT ChannelRect(HWND h, const State &s);
RECT ThumbRect(HWND h, const State &s);
// Pixel along the channel (x, or y when vertical) of a position, and the position of a pixel.
int PixelOf(HWND h, const State &s, int value);
int ValueAt(HWND h, const State &s, int pixel);
// Every tic position drawn: the ends, the auto tics and the ones set.
std::vector<int> TicValues(HWND h, const State &s);
void Paint(HWND h, State &s, HDC given);

}  // namespace qv::commctl::trackbar
