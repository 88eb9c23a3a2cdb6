// The header control ("SysHeader32") and the list view ("SysListView32"): their styles,
// messages, records and notifications with the Windows values and 64-bit layouts.
#pragma once

#include "commctrl.h"

// ---- Header control ---------------------------------------------------------------------------
#define WC_HEADERW u"SysHeader32"
// Owner-draw parents compare these with the control type in the draw record to tell which kind of
// control is asking.
#define ODT_HEADER 100
#define ODT_LISTVIEW 102
#define HDS_HORZ 0x0000
#define HDS_BUTTONS 0x0002
#define HDS_HOTTRACK 0x0004
#define HDS_HIDDEN 0x0008
#define HDS_DRAGDROP 0x0040
#define HDS_FULLDRAG 0x0080
#define HDS_FILTERBAR 0x0100
#define HDS_FLAT 0x0200
#define HDS_CHECKBOXES 0x0400
#define HDS_NOSIZING 0x0800

// Mask bits that say which HDITEMW fields take part in a call. Width and height share one bit
// because both use the single field cxy.
#define HDI_WIDTH 0x0001
#define HDI_HEIGHT HDI_WIDTH
#define HDI_TEXT 0x0002
#define HDI_FORMAT 0x0004
#define HDI_LPARAM 0x0008
#define HDI_BITMAP 0x0010
#define HDI_IMAGE 0x0020
#define HDI_DI_SETITEM 0x0040
#define HDI_ORDER 0x0080
#define HDI_FILTER 0x0100
#define HDI_STATE 0x0200

// Alignment is a two-bit value, not a set of flags: compare fmt & HDF_JUSTIFYMASK with one of the
// three. HDF_LEFT is 0, so a plain AND with it never matches.
#define HDF_LEFT 0x0000
#define HDF_RIGHT 0x0001
#define HDF_CENTER 0x0002
#define HDF_JUSTIFYMASK 0x0003
#define HDF_RTLREADING 0x0004
#define HDF_CHECKBOX 0x0040
#define HDF_CHECKED 0x0080
#define HDF_FIXEDWIDTH 0x0100
#define HDF_SORTDOWN 0x0200
#define HDF_SORTUP 0x0400
#define HDF_IMAGE 0x0800
#define HDF_BITMAP_ON_RIGHT 0x1000
#define HDF_BITMAP 0x2000
#define HDF_STRING 0x4000
#define HDF_OWNERDRAW 0x8000

// Only fields named in mask are meaningful. When text is being read, the caller supplies the
// buffer in pszText and its capacity in characters in cchTextMax. Field order fixes the 64-bit
// offsets: pszText is at 8 and lParam at 32, so inserting or reordering fields breaks callers
// built against the Windows layout.
typedef struct _HD_ITEMW {
  UINT mask;
  int cxy;
  LPWSTR pszText;
  HBITMAP hbm;
  int cchTextMax;
  int fmt;
  LPARAM lParam;
  int iImage;
  int iOrder;
  UINT type;
  void *pvFilter;
  UINT state;
} HDITEMW, *LPHDITEMW;

// Both pointers belong to the caller of HDM_LAYOUT. prc goes in as the space available and comes
// back reduced by the header's height, while pwpos receives the position to give the header
// window.
typedef struct _HD_LAYOUT {
  RECT *prc;
  WINDOWPOS *pwpos;
} HDLAYOUT, *LPHDLAYOUT;

#define HHT_NOWHERE 0x0001
#define HHT_ONHEADER 0x0002
#define HHT_ONDIVIDER 0x0004
#define HHT_ONDIVOPEN 0x0008
#define HHT_ABOVE 0x0100
#define HHT_BELOW 0x0200
#define HHT_TORIGHT 0x0400
#define HHT_TOLEFT 0x0800
typedef struct _HD_HITTESTINFO {
  POINT pt;
  UINT flags;
  int iItem;
} HDHITTESTINFO, *LPHDHITTESTINFO;

