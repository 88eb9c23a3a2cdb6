// The settings dialogs' keyboard: Tab and Shift+Tab across nested dialogs, the arrow keys,
// Alt plus a mnemonic in any visible pane or page.
#pragma once
#include <win32/win32.h>

// The next (previous) tab stop of the whole top-level window, wrapping; 1 when the focus moved.
int MoveFocusNext(HWND from);
int MoveFocusPrevious(HWND from);
// Focus, then the focus cues shown.
void FocusControl(HWND window);
// The first direct child whose text has "&" and the (lower-cased) character; null when none.
HWND FindMnemonicControl(HWND dialog, WCHAR character);
// Tab and the arrow keys of a WM_KEYDOWN; 1 when handled.
int KeyNavigate(MSG *msg);
// A WM_SYSCHAR over the visible, enabled dialogs from `dialog` down: a label's mnemonic moves
// the focus after the label, any other control gets its click; 1 when handled.
int HandleSysChar(HWND dialog, MSG *msg);

// The walking keyboard of some builds: Tab (Shift+Tab) of a WM_KEYDOWN moves to the next
// (previous) tab stop of the whole top-level window, wrapping, unless the focus control asks
// for tabs or all keys or the focus or one of its ancestors is hidden or disabled; 1 when
// handled.
int WalkTabKey(MSG *msg);
// A WM_SYSKEYDOWN's key as mnemonic over the visible, enabled dialogs from `dialog` down, as
// HandleSysChar does; 1 when handled.
int HandleSysKeyDown(HWND dialog, MSG *msg);
