// The common controls: initialisation, WM_NOTIFY codes, image lists, progress bars, up-down,
// hot-key and status bar controls, one section each.
#pragma once

#include "gdi.h"
#include "icon.h"
#include "winmsg.h"

// ---- Initialisation ---------------------------------------------------------------------------
typedef struct tagINITCOMMONCONTROLSEX {
  // The caller sets this to sizeof(INITCOMMONCONTROLSEX) before the call; it is how the callee
  // tells which layout it was given.
  DWORD dwSize;
  // An OR of ICC_* bits, so one call can register several families of window classes.
  DWORD dwICC;
} INITCOMMONCONTROLSEX, *LPINITCOMMONCONTROLSEX;
#define ICC_LISTVIEW_CLASSES 0x00000001
#define ICC_TREEVIEW_CLASSES 0x00000002
#define ICC_BAR_CLASSES 0x00000004
#define ICC_TAB_CLASSES 0x00000008
#define ICC_UPDOWN_CLASS 0x00000010
#define ICC_PROGRESS_CLASS 0x00000020
#define ICC_HOTKEY_CLASS 0x00000040
#define ICC_ANIMATE_CLASS 0x00000080
// Covers the eight single bits above it: 0x01 through 0x80 add up to 0xFF. The later classes have
// bits of their own and must be ORed in separately.
#define ICC_WIN95_CLASSES 0x000000FF
#define ICC_DATE_CLASSES 0x00000100
#define ICC_USEREX_CLASSES 0x00000200
#define ICC_COOL_CLASSES 0x00000400
#define ICC_INTERNET_CLASSES 0x00000800
#define ICC_PAGESCROLLER_CLASS 0x00001000
#define ICC_NATIVEFNTCTL_CLASS 0x00002000
#define ICC_STANDARD_CLASSES 0x00004000
#define ICC_LINK_CLASS 0x00008000

// ---- Notifications shared by the common controls (WM_NOTIFY with an NMHDR) -----------------------
#define NM_FIRST (0U - 0U)
// Codes count down from zero in unsigned arithmetic, so they wrap: NM_OUTOFMEMORY is 0xFFFFFFFF
// and NM_CLICK is 0xFFFFFFFE. Compare them with an unsigned code such as NMHDR's; a widened signed
// -2 would not match in 64 bits.
#define NM_OUTOFMEMORY (NM_FIRST - 1)
#define NM_CLICK (NM_FIRST - 2)
#define NM_DBLCLK (NM_FIRST - 3)
#define NM_RETURN (NM_FIRST - 4)
#define NM_RCLICK (NM_FIRST - 5)
#define NM_RDBLCLK (NM_FIRST - 6)
#define NM_SETFOCUS (NM_FIRST - 7)
#define NM_KILLFOCUS (NM_FIRST - 8)
#define NM_CUSTOMDRAW (NM_FIRST - 12)
#define NM_HOVER (NM_FIRST - 13)
#define NM_NCHITTEST (NM_FIRST - 14)
#define NM_KEYDOWN (NM_FIRST - 15)
#define NM_RELEASEDCAPTURE (NM_FIRST - 16)
#define NM_SETCURSOR (NM_FIRST - 17)
#define NM_CHAR (NM_FIRST - 18)
#define NM_TOOLTIPSCREATED (NM_FIRST - 19)
#define NM_LDOWN (NM_FIRST - 20)
#define NM_RDOWN (NM_FIRST - 21)
#define NM_THEMECHANGED (NM_FIRST - 22)
// Each control's codes lie in a range of their own.
#define LVN_FIRST (0U - 100U)
#define HDN_FIRST (0U - 300U)
#define TVN_FIRST (0U - 400U)
#define TTN_FIRST (0U - 520U)
#define TCN_FIRST (0U - 550U)
// commdlg.h defines this name too. The preprocessor accepts the second definition only while both
// have the same tokens, so change the two together.
#define CDN_FIRST (0U - 601U)
#define TBN_FIRST (0U - 700U)
#define UDN_FIRST (0U - 721U)
#define SBN_FIRST (0U - 880U)

// The header comes first because WM_NOTIFY delivers an NMHDR pointer in lParam; the handler checks
// the code and then casts the same pointer to the fuller record. The other notification records
// here keep that order for the same reason.
typedef struct tagNMMOUSE {
  NMHDR hdr;
  DWORD_PTR dwItemSpec;
  DWORD_PTR dwItemData;
  POINT pt;
  LPARAM dwHitInfo;
} NMMOUSE, *LPNMMOUSE;
typedef NMMOUSE NMCLICK;
typedef LPNMMOUSE LPNMCLICK;