#define HDM_FIRST 0x1200
#define HDM_GETITEMCOUNT (HDM_FIRST + 0)
#define HDM_DELETEITEM (HDM_FIRST + 2)
#define HDM_LAYOUT (HDM_FIRST + 5)
#define HDM_HITTEST (HDM_FIRST + 6)
#define HDM_GETITEMRECT (HDM_FIRST + 7)
#define HDM_SETIMAGELIST (HDM_FIRST + 8)
#define HDM_GETIMAGELIST (HDM_FIRST + 9)
#define HDM_INSERTITEMW (HDM_FIRST + 10)
#define HDM_GETITEMW (HDM_FIRST + 11)
#define HDM_SETITEMW (HDM_FIRST + 12)
// Order and index differ once columns have been dragged: order is the position from the left,
// index is the item's identity. This message maps the first to the second.
#define HDM_ORDERTOINDEX (HDM_FIRST + 15)
#define HDM_GETORDERARRAY (HDM_FIRST + 17)
#define HDM_SETORDERARRAY (HDM_FIRST + 18)
#define HDM_SETHOTDIVIDER (HDM_FIRST + 19)
#define HDM_SETBITMAPMARGIN (HDM_FIRST + 20)
#define HDM_GETBITMAPMARGIN (HDM_FIRST + 21)
#define HDM_SETUNICODEFORMAT CCM_SETUNICODEFORMAT
#define HDM_GETUNICODEFORMAT CCM_GETUNICODEFORMAT

// Notification codes count down from HDN_FIRST, which is -300 on Windows, so HDN_ITEMCHANGINGW is
// -320. The drag codes below carry no text and therefore have no W form.
#define HDN_ITEMCHANGINGW (HDN_FIRST - 20)
#define HDN_ITEMCHANGEDW (HDN_FIRST - 21)
#define HDN_ITEMCLICKW (HDN_FIRST - 22)
#define HDN_ITEMDBLCLICKW (HDN_FIRST - 23)
#define HDN_DIVIDERDBLCLICKW (HDN_FIRST - 25)
#define HDN_BEGINTRACKW (HDN_FIRST - 26)
#define HDN_ENDTRACKW (HDN_FIRST - 27)
#define HDN_TRACKW (HDN_FIRST - 28)
#define HDN_GETDISPINFOW (HDN_FIRST - 29)
#define HDN_BEGINDRAG (HDN_FIRST - 10)
#define HDN_ENDDRAG (HDN_FIRST - 11)
// hdr has to stay first: a WM_NOTIFY receiver gets an NMHDR pointer, reads the code and then casts
// to this record. pitem can be NULL for notifications that carry no item data.
typedef struct tagNMHEADERW {
  NMHDR hdr;
  int iItem;
  int iButton;
  HDITEMW *pitem;
} NMHEADERW, *LPNMHEADERW;

// ---- List view --------------------------------------------------------------------------------
#define WC_LISTVIEWW u"SysListView32"
// The view is a two-bit number, so compare style & LVS_TYPEMASK with a view. LVS_LIST is 3, which
// means style & LVS_REPORT is nonzero for a list view in list mode too.
#define LVS_ICON 0x0000
#define LVS_REPORT 0x0001
#define LVS_SMALLICON 0x0002
#define LVS_LIST 0x0003
#define LVS_TYPEMASK 0x0003
#define LVS_SINGLESEL 0x0004
#define LVS_SHOWSELALWAYS 0x0008
#define LVS_SORTASCENDING 0x0010
#define LVS_SORTDESCENDING 0x0020
#define LVS_SHAREIMAGELISTS 0x0040
#define LVS_NOLABELWRAP 0x0080
#define LVS_AUTOARRANGE 0x0100
#define LVS_EDITLABELS 0x0200
#define LVS_OWNERDRAWFIXED 0x0400
#define LVS_ALIGNTOP 0x0000
#define LVS_ALIGNLEFT 0x0800
// The mask also covers 0x0400, the bit of LVS_OWNERDRAWFIXED. An owner-drawn list with top
// alignment therefore masks to 0x0400 and not to LVS_ALIGNTOP.
#define LVS_ALIGNMASK 0x0c00
// A list with this style stores no item text; it knows a count from LVM_SETITEMCOUNT and asks the
// parent for contents through LVN_GETDISPINFOW as rows are needed.
#define LVS_OWNERDATA 0x1000
#define LVS_NOSCROLL 0x2000
#define LVS_NOCOLUMNHEADER 0x4000
#define LVS_NOSORTHEADER 0x8000

