// Activation and focus as the rest of the window system drives them.
#pragma once
#include <win32/user.h>

namespace qv::user {

// SetWindowPos showed or raised a top-level window without SWP_NOACTIVATE.
void ActivateFromPos(HWND hwnd);
// A top-level window was hidden or minimised: if it was active, another one takes over.
void DeactivateHidden(HWND hwnd);
// The window is being destroyed: focus, capture, activation and the caret leave it.
void ForgetInputState(HWND hwnd);
// Activates a top-level window (null deactivates); `how` is WA_ACTIVE or WA_CLICKACTIVE.
bool Activate(HWND hwnd, int how, bool raise);

}  // namespace qv::user
