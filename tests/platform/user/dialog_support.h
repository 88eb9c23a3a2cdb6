// Helpers of the dialog tests: a recording dialog procedure and a pump through IsDialogMessageW.
#pragma once
#include <vector>

#include <win32/win32.h>
#include <win32/qvtest.h>

namespace dialogtest {

struct Command {
  int id;
  int code;
};

// What the recording dialog procedure saw.
struct Seen {
  std::vector<Command> commands;
  HWND initFocus = nullptr;
  bool ownerEnabledInLoop = true;
  int idles = 0;
};
Seen &Record();

// Records WM_COMMAND and ends a modal dialog on IDOK / IDCANCEL; checks the auto radio group.
INT_PTR CALLBACK RecordingProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// A modeless dialog's message loop: everything queued goes through IsDialogMessageW.
void PumpDialog(HWND dialog);
int FocusId();
// The template of the sample dialog as stored in the test program's resources.
std::vector<BYTE> SampleTemplate();

}  // namespace dialogtest
