// Menus and accelerators: menu objects and their items, menu templates, menu bars of
// windows, popup menus and their modal loop, the system menu, accelerator tables.
#pragma once
#include "resource.h"
#include "types.h"
#include "winmsg.h"
#include "winstyle.h"

// ---- item flags of AppendMenu/InsertMenu/ModifyMenu and GetMenuState -------------------------
#define MF_INSERT 0x00000000L
#define MF_CHANGE 0x00000080L
#define MF_APPEND 0x00000100L
#define MF_DELETE 0x00000200L
#define MF_REMOVE 0x00001000L
#define MF_BYCOMMAND 0x00000000L
#define MF_BYPOSITION 0x00000400L
#define MF_SEPARATOR 0x00000800L
#define MF_ENABLED 0x00000000L
#define MF_GRAYED 0x00000001L
#define MF_DISABLED 0x00000002L
#define MF_UNCHECKED 0x00000000L
#define MF_CHECKED 0x00000008L
#define MF_USECHECKBITMAPS 0x00000200L
#define MF_STRING 0x00000000L
#define MF_BITMAP 0x00000004L
#define MF_OWNERDRAW 0x00000100L
#define MF_POPUP 0x00000010L
#define MF_MENUBARBREAK 0x00000020L
#define MF_MENUBREAK 0x00000040L
#define MF_UNHILITE 0x00000000L
#define MF_HILITE 0x00000080L
#define MF_DEFAULT 0x00001000L
#define MF_SYSMENU 0x00002000L
#define MF_HELP 0x00004000L
#define MF_RIGHTJUSTIFY 0x00004000L
#define MF_MOUSESELECT 0x00008000L
#define MF_END 0x00000080L

// ---- MENUITEMINFOW ------------------------------------------------------------------------------
#define MIIM_STATE 0x00000001
#define MIIM_ID 0x00000002
#define MIIM_SUBMENU 0x00000004
#define MIIM_CHECKMARKS 0x00000008
#define MIIM_TYPE 0x00000010
#define MIIM_DATA 0x00000020
#define MIIM_STRING 0x00000040
#define MIIM_BITMAP 0x00000080
#define MIIM_FTYPE 0x00000100

#define HBMMENU_CALLBACK ((HBITMAP)-1)
#define HBMMENU_SYSTEM ((HBITMAP)1)
#define HBMMENU_MBAR_RESTORE ((HBITMAP)2)
#define HBMMENU_MBAR_MINIMIZE ((HBITMAP)3)
#define HBMMENU_MBAR_CLOSE ((HBITMAP)5)
#define HBMMENU_MBAR_CLOSE_D ((HBITMAP)6)
#define HBMMENU_MBAR_MINIMIZE_D ((HBITMAP)7)
#define HBMMENU_POPUP_CLOSE ((HBITMAP)8)
#define HBMMENU_POPUP_RESTORE ((HBITMAP)9)
#define HBMMENU_POPUP_MAXIMIZE ((HBITMAP)10)
#define HBMMENU_POPUP_MINIMIZE ((HBITMAP)11)

typedef struct tagMENUITEMINFOW {
  UINT cbSize;
  UINT fMask;
  UINT fType;
  UINT fState;
  UINT wID;
  HMENU hSubMenu;
  HBITMAP hbmpChecked;
  HBITMAP hbmpUnchecked;
  ULONG_PTR dwItemData;
  LPWSTR dwTypeData;
  UINT cch;
  HBITMAP hbmpItem;
} MENUITEMINFOW, *LPMENUITEMINFOW, MENUITEMINFO;
typedef const MENUITEMINFOW *LPCMENUITEMINFOW;

// ---- MENUINFO --------------------------------------------------------------------------------------
#define MIM_MAXHEIGHT 0x00000001
#define MIM_BACKGROUND 0x00000002
#define MIM_HELPID 0x00000004
#define MIM_MENUDATA 0x00000008
#define MIM_STYLE 0x00000010
#define MIM_APPLYTOSUBMENUS 0x80000000
#define MNS_NOCHECK 0x80000000
#define MNS_MODELESS 0x40000000
#define MNS_DRAGDROP 0x20000000
#define MNS_AUTODISMISS 0x10000000
#define MNS_NOTIFYBYPOS 0x08000000
#define MNS_CHECKORBMP 0x04000000

