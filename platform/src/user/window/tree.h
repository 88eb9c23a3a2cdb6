// Shared pieces of window creation, destruction and the tree walks.
#pragma once
#include "user/core/state.h"

namespace qv::user {

// The hidden parent of message-only windows (HWND_MESSAGE).
HWND MessageRoot();
// WM_PARENTNOTIFY up the chain of parents for WM_CREATE / WM_DESTROY.
void SendParentNotify(HWND hwnd, UINT event);

}  // namespace qv::user
