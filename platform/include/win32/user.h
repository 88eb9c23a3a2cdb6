// Windows: classes, creation and destruction, window data, geometry and z-order, finding
// windows, properties, message queues, timers, painting bookkeeping, scroll bars and
// rectangle helpers. Input is in userinput.h, system values in sysmetrics.h.
#pragma once
#include "sync.h"
#include "types.h"
#include "vkeys.h"
#include "winmsg.h"
#include "winstyle.h"

// ---- classes ---------------------------------------------------------------------------
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008
#define CS_OWNDC 0x0020
#define CS_CLASSDC 0x0040
#define CS_PARENTDC 0x0080
#define CS_NOCLOSE 0x0200
#define CS_SAVEBITS 0x0800
#define CS_BYTEALIGNCLIENT 0x1000
#define CS_BYTEALIGNWINDOW 0x2000
#define CS_GLOBALCLASS 0x4000
// Lies above the low 16 bits, so a class style must be kept in a UINT; a WORD, such as
// GetClassWord returns, loses this flag.
#define CS_DROPSHADOW 0x00020000

// lpszClassName and lpszMenuName may hold a number made with MAKEINTATOM or MAKEINTRESOURCEW
// instead of text, so check IS_INTRESOURCE before reading them as strings. The cb fields count
// bytes, not elements.
typedef struct tagWNDCLASSW {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
} WNDCLASSW, *LPWNDCLASSW, WNDCLASS;
// Adds cbSize in front and hIconSm at the end. The caller sets cbSize to sizeof(WNDCLASSEXW)
// before registering or querying. The shifted fields mean that the structure cannot stand in for a
// WNDCLASSW.
typedef struct tagWNDCLASSEXW {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
  HICON hIconSm;
} WNDCLASSEXW, *LPWNDCLASSEXW, WNDCLASSEX;

// Negative indexes name built-in class fields, while 0 and up are byte offsets into the cbClsExtra
// area. GCLP_ values can be pointer-sized and need the ClassLongPtr functions.
#define GCLP_MENUNAME (-8)
#define GCLP_HBRBACKGROUND (-10)
#define GCLP_HCURSOR (-12)
#define GCLP_HICON (-14)
#define GCLP_HMODULE (-16)
#define GCL_CBWNDEXTRA (-18)
#define GCL_CBCLSEXTRA (-20)
#define GCLP_WNDPROC (-24)
#define GCL_STYLE (-26)
#define GCW_ATOM (-32)
#define GCLP_HICONSM (-34)

// ---- window data --------------------------------------------------------------------------
#define GWLP_WNDPROC (-4)
// Window fields follow the same scheme as class fields: negative numbers are built in, and
// nonnegative ones are byte offsets into the cbWndExtra bytes.
#define GWLP_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
#define GWLP_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWLP_USERDATA (-21)
// The older names carry the same numbers, so they work with the LongPtr functions. Used with
// GetWindowLongW they yield just 32 bits, too few for a procedure or an object address in a 64-bit
// process.
#define GWL_WNDPROC GWLP_WNDPROC
#define GWL_ID GWLP_ID
#define GWL_USERDATA GWLP_USERDATA
#define GWL_HINSTANCE GWLP_HINSTANCE
#define GWL_HWNDPARENT GWLP_HWNDPARENT
// Dialog window extra bytes: the result slot, the dialog procedure, the user slot.
#define DWLP_MSGRESULT 0
// Computed from the slot sizes, because the offsets depend on pointer width: with 8-byte pointers
// this is 8 and DWLP_USER is 16. Dialog classes need at least DLGWINDOWEXTRA extra bytes; the
// three slots then end at 24, within its 30.
#define DWLP_DLGPROC (DWLP_MSGRESULT + sizeof(LRESULT))
#define DWLP_USER (DWLP_DLGPROC + sizeof(void *))
#define DWL_MSGRESULT DWLP_MSGRESULT
#define DWL_USER DWLP_USER
#define DLGWINDOWEXTRA 30

// The most negative int, -2147483648, chosen from outside the range of real coordinates. Code that
// computes with a creation position has to test for it first.
#define CW_USEDEFAULT ((int)0x80000000)
#define HWND_DESKTOP ((HWND)0)
// The same null value as HWND_DESKTOP; the parameter it is passed in decides the meaning. As
// insertAfter it means the top of the z-order, and as a coordinate space the screen.
#define HWND_TOP ((HWND)0)
#define HWND_BOTTOM ((HWND)1)
// This and the special values around it are markers and not windows, so do not hand them to
// functions that expect a live window. SetWindowPos takes them as insertAfter.
#define HWND_TOPMOST ((HWND)(LONG_PTR)-1)
#define HWND_NOTOPMOST ((HWND)(LONG_PTR)-2)
// Passed as the parent at creation, it makes a message-only window: one that is not shown and is
// not reached by broadcasts.
#define HWND_MESSAGE ((HWND)(LONG_PTR)-3)
#define HWND_BROADCAST ((HWND)0xffff)

