// Focus, activation, capture and enabling.
#include <algorithm>

#include "user/backend/backend.h"
#include "user/input/activation.h"
#include "user/input/state.h"
#include "user/message/hooks.h"
#include <win32/error.h>

namespace qv::user {
namespace {

// Moves activation, focus and mouse capture between windows and sends the messages that go with
// each move. The shared InputState is changed under the lock, but messages go out with the lock
// released, so handlers can re-enter these functions or destroy windows; the code therefore checks
// handles and state again after sending. Activate and SetFocus call each other: focusing a window
// in an inactive top-level window activates that one first, and activating a window gives it the
// focus if the focus lies elsewhere. Hiding or destroying the active window leads through
// Successor back to Activate.
bool Belongs(HWND h) {
  Window *w = Get(h);
  return w && w->thread == CurrentThread();
}

HWND Root(HWND h) { return h ? GetAncestor(h, GA_ROOT) : nullptr; }

// The window that should be active after `leaving` goes: its owner, else the topmost
// visible, enabled, non-minimised top-level window of this thread.
HWND Successor(HWND leaving) {
  Guard g(Lock());
  Window *w = Get(leaving);
  if (w && w->owner) {
    Window *o = Get(w->owner);
    if (o && (o->style & WS_VISIBLE) && !(o->style & WS_DISABLED)) return o->handle;
  }
  for (HWND h : Get(Desktop())->children) {
    Window *c = Get(h);
    // The leaving window can still be among the desktop's children, so it is skipped by handle.
    if (!c || h == leaving || c->thread != CurrentThread()) continue;
    if ((c->style & WS_VISIBLE) && !(c->style & (WS_DISABLED | WS_MINIMIZE)) &&
        !(c->exStyle & WS_EX_NOACTIVATE))
      return h;
  }
  return nullptr;
}

void SendActivateApp(bool active, HWND except) {
  // The windows are collected first because sending while walking the child list would let
  // handlers change it. `except` is told last, after the thread's other top-level windows.
  std::vector<HWND> tops;
  {
    Guard g(Lock());
    for (HWND h : Get(Desktop())->children)
      if (Belongs(h)) tops.push_back(h);
  }
  for (HWND h : tops)
    if (IsWindow(h) && h != except) SendMessageW(h, WM_ACTIVATEAPP, active, 0);
  if (except && IsWindow(except)) SendMessageW(except, WM_ACTIVATEAPP, active, 0);
}

}  // namespace

// One state shared by the input code; it is never destroyed, and its fields are read and written
// under Lock().
InputState &Input() {
  static auto *state = new InputState;
  return *state;
}

bool Activate(HWND hwnd, int how, bool raise) {
  HWND old;
  {
    Guard g(Lock());
    old = Input().active;
    // Activating the active window again succeeds without messages, which also ends the recursion
    // between SetFocus and Activate.
    if (old == hwnd) return true;
  }
  if (HasHook(WH_CBT)) {
    CBTACTIVATESTRUCT cbt{how == WA_CLICKACTIVE, old};
    // The hook can refuse while nothing has changed yet, so a veto needs no undoing.
    if (CallHooks(WH_CBT, HCBT_ACTIVATE, reinterpret_cast<WPARAM>(hwnd), reinterpret_cast<LPARAM>(&cbt))) return false;
  }
  {
    Guard g(Lock());
    // The new window is recorded before any message goes out, so handlers that ask for the active
    // window already see it.
    Input().active = hwnd;
    if (hwnd) Input().foreground = hwnd;
  }
  if (old && IsWindow(old)) {
    SendMessageW(old, WM_NCACTIVATE, FALSE, reinterpret_cast<LPARAM>(hwnd));
    SendMessageW(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, IsIconic(old)), reinterpret_cast<LPARAM>(hwnd));
  }
  if (!hwnd) {
    SendActivateApp(false, nullptr);
    {
      Guard g(Lock());
      // Cleared only if it still names the old window; a handler may have brought another one
      // forward.
      if (Input().foreground == old) Input().foreground = nullptr;
    }
    SetFocus(nullptr);
    return true;
  }
  // SWP_NOACTIVATE keeps this raise from asking for activation again.
  if (raise) SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // With no window active before, the application itself is becoming active; a switch between two
  // of its windows sends no WM_ACTIVATEAPP.
  if (!old) SendActivateApp(true, hwnd);
  if (!IsWindow(hwnd)) return false;
  SendMessageW(hwnd, WM_NCACTIVATE, TRUE, reinterpret_cast<LPARAM>(old));
  SendMessageW(hwnd, WM_ACTIVATE, MAKEWPARAM(how, IsIconic(hwnd)), reinterpret_cast<LPARAM>(old));
  HWND focus;
  {
    Guard g(Lock());
    // A WM_ACTIVATE handler may have activated another window, and setting the focus here would
    // pull activation back.
    if (Input().active != hwnd) return true;
    focus = Input().focus;
  }
  // A focus the handler already placed inside the window is kept; a minimised window is given
  // none.
  if (!focus || Root(focus) != hwnd) {
    if (!IsIconic(hwnd)) SetFocus(hwnd);
  }
  return true;
}

