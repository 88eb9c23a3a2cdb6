// The previous procedure of a subclassed window: taken, called, given back.
#include "windows/subclass.h"

// Swaps a window's procedure and user data for a wrapper's and puts the saved pair back; GiveBack
// relies on an earlier successful Take.
bool CPreviousProc::Take(bWnd &wrapper, HWND window) {
  WNDPROC old = nullptr;
  LONG_PTR oldData = 0;
  if (!wrapper.SubclassWindow(window, &old, &oldData)) return false;
  // Stored only on success, so a failed Take leaves an earlier saved pair as it was.
  proc = old;
  data = oldData;
  return true;
}

bool CPreviousProc::GiveBack(HWND window) const {
  if (!window || !IsWindow(window)) return false;
  SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc ? proc : &DefWindowProcW));
  SetWindowLongPtrW(window, GWLP_USERDATA, data);
  return true;
}

LRESULT CPreviousProc::Call(HWND window, UINT message, WPARAM wParam, LPARAM lParam) const {
  return proc ? CallWindowProcW(proc, window, message, wParam, lParam)
              : DefWindowProcW(window, message, wParam, lParam);
}
