// CPreviousProc: what a window made elsewhere had before a wrapper of the library
// subclassed it (its window procedure and user data), for the wrappers that handle a
// message or two and pass everything else on to the window's own procedure.
#pragma once
#include "windows/wnd.h"

class CPreviousProc {
 public:
  // Subclasses the window for the wrapper (bWnd::SubclassWindow: nothing for a non-window,
  // a window the library already subclasses, or a wrapper that holds a window) and keeps
  // what the window had; false when nothing was done.
  bool Take(bWnd &wrapper, HWND window);
  // Gives a window that still exists its procedure and user data back; false for none.
  bool GiveBack(HWND window) const;
  // The previous procedure's answer to the message, DefWindowProcW's when there is none.
  LRESULT Call(HWND window, UINT message, WPARAM wParam, LPARAM lParam) const;
  bool Held() const { return proc != nullptr; }

 private:
  WNDPROC proc = nullptr;
  LONG_PTR data = 0;
};
