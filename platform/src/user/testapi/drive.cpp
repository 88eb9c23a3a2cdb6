// The test API's input helpers, message pump and clock control.
#include "user/input/keyboard.h"
#include "user/message/queue.h"
#include <win32/qvtest.h>

namespace qvtest::ui {
namespace {

// Turns test steps into single SendInput calls, one event each. The gestures are built on each
// other: Drag and Click reach their points through MoveTo, DoubleClick is two Clicks, and Type
// goes through Press wherever a plain or shifted key gives the character. Nothing here waits for a
// result; Pump dispatches what is queued for the calling thread. The clock functions pass straight
// to the window system's own clock.
void Mouse(DWORD flags, LONG dx = 0, LONG dy = 0, DWORD data = 0) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi = MOUSEINPUT{dx, dy, data, flags, 0, 0};
  SendInput(1, &in, sizeof in);
}

void Key(WORD vk, bool up, bool unicode = false, WORD scan = 0) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki = KEYBDINPUT{unicode ? WORD{0} : vk, scan, (up ? DWORD{KEYEVENTF_KEYUP} : 0) | (unicode ? DWORD{KEYEVENTF_UNICODE} : 0), 0, 0};
  SendInput(1, &in, sizeof in);
}

DWORD DownFlag(int button) {
  return button == VK_RBUTTON ? MOUSEEVENTF_RIGHTDOWN : button == VK_MBUTTON ? MOUSEEVENTF_MIDDLEDOWN : MOUSEEVENTF_LEFTDOWN;
}

}  // namespace

void MoveTo(int x, int y) {
  POINT now;
  GetCursorPos(&now);
  // The move is relative, so the distance is taken from where the cursor is now.
  Mouse(MOUSEEVENTF_MOVE, x - now.x, y - now.y);
}

void Click(int x, int y, int button) {
  MoveTo(x, y);
  DWORD down = DownFlag(button);
  Mouse(down);
  // Each button's up flag is its down flag shifted by one: left 0x2 gives 0x4, right 0x8 gives
  // 0x10, middle 0x20 gives 0x40.
  Mouse(down << 1);
}

void DoubleClick(int x, int y) {
  Click(x, y);
  Click(x, y);
}

void Drag(POINT from, POINT to, int steps) {
  MoveTo(from.x, from.y);
  Mouse(MOUSEEVENTF_LEFTDOWN);
  steps = steps < 1 ? 1 : steps;
  // Multiplying before dividing makes the last step land exactly on the target: 0 to 10 in 4 steps
  // gives 2, 5, 7, 10.
  for (int i = 1; i <= steps; ++i)
    MoveTo(from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps);
  Mouse(MOUSEEVENTF_LEFTUP);
}

void Wheel(int delta, bool horizontal) {
  Mouse(horizontal ? MOUSEEVENTF_HWHEEL : MOUSEEVENTF_WHEEL, 0, 0, static_cast<DWORD>(delta));
}

void KeyDown(WORD vk) { Key(vk, false); }
void KeyUp(WORD vk) { Key(vk, true); }

void Press(WORD vk, bool shift, bool ctrl, bool alt) {
  if (ctrl) KeyDown(VK_CONTROL);
  if (alt) KeyDown(VK_MENU);
  if (shift) KeyDown(VK_SHIFT);
  KeyDown(vk);
  KeyUp(vk);
  if (shift) KeyUp(VK_SHIFT);
  if (alt) KeyUp(VK_MENU);
  if (ctrl) KeyUp(VK_CONTROL);
}

void Type(const std::u16string &text) {
  for (char16_t ch : text) {
    SHORT key = qv::user::KeyForChar(ch);
    // Characters without a key, or whose key needs more than shift, are sent as Unicode units
    // instead.
    if (key == -1 || (key & 0x600)) {
      Key(0, false, true, ch);
      Key(0, true, true, ch);
      continue;
    }
    Press(static_cast<WORD>(key & 0xFF), key & 0x100);
  }
}

int Pump() {
  int count = 0;
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
    // Peeking without removing leaves WM_QUIT queued for an outer loop.
    if (msg.message == WM_QUIT) break;
    PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    if (++count > 100000) break;  // a window that never validates would loop forever
  }
  return count;
}

void UseTestClock(unsigned long long start) { qv::user::SetManualClock(true, start); }
void UseRealClock() { qv::user::SetManualClock(false, 0); }
void AdvanceClock(unsigned long long ms) { qv::user::AdvanceClock(ms); }
unsigned long long ClockNow() { return qv::user::Now(); }

}  // namespace qvtest::ui
