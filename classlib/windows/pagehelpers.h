// Small helpers of the settings pages: focusing a window that may be gone, a check-box
// list view without a frame-drawing object, and the text of a page's control.
#pragma once
#include <string>

#include <win32/win32.h>

// The whole text of the window's control of that number; empty when there is none.
std::u16string ControlText(HWND window, int id);

// Focuses the window when it is one; true when it was.
bool FocusIfWindow(HWND window);
// Prepares a check-box list view with the system colours (no drawing interface).
void ListViewPrepareChecksPlain(HWND list);
