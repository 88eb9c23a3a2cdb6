// What the standard controls share: their record behind the first window extra slot,
// notifications to the parent, colours, fonts and keyboard cues; the registration of the
// system's control classes.
#pragma once
#include <array>
#include <new>

#include <win32/controls.h>
#include <win32/gdi.h>
#include <win32/systime.h>
#include <win32/user.h>
#include <win32/userinput.h>
#include <win32/wstring.h>

#include "user/window/msgmap.h"

namespace qv::user::controls {

// Every control class keeps a pointer to its record in extra bytes 0..7.
constexpr int kExtraBytes = sizeof(void *);

template <class T>
T *StateOf(HWND control) {
  return reinterpret_cast<T *>(GetWindowLongPtrW(control, 0));
}
template <class T>
T *Attach(HWND control) {
  T *state = new (std::nothrow) T;
  if (state) SetWindowLongPtrW(control, 0, reinterpret_cast<LONG_PTR>(state));
  return state;
}
template <class T>
void Detach(HWND control) {
  delete StateOf<T>(control);
  SetWindowLongPtrW(control, 0, 0);
}

// The window procedure of a control kept in a record: the record is made on WM_NCCREATE,
// sees every message (WM_NCCREATE and WM_NCDESTROY too, to set up and free what it owns)
// and is deleted after WM_NCDESTROY. No exception leaves the procedure.
template <class T, LRESULT (*Handle)(HWND, T &, UINT, WPARAM, LPARAM)>
LRESULT CALLBACK RecordProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  try {
    if (m == WM_NCCREATE && !Attach<T>(h)) return FALSE;
    T *s = StateOf<T>(h);
    if (!s) return DefWindowProcW(h, m, w, l);
    LRESULT result = Handle(h, *s, m, w, l);
    if (m == WM_NCDESTROY) Detach<T>(h);
    return result;
  } catch (...) {
    return 0;
  }
}

// Message handlers that controls keeping a `font` in their record share; `redraw` shows a change.
template <class T, void (*redraw)(HWND)>
LRESULT SetFontHandler(HWND h, T &s, WPARAM w, LPARAM l) {
  s.font = reinterpret_cast<HFONT>(w);
  if (l) redraw(h);
  return 0;
}
template <class T>
LRESULT GetFontHandler(HWND, T &s, WPARAM, LPARAM) {
  return reinterpret_cast<LRESULT>(s.font);
}
// The text and keyboard cues are kept by DefWindowProc; the control shows the change.
template <class T, UINT message, void (*redraw)(HWND)>
LRESULT RedrawAfterDefault(HWND h, T &, WPARAM w, LPARAM l) {
  LRESULT r = DefWindowProcW(h, message, w, l);
  redraw(h);
  return r;
}

// WM_PAINT and WM_PRINTCLIENT of a control whose paint(h, s, dc) draws into `dc`, or between
// BeginPaint and EndPaint when it is null.
template <class T, auto paint>
LRESULT PaintHandler(HWND h, T &s, WPARAM, LPARAM) {
  paint(h, s, nullptr);
  return 0;
}
template <class T, auto paint>
LRESULT PrintClientHandler(HWND h, T &s, WPARAM w, LPARAM) {
  paint(h, s, reinterpret_cast<HDC>(w));
  return 0;
}
// A message that only makes the control draw itself again (WM_ENABLE, WM_SIZE ...).
template <class T, void (*redraw)(HWND)>
LRESULT RedrawHandler(HWND h, T &, WPARAM, LPARAM) {
  redraw(h);
  return 0;
}

// The entries of a control that draws itself with paint(h, s, dc), erases nothing before and
// keeps the font WM_SETFONT gives it (shown with `redraw`), for MakeMessageMap.
template <class T, auto paint, void (*redraw)(HWND)>
constexpr std::array<MessageEntry<RecordHandler<T>>, 5> kDrawnControlEntries{{
    {WM_SETFONT, SetFontHandler<T, redraw>},
    {WM_GETFONT, GetFontHandler<T>},
    {WM_ERASEBKGND, Answer<T, 1>},
    {WM_PAINT, PaintHandler<T, paint>},
    {WM_PRINTCLIENT, PrintClientHandler<T, paint>},
}};

// WM_COMMAND with the control's id and `code` to its parent.
void Notify(HWND control, WORD code);
// The brush (and DC colours) the parent chooses through WM_CTLCOLOR*; DefWindowProc's when
// the parent gives none.
HBRUSH ParentBrush(HWND control, HDC dc, UINT message);
// The font for drawing: the one WM_SETFONT gave, else the system font.
HFONT DrawFont(HFONT given);
// Keyboard cues of the control (WM_QUERYUISTATE).
bool HidesFocus(HWND control);
bool HidesAccel(HWND control);
void DrawDisabledText(HDC dc, LPCWSTR text, int count, RECT *rect, UINT format);

// Registers "#32770", "Button", "Static" (and the other helpers' classes) once; the class
// table calls it before its first lookup.
void EnsureBuiltinClasses();

// The size of a bitmap, or of an icon (from its colour or its mask bitmap).
SIZE ImageSize(HANDLE image, bool icon);

}  // namespace qv::user::controls