// Extended list view styles travel by LVM_SETEXTENDEDLISTVIEWSTYLE and not in the window's
// extended style, where the same bits have other meanings.
#define LVS_EX_GRIDLINES 0x00000001
#define LVS_EX_SUBITEMIMAGES 0x00000002
#define LVS_EX_CHECKBOXES 0x00000004
#define LVS_EX_TRACKSELECT 0x00000008
#define LVS_EX_HEADERDRAGDROP 0x00000010
#define LVS_EX_FULLROWSELECT 0x00000020
#define LVS_EX_ONECLICKACTIVATE 0x00000040
#define LVS_EX_TWOCLICKACTIVATE 0x00000080
#define LVS_EX_FLATSB 0x00000100
#define LVS_EX_INFOTIP 0x00000400
#define LVS_EX_UNDERLINEHOT 0x00000800
#define LVS_EX_UNDERLINECOLD 0x00001000
#define LVS_EX_LABELTIP 0x00004000
#define LVS_EX_BORDERSELECT 0x00008000
#define LVS_EX_DOUBLEBUFFER 0x00010000
#define LVS_EX_HIDELABELS 0x00020000
#define LVS_EX_SINGLEROW 0x00040000
#define LVS_EX_SNAPTOGRID 0x00080000
#define LVS_EX_SIMPLESELECT 0x00100000

#define LVM_FIRST 0x1000
#define LVM_GETBKCOLOR (LVM_FIRST + 0)
#define LVM_SETBKCOLOR (LVM_FIRST + 1)
#define LVM_GETIMAGELIST (LVM_FIRST + 2)
#define LVM_SETIMAGELIST (LVM_FIRST + 3)
#define LVM_GETITEMCOUNT (LVM_FIRST + 4)
#define LVM_DELETEITEM (LVM_FIRST + 8)
#define LVM_DELETEALLITEMS (LVM_FIRST + 9)
// The callback mask names the state bits that the application keeps itself; for those the control
// asks the parent instead of using its own copy.
#define LVM_GETCALLBACKMASK (LVM_FIRST + 10)
#define LVM_SETCALLBACKMASK (LVM_FIRST + 11)
#define LVM_GETNEXTITEM (LVM_FIRST + 12)
#define LVM_GETITEMRECT (LVM_FIRST + 14)
#define LVM_SETITEMPOSITION (LVM_FIRST + 15)
#define LVM_GETITEMPOSITION (LVM_FIRST + 16)
#define LVM_HITTEST (LVM_FIRST + 18)
#define LVM_ENSUREVISIBLE (LVM_FIRST + 19)
#define LVM_SCROLL (LVM_FIRST + 20)
#define LVM_REDRAWITEMS (LVM_FIRST + 21)
#define LVM_ARRANGE (LVM_FIRST + 22)
#define LVM_GETEDITCONTROL (LVM_FIRST + 24)
#define LVM_DELETECOLUMN (LVM_FIRST + 28)
#define LVM_GETCOLUMNWIDTH (LVM_FIRST + 29)
#define LVM_SETCOLUMNWIDTH (LVM_FIRST + 30)
#define LVM_GETHEADER (LVM_FIRST + 31)
#define LVM_GETVIEWRECT (LVM_FIRST + 34)
#define LVM_GETTEXTCOLOR (LVM_FIRST + 35)
#define LVM_SETTEXTCOLOR (LVM_FIRST + 36)
#define LVM_GETTEXTBKCOLOR (LVM_FIRST + 37)
#define LVM_SETTEXTBKCOLOR (LVM_FIRST + 38)
#define LVM_GETTOPINDEX (LVM_FIRST + 39)
#define LVM_GETCOUNTPERPAGE (LVM_FIRST + 40)
#define LVM_GETORIGIN (LVM_FIRST + 41)
#define LVM_UPDATE (LVM_FIRST + 42)
#define LVM_SETITEMSTATE (LVM_FIRST + 43)
#define LVM_GETITEMSTATE (LVM_FIRST + 44)
#define LVM_SETITEMCOUNT (LVM_FIRST + 47)
#define LVM_SORTITEMS (LVM_FIRST + 48)
// LVM_SETITEMPOSITION packs x and y into 16 bits each, while this form passes a POINT by address
// and so can place items beyond that range.
#define LVM_SETITEMPOSITION32 (LVM_FIRST + 49)
#define LVM_GETSELECTEDCOUNT (LVM_FIRST + 50)
#define LVM_GETITEMSPACING (LVM_FIRST + 51)
#define LVM_SETICONSPACING (LVM_FIRST + 53)
#define LVM_SETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 54)
#define LVM_GETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 55)
// The RECT is input as well as output: on entry top holds the subitem index and left an LVIR_
// code, and both are overwritten by the result.
#define LVM_GETSUBITEMRECT (LVM_FIRST + 56)
#define LVM_SUBITEMHITTEST (LVM_FIRST + 57)
#define LVM_SETCOLUMNORDERARRAY (LVM_FIRST + 58)
#define LVM_GETCOLUMNORDERARRAY (LVM_FIRST + 59)
#define LVM_SETHOTITEM (LVM_FIRST + 60)
#define LVM_GETHOTITEM (LVM_FIRST + 61)
#define LVM_APPROXIMATEVIEWRECT (LVM_FIRST + 64)
#define LVM_GETSELECTIONMARK (LVM_FIRST + 66)
#define LVM_SETSELECTIONMARK (LVM_FIRST + 67)
#define LVM_SETHOVERTIME (LVM_FIRST + 71)
#define LVM_GETHOVERTIME (LVM_FIRST + 72)
#define LVM_SETTOOLTIPS (LVM_FIRST + 74)
#define LVM_GETITEMW (LVM_FIRST + 75)
#define LVM_SETITEMW (LVM_FIRST + 76)
#define LVM_INSERTITEMW (LVM_FIRST + 77)
#define LVM_GETTOOLTIPS (LVM_FIRST + 78)
#define LVM_SORTITEMSEX (LVM_FIRST + 81)
#define LVM_FINDITEMW (LVM_FIRST + 83)
#define LVM_GETSTRINGWIDTHW (LVM_FIRST + 87)
#define LVM_GETCOLUMNW (LVM_FIRST + 95)
#define LVM_SETCOLUMNW (LVM_FIRST + 96)
#define LVM_INSERTCOLUMNW (LVM_FIRST + 97)
#define LVM_GETITEMTEXTW (LVM_FIRST + 115)
#define LVM_SETITEMTEXTW (LVM_FIRST + 116)
#define LVM_GETISEARCHSTRINGW (LVM_FIRST + 117)
#define LVM_EDITLABELW (LVM_FIRST + 118)
#define LVM_SETUNICODEFORMAT CCM_SETUNICODEFORMAT
#define LVM_GETUNICODEFORMAT CCM_GETUNICODEFORMAT

