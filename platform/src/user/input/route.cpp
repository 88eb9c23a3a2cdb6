// Turning raw input into the messages a thread takes: hit testing, activation by click,
// WM_SETCURSOR, double clicks, client and non-client messages, mouse leave, hooks.
#include <cstdlib>

#include "user/input/activation.h"
#include "user/input/state.h"
#include "user/menu/hooks.h"
#include "user/message/hooks.h"
#include "user/message/sources.h"
#include "user/window/scrolltrack.h"
#include <win32/sysmetrics.h>
#include <win32/userinput.h>

namespace qv::user {
namespace {

// Turns a queued InputEvent into the MSG a thread receives, or returns false when it yields none.
// TranslateInput picks the mouse or key path; each finds the window, fills in the message and runs
// the hooks last. Cursor, activation and leave messages go out only when the look is Take. A press
// is held in t_seenPress until InputEventTaken copies it to InputState, where the next
// IsDoubleClick compares against it. NoteInputTaken then brings threadKeys up to date with the
// message taken.
bool IsButtonDown(UINT m) {
  return m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN || m == WM_XBUTTONDOWN;
}

}  // namespace

// Reads the asynchronous state, so the result is right only at the moment of the event. MouseEvent
// calls this under Lock() and stores the value in the event's lParam.
WPARAM MouseKeys(const InputState &in) {
  WPARAM k = 0;
  if (in.asyncKeys[VK_LBUTTON] & 0x80) k |= MK_LBUTTON;
  if (in.asyncKeys[VK_RBUTTON] & 0x80) k |= MK_RBUTTON;
  if (in.asyncKeys[VK_MBUTTON] & 0x80) k |= MK_MBUTTON;
  if (in.asyncKeys[VK_XBUTTON1] & 0x80) k |= MK_XBUTTON1;
  if (in.asyncKeys[VK_XBUTTON2] & 0x80) k |= MK_XBUTTON2;
  if (in.asyncKeys[VK_SHIFT] & 0x80) k |= MK_SHIFT;
  if (in.asyncKeys[VK_CONTROL] & 0x80) k |= MK_CONTROL;
  return k;
}

namespace {

// The press the last translation for taking saw. It counts toward the next double click only
// once the thread takes its event: a look whose filter passes the event over leaves it queued,
// and the press is seen again when it is taken.
struct SeenPress {
  bool valid = false;
  UINT message = 0;
  HWND hwnd = nullptr;
  DWORD time = 0;
  POINT pt{};
  // Kept so that a third quick press counts as a single click, not as another double.
  bool dbl = false;
};
thread_local SeenPress t_seenPress;

// A second press of the same button on the same window, soon and near enough, is a double click.
// Translated for taking, the press is noted in `seen`.
bool IsDoubleClick(HWND hwnd, UINT message, POINT pt, DWORD time, bool client, bool remove, SeenPress &seen) {
  UINT classStyle = static_cast<UINT>(GetClassLongPtrW(hwnd, GCL_STYLE));
  Guard g(Lock());
  InputState &in = Input();
  // Client presses need CS_DBLCLKS; non-client ones do not. The unsigned time difference survives
  // the clock wrapping: from 0xFFFFFFF0 to 0x10 is 32 ms. Half the metric is allowed each way, so
  // a width of 4 permits 2 pixels to either side.
  bool dbl = (!client || (classStyle & CS_DBLCLKS)) && !in.lastWasDouble && in.lastDown == message &&
             in.lastDownWindow == hwnd && time - in.lastDownTime <= in.doubleClickTime &&
             std::abs(pt.x - in.lastDownPoint.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
             std::abs(pt.y - in.lastDownPoint.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
  if (remove) seen = SeenPress{true, message, hwnd, time, pt, dbl};
  return dbl;
}

// Ends a tracking request once the pointer is over another window or has crossed between the
// client and non-client area of the same one.
void CheckMouseLeave(HWND hwnd, bool client) {
  HWND leave = nullptr;
  bool nonClient = false;
  {
    Guard g(Lock());
    InputState &in = Input();
    // The flags have opposite senses, so equality means a mismatch: client tracking (false) with
    // the pointer outside the client area (client false) is a leave.
    if (in.trackLeave && (in.trackLeave != hwnd || in.trackNonClient == client)) {
      leave = in.trackLeave;
      nonClient = in.trackNonClient;
      // Cleared under the lock, so one request gives one leave message.
      in.trackLeave = nullptr;
    }
  }
  if (leave) PostMessageW(leave, nonClient ? WM_NCMOUSELEAVE : WM_MOUSELEAVE, 0, 0);
}

bool TranslateMouse(const InputEvent &e, MSG &out, InputLook look) {
  const bool remove = look == InputLook::Take;
  // The messages sent on the way may look at the queue themselves: the press is noted for
  // the thread when this translation ends, whichever way it does.
  struct NoteSeen {
    SeenPress seen;
    bool remove;
    ~NoteSeen() {
      // A nested look may have overwritten t_seenPress; this puts back the outer result, including
      // an invalid one for events that are not presses.
      if (remove) t_seenPress = seen;
    }
  } note{{}, remove};
  if (remove && ScrollTrackInput(e.message, e.pt)) return false;
  HWND capture = GetCapture();
  HWND hwnd = capture;
  // With a capture no hit test is made: the event counts as client input, and its client
  // coordinates can be negative or beyond the window.
  LRESULT hit = HTCLIENT;
  if (e.message == WM_MOUSEWHEEL || e.message == WM_MOUSEHWHEEL) {
    // The wheel follows the focus even during a capture; the window under the pointer is only the
    // fallback.
    HWND focus = GetFocus();
    hwnd = focus ? focus : WindowFromPoint(e.pt);
  } else if (!hwnd) {
    hwnd = WindowFromPoint(e.pt);
    // A thread translates input for its own windows only.
    if (!hwnd || GetWindowThreadProcessId(hwnd, nullptr) != CurrentThread()) return false;
    hit = SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(e.pt.x, e.pt.y));
  }
  if (!hwnd) return false;
  if (!IsWindowEnabled(hwnd)) {
    if (remove) SendMessageW(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(HTERROR, e.message));
    return false;
  }
  bool client = hit == HTCLIENT;
  WPARAM keys = static_cast<WPARAM>(e.lParam);  // the keys as they were when the event happened
  UINT message = e.message;
  // Adding 2 turns a down message into its double click: 0x201 becomes 0x203. e.message keeps the
  // plain press for the activation and cursor messages below.
  if (IsButtonDown(message) && IsDoubleClick(hwnd, message, e.pt, e.time, client, remove, note.seen)) message += 2;

  if (remove && IsButtonDown(e.message) && !capture) {
    HWND top = GetAncestor(hwnd, GA_ROOT);
    if (top != GetActiveWindow()) {
      LRESULT how = SendMessageW(hwnd, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top), MAKELPARAM(hit, e.message));
      if (how == MA_ACTIVATE || how == MA_ACTIVATEANDEAT) Activate(top, WA_CLICKACTIVE, true);
      // The two "eat" answers drop the click itself, whether or not the window was activated.
      if (how == MA_ACTIVATEANDEAT || how == MA_NOACTIVATEANDEAT) return false;
    }
  }
  if (remove && !capture) SendMessageW(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(hit, e.message));
  if (remove && message == WM_MOUSEMOVE) CheckMouseLeave(hwnd, client);
  // The messages sent above run window procedures, which may have destroyed the window.
  if (!IsWindow(hwnd)) return false;

  out = MSG{hwnd, message, 0, 0, e.time, e.pt};
  if (e.message == WM_MOUSEWHEEL || e.message == WM_MOUSEHWHEEL) {
    out.wParam = MAKEWPARAM(keys, HIWORD(e.wParam));
    out.lParam = MAKELPARAM(e.pt.x, e.pt.y);
  } else if (client) {
    POINT p = e.pt;
    ScreenToClient(hwnd, &p);
    // The key flags fill the low word and an X button's number the high word, so they combine
    // without overlap.
    out.wParam = keys | e.wParam;
    out.lParam = MAKELPARAM(p.x, p.y);
  } else {
    // Both ranges have the same order: WM_LBUTTONDOWN, 0x201 - 0x200 + 0xA0, becomes 0xA1,
    // WM_NCLBUTTONDOWN.
    out.message = message - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
    out.wParam = static_cast<WPARAM>(hit) | (e.wParam & 0xFFFF0000);
    out.lParam = MAKELPARAM(e.pt.x, e.pt.y);
  }
  // Hooks see the finished message, and a nonzero answer discards it. A Probe look does not call
  // them.
  if (look != InputLook::Probe && HasHook(WH_MOUSE)) {
    MOUSEHOOKSTRUCTEX mh{{e.pt, hwnd, static_cast<UINT>(hit), e.extraInfo}, static_cast<DWORD>(HIWORD(e.wParam))};
    if (CallHooks(WH_MOUSE, remove ? HC_ACTION : HC_NOREMOVE, out.message, reinterpret_cast<LPARAM>(&mh)))
      return false;
  }
  return true;
}

bool TranslateKey(const InputEvent &e, MSG &out, InputLook look) {
  const bool remove = look == InputLook::Take;
  HWND focus = GetFocus();
  HWND hwnd = focus ? focus : GetActiveWindow();
  if (!hwnd) hwnd = e.target;
  if (!IsWindow(hwnd)) return false;
  UINT message = e.message;
  // Without a focus window, keys go to the active one as system keys: 0x100 becomes 0x104.
  if (!focus && (message == WM_KEYDOWN || message == WM_KEYUP)) message += WM_SYSKEYDOWN - WM_KEYDOWN;
  out = MSG{hwnd, message, e.wParam, e.lParam, e.time, e.pt};
  if (look != InputLook::Probe && HasHook(WH_KEYBOARD) &&
      CallHooks(WH_KEYBOARD, remove ? HC_ACTION : HC_NOREMOVE, e.wParam, e.lParam))
    return false;
  return true;
}

}  // namespace

// Unlike CheckMouseLeave this compares nothing: a pending request ends wherever the pointer was.
void PointerLeft() {
  HWND leave = nullptr;
  bool nonClient = false;
  {
    Guard g(Lock());
    InputState &in = Input();
    leave = in.trackLeave;
    nonClient = in.trackNonClient;
    in.trackLeave = nullptr;
  }
  if (leave) PostMessageW(leave, nonClient ? WM_NCMOUSELEAVE : WM_MOUSELEAVE, 0, 0);
}

bool TranslateInput(const InputEvent &event, MSG &out, InputLook look) {
  // Drops a press left from an earlier event, so that taking a key cannot record it.
  if (look == InputLook::Take) t_seenPress.valid = false;
  if (event.message >= WM_MOUSEFIRST && event.message <= WM_MOUSELAST) return TranslateMouse(event, out, look);
  return TranslateKey(event, out, look);
}

void InputEventTaken() {
  if (!t_seenPress.valid) return;
  const SeenPress seen = t_seenPress;
  // Cleared so that a press is recorded once, even if this is called again.
  t_seenPress.valid = false;
  Guard g(Lock());
  InputState &in = Input();
  in.lastDown = seen.message;
  in.lastDownWindow = seen.hwnd;
  in.lastDownTime = seen.time;
  in.lastDownPoint = seen.pt;
  in.lastWasDouble = seen.dbl;
}

void NoteInputTaken(const MSG &msg) {
  menu::NoteInputTaken(msg);
  bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
  bool up = msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP;
  Guard g(Lock());
  InputState &in = Input();
  if (down || up) {
    UINT vk = static_cast<UINT>(msg.wParam) & 0xFF;
    // VK_PACKET carries text and stands for no key, so no state changes.
    if (vk == VK_PACKET) return;
    // An ordinary key appears twice in this list. The second pass finds it already down and does
    // not flip the toggle back: 0x00 becomes 0x81 and stays so.
    for (UINT key : {vk, static_cast<UINT>(vk == VK_LSHIFT || vk == VK_RSHIFT ? VK_SHIFT
                                          : vk == VK_LCONTROL || vk == VK_RCONTROL ? VK_CONTROL
                                          : vk == VK_LMENU || vk == VK_RMENU ? VK_MENU : vk)}) {
      BYTE &k = in.threadKeys[key];
      if (down && !(k & 0x80)) k ^= 1;
      k = down ? (k | 0x80) : (k & 0x7F);
    }
    return;
  }
  if (!IsInputMessage(msg.message)) return;
  // Mouse messages do not update single bits; the buttons' current asynchronous state is copied
  // whole.
  for (UINT vk : {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON, VK_XBUTTON1, VK_XBUTTON2})
    in.threadKeys[vk] = in.asyncKeys[vk];
}

}  // namespace qv::user
