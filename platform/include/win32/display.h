// Not in Win32: whether the process draws on a display.
#pragma once
#include "types.h"

// TRUE when the window system of the process shows its windows on an X display; FALSE when it
// runs without one (QUORVIX_HEADLESS, no DISPLAY, or a display that could not be opened).
QV_PLATFORM_API BOOL QvDisplayIsOpen(void);