#define LVSIL_NORMAL 0
#define LVSIL_SMALL 1
#define LVSIL_STATE 2

// In an LVITEMW these bits select the fields to read or write. LVIF_DI_SETITEM is different: a
// parent sets it while answering LVN_GETDISPINFOW to have the control keep the supplied data and
// not ask again.
#define LVIF_TEXT 0x00000001
#define LVIF_IMAGE 0x00000002
#define LVIF_PARAM 0x00000004
#define LVIF_STATE 0x00000008
#define LVIF_INDENT 0x00000010
#define LVIF_NORECOMPUTE 0x00000800
#define LVIF_GROUPID 0x00000100
#define LVIF_COLUMNS 0x00000200
#define LVIF_DI_SETITEM 0x00001000

#define LVIS_FOCUSED 0x0001
#define LVIS_SELECTED 0x0002
#define LVIS_CUT 0x0004
#define LVIS_DROPHILITED 0x0008
#define LVIS_GLOW 0x0010
#define LVIS_ACTIVATING 0x0020
// The two masks are four-bit numbers inside the state word, not flags: overlay index in bits 8 to
// 11, state image index in bits 12 to 15. Both count from 1, with 0 for no image, so state image 2
// is stored as 0x2000.
#define LVIS_OVERLAYMASK 0x0F00
#define LVIS_STATEIMAGEMASK 0xF000

// mask governs most fields, and stateMask further limits which bits of state count. A subitem is
// addressed by iItem plus a nonzero iSubItem; 0 is the item itself. Padding after stateMask puts
// pszText at offset 24 in the 64-bit layout.
typedef struct tagLVITEMW {
  UINT mask;
  int iItem;
  int iSubItem;
  UINT state;
  UINT stateMask;
  LPWSTR pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
  int iIndent;
  int iGroupId;
  UINT cColumns;
  PUINT puColumns;
  int *piColFmt;
  int iGroup;
} LVITEMW, *LPLVITEMW;
// Size of the record up to and including lParam, 48 bytes in the 64-bit layout. A record of only
// this size ends before iIndent, so that field and the ones after it must not be read or written
// through it.
#define LVITEMW_V1_SIZE offsetof(LVITEMW, iIndent)

