// Dialog creation shared by modeless and modal dialogs and message boxes.
#pragma once
#include <win32/dialog.h>

#include "user/dialog/template.h"

namespace qv::user::dialog {

HWND CreateFromTemplate(HINSTANCE instance, const Template &t, HWND parent, DLGPROC proc, LPARAM param, bool modal);
bool LoadTemplate(HINSTANCE instance, LPCWSTR name, Template &t);
// Disables the owner, runs the loop until EndDialog, destroys the dialog; the answer.
INT_PTR RunModal(HWND dialog, HWND owner);

}  // namespace qv::user::dialog
