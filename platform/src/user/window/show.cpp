// ShowWindow with its minimise, maximise and restore states, placements and window regions.
#include <algorithm>

#include "user/window/geometry.h"
#include "user/input/activation.h"
#include <win32/error.h>
#include <win32/sysmetrics.h>

namespace qv::user {
namespace {

// Turns show commands into style bits, a window rectangle and SetPos flags. ShowWindow picks the
// wanted state, ChangeState compares it with the present one, EnterState swaps the style bits and
// finds the rectangle, and SetPos applies the result. The placement functions share the saved
// normal rectangle, the minimised position and restoreToMax with that path. The lock covers only
// access to the window's record and is released before messages are sent or SetPos is called.
enum class State { Normal, Minimized, Maximized };

// The minimise bit is tested first, so a style holding both bits counts as minimised.
State StateOf(DWORD style) {
  if (style & WS_MINIMIZE) return State::Minimized;
  if (style & WS_MAXIMIZE) return State::Maximized;
  return State::Normal;
}

// Sets the style bits of the new state and returns the window rectangle it gets.
RECT EnterState(HWND hwnd, State target) {
  MINMAXINFO mmi{};
  // Asked before the lock is taken; the window is looked up again afterwards, and one that has
  // gone gives an empty rectangle.
  if (target == State::Maximized) mmi = MinMaxInfo(hwnd);
  Guard g(Lock());
  Window *w = Get(hwnd);
  if (!w) return {};
  State from = StateOf(w->style);
  // Saved only when leaving the normal state, so going from maximised to minimised keeps the older
  // restore rectangle.
  if (from == State::Normal) w->normal = w->window;
  // Rewritten on each minimise: set when coming from maximised, cleared when coming from normal.
  // ChangeState reads it on the way back.
  if (target == State::Minimized) w->restoreToMax = from == State::Maximized;
  w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
  switch (target) {
    case State::Minimized: {
      w->style |= WS_MINIMIZE;
      int cx = GetSystemMetrics(SM_CXMINIMIZED), cy = GetSystemMetrics(SM_CYMINIMIZED);
      // An x of -1 means no position was set: a top-level window is then parked off screen and a
      // child sits at its parent's origin. With a size of 160 x 28 the parked rectangle is
      // (-32000, -32000, -31840, -31972).
      POINT at = w->minPos.x != -1 ? w->minPos : IsTopLevel(w) ? POINT{-32000, -32000} : POINT{0, 0};
      return {at.x, at.y, at.x + cx, at.y + cy};
    }
    case State::Maximized:
      w->style |= WS_MAXIMIZE;
      // ptMaxSize is a size, not a corner: position -4 with width 1928 gives a right edge of 1924.
      return {mmi.ptMaxPosition.x, mmi.ptMaxPosition.y, mmi.ptMaxPosition.x + mmi.ptMaxSize.x,
              mmi.ptMaxPosition.y + mmi.ptMaxSize.y};
    case State::Normal:
      return w->normal;
  }
  return {};
}

bool ChangeState(HWND hwnd, State target, UINT flags) {
  State from = State::Normal;
  bool restoreToMax = false;
  {
    Guard g(Lock());
    Window *w = Get(hwnd);
    if (!w) return false;
    from = StateOf(w->style);
    restoreToMax = w->restoreToMax;
  }
  // Restoring a window that was minimised from maximised brings back the maximised state; a second
  // restore then finds it maximised and goes to normal.
  if (target == State::Normal && from == State::Minimized && restoreToMax) target = State::Maximized;
  // With no change of state the size and position stay, and so does the saved normal rectangle;
  // only visibility, order and activation can change.
  if (from == target) return SetPos(WINDOWPOS{hwnd, HWND_TOP, 0, 0, 0, 0, flags | SWP_NOSIZE | SWP_NOMOVE});
  RECT r = EnterState(hwnd, target);
  return SetPos(WINDOWPOS{hwnd, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                          flags | SWP_FRAMECHANGED | SWP_STATECHANGED});
}

}  // namespace
}  // namespace qv::user

using namespace qv::user;

