// The toolbar, tooltip and trackbar controls: classes, styles, messages, notifications and
// records in their 64-bit layouts, CreateToolbarEx and the toolbar-resource loader.
#pragma once

#include "commctrl.h"
#include "resource.h"

// ---- Toolbar ----------------------------------------------------------------------------------
#define TOOLBARCLASSNAMEW u"ToolbarWindow32"

// Describes one button as TB_ADDBUTTONSW, TB_INSERTBUTTONW and CreateToolbarEx take it. Arrays of
// it are walked by element size, so a change of size would misplace each button after the first.
typedef struct _TBBUTTON {
  // Index of the button's image, or one of the negative I_IMAGE values below. For a separator
  // Win32 reads it as the gap's width in pixels instead.
  int iBitmap;
  int idCommand;
  BYTE fsState;
  BYTE fsStyle;
  // Fills offsets 10 to 15 so that dwData starts on an 8-byte boundary: 4 + 4 + 1 + 1 + 6 = 16,
  // and two 8-byte fields bring the record to 32.
  BYTE bReserved[6];
  DWORD_PTR dwData;
  // Pointer-sized because it carries either an index into the strings added with TB_ADDSTRINGW or
  // a pointer to the text itself.
  INT_PTR iString;
} TBBUTTON, *PTBBUTTON, *LPTBBUTTON;
typedef const TBBUTTON *LPCTBBUTTON;
static_assert(sizeof(TBBUTTON) == 32, "TBBUTTON keeps its 64-bit layout");

// Argument of TB_ADDBITMAP. With a module in hInst, nID is a bitmap resource id; with a null hInst
// it is a bitmap handle, which is why it is pointer-sized.
typedef struct tagTBADDBITMAP {
  HINSTANCE hInst;
  UINT_PTR nID;
} TBADDBITMAP, *LPTBADDBITMAP;
// Marker for TBADDBITMAP.hInst and not a module handle: nID then selects one of the common
// controls' own standard bitmaps.
#define HINST_COMMCTRL ((HINSTANCE)-1)

// Record for reading or changing one button through TB_GETBUTTONINFOW and TB_SETBUTTONINFOW.
// cbSize must be set before either message, and dwMask picks the fields that take part; fields
// whose TBIF bit is clear are left out of the exchange.
typedef struct {
  UINT cbSize;
  DWORD dwMask;
  int idCommand;
  int iImage;
  BYTE fsState;
  BYTE fsStyle;
  WORD cx;
  DWORD_PTR lParam;
  LPWSTR pszText;
  // Capacity of pszText in characters, not bytes, when text is being read.
  int cchText;
} TBBUTTONINFOW, *LPTBBUTTONINFOW;
// The fields up to cx end at offset 20, padding moves lParam to 24, and cchText ends at 44; 8-byte
// alignment rounds the total up to 48.
static_assert(sizeof(TBBUTTONINFOW) == 48, "TBBUTTONINFOW keeps its 64-bit layout");
#define TBIF_IMAGE 0x00000001
#define TBIF_TEXT 0x00000002
#define TBIF_STATE 0x00000004
#define TBIF_STYLE 0x00000008
#define TBIF_LPARAM 0x00000010
#define TBIF_COMMAND 0x00000020
#define TBIF_SIZE 0x00000040
// Not a field selector like the bits above: it makes wParam of the button-info messages a
// zero-based index instead of a command id.
#define TBIF_BYINDEX 0x80000000

// Special image indexes, negative so that they cannot collide with a real one. The first has the
// toolbar ask its parent with TBN_GETDISPINFOW, the second means the button has no image.
#define I_IMAGECALLBACK (-1)
#define I_IMAGENONE (-2)

// State bits, which exactly fill the BYTE fsState. A state of 0 describes a disabled button, so
// TBSTATE_ENABLED has to be included for a button that can be clicked.
#define TBSTATE_CHECKED 0x01
#define TBSTATE_PRESSED 0x02
#define TBSTATE_ENABLED 0x04
#define TBSTATE_HIDDEN 0x08
#define TBSTATE_INDETERMINATE 0x10
#define TBSTATE_WRAP 0x20
#define TBSTATE_ELLIPSES 0x40
#define TBSTATE_MARKED 0x80