void ActivateFromPos(HWND hwnd) {
  {
    Guard g(Lock());
    Window *w = Get(hwnd);
    if (!w || !IsTopLevel(w) || w->thread != CurrentThread() || (w->exStyle & WS_EX_NOACTIVATE)) return;
    if (w->style & WS_DISABLED) return;
  }
  // No raise here, since SetWindowPos has already settled the z-order.
  Activate(hwnd, WA_ACTIVE, false);
}

void DeactivateHidden(HWND hwnd) {
  {
    Guard g(Lock());
    if (Input().active != hwnd) return;
  }
  // Without a successor this passes null, which deactivates the application and clears the focus.
  Activate(Successor(hwnd), WA_ACTIVE, true);
}

void ForgetInputState(HWND hwnd) {
  bool wasActive, hadCapture;
  {
    Guard g(Lock());
    InputState &in = Input();
    // The focus may sit in a child of the dying window, so descendants count too. It is dropped
    // without WM_KILLFOCUS.
    if (in.focus && (in.focus == hwnd || IsDescendant(hwnd, in.focus))) in.focus = nullptr;
    if (in.caretWindow == hwnd) in.caretWindow = nullptr;
    if (in.trackLeave == hwnd) in.trackLeave = nullptr;
    if (in.lastMouseWindow == hwnd) in.lastMouseWindow = nullptr;
    if (in.scrollWindow == hwnd) in.scrollWindow = nullptr;
    if (in.lastDownWindow == hwnd) in.lastDownWindow = nullptr;
    wasActive = in.active == hwnd;
    hadCapture = in.capture == hwnd;
  }
  // These two calls send messages, so they wait until the lock is released and work from the flags
  // taken under it.
  if (hadCapture) ReleaseCapture();
  if (wasActive) DeactivateHidden(hwnd);
  Guard g(Lock());
  // Checked last, because handing activation to a successor may already have changed the
  // foreground window.
  if (Input().foreground == hwnd) Input().foreground = nullptr;
}

}  // namespace qv::user

using namespace qv::user;