typedef struct tagNMKEY {
  NMHDR hdr;
  UINT nVKey;
  UINT uFlags;
} NMKEY, *LPNMKEY;

// Custom drawing: the stages and the answers.
#define CDDS_PREPAINT 0x00000001
#define CDDS_POSTPAINT 0x00000002
// The low stage values are numbers, not flags: 3 is also CDDS_PREPAINT | CDDS_POSTPAINT. Compare
// the stage for equality, since a bit test for CDDS_PREPAINT would match this stage as well.
#define CDDS_PREERASE 0x00000003
#define CDDS_POSTERASE 0x00000004
#define CDDS_ITEM 0x00010000
// The item bit is added to a base stage, which gives 0x00010001 here and keeps item stages
// distinct from those of the whole control.
#define CDDS_ITEMPREPAINT (CDDS_ITEM | CDDS_PREPAINT)
#define CDDS_ITEMPOSTPAINT (CDDS_ITEM | CDDS_POSTPAINT)
#define CDDS_ITEMPREERASE (CDDS_ITEM | CDDS_PREERASE)
#define CDDS_ITEMPOSTERASE (CDDS_ITEM | CDDS_POSTERASE)
// Combined with an item stage rather than used alone: CDDS_ITEMPREPAINT | CDDS_SUBITEM is
// 0x00030001.
#define CDDS_SUBITEM 0x00020000
// Zero, so it cannot be tested as a bit; it is the answer with no other CDRF_* bit set.
#define CDRF_DODEFAULT 0x00000000
#define CDRF_NEWFONT 0x00000002
#define CDRF_SKIPDEFAULT 0x00000004
#define CDRF_DOERASE 0x00000008
#define CDRF_SKIPPOSTPAINT 0x00000100
#define CDRF_NOTIFYPOSTPAINT 0x00000010
#define CDRF_NOTIFYITEMDRAW 0x00000020
// Shares its value with CDRF_NOTIFYITEMDRAW. The stage being answered tells them apart: at
// CDDS_PREPAINT it asks for item notifications, at CDDS_ITEMPREPAINT for subitem ones.
#define CDRF_NOTIFYSUBITEMDRAW 0x00000020
#define CDRF_NOTIFYPOSTERASE 0x00000040
#define CDIS_SELECTED 0x0001
#define CDIS_GRAYED 0x0002
#define CDIS_DISABLED 0x0004
#define CDIS_CHECKED 0x0008
#define CDIS_FOCUS 0x0010
#define CDIS_DEFAULT 0x0020
#define CDIS_HOT 0x0040
#define CDIS_MARKED 0x0080
#define CDIS_INDETERMINATE 0x0100
typedef struct tagNMCUSTOMDRAWINFO {
  NMHDR hdr;
  DWORD dwDrawStage;
  HDC hdc;
  RECT rc;
  DWORD_PTR dwItemSpec;
  UINT uItemState;
  LPARAM lItemlParam;
} NMCUSTOMDRAW, *LPNMCUSTOMDRAW;

// Messages every common control answers, and the styles of the bar controls.
#define CCM_FIRST 0x2000
// The block starts at 0x2000, well above the WM_USER + n numbers the control classes use for
// themselves, so a shared message cannot collide with a class's own.
#define CCM_SETBKCOLOR (CCM_FIRST + 1)
#define CCM_SETCOLORSCHEME (CCM_FIRST + 2)
#define CCM_GETCOLORSCHEME (CCM_FIRST + 3)
#define CCM_GETDROPTARGET (CCM_FIRST + 4)
#define CCM_SETUNICODEFORMAT (CCM_FIRST + 5)
#define CCM_GETUNICODEFORMAT (CCM_FIRST + 6)
#define CCM_SETVERSION (CCM_FIRST + 7)
#define CCM_GETVERSION (CCM_FIRST + 8)
#define CCM_SETNOTIFYWINDOW (CCM_FIRST + 9)
#define CCS_TOP 0x00000001
#define CCS_NOMOVEY 0x00000002
// Equals CCS_TOP | CCS_NOMOVEY, so the low two bits form one value from 0 to 3. Mask with 0x03 and
// compare; testing the CCS_TOP bit alone is also true for a bottom-aligned bar.
#define CCS_BOTTOM 0x00000003
#define CCS_NORESIZE 0x00000004
#define CCS_NOPARENTALIGN 0x00000008
#define CCS_ADJUSTABLE 0x00000020
#define CCS_NODIVIDER 0x00000040
#define CCS_VERT 0x00000080
// The vertical bit turns the same two-bit position sideways: top becomes left (0x81), bottom
// becomes right (0x83) and NOMOVEY becomes NOMOVEX (0x82).
#define CCS_LEFT (CCS_VERT | CCS_TOP)
#define CCS_RIGHT (CCS_VERT | CCS_BOTTOM)
#define CCS_NOMOVEX (CCS_VERT | CCS_NOMOVEY)

