// The header control's record: its items in display order, their geometry and drawing.
#pragma once
#include <string>
#include <vector>

#include "commctl/common.h"

namespace qv::commctl::header {

struct Item {
  int width = 50;
  std::u16string text;
  bool textCallback = false;
  HBITMAP bitmap = nullptr;
  int format = HDF_LEFT | HDF_STRING;
  LPARAM param = 0;
  int image = 0;
  UINT state = 0;
};

struct State : Base {
  std::vector<Item> items;   // by index
  std::vector<int> order;    // display position -> index
  HIMAGELIST images = nullptr;
  HFONT font = nullptr;
  int bitmapMargin = 3;
  int pressed = -1;          // item held down with the mouse
  bool pressedInside = false;
  int tracking = -1;         // item whose divider is dragged
  int trackOffset = 0;       // from the pointer to the divider being dragged
  int hotDivider = -1;
};

constexpr int kDividerSlop = 4;

DWORD StyleOf(HWND h);
int Count(const State &s);
// The item's rectangle in client coordinates; false for a bad index.
bool ItemRect(HWND h, const State &s, int index, RECT *rect);
// HHT_* flags and the item at a client point.
UINT HitTest(HWND h, const State &s, POINT p, int *item);
// The height a header wants for its font.
int PreferredHeight(HWND h, const State &s);
void Paint(HWND h, State &s, HDC given);

// Mouse handling (header_input.cpp).
LRESULT ButtonDown(HWND h, State &s, POINT p, bool dbl);
LRESULT MouseMove(HWND h, State &s, POINT p);
LRESULT ButtonUp(HWND h, State &s, POINT p);
// HDN_* with an NMHEADERW about item `index` (its HDITEMW filled for `mask`); the answer.
LRESULT NotifyItem(HWND h, State &s, UINT code, int index, UINT mask, int button = 0);

}  // namespace qv::commctl::header
