// The Edit control's message map: EM_* messages and the window messages it answers itself.
#pragma once
#include "user/controls/edit.h"

namespace qv::user::edit {

// Runs the control's handler of `message`; DefWindowProcW answers the messages it has none for.
LRESULT Dispatch(EditState &e, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace qv::user::edit