// Button styles, kept within 0x00FF so that they fit the BYTE fsStyle. BTNS_BUTTON is 0 and cannot
// be tested with &; BTNS_CHECKGROUP is 0x0004 | 0x0002 = 0x0006, so test it by comparing both
// bits.
#define BTNS_BUTTON 0x0000
#define BTNS_SEP 0x0001
#define BTNS_CHECK 0x0002
#define BTNS_GROUP 0x0004
#define BTNS_CHECKGROUP (BTNS_GROUP | BTNS_CHECK)
#define BTNS_DROPDOWN 0x0008
#define BTNS_AUTOSIZE 0x0010
#define BTNS_NOPREFIX 0x0020
#define BTNS_SHOWTEXT 0x0040
#define BTNS_WHOLEDROPDOWN 0x0080
// Older names for the same button styles. They share the TBSTYLE_ prefix with the window styles
// that follow, but belong in fsStyle, not in the window's style.
#define TBSTYLE_BUTTON BTNS_BUTTON
#define TBSTYLE_SEP BTNS_SEP
#define TBSTYLE_CHECK BTNS_CHECK
#define TBSTYLE_GROUP BTNS_GROUP
#define TBSTYLE_CHECKGROUP BTNS_CHECKGROUP
#define TBSTYLE_DROPDOWN BTNS_DROPDOWN
#define TBSTYLE_AUTOSIZE BTNS_AUTOSIZE
#define TBSTYLE_NOPREFIX BTNS_NOPREFIX

// Window styles.
#define TBSTYLE_TOOLTIPS 0x0100
#define TBSTYLE_WRAPABLE 0x0200
#define TBSTYLE_ALTDRAG 0x0400
#define TBSTYLE_FLAT 0x0800
#define TBSTYLE_LIST 0x1000
#define TBSTYLE_CUSTOMERASE 0x2000
#define TBSTYLE_REGISTERDROP 0x4000
#define TBSTYLE_TRANSPARENT 0x8000
// Extended styles have their own number space and travel through TB_SETEXTENDEDSTYLE, not
// CreateWindowEx. The value 0x00000008, for example, has nothing to do with BTNS_DROPDOWN.
#define TBSTYLE_EX_DRAWDDARROWS 0x00000001
#define TBSTYLE_EX_MIXEDBUTTONS 0x00000008
#define TBSTYLE_EX_HIDECLIPPEDBUTTONS 0x00000010
#define TBSTYLE_EX_DOUBLEBUFFER 0x00000080