// ---- showing and placing ----------------------------------------------------------------
// SW_* show states come from winstyle.h.

#define SWP_NOSIZE 0x0001
// The NO flags switch parts of SetWindowPos off, so flags of 0 move, size and reorder the window
// together. Leaving out SWP_NOSIZE with cx and cy of 0 shrinks it to nothing.
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
// Needed after a style change through SetWindowLongPtrW, because the frame is otherwise not
// recomputed. Together with NOSIZE, NOMOVE and NOZORDER it makes 0x27, a call that changes nothing
// but the frame.
#define SWP_FRAMECHANGED 0x0020
#define SWP_DRAWFRAME SWP_FRAMECHANGED
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
#define SWP_NOCOPYBITS 0x0100
#define SWP_NOOWNERZORDER 0x0200
#define SWP_NOREPOSITION SWP_NOOWNERZORDER
#define SWP_NOSENDCHANGING 0x0400
#define SWP_DEFERERASE 0x2000
#define SWP_ASYNCWINDOWPOS 0x4000
// Reported in WM_WINDOWPOSCHANGED when the client area did not move or size.
#define SWP_NOCLIENTSIZE 0x0800
#define SWP_NOCLIENTMOVE 0x1000
#define SWP_STATECHANGED 0x8000

#define WPF_SETMINPOSITION 0x0001
#define WPF_RESTORETOMAXIMIZED 0x0002
#define WPF_ASYNCWINDOWPLACEMENT 0x0004
// The caller sets length to the structure's size before both the get and the set call.
// rcNormalPosition is the restored rectangle even while the window is minimized or maximized, so
// it is the one to save between sessions.
typedef struct tagWINDOWPLACEMENT {
  UINT length;
  UINT flags;
  UINT showCmd;
  POINT ptMinPosition;
  POINT ptMaxPosition;
  RECT rcNormalPosition;
} WINDOWPLACEMENT, *PWINDOWPLACEMENT, *LPWINDOWPLACEMENT;

// ---- finding ----------------------------------------------------------------------------------
#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
// Gives the child at the top of the z-order. GW_HWNDNEXT then steps through its siblings, but a
// window destroyed or moved during the walk upsets it; EnumChildWindows copes better.
#define GW_CHILD 5
#define GW_ENABLEDPOPUP 6
#define GA_PARENT 1
#define GA_ROOT 2
#define GA_ROOTOWNER 3
#define CWP_ALL 0x0000
#define CWP_SKIPINVISIBLE 0x0001
#define CWP_SKIPDISABLED 0x0002
#define CWP_SKIPTRANSPARENT 0x0004

// Returning FALSE ends the enumeration, so a callback that wants every window has to return TRUE
// each time.
typedef BOOL(CALLBACK *WNDENUMPROC)(HWND, LPARAM);
typedef BOOL(CALLBACK *PROPENUMPROCW)(HWND, LPCWSTR, HANDLE);
// Differs from the plain form in a writable name and a caller's value. EnumPropsExW takes that
// value as a signed LPARAM and it arrives here unsigned; the bits are the same.
typedef BOOL(CALLBACK *PROPENUMPROCEXW)(HWND, LPWSTR, HANDLE, ULONG_PTR);

// ---- messages ------------------------------------------------------------------------------
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002
// Queue filters sit in the high word so that they can be ORed with PM_REMOVE in the low one. This
// is 0x04070000; the next combines 0x08, 0x80 and 0x10 into 0x00980000.
#define PM_QS_INPUT (0x0407u << 16)
#define PM_QS_POSTMESSAGE ((0x0008u | 0x0080u | 0x0010u) << 16)
#define PM_QS_PAINT (0x0020u << 16)
#define PM_QS_SENDMESSAGE (0x0040u << 16)
#define SMTO_NORMAL 0x0000
#define SMTO_BLOCK 0x0001
#define SMTO_ABORTIFHUNG 0x0002
#define SMTO_NOTIMEOUTIFNOTHUNG 0x0008
#define SMTO_ERRORONEXIT 0x0020
#define ISMEX_NOSEND 0x00000000
#define ISMEX_SEND 0x00000001
#define ISMEX_NOTIFY 0x00000002
#define ISMEX_CALLBACK 0x00000004
// Set in addition to ISMEX_SEND once ReplyMessage has run. A sender is still blocked only if SEND
// is set and this bit is not, so test the two together.
#define ISMEX_REPLIED 0x00000008
#define BSF_QUERY 0x00000001
#define BSF_IGNORECURRENTTASK 0x00000002
#define BSF_FLUSHDISK 0x00000004
#define BSF_NOHANG 0x00000008
#define BSF_POSTMESSAGE 0x00000010
#define BSF_FORCEIFHUNG 0x00000020
#define BSF_NOTIMEOUTIFNOTHUNG 0x00000040
#define BSM_ALLCOMPONENTS 0x00000000
#define BSM_APPLICATIONS 0x00000008
// The caller's data comes before the result here, the reverse of what a glance at
// SendMessageCallbackW suggests. Both are 64-bit integers in a 64-bit process, and swapping them
// is easy to overlook.
typedef void(CALLBACK *SENDASYNCPROC)(HWND, UINT, ULONG_PTR, LRESULT);