#define LVCF_FMT 0x0001
#define LVCF_WIDTH 0x0002
#define LVCF_TEXT 0x0004
#define LVCF_SUBITEM 0x0008
#define LVCF_IMAGE 0x0010
#define LVCF_ORDER 0x0020
#define LVCF_MINWIDTH 0x0040
#define LVCF_DEFAULTWIDTH 0x0080
#define LVCF_IDEALWIDTH 0x0100
// The alignment values, LVCFMT_IMAGE and LVCFMT_BITMAP_ON_RIGHT equal their HDF_ counterparts, so
// these bits mean the same in a column and in its header item. Keep the two sets in step.
#define LVCFMT_LEFT 0x0000
#define LVCFMT_RIGHT 0x0001
#define LVCFMT_CENTER 0x0002
#define LVCFMT_JUSTIFYMASK 0x0003
#define LVCFMT_IMAGE 0x0800
#define LVCFMT_BITMAP_ON_RIGHT 0x1000
#define LVCFMT_COL_HAS_IMAGES 0x8000
typedef struct tagLVCOLUMNW {
  UINT mask;
  int fmt;
  int cx;
  LPWSTR pszText;
  int cchTextMax;
  int iSubItem;
  int iImage;
  int iOrder;
  int cxMin;
  int cxDefault;
  int cxIdeal;
} LVCOLUMNW, *LPLVCOLUMNW;
// Negative widths are requests, not sizes: fit the contents, or fit the contents and the header
// text. ListView_SetColumnWidth sends only the low 16 bits, so -1 arrives as 0xFFFF and the
// receiver has to sign-extend the low word to recognise it.
#define LVSCW_AUTOSIZE -1
#define LVSCW_AUTOSIZE_USEHEADER -2

// The four state values equal the matching LVIS_ bits, so LVNI_STATEMASK can be compared directly
// with an item's state. LVNI_ALL is 0 and means no state filter.
#define LVNI_ALL 0x0000
#define LVNI_FOCUSED 0x0001
#define LVNI_SELECTED 0x0002
#define LVNI_CUT 0x0004
#define LVNI_DROPHILITED 0x0008
#define LVNI_STATEMASK 0x000F
#define LVNI_ABOVE 0x0100
#define LVNI_BELOW 0x0200
#define LVNI_TOLEFT 0x0400
#define LVNI_TORIGHT 0x0800
#define LVNI_DIRECTIONMASK 0x0F00

#define LVFI_PARAM 0x0001
#define LVFI_STRING 0x0002
#define LVFI_SUBSTRING 0x0004
#define LVFI_PARTIAL 0x0008
#define LVFI_WRAP 0x0020
#define LVFI_NEARESTXY 0x0040
// flags picks the search key: lParam for LVFI_PARAM, psz for the text searches, pt and vkDirection
// for LVFI_NEARESTXY. Fields that belong to another key are ignored.
typedef struct tagLVFINDINFOW {
  UINT flags;
  LPCWSTR psz;
  LPARAM lParam;
  POINT pt;
  UINT vkDirection;
} LVFINDINFOW, *LPFINDINFOW;

#define LVHT_NOWHERE 0x0001
#define LVHT_ONITEMICON 0x0002
#define LVHT_ONITEMLABEL 0x0004
#define LVHT_ONITEMSTATEICON 0x0008
#define LVHT_ONITEM (LVHT_ONITEMICON | LVHT_ONITEMLABEL | LVHT_ONITEMSTATEICON)
// LVHT_ABOVE shares 0x0008 with LVHT_ONITEMSTATEICON, so LVHT_ONITEM (2 | 4 | 8 = 0x0E) also
// matches a point above the client area. Check iItem for -1 before treating a hit as being on an
// item.
#define LVHT_ABOVE 0x0008
#define LVHT_BELOW 0x0010
#define LVHT_TORIGHT 0x0020
#define LVHT_TOLEFT 0x0040
// The caller fills pt in client coordinates; the other fields are results. iSubItem is meaningful
// after LVM_SUBITEMHITTEST, not after a plain LVM_HITTEST.
typedef struct tagLVHITTESTINFO {
  POINT pt;
  UINT flags;
  int iItem;
  int iSubItem;
  int iGroup;
} LVHITTESTINFO, *LPLVHITTESTINFO;