// Message numbers from WM_USER up are private to a window class. WM_USER + 1 is TB_ENABLEBUTTON
// here, TTM_ACTIVATE for a tooltip and TBM_GETRANGEMIN for a trackbar, so a message sent to the
// wrong kind of control is taken for another one.
#define TB_ENABLEBUTTON (WM_USER + 1)
#define TB_CHECKBUTTON (WM_USER + 2)
#define TB_PRESSBUTTON (WM_USER + 3)
#define TB_HIDEBUTTON (WM_USER + 4)
#define TB_INDETERMINATE (WM_USER + 5)
#define TB_MARKBUTTON (WM_USER + 6)
#define TB_ISBUTTONENABLED (WM_USER + 9)
#define TB_ISBUTTONCHECKED (WM_USER + 10)
#define TB_ISBUTTONPRESSED (WM_USER + 11)
#define TB_ISBUTTONHIDDEN (WM_USER + 12)
#define TB_ISBUTTONINDETERMINATE (WM_USER + 13)
#define TB_ISBUTTONHIGHLIGHTED (WM_USER + 14)
#define TB_SETSTATE (WM_USER + 17)
#define TB_GETSTATE (WM_USER + 18)
#define TB_ADDBITMAP (WM_USER + 19)
#define TB_DELETEBUTTON (WM_USER + 22)
#define TB_GETBUTTON (WM_USER + 23)
#define TB_BUTTONCOUNT (WM_USER + 24)
#define TB_COMMANDTOINDEX (WM_USER + 25)
#define TB_GETITEMRECT (WM_USER + 29)
// Tells the toolbar the caller's sizeof(TBBUTTON). Under the Win32 contract it comes before
// buttons are added to a toolbar made with CreateWindowEx; CreateToolbarEx takes the size as
// structSize.
#define TB_BUTTONSTRUCTSIZE (WM_USER + 30)
#define TB_SETBUTTONSIZE (WM_USER + 31)
#define TB_SETBITMAPSIZE (WM_USER + 32)
#define TB_AUTOSIZE (WM_USER + 33)
#define TB_GETTOOLTIPS (WM_USER + 35)
#define TB_SETTOOLTIPS (WM_USER + 36)
#define TB_SETPARENT (WM_USER + 37)
#define TB_GETROWS (WM_USER + 40)
#define TB_SETCMDID (WM_USER + 42)
#define TB_CHANGEBITMAP (WM_USER + 43)
#define TB_GETBITMAP (WM_USER + 44)
#define TB_SETINDENT (WM_USER + 47)
#define TB_SETIMAGELIST (WM_USER + 48)
#define TB_GETIMAGELIST (WM_USER + 49)
#define TB_LOADIMAGES (WM_USER + 50)
#define TB_GETRECT (WM_USER + 51)
#define TB_SETHOTIMAGELIST (WM_USER + 52)
#define TB_GETHOTIMAGELIST (WM_USER + 53)
#define TB_SETDISABLEDIMAGELIST (WM_USER + 54)
#define TB_GETDISABLEDIMAGELIST (WM_USER + 55)
#define TB_SETSTYLE (WM_USER + 56)
#define TB_GETSTYLE (WM_USER + 57)
#define TB_GETBUTTONSIZE (WM_USER + 58)
#define TB_SETBUTTONWIDTH (WM_USER + 59)
#define TB_SETMAXTEXTROWS (WM_USER + 60)
#define TB_GETTEXTROWS (WM_USER + 61)
#define TB_GETBUTTONINFOW (WM_USER + 63)
#define TB_SETBUTTONINFOW (WM_USER + 64)
#define TB_INSERTBUTTONW (WM_USER + 67)
#define TB_ADDBUTTONSW (WM_USER + 68)
#define TB_HITTEST (WM_USER + 69)
#define TB_GETHOTITEM (WM_USER + 71)
#define TB_SETHOTITEM (WM_USER + 72)
#define TB_GETBUTTONTEXTW (WM_USER + 75)
#define TB_ADDSTRINGW (WM_USER + 77)
#define TB_MOVEBUTTON (WM_USER + 82)
#define TB_GETMAXSIZE (WM_USER + 83)
#define TB_SETEXTENDEDSTYLE (WM_USER + 84)
#define TB_GETEXTENDEDSTYLE (WM_USER + 85)
#define TB_GETPADDING (WM_USER + 86)
#define TB_SETPADDING (WM_USER + 87)
#define TB_SETUNICODEFORMAT CCM_SETUNICODEFORMAT
#define TB_GETUNICODEFORMAT CCM_GETUNICODEFORMAT

// Notification codes count down from TBN_FIRST, so a larger offset is a smaller code. They arrive
// in NMHDR.code of WM_NOTIFY.
#define TBN_GETBUTTONINFOW (TBN_FIRST - 20)
#define TBN_DROPDOWN (TBN_FIRST - 10)
#define TBN_HOTITEMCHANGE (TBN_FIRST - 13)
#define TBN_GETDISPINFOW (TBN_FIRST - 17)
#define TBN_GETINFOTIPW (TBN_FIRST - 19)
// Answers a parent gives to TBN_DROPDOWN.
#define TBDDRET_DEFAULT 0
#define TBDDRET_NODEFAULT 1
#define TBDDRET_TREATPRESSED 2

// The notification records here begin with NMHDR, so a handler can read lParam as NMHDR, check the
// code and then cast to the full record. Moving hdr would break that cast.
typedef struct tagNMTOOLBARW {
  NMHDR hdr;
  int iItem;
  TBBUTTON tbButton;
  int cchText;
  LPWSTR pszText;
  RECT rcButton;
} NMTOOLBARW, *LPNMTOOLBARW;

// Reasons for a hot-item change, combined in NMTBHOTITEM.dwFlags. With HICF_ENTERING there was no
// previous hot item and idOld means nothing; with HICF_LEAVING the same holds for idNew.
#define HICF_OTHER 0x00000000
#define HICF_MOUSE 0x00000001
#define HICF_ARROWKEYS 0x00000002
#define HICF_ACCELERATOR 0x00000004
#define HICF_DUPACCEL 0x00000008
#define HICF_ENTERING 0x00000010
#define HICF_LEAVING 0x00000020
#define HICF_RESELECT 0x00000040
#define HICF_LMOUSE 0x00000080
#define HICF_TOGGLEDROPDOWN 0x00000100
typedef struct tagNMTBHOTITEM {
  NMHDR hdr;
  int idOld;
  int idNew;
  DWORD dwFlags;
} NMTBHOTITEM, *LPNMTBHOTITEM;