// ---- timers ---------------------------------------------------------------------------------
#define USER_TIMER_MINIMUM 0x0000000A
// In milliseconds, so the longest interval is about 24.8 days and the shortest, 0x0A, is 10 ms.
// Longer waits need a timer that is set again.
#define USER_TIMER_MAXIMUM 0x7FFFFFFF
typedef void(CALLBACK *TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);

// ---- painting ----------------------------------------------------------------------------------
typedef struct tagPAINTSTRUCT {
  // Filled in by BeginPaint and handed back unchanged to EndPaint, which releases this device
  // context. Do not keep hdc beyond that or pass it to ReleaseDC.
  HDC hdc;
  // Nonzero when the background has not been erased, which leaves the painting code to fill it.
  BOOL fErase;
  // Bounds the area to be redrawn, in client coordinates. Drawing outside it is wasted work,
  // because hdc is clipped to the update region.
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
} PAINTSTRUCT, *PPAINTSTRUCT, *LPPAINTSTRUCT;
#define RDW_INVALIDATE 0x0001
#define RDW_INTERNALPAINT 0x0002
#define RDW_ERASE 0x0004
// The validating counterpart of RDW_INVALIDATE; a call uses one or the other. Likewise NOERASE and
// NOFRAME undo ERASE and FRAME, and NOCHILDREN and ALLCHILDREN exclude each other.
#define RDW_VALIDATE 0x0008
#define RDW_NOINTERNALPAINT 0x0010
#define RDW_NOERASE 0x0020
#define RDW_NOCHILDREN 0x0040
#define RDW_ALLCHILDREN 0x0080
#define RDW_UPDATENOW 0x0100
#define RDW_ERASENOW 0x0200
#define RDW_FRAME 0x0400
#define RDW_NOFRAME 0x0800
// Flags for ScrollWindowEx. They share the SW_ prefix, and some numbers, with the show states of
// ShowWindow, and the compiler cannot tell the two sets apart.
#define SW_SCROLLCHILDREN 0x0001
#define SW_INVALIDATE 0x0002
#define SW_ERASE 0x0004
#define SW_SMOOTHSCROLL 0x0010
#define DCX_WINDOW 0x00000001L
#define DCX_CACHE 0x00000002L
#define DCX_NORESETATTRS 0x00000004L
#define DCX_CLIPCHILDREN 0x00000008L
#define DCX_CLIPSIBLINGS 0x00000010L
#define DCX_PARENTCLIP 0x00000020L
// Says how GetDCEx uses its clip region: this flag cuts the region out and DCX_INTERSECTRGN keeps
// only what lies inside it. Without either the region has no effect.
#define DCX_EXCLUDERGN 0x00000040L
#define DCX_INTERSECTRGN 0x00000080L
#define DCX_EXCLUDEUPDATE 0x00000100L
#define DCX_INTERSECTUPDATE 0x00000200L
#define DCX_LOCKWINDOWUPDATE 0x00000400L
#define DCX_VALIDATE 0x00200000L
// Region kinds returned by the update functions (as GDI's region calls return them).
#ifndef NULLREGION
#define ERROR 0
// The guard tests this name alone, so a header that defines it earlier must also define the other
// three, with the same values.
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3
#endif

