// The cursor shape and visibility, cursor clipping and the caret.
#include "user/backend/backend.h"
#include "user/input/cursors.h"
#include "user/input/state.h"
#include <win32/error.h>
#include <win32/gdi.h>
#include <win32/sysmetrics.h>
#include <win32/userinput.h>

namespace qv::user {
namespace {

// Holds the cursor's shape, show count and clip rectangle, and draws the caret. The state lives in
// Input() and the clip rectangle here, both used under the window-system lock; the backend is told
// of shape changes and caret moves after the lock is released. The caret is on screen exactly when
// a caret window exists and caretHidden is 0, and each change that crosses that line, or moves a
// visible caret, goes through FlipCaret.
RECT &Clip() {
  static RECT clip{};
  return clip;
}

// The caret is drawn by inverting its pixels in place, so showing and hiding it never makes
// the window paint again (BeginPaint hides it and EndPaint shows it).
void FlipCaret(const InputState &in) {
  if (!in.caretWindow) return;
  HDC dc = GetDC(in.caretWindow);
  if (!dc) return;
  // Inverting twice restores the pixels, so position and size must be the same for the drawing
  // flip and the erasing one.
  PatBlt(dc, in.caretPos.x, in.caretPos.y, in.caretWidth, in.caretHeight, DSTINVERT);
  ReleaseDC(in.caretWindow, dc);
}

}  // namespace

HCURSOR CursorForHit(int hit) {
  switch (hit) {
    case HTLEFT: case HTRIGHT: return SystemCursor(IDC_SIZEWE);
    case HTTOP: case HTBOTTOM: return SystemCursor(IDC_SIZENS);
    case HTTOPLEFT: case HTBOTTOMRIGHT: return SystemCursor(IDC_SIZENWSE);
    case HTTOPRIGHT: case HTBOTTOMLEFT: case HTGROWBOX: return SystemCursor(IDC_SIZENESW);
  }
  return SystemCursor(IDC_ARROW);
}

}  // namespace qv::user

using namespace qv::user;

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR old;
  {
    Guard g(Lock());
    old = Input().cursorShape;
    Input().cursorShape = cursor;
  }
  if (old != cursor) backend::Current().SetCursorShape(cursor);
  return old;
}

HCURSOR GetCursor(void) {
  Guard g(Lock());
  return Input().cursorShape;
}

int ShowCursor(BOOL show) {
  Guard g(Lock());
  // This is a counter, not a switch: after two hides from 0 it is -2, and two shows are needed
  // before GetCursorInfo reports the cursor as showing again.
  return show ? ++Input().cursorCount : --Input().cursorCount;
}

BOOL GetCursorInfo(PCURSORINFO info) {
  if (!info) return FALSE;
  Guard g(Lock());
  info->flags = Input().cursorCount >= 0 ? CURSOR_SHOWING : 0;
  info->hCursor = Input().cursorShape;
  info->ptScreenPos = Input().cursor;
  return TRUE;
}

BOOL ClipCursor(const RECT *rect) {
  Guard g(Lock());
  // An empty rectangle stands for no clipping; GetClipCursor then answers with the whole virtual
  // screen.
  Clip() = rect ? *rect : RECT{};
  return TRUE;
}

BOOL GetClipCursor(LPRECT rect) {
  if (!rect) return FALSE;
  Guard g(Lock());
  *rect = RectEmpty(Clip()) ? RECT{0, 0, GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)}
                            : Clip();
  return TRUE;
}

BOOL CreateCaret(HWND window, HBITMAP bitmap, int width, int height) {
  Guard g(Lock());
  if (!GetChecked(window)) return FALSE;
  InputState &in = Input();
  // The old caret is erased while its window, position and size are still recorded; after the next
  // lines it could no longer be found.
  if (in.caretWindow && !in.caretHidden) FlipCaret(in);
  in.caretWindow = window;
  in.caretBitmap = bitmap;
  in.caretWidth = width ? width : GetSystemMetrics(SM_CXBORDER);
  in.caretHeight = height ? height : GetSystemMetrics(SM_CYBORDER);
  in.caretPos = {0, 0};
  // A new caret starts hidden once, so the first ShowCaret draws it.
  in.caretHidden = 1;
  return TRUE;
}

BOOL DestroyCaret(void) {
  Guard g(Lock());
  InputState &in = Input();
  if (!in.caretWindow) return FALSE;
  if (!in.caretHidden) FlipCaret(in);
  in.caretWindow = nullptr;
  return TRUE;
}

BOOL ShowCaret(HWND window) {
  Guard g(Lock());
  InputState &in = Input();
  if (!in.caretWindow || (window && window != in.caretWindow)) return FALSE;
  // Only the step from 1 to 0 draws. After two HideCaret calls on a visible caret the count is 2,
  // the first ShowCaret makes it 1 without drawing, and the second draws. Extra shows leave it at
  // 0.
  if (in.caretHidden > 0 && --in.caretHidden == 0) FlipCaret(in);
  return TRUE;
}

BOOL HideCaret(HWND window) {
  Guard g(Lock());
  InputState &in = Input();
  if (!in.caretWindow || (window && window != in.caretWindow)) return FALSE;
  // Only the first hide erases; later ones just deepen the count.
  if (in.caretHidden++ == 0) FlipCaret(in);
  return TRUE;
}

BOOL SetCaretPos(int x, int y) {
  HWND window;
  int height;
  {
    Guard g(Lock());
    InputState &in = Input();
    if (!in.caretWindow) return FALSE;
    // A visible caret is erased at the old position and drawn at the new one, so the flips must
    // surround the assignment.
    if (!in.caretHidden) FlipCaret(in);
    in.caretPos = {x, y};
    if (!in.caretHidden) FlipCaret(in);
    window = in.caretWindow;
    height = in.caretHeight;
  }
  // The point passed on is the caret's bottom left: a caret at (10, 20) with height 16 gives (10,
  // 36).
  backend::Current().CaretMoved(window, {x, y + height});  // where an input method composes
  return TRUE;
}

BOOL GetCaretPos(LPPOINT point) {
  if (!point) return FALSE;
  Guard g(Lock());
  if (!Input().caretWindow) return FALSE;
  *point = Input().caretPos;
  return TRUE;
}

UINT GetCaretBlinkTime(void) {
  Guard g(Lock());
  return Input().caretBlink;
}

BOOL SetCaretBlinkTime(UINT milliseconds) {
  Guard g(Lock());
  Input().caretBlink = milliseconds;
  return TRUE;
}