HWND SetFocus(HWND window) {
  HWND old;
  // A null window skips the checks, the hook and activation, and just takes the focus away.
  if (window) {
    HWND top;
    {
      Guard g(Lock());
      Window *w = GetChecked(window);
      if (!w) return nullptr;
      if (w->thread != CurrentThread()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
      }
      // A minimised or disabled window anywhere up the parent chain refuses the focus, not only
      // the window itself.
      for (Window *up = w; up && up->handle != Desktop(); up = Get(up->parent))
        if ((up->style & WS_MINIMIZE) || (up->style & WS_DISABLED)) return nullptr;
      old = Input().focus;
      if (old == window) return old;
    }
    if (HasHook(WH_CBT) &&
        CallHooks(WH_CBT, HCBT_SETFOCUS, reinterpret_cast<WPARAM>(window), reinterpret_cast<LPARAM>(old)))
      return nullptr;
    top = GetAncestor(window, GA_ROOT);
    HWND active;
    {
      Guard g(Lock());
      active = Input().active;
    }
    if (top != active) {
      // Activation can put the focus on the top-level window first. For an edit in an inactive
      // dialog, the dialog may get WM_SETFOCUS and then WM_KILLFOCUS before the edit receives the
      // focus.
      Activate(top, WA_ACTIVE, true);
      if (!IsWindow(window)) return nullptr;
    }
  }
  {
    Guard g(Lock());
    // Read again because activation may have moved the focus since the first look, and
    // WM_KILLFOCUS must go to the present holder.
    old = Input().focus;
    if (old == window) return old;
    Input().focus = window;
  }
  if (old && IsWindow(old)) SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
  {
    Guard g(Lock());
    // If the WM_KILLFOCUS handler moved the focus on, the window no longer holds it and must not
    // get WM_SETFOCUS.
    if (Input().focus != window) return old;
  }
  if (window) SendMessageW(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND GetFocus(void) {
  Guard g(Lock());
  HWND f = Input().focus;
  Window *w = Get(f);
  return w && w->thread == CurrentThread() ? f : nullptr;
}

HWND SetActiveWindow(HWND window) {
  HWND old;
  {
    Guard g(Lock());
    old = Input().active;
    if (window) {
      Window *w = GetChecked(window);
      if (!w) return nullptr;
      if (w->thread != CurrentThread()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
      }
      // A child stands for its top-level window.
      if (!IsTopLevel(w)) window = GetAncestor(window, GA_ROOT);
    }
  }
  // Null comes back both when activation fails and when no window was active before.
  return Activate(window, WA_ACTIVE, true) ? old : nullptr;
}

HWND GetActiveWindow(void) {
  Guard g(Lock());
  HWND a = Input().active;
  Window *w = Get(a);
  return w && w->thread == CurrentThread() ? a : nullptr;
}

BOOL SetForegroundWindow(HWND window) {
  if (!IsWindow(window)) return FALSE;
  DWORD thread = GetWindowThreadProcessId(window, nullptr);
  // For another thread's window only the foreground record changes; a window of this thread goes
  // through full activation.
  if (thread != CurrentThread()) {
    {
      Guard g(Lock());
      Input().foreground = window;
    }
  } else {
    SetActiveWindow(window);
  }
  // The display brings a shown top-level window forward too (other programs' windows may
  // be in front of it).
  if (!(GetWindowLongW(window, GWL_STYLE) & WS_CHILD) && IsWindowVisible(window)) backend::Current().Activate(window);
  return TRUE;
}

HWND GetForegroundWindow(void) {
  Guard g(Lock());
  // A recorded handle whose window is gone is reported as null.
  return Get(Input().foreground) ? Input().foreground : nullptr;
}

BOOL AllowSetForegroundWindow(DWORD) { return TRUE; }
BOOL LockSetForegroundWindow(UINT) { return TRUE; }
BOOL AttachThreadInput(DWORD, DWORD, BOOL) { return TRUE; }

BOOL EnableWindow(HWND window, BOOL enable) {
  bool wasDisabled;
  {
    Guard g(Lock());
    Window *w = GetChecked(window);
    if (!w) return FALSE;
    wasDisabled = w->style & WS_DISABLED;
    // No change means no messages; the return value is the earlier disabled state, so disabling a
    // disabled window returns TRUE.
    if (!enable == wasDisabled) return wasDisabled ? TRUE : FALSE;
  }
  if (enable) {
    {
      Guard g(Lock());
      if (Window *w = Get(window)) w->style &= ~WS_DISABLED;
    }
    SendMessageW(window, WM_ENABLE, TRUE, 0);
    return wasDisabled ? TRUE : FALSE;
  }
  // Sent while the window is still enabled, so it can end a drag or menu mode before input is cut
  // off.
  SendMessageW(window, WM_CANCELMODE, 0, 0);
  bool focusInside, capture;
  {
    Guard g(Lock());
    if (Window *w = Get(window)) w->style |= WS_DISABLED;
    InputState &in = Input();
    focusInside = in.focus && (in.focus == window || IsDescendant(window, in.focus));
    capture = in.capture == window;
  }
  // Focus and capture are given up after the style bit is set and before WM_ENABLE, so the handler
  // finds the window already without them.
  if (focusInside) SetFocus(nullptr);
  if (capture) ReleaseCapture();
  SendMessageW(window, WM_ENABLE, FALSE, 0);
  return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND window) {
  Guard g(Lock());
  Window *w = Get(window);
  return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

HWND SetCapture(HWND window) {
  HWND old;
  {
    Guard g(Lock());
    if (window && !GetChecked(window)) return nullptr;
    old = Input().capture;
    Input().capture = window;
  }
  // The backend hears only of real changes, and before the old holder is told.
  if (old != window) backend::Current().CaptureChanged(window);
  if (old && old != window && IsWindow(old))
    SendMessageW(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
  return old;
}

BOOL ReleaseCapture(void) {
  HWND old;
  {
    Guard g(Lock());
    old = Input().capture;
    // Cleared before the message goes out, so a WM_CAPTURECHANGED handler that calls
    // ReleaseCapture again finds nothing to release and the calls do not loop.
    Input().capture = nullptr;
  }
  if (old) backend::Current().CaptureChanged(nullptr);
  if (old && IsWindow(old)) SendMessageW(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture(void) {
  Guard g(Lock());
  HWND c = Input().capture;
  Window *w = Get(c);
  return w && w->thread == CurrentThread() ? c : nullptr;
}

BOOL FlashWindow(HWND window, BOOL) { return IsWindow(window) ? TRUE : FALSE; }
BOOL FlashWindowEx(PFLASHWINFO info) { return info && IsWindow(info->hwnd) ? TRUE : FALSE; }