// ---- scroll bars ---------------------------------------------------------------------------------
#define SB_HORZ 0
#define SB_VERT 1
#define SB_CTL 2
// Means that the window passed is itself a scroll bar control. SB_HORZ and SB_VERT refer to the
// bars in a window's own frame.
#define SB_BOTH 3
#define SIF_RANGE 0x0001
#define SIF_PAGE 0x0002
#define SIF_POS 0x0004
#define SIF_DISABLENOSCROLL 0x0008
#define SIF_TRACKPOS 0x0010
// Amounts to 0x17 and leaves out SIF_DISABLENOSCROLL (0x8), which is an instruction for setting
// and not a field to transfer.
#define SIF_ALL (SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS)
#define ESB_ENABLE_BOTH 0x0000
#define ESB_DISABLE_BOTH 0x0003
#define ESB_DISABLE_LEFT 0x0001
#define ESB_DISABLE_RIGHT 0x0002
// Up shares its value with left, and down with right. The bar that EnableScrollBar is called for
// decides which arrow is meant, hence the LTUP and RTDN names.
#define ESB_DISABLE_UP 0x0001
#define ESB_DISABLE_DOWN 0x0002
#define ESB_DISABLE_LTUP ESB_DISABLE_LEFT
#define ESB_DISABLE_RTDN ESB_DISABLE_RIGHT
// The caller sets cbSize and fMask for reading as well as writing. Only the members named in fMask
// are transferred; the rest keep what they held.
typedef struct tagSCROLLINFO {
  UINT cbSize;
  UINT fMask;
  int nMin;
  int nMax;
  // The page shortens the reachable range: the highest position is nMax - nPage + 1. With nMin 0,
  // nMax 99 and a page of 10 the thumb stops at 90. Cast before mixing it with the signed fields,
  // or negative results wrap.
  UINT nPage;
  int nPos;
  // The full 32-bit thumb position during a drag. The scroll messages carry just 16 bits of it, so
  // long documents have to read it here through SIF_TRACKPOS.
  int nTrackPos;
} SCROLLINFO, *LPSCROLLINFO;
typedef const SCROLLINFO *LPCSCROLLINFO;
// Small negative numbers written in hexadecimal: -6, -5 and -4. The cast to LONG matters, because
// the bare literals are positive and unsigned.
#define OBJID_HSCROLL ((LONG)0xFFFFFFFA)
#define OBJID_VSCROLL ((LONG)0xFFFFFFFB)
#define OBJID_CLIENT ((LONG)0xFFFFFFFC)
#define STATE_SYSTEM_INVISIBLE 0x00008000
#define STATE_SYSTEM_UNAVAILABLE 0x00000001
#define STATE_SYSTEM_PRESSED 0x00000008
#define STATE_SYSTEM_OFFSCREEN 0x00010000
typedef struct tagSCROLLBARINFO {
  DWORD cbSize;
  RECT rcScrollBar;
  int dxyLineButton;
  int xyThumbTop;
  int xyThumbBottom;
  int reserved;
  // STATE_SYSTEM_ bits, one entry for each part: the bar itself, the up or left arrow, the track
  // before the thumb, the thumb, the track after it and the last arrow.
  DWORD rgstate[6];
} SCROLLBARINFO, *PSCROLLBARINFO, *LPSCROLLBARINFO;

// Gives the functions below unmangled names, so they can be looked up by the names written here.
// Two functions in this block cannot share a name with different parameters. The matching end
// macro closes it after the rectangle helpers.
QV_BEGIN_EXTERN_C
// ---- classes ------------------------------------------------------------------------------
// A class name is found among the classes of the instance given, then global classes
// (CS_GLOBALCLASS) and the system's; names compare without case.
QV_PLATFORM_API ATOM RegisterClassW(const WNDCLASSW *wc);
QV_PLATFORM_API ATOM RegisterClassExW(const WNDCLASSEXW *wc);
QV_PLATFORM_API BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
QV_PLATFORM_API BOOL GetClassInfoW(HINSTANCE instance, LPCWSTR className, LPWNDCLASSW wc);
QV_PLATFORM_API BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR className, LPWNDCLASSEXW wc);
// count is in characters and includes the terminator, so pass ARRAYSIZE of the buffer and not
// sizeof, which would claim twice the room. Longer names are cut.
QV_PLATFORM_API int GetClassNameW(HWND window, LPWSTR name, int count);
QV_PLATFORM_API ULONG_PTR GetClassLongPtrW(HWND window, int index);
QV_PLATFORM_API ULONG_PTR SetClassLongPtrW(HWND window, int index, LONG_PTR value);
// Returns 32 bits, enough for styles and byte counts. Read handles and procedures through
// GetClassLongPtrW.
QV_PLATFORM_API DWORD GetClassLongW(HWND window, int index);
QV_PLATFORM_API DWORD SetClassLongW(HWND window, int index, LONG value);
QV_PLATFORM_API WORD GetClassWord(HWND window, int index);