#define INFOTIPSIZE 1024
typedef struct tagNMTBGETINFOTIPW {
  NMHDR hdr;
  // Buffer the handler fills with the tip text, at most cchTextMax characters including the
  // terminator.
  LPWSTR pszText;
  int cchTextMax;
  int iItem;
  LPARAM lParam;
} NMTBGETINFOTIPW, *LPNMTBGETINFOTIPW;

typedef struct _NMTBCUSTOMDRAW {
  // Must stay first: generic custom-draw code receives this record as a plain NMCUSTOMDRAW.
  NMCUSTOMDRAW nmcd;
  HBRUSH hbrMonoDither;
  HBRUSH hbrLines;
  HPEN hpenLines;
  COLORREF clrText;
  COLORREF clrMark;
  COLORREF clrTextHighlight;
  COLORREF clrBtnFace;
  COLORREF clrBtnHighlight;
  COLORREF clrHighlightHotTrack;
  RECT rcText;
  int nStringBkMode;
  int nHLStringBkMode;
  int iListGap;
} NMTBCUSTOMDRAW, *LPNMTBCUSTOMDRAW;
// Toolbar-specific custom-draw answers. They start at bit 16, clear of the general CDRF_ results,
// so both can be combined in one return value.
#define TBCDRF_NOEDGES 0x00010000
#define TBCDRF_HILITEHOTTRACK 0x00020000
#define TBCDRF_NOOFFSET 0x00040000
#define TBCDRF_NOMARK 0x00080000
#define TBCDRF_NOETCHEDEFFECT 0x00100000
#define TBCDRF_BLENDICON 0x00200000
#define TBCDRF_NOBACKGROUND 0x00400000
#define TBCDRF_USECDCOLORS 0x00800000

typedef struct tagNMTOOLTIPSCREATED {
  NMHDR hdr;
  HWND hwndToolTips;
} NMTOOLTIPSCREATED, *LPNMTOOLTIPSCREATED;

// What a toolbar resource (RT_TOOLBAR) holds: its sizes and the command ids of its items, 0
// for a separator.
typedef struct tagQVTOOLBARRESOURCE {
  WORD wVersion;
  WORD wWidth;
  WORD wHeight;
  // Number of entries in items, separators included. Images are counted for buttons only: ids 101,
  // 0, 102 make three items but use images 0 and 1.
  WORD wItemCount;
  const WORD *items;
} QVTOOLBARRESOURCE;

// C linkage gives these functions unmangled names, so none of them can be overloaded.
QV_BEGIN_EXTERN_C
QV_PLATFORM_API HWND CreateToolbarEx(HWND parent, DWORD style, UINT id, int bitmaps, HINSTANCE bitmapModule,
                                     UINT_PTR bitmapId, LPCTBBUTTON buttons, int count, int buttonWidth,
                                     int buttonHeight, int bitmapWidth, int bitmapHeight, UINT structSize);
// Reads toolbar resource `name` of `module`; the items point into the loaded resource.
QV_PLATFORM_API BOOL QvReadToolbarResourceW(HINSTANCE module, LPCWSTR name, QVTOOLBARRESOURCE *out);
// Makes a toolbar from toolbar resource `name` and the bitmap of the same name (its images
// left to right, one per button): CreateToolbarEx with the resource's sizes.
QV_PLATFORM_API HWND QvCreateToolbarFromResourceW(HWND parent, DWORD style, UINT id, HINSTANCE module,
                                                  LPCWSTR name);
QV_END_EXTERN_C

// ---- Tooltips ---------------------------------------------------------------------------------
#define TOOLTIPS_CLASSW u"tooltips_class32"

