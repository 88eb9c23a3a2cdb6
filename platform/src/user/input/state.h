// The process's input state: focus, activation, capture, cursor, keys, caret, tracking.
#pragma once
#include <cstdint>

#include "user/core/state.h"

namespace qv::user {

struct InputState {
  HWND focus = nullptr, active = nullptr, capture = nullptr, foreground = nullptr;
  POINT cursor{0, 0};
  HCURSOR cursorShape = nullptr;
  int cursorCount = 0;
  BYTE asyncKeys[256] = {};
  BYTE asyncPressedSince[256] = {};
  BYTE threadKeys[256] = {};  // as of the messages taken (one input state for the process)
  // Double clicks: the last button press.
  UINT lastDown = 0;
  HWND lastDownWindow = nullptr;
  uint64_t lastDownTime = 0;
  POINT lastDownPoint{};
  bool lastWasDouble = false;
  UINT doubleClickTime = 500;
  bool swapped = false;
  // TrackMouseEvent.
  HWND trackLeave = nullptr;
  bool trackNonClient = false;
  HWND lastMouseWindow = nullptr;
  // The caret.
  HWND caretWindow = nullptr;
  HBITMAP caretBitmap = nullptr;
  int caretWidth = 0, caretHeight = 0;
  POINT caretPos{};
  int caretHidden = 1;
  UINT caretBlink = 530;
  // Scroll-bar tracking by DefWindowProc.
  HWND scrollWindow = nullptr;
  int scrollBar = -1;
  int scrollPart = -1;  // SB_LINEUP ... SB_THUMBTRACK
  int scrollGrab = 0;   // offset of the pointer in the thumb
  // Caption-button press, answered on release.
  HWND ncPressWindow = nullptr;
  LRESULT ncPressHit = HTNOWHERE;
};

// Lock held by the caller.
InputState &Input();
// The pointer left the program's windows (a display said so): the tracked window hears
// WM_MOUSELEAVE or WM_NCMOUSELEAVE.
void PointerLeft();
// The MK_* flags of the current button and modifier state.
WPARAM MouseKeys(const InputState &in);

}  // namespace qv::user