// ---- windows -----------------------------------------------------------------------------------
QV_PLATFORM_API HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                                     LPVOID param);
// Supplies an extended style of 0 and passes the rest on in order. As a macro it has no address
// and cannot be found as an export; only CreateWindowExW can.
#define CreateWindowW(c, n, s, x, y, w, h, p, m, i, a) CreateWindowExW(0, c, n, s, x, y, w, h, p, m, i, a)
QV_PLATFORM_API BOOL DestroyWindow(HWND window);
QV_PLATFORM_API BOOL IsWindow(HWND window);
QV_PLATFORM_API BOOL IsWindowUnicode(HWND window);
// Returns the thread id and stores the process id through the pointer, so the two are easily
// confused.
QV_PLATFORM_API DWORD GetWindowThreadProcessId(HWND window, LPDWORD processId);
QV_PLATFORM_API LONG_PTR GetWindowLongPtrW(HWND window, int index);
// Returns the previous value. Zero can mean a failure or a previous value of 0; to tell them
// apart, clear the last error before the call and read it after. When replacing a window
// procedure, keep the result for CallWindowProcW.
QV_PLATFORM_API LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
QV_PLATFORM_API LONG GetWindowLongW(HWND window, int index);
QV_PLATFORM_API LONG SetWindowLongW(HWND window, int index, LONG value);
QV_PLATFORM_API WORD GetWindowWord(HWND window, int index);
QV_PLATFORM_API WORD SetWindowWord(HWND window, int index, WORD value);
// The way to reach the earlier procedure of a subclassed window. Calling the new one again through
// SendMessageW from inside itself would recurse.
QV_PLATFORM_API LRESULT CallWindowProcW(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
QV_PLATFORM_API LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
QV_PLATFORM_API int GetWindowTextW(HWND window, LPWSTR text, int count);
// Does not count the terminator: for a length of 5, allocate 6 characters and pass 6 to
// GetWindowTextW. The length may come out larger than the text, so trust the count that the later
// call returns.
QV_PLATFORM_API int GetWindowTextLengthW(HWND window);
QV_PLATFORM_API BOOL SetWindowTextW(HWND window, LPCWSTR text);
QV_PLATFORM_API int InternalGetWindowText(HWND window, LPWSTR text, int count);
QV_PLATFORM_API HMENU GetMenu(HWND window);
QV_PLATFORM_API BOOL SetMenu(HWND window, HMENU menu);
QV_PLATFORM_API BOOL DrawMenuBar(HWND window);

// ---- geometry -------------------------------------------------------------------------------------
QV_PLATFORM_API BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
QV_PLATFORM_API BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
// Begin, any number of Defer calls, then End, which applies the moves together. count is a first
// estimate and not a limit.
QV_PLATFORM_API HDWP BeginDeferWindowPos(int count);
// Continue with the handle this returns, since it may differ from the one passed in. On null the
// batch is lost: stop there and do not call EndDeferWindowPos.
QV_PLATFORM_API HDWP DeferWindowPos(HDWP info, HWND window, HWND insertAfter, int x, int y, int cx, int cy,
                                    UINT flags);
QV_PLATFORM_API BOOL EndDeferWindowPos(HDWP info);
QV_PLATFORM_API BOOL BringWindowToTop(HWND window);
QV_PLATFORM_API BOOL GetWindowRect(HWND window, LPRECT rect);
// Client coordinates start at 0, 0, so right and bottom are the width and height. GetWindowRect
// gives screen coordinates and includes the frame.
QV_PLATFORM_API BOOL GetClientRect(HWND window, LPRECT rect);
QV_PLATFORM_API BOOL ClientToScreen(HWND window, LPPOINT point);
QV_PLATFORM_API BOOL ScreenToClient(HWND window, LPPOINT point);
// Returns the x offset in the low word and the y offset in the high word.
QV_PLATFORM_API int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count);
// Turns a wanted client rectangle into the window rectangle around it, in place. Left and top
// usually become negative, so pass right - left and bottom - top as the size at creation.
QV_PLATFORM_API BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu);
QV_PLATFORM_API BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle);
// Returns whether the window was visible before, not whether the call worked; FALSE is the normal
// answer for a window's first showing.
QV_PLATFORM_API BOOL ShowWindow(HWND window, int command);
QV_PLATFORM_API BOOL ShowWindowAsync(HWND window, int command);
QV_PLATFORM_API BOOL ShowOwnedPopups(HWND owner, BOOL show);
// Takes the ancestors into account: a child with WS_VISIBLE set still yields FALSE while its
// parent is hidden.
QV_PLATFORM_API BOOL IsWindowVisible(HWND window);
QV_PLATFORM_API BOOL IsIconic(HWND window);
QV_PLATFORM_API BOOL IsZoomed(HWND window);
QV_PLATFORM_API BOOL OpenIcon(HWND window);
QV_PLATFORM_API BOOL CloseWindow(HWND window);
QV_PLATFORM_API BOOL GetWindowPlacement(HWND window, WINDOWPLACEMENT *placement);
QV_PLATFORM_API BOOL SetWindowPlacement(HWND window, const WINDOWPLACEMENT *placement);
// The window takes the region (it must not be used or deleted afterwards); null removes it.
QV_PLATFORM_API int SetWindowRgn(HWND window, HRGN region, BOOL redraw);

