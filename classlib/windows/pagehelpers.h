// Small helpers of the settings pages: focusing a window that may be gone, and a check-box
// list view without a frame-drawing object.
#pragma once
#include <win32/win32.h>

// Focuses the window when it is one; true when it was.
bool FocusIfWindow(HWND window);
// Prepares a check-box list view with the system colours (no drawing interface).
void ListViewPrepareChecksPlain(HWND list);
