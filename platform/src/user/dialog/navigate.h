// The dialog manager's view of a dialog's controls.
#pragma once
#include <vector>

#include <win32/user.h>

namespace qv::user::dialog {

// The dialog's controls in tab order, with the controls of WS_EX_CONTROLPARENT children
// in place of those children.
std::vector<HWND> DialogItems(HWND dialog);

}  // namespace qv::user::dialog
