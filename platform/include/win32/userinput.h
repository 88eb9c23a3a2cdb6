// Input: focus and activation, enabling, mouse capture, key state, the cursor and the
// caret, mouse tracking, hooks and SendInput, which drives all of them.
#pragma once
#include "user.h"

// ---- SendInput ------------------------------------------------------------------------
#define INPUT_MOUSE 0
#define INPUT_KEYBOARD 1
#define INPUT_HARDWARE 2
#define MOUSEEVENTF_MOVE 0x0001
#define MOUSEEVENTF_LEFTDOWN 0x0002
#define MOUSEEVENTF_LEFTUP 0x0004
#define MOUSEEVENTF_RIGHTDOWN 0x0008
#define MOUSEEVENTF_RIGHTUP 0x0010
#define MOUSEEVENTF_MIDDLEDOWN 0x0020
#define MOUSEEVENTF_MIDDLEUP 0x0040
#define MOUSEEVENTF_XDOWN 0x0080
#define MOUSEEVENTF_XUP 0x0100
// In Win32 the wheel amount travels in mouseData, as a signed count in which 120 is one notch. The
// field is an unsigned DWORD, so a notch back, -120, is stored as 0xFFFFFF88 and has to be cast
// back to a signed type before use.
#define MOUSEEVENTF_WHEEL 0x0800
#define MOUSEEVENTF_HWHEEL 0x1000
#define MOUSEEVENTF_MOVE_NOCOALESCE 0x2000
#define MOUSEEVENTF_VIRTUALDESK 0x4000
// Win32 reads dx and dy as a relative move unless this bit is set. With it they are a position
// scaled to 0..65535 across the screen, so pixel coordinates must be converted first.
#define MOUSEEVENTF_ABSOLUTE 0x8000
#define KEYEVENTF_EXTENDEDKEY 0x0001
#define KEYEVENTF_KEYUP 0x0002
#define KEYEVENTF_UNICODE 0x0004
#define KEYEVENTF_SCANCODE 0x0008

typedef struct tagMOUSEINPUT {
  LONG dx;
  LONG dy;
  DWORD mouseData;
  DWORD dwFlags;
  DWORD time;
  ULONG_PTR dwExtraInfo;
} MOUSEINPUT, *PMOUSEINPUT, *LPMOUSEINPUT;
typedef struct tagKEYBDINPUT {
  WORD wVk;
  WORD wScan;
  DWORD dwFlags;
  DWORD time;
  ULONG_PTR dwExtraInfo;
} KEYBDINPUT, *PKEYBDINPUT, *LPKEYBDINPUT;
typedef struct tagHARDWAREINPUT {
  DWORD uMsg;
  WORD wParamL;
  WORD wParamH;
} HARDWAREINPUT, *PHARDWAREINPUT;
// The type field tells which union member is valid; reading another one reinterprets the same
// bytes. The union is anonymous, so members are reached directly, as in input.mi.dx.
typedef struct tagINPUT {
  DWORD type;
  union {
    MOUSEINPUT mi;
    KEYBDINPUT ki;
    HARDWAREINPUT hi;
  };
} INPUT, *PINPUT, *LPINPUT;
// Callers pass an array of INPUT and its element size to SendInput, so the layout is part of the
// contract. With 8-byte pointers, MOUSEINPUT has 20 bytes of fields, 4 of padding and an 8-byte
// dwExtraInfo, 32 in all. The type field and its padding add 8, which gives 40. A build with
// 4-byte pointers would give 28 and stop here.
static_assert(sizeof(INPUT) == 40);

// ---- mouse tracking -------------------------------------------------------------------------
#define TME_HOVER 0x00000001
#define TME_LEAVE 0x00000002
#define TME_NONCLIENT 0x00000010
#define TME_QUERY 0x40000000
#define TME_CANCEL 0x80000000
#define HOVER_DEFAULT 0xFFFFFFFF
// As elsewhere in Win32, the caller sets cbSize to sizeof(TRACKMOUSEEVENT) before the call. With
// TME_QUERY in dwFlags the structure is output: it receives the current tracking request instead
// of starting one.
typedef struct tagTRACKMOUSEEVENT {
  DWORD cbSize;
  DWORD dwFlags;
  HWND hwndTrack;
  DWORD dwHoverTime;
} TRACKMOUSEEVENT, *LPTRACKMOUSEEVENT;