typedef struct tagMENUINFO {
  DWORD cbSize;
  DWORD fMask;
  DWORD dwStyle;
  UINT cyMax;
  HBRUSH hbrBack;
  DWORD dwContextHelpID;
  ULONG_PTR dwMenuData;
} MENUINFO, *LPMENUINFO;
typedef const MENUINFO *LPCMENUINFO;

// ---- TrackPopupMenu(Ex) ------------------------------------------------------------------------------
#define TPM_LEFTBUTTON 0x0000L
#define TPM_RIGHTBUTTON 0x0002L
#define TPM_LEFTALIGN 0x0000L
#define TPM_CENTERALIGN 0x0004L
#define TPM_RIGHTALIGN 0x0008L
#define TPM_TOPALIGN 0x0000L
#define TPM_VCENTERALIGN 0x0010L
#define TPM_BOTTOMALIGN 0x0020L
#define TPM_HORIZONTAL 0x0000L
#define TPM_VERTICAL 0x0040L
#define TPM_NONOTIFY 0x0080L
#define TPM_RETURNCMD 0x0100L
#define TPM_RECURSE 0x0001L
#define TPM_HORPOSANIMATION 0x0400L
#define TPM_HORNEGANIMATION 0x0800L
#define TPM_VERPOSANIMATION 0x1000L
#define TPM_VERNEGANIMATION 0x2000L
#define TPM_NOANIMATION 0x4000L
#define TPM_LAYOUTRTL 0x8000L
#define TPM_WORKAREA 0x10000L

typedef struct tagTPMPARAMS {
  UINT cbSize;
  RECT rcExclude;
} TPMPARAMS, *LPTPMPARAMS;

// ---- GetMenuDefaultItem ---------------------------------------------------------------------------------
#define GMDI_USEDISABLED 0x0001L
#define GMDI_GOINTOPOPUPS 0x0002L

// ---- WM_MENUCHAR answers (high word of the result) ------------------------------------------------------
#define MNC_IGNORE 0
#define MNC_CLOSE 1
#define MNC_EXECUTE 2
#define MNC_SELECT 3


QV_BEGIN_EXTERN_C
// ---- menu objects ---------------------------------------------------------------------------------------------
QV_PLATFORM_API HMENU CreateMenu(void);
QV_PLATFORM_API HMENU CreatePopupMenu(void);
// Destroys the menu and, recursively, the submenus its items hold.
QV_PLATFORM_API BOOL DestroyMenu(HMENU menu);
QV_PLATFORM_API BOOL IsMenu(HMENU menu);
// MENU and MENUEX templates (RT_MENU resources or the same bytes in memory).
QV_PLATFORM_API HMENU LoadMenuW(HINSTANCE instance, LPCWSTR name);
QV_PLATFORM_API HMENU LoadMenuIndirectW(const MENUTEMPLATEW *menuTemplate);
#define LoadMenu LoadMenuW
#define LoadMenuIndirect LoadMenuIndirectW

