// The clipboard: standard and registered formats, opening, ownership, data in global
// memory blocks, format listeners; shared by every process of the user.
#pragma once
#include "types.h"

#define CF_TEXT 1
#define CF_BITMAP 2
#define CF_METAFILEPICT 3
#define CF_SYLK 4
#define CF_DIF 5
#define CF_TIFF 6
#define CF_OEMTEXT 7
#define CF_DIB 8
#define CF_PALETTE 9
#define CF_PENDATA 10
#define CF_RIFF 11
#define CF_WAVE 12
#define CF_UNICODETEXT 13
#define CF_ENHMETAFILE 14
#define CF_HDROP 15
#define CF_LOCALE 16
#define CF_DIBV5 17
#define CF_OWNERDISPLAY 0x0080
#define CF_DSPTEXT 0x0081
#define CF_DSPBITMAP 0x0082
#define CF_DSPMETAFILEPICT 0x0083
#define CF_DSPENHMETAFILE 0x008E
#define CF_PRIVATEFIRST 0x0200
#define CF_PRIVATELAST 0x02FF
#define CF_GDIOBJFIRST 0x0300
#define CF_GDIOBJLAST 0x03FF

// The data of CF_HDROP: this head, then the file names (each ending in a null, the list
// ending in another) at pFiles bytes from its start; wide names when fWide is set.
typedef struct _DROPFILES {
  DWORD pFiles;
  POINT pt;
  BOOL fNC;
  BOOL fWide;
} DROPFILES, *LPDROPFILES;
static_assert(sizeof(DROPFILES) == 20);

QV_BEGIN_EXTERN_C
// One thread of one process has the clipboard open at a time; another caller gets FALSE
// with ERROR_ACCESS_DENIED.
QV_PLATFORM_API BOOL OpenClipboard(HWND newOwner);
QV_PLATFORM_API BOOL CloseClipboard(void);
// Frees the data, sends WM_DESTROYCLIPBOARD to the previous owner and makes the window that
// opened the clipboard the owner.
QV_PLATFORM_API BOOL EmptyClipboard(void);
// The clipboard takes the block (a GlobalAlloc handle); a null handle offers the format,
// rendered on demand through WM_RENDERFORMAT to the owner.
QV_PLATFORM_API HANDLE SetClipboardData(UINT format, HANDLE data);
// The handle belongs to the clipboard and stays valid until the clipboard is closed.
QV_PLATFORM_API HANDLE GetClipboardData(UINT format);
QV_PLATFORM_API BOOL IsClipboardFormatAvailable(UINT format);
QV_PLATFORM_API UINT EnumClipboardFormats(UINT format);
QV_PLATFORM_API int CountClipboardFormats(void);
QV_PLATFORM_API int GetPriorityClipboardFormat(UINT *formats, int count);
// The same name gives the same number (0xC000-0xFFFF) in every process of the user.
QV_PLATFORM_API UINT RegisterClipboardFormatW(LPCWSTR name);
QV_PLATFORM_API int GetClipboardFormatNameW(UINT format, LPWSTR name, int count);
// The owner window when it belongs to this process; null otherwise.
QV_PLATFORM_API HWND GetClipboardOwner(void);
QV_PLATFORM_API HWND GetOpenClipboardWindow(void);
QV_PLATFORM_API DWORD GetClipboardSequenceNumber(void);
// Listeners are posted WM_CLIPBOARDUPDATE whenever the clipboard's content changes.
QV_PLATFORM_API BOOL AddClipboardFormatListener(HWND window);
QV_PLATFORM_API BOOL RemoveClipboardFormatListener(HWND window);
QV_END_EXTERN_C