// ---- cursors ------------------------------------------------------------------------------------
// Ids of the system cursors for LoadCursorW(NULL, ...).
#define IDC_ARROW MAKEINTRESOURCEW(32512)
// MAKEINTRESOURCEW turns the number into a pointer-typed value. It is an id and not the address of
// a string, so it must never be dereferenced or measured as text.
#define IDC_IBEAM MAKEINTRESOURCEW(32513)
#define IDC_WAIT MAKEINTRESOURCEW(32514)
#define IDC_CROSS MAKEINTRESOURCEW(32515)
#define IDC_UPARROW MAKEINTRESOURCEW(32516)
#define IDC_SIZE MAKEINTRESOURCEW(32640)
#define IDC_ICON MAKEINTRESOURCEW(32641)
#define IDC_SIZENWSE MAKEINTRESOURCEW(32642)
#define IDC_SIZENESW MAKEINTRESOURCEW(32643)
#define IDC_SIZEWE MAKEINTRESOURCEW(32644)
#define IDC_SIZENS MAKEINTRESOURCEW(32645)
#define IDC_SIZEALL MAKEINTRESOURCEW(32646)
#define IDC_NO MAKEINTRESOURCEW(32648)
#define IDC_HAND MAKEINTRESOURCEW(32649)
#define IDC_APPSTARTING MAKEINTRESOURCEW(32650)
#define IDC_HELP MAKEINTRESOURCEW(32651)
typedef struct tagCURSORINFO {
  DWORD cbSize;
  DWORD flags;
  HCURSOR hCursor;
  POINT ptScreenPos;
} CURSORINFO, *PCURSORINFO, *LPCURSORINFO;
#define CURSOR_SHOWING 0x00000001

// ---- hooks ------------------------------------------------------------------------------------------
#define WH_MSGFILTER (-1)
// Hook types start at -1, so they are signed, and a table indexed by type needs an offset of one.
// The range -1 to 14 takes 16 slots, and no type is defined here for 8.
#define WH_JOURNALRECORD 0
#define WH_JOURNALPLAYBACK 1
#define WH_KEYBOARD 2
#define WH_GETMESSAGE 3
#define WH_CALLWNDPROC 4
#define WH_CBT 5
#define WH_SYSMSGFILTER 6
#define WH_MOUSE 7
#define WH_DEBUG 9
#define WH_SHELL 10
#define WH_FOREGROUNDIDLE 11
#define WH_CALLWNDPROCRET 12
#define WH_KEYBOARD_LL 13
#define WH_MOUSE_LL 14
#define HC_ACTION 0
#define HC_GETNEXT 1
#define HC_SKIP 2
#define HC_NOREMOVE 3
#define HCBT_MOVESIZE 0
#define HCBT_MINMAX 1
#define HCBT_QS 2
#define HCBT_CREATEWND 3
#define HCBT_DESTROYWND 4
#define HCBT_ACTIVATE 5
#define HCBT_CLICKSKIPPED 6
#define HCBT_KEYSKIPPED 7
#define HCBT_SYSCOMMAND 8
#define HCBT_SETFOCUS 9
#define MSGF_DIALOGBOX 0
#define MSGF_MESSAGEBOX 1
#define MSGF_MENU 2
#define MSGF_SCROLLBAR 5
#define MSGF_NEXTWINDOW 6
#define MSGF_USER 4096
// The meaning of wParam and lParam depends on the hook type and on code. By the Win32 rule, a
// procedure that gets a negative code passes it to CallNextHookEx and returns that result without
// acting on it.
typedef LRESULT(CALLBACK *HOOKPROC)(int code, WPARAM wParam, LPARAM lParam);
// The fields run in the reverse order of a window procedure's arguments, so a positional
// initializer must give lParam first and hwnd last.
typedef struct tagCWPSTRUCT {
  LPARAM lParam;
  WPARAM wParam;
  UINT message;
  HWND hwnd;
} CWPSTRUCT, *PCWPSTRUCT, *LPCWPSTRUCT;
typedef struct tagCWPRETSTRUCT {
  LRESULT lResult;
  LPARAM lParam;
  WPARAM wParam;
  UINT message;
  HWND hwnd;
} CWPRETSTRUCT, *PCWPRETSTRUCT, *LPCWPRETSTRUCT;
typedef struct tagMOUSEHOOKSTRUCT {
  POINT pt;
  HWND hwnd;
  UINT wHitTestCode;
  ULONG_PTR dwExtraInfo;
} MOUSEHOOKSTRUCT, *LPMOUSEHOOKSTRUCT, *PMOUSEHOOKSTRUCT;
// The base must stay the first member, so that a pointer to this structure can also be read as a
// pointer to MOUSEHOOKSTRUCT. Shared fields are reached through it, as in base.pt.
typedef struct tagMOUSEHOOKSTRUCTEX {
  MOUSEHOOKSTRUCT base;
  DWORD mouseData;
} MOUSEHOOKSTRUCTEX, *LPMOUSEHOOKSTRUCTEX;
typedef struct tagCBT_CREATEWNDW {
  LPCREATESTRUCTW lpcs;
  HWND hwndInsertAfter;
} CBT_CREATEWNDW, *LPCBT_CREATEWNDW;
typedef struct tagCBTACTIVATESTRUCT {
  BOOL fMouse;
  HWND hWndActive;
} CBTACTIVATESTRUCT, *LPCBTACTIVATESTRUCT;

