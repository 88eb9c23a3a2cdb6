// What the rest of the window system asks of menus: drawing a window's menu bar, the
// menu commands of WM_SYSCOMMAND, the Alt key, and cleaning up after a window.
#pragma once
#include <win32/user.h>

namespace qv::user::menu {

// Draws the window's menu bar into `bar` (window coordinates of the window DC).
void PaintBar(HWND window, HDC dc, const RECT &bar);
// SC_KEYMENU (lParam: the typed character, 0 for Alt or F10) and SC_MOUSEMENU.
void SysCommand(HWND window, WPARAM command, LPARAM lParam);
// Alt pressed and released with nothing else in between enters the menu bar: every key and
// button message the thread takes is noted, and DefWindowProc asks on Alt's release.
void NoteInputTaken(const MSG &msg);
bool AltReleasedAlone();
// The window was destroyed: its menu bar and system menu copy go with it.
void WindowGone(HWND window, HMENU bar);

}  // namespace qv::user::menu