// LVM_GETITEMRECT takes one of these in the left field of the RECT it is about to fill, so left
// must be set before the call.
#define LVIR_BOUNDS 0
#define LVIR_ICON 1
#define LVIR_LABEL 2
#define LVIR_SELECTBOUNDS 3

#define LVA_DEFAULT 0x0000
#define LVA_ALIGNLEFT 0x0001
#define LVA_ALIGNTOP 0x0002
#define LVA_SNAPTOGRID 0x0005

// The first two arguments identify the items and the third is the caller's data. LVM_SORTITEMS
// passes the items' lParam values, LVM_SORTITEMSEX their current indices, so a comparison function
// written for one is wrong for the other. A negative result puts the first item before the second.
typedef int(CALLBACK *PFNLVCOMPARE)(LPARAM, LPARAM, LPARAM);

// A TRUE reply to LVN_ITEMCHANGING refuses the change; LVN_ITEMCHANGED comes afterwards and can no
// longer stop it.
#define LVN_ITEMCHANGING (LVN_FIRST - 0)
#define LVN_ITEMCHANGED (LVN_FIRST - 1)
#define LVN_INSERTITEM (LVN_FIRST - 2)
#define LVN_DELETEITEM (LVN_FIRST - 3)
#define LVN_DELETEALLITEMS (LVN_FIRST - 4)
#define LVN_COLUMNCLICK (LVN_FIRST - 8)
#define LVN_BEGINDRAG (LVN_FIRST - 9)
#define LVN_BEGINRDRAG (LVN_FIRST - 11)
#define LVN_ODCACHEHINT (LVN_FIRST - 13)
#define LVN_ITEMACTIVATE (LVN_FIRST - 14)
#define LVN_ODSTATECHANGED (LVN_FIRST - 15)
#define LVN_HOTTRACK (LVN_FIRST - 21)
#define LVN_KEYDOWN (LVN_FIRST - 55)
#define LVN_MARQUEEBEGIN (LVN_FIRST - 56)
#define LVN_GETINFOTIPW (LVN_FIRST - 58)
#define LVN_BEGINLABELEDITW (LVN_FIRST - 75)
#define LVN_ENDLABELEDITW (LVN_FIRST - 76)
#define LVN_GETDISPINFOW (LVN_FIRST - 77)
#define LVN_SETDISPINFOW (LVN_FIRST - 78)
#define LVN_ODFINDITEMW (LVN_FIRST - 79)

// iItem is -1 when a change applies to all items, so test it before using it as an index. uChanged
// holds LVIF_ bits; for a state change, compare uOldState with uNewState to see which bits
// flipped.
typedef struct tagNMLISTVIEW {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
} NMLISTVIEW, *LPNMLISTVIEW;

#define LVKF_ALT 0x0001
#define LVKF_CONTROL 0x0002
#define LVKF_SHIFT 0x0004
// Matches NMLISTVIEW field for field up to lParam, then adds the LVKF_ modifier keys. The shared
// part must change in both records together.
typedef struct tagNMITEMACTIVATE {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
  UINT uKeyFlags;
} NMITEMACTIVATE, *LPNMITEMACTIVATE;

// When text is requested, the parent either copies into item.pszText within cchTextMax characters
// or points pszText at its own string, which must then outlive the notification.
typedef struct tagLVDISPINFOW {
  NMHDR hdr;
  LVITEMW item;
} NMLVDISPINFOW, *LPNMLVDISPINFOW;

// Key notifications are byte-packed, as the modules read them at those offsets.
#pragma pack(push, 1)
typedef struct tagLVKEYDOWN {
  // With the 24-byte 64-bit NMHDR, wVKey sits at 24 and flags at 26. Natural alignment would move
  // flags to 28. Because flags is misaligned, avoid handing out a plain UINT pointer to it.
  NMHDR hdr;
  WORD wVKey;
  UINT flags;
} NMLVKEYDOWN, *LPNMLVKEYDOWN;
#pragma pack(pop)

#define LVGIT_UNFOLDED 0x0001
typedef struct tagNMLVGETINFOTIPW {
  NMHDR hdr;
  DWORD dwFlags;
  LPWSTR pszText;
  int cchTextMax;
  int iItem;
  int iSubItem;
  LPARAM lParam;
} NMLVGETINFOTIPW, *LPNMLVGETINFOTIPW;