// ---- flashing ------------------------------------------------------------------------------------------
#define FLASHW_STOP 0
#define FLASHW_CAPTION 0x00000001
#define FLASHW_TRAY 0x00000002
#define FLASHW_ALL (FLASHW_CAPTION | FLASHW_TRAY)
#define FLASHW_TIMER 0x00000004
// This value contains the FLASHW_TIMER bit: 0x0C & 0x04 is nonzero. Code that tells the two apart
// must compare the whole 0x0C mask. FLASHW_STOP is zero and can't be found with a bit test at all.
#define FLASHW_TIMERNOFG 0x0000000C
typedef struct {
  UINT cbSize;
  HWND hwnd;
  DWORD dwFlags;
  UINT uCount;
  DWORD dwTimeout;
} FLASHWINFO, *PFLASHWINFO;

QV_BEGIN_EXTERN_C
// ---- focus and activation ----------------------------------------------------------------------------
QV_PLATFORM_API HWND SetFocus(HWND window);
QV_PLATFORM_API HWND GetFocus(void);
QV_PLATFORM_API HWND SetActiveWindow(HWND window);
QV_PLATFORM_API HWND GetActiveWindow(void);
QV_PLATFORM_API BOOL SetForegroundWindow(HWND window);
QV_PLATFORM_API HWND GetForegroundWindow(void);
QV_PLATFORM_API BOOL AllowSetForegroundWindow(DWORD processId);
QV_PLATFORM_API BOOL LockSetForegroundWindow(UINT lockCode);
// Accepted; threads keep their own focus and active window.
QV_PLATFORM_API BOOL AttachThreadInput(DWORD attach, DWORD attachTo, BOOL doAttach);
// By the Win32 contract the result is the earlier state, nonzero if the window was already
// disabled, and not a sign of success.
QV_PLATFORM_API BOOL EnableWindow(HWND window, BOOL enable);
QV_PLATFORM_API BOOL IsWindowEnabled(HWND window);
QV_PLATFORM_API BOOL FlashWindow(HWND window, BOOL invert);
QV_PLATFORM_API BOOL FlashWindowEx(PFLASHWINFO info);

// ---- capture ---------------------------------------------------------------------------------------------
QV_PLATFORM_API HWND SetCapture(HWND window);
QV_PLATFORM_API BOOL ReleaseCapture(void);
QV_PLATFORM_API HWND GetCapture(void);

