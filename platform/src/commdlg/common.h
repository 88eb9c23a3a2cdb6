// What the common dialogs share: templates built in code, the modal run that a headless
// process without input cancels, and the queued test answers.
#pragma once
#include <string>

#include <win32/commdlg.h>
#include <win32/controls.h>
#include <win32/dialog.h>
#include <win32/user.h>
#include <win32/userinput.h>
#include <win32/wstring.h>

#include "user/dialog/template.h"

namespace qv::commdlg {

using user::dialog::Template;

// Template item classes as ordinals.
enum : WORD { kButton = 0x80, kEdit = 0x81, kStatic = 0x82, kListBox = 0x83, kComboBox = 0x85 };

// A top-level dialog template in "MS Shell Dlg" 8 of cx by cy dialog units.
Template NewTemplate(const std::u16string &title, DWORD style, short cx, short cy);
void AddItem(Template &t, WORD cls, DWORD id, const std::u16string &text, DWORD style, short x, short y, short cx,
             short cy, DWORD exStyle = 0);

// Runs a modal dialog from the template; -1 when it could not be made. In a headless run a
// dialog that waits with nothing queued that could end it (no input, no queued answer) is
// cancelled and the log says so, so a process without a display never hangs in it.
INT_PTR RunDialog(const Template &t, HWND owner, DLGPROC proc, LPARAM param);

// Private messages of the dialogs (beyond the hook message ranges).
constexpr UINT kApplyAnswer = WM_APP + 0x3F00;

// ---- queued test answers -----------------------------------------------------------------------
struct FileAnswer {
  std::u16string names;
  int answer = IDOK;
};
struct FontAnswer {
  LOGFONTW font{};
  COLORREF color = 0;
  int answer = IDOK;
};
struct ColorAnswer {
  COLORREF color = 0;
  int answer = IDOK;
};
bool TakeFileAnswer(FileAnswer &out);
bool TakeFontAnswer(FontAnswer &out);
bool TakeColorAnswer(ColorAnswer &out);

// Copies text into a caller's buffer of `size` characters, truncating; the length copied.
size_t CopyOut(const std::u16string &text, LPWSTR buffer, size_t size);

}  // namespace qv::commdlg
