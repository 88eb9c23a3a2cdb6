// What the common dialogs share: templates built in code, the modal run that a headless
// process without input cancels, and the queued test answers.
#pragma once
#include <new>
#include <string>

#include <win32/commdlg.h>
#include <win32/controls.h>
#include <win32/dialog.h>
#include <win32/user.h>
#include <win32/userinput.h>
#include <win32/wstring.h>

#include "commdlg/error.h"
#include "user/dialog/template.h"
#include "user/window/msgmap.h"

namespace qv::commdlg {

using user::MakeMessageMap;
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

// The handlers of a common dialog kept in a record of type R; FALSE lets the dialog manager
// answer.
using user::DialogHandler;

// The dialog procedure of a common dialog kept in a record of type R, which WM_INITDIALOG
// brings and `init` sets up. When the caller's structure (the record's member `caller`)
// enables its hook with `hookFlag`, the hook sees every message first and gets that structure
// with WM_INITDIALOG; what it leaves goes to the handlers of `map`. Nothing may unwind
// through the dialog manager: a failed allocation cancels the dialog.
template <class R, auto caller, DWORD hookFlag, BOOL (*init)(HWND, R &), const auto &map>
INT_PTR CALLBACK HookedDialogProc(HWND dialog, UINT message, WPARAM w, LPARAM l) {
  try {
    auto *d = reinterpret_cast<R *>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (message == WM_INITDIALOG) d = reinterpret_cast<R *>(l);
    if (!d) return FALSE;
    auto *structure = d->*caller;
    auto hook = (structure->Flags & hookFlag) ? structure->lpfnHook : nullptr;
    if (message == WM_INITDIALOG) {
      BOOL focus = init(dialog, *d);
      if (hook) return static_cast<INT_PTR>(hook(dialog, message, w, reinterpret_cast<LPARAM>(structure)));
      return focus;
    }
    if (hook && hook(dialog, message, w, l)) return TRUE;
    return user::DispatchDialog<R, map>(dialog, *d, message, w, l);
  } catch (const std::bad_alloc &) {
    SetError(CDERR_MEMALLOCFAILURE);
    EndDialog(dialog, IDABORT);
    return TRUE;
  }
}

// Private messages of the dialogs (beyond the hook message ranges).
constexpr UINT kApplyAnswer = WM_APP + 0x3F00;

// ---- queued test answers -----------------------------------------------------------------------
struct FileAnswer {
  std::u16string names;
  int answer = IDOK;
  int type = 0;  // the file type picked first (1 the first); 0 keeps the one shown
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