// ---- keys ------------------------------------------------------------------------------------------------
// GetKeyState: the state as of the messages this thread has taken from its queue; bit 15 down,
// bit 0 toggled. GetAsyncKeyState: the state now, as input has set it.
QV_PLATFORM_API SHORT GetKeyState(int virtualKey);
// Bit 15 is the sign bit of a SHORT, so a key that is down gives a negative result and can be
// tested with < 0.
QV_PLATFORM_API SHORT GetAsyncKeyState(int virtualKey);
// The buffer must hold 256 bytes, one for each virtual key. Here the down flag is bit 7 of the
// byte, not bit 15 as in GetKeyState.
QV_PLATFORM_API BOOL GetKeyboardState(PBYTE keys);
QV_PLATFORM_API BOOL SetKeyboardState(PBYTE keys);
QV_PLATFORM_API UINT MapVirtualKeyW(UINT code, UINT mapType);
// The low byte is the virtual key and the high byte the shift state, so 0x0141 means key 0x41 with
// Shift. A result of -1 means no key gives the character; check for it before splitting the bytes.
QV_PLATFORM_API SHORT VkKeyScanW(WCHAR ch);
QV_PLATFORM_API int ToUnicode(UINT virtualKey, UINT scanCode, const BYTE *keyState, LPWSTR buffer, int size,
                              UINT flags);
QV_PLATFORM_API int GetKeyNameTextW(LONG lParam, LPWSTR buffer, int size);
QV_PLATFORM_API HKL GetKeyboardLayout(DWORD threadId);

// ---- input ---------------------------------------------------------------------------------------------
// Queues the events for the windows under the cursor / with the focus; returns how many were taken.
QV_PLATFORM_API UINT SendInput(UINT count, LPINPUT inputs, int size);
QV_PLATFORM_API void mouse_event(DWORD flags, DWORD dx, DWORD dy, DWORD data, ULONG_PTR extraInfo);
QV_PLATFORM_API void keybd_event(BYTE virtualKey, BYTE scan, DWORD flags, ULONG_PTR extraInfo);
QV_PLATFORM_API BOOL TrackMouseEvent(LPTRACKMOUSEEVENT track);
QV_PLATFORM_API UINT GetDoubleClickTime(void);
QV_PLATFORM_API BOOL SetDoubleClickTime(UINT milliseconds);
QV_PLATFORM_API BOOL SwapMouseButton(BOOL swap);
QV_PLATFORM_API BOOL DragDetect(HWND window, POINT point);

// ---- cursor -------------------------------------------------------------------------------------------
QV_PLATFORM_API BOOL GetCursorPos(LPPOINT point);
QV_PLATFORM_API BOOL SetCursorPos(int x, int y);
QV_PLATFORM_API HCURSOR SetCursor(HCURSOR cursor);
QV_PLATFORM_API HCURSOR GetCursor(void);
// Win32 keeps a display count and returns its new value; the cursor shows while the count is zero
// or more. Two hiding calls therefore need two showing calls.
QV_PLATFORM_API int ShowCursor(BOOL show);
QV_PLATFORM_API BOOL GetCursorInfo(PCURSORINFO info);
QV_PLATFORM_API BOOL ClipCursor(const RECT *rect);
QV_PLATFORM_API BOOL GetClipCursor(LPRECT rect);

// ---- caret ---------------------------------------------------------------------------------------------
QV_PLATFORM_API BOOL CreateCaret(HWND window, HBITMAP bitmap, int width, int height);
QV_PLATFORM_API BOOL DestroyCaret(void);
QV_PLATFORM_API BOOL ShowCaret(HWND window);
QV_PLATFORM_API BOOL HideCaret(HWND window);
QV_PLATFORM_API BOOL SetCaretPos(int x, int y);
QV_PLATFORM_API BOOL GetCaretPos(LPPOINT point);
QV_PLATFORM_API UINT GetCaretBlinkTime(void);
QV_PLATFORM_API BOOL SetCaretBlinkTime(UINT milliseconds);

// ---- hooks (of this thread, or of every thread of the process with threadId 0) ------------------------
QV_PLATFORM_API HHOOK SetWindowsHookExW(int type, HOOKPROC proc, HINSTANCE module, DWORD threadId);
QV_PLATFORM_API BOOL UnhookWindowsHookEx(HHOOK hook);
// A hook procedure calls this to let the rest of the chain run, and normally returns its result;
// leaving it out keeps the event from the hooks that follow.
QV_PLATFORM_API LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);
QV_PLATFORM_API BOOL CallMsgFilterW(LPMSG msg, int code);
QV_END_EXTERN_C
