// Dialog creation shared by modeless and modal dialogs and message boxes.
#pragma once
#include <win32/dialog.h>

#include "user/dialog/template.h"

namespace qv::user::dialog {

HWND CreateFromTemplate(HINSTANCE instance, const Template &t, HWND parent, DLGPROC proc, LPARAM param, bool modal);
bool LoadTemplate(HINSTANCE instance, LPCWSTR name, Template &t);
// Disables the owner, runs the loop until EndDialog, destroys the dialog; the answer.
// `idle` runs each time the loop is about to wait, after the owner's WM_ENTERIDLE.
INT_PTR RunModal(HWND dialog, HWND owner, void (*idle)(HWND dialog) = nullptr);

}  // namespace qv::user::dialog
