// The standard controls' window classes: their styles, messages and notification codes,
// one section per control.
#pragma once

#include "types.h"
#include "winmsg.h"



// ---- Button (styles BS_* are in winstyle.h) ---------------------------------------------------
#define WC_BUTTONW u"Button"
// These messages share the 0x00F0 range that other system classes leave to the button, so send
// them to a Button window and nowhere else.
#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BM_GETSTATE 0x00F2
#define BM_SETSTATE 0x00F3
#define BM_SETSTYLE 0x00F4
#define BM_CLICK 0x00F5
#define BM_GETIMAGE 0x00F6
#define BM_SETIMAGE 0x00F7
#define BM_SETDONTCLICK 0x00F8
// BM_GETSTATE mixes the check state with flag bits, so mask with 0x0003 before comparing: a
// checked button with the focus gives 0x0001 | 0x0008 = 0x0009.
#define BST_UNCHECKED 0x0000
#define BST_CHECKED 0x0001
#define BST_INDETERMINATE 0x0002
#define BST_PUSHED 0x0004
#define BST_FOCUS 0x0008
#define BST_HOT 0x0200
#define BST_DROPDOWNPUSHED 0x0400
#define BN_CLICKED 0
#define BN_PAINT 1
#define BN_HILITE 2
#define BN_UNHILITE 3
#define BN_DISABLE 4
#define BN_DOUBLECLICKED 5
#define BN_PUSHED BN_HILITE
#define BN_UNPUSHED BN_UNHILITE
#define BN_DBLCLK BN_DOUBLECLICKED
#define BN_SETFOCUS 6
#define BN_KILLFOCUS 7
#define BCM_FIRST 0x1600
#define BCM_GETIDEALSIZE (BCM_FIRST + 0x0001)
// Unsigned wrap-around gives 0xFFFFFB1E, the bits of -1250, and BCN_DROPDOWN becomes 0xFFFFFB20.
#define BCN_FIRST (0U - 1250U)
#define BCN_DROPDOWN (BCN_FIRST + 0x0002)
typedef struct tagNMBCDROPDOWN {
  // Must stay first: WM_NOTIFY passes an NMHDR pointer, which the receiver casts to this struct
  // once the code is BCN_DROPDOWN.
  NMHDR hdr;
  RECT rcButton;
} NMBCDROPDOWN, *LPNMBCDROPDOWN;

// ---- Static (styles SS_* are in winstyle.h) ---------------------------------------------------
#define WC_STATICW u"Static"
#define STM_SETICON 0x0170
#define STM_GETICON 0x0171
#define STM_SETIMAGE 0x0172
#define STM_GETIMAGE 0x0173
#define STN_CLICKED 0
#define STN_DBLCLK 1
#define STN_ENABLE 2
#define STN_DISABLE 3
