// The status bar's record, its geometry and its drawing.
#pragma once
#include <string>
#include <vector>

#include "commctl/common.h"

namespace qv::commctl::status {

struct Part {
  int right = -1;  // right edge in client pixels; -1 reaches the bar's end
  std::u16string text;
  UINT type = 0;       // SBT_* of the last SB_SETTEXTW
  LPARAM data = 0;     // the value an SBT_OWNERDRAW part was given
  HICON icon = nullptr;
  std::u16string tip;
};

struct State : Base {
  std::vector<Part> parts{Part{}};
  Part simplePart;
  bool simple = false;
  int minHeight = 0;
  HFONT font = nullptr;
  COLORREF back = CLR_DEFAULT;
};

// Borders: none at the sides, above and below the parts, between parts.
constexpr int kBorderX = 0, kBorderY = 2, kBetween = 2;

DWORD StyleOf(HWND h);
// The rectangle of part `index` (SB_SIMPLEID in simple mode) in client coordinates.
bool PartRect(HWND h, const State &s, int index, RECT *rect);
// The size grip's rectangle; false when the bar has none (or its parent is maximised).
bool GripRect(HWND h, RECT *rect);
// The bar's height for its font and minimum height.
int BarHeight(HWND h, const State &s);
void Paint(HWND h, const State &s, HDC given);

}  // namespace qv::commctl::status