// ---- items ---------------------------------------------------------------------------------------------------
// With MF_POPUP, `item` is the submenu's handle; with MF_BITMAP, `text` is an HBITMAP; with
// MF_OWNERDRAW, `text` is the item data.
QV_PLATFORM_API BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR item, LPCWSTR text);
QV_PLATFORM_API BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR item, LPCWSTR text);
QV_PLATFORM_API BOOL ModifyMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR item, LPCWSTR text);
// RemoveMenu keeps an item's submenu alive; DeleteMenu destroys it.
QV_PLATFORM_API BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
QV_PLATFORM_API BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
QV_PLATFORM_API BOOL InsertMenuItemW(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOW info);
QV_PLATFORM_API BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFOW info);
QV_PLATFORM_API BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOW info);
QV_PLATFORM_API int GetMenuItemCount(HMENU menu);
// The item's command, -1 for a submenu item or a bad position.
QV_PLATFORM_API UINT GetMenuItemID(HMENU menu, int position);
// MF_* state bits; for a submenu item the submenu's item count in the high byte. -1 when not found.
QV_PLATFORM_API UINT GetMenuState(HMENU menu, UINT item, UINT flags);
// Copies at most count - 1 characters and a terminator; a null buffer asks for the length.
QV_PLATFORM_API int GetMenuStringW(HMENU menu, UINT item, LPWSTR text, int count, UINT flags);
QV_PLATFORM_API HMENU GetSubMenu(HMENU menu, int position);
// The commands search submenus too (by command); they return the old state or -1.
QV_PLATFORM_API BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable);
QV_PLATFORM_API DWORD CheckMenuItem(HMENU menu, UINT item, UINT check);
QV_PLATFORM_API BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags);
QV_PLATFORM_API BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition);
QV_PLATFORM_API UINT GetMenuDefaultItem(HMENU menu, UINT byPosition, UINT flags);
QV_PLATFORM_API BOOL HiliteMenuItem(HWND window, HMENU menu, UINT item, UINT hilite);
QV_PLATFORM_API BOOL SetMenuInfo(HMENU menu, LPCMENUINFO info);
QV_PLATFORM_API BOOL GetMenuInfo(HMENU menu, LPMENUINFO info);
QV_PLATFORM_API BOOL SetMenuItemBitmaps(HMENU menu, UINT item, UINT flags, HBITMAP unchecked, HBITMAP checked);
QV_PLATFORM_API LONG GetMenuCheckMarkDimensions(void);
// The item's rectangle on the screen, once the menu is shown (bar or open popup).
QV_PLATFORM_API BOOL GetMenuItemRect(HWND window, HMENU menu, UINT item, LPRECT rect);
QV_PLATFORM_API int MenuItemFromPoint(HWND window, HMENU menu, POINT screenPoint);
#define AppendMenu AppendMenuW
#define InsertMenu InsertMenuW
#define ModifyMenu ModifyMenuW
#define InsertMenuItem InsertMenuItemW
#define GetMenuItemInfo GetMenuItemInfoW
#define SetMenuItemInfo SetMenuItemInfoW
#define GetMenuString GetMenuStringW

// ---- the system menu -------------------------------------------------------------------------------------------
// revert FALSE: the window's own copy (made on first call); TRUE: drops the copy, returns null.
QV_PLATFORM_API HMENU GetSystemMenu(HWND window, BOOL revert);

// ---- popup menus and the menu loop -------------------------------------------------------------------------------
// Runs the modal menu loop until an item is chosen or the menu is cancelled. With
// TPM_RETURNCMD the command is returned (0 when cancelled) and no WM_COMMAND is sent.
QV_PLATFORM_API BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND window,
                                    const RECT *reserved2);
QV_PLATFORM_API BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND window, LPTPMPARAMS params);
// Ends the calling thread's menu loop as if cancelled.
QV_PLATFORM_API BOOL EndMenu(void);

// ---- accelerators -------------------------------------------------------------------------------------------------
QV_PLATFORM_API HACCEL LoadAcceleratorsW(HINSTANCE instance, LPCWSTR name);
QV_PLATFORM_API HACCEL CreateAcceleratorTableW(LPACCEL entries, int count);
// A null `entries` asks for the count; otherwise copies up to `count` entries and returns how many.
QV_PLATFORM_API int CopyAcceleratorTableW(HACCEL table, LPACCEL entries, int count);
QV_PLATFORM_API BOOL DestroyAcceleratorTable(HACCEL table);
// Keys (FVIRTKEY: WM_KEYDOWN/WM_SYSKEYDOWN, else WM_CHAR/WM_SYSCHAR) become WM_COMMAND (or
// WM_SYSCOMMAND for system-menu commands) with 1 in the high word of wParam, sent to `window`.
QV_PLATFORM_API int TranslateAcceleratorW(HWND window, HACCEL table, LPMSG msg);
#define LoadAccelerators LoadAcceleratorsW
#define CreateAcceleratorTable CreateAcceleratorTableW
#define CopyAcceleratorTable CopyAcceleratorTableW
#define TranslateAccelerator TranslateAcceleratorW
QV_END_EXTERN_C