// ---- Image lists ------------------------------------------------------------------------------
struct _IMAGELIST;
// A pointer to a struct that is only declared here, so callers can pass the handle around but not
// look inside, and the compiler rejects other handle types in its place.
typedef struct _IMAGELIST *HIMAGELIST;
#define ILC_MASK 0x00000001
#define ILC_COLOR 0x00000000
#define ILC_COLORDDB 0x000000FE
// The depth constants equal their bits per pixel: 0x18 is 24 and 0x20 is 32. They are values of
// one field, not flags, as 24 contains the bits of both 16 and 8. ILC_MASK uses bit 0, outside the
// field, and can be added to any depth.
#define ILC_COLOR4 0x00000004
#define ILC_COLOR8 0x00000008
#define ILC_COLOR16 0x00000010
#define ILC_COLOR24 0x00000018
#define ILC_COLOR32 0x00000020
#define ILC_PALETTE 0x00000800
#define ILC_MIRROR 0x00002000
#define ILC_PERITEMMIRROR 0x00008000
#define ILD_NORMAL 0x00000000
#define ILD_TRANSPARENT 0x00000001
#define ILD_BLEND25 0x00000002
#define ILD_BLEND50 0x00000004
#define ILD_MASK 0x00000010
#define ILD_IMAGE 0x00000020
#define ILD_ROP 0x00000040
// A four-bit field in the draw style that holds an overlay number, not a flag; INDEXTOOVERLAYMASK
// fills it.
#define ILD_OVERLAYMASK 0x00000F00
#define ILD_PRESERVEALPHA 0x00001000
#define ILD_SCALE 0x00002000
#define ILD_DPISCALE 0x00004000
#define ILD_SELECTED ILD_BLEND50
#define ILD_FOCUS ILD_BLEND25
#define ILD_BLEND ILD_BLEND50
// Moves an overlay number into ILD_OVERLAYMASK: 3 becomes 0x300. Nothing is masked off, so numbers
// must stay within 15; 16 would become 0x1000, which is ILD_PRESERVEALPHA.
#define INDEXTOOVERLAYMASK(i) ((i) << 8)
#define CLR_HILIGHT CLR_DEFAULT

QV_BEGIN_EXTERN_C
QV_PLATFORM_API void InitCommonControls(void);
QV_PLATFORM_API BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX *init);

// `initial` and `grow` count images, not bytes or pixels, while `cx` and `cy` are the size of one
// image. The caller owns the list and releases it with ImageList_Destroy.
QV_PLATFORM_API HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
QV_PLATFORM_API BOOL ImageList_Destroy(HIMAGELIST list);
QV_PLATFORM_API HIMAGELIST ImageList_Duplicate(HIMAGELIST list);
// Answers the index of the first image added, or -1 on failure. Index 0 is a valid result, so do
// not test it as a truth value.
QV_PLATFORM_API int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
QV_PLATFORM_API int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask);
// Index -1 appends instead of replacing, which is what ImageList_AddIcon relies on.
QV_PLATFORM_API int ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon);
QV_PLATFORM_API BOOL ImageList_Replace(HIMAGELIST list, int index, HBITMAP image, HBITMAP mask);
// Index -1 empties the list, as ImageList_RemoveAll does. Removing a single image shifts the later
// ones down by one, so stored indexes need adjusting.
QV_PLATFORM_API BOOL ImageList_Remove(HIMAGELIST list, int index);
QV_PLATFORM_API int ImageList_GetImageCount(HIMAGELIST list);
QV_PLATFORM_API BOOL ImageList_SetImageCount(HIMAGELIST list, UINT count);
QV_PLATFORM_API BOOL ImageList_GetIconSize(HIMAGELIST list, int *cx, int *cy);
QV_PLATFORM_API BOOL ImageList_SetIconSize(HIMAGELIST list, int cx, int cy);
QV_PLATFORM_API COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF color);
QV_PLATFORM_API COLORREF ImageList_GetBkColor(HIMAGELIST list);
// Ties an image already in the list to an overlay number counted from 1. Drawing then names that
// number, not the image index, through INDEXTOOVERLAYMASK.
QV_PLATFORM_API BOOL ImageList_SetOverlayImage(HIMAGELIST list, int image, int overlay);
QV_PLATFORM_API BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style);
QV_PLATFORM_API BOOL ImageList_DrawEx(HIMAGELIST list, int index, HDC dc, int x, int y, int dx, int dy,
                                      COLORREF background, COLORREF foreground, UINT style);
