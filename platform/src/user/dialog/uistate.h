// DefWindowProc's keyboard-cue state: WM_CHANGEUISTATE, WM_UPDATEUISTATE, WM_QUERYUISTATE.
#pragma once
#include <win32/user.h>

namespace qv::user::dialog {

LRESULT OnChangeUIState(HWND window, WPARAM wParam, LPARAM lParam);
LRESULT OnUpdateUIState(HWND window, WPARAM wParam, LPARAM lParam);
LRESULT OnQueryUIState(HWND window, WPARAM wParam, LPARAM lParam);

}  // namespace qv::user::dialog
