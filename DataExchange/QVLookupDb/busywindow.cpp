// The busy state of a dialog: begin at the first Enter, end at the last Leave or a Reset.
#include "busywindow.h"

#include <win32/kernel.h>
#include <win32/sync.h>
#include <win32/icon.h>
#include <win32/user.h>
#include <win32/userinput.h>

// Keeps a dialog busy for as long as a nesting count is above zero. The first Enter saves the
// focus, disables the children and starts the cursor and timer; the last Leave, or a Reset, has
// End undo this. The mutex guards the count and the saved state while these calls run.
CBusyWindow::CBusyWindow() : mutex_(CreateMutexW(nullptr, FALSE, nullptr)) {}

CBusyWindow::~CBusyWindow() {
  if (mutex_) CloseHandle(mutex_);
}

void CBusyWindow::Enter(HWND dialog) {
  WaitForSingleObject(mutex_, INFINITE);
  if (count_++ == 0) {
    focus_ = GetFocus();
    disabled_.clear();
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      // EnableWindow answers whether the window was disabled before.
      BOOL wasEnabled = !EnableWindow(child, FALSE);
      disabled_.push_back({child, wasEnabled});
    }
    cursor_ = LoadCursorW(nullptr, IDC_APPSTARTING);
    if (!cursor_) cursor_ = LoadCursorW(nullptr, IDC_WAIT);
    if (cursor_) SetCursor(cursor_);
    timerId_ = SetTimer(dialog, kTimerId, kTimerPeriod, nullptr) ? kTimerId : 0;
  }
  ReleaseMutex(mutex_);
}

BOOL CBusyWindow::Leave(HWND dialog) {
  WaitForSingleObject(mutex_, INFINITE);
  BOOL ended = FALSE;
  // The check keeps the count from going negative: a Leave that arrives after a Reset changes
  // nothing and returns FALSE.
  if (count_ > 0 && --count_ == 0) {
    End(dialog);
    ended = TRUE;
  }
  ReleaseMutex(mutex_);
  return ended;
}

void CBusyWindow::Reset(HWND dialog) {
  WaitForSingleObject(mutex_, INFINITE);
  if (count_ > 0) {
    count_ = 0;
    End(dialog);
  }
  ReleaseMutex(mutex_);
}

BOOL CBusyWindow::RefreshCursor() {
  if (!cursor_) return FALSE;
  SetCursor(cursor_);
  return TRUE;
}

// Leave and Reset call this with the mutex held. Controls that were already disabled before Enter
// stay so, and enabling comes before SetFocus because a disabled window cannot take the focus.
void CBusyWindow::End(HWND dialog) {
  for (const ENABLE &item : disabled_)
    if (item.wasEnabled && IsWindow(item.window) && !IsWindowEnabled(item.window)) EnableWindow(item.window, TRUE);
  disabled_.clear();
  cursor_ = nullptr;
  EnableWindow(dialog, TRUE);
  if (focus_ && IsWindow(focus_)) SetFocus(focus_);
  focus_ = nullptr;
  if (timerId_) KillTimer(dialog, timerId_);
  timerId_ = 0;
}