// Creates a new icon that the caller must release with DestroyIcon; destroying the list does not
// free it.
QV_PLATFORM_API HICON ImageList_GetIcon(HIMAGELIST list, int index, UINT flags);
// `cx` is the width of one image; the bitmap's width divided by it gives the number of images.
QV_PLATFORM_API HIMAGELIST ImageList_LoadImageW(HINSTANCE instance, LPCWSTR name, int cx, int grow, COLORREF mask,
                                                UINT type, UINT flags);
QV_END_EXTERN_C
#define ImageList_AddIcon(list, icon) ImageList_ReplaceIcon(list, -1, icon)
#define ImageList_RemoveAll(list) ImageList_Remove(list, -1)
#define ImageList_ExtractIcon(instance, list, index) ImageList_GetIcon(list, index, 0)
#define ImageList_LoadBitmap(instance, name, cx, grow, mask) \
  ImageList_LoadImageW(instance, name, cx, grow, mask, IMAGE_BITMAP, 0)
#define ImageList_LoadImage ImageList_LoadImageW

// ---- Progress bar -----------------------------------------------------------------------------
#define PROGRESS_CLASSW u"msctls_progress32"
#define PBS_SMOOTH 0x01
#define PBS_VERTICAL 0x04
#define PBS_MARQUEE 0x08
#define PBS_SMOOTHREVERSE 0x10
#define PBM_SETRANGE (WM_USER + 1)
#define PBM_SETPOS (WM_USER + 2)
#define PBM_DELTAPOS (WM_USER + 3)
#define PBM_SETSTEP (WM_USER + 4)
#define PBM_STEPIT (WM_USER + 5)
#define PBM_SETRANGE32 (WM_USER + 6)
#define PBM_GETRANGE (WM_USER + 7)
#define PBM_GETPOS (WM_USER + 8)
#define PBM_SETBARCOLOR (WM_USER + 9)
#define PBM_SETBKCOLOR CCM_SETBKCOLOR
#define PBM_SETMARQUEE (WM_USER + 10)
#define PBM_GETSTEP (WM_USER + 13)
#define PBM_GETBKCOLOR (WM_USER + 14)
#define PBM_GETBARCOLOR (WM_USER + 15)
#define PBM_SETSTATE (WM_USER + 16)
#define PBM_GETSTATE (WM_USER + 17)
#define PBST_NORMAL 0x0001
#define PBST_ERROR 0x0002
#define PBST_PAUSED 0x0003
typedef struct {
  int iLow;
  int iHigh;
} PBRANGE, *PPBRANGE;

// ---- Up-down control --------------------------------------------------------------------------
#define UPDOWN_CLASSW u"msctls_updown32"
// The limit of the 16-bit messages. The range is symmetric, so -32768 is outside it; wider ranges
// need UDM_SETRANGE32 and UDM_SETPOS32.
#define UD_MAXVAL 0x7fff
#define UD_MINVAL (-UD_MAXVAL)
#define UDS_WRAP 0x0001
#define UDS_SETBUDDYINT 0x0002
#define UDS_ALIGNRIGHT 0x0004
#define UDS_ALIGNLEFT 0x0008
#define UDS_AUTOBUDDY 0x0010
#define UDS_ARROWKEYS 0x0020
#define UDS_HORZ 0x0040
#define UDS_NOTHOUSANDS 0x0080
#define UDS_HOTTRACK 0x0100
// Packs both limits into lParam as 16-bit halves, upper limit in the low word. UDM_SETRANGE32
// instead takes the lower limit in wParam and the upper one in lParam.
#define UDM_SETRANGE (WM_USER + 101)
#define UDM_GETRANGE (WM_USER + 102)
#define UDM_SETPOS (WM_USER + 103)
#define UDM_GETPOS (WM_USER + 104)
#define UDM_SETBUDDY (WM_USER + 105)
#define UDM_GETBUDDY (WM_USER + 106)
#define UDM_SETACCEL (WM_USER + 107)
#define UDM_GETACCEL (WM_USER + 108)
#define UDM_SETBASE (WM_USER + 109)
#define UDM_GETBASE (WM_USER + 110)
#define UDM_SETRANGE32 (WM_USER + 111)
#define UDM_GETRANGE32 (WM_USER + 112)
#define UDM_SETUNICODEFORMAT CCM_SETUNICODEFORMAT
#define UDM_GETUNICODEFORMAT CCM_GETUNICODEFORMAT
#define UDM_SETPOS32 (WM_USER + 113)
#define UDM_GETPOS32 (WM_USER + 114)
#define UDN_DELTAPOS (UDN_FIRST - 1)
// One acceleration step: after the arrow has been held for nSec seconds, the position moves by
// nInc at a time. UDM_SETACCEL takes an array of these, sorted by nSec.
typedef struct _UDACCEL {
  UINT nSec;
  UINT nInc;
} UDACCEL, *LPUDACCEL;
// Sent with UDN_DELTAPOS before the position changes: iPos 10 with iDelta 1 proposes 11. The
// handler may edit iDelta, or return nonzero to refuse the change.
typedef struct _NM_UPDOWN {
  NMHDR hdr;
  int iPos;
  int iDelta;
} NMUPDOWN, *LPNMUPDOWN;

