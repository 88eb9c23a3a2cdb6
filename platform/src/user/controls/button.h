// The Button control's record and the parts its behaviour and its drawing share.
#pragma once
#include "user/controls/common.h"

namespace qv::user::controls {

struct ButtonState {
  UINT check = BST_UNCHECKED;
  bool pushed = false, focused = false, tracking = false, spaceDown = false, dropPushed = false;
  HFONT font = nullptr;
  HANDLE image = nullptr;
};

inline DWORD ButtonType(DWORD style) { return style & BS_TYPEMASK; }
bool IsPushType(DWORD style);
bool IsCheckType(DWORD type);
bool IsRadioType(DWORD type);
// The width of a split button's drop-down part.
constexpr int kSplitWidth = 16;

void PaintButton(HWND button, HDC dc, const ButtonState &state);

}  // namespace qv::user::controls