typedef struct tagTOOLINFOW {
  // Size of the record, set by the caller before use; it tells which of the layouts below the
  // caller was built with.
  UINT cbSize;
  UINT uFlags;
  HWND hwnd;
  // Tool id chosen by the owner, or a window handle when TTF_IDISHWND is set. Together with hwnd
  // it identifies the tool in later messages.
  UINT_PTR uId;
  RECT rect;
  HINSTANCE hinst;
  LPWSTR lpszText;
  LPARAM lParam;
  void *lpReserved;
} TTTOOLINFOW, *PTOOLINFOW, *LPTTTOOLINFOW, TOOLINFOW;
static_assert(sizeof(TTTOOLINFOW) == 72, "TTTOOLINFOW keeps its 64-bit layout");
// Sizes of the record as it grew: 56 ends after lpszText, 64 adds lParam and 72 adds lpReserved.
// New fields may only go at the end, or shorter records would be misread.
#define TTTOOLINFOW_V1_SIZE 56
#define TTTOOLINFOW_V2_SIZE 64
#define TTTOOLINFOW_V3_SIZE 72
// Sentinel for lpszText that must not be dereferenced; the tooltip asks for the text with
// TTN_GETDISPINFOW when it needs it.
#define LPSTR_TEXTCALLBACKW ((LPWSTR)-1)

typedef struct _TT_HITTESTINFOW {
  HWND hwnd;
  POINT pt;
  TTTOOLINFOW ti;
} TTHITTESTINFOW, *LPTTHITTESTINFOW;

typedef struct tagNMTTDISPINFOW {
  NMHDR hdr;
  LPWSTR lpszText;
  // Room for 79 characters and the terminator. Longer text goes in the handler's own buffer, with
  // lpszText pointing at it.
  WCHAR szText[80];
  HINSTANCE hinst;
  UINT uFlags;
  LPARAM lParam;
} NMTTDISPINFOW, *LPNMTTDISPINFOW;
typedef NMTTDISPINFOW TOOLTIPTEXTW;

#define TTS_ALWAYSTIP 0x01
#define TTS_NOPREFIX 0x02
#define TTS_NOANIMATE 0x10
#define TTS_NOFADE 0x20
#define TTS_BALLOON 0x40
#define TTS_CLOSE 0x80

#define TTF_IDISHWND 0x0001
#define TTF_CENTERTIP 0x0002
#define TTF_RTLREADING 0x0004
// Lets the tooltip watch the tool window's mouse messages itself; without it the owner has to pass
// them on with TTM_RELAYEVENT.
#define TTF_SUBCLASS 0x0010
#define TTF_TRACK 0x0020
#define TTF_ABSOLUTE 0x0080
#define TTF_TRANSPARENT 0x0100
#define TTF_PARSELINKS 0x1000
// Set by a TTN_GETDISPINFOW handler in uFlags to have the tooltip keep the answer instead of
// asking again.
#define TTF_DI_SETITEM 0x8000

#define TTDT_AUTOMATIC 0
#define TTDT_RESHOW 1
#define TTDT_AUTOPOP 2
#define TTDT_INITIAL 3

#define TTM_ACTIVATE (WM_USER + 1)
#define TTM_SETDELAYTIME (WM_USER + 3)
#define TTM_RELAYEVENT (WM_USER + 7)
#define TTM_GETTOOLCOUNT (WM_USER + 13)
#define TTM_WINDOWFROMPOINT (WM_USER + 16)
#define TTM_TRACKACTIVATE (WM_USER + 17)
#define TTM_TRACKPOSITION (WM_USER + 18)
#define TTM_SETTIPBKCOLOR (WM_USER + 19)
#define TTM_SETTIPTEXTCOLOR (WM_USER + 20)
#define TTM_GETDELAYTIME (WM_USER + 21)
#define TTM_GETTIPBKCOLOR (WM_USER + 22)
#define TTM_GETTIPTEXTCOLOR (WM_USER + 23)
#define TTM_SETMAXTIPWIDTH (WM_USER + 24)
#define TTM_GETMAXTIPWIDTH (WM_USER + 25)
#define TTM_SETMARGIN (WM_USER + 26)
#define TTM_GETMARGIN (WM_USER + 27)
#define TTM_POP (WM_USER + 28)
#define TTM_UPDATE (WM_USER + 29)
#define TTM_GETBUBBLESIZE (WM_USER + 30)
#define TTM_ADJUSTRECT (WM_USER + 31)
#define TTM_POPUP (WM_USER + 34)
#define TTM_ADDTOOLW (WM_USER + 50)
#define TTM_DELTOOLW (WM_USER + 51)
#define TTM_NEWTOOLRECTW (WM_USER + 52)
#define TTM_GETTOOLINFOW (WM_USER + 53)
#define TTM_SETTOOLINFOW (WM_USER + 54)
#define TTM_HITTESTW (WM_USER + 55)
#define TTM_GETTEXTW (WM_USER + 56)
#define TTM_UPDATETIPTEXTW (WM_USER + 57)
#define TTM_ENUMTOOLSW (WM_USER + 58)
#define TTM_GETCURRENTTOOLW (WM_USER + 59)

