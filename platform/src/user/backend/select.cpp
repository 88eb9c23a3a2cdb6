// Which backend serves the process, and the entry points through which a display delivers input.
#include <cstdlib>

#include "kernel/home.h"
#include "user/backend/backend.h"
#include "user/backend/x11.h"
#include "user/input/keyboard.h"
#include "user/input/state.h"
#include <win32/display.h>
#include <win32/userinput.h>

namespace qv::user::backend {
namespace {

// The X11 backend when $DISPLAY names a display and $QUORVIX_HEADLESS is unset; headless
// otherwise, and when the display cannot be opened.
std::unique_ptr<Backend> Choose() {
  const char *display = std::getenv("DISPLAY");
  // An empty DISPLAY counts as unset, while QUORVIX_HEADLESS counts as set whatever its value,
  // even an empty one.
  if (display && *display && !std::getenv("QUORVIX_HEADLESS")) {
    if (auto x11 = CreateX11(display)) return x11;
    platform::LogMessage("display", std::string("cannot use the X display \"") + display + "\"; running headless");
  }
  return CreateHeadless();
}

std::unique_ptr<Backend> &Slot() {
  // The first call makes the choice, and C++ runs this initialisation once even when threads race.
  // The slot is never freed, so no backend is torn down by static destruction at exit.
  static auto *slot = new std::unique_ptr<Backend>(Choose());
  return *slot;
}

void SendKey(WORD virtualKey, WORD scan, DWORD flags, ULONG_PTR extra) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = virtualKey;
  in.ki.wScan = scan;
  in.ki.dwFlags = flags;
  in.ki.dwExtraInfo = extra;
  SendInput(1, &in, sizeof in);
}

}  // namespace

Backend &Current() { return *Slot(); }

void Install(std::unique_ptr<Backend> backend) {
  if (!backend) return;
  // Even a first Install goes through Slot() and so makes the default choice. The old backend is
  // destroyed on return, when its replacement is already in place.
  auto old = std::move(Slot());
  Slot() = std::move(backend);
}

void DeliverMouse(DWORD flags, POINT screen, DWORD data) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.mouseData = data;
  // The position goes through SetCursorPos, so the movement bits are removed. Plain motion then
  // leaves no flags and sends no further input.
  in.mi.dwFlags = flags & ~(MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE);
  // The cursor moves first so that a button or wheel event takes effect at the new position.
  SetCursorPos(screen.x, screen.y);
  if (in.mi.dwFlags) SendInput(1, &in, sizeof in);
}

void DeliverKey(WORD virtualKey, WORD scan, DWORD flags) { SendKey(virtualKey, scan, flags, 0); }

void DeliverKeyWithText(WORD virtualKey, WORD scan, DWORD flags, const std::u16string &text) {
  // The extra value marks a key whose text comes separately. Without a virtual key only the text
  // is sent.
  if (virtualKey) SendKey(virtualKey, scan, flags, kKeyTextFromDisplay);
  // Text belongs to the press; a release sends none.
  if (flags & KEYEVENTF_KEYUP) return;
  // A character outside the basic plane travels as two surrogate units, each with its own press
  // and release.
  for (char16_t unit : text) {
    SendKey(0, unit, KEYEVENTF_UNICODE, 0);
    SendKey(0, unit, KEYEVENTF_UNICODE | KEYEVENTF_KEYUP, 0);
  }
}

void DeliverPointerLeft() { PointerLeft(); }

}  // namespace qv::user::backend

BOOL QvDisplayIsOpen(void) {
  return std::string(qv::user::backend::Current().Name()) != "headless" ? TRUE : FALSE;
}
