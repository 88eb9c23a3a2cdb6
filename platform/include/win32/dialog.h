// Dialogs: creating them from DLGTEMPLATE / DLGTEMPLATEEX bytes, the dialog manager
// (DefDlgProcW, IsDialogMessageW, modal loops), dialog units, item helpers and message boxes.
#pragma once
#include "types.h"
#include "winmsg.h"
#include "winstyle.h"
#include "resource.h"

typedef INT_PTR(CALLBACK *DLGPROC)(HWND, UINT, WPARAM, LPARAM);

// The dialog class (its name is "#32770").
#define WC_DIALOG MAKEINTATOM(0x8002)

// ---- dialog messages ------------------------------------------------------------------
#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
#define DM_REPOSITION (WM_USER + 2)
// The high word of DM_GETDEFID's answer when the dialog has a default push button.
#define DC_HASDEFID 0x534B

// ---- message boxes -----------------------------------------------------------------------
#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_ABORTRETRYIGNORE 0x00000002L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_RETRYCANCEL 0x00000005L
#define MB_CANCELTRYCONTINUE 0x00000006L
#define MB_ICONHAND 0x00000010L
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONASTERISK 0x00000040L
#define MB_USERICON 0x00000080L
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_ICONSTOP MB_ICONHAND
#define MB_DEFBUTTON1 0x00000000L
#define MB_DEFBUTTON2 0x00000100L
#define MB_DEFBUTTON3 0x00000200L
#define MB_DEFBUTTON4 0x00000300L
#define MB_APPLMODAL 0x00000000L
#define MB_SYSTEMMODAL 0x00001000L
#define MB_TASKMODAL 0x00002000L
#define MB_HELP 0x00004000L
#define MB_NOFOCUS 0x00008000L
#define MB_SETFOREGROUND 0x00010000L
#define MB_DEFAULT_DESKTOP_ONLY 0x00020000L
#define MB_TOPMOST 0x00040000L
#define MB_RIGHT 0x00080000L
#define MB_RTLREADING 0x00100000L
#define MB_SERVICE_NOTIFICATION 0x00200000L
#define MB_TYPEMASK 0x0000000FL
#define MB_ICONMASK 0x000000F0L
#define MB_DEFMASK 0x00000F00L
#define MB_MODEMASK 0x00003000L
#define MB_MISCMASK 0x0000C000L

typedef void(CALLBACK *MSGBOXCALLBACK)(LPHELPINFO);
typedef struct tagMSGBOXPARAMSW {
  UINT cbSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCWSTR lpszText;
  LPCWSTR lpszCaption;
  DWORD dwStyle;
  LPCWSTR lpszIcon;
  DWORD_PTR dwContextHelpId;
  MSGBOXCALLBACK lpfnMsgBoxCallback;
  DWORD dwLanguageId;
} MSGBOXPARAMSW, *PMSGBOXPARAMSW, *LPMSGBOXPARAMSW;
typedef const MSGBOXPARAMSW *LPCMSGBOXPARAMSW;

QV_BEGIN_EXTERN_C
// ---- creating dialogs ------------------------------------------------------------------------
// Templates are read with bounds checks; a damaged template fails with ERROR_INVALID_PARAMETER.
QV_PLATFORM_API HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM param);
QV_PLATFORM_API HWND CreateDialogIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND parent,
                                                DLGPROC proc, LPARAM param);
QV_PLATFORM_API INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM param);
QV_PLATFORM_API INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND parent,
                                                DLGPROC proc, LPARAM param);
#define CreateDialogW(i, n, p, f) CreateDialogParamW(i, n, p, f, 0)
#define CreateDialogIndirectW(i, t, p, f) CreateDialogIndirectParamW(i, t, p, f, 0)
#define DialogBoxW(i, n, p, f) DialogBoxParamW(i, n, p, f, 0)
#define DialogBoxIndirectW(i, t, p, f) DialogBoxIndirectParamW(i, t, p, f, 0)
QV_PLATFORM_API BOOL EndDialog(HWND dialog, INT_PTR result);

// ---- the dialog manager ------------------------------------------------------------------------
QV_PLATFORM_API LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
QV_PLATFORM_API BOOL IsDialogMessageW(HWND dialog, LPMSG msg);
QV_PLATFORM_API HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
QV_PLATFORM_API HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);
// The system font's average character width (low word) and height (high word).
QV_PLATFORM_API LONG GetDialogBaseUnits(void);
QV_PLATFORM_API BOOL MapDialogRect(HWND dialog, LPRECT rect);

// ---- items -------------------------------------------------------------------------------------------
QV_PLATFORM_API BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
QV_PLATFORM_API UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR text, int count);
QV_PLATFORM_API BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
QV_PLATFORM_API UINT GetDlgItemInt(HWND dialog, int id, BOOL *translated, BOOL isSigned);
QV_PLATFORM_API BOOL CheckDlgButton(HWND dialog, int id, UINT check);
QV_PLATFORM_API UINT IsDlgButtonChecked(HWND dialog, int id);
QV_PLATFORM_API BOOL CheckRadioButton(HWND dialog, int first, int last, int check);

// ---- message boxes --------------------------------------------------------------------------------
// In tests an answer can be queued (qvtest::ui::QueueMessageBoxAnswer); a headless run
// without one takes the default button and writes the box to the platform log.
QV_PLATFORM_API int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
QV_PLATFORM_API int MessageBoxExW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type, WORD languageId);
QV_PLATFORM_API int MessageBoxIndirectW(LPCMSGBOXPARAMSW params);
QV_END_EXTERN_C