// Both ends are inclusive: iFrom 10 and iTo 19 announce ten rows. It is a hint, so rows outside
// the range may still be requested.
typedef struct tagNMLVCACHEHINT {
  NMHDR hdr;
  int iFrom;
  int iTo;
} NMLVCACHEHINT, *LPNMLVCACHEHINT;

// The parent of an owner-data list does the search itself, starting at iStart, and replies with
// the index found or -1.
typedef struct tagNMLVFINDITEMW {
  NMHDR hdr;
  int iStart;
  LVFINDINFOW lvfi;
} NMLVFINDITEMW, *LPNMLVFINDITEMW;

typedef struct tagNMLVODSTATECHANGE {
  NMHDR hdr;
  int iFrom;
  int iTo;
  UINT uNewState;
  UINT uOldState;
} NMLVODSTATECHANGE, *LPNMLVODSTATECHANGE;

#define LVCDI_ITEM 0x00000000
#define LVCDI_GROUP 0x00000001
// nmcd comes first so that the record can be read as a plain NMCUSTOMDRAW, and as an NMHDR through
// that. The parent changes colours by writing clrText and clrTextBk before it returns; iSubItem is
// meaningful in the subitem drawing stages.
typedef struct tagNMLVCUSTOMDRAW {
  NMCUSTOMDRAW nmcd;
  COLORREF clrText;
  COLORREF clrTextBk;
  int iSubItem;
  DWORD dwItemType;
  COLORREF clrFace;
  int iIconEffect;
  int iIconPhase;
  int iPartId;
  int iStateId;
  RECT rcText;
  UINT uAlign;
} NMLVCUSTOMDRAW, *LPNMLVCUSTOMDRAW;

// Only state and stateMask are set; the rest of the local record is uninitialised, so a handler of
// LVM_SETITEMSTATE must not read mask or other fields. The index travels in wParam, where -1 means
// all items. The do/while wrapper makes the macro one statement, usable in an unbraced if/else.
#define ListView_SetItemState(hwnd, i, data, mask)                                  \
  do {                                                                             \
    LVITEMW qv_lvi_;                                                               \
    qv_lvi_.stateMask = (mask);                                                    \
    qv_lvi_.state = (data);                                                        \
    SendMessageW((hwnd), LVM_SETITEMSTATE, (WPARAM)(i), (LPARAM)&qv_lvi_);         \
  } while (0)
#define ListView_GetItemState(hwnd, i, mask) \
  (UINT) SendMessageW((hwnd), LVM_GETITEMSTATE, (WPARAM)(i), (LPARAM)(mask))
// Check boxes are state images: 1 is unchecked and 2 checked, so checking sends 0x2000 and
// unchecking 0x1000. Limiting the mask to the state image bits leaves selection and focus alone.
#define ListView_SetCheckState(hwnd, i, check) \
  ListView_SetItemState(hwnd, i, INDEXTOSTATEIMAGEMASK((check) ? 2 : 1), LVIS_STATEIMAGEMASK)
// Undoes that encoding: 0x2000 >> 12 is 2, less 1 gives 1, and 0x1000 gives 0. An item with no
// state image yields 0 - 1 in unsigned arithmetic, 0xFFFFFFFF, which is nonzero; compare with 1
// where that can happen.
#define ListView_GetCheckState(hwnd, i) \
  ((((UINT)(SendMessageW((hwnd), LVM_GETITEMSTATE, (WPARAM)(i), LVIS_STATEIMAGEMASK))) >> 12) - 1)
#define ListView_GetItemCount(hwnd) (int)SendMessageW((hwnd), LVM_GETITEMCOUNT, 0, 0)
// The search starts after item i, and -1 starts it at the beginning. The cast through int keeps -1
// sign-extended to the full WPARAM. Feeding each result back in walks all matches until -1 comes
// back.
#define ListView_GetNextItem(hwnd, i, flags) \
  (int)SendMessageW((hwnd), LVM_GETNEXTITEM, (WPARAM)(int)(i), MAKELPARAM((flags), 0))
#define ListView_GetSelectedCount(hwnd) (UINT) SendMessageW((hwnd), LVM_GETSELECTEDCOUNT, 0, 0)
// A zero wParam means no mask, so the whole extended style is replaced and bits absent from ex are
// cleared.
#define ListView_SetExtendedListViewStyle(hwnd, ex) \
  (DWORD) SendMessageW((hwnd), LVM_SETEXTENDEDLISTVIEWSTYLE, 0, (LPARAM)(ex))