#define TTN_GETDISPINFOW (TTN_FIRST - 10)
#define TTN_NEEDTEXTW TTN_GETDISPINFOW
#define TTN_SHOW (TTN_FIRST - 1)
#define TTN_POP (TTN_FIRST - 2)

// ---- Trackbar ---------------------------------------------------------------------------------
#define TRACKBAR_CLASSW u"msctls_trackbar32"
// TBS_HORZ, TBS_BOTTOM and TBS_RIGHT are 0, the defaults, and can only be detected by the absence
// of their opposites. TBS_TOP and TBS_LEFT share 0x0004; TBS_VERT decides which of the two it
// means.
#define TBS_AUTOTICKS 0x0001
#define TBS_VERT 0x0002
#define TBS_HORZ 0x0000
#define TBS_TOP 0x0004
#define TBS_BOTTOM 0x0000
#define TBS_LEFT 0x0004
#define TBS_RIGHT 0x0000
#define TBS_BOTH 0x0008
#define TBS_NOTICKS 0x0010
#define TBS_ENABLESELRANGE 0x0020
#define TBS_FIXEDLENGTH 0x0040
#define TBS_NOTHUMB 0x0080
#define TBS_TOOLTIPS 0x0100
#define TBS_REVERSED 0x0200
#define TBS_DOWNISLEFT 0x0400

#define TBM_GETPOS (WM_USER)
#define TBM_GETRANGEMIN (WM_USER + 1)
#define TBM_GETRANGEMAX (WM_USER + 2)
#define TBM_GETTIC (WM_USER + 3)
#define TBM_SETTIC (WM_USER + 4)
#define TBM_SETPOS (WM_USER + 5)
// Packs minimum and maximum into the two 16-bit halves of lParam; wider ranges need
// TBM_SETRANGEMIN and TBM_SETRANGEMAX.
#define TBM_SETRANGE (WM_USER + 6)
#define TBM_SETRANGEMIN (WM_USER + 7)
#define TBM_SETRANGEMAX (WM_USER + 8)
#define TBM_CLEARTICS (WM_USER + 9)
#define TBM_SETSEL (WM_USER + 10)
#define TBM_SETSELSTART (WM_USER + 11)
#define TBM_SETSELEND (WM_USER + 12)
#define TBM_GETPTICS (WM_USER + 14)
#define TBM_GETTICPOS (WM_USER + 15)
#define TBM_GETNUMTICS (WM_USER + 16)
#define TBM_GETSELSTART (WM_USER + 17)
#define TBM_GETSELEND (WM_USER + 18)
#define TBM_CLEARSEL (WM_USER + 19)
#define TBM_SETTICFREQ (WM_USER + 20)
#define TBM_SETPAGESIZE (WM_USER + 21)
#define TBM_GETPAGESIZE (WM_USER + 22)
#define TBM_SETLINESIZE (WM_USER + 23)
#define TBM_GETLINESIZE (WM_USER + 24)
#define TBM_GETTHUMBRECT (WM_USER + 25)
#define TBM_GETCHANNELRECT (WM_USER + 26)
#define TBM_SETTHUMBLENGTH (WM_USER + 27)
#define TBM_GETTHUMBLENGTH (WM_USER + 28)
#define TBM_SETBUDDY (WM_USER + 32)
#define TBM_GETBUDDY (WM_USER + 33)
#define TBM_SETPOSNOTIFY (WM_USER + 34)

// Despite the TB_ prefix these are not toolbar messages: a trackbar puts them in the low word of
// wParam of the WM_HSCROLL or WM_VSCROLL it sends to its parent.
#define TB_LINEUP 0
#define TB_LINEDOWN 1
#define TB_PAGEUP 2
#define TB_PAGEDOWN 3
#define TB_THUMBPOSITION 4
#define TB_THUMBTRACK 5
#define TB_TOP 6
#define TB_BOTTOM 7
#define TB_ENDTRACK 8

// Part numbers for trackbar custom draw, not bits: TBCD_CHANNEL equals TBCD_TICS | TBCD_THUMB
// numerically, so compare with == rather than &.
#define TBCD_TICS 0x0001
#define TBCD_THUMB 0x0002
#define TBCD_CHANNEL 0x0003