// ---- Hot-key control --------------------------------------------------------------------------
#define HOTKEY_CLASSW u"msctls_hotkey32"
// Modifier bits for the high byte of the hot-key word, with the virtual key in the low byte:
// Ctrl+A is 0x0241.
#define HOTKEYF_SHIFT 0x01
#define HOTKEYF_CONTROL 0x02
#define HOTKEYF_ALT 0x04
#define HOTKEYF_EXT 0x08
// Unlike HOTKEYF_*, each bit here names one exact combination. Shift+Ctrl is HKCOMB_SC (0x0010),
// not HKCOMB_S | HKCOMB_C (0x0006), which means Shift alone or Ctrl alone.
#define HKCOMB_NONE 0x0001
#define HKCOMB_S 0x0002
#define HKCOMB_C 0x0004
#define HKCOMB_A 0x0008
#define HKCOMB_SC 0x0010
#define HKCOMB_SA 0x0020
#define HKCOMB_CA 0x0040
#define HKCOMB_SCA 0x0080
// The same number as PBM_SETRANGE. WM_USER messages have meaning only within their window class,
// so sending one to the wrong control is misread rather than rejected.
#define HKM_SETHOTKEY (WM_USER + 1)
#define HKM_GETHOTKEY (WM_USER + 2)
#define HKM_SETRULES (WM_USER + 3)

// ---- Status bar -------------------------------------------------------------------------------
#define STATUSCLASSNAMEW u"msctls_statusbar32"
#define SBARS_SIZEGRIP 0x0100
#define SBARS_TOOLTIPS 0x0800
#define SBT_TOOLTIPS 0x0800
#define SBT_OWNERDRAW 0x1000
// The drawing flags sit above the low byte because SB_SETTEXTW takes them in wParam together with
// the part index: part 2 with SBT_POPOUT is 0x0202.
#define SBT_NOBORDERS 0x0100
#define SBT_POPOUT 0x0200
#define SBT_RTLREADING 0x0400
// Has the value of SBT_TOOLTIPS, but that one is a window style and this is a drawing flag for
// SB_SETTEXTW, so the two never share a word.
#define SBT_NOTABPARSING 0x0800
// Fills the whole low byte of the part index and stands for the single pane of simple mode, so it
// is not usable as an ordinary part number.
#define SB_SIMPLEID 0x00ff
#define SB_SETTEXTW (WM_USER + 11)
#define SB_GETTEXTW (WM_USER + 13)
#define SB_GETTEXTLENGTHW (WM_USER + 12)
// wParam is the number of parts and lParam an int array of their right edges in client
// coordinates, not widths; -1 extends a part to the window's right border.
#define SB_SETPARTS (WM_USER + 4)
#define SB_GETPARTS (WM_USER + 6)
#define SB_GETBORDERS (WM_USER + 7)
#define SB_SETMINHEIGHT (WM_USER + 8)
#define SB_SIMPLE (WM_USER + 9)
#define SB_GETRECT (WM_USER + 10)
#define SB_ISSIMPLE (WM_USER + 14)
#define SB_SETICON (WM_USER + 15)
#define SB_SETTIPTEXTW (WM_USER + 17)
#define SB_GETTIPTEXTW (WM_USER + 19)
#define SB_GETICON (WM_USER + 20)
#define SB_SETBKCOLOR CCM_SETBKCOLOR
#define SB_SETUNICODEFORMAT CCM_SETUNICODEFORMAT
#define SB_GETUNICODEFORMAT CCM_GETUNICODEFORMAT
#define SBN_SIMPLEMODECHANGE (SBN_FIRST - 0)

#include "toolbar.h"