// Changes only the bits in mask: with mask and ex both LVS_EX_FULLROWSELECT, that style is turned
// on and existing grid lines stay.
#define ListView_SetExtendedListViewStyleEx(hwnd, mask, ex) \
  (DWORD) SendMessageW((hwnd), LVM_SETEXTENDEDLISTVIEWSTYLE, (WPARAM)(mask), (LPARAM)(ex))
#define ListView_GetExtendedListViewStyle(hwnd) (DWORD) SendMessageW((hwnd), LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0)
#define ListView_SetImageList(hwnd, list, which) \
  (HIMAGELIST) SendMessageW((hwnd), LVM_SETIMAGELIST, (WPARAM)(which), (LPARAM)(HIMAGELIST)(list))
#define ListView_GetImageList(hwnd, which) (HIMAGELIST) SendMessageW((hwnd), LVM_GETIMAGELIST, (WPARAM)(which), 0)
// Returns the index the item really received, or -1 on failure. In a sorted list it can differ
// from the requested iItem, so use the result for later calls.
#define ListView_InsertItem(hwnd, item) (int)SendMessageW((hwnd), LVM_INSERTITEMW, 0, (LPARAM)(const LVITEMW *)(item))
#define ListView_SetItem(hwnd, item) (BOOL) SendMessageW((hwnd), LVM_SETITEMW, 0, (LPARAM)(const LVITEMW *)(item))
#define ListView_GetItem(hwnd, item) (BOOL) SendMessageW((hwnd), LVM_GETITEMW, 0, (LPARAM)(LVITEMW *)(item))
#define ListView_DeleteItem(hwnd, i) (BOOL) SendMessageW((hwnd), LVM_DELETEITEM, (WPARAM)(int)(i), 0)
#define ListView_DeleteAllItems(hwnd) (BOOL) SendMessageW((hwnd), LVM_DELETEALLITEMS, 0, 0)
#define ListView_InsertColumn(hwnd, i, col) \
  (int)SendMessageW((hwnd), LVM_INSERTCOLUMNW, (WPARAM)(int)(i), (LPARAM)(const LVCOLUMNW *)(col))
#define ListView_DeleteColumn(hwnd, i) (BOOL) SendMessageW((hwnd), LVM_DELETECOLUMN, (WPARAM)(int)(i), 0)
#define ListView_SetColumnWidth(hwnd, i, cx) \
  (BOOL) SendMessageW((hwnd), LVM_SETCOLUMNWIDTH, (WPARAM)(int)(i), MAKELPARAM((cx), 0))
#define ListView_GetColumnWidth(hwnd, i) (int)SendMessageW((hwnd), LVM_GETCOLUMNWIDTH, (WPARAM)(int)(i), 0)
#define ListView_GetHeader(hwnd) (HWND) SendMessageW((hwnd), LVM_GETHEADER, 0, 0)
#define ListView_EnsureVisible(hwnd, i, partial) \
  (BOOL) SendMessageW((hwnd), LVM_ENSUREVISIBLE, (WPARAM)(int)(i), MAKELPARAM((partial), 0))
// The argument order flips here: data goes in wParam and the function in lParam, for this macro
// and the Ex form alike.
#define ListView_SortItems(hwnd, compare, data) \
  (BOOL) SendMessageW((hwnd), LVM_SORTITEMS, (WPARAM)(LPARAM)(data), (LPARAM)(PFNLVCOMPARE)(compare))
#define ListView_SortItemsEx(hwnd, compare, data) \
  (BOOL) SendMessageW((hwnd), LVM_SORTITEMSEX, (WPARAM)(LPARAM)(data), (LPARAM)(PFNLVCOMPARE)(compare))
#define ListView_SetItemCount(hwnd, n) SendMessageW((hwnd), LVM_SETITEMCOUNT, (WPARAM)(n), 0)
// Returns the edit control's window, or NULL if editing did not start. The control destroys that
// window when editing ends, so the handle must not be kept.
#define ListView_EditLabel(hwnd, i) (HWND) SendMessageW((hwnd), LVM_EDITLABELW, (WPARAM)(int)(i), 0)
#define ListView_GetEditControl(hwnd) (HWND) SendMessageW((hwnd), LVM_GETEDITCONTROL, 0, 0)