// The result is the earlier visibility, not success: showing a hidden window returns FALSE even
// when it works.
BOOL ShowWindow(HWND window, int command) {
  bool wasVisible, child;
  {
    Guard g(Lock());
    Window *w = GetChecked(window);
    if (!w) return FALSE;
    wasVisible = w->style & WS_VISIBLE;
    child = w->style & WS_CHILD;
  }
  if (command < SW_HIDE || command > SW_MAX) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  bool show = command != SW_HIDE;
  if (!show && !wasVisible) return FALSE;
  UINT flags = show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW | SWP_NOACTIVATE;
  State target = State::Normal;
  bool change = true;
  switch (command) {
    case SW_HIDE: change = false; break;
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE: flags |= SWP_NOACTIVATE; [[fallthrough]];
    case SW_SHOWMINIMIZED: target = State::Minimized; break;
    case SW_SHOWMAXIMIZED: target = State::Maximized; break;
    case SW_SHOWNA: flags |= SWP_NOACTIVATE | SWP_NOZORDER; change = false; break;
    case SW_SHOW: change = false; break;
    case SW_SHOWNOACTIVATE: flags |= SWP_NOACTIVATE | SWP_NOZORDER; [[fallthrough]];
    // SW_SHOWNORMAL, SW_RESTORE and SW_SHOWDEFAULT end up here too.
    default: target = State::Normal; break;
  }
  if (child) flags |= SWP_NOACTIVATE | SWP_NOZORDER;
  if (show != wasVisible) SendMessageW(window, WM_SHOWWINDOW, show, 0);
  // The WM_SHOWWINDOW handler may have destroyed the window.
  if (!IsWindow(window)) return wasVisible;
  if (change)
    ChangeState(window, target, flags);
  else
    SetPos(WINDOWPOS{window, HWND_TOP, 0, 0, 0, 0, flags | SWP_NOSIZE | SWP_NOMOVE | (show ? 0 : SWP_NOZORDER)});
  if (command == SW_MINIMIZE && !child) DeactivateHidden(window);
  return wasVisible ? TRUE : FALSE;
}

BOOL ShowWindowAsync(HWND window, int command) { return ShowWindow(window, command); }

// Handles are gathered under the lock and shown after it is released, since ShowWindow sends
// messages whose handlers may change the desktop's list of children. SW_SHOWNA keeps each popup's
// state and does not activate it.
BOOL ShowOwnedPopups(HWND owner, BOOL show) {
  std::vector<HWND> owned;
  {
    Guard g(Lock());
    for (HWND h : Get(Desktop())->children) {
      Window *w = Get(h);
      if (w && w->owner == owner && (w->style & WS_POPUP)) owned.push_back(h);
    }
  }
  for (HWND h : owned) ShowWindow(h, show ? SW_SHOWNA : SW_HIDE);
  return TRUE;
}

BOOL IsWindowVisible(HWND window) {
  Guard g(Lock());
  Window *w = Get(window);
  return w && ReallyVisible(w) ? TRUE : FALSE;
}

BOOL IsIconic(HWND window) {
  Guard g(Lock());
  Window *w = Get(window);
  return w && (w->style & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL IsZoomed(HWND window) {
  Guard g(Lock());
  Window *w = Get(window);
  return w && (w->style & WS_MAXIMIZE) ? TRUE : FALSE;
}

// The comma drops ShowWindow's result, which tells of earlier visibility, and reports TRUE for an
// iconic window.
BOOL OpenIcon(HWND window) { return IsIconic(window) ? ShowWindow(window, SW_SHOWNORMAL), TRUE : FALSE; }
BOOL CloseWindow(HWND window) { return IsWindow(window) ? ShowWindow(window, SW_MINIMIZE), TRUE : FALSE; }

BOOL GetWindowPlacement(HWND window, WINDOWPLACEMENT *placement) {
  if (!placement) return FALSE;
  Guard g(Lock());
  Window *w = GetChecked(window);
  if (!w) return FALSE;
  placement->flags = w->restoreToMax ? WPF_RESTORETOMAXIMIZED : 0;
  placement->showCmd = (w->style & WS_MINIMIZE)   ? SW_SHOWMINIMIZED
                       : (w->style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED
                                                  : SW_SHOWNORMAL;
  placement->ptMinPosition = w->minPos;
  placement->ptMaxPosition = w->maxPos;
  placement->rcNormalPosition = w->normal;
  return TRUE;
}

BOOL SetWindowPlacement(HWND window, const WINDOWPLACEMENT *placement) {
  if (!placement) return FALSE;
  bool normal;
  {
    Guard g(Lock());
    Window *w = GetChecked(window);
    if (!w) return FALSE;
    w->normal = placement->rcNormalPosition;
    if (placement->flags & WPF_SETMINPOSITION) w->minPos = placement->ptMinPosition;
    w->maxPos = placement->ptMaxPosition;
    w->restoreToMax = placement->flags & WPF_RESTORETOMAXIMIZED;
    normal = !(w->style & (WS_MINIMIZE | WS_MAXIMIZE));
  }
  const RECT &r = placement->rcNormalPosition;
  // Moving comes before ShowWindow: leaving the normal state saves the current rectangle as the
  // restore rectangle, so the other order would overwrite the new one. A minimised or maximised
  // window is not moved here and takes the rectangle when it is restored.
  if (normal)
    SetWindowPos(window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(window, static_cast<int>(placement->showCmd));
  return TRUE;
}
