// The test and inspection API of the window system: driving input through SendInput,
// the test clock, pumping messages, dumping the window tree and capturing windows.
#pragma once
#include <string>

#include "userinput.h"
#include "gdi.h"

namespace qvtest::ui {

// ---- input (each call queues its events through SendInput) -----------------------------
QV_PLATFORM_API void MoveTo(int screenX, int screenY);
// Press and release at a screen point (button: VK_LBUTTON, VK_RBUTTON or VK_MBUTTON).
QV_PLATFORM_API void Click(int screenX, int screenY, int button = VK_LBUTTON);
QV_PLATFORM_API void DoubleClick(int screenX, int screenY);
// Press at `from`, move in `steps` moves to `to`, release there.
QV_PLATFORM_API void Drag(POINT from, POINT to, int steps = 4);
QV_PLATFORM_API void Wheel(int delta, bool horizontal = false);
// Down and up of one key; modifiers (VK_SHIFT, VK_CONTROL, VK_MENU) held around it.
QV_PLATFORM_API void Press(WORD virtualKey, bool shift = false, bool ctrl = false, bool alt = false);
QV_PLATFORM_API void KeyDown(WORD virtualKey);
QV_PLATFORM_API void KeyUp(WORD virtualKey);
// Types text: US-layout keys where one exists, Unicode input for the rest.
QV_PLATFORM_API void Type(const std::u16string &text);

// ---- messages and time -----------------------------------------------------------------------
// Dispatches (with TranslateMessage) everything the calling thread has, including paints and
// due timers; returns how many messages it handled. Stops at WM_QUIT, leaving it queued.
QV_PLATFORM_API int Pump();
// Switches the window-system clock (timers, message times, double clicks, GetMessageTime)
// to a test clock starting at `start` milliseconds; only AdvanceClock moves it.
QV_PLATFORM_API void UseTestClock(unsigned long long start = 1000000);
QV_PLATFORM_API void UseRealClock();
QV_PLATFORM_API void AdvanceClock(unsigned long long milliseconds);
QV_PLATFORM_API unsigned long long ClockNow();

// ---- inspection ---------------------------------------------------------------------------------
// One line per window, indented by depth: handle, class, text, styles, screen rectangle,
// visibility; children in z-order. A null root dumps every top-level window.
QV_PLATFORM_API std::string DumpTree(HWND root = nullptr);
// Writes the window, its frame and its children as painted to a PNG file.
QV_PLATFORM_API BOOL CaptureWindow(HWND window, const std::string &pngPath);

// ---- the ribbon framework ----------------------------------------------------------------------
// Off: creating the framework's class fails as for a class that is not registered, so a program
// runs its classic menu and toolbars. On by default.
QV_PLATFORM_API void SetRibbonFrameworkAvailable(bool available);

// ---- message boxes -----------------------------------------------------------------------------
// The next message box of the process shows itself and ends with this answer (IDOK, IDYES, ...)
// instead of waiting for input; answers are used in the order queued.
QV_PLATFORM_API void QueueMessageBoxAnswer(int answer);
// Forgets answers no message box took.
QV_PLATFORM_API void ClearMessageBoxAnswers();

}  // namespace qvtest::ui

// ---- common dialogs ------------------------------------------------------------------------------
namespace qvtest::ui {

// The next file dialog of the process shows itself, takes `names` into its file-name field
// (several quoted names for a multiple selection: "\"a.txt\" \"b.txt\"") and presses OK, so
// its checks, prompts (answered through QueueMessageBoxAnswer), hook and result go as typed;
// IDCANCEL cancels it instead. A headless run with no answer cancels the dialog once it waits
// with nothing to do, and logs it.
// A type above 0 is picked in the file-type list first (1 the first type), as a user would.
QV_PLATFORM_API void QueueFileDialogAnswer(const std::u16string &names, int answer = IDOK, int type = 0);
// The next font dialog ends with this font and colour as if chosen (IDCANCEL: cancelled).
QV_PLATFORM_API void QueueFontDialogAnswer(const LOGFONTW &font, COLORREF color = 0, int answer = IDOK);
// The next colour dialog ends with this colour as if chosen (IDCANCEL: cancelled).
QV_PLATFORM_API void QueueColorDialogAnswer(COLORREF color, int answer = IDOK);
// Forgets answers no dialog took.
QV_PLATFORM_API void ClearCommonDialogAnswers();

}  // namespace qvtest::ui

// ---- visual styles ------------------------------------------------------------------------------
#include <vector>
namespace qvtest::ui {

// A test theme in place of "no theme": IsThemeActive answers TRUE, the six classes
// (1 "SCROLLBAR", 2 "WINDOW", 3 "GLOBALS", 4 "HEADER", 5 "BUTTON", 6 "TAB") open, and
// DrawThemeBackground fills the rectangle (within the clip rectangle) with
// TestThemeColor(class, part, state).
struct TestTheme {
  int failPart = -1;          // DrawThemeBackground answers E_FAIL for this part (0: every part)
  int handleFailures = 0;     // the next draws answer E_HANDLE, this many times
  bool composition = false;   // DwmIsCompositionEnabled reports TRUE
  DWORD colorization = 0;     // what DwmGetColorizationColor gives (0xAARRGGBB) with composition
  BOOL opaqueBlend = FALSE;
};
// One DrawThemeBackground call that drew.
struct TestThemeDraw {
  int themeClass;
  int part;
  int state;
  RECT rect;
};
QV_PLATFORM_API void UseTestTheme(const TestTheme &theme);
// Back to the system's answer: no theme, no composition.
QV_PLATFORM_API void UseNoTheme();
QV_PLATFORM_API COLORREF TestThemeColor(int themeClass, int part, int state);
// GetThemeColor of the test theme answers TestThemeColor(class, part, state) for TMT_BACKGROUND
// and TMT_FILLCOLORHINT; GetThemeSysColor answers this.
QV_PLATFORM_API COLORREF TestThemeSysColor(int index);
// The draws since the last call, in order.
QV_PLATFORM_API std::vector<TestThemeDraw> TakeTestThemeDraws();
// Successful opens of theme data since the test theme was switched on.
QV_PLATFORM_API int TestThemeOpenCount();

}  // namespace qvtest::ui

// ---- shell calls ---------------------------------------------------------------------------------
namespace qvtest::ui {

struct ShellCall {
  std::u16string verb;        // empty for a null verb
  std::u16string file;
  std::u16string parameters;  // as passed
  std::vector<std::u16string> arguments;  // the parameters as the started program would get them
};
// On: ShellExecuteW and ShellExecuteExW start nothing, keep each call and answer success.
QV_PLATFORM_API void RecordShellCalls(bool on);
// The calls kept since the last call, in order.
QV_PLATFORM_API std::vector<ShellCall> TakeShellCalls();

}  // namespace qvtest::ui
