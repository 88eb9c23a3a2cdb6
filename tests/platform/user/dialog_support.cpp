// Helpers of the dialog tests.
#include "dialog_support.h"

#include <cstring>

#include "dialogs_rc.h"

namespace dialogtest {

// The reference lets a test assign Seen{} to start afresh; tests and dialog procedures share this
// one object.
Seen &Record() {
  static Seen seen;
  return seen;
}

INT_PTR CALLBACK RecordingProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      Record().initFocus = reinterpret_cast<HWND>(wParam);
      CheckRadioButton(dialog, IDC_SMALL, IDC_LARGE, IDC_SMALL);
      return TRUE;
    case WM_COMMAND:
      Record().commands.push_back({LOWORD(wParam), HIWORD(wParam)});
      // On a modeless dialog EndDialog only hides the window, so tests that create one still call
      // DestroyWindow themselves.
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(dialog, LOWORD(wParam));
      return TRUE;
  }
  return FALSE;
}

void PumpDialog(HWND dialog) {
  MSG msg;
  // PeekMessageW ends the loop on an empty queue, and the guard ends it after 10000 messages if
  // new ones keep arriving.
  for (int guard = 0; guard < 10000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++guard) {
    if (IsDialogMessageW(dialog, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Gives 0 when no window of this thread has the focus.
int FocusId() { return GetFocus() ? GetDlgCtrlID(GetFocus()) : 0; }

std::vector<BYTE> SampleTemplate() {
  HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(IDD_SAMPLE), RT_DIALOG);
  if (!found) return {};
  const BYTE *bytes = static_cast<const BYTE *>(LockResource(LoadResource(nullptr, found)));
  return std::vector<BYTE>(bytes, bytes + SizeofResource(nullptr, found));
}

}  // namespace dialogtest
