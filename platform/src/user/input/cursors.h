// Cursor shapes the window system chooses itself.
#pragma once
#include <win32/user.h>

namespace qv::user {

// The system cursor for a non-client hit-test code (sizing arrows, else the arrow).
HCURSOR CursorForHit(int hit);
// A system cursor by IDC_* id (from GDI's cursor objects; null while none exist).
HCURSOR SystemCursor(LPCWSTR id);

}  // namespace qv::user
