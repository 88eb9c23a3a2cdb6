// SendInput: mouse and keyboard events go to the input queue of the thread that owns the
// window under the cursor (or with the capture) and of the focus window.
#include <algorithm>
#include <deque>

#include "user/input/keyboard.h"
#include "user/input/state.h"
#include "user/message/queue.h"
#include <win32/error.h>
#include <win32/sysmetrics.h>
#include <win32/userinput.h>

namespace qv::user {
namespace {

// Injects mouse and keyboard input. SendInput passes each entry to MouseEvent or KeyEvent, which
// update the cursor and asyncKeys under Lock() and build events; Queue then appends them to the
// target thread's queue and wakes it. mouse_event, keybd_event and SetCursorPos go through
// SendInput too, so they share these steps. Characters of Unicode input wait in this deque,
// guarded by Lock(), until TranslateMessage takes them. The deque is never freed, so it stays
// usable while static objects are destroyed at exit.
std::deque<char16_t> &PacketChars() {
  static auto *chars = new std::deque<char16_t>;
  return *chars;
}

// The thread an event at `pt` goes to (lock held): the capture's, else the window's under it.
HWND MouseTarget(POINT pt) {
  InputState &in = Input();
  // A capture counts only while its window still exists.
  if (Get(in.capture)) return in.capture;
  std::vector<HWND> stack{Desktop()};
  HWND found = nullptr;
  // Top-level windows first, then the deepest child: enough to choose a thread.
  for (HWND h : Get(Desktop())->children) {
    Window *w = Get(h);
    if (!w || !(w->style & WS_VISIBLE)) continue;
    RECT r = w->window;
    // Right and bottom edges are exclusive: a window from 0 to 100 does not contain x = 100. The
    // first match in the children's order wins.
    if (pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom) {
      found = h;
      break;
    }
  }
  return found;
}

void Queue(HWND target, InputEvent event) {
  DWORD thread;
  {
    Guard g(Lock());
    Window *w = Get(target);
    if (!w) return;
    // Only the thread number is carried out of the lock, since the window may be gone afterwards.
    thread = w->thread;
  }
  std::lock_guard lk(QueueLock());
  QueuePtr q = QueueOf(thread, thread == CurrentThread());
  if (!q) return;
  event.target = target;
  // Only a move at the very end is replaced, so moves never pass a click: move A, move B, press,
  // move C leaves B, press, C.
  if (event.message == WM_MOUSEMOVE && !q->input.empty() && q->input.back().message == WM_MOUSEMOVE)
    q->input.back() = event;  // moves coalesce
  else
    q->input.push_back(event);
  // Key messages lie below WM_MOUSEFIRST. Wheel events wake the thread as button input.
  WakeLocked(*q, event.message >= WM_MOUSEFIRST ? (event.message == WM_MOUSEMOVE ? QS_MOUSEMOVE : QS_MOUSEBUTTON)
                                                : QS_KEY);
}

// Call with Lock() held and vk below 256.
void SetKey(InputState &in, UINT vk, bool down) {
  if (down) {
    // The toggle flips only when the key goes from up to down, so auto-repeat leaves it alone.
    if (!(in.asyncKeys[vk] & 0x80)) in.asyncKeys[vk] ^= 1;
    in.asyncKeys[vk] |= 0x80;
    in.asyncPressedSince[vk] = 1;
  } else {
    // Only the down bit goes: 0x81 becomes 0x01, still toggled.
    in.asyncKeys[vk] &= static_cast<BYTE>(~0x80);
  }
}

// Other keys come back unchanged, so a differing result marks a left or right modifier.
UINT Generic(UINT vk) {
  switch (vk) {
    case VK_LSHIFT: case VK_RSHIFT: return VK_SHIFT;
    case VK_LCONTROL: case VK_RCONTROL: return VK_CONTROL;
    case VK_LMENU: case VK_RMENU: return VK_MENU;
  }
  return vk;
}

// One input can carry several flags and yields its events in a fixed order: the move, the buttons,
// then the wheels.
void MouseEvent(const MOUSEINPUT &mi) {
  struct Button { DWORD flag; UINT message; UINT vk; };
  static const Button kButtons[] = {
      {MOUSEEVENTF_LEFTDOWN, WM_LBUTTONDOWN, VK_LBUTTON},   {MOUSEEVENTF_LEFTUP, WM_LBUTTONUP, VK_LBUTTON},
      {MOUSEEVENTF_RIGHTDOWN, WM_RBUTTONDOWN, VK_RBUTTON},  {MOUSEEVENTF_RIGHTUP, WM_RBUTTONUP, VK_RBUTTON},
      {MOUSEEVENTF_MIDDLEDOWN, WM_MBUTTONDOWN, VK_MBUTTON}, {MOUSEEVENTF_MIDDLEUP, WM_MBUTTONUP, VK_MBUTTON},
      {MOUSEEVENTF_XDOWN, WM_XBUTTONDOWN, 0},               {MOUSEEVENTF_XUP, WM_XBUTTONUP, 0}};
  std::vector<std::pair<HWND, InputEvent>> events;
  {
    Guard g(Lock());
    InputState &in = Input();
    DWORD time = mi.time ? mi.time : static_cast<DWORD>(Now());
    if (mi.dwFlags & MOUSEEVENTF_MOVE) {
      POINT p = in.cursor;
      if (mi.dwFlags & MOUSEEVENTF_ABSOLUTE) {
        // Absolute coordinates divide the screen into 65536 steps: 32768 on a width of 1920 gives
        // pixel 960.
        p.x = static_cast<LONG>((static_cast<int64_t>(mi.dx) * GetSystemMetrics(SM_CXSCREEN)) / 65536);
        p.y = static_cast<LONG>((static_cast<int64_t>(mi.dy) * GetSystemMetrics(SM_CYSCREEN)) / 65536);
      } else {
        p.x += mi.dx;
        p.y += mi.dy;
      }
      // Keeps the cursor on the last pixel at most, 1919 for a width of 1920.
      p.x = std::clamp<LONG>(p.x, 0, GetSystemMetrics(SM_CXVIRTUALSCREEN) - 1);
      p.y = std::clamp<LONG>(p.y, 0, GetSystemMetrics(SM_CYVIRTUALSCREEN) - 1);
      // Stored before the buttons are handled, so a click in the same input lands at the new
      // position.
      in.cursor = p;
      events.push_back({MouseTarget(p), InputEvent{WM_MOUSEMOVE, nullptr, p, 0, static_cast<LPARAM>(MouseKeys(in)), time, mi.dwExtraInfo}});
    }
    for (const Button &b : kButtons) {
      if (!(mi.dwFlags & b.flag)) continue;
      bool down = b.message == WM_LBUTTONDOWN || b.message == WM_RBUTTONDOWN || b.message == WM_MBUTTONDOWN ||
                  b.message == WM_XBUTTONDOWN;
      // The X buttons have no key in the table; mouseData says which one is meant.
      UINT vk = b.vk ? b.vk : (mi.mouseData & XBUTTON2 ? VK_XBUTTON2 : VK_XBUTTON1);
      if (in.swapped && vk == VK_LBUTTON) vk = VK_RBUTTON;
      else if (in.swapped && vk == VK_RBUTTON) vk = VK_LBUTTON;
      // Must precede MouseKeys below: a press then includes its own button in the flags and a
      // release does not.
      SetKey(in, vk, down);
      UINT message = b.message;
      // Left and right messages are 3 apart: 0x201 + 3 = 0x204, WM_RBUTTONDOWN. The key was
      // swapped above, so state and message agree.
      if (in.swapped && (message == WM_LBUTTONDOWN || message == WM_LBUTTONUP)) message += 3;
      else if (in.swapped && (message == WM_RBUTTONDOWN || message == WM_RBUTTONUP)) message -= 3;
      WPARAM data = b.vk ? 0 : MAKEWPARAM(0, mi.mouseData & 0xFFFF);
      events.push_back({MouseTarget(in.cursor), InputEvent{message, nullptr, in.cursor, data, static_cast<LPARAM>(MouseKeys(in)), time, mi.dwExtraInfo}});
    }
    for (auto [flag, message] : {std::pair{MOUSEEVENTF_WHEEL, WM_MOUSEWHEEL}, {MOUSEEVENTF_HWHEEL, WM_MOUSEHWHEEL}}) {
      if (!(mi.dwFlags & flag)) continue;
      // Picks the focus window's thread, as TranslateMouse later sends the wheel to the focus.
      HWND target = Get(in.focus) ? in.focus : MouseTarget(in.cursor);
      // The wheel distance goes in the high word as 16 bits, so -120 is stored as 0xFF88.
      events.push_back({target, InputEvent{static_cast<UINT>(message), nullptr, in.cursor,
                                           MAKEWPARAM(0, mi.mouseData & 0xFFFF), static_cast<LPARAM>(MouseKeys(in)), time, mi.dwExtraInfo}});
    }
  }
  // Done after the block has released Lock(), because Queue takes it again before QueueLock().
  for (auto &[target, event] : events) Queue(target, event);
}

// The key comes from wVk, from the scan code, or is VK_PACKET for Unicode text, whose character
// arrives in wScan.
void KeyEvent(const KEYBDINPUT &ki) {
  bool up = ki.dwFlags & KEYEVENTF_KEYUP;
  UINT vk = ki.wVk;
  char16_t packet = 0;
  if (ki.dwFlags & KEYEVENTF_UNICODE) {
    vk = VK_PACKET;
    packet = ki.wScan;
  } else if (ki.dwFlags & KEYEVENTF_SCANCODE) {
    vk = MapVirtualKeyW(ki.wScan, 1);
  }
  // Besides dropping unknown keys, this keeps vk within the 256-entry key arrays.
  if (!vk || vk > 0xFF) return;
  HWND target;
  InputEvent event;
  {
    Guard g(Lock());
    InputState &in = Input();
    // Read before SetKey changes it, since bit 30 of lParam reports the previous state.
    bool wasDown = in.asyncKeys[vk] & 0x80;
    if (vk != VK_PACKET) {
      SetKey(in, vk, !up);
      // A left or right modifier also sets its generic key, which the Alt and Ctrl tests below and
      // MouseKeys read.
      if (Generic(vk) != vk) SetKey(in, Generic(vk), !up);
    }
    bool alt = in.asyncKeys[VK_MENU] & 0x80, ctrl = in.asyncKeys[VK_CONTROL] & 0x80;
    // On Alt's own release the alt flag is already false, so the key is tested as well. Ctrl held
    // with Alt gives ordinary key messages; F10 is a system key either way.
    bool sys = (alt && !ctrl) || vk == VK_F10 || ((vk == VK_MENU || Generic(vk) == VK_MENU) && !ctrl);
    target = Get(in.focus) ? in.focus : in.active;
    if (!Get(in.focus)) sys = true;
    UINT scan = packet ? 0 : (ki.wScan ? ki.wScan : ScanCodeOf(vk));
    bool extended = (ki.dwFlags & KEYEVENTF_EXTENDEDKEY) || IsExtendedKey(vk);
    // Holds the repeat count 1, the scan code from bit 16, then the extended, Alt, previous-state
    // and release bits. Pressing A (scan 0x1E) gives 0x001E0001 and releasing it 0xC01E0001.
    LPARAM lParam = 1 | (static_cast<LPARAM>(scan & 0xFF) << 16) | (extended ? (1 << 24) : 0) |
                    (alt ? (1 << 29) : 0) | ((up || wasDown) ? (1 << 30) : 0) | (up ? (1u << 31) : 0);
    UINT message = up ? (sys ? WM_SYSKEYUP : WM_KEYUP) : (sys ? WM_SYSKEYDOWN : WM_KEYDOWN);
    event = InputEvent{message, nullptr, in.cursor, vk, static_cast<LPARAM>(static_cast<DWORD>(lParam)),
                       ki.time ? ki.time : static_cast<DWORD>(Now()), ki.dwExtraInfo};
    // Stored on the press only, as TranslateMessage takes one per key-down; another on release
    // would shift all later text. It is in place before the event is queued.
    if (packet && !up) PacketChars().push_back(packet);
  }
  if (target) Queue(target, event);
}

}  // namespace

// Adds no key event: the character waits until a VK_PACKET key-down is translated.
void PushPacketChar(char16_t ch) {
  Guard g(Lock());
  PacketChars().push_back(ch);
}

char16_t TakePacketChar() {
  Guard g(Lock());
  auto &chars = PacketChars();
  // TranslateMessage treats 0 as no character and posts nothing.
  if (chars.empty()) return 0;
  char16_t ch = chars.front();
  chars.pop_front();
  return ch;
}

POINT CursorPosition() {
  Guard g(Lock());
  return Input().cursor;
}

bool IsInputMessage(UINT message) {
  return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
         (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
         (message >= WM_NCMOUSEMOVE && message <= WM_NCXBUTTONDBLCLK);
}

}  // namespace qv::user

using namespace qv::user;

UINT SendInput(UINT count, LPINPUT inputs, int size) {
  // A wrong structure size rejects the whole call before any entry is applied.
  if (!inputs || size != static_cast<int>(sizeof(INPUT))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  for (UINT i = 0; i < count; ++i) {
    if (inputs[i].type == INPUT_MOUSE)
      MouseEvent(inputs[i].mi);
    else if (inputs[i].type == INPUT_KEYBOARD)
      KeyEvent(inputs[i].ki);
  }
  return count;
}

void mouse_event(DWORD flags, DWORD dx, DWORD dy, DWORD data, ULONG_PTR extraInfo) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  // The unsigned deltas become signed again, so 0xFFFFFFFF moves by -1. Time 0 makes MouseEvent
  // use the current time.
  in.mi = MOUSEINPUT{static_cast<LONG>(dx), static_cast<LONG>(dy), data, flags, 0, extraInfo};
  SendInput(1, &in, sizeof in);
}

void keybd_event(BYTE virtualKey, BYTE scan, DWORD flags, ULONG_PTR extraInfo) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki = KEYBDINPUT{virtualKey, scan, flags, 0, extraInfo};
  SendInput(1, &in, sizeof in);
}