// ---- layered windows ----
#define ULW_COLORKEY 0x00000001
#define ULW_ALPHA 0x00000002
#define ULW_OPAQUE 0x00000004
// Keeps a copy of the source's premultiplied 32-bit pixels (at pptSrc, of psize) as the
// window's picture, moved to pptDst; with ULW_ALPHA the blend's constant alpha scales it.
// Window captures composite the pictures of visible layered windows over what they show.
QV_PLATFORM_API BOOL UpdateLayeredWindow(HWND window, HDC dcDst, POINT *pptDst, SIZE *psize, HDC dcSrc, POINT *pptSrc,
                                         COLORREF key, struct _BLENDFUNCTION *blend, DWORD flags);
// Copies into a region that the caller has already created and continues to own, unlike
// SetWindowRgn, which takes its region over. The result is a region kind, and ERROR if the window
// has none.
QV_PLATFORM_API int GetWindowRgn(HWND window, HRGN region);
QV_PLATFORM_API int GetWindowRgnBox(HWND window, LPRECT rect);

// ---- finding ------------------------------------------------------------------------------------------
QV_PLATFORM_API HWND GetDesktopWindow(void);
QV_PLATFORM_API HWND GetWindow(HWND window, UINT command);
// For a popup this gives the owner and not a parent. GetAncestor with GA_PARENT follows the parent
// chain alone.
QV_PLATFORM_API HWND GetParent(HWND window);
// Returns the former parent. The WS_CHILD and WS_POPUP styles are left as they are, so the caller
// adjusts them when a window changes between child and top level.
QV_PLATFORM_API HWND SetParent(HWND child, HWND newParent);
QV_PLATFORM_API HWND GetAncestor(HWND window, UINT flags);
QV_PLATFORM_API HWND GetTopWindow(HWND window);
QV_PLATFORM_API HWND GetNextWindow(HWND window, UINT command);
QV_PLATFORM_API HWND GetLastActivePopup(HWND window);
QV_PLATFORM_API BOOL EnumWindows(WNDENUMPROC proc, LPARAM param);
QV_PLATFORM_API BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param);
QV_PLATFORM_API BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM param);
QV_PLATFORM_API HWND FindWindowW(LPCWSTR className, LPCWSTR windowName);
// To walk through all matches, start with a null childAfter and pass each result back in until the
// answer is null. A null class or window name matches anything.
QV_PLATFORM_API HWND FindWindowExW(HWND parent, HWND childAfter, LPCWSTR className, LPCWSTR windowName);
// The point is in the parent's client coordinates, while WindowFromPoint takes screen coordinates.
QV_PLATFORM_API HWND ChildWindowFromPoint(HWND parent, POINT point);
QV_PLATFORM_API HWND ChildWindowFromPointEx(HWND parent, POINT point, UINT flags);
QV_PLATFORM_API HWND RealChildWindowFromPoint(HWND parent, POINT point);
QV_PLATFORM_API HWND WindowFromPoint(POINT point);
QV_PLATFORM_API BOOL IsChild(HWND parent, HWND window);
QV_PLATFORM_API HWND GetDlgItem(HWND dialog, int id);
QV_PLATFORM_API int GetDlgCtrlID(HWND window);
QV_PLATFORM_API int SetDlgCtrlID(HWND window, int id);
QV_PLATFORM_API LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
// Stores the handle value and does not own what it stands for. Use RemovePropW before the window
// is gone; it returns the value, so its memory can then be freed.
QV_PLATFORM_API BOOL SetPropW(HWND window, LPCWSTR name, HANDLE data);
QV_PLATFORM_API HANDLE GetPropW(HWND window, LPCWSTR name);
QV_PLATFORM_API HANDLE RemovePropW(HWND window, LPCWSTR name);
QV_PLATFORM_API int EnumPropsW(HWND window, PROPENUMPROCW proc);
QV_PLATFORM_API int EnumPropsExW(HWND window, PROPENUMPROCEXW proc, LPARAM param);

// ---- atoms of the window system (class names, property names) ----------------------------------
QV_PLATFORM_API ATOM GlobalAddAtomW(LPCWSTR name);
// Looks the name up without adding a reference. Only GlobalAddAtomW has to be balanced by
// GlobalDeleteAtom.
QV_PLATFORM_API ATOM GlobalFindAtomW(LPCWSTR name);
QV_PLATFORM_API ATOM GlobalDeleteAtom(ATOM atom);
QV_PLATFORM_API UINT GlobalGetAtomNameW(ATOM atom, LPWSTR buffer, int size);

// ---- messages ----------------------------------------------------------------------------------------
QV_PLATFORM_API LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The return value tells whether the call went through, and the message's own answer arrives in
// result. A zero return covers both timeouts and failures.
QV_PLATFORM_API LRESULT SendMessageTimeoutW(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags,
                                            UINT timeout, PDWORD_PTR result);
