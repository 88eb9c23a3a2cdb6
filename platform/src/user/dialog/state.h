// What the dialog manager keeps per dialog window beyond its window extra bytes.
#pragma once
#include <string>

#include <win32/dialog.h>
#include <win32/systime.h>
#include <win32/userinput.h>
#include <win32/wstring.h>
#include <win32/gdi.h>

namespace qv::user::dialog {

struct Info {
  HFONT font = nullptr;  // the dialog's font (null: the system font)
  bool ownsFont = false;
  int unitX = 0, unitY = 0;  // dialog base units of that font: average width and height
  int defId = 0;             // DM_SETDEFID's id (0: the first BS_DEFPUSHBUTTON)
  HWND savedFocus = nullptr;
  bool modal = false, ended = false;
  INT_PTR result = 0;
  HWND disabledOwner = nullptr;  // the owner a modal loop disabled
};

// A copy of the dialog's record; false when the window is not a dialog.
bool GetInfo(HWND dialog, Info &out);
// Runs `change` on the record under the window-system lock (creating it when asked).
template <class F>
bool ChangeInfo(HWND dialog, F change, bool create = false);
bool IsDialog(HWND window);
void DropInfo(HWND dialog);

// The base units of a font (null: the system font): the average width of the 52 Latin
// letters, rounded, and the character height.
SIZE BaseUnits(HFONT font);
// The font a template names, at the display's DPI.
HFONT CreateTemplateFont(const std::u16string &face, WORD pointSize, WORD weight, bool italic, BYTE charset);


// Focus moves of the dialog manager: focus to `control` (selecting an edit's text when
// `selectAll`), and the default push button following it.
void FocusControl(HWND dialog, HWND control, bool selectAll);
// The dialog's default push button id (DM_GETDEFID's low word; 0 when none).
int DefaultId(HWND dialog);
// Makes the push button look of the dialog's buttons follow a focus change to `focus`.
void FollowDefault(HWND dialog, HWND focus);
// Centres a top-level window over `over` (null: the work area) and keeps it on its monitor.
void CenterWindow(HWND window, HWND over);
void KeepOnMonitor(HWND window);

}  // namespace qv::user::dialog

#include "user/core/state.h"

namespace qv::user::dialog {
Info *InfoLocked(HWND dialog, bool create);
template <class F>
bool ChangeInfo(HWND dialog, F change, bool create) {
  Guard g(Lock());
  Info *info = InfoLocked(dialog, create);
  if (!info) return false;
  change(*info);
  return true;
}
}  // namespace qv::user::dialog