BOOL GetCursorPos(LPPOINT point) {
  if (!point) return FALSE;
  *point = CursorPosition();
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  POINT now = CursorPosition();
  INPUT in{};
  in.type = INPUT_MOUSE;
  // Sent as a relative move, so it is clamped and queues WM_MOUSEMOVE like other input: from 100
  // to 140 is a delta of 40.
  in.mi.dx = x - now.x;
  in.mi.dy = y - now.y;
  in.mi.dwFlags = MOUSEEVENTF_MOVE;
  SendInput(1, &in, sizeof in);
  return TRUE;
}

UINT GetDoubleClickTime(void) {
  Guard g(Lock());
  return Input().doubleClickTime;
}

BOOL SetDoubleClickTime(UINT milliseconds) {
  Guard g(Lock());
  // Zero restores the default of 500 ms.
  Input().doubleClickTime = milliseconds ? milliseconds : 500;
  return TRUE;
}

BOOL SwapMouseButton(BOOL swap) {
  Guard g(Lock());
  BOOL old = Input().swapped;
  // Affects later MouseEvent calls only; buttons already down keep their recorded state.
  Input().swapped = swap;
  return old;
}

// There is one request at a time in InputState, and a new one replaces the old. It lasts until
// CheckMouseLeave or PointerLeft ends it or it is cancelled.
BOOL TrackMouseEvent(LPTRACKMOUSEEVENT track) {
  if (!track || track->cbSize != sizeof(TRACKMOUSEEVENT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Guard g(Lock());
  InputState &in = Input();
  if (track->dwFlags & TME_QUERY) {
    track->dwFlags = in.trackLeave ? (TME_LEAVE | (in.trackNonClient ? TME_NONCLIENT : 0)) : 0;
    track->hwndTrack = in.trackLeave;
    return TRUE;
  }
  if (!GetChecked(track->hwndTrack)) return FALSE;
  if (track->dwFlags & TME_CANCEL) {
    // A window can cancel only its own request; for another window's the call still succeeds and
    // changes nothing.
    if (in.trackLeave == track->hwndTrack) in.trackLeave = nullptr;
    return TRUE;
  }
  if (track->dwFlags & TME_LEAVE) {
    in.trackLeave = track->hwndTrack;
    in.trackNonClient = track->dwFlags & TME_NONCLIENT;
  }
  return TRUE;
}

BOOL DragDetect(HWND, POINT) { return FALSE; }
