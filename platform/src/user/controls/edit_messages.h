// The Edit control's message map: EM_* messages and the window messages it answers itself.
#pragma once
#include "user/controls/edit.h"

namespace qv::user::edit {

// True when the message is the control's own; `result` then holds its answer.
bool HandleMessage(EditState &e, UINT message, WPARAM wParam, LPARAM lParam, LRESULT &result);

}  // namespace qv::user::edit