QV_PLATFORM_API BOOL SendNotifyMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
QV_PLATFORM_API BOOL SendMessageCallbackW(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                          SENDASYNCPROC callback, ULONG_PTR data);
// Returns before the message is handled, so a pointer to the caller's local data would be stale
// when it arrives. Send the message instead, or let the receiver free heap data.
QV_PLATFORM_API BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The message has no window, so DispatchMessageW has nowhere to deliver it. The receiving thread
// must pick it out in its own loop, and nested loops such as a message box lose it.
QV_PLATFORM_API BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
QV_PLATFORM_API void PostQuitMessage(int exitCode);
// Has three outcomes: 0 for WM_QUIT, -1 for an error and another value for a message. A loop that
// only tests for nonzero treats the error as a message, so compare with 0 and -1.
QV_PLATFORM_API BOOL GetMessageW(LPMSG msg, HWND window, UINT filterMin, UINT filterMax);
// The low word of remove takes PM_REMOVE and the high word a queue filter: PM_REMOVE | PM_QS_PAINT
// is 0x00200001. Does not wait, and FALSE means that nothing matched.
QV_PLATFORM_API BOOL PeekMessageW(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT remove);
QV_PLATFORM_API BOOL TranslateMessage(const MSG *msg);
QV_PLATFORM_API LRESULT DispatchMessageW(const MSG *msg);
QV_PLATFORM_API BOOL WaitMessage(void);
// QS_* bits of what the calling thread's queue holds: new since the last look (high word), present (low).
QV_PLATFORM_API DWORD GetQueueStatus(UINT flags);
QV_PLATFORM_API BOOL GetInputState(void);
QV_PLATFORM_API BOOL InSendMessage(void);
QV_PLATFORM_API DWORD InSendMessageEx(LPVOID reserved);
// Not in Win32: TRUE while the calling thread handles a message that came from another
// process through the broadcast channel (HWND_BROADCAST), and while what that handling
// sends on to windows of the same thread runs. A receiver of a request that acts on the
// sender's word (an atom, a handle) asks it to refuse other processes.
QV_PLATFORM_API BOOL QvInMessageFromOtherProcess(void);
// Releases the sender with this result while the handler runs on. The handler's later return value
// is then ignored.
QV_PLATFORM_API BOOL ReplyMessage(LRESULT result);
QV_PLATFORM_API LONG GetMessageTime(void);
// x is in the low word and y in the high word, both signed. Cast each to SHORT, since monitors
// left of or above the primary one have negative coordinates.
QV_PLATFORM_API DWORD GetMessagePos(void);
QV_PLATFORM_API LPARAM GetMessageExtraInfo(void);
// The same text gives the same number (0xC000-0xFFFF) in every process of the user.
QV_PLATFORM_API UINT RegisterWindowMessageW(LPCWSTR text);
QV_PLATFORM_API LONG BroadcastSystemMessageW(DWORD flags, LPDWORD recipients, UINT message, WPARAM wParam,
                                             LPARAM lParam);

// ---- timers -------------------------------------------------------------------------------------------------
QV_PLATFORM_API UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc);
// Give the window and id the timer was set with. For a timer without a window, the id is the one
// that SetTimer returned.
QV_PLATFORM_API BOOL KillTimer(HWND window, UINT_PTR id);

// ---- painting bookkeeping -------------------------------------------------------------------------------
QV_PLATFORM_API BOOL InvalidateRect(HWND window, const RECT *rect, BOOL erase);
QV_PLATFORM_API BOOL InvalidateRgn(HWND window, HRGN region, BOOL erase);
QV_PLATFORM_API BOOL ValidateRect(HWND window, const RECT *rect);
QV_PLATFORM_API BOOL ValidateRgn(HWND window, HRGN region);
QV_PLATFORM_API BOOL GetUpdateRect(HWND window, LPRECT rect, BOOL erase);
QV_PLATFORM_API int GetUpdateRgn(HWND window, HRGN region, BOOL erase);
// Sends WM_PAINT straight to the window procedure if there is anything to update, so painting has
// finished when it returns. With an empty update region nothing is sent.
QV_PLATFORM_API BOOL UpdateWindow(HWND window);
QV_PLATFORM_API BOOL RedrawWindow(HWND window, const RECT *rect, HRGN region, UINT flags);
QV_PLATFORM_API BOOL LockWindowUpdate(HWND window);
// Clears the update region, and that is what stops the WM_PAINT messages. A handler that skips it
// without validating gets the message again and again. Pair each call with EndPaint.
QV_PLATFORM_API HDC BeginPaint(HWND window, LPPAINTSTRUCT paint);
QV_PLATFORM_API BOOL EndPaint(HWND window, const PAINTSTRUCT *paint);
// Balance each call with ReleaseDC for the same window. Unlike BeginPaint this leaves the update
// region alone.
QV_PLATFORM_API HDC GetDC(HWND window);
QV_PLATFORM_API HDC GetDCEx(HWND window, HRGN clip, DWORD flags);
QV_PLATFORM_API HDC GetWindowDC(HWND window);
QV_PLATFORM_API int ReleaseDC(HWND window, HDC dc);
QV_PLATFORM_API HWND WindowFromDC(HDC dc);
QV_PLATFORM_API BOOL ScrollWindow(HWND window, int dx, int dy, const RECT *scroll, const RECT *clip);
// Returns a region kind and reports the uncovered area through update and updateRect, either of
// which may be null. That area is invalidated only when SW_INVALIDATE is given.
QV_PLATFORM_API int ScrollWindowEx(HWND window, int dx, int dy, const RECT *scroll, const RECT *clip,
                                   HRGN update, LPRECT updateRect, UINT flags);
