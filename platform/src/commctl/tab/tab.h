// The tab control's record, its layout of tabs in rows and its drawing.
#pragma once
#include <string>
#include <vector>

#include "commctl/common.h"

namespace qv::commctl::tab {

struct Tab {
  std::u16string text;
  int image = -1;
  DWORD state = 0;
  std::vector<BYTE> extra;  // TCIF_PARAM: the bytes from lParam on, TCM_SETITEMEXTRA long
  RECT rect{};              // where layout put it, in client coordinates
  int row = 0;
};

struct State : Base {
  std::vector<Tab> tabs;
  int cur = -1, focus = -1, hot = -1;
  size_t extraBytes = sizeof(LPARAM);
  HIMAGELIST images = nullptr;
  HFONT font = nullptr;
  HWND tooltips = nullptr;
  int fixedWidth = 0, fixedHeight = 0;  // TCM_SETITEMSIZE; 0: from the content
  int padX = 6, padY = 3;
  int minWidth = -1;
  int rows = 1, rowHeight = 0;
  int first = 0;  // first tab shown on a single row that overflows
  DWORD exStyle = 0;
  bool focused = false;
};

DWORD StyleOf(HWND h);
// Places every tab for the client width; rows, row height and rectangles.
void Layout(HWND h, State &s);
// The height the tab rows take above the display area.
int HeaderHeight(HWND h, const State &s);
void AdjustRect(HWND h, State &s, bool larger, RECT *rect);
int HitTest(HWND h, State &s, POINT p, UINT *flags);
void Paint(HWND h, State &s, HDC given);

}  // namespace qv::commctl::tab
