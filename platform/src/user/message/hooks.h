// Thread hooks: the chains SetWindowsHookExW builds and the window system calls.
#pragma once
#include <win32/userinput.h>

namespace qv::user {

// Whether the caller's thread has a hook of this type (cheap check before building records).
bool HasHook(int type);
// Calls the first hook of the type for the calling thread; 0 when there is none.
LRESULT CallHooks(int type, int code, WPARAM wParam, LPARAM lParam);

}  // namespace qv::user