QV_PLATFORM_API BOOL ScrollDC(HDC dc, int dx, int dy, const RECT *scroll, const RECT *clip, HRGN update,
                              LPRECT updateRect);
QV_PLATFORM_API BOOL PrintWindow(HWND window, HDC dc, UINT flags);

// ---- scroll bars of windows ---------------------------------------------------------------------------------
QV_PLATFORM_API int SetScrollInfo(HWND window, int bar, LPCSCROLLINFO info, BOOL redraw);
// Set cbSize and fMask in info first; they select what is filled in.
QV_PLATFORM_API BOOL GetScrollInfo(HWND window, int bar, LPSCROLLINFO info);
QV_PLATFORM_API int SetScrollPos(HWND window, int bar, int pos, BOOL redraw);
QV_PLATFORM_API int GetScrollPos(HWND window, int bar);
QV_PLATFORM_API BOOL SetScrollRange(HWND window, int bar, int minPos, int maxPos, BOOL redraw);
QV_PLATFORM_API BOOL GetScrollRange(HWND window, int bar, LPINT minPos, LPINT maxPos);
QV_PLATFORM_API BOOL ShowScrollBar(HWND window, int bar, BOOL show);
QV_PLATFORM_API BOOL EnableScrollBar(HWND window, UINT bar, UINT arrows);
// object is one of the OBJID_ values and not an SB_ constant. Set cbSize in info before the call.
QV_PLATFORM_API BOOL GetScrollBarInfo(HWND window, LONG object, PSCROLLBARINFO info);

// ---- rectangles ------------------------------------------------------------------------------------------------
QV_PLATFORM_API BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom);
QV_PLATFORM_API BOOL SetRectEmpty(LPRECT rect);
QV_PLATFORM_API BOOL CopyRect(LPRECT dest, const RECT *src);
// Moves every side outward, so the width grows by twice dx: with dx 5, left 10 and right 20 become
// 5 and 25. Negative values shrink the rectangle.
QV_PLATFORM_API BOOL InflateRect(LPRECT rect, int dx, int dy);
QV_PLATFORM_API BOOL OffsetRect(LPRECT rect, int dx, int dy);
// Also true for inverted rectangles: it is enough that right <= left or bottom <= top.
QV_PLATFORM_API BOOL IsRectEmpty(const RECT *rect);
QV_PLATFORM_API BOOL EqualRect(const RECT *a, const RECT *b);
// Left and top belong to the rectangle, right and bottom do not. In 0, 0, 10, 10 the point 0, 0 is
// inside and 10, 5 is outside, so adjoining rectangles share no point.
QV_PLATFORM_API BOOL PtInRect(const RECT *rect, POINT point);
// 0, 0, 10, 10 with 5, 5, 20, 20 gives 5, 5, 10, 10. Rectangles that only touch do not intersect:
// dest becomes empty and the result is FALSE.
QV_PLATFORM_API BOOL IntersectRect(LPRECT dest, const RECT *a, const RECT *b);
// Gives the smallest rectangle around both, gaps included: 0, 0, 10, 10 and 20, 20, 30, 30 give 0,
// 0, 30, 30. An empty input is ignored.
QV_PLATFORM_API BOOL UnionRect(LPRECT dest, const RECT *a, const RECT *b);
// Cuts only if the rest is still a rectangle, that is, if b covers a fully in one direction. 0, 0,
// 10, 10 minus 5, 0, 20, 10 leaves 0, 0, 5, 10; taking away just a corner leaves a unchanged.
QV_PLATFORM_API BOOL SubtractRect(LPRECT dest, const RECT *a, const RECT *b);
QV_END_EXTERN_C
