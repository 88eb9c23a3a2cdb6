// BeginPaint and EndPaint: WM_NCPAINT and WM_ERASEBKGND for what is pending, then the update area is valid.
#include "user/input/state.h"
#include "user/paint/paint.h"
#include <win32/error.h>
#include <win32/userinput.h>

using namespace qv::user;

// Turns a window's pending update into a DC to paint with. BeginPaint takes the pending area,
// sends the frame and erase messages it calls for and clips the DC to it; EndPaint releases the
// DC, which shows the result. The caret is held from one call to the other, so they belong in
// pairs.
HDC BeginPaint(HWND window, LPPAINTSTRUCT paint) {
  if (!paint) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  HoldCaretForPaint(window, true);
  PendingPaint pending = TakePendingPaint(window);
  if (pending.frame) SendMessageW(window, WM_NCPAINT, 1, 0);
  *paint = PAINTSTRUCT{};
  paint->rcPaint = pending.area.Bounds();
  HDC dc = AcquirePaintDC(window, &pending.area);
  paint->hdc = dc;
  paint->fErase = TRUE;
  // A nonzero answer means the background was erased; otherwise fErase stays TRUE and leaves that
  // to the painter.
  if (pending.erase) paint->fErase = SendMessageW(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
  else paint->fErase = FALSE;
  return dc ? dc : reinterpret_cast<HDC>(static_cast<uintptr_t>(0));
}

BOOL EndPaint(HWND window, const PAINTSTRUCT *paint) {
  if (!paint) return FALSE;
  ReleasePaintDC(window, paint->hdc);
  HoldCaretForPaint(window, false);
  return TRUE;
}
